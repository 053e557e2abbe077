// The SQL Explorer: its text rules (statements, Like wildcards, which statements give rows, where
// inserted text goes) as tables of cases, and the window driven offscreen on a working database
// and on the MariaDB test server through Open Data Source.
#include "sqltools/ExplorerText.h"
#include "sqltools/ui/frmSQL.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"
#include "shared/ui/FlexGrid.h"
#include "shell/startup/ShellGlobals.h"
#include "support/SessionLocale.h"
#include "support/HeldServerStatement.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAction>
#include <QComboBox>
#include <QAbstractButton>
#include <QMap>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::ExprEdit;

TEST(ExplorerText, StatementsOfTheEditor) {
  struct Case {
    const char* what;
    const char* text;
    QStringList statements;
  } cases[] = {
      {"one statement, line breaks kept", "select a\nfrom t", {QStringLiteral("select a\nfrom t")}},
      {"the text after the last ; runs too", "select 1; select 2", {QStringLiteral("select 1"), QStringLiteral("select 2")}},
      {"; in a literal does not cut", "select 'a;b' ; select \"c;d\";",
       {QStringLiteral("select 'a;b'"), QStringLiteral("select \"c;d\"")}},
      {"a literal keeps its line break", "insert into t values ('x\ny');\nselect 1",
       {QStringLiteral("insert into t values ('x\ny')"), QStringLiteral("select 1")}},
      {"empty pieces are not run", " ;; select 1 ; ", {QStringLiteral("select 1")}},
      {"only blanks", "  \n ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::ExplorerStatements(QString::fromUtf8(c.text)), c.statements) << c.what;
}

TEST(ExplorerText, LikeWildcardsOnlyInLikeOperandsOfServers) {
  const QString sql = QStringLiteral("select * from t where a like 'x*?' and b = 'y*' and c * 2 > 1");
  EXPECT_EQ(tl::ExplorerStatementFor(sql, QStringLiteral("MySQL")),
            QStringLiteral("select * from t where a like 'x%_' and b = 'y*' and c * 2 > 1"));
  EXPECT_EQ(tl::ExplorerStatementFor(sql, QStringLiteral("JET")), sql);
}

TEST(ExplorerText, InsertionRules) {
  struct Step {
    const char* text;
    bool comma;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* result;
    int selStart, selLength;
  } cases[] = {
      {"two fields then FROM close the list", {{"[A],", false}, {"[B],", false}, {"FROM", true}}, "[A], [B] FROM ", 14, 0},
      {"Like after a field", {{"[A],", false}, {"LIKE", true}}, "[A] LIKE ", 9, 0},
      {"digits and the point go in bare", {{"1", true}, {"2", true}, {".", true}, {"5", true}}, "12.5", 4, 0},
      {"a function selects its first argument", {{"Left(string,length)", true}}, "Left(string,length) ", 5, 6},
      {"a one-letter argument stays unselected", {{"Mid(s,start)", true}}, "Mid(s,start) ", 13, 0},
  };
  for (const Case& c : cases) {
    ExprEdit e;
    int word = 0;
    for (const Step& s : c.steps) tl::InsertExplorerText(e, QString::fromUtf8(s.text), s.comma, word);
    EXPECT_EQ(e.text, QString::fromUtf8(c.result)) << c.what;
    EXPECT_EQ(e.selStart, c.selStart) << c.what;
    EXPECT_EQ(e.selLength, c.selLength) << c.what;
  }
  ExprEdit e{QStringLiteral("select abc from tab"), 0, 0};
  tl::SelectWordAt(e, 20);  // just after the last character: the last word
  EXPECT_EQ(e.selStart, 16);
  EXPECT_EQ(e.selLength, 3);
  e = ExprEdit{QStringLiteral("select abc from t"), 0, 0};
  tl::SelectWordAt(e, 18);  // a one-letter word is not selected
  EXPECT_EQ(e.selLength, 0);
  e = ExprEdit{QStringLiteral("select abc from t"), 0, 0};
  tl::SelectWordAt(e, 9);
  EXPECT_EQ(e.selStart, 7);
  EXPECT_EQ(e.selLength, 3);
}

class ExplorerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = tl::SetMessageSink(&sink_);
    oldData_ = tl::AppDataFile;
    tl::AppDataFile = tltest::SourcePath(QStringLiteral("data")) + QStringLiteral("/brivex.dat");
    dir_ = FreshDir(QStringLiteral("explorer"));
    const QString db = dir_ + QStringLiteral("/work.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(db).ok());
    conn_ = tl::svOpenDB(db);
    ASSERT_TRUE(conn_);
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [Sales] ([Id] INTEGER, [Name] TEXT(20))")));
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into [Sales] Values (1, 'a*b')")));
  }
  void TearDown() override {
    if (conn_) tl::svCloseDB(conn_);
    tl::AppDataFile = oldData_;
    tl::SetMessageSink(old_);
  }
  // Result windows are counted and closed at once.
  void Watch(tl::frmSQL& w) {
    w.showResult = [this](QWidget* window) {
      shown_ << window->windowTitle();
      delete window;
    };
  }
  QString Prompts() const {
    QString out;
    for (const auto& c : sink_.calls) out += c.prompt + QLatin1Char('\n');
    return out;
  }
  QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

  tl::RecordingMessageSink sink_;
  tl::MessageSink* old_ = nullptr;
  QString oldData_;
  QString dir_;
  std::shared_ptr<tl::ado::Connection> conn_;
  QStringList shown_;
};

TEST_F(ExplorerWindow, ListsRowsStatusAndTheEditorsText) {
  tl::frmSQL w;
  Watch(w);
  ASSERT_TRUE(w.Open(conn_, nullptr));
  EXPECT_EQ(Items(w.lstTables), QStringList{QStringLiteral("Sales")});
  EXPECT_EQ(Items(w.lstFields), (QStringList{QStringLiteral("Sales.*"), QStringLiteral("Id"), QStringLiteral("Name")}));
  EXPECT_TRUE(Items(w.lstSQLCommands).contains(QStringLiteral("GROUP BY")));
  EXPECT_FALSE(Items(w.lstSQLCommands).join(QString()).startsWith(QLatin1Char('-')));
  EXPECT_TRUE(Items(w.lstFunctions).contains(QStringLiteral("    Left(string,length)")));
  EXPECT_EQ(w.lstDS->itemText(0), QStringLiteral("Data Sources"));

  // The whole field list, then a command word.
  w.FieldDoubleClick(0);
  w.InsertText(QStringLiteral("FROM"), true);
  EXPECT_EQ(w.txtSQL->toPlainText(), QStringLiteral("[Id], [Name] FROM "));

  // Rows by the prepared statement's columns; a statement after the last ";" runs; the editor
  // keeps its wildcards.
  const QString text = QStringLiteral("select * from Sales where Name like 'a*';\nselect * into [Copy] from Sales;\n"
                                      "select count(*) as n from Sales;\ncreate table [New] (n integer);\ninsert into [New] values (2)");
  w.txtSQL->setPlainText(text);
  w.cmdExecSQL->click();
  EXPECT_EQ(shown_.size(), 2) << Prompts().toStdString();
  EXPECT_EQ(w.txtSQL->toPlainText(), text);
  EXPECT_EQ(w.lblSQL->text(), QStringLiteral("Status = 0"));
  QStringList tables = Items(w.lstTables);
  tables.sort();
  EXPECT_EQ(tables, (QStringList{QStringLiteral("Copy"), QStringLiteral("New"), QStringLiteral("Sales")}));
  EXPECT_EQ(tl::svExecSQLValue(conn_, QStringLiteral("select n from [New]")).ToDouble(), 2.0);

  // The database's own WITH and PRAGMA statements give rows too.
  shown_.clear();
  w.txtSQL->setPlainText(QStringLiteral("with x as (select n from [New]) select n * 3 from x;\npragma table_info([New])"));
  w.cmdExecSQL->click();
  EXPECT_EQ(w.lblSQL->text(), QStringLiteral("Status = 0")) << Prompts().toStdString();
  EXPECT_EQ(shown_.size(), 2) << Prompts().toStdString();

  // A failing statement shows its error; the next statement's status is its own.
  w.txtSQL->setPlainText(QStringLiteral("delete from nosuch"));
  w.cmdExecSQL->click();
  EXPECT_TRUE(w.lblSQL->text().startsWith(QStringLiteral("Status = "))) << w.lblSQL->text().toStdString();
  EXPECT_NE(w.lblSQL->text(), QStringLiteral("Status = 0"));
  EXPECT_TRUE(w.lblSQL->text().contains(QStringLiteral("nosuch")));
  w.txtSQL->setPlainText(QStringLiteral("delete from [New]"));
  w.cmdExecSQL->click();
  EXPECT_EQ(w.lblSQL->text(), QStringLiteral("Status = 0"));
  EXPECT_TRUE(sink_.calls.empty());

  // Closing leaves the main window's connection open.
  w.close();
  EXPECT_EQ(conn_->State(), tl::ado::adStateOpen);
}

TEST_F(ExplorerWindow, FileChecks) {
  tl::frmSQL w;
  Watch(w);
  ASSERT_TRUE(w.Open(conn_, nullptr));
  QString next;
  w.chooseFile = [&next](bool, const QString&) { return next; };
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* message;  // empty: opens
  } cases[] = {
      {"empty file", QByteArray(), "File is not in text format"},
      {"binary file", QByteArray("ab\0cd", 5), "File is not in text format"},
      {"exactly 32767 bytes", "select 1;\r\n" + QByteArray(32767 - 11, 'x'), ""},
      {"32768 bytes", "select 1;\r\n" + QByteArray(32768 - 11, 'x'), "File is too large"},
  };
  int k = 0;
  for (const Case& c : cases) {
    sink_.calls.clear();
    w.txtSQL->setPlainText(QStringLiteral("kept"));
    next = WriteFile(dir_ + QStringLiteral("/f%1.sql").arg(++k), c.bytes);
    w.cmdOpen_Click();
    if (*c.message) {
      ASSERT_EQ(sink_.calls.size(), 1u) << c.what;
      EXPECT_EQ(sink_.calls[0].prompt, QString::fromUtf8(c.message)) << c.what;
      EXPECT_EQ(w.txtSQL->toPlainText(), QStringLiteral("kept")) << c.what;
    } else {
      EXPECT_TRUE(sink_.calls.empty()) << c.what;
      EXPECT_TRUE(w.txtSQL->toPlainText().startsWith(QStringLiteral("select 1;\n"))) << c.what;
      EXPECT_EQ(w.LastSQLFile(), next) << c.what;
    }
  }
  // Save: nothing to save is said; a text is written with CR LF line ends.
  sink_.calls.clear();
  w.txtSQL->clear();
  w.cmdSave_Click();
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("No SQL Command(s) entered"));
  w.txtSQL->setPlainText(QStringLiteral("select 1;\nselect 2;"));
  next = dir_ + QStringLiteral("/saved.sql");
  w.cmdSave_Click();
  EXPECT_EQ(ReadFile(next), QByteArray("select 1;\r\nselect 2;"));
}

