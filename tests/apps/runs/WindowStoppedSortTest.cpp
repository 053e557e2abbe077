// The Sort that keeps its result and copies it to a workbook, run with the program's window and
// stopped the ways a person at the window stops it: the status window's Cancel button clicked and
// the main window's close box pressed, through the window system (Xvfb, openbox), each at moments
// spread over the run that its own trace log shows. Every time the workbook in the data folder is
// whole (every row read back) or absent, no work file is left there, the desktop's opener of
// workbooks (an xdg-open of the test's, first on the PATH, that notes what it was given) is handed
// only a whole workbook, and the sorted table there is whole with its audit row.
#include "data/ado/WorkbookReader.h"
#include "shared/Variant.h"

#include "apps/runs/RunDisplay.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace windowstops {
namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

// One statement's first value (sqlite3 directly, read-only, beside the program); empty on an error.
QString Value(const QString& db, const char* sql) {
  sqlite3* h = nullptr;
  QString value;
  if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return value;
}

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
QStringList AllFilesUnder(const QString& folder) {
  QStringList names;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
  names.sort();
  return names;
}

constexpr int kRows = 100000;

// The status window's Cancel button, in the window's own pixels: the window's layout puts the
// button (81 by 25) at 256, 176; a click in its middle.
constexpr int kCancelX = 296;
constexpr int kCancelY = 188;

// The main window's title holds the database's file name ("Mid.db (6.80MB) - ...").
const char* const kMainWindow = "Mid.db (";

// The program with its window on the display, in a sandbox of its own (home, documents, settings,
// temporary folder), the workbooks it shows handed to the test's opener.
class WindowRun {
 public:
  WindowRun(const runs::XServer& server, const QString& hint) : work(tltest::FreshDir(hint)) {
    for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime", "bin"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + S("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + S("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=1\n");
    opened = work + S("/opened");
    const QString opener = tltest::WriteFile(work + S("/bin/xdg-open"), ("#!/bin/sh\necho \"$@\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(S("CI"));
    env.remove(S("TL_OPEN_WORKBOOKS"));
    env.insert(S("PATH"), work + S("/bin:") + env.value(S("PATH")));
    env.insert(S("HOME"), work + S("/home"));
    env.insert(S("XDG_CONFIG_HOME"), work + S("/config"));
    env.insert(S("XDG_DATA_HOME"), work + S("/home/.local/share"));
    env.insert(S("XDG_CACHE_HOME"), work + S("/home/.cache"));
    env.insert(S("XDG_DOCUMENTS_DIR"), work + S("/home/Documents"));
    env.insert(S("XDG_RUNTIME_DIR"), work + S("/runtime"));
    env.insert(S("TMPDIR"), work + S("/tmp"));
    env.insert(S("TALLOMIR_MACHINE_DIR"), work + S("/machine"));
    env.insert(S("QTWEBENGINE_CHROMIUM_FLAGS"), S("--no-sandbox --disable-gpu"));
    env.insert(S("ASAN_OPTIONS"), S("detect_leaks=0:new_delete_type_mismatch=0"));
    server.Use(env);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(work);
  }
  ~WindowRun() {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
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
        S("' ----- Tallomir Macro"),
        S("ok = tlm.Sort(\"Mid\", Array(\"\",\"cust\",\"amount DESC\"), Array(\"\",\"id\",\"cust\",\"amount\",\"amt_text\",\"d\"), True, True)"),
        S("MsgBox \"the macro ran on\"")};
    const QString macro = tltest::WriteFile(work + S("/run.tl"), lines.join(S("\r\n")).toUtf8() + "\r\n");
    program.start(tltest::BrivexProgram(), {db, macro});
    ASSERT_TRUE(program.waitForStarted(30000));
  }

  QString DataFolder() const { return work + S("/home/Documents/Tallomir For Ruvari"); }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(DataFolder() + S("/TallomirLog.txt"))); }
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

  // Waits until done() or the program ends or the time is up; whether done() holds.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return done();
      QThread::msleep(20);
    }
    return true;
  }
  // The exit status, or -1 when the program did not end within ms (it is then killed) or crashed.
  int Finish(int ms) {
    const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(ms);
    output += QString::fromLocal8Bit(program.readAll());
    if (!ended) return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QString work, db, opened;
  QProcess program;
  QString output;
};

