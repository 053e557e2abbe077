// Long statements stop on the status window's Cancel: the poll the SQLite provider asks while a
// statement runs, what it lets through, and what a stopped statement leaves.
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"

#include "support/EndlessRows.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::ado;

namespace {

// Counts the events of each kind it receives.
class Target : public QObject {
 public:
  using QObject::QObject;
  int keys = 0, timers = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++keys;
    if (e->type() == QEvent::User) ++timers;
    return QObject::event(e);
  }
};

// A status window with a plain object for its window.
class WindowSink : public RecordingStatusSink {
 public:
  QObject window;
};

class StatementPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString path = tltest::FreshDir(QStringLiteral("poll")) + QStringLiteral("/work.db");
    ASSERT_TRUE(CreateSqliteDatabase(path).ok());
    conn_ = Connection::Create();
    ASSERT_TRUE(conn_->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path).ok());
    Exec("CREATE TABLE [T] ([X] LONG)");
    ASSERT_TRUE(conn_->BeginTrans().ok());
    for (int i = 1; i <= 2000; ++i) Exec(QStringLiteral("INSERT INTO [T] VALUES (%1)").arg(i));
    ASSERT_TRUE(conn_->CommitTrans().ok());
    endless_ = std::make_unique<tltest::EndlessRows>(SqliteHandle(*conn_));
    ASSERT_TRUE(endless_->Ok());
    previousSink_ = SetStatusSink(&sink_);
    SetStatusWindowObject(&sink_.window);
  }
  void TearDown() override {
    SetStatementPoll(StatusWindowPoll);
    SetStatusWindowObject(nullptr);
    SetStatusSink(previousSink_);
    conn_->Close();
  }
  void Exec(const QString& sql) { ASSERT_TRUE(conn_->Execute(sql).ok()) << sql.toStdString(); }
  bool Exists(const QString& table) {
    CatalogTable t;
    return !conn_->Table(table, t);
  }

  std::shared_ptr<Connection> conn_;
  // [Endless]: rows that go on until the test ends them (or a poll stops the statement).
  std::unique_ptr<tltest::EndlessRows> endless_;
  WindowSink sink_;
  StatusSink* previousSink_ = nullptr;
};

// A statement that would run until it is stopped: a poll that answers "stop" ends it within a
// second, its work undone, and the connection goes on working. A count statement, a write and a
// write inside the caller's transaction each stop the same way.
TEST_F(StatementPoll, AStopEndsALongStatementAtOnceAndUndoesIt) {
  const QString statements[] = {
      QStringLiteral("SELECT Count(*) FROM [Endless]"),
      QStringLiteral("SELECT a.[X] AS A, b.[X] AS B INTO [Big] FROM [Endless] AS a, [T] AS b"),
      QStringLiteral("INSERT INTO [T] SELECT a.[X] FROM [Endless] AS a"),
  };
  for (bool inTransaction : {false, true}) {
    for (const QString& sql : statements) {
      int polls = 0;
      SetStatementPoll([&] { return ++polls >= 2; });
      if (inTransaction) {
        ASSERT_TRUE(conn_->BeginTrans().ok());
      }
      endless_->Restart();
      tltest::UnloadedClock clock;
      clock.start();
      const AdoError e = conn_->Execute(sql);
      EXPECT_LT(clock.elapsed(), 1000) << sql.toStdString();
      EXPECT_FALSE(endless_->GuardPassed()) << sql.toStdString();
      EXPECT_EQ(e.number, err::kCancelled) << sql.toStdString() << ": " << e.description.toStdString();
      EXPECT_EQ(polls, 2);
      // A stopped write takes its transaction with it; the connection knows.
      if (inTransaction && conn_->TransactionLevel() > 0) {
        EXPECT_TRUE(conn_->RollbackTrans().ok());
      }
      EXPECT_EQ(conn_->TransactionLevel(), 0);
      SetStatementPoll({});
      EXPECT_FALSE(Exists(QStringLiteral("Big"))) << sql.toStdString();
      std::shared_ptr<Recordset> rs;
      ASSERT_TRUE(conn_->OpenRecordset(QStringLiteral("SELECT Count(*) FROM [T]"), adOpenForwardOnly, adLockReadOnly,
                                       adUseServer, rs).ok());
      EXPECT_EQ(rs->Value(0).ToLong(), 2000) << sql.toStdString();
    }
  }
}

