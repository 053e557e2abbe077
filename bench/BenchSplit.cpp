// Benchmark of the split by group: a 1,000,000-row table cut into 20 tables by a key column,
// against the 20 bare SQL statements that make the same tables on the same file, and the split's
// memory at two row counts (it must not grow with the rows). On the full table each side runs
// three times and its fastest run counts: on a shared machine one run can be slowed by half.
#include "BenchSupport.h"

#include "analysis/reshape/SplitTable.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

using namespace tl;

namespace {

constexpr int kRuns = 3;

std::map<long long, double> g_splitSeconds;
std::map<long long, long long> g_splitGrowthKiB;
double g_sqlSeconds = 0;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The big table with a key of 20 values, once per row count.
QString GroupedDatabase(long long rows) {
  static std::map<long long, QString> made;
  if (made.count(rows)) return made[rows];
  const QString path = tlbench::BigDatabase(rows);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, "ALTER TABLE \"Big\" ADD COLUMN \"Grp\" INTEGER; UPDATE \"Big\" SET \"Grp\" = \"ID\" % 20;", nullptr,
               nullptr, nullptr);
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

void BM_SplitByGroup(benchmark::State& state) {
  const long long rows = state.range(0);
  auto conn = svOpenDB(GroupedDatabase(rows));
  if (!conn) { state.SkipWithError("svOpenDB failed"); return; }
  ScriptRunDepth = 1;  // as from a macro: no count confirmation
  for (auto _ : state) {
    const long long before = tlbench::RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = SplitTableByGroup(QStringLiteral("Big"), {Variant(), Variant(QStringLiteral("Grp"))}, false, true, conn);
    const double seconds = Seconds(t0);
    if (!g_splitSeconds.count(rows) || seconds < g_splitSeconds[rows]) g_splitSeconds[rows] = seconds;
    g_splitGrowthKiB[rows] = tlbench::RssKiB() - before;
    if (!ok) state.SkipWithError("SplitTableByGroup failed");
    // The next run makes the same tables again.
    state.PauseTiming();
    DropTables(conn, QStringLiteral("BigSplit"));
    state.ResumeTiming();
  }
  ScriptRunDepth = 0;
  svCloseDB(conn);
}
BENCHMARK(BM_SplitByGroup)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SplitByGroup)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// SQLite on its own: the 20 statements that make the same tables.
void BM_SplitDirect(benchmark::State& state) {
  const QString path = GroupedDatabase(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Set up as the program sets up its working databases.
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    for (int g = 0; g < 20; ++g) {
      const QByteArray drop = QStringLiteral("DROP TABLE IF EXISTS \"Direct%1\"").arg(g).toUtf8();
      sqlite3_exec(db, drop.constData(), nullptr, nullptr, nullptr);
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (int g = 0; g < 20; ++g) {
      const QByteArray sql =
          QStringLiteral("CREATE TABLE \"Direct%1\" AS SELECT * FROM \"Big\" WHERE \"Grp\" = %1").arg(g).toUtf8();
      sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    const double seconds = Seconds(t0);
    if (g_sqlSeconds == 0 || seconds < g_sqlSeconds) g_sqlSeconds = seconds;
  }
  sqlite3_close(db);
}
BENCHMARK(BM_SplitDirect)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_splitSeconds.count(1000000) && g_sqlSeconds > 0)
    std::printf("split by group of 1,000,000 rows into 20 tables: %.2f s; the 20 bare SQL statements: %.2f s; "
                "ratio %.2f (bound 1.2)\n",
                g_splitSeconds[1000000], g_sqlSeconds, g_splitSeconds[1000000] / g_sqlSeconds);
  if (g_splitGrowthKiB.count(100000) && g_splitGrowthKiB.count(1000000))
    std::printf("split by group memory growth: %lld KiB at 100,000 rows, %lld KiB at 1,000,000 rows\n",
                g_splitGrowthKiB[100000], g_splitGrowthKiB[1000000]);
  return 0;
}
