#include "automation/RecordMatch.h"

#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/MemoryRecordset.h"
#include "data/table/TableOps.h"
#include "excel/XLUtils.h"
#include "shared/AppGlobals.h"

#include <cmath>
#include <utility>

namespace tl {

namespace {

std::function<bool()>& CancelSource() {
  static std::function<bool()> source;
  return source;
}

bool CancelRequested() { return CancelSource() && CancelSource()(); }

// Relays row / count as a whole percentage, once per change of the figure.
class ProgressRelay {
 public:
  explicit ProgressRelay(long long count) : count_(count) {}
  void Row(long long row) {
    if (count_ <= 0) return;
    const int pc = static_cast<int>(std::lround(static_cast<double>(row) / static_cast<double>(count_) * 100.0));
    if (pc == last_) return;
    last_ = pc;
    RelayTestSetProgress(pc);
  }

 private:
  long long count_;
  int last_ = -1;
};

ado::FieldInfo ResultField(const ado::FieldInfo& source) {
  ado::FieldInfo f;
  f.name = source.name;
  f.type = source.type;
  f.definedSize = source.definedSize;
  f.precision = source.precision;
  f.numericScale = source.numericScale;
  return f;
}

void Append(ado::MemoryRecordset& result, const ado::FieldInfo& field, QStringList& names) {
  for (const QString& n : names)
    if (n.compare(field.name, Qt::CaseInsensitive) == 0)
      throw VbError(3367, QStringLiteral("Cannot append. An object with the name '%1' is already in the collection.").arg(field.name));
  names << field.name;
  result.AppendField(ResultField(field));
}

Variant Nz(const ado::Recordset& rs, int index) {
  Variant value;
  (void)rs.GetValue(index, value);
  return svNz(value);
}

QString SqlText(QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

}  // namespace

std::function<bool()> SetMatchCancelSource(std::function<bool()> source) { return std::exchange(CancelSource(), std::move(source)); }

long MatchRowLimit() { return ExcelMaxRows() - 1; }

std::shared_ptr<ado::MemoryRecordset> MatchRecords(ado::Recordset& e, ado::Recordset& v, const QString& eField,
                                                   const QString& vField, long rowLimit) {
  auto result = std::make_shared<ado::MemoryRecordset>();
  QStringList names;
  int eKey = -1, vKey = -1;
  for (int i = 0; i < e.FieldCount(); ++i) {
    if (i >= v.FieldCount())
      throw VbError(3265, QStringLiteral("The second recordset has fewer fields than the first (%1)").arg(e.FieldCount()));
    Append(*result, e.Field(i), names);
    Append(*result, v.Field(i), names);
    if (e.Field(i).name == eField) eKey = i;
    if (v.Field(i).name == vField) vKey = i;
  }
  if (eKey < 0 || vKey < 0) return nullptr;
  result->Open();
  const long long count = e.RecordCount();
  ProgressRelay progress(count);
  auto check = [](const ado::AdoError& err) {
    if (err.number != 0) throw VbError(static_cast<int>(err.number), err.description);
  };
  check(e.MoveFirst());
  long rows = 0;
  const int n = e.FieldCount();
  for (long long row = 1; !e.IsEOF() && rows < rowLimit && !CancelRequested(); ++row) {
    progress.Row(row);
    Variant key;
    (void)e.GetValue(eKey, key);
    if (!key.IsNull() && !key.IsEmpty()) {
      const QString left = key.ToString().trimmed().toLower();
      check(v.MoveFirst());
      while (!v.IsEOF() && rows < rowLimit && !CancelRequested()) {
        Variant other;
        (void)v.GetValue(vKey, other);
        if (!other.IsNull() && !other.IsEmpty() && other.ToString().trimmed().toLower() == left) {
          result->AddNew();
          for (int i = 0; i < n; ++i) {
            result->SetValue(2 * i, Nz(e, i));
            result->SetValue(2 * i + 1, Nz(v, i));
          }
          result->Update();
          ++rows;
        }
        check(v.MoveNext());
      }
    }
    check(e.MoveNext());
  }
  RelayTestSetProgress(100);
  result->MoveFirst();
  return result;
}

std::shared_ptr<ado::MemoryRecordset> SelectMatchingRows(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                                                         const QString& field, const std::vector<QString>& matches,
                                                         long rowLimit) {
  if (!conn) return nullptr;
  QStringList wanted;
  for (const QString& m : matches)
    if (!m.isEmpty()) wanted << m.toLower();

  // A text column is filtered by the database itself with the same test (lower case, blanks and
  // dots removed, contains), so only the selected rows travel; other columns are tested here,
  // where the value's text is the script's text of it.
  ado::CatalogTable info;
  const bool known = conn->Table(table, info).number == 0;
  int column = -1;
  for (size_t i = 0; known && i < info.columns.size(); ++i)
    if (info.columns[i].name.compare(field, Qt::CaseInsensitive) == 0) column = static_cast<int>(i);
  const bool inDatabase =
      column >= 0 && svColumnClass(Variant(static_cast<int32_t>(info.columns[static_cast<size_t>(column)].type))).ToString() == QLatin1String("C");

  QString sql = QStringLiteral("Select * From [") + table + QLatin1Char(']');
  if (inDatabase) {
    QStringList tests;
    const QString prepared = QStringLiteral("Replace(Replace(LCase([") + field + QStringLiteral("]), ' ', ''), '.', '')");
    for (const QString& m : wanted) tests << QStringLiteral("InStr(") + prepared + QStringLiteral(", ") + SqlText(m) + QStringLiteral(") > 0");
    sql += QStringLiteral(" Where ") + (tests.isEmpty() ? QStringLiteral("1 = 0") : tests.join(QStringLiteral(" Or ")));
  }
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, inDatabase ? QStringLiteral("ForwardReadOnly") : QStringLiteral("ReadOnly"));
  if (!rs) return nullptr;
  const int key = rs->FieldIndex(field);
  if (key < 0) {
    svCloseRS(rs);
    throw VbError(3265, QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal: ") + field);
  }
  auto result = std::make_shared<ado::MemoryRecordset>();
  for (int i = 0; i < rs->FieldCount(); ++i) result->AppendField(ResultField(rs->Field(i)));
  result->Open();
  ProgressRelay progress(inDatabase ? -1 : rs->RecordCount());
  long rows = 0;
  for (long long row = 1; !rs->IsEOF() && rows < rowLimit; ++row) {
    progress.Row(row);
    bool selected = inDatabase;
    if (!selected) {
      Variant value;
      (void)rs->GetValue(key, value);
      if (!value.IsNull() && !value.IsEmpty()) {
        QString text = value.ToString().toLower();
        text.remove(QLatin1Char(' '));
        text.remove(QLatin1Char('.'));
        for (const QString& m : wanted)
          if (text.contains(m)) {
            selected = true;
            break;
          }
      }
    }
    if (selected) {
      result->AddNew();
      for (int i = 0; i < rs->FieldCount(); ++i) result->SetValue(i, Nz(*rs, i));
      result->Update();
      ++rows;
    }
    if (rs->MoveNext().number != 0) break;
  }
  svCloseRS(rs);
  RelayTestSetProgress(100);
  result->MoveFirst();
  return result;
}

}  // namespace tl
