/*
 * Finds duplicate rows, near-duplicate rows and gaps in a column, and writes each result to a new
 * table. The exact search has two routes: one query copied by CopyQueryRows when the database can
 * pick the rows, or DupScan, which walks the sorted source and compares neighbours. The gap search
 * is also one pass over sorted values. Each analysis fills a table under a ResultTableBuild work
 * name, drops it on failure and otherwise hands it to FinishResultTable. Failures travel as the
 * first AdoError met, and ShowFailure copies it into the LastError globals. The last functions
 * compose the macro lines that repeat a run.
 */
#include "analysis/exceptions/DupsGaps.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/exceptions/ResultTables.h"
#include "data/access/DataAccess.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QScopeGuard>

#include <cmath>

namespace tl {

namespace {

// Sets one rhythm for progress, the Cancel poll and sending the batch, so a cancel is noticed at
// most this many rows late.
constexpr long long kBatchRows = 1000;
const QString kSqlLineEnd = QStringLiteral("\r\n");

QString RowsProcessedText(long long rows) {
  return FormatLocal(Variant(rows), QStringLiteral("#,###")) + GetMessageText(621, QStringLiteral(" rows processed"));
}

// A total of 0 or -1 means the size is unknown and passes -1 as the percentage; 2000 rows of 8000
// give 25.
void ReportRows(long long rows, long long total) {
  const int percent = total > 0 ? static_cast<int>(100.0 * static_cast<double>(rows) / static_cast<double>(total)) : -1;
  SetStatus(std::nullopt, RowsProcessedText(rows), Variant(), percent);
}

void ShowLastDataError() {
  ShowLastErrorMessage();
}

// Ends a run that failed: the status window goes and the failure is shown. A statement the user
// stopped from the status window (the statement poll) is told as a cancel, not as a failure.
void ShowFailure(const QString& routine, const ado::AdoError& e) {
  // Both globals must be set before ShowLastDataError, which takes no arguments. An error without
  // a number gets kUnspecified, so the number is never left at 0 after a failure.
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  // Returns before the error message, so a user's own cancel closes the status window with the
  // cancel text only.
  if (e.number == ado::err::kCancelled) {
    HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
    return;
  }
  HideStatus(QString(), false);
  ShowLastDataError();
}

// Rows of the selection, for the progress display only; -1 when they cannot be counted.
long long CountRows(const std::shared_ptr<ado::Connection>& conn, const QString& from) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, QStringLiteral("Select Count(*) ") + from, QStringLiteral("ReadOnly"));
  if (!rs || rs->IsEOF()) return -1;
  Variant n;
  // An AdoError tests true when it holds a failure, so the negation means the value was read.
  const bool ok = !rs->GetValue(0, n);
  svCloseRS(rs);
  return ok ? n.ToLongLong() : -1;
}

// Letter case of A to Z ignored, as the dialect's NOCASE sorts and compares.
bool SameTextNoCase(const QString& a, const QString& b) {
  // Folding replaces one UTF-16 unit by one other, so texts of different length can never be
  // equal.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    QChar x = a[i], y = b[i];
    if (x == y) continue;
    const ushort ux = x.unicode(), uy = y.unicode();
    // Only a to z are moved, by 32, onto A to Z. Accented letters stay distinct: "é" and "É"
    // compare as different, while "abc" equals "ABC".
    auto fold = [](ushort c) { return (c >= 'a' && c <= 'z') ? static_cast<ushort>(c - 32) : c; };
    if (fold(ux) != fold(uy)) return false;
  }
  return true;
}

// The source rows of a duplicate scan, two at a time.
struct DupRow {
  // Element 0 is unused in both vectors, so key numbers index directly while field f of the
  // recordset sits at f + 1.
  std::vector<Variant> keys;    // 1..nKeys
  std::vector<Variant> values;  // 1..columns
};

// Compares each row with the one before it, so the source must arrive ordered by the key columns
// or equal keys will not be neighbours. One object serves one Run over a forward-only source. It
// keeps a reference to the table, which must outlive it.
class DupScan {
 public:
  DupScan(const clsADOTable& table, std::shared_ptr<ado::Recordset> source, std::shared_ptr<ado::Recordset> output,
          const std::vector<Variant>& aSSD, long long total)
      : table_(table), src_(std::move(source)), out_(std::move(output)), total_(total) {
    const int n = table_.nKeys;
    different_.assign(static_cast<size_t>(n) + 1, false);
    // A key whose flag is missing from aSSD counts as "held the same", so a short or empty array
    // asks for plain equality on the remaining keys.
    for (int i = 1; i <= n; ++i)
      different_[static_cast<size_t>(i)] =
          static_cast<size_t>(i) < aSSD.size() && aSSD[static_cast<size_t>(i)].ToDouble() != 0;
    columns_ = src_->FieldCount();
    // Both buffers are sized once here; Load and the swap in Advance then reuse them without
    // allocating the vectors again.
    for (DupRow* r : {&prev_, &cur_}) {
      r->keys.resize(static_cast<size_t>(n) + 1);
      r->values.resize(static_cast<size_t>(columns_) + 1);
    }
    // Fields are copied by position, so the smaller count keeps Write inside both recordsets.
    outColumns_ = std::min(columns_, out_->FieldCount());
  }