// The statements run last come back newest first, each whole (a long one with its line breaks,
// quotes and a sign the settings store treats specially), a statement run again moves to the
// top, 16 are kept, and the list outlives the window: a new window (or a new run of the
// program) shows it again. Choosing one puts it back into the editor.
TEST_F(ExplorerWindow, RecentStatementsAreKeptWholeInOrderAcrossWindows) {
  tl::DeleteSettingSection(QStringLiteral("SQLMRU"));
  QString longStatement = QStringLiteral("select [Id], \"quoted\", 'x;y' as [a/b%c]\nfrom [Sales]\nwhere [Id] in (0");
  for (int i = 1; longStatement.size() < 40000; ++i) longStatement += (i % 10 ? QStringLiteral(", ") : QStringLiteral(",\n  ")) + QString::number(i);
  longStatement += QLatin1Char(')');
  const QStringList run = {QStringLiteral("select 1 as a"), longStatement, QStringLiteral("select 2 as b"),
                           QStringLiteral("select 1 as a")};
  {
    tl::frmSQL w;
    Watch(w);
    ASSERT_TRUE(w.Open(conn_, nullptr));
    EXPECT_EQ(w.cboRecentSQL->count(), 0);
    for (const QString& sql : run) {
      w.txtSQL->setPlainText(sql);
      w.cmdExecSQL->click();
    }
    const QStringList expected = {QStringLiteral("select 1 as a"), QStringLiteral("select 2 as b"), longStatement};
    EXPECT_EQ(w.RecentStatements(), expected);
    w.close();
  }
  {
    tl::frmSQL w;
    Watch(w);
    ASSERT_TRUE(w.Open(conn_, nullptr));
    const QStringList stored = w.RecentStatements();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0], QStringLiteral("select 1 as a"));
    EXPECT_EQ(stored[1], QStringLiteral("select 2 as b"));
    EXPECT_EQ(stored[2].size(), longStatement.size());
    EXPECT_EQ(stored[2], longStatement);
    // Chosen from the list: the whole statement is in the editor, ready to run.
    w.txtSQL->setPlainText(QStringLiteral("something else"));
    w.RecentSQL_Click(2);
    EXPECT_EQ(w.txtSQL->toPlainText(), longStatement);
    // At most 16, the oldest going first.
    for (int i = 1; i <= 20; ++i) {
      w.txtSQL->setPlainText(QStringLiteral("select %1 as n").arg(i));
      w.cmdExecSQL->click();
    }
    const QStringList many = w.RecentStatements();
    ASSERT_EQ(many.size(), 16);
    EXPECT_EQ(many.first(), QStringLiteral("select 20 as n"));
    EXPECT_EQ(many.last(), QStringLiteral("select 5 as n"));
    w.close();
  }
  tl::frmSQL again;
  Watch(again);
  ASSERT_TRUE(again.Open(conn_, nullptr));
  EXPECT_EQ(again.RecentStatements().size(), 16);
  EXPECT_EQ(again.RecentStatements().first(), QStringLiteral("select 20 as n"));
  EXPECT_TRUE(sink_.calls.empty()) << Prompts().toStdString();
}

