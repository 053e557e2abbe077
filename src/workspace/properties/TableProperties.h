#pragma once
// The table properties report of one table or view: its meta data (name, rows, dates, type,
// database, connection), its fields with class, type and length, its indexes, and its lineage in
// the audit trail. A snapshot, read once; the report window (frmTableProperties) shows it.
//
// No widgets here. User-interface thread only (it reads the connection).

#include <QString>

#include <memory>
#include <vector>

namespace tl {

namespace ado {
class Connection;
}

struct TablePropertiesRow {
  int level = 1;  // 0 a section heading ("Meta Data", "Fields", "Indexes"), 1 a detail row
  QString text1, text2, text3, text4;
};

struct TablePropertiesReport {
  QString tableName;
  std::vector<TablePropertiesRow> rows;
  // The lineage from the audit trail: the header row ("Table", "Date", "Comment", "Description",
  // "ParentTable", "OtherParent", "Level") and one row per table; empty while the audit trail is
  // off or has nothing for the table.
  std::vector<std::vector<QString>> lineage;
};

// Reads the report of table (a table or view name) of conn; dbFullName is the database as
// opened. A name the catalogue does not hold gives the meta data rows with what can be read.
TablePropertiesReport ReadTableProperties(const std::shared_ptr<ado::Connection>& conn, const QString& dbFullName,
                                          const QString& table);

// The length text of a field: for numbers the precision, "." and the scale ("19.Auto" for
// currency), "n/a" for dates, the defined size for text.
QString FieldLengthText(int adoType, long definedSize, int precision, int numericScale);

}  // namespace tl