// A trace line's time stamp ("2026-12-17 00:23:37 1417.0240 text"): its seconds since midnight.
double SecondsAt(const QString& trace, const QString& text) {
  for (const QString& line : trace.split(S("\r\n"))) {
    if (!line.contains(text)) continue;
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() > 2) return fields[2].toDouble();
  }
  return -1;
}

// The lines of the trace log that begin the run's steps, in their order.
const QString kSortStatement = S("Into [svTempTMidSorted] From [Mid]");
const QString kRenamed = S("Rename Table svTempTMidSorted to MidSorted");
const QString kReadStarts = S("svOpenRs(Select * from [MidSorted],ReadOnly)");
const QString kReadEnds = S("svCloseRS(Select * from [MidSorted])");
const QString kSaving = S("Saving workbook ");
const QString kRanOn = S("Msgbox: the macro ran on");

// How long the steps of a run took that nothing stopped, from its trace log.
struct StepLengths {
  double read = 0, write = 0, save = 0;
};

// A moment of the run: the trace line that starts its step, and how far into the step (a part of
// the step's length in a whole run). A stop at the first moments always comes seconds before the
// sheet's rows are all read (a stop later in the read may come as the last rows are read).
struct Moment {
  const char* words;
  QString line;
  double fraction;
  double StepLengths::*length;
  bool beforeTheWorkbook;
};

const std::vector<Moment>& Moments() {
  static const std::vector<Moment> moments{
      {"while the sort's statement runs", kSortStatement, 0, nullptr, true},
      {"at the rename and audit step", kRenamed, 0, nullptr, true},
      {"while the sheet's rows are read", kReadStarts, 0.5, &StepLengths::read, false},
      {"while the sheet's rows are written", kReadEnds, 0.5, &StepLengths::write, false},
      {"as the workbook's save begins", kSaving, 0, nullptr, false},
      {"in the middle of the workbook's save", kSaving, 0.5, &StepLengths::save, false},
  };
  return moments;
}

// A run that nothing stops: the step lengths its trace shows; its workbook whole, handed to the
// opener, and the macro going on.
StepLengths WholeRun(const runs::XServer& server) {
  StepLengths lengths;
  WindowRun run(server, S("whole"));
  run.Start();
  EXPECT_TRUE(run.WaitFor([&] { return run.Trace().contains(kRanOn); }, 600000)) << run.Finish(1000) << run.output.toStdString();
  const QString trace = run.Trace();
  const double read = SecondsAt(trace, kReadStarts), wrote = SecondsAt(trace, kReadEnds), saving = SecondsAt(trace, kSaving),
               end = SecondsAt(trace, kRanOn);
  EXPECT_TRUE(read > 0 && wrote > read && saving >= wrote && end >= saving) << trace.right(4000).toStdString();
  lengths = {wrote - read, saving - wrote, end - saving};
  const QStringList books = run.Workbooks();
  EXPECT_EQ(books.size(), 1) << AllFilesUnder(run.DataFolder()).join(S(", ")).toStdString();
  for (const QString& book : books) EXPECT_EQ(RowsOfWorkbook(run.DataFolder() + QLatin1Char('/') + book), kRows + 1);
  EXPECT_TRUE(run.WaitFor([&] { return run.Opened().size() == books.size(); }, 30000));
  EXPECT_EQ(run.Opened(), QStringList{run.DataFolder() + S("/Book1.xlsx")});
  EXPECT_EQ(run.Boxes(), QStringList{S("the macro ran on")});
  ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
  EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << run.output.toStdString();
  std::printf("[          ] a whole run: the sheet's rows read in %.1f s, written in %.1f s, the workbook saved in %.1f s\n",
              lengths.read, lengths.write, lengths.save);
  return lengths;
}

// Waits for the moment's trace line, then for its part of the step's length; false when the run
// never came to it.
bool ComeTo(WindowRun& run, const Moment& moment, const StepLengths& lengths) {
  if (!run.WaitFor([&] { return run.Trace().contains(moment.line); }, 600000)) return false;
  if (moment.length) QThread::msleep(static_cast<unsigned long>(moment.fraction * (lengths.*moment.length) * 1000));
  return true;
}

