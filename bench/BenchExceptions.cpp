// Benchmark of the exception tests on a 1,000,000-row table: duplicates on one key, gaps in a
// number column and aging into five bands by group, each against the bare SQL statement that
// makes the same result on the same file; fuzzy duplicates of 100,000 keys checked against all
// pairs for a sample of rows, with the growth from 10,000 to 100,000 keys; and the memory of the
// duplicates run at two row counts (it must not grow with the rows).
#include "BenchSupport.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/exceptions/Aging.h"
#include "analysis/exceptions/DupsGaps.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/FuzzyMatch.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Table Exc of `rows` rows: K repeats every tenth value, N skips every 97th number, Due spreads
// over three years, Amount holds debits and credits, G names one of 50 groups.
QString ExceptionsDatabase(long long rows) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/exc-%1.db").arg(rows);
  if (QFileInfo::exists(path)) return path;
  if (ado::CreateSqliteDatabase(path)) return QString();
  auto conn = ado::Connection::Create();
  if (conn->Open(path)) return QString();
  long long n = 0;
  if (conn->Execute(QStringLiteral("CREATE TABLE [Exc] ([K] LONG, [N] LONG, [Due] DATETIME, [Amount] DOUBLE, [G] TEXT(10))"), &n))
    return QString();
  const QByteArray fill = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO \"Exc\" SELECT i - (CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END), i + i / 97, 43831 + (i * 13) % 1096, "
      "((i * 7919) % 100000) / 100.0 - 300, 'G' || (i % 50) FROM n")
                              .arg(rows)
                              .toUtf8();
  if (sqlite3_exec(ado::SqliteHandle(*conn), fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return QString();
  // The same rows with the due dates held as ISO text ("2020-01-01"), as tables imported from
  // text files and other programs hold them.
  if (conn->Execute(QStringLiteral("CREATE TABLE [ExcIso] ([K] LONG, [N] LONG, [Due] DATETIME, [Amount] DOUBLE, [G] TEXT(10))"), &n))
    return QString();
  if (sqlite3_exec(ado::SqliteHandle(*conn),
                   "INSERT INTO \"ExcIso\" SELECT \"K\", \"N\", date(\"Due\" + 2415018.5), \"Amount\", \"G\" FROM \"Exc\"",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return QString();
  conn->Close();
  return path;
}

// Ten-letter keys from a fixed sequence; every 50th key is an earlier key with one letter changed.
std::vector<QByteArray> FuzzyKeys(int count) {
  std::vector<QByteArray> keys;
  uint64_t x = 88172645463325252ULL;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < count; ++i) {
    QByteArray k(10, 'A');
    if (i % 50 == 49) {
      k = keys[static_cast<size_t>(next() % static_cast<uint64_t>(i))];
      k[static_cast<int>(next() % 10)] = static_cast<char>('A' + next() % 26);
    } else {
      for (char& c : k) c = static_cast<char>('A' + next() % 26);
    }
    keys.push_back(k);
  }
  return keys;
}

QString FuzzyDatabase(int count) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/fuzzy-%1.db").arg(count);
  if (QFileInfo::exists(path)) return path;
  if (ado::CreateSqliteDatabase(path)) return QString();
  auto conn = ado::Connection::Create();
  if (conn->Open(path)) return QString();
  long long n = 0;
  if (conn->Execute(QStringLiteral("CREATE TABLE [Keys] ([Key] TEXT(12))"), &n)) return QString();
  sqlite3* db = ado::SqliteHandle(*conn);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"Keys\" VALUES (?1)", -1, &st, nullptr);
  for (const QByteArray& k : FuzzyKeys(count)) {
    sqlite3_bind_text(st, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  conn->Close();
  return path;
}

// Runs sql on the file with SQLite alone; seconds, or -1 on failure.
double DirectSql(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_exec(db, "DROP TABLE \"Direct\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK ? s : -1;
}

long long CountOf(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn, QStringLiteral("Select Count(*) From [") + table + QLatin1Char(']'), QStringLiteral("ReadOnly"));
  return rs && !rs->IsEOF() ? rs->Value(0).ToLongLong() : -1;
}

long long g_rows = 0;

// Each figure is the median of paired rounds (tlbench::PairedRounds): a single run of each side
// gave from 0.84 to 1.75 for the duplicates on the same code.
constexpr int kRounds = 5;

// The engine against the bare statement on the file at path. engine: a run's seconds, or -1.
void Ratio(const char* what, const QString& path, const std::function<double()>& engine, const char* sql) {
  const tlbench::Rounds r = tlbench::PairedRounds(kRounds, engine, [&] { return DirectSql(path, sql); });
  std::printf("%s, %lld rows: ratio %.2f (bound 1.5; median of %zu rounds, from %.2f to %.2f); best runs: engine %.2f s, "
              "bare SQL %.2f s%s\n",
              what, g_rows, r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare, r.failed ? "  UNEXPECTED RESULT" : "");
}

// One run of an engine on a connection of its own: seconds, or -1 when it failed or its table
// does not hold `expected` rows. The table stays when `keep` (otherwise dropped); `made` names it.
double EngineRun(const QString& path, const std::function<bool(const std::shared_ptr<ado::Connection>&, QString&)>& run,
                 long long expected, bool keep, QString* made = nullptr) {
  auto conn = svOpenDB(path);
  if (!conn) return -1;
  QString table;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = run(conn, table);
  const double seconds = Seconds(t0);
  const long long count = ok ? CountOf(conn, table) : -1;
  if (count != expected) std::printf("unexpected result: %lld rows in %s\n", count, table.toUtf8().constData());
  if (made) *made = table;
  if (!keep && !table.isEmpty()) (void)svDropTable(conn, table, false);
  svCloseDB(conn);
  return count == expected ? seconds : -1;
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
  const std::vector<Variant> same(7, Variant(0));

  // Memory of the duplicates run at a tenth of the rows and at all of them.
  std::map<long long, long long> growth;
  for (long long r : {rows / 10, rows}) {
    const QString path = ExceptionsDatabase(r);
    auto conn = svOpenDB(path);
    const long long before = tlbench::RssKiB();
    const bool ok = DuplicateAnalysis(QStringLiteral("Exc"), {Variant(), Variant("K")}, QStringLiteral("Extract"), same,
                                      QString(), false, true, conn);
    growth[r] = tlbench::RssKiB() - before;
    if (!ok || CountOf(conn, kept) != r / 10 * 2) std::printf("duplicates: unexpected result (%lld rows)\n", CountOf(conn, kept));
    svCloseDB(conn);
  }
  std::printf("duplicates memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10], rows / 10,
              growth[rows], rows);
  const QString path = ExceptionsDatabase(rows);
  Ratio("duplicates on one key", path,
        [&] {
          return EngineRun(path, [&](const std::shared_ptr<ado::Connection>& c, QString& table) {
            const bool ok = DuplicateAnalysis(QStringLiteral("Exc"), {Variant(), Variant("K")}, QStringLiteral("Extract"),
                                              same, QString(), false, true, c);
            table = kept;
            return ok;
          }, rows / 10 * 2, false);
        },
        "CREATE TABLE \"Direct\" AS SELECT * FROM \"Exc\" WHERE \"K\" IN "
        "(SELECT \"K\" FROM \"Exc\" GROUP BY \"K\" HAVING COUNT(*) > 1) ORDER BY \"K\"");
  Ratio("gaps in a number column", path,
        [&] {
          return EngineRun(path, [](const std::shared_ptr<ado::Connection>& c, QString& table) {
            return GapAnalysis(QStringLiteral("Exc"), QStringLiteral("N"), &table, c);
          }, rows / 97, false);
        },
        "CREATE TABLE \"Direct\" AS SELECT nxt - \"N\" - 1 AS MissingCount, \"N\" + 1 AS MissingFrom, "
        "nxt - 1 AS MissingTo FROM (SELECT \"N\", LEAD(\"N\") OVER (ORDER BY \"N\") AS nxt FROM \"Exc\" "
        "WHERE \"N\" IS NOT NULL) WHERE nxt - \"N\" > 1");

  // Aging with the due dates stored as date numbers, then as ISO text: the same bands, each
  // against the bare statement reading the dates as they are stored. The last round's tables stay
  // to be compared.
  QString agedTables[2];
  for (int iso = 0; iso <= 1; ++iso) {
    const QString table = iso ? QStringLiteral("ExcIso") : QStringLiteral("Exc");
    const char* due = iso ? "(julianday(\"Due\") - 2415018.5)" : "\"Due\"";
    const QByteArray direct = QStringLiteral(
                                  "CREATE TABLE \"Direct\" AS SELECT \"G\", band, COUNT(*), SUM(\"Amount\"), "
                                  "SUM(MAX(\"Amount\", 0)), SUM(MAX(-\"Amount\", 0)) FROM (SELECT \"G\", \"Amount\", CASE "
                                  "WHEN 44927 - %2 <= 0 THEN 0 WHEN 44927 - %2 <= 30 THEN 1 WHEN 44927 - %2 <= 60 "
                                  "THEN 2 WHEN 44927 - %2 <= 90 THEN 3 ELSE 7 END AS band FROM \"%1\") GROUP BY \"G\", band")
                                  .arg(table, QString::fromLatin1(due))
                                  .toUtf8();
    int round = 0;
    Ratio(iso ? "aging into five bands by group, dates as ISO text" : "aging into five bands by group, dates as numbers", path,
          [&] {
            return EngineRun(path, [&](const std::shared_ptr<ado::Connection>& c, QString& made) {
              bool bXLS = false, bChart = false;
              const bool ok = AgeAnalysis(table, Variant::Date(44927), QStringLiteral("Due"), QStringLiteral("Amount"),
                                          {Variant(0), Variant(30), Variant(60), Variant(90)}, {Variant(), Variant("G")},
                                          QString(), bXLS, bChart, true, c);
              made = kept;
              return ok;
            }, 50 * 5, ++round == kRounds, &agedTables[iso]);
          },
          direct.constData());
  }
  auto conn = svOpenDB(path);
  // Both runs give the same table.
  std::shared_ptr<ado::Recordset> differ = svOpenRs(
      conn, QStringLiteral("Select Count(*) From (Select * From [%1] Union Select * From [%2])").arg(agedTables[0], agedTables[1]),
      QStringLiteral("ReadOnly"));
  const long long united = differ && !differ->IsEOF() ? differ->Value(0).ToLong() : -1;
  if (differ) svCloseRS(differ);
  std::printf("aging: %s with dates as numbers and as ISO text\n",
              united == CountOf(conn, agedTables[0]) ? "the same table" : "DIFFERENT tables");
  svCloseDB(conn);

  // Fuzzy duplicates: the growth from 10,000 to 100,000 keys, and the 100,000-key result against
  // all pairs for every 1000th row.
  std::map<int, double> fuzzySeconds;
  const int fewKeys = static_cast<int>(tlbench::Rows(10000)), manyKeys = static_cast<int>(tlbench::Rows(100000));
  for (int count : {fewKeys, manyKeys}) {
    auto keysConn = svOpenDB(FuzzyDatabase(count));
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = FuzzyDuplicateAnalysis(QStringLiteral("Keys"), {Variant(), Variant("Key")}, Variant(1), Variant(2),
                                           Variant(1000), QString(), false, true, keysConn);
    fuzzySeconds[count] = Seconds(t0);
    if (!ok) std::printf("fuzzy duplicates failed at %d keys\n", count);
    if (count == manyKeys && ok) {
      const std::vector<QByteArray> keys = FuzzyKeys(count);
      std::map<int, std::set<int>> found;
      std::shared_ptr<ado::Recordset> rs = svOpenRs(keysConn, QStringLiteral("Select [Row1], [Row2] From [") + kept +
                                                                  QStringLiteral("] Where [Row1] Mod 1000 = 1"),
                                                    QStringLiteral("ReadOnly"));
      for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) found[rs->Value(0).ToLong()].insert(rs->Value(1).ToLong());
      long long missing = 0, extra = 0, pairs = 0;
      for (int row = 1; row <= count; row += 1000) {
        std::set<int> expected;
        for (int j = 1; j <= count; ++j) {
          if (j == row) continue;
          const int d = KeyEditDistance(keys[static_cast<size_t>(row - 1)], keys[static_cast<size_t>(j - 1)], 2);
          if (d >= 1 && d <= 2) expected.insert(j);
        }
        pairs += static_cast<long long>(expected.size());
        for (int j : expected) missing += found[row].count(j) ? 0 : 1;
        for (int j : found[row]) extra += expected.count(j) ? 0 : 1;
      }
      std::printf("fuzzy duplicates of 100,000 keys against all pairs for 100 rows: %lld pairs, %lld missing, %lld extra\n",
                  pairs, missing, extra);
    }
    svCloseDB(keysConn);
  }
  std::printf("fuzzy duplicates: %.2f s at 10,000 keys, %.2f s at 100,000 keys (growth %.1f for 10 times the keys)\n",
              fuzzySeconds[fewKeys], fuzzySeconds[manyKeys],
              fuzzySeconds[fewKeys] > 0 ? fuzzySeconds[manyKeys] / fuzzySeconds[fewKeys] : -1.0);
  return 0;
}
