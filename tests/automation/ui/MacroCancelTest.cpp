// A Cancel holds for the whole command it was pressed in and for the macro that ran it: the status
// window's Cancel pressed at a moment of each command of a macro (as the command's window comes
// up, as it goes between the command's steps) stops the command and the macro, whose next line
// never runs; the run ends with its script error (a failed run's status) and "Operation
// Cancelled" is said once, or, where the work was complete when the Cancel was read, what it kept.
// A copy to a workbook that a Cancel stops leaves nothing in the workbook model that a later show
// or the program's end would write. A statement on a server that a Cancel could reach, but that
// the driver refuses outright, fails with the driver's words and never holds the run up.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/ProgramWiring.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "excel/WorkbookSaves.h"
#include "excel/XLModel.h"
#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/SessionLocale.h"
#include "support/CallBound.h"
#include "support/HeldServerStatement.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <functional>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString Q8(const char* s) { return QString::fromUtf8(s); }

// The status window whose Cancel is pressed at a moment: as the window comes up for the n-th time
// (pressAtShow), as it goes for the n-th time (pressAtHide), as its lower line first shows a text
// (pressAtLower), or at the n-th look a command takes at it (cancelAtPoll of the recording window).
class PressingStatus : public RecordingStatusSink {
 public:
  int pressAtShow = 0;
  int pressAtHide = 0;
  QString pressAtLower;
  void SetLowerText(const QString& text) override {
    RecordingStatusSink::SetLowerText(text);
    if (!pressAtLower.isEmpty() && text == pressAtLower) bCancel = true;
  }
  int shows = 0;
  int hides = 0;
  // Pressed at the first look taken while this is set (a save held on its thread sets it).
  const std::atomic<bool>* pressWhile = nullptr;
  bool Cancelled() override {
    if (pressWhile && pressWhile->load()) bCancel = true;
    return RecordingStatusSink::Cancelled();
  }
  void SetShown(bool s) override {
    const bool wasShown = shown;
    RecordingStatusSink::SetShown(s);
    if (s && !wasShown && ++shows == pressAtShow) bCancel = true;
    if (!s && wasShown && ++hides == pressAtHide) bCancel = true;
  }
};

struct CommandCase {
  const char* command;
  const char* line;  // the macro's line that runs it; %1 stands for the test's folder, %2 for the database
  // The file the command writes, which a Cancel pressed as its window came up leaves absent (the
  // command itself read the Cancel, not only the macro's next line).
  const char* file = nullptr;
  // The column (Table.Column) the command adds, which such a Cancel leaves absent.
  const char* column = nullptr;
};

class MacroCancelTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    WireProgram();
    qputenv("TL_OPEN_WORKBOOKS", "0");
    dir = tltest::FreshDir(Q8("macrocancel"));
    tltest::WriteFile(dir + Q8("/in1.csv"), "Name,Amount\r\nA,1\r\nB,2\r\n");
    tltest::WriteFile(dir + Q8("/in2.csv"), "Name,Amount\r\nC,3\r\nD,4\r\n");
    pristine = MakeDatabase(dir + Q8("/start.db"),
                            "CREATE TABLE Inv (InvNo INTEGER, Cust VARCHAR(10), Amount DOUBLE, Descr VARCHAR(40));"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                            " INSERT INTO Inv SELECT i, 'C' || (i % 7), round((i * 7919) % 1000 + i / 3.0, 2),"
                            " CASE i % 3 WHEN 0 THEN 'alpha beta' WHEN 1 THEN 'gamma' ELSE 'delta x' END FROM n;"
                            "CREATE TABLE Inv2 AS SELECT * FROM Inv WHERE InvNo % 3 = 0;"
                            "CREATE TABLE NoRows AS SELECT * FROM Inv WHERE 0;"
                            "CREATE TABLE Words AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
                            " SELECT i AS ID, 'first' || i || ' last' AS Name FROM n;");
    w = NewRoot();
    previousStatus = SetStatusSink(&status);
  }
  void TearDown() override {
    SetStatusSink(previousStatus);
    if (oTallomirO) oTallomirO->oConn = nullptr;
    if (auto app = XLApplication::Running()) XLApplication::QuitRunning();
    MainWindowFixture::TearDown();
  }

  // Runs the command's line and the line after it as a macro on a fresh copy of the database.
  // %2 in the line stands for the database's path.
  void RunMacro(QString line) {
    const QString path = tltest::FreshDir(Q8("run")) + Q8("/start.db");
    line.replace(Q8("%2"), path);
    ASSERT_TRUE(QFile::copy(pristine, path));
    ASSERT_TRUE(w->OpenDB(path));
    // The command members work on the automation object's connection.
    if (oTallomirO) oTallomirO->oConn = w->oConn;
    messages.calls.clear();
    // The moments count from the macro's start (the opening shows the window too).
    status.shows = status.hides = 0;
    status.polls = 0;
    status.calls.clear();
    RunScriptText(Q8("run"), line + Q8("\r\ntlm.ExecSQL \"CREATE TABLE RanOn (n INTEGER)\"\r\n"));
  }
  bool RanOn() const { return svTableExists(w->oConn, Q8("RanOn")); }
  QStringList Said() const {
    QStringList said;
    for (const RecordingMessageSink::Call& call : messages.calls) said << call.prompt;
    return said;
  }

  QString dir, pristine;
  WorkspaceWindow* w = nullptr;
  PressingStatus status;
  StatusSink* previousStatus = nullptr;
};

