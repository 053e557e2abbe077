// Benchmarks of the data-access core. Each prints the figures the design promises: the ratio of
// the program's own copy, sort and summary to what SQLite does on its own, and memory that does
// not grow with the row count.
#include "BenchSupport.h"

#include "data/ado/Ado.h"
#include "data/access/DataAccess.h"
#include "data/table/FuzzyMatch.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>
#include <map>
#include <random>

using namespace tl;

namespace {

// The sizes (a hundredth of each in a smoke run, at least 1,000: tlbench::Rows).
const long long k10K = tlbench::Rows(10000);
const long long k100K = tlbench::Rows(100000);
const long long k1M = tlbench::Rows(1000000);
const long long k10M = tlbench::Rows(10000000);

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
BENCHMARK(BM_StaticRecordset)->Arg(k100K)->Arg(k10M)->Unit(benchmark::kMillisecond)->Iterations(1);

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each timed figure that a ratio is made of is the best of kRuns runs, so that a run slowed by
// other work on the machine does not decide a ratio (one in a smoke run).
const int kRuns = tlbench::Runs(3);
double Best(double sofar, double seconds) { return sofar > 0 && sofar < seconds ? sofar : seconds; }

// SQLite on its own: INSERT INTO a table of the same columns SELECT * FROM the source, on a
// connection set up as the program sets up its working databases.
double RunInsertSelect(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Copy1\"; CREATE TABLE \"Copy1\" AS SELECT * FROM \"Big\" WHERE 0;", nullptr,
               nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = sqlite3_exec(db, "INSERT INTO \"Copy1\" SELECT * FROM \"Big\"", nullptr, nullptr, nullptr);
  const double seconds = Seconds(t0);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Copy1\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK ? seconds : -1;
}

// The program's copy of a recordset into a new table: rows read through the data-access layer and
// written in batches of 1000. growthKiB: the peak memory it added.
double RunRsToTable(const QString& path, long long rows, long long& growthKiB) {
  auto conn = svOpenDB(path);
  if (!conn) return -1;
  svDropTable(conn, QStringLiteral("Copy2"), false);
  double seconds = -1;
  if (auto rs = svOpenRs(conn, QStringLiteral("SELECT * FROM [Big]"), QStringLiteral("ReadOnly"))) {
    const long long before = tlbench::RssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = svRsToTable(conn, rs, QStringLiteral("Copy2"));
    seconds = Seconds(t0);
    growthKiB = tlbench::PeakRssKiB() - before;
    if (!ok || svRecordCount(conn, QStringLiteral("Copy2")) != rows) seconds = -1;
    svCloseRS(rs);
  }
  svDropTable(conn, QStringLiteral("Copy2"), false);
  svCloseDB(conn);
  return seconds;
}

std::map<std::string, double> g_seconds;
void Keep(const std::string& name, double seconds) { g_seconds[name] = Best(g_seconds[name], seconds); }

// SQLite on its own: the single statement a sort or a summary amounts to, on a connection set up
// as the program sets up its working databases (journal and sync), with `threads` sorter threads
// and SQLite's defaults otherwise. Each run opens a connection of its own, so it starts with an
// empty write-ahead log, and its own commit's checkpoint is counted in its time.
void RunDirect(const QString& path, const std::string& name, const char* sql, int threads) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const std::string setup = std::string(tl::ado::kWorkingDatabasePragmas) + " PRAGMA threads=" + std::to_string(threads) +
                            "; DROP TABLE IF EXISTS \"Direct\"; PRAGMA wal_checkpoint(TRUNCATE);";
  sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  Keep(name, Seconds(t0));
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

const char* const kSortSql =
    "CREATE TABLE \"Direct\" AS SELECT * FROM \"Big\" ORDER BY \"Name\" COLLATE NOCASE, \"ID\"";
const char* const kSummarySql =
    "CREATE TABLE \"Direct\" AS SELECT \"Name\", count(*) AS RecordCount, sum(\"Amount\") AS TotalAmount, "
    "sum(\"Ratio\") AS TotalRatio FROM \"Big\" GROUP BY \"Name\" COLLATE NOCASE ORDER BY \"Name\" COLLATE NOCASE";

// Each bare statement with the program's sorter threads and with none.
void BM_SortDirect(benchmark::State& state) {
  const QString path = tlbench::BigDatabase(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state)
    RunDirect(path, "sort direct" + std::to_string(threads), kSortSql, threads < 0 ? tl::ado::SorterThreads() : threads);
}
BENCHMARK(BM_SortDirect)->Args({k1M, -1})->Args({k1M, 0})->Args({k1M, 2})->Args({k1M, 4})
    ->Args({k1M, 6})->Args({k1M, 7})->Args({k1M, 8})->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void BM_SummaryDirect(benchmark::State& state) {
  const QString path = tlbench::BigDatabase(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state)
    RunDirect(path, "summary direct" + std::to_string(threads), kSummarySql,
              threads < 0 ? tl::ado::SorterThreads() : threads);
}
BENCHMARK(BM_SummaryDirect)->Args({k1M, -1})->Args({k1M, 0})->Args({k1M, 4})->Args({k1M, 8})
    ->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// What the journal costs: a 1,000,000-row table made by one INSERT ... SELECT, and the same rows
// written the way a copy from another engine writes them (a prepared insert with bound values,
// committed every 1000 rows), under write-ahead logging and under the rollback journal (each in a
// database of its own).
void BM_JournalMode(benchmark::State& state) {
  const bool wal = state.range(1) != 0;
  const bool batched = state.range(2) != 0;
  const QString source = tlbench::BigDatabase(state.range(0));
  const QString path = tlbench::ScratchDir() + (wal ? QStringLiteral("/journal-wal.db") : QStringLiteral("/journal-delete.db"));
  const std::string key = std::string(batched ? "batches " : "create ") + (wal ? "wal" : "delete");
  for (auto _ : state) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, wal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;" : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;",
                 nullptr, nullptr, nullptr);
    const std::string attach = "ATTACH '" + source.toStdString() + "' AS src; CREATE TABLE \"Copy\" AS SELECT * FROM src.\"Big\" WHERE 0;";
    sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    if (batched) {
      sqlite3_prepare_v2(db, "SELECT * FROM src.\"Big\"", -1, &read, nullptr);
      sqlite3_prepare_v2(db, "INSERT INTO \"Copy\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &write, nullptr);
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (!batched) {
      sqlite3_exec(db, "INSERT INTO \"Copy\" SELECT * FROM src.\"Big\"", nullptr, nullptr, nullptr);
    } else {
      long long n = 0;
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < 8; ++c) sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        sqlite3_step(write);
        sqlite3_reset(write);
        if (++n % 1000 == 0) sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Under write-ahead logging the rows reach the database file only at a checkpoint: counted.
    if (wal) sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    Keep(key, Seconds(t0));
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
    QFile::remove(path);
  }
}
BENCHMARK(BM_JournalMode)->Args({k1M, 1, 0})->Args({k1M, 0, 0})->Args({k1M, 1, 1})->Args({k1M, 0, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// Copies into another working database: svCopyTableToConnection, svRsToTable from a recordset of
// one connection into another, and SQLite's own INSERT INTO ... SELECT across the two files.
void BM_CopyToOtherDatabase(benchmark::State& state) {
  const int how = static_cast<int>(state.range(1));  // 0 bare statement, 1 svCopyTableToConnection, 2 svRsToTable
  const QString source = tlbench::BigDatabase(state.range(0));
  const QString path = tlbench::ScratchDir() + QStringLiteral("/other-%1.db").arg(how);
  for (auto _ : state) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (tl::ado::CreateSqliteDatabase(path)) { state.SkipWithError("cannot create the target"); return; }
    if (how == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(path.toUtf8().constData(), &db);
      sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
      const std::string attach = "ATTACH '" + source.toStdString() + "' AS src; CREATE TABLE \"Big\" AS SELECT * FROM src.\"Big\" WHERE 0;";
      sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
      const auto t0 = std::chrono::steady_clock::now();
      sqlite3_exec(db, "INSERT INTO \"Big\" SELECT * FROM src.\"Big\"", nullptr, nullptr, nullptr);
      Keep("copy other direct", Seconds(t0));
      sqlite3_close(db);
      continue;
    }
    auto src = svOpenDB(source);
    auto dst = svOpenDB(path);
    if (!src || !dst) { state.SkipWithError("svOpenDB failed"); return; }
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    if (how == 1) {
      ok = svCopyTableToConnection(src, QStringLiteral("Big"), dst, QStringLiteral("Big"));
    } else {
      auto rs = svOpenRs(src, QStringLiteral("SELECT * FROM [Big]"), QStringLiteral("ReadOnly"));
      ok = rs && svRsToTable(dst, rs, QStringLiteral("Big"));
      svCloseRS(rs);
    }
    Keep(how == 1 ? "copy other table" : "copy other rs", Seconds(t0));
    if (!ok) state.SkipWithError(LastErrorText.toUtf8().constData());
    else if (svRecordCount(dst, QStringLiteral("Big")) != state.range(0)) state.SkipWithError("the copy is incomplete");
    svCloseDB(dst);
    svCloseDB(src);
  }
  QFile::remove(path);
}
BENCHMARK(BM_CopyToOtherDatabase)->Args({k1M, 0})->Args({k1M, 1})->Args({k1M, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// A forward-only pass over every field of every row: through the recordset, and as a plain
// sqlite3_step loop reading the same columns in their stored kinds.
void BM_ForwardScan(benchmark::State& state) {
  const bool plain = state.range(1) == 0;
  const QString path = tlbench::BigDatabase(state.range(0));
  for (auto _ : state) {
    if (plain) {
      sqlite3* db = nullptr;
      sqlite3_open(path.toUtf8().constData(), &db);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT * FROM \"Big\"", -1, &st, nullptr);
      const auto t0 = std::chrono::steady_clock::now();
      double sum = 0;
      long long bytes = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 8; ++c) {
          if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
            bytes += sqlite3_column_bytes(st, c);
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
          } else {
            sum += sqlite3_column_double(st, c);
          }
        }
      }
      benchmark::DoNotOptimize(sum);
      benchmark::DoNotOptimize(bytes);
      Keep("scan plain", Seconds(t0));
      sqlite3_finalize(st);
      sqlite3_close(db);
    } else {
      auto conn = ado::Connection::Create();
      if (conn->Open(path)) { state.SkipWithError("open failed"); return; }
      const auto t0 = std::chrono::steady_clock::now();
      std::shared_ptr<ado::Recordset> rs;
      if (conn->OpenRecordset(QStringLiteral("SELECT * FROM [Big]"), ado::adOpenForwardOnly, ado::adLockReadOnly,
                              ado::adUseServer, rs)) {
        state.SkipWithError("open recordset failed");
        return;
      }
      Variant v;
      const int n = rs->FieldCount();
      long long cells = 0;
      while (!rs->IsEOF()) {
        for (int f = 0; f < n; ++f) {
          rs->GetValue(f, v);
          ++cells;
        }
        if (rs->MoveNext()) break;
      }
      benchmark::DoNotOptimize(cells);
      Keep("scan recordset", Seconds(t0));
      rs->Close();
      conn->Close();
    }
  }
}
BENCHMARK(BM_ForwardScan)->Args({k1M, 0})->Args({k1M, 1})->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// The table object's Sort and Summarize of the same rows into new tables.
void BM_TableObject(benchmark::State& state) {
  const bool summarize = state.range(1) != 0;
  const QString path = tlbench::BigDatabase(state.range(0));
  auto conn = svOpenDB(path);
  if (!conn) { state.SkipWithError("svOpenDB failed"); return; }
  for (auto _ : state) {
    clsADOTable tbl;
    if (!tbl.Init(conn, nullptr, QStringLiteral("Big"))) { state.SkipWithError("Init failed"); return; }
    svDropTable(conn, QStringLiteral("Result"), false);
    // Start, as each bare statement does, from an empty write-ahead log: what the drop above
    // wrote is not the command's work.
    sqlite3_exec(tl::ado::SqliteHandle(*conn), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    if (summarize) {
      (void)tbl.SetTagsFromArray({Variant(2), Variant("Amount"), Variant("Ratio")});
      tbl.SetKeys(QStringLiteral("Name"));
      ok = tbl.Summarize(QStringLiteral("Result"));
    } else {
      (void)tbl.SetTagsFromArray({Variant(8), Variant("ID"), Variant("Name"), Variant("Amount"), Variant("When"),
                                  Variant("Qty"), Variant("Flag"), Variant("Ratio"), Variant("Notes")});
      tbl.SetKeys(QStringLiteral("Name"), QStringLiteral("ID"));
      ok = tbl.Sort(QStringLiteral("Result"));
    }
    Keep(summarize ? "summary" : "sort", Seconds(t0));
    if (!ok) state.SkipWithError(LastErrorText.toUtf8().constData());
  }
  svDropTable(conn, QStringLiteral("Result"), false);
  svCloseDB(conn);
}
BENCHMARK(BM_TableObject)->Args({k1M, 0})->Args({k1M, 1})->Unit(benchmark::kMillisecond)->Iterations(kRuns);

std::map<long long, double> g_fuzzySeconds;
std::map<long long, long long> g_fuzzyPairs;

// Key texts as fuzzy duplicates meet them: two or three name words from a vocabulary of 20,000
// (words of two or three syllables, syllables of a consonant, a vowel and now and then a closing
// consonant), a legal-form word or a number now and then, and one key in four a copy of an
// earlier key with one or two typing errors. Upper-case letters and digits, as NormalizeKey
// leaves them.
std::vector<QByteArray> FirmKeys(long long count) {
  std::mt19937 rng(20240917);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char consonants[] = "BCDFGHKLMNPRSTVWZ";
  const char vowels[] = "AEIOU";
  std::vector<QByteArray> words;
  for (int w = 0; w < 20000; ++w) {
    QByteArray word;
    for (int s = pick(2, 3); s > 0; --s) {
      word += consonants[pick(0, 16)];
      word += vowels[pick(0, 4)];
      if (pick(0, 2) == 0) word += consonants[pick(0, 16)];
    }
    words.push_back(word);
  }
  const char* forms[] = {"LTD", "INC", "GMBH", "SA", "CO", "AG"};
  std::vector<QByteArray> keys;
  keys.reserve(static_cast<size_t>(count));
  for (long long r = 0; r < count; ++r) {
    QByteArray key;
    if (r > 0 && pick(0, 3) == 0) {
      key = keys[static_cast<size_t>(pick(0, static_cast<int>(r) - 1))];
      for (int e = pick(1, 2); e > 0 && !key.isEmpty(); --e) key[pick(0, static_cast<int>(key.size()) - 1)] = static_cast<char>('A' + pick(0, 25));
    } else {
      for (int w = pick(2, 3); w > 0; --w) key += words[static_cast<size_t>(pick(0, 19999))];
      if (pick(0, 1) == 0) key += forms[pick(0, 5)];
      if (pick(0, 4) == 0) key += QByteArray::number(pick(1, 999));
    }
    keys.push_back(key);
  }
  return keys;
}

// The fuzzy duplicates search at its usual bounds (0 to 3 edits, 10 matches per row): the index
// built and every row searched. Exactness against all pairs is the tests' business; this shows
// the time growing with the row count, not with its square.
// Keys of 12 to 20 random letters, a fifth of them copies of an earlier key with one or two
// letters changed: near pairs exist in proportion to the key count, and unrelated keys share
// little, so the filter's work shows without the pairs that name-like keys share.
std::vector<QByteArray> RandomLetterKeys(long long count) {
  std::mt19937 rng(20261212);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<QByteArray> keys;
  keys.reserve(static_cast<size_t>(count));
  for (long long r = 0; r < count; ++r) {
    QByteArray key;
    if (r > 0 && pick(0, 4) == 0) {
      key = keys[static_cast<size_t>(pick(0, static_cast<int>(r) - 1))];
      for (int e = pick(1, 2); e > 0; --e) key[pick(0, static_cast<int>(key.size()) - 1)] = static_cast<char>('A' + pick(0, 25));
    } else {
      for (int c = pick(12, 20); c > 0; --c) key += static_cast<char>('A' + pick(0, 25));
    }
    keys.push_back(key);
  }
  return keys;
}

std::map<long long, double> g_fuzzyRandomSeconds;
std::map<long long, long long> g_fuzzyRandomPairs;

void BM_FuzzyMatch(benchmark::State& state) {
  const long long rows = state.range(0);
  const bool names = state.range(1) == 0;
  const std::vector<QByteArray> keys = names ? FirmKeys(rows) : RandomLetterKeys(rows);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    FuzzyKeyMatcher matcher;
    matcher.Prepare(keys, 0, 3);
    long long pairs = 0;
    for (int32_t r = 1; r <= static_cast<int32_t>(rows); ++r) {
      int32_t score = 0;
      int found = 0;
      for (int32_t m = matcher.Next(r, 1, score); m > 0 && found < 10; m = matcher.Next(r, m + 1, score)) ++found;
      pairs += found;
    }
    (names ? g_fuzzySeconds : g_fuzzyRandomSeconds)[rows] = Seconds(t0);
    (names ? g_fuzzyPairs : g_fuzzyRandomPairs)[rows] = pairs;
    state.counters["pairs"] = static_cast<double>(pairs);
  }
}
BENCHMARK(BM_FuzzyMatch)->Args({k10K, 0})->Args({k100K, 0})->Args({k10K, 1})->Args({k100K, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_staticGrowthKiB.count(k100K) && g_staticGrowthKiB.count(k10M))
    std::printf("static recordset memory growth: %lld KiB at 100,000 rows, %lld KiB at 10,000,000 rows\n",
                g_staticGrowthKiB[k100K], g_staticGrowthKiB[k10M]);
  {
    // In paired rounds (tlbench::PairedRounds): the two sides one after the other, best of each,
    // moved from 0.89 to 1.25 between runs on the same code.
    const QString path = tlbench::BigDatabase(k1M);
    long long growthKiB = 0;
    const tlbench::Rounds r = tlbench::PairedRounds(
        8, [&] { return RunRsToTable(path, k1M, growthKiB); }, [&] { return RunInsertSelect(path); });
    std::printf("svRsToTable within one database, 1,000,000 rows x 8 columns: ratio %.2f (bound 1.2; median of %zu rounds, "
                "from %.2f to %.2f); best runs %.2f s, INSERT INTO ... SELECT %.2f s; peak memory growth %lld KiB%s\n",
                r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare, growthKiB, r.failed ? "  UNEXPECTED RESULT" : "");
  }
  auto has = [](const char* key) { return g_seconds.count(key) > 0; };
  for (const char* what : {"copy other table", "copy other rs"}) {
    if (has(what) && has("copy other direct"))
      std::printf("%s into another working database, 1,000,000 rows: %.2f s; SQLite's INSERT INTO ... SELECT across the "
                  "two files: %.2f s; ratio %.2f (bound 1.5)\n",
                  std::strcmp(what, "copy other table") == 0 ? "svCopyTableToConnection" : "svRsToTable",
                  g_seconds[what], g_seconds["copy other direct"], g_seconds[what] / g_seconds["copy other direct"]);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = tl::ado::SorterThreads();
  for (const char* what : {"sort", "summary"}) {
    const std::string direct = std::string(what) + " direct-1";
    const std::string single = std::string(what) + " direct0";
    const char* command = std::strcmp(what, "sort") == 0 ? "Sort" : "Summarize";
    if (g_seconds.count(what) && g_seconds.count(direct))
      std::printf("%s of 1,000,000 rows x 8 columns into a new table: %.2f s; the bare statement with the same %d sorter "
                  "threads: %.2f s; ratio %.2f (bound 1.2)\n",
                  command, g_seconds[what], threads, g_seconds[direct], g_seconds[what] / g_seconds[direct]);
    if (g_seconds.count(what) && g_seconds.count(single))
      std::printf("%s (%d sorter threads) against the bare single-threaded statement (%.2f s) on %u cores: ratio %.2f "
                  "(bound 0.7 with 4 or more cores)\n",
                  command, threads, g_seconds[single], cores, g_seconds[what] / g_seconds[single]);
  }
  for (const char* what : {"sort", "summary"})
    for (int t : {2, 4, 6, 7, 8}) {
      const std::string key = std::string(what) + " direct" + std::to_string(t);
      const std::string single = std::string(what) + " direct0";
      if (g_seconds.count(key) && g_seconds.count(single))
        std::printf("bare %s statement with %d sorter threads: %.2f s (%.2f of single-threaded)\n", what, t,
                    g_seconds[key], g_seconds[key] / g_seconds[single]);
    }
  if (has("create wal") && has("create delete"))
    std::printf("a 1,000,000-row table made by INSERT INTO ... SELECT: write-ahead log %.2f s (checkpoint included), "
                "rollback journal %.2f s; ratio %.2f\n",
                g_seconds["create wal"], g_seconds["create delete"], g_seconds["create wal"] / g_seconds["create delete"]);
  if (has("batches wal") && has("batches delete"))
    std::printf("the same rows inserted one by one, committed every 1000 rows: write-ahead log %.2f s (checkpoint "
                "included), rollback journal %.2f s; ratio %.2f\n",
                g_seconds["batches wal"], g_seconds["batches delete"], g_seconds["batches wal"] / g_seconds["batches delete"]);
  std::printf("working databases use: %s PRAGMA threads=%d; the log is checkpointed on a thread of its own (the bare "
              "statements checkpoint at their commit, as SQLite does by default)\n",
              tl::ado::kWorkingDatabasePragmas, tl::ado::SorterThreads());
  if (has("scan recordset") && has("scan plain"))
    std::printf("forward-only scan of 1,000,000 rows x 8 fields through the recordset: %.2f s; sqlite3_step loop: %.2f s; "
                "ratio %.2f (bound 1.5)\n",
                g_seconds["scan recordset"], g_seconds["scan plain"], g_seconds["scan recordset"] / g_seconds["scan plain"]);
  if (g_fuzzySeconds.count(k10K) && g_fuzzySeconds.count(k100K))
    std::printf("fuzzy matching within 3 edits, name-like keys: 10,000 keys %.2f s (%lld pairs); 100,000 keys %.2f s (%lld pairs); "
                "ratio %.1f (10 is linear, 100 all pairs)\n",
                g_fuzzySeconds[k10K], g_fuzzyPairs[k10K], g_fuzzySeconds[k100K], g_fuzzyPairs[k100K],
                g_fuzzySeconds[k100K] / g_fuzzySeconds[k10K]);
  if (g_fuzzyRandomSeconds.count(k10K) && g_fuzzyRandomSeconds.count(k100K))
    std::printf("fuzzy matching within 3 edits, random-letter keys: 10,000 keys %.2f s (%lld pairs); 100,000 keys %.2f s "
                "(%lld pairs); ratio %.1f\n",
                g_fuzzyRandomSeconds[k10K], g_fuzzyRandomPairs[k10K], g_fuzzyRandomSeconds[k100K],
                g_fuzzyRandomPairs[k100K], g_fuzzyRandomSeconds[k100K] / g_fuzzyRandomSeconds[k10K]);
  return 0;
}