// Short statements are never asked, nor are statements inside a QuietStatements scope, nor a
// statement run from inside a poll.
TEST_F(StatementPoll, ShortQuietAndNestedStatementsAreNotAsked) {
  int polls = 0;
  SetStatementPoll([&] { ++polls; return false; });
  // A statement of a few thousand engine steps: too short to be asked however slow the machine.
  Exec(QStringLiteral("SELECT Count(*) FROM [T] WHERE [X] < 10"));
  EXPECT_EQ(polls, 0);
  {
    QuietStatements quiet;
    endless_->Restart();
    endless_->EndAfter(500);  // half a second on any machine
    Exec(QStringLiteral("SELECT Count(*) FROM [Endless]"));
  }
  EXPECT_EQ(polls, 0);

  auto other = Connection::Create();
  ASSERT_TRUE(other->Open(conn_->ConnectionString()).ok());
  // Rows of their own for the statement inside the poll, which end while the outer ones go on.
  tltest::EndlessRows inner(SqliteHandle(*other), QStringLiteral("Nested"));
  ASSERT_TRUE(inner.Ok());
  ASSERT_TRUE(endless_->Register(SqliteHandle(*other)));
  endless_->Restart();
  int nested = 0;
  SetStatementPoll([&] {
    ++nested;
    EXPECT_TRUE(StatementPollActive());
    // A statement run from inside the poll (on another connection: the running one's is busy)
    // is not asked again.
    const int before = nested;
    inner.Restart();
    inner.EndAfter(300);  // long enough to be asked, were it not inside the poll
    EXPECT_TRUE(other->Execute(QStringLiteral("SELECT Count(*) FROM [Nested]")).ok());
    EXPECT_EQ(nested, before);
    return nested >= 3;
  });
  EXPECT_EQ(conn_->Execute(QStringLiteral("SELECT Count(*) FROM [Endless]")).number, err::kCancelled);
  EXPECT_EQ(nested, 3);
  EXPECT_FALSE(StatementPollActive());
  other->Close();
}

// The status window's poll: nothing at all while no operation shows the window; while one does,
// pending events run but input to any other window is held back, and the window's cancel flag
// (not a counted cancel check) is the answer.
TEST_F(StatementPoll, TheStatusWindowPollLetsOnlyTheWindowsInputThrough) {
  Target outside;
  auto* inside = new Target(&sink_.window);  // a control of the status window
  auto post = [&] {
    for (QObject* o : {static_cast<QObject*>(&outside), static_cast<QObject*>(inside)}) {
      QCoreApplication::postEvent(o, new QEvent(QEvent::KeyPress));
      QCoreApplication::postEvent(o, new QEvent(QEvent::User));
    }
  };

  post();
  EXPECT_FALSE(StatusWindowPoll());
  EXPECT_EQ(outside.timers + inside->timers, 0);  // no operation on the screen: no events run

  ShowStatus(QStringLiteral("Sorting"));  // runs what was pending
  ASSERT_TRUE(StatusVisible());
  QCoreApplication::processEvents();
  outside.timers = outside.keys = inside->timers = inside->keys = 0;
  post();
  EXPECT_FALSE(StatusWindowPoll());
  EXPECT_EQ(outside.timers, 1);
  EXPECT_EQ(inside->timers, 1);
  EXPECT_EQ(inside->keys, 1);
  EXPECT_EQ(outside.keys, 0);  // held back

  const int checks = sink_.polls;
  sink_.bCancel = true;
  EXPECT_TRUE(StatusWindowPoll());
  EXPECT_EQ(sink_.polls, checks);
  HideStatus();
  QCoreApplication::processEvents();
}

}  // namespace