  // Runs the scan of the option; false when a row could not be read or written (error_ tells).
  bool Run(const QString& option) {
    // Expects the source to stand on its first row, which the caller has checked by refusing an
    // empty recordset.
    if (!Load(prev_)) return false;
    if (!Advance()) return false;
    // A table of one row has no neighbour to compare: it is no duplicate, so "Extract" writes
    // nothing and the three removing options keep it.
    if (!hasCur_) {
      if (option != QLatin1String("Extract")) Write(prev_);
      return Finish();
    }
    if (option == QLatin1String("Extract")) ExtractLoop();
    else RemoveLoop(option);
    return Finish();
  }

  // Kept apart from error because a cancelled scan is no failure: Run can still return true and
  // the rows written so far stay.
  bool cancelled = false;
  ado::AdoError error;
  long long written = 0;

 private:
  bool Load(DupRow& row) {
    for (int f = 0; f < columns_; ++f)
      if (const ado::AdoError e = src_->GetValue(f, row.values[static_cast<size_t>(f) + 1])) return Fail(e);
    // Key values are taken from the row just read, with KeyColumnNos counting columns from 0 and
    // values from 1. The numbers must not be negative; DuplicateAnalysis refuses such keys
    // beforehand.
    for (int i = 1; i <= table_.nKeys; ++i) {
      const int col = table_.KeyColumnNos[static_cast<size_t>(i)].ToLong();
      row.keys[static_cast<size_t>(i)] = row.values[static_cast<size_t>(col) + 1];
    }
    return true;
  }
  bool Fail(const ado::AdoError& e) {
    // Keeps the first failure, since later ones may only follow from it.
    if (error.ok()) error = e;
    return false;
  }
  // Moves on one row: the current row (when loaded) becomes the previous one and the next row, if
  // any, is loaded as current. Reports progress and polls Cancel every 1000 rows.
  bool Advance() {
    // Swapping avoids copying a whole row. It runs only if a current row was loaded, so the first
    // call leaves the row Run put into prev_ where it is. At the end of the source the last row is
    // therefore in prev_ and hasCur_ is false, which the loops rely on.
    if (hasCur_) std::swap(prev_, cur_);
    // Counts the row that Run loaded itself, so that counter_ equals the rows read.
    if (counter_ == 0) counter_ = 1;
    if (const ado::AdoError e = src_->MoveNext()) return Fail(e);
    hasCur_ = !src_->IsEOF();
    if (!hasCur_) return true;
    ++counter_;
    if (!Load(cur_)) return false;
    if (counter_ % kBatchRows == 0) {
      ReportRows(counter_, total_);
      // The batch goes out before Cancel is polled, so the rows found up to then are already in
      // the table.
      if (!Send()) return false;
      // Cancel only raises the flag and Advance still returns true; the loops end through Stop,
      // and Finish still runs.
      if (StatusCancelled()) cancelled = true;
    }
    return true;
  }
  bool IsPair() const {
    for (int i = 1; i <= table_.nKeys; ++i) {
      const bool equal = DupKeysEqual(prev_.keys[static_cast<size_t>(i)], cur_.keys[static_cast<size_t>(i)]);
      // Rejects the pair when a key is equal but flagged different, or differs but is to be the
      // same. With flags 0 and 1, rows (A, 1) and (A, 2) are a pair, while (A, 1) twice is not.
      if (equal == different_[static_cast<size_t>(i)]) return false;
    }
    return true;
  }
  // Ignores the flags, unlike IsPair: all keys must be equal.
  bool SameKeys() const {
    for (int i = 1; i <= table_.nKeys; ++i)
      if (!DupKeysEqual(prev_.keys[static_cast<size_t>(i)], cur_.keys[static_cast<size_t>(i)])) return false;
    return true;
  }
  // Gives no return value; a failure is stored in error, after which further calls do nothing and
  // Stop ends the loop.
  void Write(const DupRow& row) {
    if (!error.ok()) return;
    if (const ado::AdoError e = out_->AddNew()) {
      Fail(e);
      return;
    }
    for (int f = 0; f < outColumns_; ++f)
      if (const ado::AdoError e = out_->SetValue(f, row.values[static_cast<size_t>(f) + 1])) {
        Fail(e);
        return;
      }
    if (const ado::AdoError e = out_->Update()) {
      Fail(e);
      return;
    }
    ++written;
    // Update completes the row only within the batch recordset; the flag tells Send that an
    // UpdateBatch is still due.
    pending_ = true;
  }
  bool Send() {
    if (!pending_) return error.ok();
    pending_ = false;
    if (const ado::AdoError e = out_->UpdateBatch()) return Fail(e);
    return error.ok();
  }
  bool Finish() {
    SetStatus(std::nullopt, GetMessageText(843, QStringLiteral("Finalizing results...")), Variant(), 100);
    // Sends the last partial batch, also after a cancel. Without it up to 999 source rows' worth
    // of results would be lost.
    return Send() && error.ok();
  }
  bool Stop() const { return cancelled || !error.ok(); }