const CommandCase kCommands[] = {
    {"Export Table, CSV", "tlm.ExportTable \"Inv\", \"Inv.csv\", \"%1\", \"Text\"", "Inv.csv"},
    {"Export Table, HTML", "tlm.ExportTable \"Inv\", \"Inv.html\", \"%1\", \"HTML Export\"", "Inv.html"},
    {"Export Table, SQL", "tlm.ExportTable \"Inv\", \"Inv\", \"%1/Inv.sql\", \"mySQL\""},
    {"Export Table, dBASE", "tlm.ExportTable \"Inv\", \"Inv.dbf\", \"%1\", \"dBase IV\"", "Inv.dbf"},
    {"Export Table, workbook", "tlm.ExportTable \"Inv\", \"Inv\", \"%1/Inv.xlsx\", \"Excel 2007\"", "Inv.xlsx"},
    // No row to look at the window between: the file is written before any other look, however
    // slow the machine.
    {"Export Table, no rows, CSV", "tlm.ExportTable \"NoRows\", \"NoRows.csv\", \"%1\", \"Text\"", "NoRows.csv"},
    {"Export Table, no rows, workbook", "tlm.ExportTable \"NoRows\", \"NoRows\", \"%1/NoRows.xlsx\", \"Excel 2007\"", "NoRows.xlsx"},
    {"the CSV import", "tlm.ImportCSVTable \"%2\", \"%1/in1.csv\", \"Comma\", True"},
    {"AppendCSVFiles", "tlm.AppendCSVFiles \"%1/joined.csv\", Array(\"\", \"%1/in1.csv\", \"%1/in2.csv\"), True", "joined.csv"},
    {"MUSample", "tlm.MUSample \"Inv\", \"Amount\", 2000, 11"},
    {"Stratify", "tlm.Stratify \"Inv\", \"Amount\", \"Amount\", Array(\"\"), Array(\"\", 0, 300, 300, 700, 700, 1100), False, False, True"},
    {"Merge", "tlm.Merge \"Inv\", Array(\"\", \"InvNo\"), Array(\"\", \"InvNo\", \"Amount\"), \"Inv2\", Array(\"\", \"InvNo\"), "
              "Array(\"\", \"Descr\"), True, True, False, -1, -1, -1, False, True, False"},
    {"Sort with its workbook", "tlm.Sort \"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"InvNo\", \"Cust\", \"Amount\"), True, True"},
    {"Adjust Columns, proper case", "tlm.AdjustColumn \"Inv\", \"Descr\", 7, \"\""},
    {"Append Tables", "tlm.Append Array(\"\", \"Inv2\", \"Inv\"), \"NoRows\""},
    {"Add Calculated Column", "tlm.AddCalculatedColumn \"Inv\", \"Row\", \"RowNumber\", \"\", \"\"", nullptr, "Inv.Row"},
    {"Split Column into words", "tlm.SplitColumnIntoWords \"Inv\", \"Descr\", 20, 2, \"W\", \" \", \"\"", nullptr, "Inv.W_1"},
};

