/*
 * Makes the databases the benchmarks run on, times work through the program's data layer and
 * through plain SQLite, and turns pairs of times into ratios. Files sit in one scratch folder
 * under names that hold the row count, so BigDatabase builds a size once and CopyOfBig hands out
 * copies. CStatements and Ours start the clock after opening and stop it before closing, which
 * keeps the sides comparable. PairedRounds takes such timers and reads a negative time as a
 * failure.
 */
#include "BenchSupport.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace tlbench {

QString ScratchDir() {
  static std::unique_ptr<QTemporaryDir> dir;
  if (!dir) dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tallomir-bench-XXXXXX"));
  return dir->path();
}

bool Smoke() {
  // Read once, at the first call, so a later change to the environment has no effect. Unset, empty
  // and exactly "0" mean a full run; other text, even "no", means smoke.
  static const bool smoke = [] {
    const char* v = std::getenv("TL_BENCH_SMOKE");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return smoke;
}

// In a smoke run Rows(1000000) gives max(1000, 10000) = 10000 and Rows(2000, 40) gives max(40, 20)
// = 40. The inner min keeps a small count from growing: Rows(500) stays 500.
long long Rows(long long full, long long least) { return Smoke() ? std::max(std::min(full, least), full / 100) : full; }

int Runs(int full) { return Smoke() ? std::min(full, 1) : full; }

std::string Count(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Works from the right, so a comma put in does not shift the places still to come: "1234567"
  // becomes "1234,567", then "1,234,567".
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), 1, ',');
  return n < 0 ? "-" + digits : digits;
}

QString BigDatabase(long long rows) {
  const QString path = ScratchDir() + QStringLiteral("/big-%1.db").arg(rows);
  if (QFileInfo::exists(path)) return path;
  if (tl::ado::CreateSqliteDatabase(path)) return QString();
  auto conn = tl::ado::Connection::Create();
  if (conn->Open(path)) return QString();
  const QString create = QStringLiteral(
      "CREATE TABLE [Big] ([ID] LONG, [Name] TEXT(30), [Amount] CURRENCY, [When] DATETIME, [Qty] SHORT, "
      "[Flag] YESNO, [Ratio] DOUBLE, [Notes] MEMO)");
  long long n = 0;
  if (conn->Execute(create, &n)) return QString();
  // Generated in SQL itself so that building ten million rows takes seconds, not minutes.
  auto* db = tl::ado::SqliteHandle(*conn);
  // The values follow from i alone, so a row count gives the same table on each build. 7919 shares
  // no factor with 100000, so Amount meets each value from 0.00 to 999.99 once in 100,000 rows;
  // row 7 gets 55433 / 100.0 = 554.33.
  const QByteArray fill = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
      "INSERT INTO \"Big\" SELECT i, 'Name ' || (i % 977), ((i * 7919) % 100000) / 100.0, 43831 + (i % 1096), "
      "i % 300, CASE WHEN i % 3 = 0 THEN -1 ELSE 0 END, (i % 1000) / 7.0, 'Note ' || (i % 13) FROM n")
                              .arg(rows)
                              .toUtf8();
  if (sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return QString();
  conn->Close();
  return path;
}

namespace {
// The name must include its colon: atoll skips the blanks after it and stops at the unit. The
// result is -1 when the file cannot be opened or has no such line.
long long StatusField(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long long value = -1;
  const size_t len = std::strlen(name);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, len) == 0) {
      value = std::atoll(line + len);
      break;
    }
  }
  std::fclose(f);
  return value;
}
}  // namespace

long long RssKiB() { return StatusField("VmRSS:"); }
long long PeakRssKiB() { return StatusField("VmHWM:"); }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "");
    sqlite3_free(err);
  }
}