  // Writes every row that forms a pair with a neighbour, once. For three equal rows the first pair
  // writes rows 1 and 2, the second only row 3, because prevWritten says that row 2 is out
  // already.
  void ExtractLoop() {
    bool prevWritten = false;
    while (hasCur_ && !Stop()) {
      if (IsPair()) {
        if (!prevWritten) Write(prev_);
        Write(cur_);
        prevWritten = true;
      } else {
        prevWritten = false;
      }
      if (!Advance()) return;
    }
  }

  // With every key held the same, a group is reduced to its last row, its first row or nothing.
  // For keys A, A, A, B "RemoveLeading" writes the third A and B, "RemoveTrailing" the first A and
  // B, and "Remove" only B.
  void RemoveLoop(const QString& option) {
    const bool keepLast = option == QLatin1String("RemoveLeading");
    const bool keepFirst = option == QLatin1String("RemoveTrailing");
    while (hasCur_ && !Stop()) {
      // No pair means prev_ stands alone and can go out. If the source ends here, the row just
      // moved into prev_ has no successor and must be written too, or the last row would be
      // missing.
      if (!IsPair()) {
        Write(prev_);
        if (!Advance()) return;
        if (!hasCur_) Write(prev_);
        continue;
      }
      if (keepFirst) Write(prev_);
      // Runs to the end of the group. Afterwards prev_ is the group's last row and cur_, if there
      // is one, the first row of the next group.
      while (hasCur_ && SameKeys() && !Stop())
        if (!Advance()) return;
      if (Stop()) return;
      if (keepLast) Write(prev_);
      if (!hasCur_) return;
      // Steps past the finished group so that the next group's first row becomes prev_. When that
      // was the last row of the source, no further turn of the loop would write it, so it is
      // written here.
      if (!Advance()) return;
      if (!hasCur_) Write(prev_);
    }
  }

  const clsADOTable& table_;
  std::shared_ptr<ado::Recordset> src_;
  std::shared_ptr<ado::Recordset> out_;
  long long total_;
  std::vector<bool> different_;
  int columns_ = 0;
  int outColumns_ = 0;
  DupRow prev_, cur_;
  // True while cur_ holds a row not yet moved into prev_; false before the first Advance and after
  // the end of the source.
  bool hasCur_ = false;
  bool pending_ = false;
  long long counter_ = 0;
};

// Whether the database can pick the rows of a run by itself: with one key held the same, which
// rows go out under "Extract" (key values held by more than one row) and "Remove" (by exactly
// one) depends only on how many rows share a key value, not on their order. The other cases
// compare neighbours in order and take the scan.
bool DatabaseFindsRows(const clsADOTable& table, const QString& option, const std::vector<Variant>& aSSD) {
  // The flags count from element 1 to match the keys; without an element 1 the key is held the
  // same.
  const bool same = aSSD.size() < 2 || aSSD[1].ToDouble() == 0;
  return table.nKeys == 1 && same && (option == QLatin1String("Extract") || option == QLatin1String("Remove"));
}

// The rows of such a run, in the order of the key, as one query: the rows whose key value
// occurs more than once ("Extract") or once ("Remove") among the rows meeting Where. Rows with
// a Null key count as one value of their own, as the scan and GROUP BY have it; the database
// compares the values (letter case as it sorts them).
QString DuplicateRowsQuery(const clsADOTable& table, const QString& option, const QString& Where) {
  const QString t = SqlName(table.TableName);
  const QString key = SqlName(table.KeyNames[1].ToString());
  // The parentheses keep an Or inside the user's criteria from binding with the And conditions
  // added around it.
  const QString criteria = Where.isEmpty() ? QString() : QStringLiteral("(") + Where + QStringLiteral(")");
  const QString count = option == QLatin1String("Extract") ? QStringLiteral(" > 1") : QStringLiteral(" = 1");
  QString groups = QStringLiteral("Select ") + key + QStringLiteral(" From ") + t;
  if (!criteria.isEmpty()) groups += QStringLiteral(" Where ") + criteria;
  groups += QStringLiteral(" Group By ") + key + QStringLiteral(" Having Count(*)") + count;
  // In never matches Null, so rows with a Null key need their own count. With three such rows the
  // test " > 1" holds and "Extract" returns them, while "Remove" leaves them out.
  const QString nulls = QStringLiteral("(Select Count(*) From ") + t + QStringLiteral(" Where ") + key +
                        QStringLiteral(" Is Null") + (criteria.isEmpty() ? QString() : QStringLiteral(" And ") + criteria) +
                        QLatin1Char(')');
  // The criteria stand in the outer query as well as in both subqueries, so a row outside them is
  // neither returned nor counted as another row's duplicate.
  QString sql = QStringLiteral("Select * From ") + t + kSqlLineEnd + QStringLiteral("Where ");
  if (!criteria.isEmpty()) sql += criteria + QStringLiteral(" And ");
  sql += QStringLiteral("(") + key + QStringLiteral(" In (") + groups + QStringLiteral(") Or (") + key +
         QStringLiteral(" Is Null And ") + nulls + count + QStringLiteral("))") + kSqlLineEnd;
  return sql + QStringLiteral("Order By ") + table.KeyFieldList();
}

