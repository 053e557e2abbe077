// Benchmark of the split by group: a 1,000,000-row table cut by a key column into 20 tables and
// into 5, against the bare SQL statements that make the same tables on the same file, and the
// split's memory at two row counts (it must not grow with the rows). Each figure is the median of
// paired rounds (tlbench::PairedRounds): TL_BENCH_SPLIT_RUNS rounds, 8 by default.
#include "BenchSupport.h"

#include "analysis/reshape/SplitTable.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

using namespace tl;

namespace {

// The groups of the two keys: Grp 20, Grp5 5; 4 and 2 in a smoke run (a table each).
const int kManyGroups = static_cast<int>(tlbench::Rows(20, 4));
const int kFewGroups = static_cast<int>(tlbench::Rows(5, 2));

// The big table with keys of kManyGroups values ("Grp") and of kFewGroups ("Grp5"), once per row
// count.
QString GroupedDatabase(long long rows) {
  static std::map<long long, QString> made;
  if (made.count(rows)) return made[rows];
  const QString path = tlbench::BigDatabase(rows);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const QByteArray setup = QStringLiteral("ALTER TABLE \"Big\" ADD COLUMN \"Grp\" INTEGER; ALTER TABLE \"Big\" ADD COLUMN "
                                          "\"Grp5\" INTEGER; UPDATE \"Big\" SET \"Grp\" = \"ID\" %1 %2, \"Grp5\" = \"ID\" %1 %3;")
                               .arg(QLatin1Char('%'))
                               .arg(kManyGroups)
                               .arg(kFewGroups)
                               .toUtf8();
  tlbench::Exec(db, setup.constData());
  sqlite3_close(db);
  return made[rows] = path;
}

// Drops every table whose name starts with prefix.
void DropTables(const std::shared_ptr<ado::Connection>& conn, const QString& prefix) {
  std::vector<ado::CatalogTable> tables;
  if (conn->Tables(tables)) return;
  for (const ado::CatalogTable& t : tables)
    if (t.name.startsWith(prefix)) (void)svDropTable(conn, t.name, false);
}

// The split by `key` on a connection of its own, the tables of the run before dropped first;
// seconds, or -1 when it failed. growthKiB: the resident memory the split left grown.
double RunSplit(const QString& path, const char* key, long long* growthKiB = nullptr) {
  auto conn = svOpenDB(path);
  if (!conn) return -1;
  DropTables(conn, QStringLiteral("BigSplit"));
  const long long before = tlbench::RssKiB();
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = SplitTableByGroup(QStringLiteral("Big"), {Variant(), Variant(QString::fromLatin1(key))}, false, true, conn);
  const double seconds = tlbench::Seconds(t0);
  if (growthKiB) *growthKiB = tlbench::RssKiB() - before;
  if (!ok) std::fprintf(stderr, "the split by %s failed: %s\n", key, LastErrorText.toUtf8().constData());
  svCloseDB(conn);
  return ok ? seconds : -1;
}

// SQLite on its own, set up as the program sets up its working databases: the statements that make
// the same tables, one per value of the key.
double RunBare(const QString& path, const char* key, int groups) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  tlbench::Exec(db, tl::ado::kWorkingDatabasePragmas);
  for (int g = 0; g < groups; ++g)
    tlbench::Exec(db, QStringLiteral("DROP TABLE IF EXISTS \"Direct%1\"").arg(g).toUtf8().constData());
  std::vector<QByteArray> statements;
  for (int g = 0; g < groups; ++g)
    statements.push_back(
        QStringLiteral("CREATE TABLE \"Direct%1\" AS SELECT * FROM \"Big\" WHERE \"%2\" = %1").arg(g).arg(QLatin1String(key)).toUtf8());
  const auto t0 = std::chrono::steady_clock::now();
  for (const QByteArray& sql : statements) tlbench::Exec(db, sql.constData());
  const double seconds = tlbench::Seconds(t0);
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink messages;
  SetMessageSink(&messages);
  RecordingStatusSink status;
  SetStatusSink(&status);
  ScriptRunDepth = 1;  // as from a macro: no count confirmation
  const char* runsEnv = std::getenv("TL_BENCH_SPLIT_RUNS");
  const int runs = runsEnv && std::atoi(runsEnv) > 0 ? std::atoi(runsEnv) : 8;

  long long smallGrowth = 0, largeGrowth = 0;
  // 1,000,000 rows (a hundredth in a smoke run, tlbench::Rows); the memory at a tenth of them first.
  const long long rows = tlbench::Rows(1000000);
  if (RunSplit(GroupedDatabase(rows / 10), "Grp", &smallGrowth) < 0) return 1;
  const QString path = GroupedDatabase(rows);
  if (RunSplit(path, "Grp", &largeGrowth) < 0) return 1;  // also warms the file's pages

  struct Case {
    const char* key;
    int groups;
  };
  for (const Case& c : {Case{"Grp", kManyGroups}, Case{"Grp5", kFewGroups}}) {
    const tlbench::Rounds r = tlbench::PairedRounds(
        runs, [&] { return RunSplit(path, c.key); }, [&] { return RunBare(path, c.key, c.groups); });
    std::printf("split by group of %lld rows into %d tables: ratio %.2f (bound 1.2; median of %zu rounds, from %.2f "
                "to %.2f); best runs %.2f s, the %d bare SQL statements %.2f s%s\n",
                rows, c.groups, r.median, r.counted, r.low, r.high, r.bestOurs, c.groups, r.bestBare,
                r.failed ? "  UNEXPECTED RESULT" : "");
    std::fflush(stdout);
  }
  std::printf("split by group memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", smallGrowth, rows / 10,
              largeGrowth, rows);
  ScriptRunDepth = 0;
  return 0;
}
