// Benchmark of commands whose result is as long as their source: the sort, the duplicates (every
// row repeats its key), the merge of two tables on a unique key and their comparison by that key,
// each making a table of as many rows as the source. Each is timed until its rows are in the
// database file itself: on the program's side through the closing of its connection, which copies
// what is left in the write-ahead log into the file. The bare side is the same work done by SQLite
// alone as the sqlite3 shell does it on a file of its own (rollback journal, synchronous=FULL),
// with the program's sorter threads. Each run starts from a fresh copy of the same file.
//
// The program's side is timed as it runs (a large result's statement journalled past the log,
// SqliteJournal.h), and once, for comparison, with every result written through the log, as
// before. The peak memory of each command is taken at a tenth of the rows too: it must not grow
// with the rows.
//
// Rows: 1,000,000 by default (CI, about two minutes); TL_BENCH_LARGE_ROWS=10000000 for the size
// the bound is set for (with TL_BENCH_LARGE_RUNS=2 within about 12 minutes; up to 5 GB of scratch
// files at a time, removed as the run goes).
// TL_BENCH_LARGE_ONLY=sort,merge runs only the commands whose description holds one of the texts.
#include "BenchSupport.h"

#include "analysis/combine/CombineCommands.h"
#include "analysis/common/AnalysisOutput.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteJournal.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tl;

namespace {

// The result size the bound of 1.2 is set for.
constexpr long long kBoundRows = 10000000;

CountFirstArray List(std::initializer_list<const char*> names) {
  CountFirstArray v{Variant()};
  for (const char* n : names) v.emplace_back(QString::fromLatin1(n));
  return v;
}

void RemoveDatabase(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// The big table (BigDatabase) and table B of the same IDs (one row each) with a name and an amount
// of their own, made once per row count.
QString Source(long long rows) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/results-source-%1.db").arg(rows);
  if (QFileInfo::exists(path)) return path;
  const QString big = tlbench::BigDatabase(rows);
  if (big.isEmpty() || !QFile::copy(big, path)) return QString();
  RemoveDatabase(big);  // only the copy is used from here on
  auto conn = ado::Connection::Create();
  if (conn->Open(path)) return QString();
  long long n = 0;
  if (conn->Execute(QStringLiteral("CREATE TABLE [B] ([ID] LONG, [Name] TEXT(30), [Amount] CURRENCY)"), &n)) return QString();
  sqlite3* db = ado::SqliteHandle(*conn);
  tlbench::Exec(db, "INSERT INTO \"B\" SELECT \"ID\", 'Code ' || (\"ID\" % 331), \"Amount\" / 2 FROM \"Big\"");
  conn->Close();
  return path;
}

// A fresh copy of the source to run one command on. The copy's pages are on the disk before the
// clock starts: the kernel writing them back during a run would slow whichever side came next.
QString Fresh(const QString& source, const char* name) {
  const QString path = tlbench::ScratchDir() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".db");
  RemoveDatabase(path);
  if (!QFile::copy(source, path)) return QString();
  ::sync();
  return path;
}

// The peak resident memory from now on: the kernel's high-water mark is reset.
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

struct Command {
  const char* what;
  const char* result;  // the table the command makes
  std::function<bool(const std::shared_ptr<ado::Connection>&)> run;
  std::vector<const char*> bare;  // the same table made by SQLite alone
};

