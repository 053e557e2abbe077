#include "analysis/sample/modSample.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/sample/SampleDraws.h"
#include "analysis/sample/SampleOutput.h"
#include "analysis/sample/clsMUS.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteSchema.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "excel/WorksheetOutput.h"
#include "excel/XLUtils.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <sqlite3.h>

#include <QLocale>

#include <algorithm>
#include <future>
#include <mutex>
#include <cmath>
#include <optional>
#include <utility>
#include <unordered_set>

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

std::vector<long long>& Drawn() {
  static std::vector<long long> drawn;
  return drawn;
}
std::unordered_set<long long>& DrawnSet() {
  static std::unordered_set<long long> set;
  return set;
}

MUSEvaluationReport& Report() {
  static MUSEvaluationReport report;
  return report;
}

QString Amount(double v) { return FormatLocal(Variant(v), QStringLiteral("#,##0.00")); }

}  // namespace


// ---- Record sample -------------------------------------------------------------------------------

bool DrawRecordNumbers(double n, long long count, double Seed) {
  std::vector<long long>& drawn = Drawn();
  std::unordered_set<long long>& set = DrawnSet();
  drawn.clear();
  set.clear();
  const double whole = std::floor(n);
  const long long want = !(whole >= 1) || count < 1 ? 0 : (whole >= static_cast<double>(count) ? count : static_cast<long long>(whole));
  drawn.reserve(static_cast<size_t>(want));
  set.reserve(static_cast<size_t>(want));
  if (want == count) {
    // Every row: the set is all of 1..count whatever the draws, and drawing it would take the
    // generator through its whole cycle for the last few numbers.
    for (long long r = 1; r <= count; ++r) {
      drawn.push_back(r);
      set.insert(r);
    }
    return true;
  }
  SampleDraws draws(Seed);
  // The generator repeats after 2^24 draws: that many draws in a row without a new number mean
  // no further number can come.
  constexpr long long kCycle = 1LL << 24;
  for (long long k = 1; k <= want; ++k) {
    long long misses = 0;
    for (;;) {
      const long long r = static_cast<long long>(draws.NextWhole(static_cast<double>(count)));
      if (r >= 1 && r <= count && set.insert(r).second) {
        drawn.push_back(r);
        break;
      }
      if (++misses >= kCycle) return false;
    }
  }
  return true;
}

bool IsDrawnRecord(long long i) { return DrawnSet().count(i) != 0; }