// The outcome of copying the rows of a query into the result table.
struct CopyOutcome {
  ado::AdoError error;
  long long rows = 0;
  bool cancelled = false;
};

// Appends the rows of `query` (the program's SQL), in its order, to the table `result` (output:
// that table open for batch writing; closed here). The database copies them itself where it
// can; otherwise they travel row by row and go out in batches. Either way progress and Cancel
// come every 1000 rows written, and a cancelled copy keeps the rows written until then.
CopyOutcome CopyQueryRows(const std::shared_ptr<ado::Connection>& conn, const QString& query, const QString& result,
                          std::shared_ptr<ado::Recordset> output) {
  CopyOutcome out;
  // Returns false to stop the copy. The total is passed as -1 because the number of rows the query
  // will give is not known.
  auto tick = [&out](long long rows) {
    ReportRows(rows, -1);
    if (StatusCancelled()) out.cancelled = true;
    return !out.cancelled;
  };
  if (conn->CanCopyQueryWithin()) {
    // This route does not write through the recordset, so it is closed before the database fills
    // the same table.
    svCloseRS(output);
    out.error = conn->CopyQueryWithin(result, query, kBatchRows, kBatchRows, tick, &out.rows);
    return out;
  }
  std::shared_ptr<ado::Recordset> source = svOpenRs(conn, query, QStringLiteral("ForwardReadOnly"));
  if (!source) {
    // svOpenRs reports a failure by returning null, so the reason is taken from the LastError
    // globals; kUnspecified stands in for a 0, so that the outcome is not read as a success.
    out.error = ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
    svCloseRS(output);
    return out;
  }
  const int columns = std::min(source->FieldCount(), output->FieldCount());
  Variant value;
  // Each step runs only while the error is still clear, so the first failure falls through to the
  // closing calls below.
  while (out.error.ok() && !source->IsEOF()) {
    out.error = output->AddNew();
    for (int f = 0; f < columns && out.error.ok(); ++f) {
      out.error = source->GetValue(f, value);
      if (out.error.ok()) out.error = output->SetValue(f, value);
    }
    if (out.error.ok()) out.error = output->Update();
    if (out.error.ok()) out.error = source->MoveNext();
    // A row counts once it is stored and the source has moved on. 2500 rows are sent as 1000, 1000
    // and, after the loop, 500.
    if (out.error.ok() && ++out.rows % kBatchRows == 0) {
      out.error = output->UpdateBatch();
      // Cancel is asked only after the batch was sent, so the break loses no counted row.
      if (out.error.ok() && !tick(out.rows)) break;
    }
  }
  if (out.error.ok()) out.error = output->UpdateBatch();
  svCloseRS(output);
  svCloseRS(source);
  return out;
}

QString ResultWord(const QString& option) {
  return option == QLatin1String("Extract") ? QStringLiteral("Dups") : QStringLiteral("DeDuped");
}

}  // namespace

// Makes the table and opens it for batch writing. On null the status window is already closed and
// the message shown, so callers only release their source and return.
std::shared_ptr<ado::Recordset> CreateResultTable(clsNewADOTable& builder, const std::shared_ptr<ado::Connection>& conn,
                                                  const QString& result) {
  std::shared_ptr<ado::Recordset> output;
  const bool created = builder.CreateTable(result);
  if (created)
    output = svOpenRs(conn, QStringLiteral("Select * from ") + SqlName(result), QStringLiteral("BatchUpdate"));
  if (output) return output;
  HideStatus(QString(), false);
  ShowLastDataError();
  // A table that was made but could not be opened is dropped again, so no empty work table stays
  // behind.
  if (created) {
    const LastErrorKept kept;
    (void)svDropTable(conn, result, true);
  }
  return nullptr;
}

// Decides whether two key values count as the same. Null and Empty equal each other but no value,
// so rows without a key form one group, as GROUP BY treats them.
bool DupKeysEqual(const Variant& a, const Variant& b) {
  const bool nullA = a.IsNull() || a.IsEmpty();
  const bool nullB = b.IsNull() || b.IsEmpty();
  if (nullA || nullB) return nullA == nullB;
  const bool textA = a.Type() == VarType::String;
  const bool textB = b.Type() == VarType::String;
  if (textA && textB) return SameTextNoCase(a.ToString(), b.ToString());
  // When only one side is text, the other is compared by its text form, so the text "12" can match
  // the number 12.
  if (textA != textB) return SameTextNoCase(a.ToString(), b.ToString());
  return a.OleValue() == b.OleValue();
}

