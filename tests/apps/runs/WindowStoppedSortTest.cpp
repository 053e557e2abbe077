// The Sort that keeps its result and copies it to a workbook, run with the program's window and
// stopped the ways a person at the window stops it: the status window's Cancel button clicked and
// the main window's close box pressed, through the window system (Xvfb, openbox), at each step of
// the run, the program held at the step by its test pause point while the click comes. Every time
// no workbook is left in the data folder and no work file, the desktop's opener of workbooks (an
// xdg-open of the test's, first on the PATH, that notes what it was given) is handed nothing, and
// the sorted table there is whole with its audit row, or neither is.
#include "data/ado/WorkbookReader.h"
#include "shared/Variant.h"

#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace windowstops {
namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

// One statement's first value (read-only, beside the program); empty on an error.
QString Value(const QString& db, const char* sql) { return runs::SqlValue(db, S(sql)); }

// The rows of every sheet of a workbook the program's own reader reads; -1 when it is no
// workbook it can read whole.
long long RowsOfWorkbook(const QString& path) {
  tl::WorkbookReader r;
  if (!r.Open(path)) return -1;
  long long rows = 0;
  for (int s = 0; s < r.SheetCount(); ++s)
    if (!r.ReadSheet(s, [&rows](long long, const std::vector<tl::Variant>&) {
          ++rows;
          return true;
        }))
      return -1;
  return rows;
}

// Every file under a folder, hidden ones too, by its path from the folder.
QStringList AllFilesUnder(const QString& folder) { return runs::AllFilesIn(folder, true); }

// A table big enough for a sheet of many rows; the moments are held by the program's pause point,
// not by the table's size.
constexpr int kRows = 3000;

// The status window's Cancel button, in the window's own pixels: the window's layout puts the
// button (81 by 25) at 256, 176; a click in its middle.
constexpr int kCancelX = 296;
constexpr int kCancelY = 188;

// The main window's title holds the database's file name ("Mid.db (6.80MB) - ...").
const char* const kMainWindow = "Mid.db (";

