/*
 * Moves the rows of the TestSetMappings table to and from a CSV file and keeps the table itself in
 * existence. Export writes a fixed header line and then one quoted line per row; import accepts
 * only a file with exactly that header, parses it and applies its rows in one transaction. Both
 * return an error text, empty on success. A mapping is identified by TableName and FieldName
 * together: import replaces an existing one, AddToTableFieldMappings leaves it alone.
 */
#include "testsets/MappingsFile.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Paths.h"
#include "shared/TextFile.h"

#include <QRegularExpression>

namespace tl {

namespace {

// The order is the file format: the Select of ExportMappings and the value positions in
// ImportMappings follow it, and IsMappingsFile rejects files whose header differs.
const QStringList kColumns = {QStringLiteral("TableName"), QStringLiteral("ActTableName"), QStringLiteral("FieldName"),
                              QStringLiteral("ActFieldName"), QStringLiteral("FieldType")};

// Doubles single quotes so that a value cannot end the SQL literal early: it's becomes 'it''s'.
QString Literal(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

QString DataError() { return LastErrorMessage(); }

}  // namespace

// Every value is quoted, so commas and line breaks inside need no special care; a"b is written as
// "a""b", which ParseCsv turns back.
QString CsvLine(const QStringList& values) {
  QStringList quoted;
  for (const QString& v : values) quoted << QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
  return quoted.join(QLatin1Char(','));
}

QString MappingsHeaderLine() { return CsvLine(kColumns); }

// Reads the text character by character, so quoted values may contain commas and line breaks.
// Blank lines give no row. fieldStarted tells them from lines with empty values: "a", with its
// trailing comma gives two values, and a line of just "" gives one empty value. A quote left open
// at the end gives nullopt.
std::optional<std::vector<QStringList>> ParseCsv(const QString& text) {
  std::vector<QStringList> rows;
  QStringList row;
  QString field;
  bool quoted = false, fieldStarted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    // A quote opens a quoted value only while the field is empty; in ab"c it is an ordinary
    // character.
    if (c == u'"' && field.isEmpty()) {
      quoted = true;
      fieldStarted = true;
    } else if (c == u',') {
      row << field;
      field.clear();
      fieldStarted = true;
    } else if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (fieldStarted || !field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
      }
      row.clear();
      field.clear();
      fieldStarted = false;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) return std::nullopt;
  // The last line may lack a line break, so its row is added here.
  if (fieldStarted || !field.isEmpty() || !row.isEmpty()) {
    row << field;
    rows.push_back(row);
  }
  return rows;
}

bool IsMappingsFile(const QString& path) {
  QString text;
  if (!ReadTextFile(path, text)) return false;
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return (end < 0 ? text : text.left(end)) == MappingsHeaderLine();
}

// "DemoTestSets" gives "DemoMappings.csv" in the user's data folder.
QString DefaultMappingsFile(const QString& testSetDBName) {
  return JoinPath(UserDataFolder(), QString(testSetDBName).remove(QStringLiteral("TestSets")) + QStringLiteral("Mappings.csv"));
}

QString ExportMappings(const std::shared_ptr<ado::Connection>& tConn, const QString& path) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      tConn, QStringLiteral("Select [TableName], [ActTableName], [FieldName], [ActFieldName], [FieldType] From [TestSetMappings] Order By [TableName], [FieldName]"),
      QStringLiteral("ReadOnly"));
  if (!rs) return DataError();
  QString text = MappingsHeaderLine() + QStringLiteral("\r\n");
  int n = 0;
  for (; !rs->IsEOF(); rs->MoveNext(), ++n) {
    QStringList values;
    for (int i = 0; i < 5; ++i) values << MachineText(rs->Value(i));  // Null is the empty text
    text += CsvLine(values) + QStringLiteral("\r\n");
  }
  svCloseRS(rs);
  // Leaving before the write keeps an existing file as it was when there is nothing to export.
  if (n == 0) return QStringLiteral("No data mappings found");
  if (!WriteTextFileSafely(path, text)) return QStringLiteral("Error writing ") + path;
  return QString();
}

