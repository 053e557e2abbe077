// The SQL script window driven offscreen: stepping, a run to a breakpoint with the colours and
// the status panels, saving (a failed save keeps the text changed, Untitled asks for a name) and
// the question on closing.
#include "sqltools/ui/frmSQLScript.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>

#include <functional>
#include <utility>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

class SqlScriptWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = tl::SetMessageSink(&sink_);
    dir_ = FreshDir(QStringLiteral("scriptwin"));
    const QString db = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(db).ok());
    conn_ = tl::svOpenDB(db);
    ASSERT_TRUE(conn_);
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [log] ([n] INTEGER)")));
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::SetMessageSink(old_);
  }
  long Rows() { return static_cast<long>(tl::svExecSQLValue(conn_, QStringLiteral("Select Count(*) From [log]")).ToDouble()); }
  // The background colours the editor gives a row.
  static QList<QColor> RowColours(tl::frmSQLScript& w, int row) {
    QList<QColor> out;
    for (const QTextEdit::ExtraSelection& s : w.ScriptEdit->extraSelections())
      if (s.cursor.blockNumber() + 1 == row) out << s.format.background().color();
    return out;
  }

  tl::RecordingMessageSink sink_;
  tl::MessageSink* old_ = nullptr;
  QString dir_;
  std::shared_ptr<tl::ado::Connection> conn_;
};

TEST_F(SqlScriptWindow, StepsAndStopsAtABreakpoint) {
  const QString path = WriteFile(dir_ + QStringLiteral("/steps.tlSQL"),
                                 "# fill\r\nsql\r\ninsert into log values (1);\r\nendsql\r\ngoto two\r\nmsgbox skipped\r\nlabel two\r\n"
                                 "sql\r\ninsert into log values (2)\r\nendsql\r\nmsgbox done\r\n");
  tl::frmSQLScript w;
  // As the form factory calls it for "frmSQLScript=<file>" on the command line.
  ASSERT_TRUE(w.Initialize({tl::ObjectVariant(conn_), tl::Variant(QStringLiteral("Sales")), tl::Variant(path), tl::Variant()}));
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("steps - SQL Script"));
  EXPECT_FALSE(w.cmdSaveScript->isEnabled());
  EXPECT_TRUE(sink_.calls.empty());

  // Two steps: the comment, then the block.
  w.cmdStep->click();
  EXPECT_EQ(w.NextStatement(), 2);
  w.cmdStep->click();
  EXPECT_EQ(w.NextStatement(), 3);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(w.CaretRow(), 3);
  // The caret row while a run is followed, and the next statement.
  EXPECT_EQ(RowColours(w, 3), (QList<QColor>{QColor(225, 255, 138), QColor(155, 25, 55)}));
  EXPECT_TRUE(RowColours(w, 2).isEmpty());

  // A breakpoint on the second block's line: Run stops before it.
  w.MoveCaretToRow(8);
  w.cmdSetBP->click();
  EXPECT_TRUE(w.Batch().Statements[7].bBreakPoint);
  EXPECT_TRUE(w.ScriptEdit->HasMark(8));
  w.cmdRun->click();
  EXPECT_EQ(w.NextStatement(), 8);
  EXPECT_EQ(w.panelState->text(), QStringLiteral("Break at line 8"));
  EXPECT_EQ(w.CaretRow(), 8);
  EXPECT_EQ(RowColours(w, 8), (QList<QColor>{QColor(225, 255, 138), QColor(155, 25, 55)}));
  EXPECT_TRUE(w.cmdRun->isEnabled());
  EXPECT_FALSE(w.cmdPause->isEnabled());
  EXPECT_EQ(Rows(), 1);
  EXPECT_TRUE(sink_.calls.empty());  // the goto jumped the first message
  EXPECT_EQ(w.panelCaret->text(), QStringLiteral("Ln 8, Col 1"));

  // Run on from the break to the end.
  w.cmdRun->click();
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(w.panelState->text(), QStringLiteral("Finished"));
  EXPECT_EQ(w.NextStatement(), 1);
  // The next statement only: the run is no longer followed.
  EXPECT_EQ(RowColours(w, 1), (QList<QColor>{QColor(155, 25, 55)}));
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("done"));

  // Find goes to the next occurrence and round to the top; Replace changes every one and marks
  // the text changed.
  w.askFind = [](bool replace, QString& find, QString& with) {
    find = QStringLiteral("INSERT INTO LOG");
    if (replace) with = QStringLiteral("insert into [log]");
    return true;
  };
  w.MoveCaretToRow(5);
  w.cmdFind_Click();
  EXPECT_EQ(w.CaretRow(), 9);
  w.cmdFind_Click();
  EXPECT_EQ(w.CaretRow(), 3);
  w.cmdReplace_Click();
  EXPECT_EQ(w.panelState->text(), QStringLiteral("2 replaced"));
  EXPECT_EQ(w.ScriptEdit->toPlainText().count(QStringLiteral("insert into [log] values")), 2);
  EXPECT_TRUE(w.Modified());
  EXPECT_TRUE(w.Batch().bRefreshRequired);

  // Set Next Statement, then a step runs from there.
  w.MoveCaretToRow(11);
  w.cmdSetNextStatement->click();
  EXPECT_EQ(w.NextStatement(), 11);
  w.cmdStep->click();
  EXPECT_EQ(w.NextStatement(), 12);
  EXPECT_EQ(sink_.calls.size(), 2u);
}

