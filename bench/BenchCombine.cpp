// Benchmark of the table combination: the merge of two 1,000,000-row tables on one key and their
// comparison by group, each against the bare SQL statements that do the same work on the same
// file in the same run; and fuzzy key matching of 100,000 keys against 100,000 keys within 2
// edits, checked lossless against all pairs on a sample, with its growth from 10,000 keys.
#include "BenchSupport.h"

#include "analysis/combine/CombineCommands.h"
#include "analysis/combine/modMatch.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <initializer_list>
#include <random>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs the statements of sql in turn and stops at the first that fails. SQLite may hand back no
// message, hence the "?"; sqlite3_free accepts null.
bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "%s\n", error ? error : "?");
  sqlite3_free(error);
  return false;
}

// Two tables A and B of `rows` rows each, keyed by ID (about two rows per key in each table, most
// keys in both).
QString TwoTables(long long rows) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/combine-%1.db").arg(rows);
  // CreateSqliteDatabase reports failure with a true value. An empty path returned from here tells
  // the caller that the tables were not built.
  if (ado::CreateSqliteDatabase(path)) return QString();
  auto conn = svOpenDB(path);
  if (!conn) return QString();
  for (const char* t : {"A", "B"})
    if (!svExecSQL(conn, QStringLiteral("Create Table [%1] ([ID] Long, [Name] Text(20), [Amount] Double)").arg(QLatin1String(t)), false))
      return QString();
  svCloseDB(conn);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Six keys for ten rows: 1,000,000 rows share 600,000 keys. 7919 and 104729 are primes that do
  // not divide 600,000, so in each table the first 600,000 rows take every key once and the other
  // 400,000 take 400,000 of them a second time.
  const long long keys = rows / 2 + rows / 10;
  // QString::arg has no escape for a percent sign, so the doubled signs survive both arg calls and
  // replace then leaves SQL's modulo operator. At 1,000,000 rows, row 1 of A is (7919, 'Name 1',
  // 0.25) and row 1 of B is (104729, 'Code 1', 0.125). The amounts are exact in binary, so group
  // sums do not depend on the order of adding.
  const QByteArray fill = QStringLiteral(
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO \"A\" SELECT (i * 7919) %% %2, 'Name ' || (i %% 977), (i %% 1000) / 4.0 FROM n; "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO \"B\" SELECT (i * 104729) %% %2, 'Code ' || (i %% 331), (i %% 700) / 8.0 FROM n;")
                              .arg(rows)
                              .arg(keys)
                              .replace(QStringLiteral("%%"), QStringLiteral("%"))
                              .toUtf8();
  const bool ok = Exec(db, fill.constData());
  sqlite3_close(db);
  return ok ? path : QString();
}

// Times the statements alone: opening and closing the file fall outside the clock. -1 marks a
// failure, as in the functions handed to PairedRounds.
double Bare(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = Exec(db, sql);
  const double s = Seconds(t0);
  sqlite3_close(db);
  return ok ? s : -1;
}

// The left join keeps rows of A that have no partner in B, with NULL in B's columns, and
// multiplies repeated keys: two rows in A and two in B give four. BareMerge is not dropped first,
// so the text can succeed once per file.
const char* const kBareMerge =
    "CREATE TABLE \"BareMerge\" (\"A.ID\" INTEGER, \"Name\" TEXT COLLATE NOCASE, \"A.Amount\" REAL, \"B.ID\" INTEGER, "
    "\"B.Name\" TEXT COLLATE NOCASE, \"B.Amount\" REAL);"
    "INSERT INTO \"BareMerge\" SELECT \"A\".\"ID\", \"A\".\"Name\", \"A\".\"Amount\", \"B\".\"ID\", \"B\".\"Name\", "
    "\"B\".\"Amount\" FROM \"A\" LEFT JOIN \"B\" ON \"A\".\"ID\" = \"B\".\"ID\";";