// The comparison is exact, including letter case: "extract" is refused.
bool IsDupOption(const QString& dupOption) {
  return dupOption == QLatin1String("Extract") || dupOption == QLatin1String("RemoveLeading") ||
         dupOption == QLatin1String("RemoveTrailing") || dupOption == QLatin1String("Remove");
}

// Returns true for a finished run, for one that wrote no rows and for a cancelled one whose rows
// are kept; false means it was refused or failed.
bool DuplicateAnalysis(const QString& TableName, const std::vector<Variant>& KeyFieldList, const QString& dupOption,
                       const std::vector<Variant>& aSSD, const QString& Where, bool bXLS, bool bTable,
                       const std::shared_ptr<ado::Connection>& conn) {
  // Refused before anything is made.
  if (!IsDupOption(dupOption)) {
    ShowMessage(QStringLiteral("Unknown duplicates option: ") + dupOption +
                    QStringLiteral(". Use Extract, RemoveLeading, RemoveTrailing or Remove."),
                vbCritical);
    return false;
  }
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  if (table.SetKeysFromArray(KeyFieldList) || table.nKeys == 0) {
    ShowMessage(GetMessageText(547, QStringLiteral("You must select at least one column to analyze")), vbCritical);
    return false;
  }
  for (int i = 1; i <= table.nKeys; ++i) {
    // A negative number marks a key that is not among the table's columns. It must be caught here
    // because DupScan uses the number as an index.
    if (table.KeyColumnNos[static_cast<size_t>(i)].ToLong() < 0) {
      ShowMessage(table.KeyNames[static_cast<size_t>(i)].ToString() + QStringLiteral(" is not a column of ") +
                      table.TableName,
                  vbCritical);
      return false;
    }
  }
  const QString finalName = svUniqueTableName(table.oConn, QString(), table.TableName + ResultWord(dupOption));
  // Filled under a work name: the result appears under its own name only once it is whole.
  ResultTableBuild build(table.oConn, finalName);
  const QString& result = build.WorkName();

  ShowStatus(GetMessageText(932, QStringLiteral("Analyzing Duplicates...")),
             GetMessageText(933, QStringLiteral("Fetching rows...")));
  QString from = QStringLiteral("From ") + SqlName(table.TableName);
  if (!Where.isEmpty()) from += kSqlLineEnd + QStringLiteral("Where ") + Where;
  // Decided before the source is opened, since it determines both the statement and whether the
  // source is needed beyond this check.
  const bool setBased = DatabaseFindsRows(table, dupOption, aSSD);
  // The database finds the rows itself: the selection is only checked for rows here (one row
  // read), the work is one query copied into the result.
  const QString sql = setBased ? QStringLiteral("Select Top 1 * ") + from
                               : QStringLiteral("Select * ") + from + kSqlLineEnd + QStringLiteral("Order By ") + table.KeyFieldList();
  std::shared_ptr<ado::Recordset> source = svOpenRs(table.oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(source, true)) return false;
  if (setBased) svCloseRS(source);
  // Only the scan shows a percentage, so the extra count query is spared for the database route.
  const long long total = setBased ? -1 : CountRows(table.oConn, from);

  clsNewADOTable builder;
  builder.Init(table.oConn);
  // The result takes its columns from the source table, which lets both routes copy fields by
  // position.
  builder.AddColumnsFromTable(table);
  std::shared_ptr<ado::Recordset> output = CreateResultTable(builder, table.oConn, result);
  if (!output) {
    if (source) svCloseRS(source);
    return false;
  }

  SetStatus(std::nullopt, GetMessageText(934, QStringLiteral("Identifying Duplicates...")));
  ado::AdoError failure;
  long long written = 0;
  bool cancelled = false;
  if (setBased) {
    const CopyOutcome copy = CopyQueryRows(table.oConn, DuplicateRowsQuery(table, dupOption, Where), result, output);
    failure = copy.error;
    written = copy.rows;
    cancelled = copy.cancelled;
    if (failure.ok()) SetStatus(std::nullopt, GetMessageText(843, QStringLiteral("Finalizing results...")), Variant(), 100);
  } else {
    DupScan scan(table, source, output, aSSD, total);
    // Run can only report false, so a failure without details is given kUnspecified; otherwise
    // failure would still look like a success.
    if (!scan.Run(dupOption)) failure = scan.error.ok() ? ado::AdoError::Make(ado::err::kUnspecified, QString()) : scan.error;
    written = scan.written;
    cancelled = scan.cancelled;
    svCloseRS(output);
    svCloseRS(source);
  }
  if (!failure.ok()) {
    ShowFailure(QStringLiteral("DuplicateAnalysis"), failure);
    (void)svDropTable(table.oConn, result, true);
    return false;
  }

  if (written == 0) {
    // Nothing to keep: the empty table goes, and the run is still a success.
    HideStatus(QString(), false);
    (void)svDropTable(table.oConn, result, true);
    // The message would halt a script or a test set until someone closed it, so it appears only in
    // a run started directly.
    if (ScriptRunDepth == 0 && !bTestSetRunning)
      ShowMessage(GetMessageText(937, QStringLiteral("No duplicates found")));
    return true;
  }
  QString description =
      dupOption + GetMessageText(936, QStringLiteral(" Duplicates From %1%crDuplicate Columns: ")) +
      table.KeyFieldList(false, true);
  if (!Where.isEmpty()) description += GetMessageText(842, QStringLiteral("%crWhere ")) + Where;
  if (bXLS) SetStatus(std::nullopt, GetMessageText(935, QStringLiteral("Writing output worksheet...")));
  if (!FinishResultTable(build, table.TableName, description, bXLS, bTable)) {
    HideStatus(QString(), false);
    ShowLastDataError();
    return false;
  }
  // A cancelled run has been finished like any other by now, with the rows written so far; only
  // the closing status text differs.
  if (cancelled) HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
  else HideStatus(QString(), false);
  return true;
}

