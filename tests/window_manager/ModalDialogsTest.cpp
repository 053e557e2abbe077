// Modal dialogs on an X server with a window manager: a dialog that steps out of sight while its
// command runs keeps its modal loop and leaves the main window answering afterwards, and Exit
// reached past a modal dialog (as a screen reader reaches it) closes the dialog first.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "brivex/AnalysisWiring.h"
#include "columns/ui/frmAdjustColumns.h"
#include "data/access/StatementExec.h"
#include "shared/ui/FormRegistry.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/tabs/TabsTestSupport.h"

namespace tabstest {
namespace {

// Runs events until done() holds or ms milliseconds have passed; done() at the end.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qSleep(10);
  }
  return done();
}

// Calls act once with the Adjust Columns dialog as soon as it is the modal window (it opens
// after some events of its own), from the events its modal loop runs.
class WhenAdjustDialogShows {
 public:
  explicit WhenAdjustDialogShows(std::function<void(tl::frmAdjustColumns*)> act) : act_(std::move(act)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<tl::frmAdjustColumns*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      timer_.stop();
      act_(d);
    });
    timer_.start();
  }

 private:
  std::function<void(tl::frmAdjustColumns*)> act_;
  QTimer timer_;
};

class ModalDialogsTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
    tl::WireAnalyses();  // the column dialogs among them
  }
  QString Said() const {
    QStringList said;
    for (const auto& c : messages.calls) said << c.prompt;
    return said.join(Q(" | "));
  }
  // The test window on the test database with Sales open in its tab, its regions ending in blanks.
  tl::WorkspaceWindow* SalesWindow() {
    Exec(db, "UPDATE Sales SET Region = Region || '   '");
    tl::WorkspaceWindow* w = NewWindow();
    w->ShowTable(Q("Sales"), QString(), false, QString());
    tl::CurrentColumnName = Q("Region");
    return w;
  }
};

TEST_F(ModalDialogsTest, AdjustColumnsStaysOpenAfterItsCommandAndTheMainWindowAnswersOnceItCloses) {
  tl::WorkspaceWindow* w = SalesWindow();
  ASSERT_TRUE(w->oCmdBars && w->oCmdBars->RibbonBar);
  bool opened = false, adjusted = false, shownAgain = false, openLater = false;
  QPointer<tl::frmAdjustColumns> dialog;
  const WhenAdjustDialogShows when([&](tl::frmAdjustColumns* shown) {
    dialog = shown;
    opened = true;
    dialog->lstColumns->setCurrentRow(0);
    dialog->optSpaces[0]->setChecked(true);  // Remove Trailing Spaces
    QTest::mouseClick(dialog->cmdAdjust, Qt::LeftButton);
    adjusted = true;
    shownAgain = dialog && dialog->isVisible();
    // Later, from the dialog's own loop if it still runs: the dialog is still there to close.
    QTimer::singleShot(300, dialog.data(), [&] {
      openLater = dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog;
      if (dialog) QTest::mouseClick(dialog->cmdClose, Qt::LeftButton);
    });
  });
  w->DoForm(Q("frmAdjustColumns"), std::nullopt, true);
  ASSERT_TRUE(opened) << "the Adjust Columns dialog did not open: " << Said().toStdString();
  EXPECT_TRUE(adjusted);
  EXPECT_TRUE(shownAgain);
  EXPECT_TRUE(openLater) << "the Adjust Columns dialog was gone after its command, its modal loop ended";
  EXPECT_TRUE(WaitUntil([&] { return dialog.isNull(); }));
  EXPECT_EQ(tl::svExecSQLValue(w->oConn, Q("Select Max(Length([Region])) From [Sales]")).ToString(), Q("5"));

  // A click on another ribbon tab reaches the main window.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QTabBar* tabs = w->oCmdBars->RibbonBar->TabBar();
  ASSERT_TRUE(tabs && tabs->count() > 1);
  const int other = tabs->currentIndex() == 1 ? 2 : 1;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(other).center());
  EXPECT_TRUE(WaitUntil([&] { return tabs->currentIndex() == other; }, 2000)) << "the main window does not answer";
}

TEST_F(ModalDialogsTest, ExitPastAModalDialogClosesTheDialogFirstThenTheWindow) {
  QPointer<tl::WorkspaceWindow> w = SalesWindow();
  QPointer<tl::frmAdjustColumns> dialog;
  bool opened = false;
  const WhenAdjustDialogShows when([&](tl::frmAdjustColumns* shown) {
    dialog = shown;
    opened = true;
    w->CmdBars_Execute(20410, QString());  // File > Exit, from inside the dialog's loop
  });
  w->DoForm(Q("frmAdjustColumns"), std::nullopt, true);
  ASSERT_TRUE(opened) << "the Adjust Columns dialog did not open: " << Said().toStdString();
  EXPECT_TRUE(WaitUntil([&] {
    DeliverDeletions();
    return !w || !w->isVisible();
  })) << "the main window did not close";
  EXPECT_TRUE(dialog.isNull());
  // Its database was closed whole: the file opens again with the table in it.
  tl::WorkspaceWindow* again = NewWindow();
  EXPECT_EQ(tl::svExecSQLValue(again->oConn, Q("Select Count(*) From [Sales]")).ToString(), Q("3"));
}

// The helper the dialogs use while their command runs: out of sight without ending the loop,
// shown again after a failed run, closed from out of sight after a good one.
class PlainDialog : public tl::DialogForm {
 public:
  bool Initialize(const std::vector<tl::Variant>&) override { return true; }
};

TEST_F(ModalDialogsTest, ADialogOutOfSightKeepsItsLoopAndClosesFromThere) {
  PlainDialog d;
  bool hiddenWhileRunning = false, unblocked = false, shownAgain = false, stillRunning = false;
  QTimer::singleShot(0, [&] {
    {
      const tl::DialogForm::OutOfSight hidden(&d);
      hiddenWhileRunning = !d.isVisible() && d.IsOutOfSight();
      unblocked = QApplication::activeModalWidget() == nullptr;
    }
    shownAgain = d.isVisible() && QApplication::activeModalWidget() == &d;
    QTimer::singleShot(100, [&] {
      stillRunning = d.isVisible();
      tl::DialogForm::OutOfSight hidden(&d);
      hidden.Keep();
      d.accept();
    });
  });
  // A run that never ends the loop is stopped by the test's time limit.
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_TRUE(hiddenWhileRunning);
  EXPECT_TRUE(unblocked);
  EXPECT_TRUE(shownAgain);
  EXPECT_TRUE(stillRunning);
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(d.IsOutOfSight());
}

}  // namespace
}  // namespace tabstest
