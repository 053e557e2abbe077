/*
 * Picks rows by comparing text without regard to letter case and copies them into a recordset in
 * memory. MatchRecords walks two recordsets the caller has opened and moves the cursors of both;
 * SelectMatchingRows opens a table itself and closes it again. Each lays out the result's fields,
 * opens it, adds rows up to the limit and rewinds it, while ProgressRelay reports how far the walk
 * has come. The installed cancel source is consulted by MatchRecords alone.
 */
#include "automation/RecordMatch.h"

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

// The first test is needed because calling an empty std::function throws.
bool CancelRequested() { return CancelSource() && CancelSource()(); }

// Relays row / count as a whole percentage, once per change of the figure.
class ProgressRelay {
 public:
  explicit ProgressRelay(long long count) : count_(count) {}
  void Row(long long row) {
    // An empty or unknown count gives no percentage, and a division by zero is avoided.
    if (count_ <= 0) return;
    const int pc = static_cast<int>(std::lround(static_cast<double>(row) / static_cast<double>(count_) * 100.0));
    // With 300 rows, row 1 rounds to 0 and is relayed, row 2 rounds to 1 and is relayed, rows 3
    // and 4 give 1 again and stay quiet. last_ starts at -1 so that a first figure of 0 still goes
    // out.
    if (pc == last_) return;
    last_ = pc;
    RelayTestSetProgress(pc);
  }

 private:
  long long count_;
  int last_ = -1;
};

ado::FieldInfo ResultField(const ado::FieldInfo& source) { return svFieldLike(source.name, source); }

// Refuses a name the result already has, in any letter case. As both recordsets feed one list, two
// tables sharing a field name cannot be paired unless one is renamed in its query.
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

}  // namespace

// The caller gets the previous source back and can restore it when its run ends.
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
    // Fields alternate: ID, Name against Key, City, Zip gives ID, Key, Name, City, and Zip is left
    // out because the first recordset sets the number of positions.
    Append(*result, e.Field(i), names);
    Append(*result, v.Field(i), names);
    // The key names must agree in letter case too; a key that is not found leaves -1 and the
    // result is null.
    if (e.Field(i).name == eField) eKey = i;
    if (v.Field(i).name == vField) vKey = i;
  }
  if (eKey < 0 || vKey < 0) return nullptr;
  result->Open();
  const long long count = e.RecordCount();
  ProgressRelay progress(count);
  // A failed move becomes a script error here, so a broken walk is not mistaken for the end of the
  // rows.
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
    // A row without a key skips the whole inner walk. A key of blanks is not Null: it trims to the
    // empty text and pairs with other such keys.
    if (!key.IsNull() && !key.IsEmpty()) {
      const QString left = key.ToString().trimmed().toLower();
      // The inner walk leaves the second recordset at its end, so it is rewound for each row of
      // the first.
      check(v.MoveFirst());
      while (!v.IsEOF() && rows < rowLimit && !CancelRequested()) {
        Variant other;
        (void)v.GetValue(vKey, other);
        if (!other.IsNull() && !other.IsEmpty() && other.ToString().trimmed().toLower() == left) {
          result->AddNew();
          for (int i = 0; i < n; ++i) {
            // Follows the alternating layout: position 1 fills result fields 2 and 3.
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
  // Relayed after a cancel or a reached limit as well, so the displays finish; the rows found so
  // far are returned.
  RelayTestSetProgress(100);
  result->MoveFirst();
  return result;
}

std::shared_ptr<ado::MemoryRecordset> SelectMatchingRows(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                                                         const QString& field, const std::vector<QString>& matches,
                                                         long rowLimit) {
  if (!conn) return nullptr;
  QStringList wanted;
  // Lowered once here rather than for every row. With no match string left, no row is selected and
  // the result has fields but no rows.
  for (const QString& m : matches)
    if (!m.isEmpty()) wanted << m.toLower();

  // Every row is read and tested here: walking the rows in the program is quicker than the same
  // test as a statement (the dialect's LCase, Replace and InStr), and it keeps the script's text
  // of each value (numbers and dates as the script shows them).
  const QString sql = QStringLiteral("Select * From [") + table + QLatin1Char(']');
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, QStringLiteral("ReadOnly"));
  if (!rs) return nullptr;
  const int key = rs->FieldIndex(field);
  if (key < 0) {
    // The recordset was opened here, so it is closed before the error leaves the function.
    svCloseRS(rs);
    throw VbError(3265, QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal: ") + field);
  }
  auto result = std::make_shared<ado::MemoryRecordset>();
  for (int i = 0; i < rs->FieldCount(); ++i) result->AppendField(ResultField(rs->Field(i)));
  result->Open();
  ProgressRelay progress(rs->RecordCount());
  long rows = 0;
  for (long long row = 1; !rs->IsEOF() && rows < rowLimit; ++row) {
    progress.Row(row);
    bool selected = false;
    Variant value;
    (void)rs->GetValue(key, value);
    if (!value.IsNull() && !value.IsEmpty()) {
      // Blanks and dots go from the field's text alone: "St. John" becomes "stjohn", which
      // contains "john".
      QString text = value.ToString().toLower();
      text.remove(QLatin1Char(' '));
      text.remove(QLatin1Char('.'));
      for (const QString& m : wanted)
        if (text.contains(m)) {
          selected = true;
          break;
        }
    }
    if (selected) {
      result->AddNew();
      for (int i = 0; i < rs->FieldCount(); ++i) result->SetValue(i, Nz(*rs, i));
      result->Update();
      ++rows;
    }
    // A failed move ends the walk and keeps the rows already copied, where MatchRecords raises an
    // error.
    if (rs->MoveNext().number != 0) break;
  }
  svCloseRS(rs);
  RelayTestSetProgress(100);
  result->MoveFirst();
  return result;
}

}  // namespace tl