const char* LineOf(const char* command) {
  for (const CommandCase& c : kCommands)
    if (std::strcmp(c.command, command) == 0) return c.line;
  return "";
}

// Pressed as the command's window comes up: the command stops, the macro's next line never runs,
// the run ends with its script error, and the Cancel is said once.
TEST_F(MacroCancelTest, ACancelAsTheCommandsWindowComesUpStopsTheMacroAndIsSaidOnce) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.command);
    status.pressAtShow = 1;
    status.shows = status.hides = 0;
    RunMacro(Q8(c.line).replace(Q8("%1"), dir));
    // A command this short that shows no window of its own (the SQL script export) has no
    // Cancel to press here: the window-system test presses the run's.
    if (status.shows == 0) {
      EXPECT_TRUE(RanOn());
      w->CloseDB();
      continue;
    }
    EXPECT_FALSE(RanOn()) << "the macro's next line ran";
    if (c.file) EXPECT_FALSE(QFile::exists(dir + QLatin1Char('/') + Q8(c.file))) << "the cancelled command wrote " << c.file;
    if (c.column) {
      const QStringList at = Q8(c.column).split(QLatin1Char('.'));
      EXPECT_FALSE(svColumnExists(w->oConn, at[0], at[1])) << "the cancelled command kept " << c.column;
    }
    EXPECT_NE(ScriptErrorNumber, 0);
    const QStringList said = Said();
    ASSERT_EQ(said.size(), 1) << said.join(Q8(" | ")).toStdString();
    // "Operation Cancelled", or the words in which a command that keeps the rows it did says so.
    EXPECT_TRUE(said[0].startsWith(Q8("Operation Cancelled")) || said[0].startsWith(Q8("Cancelled after "))) << said[0].toStdString();
    w->CloseDB();
  }
}

// Pressed between a command's steps, as a step's window goes and before the next one comes up:
// still the Cancel of the command and its macro.
TEST_F(MacroCancelTest, ACancelBetweenTheSortsStepsIsNotLost) {
  // The Sort's window goes as its table is kept; the workbook copy's comes up after it.
  status.pressAtHide = 1;
  RunMacro(Q8(LineOf("Sort with its workbook")));
  status.pressAtHide = 0;
  EXPECT_EQ(status.hides, 2) << status.calls.join(Q8(",")).toStdString();
  EXPECT_FALSE(RanOn()) << "the macro's next line ran";
  EXPECT_NE(ScriptErrorNumber, 0);
  EXPECT_EQ(Said().join(Q8(" | ")).toStdString(), "Operation Cancelled. The sorted table InvSorted was kept; the workbook was not written.");
  const std::shared_ptr<XLApplication> app = XLApplication::Running();
  EXPECT_TRUE(!app || app->ShowWorkbooks().isEmpty()) << "a workbook was written";
  w->CloseDB();
}