std::vector<Command> Commands() {
  return {
      {"sort by two columns", "BigSorted",
       [](const std::shared_ptr<ado::Connection>& c) {
         return SortCommand(QStringLiteral("Big"), List({"Amount DESC", "ID"}),
                            List({"ID", "Name", "Amount", "When", "Qty", "Flag", "Ratio", "Notes"}), false, true, c);
       },
       {"CREATE TABLE \"Direct\" AS SELECT * FROM \"Big\" ORDER BY \"Amount\" DESC, \"ID\""}},
      {"duplicates on one key", "BigDups",
       [](const std::shared_ptr<ado::Connection>& c) {
         return DuplicateAnalysis(QStringLiteral("Big"), {Variant(), Variant("Name")}, QStringLiteral("Extract"),
                                  std::vector<Variant>(7, Variant(0)), QString(), false, true, c);
       },
       {"CREATE TABLE \"Direct\" AS SELECT * FROM \"Big\" WHERE \"Name\" IN (SELECT \"Name\" FROM \"Big\" GROUP BY "
        "\"Name\" HAVING COUNT(*) > 1) ORDER BY \"Name\""}},
      {"merge on one key", "BigMergedWithB",
       [](const std::shared_ptr<ado::Connection>& c) {
         MergeOptions o;
         o.bXLS = false;
         return MergeCommand(c, QStringLiteral("Big"), List({"ID"}), List({"ID", "Name", "Amount"}), QStringLiteral("B"),
                             List({"ID"}), List({"ID", "Name", "Amount"}), o);
       },
       {"CREATE TABLE \"Direct\" AS SELECT \"Big\".\"ID\" AS \"Big_ID\", \"Big\".\"Name\" AS \"Big_Name\", \"Big\".\"Amount\" "
        "AS \"Big_Amount\", \"B\".\"ID\" AS \"B_ID\", \"B\".\"Name\" AS \"B_Name\", \"B\".\"Amount\" AS \"B_Amount\" FROM "
        "\"Big\" LEFT JOIN \"B\" ON \"Big\".\"ID\" = \"B\".\"ID\""}},
      {"comparison by one key", "BigComparedToB",
       [](const std::shared_ptr<ado::Connection>& c) {
         return CompareCommand(c, QStringLiteral("Big"), List({"ID"}), List({"Amount"}), QStringLiteral("B"), List({"ID"}),
                               List({"Amount"}), false, true);
       },
       {"CREATE TABLE \"s1\" AS SELECT \"ID\", COUNT(*) AS \"RecordCount\", SUM(\"Amount\") AS \"TotalAmount\" FROM \"Big\" "
        "GROUP BY \"ID\"",
        "CREATE TABLE \"s2\" AS SELECT \"ID\", COUNT(*) AS \"RecordCount\", SUM(\"Amount\") AS \"TotalAmount\" FROM \"B\" "
        "GROUP BY \"ID\"",
        "CREATE TABLE \"Direct\" AS SELECT s1.ID AS ID1, s2.ID AS ID2, s1.RecordCount AS RecordCount1, s2.RecordCount AS "
        "RecordCount2, s2.RecordCount - s1.RecordCount AS CountDifference, s1.TotalAmount AS TotalAmountAmount1, "
        "s2.TotalAmount AS TotalAmount2, s2.TotalAmount - s1.TotalAmount AS svTotDifference FROM s1 LEFT JOIN s2 ON "
        "s1.ID = s2.ID UNION ALL SELECT s1.ID, s2.ID, s1.RecordCount, s2.RecordCount, s2.RecordCount - s1.RecordCount, "
        "s1.TotalAmount, s2.TotalAmount, s2.TotalAmount - s1.TotalAmount FROM s2 LEFT JOIN s1 ON s1.ID = s2.ID WHERE "
        "s1.RecordCount IS NULL",
        "DROP TABLE \"s1\"", "DROP TABLE \"s2\""}},
  };
}

long long CountRows(const QString& path, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT count(*) FROM \"") + table + "\"";
  long long n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

struct Ours {
  double seconds = -1;
  long long peakGrowthKiB = 0;
  long long rows = -1;
};

// The command on a fresh copy, timed until its connection closed (the log copied into the file).
Ours RunOurs(const QString& source, const Command& c) {
  Ours out;
  const QString path = Fresh(source, "ours");
  auto conn = svOpenDB(path);
  if (!conn) return out;
  const long long before = tlbench::RssKiB();
  ResetPeak();
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = c.run(conn);
  svCloseDB(conn);
  conn.reset();
  const double s = tlbench::Seconds(t0);
  out.peakGrowthKiB = tlbench::PeakRssKiB() - before;
  if (!ok) std::fprintf(stderr, "%s failed: %s\n", c.what, LastErrorText.toUtf8().constData());
  out.seconds = ok ? s : -1;
  out.rows = CountRows(path, c.result);
  RemoveDatabase(path);
  return out;
}

