// Benchmarks of the column statistics run and of the digital analysis.
//
// Column statistics: the statistics of eight columns of a 1,000,000-row table against one SQL
// statement computing count, sum, min, max and average of the same columns on the same file, and
// the run's memory at two row counts (it must not grow with the rows).
//
// Digital analysis: every digit test and summary of a 1,000,000-row amount column in one report,
// against a bare pass that reads the column and counts the first three digits plus the bare
// GROUP BY statement of the duplication test read to its end; the same report per group of 100
// groups against the whole column; and the report's memory at two row counts.
#include "BenchSupport.h"

#include "analysis/digital/BenfordDigits.h"
#include "analysis/digital/BenfordRun.h"
#include "analysis/digital/ColumnStatistics.h"
#include "data/table/clsADOTable.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>

using namespace tl;

namespace {

// The sizes (a fiftieth of each in a smoke run, tlbench::Rows).
const long long k100K = tlbench::Rows(100000);
const long long k1M = tlbench::Rows(1000000);
// The groups of the report per group: 100, a fiftieth of them in a smoke run (each group's report
// costs about what a whole column's does at a smoke run's size).
const long long kGroups = tlbench::Rows(100, 2);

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
BENCHMARK(BM_ColumnStatistics)->Arg(k100K)->Arg(k1M)->Unit(benchmark::kMillisecond)->Iterations(1);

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
BENCHMARK(BM_AggregateDirect)->Arg(k1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// The amount table of the digital analysis: many distinct amounts over five orders of size, and
// a group column of kGroups values, made from the big table in the same file.
QString BenfordDatabase(long long rows) {
  const QString path = tlbench::BigDatabase(rows);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const QByteArray fill =
      QStringLiteral("CREATE TABLE IF NOT EXISTS \"Ledger\" (\"Grp\" INTEGER, \"Amount\" DOUBLE);"
                     "INSERT INTO \"Ledger\" SELECT \"ID\" %% %1, ((\"ID\" * 7919) %% 1000003) / 100.0 * "
                     "(1 + \"ID\" %% 9) FROM \"Big\" WHERE NOT EXISTS (SELECT 1 FROM \"Ledger\")")
          .arg(kGroups)
          .replace(QStringLiteral("%%"), QStringLiteral("%"))
          .toUtf8();
  sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

std::map<long long, long long> g_benfordGrowthKiB;

std::array<Variant, 6> AllTests() {
  std::array<Variant, 6> a;
  a.fill(Variant(1));
  return a;
}

// One report into a fresh workbook; keys: the group column or none.
bool BenfordOnce(const std::shared_ptr<ado::Connection>& conn, const QString& key) {
  XLApplication::QuitRunning();
  clsExcel excel;
  if (!excel.Start(false, true)) return false;
  clsADOTable table;
  if (!table.Init(conn, nullptr, QStringLiteral("Ledger"))) return false;
  if (!key.isEmpty()) table.SetKeys(key);
  return BenfordReport(table, excel, QStringLiteral("Amount"), AllTests(), AllTests(), 1, false);
}

void BM_DigitalAnalysis(benchmark::State& state) {
  const long long rows = state.range(0);
  auto conn = svOpenDB(BenfordDatabase(rows));
  if (!conn) { state.SkipWithError("svOpenDB failed"); return; }
  for (auto _ : state) {
    const long long before = tlbench::RssKiB();
    const bool ok = BenfordOnce(conn, QString());
    g_benfordGrowthKiB[rows] = tlbench::RssKiB() - before;
    if (!ok) state.SkipWithError("the digital analysis failed");
  }
  svCloseDB(conn);
}
BENCHMARK(BM_DigitalAnalysis)->Arg(k100K)->Arg(k1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bare work: the column read once with its first three digits counted, then the duplication
// test's GROUP BY read to its end, both through the same data layer; seconds.
double DigitalBarePass(const std::shared_ptr<ado::Connection>& conn) {
  const auto t0 = std::chrono::steady_clock::now();
  std::array<long long, 1000> counts{};
  auto rs = svOpenRs(conn, QStringLiteral("Select [Amount] From [Ledger]"), QStringLiteral("ForwardReadOnly"));
  if (!rs) return -1;
  Variant v;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    rs->GetValue(0, v);
    double a = 0;
    if (AmountOf(v, a)) ++counts[static_cast<size_t>(FirstThreeDigitsOf(a))];
  }
  svCloseRS(rs);
  long long groups = 0;
  rs = svOpenRs(conn, QStringLiteral("Select [Amount], Count([Amount]) From [Ledger] Group By [Amount]"),
                QStringLiteral("ForwardReadOnly"));
  if (!rs) return -1;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    rs->GetValue(1, v);
    groups += v.ToLongLong() > 0 ? 1 : 0;
  }
  svCloseRS(rs);
  benchmark::DoNotOptimize(counts);
  benchmark::DoNotOptimize(groups);
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_statsSeconds.count(k1M) && g_sqlSeconds > 0)
    std::printf("column statistics of 8 columns x %s rows: %.2f s; one SQL statement (count, sum, min, max, avg): "
                "%.2f s; ratio %.2f (bound 2)\n",
                tlbench::Count(k1M).c_str(), g_statsSeconds[k1M], g_sqlSeconds, g_statsSeconds[k1M] / g_sqlSeconds);
  if (g_statsGrowthKiB.count(k100K) && g_statsGrowthKiB.count(k1M))
    std::printf("column statistics memory growth: %lld KiB at %s rows, %lld KiB at %s rows\n", g_statsGrowthKiB[k100K],
                tlbench::Count(k100K).c_str(), g_statsGrowthKiB[k1M], tlbench::Count(k1M).c_str());
  if (auto conn = svOpenDB(BenfordDatabase(k1M))) {
    // The report per group of `key` (the whole column when empty): seconds, or -1.
    auto timed = [&](const QString& key) {
      const auto t0 = std::chrono::steady_clock::now();
      return BenfordOnce(conn, key) ? Seconds(t0) : -1.0;
    };
    // The whole report against the bare pass in paired rounds (tlbench::PairedRounds): one run a
    // side came out from 0.93 to 1.47 on the same code.
    const tlbench::Rounds r = tlbench::PairedRounds(
        5, [&] { return timed(QString()); }, [&] { return DigitalBarePass(conn); });
    std::printf("digital analysis of %s amounts, every test: ratio %.2f (bound 1.5; median of %zu rounds, from %.2f to "
                "%.2f); best runs %.2f s, bare pass (first three digits + GROUP BY) %.2f s%s\n",
                tlbench::Count(k1M).c_str(), r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare,
                r.failed ? "  UNEXPECTED RESULT" : "");
    // The report per group of the groups against the whole column, paired the same way (one run
    // of each came out from 1.37 to 2.30).
    const tlbench::Rounds g = tlbench::PairedRounds(
        5, [&] { return timed(QStringLiteral("Grp")); }, [&] { return timed(QString()); });
    std::printf("digital analysis per group (%s groups): ratio %.2f (bound 2; median of %zu rounds, from %.2f to %.2f); "
                "best runs %.2f s, whole column %.2f s%s\n",
                tlbench::Count(kGroups).c_str(), g.median, g.counted, g.low, g.high, g.bestOurs, g.bestBare,
                g.failed ? "  UNEXPECTED RESULT" : "");
    svCloseDB(conn);
  }
  if (g_benfordGrowthKiB.count(k100K) && g_benfordGrowthKiB.count(k1M))
    std::printf("digital analysis memory growth: %lld KiB at %s rows, %lld KiB at %s rows\n", g_benfordGrowthKiB[k100K],
                tlbench::Count(k100K).c_str(), g_benfordGrowthKiB[k1M], tlbench::Count(k1M).c_str());
  return 0;
}
