// The SQL debugger window: running, translating and logging SQL, the log file kept whole when
// the window closes, and the SQL Debug Mode command.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TextFile.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/windows/frmSQLDebug.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

QString MakeDatabase(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Sales (Region TEXT, Amount REAL);"
                         "INSERT INTO Sales VALUES ('North', 10), ('South', 20);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  return path;
}

QString ReadLog() {
  QString text;
  tl::ReadTextFile(tl::SqlLogPath(), text);
  return text;
}

// A root main window with a database, the message recorder, and an empty SQL log.
class SqlDebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = tl::SetMessageSink(&messages);
    QDir().mkpath(tl::UserDataFolder());
    QFile::remove(tl::SqlLogPath());
    tl::bSQLDebugMode = false;
    window = tl::NewMainWindow();
    tl::oMainForm = window;
    window->oConn = tl::svOpenDB(MakeDatabase(tltest::FreshDir(Q("db")) + Q("/audit.db")));
    ASSERT_NE(window->oConn, nullptr);
  }
  void TearDown() override {
    tl::ReleaseSqlDebugger();
    if (window->oConn) tl::svCloseDB(window->oConn);
    delete window;
    tl::oMainForm = nullptr;
    tl::bSQLDebugMode = false;
    tl::SetMessageSink(previousSink);
  }

  tl::frmMsgBox* Open() {
    tl::ShowSqlDebugger(Q("recent SQL"), Q("SQL Debugger"), false);
    return tl::oMsgBoxForm.data();
  }
  void Close() {
    tl::oMsgBoxForm->close();
    EXPECT_FALSE(tl::oMsgBoxForm->IsLoaded());
  }
  tl::frmMsgBox* Run(const QString& sql) {
    tl::frmMsgBox* w = tl::oMsgBoxForm.data();
    w->txtSQL->setPlainText(sql);
    w->cmdExec_Click();
    return w;
  }
  // The newest block: the log text up to the next line that starts with "[" (the next block's
  // header or a line of the log file).
  static QString NewestBlock(const QString& log) {
    const qsizetype next = log.indexOf(Q("\r\n["));
    return next < 0 ? log : log.left(next + 2);
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink = nullptr;
  tl::frmMain* window = nullptr;
};

TEST_F(SqlDebuggerTest, ShowsRunsAndLogsQueriesStatementsAndFailures) {
  tltest::WriteFile(tl::SqlLogPath(), "[10:00:00] SELECT 1\r\n");
  tl::frmMsgBox* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), Q("SQL Debugger"));
  EXPECT_EQ(w->txtMessage->toPlainText(), Q("recent SQL"));
  EXPECT_EQ(w->LogText(), Q("[10:00:00] SELECT 1\r\n"));
  EXPECT_FALSE(w->LogChanged());

  // A query in lower case after blanks: rows in the grid, a success block on top.
  Run(Q("  select Region from Sales"));
  QString block = NewestBlock(w->LogText());
  EXPECT_TRUE(block.startsWith(Q("[ --- "))) << block.toStdString();
  EXPECT_TRUE(block.endsWith(Q(" ---]\r\n  select Region from Sales\r\n<OK>\r\n"))) << block.toStdString();
  ASSERT_NE(w->Recordset(), nullptr);
  EXPECT_EQ(w->G->Rows(), 3);
  EXPECT_EQ(w->G->TextMatrix(1, 0), Q("North"));
  EXPECT_TRUE(w->LogText().endsWith(Q("[10:00:00] SELECT 1\r\n")));
  EXPECT_EQ(w->txtLog->textCursor().position(), 0);

  // A statement: run, "Complete." in the status bar.
  Run(Q("INSERT INTO Sales VALUES ('East', 5)"));
  EXPECT_TRUE(NewestBlock(w->LogText()).endsWith(Q("INSERT INTO Sales VALUES ('East', 5)\r\n<OK>\r\n")));
  EXPECT_EQ(w->StatusPanel(2), Q("Complete."));
  EXPECT_EQ(tl::svExecSQLValue(window->oConn, Q("SELECT Count(*) FROM Sales")).ToLong(), 3);

  // A failing query: the error between ">>>>" and "<<<<", no message box.
  Run(Q("SELECT * FROM Missing"));
  block = NewestBlock(w->LogText());
  EXPECT_NE(block.indexOf(Q("\r\nSELECT * FROM Missing\r\n>>>>\r\n")), -1) << block.toStdString();
  EXPECT_TRUE(block.endsWith(Q("\r\n<<<<\r\n"))) << block.toStdString();
  EXPECT_EQ(w->Recordset(), nullptr);

  // A failing statement, in SQL debug mode too: the status line does not stay at work.
  for (const bool debugMode : {false, true}) {
    tl::bSQLDebugMode = debugMode;
    Run(Q("DELETE FROM Missing"));
    EXPECT_NE(NewestBlock(w->LogText()).indexOf(Q(">>>>")), -1);
    EXPECT_EQ(w->StatusPanel(2), QString()) << debugMode;
    Run(Q("UPDATE Sales SET Amount = Amount"));
    EXPECT_EQ(w->StatusPanel(2), Q("Complete.")) << debugMode;
  }
  tl::bSQLDebugMode = false;

  // SELECT followed by a line break is a statement, not a query: the grid stays empty.
  Run(Q("SELECT\nRegion FROM Sales"));
  EXPECT_EQ(w->Recordset(), nullptr);
  EXPECT_NE(NewestBlock(w->LogText()).indexOf(Q("SELECT\r\nRegion FROM Sales\r\n")), -1);

  // Translate: the back-end leaves the statement as it is, so it is logged twice around <To>.
  w->txtSQL->setPlainText(Q("SELECT Region FROM Sales"));
  w->cmdTranslateSQL_Click();
  block = NewestBlock(w->LogText());
  EXPECT_NE(block.indexOf(Q(" ---]\r\n<Translate>\r\nSELECT Region FROM Sales\r\n<To>\r\n")), -1) << block.toStdString();
  EXPECT_TRUE(block.endsWith(Q("\r\n<OK>\r\n"))) << block.toStdString();
  EXPECT_EQ(w->txtSQL->toPlainText(), Q("SELECT Region FROM Sales"));  // the SQL box is not changed
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_TRUE(w->LogChanged());
}