// Browse (Alt+B, out of sight) opens the selected table in a result window of its own, modal and
// owned by the explorer; with no table selected it does nothing. Drop (Alt+D) asks first.
TEST_F(ExplorerWindow, BrowseOpensTheSelectedTableAndDropAsksFirst) {
  tl::frmSQL w;
  Watch(w);
  ASSERT_TRUE(w.Open(conn_, nullptr));
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QStringList browsed;
  w.showBrowse = [&](QWidget* window) {
    browsed << window->windowTitle();
    delete window;
  };
  // Keys go through the window, as the window system's do. A button's access key presses it the
  // way a click looks, a moment later: the test waits for what the press does (a generous guard
  // against a press that never comes).
  const auto press = [&w](Qt::Key key, const std::function<bool()>& done) {
    QTest::keyClick(w.windowHandle(), key, Qt::AltModifier);
    return QTest::qWaitFor(done, 20000);
  };
  ASSERT_EQ(w.lstTables->currentItem()->text(), QStringLiteral("Sales"));
  // Alt+B has one owner, the visible Browse Table: its rows come into the result.
  EXPECT_TRUE(press(Qt::Key_B, [&] { return !shown_.isEmpty() || !browsed.isEmpty(); })) << "Alt+B pressed nothing";
  EXPECT_EQ(shown_.size(), 1) << Prompts().toStdString();
  EXPECT_TRUE(browsed.isEmpty());
  // The hidden Browse opens a browse window of the selected table, and nothing without one.
  w.cmdBrowse_Click();
  EXPECT_EQ(browsed.size(), 1) << Prompts().toStdString();
  EXPECT_TRUE(browsed.value(0).contains(QStringLiteral("Sales"))) << browsed.value(0).toStdString();
  w.lstTables->setCurrentRow(-1);
  w.cmdBrowse_Click();
  EXPECT_EQ(browsed.size(), 1);

  w.lstTables->setCurrentRow(0);
  sink_.answers = {tl::vbNo};
  EXPECT_TRUE(press(Qt::Key_D, [&] { return !sink_.calls.empty(); })) << "Alt+D asked nothing";
  EXPECT_TRUE(tl::svTableExists(conn_, QStringLiteral("Sales")));
  sink_.answers = {tl::vbYes};
  w.cmdDrop->click();
  EXPECT_FALSE(tl::svTableExists(conn_, QStringLiteral("Sales")));
  EXPECT_FALSE(Items(w.lstTables).contains(QStringLiteral("Sales"))) << Items(w.lstTables).join(QLatin1Char(',')).toStdString();
  ASSERT_EQ(sink_.calls.size(), 2u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Are you sure?"));
  w.close();
}

// Every access key of the window has one owner: a key shared by two controls presses neither.
TEST_F(ExplorerWindow, NoTwoControlsShareAnAccessKey) {
  tl::frmSQL w;
  ASSERT_TRUE(w.Open(conn_, nullptr));
  QMap<QString, QStringList> owners;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    const QKeySequence key = QKeySequence::mnemonic(b->text());
    if (!key.isEmpty() && b->isVisibleTo(&w)) owners[key.toString()] << b->text();
  }
  for (QLabel* l : w.findChildren<QLabel*>()) {
    const QKeySequence key = QKeySequence::mnemonic(l->text());
    if (!key.isEmpty() && l->buddy()) owners[key.toString()] << l->text();
  }
  for (QAction* a : w.actions())
    if (!a->shortcut().isEmpty()) owners[a->shortcut().toString()] << QStringLiteral("(window key)");
  for (auto it = owners.cbegin(); it != owners.cend(); ++it)
    EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(owners.contains(QStringLiteral("Alt+B")));
}