// The program with its window on the display, in a sandbox of its own (home, documents, settings,
// temporary folder), the workbooks it shows handed to the test's opener.
class WindowRun : public runs::ProgramSandbox {
 public:
  WindowRun(const runs::XServer& server, const QString& hint) : ProgramSandbox(hint) {
    QDir().mkpath(work + S("/bin"));
    opened = work + S("/opened");
    const QString opener = tltest::WriteFile(work + S("/bin/xdg-open"), ("#!/bin/sh\necho \"$@\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.remove(S("TL_OPEN_WORKBOOKS"));
    env.insert(S("PATH"), work + S("/bin:") + env.value(S("PATH")));
    server.Use(env);
  }

  // The table Mid of kRows rows and the macro: the Sort into MidSorted and a workbook, then a box
  // that says the macro went on.
  void Start() {
    db = work + S("/Mid.db");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    const QString fill = QStringLiteral("CREATE TABLE Mid (id INTEGER, cust TEXT, amount DOUBLE, amt_text TEXT, d DATETIME); "
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO Mid SELECT i, 'C' || (i % 997), (i * 7919) % 100000 / 100.0, 'A' || i, "
                                        "45000 + (i % 3000) FROM n;")
                             .arg(kRows);
    ASSERT_EQ(sqlite3_exec(h, fill.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
    const QStringList lines = {
        S("ok = tlm.Sort(\"Mid\", Array(\"\",\"cust\",\"amount DESC\"), Array(\"\",\"id\",\"cust\",\"amount\",\"amt_text\",\"d\"), True, True)"),
        S("MsgBox \"the macro ran on\"")};
    ProgramSandbox::Start({db, WriteMacro(lines)});
  }

  // The boxes the program showed, in order (the trace log's "Msgbox: " lines).
  QStringList Boxes() const {
    QStringList boxes;
    for (const QString& line : Trace().split(S("\r\n")))
      if (const qsizetype at = line.indexOf(S(" Msgbox: ")); at >= 0) boxes << line.mid(at + 9);
    return boxes;
  }
  // The workbooks in the data folder.
  QStringList Workbooks() const { return AllFilesUnder(DataFolder()).filter(QRegularExpression(S("\\.xlsx$"))); }
  // The files the opener was given.
  QStringList Opened() const { return QString::fromUtf8(tltest::ReadFile(opened)).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

  QString db, opened;
};

// The lines of the trace log that begin the run's steps, in their order, and the pause points of
// the workbook's save on its own thread.
const QString kSortStatement = S("Into [svTempTMidSorted] From [Mid]");
const QString kRenamed = S("Rename Table svTempTMidSorted to MidSorted");
const QString kReadStarts = S("svOpenRs(Select * from [MidSorted],ReadOnly)");
const QString kReadEnds = S("svCloseRS(Select * from [MidSorted])");
const QString kWriting = S("Writing workbook ");
const QString kFileWritten = S("Workbook file written for ");
const QString kRanOn = S("Msgbox: the macro ran on");

// A step of the run, at which the program is held while the person's click comes: the trace line
// or pause point that starts it. The status window shows from the sort's statement to the end of
// the workbook's save. A step of the save's own thread is held while the program's window thread
// runs on: it keeps the status window and sees the click at once.
struct Moment {
  const char* words;
  QString step;
  bool afterTheResult;   // the sorted table is in place with its audit row by then
  bool onTheSavesThread;
};

const std::vector<Moment>& Moments() {
  static const std::vector<Moment> moments{
      {"while the sort's statement runs", kSortStatement, false, false},
      {"at the rename and audit step", kRenamed, false, false},
      {"while the sheet's rows are read", kReadStarts, true, false},
      {"while the sheet's rows are written", kReadEnds, true, false},
      {"in the middle of the workbook's save", kWriting, true, true},
      {"with the workbook's file written, not yet in place", kFileWritten, true, true},
  };
  return moments;
}

// A run that nothing stops: its workbook whole, handed to the opener, and the macro going on.
void WholeRun(const runs::XServer& server) {
  WindowRun run(server, S("whole"));
  run.Start();
  EXPECT_TRUE(run.WaitFor([&] { return run.Trace().contains(kRanOn); }, 600000)) << run.Finish(1000) << run.output.toStdString();
  const QStringList books = run.Workbooks();
  EXPECT_EQ(books.size(), 1) << AllFilesUnder(run.DataFolder()).join(S(", ")).toStdString();
  for (const QString& book : books) EXPECT_EQ(RowsOfWorkbook(run.DataFolder() + QLatin1Char('/') + book), kRows + 1);
  EXPECT_TRUE(run.WaitFor([&] { return run.Opened().size() == books.size(); }, 30000));
  EXPECT_EQ(run.Opened(), QStringList{run.DataFolder() + S("/Book1.xlsx")});
  EXPECT_EQ(run.Boxes(), QStringList{S("the macro ran on")});
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << run.output.toStdString();
}

// What a stop at a step leaves: no workbook, no work file in the data folder, the opener handed
// nothing, the table sorted untouched, and the sorted table whole with its one audit row or
// neither (the result is in place once its step is over).
void ExpectNoWorkbook(WindowRun& run, const Moment& moment) {
  const std::string when = moment.words;
  EXPECT_EQ(run.Workbooks(), QStringList()) << when << ": a workbook after the stop";
  // A save that a stop left behind removes its work file as the library returns from it.
  const auto workFiles = [&] { return AllFilesUnder(run.DataFolder()).filter(QRegularExpression(S("(^|/)\\.~"))); };
  run.WaitFor([&] { return workFiles().isEmpty(); }, 30000);
  EXPECT_EQ(workFiles(), QStringList()) << when;
  EXPECT_EQ(run.Opened(), QStringList()) << when;
  EXPECT_EQ(Value(run.db, "PRAGMA integrity_check"), S("ok")) << when;
  EXPECT_EQ(Value(run.db, "SELECT COUNT(*) FROM Mid"), QString::number(kRows)) << when;
  const QString result = runs::ResultState(run.db, S("MidSorted"), kRows);
  if (moment.afterTheResult) EXPECT_EQ(result, S("made")) << when;
  else EXPECT_TRUE(result == S("made") || result == S("none")) << when << ": " << result.toStdString();
}

// The status window's Cancel button, clicked with the mouse while the status window shows each
// step of the run (the program held at the step, the click waiting in the window system's queue
// as it does for a busy program), stops the Sort as a Cancel does: the macro's line ends, the
// program says "Operation Cancelled" once and nothing besides, the macro's later line does not
// run, and the program goes on with its window, its work tables gone with the command. No
// workbook is left and no work file, the sorted table whole with its audit row. A run nothing
// stops has its whole workbook, handed to the opener.
TEST(SortStoppedByCancel, TheStatusWindowsCancelClickedAtAnyStepLeavesNoWorkbook) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(S("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(server.Xdo({S("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  WholeRun(server);
  if (HasFailure()) return;
  for (const Moment& moment : Moments()) {
    const std::string when = moment.words;
    WindowRun run(server, S("cancel"));
    run.PauseAt(moment.step);
    run.Start();
    const qint64 pid = run.program.processId();
    ASSERT_TRUE(run.WaitForPause()) << when << "\n" << run.Finish(1000) << run.output.toStdString();
    // The status window shows the step: its Cancel is clicked there.
    QString status;
    ASSERT_TRUE(run.WaitFor([&] { return !(status = server.VisibleWindow(pid, S("^Processing"))).isEmpty(); }, 60000))
        << when << ": no status window on the screen";
    int rc = 3;
    ASSERT_TRUE(run.WaitFor([&] { return (rc = server.Click(status, kCancelX, kCancelY)) != 3; }, 60000)) << when;
    ASSERT_EQ(rc, 0) << when << ": the click failed";
    // A step of the window's thread goes on to see the click; one of the save's thread goes on
    // once the click was seen (the save then left behind).
    if (!moment.onTheSavesThread) run.GoOn();
    ASSERT_TRUE(run.WaitFor([&run] { return !run.Boxes().isEmpty(); }, 600000)) << when << "\n" << run.Trace().right(3000).toStdString();
    run.GoOn();
    // Time for a box that should not come after the Cancel's.
    EXPECT_FALSE(run.WaitFor([&run] { return run.Boxes().size() > 1; }, 1000)) << when;
    // The Cancel is said once: with what the command kept when its table was in place as the
    // Cancel was read, alone when it was not.
    const QString kept = S("Operation Cancelled. The sorted table MidSorted was kept; the workbook was not written.");
    const bool made = runs::ResultState(run.db, S("MidSorted"), kRows) == S("made");
    EXPECT_EQ(run.Boxes().join(S(" | ")).toStdString(), (made ? kept : S("Operation Cancelled")).toStdString())
        << when << ": the run went on";
    EXPECT_EQ(run.program.state(), QProcess::Running) << when;
    EXPECT_EQ(Value(run.db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%'"), S("0")) << when;
    ExpectNoWorkbook(run, moment);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << when << "\n" << run.output.toStdString();
  }
}

// The main window's close box, pressed while each step of the run goes on (the program held at
// the step, the close request waiting in the window system's queue as it does for a busy
// program), ends the program: the run stops as by Cancel and the program ends with a cancelled
// run's status, the macro's later line not run, no workbook left and no work file.
TEST(SortStoppedByClose, TheMainWindowsCloseBoxPressedAtAnyStepLeavesNoWorkbook) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(S("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  for (const Moment& moment : Moments()) {
    const std::string when = moment.words;
    WindowRun run(server, S("close"));
    run.PauseAt(moment.step);
    run.Start();
    ASSERT_TRUE(run.WaitForPause()) << when << "\n" << run.Finish(1000) << run.output.toStdString();
    // The main window was made long before (a window replaced as the close came is watched for a
    // while only, the program going on meanwhile).
    bool pressed = false;
    ASSERT_TRUE(runs::PressTheCloseBox(
        server, run.program, S(kMainWindow), [&] {
          pressed = true;
          // A step of the save's thread stays held: the program ends without waiting for it.
          if (!moment.onTheSavesThread) run.GoOn();
        }, 10000))
        << when;
    ASSERT_TRUE(pressed) << when;
    const int status = run.Finish(240000);
    const QString trace = run.Trace();
    EXPECT_TRUE(trace.contains(S("The main window was closed during the command line's run")))
        << when << ": the close did not stop the run\n" << trace.right(3000).toStdString();
    EXPECT_EQ(status, 1) << when << "\n" << run.output.toStdString();
    EXPECT_FALSE(trace.contains(kRanOn)) << when;
    // A Cancel's words only, with what the command kept when its table was in place.
    const bool made = runs::ResultState(run.db, S("MidSorted"), kRows) == S("made");
    for (const QString& box : run.Boxes())
      EXPECT_EQ(box.toStdString(), (made ? S("Operation Cancelled. The sorted table MidSorted was kept; the workbook was not written.")
                                         : S("Operation Cancelled"))
                                       .toStdString())
          << when;
    ExpectNoWorkbook(run, moment);
  }
}

}  // namespace
}  // namespace windowstops