// Inside a run of many statements (a test set, a script, a macro) a long statement sees the
// Cancel without the status window on the screen, and the run stays cancelled after a later
// command's ShowStatus clears the window's flag. A run that goes on for a second shows the
// window itself and hides it at its end.
TEST_F(StatementPoll, InsideARunTheCancelReachesStatementsWithoutTheStatusWindow) {
  SetStatementPoll(StatusWindowPoll);
  ASSERT_FALSE(StatusVisible());
  EXPECT_FALSE(StatementPollMayStop());
  {
    CancellableRun run(QStringLiteral("Running the set"));
    EXPECT_TRUE(StatementPollMayStop());
    // The Cancel is pressed while the statement runs (an event the poll delivers).
    class Press : public QObject {
     public:
      explicit Press(StatusSink& sink) : sink_(sink) {}
      bool event(QEvent* e) override {
        if (e->type() == QEvent::User) sink_.bCancel = true;
        return QObject::event(e);
      }

     private:
      StatusSink& sink_;
    } press(sink_);
    QCoreApplication::postEvent(&press, new QEvent(QEvent::User));
    tltest::UnloadedClock clock;
    clock.start();
    const AdoError e = conn_->Execute(QStringLiteral("SELECT Count(*) FROM [Endless]"));
    EXPECT_EQ(e.number, err::kCancelled) << e.description.toStdString();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(endless_->GuardPassed());
    sink_.bCancel = false;
    EXPECT_TRUE(run.Cancelled());
    EXPECT_TRUE(run.Poll());
  }
  EXPECT_FALSE(StatementPollMayStop());

  QElapsedTimer clock;
  clock.start();
  CancellableRun run(QStringLiteral("Running the set"));
  EXPECT_FALSE(run.Cancelled());
  // The run goes on until it shows the window (a guard against a window that never comes).
  while (!sink_.bVisible && clock.elapsed() < 20000) {
    EXPECT_FALSE(run.Poll());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(sink_.bVisible);
  // (999: the program's clock and this one each count whole milliseconds from their own start.)
  EXPECT_GE(clock.elapsed(), 999) << "the window showed before the run had gone on for a second";
  EXPECT_EQ(sink_.upper, QStringLiteral("Running the set"));
}

// A statement that runs for a second with nothing showing the status window shows it by itself
// (a macro's or SQL Explorer's single statement), and the window goes again once the events run
// outside the statement; a window an operation has shown since stays.
TEST_F(StatementPoll, AStatementOfASecondShowsTheStatusWindowUntilItEnds) {
  SetStatementPoll(StatusWindowPoll);
  ASSERT_FALSE(StatusVisible());
  for (bool showAfter : {false, true}) {
    SCOPED_TRACE(showAfter ? "shown again by an operation" : "alone");
    sink_.upper.clear();
    endless_->Restart();
    QElapsedTimer clock;
    bool seen = false;
    qint64 seenAt = -1;
    // The statement runs until the window is seen (from the events its poll runs), then ends.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (seen || !sink_.bVisible) return;
      seen = true;
      seenAt = clock.elapsed();
      endless_->End();
    });
    watch.start();
    clock.start();
    const AdoError e = conn_->Execute(QStringLiteral("SELECT Count(*) FROM [Endless]"));
    watch.stop();
    ASSERT_TRUE(e.ok()) << e.description.toStdString();
    ASSERT_FALSE(endless_->GuardPassed()) << "the window did not show while the statement ran";
    EXPECT_TRUE(seen);
    EXPECT_GE(seenAt, 999) << "the window showed before the statement had run for a second";  // whole ms each
    EXPECT_EQ(sink_.upper, QStringLiteral("Processing..."));
    EXPECT_TRUE(sink_.bVisible);  // nothing has run the events since the statement
    if (showAfter) ShowStatus(QStringLiteral("Next operation"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sink_.bVisible, showAfter);
    if (showAfter) HideStatus();
  }
}
