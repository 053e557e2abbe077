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
  for (bool inRun : {false, true}) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(statements(inRun));
    Report(inRun ? "2,000 SET @x on one connection, in a run" : "2,000 SET @x on one connection", times);
  }

  const QString table = QStringLiteral("tlbench%1_sort").arg(QCoreApplication::applicationPid());
  (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table), nullptr);
  if (!conn->Execute(QStringLiteral("CREATE TABLE `%1` ENGINE=InnoDB AS SELECT seq AS ID, CONCAT('Name ', MOD(seq * 7919, 977)) AS "
                                    "Name, MOD(seq * 104729, 100003) / 7.0 AS Amount FROM seq_1_to_%2")
                         .arg(table)
                         .arg(rows),
                     nullptr)
           .ok()) {
    std::printf("sort: the table could not be made\n");
    return 0;
  }
  // The results the sorts kept ("<table>Sorted", "<table>Sorted(2)", ...).
  auto DropResults = [&] {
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
  std::vector<Variant> keys{Variant(2), Variant(QStringLiteral("Name")), Variant(QStringLiteral("Amount DESC"))};
  std::vector<Variant> fields{Variant(3), Variant(QStringLiteral("ID")), Variant(QStringLiteral("Name")), Variant(QStringLiteral("Amount"))};
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = SortCommand(table, keys, fields, false, true, conn);
    times.push_back(ok ? SecondsSince(t0) : -1.0);
    DropResults();
  }
  Report(qPrintable(QStringLiteral("Sort of %1 rows with its table").arg(rows)), times);
  (void)conn->Execute(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table), nullptr);
  svCloseDB(conn);
  return 0;
}
