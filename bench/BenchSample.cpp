// Benchmark of the sampling engines on a 1,000,000-row table: a 20,000-row record sample against
// a bare pass that reads the table and inserts the same rows with a prepared statement, and
// against a bare read of the drawn rows by their addresses, once with the row count given and
// once with the count a user needs to draw the positions (bound 1.2, paired rounds; on the table
// as made and on a copy with an index, whose count reads the index); a
// monetary-unit selection of about 10,000 hits against one pass summing the amount column; the
// evaluation of a 10,000-row audited sample against its bare SQL statement; and the memory of
// the record sample at two row counts (it must not grow with the rows). The selection counts the
// fastest of three runs of each side, the evaluation the fastest of fifteen.
#include "BenchSupport.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/sample/modSample.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long long g_rows = 0;
// The rows a record sample draws and the hits of the monetary-unit selection: a fiftieth of each
// in a smoke run, as of the table's rows.
const long long kSampled = tlbench::Rows(20000, 400);
const long long kHits = tlbench::Rows(10000, 200);

void Ratio(const char* what, double engine, double bare) {
  std::printf("%s, %lld rows: engine %.3f s, bare %.3f s, ratio %.2f (bound 1.5)\n", what, g_rows, engine, bare,
              bare > 0 ? engine / bare : -1.0);
}