// The matching itself is done by FuzzyColumnMatchEX; this function stores its recordset as a
// table. Unlike DuplicateAnalysis, a cancel discards everything and returns false.
bool FuzzyDuplicateAnalysis(const QString& TableName, const std::vector<Variant>& KeyFieldList,
                            const Variant& SensyLower, const Variant& SensyUpper, const Variant& MaxMatches,
                            const QString& Where, bool bXLS, bool bTable,
                            const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  if (table.SetKeysFromArray(KeyFieldList) || table.nKeys == 0) {
    ShowMessage(GetMessageText(547, QStringLiteral("You must select at least one column to analyze")), vbCritical);
    return false;
  }
  std::shared_ptr<ado::Recordset> matches =
      table.FuzzyColumnMatchEX(Variant::FromList(KeyFieldList), SensyLower, SensyUpper, MaxMatches, Variant(Where));
  // Cancel can leave a recordset with partial matches, so the error number has to be tested even
  // though matches is not null.
  if (matches && LastErrorNumber == ado::err::kCancelled) {
    // A match cut short by Cancel is no result: nothing is kept, and the user is told so.
    svCloseRS(matches);
    HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
    return false;
  }
  if (!svCheckRecordset(matches, true)) {
    HideStatus(QString(), false);
    return false;
  }
  const QString finalName = svUniqueTableName(table.oConn, QString(), table.TableName + QStringLiteral("Fuzzy"));
  ResultTableBuild build(table.oConn, finalName);
  const QString& result = build.WorkName();
  // The copy may report success although it was cut short, so the cancel number is checked as
  // well.
  const bool saved = svRsToTable(table.oConn, matches, result) && LastErrorNumber != ado::err::kCancelled;
  svCloseRS(matches);
  if (!saved) {
    HideStatus(QString(), false);
    // A copy cut short by Cancel is no result either: what was saved goes.
    if (svTableExists(table.oConn, result)) (void)svDropTable(table.oConn, result, true);
    if (LastErrorNumber != 0 && LastErrorNumber != ado::err::kCancelled) ShowLastDataError();
    return false;
  }
  QString description = GetMessageText(
      939, QStringLiteral("Fuzzy Duplicates from %1%crMin Difference %p1%crMax Difference %p2%crMax Matches %p3"));
  description.replace(QStringLiteral("%p1"), SensyLower.ToString())
      .replace(QStringLiteral("%p2"), SensyUpper.ToString())
      .replace(QStringLiteral("%p3"), MaxMatches.ToString());
  if (!Where.isEmpty()) description += GetMessageText(842, QStringLiteral("%crWhere ")) + Where;
  if (!FinishResultTable(build, table.TableName, description, bXLS, bTable)) {
    HideStatus(QString(), false);
    ShowLastDataError();
    return false;
  }
  HideStatus(QString(), false);
  return true;
}

namespace {

// A value of the gap column as the scan steps through it: the day of a date, the leading number
// of a text, a number as it is; nullopt for a value that cannot take part (a fraction).
std::optional<double> GapStep(const Variant& v, const QString& kind) {
  // Kind "D" is a date and "C" a text; anything else is handled as a number.
  if (kind == QLatin1String("D")) {
    const std::optional<double> ole = v.TryOleDate();
    if (!ole) return std::nullopt;
    // Drops the time of day: 45000.75 becomes 45000. Truncation also suits dates before the OLE
    // base date, where -1.25 is 6 o'clock on day -1 and rounding down would give day -2.
    return std::trunc(*ole);
  }
  const double x = kind == QLatin1String("C") ? LeadingNumber(v.ToString()) : v.ToDouble();
  // The finite test comes first and rejects infinities and NaN; then 12 and -3 pass while 12.5 is
  // refused.
  if (!std::isfinite(x) || x != std::floor(x)) return std::nullopt;
  return x;
}

// Turns a step back into the type of the result column. Text is written as plain digits, so
// leading zeros in the source values do not return: 105 gives "105" even where the column holds
// "00105".
Variant GapBound(double x, const QString& kind) {
  if (kind == QLatin1String("D")) return Variant::Date(x);
  if (kind == QLatin1String("C")) return Variant(QString::number(x, 'f', 0));
  return Variant(x);
}

}  // namespace

