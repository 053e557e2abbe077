// Nobody is asked in an unattended run, and a signal ends whatever window of a run waits: a
// database that cannot be opened, a dialog that would wait, a run that names nothing to run.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "apps/runs/CommandLineRun.h"
#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/ServerUser.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace {

using namespace cmdruns;

// ---- Nobody is asked in an unattended run; a signal ends whatever window waits ----

// A database named on the command line that cannot be opened ends an unattended run with status 2
// and says why in words on the error stream, without asking for a password: a file that is no
// database, a wrong password, a server database that does not exist, a server that does not
// answer. Nothing else the command line names runs, and no password shows anywhere.
TEST(UnattendedRuns, ADatabaseThatCannotBeOpenedEndsTheRunWithTwoAndItsReason) {
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QString(const QString& work)> database;  // the database part of the command line
    const char* reason;  // what the error stream says on the line after "Could not open the database ..."
  };
  const QString wrongPassword = QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid());
  const std::vector<Case> cases = {
      {"a file that is no database", false,
       [](const QString& work) { return tltest::WriteFile(work + Q("/notes.db"), "plain text, not a database"); },
       "Unrecognized database format"},
      {"a wrong password", true, [&](const QString&) { return WithField(server, Q("PWD"), wrongPassword); }, "Access denied"},
      {"a server database that does not exist", true,
       [&](const QString&) { return WithField(server, Q("DATABASE"), Q("tallomir_testnosuch")); }, "Unknown database"},
      {"a server that does not answer", true,
       [&](const QString&) { return WithField(server, Q("PORT"), QString::number(ClosedPort())); }, "connect"},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + (underCi ? " (CI=true)" : " (--quit-after-start)");
      ProgramRun run(Q("noopen"));
      const QString database = c.database(run.work);
      const QString password = database.section(Q("PWD="), 1).section(QLatin1Char(';'), 0, 0);
      const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
      QStringList arguments{database, macro};
      if (underCi) run.env.insert(Q("CI"), Q("true"));
      else arguments.prepend(Q("--quit-after-start"));
      StartWithErrorStream(run, arguments);
      EXPECT_EQ(run.Finish(150000), 2) << label << "\n" << run.output.toStdString();
      const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
      const qsizetype said = errors.indexOf(Q("Could not open the database "));
      ASSERT_GE(said, 0) << label << "\n" << errors.toStdString();
      const QString line = errors.mid(said).section(QLatin1Char('\n'), 0, 0);
      const QString reason = errors.mid(said).section(QLatin1Char('\n'), 1, 1);
      EXPECT_TRUE(reason.contains(Q(c.reason), Qt::CaseInsensitive)) << label << "\n" << errors.toStdString();
      // In words: no routine's name, no driver's prefix before the reason.
      EXPECT_FALSE(reason.contains(Q("svOpenDB")) || reason.startsWith(QLatin1Char('['))) << label << "\n" << reason.toStdString();
      EXPECT_TRUE(errors.contains(Q("Nothing named on the command line was run."))) << label << "\n" << errors.toStdString();
      EXPECT_FALSE((run.output + errors).contains(Q("the macro ran"))) << label;
      EXPECT_FALSE(errors.contains(Q("Password Required"))) << label << "\n" << errors.toStdString();
      if (!password.isEmpty()) {
        for (const QString& where : {run.output, errors, run.TraceLog()})
          EXPECT_FALSE(where.contains(password)) << label << ": the password shows\n" << where.toStdString();
        EXPECT_TRUE(line.contains(Q("PWD=***"))) << label << "\n" << line.toStdString();
      }
    }
  }
}

