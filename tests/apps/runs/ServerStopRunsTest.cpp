// A macro's statement on a server that completed although a stop signal came while it ran: the
// program run from its command line against the MariaDB test server, held at its first look at
// the statement (its test pause point) while the statement ends on the server and SIGTERM comes.
#include "apps/runs/RunSandbox.h"
#include "support/HeldServerStatement.h"
#include "support/TestEnv.h"

#include <QString>
#include <QStringList>

#include <csignal>

#include <gtest/gtest.h>

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

// The macro's ExecSQL waits on the server for a lock the test holds. The program is held as it
// first looks at the statement (before it asks whether to stop it); meanwhile the lock goes, the
// statement completes on the server, and SIGTERM comes. The look then sees the stop and sends the
// cancel, which finds the statement over: the run says once that the statement completed before
// the cancel could stop it, never "Operation Cancelled"; the macro's next line does not run; the
// program ends with the signal's status, and the row keeps the statement's change.
TEST(ServerStopRun, AnExecSqlThatCompletedBeforeTheStopSaysSo) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  tltest::HeldServerStatement held(connStr, S("stopped_execsql"));
  ASSERT_TRUE(held.IsOpen());
  held.Hold();
  runs::ProgramSandbox run(S("stopsql"));
  run.PauseAt(S(" to run: ") + held.Statement());
  const QString macro = run.WriteMacro({QStringLiteral("tlm.ExecSQL \"%1\"").arg(held.Statement()),
                                        QStringLiteral("tlm.ExecSQL \"UPDATE %1 SET y = 1\"").arg(held.Table())});
  run.Start({S("--quit-after-start"), connStr, macro});
  ASSERT_TRUE(run.WaitForPause(150000)) << run.Finish(1000) << run.output.toStdString();
  EXPECT_EQ(held.Running(), S("1")) << "held elsewhere than at the statement";
  held.Release();
  held.WaitEnded();
  ASSERT_EQ(held.Running(), S("0")) << "the statement did not end on the server";
  run.Signal(SIGTERM);
  run.GoOn();
  const int status = run.Finish(60000);
  EXPECT_EQ(status, 128 + SIGTERM) << run.output.toStdString();
  const QString completed = S("The statement completed before the cancel could stop it; the macro stopped after it, at ");
  EXPECT_EQ(run.output.count(completed), 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(S("Operation Cancelled"))) << run.output.toStdString();
  EXPECT_EQ(held.Value(QStringLiteral("SELECT x FROM %1").arg(held.Table())), S("1"));
  EXPECT_EQ(held.Value(QStringLiteral("SELECT y FROM %1").arg(held.Table())), S("0")) << "the macro's next line ran";
}

}  // namespace