TEST_F(SqlDebuggerTest, ExecuteIntoRecordsetAndStatusBar) {
  tl::frmMsgBox* w = Open();
  w->txtSQLRS->setPlainText(Q("SELECT * FROM Sales"));
  w->cmdExecRS_Click();
  EXPECT_TRUE(w->txtSQLRSError->toPlainText().endsWith(Q(" Done\n2 rows returned")))
      << w->txtSQLRSError->toPlainText().toStdString();
  EXPECT_EQ(w->G->Rows(), 3);
  EXPECT_FALSE(w->LogChanged());  // the log is not touched

  w->txtSQLRS->setPlainText(Q("SELECT * FROM Nowhere"));
  w->cmdExecRS_Click();
  EXPECT_FALSE(w->txtSQLRSError->toPlainText().isEmpty());
  EXPECT_EQ(w->Recordset(), nullptr);

  w->UpdateStatus(Q("one"), std::nullopt);
  w->UpdateStatus(std::nullopt, Q("two"));
  EXPECT_EQ(w->StatusPanel(1), Q("one"));
  EXPECT_EQ(w->StatusPanel(2), Q("two"));
}

TEST_F(SqlDebuggerTest, SortCopyAndClear) {
  tltest::WriteFile(tl::SqlLogPath(), "first <crlf>second\r\nthird\nlast without break");
  tl::frmMsgBox* w = Open();
  EXPECT_EQ(w->LogText(), Q("first <crlf>second\r\nthird\r\nlast without break\r\n"));  // every line ended
  w->cmdSort_Click();
  // "<crlf>" ends a line too, and every line is reversed.
  EXPECT_EQ(w->LogText(), Q("last without break\r\nthird\r\nsecond\r\nfirst\r\n"));
  EXPECT_TRUE(w->LogChanged());
  // Text after the last line break (typed by hand) is dropped by Sort.
  w->txtLog->setPlainText(Q("x\ny"));
  w->cmdSort_Click();
  EXPECT_EQ(w->LogText(), Q("x\r\n"));
  w->txtLog->setPlainText(Q("last without break\nthird"));

  w->txtSQL->setPlainText(Q("keep"));
  QTextCursor cursor = w->txtLog->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(1, QTextCursor::KeepAnchor);
  w->txtLog->setTextCursor(cursor);
  w->cmdCopy2SQL_Click();
  EXPECT_EQ(w->txtSQL->toPlainText(), Q("keep"));  // one character is not enough
  cursor.setPosition(0);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  w->txtLog->setTextCursor(cursor);
  w->cmdCopy2SQL_Click();
  EXPECT_EQ(w->txtSQL->toPlainText(), Q("last"));

  w->cmdClearSQL_Click();
  EXPECT_TRUE(w->txtSQL->toPlainText().isEmpty());
}