// A result's numbers and dates are in the session's form: every digit of a number with the
// session's decimal separator, a date in the session's short date form with its time where it
// has one.
TEST_F(ExplorerWindow, ResultsShowNumbersAndDatesInTheSessionsForm) {
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Create Table [Paid] ([PaidOn] DATETIME, [Amount] DOUBLE)")));
  // 2025-12-31, and 2025-11-20 13:45:07.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into [Paid] Values (46022, 993296450.97)")));
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("Insert Into [Paid] Values (45981 + 49507.0 / 86400, -0.125)")));
  const QString savedPattern = tl::ShortDateFormat;
  auto restore = qScopeGuard([&savedPattern] { tl::ShortDateFormat = savedPattern; });
  struct Case {
    const char* session;
    QStringList cells;  // row by row: PaidOn, Amount, the count
  };
  const Case cases[] = {
      {"nl_NL", {QStringLiteral("31-12-2025"), QStringLiteral("993296450,97"), QStringLiteral("2"),
                 QStringLiteral("20-11-2025 13:45:07"), QStringLiteral("-0,125"), QStringLiteral("2")}},
      {"de_DE", {QStringLiteral("31.12.2025"), QStringLiteral("993296450,97"), QStringLiteral("2"),
                 QStringLiteral("20.11.2025 13:45:07"), QStringLiteral("-0,125"), QStringLiteral("2")}},
      {"en_US", {QStringLiteral("12/31/2025"), QStringLiteral("993296450.97"), QStringLiteral("2"),
                 QStringLiteral("11/20/2025 1:45:07 PM"), QStringLiteral("-0.125"), QStringLiteral("2")}},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    tl::LoadShortDateFormat();
    tl::frmSQL w;
    QStringList cells;
    w.showResult = [&cells](QWidget* window) {
      if (auto* grid = window->findChild<tl::FlexGrid*>())
        for (int r = 1; r < grid->Rows(); ++r)
          for (int col = 0; col < grid->Cols(); ++col) cells << grid->TextMatrix(r, col);
      delete window;
    };
    ASSERT_TRUE(w.Open(conn_, nullptr));
    w.txtSQL->setPlainText(QStringLiteral("select [PaidOn], [Amount], (select count(*) from [Paid]) as n from [Paid] order by [PaidOn] desc"));
    w.cmdExecSQL->click();
    EXPECT_EQ(w.lblSQL->text(), QStringLiteral("Status = 0")) << Prompts().toStdString();
    if (QString::fromLatin1(c.session) == QLatin1String("en_US")) {
      // The locale's own blank before AM/PM (a narrow no-break space in newer locale data).
      ASSERT_EQ(cells.size(), 6);
      cells[3].replace(QChar(0x202F), QLatin1Char(' '));
    }
    EXPECT_EQ(cells, c.cells) << c.session;
    w.close();
  }
}

