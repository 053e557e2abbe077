// A Cancel during Append Tables stops it at once: nobody is asked whether to go on, the Cancel is
// said once, in words of what the command kept (the tables whose rows went into an existing
// target) or "Operation Cancelled" (a new target is dropped), and a macro that ran it stops before
// its next line with a failed run. On a MariaDB server a statement whose cancel the server has not
// confirmed is said in the provider's words alone, without a number or the statement.

#include "analysis/common/AppendTables.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "brivex/ProgramWiring.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/OdbcProvider.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "support/EndlessRows.h"
#include "support/FreshAutomationObject.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"
#include "support/WhenModal.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QString A8(const char* s) { return QString::fromUtf8(s); }

CountFirstArray AppendList(std::initializer_list<const char*> names) {
  CountFirstArray list{Variant()};
  for (const char* name : names) list.emplace_back(A8(name));
  return list;
}

// Tells of every message box it is shown, then passes it on.
class TellingMessageSink : public MessageSink {
 public:
  explicit TellingMessageSink(MessageSink& next) : next_(next) {}
  int Show(const QString& prompt, int buttons, const QString& title) override {
    shown = true;
    return next_.Show(prompt, buttons, title);
  }
  void ShowInDebugger(const QString& text, const QString& caption) override { next_.ShowInDebugger(text, caption); }
  std::atomic<bool> shown{false};

 private:
  MessageSink& next_;
};

class AppendCancelTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    WireProgram();
    tlm.emplace();
    dir = tltest::FreshDir(A8("appendcancel"));
    pristine = MakeDatabase(dir + A8("/start.db"),
                            "CREATE TABLE A (N INTEGER, Label VARCHAR(20)); INSERT INTO A VALUES (1, 'a'), (2, 'b');"
                            "CREATE TABLE C (N INTEGER, Label VARCHAR(20)); INSERT INTO C VALUES (9, 'c');");
    w = NewRoot();
    previousStatus = SetStatusSink(&status);
    // The status window's Cancel, pressed at a statement's poll while pressAtStatement is set.
    previousPoll = ado::SetStatementPoll([this] {
      if (pressAtStatement) status.bCancel = true;
      return ado::StatusWindowPoll();
    });
  }
  void TearDown() override {
    ado::SetStatementPoll(previousPoll);
    SetStatusSink(previousStatus);
    if (oTallomirO) oTallomirO->oConn = nullptr;
    tlm.reset();
    endless.reset();
    MainWindowFixture::TearDown();
  }

  // A fresh copy of the database, with Big: rows without end, which a statement reads until its
  // poll (about 100 ms into it) stops it; rows the poll never stopped end after 30 s.
  void OpenFresh() {
    const QString path = tltest::FreshDir(A8("run")) + A8("/start.db");
    ASSERT_TRUE(QFile::copy(pristine, path));
    ASSERT_TRUE(w->OpenDB(path));
    // The command members work on the automation object's connection.
    ASSERT_TRUE(oTallomirO) << "no tlm";
    oTallomirO->oConn = w->oConn;
    sqlite3* db = ado::SqliteHandle(*w->oConn);
    ASSERT_TRUE(db);
    endless = std::make_unique<tltest::EndlessRows>(db, A8("Endless"), 30000);
    ASSERT_TRUE(endless->Ok());
    ASSERT_EQ(sqlite3_exec(db, "CREATE VIEW Big AS SELECT X AS N, 'row ' || X AS Label FROM Endless", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    messages.calls.clear();
    status.calls.clear();
    status.polls = 0;
    status.bCancel = false;
  }

  // The program's tables, without its own (the audit trail and the like).
  QStringList UserTables() const {
    std::vector<ado::CatalogTable> tables;
    w->oConn->Tables(tables);
    QStringList names;
    for (const ado::CatalogTable& t : tables)
      if (t.type == QLatin1String("TABLE") && !t.name.startsWith(A8("Tallomir")) && !t.name.startsWith(A8("sqlite_"))) names << t.name;
    names.sort();
    return names;
  }
  QString Labels(const QString& table) const {
    std::shared_ptr<ado::Recordset> rs;
    QStringList labels;
    if (!w->oConn->OpenRecordset(A8("SELECT Label FROM [%1] ORDER BY N").arg(table), ado::adOpenStatic, ado::adLockReadOnly,
                                 ado::adUseClient, rs)
             .ok() ||
        !rs)
      return A8("(unreadable)");
    for (; !rs->IsEOF(); rs->MoveNext()) labels << rs->Value(0).ToString();
    return labels.join(QLatin1Char(','));
  }
  QStringList Said() const {
    QStringList said;
    for (const RecordingMessageSink::Call& call : messages.calls) said << call.prompt;
    return said;
  }

  QString dir, pristine;
  WorkspaceWindow* w = nullptr;
  RecordingStatusSink status;
  StatusSink* previousStatus = nullptr;
  ado::StatementPollFn previousPoll;
  std::unique_ptr<tltest::EndlessRows> endless;
  std::optional<tltest::FreshAutomationObject> tlm;
  bool pressAtStatement = false;
};

// The moments of the Cancel: in a later table's statement (its poll), or read by the command
// after the first table went in (its first look at the status window).
TEST_F(AppendCancelTest, ACancelStopsAtOnceAndSaysWhatWasKept) {
  const struct {
    const char* label;
    std::initializer_list<const char*> tables;
    const char* target;
    bool inStatement;
    const char* said;
    const char* labelsOfC;
  } cases[] = {
      {"a later table's statement, an existing target", {"A", "Big", "A"}, "C", true,
       "Operation Cancelled. The rows of A were appended to C and kept.", "a,b,c"},
      {"a later table's statement, a new target", {"A", "Big", "A"}, "", true, "Operation Cancelled", "c"},
      {"after the first table, an existing target", {"A", "A", "A"}, "C", false,
       "Operation Cancelled. The rows of A were appended to C and kept.", "a,b,c"},
      {"after the first table, a new target", {"A", "A"}, "", false, "Operation Cancelled", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OpenFresh();
    const QStringList before = UserTables();
    pressAtStatement = c.inStatement;
    status.cancelAtPoll = c.inStatement ? 0 : 1;
    QString result = A8("unchanged");
    EXPECT_FALSE(AppendTablesCommand(w->oConn, AppendList(c.tables), A8(c.target), result));
    pressAtStatement = false;
    status.cancelAtPoll = 0;
    if (c.inStatement) EXPECT_FALSE(endless->GuardPassed()) << "the poll did not stop the statement";
    EXPECT_EQ(result, A8("unchanged"));
    // Said once, in an information box: no "Continue?".
    EXPECT_EQ(Said(), QStringList{A8(c.said)});
    for (const RecordingMessageSink::Call& call : messages.calls) EXPECT_EQ(call.buttons & 0x70, vbInformation);
    EXPECT_TRUE(LastErrorCancelled());
    EXPECT_EQ(LastErrorText, A8(c.said));
    EXPECT_EQ(Labels(A8("C")), A8(c.labelsOfC));
    // No new table, nor its work table.
    EXPECT_EQ(UserTables(), before);
    w->CloseDB();
  }
}

// A macro's Append stopped by a Cancel in a later table: the run fails, its next line never runs,
// and the Cancel is said once.
TEST_F(AppendCancelTest, AMacroStopsAfterACancelledAppend) {
  OpenFresh();
  pressAtStatement = true;
  RunScriptText(A8("run"), A8("tlm.Append Array(\"\", \"A\", \"Big\"), \"C\"\r\ntlm.ExecSQL \"CREATE TABLE RanOn (n INTEGER)\"\r\n"));
  pressAtStatement = false;
  EXPECT_FALSE(svTableExists(w->oConn, A8("RanOn"))) << "the macro's next line ran";
  EXPECT_NE(ScriptErrorNumber, 0);
  EXPECT_EQ(Said().join(A8(" | ")).toStdString(), "Operation Cancelled. The rows of A were appended to C and kept.");
  EXPECT_EQ(Labels(A8("C")), A8("a,b,c"));
  w->CloseDB();
}

// Append Tables from the menu into the table of the tab in front, stopped by a Cancel after the
// first table went in or by a later table that fails (the user does not go on): the target's tab
// is opened anew and shows the rows the command kept, as after a whole append.
TEST_F(AppendCancelTest, TheTargetsOpenTabShowsTheRowsKept) {
  const struct {
    const char* label;
    int cancelAtPoll;     // the command's look at the status window that reads a Cancel; 0: none
    const char* saidEnd;  // the end of the one message the command shows
  } cases[] = {
      {"cancelled", 1, "The rows of A were appended to C and kept."},
      {"failed", 0, "Continue?"},
  };
  EnsureMenuHandlersRegistered();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OpenFresh();
    // D, picked after A, goes in only when nothing stops the command: C refuses its rows.
    sqlite3* db = ado::SqliteHandle(*w->oConn);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE D (N INTEGER, Label VARCHAR(20)); INSERT INTO D VALUES (5, 'd');"
                               "CREATE TRIGGER RefuseD BEFORE INSERT ON C WHEN NEW.Label = 'd' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    w->ShowTable(A8("C"), QString(), false, QString());
    const auto tabRows = [this] {
      clsBrowseTable* tab = w->BrowserTables ? w->BrowserTables->GetBrowserByKey(A8("C")) : nullptr;
      return tab ? tab->nRows : -1;
    };
    ASSERT_EQ(tabRows(), 1);
    messages.answers = {vbNo};
    tltest::WhenModal([](QWidget* d) {
      auto* list = d->findChild<QTreeWidget*>(A8("ListView1"));
      list->sortItems(0, Qt::AscendingOrder);
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString name = list->topLevelItem(i)->text(0);
        list->topLevelItem(i)->setSelected(name == A8("A") || name == A8("D"));
      }
      d->findChild<QCheckBox*>(A8("Check1"))->setChecked(true);
      d->findChild<QPushButton*>(A8("cmdSelect"))->click();
    });
    status.cancelAtPoll = c.cancelAtPoll;
    ASSERT_TRUE(RunMenuHandler(*w, A8("mnuTabAppend")));
    status.cancelAtPoll = 0;
    ASSERT_EQ(Said().size(), 1);
    EXPECT_TRUE(Said()[0].endsWith(A8(c.saidEnd))) << Said()[0].toStdString();
    EXPECT_EQ(Labels(A8("C")), A8("a,b,c"));
    // The tab's rows: C's own and A's.
    tltest::UnloadedClock waited;
    waited.start();
    while (tabRows() != 3 && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(tabRows(), 3);
    messages.answers.clear();
    w->CloseDB();
  }
}

// On a MariaDB server: the Append's statement into an existing table waits on the rows of its
// source, which the test holds locked in a transaction of its own, Cancel is pressed once it waits, and what is said is what the server did. A cancel held past its second (its KILL sent
// once the command has spoken) is the provider's words alone, on the first table as on a later
// one; a cancel that stops the statement in time is "Operation Cancelled" with the tables kept; a
// statement that completes before the cancel reaches the server counts as appended. A macro's
// Append says it once too, and the macro's next line never runs.
TEST_F(AppendCancelTest, OnTheServerWhatIsSaidIsWhatTheServerDid) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  const qint64 pid = QCoreApplication::applicationPid();
  const QString plain = A8("append_plain_%1").arg(pid);
  const QString held = A8("append_held_%1").arg(pid);
  const QString target = A8("append_target_%1").arg(pid);
  const QString ranOn = A8("append_ran_on_%1").arg(pid);
  auto holder = ado::Connection::Create();
  ASSERT_TRUE(holder->Open(connStr).ok());
  const auto exec = [&holder](const QString& sql) {
    long long n = 0;
    const ado::AdoError e = holder->Execute(sql, &n);
    EXPECT_TRUE(e.ok()) << sql.toStdString() << ": " << e.description.toStdString();
  };
  const auto value = [&holder](const QString& sql) {
    std::shared_ptr<ado::Recordset> rs;
    if (!holder->OpenRecordset(sql, ado::adOpenStatic, ado::adLockReadOnly, ado::adUseServer, rs).ok() || !rs || rs->IsEOF())
      return QString();
    return rs->Value(0).ToString();
  };
  const QString running =
      A8("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'Insert Into %%%1%%' AND INFO LIKE '%%%2%%'")
          .arg(target, held);
  exec(A8("DROP TABLE IF EXISTS %1, %2, %3, %4").arg(plain, held, target, ranOn));
  exec(A8("CREATE TABLE %1 (id INT PRIMARY KEY, x INT) ENGINE=InnoDB").arg(plain));
  exec(A8("INSERT INTO %1 VALUES (1, 10), (2, 20)").arg(plain));
  exec(A8("CREATE TABLE %1 (id INT PRIMARY KEY, x INT) ENGINE=InnoDB").arg(held));
  exec(A8("INSERT INTO %1 VALUES (101, 10), (102, 20)").arg(held));
  exec(A8("CREATE TABLE %1 (id INT, x INT) ENGINE=InnoDB").arg(target));
  QString port;
  for (const auto& [k, v] : ado::ParseConnectionString(connStr))
    if (k == QLatin1String("PORT")) port = v;
  const QString unconfirmed =
      A8("The server at 127.0.0.1:%1 has not confirmed the cancel: the statement may still complete on the server.").arg(port);
  enum class Moment { Completes, CancelHeld, CancelInTime };
  const struct {
    const char* label;
    bool heldFirst;  // the held table is the first, else the second after the plain one
    bool viaMacro;   // run by a macro's tlm.Append, whose next line makes the table ranOn
    Moment moment;
    QString said;
    const char* rows;  // the target's rows afterwards, once the statement has ended on the server
  } cases[] = {
      {"the first table, the cancel held past its second", true, false, Moment::CancelHeld, unconfirmed, "0"},
      {"a later table, the cancel held past its second", false, false, Moment::CancelHeld, unconfirmed, "2"},
      {"a later table, the cancel stops it", false, false, Moment::CancelInTime,
       A8("Operation Cancelled. The rows of %1 were appended to %2 and kept.").arg(plain, target), "2"},
      {"a later table completes before the cancel reaches the server", false, false, Moment::Completes,
       A8("Operation Cancelled. The rows of %1, %2 were appended to %3 and kept.").arg(plain, held, target), "4"},
      {"a macro's, the cancel held past its second", false, true, Moment::CancelHeld, unconfirmed, "2"},
      {"a macro's, the cancel stops it", false, true, Moment::CancelInTime,
       A8("Operation Cancelled. The rows of %1 were appended to %2 and kept.").arg(plain, target), "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::shared_ptr<ado::Connection> server = svOpenDB(QString(), connStr);
    ASSERT_TRUE(server) << LastErrorText.toStdString();
    exec(A8("DELETE FROM %1").arg(target));
    // The source's rows locked: reading them to insert them waits (a plain read does not).
    exec(A8("START TRANSACTION"));
    exec(A8("UPDATE %1 SET x = x + 1").arg(held));
    messages.calls.clear();
    status.bCancel = false;
    TellingMessageSink telling(messages);
    MessageSink* previousSink = SetMessageSink(&telling);
    const ado::CancelKillHook previousKill = ado::SetCancelKillHook([&telling, hold = c.moment == Moment::CancelHeld](long long) {
      tltest::UnloadedClock waited;
      waited.start();
      while (hold && !telling.shown && waited.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    bool asked = false;
    const ado::StatementPollFn previous = ado::SetStatementPoll([&] {
      if (!asked) {
        const ado::QuietStatements quiet;
        if (value(running) == A8("1")) status.bCancel = true;
      }
      return previous ? previous() : false;
    });
    const ado::ServerCancelWatch previousWatch = ado::SetServerCancelWatch([&](ado::ServerCancelStep step) {
      if (step != ado::ServerCancelStep::Asking || asked) return;
      asked = true;
      if (c.moment != Moment::Completes) return;
      const ado::QuietStatements quiet;
      exec(A8("ROLLBACK"));
      tltest::UnloadedClock waited;
      waited.start();
      while (value(running) != A8("0") && waited.elapsed() < 20000) QThread::msleep(20);
      EXPECT_EQ(value(running), A8("0")) << "the statement did not end on the server";
    });
    QString result = A8("unchanged");
    if (c.viaMacro) {
      oTallomirO->oConn = server;
      RunScriptText(A8("run"), A8("tlm.Append Array(\"\", \"%1\", \"%2\", \"%1\"), \"%3\"\r\n"
                                  "tlm.ExecSQL \"CREATE TABLE %4 (n INT)\"\r\n")
                                   .arg(plain, held, target, ranOn));
      oTallomirO->oConn = nullptr;
      EXPECT_NE(ScriptErrorNumber, 0) << "the run did not fail";
    } else {
      const CountFirstArray tables = c.heldFirst ? CountFirstArray{Variant(), Variant(held), Variant(plain)}
                                                 : CountFirstArray{Variant(), Variant(plain), Variant(held), Variant(plain)};
      EXPECT_FALSE(AppendTablesCommand(server, tables, target, result));
    }
    SetMessageSink(previousSink);
    tltest::UnloadedClock ended;
    ended.start();
    while (value(running) != A8("0") && ended.elapsed() < 20000) QThread::msleep(20);
    ado::SetCancelKillHook(previousKill);
    ado::SetServerCancelWatch(previousWatch);
    ado::SetStatementPoll(previous);
    status.bCancel = false;
    EXPECT_TRUE(asked) << "the statement was over before the cancel: " << LastErrorText.toStdString();
    EXPECT_EQ(result, A8("unchanged"));
    EXPECT_EQ(Said().join(A8(" | ")).toStdString(), c.said.toStdString());
    EXPECT_EQ(value(A8("SELECT COUNT(*) FROM %1").arg(target)).toStdString(), c.rows);
    EXPECT_EQ(value(A8("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = '%1'").arg(ranOn)).toStdString(), "0")
        << "the macro's next line ran";
    exec(A8("ROLLBACK"));
    svCloseDB(server);
  }
  exec(A8("DROP TABLE IF EXISTS %1, %2, %3, %4").arg(plain, held, target, ranOn));
}

}  // namespace
