// Benchmark of the reshaping commands on a 1,000,000-row table: the group summary, the sort and
// the top 10 items per group, each against the bare SQL statement that makes the same table on
// the same file, with the ratio printed beside its bound (1.5); and the memory of the top items
// per group at two row counts (the rows stream in key order: it must not grow with the rows).
// Each side's fastest of three runs counts.
#include "BenchSupport.h"

#include "analysis/reshape/ReshapeCommands.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

using namespace tl;

namespace {

// The full table and a tenth of it (a hundredth of each in a smoke run, tlbench::Rows).
const long long kRows = tlbench::Rows(1000000);
const long long kTenthRows = tlbench::Rows(100000);
// Each side runs this often on the full table and its fastest run counts.
const int kRuns = tlbench::Runs(3);

// Wall-clock and processor seconds: the machine may be shared, and the processor time shows the
// work itself.
struct Figures {
  double command = 0, commandCpu = 0;
  double sql = 0, sqlCpu = 0;
};
std::map<QString, Figures> g_figures;
std::map<long long, long long> g_topGrowthKiB;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
double CpuSeconds(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

// Keeps a run's figures when it is the fastest so far (0: none yet): on a shared machine one run
// can be slowed by a third.
void KeepFastest(double& best, double& bestCpu, double seconds, double cpu) {
  if (best != 0 && seconds >= best) return;
  best = seconds;
  bestCpu = cpu;
}

std::vector<Variant> List(std::initializer_list<const char*> names) {
  std::vector<Variant> list{Variant()};
  for (const char* n : names) list.emplace_back(n);
  return list;
}

// Runs one command on a fresh connection to the big table; its result is kept (as the bare
// statement's is) and dropped after the measurement.
void RunCommand(benchmark::State& state, const QString& name, const QString& result, long long rows,
                const std::function<bool(const std::shared_ptr<ado::Connection>&)>& command) {
  auto conn = svOpenDB(tlbench::BigDatabase(rows));
  if (!conn) {
    state.SkipWithError("svOpenDB failed");
    return;
  }
  for (auto _ : state) {
    const long long before = tlbench::RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    const bool ok = command(conn);
    if (rows == kRows) {
      KeepFastest(g_figures[name].command, g_figures[name].commandCpu, Seconds(t0), CpuSeconds(c0));
    }
    if (name == QLatin1String("top")) g_topGrowthKiB[rows] = tlbench::RssKiB() - before;
    if (!ok) state.SkipWithError("the command failed");
    state.PauseTiming();
    svDropTable(conn, result, false);
    state.ResumeTiming();
  }
  svCloseDB(conn);
}

// The same table made by SQLite alone.
void RunSql(benchmark::State& state, const QString& name, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(tlbench::BigDatabase(kRows).toUtf8().constData(), &db);
  // Set up as the program sets up its working databases, with its sorter threads.
  const std::string setup = std::string(ado::kWorkingDatabasePragmas) + " PRAGMA threads=" + std::to_string(ado::SorterThreads()) + ";";
  sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) state.SkipWithError(error ? error : "SQL failed");
    sqlite3_free(error);
    KeepFastest(g_figures[name].sql, g_figures[name].sqlCpu, Seconds(t0), CpuSeconds(c0));
  }
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_GroupSummary(benchmark::State& state) {
  RunCommand(state, QStringLiteral("summary"), QStringLiteral("BigSummary"), state.range(0), [](const std::shared_ptr<ado::Connection>& conn) {
    return SummarizeCommand(QStringLiteral("Big"), List({"Name"}), List({"Amount", "Qty"}), false, true, QString(),
                            QString(), conn);
  });
}
BENCHMARK(BM_GroupSummary)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_GroupSummarySql(benchmark::State& state) {
  RunSql(state, QStringLiteral("summary"),
         "CREATE TABLE \"Direct\" AS SELECT \"Name\", count(*) AS \"RecordCount\", sum(\"Amount\") AS \"TotalAmount\", "
         "sum(\"Qty\") AS \"TotalQty\" FROM \"Big\" GROUP BY \"Name\" ORDER BY \"Name\"");
}
BENCHMARK(BM_GroupSummarySql)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_Sort(benchmark::State& state) {
  RunCommand(state, QStringLiteral("sort"), QStringLiteral("BigSorted"), state.range(0), [](const std::shared_ptr<ado::Connection>& conn) {
    return SortCommand(QStringLiteral("Big"), List({"Amount DESC", "ID"}),
                       List({"ID", "Name", "Amount", "When", "Qty", "Flag", "Ratio", "Notes"}), false, true, conn);
  });
}
BENCHMARK(BM_Sort)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_SortSql(benchmark::State& state) {
  RunSql(state, QStringLiteral("sort"), "CREATE TABLE \"Direct\" AS SELECT * FROM \"Big\" ORDER BY \"Amount\" DESC, \"ID\"");
}
BENCHMARK(BM_SortSql)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_TopItemsPerGroup(benchmark::State& state) {
  RunCommand(state, QStringLiteral("top"), QStringLiteral("BigTopItems"), state.range(0), [](const std::shared_ptr<ado::Connection>& conn) {
    return TopBottomItemsCommand(QStringLiteral("Big"), QStringLiteral("Amount"), List({"Name"}), 10, true, QString(),
                                 false, true, conn);
  });
}
BENCHMARK(BM_TopItemsPerGroup)->Arg(kTenthRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TopItemsPerGroup)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_TopItemsPerGroupSql(benchmark::State& state) {
  RunSql(state, QStringLiteral("top"),
         "CREATE TABLE \"Direct\" AS SELECT * FROM (SELECT *, row_number() OVER (PARTITION BY \"Name\" ORDER BY "
         "\"Amount\" DESC) AS \"Rank\" FROM \"Big\") WHERE \"Rank\" <= 10 ORDER BY \"Name\", \"Rank\"");
}
BENCHMARK(BM_TopItemsPerGroupSql)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::pair<const char*, const char*> names[] = {
      {"summary", "group summary by 977 groups"}, {"sort", "sort of 8 columns by 2 keys"}, {"top", "top 10 per group"}};
  for (const auto& [key, label] : names) {
    const Figures& f = g_figures[QString::fromLatin1(key)];
    if (f.command > 0 && f.sql > 0)
      std::printf("%s, 1,000,000 rows: %.2f s (processor %.2f s); bare SQL with the same sorter threads %.2f s (processor "
                  "%.2f s); ratio %.2f, processor %.2f (bound %.1f)\n",
                  label, f.command, f.commandCpu, f.sql, f.sqlCpu, f.command / f.sql,
                  f.sqlCpu > 0 ? f.commandCpu / f.sqlCpu : 0.0, std::strcmp(key, "top") == 0 ? 1.2 : 1.5);
  }
  if (g_topGrowthKiB.count(kTenthRows) && g_topGrowthKiB.count(kRows))
    std::printf("top 10 per group memory growth: %lld KiB at 100,000 rows, %lld KiB at 1,000,000 rows\n",
                g_topGrowthKiB[kTenthRows], g_topGrowthKiB[kRows]);
  return 0;
}
