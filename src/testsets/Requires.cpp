/*
 * Reads one line of a test set's required table and fields, joins it with the mapping rows to get
 * the actual names, and checks those names against a database. ReadTestSetMappings loads the rows
 * once, and Init can then use the same list for many requirements. Init must run first, because it
 * sizes the parallel lists that the other methods index from 1 to nFields. CheckRequirements and
 * UnmetRequirement open the mapped table and read its first row, one answering yes or no with
 * messages, the other in words. TableHtml and fieldHtml show the same state as links for changing
 * a mapping.
 */
#include "testsets/Requires.h"

#include "data/access/DataAccess.h"
#include "data/access/ListSplit.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

TestSetMappings ReadTestSetMappings(const std::shared_ptr<ado::Connection>& tConn) {
  TestSetMappings rows;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      tConn, QStringLiteral("Select * From [TestSetMappings] Order By [TableName], [FieldName]"), QStringLiteral("ReadOnly"));
  // A table that cannot be opened gives an empty list, with which Init leaves every name at
  // NotMapped.
  if (!rs) return rows;
  const int t = rs->FieldIndex(QStringLiteral("TableName"));
  const int at = rs->FieldIndex(QStringLiteral("ActTableName"));
  const int f = rs->FieldIndex(QStringLiteral("FieldName"));
  const int af = rs->FieldIndex(QStringLiteral("ActFieldName"));
  const int ft = rs->FieldIndex(QStringLiteral("FieldType"));
  for (; !rs->IsEOF(); rs->MoveNext()) {
    // Only FieldType is allowed to be absent from the table; its index is then negative and the
    // type stays empty.
    rows.push_back({rs->Value(t).ToString(), rs->Value(at).ToString(), rs->Value(f).ToString(),
                    rs->Value(af).ToString(), ft >= 0 ? rs->Value(ft).ToString() : QString()});
  }
  svCloseRS(rs);
  return rows;
}

// Needs a current row, because the test is to fetch the value: a column that is there but whose
// value comes back with an error counts as unreadable.
bool CanReadField(const std::shared_ptr<ado::Recordset>& rs, const QString& name) {
  if (!rs || rs->IsEOF() || rs->IsBOF()) return false;
  const int index = rs->FieldIndex(name);
  if (index < 0) return false;
  Variant v;
  return rs->GetValue(index, v).number == 0;
}

// Resets everything before parsing, so an object can be used again. Returns false for a line
// without items, leaving nFields at 0 and TableName as it was. A null rows pointer means no
// lookup, and all names stay NotMapped.
bool clsRequires::Init(const QString& rqString, const TestSetMappings* rows) {
  const size_t size = kMaxRequiredItems + 1;
  FieldNames.assign(size, QString());
  FieldTypes.assign(size, QString());
  actFieldNames.assign(size, kNotMapped);
  FieldOptional.assign(size, false);
  actTableName = kNotMapped;
  nFields = 0;

  // One comma anywhere makes the comma the separator for the whole line, so blanks then belong to
  // the names.
  const QString sep = rqString.contains(QLatin1Char(',')) ? QStringLiteral(",") : QStringLiteral(" ");
  CountFirstArray items;
  svSplitList(rqString, items, kMaxRequiredItems, sep);
  // Entry 0 of the split list holds the number of items. Capping it at 32, one of them the table,
  // leaves at most 31 fields and keeps every index below inside the lists of 33.
  const int n = std::min(items[0].ToLong(), kMaxRequiredItems);
  if (n < 1) return false;
  TableName = items[1].ToString().section(QLatin1Char(':'), 0, 0);
  // Field k is item k + 1, since item 1 is the table. "Invoices Amount:Number ?Note:Text" has n =
  // 3: k = 1 gives Amount with type Number, k = 2 gives Note with type Text, marked optional once
  // its "?" is cut off.
  for (int k = 1; k < n; ++k) {
    const QString item = items[static_cast<size_t>(k + 1)].ToString();
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    QString field = colon < 0 ? item : item.left(colon);
    FieldTypes[static_cast<size_t>(k)] = colon < 0 ? QString() : item.mid(colon + 1);
    const bool optional = field.startsWith(QLatin1Char('?'));
    if (optional) field.remove(0, 1);
    FieldOptional[static_cast<size_t>(k)] = optional;
    FieldNames[static_cast<size_t>(k)] = field;
  }
  nFields = n - 1;

  if (rows) {
    for (const TestSetMapping& row : *rows) {
      // The first matching row decides the actual table, so the order of the rows matters if rows
      // of one table disagree.
      if (row.TableName.compare(TableName, Qt::CaseInsensitive) == 0) {
        actTableName = row.ActTableName;
        break;
      }
    }
    for (int k = 1; k <= nFields; ++k) {
      for (const TestSetMapping& row : *rows) {
        if (row.TableName == TableName && row.FieldName == FieldNames[static_cast<size_t>(k)]) {
          actFieldNames[static_cast<size_t>(k)] = row.ActFieldName;
          break;
        }
      }
    }
  }
  return true;
}

