// Benchmark of the column statistics run: the statistics of eight columns of a 1,000,000-row
// table against one SQL statement computing count, sum, min, max and average of the same columns
// on the same file, and the run's memory at two row counts (it must not grow with the rows).
#include "BenchSupport.h"

#include "analysis/digital/ColumnStatistics.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace tl;

namespace {

const char* const kColumns[] = {"ID", "Name", "Amount", "When", "Qty", "Flag", "Ratio", "Notes"};

std::map<long long, double> g_statsSeconds;
std::map<long long, long long> g_statsGrowthKiB;
double g_sqlSeconds = 0;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ColumnStatistics(benchmark::State& state) {
  const long long rows = state.range(0);
  const QString path = tlbench::BigDatabase(rows);
  auto conn = svOpenDB(path);
  if (!conn) { state.SkipWithError("svOpenDB failed"); return; }
  std::vector<Variant> list{Variant(8)};
  for (const char* c : kColumns) list.emplace_back(c);
  for (auto _ : state) {
    const long long before = tlbench::RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = ColumnStatistics(QStringLiteral("Big"), list, QString(), false, false, conn);
    g_statsSeconds[rows] = Seconds(t0);
    g_statsGrowthKiB[rows] = tlbench::RssKiB() - before;
    if (!ok) state.SkipWithError("ColumnStatistics failed");
    else if (KeptStatistics().entries.size() != 8 || KeptStatistics().entries[0].nValues != rows)
      state.SkipWithError("the statistics did not cover every row");
  }
  svCloseDB(conn);
}
BENCHMARK(BM_ColumnStatistics)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// SQLite on its own: count, sum, min, max and average of the same eight columns in one statement.
void BM_AggregateDirect(benchmark::State& state) {
  const QString path = tlbench::BigDatabase(state.range(0));
  QString sql = QStringLiteral("SELECT ");
  bool first = true;
  for (const char* c : kColumns) {
    for (const char* f : {"count", "sum", "min", "max", "avg"}) {
      if (!first) sql += QLatin1Char(',');
      first = false;
      sql += QStringLiteral("%1(\"%2\")").arg(QLatin1String(f), QLatin1String(c));
    }
  }
  sql += QStringLiteral(" FROM \"Big\"");
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    g_sqlSeconds = Seconds(t0);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_AggregateDirect)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_statsSeconds.count(1000000) && g_sqlSeconds > 0)
    std::printf("column statistics of 8 columns x 1,000,000 rows: %.2f s; one SQL statement (count, sum, min, max, avg): "
                "%.2f s; ratio %.2f (bound 2)\n",
                g_statsSeconds[1000000], g_sqlSeconds, g_statsSeconds[1000000] / g_sqlSeconds);
  if (g_statsGrowthKiB.count(100000) && g_statsGrowthKiB.count(1000000))
    std::printf("column statistics memory growth: %lld KiB at 100,000 rows, %lld KiB at 1,000,000 rows\n",
                g_statsGrowthKiB[100000], g_statsGrowthKiB[1000000]);
  return 0;
}