// Inserts the read statement's current row, as the drawn row at `position`, through write: its
// position text ("[Big:n]") and the row's first eight values.
void InsertDrawnRow(sqlite3_stmt* read, sqlite3_stmt* write, int columns, long long position) {
  const QByteArray text = QStringLiteral("[Big:%1]").arg(position).toUtf8();
  sqlite3_bind_text(write, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  for (int c = 0; c < columns && c < 8; ++c) sqlite3_bind_value(write, c + 2, sqlite3_column_value(read, c));
  sqlite3_step(write);
  sqlite3_reset(write);
}

// Reads every row of Big and inserts the rows whose position is drawn (with a leading position
// text) into a new table through one prepared statement, in one transaction; seconds.
double BareRecordSample(const QString& path, const std::vector<long long>& drawn) {
  const std::unordered_set<long long> set(drawn.begin(), drawn.end());
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Opened as the program opens its working databases.
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db,
               "CREATE TABLE \"Direct\" (\"OriginalRow\" TEXT, \"ID\" INTEGER, \"Name\" TEXT, \"Amount\" REAL, \"When\" REAL, "
               "\"Qty\" INTEGER, \"Flag\" INTEGER, \"Ratio\" REAL, \"Notes\" TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM \"Big\"", -1, &read, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO \"Direct\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &write, nullptr);
  const int columns = sqlite3_column_count(read);
  long long i = 0;
  while (sqlite3_step(read) == SQLITE_ROW) {
    if (!set.count(++i)) continue;
    InsertDrawnRow(read, write, columns, i);
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_exec(db, "DROP TABLE \"Direct\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return s;
}

// Seconds of one statement's steps on its own connection to the file at `path` (its first column
// to *value); -1 when it fails.
double TimedValue(const QString& path, const char* sql, long long* value) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
  if (ok) *value = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  const double s = Seconds(t0);
  sqlite3_close(db);
  return ok ? s : -1;
}

// The bare side of the record sample where the row addresses run without a gap: the drawn rows
// read by their addresses (one prepared lookup each, in address order) and inserted with their
// position text into a new table through one prepared statement, in one transaction; seconds.
// With `counted`, the clock also covers what a user needs before such a read: the rows counted
// (the draws range over them) and the first and last address (rows = last - first + 1 shows
// that the addresses have no gap). Without it, the count and the absence of a gap are given.
double BareRecordSampleByAddress(const QString& path, std::vector<long long> drawn, bool counted) {
  std::sort(drawn.begin(), drawn.end());
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db,
               "CREATE TABLE \"Direct\" (\"OriginalRow\" TEXT, \"ID\" INTEGER, \"Name\" TEXT, \"Amount\" REAL, \"When\" REAL, "
               "\"Qty\" INTEGER, \"Flag\" INTEGER, \"Ratio\" REAL, \"Notes\" TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM \"Big\" WHERE rowid = ?1", -1, &read, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO \"Direct\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &write, nullptr);
  auto value = [db](const char* sql) {
    long long v = -1;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  };
  const long long count = counted ? value("SELECT count(*) FROM \"Big\"") : -1;
  const long long first = value("SELECT min(rowid) FROM \"Big\"");
  if (counted && count != value("SELECT max(rowid) FROM \"Big\"") - first + 1)
    std::printf("record sample, bare side: the addresses of Big have a gap\n");
  const int columns = sqlite3_column_count(read);
  for (const long long p : drawn) {
    sqlite3_bind_int64(read, 1, first + p - 1);
    if (sqlite3_step(read) == SQLITE_ROW) {
      InsertDrawnRow(read, write, columns, p);
    }
    sqlite3_reset(read);
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_exec(db, "DROP TABLE \"Direct\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return s;
}

// The record sample read by address (the table Big of the file at `path`) against the bare read
// of the same rows by address, with the count given and with the count taken, in paired rounds;
// prints both lines and, beside them, what the count alone takes.
void RecordSampleByAddress(const QString& path, const char* which, const std::vector<long long>& drawn, const QString& kept) {
  auto sampleConn = svOpenDB(path);
  std::vector<double> oursSeconds;
  auto ours = [&] {
    const auto t = std::chrono::steady_clock::now();
    const bool ok = SampleRecords(QStringLiteral("Big"), static_cast<double>(kSampled), QString(), 4711, false, true, sampleConn);
    const double s = Seconds(t);
    if (!ok || !LastRecordSampleReadByAddress()) std::printf("record sample: not read by address\n");
    if (ok && DrawnRecordNumbers() != drawn) std::printf("record sample: other rows drawn\n");
    (void)svDropTable(sampleConn, kept, false);
    if (ok) oursSeconds.push_back(s);
    return ok ? s : -1.0;
  };
  const tlbench::Rounds given = tlbench::PairedRounds(9, ours, [&] { return BareRecordSampleByAddress(path, drawn, false); });
  const tlbench::Rounds counted = tlbench::PairedRounds(9, ours, [&] { return BareRecordSampleByAddress(path, drawn, true); });
  svCloseDB(sampleConn);
  const auto line = [which](const char* against, const tlbench::Rounds& r) {
    std::printf("record sample of %s rows by address, %lld rows%s, against %s: ratio %.2f (median of %zu rounds, "
                "%.2f-%.2f; best %.3f s against %.3f s) (bound 1.2)\n",
                tlbench::Count(kSampled).c_str(), g_rows, which, against, r.median, r.counted, r.low, r.high, r.bestOurs,
                r.bestBare);
  };
  line("the read by address with the count given", given);
  line("the count and the read by address", counted);
  // Where the program's time goes: counting the rows (every page of the table, or of its smallest
  // index) is what proves that the addresses have no gap; the bare side with the count given
  // takes that as given.
  std::vector<double> countSeconds;
  long long n = 0;
  for (int run = 0; run < tlbench::Runs(5); ++run) countSeconds.push_back(TimedValue(path, "SELECT count(*) FROM \"Big\"", &n));
  std::sort(countSeconds.begin(), countSeconds.end());
  std::sort(oursSeconds.begin(), oursSeconds.end());
  if (!oursSeconds.empty())
    std::printf("  of which the count of the rows on its own: %.3f s (median of %zu) of the program's median %.3f s\n",
                countSeconds[countSeconds.size() / 2], countSeconds.size(), oursSeconds[oursSeconds.size() / 2]);
}

// One pass summing the amount column; seconds (the sum to *total).
double BareSum(const QString& path, double* total) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Opened as the program opens its working databases.
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT \"Amount\" FROM \"Big\"", -1, &read, nullptr);
  double sum = 0;
  while (sqlite3_step(read) == SQLITE_ROW) sum += sqlite3_column_double(read, 0);
  sqlite3_finalize(read);
  const double s = Seconds(t0);
  sqlite3_close(db);
  *total = sum;
  return s;
}

// Table Audit of 10,000 items: most audited at their book value, 2,000 overstated above the
// interval of 5,000 and 20 overstated below it.
QString AuditDatabase() {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/audit.db");
  if (QFileInfo::exists(path)) return path;
  if (ado::CreateSqliteDatabase(path)) return QString();
  auto conn = ado::Connection::Create();
  if (conn->Open(path)) return QString();
  long long n = 0;
  if (conn->Execute(QStringLiteral("CREATE TABLE [Audit] ([ItemNo] LONG, [BookValue] DOUBLE, [AuditedValue] DOUBLE)"), &n))
    return QString();
  const char* fill =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO \"Audit\" SELECT i, CASE WHEN i % 500 = 7 THEN 100 + i % 4000 ELSE 5001 + (i * 37) % 90000 END, "
      "CASE WHEN i % 5 = 0 OR i % 500 = 7 THEN (CASE WHEN i % 500 = 7 THEN 100 + i % 4000 ELSE 5001 + (i * 37) % 90000 END) "
      "* 0.9 ELSE (CASE WHEN i % 500 = 7 THEN 100 + i % 4000 ELSE 5001 + (i * 37) % 90000 END) END FROM n";
  if (sqlite3_exec(ado::SqliteHandle(*conn), fill, nullptr, nullptr, nullptr) != SQLITE_OK) return QString();
  conn->Close();
  return path;
}

double DirectSql(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Opened as the program opens its working databases.
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_exec(db, "DROP TABLE \"Direct\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink messages;
  SetMessageSink(&messages);
  RecordingStatusSink status;
  SetStatusSink(&status);
  QString kept;
  AnalysisOutputHooks hooks;
  hooks.keepTable = [&kept](const QString& table) { kept = table; };
  SetAnalysisOutputHooks(hooks);
  const long long rows = argc > 1 ? QString::fromLatin1(argv[1]).toLongLong() : tlbench::Rows(1000000);
  g_rows = rows;

  // Record sample: memory at a tenth of the rows and at all of them, then the ratio.
  std::map<long long, long long> growth;
  std::map<long long, double> sampleSeconds;
  for (long long r : {rows / 10, rows}) {
    const QString path = tlbench::BigDatabase(r);
    auto conn = svOpenDB(path);
    const long long before = tlbench::RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = SampleRecords(QStringLiteral("Big"), static_cast<double>(kSampled), QString(), 4711, false, true, conn);
    sampleSeconds[r] = Seconds(t0);
    growth[r] = tlbench::RssKiB() - before;
    if (!ok || svRecordCount(conn, kept) != kSampled) std::printf("record sample: unexpected result (%lld rows)\n", static_cast<long long>(svRecordCount(conn, kept)));
    (void)svDropTable(conn, kept, false);
    svCloseDB(conn);
  }
  const QString path = tlbench::BigDatabase(rows);
  const std::string sampled = "record sample of " + tlbench::Count(kSampled) + " rows (against a read of the whole table)";
  Ratio(sampled.c_str(), sampleSeconds[rows],
        BareRecordSample(path, DrawnRecordNumbers()));
  // The drawn rows are read by their addresses (Big's run without a gap), on the table as it is
  // and on a copy with an index, whose count reads the index.
  const std::vector<long long> drawn = DrawnRecordNumbers();
  RecordSampleByAddress(path, "", drawn, kept);
  {
    const QString indexed = tlbench::ScratchDir() + QStringLiteral("/indexed-%1.db").arg(rows);
    QFile::remove(indexed);
    QFile::copy(path, indexed);
    tlbench::CStatements(indexed, {"CREATE INDEX \"BigQty\" ON \"Big\" (\"Qty\")"});
    long long made = 0;
    if (TimedValue(indexed, "SELECT count(*) FROM sqlite_schema WHERE name = 'BigQty'", &made) >= 0 && made == 1)
      RecordSampleByAddress(indexed, " with an index on Qty", drawn, kept);
    else
      std::printf("record sample: the index on the copy could not be made\n");
    QFile::remove(indexed);
    QFile::remove(indexed + QStringLiteral("-wal"));
    QFile::remove(indexed + QStringLiteral("-shm"));
  }
  std::printf("record sample memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10], rows / 10,
              growth[rows], rows);

  // Monetary-unit selection of about 10,000 hits (kHits). Both sides run kRuns times in turn and the
  // fastest of each counts: on a shared machine one run of either can be slowed by twice.
  const int kRuns = tlbench::Runs(3);
  double total = 0;
  double bareSum = 1e9, musSeconds = 1e9;
  auto conn = svOpenDB(path);
  std::chrono::steady_clock::time_point t0;
  for (int run = 0; run < kRuns; ++run) {
    bareSum = std::min(bareSum, BareSum(path, &total));
    const double si = std::floor(total / static_cast<double>(kHits));
    t0 = std::chrono::steady_clock::now();
    const bool musOk = MonetaryUnitSample(QStringLiteral("Big"), QStringLiteral("Amount"), si, 7, true, QString(), false, true, conn);
    musSeconds = std::min(musSeconds, Seconds(t0));
    const long long hits = svRecordCount(conn, kept);
    if (!musOk || hits < kHits - 10 || hits > kHits + 10)
      std::printf("monetary-unit sample: unexpected result (%lld hits)\n", hits);
    if (run + 1 < kRuns) (void)svDropTable(conn, kept, false);
  }
  const std::string selection = "monetary-unit selection of about " + tlbench::Count(kHits) + " hits";
  Ratio(selection.c_str(), musSeconds, bareSum);
  // Where the time goes: the same summing pass over every column through the program's own
  // forward cursor, which converts each row's fields as it lands on the row.
  t0 = std::chrono::steady_clock::now();
  std::shared_ptr<ado::Recordset> walk = svOpenRs(conn, QStringLiteral("Select * From [Big]"), QStringLiteral("ForwardReadOnly"));
  const int amount = walk ? walk->FieldIndex(QStringLiteral("Amount")) : -1;
  double cursorTotal = 0;
  Variant v;
  while (walk && !walk->IsEOF()) {
    (void)walk->GetValue(amount, v);
    cursorTotal += v.ToDouble();
    if (walk->MoveNext()) break;
  }
  if (walk) svCloseRS(walk);
  const double cursorSeconds = Seconds(t0);
  std::printf("  the summing pass through the program's forward cursor: %.3f s, total %.2f (selection/cursor pass %.2f)\n",
              cursorSeconds, cursorTotal, cursorSeconds > 0 ? musSeconds / cursorSeconds : -1.0);
  svCloseDB(conn);

  // Evaluation of 10,000 audited items.
  const QString audit = AuditDatabase();
  // A run takes milliseconds, so a single slow slice of the machine can double it: the sides
  // take turns for more runs than above. The bare side's connection has read the schema before
  // its clock starts (its DROP TABLE IF EXISTS); the engine's does the same before its clock.
  const int kEvalRuns = tlbench::Runs(15);
  double evalSeconds = 1e9, evalBare = 1e9;
  for (int run = 0; run < kEvalRuns; ++run) {
    conn = svOpenDB(audit);
    sqlite3_exec(ado::SqliteHandle(*conn), "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
    t0 = std::chrono::steady_clock::now();
    const bool evalOk = EvaluateMonetarySample(QStringLiteral("Audit"), QStringLiteral("BookValue"),
                                               QStringLiteral("AuditedValue"), 5000, 5, false, true, conn);
    evalSeconds = std::min(evalSeconds, Seconds(t0));
    if (!evalOk || svRecordCount(conn, kept) != 2022)
      std::printf("evaluation: unexpected result (%lld rows) %s\n", static_cast<long long>(svRecordCount(conn, kept)),
                  messages.calls.empty() ? "" : messages.calls.back().prompt.toUtf8().constData());
    (void)svDropTable(conn, kept, false);
    svCloseDB(conn);
    const double bare =
        DirectSql(audit, "CREATE TABLE \"Direct\" AS SELECT \"BookValue\", \"AuditedValue\", \"BookValue\" - \"AuditedValue\" "
                         "AS Difference, (\"BookValue\" - \"AuditedValue\") * 1e0 / \"BookValue\" AS Taint, CASE WHEN "
                         "\"BookValue\" > 5000.0 THEN \"BookValue\" - \"AuditedValue\" ELSE (\"BookValue\" - \"AuditedValue\") "
                         "* 1e0 / \"BookValue\" * 5000.0 END AS Projected FROM \"Audit\" WHERE \"BookValue\" > \"AuditedValue\" "
                         "AND \"BookValue\" <> 0 ORDER BY 5 DESC");
    if (bare >= 0) evalBare = std::min(evalBare, bare);
  }
  g_rows = 10000;
  Ratio("evaluation of 10,000 items", evalSeconds, evalBare);
  return 0;
}