// Builds a full outer join from two left joins: the first gives the groups of A with or without a
// partner, the second adds the groups found in B alone. COUNT(*) is never NULL, so a NULL
// s1.RecordCount means a missing group. Differences are B less A: 2 rows in A and 1 in B give a
// CountDifference of -1. Dropping s1 and s2 at the end lets the next round create them again.
const char* const kBareCompare =
    "CREATE TABLE \"s1\" AS SELECT \"ID\", COUNT(*) AS \"RecordCount\", SUM(\"Amount\") AS \"TotalAmount\" FROM \"A\" GROUP BY \"ID\";"
    "CREATE TABLE \"s2\" AS SELECT \"ID\", COUNT(*) AS \"RecordCount\", SUM(\"Amount\") AS \"TotalAmount\" FROM \"B\" GROUP BY \"ID\";"
    "CREATE TABLE \"BareCompare\" AS SELECT s1.ID AS ID1, s2.ID AS ID2, s1.RecordCount AS RecordCount1, "
    "s2.RecordCount AS RecordCount2, s2.RecordCount - s1.RecordCount AS CountDifference, s1.TotalAmount AS TotalAmount1, "
    "s2.TotalAmount AS TotalAmount2, s2.TotalAmount - s1.TotalAmount AS svTotDifference FROM s1 LEFT JOIN s2 ON s1.ID = s2.ID "
    "UNION ALL SELECT s1.ID, s2.ID, s1.RecordCount, s2.RecordCount, s2.RecordCount - s1.RecordCount, s1.TotalAmount, "
    "s2.TotalAmount, s2.TotalAmount - s1.TotalAmount FROM s2 LEFT JOIN s1 ON s1.ID = s2.ID WHERE s1.RecordCount IS NULL;"
    "DROP TABLE \"s1\"; DROP TABLE \"s2\";";

// Element 0 is left as an empty Variant and the names start at 1: List({"ID", "Name"}) holds
// empty, "ID", "Name".
CountFirstArray List(std::initializer_list<const char*> names) {
  CountFirstArray v{Variant()};
  for (const char* n : names) v.emplace_back(QString::fromLatin1(n));
  return v;
}

void CombineBench(long long rows) {
  const QString path = TwoTables(rows);
  if (path.isEmpty()) {
    std::printf("could not build the tables\n");
    return;
  }
  auto conn = svOpenDB(path);
  MergeOptions o;
  o.bXLS = false;
  auto t0 = std::chrono::steady_clock::now();
  const bool merged = MergeCommand(conn, QStringLiteral("A"), List({"ID"}), List({"ID", "Name", "Amount"}),
                                   QStringLiteral("B"), List({"ID"}), List({"ID", "Name", "Amount"}), o);
  const double merge = Seconds(t0);
  const int32_t mergedRows = svRecordCount(conn, QStringLiteral("AMergedWithB"));
  svCloseDB(conn);
  const double bareMerge = Bare(path, kBareMerge);
  std::printf("merge of two %lld-row tables on one key (%d rows%s): %.2f s; bare SQL %.2f s; ratio %.2f (bound 1.5)\n", rows,
              mergedRows, merged ? "" : ", FAILED", merge, bareMerge, merge / bareMerge);
  // The comparison in paired rounds (tlbench::PairedRounds): one run a side came out from 0.84 to
  // 1.64 on the same code. Each round makes its tables again.
  int32_t groups = 0;
  // Stays false once a comparison has failed, while groups is overwritten and keeps the count of
  // the last round.
  bool compared = true;
  const tlbench::Rounds r = tlbench::PairedRounds(
      5,
      [&] {
        auto c = svOpenDB(path);
        if (!c) return -1.0;
        // The result of the round before is dropped ahead of the clock, so the drop is not timed.
        Exec(ado::SqliteHandle(*c), "DROP TABLE IF EXISTS \"AComparedToB\"");
        const auto start = std::chrono::steady_clock::now();
        const bool ok = CompareCommand(c, QStringLiteral("A"), List({"ID"}), List({"Amount"}), QStringLiteral("B"),
                                       List({"ID"}), List({"Amount"}), false, true);
        const double seconds = Seconds(start);
        groups = svRecordCount(c, QStringLiteral("AComparedToB"));
        compared = compared && ok;
        svCloseDB(c);
        return ok ? seconds : -1.0;
      },
      [&] {
        (void)Bare(path, "DROP TABLE IF EXISTS \"BareCompare\"");
        // The drop above is a separate call whose time is thrown away; without it the CREATE TABLE
        // would fail from the second round on.
        return Bare(path, kBareCompare);
      });
  std::printf("comparison of two %lld-row tables by group (%d groups%s): ratio %.2f (bound 1.5; median of %zu rounds, from "
              "%.2f to %.2f); best runs %.2f s, bare SQL %.2f s\n",
              rows, groups, compared && !r.failed ? "" : ", FAILED", r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare);
}

// Gives 8 to 12 letters from A to Z. Remainders of mt19937 output, unlike a library distribution,
// give the same words with every standard library.
QString Word(std::mt19937& rng) {
  QString w;
  const int len = 8 + static_cast<int>(rng() % 5);
  for (int i = 0; i < len; ++i) w += QLatin1Char(static_cast<char>('A' + rng() % 26));
  return w;
}

