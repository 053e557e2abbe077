// Cancel of a test-set run pressed as a person presses it: a mouse click on the manager's Cancel
// or Escape on the manager, and a click on the wizard's status window's, delivered through the
// window system (the top-level window first, as the server's input comes). The set that runs
// stops within a second, its statement cancelled and its result not kept; no later set of the
// batch runs; the tables stay whole.
//
// The sample database's invoices are joined with rows without end behind the name the sets are
// mapped to, so that every set's statement runs until the Cancel stops it.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "testsets/TestSetBatch.h"
#include "testsets/TestSetObject.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/frmTestSetStatus.h"
#include "testsets/ui/frmTestSetWizard1.h"
#include "testsets/ui/frmTestSets.h"
#include "EndlessRows.h"
#include "TestEnv.h"
#include "UnloadedClock.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace tl;

namespace {

QString TC(const char* s) { return QString::fromUtf8(s); }

// A click on button as the window system brings it: to its top-level window first.
void ClickThroughWindow(QPushButton* button) {
  QWidget* top = button->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
}

struct TestSetCancel : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  QString dir, stock;
  std::shared_ptr<ado::Connection> oConn;
  std::unique_ptr<tltest::EndlessRows> endless;

  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  }
  static void TearDownTestSuite() {
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  void SetUp() override {
    oldSink = SetMessageSink(&sink);
    dir = tltest::FreshDir(TC("tscancel"));
    stock = JoinPath(dir, kStockTestSetsFile);
    const QString sample = JoinPath(dir, TC("Tallomir.db"));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, TC("TestSets/") + kStockTestSetsFile), stock));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, TC("Tallomir.db")), sample));
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    oConn = svOpenDB(sample);
    ASSERT_TRUE(oConn);
    ASSERT_TRUE(svExecSQL(oConn, TC("ALTER TABLE Invoices RENAME TO [Invoice Rows]")));
    endless = std::make_unique<tltest::EndlessRows>(ado::SqliteHandle(*oConn), TC("Endless"), 30000);
    ASSERT_TRUE(endless->Ok());
    // The endless rows are the outer loop, read as they come (a statement that wants a few rows gets
    // them at once); every invoice again for each of them.
    sqlite3* db = ado::SqliteHandle(*oConn);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE VIEW Invoices AS SELECT a.InvoiceNo * 100000 + e.X AS InvoiceNo,"
                           " a.CustomerID AS CustomerID, a.\"Invoice Date\" AS \"Invoice Date\", a.Amount AS Amount,"
                           " a.Description AS Description, a.Paid AS Paid"
                           " FROM Endless e CROSS JOIN \"Invoice Rows\" a",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    rowsBefore = svRecordCount(oConn, TC("Invoice Rows"));
  }
  void TearDown() override {
    if (oConn) svCloseDB(oConn);
    SetMessageSink(oldSink);
  }

  // The tables the sets of the category Invoices make, that exist.
  QStringList ResultTables() {
    QStringList made;
    for (const char* t : {"Duplicate Invoices", "Invoice Gaps", "Large Invoices", "Customer Totals", "svTempTDuplicate Invoices"})
      if (svTableExists(oConn, TC(t))) made << TC(t);
    return made;
  }
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
  // Presses (press()) once ready() holds; the milliseconds from the press to the end of run
  // (-1: never pressed).
  qint64 PressWhen(const std::function<bool()>& ready, const std::function<void()>& press, const std::function<void()>& run) {
    tltest::UnloadedClock sincePress;
    bool pressed = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (pressed || !ready()) return;
      pressed = true;
      sincePress.start();
      press();
    });
    watch.start();
    run();
    return pressed ? sincePress.elapsed() : -1;
  }
  // Whether a set's statement runs now, reading the rows without end: these events come from its
  // poll, and it has read more of the rows since the last look (asked every tick of PressWhen's
  // watch, so that the press comes inside the statement however long the run takes to get there).
  bool SetStatementReads() {
    const long long now = endless->RowsRead();
    const bool reading = rowsSeen >= 0 && now > rowsSeen && ado::StatementPollActive();
    rowsSeen = now;
    return reading;
  }
  // Clicks the Cancel of the display that shows ready() once ready() holds.
  qint64 ClickWhen(const std::function<bool()>& ready, const std::function<QPushButton*()>& cancel, const std::function<void()>& run) {
    return PressWhen(ready, [&] { ClickThroughWindow(cancel()); }, run);
  }

  long long rowsBefore = 0;
  long long rowsSeen = -1;
};