// Returns true also for a cancelled run or one that met the gap limit, in both cases with the gaps
// found so far in the table.
bool GapAnalysis(const QString& TableName, const QString& gapColumn, QString* resultName,
                 const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  const std::optional<ado::FieldInfo> column = table.Columns(Variant(gapColumn));
  if (!column) {
    ShowMessage(gapColumn + QStringLiteral(" is not a column of ") + table.TableName, vbCritical);
    return false;
  }
  const QString kind = table.ColumnType(Variant(gapColumn));
  ShowStatus(GetMessageText(567, QStringLiteral("Analyzing ")) + gapColumn + QStringLiteral("..."));
  const QString finalName = svUniqueTableName(table.oConn, QString(), table.TableName + QStringLiteral("Gaps"));
  ResultTableBuild build(table.oConn, finalName);
  const QString& result = build.WorkName();

  const QString name = SqlName(column->name);
  // Text must be sorted by its number: as text "10" comes before "9", and the scan finds gaps only
  // in ascending values.
  const QString value = kind == QLatin1String("C") ? QStringLiteral("Val(") + name + QLatin1Char(')') : name;
  // The same clause serves the scan and the count, so Null values are left out of both and the
  // percentage fits.
  const QString from =
      QStringLiteral("From ") + SqlName(table.TableName) + kSqlLineEnd + QStringLiteral("Where ") + name + QStringLiteral(" Is Not Null");
  const QString sql = QStringLiteral("Select ") + value + QStringLiteral(" As GapValue ") + from + kSqlLineEnd +
                      QStringLiteral("Order By ") + value;
  std::shared_ptr<ado::Recordset> source = svOpenRs(table.oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(source, true)) {
    HideStatus(QString(), false);
    return false;
  }
  const long long total = CountRows(table.oConn, from);

  clsNewADOTable builder;
  builder.Init(table.oConn);
  // The order of the columns matters: the scan fills them by position as 0 count, 1 from, 2 to.
  builder.AddColumn(GetMessageText(562, QStringLiteral("MissingCount")), adNumeric, std::nullopt, 16, 0, true);
  for (const QString& bound : {GetMessageText(563, QStringLiteral("MissingFrom")), GetMessageText(564, QStringLiteral("MissingTo"))}) {
    // The bounds follow the source column's type. Text is at least 20 characters wide, and a
    // number's precision is held between 16 and 18, so 10 becomes 16 and 28 becomes 18.
    if (kind == QLatin1String("D"))
      builder.AddColumn(bound, adDate, std::nullopt, std::nullopt, std::nullopt, true);
    else if (kind == QLatin1String("C"))
      builder.AddColumn(bound, adVarWChar, std::max<long>(column->definedSize, 20), std::nullopt, std::nullopt, true);
    else  // only whole numbers make gaps
      builder.AddColumn(bound, adNumeric, std::nullopt, std::clamp(column->precision, 16, 18), 0, true);
  }
  std::shared_ptr<ado::Recordset> output = CreateResultTable(builder, table.oConn, result);
  if (!output) {
    svCloseRS(source);
    return false;
  }

  ado::AdoError failure;
  auto fail = [&failure](const ado::AdoError& e) {
    if (failure.ok()) failure = e;
  };
  // Empty until the first usable value, so nothing before the smallest value is reported as
  // missing.
  std::optional<double> previous;
  long long row = 0, skipped = 0;
  int gaps = 0;
  bool pending = false, cancelled = false, overLimit = false;
  Variant v;
  while (!source->IsEOF()) {
    ++row;
    if (row % kBatchRows == 0) {
      ReportRows(row, total);
      // Sent before Cancel is polled, so the gaps found so far survive the break.
      if (pending) {
        pending = false;
        if (const ado::AdoError e = output->UpdateBatch()) {
          fail(e);
          break;
        }
      }
      if (StatusCancelled()) {
        cancelled = true;
        break;
      }
    }
    if (const ado::AdoError e = source->GetValue(0, v)) {
      fail(e);
      break;
    }
    const std::optional<double> current = GapStep(v, kind);
    if (!current) {
      // A skipped value leaves previous alone, so the gap is measured across it: 3, 4.5, 6 gives
      // two missing values, 4 to 5.
      ++skipped;
    } else {
      // Repeated values differ by 0 and neighbours by 1, so neither opens a gap. Values 3 and 7
      // give the count 3, from 4 to 6.
      if (previous && *current - *previous > 1) {
        // Tested only when one more gap turns up, so a column with exactly kMaxGapRows gaps ends
        // without the warning.
        if (gaps == kMaxGapRows) {
          overLimit = true;
          break;
        }
        // Each step runs only if e is still clear, so e ends up holding the first failure of the
        // row.
        ado::AdoError e = output->AddNew();
        if (!e) e = output->SetValue(0, Variant(*current - *previous - 1));
        if (!e) e = output->SetValue(1, GapBound(*previous + 1, kind));
        if (!e) e = output->SetValue(2, GapBound(*current - 1, kind));
        if (!e) e = output->Update();
        if (e) {
          fail(e);
          break;
        }
        ++gaps;
        pending = true;
      }
      previous = current;
    }
    if (const ado::AdoError e = source->MoveNext()) {
      fail(e);
      break;
    }
  }
  // Sends what the last full batch left over, whether the loop ended at the end of the source, by
  // Cancel or at the limit.
  if (failure.ok() && pending)
    if (const ado::AdoError e = output->UpdateBatch()) fail(e);
  svCloseRS(output);
  svCloseRS(source);
  if (!failure.ok()) {
    ShowFailure(QStringLiteral("GapAnalysis"), failure);
    (void)svDropTable(table.oConn, result, true);
    return false;
  }

  // The table is always kept here and no worksheet is written; FinishGapsTable deals with both
  // afterwards. A result without any gaps takes this way too.
  if (!FinishResultTable(build, table.TableName,
                         GetMessageText(931, QStringLiteral("Gap Analysis Of ")) + gapColumn + QStringLiteral(" From %1"),
                         false, true)) {
    HideStatus(QString(), false);
    ShowLastDataError();
    return false;
  }
  // Set only once the table bears its final name, so on false the caller's string is unchanged.
  if (resultName) *resultName = finalName;
  HideStatus(cancelled ? GetMessageText(544, QStringLiteral("Operation Cancelled")) : QString(), cancelled);
  if (overLimit)
    ShowMessage(GetMessageText(930, QStringLiteral("Warning: The number of gaps exceeds 32,000. Only the first 32,000 "
                                                   "gaps were analyzed.")));
  if (skipped > 0)
    ShowMessage(FormatLocal(Variant(skipped), QStringLiteral("#,##0")) + QStringLiteral(" values of ") + gapColumn +
                QStringLiteral(" with a fraction were skipped: only whole steps make gaps."));
  return true;
}

