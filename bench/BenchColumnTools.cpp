// Benchmark of the column tools on a 1,000,000-row table, each against the bare SQLite work that
// gives the same column on a copy of the same file: the statement adjustments (trim, upper case)
// against the equivalent UPDATE; the adjustments that compute each row's text in the program
// (proper case, keep digits, regular-expression replacement) against the best single statement,
// one UPDATE through an SQL function that computes the same text (registered on the bare
// connection, as an extension of the sqlite3 shell would be); the conversion to Number, from
// opening the file to closing it, against the shell's statements that rebuild the table with its
// values rounded, in the file's own journal mode (the program's log, or another tool's rollback
// journal); rename and remove against the bare ALTER statements. The rewrites and the conversion
// are timed in paired rounds (tlbench::PairedRounds). Memory of a rewrite at two row counts (it
// must not grow with the rows).
#include "BenchSupport.h"

#include "columns/ColumnCommands.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tl;
using tlbench::CStatements;
using tlbench::Exec;
using tlbench::Line;
using tlbench::Ours;
using tlbench::Seconds;

namespace {

// A fresh copy of the big table's file with a text column T that every row adjustment changes
// ("  the NAME of 123 ") and a column N of numbers written as texts ("121.9686").
QString Copy(long long rows, const QString& name) {
  return tlbench::CopyOfBig(rows, name,
                            "ALTER TABLE \"Big\" ADD COLUMN \"T\" VARCHAR(40) COLLATE NOCASE; "
                            "ALTER TABLE \"Big\" ADD COLUMN \"N\" VARCHAR(20) COLLATE NOCASE; "
                            "UPDATE \"Big\" SET \"T\" = '  the NAME of ' || (\"ID\" % 977) || ' ', "
                            "\"N\" = ((\"ID\" % 977) * 1.2345) || ''");
}

// The bare side of a rewrite: one UPDATE of T through an SQL function computing change(old).
double CUpdate(const QString& path, const std::function<QString(const QString&)>& change) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_create_function_v2(
      db, "bench_change", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, const_cast<std::function<QString(const QString&)>*>(&change),
      [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        const auto* f = static_cast<const std::function<QString(const QString&)>*>(sqlite3_user_data(ctx));
        const QString next = (*f)(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                    sqlite3_value_bytes(argv[0])));
        const QByteArray u = next.toUtf8();
        sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      },
      nullptr, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  Exec(db, "UPDATE \"Big\" SET \"T\" = bench_change(\"T\")");
  const double s = Seconds(t0);
  sqlite3_close(db);
  return s;
}

}  // namespace

