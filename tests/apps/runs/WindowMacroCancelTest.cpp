// The status window's Cancel clicked through the window system (Xvfb, openbox, the mouse on the
// button) while each command of a macro run with the program's window works: exports in every
// format, the CSV import, AppendCSVFiles, MUSample, Stratify, Merge and the Sort. The commands
// read rows that never end (a view of endless rows) or many rows, so that the Cancel always comes
// inside the command. The macro's next line never runs, "Operation Cancelled" is said once (the
// message boxes the window system shows from the start to the program's end are counted), and
// the program, closed afterwards by its close box, ends with the status of a failed run. A Sort's
// workbook cancelled as its sheet is written (the program held at that step) leaves nothing that
// the program's end writes: the close ends the program at once and no workbook appears. Split
// Column into words, held part-way, says in its one box the words it kept.
#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <initializer_list>

#include <gtest/gtest.h>

namespace windowmacrocancel {
namespace {

QString M(const char* s) { return QString::fromUtf8(s); }

void SqlOn(const QString& db, const QString& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

QString OneValue(const QString& db, const char* sql) { return runs::SqlValue(db, QString::fromUtf8(sql)); }

// The status window's Cancel button in the window's own pixels (the button, 81 by 25, at 256,
// 176): a click in its middle.
constexpr int kCancelButtonX = 296;
constexpr int kCancelButtonY = 188;
const char* const kBoxTitle = "^Tallomir For Ruvari/SQL Edition$";
const char* const kRanOn = "the macro ran on";

// The program with its window, in a sandbox of its own, on a database with a table of rows, a
// view of rows without end and two big text files.
class MacroWindowRun {
 public:
  MacroWindowRun(const runs::XServer& server, const QString& hint) : work(tltest::FreshDir(hint)) {
    for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + M("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + M("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"), "[settings]\nfirstrun=0\nlogging=1\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(M("CI"));
    env.insert(M("TL_OPEN_WORKBOOKS"), M("0"));
    env.insert(M("HOME"), work + M("/home"));
    env.insert(M("XDG_CONFIG_HOME"), work + M("/config"));
    env.insert(M("XDG_DATA_HOME"), work + M("/home/.local/share"));
    env.insert(M("XDG_CACHE_HOME"), work + M("/home/.cache"));
    env.insert(M("XDG_DOCUMENTS_DIR"), work + M("/home/Documents"));
    env.insert(M("XDG_RUNTIME_DIR"), work + M("/runtime"));
    env.insert(M("TMPDIR"), work + M("/tmp"));
    env.insert(M("TALLOMIR_MACHINE_DIR"), work + M("/machine"));
    env.insert(M("QTWEBENGINE_CHROMIUM_FLAGS"), M("--no-sandbox --disable-gpu"));
    env.insert(M("ASAN_OPTIONS"), M("detect_leaks=0:new_delete_type_mismatch=0"));
    server.Use(env);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(work);
  }
  ~MacroWindowRun() {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
  }

  // The run stops at the first trace line or pause point whose text contains step, until GoOn
  // (shared/TestPause.h); called before Start.
  void PauseAt(const QString& step) {
    pauseFile_ = work + M("/paused");
    QFile::remove(pauseFile_);
    QProcessEnvironment env = program.processEnvironment();
    env.insert(M("TL_TEST_PAUSE_AT"), step);
    env.insert(M("TL_TEST_PAUSE_FILE"), pauseFile_);
    program.setProcessEnvironment(env);
  }
  // Whether the program stands at the step within ms.
  bool WaitForPause(int ms) {
    return !pauseFile_.isEmpty() && WaitFor([this] { return QFile::exists(pauseFile_); }, ms);
  }
  void GoOn() {
    if (!pauseFile_.isEmpty()) QFile::remove(pauseFile_);
  }

  // rows: the table Mid's rows (the Sort's); the view Endless never ends.
  void Start(const QString& line, int rows) {
    db = work + M("/Macro.db");
    SqlOn(db, QStringLiteral("CREATE TABLE Mid (id INTEGER, cust TEXT, amount DOUBLE, memo TEXT); "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Mid SELECT i, 'C' || (i % 997), (i * 7919) % 100000 / 100.0, 'memo ' || i FROM n; "
                             "CREATE VIEW Endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                             "SELECT i AS id, 'C' || (i % 997) AS cust, (i * 7919) % 100000 / 100.0 AS amount, 'memo ' || i AS memo FROM n;")
                  .arg(rows));
    const QString lines = M("' ----- Tallomir Macro\r\n") + QString(line).replace(M("%1"), work) + M("\r\nMsgBox \"") + M(kRanOn) + M("\"\r\n");
    const QString macro = tltest::WriteFile(work + M("/run.tl"), lines.toUtf8());
    program.start(tltest::BrivexProgram(), {db, macro});
    ASSERT_TRUE(program.waitForStarted(30000));
  }
  // A text file of many lines (name, amount).
  void BigText(const char* name, int lines) const {
    QFile f(work + QLatin1Char('/') + M(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray block = "Name,Amount\r\n";
    for (int i = 1; i <= lines; ++i) {
      block += "name " + QByteArray::number(i) + "," + QByteArray::number(i % 1000) + "\r\n";
      if (block.size() > (1 << 20)) {
        f.write(block);
        block.clear();
      }
    }
    f.write(block);
  }

  QString DataFolder() const { return work + M("/home/Documents/Tallomir For Ruvari"); }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(DataFolder() + M("/TallomirLog.txt"))); }
  QStringList Boxes() const {
    QStringList boxes;
    for (const QString& line : Trace().split(M("\r\n")))
      if (const qsizetype at = line.indexOf(M(" Msgbox: ")); at >= 0) boxes << line.mid(at + 9);
    return boxes;
  }
  QStringList Workbooks() const {
    QStringList books;
    QDirIterator it(work + M("/home"), {M("*.xlsx")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) books << it.next();
    return books;
  }
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return done();
      QThread::msleep(20);
    }
    return true;
  }
  int Finish(int ms) {
    const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(ms);
    output += QString::fromLocal8Bit(program.readAll());
    if (!ended) return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  QString work, db, output;
  QProcess program;

 private:
  QString pauseFile_;
};

// The message boxes the program shows, counted through the window system at each look: a window
// of the box's title that is on the screen and was not at the look before is one more box (so a
// box that goes and comes again counts again). A box waits for its answer, which is given only
// after a look has seen it: none passes unseen.
class BoxCount {
 public:
  BoxCount(const runs::XServer& server, qint64 pid) : server_(server), pid_(pid) {}
  // The ids of the boxes on the screen now.
  QStringList Look() {
    QString ids;
    QStringList now;
    if (server_.Xdo({M("search"), M("--all"), M("--onlyvisible"), M("--pid"), QString::number(pid_), M("--name"), M(kBoxTitle)}, &ids) == 0)
      now = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : now)
      if (!last_.contains(id)) ++shown_;
    last_ = now;
    return now;
  }
  int Shown() const { return shown_; }

 private:
  const runs::XServer& server_;
  qint64 pid_;
  QStringList last_;
  int shown_ = 0;
};

// The start-up's last line in the trace before the macro runs: the main window is shown. The
// start-up shows the status window too (the database's open), before it: a Cancel clicked there
// is noted in the trace as any other but stops no command of the macro.
const char* const kStartUpOver = "Showing frmMain";
const char* const kCancelNoted = "frmStatus: Cancel";

// Clicks the status window's Cancel once it is on the screen, the start-up over, again at each
// look until the program's trace shows that the Cancel was pressed (a click the window system took
// may come before the window's button is there, on a window shown for the first time on a loaded
// machine); false when none reached it (the window never came, or the run ended first). A program
// held at a pause point takes the click only when let go (held): then the first click the window
// system took counts. The boxes shown meanwhile are counted. The Cancel the trace notes is the
// command's: none is noted before the start-up was over.
bool ClickCancel(const runs::XServer& server, MacroWindowRun& run, BoxCount& boxes, bool held = false) {
  const qint64 pid = run.program.processId();
  const auto startUpOver = [&run] { return run.Trace().indexOf(M(kStartUpOver)); };
  if (!run.WaitFor(
          [&] {
            (void)boxes.Look();
            return startUpOver() >= 0;
          },
          240000))
    return false;
  const bool landed = run.WaitFor(
      [&] {
        (void)boxes.Look();
        if (run.Trace().indexOf(M(kCancelNoted), startUpOver()) >= 0) return true;
        const QString status = server.VisibleWindow(pid, M("^Processing"));
        return !status.isEmpty() && server.Click(status, kCancelButtonX, kCancelButtonY) == 0 && held;
      },
      240000);
  const QString trace = run.Trace();
  EXPECT_EQ(trace.left(startUpOver()).count(M(kCancelNoted)), 0) << "a click reached the start-up's status window";
  return landed;
}

// Presses Return on the boxes the program shows until none is left (a box the window manager did
// not yet take is pressed again as it is found anew), counting them; false when one still stands
// after the bound.
bool AnswerTheBoxes(const runs::XServer& server, MacroWindowRun& run, BoxCount& boxes) {
  return run.WaitFor(
      [&] {
        const QStringList shown = boxes.Look();
        if (shown.isEmpty()) return true;
        (void)server.PressOn(shown.front(), M("Return"));
        return boxes.Look().isEmpty();
      },
      240000);
}

// Waits for the program's end (up to ms), answering and counting any box it shows meanwhile.
// Its exit status, or -1.
int FinishAnswering(const runs::XServer& server, MacroWindowRun& run, BoxCount& boxes, int ms) {
  QElapsedTimer t;
  t.start();
  while (run.program.state() != QProcess::NotRunning && !run.program.waitForFinished(100) && t.elapsed() < ms)
    if (const QStringList shown = boxes.Look(); !shown.isEmpty()) (void)server.PressOn(shown.front(), M("Return"));
  return run.Finish(1000);
}

// The box the Cancel's words are in is answered; the main window's close box then ends the
// program. Its exit status, or -1; boxes has counted every box the window system showed up to
// the end.
int AnswerAndClose(const runs::XServer& server, MacroWindowRun& run, BoxCount& boxes, const std::string& what) {
  EXPECT_TRUE(run.WaitFor([&] { return !boxes.Look().isEmpty(); }, 240000))
      << what << ": no box\n" << run.Trace().right(3000).toStdString();
  EXPECT_TRUE(AnswerTheBoxes(server, run, boxes)) << what;
  EXPECT_TRUE(runs::PressTheCloseBox(server, run.program, M("Macro.db ("), [] {}, 60000)) << what;
  return FinishAnswering(server, run, boxes, 120000);
}

struct WindowCommand {
  const char* command;
  const char* line;  // %1: the run's folder
};

// Each command of the list run in a macro of its own in a window session, its status window's
// Cancel clicked: the macro's next line never runs, the run ends 1, one box says the Cancel.
void CancelEachInAWindow(std::initializer_list<WindowCommand> commands) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(M("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(server.Xdo({M("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
  for (const WindowCommand& c : commands) {
    const std::string what = c.command;
    MacroWindowRun run(server, M("macrocancel"));
    QString line = M(c.line);
    QString many;
    for (int i = 0; i < 300; ++i) many += M(", \"%1/big1.csv\"");
    line.replace(M("%many"), many);
    if (line.contains(M("big1.csv"))) run.BigText("big1.csv", 600000);
    run.Start(line, 1000);
    BoxCount boxes(server, run.program.processId());
    ASSERT_TRUE(ClickCancel(server, run, boxes)) << what << ": no Cancel landed\n" << run.Trace().right(3000).toStdString();
    const int status = AnswerAndClose(server, run, boxes, what);
    std::printf("[          ] %s: status %d, %d box(es) on the screen, in the trace: %s\n", what.c_str(), status, boxes.Shown(),
                run.Boxes().join(M(" | ")).toUtf8().constData());
    EXPECT_EQ(status, 1) << what << "\n" << run.output.toStdString();
    // One box on the screen from the start to the end: "Operation Cancelled", or a command's own
    // words on what its Cancel kept (which the trace does not always note).
    EXPECT_EQ(boxes.Shown(), 1) << what << ": " << run.Boxes().join(M(" | ")).toStdString();
    const QStringList traced = run.Boxes();
    EXPECT_LE(traced.size(), 1) << what << ": " << traced.join(M(" | ")).toStdString();
    for (const QString& box : traced) EXPECT_TRUE(box.startsWith(M("Operation Cancelled"))) << what << ": " << box.toStdString();
    EXPECT_FALSE(run.Trace().contains(M(kRanOn))) << what;
  }
}


// The commands in three suites, so that CTest runs them side by side.
TEST(WindowMacroCancelExports, TheStatusWindowsCancelStopsEachExportAndItsMacro) {
  CancelEachInAWindow({
      {"Export Table, CSV", "tlm.ExportTable \"Endless\", \"Out.csv\", \"%1\", \"Text\""},
      {"Export Table, HTML", "tlm.ExportTable \"Endless\", \"Out.html\", \"%1\", \"HTML Export\""},
      {"Export Table, SQL", "tlm.ExportTable \"Endless\", \"Out\", \"%1/Out.sql\", \"mySQL\""},
      {"Export Table, dBASE", "tlm.ExportTable \"Endless\", \"Out.dbf\", \"%1\", \"dBase IV\""},
      {"Export Table, workbook", "tlm.ExportTable \"Endless\", \"Out\", \"%1/Out.xlsx\", \"Excel 2007\""},
  });
}

TEST(WindowMacroCancelFiles, TheStatusWindowsCancelStopsEachFileReaderAndItsMacro) {
  CancelEachInAWindow({
      {"the CSV import", "tlm.ImportCSVTable \"%1/Macro.db\", \"%1/big1.csv\", \"Comma\", True"},
      // The big file three hundred times: an append that lasts far past the click.
      {"AppendCSVFiles", "tlm.AppendCSVFiles \"%1/joined.csv\", Array(\"\"%many), True"},
  });
}

TEST(WindowMacroCancelAnalyses, TheStatusWindowsCancelStopsEachAnalysisAndItsMacro) {
  CancelEachInAWindow({
      {"MUSample", "tlm.MUSample \"Endless\", \"amount\", 2000, 11"},
      {"Stratify", "tlm.Stratify \"Endless\", \"amount\", \"amount\", Array(\"\"), Array(\"\", 0, 300, 300, 700, 700, 1100), False, False, True"},
      {"Merge", "tlm.Merge \"Endless\", Array(\"\", \"id\"), Array(\"\", \"id\", \"amount\"), \"Mid\", Array(\"\", \"id\"), Array(\"\", \"memo\"), "
                "True, True, False, -1, -1, -1, False, True, False"},
      {"Sort with its workbook", "tlm.Sort \"Endless\", Array(\"\", \"cust\"), Array(\"\", \"id\", \"cust\", \"amount\"), True, True"},
  });
}

// The Sort of a table, its Cancel clicked while the sheet is written out into the workbook file
// (the rows all read; the program held at that step until the click waits in its queue): no
// workbook is written, and the program's close after it ends it at once without writing one.
TEST(WindowMacroCancel, AWorkbookCancelledAsItsSheetIsWrittenIsNotWrittenAtTheEnd) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(M("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  MacroWindowRun run(server, M("sheetcancel"));
  // The sheet's write-out looks at the Cancel every thousand rows: two looks.
  run.PauseAt(M("Writing sheet MidSorted of "));
  run.Start(M("tlm.Sort \"Mid\", Array(\"\", \"cust\"), Array(\"\", \"id\", \"cust\", \"amount\", \"memo\"), True, True"), 2000);
  ASSERT_TRUE(run.WaitForPause(600000)) << run.Trace().right(3000).toStdString();
  BoxCount boxes(server, run.program.processId());
  ASSERT_TRUE(ClickCancel(server, run, boxes, true)) << run.Trace().right(3000).toStdString();
  run.GoOn();
  ASSERT_TRUE(run.WaitFor([&] { return !boxes.Look().isEmpty(); }, 240000)) << run.Trace().right(3000).toStdString();
  ASSERT_TRUE(AnswerTheBoxes(server, run, boxes));
  // The sorted table was in place when the Cancel came: the Cancel says it was kept.
  EXPECT_EQ(run.Boxes().join(M(" | ")).toStdString(), "Operation Cancelled. The sorted table MidSorted was kept; the workbook was not written.");
  QElapsedTimer closing;
  bool pressed = false;
  ASSERT_TRUE(runs::PressTheCloseBox(server, run.program, M("Macro.db ("), [&] {
    if (!pressed) closing.start();
    pressed = true;
  }));
  EXPECT_EQ(FinishAnswering(server, run, boxes, 120000), 1) << run.output.toStdString();
  std::printf("[          ] the program ended %lld ms after its close box\n", static_cast<long long>(closing.elapsed()));
  EXPECT_EQ(boxes.Shown(), 1);
  EXPECT_EQ(run.Workbooks(), QStringList());
  EXPECT_EQ(OneValue(run.db, "SELECT COUNT(*) FROM MidSorted"), M("2000"));
}

// Split Column into words held after its first thousand rows, its Cancel clicked meanwhile: the
// Cancel is read there, the words of those rows are kept and said in the one box, the macro stops
// and the program ends with a failed run's status.
TEST(WindowMacroCancel, ASplitIntoWordsCancelledPartWaySaysWhatItKept) {
  runs::XServer server;
  if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ASSERT_TRUE(server.StartWindowManager(tltest::FreshDir(M("openbox")))) << "openbox is needed (scripts/install-deps.sh installs it)";
  MacroWindowRun run(server, M("splitcancel"));
  // The numbers of the box in an English session's form.
  QProcessEnvironment env = run.program.processEnvironment();
  env.insert(M("LANG"), M("en_US.UTF-8"));
  env.insert(M("LC_ALL"), M("en_US.UTF-8"));
  run.program.setProcessEnvironment(env);
  run.PauseAt(M("Splitting words at row 1000"));
  run.Start(M("tlm.SplitColumnIntoWords \"Mid\", \"memo\", 20, 2, \"W\", \" \", \"\""), 2500);
  ASSERT_TRUE(run.WaitForPause(600000)) << run.Trace().right(3000).toStdString();
  BoxCount boxes(server, run.program.processId());
  ASSERT_TRUE(ClickCancel(server, run, boxes, true)) << run.Trace().right(3000).toStdString();
  run.GoOn();
  ASSERT_TRUE(run.WaitFor([&] { return !boxes.Look().isEmpty(); }, 240000)) << run.Trace().right(3000).toStdString();
  ASSERT_TRUE(AnswerTheBoxes(server, run, boxes));
  EXPECT_EQ(run.Boxes().join(M(" | ")).toStdString(),
            "Operation Cancelled. The new columns W_1 to W_2 of Mid were kept with the words of the first 1,000 rows; the other "
            "rows have none.");
  ASSERT_TRUE(runs::PressTheCloseBox(server, run.program, M("Macro.db ("), [] {}, 60000));
  EXPECT_EQ(FinishAnswering(server, run, boxes, 120000), 1) << run.output.toStdString();
  EXPECT_EQ(boxes.Shown(), 1);
  EXPECT_FALSE(run.Trace().contains(M(kRanOn)));
  EXPECT_EQ(OneValue(run.db, "SELECT COUNT(*) FROM Mid WHERE W_1 = 'memo'"), M("1000"));
  EXPECT_EQ(OneValue(run.db, "SELECT COUNT(*) FROM Mid WHERE W_2 IS NULL"), M("1500"));
}

}  // namespace
}  // namespace windowmacrocancel
