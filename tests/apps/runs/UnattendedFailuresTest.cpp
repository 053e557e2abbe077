// Every failure of a scheduled run ends non-zero and says which, where and why; a scheduled run
// needs nothing from its environment and asks nobody.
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

// ---- Every failure of a scheduled run ends non-zero and says which ----

// What the command line names and cannot be done ends the run with its status and its reason on
// the error stream, the same under CI=true and with --quit-after-start: a dialog no dialog has
// (2), a dialog that cannot start (1), test sets with none to run (1), a table the database does
// not have (2). A macro named beside such a fault of the command line does not run.
TEST(UnattendedRuns, EveryFailureOfTheCommandLineEndsNonZeroWithItsReason) {
  struct Case {
    const char* label;
    std::function<QStringList(ProgramRun& run, const QString& db, const QString& macro)> arguments;
    int status;
    QStringList said;  // lines of the error stream hold each
  };
  const std::vector<Case> cases = {
      {"a dialog no dialog has", [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmNoSuch")}; }, 2,
       {Q("Unable to load form: frmNoSuch"), Q("Nothing named on the command line was run.")}},
      {"a dialog no dialog has, with a macro",
       [](ProgramRun&, const QString& db, const QString& macro) { return QStringList{db, Q("frmNoSuch"), macro}; }, 2,
       {Q("Unable to load form: frmNoSuch"), Q("Nothing named on the command line was run.")}},
      {"an aging analysis of a table without dates",
       [](ProgramRun&, const QString& db, const QString&) { return QStringList{db + Q(":Sales"), Q("frmAging")}; }, 1,
       {Q("Sales does not contain any date fields"), Q("frmAging named on the command line could not start")}},
      {"a sort without a table", [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmSort")}; }, 1,
       {Q("frmSort named on the command line could not start: no table was named for it")}},
      {"the test-set manager without a test-set database",
       [](ProgramRun& run, const QString& db, const QString&) {
         tltest::WriteFile(run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets/Broken TestSets.db"), "no database");
         tltest::WriteFile(run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                           "[settings]\nfirstrun=0\nlogging=1\nlasttestsetdb=Broken TestSets.db\n");
         return QStringList{db, Q("frmTestSets")};
       },
       1, {Q("Unable to open the test set database"), Q("frmTestSets named on the command line could not start")}},
      {"test sets named without the tag that runs them",
       [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmTestSets=stock")}; }, 1,
       {Q("No test set was run"), Q("frmTestSets=stock!")}},
      {"the tag that runs test sets, with none ready",
       [](ProgramRun&, const QString& db, const QString&) { return QStringList{db, Q("frmTestSets=stock!")}; }, 1,
       {Q("There are no test sets ready to run")}},
      {"a table the database does not have",
       [](ProgramRun&, const QString& db, const QString& macro) { return QStringList{db + Q(":NoSuchTable"), macro}; }, 2,
       {Q("Table not found: NoSuchTable"), Q("Nothing named on the command line was run.")}},
  };
  for (const Case& c : cases) {
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + (underCi ? " (CI=true)" : " (--quit-after-start)");
      ProgramRun run(Q("failures"));
      const QString db = run.MakeDatabase();
      const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")});
      const UnattendedEnd end = RunUnattended(run, c.arguments(run, DatabaseArgument(db), macro), underCi);
      EXPECT_EQ(end.status, c.status) << label << "\n" << end.errors.toStdString() << run.output.toStdString();
      for (const QString& said : c.said) EXPECT_TRUE(end.errors.contains(said)) << label << ": " << said.toStdString() << "\n" << end.errors.toStdString();
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Made'"), Q("0")) << label;
    }
  }
}

// A member that reports an error, whichever it is, leaves it in tlm.LastError and
// tlm.LastErrorMessage, also one that only said it in a message (the monetary-unit sample of a
// column the table does not have); the unattended run writes each failure once, on a line that
// names the macro's line and the member with its table and column, and ends with 1.
TEST(UnattendedRuns, AMemberThatReportsAnErrorIsNamedWithItsLineAndFailsTheRun) {
  for (const bool underCi : {false, true}) {
    const std::string label = underCi ? "CI=true" : "--quit-after-start";
    ProgramRun run(Q("member"));
    const QString db = run.MakeDatabase(5);
    const QString macro = WriteMacro(
        run.work + Q("/run.tl"),
        {Q("ok = tlm.MUSample(\"Sales\", \"NoSuchColumn\", 100, 1)"),
         Q("If Not ok And tlm.LastError <> 0 And InStr(tlm.LastErrorMessage, \"NoSuchColumn\") > 0 Then tlm.ExecSQL \"CREATE TABLE [Told] ([N] LONG)\""),
         Q("tlm.Gaps \"pagos_inexistentes\", \"Number\""),
         Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
    const UnattendedEnd end = RunUnattended(run, {DatabaseArgument(db), macro}, underCi);
    EXPECT_EQ(end.status, 1) << label << "\n" << end.errors.toStdString();
    const QString sample = Q("run.tl line 2: tlm.MUSample(\"Sales\", \"NoSuchColumn\", 100, 1): Unable to locate the field called NoSuchColumn");
    EXPECT_EQ(end.errors.count(sample), 1) << label << "\n" << end.errors.toStdString();
    EXPECT_EQ(end.errors.count(Q("Unable to locate the field called NoSuchColumn")), 1) << label << "\n" << end.errors.toStdString();
    EXPECT_EQ(end.errors.count(Q("run.tl line 4: tlm.Gaps(\"pagos_inexistentes\", \"Number\"): The table \"pagos_inexistentes\" does "
                                 "not exist in Audit Data.db. (3265)")),
              1)
        << label << "\n" << end.errors.toStdString();
    // The macro read the sample's failure from tlm.LastError, and went on.
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Told', 'After')"), Q("2")) << label << "\n"
                                                                                                     << end.errors.toStdString();
  }
}

// A test set that fails ends the run that named it with 1, and the error stream says which set
// did not complete: a scheduler that runs "frmTestSets=stock!" learns of it.
TEST(ProgramTestSets, ATestSetThatFailsEndsTheRunWithOne) {
  for (const bool underCi : {false, true}) {
    const std::string label = underCi ? "CI=true" : "--quit-after-start";
    ProgramRun run(Q("testsetfails"));
    const QString db = run.work + Q("/Invoices.db");
    ExecOn(db,
           "CREATE TABLE Invoices (InvoiceNo INTEGER, CustomerID INTEGER, \"Invoice Date\" DATETIME, Amount CURRENCY, "
           "Description VARCHAR(100), Paid BIT); INSERT INTO Invoices VALUES (100, 1, '2024-01-02', 10.5, 'a', 0);");
    // The stock sets, with the set every batch runs first broken.
    const QString folder = run.work + Q("/home/Documents/Tallomir For Ruvari/TestSets");
    const QString sets = folder + Q("/Tallomir Stock TestSets.db");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(tltest::BuildPath(Q("programdata/TestSets/Tallomir Stock TestSets.db")), sets));
    QFile::setPermissions(sets, QFile::ReadOwner | QFile::WriteOwner);
    ExecOn(sets, "UPDATE TestSets SET Code = replace(Code, 'sv.StatusUpdate \"Test sets\", \"Starting\"', 'x = 1 / 0') "
                 "WHERE Category = 'Control' AND Name = 'Begin';");
    ASSERT_EQ(ValueOf(sets, "SELECT COUNT(*) FROM TestSets WHERE Code LIKE '%x = 1 / 0%'"), Q("1"));
    const UnattendedEnd end = RunUnattended(run, {db, Q("frmTestSets=stock!")}, underCi);
    EXPECT_EQ(end.status, 1) << label << "\n" << end.errors.toStdString();
    EXPECT_TRUE(end.errors.contains(Q("The test set Begin did not complete"))) << label << "\n" << end.errors.toStdString();
  }
}

// A Cancel is said once, in words: a statement of a macro stopped by a signal says "Operation
// Cancelled" and nothing else (no routine's name, no second time from the run it stopped).
TEST(UnattendedRuns, ACancelIsSaidOnceInWords) {
  for (const bool underCi : {false, true}) {
    const std::string label = underCi ? "CI=true" : "--quit-after-start";
    ProgramRun run(Q("cancelonce"));
    const QString db = run.MakeDatabase(10);
    // Rows without end: the statement that copies them runs on any machine until it is stopped.
    ExecOn(db, "CREATE VIEW Endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS X FROM r;");
    const QString macro = WriteMacro(run.work + Q("/long.tl"), {Q("tlm.ExecSQL \"SELECT X INTO [Big] FROM Endless\""),
                                                                 Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
    QStringList arguments{DatabaseArgument(db), macro};
    if (underCi) run.env.insert(Q("CI"), Q("true"));
    else arguments.prepend(Q("--quit-after-start"));
    StartWithErrorStream(run, arguments);
    ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("SELECT X INTO [Big] FROM Endless")) > 0; }, 120000)) << label;
    ASSERT_EQ(run.program.state(), QProcess::Running) << label;
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << label;
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_EQ(errors.count(Q("Operation Cancelled")), 1) << label << "\n" << errors.toStdString();
    EXPECT_FALSE(errors.contains(Q("svExec")) || errors.contains(Q("Cancelled."))) << label << "\n" << errors.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Big', 'After')"), Q("0")) << label;
  }
}

// A Convert to Number of a macro stopped by a signal says its Cancel once, in its own words ("the
// column is as it was"), not once more as the run's "Operation Cancelled"; the column keeps its
// texts and the macro's later lines do not run.
TEST(UnattendedRuns, AConversionStoppedByASignalSaysItsCancelOnce) {
  ProgramRun run(Q("convertcancel"));
  const QString db = run.work + Q("/w.db");
  // Enough rows that the conversion runs for seconds on any machine.
  ExecOn(db, "CREATE TABLE W (id INTEGER, t VARCHAR(20));"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000) INSERT INTO W SELECT i, i || '.5' FROM n;");
  const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("If Not tlm.AdjustColumn(\"W\", _"), Q("\t\"t\", _"), Q("\t12, _"),
                                                             Q("\t\"Number|12|2|Point\") Then"), Q("\tEndScript"), Q("End If"),
                                                             Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
  StartWithErrorStream(run, {Q("--quit-after-start"), db, macro});
  // The conversion has begun: it reads the table's last row address for its progress.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Select Max([rowid]) From [W]")) > 0; }, 120000))
      << run.TraceLog().right(3000).toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << run.output.toStdString();
  const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
  EXPECT_EQ(errors.count(Q("Cancelled; the column is as it was.")), 1) << errors.toStdString();
  EXPECT_FALSE(errors.contains(Q("Operation Cancelled"))) << errors.toStdString();
  EXPECT_EQ(ValueOf(db, "SELECT typeof(t) || ' ' || count(*) FROM W GROUP BY typeof(t)"), Q("text 3000000"));
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'After'"), Q("0"));
}

// ---- A scheduled run needs nothing from its environment and asks nobody ----

// A run as a scheduler starts it, with no display and no platform given, takes none: a macro of
// six steps that show tables, sort and summarize into a workbook ends with 0, its error stream
// holding the run's own lines and none of the window system's. The workbook is named there and no
// desktop program opens it (an xdg-open that would leave its mark stands first on the PATH). A run
// with a window and no display, or one it cannot reach, says so and ends with 1 instead of the
// window system's abort.
TEST(UnattendedRuns, ARunWithoutADisplayNeedsNoneAndItsErrorStreamHoldsTheRunsOwnLines) {
  for (const bool underCi : {false, true}) {
    ProgramRun run(Q("nodisplay"));
    WithoutDisplay(run);
    run.env.remove(Q("TL_OPEN_WORKBOOKS"));
    const QString opened = run.work + Q("/opened");
    const QString opener = tltest::WriteFile(run.work + Q("/bin/xdg-open"), ("#!/bin/sh\necho \"$@\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    run.env.insert(Q("PATH"), run.work + Q("/bin:") + run.env.value(Q("PATH")));
    QString dbArg = run.MakeDatabase(50);
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    const QString macro = WriteMacro(
        run.work + Q("/six.tl"),
        {Q("tlm.ShowTable \"Sales\""), Q("tlm.CopyTable \"Sales\", \"Copied\""), Q("tlm.ShowTable \"Copied\""),
         Q("tlm.Sort \"Copied\", Array(\"\", \"Amount\"), Array(\"\", \"Region\", \"Amount\")"),
         Q("tlm.Summarize \"Sales\", Array(\"\", \"Region\"), Array(\"\", \"Amount\"), True, True"),
         Q("MsgBox \"six steps done\"")});
    StartWithErrorStream(run, Unattended(run, underCi, {dbArg, macro}));
    const int status = run.Finish(150000);
    const QString errors = ErrorStream(run);
    EXPECT_EQ(status, 0) << RouteName(underCi) << "\n" << errors.toStdString();
    EXPECT_TRUE(errors.contains(Q("six steps done"))) << RouteName(underCi) << "\n" << errors.toStdString();
    for (const char* platform : {"This plugin does not support", "qt.qpa", "could not connect to display", "Fatal signal"})
      EXPECT_FALSE(errors.contains(Q(platform))) << RouteName(underCi) << ": " << platform << "\n" << errors.toStdString();
    EXPECT_EQ(errors.count(Q("Workbook written: <work>/")), 1) << RouteName(underCi) << "\n" << errors.toStdString();
    EXPECT_FALSE(QFile::exists(opened)) << RouteName(underCi) << ": " << tltest::ReadFile(opened).toStdString();
  }
  // A run with a window: no display at all, or one that cannot be reached (no server behind it).
  struct Case {
    const char* label;
    const char* display;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"no display", "", "There is no display to show the program's window on"},
      {"a display nobody serves", ":4093", "The program's window cannot be shown: the window system did not start."},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("nodisplaywindow"));
    WithoutDisplay(run);
    if (*c.display) run.env.insert(Q("DISPLAY"), Q(c.display));
    StartWithErrorStream(run, {run.MakeDatabase()});
    EXPECT_EQ(run.Finish(150000), 1) << c.label << "\n" << run.output.toStdString();
    const QString errors = ErrorStream(run);
    EXPECT_TRUE(errors.contains(Q(c.said))) << c.label << "\n" << errors.toStdString();
    EXPECT_FALSE(errors.contains(Q("Fatal signal"))) << c.label << "\n" << errors.toStdString();
  }
}

// A question in a macro of an unattended run is nobody's to answer: a MsgBox with more than its
// OK button, an InputBox and a dialog the macro opens write their text on the error stream once,
// with the line, stop the macro at that line (On Error Resume Next does not go past them) and end
// the run with 1, by either route.
TEST(UnattendedRuns, AQuestionNobodyAnswersStopsTheMacroAndEndsTheRunWithOne) {
  struct Case {
    const char* label;
    const char* question;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"MsgBox vbYesNo", "r = MsgBox(\"Delete everything?\", vbYesNo)", "MsgBox asks \"Delete everything?\""},
      {"InputBox", "x = InputBox(\"Which region?\", \"Regions\", \"North\")", "InputBox asks \"Which region?\""},
      {"a dialog", "t = tlm.ChooseTable(\"Pick the sales table\")",
       "\"Pick the sales table\" waits for an answer, and nobody answers in an unattended run: the macro stops"},
  };
  for (const Case& c : cases) {
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("question"));
      const QString db = run.MakeDatabase();
      QString dbArg = db;
      dbArg.replace(QLatin1Char(' '), Q("%20"));
      const QString macro = WriteMacro(run.work + Q("/ask.tl"), {Q("On Error Resume Next"), Q("tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\""),
                                                                  Q(c.question), Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")});
      StartWithErrorStream(run, Unattended(run, underCi, {dbArg, macro}));
      EXPECT_EQ(run.Finish(150000), 1) << label << "\n" << run.output.toStdString();
      const QString errors = ErrorStream(run);
      EXPECT_EQ(errors.count(Q(c.said)), 1) << label << "\n" << errors.toStdString();
      EXPECT_EQ(errors.count(Q("nobody answers")), 1) << label << "\n" << errors.toStdString();
      EXPECT_TRUE(errors.contains(Q("Line Number: 4"))) << label << "\n" << errors.toStdString();
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Before'"), Q("1")) << label;
      EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'After'"), Q("0")) << label;
    }
  }
}

// CI=true and --quit-after-start write the same lines: the reason of a failure in words (a macro
// that cannot be read, a server's refusal of a password), and in SQL debug mode a script error's
// text, which opens no debugger for nobody.
TEST(UnattendedRuns, BothRoutesWriteTheSameLines) {
  const QString server = TestServerConnection();
  struct Case {
    const char* label;
    bool needsServer;
    std::function<QStringList(ProgramRun& run)> arguments;
    int status;
    const char* said;
  };
  const QString wrongPassword = QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid());
  auto database = [](ProgramRun& run) { return QString(run.MakeDatabase()).replace(QLatin1Char(' '), Q("%20")); };
  const std::vector<Case> cases = {
      {"a macro that cannot be read", false, [&](ProgramRun& run) { return QStringList{database(run), Q("mm.tl")}; }, 2,
       "The macro file cannot be read: mm.tl"},
      {"a wrong password", true,
       [&](ProgramRun& run) {
         return QStringList{WithField(server, Q("PWD"), wrongPassword), WriteMacro(run.work + Q("/run.tl"), {Q("MsgBox \"ran\"")})};
       },
       2, "Access denied"},
      {"a script error in SQL debug mode", false,
       [&](ProgramRun& run) {
         return QStringList{database(run), WriteMacro(run.work + Q("/run.tl"), {Q("x = 1"), Q("y = x / 0")}), Q("/debug")};
       },
       1, "Division by zero"},
  };
  for (const Case& c : cases) {
    if (c.needsServer && server.isEmpty()) continue;
    QString said[2];
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("routes"));
      StartWithErrorStream(run, Unattended(run, underCi, c.arguments(run)));
      EXPECT_EQ(run.Finish(150000), c.status) << label << "\n" << run.output.toStdString();
      said[underCi] = ErrorStream(run);
      EXPECT_TRUE(said[underCi].contains(Q(c.said))) << label << "\n" << said[underCi].toStdString();
      EXPECT_FALSE(said[underCi].contains(Q("waits for an answer"))) << label << "\n" << said[underCi].toStdString();
    }
    EXPECT_EQ(said[1].toStdString(), said[0].toStdString()) << c.label;
  }
}