namespace {

bool& LastByAddress() {
  static bool byAddress = false;
  return byAddress;
}

// The row addresses of a table whose selection is the whole table read in the order of its row
// addresses: a working database's table with a row address, read through its own b-tree rather
// than through an index that holds every column (whose order the read would follow). When they
// run without a gap (last - first + 1 rows), the drawn position p is the row at address
// first + p - 1.
struct RowAddresses {
  QString address;
  long long first = 0, last = 0;
  long long Span() const { return last - first + 1; }
};

// Whether the whole-table read `walk` (a statement of the program's dialect) meets the rows in
// the order of their addresses: its plan as written is a plain scan of the table's own b-tree.
// (An index that holds every column the read asks for may be read instead, in the index's order,
// where its statistics make it look cheaper: such a table is walked.) Other indexes leave the
// read alone, and the smallest of them makes the count that proves the addresses have no gap
// cheap.
bool ReadsTableInAddressOrder(sqlite3* db, const QString& walk) {
  const JetTranslation t = TranslateJetSql(walk, SqliteSchemaLookup(db));
  if (!t.ok || t.statements.size() != 1) return false;
  const QByteArray sql = (QStringLiteral("EXPLAIN QUERY PLAN ") + t.statements[0]).toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  // One step, "SCAN <table>" ("SCAN TABLE <table>" in older versions of SQLite), without
  // "USING ... INDEX" and not a virtual table's own read ("VIRTUAL TABLE INDEX ...").
  int steps = 0;
  bool plain = true;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++steps;
    const char* detail = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    const QByteArray text(detail ? detail : "");
    if (!text.startsWith("SCAN ") || text.contains(" USING ") || text.contains(" VIRTUAL TABLE")) plain = false;
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE && steps == 1 && plain;
}

std::optional<RowAddresses> ReadRowAddresses(const clsADOTable& table, const QString& walk) {
  sqlite3* db = table.oConn ? ado::SqliteHandle(*table.oConn) : nullptr;
  if (!db) return std::nullopt;
  RowAddresses out;
  out.address = ado::SqliteRowAddress(db, table.TableName);
  if (out.address.isEmpty()) return std::nullopt;
  if (!ReadsTableInAddressOrder(db, walk)) return std::nullopt;
  const auto range = ado::SqliteRowAddressRange(db, table.TableName);
  // Far from the ends of a 64-bit number, so that the span and the positions computed in SQL
  // stay whole numbers.
  constexpr long long kEdge = 1LL << 62;
  if (!range || range->first > range->second || range->first < -kEdge || range->second > kEdge) return std::nullopt;
  out.first = range->first;
  out.last = range->second;
  return out;
}

// A table's rows counted on a read-only connection of its own to the working database file, on a
// thread of its own, while the program's connection goes on. Only when that connection has no
// transaction open (the other one sees committed rows only); a count that fails there (a temporary
// table) answers -1 and the caller counts on its own connection. Stop() (and the destructor)
// interrupts the count and waits for the thread.
class CountBeside {
 public:
  CountBeside(sqlite3* main, const QString& table) {
    if (!main || !sqlite3_get_autocommit(main)) return;
    const char* file = sqlite3_db_filename(main, "main");
    if (!file || !*file) return;
    const QByteArray path(file);
    const QByteArray sql = (QStringLiteral("SELECT count(*) FROM ") + SqlName(table)).toUtf8();
    auto shared = shared_;
    future_ = std::async(std::launch::async, [path, sql, shared] {
      long long n = -1;
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        // The count reads each page once: a page cache would only grow, and its fresh memory
        // cost more than the pages it could keep (a sample of 20,000 of 100,000 rows took 0.6 of
        // its time with the cache kept this small).
        sqlite3_exec(db, "PRAGMA cache_size=16", nullptr, nullptr, nullptr);
        {
          const std::lock_guard<std::mutex> lock(shared->mutex);
          shared->db = shared->stop ? nullptr : db;
        }
        sqlite3_stmt* st = nullptr;
        if (shared->db && sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
          n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->db = nullptr;
      }
      sqlite3_close(db);
      return n;
    });
  }
  ~CountBeside() { Stop(); }
  CountBeside(const CountBeside&) = delete;
  CountBeside& operator=(const CountBeside&) = delete;

  bool Started() const { return future_.valid(); }
  // The count, or -1.
  long long Wait() {
    if (!future_.valid()) return -1;
    return future_.get();
  }
  void Stop() {
    if (!future_.valid()) return;
    {
      const std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->stop = true;
      if (shared_->db) sqlite3_interrupt(shared_->db);
    }
    future_.wait();
  }

