// What a server's statements cost the program around the server's own time, on the MariaDB test
// server (TL_MARIADB_CONNSTR; skipped without one):
//  - 2,000 statements that do next to nothing on the server (SET @x), one after the other on one
//    connection: as a command runs them (nothing could cancel them), and inside a run of many
//    statements (a macro, a script), where each goes through the path Cancel reaches (a thread of
//    its own, the poll asked while it runs);
//  - the Sort of a table of 200,000 rows (TL_BENCH_SERVER_ROWS sets another count) into its result
//    table, kept as a command keeps it.
// Each is timed three times (once in a smoke run); the best and the median are printed. It
// measures; it does not judge.
//
// One part alone, once, for timing the whole process from outside (two builds paired run by run):
//   bench_server_statements --statements          the 2,000 statements
//   bench_server_statements --statements-in-run   the same inside a run
//   bench_server_statements --make-table NAME     the Sort's table (TL_BENCH_SERVER_ROWS rows), kept
//   bench_server_statements --sort NAME           the Sort of that table with its result table,
//                                                 which is dropped afterwards
//   bench_server_statements --drop NAME           the table dropped

#include "BenchSupport.h"

#include "analysis/reshape/ReshapeCommands.h"
#include "data/access/DataAccess.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace tl;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.empty() || times.front() < 0) {
    std::printf("%-48s FAILED: %s\n", what, qPrintable(LastErrorText));
    return;
  }
  std::printf("%-48s best %.3f s, median %.3f s (%zu runs)\n", what, times.front(), times[times.size() / 2], times.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString server = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (server.isEmpty()) {
    std::printf("server statements: skipped, TL_MARIADB_CONNSTR is not set (scripts/mariadb-test-server.sh start)\n");
    return 0;
  }
  std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), server);
  if (!conn) {
    std::printf("server statements: skipped, the server does not answer: %s\n", qPrintable(LastErrorText));
    return 0;
  }
  const int runs = tlbench::Runs(3);
  const QByteArray sized = qgetenv("TL_BENCH_SERVER_ROWS");
  const long long rows = sized.isEmpty() ? tlbench::Rows(200000) : sized.toLongLong();

  auto statements = [&](bool inRun) {
    std::optional<ado::CancellableRun> run;
    if (inRun) run.emplace(QStringLiteral("Bench"));
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i)
      if (!conn->Execute(QStringLiteral("SET @x = %1").arg(i), nullptr).ok()) return -1.0;
    return SecondsSince(t0);
  };
  const auto MakeTable = [&](const QString& table) {
    (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table), nullptr);
    return conn
        ->Execute(QStringLiteral("CREATE TABLE `%1` ENGINE=InnoDB AS SELECT seq AS ID, CONCAT('Name ', MOD(seq * 7919, 977)) AS "
                                 "Name, MOD(seq * 104729, 100003) / 7.0 AS Amount FROM seq_1_to_%2")
                      .arg(table)
                      .arg(rows),
                  nullptr)
        .ok();
  };
  // The results the sorts kept ("<table>Sorted", "<table>Sorted(2)", ...).
  auto DropResults = [&](const QString& table) {
    std::shared_ptr<ado::Recordset> rs;
    if (!conn->OpenRecordset(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                                            "TABLE_NAME LIKE '%1Sorted%'")
                                 .arg(table),
                             ado::adOpenStatic, ado::adLockReadOnly, ado::adUseServer, rs)
             .ok())
      return;
    QStringList names;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) names << rs->Value(0).ToString();
    (void)rs->Close();
    for (const QString& n : names) (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(n), nullptr);
  };
  const std::vector<Variant> keys{Variant(2), Variant(QStringLiteral("Name")), Variant(QStringLiteral("Amount DESC"))};
  const std::vector<Variant> fields{Variant(3), Variant(QStringLiteral("ID")), Variant(QStringLiteral("Name")),
                                    Variant(QStringLiteral("Amount"))};

  // One part alone, once (see the top).
  const QStringList args = app.arguments();
  if (args.size() >= 2 && args[1].startsWith(QLatin1String("--"))) {
    const QString mode = args[1];
    const QString name = args.size() >= 3 ? args[2] : QString();
    bool ok = false;
    if (mode == QLatin1String("--statements") || mode == QLatin1String("--statements-in-run"))
      ok = statements(mode.endsWith(QLatin1String("run"))) >= 0;
    else if (mode == QLatin1String("--make-table") && !name.isEmpty()) ok = MakeTable(name);
    else if (mode == QLatin1String("--sort") && !name.isEmpty()) {
      ok = SortCommand(name, keys, fields, false, true, conn);
      DropResults(name);
    } else if (mode == QLatin1String("--drop") && !name.isEmpty())
      ok = conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(name), nullptr).ok();
    else {
      std::fprintf(stderr,
                   "usage: bench_server_statements [--statements | --statements-in-run | --make-table NAME | --sort NAME | "
                   "--drop NAME]\n");
      return 2;
    }
    if (!ok) std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), qPrintable(LastErrorText));
    svCloseDB(conn);
    return ok ? 0 : 1;
  }

  for (bool inRun : {false, true}) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(statements(inRun));
    Report(inRun ? "2,000 SET @x on one connection, in a run" : "2,000 SET @x on one connection", times);
  }

  const QString table = QStringLiteral("tlbench%1_sort").arg(QCoreApplication::applicationPid());
  if (!MakeTable(table)) {
    std::printf("sort: the table could not be made\n");
    return 0;
  }
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = SortCommand(table, keys, fields, false, true, conn);
    times.push_back(ok ? SecondsSince(t0) : -1.0);
    DropResults(table);
  }
  Report(qPrintable(QStringLiteral("Sort of %1 rows with its table").arg(rows)), times);
  (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table), nullptr);
  svCloseDB(conn);
  return 0;
}
