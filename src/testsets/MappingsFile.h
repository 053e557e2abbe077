#pragma once
// The mappings file of a test-set database: its table and field mappings as comma-separated text,
// written and read as RFC 4180 (every value quoted, a quote inside a value doubled, lines ended by
// CR LF, line breaks allowed inside quotes).
//
// Line 1 is the fixed header "TableName","ActTableName","FieldName","ActFieldName","FieldType";
// then one line per row of [TestSetMappings] in table and field order.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

namespace ado {
class Connection;
}

QString MappingsHeaderLine();
// Whether the file's first line is the header, character for character.
bool IsMappingsFile(const QString& path);
// "Tallomir Stock TestSets" -> "Tallomir Stock Mappings.csv" in the user's data folder.
QString DefaultMappingsFile(const QString& testSetDBName);

// RFC 4180 records of text (CR LF or LF line ends); nullopt when the text ends inside a quoted
// value.
std::optional<std::vector<QStringList>> ParseCsv(const QString& text);
QString CsvLine(const QStringList& values);

// Writes every mapping to path (replacing it only once written whole). Empty on success, else the
// message to show ("No data mappings found" when there are none: no file is written).
QString ExportMappings(const std::shared_ptr<ado::Connection>& tConn, const QString& path);

// Merges the file's rows into [TestSetMappings]: each replaces the mapping of its table and field
// or is added. Nothing else is made in the database (no work table). Empty on success, else the
// message; a file that fails to read or to merge changes nothing.
QString ImportMappings(const std::shared_ptr<ado::Connection>& tConn, const QString& path);

// Removes every mapping; the caller rebuilds the list of required tables and fields.
bool ClearMappings(const std::shared_ptr<ado::Connection>& tConn);

// Makes [TestSetMappings] in a test-set database that lacks it (the file was made by hand or by
// an older program). False when it is missing and cannot be made.
bool EnsureMappingsTable(const std::shared_ptr<ado::Connection>& tConn);

// Adds the mapping row of a required table and field unless that pair has one already.
void AddToTableFieldMappings(const std::shared_ptr<ado::Connection>& tConn, const QString& tableName, const QString& actTableName,
                             const QString& fieldName, const QString& actFieldName, const QString& fieldType);

// Gives every required table and field of every test set a row in [TestSetMappings] (the mapping
// the set already has, else "NotMapped"); rows that are there stay as they are. False when a set
// cannot be opened (its id in the message shown).
bool BuildTableFieldsList(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn);

}  // namespace tl