TEST_F(SqlDebuggerTest, ClosingNeverLosesLinesOfTheLogFile) {
  // 300 lines of 100 characters with their CR LF: 30000 characters.
  QString original;
  for (int i = 0; i < 300; ++i) original += QStringLiteral("[10:00:00] line %1 ").arg(i, 3, 10, QLatin1Char('0')).leftJustified(98, 'x') + Q("\r\n");
  ASSERT_EQ(original.size(), 30000);
  tltest::WriteFile(tl::SqlLogPath(), original.toUtf8());

  // Shown from character 10000 on; closing without a change leaves the file as it was.
  tl::frmMsgBox* w = Open();
  EXPECT_EQ(w->LogText(), original.mid(9999));
  Close();
  EXPECT_EQ(ReadLog(), original);

  // Closing after a change keeps the part not shown, the window's blocks, and what the program
  // appended to the file meanwhile (here the statement routines in SQL debug mode, and another
  // writer).
  tl::bSQLDebugMode = true;
  w = Open();
  Run(Q("UPDATE Sales SET Amount = 1"));
  tl::AppendTextLine(tl::SqlLogPath(), Q("[11:00:00] written by someone else"));
  Close();
  QString after = ReadLog();
  EXPECT_TRUE(after.startsWith(original.left(9999)));
  EXPECT_NE(after.indexOf(Q("UPDATE Sales SET Amount = 1\r\n<OK>\r\n") + original.mid(9999)), -1);
  EXPECT_TRUE(after.endsWith(Q("[11:00:00] written by someone else\r\n"))) << after.right(200).toStdString();
  EXPECT_NE(after.indexOf(Q("] svExecCmd0(UPDATE Sales SET Amount = 1)\r\n")), -1) << after.right(300).toStdString();  // the statement routine's own line
  for (int i = 0; i < 300; i += 37) EXPECT_NE(after.indexOf(original.mid(i * 100, 100)), -1) << i;

  // Clear log empties the whole log, the part not shown included, but not what comes later.
  tl::bSQLDebugMode = false;
  w = Open();
  w->cmdClearLog_Click();
  EXPECT_TRUE(w->LogText().isEmpty());
  tl::AppendTextLine(tl::SqlLogPath(), Q("[12:00:00] later"));
  Close();
  EXPECT_EQ(ReadLog(), Q("[12:00:00] later\r\n"));

  w = Open();
  w->cmdClearLog_Click();
  Close();
  EXPECT_TRUE(ReadLog().isEmpty());
}

TEST_F(SqlDebuggerTest, TypingChangesTheLogAndAMessageReachesAnOpenWindowWithoutBlocking) {
  tl::frmMsgBox* w = Open();
  w->txtLog->setPlainText(Q("typed\nby hand"));
  EXPECT_TRUE(w->LogChanged());
  // A message box request while the window is up modeless: the text arrives, nothing blocks.
  tl::ShowSqlDebugger(Q("Table Sales\r\nsaved"), Q("Tallomir"), true);
  EXPECT_EQ(w->txtMessage->toPlainText(), Q("Table Sales\nsaved"));
  EXPECT_EQ(w->windowTitle(), Q("Tallomir"));
  Close();
  EXPECT_EQ(ReadLog(), Q("typed\r\nby hand"));
}

TEST_F(SqlDebuggerTest, DebugModeCommandTogglesTheModeAndShowsTheHistory) {
  tl::SQLHistoryText() = Q("SELECT 42\r\n");
  window->mnuToolsDebug_Click();
  EXPECT_TRUE(tl::bSQLDebugMode);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("SQLDebugMode"), 0, true).ToLong(), 1);
  ASSERT_NE(tl::oMsgBoxForm, nullptr);
  EXPECT_TRUE(tl::oMsgBoxForm->isVisible());
  EXPECT_EQ(tl::oMsgBoxForm->windowTitle(), Q("SQL Debugger"));
  EXPECT_EQ(tl::oMsgBoxForm->txtMessage->toPlainText(), Q("SELECT 42\n"));

  window->mnuToolsDebug_Click();
  EXPECT_FALSE(tl::bSQLDebugMode);
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("SQLDebugMode"), 1, true).ToLong(), 0);
  EXPECT_TRUE(tl::oMsgBoxForm->isVisible());  // shown on every toggle
}

}  // namespace

namespace {

TEST_F(SqlDebuggerTest, AModalMessageWaitsForTheWindowAndEscapeStillSavesTheLog) {
  tl::frmMsgBox* w = tl::MsgBoxForm();
  // The user reads the message, clears the log and leaves with Escape.
  QTimer::singleShot(50, w, [w] {
    w->cmdClearLog_Click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &escape);
  });
  tltest::WriteFile(tl::SqlLogPath(), "[09:00:00] old\r\n");
  tl::ShowSqlDebugger(Q("Table saved"), Q("Tallomir"), true);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->IsLoaded());
  EXPECT_EQ(w->txtMessage->toPlainText(), Q("Table saved"));
  EXPECT_TRUE(ReadLog().isEmpty());
}

}  // namespace
