// The main program's windows pressed through the window system (Xvfb, openbox, xdotool): the main
// window's close box, alone or during a long command, Alt+F4 on an analysis dialog whose command
// runs, and a display connection that breaks.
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

// Closing the main window with its close box ends the program at once, whatever other window is
// still on the screen (the test-set start page, a status window a macro left showing).
TEST(ProgramWindows, ClosingTheMainWindowEndsTheProgramWhateverWindowStays) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("lastwindow"));
  const QString db = run.MakeDatabase();
  server.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/status.tl"), {Q("tlm.StatusUpdate \"Processing...\", \"left showing\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, Q("frmTestSetMain=stock"), macro});
  const qint64 pid = run.program.processId();
  auto shown = [&](const char* title) {
    return server.Windows(pid).filter(Q(title)).size() > 0;
  };
  ASSERT_TRUE(run.WaitFor([&] { return shown("SQL Edition") && shown("Test Sets") && shown("Processing..."); }, 120000))
      << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
  // The start-up is over: its last step shows the main window once more after the form and the
  // macro did (each notes "Showing frmMain" in the trace log), and runs no window's input before
  // the event loop takes over.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 3; }, 120000))
      << run.TraceLog().toStdString();
  ProgramClock clock(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(server, run, clock)) << server.WindowIds(pid).join(Q(" | ")).toStdString();
  const int status = run.Finish(60000, &clock);
  EXPECT_EQ(status, 0) << run.output.toStdString();
  // The main window's own end (its tabs, its database, the web engine's processes) and the status
  // window's; no wait besides. A window left open would keep the program until the bound of
  // Finish; the room up to 30 s is for the end of the web engine's processes on a loaded machine,
  // which the clock does not leave out (it leaves out only the main thread's wait for a processor).
  EXPECT_LT(clock.elapsed(), 30000) << run.output.toStdString();
}

// Closing the main window with its close box while the run the command line named is in a long
// command stops the command as Cancel does and ends the program: one press, the status of a
// cancelled run, the tables whole, nothing of the command left and the run's later lines not run.
// The command is a statement of an SQL script (stopped by the statement's poll, which holds the
// close back) or an export a macro called (stopped in the export's own loop over the rows, which
// lets the close through to the main window): each stops on the one route a Cancel takes.
TEST(ProgramWindows, OneCloseOfTheMainWindowDuringALongCommandOfTheRunEndsTheProgram) {
  struct Case {
    const char* label;
    const char* file;  // the script or macro, in the sandbox
    QByteArray text;
  };
  // Rows without end (a recursive view): the statement that copies them, and the export that
  // writes them, run on any machine until they are stopped.
  const std::vector<Case> cases = {
      {"a statement of an SQL script", "long.tlSQL",
       "sql\r\nCREATE TABLE [Before] ([N] INTEGER)\r\nendsql\r\n"
       "sql\r\nSELECT X INTO [Big] FROM Endless\r\nendsql\r\n"
       "sql\r\nCREATE TABLE [After] ([N] INTEGER)\r\nendsql\r\n"},
      {"an export a macro called", "long.tl",
       "' ----- Tallomir Macro\r\ntlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\"\r\n"
       "ok = tlm.ExportTable(\"Endless\", \"Endless.csv\", \"%1/out/\", \"Text\")\r\n"
       "tlm.ExecSQL \"CREATE TABLE [After] ([N] LONG)\"\r\n"},
  };
  for (const Case& c : cases) {
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("closerun"));
    const QString db = run.MakeDatabase(1000);
    ExecOn(db, "CREATE VIEW Endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS X FROM r;");
    server.Use(run.env);
    QDir().mkpath(run.work + Q("/out"));
    const QString file =
        tltest::WriteFile(run.work + QLatin1Char('/') + Q(c.file), QString::fromUtf8(c.text).replace(Q("%1"), run.work).toUtf8());
    QString dbArg = db;
    dbArg.replace(QLatin1Char(' '), Q("%20"));
    run.Start({dbArg, file});
    const qint64 pid = run.program.processId();
    // Inside the command, which never ends by itself: the table before it is there, and the
    // command has run long enough to show the status window with its Cancel.
    ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Before]") == Q("0"); }, 120000))
        << c.label << "\n" << run.output.toStdString();
    auto shown = [&](const char* title) { return server.Windows(pid).filter(Q(title)).size() > 0; };
    ASSERT_TRUE(run.WaitFor([&] { return shown("Audit Data") && shown("Processing..."); }, 120000))
        << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
    ASSERT_TRUE(server.Close(pid, Q("Audit Data"))) << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString();
    ProgramClock clock(pid);
    clock.start();
    const int status = run.Finish(60000, &clock);
    EXPECT_EQ(status, 1) << c.label << "\n" << server.Windows(pid).join(Q(" | ")).toStdString() << "\n" << run.output.toStdString();
    // A second for the command to stop, the rest for closing the windows and the database.
    EXPECT_LT(clock.elapsed(), 5000) << c.label << "\n" << run.output.toStdString();
    EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok")) << c.label;
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Sales"), Q("1000")) << c.label;
    EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('Big', 'After')"), Q("0")) << c.label;
    EXPECT_EQ(QDir(run.work + Q("/out")).entryList(QDir::Files | QDir::Hidden).join(Q(", ")).toStdString(), "") << c.label;
  }
}