// Changes this object only; the rows in the database and the parsed names, types and optional
// marks stay.
void clsRequires::ClearMappings() {
  actTableName = kNotMapped;
  for (int k = 1; k <= nFields; ++k) actFieldNames[static_cast<size_t>(k)] = kNotMapped;
}

bool clsRequires::CheckRequirements(const std::shared_ptr<ado::Connection>& svConn, const QString& tsName,
                                    bool bQuiet) const {
  // Mappings are checked before the database is touched, so the placeholder NotMapped is not used
  // as a table name or as a required field's name.
  bool mapped = actTableName != kNotMapped;
  for (int k = 1; mapped && k <= nFields; ++k)
    if (!FieldOptional[static_cast<size_t>(k)] && actFieldNames[static_cast<size_t>(k)] == kNotMapped) mapped = false;
  if (!mapped) {
    if (!bQuiet)
      ShowMessage(GetMessageText(1058, QStringLiteral("The required table and/or field mappings for this test set have not set")));
    return false;
  }
  std::shared_ptr<ado::Recordset> rs = svOpenRsSelect(svConn, QStringLiteral("*"), actTableName, 1);
  if (!rs) {
    if (!bQuiet)
      ShowMessage(GetMessageText(1059, QStringLiteral("Unable to run test set because it requires the table ")) + actTableName);
    return false;
  }
  for (int k = 1; k <= nFields; ++k) {
    // An optional field is not tested at all, even when it is mapped to a column the table lacks.
    if (FieldOptional[static_cast<size_t>(k)]) continue;
    const QString& field = actFieldNames[static_cast<size_t>(k)];
    if (!CanReadField(rs, field)) {
      if (!bQuiet)
        ShowMessage(GetMessageText(1060, QStringLiteral("Unable to run test set '")) + tsName +
                    QStringLiteral("' because it requires the field ") + field + QStringLiteral(" from table ") +
                    actTableName);
      // The recordset is closed on this early way out too.
      svCloseRS(rs);
      return false;
    }
  }
  svCloseRS(rs);
  return true;
}

// Reports the first obstacle only, in the order table mapping, field mappings, opening the table,
// its first row, then the single fields. It shows no message itself.
QString clsRequires::UnmetRequirement(const std::shared_ptr<ado::Connection>& svConn) const {
  if (actTableName == kNotMapped) return QStringLiteral("the table ") + TableName + QStringLiteral(" is not mapped");
  for (int k = 1; k <= nFields; ++k)
    if (!FieldOptional[static_cast<size_t>(k)] && actFieldNames[static_cast<size_t>(k)] == kNotMapped)
      return QStringLiteral("the field ") + TableName + QLatin1Char('.') + FieldNames[static_cast<size_t>(k)] +
             QStringLiteral(" is not mapped");
  bool needsRow = false;
  for (int k = 1; k <= nFields; ++k) needsRow = needsRow || !FieldOptional[static_cast<size_t>(k)];
  if (!needsRow) return QString();  // a table of optional fields alone is not read
  // The required name is added only where it differs: Invoices mapped to tblInv reads "the table
  // tblInv (for Invoices)".
  const QString table = QStringLiteral("the table ") + actTableName +
                        (actTableName == TableName ? QString() : QStringLiteral(" (for ") + TableName + QLatin1Char(')'));
  std::shared_ptr<ado::Recordset> rs = svOpenRsSelect(svConn, QStringLiteral("*"), actTableName, 1);
  if (!rs) return table + QStringLiteral(" cannot be read");
  QString unmet;
  if (rs->IsEOF() || rs->IsBOF()) {
    // Fields are read from a first row: a table without one cannot show them.
    unmet = table + QStringLiteral(" has no rows");
  } else {
    for (int k = 1; k <= nFields && unmet.isEmpty(); ++k) {
      if (FieldOptional[static_cast<size_t>(k)]) continue;
      const QString& field = actFieldNames[static_cast<size_t>(k)];
      // Past this point the field has failed, and its index tells a column the table does not have
      // from one whose value cannot be fetched.
      if (CanReadField(rs, field)) continue;
      // A column renamed since it was mapped is the common case: both names are said.
      unmet = QStringLiteral("the field ") + TableName + QLatin1Char('.') + FieldNames[static_cast<size_t>(k)] +
              QStringLiteral(" is mapped to ") + field +
              (rs->FieldIndex(field) < 0 ? QStringLiteral(", which the table ") + actTableName + QStringLiteral(" lacks")
                                         : QStringLiteral(", which cannot be read in the table ") + actTableName);
    }
  }
  svCloseRS(rs);
  return unmet;
}