TEST_F(TestSetCancel, TheManagersCancelClickedStopsTheRunningSetAndTheBatch) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = std::make_unique<frmTestSets>();
  w->bConfirmAtOnce = true;
  ASSERT_TRUE(w->Initialize({ObjectVariant(oConn), QString(), stock}));
  w->show();
  ASSERT_TRUE(w->TreeSelect(TC("TestSets=Invoices")));
  sink.answers = {vbYes};
  const qint64 took = ClickWhen([&] { return SetStatementReads() && w->Label1[2]->text().startsWith(TC("Running ")); },
                                [&] { return w->cmdDone; }, [&] { w->mnuTSRun->trigger(); });
  ASSERT_GE(took, 0) << Prompts().join(u'|').toStdString();
  EXPECT_LT(took, 1000);
  EXPECT_FALSE(endless->GuardPassed()) << "the set was not stopped";
  EXPECT_EQ(w->lblComplete->text(), TC("Test Sets Cancelled. Click OK to continue..."));
  EXPECT_EQ(Prompts().join(u'|').toStdString(), "Run all configured test sets for Invoices?|Operation Cancelled");
  // Begin ran; the set that was running and the sets after it did not complete.
  EXPECT_EQ(svExecSQLValue(w->tConn, TC("Select Count(*) From TestSets Where LastRun Is Not Null And Category = 'Invoices'")).ToLong(), 0);
  EXPECT_EQ(ResultTables().join(u'|').toStdString(), "");
  EXPECT_EQ(svRecordCount(oConn, TC("Invoice Rows")), rowsBefore);
  EXPECT_FALSE(svTableExists(oConn, TC("TallomirAuditTrail")) &&
               svExecSQLValue(oConn, TC("Select Count(*) From TallomirAuditTrail Where TableName Like '%Invoice%'")).ToLong() > 0);
  w->close();
}

// Escape on the manager while a set runs is its Cancel: the window stays, the batch stops.
TEST_F(TestSetCancel, EscapeOnTheManagerStopsTheRunningSetAndTheBatch) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = std::make_unique<frmTestSets>();
  w->bConfirmAtOnce = true;
  ASSERT_TRUE(w->Initialize({ObjectVariant(oConn), QString(), stock}));
  w->show();
  ASSERT_TRUE(w->TreeSelect(TC("TestSets=Invoices")));
  sink.answers = {vbYes};
  const qint64 took = PressWhen([&] { return SetStatementReads() && w->Label1[2]->text().startsWith(TC("Running ")); },
                                [&] { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); }, [&] { w->mnuTSRun->trigger(); });
  ASSERT_GE(took, 0) << Prompts().join(u'|').toStdString();
  EXPECT_LT(took, 1000);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->lblComplete->text(), TC("Test Sets Cancelled. Click OK to continue..."));
  EXPECT_EQ(Prompts().join(u'|').toStdString(), "Run all configured test sets for Invoices?|Operation Cancelled");
  EXPECT_EQ(svExecSQLValue(w->tConn, TC("Select Count(*) From TestSets Where LastRun Is Not Null And Category = 'Invoices'")).ToLong(), 0);
  EXPECT_EQ(ResultTables().join(u'|').toStdString(), "");
  EXPECT_EQ(svRecordCount(oConn, TC("Invoice Rows")), rowsBefore);
  w->close();
}

TEST_F(TestSetCancel, TheWizardsStatusWindowsCancelClickedStopsTheRunningSetAndTheBatch) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = std::make_unique<frmTestSetWizard1>();
  w->openDB = [this](const QString&) { return oConn; };
  w->showMainWindow = [] {};
  ASSERT_TRUE(w->Initialize({ObjectVariant(oConn), QString(), stock})) << Prompts().join(u'|').toStdString();
  w->show();
  frmTestSetWizard1::RunResult result = frmTestSetWizard1::RunResult::NothingToRun;
  const qint64 took = ClickWhen(
      [&] {
        if (!SetStatementReads()) return false;
        frmTestSetStatus* s = StatusWindow();
        return s && s->isVisible() && s->Label1[2]->text().startsWith(TC("Running "));
      },
      [] { return StatusWindow()->cmdDone; }, [&] { result = w->RunReadyTestSets(TC("Invoices")); });
  ASSERT_GE(took, 0) << Prompts().join(u'|').toStdString();
  EXPECT_LT(took, 1000);
  EXPECT_FALSE(endless->GuardPassed()) << "the set was not stopped";
  EXPECT_EQ(result, frmTestSetWizard1::RunResult::Cancelled);
  EXPECT_EQ(Prompts().join(u'|').toStdString(), "Operation Cancelled|Cancelled; the remaining test sets were not run.");
  EXPECT_EQ(svExecSQLValue(w->tConn, TC("Select Count(*) From TestSets Where LastRun Is Not Null And Category = 'Invoices'")).ToLong(), 0);
  EXPECT_EQ(ResultTables().join(u'|').toStdString(), "");
  EXPECT_EQ(svRecordCount(oConn, TC("Invoice Rows")), rowsBefore);
  w->close();
}

}  // namespace