TEST_F(ExplorerWindow, OpenDataSourceOnTheMariaDbServer) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  tl::frmSQL w;
  Watch(w);
  ASSERT_TRUE(w.Open(conn_, nullptr));
  const QStringList functionsBefore = Items(w.lstFunctions);
  // The driver's entry in the list, with the rest of the string as the user types it.
  const QString driver = tl::ado::ConnectionStringValue(connStr, QStringLiteral("DRIVER"));
  const int entry = w.lstDS->findText(QStringLiteral("  ") + driver);
  ASSERT_GE(entry, 0) << "driver not listed: " << driver.toStdString();
  w.lstDS->setCurrentIndex(entry);
  QString rest = connStr;
  rest.remove(QRegularExpression(QStringLiteral("DRIVER=\\{[^}]*\\};?"), QRegularExpression::CaseInsensitiveOption));
  w.askConnectionString = [&rest](const QString&) { return rest; };

  const QString table = QStringLiteral("explorer_%1").arg(QCoreApplication::applicationPid());
  w.cmdOpenDataSource_Click();
  ASSERT_NE(w.Connection(), conn_) << (sink_.calls.empty() ? "" : sink_.calls[0].prompt.toStdString());
  EXPECT_EQ(w.ConnectionKind(), 1);
  const std::shared_ptr<tl::ado::Connection> server = w.Connection();
  w.txtSQL->setPlainText(QStringLiteral("drop table if exists %1;\ncreate table %1 (n integer, s varchar(10));\n"
                                        "insert into %1 values (1, 'abc'), (2, 'xyz');\nselect n from %1 where s like 'a*';\n"
                                        "with x as (select n from %1) select n from x")
                             .arg(table));
  w.cmdExecSQL->click();
  EXPECT_EQ(w.lblSQL->text(), QStringLiteral("Status = 0"));
  EXPECT_EQ(shown_.size(), 2) << Prompts().toStdString();
  EXPECT_TRUE(Items(w.lstTables).contains(table));
  // Only the connection's own database: none of the server's system schemas' tables.
  EXPECT_FALSE(Items(w.lstTables).contains(QStringLiteral("global_status"), Qt::CaseInsensitive));
  EXPECT_FALSE(Items(w.lstTables).contains(QStringLiteral("session_status"), Qt::CaseInsensitive));
  EXPECT_EQ(Items(w.lstFunctions), functionsBefore);  // the lists stay the first connection's
  tl::svExecSQL(server, QStringLiteral("drop table ") + table);

  // A result shows the doubles the server computed as every grid of the program shows a double, also
  // where the server sends one as text (a UNION with a text): "409944.81", not "409944.8099999...".
  QStringList cells;
  w.showResult = [&cells](QWidget* window) {
    if (auto* grid = window->findChild<tl::FlexGrid*>())
      for (int r = 1; r < grid->Rows(); ++r) cells << grid->TextMatrix(r, 0);
    delete window;
  };
  w.txtSQL->setPlainText(QStringLiteral("create table %1 (d double);\ninsert into %1 values (191206.9), (189565.55), (29172.36);\n"
                                        "select sum(d) from %1;\nselect sum(d) from %1 union all select 'x';\n"
                                        "select 0.1e0 + 0.2e0 union all select -2472.7e0 union all select 1e20")
                             .arg(table));
  w.cmdExecSQL->click();
  EXPECT_EQ(w.lblSQL->text(), QStringLiteral("Status = 0"));
  // In the session's form, as every grid shows a number to a person.
  const auto shown = [](double d) { return tl::LocalText(tl::Variant(d)); };
  EXPECT_EQ(cells, (QStringList{shown(409944.81), shown(409944.81), QStringLiteral("x"), shown(0.3), shown(-2472.7),
                                QStringLiteral("1E+20")}));
  tl::svExecSQL(server, QStringLiteral("drop table ") + table);

  // A failing data source keeps the server connection; closing closes it, never the main one.
  w.askConnectionString = [](const QString&) { return QStringLiteral("SERVER=127.0.0.1;PORT=1;UID=x;PWD=y"); };
  sink_.calls.clear();
  w.cmdOpenDataSource_Click();
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_TRUE(sink_.calls[0].prompt.startsWith(QStringLiteral("Error opening   ") + driver + QStringLiteral("\n\n")));
  EXPECT_EQ(w.Connection(), server);
  w.close();
  EXPECT_NE(server->State(), tl::ado::adStateOpen);
  EXPECT_EQ(conn_->State(), tl::ado::adStateOpen);
}