QString ImportMappings(const std::shared_ptr<ado::Connection>& tConn, const QString& path) {
  if (!IsMappingsFile(path)) return path + QStringLiteral(" does not contain any test set data mappings.");
  QString text;
  if (!ReadTextFile(path, text)) return QStringLiteral("Error reading ") + path;
  const std::optional<std::vector<QStringList>> rows = ParseCsv(text);
  if (!rows) return path + QStringLiteral(" ends inside a quoted value.");
  if (tConn->BeginTrans().number != 0) return DataError();
  bool ok = true;
  // Row 0 is the header. Short rows are filled with empty values and values after the fifth are
  // ignored.
  for (size_t r = 1; ok && r < rows->size(); ++r) {
    QStringList v = (*rows)[r];
    if (v.size() == 1 && v[0].isEmpty()) continue;
    while (v.size() < 5) v << QString();
    // Delete and insert together replace the mapping, so of two lines with the same table and
    // field the later one wins. Mappings the file does not mention stay in the table.
    ok = svExecSQL(tConn, QStringLiteral("Delete From [TestSetMappings] Where [TableName] = ") + Literal(v[0]) +
                              QStringLiteral(" And [FieldName] = ") + Literal(v[2])) &&
         svExecSQL(tConn, QStringLiteral("Insert Into [TestSetMappings] ([TableName],[ActTableName],[FieldName],[ActFieldName],[FieldType]) Values(") +
                              Literal(v[0]) + u',' + Literal(v[1]) + u',' + Literal(v[2]) + u',' + Literal(v[3]) + u',' +
                              Literal(v[4]) + u')');
  }
  if (!ok) {
    // Fetched before the rollback, so that the text returned is the one for the failed statement.
    const QString error = DataError();
    tConn->RollbackTrans();
    return error;
  }
  if (tConn->CommitTrans().number != 0) return DataError();
  return QString();
}

bool ClearMappings(const std::shared_ptr<ado::Connection>& tConn) { return svExecSQL(tConn, QStringLiteral("Delete From [TestSetMappings]")); }

bool EnsureMappingsTable(const std::shared_ptr<ado::Connection>& tConn) {
  if (svTableExists(tConn, QStringLiteral("TestSetMappings"))) return true;
  svExecSQL(tConn, QStringLiteral("CREATE TABLE [TestSetMappings] ([TableName] VARCHAR(255), [ActTableName] VARCHAR(255), "
                                  "[FieldName] VARCHAR(255), [ActFieldName] VARCHAR(255), [FieldType] VARCHAR(50))"));
  // The result of the creation is not used; what counts is whether the table exists now.
  return svTableExists(tConn, QStringLiteral("TestSetMappings"));
}

void AddToTableFieldMappings(const std::shared_ptr<ado::Connection>& tConn, const QString& tableName, const QString& actTableName,
                             const QString& fieldName, const QString& actFieldName, const QString& fieldType) {
  const QString where = QStringLiteral(" Where [TableName] = ") + Literal(tableName) + QStringLiteral(" And [FieldName] = ") + Literal(fieldName);
  // The table is created without a unique key, so this count is what prevents a second mapping for
  // the same field.
  if (svExecSQLValue(tConn, QStringLiteral("Select Count(*) From [TestSetMappings]") + where).ToLong() > 0) return;
  svExecSQL(tConn, QStringLiteral("Insert Into [TestSetMappings] ([TableName],[ActTableName],[FieldName],[ActFieldName],[FieldType]) Values(") +
                       Literal(tableName) + u',' + Literal(actTableName) + u',' + Literal(fieldName) + u',' + Literal(actFieldName) +
                       u',' + Literal(fieldType) + u')');
}

}  // namespace tl
