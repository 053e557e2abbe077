// Benchmark of stratification on a 1,000,000-row table (the first argument sets the rows): 64
// bands over the whole table and per key of 1,000 groups, each in paired rounds against the
// fastest one SQL statement that gives the same counts, totals, minima, maxima and sums of
// squares per band (GROUP BY of the band found by a 64-arm CASE, a CASE halving the limits or a
// range join with an indexed table of the limits), both sides' bands compared; a 1,000-row
// stratified sample against a bare pass that reads the table once and inserts those rows; and
// the memory of the grouped run at a tenth of the rows and at all of them (it must not grow
// with the rows).
#include "BenchSupport.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/stratify/StratifyCommands.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace tl;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr int kBands = 64;
constexpr double kWidth = 1000.0 / kBands;  // V runs from -50 to 1050: some rows below and above the bands
// The groups of G: 1,000, 20 of them in a smoke run (the grouped result has a row per band
// and group, more rows than a smoke run's table has).
const long long kGroups = tlbench::Rows(1000, 20);

// Table Str of `rows` rows: V spread over the bands and beyond them, A an amount with credits,
// G one of kGroups groups, and two columns more that a sample copies.
QString StrataDatabase(long long rows) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/strata-%1.db").arg(rows);
  if (QFileInfo::exists(path)) return path;
  if (ado::CreateSqliteDatabase(path)) return QString();
  auto conn = ado::Connection::Create();
  if (conn->Open(path)) return QString();
  long long n = 0;
  if (conn->Execute(QStringLiteral("CREATE TABLE [Str] ([ID] LONG, [V] DOUBLE, [A] DOUBLE, [G] TEXT(10), [Note] TEXT(20))"), &n))
    return QString();
  const QByteArray fill = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO \"Str\" SELECT i, ((i * 7919) % 110000) / 100.0 - 50, ((i * 104729) % 200000) / 100.0 - 500, "
      "'G' || ((i * 31) % %2), 'row ' || i FROM n")
                              .arg(rows)
                              .arg(kGroups)
                              .toUtf8();
  if (sqlite3_exec(ado::SqliteHandle(*conn), fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return QString();
  conn->Close();
  return path;
}

std::vector<Variant> Limits() {
  std::vector<Variant> strata{Variant(0)};
  for (int i = 0; i < kBands; ++i) {
    strata.emplace_back(i * kWidth);
    strata.emplace_back((i + 1) * kWidth);
  }
  return strata;
}

// The band of "V" as one CASE. Linear: one arm per limit, tried in order (what a user writes
// first: 65 comparisons for a row above the bands). Halving: the limits halved at every step, six
// or seven comparisons a row; the same band for every value.
QString LinearCase() {
  QString cases = QStringLiteral("CASE WHEN \"V\" < 0 THEN 0");
  for (int i = 0; i < kBands; ++i)
    cases += QStringLiteral(" WHEN \"V\" < %1 THEN %2").arg((i + 1) * kWidth, 0, 'g', 15).arg(i + 1);
  return cases + QStringLiteral(" ELSE %1 END").arg(kBands + 1);
}

// The band of a value is the number of limits (0, kWidth, ..., 1000) at or below it; limits
// before `low` are known to be at or below it, those from `high` on above it.
QString HalvingCase(int low, int high) {
  if (low == high) return QString::number(low);
  const int mid = (low + high) / 2;
  return QStringLiteral("CASE WHEN \"V\" < %1 THEN %2 ELSE %3 END")
      .arg(mid * kWidth, 0, 'g', 15)
      .arg(HalvingCase(low, mid), HalvingCase(mid + 1, high));
}

// The bare statements: per band (and group), count, total, minimum, maximum and sum of squares,
// the band found by `band` (an expression, or empty for the range join: a table of the bands'
// lower limits, indexed, each row's band the greatest limit at or below its value).
enum class BandBy { LinearCase, HalvingCase, RangeJoin };
const char* const kBandByNames[] = {"64-arm CASE", "halving CASE", "range join"};

std::vector<QByteArray> BandStatements(bool grouped, BandBy by) {
  const QString g = grouped ? QStringLiteral("\"G\", ") : QString();
  const QString sums = QStringLiteral("band, COUNT(*), SUM(\"A\"), MIN(\"A\"), MAX(\"A\"), SUM(\"A\" * \"A\")");
  if (by != BandBy::RangeJoin) {
    const QString band = by == BandBy::LinearCase ? LinearCase() : HalvingCase(0, kBands + 1);
    return {(QStringLiteral("CREATE TABLE \"Direct\" AS SELECT ") + g + sums + QStringLiteral(" FROM (SELECT ") + g + band +
             QStringLiteral(" AS band, \"A\" FROM \"Str\") GROUP BY ") + g + QStringLiteral("band"))
                .toUtf8()};
  }
  QString limits = QStringLiteral("INSERT INTO \"Bands\" VALUES (-1e308, 0)");
  for (int i = 0; i <= kBands; ++i) limits += QStringLiteral(", (%1, %2)").arg(i * kWidth, 0, 'g', 15).arg(i + 1);
  return {"CREATE TEMP TABLE \"Bands\" (\"Low\" REAL PRIMARY KEY, \"Band\" INTEGER) WITHOUT ROWID", limits.toUtf8(),
          (QStringLiteral("CREATE TABLE \"Direct\" AS SELECT ") + g + sums +
           QStringLiteral(" FROM (SELECT ") + g +
           QStringLiteral("(SELECT \"Band\" FROM \"Bands\" WHERE \"Low\" <= \"V\" ORDER BY \"Low\" DESC LIMIT 1) AS band, "
                          "\"A\" FROM \"Str\") GROUP BY ") +
           g + QStringLiteral("band"))
              .toUtf8(),
          "DROP TABLE temp.\"Bands\""};
}

// Runs the statements on the file with SQLite alone, leaving table "Direct"; seconds, or -1 on failure.
double DirectSql(const QString& path, const std::vector<QByteArray>& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Opened as the program opens its working databases.
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Direct\"", nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  int rc = SQLITE_OK;
  for (const QByteArray& s : sql)
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_close(db);
  return rc == SQLITE_OK ? s : -1;
}

// The bare sample: one read of every row (its value looked at) and the rows every `every`-th
// copied into a new table with one prepared insert.
double BarePass(const QString& path, long long every) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // Opened as the program opens its working databases.
  sqlite3_exec(db, tl::ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "DROP TABLE IF EXISTS \"Picked\"", nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "CREATE TABLE \"Picked\" (\"ID\" INTEGER, \"V\" REAL, \"A\" REAL, \"G\" TEXT, \"Note\" TEXT)", nullptr,
               nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM \"Str\"", -1, &read, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO \"Picked\" VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
  long long row = 0;
  double sink = 0;
  while (sqlite3_step(read) == SQLITE_ROW) {
    sink += sqlite3_column_double(read, 1);
    if (++row % every == 0) {
      for (int c = 0; c < 5; ++c) sqlite3_bind_value(insert, c + 1, sqlite3_column_value(read, c));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(read);
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_exec(db, "DROP TABLE \"Picked\"", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (sink == 0.5) std::printf(" ");
  return s;
}

// The same bare pass through the program's data layer, which the engine reads and writes with:
// the table read once (its value looked at), every `every`-th row added to a batch and posted.
double BareLayerPass(const std::shared_ptr<ado::Connection>& conn, long long every) {
  (void)svExecSQL(conn, QStringLiteral("Drop Table [Picked]"));
  const auto t0 = std::chrono::steady_clock::now();
  if (!svExecSQL(conn, QStringLiteral("Create Table [Picked] ([ID] LONG, [V] DOUBLE, [A] DOUBLE, [G] TEXT(10), [Note] TEXT(20))")))
    return -1;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, QStringLiteral("Select * from [Str]"), QStringLiteral("ForwardReadOnly"));
  std::shared_ptr<ado::Recordset> out = svOpenRs(conn, QStringLiteral("Select * from [Picked]"), QStringLiteral("BatchUpdate"));
  if (!rs || !out) return -1;
  long long row = 0;
  double sink = 0;
  Variant v;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    (void)rs->GetValue(1, v);
    sink += v.ToDouble();
    if (++row % every == 0) {
      (void)out->AddNew();
      for (int f = 0; f < 5; ++f) {
        (void)rs->GetValue(f, v);
        (void)out->SetValue(f, v);
      }
      (void)out->Update();
    }
  }
  (void)out->UpdateBatch();
  svCloseRS(rs);
  svCloseRS(out);
  const double s = Seconds(t0);
  (void)svExecSQL(conn, QStringLiteral("Drop Table [Picked]"));
  if (sink == 0.5) std::printf(" ");
  return s;
}

// The engine's strata of the whole table (or per key of the groups) against the fastest of
// the bare statements, in paired rounds (tlbench::PairedRounds); then whether the last run of
// each made the same counts, totals, minima and maxima per band.
void StrataLine(const char* what, const QString& path, long long rows, bool grouped, const QString& kept) {
  const std::vector<Variant> keys = grouped ? std::vector<Variant>{Variant(), Variant("G")} : std::vector<Variant>{Variant()};
  const long long expected = (grouped ? kGroups : 1LL) * (kBands + 3);
  const std::vector<Variant> strata = Limits();
  // Each way of finding the band once (which also reads the file into the page cache); the
  // fastest is the bare side.
  BandBy best = BandBy::LinearCase;
  double bestSeconds = -1;
  std::printf("%s, bare statements once:", what);
  for (BandBy by : {BandBy::LinearCase, BandBy::HalvingCase, BandBy::RangeJoin}) {
    const double s = DirectSql(path, BandStatements(grouped, by));
    std::printf(" %s %.2f s;", kBandByNames[static_cast<int>(by)], s);
    if (s >= 0 && (bestSeconds < 0 || s < bestSeconds)) {
      bestSeconds = s;
      best = by;
    }
  }
  std::printf("\n");
  const std::vector<QByteArray> bare = BandStatements(grouped, best);
  QString made;
  bool resultOk = true;
  auto engine = [&]() -> double {
    auto conn = svOpenDB(path);
    if (!conn) return -1;
    if (!made.isEmpty()) (void)svDropTable(conn, made, false);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = RunStratifyCommand(QStringLiteral("Str"), QStringLiteral("V"), QStringLiteral("A"), keys, strata, false,
                                       false, true, conn);
    const double s = Seconds(t0);
    made = kept;
    if (!ok || svRecordCount(conn, kept) != expected) {
      std::printf("%s: unexpected result (%lld rows)\n", what, static_cast<long long>(svRecordCount(conn, kept)));
      resultOk = false;
    }
    svCloseDB(conn);
    return ok ? s : -1;
  };
  const tlbench::Rounds r = tlbench::PairedRounds(5, engine, [&] { return DirectSql(path, bare); });
  std::printf("%s, %lld rows: ratio %.2f (bound 1.5; median of %zu rounds, from %.2f to %.2f); best runs %.2f s, bare "
              "SQL (%s) %.2f s%s\n",
              what, rows, r.median, r.counted, r.low, r.high, r.bestOurs, kBandByNames[static_cast<int>(best)], r.bestBare,
              r.failed || !resultOk ? "  UNEXPECTED RESULT" : "");
  // The engine numbers the slot below the bands after them and the slot above after that.
  const std::string g = grouped ? "\"G\", " : "";
  (void)tlbench::Agree(path, what,
                       "SELECT " + g + "\"Stratum\", \"RecordCount\", round(\"A\", 2), round(\"MinimumValue\", 2), "
                       "round(\"MaximumValue\", 2) FROM \"" + made.toStdString() +
                           "\" WHERE \"RecordCount\" > 0 AND \"StratumLT\" IS NOT 'Totals'",
                       "SELECT " + g + "CASE band WHEN 0 THEN " + std::to_string(kBands + 1) + " WHEN " +
                           std::to_string(kBands + 1) + " THEN " + std::to_string(kBands + 2) +
                           " ELSE band END, \"COUNT(*)\", round(\"SUM(\"\"A\"\")\", 2), round(\"MIN(\"\"A\"\")\", 2), "
                           "round(\"MAX(\"\"A\"\")\", 2) FROM \"Direct\"");
  auto conn = svOpenDB(path);
  if (conn) {
    if (!made.isEmpty()) (void)svDropTable(conn, made, false);
    (void)svDropTable(conn, QStringLiteral("Direct"), false);
    svCloseDB(conn);
  }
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
  const std::vector<Variant> strata = Limits();
  const std::vector<Variant> noKeys{Variant()}, byGroup{Variant(), Variant("G")};

  // With "sql" after the row count: the memory the bare grouped statement itself takes at both
  // sizes (the database's sort of the rows by group), to set the engine's figures against.
  if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("sql")) {
    for (long long r : {rows / 10, rows}) {
      const QString path = StrataDatabase(r);
      const long long before = tlbench::RssKiB();
      (void)DirectSql(path, BandStatements(true, BandBy::HalvingCase));
      std::printf("bare grouped statement memory growth: %lld KiB at %lld rows\n", tlbench::RssKiB() - before, r);
    }
    return 0;
  }
  // With "whole": the memory of the run over the whole table at both sizes (no sort involved).
  if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("whole")) {
    for (long long r : {rows / 10, rows}) {
      auto conn = svOpenDB(StrataDatabase(r));
      const long long before = tlbench::RssKiB();
      (void)RunStratifyCommand(QStringLiteral("Str"), QStringLiteral("V"), QStringLiteral("A"), noKeys, strata, false,
                               false, false, conn);
      std::printf("strata memory growth: %lld KiB at %lld rows\n", tlbench::RssKiB() - before, r);
      svCloseDB(conn);
    }
    return 0;
  }
  // With "sample": the stratified sample and its two bare passes alone, five times each, the
  // best of each reported (the figure a busy machine disturbs least).
  if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("sample")) {
    const QString path = StrataDatabase(rows);
    std::vector<Variant> sizes{Variant(0)};
    for (int i = 0; i < kBands; ++i) sizes.emplace_back(15);
    sizes.emplace_back(20);
    sizes.emplace_back(20);
    double best = 1e9, bestBare = 1e9, bestLayer = 1e9;
    for (int round = 0; round < tlbench::Runs(5); ++round) {
      auto conn = svOpenDB(path);
      const auto t0 = std::chrono::steady_clock::now();
      if (!RunStratifiedSampleCommand(QStringLiteral("Str"), QStringLiteral("V"), QStringLiteral("A"), strata, sizes,
                                      Variant(12345), false, true, conn) ||
          svRecordCount(conn, kept) != 1000)
        std::printf("stratified sample: unexpected result\n");
      best = std::min(best, Seconds(t0));
      (void)svDropTable(conn, kept, false);
      bestLayer = std::min(bestLayer, BareLayerPass(conn, std::max(1LL, rows / 1000)));
      svCloseDB(conn);
      bestBare = std::min(bestBare, BarePass(path, std::max(1LL, rows / 1000)));
    }
    std::printf("1,000-row stratified sample, %lld rows, best of 5: engine %.3f s, bare pass %.3f s, ratio %.2f; "
                "through the data layer %.3f s, ratio %.2f\n",
                rows, best, bestBare, best / bestBare, bestLayer, best / bestLayer);
    return 0;
  }
  // Memory of the grouped run at a tenth of the rows and at all of them.
  std::map<long long, long long> growth;
  for (long long r : {rows / 10, rows}) {
    const QString path = StrataDatabase(r);
    auto conn = svOpenDB(path);
    const long long before = tlbench::RssKiB();
    const bool ok = RunStratifyCommand(QStringLiteral("Str"), QStringLiteral("V"), QStringLiteral("A"), byGroup, strata,
                                       false, false, true, conn);
    growth[r] = tlbench::RssKiB() - before;
    if (!ok || svRecordCount(conn, kept) != kGroups * (kBands + 3))
      std::printf("grouped strata: unexpected result (%lld rows)\n", static_cast<long long>(svRecordCount(conn, kept)));
    (void)svDropTable(conn, kept, false);
    svCloseDB(conn);
  }
  std::printf("grouped strata memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10],
              rows / 10, growth[rows], rows);
  const QString path = StrataDatabase(rows);
  const std::string perGroup = "64 bands per key of " + tlbench::Count(kGroups) + " groups";
  StrataLine(perGroup.c_str(), path, rows, true, kept);
  StrataLine("64 bands over the whole table", path, rows, false, kept);
  auto conn = svOpenDB(path);

  // 1,000 rows: 15 from each band and 20 from each exception slot.
  std::vector<Variant> sizes{Variant(0)};
  for (int i = 0; i < kBands; ++i) sizes.emplace_back(15);
  sizes.emplace_back(20);
  sizes.emplace_back(20);
  const auto t0 = std::chrono::steady_clock::now();
  if (!RunStratifiedSampleCommand(QStringLiteral("Str"), QStringLiteral("V"), QStringLiteral("A"), strata, sizes,
                                  Variant(12345), false, true, conn) ||
      svRecordCount(conn, kept) != 1000)
    std::printf("stratified sample: unexpected result (%lld rows)\n", static_cast<long long>(svRecordCount(conn, kept)));
  const double sampleSeconds = Seconds(t0);
  (void)svDropTable(conn, kept, false);
  const double layer = BareLayerPass(conn, std::max(1LL, rows / 1000));
  svCloseDB(conn);
  const double bare = BarePass(path, std::max(1LL, rows / 1000));
  std::printf("1,000-row stratified sample, %lld rows: engine %.2f s, bare pass %.2f s, ratio %.2f (bound 1.5)\n", rows,
              sampleSeconds, bare, bare > 0 ? sampleSeconds / bare : -1.0);
  std::printf("1,000-row stratified sample, %lld rows: engine %.2f s, bare pass through the data layer %.2f s, ratio %.2f\n",
              rows, sampleSeconds, layer, layer > 0 ? sampleSeconds / layer : -1.0);
  return 0;
}
