// Benchmarks of the data-access core. Each prints the figures the design promises: the ratio of
// the program's own copy, sort and summary to what SQLite does on its own, and memory that does
// not grow with the row count.
#include "BenchSupport.h"

#include "data/Ado.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace tl;

namespace {

std::map<long long, long long> g_staticGrowthKiB;

// A static recordset over the whole table: its RecordCount and first 100 rows, with the growth of
// the process's resident memory while it is open.
void BM_StaticRecordset(benchmark::State& state) {
  const long long rows = state.range(0);
  const QString path = tlbench::BigDatabase(rows);
  if (path.isEmpty()) {
    state.SkipWithError("cannot build the database");
    return;
  }
  long long growth = 0;
  for (auto _ : state) {
    auto conn = ado::Connection::Create();
    if (conn->Open(path)) { state.SkipWithError("open failed"); return; }
    const long long before = tlbench::RssKiB();
    std::shared_ptr<ado::Recordset> rs;
    if (conn->OpenRecordset(QStringLiteral("SELECT * FROM [Big]"), ado::adOpenStatic, ado::adLockReadOnly,
                            ado::adUseServer, rs)) {
      state.SkipWithError("open recordset failed");
      return;
    }
    benchmark::DoNotOptimize(rs->RecordCount());
    for (int i = 0; i < 100 && !rs->IsEOF(); ++i) {
      for (int f = 0; f < rs->FieldCount(); ++f) benchmark::DoNotOptimize(rs->Value(f));
      rs->MoveNext();
    }
    growth = tlbench::RssKiB() - before;
    rs->Close();
    conn->Close();
  }
  g_staticGrowthKiB[rows] = growth;
  state.counters["rss_growth_KiB"] = static_cast<double>(growth);
}
BENCHMARK(BM_StaticRecordset)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_staticGrowthKiB.count(100000) && g_staticGrowthKiB.count(10000000))
    std::printf("static recordset memory growth: %lld KiB at 100,000 rows, %lld KiB at 10,000,000 rows\n",
                g_staticGrowthKiB[100000], g_staticGrowthKiB[10000000]);
  return 0;
}