// Add Calculated Column read the Cancel part-way through its rows, or as its window went after the
// last row: the column stays with the values it was given, the command says so once, and the
// macro stops.
TEST_F(MacroCancelTest, AnAddedColumnSaysWhatItKept) {
  const struct {
    const char* label;
    int cancelAtPoll;
    int pressAtHide;
    bool whole;
  } cases[] = {{"part-way through the rows", 200, 0, false}, {"as the window goes after the last row", 0, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    status.cancelAtPoll = c.cancelAtPoll;
    status.pressAtHide = c.pressAtHide;
    RunMacro(Q8(LineOf("Add Calculated Column")));
    status.cancelAtPoll = status.pressAtHide = 0;
    EXPECT_FALSE(RanOn()) << "the macro's next line ran";
    EXPECT_NE(ScriptErrorNumber, 0);
    ASSERT_TRUE(svColumnExists(w->oConn, Q8("Inv"), Q8("Row"))) << Said().join(Q8(" | ")).toStdString();
    const long long rows = static_cast<long long>(svExecSQLValue(w->oConn, Q8("Select Count([Row]) From [Inv]")).ToDouble());
    const QString kept = Q8("Operation Cancelled. The new column Row of Inv was kept with the values of ");
    if (c.whole) {
      EXPECT_EQ(rows, 400);
      EXPECT_EQ(Said().join(Q8(" | ")).toStdString(), (kept + Q8("every row: the column was complete.")).toStdString());
    } else {
      EXPECT_GT(rows, 0);
      EXPECT_LT(rows, 400);
      EXPECT_EQ(Said().join(Q8(" | ")).toStdString(), (kept + Q8("the first %1 rows; the other rows have none.").arg(rows)).toStdString());
    }
    w->CloseDB();
  }
}

// The Sort read the Cancel only once its table was made and kept: it says so, writes no workbook,
// and the macro stops.
TEST_F(MacroCancelTest, ASortWhoseTableWasMadeSaysWhatItKept) {
  // The Sort's first look at the Cancel comes as its statement is over.
  const QStringList before = QDir(XLApplication::OutputFolder()).entryList({Q8("*.xlsx")});
  status.cancelAtPoll = 1;
  status.polls = 0;
  RunMacro(Q8(LineOf("Sort with its workbook")));
  status.cancelAtPoll = 0;
  EXPECT_FALSE(RanOn());
  EXPECT_EQ(Said(), QStringList{Q8("Operation Cancelled. The sorted table InvSorted was kept; the workbook was not written.")});
  EXPECT_TRUE(svTableExists(w->oConn, Q8("InvSorted")));
  const std::shared_ptr<XLApplication> app = XLApplication::Running();
  EXPECT_TRUE(!app || app->ShowWorkbooks().isEmpty()) << "a workbook was written";
  EXPECT_EQ(QDir(XLApplication::OutputFolder()).entryList({Q8("*.xlsx")}), before);
  w->CloseDB();
}

// The summary and the top or bottom items read the Cancel only once their result was made and
// kept: as the Sort, each says what it kept, writes no workbook, and the macro stops.
TEST_F(MacroCancelTest, ASummaryOrItemsWhoseTableWasMadeSayWhatTheyKept) {
  const struct {
    const char* line;
    const char* said;
    const char* table;
  } cases[] = {
      {"tlm.Summarize \"Inv\", Array(\"\", \"Cust\"), Array(\"\", \"Amount\"), True, True, \"\", \"\"",
       "Summary Cancelled. The summary table InvSummary was kept; the workbook was not written.", "InvSummary"},
      {"tlm.TopBottomItems \"Inv\", \"Amount\", Array(\"\"), 5, True, \"\", True, True",
       "Operation Cancelled. The top items table InvTopItems was kept; the workbook was not written.", "InvTopItems"},
      {"tlm.TopBottomItems \"Inv\", \"Amount\", Array(\"\", \"Cust\"), 2, False, \"\", True, True",
       "Operation Cancelled. The bottom items table InvBottomItems was kept; the workbook was not written.", "InvBottomItems"},
  };
  const QStringList before = QDir(XLApplication::OutputFolder()).entryList({Q8("*.xlsx")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The command's first look at the Cancel comes with its result in place (a small table).
    status.cancelAtPoll = 1;
    RunMacro(Q8(c.line));
    status.cancelAtPoll = 0;
    EXPECT_FALSE(RanOn()) << "the macro's next line ran";
    EXPECT_NE(ScriptErrorNumber, 0);
    EXPECT_EQ(Said(), QStringList{Q8(c.said)});
    EXPECT_TRUE(svTableExists(w->oConn, Q8(c.table)));
    const std::shared_ptr<XLApplication> app = XLApplication::Running();
    EXPECT_TRUE(!app || app->ShowWorkbooks().isEmpty()) << "a workbook was written";
    w->CloseDB();
  }
  FinishProgram();
  EXPECT_EQ(QDir(XLApplication::OutputFolder()).entryList({Q8("*.xlsx")}), before);
}

// A Cancel during the workbook's save (held at the save until the Cancel comes): the sheet leaves
// the workbook model, and nothing is written later, neither by another show nor at the program's
// end.
TEST_F(MacroCancelTest, AWorkbookWhoseSaveWasCancelledIsNeverWrittenLater) {
  const QString folder = XLApplication::OutputFolder();
  const QStringList before = QDir(folder).entryList({Q8("*.xlsx")});
  std::atomic<bool> saving{false}, release{false};
  const auto previousHook = SetWorkbookSaveHook([&saving, &release] {
    saving = true;
    tltest::UnloadedClock guard;
    guard.start();
    while (!release && guard.elapsed() < 30000) QThread::msleep(5);
  });
  status.pressWhile = &saving;
  RunMacro(Q8(LineOf("Sort with its workbook")));
  status.pressWhile = nullptr;
  release = true;
  WaitForWorkbookSaves();
  SetWorkbookSaveHook(previousHook);
  EXPECT_TRUE(saving) << "the save never began";
  EXPECT_FALSE(RanOn());
  EXPECT_EQ(Said().join(Q8(" | ")).toStdString(), "Operation Cancelled. The sorted table InvSorted was kept; the workbook was not written.");
  const std::shared_ptr<XLApplication> app = XLApplication::Running();
  if (app)
    for (const auto& book : app->Workbooks()) {
      EXPECT_FALSE(book->Sheet(Q8("InvSorted"))) << "the cancelled sheet stayed in " << book->Name().toStdString();
    }
  EXPECT_TRUE(!app || app->ShowWorkbooks().isEmpty()) << "a workbook was written later";
  FinishProgram();
  EXPECT_EQ(QDir(folder).entryList({Q8("*.xlsx")}), before);
  w->CloseDB();
}

// Split Column into words reads the Cancel after every 1,000 rows, as it shows them done: pressed
// as the first thousand are shown, it is read there. The words of those rows are kept and said
// once, and the macro stops.
TEST_F(MacroCancelTest, ASplitIntoWordsCancelledPartWaySaysWhatItKept) {
  tltest::SessionLocale english("en_US");  // the numbers below in an English session's form
  status.pressAtLower = Q8("1,000 rows processed");
  RunMacro(Q8("tlm.SplitColumnIntoWords \"Words\", \"Name\", 20, 2, \"W\", \" \", \"\""));
  status.pressAtLower.clear();
  EXPECT_FALSE(RanOn()) << "the macro's next line ran";
  EXPECT_NE(ScriptErrorNumber, 0);
  EXPECT_EQ(Said().join(Q8(" | ")).toStdString(),
            "Operation Cancelled. The new columns W_1 to W_2 of Words were kept with the words of the first 1,000 rows; the "
            "other rows have none.");
  EXPECT_EQ(svExecSQLValue(w->oConn, Q8("SELECT COUNT(*) FROM Words WHERE W_2 = 'last'")).ToString(), Q8("1000"));
  EXPECT_EQ(svExecSQLValue(w->oConn, Q8("SELECT COUNT(*) FROM Words WHERE W_1 IS NULL")).ToString(), Q8("1500"));
  w->CloseDB();
}

// A macro's tlm.ExecSQL on a MariaDB server during which Cancel is pressed says what the server
// did with the statement, once, and the macro's next line never runs (the run failed). An UPDATE
// that completes before the cancel reaches the server (it ends as the program is about to send the
// cancel) keeps its change and says it completed before the cancel could stop it, never
// "Operation Cancelled". One whose cancel has not reached the server a second later (the cancel is
// held before its KILL until the macro has spoken) is said, in the program's words, to be one the
// server may still complete; the KILL then stops it. One the cancel stops is "Operation
// Cancelled", its row as it was.
TEST_F(MacroCancelTest, AnExecSqlOnTheServerSaysWhatTheServerDidWithItsCancel) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  tltest::HeldServerStatement held(connStr, Q8("macro_cancel"));
  ASSERT_TRUE(held.IsOpen());
  enum class Moment { Completes, CancelHeld, CancelInTime };
  const struct {
    const char* label;
    Moment moment;
    QString said;
    QString x;
  } cases[] = {
      {"completes before the cancel reaches the server", Moment::Completes,
       Q8("The statement completed before the cancel could stop it; the macro stopped after it, at run line 1."), Q8("1")},
      {"the cancel is held past its second", Moment::CancelHeld, held.UnconfirmedWords(), Q8("0")},
      {"the cancel stops it", Moment::CancelInTime, Q8("Operation Cancelled"), Q8("0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The macro's connection, registered as a database the program opened (a fresh one for each
    // case: the lock its statement took stays with its session).
    std::shared_ptr<ado::Connection> server = svOpenDB(QString(), connStr);
    ASSERT_TRUE(server) << LastErrorText.toStdString();
    // The tlm the macro calls works on it.
    const auto tlm = std::dynamic_pointer_cast<clsTallomirO>(AutomationObject());
    ASSERT_TRUE(tlm) << "no tlm";
    tlm->oConn = server;
    held.Hold();
    messages.calls.clear();
    tltest::ShownNotingSink noting(messages);
    MessageSink* previousSink = SetMessageSink(&noting);
    // The held cancel sends its KILL once the macro has spoken.
    tltest::CancelOfHeld cancel(
        held, {.press = [this] { status.bCancel = true; },
               .killAfter = c.moment == Moment::CancelHeld ? std::function<bool()>([&noting] { return noting.shown.load(); })
                                                           : std::function<bool()>(),
               .completeFirst = c.moment == Moment::Completes});
    RunScriptText(Q8("run"), Q8("tlm.ExecSQL \"%1\"\r\n"
                                "tlm.ExecSQL \"UPDATE %2 SET y = 1\"\r\n")
                                 .arg(held.Statement(), held.Table()));
    SetMessageSink(previousSink);
    const bool asked = cancel.Finish();
    status.bCancel = false;
    EXPECT_TRUE(asked) << "the statement was over before the cancel: " << LastErrorText.toStdString();
    EXPECT_NE(ScriptErrorNumber, 0) << "the run did not fail";
    EXPECT_EQ(Said().join(Q8(" | ")).toStdString(), c.said.toStdString());
    EXPECT_EQ(held.Value(Q8("SELECT x FROM %1").arg(held.Table())).toStdString(), c.x.toStdString());
    EXPECT_EQ(held.Value(Q8("SELECT y FROM %1").arg(held.Table())).toStdString(), "0") << "the macro's next line ran";
    held.Release();
    tlm->oConn = nullptr;
    svCloseDB(server);
  }
}

// A macro's tlm.ExecSQL of a statement the MariaDB driver refuses without asking the server
// ("DO 1") fails with the driver's words and the run goes on to its next line, whose statement
// runs on the same connection on a thread of its own (a Cancel could reach it; the trace says that
// the server was waited for): the run never waits for good on the lock the driver kept for the
// thread it refused the text on. The bound fails the test instead of hanging it.
TEST_F(MacroCancelTest, AnExecSqlTheDriverRefusesFailsWithItsWordsAndTheMacroGoesOn) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  std::shared_ptr<ado::Connection> server = svOpenDB(QString(), connStr);
  ASSERT_TRUE(server) << LastErrorText.toStdString();
  const auto tlm = std::dynamic_pointer_cast<clsTallomirO>(AutomationObject());
  ASSERT_TRUE(tlm) << "no tlm";
  tlm->oConn = server;
  const QString table = Q8("tl%1_refused").arg(QCoreApplication::applicationPid());
  const QString trace = dir + Q8("/trace.txt");
  const bool wasLogging = std::exchange(bLogging, true);
  const QString previousTrace = std::exchange(TraceLogFile, trace);
  QString refused;
  {
    const tltest::CallBound bound(std::chrono::seconds(30), "the macro's tlm.ExecSQL \"DO 1\"");
    // Alone, for its words; then with a next line.
    RunScriptText(Q8("run"), Q8("tlm.ExecSQL \"DO 1\"\r\n"));
    refused = LastErrorText;
    RunScriptText(Q8("run"), Q8("tlm.ExecSQL \"DO 1\"\r\n"
                                "tlm.ExecSQL \"CREATE TABLE %1 AS SELECT SLEEP(0.3) AS slept\"\r\n")
                                 .arg(table));
  }
  bLogging = wasLogging;
  TraceLogFile = previousTrace;
  EXPECT_EQ(ScriptErrorNumber, 0) << LastErrorText.toStdString();
  EXPECT_TRUE(refused.contains(Q8("]Syntax error or access violation"))) << refused.toStdString();
  EXPECT_TRUE(refused.contains(Q8("[ma-"))) << refused.toStdString();
  EXPECT_TRUE(svTableExists(server, table)) << "the macro's next line did not run";
  QFile traced(trace);
  ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(traced.readAll()).contains(Q8("to run: CREATE TABLE %1").arg(table)))
      << "the next line's statement did not run where a Cancel could reach it";
  (void)svExecCmd(server, Q8("DROP TABLE IF EXISTS ") + table);
  tlm->oConn = nullptr;
  svCloseDB(server);
}
}  // namespace