// Each failure of an unattended run says where and why in its own words, the same by either route:
// a member's failure names the macro's line and the call, whether the member said it in a message
// (in SQL debug mode too, where a run with a window shows messages in the debugger), left it in
// the last error (a table the database does not have, named with the database) or raised a script
// error, or a tlm.Macro naming a macro that cannot be found; a macro's plain message box is a
// message line, no failure; a question in a macro another macro ran names that macro's file and
// line; a grid cell a script sets on a table opened read-only (the default) says why; a database
// in write-ahead log mode in a folder that cannot be written says that of the folder.
TEST(UnattendedRuns, EachFailureSaysWhereAndWhyInItsOwnWords) {
  struct Case {
    const char* label;
    QStringList macro;  // run.tl ("<work>" for the sandbox's folder)
    QStringList inner;  // inner.tl beside it, when not empty
    QStringList extra;  // on the command line after the macro
    bool unwritableFolder;  // the database lies in a folder the program cannot write to
    int status;
    QStringList said;     // each stands on the error stream once
    QStringList notSaid;  // none of these does
  };
  const QString gapsLine = Q("run.tl line 2: tlm.Gaps(\"Sales\", \"NoSuchColumn\", True, True): NoSuchColumn is not a column of Sales\n");
  const std::vector<Case> cases = {
      {"a member's message", {Q("tlm.Gaps \"Sales\", \"NoSuchColumn\", True, True")}, {}, {}, false, 1, {gapsLine}, {}},
      {"a member's message in SQL debug mode", {Q("tlm.Gaps \"Sales\", \"NoSuchColumn\", True, True")}, {}, {Q("/debug")}, false, 1,
       {gapsLine}, {}},
      {"a table the database does not have",
       {Q("tlm.Gaps \"Saless\", \"Amount\", True, True")},
       {},
       {},
       false,
       1,
       {Q("run.tl line 2: tlm.Gaps(\"Saless\", \"Amount\", True, True): The table \"Saless\" does not exist in Audit Data.db. (3265)\n")},
       {Q("Item cannot be found")}},
      {"a member's script error",
       {Q("x = 1"), Q("tlm.Gaps \"Sales\"")},
       {},
       {},
       false,
       1,
       {Q("Description: run.tl line 3: tlm.Gaps(\"Sales\"): Wrong number of arguments or invalid property assignment")},
       {}},
      {"a macro that cannot be found",
       {Q("tlm.Macro \"Nowhere\"")},
       {},
       {},
       false,
       1,
       {Q("run.tl line 2: tlm.Macro(\"Nowhere\"): The macro cannot be found: Nowhere\n")},
       {}},
      {"a plain message box", {Q("tlm.svMsgBox \"hello\""), Q("MsgBox \"hi\"")}, {}, {}, false, 0, {Q(": hello\n"), Q(": hi\n")},
       {Q("svMsgBox"), Q("line")}},
      {"a question in a macro another macro ran",
       {Q("tlm.Macro \"<work>/inner.tl\""), Q("tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"")},
       {Q("x = 1"), Q("r = MsgBox(\"Go on?\", vbYesNo)")},
       {},
       false,
       1,
       {Q("inner.tl line 3: MsgBox asks \"Go on?\", and nobody answers in an unattended run: the macro stops")},
       {}},
      {"a grid cell of a table opened read-only",
       {Q("tlm.ShowTable \"Sales\""), Q("Set g = tlm.Grid"), Q("g.TextMatrix(1, 1) = \"7.25\"")},
       {},
       {},
       false,
       1,
       {Q("The cell TextMatrix(1, 1) cannot be set: Operation not allowed. Database is open in read-only mode.")},
       {Q("cannot be set to")}},
      {"a database in write-ahead log mode in a folder that cannot be written",
       {Q("tlm.ExecSQL \"CREATE TABLE [Made] ([N] LONG)\"")},
       {},
       {},
       true,
       2,
       {Q("/readonly cannot be written: the database '<work>/readonly/wal.db' keeps a write-ahead log")},
       {Q("Unrecognized database format")}},
  };
  const bool root = ::geteuid() == 0;
  const QString setpriv = QStandardPaths::findExecutable(Q("setpriv"));
  for (const Case& c : cases) {
    for (const bool underCi : {false, true}) {
      const std::string label = std::string(c.label) + " (" + RouteName(underCi) + ")";
      ProgramRun run(Q("ownwords"));
      QString db = DatabaseArgument(run.MakeDatabase(5));
      if (c.unwritableFolder) {
        // Root writes anywhere: the program runs without the capabilities that let it.
        if (root && setpriv.isEmpty()) {
          ADD_FAILURE() << label << ": setpriv (util-linux) is needed to run the program without root's rights";
          continue;
        }
        if (root) run.launcher = {setpriv, Q("--bounding-set=-dac_override,-dac_read_search,-fowner"), Q("--")};
        QDir().mkpath(run.work + Q("/readonly"));
        db = run.work + Q("/readonly/wal.db");
        ExecOn(db, "PRAGMA journal_mode=WAL; CREATE TABLE T (N INTEGER); INSERT INTO T VALUES (1);");
        ASSERT_FALSE(QFile::exists(db + Q("-wal"))) << label;
        QFile::setPermissions(run.work + Q("/readonly"), QFile::ReadOwner | QFile::ExeOwner);
      }
      auto lines = [&run](const QStringList& text) {
        QStringList out;
        for (const QString& line : text) out << QString(line).replace(Q("<work>"), run.work);
        return out;
      };
      const QString macro = WriteMacro(run.work + Q("/run.tl"), lines(c.macro));
      if (!c.inner.isEmpty()) WriteMacro(run.work + Q("/inner.tl"), lines(c.inner));
      const UnattendedEnd end = RunUnattended(run, QStringList{db, macro} + c.extra, underCi);
      QFile::setPermissions(run.work + Q("/readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      const QString errors = QString(end.errors).replace(run.work, Q("<work>"));
      EXPECT_EQ(end.status, c.status) << label << "\n" << errors.toStdString();
      for (const QString& said : c.said) EXPECT_EQ(errors.count(said), 1) << label << ": " << said.toStdString() << "\n" << errors.toStdString();
      for (const QString& notSaid : c.notSaid)
        EXPECT_FALSE(errors.contains(notSaid)) << label << ": " << notSaid.toStdString() << "\n" << errors.toStdString();
      EXPECT_EQ(ValueOf(run.work + Q("/Audit Data.db"), "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('After', 'Made')"), Q("0"))
          << label;
    }
  }
}

// In a run with a window a macro's InputBox shows its input box (its title, prompt and default
// text): what the person types there, and OK, is the macro's answer; Cancel answers "".
TEST(ProgramWindows, AMacrosInputBoxTakesWhatThePersonTypes) {
  struct Case {
    const char* label;
    QStringList keys;  // pressed in the input box after the text typed
    const char* table;  // the table the macro makes with the answer
  };
  const std::vector<Case> cases = {
      {"typed, then OK", {Q("Return")}, "AnswerTyped"},
      {"typed, then Cancel", {Q("Escape")}, "Answer"},
  };
  for (const Case& c : cases) {
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("inputbox"));
    ASSERT_TRUE(server.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(server.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
    const QString db = run.MakeDatabase();
    server.Use(run.env);
    const QString macro = WriteMacro(run.work + Q("/ask.tl"),
                                     {Q("x = InputBox(\"Name of the new table?\", \"New Table Asked\", \"Default\")"),
                                      Q("tlm.ExecSQL \"CREATE TABLE [Answer\" & x & \"] ([N] LONG)\""), Q("tlm.Quit")});
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({dbArg, macro});
    const qint64 pid = run.program.processId();
    QString box;
    ASSERT_TRUE(run.WaitFor([&] { return !(box = server.VisibleWindow(pid, Q("^New Table Asked$"))).isEmpty(); }, 120000))
        << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
    // The keys go to the input box: it is the active window at the press (another window of the
    // program that came up meanwhile is left, and the box activated again).
    auto pressInBox = [&](const QStringList& keys) {
      for (int attempt = 0; attempt < 20; ++attempt) {
        QString active;
        if (server.Xdo({Q("windowactivate"), Q("--sync"), box}) == 0 && server.Xdo({Q("getactivewindow")}, &active) == 0 &&
            active == box)
          return server.Xdo(QStringList{Q("key"), Q("--delay"), Q("50")} + keys) == 0;
        QThread::msleep(250);
      }
      return false;
    };
    // The default text is selected: what is typed replaces it.
    ASSERT_TRUE(pressInBox({Q("T"), Q("y"), Q("p"), Q("e"), Q("d")})) << c.label;
    ASSERT_TRUE(pressInBox(c.keys)) << c.label;
    EXPECT_EQ(run.Finish(120000), 0) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "SELECT group_concat(name) FROM sqlite_master WHERE name LIKE 'Answer%'"), Q(c.table))
        << c.label << "\n" << run.output.toStdString();
  }
}

// Convert to Number in an unattended German run: a column whose every number reads two ways
// ("1.250" is 1250 or 1.25) is not guessed at. The recorded line without a form word is refused
// with the texts named on the error stream, the column kept as it was and the status 1; the line
// that names the form converts the column so, in any session.
TEST(UnattendedRuns, ConvertToNumberOfAColumnThatReadsTwoWaysNeedsTheFormWord) {
  struct Case {
    const char* session;
    const char* parm;
    int status;
    const char* first;  // the first row's value afterwards
  } cases[] = {
      {"de_DE.UTF-8", "Number|12|3", 1, "1.250"},
      {"de_DE.UTF-8", "Number|12|3|Comma", 0, "1250"},
      {"de_DE.UTF-8", "Number|12|3|Point", 0, "1.25"},
      {"en_US.UTF-8", "Number|12|3|Comma", 0, "1250"},
  };
  for (const Case& c : cases) {
    ProgramRun run(Q("undecided"));
    run.env.insert(Q("LANG"), Q(c.session));
    run.env.insert(Q("LC_ALL"), Q(c.session));
    const QString db = run.work + Q("/w.db");
    ExecOn(db, "CREATE TABLE W (id INTEGER, t VARCHAR(20)); INSERT INTO W VALUES (1, '1.250'), (2, '2.500'), (3, '10.125');");
    const QString macro = WriteMacro(run.work + Q("/run.tl"), {Q("If Not tlm.AdjustColumn(\"W\", _"), Q("\t\"t\", _"), Q("\t12, _"),
                                                               QStringLiteral("\t\"%1\") Then").arg(Q(c.parm)), Q("\tEndScript"),
                                                               Q("End If")});
    StartWithErrorStream(run, {Q("--quit-after-start"), db, macro});
    const QString label = QStringLiteral("%1 %2").arg(Q(c.session), Q(c.parm));
    EXPECT_EQ(run.Finish(150000), c.status) << label.toStdString() << "\n" << run.output.toStdString();
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_EQ(ValueOf(db, "SELECT CAST(t AS TEXT) FROM W WHERE id = 1"), Q(c.first)) << label.toStdString();
    if (c.status == 1) {
      EXPECT_TRUE(errors.contains(Q("every number reads two ways (\"1.250\", \"2.500\", \"10.125\")"))) << errors.toStdString();
      EXPECT_TRUE(errors.contains(Q("\"Number|12|3|Comma\""))) << errors.toStdString();
      EXPECT_EQ(ValueOf(db, "SELECT typeof(t) || ' ' || t FROM W WHERE id = 3"), Q("text 10.125"));
    } else {
      EXPECT_EQ(ValueOf(db, "SELECT group_concat(t, ' ') FROM W"),
                Q(QByteArray(c.first) == "1250" ? "1250 2500 10125" : "1.25 2.5 10.125"))
          << label.toStdString() << "\n" << errors.toStdString();
    }
  }
}

}  // namespace