// While a run is under way (here: inside its message box) the text cannot change, Open does
// nothing and closing asks the run to stop instead; the run then stops after that statement.
TEST_F(SqlScriptWindow, ARunningScriptKeepsItsTextAndWindow) {
  const QString path = WriteFile(dir_ + QStringLiteral("/long.tlSQL"),
                                 "msgbox first\r\nsql\r\ninsert into log values (1)\r\nendsql\r\nmsgbox second\r\n");
  tl::frmSQLScript w;
  ASSERT_TRUE(w.Open(conn_, path));
  w.show();
  struct DuringRun : tl::MessageSink {
    std::function<void()> act;
    int Show(const QString&, int, const QString&) override {
      if (act) std::exchange(act, nullptr)();
      return tl::vbOK;
    }
    void ShowInDebugger(const QString&, const QString&) override {}
  } during;
  int opened = 0;
  w.chooseFile = [&opened](bool, const QString&) {
    ++opened;
    return QString();
  };
  bool readOnly = false, pauseOn = false, runOn = true, closed = true;
  during.act = [&] {
    readOnly = w.ScriptEdit->isReadOnly();
    pauseOn = w.cmdPause->isEnabled();
    runOn = w.cmdRun->isEnabled();
    w.cmdOpenScript_Click();
    closed = w.close();
  };
  tl::SetMessageSink(&during);
  w.cmdRun->click();
  tl::SetMessageSink(&sink_);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(pauseOn);
  EXPECT_FALSE(runOn);
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.NextStatement(), 2);
  EXPECT_EQ(w.panelState->text(), QStringLiteral("Break at line 2"));
  EXPECT_FALSE(w.ScriptEdit->isReadOnly());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SqlScriptWindow, ParseErrorsSavesAndClosing) {
  tl::WriteSetting(QStringLiteral("SQLScripts"), QStringLiteral("LastScriptFile"), QString());
  const QString path = WriteFile(dir_ + QStringLiteral("/bad.tlSQL"), "msgbox a\r\nnonsense here\r\n");
  {
    tl::frmSQLScript w;
    ASSERT_TRUE(w.Open(conn_, path));
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Invalid statement at Line 2: nonsense here"));
    EXPECT_EQ(w.CaretRow(), 2);
    sink_.calls.clear();

    // An edit marks the text changed; Run saves it first and runs the corrected script.
    w.ScriptEdit->setPlainText(QStringLiteral("sql\ninsert into log values (5)\nendsql"));
    EXPECT_TRUE(w.Modified());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*bad - SQL Script"));
    w.cmdRun->click();
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(QString::fromUtf8(ReadFile(path)).contains(QStringLiteral("values (5)")));

    // A save that fails keeps the text changed.
    w.ScriptEdit->appendPlainText(QStringLiteral("msgbox x"));
    w.chooseFile = [this](bool, const QString&) { return dir_ + QStringLiteral("/no/such/folder/x.tlSQL"); };
    w.cmdSaveScriptAs_Click();
    EXPECT_TRUE(w.Modified());
    EXPECT_EQ(w.ScriptPath(), path);
    ASSERT_FALSE(sink_.calls.empty());
    EXPECT_TRUE(sink_.calls.back().prompt.startsWith(QStringLiteral("Error writing "))) << sink_.calls.back().prompt.toStdString();
    sink_.calls.clear();

    // Closing with changes asks; Cancel keeps the window, No closes and writes nothing.
    w.show();
    sink_.answers = {tl::vbCancel};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    sink_.answers = {tl::vbNo};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(QString::fromUtf8(ReadFile(path)).contains(QStringLiteral("msgbox x")));
    EXPECT_EQ(tl::ReadSetting(QStringLiteral("SQLScripts"), QStringLiteral("LastScriptFile"), QString(), false).ToString(), path);
  }
  sink_.calls.clear();
  {
    // A missing file and no last script: an empty Untitled script, which Run names first.
    tl::WriteSetting(QStringLiteral("SQLScripts"), QStringLiteral("LastScriptFile"),
                     dir_ + QStringLiteral("/Untitled.tlSQL"));
    tl::frmSQLScript w;
    ASSERT_TRUE(w.Open(conn_, dir_ + QStringLiteral("/missing.tlSQL")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled - SQL Script"));
    EXPECT_TRUE(w.ScriptEdit->toPlainText().isEmpty());
    w.ScriptEdit->setPlainText(QStringLiteral("sql\ninsert into log values (6)\nendsql"));
    QStringList asked;
    w.chooseFile = [&](bool save, const QString&) {
      asked << (save ? QStringLiteral("save") : QStringLiteral("open"));
      return asked.size() == 1 ? dir_ + QStringLiteral("/myUntitled.tlSQL") : dir_ + QStringLiteral("/named.tlSQL");
    };
    w.cmdRun->click();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("save"), QStringLiteral("save")}));
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Please choose a name other than 'Untitled'"));
    EXPECT_EQ(w.ScriptPath(), dir_ + QStringLiteral("/named.tlSQL"));
    EXPECT_FALSE(QFile::exists(dir_ + QStringLiteral("/Untitled.tlSQL")));
    EXPECT_EQ(Rows(), 2);
  }
}

}  // namespace
}  // namespace tltest