// Keys of table 2: half of them one or two edits away from a key of table 1, half fresh.
void FuzzyKeys(int n, std::vector<QString>& k1, std::vector<QString>& k2) {
  // The fixed seed makes runs comparable. Since k1 is filled first, the k1 of a small run is the
  // start of the k1 of a larger one.
  std::mt19937 rng(11);
  k1.clear();
  k2.clear();
  for (int i = 0; i < n; ++i) k1.push_back(Word(rng));
  for (int i = 0; i < n; ++i) {
    if (i % 2) {
      k2.push_back(Word(rng));
      continue;
    }
    QString w = k1[rng() % static_cast<unsigned>(n)];
    const int edits = 1 + static_cast<int>(rng() % 2);
    for (int e = 0; e < edits; ++e) {
      // w starts with at least 8 letters and loses at most one before the second edit, so the
      // divisor is not 0.
      const int at = static_cast<int>(rng() % static_cast<unsigned>(w.size()));
      switch (rng() % 3) {
        // The letter drawn can be the one already there, so the key can end up closer than edits
        // says, but not further away.
        case 0: w[at] = QLatin1Char(static_cast<char>('A' + rng() % 26)); break;
        case 1: w.remove(at, 1); break;
        default: w.insert(at, QLatin1Char(static_cast<char>('A' + rng() % 26)));
      }
    }
    k2.push_back(w);
  }
}

void FuzzyBench() {
  // 100,000 keys a side and a tenth of them; a smoke run a hundredth of each.
  const int most = static_cast<int>(tlbench::Rows(100000));
  double seconds[2] = {0, 0};
  const int sizes[2] = {most / 10, most};
  size_t found[2] = {0, 0};
  std::vector<QString> k1;
  std::vector<QString> k2;
  std::vector<KeyMatch> matches;
  // The large size runs last, so k1, k2 and matches hold its data for the sample check below.
  // Making the keys is not timed.
  for (int s = 0; s < 2; ++s) {
    FuzzyKeys(sizes[s], k1, k2);
    const std::vector<bool> present(static_cast<size_t>(sizes[s]), true);
    const auto t0 = std::chrono::steady_clock::now();
    matches = MatchKeySets(k1, present, k2, present, 0, 2, 1000000);
    seconds[s] = Seconds(t0);
    found[s] = matches.size();
  }
  // Lossless on a sample: every pair all-pairs comparison finds for 300 keys of table 1 (a
  // fiftieth of them in a smoke run: each costs an edit distance to every key of table 2).
  const size_t sample = static_cast<size_t>(tlbench::Rows(300, 6));
  // Groups the matches by their zero-based row in table 1, so a sampled key finds its partners
  // without a pass over the whole list.
  std::vector<std::vector<int32_t>> byRow(k1.size());
  for (const KeyMatch& m : matches) byRow[static_cast<size_t>(m.row1)].push_back(m.row2);
  long long sampled = 0;
  long long missing = 0;
  long long extra = 0;
  // Spreads the sample over table 1: 100,000 keys and a sample of 300 give a step of 333. The
  // sample must not exceed the number of keys, or the step would be 0 and the loop would not end.
  for (size_t i = 0; i < k1.size(); i += k1.size() / sample) {
    std::vector<int32_t> want;
    for (size_t j = 0; j < k2.size(); ++j)
      if (EditDistance(k1[i], k2[j], 2) <= 2) want.push_back(static_cast<int32_t>(j));
    sampled += static_cast<long long>(want.size());
    const std::vector<int32_t>& got = byRow[i];
    long long missed = 0;
    for (const int32_t j : want)
      if (std::find(got.begin(), got.end(), j) == got.end()) ++missed;
    missing += missed;
    // Counts matches that are not among the expected ones: 3 expected, 1 of them missed and 4
    // found give 4 - (3 - 1) = 2. A pair reported twice would count here as well.
    extra += static_cast<long long>(got.size()) - (static_cast<long long>(want.size()) - missed);
  }
  const std::string small = tlbench::Count(sizes[0]);
  const std::string large = tlbench::Count(sizes[1]);
  std::printf("fuzzy key matching within 2 edits: %s x %s keys %.2f s (%zu pairs); %s x %s keys %.2f s "
              "(%zu pairs); growth x%.1f for 10x the keys (all-pairs would be x100)\n",
              small.c_str(), small.c_str(), seconds[0], found[0], large.c_str(), large.c_str(), seconds[1], found[1],
              seconds[1] / seconds[0]);
  std::printf("fuzzy key matching lossless on a sample of %s keys against all %s: %lld pairs expected, %lld missing, "
              "%lld extra\n",
              tlbench::Count(static_cast<long long>(sample)).c_str(), large.c_str(), sampled, missing, extra);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  // Installed before the benchmarks, so that messages from the commands can be printed after the
  // timings. The sink is a local passed by pointer and has to outlive both benchmarks.
  RecordingMessageSink messages;
  SetMessageSink(&messages);
  CombineBench(tlbench::Rows(1000000));
  FuzzyBench();
  for (const auto& call : messages.calls) std::printf("message: %s\n", call.prompt.toUtf8().constData());
  return 0;
}