// Carries out the output choices for a table made by GapAnalysis; an empty name means there is
// none and nothing happens.
void FinishGapsTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, bool bXLS, bool bTable) {
  if (table.isEmpty()) return;
  const AnalysisOutputHooks& hooks = GetAnalysisOutputHooks();
  // The copy reads the table, so it has to come before the drop below. Without a registered hook
  // no worksheet is made.
  if (bXLS && hooks.copyToWorkbook) hooks.copyToWorkbook(conn, table, table);
  if (!bTable) (void)svDropTable(conn, table, true);
}

// ---- Macro lines ----------------------------------------------------------------------------

QStringList DuplicatesScriptLines(const QString& table, const QStringList& keys, const QString& dupOption,
                                  const std::vector<int>& aSSD, const QString& criteria, bool bXLS, bool bTable) {
  // Starts with a dummy element because DuplicateAnalysis reads the flags from element 1, while
  // aSSD here counts from 0. Six flags are always written: {0, 1} gives Array("",0,1,0,0,0,0).
  QString flags = QStringLiteral("Array(\"\"");
  for (size_t i = 0; i < 6; ++i) flags += QLatin1Char(',') + QString::number(i < aSSD.size() && aSSD[i] != 0 ? 1 : 0);
  flags += QLatin1Char(')');
  return CheckedScriptCall(QStringLiteral("Duplicates"), table,
                           {ScriptNameArray(keys), ScriptStringLiteral(dupOption), flags, ScriptCriteriaLiteral(criteria),
                            ScriptFlag(bXLS), ScriptFlag(bTable)});
}

QStringList FuzzyDuplicatesScriptLines(const QString& table, const QStringList& keys, double sensyLower,
                                       double sensyUpper, double maxMatches, const QString& criteria, bool bXLS,
                                       bool bTable) {
  // The three numbers share a line, as the dialog has always written them.
  return CheckedScriptCall(QStringLiteral("FuzzyDuplicates"), table,
                           {ScriptNameArray(keys),
                            ScriptNumber(sensyLower) + QStringLiteral(", ") + ScriptNumber(sensyUpper) +
                                QStringLiteral(", ") + ScriptNumber(maxMatches),
                            ScriptCriteriaLiteral(criteria), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

// Takes no criteria, as GapAnalysis has no such argument.
QStringList GapsScriptLines(const QString& table, const QString& column, bool bXLS, bool bTable) {
  return CheckedScriptCall(QStringLiteral("Gaps"), table, {ScriptStringLiteral(column), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

}  // namespace tl