QString CopyOfBig(long long rows, const QString& name, const char* setup) {
  static std::map<long long, QString> prepared;
  // Keyed by row count alone: setup runs at the first call for a count, on the file BigDatabase
  // returns, so callers sharing a count must pass the same setup.
  if (!prepared.count(rows)) {
    const QString base = BigDatabase(rows);
    sqlite3* db = nullptr;
    sqlite3_open(base.toUtf8().constData(), &db);
    Exec(db, setup);
    sqlite3_close(db);
    prepared[rows] = base;
  }
  const QString path = ScratchDir() + QLatin1Char('/') + name + QStringLiteral("-%1.db").arg(rows);
  // QFile::copy does not overwrite, so an earlier copy has to go first.
  QFile::remove(path);
  QFile::copy(prepared[rows], path);
  return path;
}

double CStatements(const QString& path, const std::vector<const char*>& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const auto t0 = std::chrono::steady_clock::now();
  for (const char* s : sql) Exec(db, s);
  const double s = Seconds(t0);
  sqlite3_close(db);
  return s;
}

double Ours(const QString& path, const std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>& run) {
  auto conn = tl::svOpenDB(path);
  if (!conn) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = run(conn);
  const double s = Seconds(t0);
  if (!ok) std::fprintf(stderr, "command failed: %s\n", tl::LastErrorText.toUtf8().constData());
  tl::svCloseDB(conn);
  return ok ? s : -1;
}

Rounds PairedRounds(int runs, const std::function<double()>& ours, const std::function<double()>& bare) {
  runs = Runs(runs);
  Rounds out;
  std::vector<double> ratios;
  for (int r = 0; r < runs; ++r) {
    double b = -1;
    if (r % 2 == 1) b = bare();
    const double o = ours();
    if (r % 2 == 0) b = bare();
    if (o < 0 || b <= 0) out.failed = true;
    // A round gives a ratio only when both sides have a time; a bare time of 0 cannot divide.
    if (o >= 0 && b > 0) ratios.push_back(o / b);
    if (o >= 0 && (out.bestOurs < 0 || o < out.bestOurs)) out.bestOurs = o;
    if (b > 0 && (out.bestBare < 0 || b < out.bestBare)) out.bestBare = b;
  }
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  out.counted = n;
  if (n > 0) {
    // Sorted ratios 0.9, 1.1, 1.4 give 1.1; 0.9, 1.0, 1.2, 1.4 give (1.0 + 1.2) / 2 = 1.1. With no
    // ratios the three figures stay 0.
    out.median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    out.low = ratios.front();
    out.high = ratios.back();
  }
  return out;
}

bool Agree(const QString& path, const char* what, const std::string& oursQuery, const std::string& bareQuery) {
  sqlite3* db = nullptr;
  // Stays -1 where a query could not run, which then counts as a difference.
  long long only[2] = {-1, -1};
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    const std::string sides[2][2] = {{oursQuery, bareQuery}, {bareQuery, oursQuery}};
    for (int i = 0; i < 2; ++i) {
      // Each query is used on both sides of EXCEPT, so neither may end in ORDER BY or a semicolon.
      const std::string sql = "SELECT COUNT(*) FROM (" + sides[i][0] + " EXCEPT " + sides[i][1] + ")";
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        only[i] = sqlite3_column_int64(st, 0);
      else
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(db);
  const bool agree = only[0] == 0 && only[1] == 0;
  if (agree)
    std::printf("%s: both sides agree\n", what);
  else
    std::printf("%s: the two sides DIFFER (%lld rows only the program's, %lld only the bare side's)\n", what, only[0],
                only[1]);
  return agree;
}

void PrintLines(long long rows, const std::vector<Line>& lines, int width) {
  std::printf("%lld rows\n", rows);
  for (const Line& l : lines)
    std::printf("%-*s %8.2f s, bare %8.2f s, ratio %5.2f (bound %.1f)\n", width, l.what.c_str(), l.ours, l.bare,
                l.bare > 0 ? l.ours / l.bare : 0.0, l.bound);
}

}  // namespace tlbench

