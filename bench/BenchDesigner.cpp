// Benchmark of the table designer's create and fill: a 1,000,000-row table of four generated
// columns (number sequence, random number, random date, fixed text), generation script included,
// against a bare prepared INSERT of the same values in one transaction over SQLite's C API, into
// the same table on a fresh file with the same journal settings. Prints the ratio (bound 2) and
// the peak memory after a run of a fifth of the rows and after the full run (it must stay flat).
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "designer/DataGen.h"
#include "designer/TableGeneration.h"
#include "shared/Log.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace tl;
using namespace tl::designer;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TableDefGrid Definition(long long rows) {
  TableDefGrid g;
  g.AddRootRow(1, QStringLiteral("Bench.TableDef"));
  g.AddTableRow(2, QStringLiteral("Gen"), QString::number(rows));
  g.AddColumnRow(3, QStringLiteral("Seq"), QStringLiteral("Integer"), QString(), QStringLiteral("NumberSequence([From=1],[Increment=1])"));
  g.AddColumnRow(4, QStringLiteral("Num"), QStringLiteral("Integer"), QString(), QStringLiteral("RandomNumber([From=1],[UpTo=100000])"));
  g.AddColumnRow(5, QStringLiteral("Day"), QStringLiteral("Character(10)"), QString(),
                 QStringLiteral("RandomDate([FromDate=2020-01-01],[ToDate=2024-12-31])"));
  g.AddColumnRow(6, QStringLiteral("Txt"), QStringLiteral("Character(20)"), QString(), QStringLiteral("FixedValue([Text=Fixed text])"));
  return g;
}

// Our run on a fresh working database; the seconds, and the table's CREATE statement as stored.
double Ours(long long rows, QString* createSql) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/ours-%1.db").arg(rows);
  QFile::remove(path);
  ado::CreateSqliteDatabase(path);
  auto conn = svOpenDB(path);
  const auto t0 = std::chrono::steady_clock::now();
  const GenerationOutcome out = GenerateTables(Definition(rows), conn, QStringLiteral("/bench/Bench.TableDef"), {});
  const double s = Seconds(t0);
  if (out.rowsInserted != rows) std::fprintf(stderr, "designer: %lld rows of %lld\n", out.rowsInserted, rows);
  if (createSql) {
    sqlite3* db = ado::SqliteHandle(*conn);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'Gen'", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) *createSql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  svCloseDB(conn);
  QFile::remove(out.scriptPath);
  return s;
}

// The same values through one prepared INSERT in one transaction.
double Bare(long long rows, const QString& createSql) {
  const QString path = tlbench::ScratchDir() + QStringLiteral("/bare-%1.db").arg(rows);
  QFile::remove(path);
  ado::CreateSqliteDatabase(path);  // the same file settings as a working database
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, ado::kWorkingDatabasePragmas, nullptr, nullptr, nullptr);
  sqlite3_exec(db, createSql.toUtf8().constData(), nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"Gen\" (\"Seq\",\"Num\",\"Day\",\"Txt\") VALUES (?,?,?,?)", -1, &ins, nullptr);
  DGRandom random;
  const qint64 first = QDate(2020, 1, 1).toJulianDay(), span = QDate(2024, 12, 31).toJulianDay() - first;
  for (long long i = 1; i <= rows; ++i) {
    const int num = random.RandomWhole(1, 100000);
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(first + random.RandomWhole(0, static_cast<double>(span))).getDate(&y, &m, &d);
    char day[11];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, m, d);
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_int64(ins, 2, num);
    sqlite3_bind_text(ins, 3, day, 10, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, "Fixed text", -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double s = Seconds(t0);
  sqlite3_close(db);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  RecordingMessageSink quiet;
  SetMessageSink(&quiet);
  const long long rows = argc > 1 ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  QString createSql;
  (void)Ours(rows / 5, nullptr);
  const long long peakSmall = tlbench::PeakRssKiB();
  const double ours = Ours(rows, &createSql);
  const long long peakFull = tlbench::PeakRssKiB();
  const double bare = Bare(rows, createSql);
  std::printf("create and fill %lld generated rows (script included): %.2f s; bare prepared INSERT: %.2f s; ratio %.2f (bound 2)\n", rows,
              ours, bare, bare > 0 ? ours / bare : 0.0);
  std::printf("peak memory after %lld rows: %lld KiB; after %lld rows: %lld KiB\n", rows / 5, peakSmall, rows, peakFull);
  return 0;
}