// A status window that notes (for any thread) when the next use of a connection waits for the
// cancelled statement the server has not confirmed as stopped.
class WaitNotingStatusSink : public tl::RecordingStatusSink {
 public:
  void SetLowerText(const QString& text) override {
    if (text.startsWith(QStringLiteral("Waiting for the server at "))) waiting = true;
    tl::RecordingStatusSink::SetLowerText(text);
  }
  std::atomic<bool> waiting{false};
};

// A write on a MariaDB server whose cancel has not reached the server a second after Cancel (the
// cancel is held before its KILL until the window has given up on it) is said once, in the program's words
// that the server may still complete it, never as "Operation Cancelled"; the statements after it
// do not run. The KILL then stops it: its row stays as it was.
TEST_F(ExplorerWindow, AnUnconfirmedCancelOnTheServerSaysTheStatementMayStillComplete) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  HeldServerStatement held(connStr, QStringLiteral("explorer_cancel"));
  ASSERT_TRUE(held.IsOpen());
  const QString words = held.UnconfirmedWords();
  held.Hold();

  std::shared_ptr<tl::ado::Connection> server = tl::svOpenDB(QString(), connStr);
  ASSERT_TRUE(server) << tl::LastErrorText.toStdString();
  tl::frmSQL w;
  Watch(w);
  ASSERT_TRUE(w.Open(server, nullptr));
  ShownNotingSink noting(sink_);
  tl::MessageSink* previousSink = tl::SetMessageSink(&noting);
  WaitNotingStatusSink status;
  // The KILL goes once the window has given up on the statement: it has spoken, or its next use
  // of the connection waits for the statement.
  CancelOfHeld cancel(held, {.press = [&status] { status.bCancel = true; },
                             .killAfter = [&noting, &status] { return noting.shown.load() || status.waiting.load(); }});
  tl::StatusSink* previousStatus = tl::SetStatusSink(&status);
  w.txtSQL->setPlainText(held.Statement() + QStringLiteral(";\nUPDATE %1 SET y = 1").arg(held.Table()));
  w.cmdExecSQL->click();
  tl::SetMessageSink(previousSink);
  const bool asked = cancel.Finish();
  tl::SetStatusSink(previousStatus);
  EXPECT_TRUE(asked) << "the statement was over before the cancel";
  EXPECT_EQ(Prompts(), words + QLatin1Char('\n'));
  EXPECT_TRUE(w.lblSQL->text().endsWith(QLatin1Char(' ') + words)) << w.lblSQL->text().toStdString();
  EXPECT_FALSE(w.lblSQL->text().contains(QStringLiteral("svExec"))) << w.lblSQL->text().toStdString();
  EXPECT_EQ(held.Value(QStringLiteral("SELECT x FROM %1").arg(held.Table())), QStringLiteral("0"));
  EXPECT_EQ(held.Value(QStringLiteral("SELECT y FROM %1").arg(held.Table())), QStringLiteral("0")) << "the statement after it ran";
  w.close();
  tl::svCloseDB(server);
}

}  // namespace
}  // namespace tltest