// Checked here means only that the mapped table exists; its fields are not looked at. The
// %fchecked% and %funchecked% marks are left in the text for the caller to replace.
QString clsRequires::TableHtml(const std::shared_ptr<ado::Connection>& mainConn) const {
  const QString click = GetMessageText(1061, QStringLiteral(". Click to change."));
  const bool exists = mainConn && actTableName != kNotMapped && svTableExists(mainConn, actTableName);
  return QStringLiteral("<a title='Mapped to ") + actTableName + click + QStringLiteral("' href='tl.MapTestSetTable.") +
         TableName + QLatin1Char('.') + actTableName + QStringLiteral("'>") +
         (exists ? QStringLiteral("%fchecked%") : QStringLiteral("%funchecked%<font color=red>")) + TableName +
         (exists ? QString() : QStringLiteral("</font>")) + QStringLiteral("</a>");
}

QString clsRequires::fieldHtml(const std::shared_ptr<ado::Recordset>& oRs, int f) const {
  if (!Valid(f)) return QString();
  const QString& field = FieldNames[static_cast<size_t>(f)];
  const QString& actField = actFieldNames[static_cast<size_t>(f)];
  const bool optional = FieldOptional[static_cast<size_t>(f)];
  QString type = FieldTypes[static_cast<size_t>(f)];
  // The type is one of the dot-separated parts of the link below, and "*" keeps that part from
  // being empty.
  if (type.isEmpty()) type = QStringLiteral("*");
  const QString opt = optional ? GetMessageText(1062, QStringLiteral(" (Optional)")) : QString();
  bool checked = oRs && !oRs->IsEOF() && !oRs->IsBOF() && actField != kNotMapped;
  // An optional field shows as checked once it is mapped and the recordset has a row; only a
  // required one must also be readable.
  if (checked && !optional) checked = CanReadField(oRs, actField);
  const QString mark = checked ? QStringLiteral("%fchecked%") : QStringLiteral("%funchecked%");
  // With no table mapped there is nothing to choose a field from, so the name is shown without a
  // link.
  if (actTableName == kNotMapped) return field + opt + mark;
  return QStringLiteral("<a title='") + GetMessageText(1063, QStringLiteral("Mapped to ")) + actField +
         GetMessageText(1061, QStringLiteral(". Click to change.")) + QStringLiteral("' href='tl.MapTestSetField.") +
         TableName + QLatin1Char('.') + actTableName + QLatin1Char('.') + type + QLatin1Char('.') + field +
         QLatin1Char('.') + actField + QStringLiteral("'>") + field + opt + mark + QStringLiteral("</a>");
}

// Writes commas whatever the line was read with, and a colon even for an empty type: "Invoices
// Amount ?Note:Text" becomes "Invoices,Amount:,?Note:Text", which Init reads to the same fields.
// Text after a colon in the table item is not kept.
QString clsRequires::RequiresLine() const {
  QString line = TableName;
  for (int k = 1; k <= nFields; ++k) {
    line += FieldOptional[static_cast<size_t>(k)] ? QStringLiteral(",?") : QStringLiteral(",");
    line += FieldNames[static_cast<size_t>(k)] + QLatin1Char(':') + FieldTypes[static_cast<size_t>(k)];
  }
  return line;
}

}  // namespace tl