// Alt+F4 on an analysis dialog whose command runs is the dialog's Cancel, pressed as a person
// presses it under a window manager: the fuzzy search of Duplicate Item Analysis stops within a
// second, the dialog stays on the screen, nothing is written, and the program goes on.
TEST(ProgramWindows, AltF4OnAnAnalysisDialogWhoseCommandRunsIsItsCancel) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("altf4"));
  ASSERT_TRUE(server.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(server.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  // 200,000 claim numbers of ten random hex digits: a fuzzy search of them runs for minutes (three
  // on the sanitized build with a processor to itself), far past the press.
  const QString db = run.work + Q("/Claims.db");
  ExecOn(db, "CREATE TABLE Claims (Claim TEXT, Amount REAL); "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
             "INSERT INTO Claims SELECT lower(hex(randomblob(5))), i FROM n;");
  server.Use(run.env);
  run.Start({db + Q(":Claims"), Q("frmDuplicates")});
  const qint64 pid = run.program.processId();
  QString dialog;
  ASSERT_TRUE(run.WaitFor([&] { return !(dialog = server.VisibleWindow(pid, Q("Duplicate Item Analysis"))).isEmpty(); }, 120000))
      << run.output.toStdString();
  // The choices, by keyboard on the dialog while it has the focus: the first column's list (it has
  // the focus) to Claim, thirteen Tabs on to "Levenshtein Distance Fuzzy Matching" and Space, then
  // Finished.
  QStringList keys{Q("Down")};
  for (int i = 0; i < 13; ++i) keys << Q("Tab");
  keys << Q("space") << Q("alt+f");
  ASSERT_TRUE(server.PressOn(dialog, keys.join(QLatin1Char(' '))));
  // The search reads the claims with the status window and its Cancel on the screen.
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("svOpenRs(Select [Claim] From [Claims]")) > 0; }, 120000))
      << run.TraceLog().right(3000).toStdString();
  QString status;
  ASSERT_TRUE(run.WaitFor([&] { return !(status = server.VisibleWindow(pid, Q("Processing"))).isEmpty(); }, 60000))
      << server.Windows(pid).join(Q(" | ")).toStdString();
  // The person brings the dialog to the front and presses Alt+F4 there: on the dialog, with the
  // status window mapped, both checked at the press. The status window takes the focus when the
  // window manager maps it, after the dialog was brought to the front, and the window manager
  // gives a key it binds to the window it focused last: a press while the status window's map
  // was still queued closed that window instead of the dialog.
  ASSERT_EQ(run.TraceLines(Q("svCloseRS(Select [Claim] From [Claims])")), 0) << "the search ended before the press";
  ASSERT_TRUE(server.PressOn(dialog, Q("alt+F4"), status)) << server.Windows(pid).join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  clock.start();
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("svCloseRS(Select [Claim] From [Claims])")) > 0; }, 60000))
      << run.TraceLog().right(3000).toStdString();
  clock.Sample();
  // A second for the search to stop, the rest for the window manager and xdotool, which share
  // the machine with the other tests.
  EXPECT_LT(clock.elapsed(), 5000) << "the search stopped that long after Alt+F4";
  EXPECT_EQ(run.TraceLines(Q("frmDuplicates: closed while its command runs: Cancel")), 1);
  EXPECT_EQ(run.TraceLines(Q("frmStatus: Cancel")), 0) << "Alt+F4 went to the status window";
  // The program says so in a box of its own title, over the dialog, which is still there.
  QString told;
  ASSERT_TRUE(run.WaitFor([&] { return !(told = server.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$"))).isEmpty(); }, 60000))
      << server.Windows(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(server.VisibleWindow(pid, Q("Duplicate Item Analysis")), dialog);
  EXPECT_EQ(run.TraceLines(Q("frmMain: Showing results table")), 0) << "the dialog was closed under its command";
  // The box's OK, then the dialog (handed back) is left with Escape; the program goes on.
  ASSERT_TRUE(server.PressOn(told, Q("Return")));
  ASSERT_TRUE(run.WaitFor([&] { return server.VisibleWindow(pid, Q("^Tallomir For Ruvari/SQL Edition$")).isEmpty(); }, 60000));
  ASSERT_TRUE(server.PressOn(dialog, Q("Escape")));
  ASSERT_TRUE(run.WaitFor([&] { return run.TraceLines(Q("frmMain: Showing results table")) > 0; }, 60000))
      << server.Windows(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.program.state(), QProcess::Running);
  // Nothing written: no table besides the claims (no result, no work table), no workbook.
  EXPECT_EQ(ValueOf(db, "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'Tallomir%'")
                .toStdString(),
            "Claims");
  EXPECT_EQ(ValueOf(db, "SELECT COUNT(*) FROM Claims"), Q("200000"));
  QStringList workbooks;
  QDirIterator found(run.work + Q("/home"), {Q("*.xlsx")}, QDir::Files, QDirIterator::Subdirectories);
  while (found.hasNext()) workbooks << found.next();
  EXPECT_TRUE(workbooks.isEmpty()) << workbooks.join(Q(", ")).toStdString();
  ProgramClock closing(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(server, run, closing)) << server.WindowIds(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.Finish(60000), 0) << server.WindowIds(pid).join(Q(" | ")).toStdString() << "\n"
                                  << run.TraceLog().right(4000).toStdString();
}

// When the connection to the display breaks, the window system's library ends the process with
// exit() from inside the event loop. The program then ends without a crash on the way out: no
// destructor writes the recent lists or the settings through objects already gone.
TEST(ProgramDisplay, ABrokenDisplayConnectionEndsTheProgramWithoutACrash) {
  XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";

  ProgramRun run(Q("display"));
  const QString db = run.MakeDatabase();
  server.Use(run.env);
  const QString macro = WriteMacro(run.work + Q("/up.tl"), {Q("tlm.ExecSQL \"CREATE TABLE [Up] ([N] LONG)\"")});
  QString dbArg = db;
  dbArg.replace(QLatin1Char(' '), Q("%20"));
  run.Start({dbArg, macro});
  ASSERT_TRUE(run.WaitFor([&db] { return ValueOf(db, "SELECT COUNT(*) FROM [Up]") == Q("0"); }, 120000))
      << run.output.toStdString();
  // The start-up is over (its last step shows the main window once more after the macro did) and
  // the program goes on to wait in its event loop.
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 2; }, 120000))
      << run.TraceLog().toStdString();
  ASSERT_EQ(run.program.state(), QProcess::Running) << run.output.toStdString();
  server.Stop();
  EXPECT_EQ(run.Finish(60000), 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(Q("AddressSanitizer"))) << run.output.toStdString();
  EXPECT_EQ(ValueOf(db, "PRAGMA integrity_check"), Q("ok"));
}

}  // namespace