// In a run with a window a database named on the command line that cannot be opened is told in a
// box, the macro named with it does not run, and the program, closed by the person, ends with 2.
TEST(ProgramWindows, ADatabaseThatCannotBeOpenedIsToldAndTheRunEndsWithTwo) {
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QString(const QString& work)> database;
  };
  const std::vector<Case> cases = {
      {"a file that is no database", false,
       [](const QString& work) { return tltest::WriteFile(work + Q("/notes.db"), "plain text, not a database"); }},
      {"a server database that does not exist", true,
       [&](const QString&) { return WithField(server, Q("DATABASE"), Q("tallomir_testnosuch")); }},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    ProgramRun run(Q("noopenwindow"));
    display.Use(run.env);
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    run.Start({c.database(run.work), macro});
    const qint64 pid = run.program.processId();
    ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Msgbox: Could not open the database ")) > 0; }, 120000))
        << c.label << "\n" << run.output.toStdString();
    // The person closes the box, then the main window (both carry the program's title).
    int status = -1;
    for (int i = 0; i < 60 && status < 0; ++i) {
      display.Close(pid, Q("SQL Edition"));
      status = run.Finish(1000);
    }
    EXPECT_EQ(status, 2) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(run.TraceLines(Q("the macro ran")), 0) << c.label;
  }
}

// A dialog that would wait for a person in an unattended run (here one the command line names) is
// said on the error stream and cancelled; the run ends with status 1 instead of waiting.
TEST(UnattendedRuns, ADialogThatWouldWaitIsAnErrorAndTheRunEnds) {
  for (const bool underCi : {false, true}) {
    ProgramRun run(Q("nodialog"));
    QString dbArg = run.MakeDatabase();
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    QStringList arguments{dbArg, Q("frmMacros")};
    if (underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    StartWithErrorStream(run, arguments);
    EXPECT_EQ(run.Finish(150000), 1) << (underCi ? "CI=true" : "--quit-after-start") << "\n" << run.output.toStdString();
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_TRUE(errors.contains(Q("nobody answers in an unattended run"))) << errors.toStdString();
  }
}

// An unattended run whose command line names only a database (or nothing) ends once it has
// started, the database opened and closed whole, instead of leaving its window to nobody.
TEST(UnattendedRuns, ARunThatNamesNothingToRunEndsOnceStarted) {
  for (const bool underCi : {false, true}) {
    for (const bool withDatabase : {true, false}) {
      ProgramRun run(Q("nothingtorun"));
      QStringList arguments;
      QString db;
      if (withDatabase) {
        db = run.MakeDatabase(3);
        arguments << QString(db).replace(QLatin1Char(' '), Q("%20"));
      }
      if (underCi) run.env.insert(Q("CI"), Q("true"));
      else arguments.prepend(Q("--quit-after-start"));
      const std::string label = std::string(underCi ? "CI=true" : "--quit-after-start") + (withDatabase ? ", a database" : ", nothing");
      StartWithErrorStream(run, arguments);
      EXPECT_EQ(run.Finish(150000), 0) << label << "\n" << run.output.toStdString();
      if (!withDatabase) continue;
      EXPECT_GT(run.TraceLines(Q("Opening database ")), 0) << label;
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Sales"), Q("3")) << label;
    }
  }
}

// One SIGTERM ends a run with a window while a modal window of the start-up's run waits for a
// person: the password prompt of a server database named on the command line, and a dialog the
// command line names. Nothing the command line names runs after it.
TEST(ProgramSignals, OneSigtermEndsTheStartUpWhateverDialogWaits) {
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QStringList(ProgramRun& run, const QString& macro)> arguments;
    const char* waiting;  // the trace line that says the window is up
  };
  const QString wrongPassword = QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid());
  const std::vector<Case> cases = {
      {"the password prompt", true,
       [&](ProgramRun&, const QString& macro) { return QStringList{WithField(server, Q("PWD"), wrongPassword), macro}; },
       "Password prompt: A password is required for "},
      {"a dialog named on the command line", false,
       [](ProgramRun& run, const QString&) {
         QString dbArg = run.MakeDatabase();
         return QStringList{dbArg.replace(QLatin1Char(' '), Q("%20")), Q("frmMacros")};
       },
       "frmMain: Showing Form Modaly"},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    ProgramRun run(Q("sigtermprompt"));
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"the macro ran\"")});
    run.Start(c.arguments(run, macro));
    ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q(c.waiting)) > 0; }, 120000)) << c.label << "\n"
                                                                                        << run.output.toStdString();
    ASSERT_EQ(run.program.state(), QProcess::Running) << c.label << "\n" << run.output.toStdString();
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << c.label << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(Q("the macro ran"))) << c.label;
    EXPECT_FALSE(run.TraceLog().contains(wrongPassword)) << c.label;
  }
}

}  // namespace