 private:
  struct Shared {
    std::mutex mutex;
    sqlite3* db = nullptr;
    bool stop = false;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::future<long long> future_;
};

}  // namespace

bool LastRecordSampleReadByAddress() { return LastByAddress(); }

const std::vector<long long>& DrawnRecordNumbers() { return Drawn(); }

bool SampleRecords(const QString& TableName, double n, const QString& Criteria, double Seed, bool bXLS, bool bTable,
                   const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  LastByAddress() = false;
  const QString result = svUniqueTableName(table.oConn, QString(), table.TableName + QStringLiteral("Sample"));
  QString sql = QStringLiteral("Select * From ") + SqlName(table.TableName) + kCrLf;
  if (!Criteria.isEmpty()) sql += QStringLiteral("Where ") + Criteria;
  QString from = QStringLiteral("From ") + SqlName(table.TableName);
  if (!Criteria.isEmpty()) from += QStringLiteral(" Where ") + Criteria;

  ShowStatus(GetMessageText(682, QStringLiteral("Sampling rows from ")) + table.TableName);
  std::shared_ptr<ado::Recordset> source = svOpenRs(table.oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(source, true)) {
    HideStatus(QString(), false);
    return false;
  }
  const int columns = source->FieldCount();
  const QString where = Criteria.isEmpty() ? QString() : QStringLiteral(" Where ") + Criteria;
  // Where the row addresses may run without a gap, the drawn rows are read by their addresses
  // inside the database: the same rows as the walk below, without walking to each. Counting the
  // rows (which reads every page of the table, or of its smallest index where it has one) then
  // runs beside the reading, on a thread of its own: the draws take the span of the addresses as
  // the count, and the count confirms that there is no gap before the sample is kept. A gap sends
  // the run back to the walk with the count.
  const std::optional<RowAddresses> addresses = Criteria.isEmpty() ? ReadRowAddresses(table, sql) : std::nullopt;
  std::optional<CountBeside> beside;
  long long count = -1;
  if (addresses) {
    beside.emplace(ado::SqliteHandle(*table.oConn), table.TableName);
    if (beside->Started()) count = addresses->Span();
    else beside.reset();
  }
  if (count < 0) count = sample::SelectionCount(table, source, where, from);
  auto noCount = [&] {
    // Rows were read but not counted: the draws would have no range.
    HideStatus(QString(), false);
    if (source) svCloseRS(source);
    ShowMessage(QStringLiteral("The rows of ") + table.TableName + QStringLiteral(" could not be counted: ") + LastErrorText,
                vbCritical);
    return false;
  };
  auto noDraw = [&] {
    HideStatus(QString(), false);
    if (source) svCloseRS(source);
    ShowMessage(QStringLiteral("The random generator cannot draw that many different rows of ") + table.TableName +
                    QLatin1Char('.'),
                vbCritical);
    return false;
  };
  // The count of the rows, confirmed: from the thread beside, or on the program's connection when
  // that failed. -1 when neither could count.
  auto confirmedCount = [&]() -> long long {
    long long c = beside ? beside->Wait() : count;
    beside.reset();
    if (c < 0) c = sample::SelectionCount(table, source, where, from);
    return c;
  };
  if (count < 1) return noCount();
  bool drawn = DrawRecordNumbers(n, count, Seed);
  if (!drawn && beside) {
    // The span may be larger than the rows: the count decides.
    count = confirmedCount();
    if (count < 1) return noCount();
    drawn = DrawRecordNumbers(n, count, Seed);
  }
  if (!drawn) return noDraw();

  // Made and filled under a work name, renamed once whole: a run cut short leaves no part of a
  // sample under the sample's name.
  ResultTableBuild build(table.oConn, result);
  clsNewADOTable builder;
  builder.Init(table.oConn);
  builder.AddColumn(QStringLiteral("OriginalRow"), adVarWChar, 72L, std::nullopt, std::nullopt, true);
  sample::AddSourceColumns(builder, table);
  if (!builder.CreateTable(build.WorkName())) {
    HideStatus(QString(), false);
    sample::ShowLastDataError();
    svCloseRS(source);
    return false;
  }
  std::shared_ptr<ado::Recordset> output =
      svOpenRs(table.oConn, QStringLiteral("Select * from ") + SqlName(build.WorkName()), QStringLiteral("BatchUpdate"));
  if (!output) {
    HideStatus(QString(), false);
    sample::ShowLastDataError();
    svCloseRS(source);
    return false;
  }

  // The drawn positions in table order: the walk jumps from one to the next, so the rows in
  // between are only stepped over by the provider, never converted to values.
  std::vector<long long> positions = DrawnRecordNumbers();
  std::sort(positions.begin(), positions.end());
  const QString prefix = QLatin1Char('[') + table.TableName + QLatin1Char(':');
  const QString processed = GetMessageText(621, QStringLiteral(" rows processed"));
  std::vector<Variant> buffer(static_cast<size_t>(columns) + 1);
  // The work table's columns: the position text, then the source's columns in their order.
  QStringList intoColumns, fromColumns;
  for (const ado::FieldInfo& c : builder.Definition().columns) intoColumns << SqlName(c.name);
  for (int f = 0; f < columns; ++f) fromColumns << SqlName(source->Field(f).name);
  sample::BatchWriter writer(output, table.oConn, build.WorkName());
  ado::AdoError failure;
  bool cancelled = false;
  if (addresses && (beside || count == addresses->Span()) && intoColumns.size() == columns + 1) {
    svCloseRS(source);
    source.reset();
    LastByAddress() = true;
    // Each statement copies a chunk of the drawn rows, with the position text made from the
    // address, into the work table inside the database.
    constexpr size_t kChunk = 5000;  // addresses per statement, well inside SQLite's statement size
    QString position = prefix;
    position.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString insert = QStringLiteral("Insert Into ") + SqlName(build.WorkName()) + QStringLiteral(" (") +
                           intoColumns.join(QLatin1Char(',')) + QStringLiteral(") Select '") + position + QStringLiteral("' & (") +
                           SqlName(addresses->address) + QStringLiteral(" - (") + QString::number(addresses->first) +
                           QStringLiteral(") + 1) & ']', ") + fromColumns.join(QLatin1Char(',')) + QStringLiteral(" From ") +
                           SqlName(table.TableName) + QStringLiteral(" Where ") + SqlName(addresses->address) +
                           QStringLiteral(" In (");
    bool missing = false;
    for (size_t at = 0; at < positions.size() && failure.ok() && !cancelled && !missing; at += kChunk) {
      const size_t to = std::min(positions.size(), at + kChunk);
      QStringList ids;
      for (size_t k = at; k < to; ++k) ids << QString::number(addresses->first + positions[k] - 1);
      long long added = 0;
      failure = table.oConn->Execute(insert + ids.join(QLatin1Char(',')) + QStringLiteral(") Order By ") +
                                         SqlName(addresses->address),
                                     &added);
      if (!failure.ok() && StatusCancelled()) {
        failure = ado::AdoError::None();
        cancelled = true;
      }
      if (failure.ok() && !cancelled && added != static_cast<long long>(to - at)) missing = true;
      if (!failure.ok() || cancelled) break;
      SetStatus(std::nullopt, FormatLocal(Variant(static_cast<long long>(to)), QStringLiteral("#,###")) + processed, Variant(),
                static_cast<int>(std::floor(static_cast<double>(to) / static_cast<double>(positions.size()) * 100.0)));
      if (StatusCancelled()) cancelled = true;
    }
    const long long span = addresses->Span();
    if (failure.ok() && !cancelled && beside) count = confirmedCount();
    if (failure.ok() && !cancelled && count != span) {
      // A gap: the positions are not the addresses. The rows go and the walk draws again with
      // the rows counted.
      LastByAddress() = false;
      failure = table.oConn->Execute(QStringLiteral("Delete From ") + SqlName(build.WorkName()));
      if (failure.ok() && count < 1) return noCount();
      if (failure.ok() && !DrawRecordNumbers(n, count, Seed)) return noDraw();
      positions = DrawnRecordNumbers();
      std::sort(positions.begin(), positions.end());
      if (failure.ok()) {
        source = svOpenRs(table.oConn, sql, QStringLiteral("ForwardReadOnly"));
        if (!source)
          failure = ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
      }
    } else {
      if (failure.ok() && !cancelled && missing)
        failure = ado::AdoError::Make(ado::err::kUnspecified,
                                      QStringLiteral("The table changed while it was sampled: a drawn row is gone."));
      positions.clear();  // every drawn row is read: the walk below has nothing to do
    }
  }
  beside.reset();
  long long at = 1;  // the source stands on this row of the selection
  for (const long long target : positions) {
    if (!failure.ok() || cancelled) break;
    // Progress and Cancel at every 1000th row, before that row is looked at.
    while (at < target && !source->IsEOF()) {
      const long long to = std::min(target, (at / 1000 + 1) * 1000);
      if ((failure = source->Move(to - at))) break;
      at = to;
      if (at % 1000 == 0 && !source->IsEOF()) {
        SetStatus(std::nullopt, FormatLocal(Variant(at), QStringLiteral("#,###")) + processed, Variant(),
                  static_cast<int>(std::floor(static_cast<double>(at) / static_cast<double>(count) * 100.0)));
        if (StatusCancelled()) {
          cancelled = true;
          break;
        }
      }
    }
    if (!failure.ok() || cancelled || source->IsEOF()) break;
    buffer[0] = Variant(prefix + QString::number(target) + QLatin1Char(']'));
    for (int f = 0; f < columns && failure.ok(); ++f) failure = source->GetValue(f, buffer[static_cast<size_t>(f) + 1]);
    if (failure.ok()) failure = writer.Add(buffer);
    if (!failure.ok()) break;
  }
  if (source) svCloseRS(source);
  if (failure.ok() && !cancelled) failure = writer.Finish();
  // Rolled back before the work table goes: on a full disk the drop needs the space back.
  else writer.Abandon();
  const long long written = LastByAddress() ? static_cast<long long>(DrawnRecordNumbers().size()) : writer.Rows();
  QString description = QString::number(written);
  if (Criteria.isEmpty()) description += GetMessageText(956, QStringLiteral(" Rows Sampled From %1"));
  else description += GetMessageText(955, QStringLiteral(" Rows Sampled From %1%crWhere ")) + Criteria;
  // The sample and its audit row in one step, before its status window goes and any copy begins.
  if (failure.ok() && !cancelled && !PutResultInPlace(build, bTable, table.TableName, QString(), description))
    failure = ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
  HideStatus(QString(), false);
  if (!failure.ok() || cancelled) {
    writer.Abandon();
    if (!failure.ok()) sample::ShowDataFailure(QStringLiteral("SampleRecords"), failure, GetMessageText(-1, QStringLiteral("the sample table")));
    // A partial sample would pass for the sample asked for: its work table goes (build).
    return false;
  }
  return WriteResultOutputs(build, bXLS, bTable);
}

// ---- Monetary-unit sample ----------------------------------------------------------------------------

QString NegativeAmountsNote(const QString& column, long long count, double si) {
  const QLocale locale;
  return column + QStringLiteral(" holds ") + PersonNumber(static_cast<double>(count), 0) +
         (count == 1 ? QStringLiteral(" negative amount") : QStringLiteral(" negative amounts")) +
         QStringLiteral(" (credit notes). The sample adds the amounts as they are, so a negative amount lowers the "
                        "running total and an item of ") +
         PersonNumber(si) +
         QStringLiteral(" or more may be left out of the sample.\n\nTo sample debits and credits apart, filter "
                        "first:\n    the debits: the criteria [") +
         column + QStringLiteral("] > 0\n    the credits: [") + column +
         QStringLiteral("] < 0, into a table of their own with the amounts made positive");
}

bool MonetaryUnitSample(const QString& TableName, const QString& ColumnName, double si, double Seed, bool bFixed,
                        const QString& Where, bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  clsMUS mus;
  mus.oConn = table.oConn;
  const QString result = svUniqueTableName(table.oConn, QString(), table.TableName + QStringLiteral("MUSample"));
  // Filled under a work name and renamed once whole.
  ResultTableBuild build(table.oConn, result);
  if (!mus.SampleTable(table, ColumnName, build.WorkName(), si, Seed, bFixed, Where)) return false;
  QString description = GetMessageText(972, QStringLiteral("Monetary Unit Sample From %1 on column ")) + ColumnName +
                        QStringLiteral("%cr") + GetMessageText(959, QStringLiteral("Sampling Interval: ")) +
                        ScriptNumber(si) + QStringLiteral("%cr") + GetMessageText(973, QStringLiteral("Random # Seed: ")) +
                        ScriptNumber(Seed) + QStringLiteral("%cr");
  description += bFixed ? GetMessageText(974, QStringLiteral("Selection Type: Fixed Interval%cr"))
                        : GetMessageText(975, QStringLiteral("Selection Type: Cell Selection%cr"));
  if (!Where.isEmpty()) description += QStringLiteral("Where ") + Where + QStringLiteral("%cr");
  description += ScriptNumber(mus.SampleSize) + RowsAfterCount(static_cast<long long>(mus.SampleSize), GetMessageText(976, QStringLiteral(" rows selected")));
  if (mus.NullAmounts > 0)
    description += QStringLiteral("%cr") + PersonNumber(static_cast<double>(mus.NullAmounts), 0) + QStringLiteral(" empty amounts counted as 0");
  // Amounts are added as they are: a credit note lowers the running total, so that a later item
  // as large as the interval may fall between two points. The trail and the user are told.
  if (mus.NegativeAmounts > 0)
    description += QStringLiteral("%cr") + PersonNumber(static_cast<double>(mus.NegativeAmounts), 0) +
                   (mus.NegativeAmounts == 1 ? QStringLiteral(" negative amount lowered") : QStringLiteral(" negative amounts lowered")) +
                   QStringLiteral(" the running total: items as large as the interval may be missed");
  if (!FinishResultTable(build, table.TableName, description, bXLS, bTable)) {
    sample::ShowLastDataError();
    return false;
  }
  if (mus.NegativeAmounts > 0) ShowMessage(NegativeAmountsNote(ColumnName, mus.NegativeAmounts, si), vbExclamation);
  return true;
}

// ---- Evaluation ------------------------------------------------------------------------------------

const MUSEvaluationReport& LastEvaluationReport() { return Report(); }

namespace {

// The evaluation table on a sheet of its own, the report as the sheet's description, and the
// report's figures in a block directly under the table.
void EvaluationToWorkbook(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& sheetName,
                          const QString& source, const QString& bvColumn, const QString& avColumn, double si, double risk,
                          const MUSEvaluationReport& report) {
  QString text = report.text;
  text.replace(QStringLiteral("%1"), source);
  text.replace(QStringLiteral("%cr"), QStringLiteral("\n"));
  svTableToExcel(conn, table, sheetName, text, true);
  std::shared_ptr<clsExcel>& excel = ExcelObject();
  if (!excel) return;
  if (std::shared_ptr<XLWorksheet> sheet = excel->GetSheet()) {
    const int r0 = sheet->UsedRows() + 1;
    auto label = [&](int offset, int id, const char* text) {
      sheet->SetValue(r0 + offset, 1, Variant(GetMessageText(id, QString::fromUtf8(text))));
    };
    auto figure = [&](int offset, double v) { sheet->SetValue(r0 + offset, 2, Variant(RoundHalfEven(v, 2))); };
    label(0, 966, "Book Value");
    sheet->SetValue(r0, 2, Variant(bvColumn));
    label(1, 967, "Audited Value");
    sheet->SetValue(r0 + 1, 2, Variant(avColumn));
    label(3, 667, "Sampling Interval");
    figure(3, si);
    label(4, 664, "Risk");
    figure(4, risk / 100.0);
    label(6, 669, "Basic Precision");
    figure(6, report.basicPrecision);
    label(7, 968, "Total Incremental Allowance");
    figure(7, report.totalAllowance);
    sheet->SetValue(r0 + 7, 3, Variant(QStringLiteral("+")));
    label(8, 969, "Allowance For Sampling Risk");
    figure(8, report.allowanceForSamplingRisk);
    label(9, 970, "Total Projected Misstatement");
    figure(9, report.totalProjected);
    sheet->SetValue(r0 + 9, 3, Variant(QStringLiteral("+")));
    label(10, 971, "Upper Limit On Misstatement");
    figure(10, report.upperLimit);
    ExcelBottomBorder(sheet, ExcelCellA1(Variant(r0 + 7), Variant(2)));
    ExcelBottomBorder(sheet, ExcelCellA1(Variant(r0 + 9), Variant(2)));
    XLStyle money;
    money.numberFormat = QStringLiteral("#,##0.00");
    sheet->ApplyStyle(XLRect{1, 1, sheet->UsedRows(), std::max(1, sheet->UsedColumns())}, money);
    XLStyle bold;
    bold.bold = true;
    sheet->ApplyStyle(XLRect{r0, 2, r0 + 10, 2}, bold);
    XLStyle figures;
    figures.numberFormat = QStringLiteral("#,###.00");
    sheet->ApplyStyle(XLRect{r0 + 2, 2, r0 + 10, 2}, figures);
    XLStyle percent;
    percent.numberFormat = QStringLiteral("0.00%");
    sheet->ApplyStyle(XLRect{r0 + 4, 2, r0 + 4, 2}, percent);
    XLRange{sheet, XLRect{r0, 1, r0 + 10, 1}}.AutoFit();
    XLRange{sheet, XLRect{r0, 2, r0 + 10, 2}}.AutoFit();
  }
  excel->Disconnect(true);
}

}  // namespace

bool EvaluateMonetarySample(const QString& TableName, const QString& bvColumnName, const QString& avColumnName,
                            double si, double Risk, bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  clsMUS mus;
  mus.oConn = table.oConn;
  const QString result = svUniqueTableName(table.oConn, QString(), table.TableName + QStringLiteral("MUSEvaluation"));
  ResultTableBuild build(table.oConn, result);
  if (!mus.EvaluateSample(table, bvColumnName, avColumnName, si, Risk, build.WorkName())) return false;

  MUSEvaluationReport& report = Report();
  report = MUSEvaluationReport{};
  report.basicPrecision = mus.BasicPrecision().ToDouble();
  report.totalAllowance = mus.TotalIncrementalAllowanceForProjectedMisstatement;
  report.allowanceForSamplingRisk = mus.AllowanceForSamplingRisk;
  report.totalProjected = mus.TotalProjectedMisstatement;
  report.upperLimit = mus.UpperLimitOnMisstatement;
  report.zeroBookValues = mus.ZeroBookValues;
  const QString cr = QStringLiteral("%cr");
  QString& text = report.text;
  text = GetMessageText(957, QStringLiteral("Monetary Unit Sample Evaluation Of %1%crBook Value: ")) + bvColumnName;
  text += GetMessageText(958, QStringLiteral("%crAudited Value: ")) + avColumnName + cr;
  text += GetMessageText(959, QStringLiteral("Sampling Interval: ")) + ScriptNumber(si) + cr;
  text += GetMessageText(960, QStringLiteral("Risk: ")) + ScriptNumber(Risk) + QStringLiteral("%%cr");
  text += GetMessageText(961, QStringLiteral("  BasicPrecision: ")) + Amount(report.basicPrecision) + cr;
  text += GetMessageText(962, QStringLiteral("+ Total Incremental Allowance For Projected Misstatement: ")) +
          Amount(report.totalAllowance) + cr;
  text += GetMessageText(963, QStringLiteral("= Allowance For Sampling Risk: ")) + Amount(report.allowanceForSamplingRisk) + cr;
  text += GetMessageText(964, QStringLiteral("+ Total Projected Misstatement: ")) + Amount(report.totalProjected) + cr;
  text += GetMessageText(965, QStringLiteral("= Upper Limit On Misstatement: ")) + Amount(report.upperLimit) + cr;
  // Items with a book value of 0 have no taint to project; the report says how many were left.
  if (report.zeroBookValues > 0)
    text += QString::number(report.zeroBookValues) + QStringLiteral(" overstated items with a book value of 0 left out") + cr;

  // The evaluation and its audit row first; the workbook reads the table kept, or the work table
  // when only the workbook keeps it.
  if (!PutResultInPlace(build, bTable, table.TableName, QString(), text)) {
    sample::ShowLastDataError();
    return false;
  }
  if (bXLS)
    EvaluationToWorkbook(table.oConn, bTable ? result : build.WorkName(), result, table.TableName, bvColumnName,
                         avColumnName, si, Risk, report);
  return WriteResultOutputs(build, false, bTable);
}

// ---- Macro lines ------------------------------------------------------------------------------------

namespace {
QString Quoted(const QString& text) { return ScriptStringLiteral(text); }
QString Flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
}  // namespace

QStringList SampleScriptLines(const QString& table, double n, const QString& criteria, double seed, bool bXLS,
                              bool bTable) {
  return CheckedScriptCall(QStringLiteral("Sample"), table,
                           {ScriptNumber(n), Quoted(ScriptCriteriaText(criteria)), ScriptNumber(seed), Flag(bXLS), Flag(bTable)});
}

QStringList MUSampleScriptLines(const QString& table, const QString& column, double si, double seed, bool bFixed,
                                const QString& where, bool bXLS, bool bTable) {
  return CheckedScriptCall(QStringLiteral("MUSample"), table,
                           {Quoted(column), ScriptNumber(si), ScriptNumber(seed), Flag(bFixed),
                            Quoted(ScriptCriteriaText(where)), Flag(bXLS), Flag(bTable)});
}

QStringList MUSampleEvaluateScriptLines(const QString& table, const QString& bvColumn, const QString& avColumn,
                                        double si, double risk, bool bXLS, bool bTable) {
  return CheckedScriptCall(QStringLiteral("MUSampleEvaluate"), table,
                           {Quoted(bvColumn), Quoted(avColumn), ScriptNumber(si), ScriptNumber(risk), Flag(bXLS), Flag(bTable)});
}

QStringList MUSamplingIntervalScriptLines(double risk, double materiality, double expected) {
  return {QStringLiteral("ReDim musSamplingInterval(1)"),
          QStringLiteral("musSamplingInterval(1) = tlm.MUSamplingInterval(") + ScriptNumber(risk) + QStringLiteral(", ") +
              ScriptNumber(materiality) + QStringLiteral(", ") + ScriptNumber(expected) + QLatin1Char(')')};
}

QStringList SampleSizeScriptLines(double beta, double EER, double TDR) {
  return {QStringLiteral("ReDim rsSampleSize(1)"), QStringLiteral("rsSampleSize(1) = tlm.SampleSize(") + ScriptNumber(beta) +
                                                       QStringLiteral(", ") + ScriptNumber(EER) + QStringLiteral(", ") +
                                                       ScriptNumber(TDR) + QLatin1Char(')')};
}

}  // namespace tl