// The bare statements on a fresh copy with SQLite's default journal, timed until the connection
// closed.
double RunBare(const QString& source, const Command& c) {
  const QString path = Fresh(source, "bare");
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // The copy of a working database keeps the log in its header: back to the journal of a database
  // the shell makes. The program's sorter threads, as its side has them.
  const std::string setup = "PRAGMA journal_mode=DELETE; PRAGMA threads=" + std::to_string(ado::SorterThreads()) + ";";
  tlbench::Exec(db, setup.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  for (const char* sql : c.bare) tlbench::Exec(db, sql);
  sqlite3_close(db);
  const double s = tlbench::Seconds(t0);
  RemoveDatabase(path);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink messages;
  SetMessageSink(&messages);
  RecordingStatusSink status;
  SetStatusSink(&status);
  SetAnalysisOutputHooks(AnalysisOutputHooks{});
  const char* env = std::getenv("TL_BENCH_LARGE_ROWS");
  const long long rows = env && std::atoll(env) > 0 ? std::atoll(env) : tlbench::Rows(1000000);
  // Each command runs in `runs` paired rounds (TL_BENCH_LARGE_RUNS; 8 by default, one in a smoke
  // run), its ratio the median of the rounds' ratios (tlbench::PairedRounds).
  const char* runsEnv = std::getenv("TL_BENCH_LARGE_RUNS");
  const int runs = tlbench::Runs(runsEnv && std::atoi(runsEnv) > 0 ? std::atoi(runsEnv) : 8);
  // TL_BENCH_LARGE_ONLY: only the commands whose description holds one of these comma-separated texts.
  const QStringList only = QString::fromLocal8Bit(std::getenv("TL_BENCH_LARGE_ONLY")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  auto wanted = [&only](const Command& c) {
    if (only.isEmpty()) return true;
    for (const QString& o : only)
      if (QString::fromLatin1(c.what).contains(o)) return true;
    return false;
  };

  // Memory at a tenth of the rows first, then the timed runs; each source goes when done.
  std::vector<long long> smallGrowth;
  {
    const QString source = Source(rows / 10);
    if (source.isEmpty()) {
      std::printf("could not make the tables\n");
      return 1;
    }
    for (const Command& c : Commands()) smallGrowth.push_back(wanted(c) ? RunOurs(source, c).peakGrowthKiB : 0);
    RemoveDatabase(source);
  }
  const QString source = Source(rows);
  if (source.isEmpty()) {
    std::printf("could not make the tables\n");
    return 1;
  }
  std::printf("results as long as their source, %lld rows (TL_BENCH_LARGE_ROWS sets the count), timed until the rows "
              "are in the database file, %d rounds of one run a side; bare: SQLite alone with the shell's rollback journal and %d "
              "sorter threads\n",
              rows, runs, ado::SorterThreads());
  // The bound is set for results of 10,000,000 rows; a run of another size says so beside its ratio.
  // The program's extra work is about the same for every row while the bare statement's time per
  // row grows with the rows, so the ratio comes out higher on fewer rows.
  const char* boundText = rows == kBoundRows ? "bound 1.2" : "bound 1.2 set for 10,000,000 rows";
  size_t i = 0;
  for (const Command& c : Commands()) {
    if (!wanted(c)) {
      ++i;
      continue;
    }
    Ours best;    // the program's fastest run
    Ours logged;  // one run with the result written through the log
    bool wrongRows = false;
    const tlbench::Rounds rounds = tlbench::PairedRounds(
        runs,
        [&] {
          const Ours o = RunOurs(source, c);
          if (o.rows != rows) wrongRows = true;
          if (best.seconds < 0 || (o.seconds >= 0 && o.seconds < best.seconds)) best = o;
          return o.seconds;
        },
        [&] { return RunBare(source, c); });
    {
      const long long threshold = ado::SetLargeResultJournalBytes(std::numeric_limits<long long>::max());
      logged = RunOurs(source, c);
      ado::SetLargeResultJournalBytes(threshold);
    }
    const double bare = rounds.bestBare;
    std::printf("%-24s %9lld rows: ratio %5.2f (%s; median of %zu rounds, from %.2f to %.2f); best runs %7.2f s, "
                "bare %7.2f s (ratio %.2f); all through the log (one run) %7.2f s (ratio %.2f); "
                "peak memory growth %lld KiB (%lld KiB at a tenth of the rows)%s\n",
                c.what, best.rows, rounds.median, boundText, rounds.counted, rounds.low, rounds.high, best.seconds, bare,
                bare > 0 ? best.seconds / bare : 0.0, logged.seconds, bare > 0 ? logged.seconds / bare : 0.0,
                best.peakGrowthKiB, smallGrowth[i], rounds.failed || wrongRows ? "  UNEXPECTED RESULT" : "");
    std::fflush(stdout);
    ++i;
  }
  RemoveDatabase(source);
  return 0;
}