// What every stop leaves, whenever it came: the workbook whole or absent, no work file in the
// data folder, the opener handed only a whole workbook that is there, the sorted table whole with
// its one audit row or neither, the table sorted untouched.
void ExpectWholeOrNothing(WindowRun& run, const std::string& when) {
  const QStringList books = run.Workbooks();
  EXPECT_LE(books.size(), 1) << when;
  for (const QString& book : books)
    EXPECT_EQ(RowsOfWorkbook(run.DataFolder() + QLatin1Char('/') + book), kRows + 1) << when << ": " << book.toStdString();
  // A workbook shown is handed to the opener just after its save: let the opener's note come.
  run.WaitFor([&] { return run.Opened().size() >= books.size(); }, 30000);
  for (const QString& file : run.Opened())
    EXPECT_TRUE(books.contains(QDir(run.DataFolder()).relativeFilePath(file))) << when << ": opened " << file.toStdString();
  // A save that a Cancel left behind removes its work file as the library returns from it.
  const auto workFiles = [&] { return AllFilesUnder(run.DataFolder()).filter(QRegularExpression(S("(^|/)\\.~"))); };
  run.WaitFor([&] { return workFiles().isEmpty(); }, 30000);
  EXPECT_EQ(workFiles(), QStringList()) << when;
  EXPECT_EQ(Value(run.db, "PRAGMA integrity_check"), S("ok")) << when;
  EXPECT_EQ(Value(run.db, "SELECT COUNT(*) FROM Mid"), QString::number(kRows)) << when;
  const bool made = Value(run.db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'MidSorted'") == S("1");
  const bool trail = Value(run.db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'TallomirAuditTrail'") == S("1");
  const QString rows = trail ? Value(run.db, "SELECT COUNT(*) FROM TallomirAuditTrail WHERE TableName = 'MidSorted'") : S("0");
  if (made) {
    EXPECT_EQ(Value(run.db, "SELECT COUNT(*) FROM MidSorted"), QString::number(kRows)) << when;
    EXPECT_EQ(rows, S("1")) << when << ": the result without its audit row";
  } else {
    EXPECT_EQ(rows, S("0")) << when << ": an audit row without its table";
  }
}

// The status window's Cancel button, clicked with the mouse at each moment of the run (the window
// shows from the sort's statement to the end of the workbook's save), stops the Sort as a Cancel
// does: the macro's line ends, the program says "Operation Cancelled" once and nothing besides,
// the macro's later line does not run, and the program goes on with its window. Whenever it is
// pressed, the run ends without a workbook and without a work file, the sorted table whole with
// its audit row (or, before the rename, neither).
TEST(SortStoppedByCancel, TheStatusWindowsCancelLeavesAWholeWorkbookOrNoneWheneverItIsPressed) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(S("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(server.Xdo({S("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  const StepLengths lengths = WholeRun(server);
  if (HasFailure()) return;
  int cancelled = 0;
  for (const Moment& moment : Moments()) {
    const std::string when = moment.words;
    WindowRun run(server, S("cancel"));
    run.Start();
    const qint64 pid = run.program.processId();
    ASSERT_TRUE(ComeTo(run, moment, lengths)) << when << "\n" << run.Finish(1000) << run.output.toStdString();
    // The status window with its Cancel is clicked once it shows, until the run has ended.
    bool clicked = false;
    auto ended = [&run] { return !run.Boxes().isEmpty(); };
    ASSERT_TRUE(run.WaitFor(
        [&] {
          if (ended()) return true;
          const QString status = server.VisibleWindow(pid, S("^Processing"));
          if (status.isEmpty()) return false;
          const int rc = server.Click(status, kCancelX, kCancelY);
          EXPECT_TRUE(rc == 0 || rc == 3) << when << ": the click failed with " << rc;
          return clicked = rc == 0;
        },
        600000))
        << when << "\n" << run.Trace().right(3000).toStdString();
    ASSERT_TRUE(run.WaitFor(ended, 600000)) << when << "\n" << run.Trace().right(3000).toStdString();
    const QStringList boxes = run.Boxes();
    const bool stopped = boxes == QStringList{S("Operation Cancelled")};
    cancelled += stopped;
    std::printf("[          ] %s: %s, %s\n", when.c_str(), clicked ? "Cancel clicked" : "no Cancel on the screen",
                stopped ? "the run cancelled" : "the run went on");
    // The status window shows the whole run, the workbook's copy, write and save included: its
    // Cancel is on the screen at every moment and stops the run before any workbook is made. The
    // library's own save of this table takes a fraction of a second, which may be over before a
    // click can come: a run that ended before its window was found has its whole workbook (below).
    const bool saving = moment.line == kSaving;
    if (!saving) EXPECT_TRUE(clicked) << when << ": no Cancel on the screen";
    if (clicked) {
      EXPECT_TRUE(stopped) << when << ": " << boxes.join(S(" | ")).toStdString();
      EXPECT_EQ(run.Workbooks(), QStringList()) << when << ": a workbook after the Cancel";
    }
    if (!clicked) EXPECT_FALSE(stopped) << when;
    // Cancelled, or not stopped at all: the one box of each. A run that went on has its workbook.
    if (!stopped) {
      EXPECT_EQ(boxes, QStringList{S("the macro ran on")}) << when;
      EXPECT_EQ(run.Workbooks().size(), 1) << when << ": no workbook, the macro going on";
    }
    // The program goes on, its work tables gone with the command.
    EXPECT_EQ(run.program.state(), QProcess::Running) << when;
    EXPECT_EQ(Value(run.db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%'"), S("0")) << when;
    ExpectWholeOrNothing(run, when);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << when << "\n" << run.output.toStdString();
  }
  // The first moments come before the workbook: a test whose clicks never cancelled would prove
  // nothing.
  EXPECT_GE(cancelled, 2);
}

// The main window's close box, pressed at each moment of the run, ends the program: the run stops
// as by Cancel and the program ends with a cancelled run's status, the macro's later line not
// run; pressed during the workbook's save, which holds the events, the close is seen as the Sort
// returns, before the macro's next line.
TEST(SortStoppedByClose, TheMainWindowsCloseBoxLeavesAWholeWorkbookOrNoneWheneverItIsPressed) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(S("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  const StepLengths lengths = WholeRun(server);
  if (HasFailure()) return;
  for (const Moment& moment : Moments()) {
    const std::string when = moment.words;
    WindowRun run(server, S("close"));
    run.Start();
    ASSERT_TRUE(ComeTo(run, moment, lengths)) << when << "\n" << run.Finish(1000) << run.output.toStdString();
    // Whether the run had ended with its box on the screen when the close box was first pressed:
    // a close of the window the box blocks is no close (the window system's modal rule), and the
    // program is then ended here. The main window was made long before (a window replaced as the
    // close came is watched for a while only).
    std::optional<bool> afterTheRun;
    ASSERT_TRUE(runs::PressTheCloseBox(
        server, run.program, S(kMainWindow), [&] { if (!afterTheRun) afterTheRun = run.Trace().contains(kRanOn); }, 10000))
        << when;
    if (*afterTheRun) {
      std::printf("[          ] %s: the close came with the run's box on the screen\n", when.c_str());
      ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
      EXPECT_EQ(run.Finish(60000), 128 + SIGTERM) << when << "\n" << run.output.toStdString();
      EXPECT_EQ(run.Workbooks().size(), 1) << when;
      ExpectWholeOrNothing(run, when);
      continue;
    }
    const int status = run.Finish(240000);
    const QString trace = run.Trace();
    const bool stopped = trace.contains(S("The main window was closed during the command line's run"));
    std::printf("[          ] %s: status %d, %s, %s\n", when.c_str(), status, stopped ? "the run stopped" : "the run had ended",
                run.Workbooks().isEmpty() ? "no workbook" : "the workbook");
    EXPECT_TRUE(stopped) << when << ": the close did not stop the run\n" << trace.right(3000).toStdString();
    EXPECT_EQ(status, 1) << when << "\n" << run.output.toStdString();
    EXPECT_FALSE(trace.contains(kRanOn)) << when;
    for (const QString& box : run.Boxes()) EXPECT_EQ(box, S("Operation Cancelled")) << when;
    if (moment.beforeTheWorkbook) EXPECT_EQ(run.Workbooks(), QStringList()) << when << ": a workbook after the close";
    ExpectWholeOrNothing(run, when);
  }
}

}  // namespace
}  // namespace windowstops
