// Benchmark of Convert to Number on a 1,000,000-row table whose column holds numbers written as
// texts ("7919.37", as an export or a CSV import leaves them), in an English and in a German
// session, against sqlite3's typed copy of the same column: INSERT INTO W2 SELECT id,
// round(CAST(t AS REAL), 2) FROM W in one transaction. Each side from opening the file to closing
// it, on a fresh copy of the same file, in paired rounds (tlbench::PairedRounds); the ratio is
// printed beside its bound, 1.5. In the German session no text reads in the session's form, so
// the column's form (a point as the decimal separator) is chosen from its texts first.
//
// For whole-process timings one conversion runs in a process of its own, in the session its
// environment gives (LANG, LC_ALL):
//   bench_convert_number --convert FILE       Convert to Number(18,2) of W.t in FILE
//   bench_convert_number --typed-copy FILE    sqlite3's typed copy of W into W2 in FILE
//   bench_convert_number --make FILE [ROWS]   makes FILE with the table W
#include "BenchSupport.h"

#include "columns/ColumnCommands.h"
#include "data/access/DataAccess.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace tl;
using tlbench::Exec;
using tlbench::Seconds;

namespace {

// The table W (id, t) of `rows` numbers with two decimals written as machine texts.
void MakeTable(const QString& path, long long rows) {
  QFile::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "CREATE TABLE \"W\" (\"id\" INTEGER, \"t\" VARCHAR(20) COLLATE NOCASE)");
  const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                           ") INSERT INTO \"W\" SELECT i, printf('%.2f', (i * 7919 % 1000003) / 100.0) FROM n";
  Exec(db, fill.c_str());
  sqlite3_close(db);
}

// Convert to Number(18,2) of W.t, from opening the file to closing it; -1 when it failed.
double Convert(const QString& path) {
  const auto t0 = std::chrono::steady_clock::now();
  auto conn = svOpenDB(path);
  const bool ok = conn && AdjustColumnCommand(QStringLiteral("W"), QStringLiteral("t"), 12, QStringLiteral("Number|18|2"), conn);
  if (!ok) std::fprintf(stderr, "command failed: %s\n", LastErrorText.toUtf8().constData());
  if (conn) svCloseDB(conn);
  return ok ? Seconds(t0) : -1.0;
}

// sqlite3's typed copy of the column, in one transaction, from opening the file to closing it.
double TypedCopy(const QString& path) {
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  for (const char* sql : {"BEGIN", "CREATE TABLE \"W2\" (\"id\" INTEGER, \"t\" DECIMAL(18,2))",
                          "INSERT INTO \"W2\" SELECT \"id\", round(CAST(\"t\" AS REAL), 2) FROM \"W\"", "COMMIT"})
    Exec(db, sql);
  sqlite3_close(db);
  return Seconds(t0);
}

// The sum of a column, to tell that both sides made the same numbers.
double Total(const QString& path, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* st = nullptr;
  double total = -1;
  const std::string sql = std::string("SELECT total(\"t\") FROM \"") + table + "\"";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    total = sqlite3_column_double(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  if (argc > 2 && std::strcmp(argv[1], "--make") == 0) {
    MakeTable(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoll(argv[3]) : 1000000);
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--convert") == 0) return Convert(QString::fromLocal8Bit(argv[2])) < 0 ? 1 : 0;
  if (argc > 2 && std::strcmp(argv[1], "--typed-copy") == 0) return TypedCopy(QString::fromLocal8Bit(argv[2])) < 0 ? 1 : 0;

  const long long rows = argc > 1 ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  const QString base = tlbench::ScratchDir() + QStringLiteral("/convert-number-base.db");
  MakeTable(base, rows);
  auto fresh = [&](const char* name) {
    const QString path = tlbench::ScratchDir() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".db");
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::copy(base, path);
    return path;
  };
  std::printf("%s rows\n", tlbench::Count(rows).c_str());
  const QLocale saved;
  for (const char* session : {"en_US", "de_DE"}) {
    QLocale::setDefault(QLocale(QLatin1String(session)));
    QString oursPath, barePath;
    const tlbench::Rounds r = tlbench::PairedRounds(
        tlbench::Runs(5), [&] { return Convert(oursPath = fresh("ours")); }, [&] { return TypedCopy(barePath = fresh("bare")); });
    const std::string what = std::string("convert to Number(18,2), ") + session + " session";
    std::printf("%-45s ratio %5.2f (bound 1.5; median of %zu rounds, from %.2f to %.2f); best runs %.2f s, bare %.2f s%s\n",
                what.c_str(), r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare, r.failed ? ", FAILED" : "");
    const double ours = Total(oursPath, "W"), bare = Total(barePath, "W2");
    std::printf("%s: %s (totals %.2f and %.2f)\n", what.c_str(), ours == bare ? "both sides agree" : "the two sides DIFFER", ours,
                bare);
    std::fflush(stdout);
  }
  QLocale::setDefault(saved);
  return 0;
}