namespace {

// A plain replacement on a MariaDB table without a key (the MariaDB test server,
// TL_MARIADB_CONNSTR; skipped without one) against the server's own single UPDATE, each on a fresh
// table of the same rows (200,000; TL_BENCH_SERVER_ROWS sets another count), in paired rounds.
void ServerReplaceBench() {
  const char* what = "server replace, table without a key";
  const QString server = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (server.isEmpty()) {
    std::printf("%s: skipped, TL_MARIADB_CONNSTR is not set (scripts/mariadb-test-server.sh start)\n", what);
    return;
  }
  std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), server);
  if (!conn) {
    std::printf("%s: skipped, the server does not answer: %s\n", what, qPrintable(LastErrorText));
    return;
  }
  // Its own size: TL_BENCH_SERVER_ROWS.
  const QByteArray sized = qgetenv("TL_BENCH_SERVER_ROWS");
  const long long rows = sized.isEmpty() ? tlbench::Rows(200000) : sized.toLongLong();
  const QString table = QStringLiteral("tlbench%1_keyless").arg(QCoreApplication::applicationPid());
  auto fresh = [&] {
    (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table));
    return conn
        ->Execute(QStringLiteral("CREATE TABLE `%1` ENGINE=InnoDB AS SELECT seq AS ID, CONCAT('Name ', MOD(seq, 977), ' of Name') AS Name, "
                                 "seq / 7.0 AS Amount FROM seq_1_to_%2")
                      .arg(table)
                      .arg(rows))
        .ok();
  };
  auto timed = [&](const std::function<bool()>& run) {
    if (!fresh()) return -1.0;
    const auto t0 = std::chrono::steady_clock::now();
    return run() ? Seconds(t0) : -1.0;
  };
  const tlbench::Rounds r = tlbench::PairedRounds(
      tlbench::Runs(3),
      [&] {
        return timed([&] { return AdjustColumnCommand(table, QStringLiteral("Name"), 11, QStringLiteral("Name{repl}Nm"), conn); });
      },
      [&] {
        return timed([&] {
          return conn->Execute(QStringLiteral("UPDATE `%1` SET Name = REPLACE(Name, 'Name', 'Nm')").arg(table)).ok();
        });
      });
  std::printf("%s rows\n", tlbench::Count(rows).c_str());
  std::printf("%-45s ratio %5.2f (bound 1.5; median of %zu rounds, from %.2f to %.2f); best runs %.2f s, bare %.2f s%s\n", what,
              r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare, r.failed ? ", FAILED" : "");
  (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table));
  svCloseDB(conn);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tl::KeepMachineNumbers();
  const long long rows = argc > 1 ? std::atoll(argv[1]) : tlbench::Rows(1000000);
  std::vector<Line> lines;
  auto adjust = [&](const char* what, int code, const char* parm, const std::function<double(const QString&)>& bare,
                    double bound) {
    const double ours = Ours(Copy(rows, QStringLiteral("a1")), [&](const auto& conn) {
      return AdjustColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), code, QString::fromUtf8(parm), conn);
    });
    lines.push_back({what, ours, bare(Copy(rows, QStringLiteral("a2"))), bound});
  };
  adjust("trim both ends (one statement)", 2, "", [](const QString& p) {
    return CStatements(p, {"UPDATE \"Big\" SET \"T\" = trim(ifnull(\"T\", ''), ' ')"});
  }, 1.2);
  adjust("upper case (one statement)", 5, "", [](const QString& p) {
    return CStatements(p, {"UPDATE \"Big\" SET \"T\" = upper(ifnull(\"T\", ''))"});
  }, 1.2);
  // Paired rounds of a fresh copy a side: the program's command against the bare work.
  auto paired = [&](const char* what, int code, const char* parm, const std::function<double(const QString&)>& bare,
                    double bound) {
    const tlbench::Rounds r = tlbench::PairedRounds(
        3,
        [&] {
          return Ours(Copy(rows, QStringLiteral("p1")), [&](const auto& conn) {
            return AdjustColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), code,
                                       QString::fromUtf8(parm), conn);
          });
        },
        [&] { return bare(Copy(rows, QStringLiteral("p2"))); });
    std::printf("%-45s ratio %5.2f (bound %.1f; median of %zu rounds, from %.2f to %.2f); best runs %.2f s, bare %.2f s%s\n",
                what, r.median, bound, r.counted, r.low, r.high, r.bestOurs, r.bestBare, r.failed ? ", FAILED" : "");
  };
  // The conversion to Number(18,2) as a user waits for it: from opening the file to closing it
  // (the close's checkpoint included), against the statements the sqlite3 shell would run to
  // rebuild the table, over the C API on a copy of the same file in the journal mode the file has:
  // a DECIMAL(18,2) copy filled by INSERT ... SELECT, the old table dropped, the copy renamed, in
  // one transaction, then the close. A working database keeps the write-ahead log the program
  // gives it; a file another tool made has the rollback journal.
  auto convert = [&](const char* what, const char* mode) {
    auto fresh = [&](const QString& name) {
      const QString path = Copy(rows, name);
      sqlite3* db = nullptr;
      sqlite3_open(path.toUtf8().constData(), &db);
      Exec(db, (std::string("PRAGMA journal_mode=") + mode).c_str());
      sqlite3_close(db);
      return path;
    };
    const tlbench::Rounds r = tlbench::PairedRounds(
        3,
        [&] {
          const QString path = fresh(QStringLiteral("v1"));
          const auto t0 = std::chrono::steady_clock::now();
          auto conn = svOpenDB(path);
          const bool ok = conn && AdjustColumnCommand(QStringLiteral("Big"), QStringLiteral("N"), 12, QStringLiteral("Number|18|2"), conn);
          if (!ok) std::fprintf(stderr, "command failed: %s\n", LastErrorText.toUtf8().constData());
          if (conn) svCloseDB(conn);
          return ok ? Seconds(t0) : -1.0;
        },
        [&] {
          const QString path = fresh(QStringLiteral("v2"));
          const auto t0 = std::chrono::steady_clock::now();
          sqlite3* db = nullptr;
          sqlite3_open(path.toUtf8().constData(), &db);
          for (const char* sql :
               {"BEGIN",
                "CREATE TABLE \"B2\" (\"ID\" INTEGER, \"Name\" VARCHAR(30) COLLATE NOCASE, \"Amount\" CURRENCY, "
                "\"When\" DATETIME, \"Qty\" SMALLINT, \"Flag\" BIT, \"Ratio\" DOUBLE, \"Notes\" LONGTEXT COLLATE NOCASE, "
                "\"T\" VARCHAR(40) COLLATE NOCASE, \"N\" DECIMAL(18,2))",
                "INSERT INTO \"B2\" SELECT \"ID\", \"Name\", \"Amount\", \"When\", \"Qty\", \"Flag\", \"Ratio\", "
                "\"Notes\", \"T\", round(\"N\", 2) FROM \"Big\"",
                "DROP TABLE \"Big\"", "ALTER TABLE \"B2\" RENAME TO \"Big\"", "COMMIT"})
            Exec(db, sql);
          sqlite3_close(db);
          return Seconds(t0);
        });
    std::printf("%-45s ratio %5.2f (bound 1.2; median of %zu rounds, from %.2f to %.2f); best runs %.2f s, bare %.2f s%s\n",
                what, r.median, r.counted, r.low, r.high, r.bestOurs, r.bestBare, r.failed ? ", FAILED" : "");
    std::fflush(stdout);
  };
  convert("convert to Number(18,2), write-ahead log", "WAL");
  convert("convert to Number(18,2), rollback journal", "DELETE");
  paired("proper case (one UPDATE)", 7, "", [](const QString& p) { return CUpdate(p, [](const QString& s) { return AdjustText(7, s); }); },
         1.2);
  paired("keep digits (one UPDATE)", 10, "", [](const QString& p) { return CUpdate(p, [](const QString& s) { return AdjustText(10, s); }); },
         1.2);
  paired("regular-expression replace (one UPDATE)", 11, "\\d+{regexp}#", [](const QString& p) {
    const tlRegExp re(QStringLiteral("\\d+"));
    return CUpdate(p, [&re](const QString& s) { return re.Replace(s, QStringLiteral("#")); });
  }, 1.2);

  const double renameOurs = Ours(Copy(rows, QStringLiteral("r1")), [](const auto& conn) {
    return RenameColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), QStringLiteral("Text"), conn);
  });
  lines.push_back({"rename", renameOurs,
                   CStatements(Copy(rows, QStringLiteral("r2")), {"ALTER TABLE \"Big\" RENAME COLUMN \"T\" TO \"Text\""}), 1.2});
  const double removeOurs = Ours(Copy(rows, QStringLiteral("d1")), [](const auto& conn) {
    return RemoveColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), conn);
  });
  lines.push_back({"remove", removeOurs, CStatements(Copy(rows, QStringLiteral("d2")), {"ALTER TABLE \"Big\" DROP COLUMN \"T\""}), 1.2});

  tlbench::PrintLines(rows, lines, 45);

  // Memory of a rewrite at two row counts.
  std::map<long long, long long> growth;
  for (long long n : {rows / 10, rows}) {
    auto conn = svOpenDB(Copy(n, QStringLiteral("m")));
    const long long before = tlbench::RssKiB();
    (void)AdjustColumnCommand(QStringLiteral("Big"), QStringLiteral("T"), 7, QString(), conn);
    growth[n] = tlbench::RssKiB() - before;
    svCloseDB(conn);
  }
  std::printf("proper-case rewrite memory growth: %lld KiB at %lld rows, %lld KiB at %lld rows\n", growth[rows / 10], rows / 10,
              growth[rows], rows);
  ServerReplaceBench();
  return 0;
}
