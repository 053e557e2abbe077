// Modal dialogs on an X server with a window manager: a dialog that steps out of sight while its
// command runs keeps its modal loop and leaves the main window answering afterwards, and Exit
// reached past a modal dialog (as a screen reader reaches it) closes the dialog first; a message
// box stays in front of the dialog that raised it.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>

#include "analysis/stratify/ui/BandGrid.h"
#include "analysis/stratify/ui/frmStratify.h"
#include "brivex/AnalysisWiring.h"
#include "columns/ui/frmAdjustColumns.h"
#include "data/access/StatementExec.h"
#include "shared/ui/FormRegistry.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shared/AppGlobals.h"
#include "shell/startup/MessageBoxSink.h"
#include "shell/help/F1Help.h"
#include "support/TestEnv.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/windows/frmStatus.h"
#include "shared/Paths.h"
#include "shell/help/HelpViewer.h"
#include "workspace/tabs/TabsTestSupport.h"

namespace tabstest {
namespace {

// Runs events until done() holds or ms milliseconds have passed; done() at the end.
bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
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
  EXPECT_TRUE(WaitUntil([&] { return tabs->currentIndex() == other; })) << "the main window does not answer";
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

// What the window manager says of the screen: its windows from the bottom of the stack to the
// top, and the active one (xprop reads both from the root window).
struct ScreenStack {
  QList<WId> bottomToTop;
  WId active = 0;
  QString raw;
};

ScreenStack ReadScreenStack() {
  QProcess xprop;
  xprop.start(Q("xprop"), {Q("-root"), Q("_NET_CLIENT_LIST_STACKING"), Q("_NET_ACTIVE_WINDOW")});
  xprop.waitForFinished(5000);
  ScreenStack s;
  s.raw = QString::fromUtf8(xprop.readAllStandardOutput()) + QString::fromUtf8(xprop.readAllStandardError());
  static const QRegularExpression id(Q("0x[0-9a-fA-F]+"));
  for (const QString& line : s.raw.split(QLatin1Char('\n'))) {
    QList<WId> ids;
    for (auto m = id.globalMatch(line); m.hasNext();) ids << static_cast<WId>(m.next().captured().toULongLong(nullptr, 16));
    if (line.startsWith(Q("_NET_CLIENT_LIST_STACKING"))) s.bottomToTop = ids;
    if (line.startsWith(Q("_NET_ACTIVE_WINDOW")) && !ids.isEmpty()) s.active = ids.first();
  }
  return s;
}

// Whether `above` stands higher in the stack than every window of `below` that the stack holds.
bool StackedAbove(const ScreenStack& s, WId above, std::initializer_list<WId> below) {
  const qsizetype at = s.bottomToTop.indexOf(above);
  if (at < 0) return false;
  for (const WId b : below)
    if (s.bottomToTop.indexOf(b) > at) return false;
  return true;
}

// The screen's stack once the window manager has come to a state where holds() is true: read
// until two reads a little apart show the same stack and the same active window and holds()
// answers true on both, or ms milliseconds have passed. The last read is answered either way, so
// the test checks what it waited for and says what the screen showed. (A single read taken after a
// wait for something else catches the window manager half way through a restack on a busy
// machine; a state that holds for one read only may be the one before the request was handled.)
ScreenStack SettledScreenStack(const std::function<bool(const ScreenStack&)>& holds, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  ScreenStack last = ReadScreenStack();
  for (;;) {
    WaitUntil([] { return false; }, 150);
    ScreenStack now = ReadScreenStack();
    const bool settled = now.bottomToTop == last.bottomToTop && now.active == last.active && holds(last) && holds(now);
    last = std::move(now);
    if (settled || timer.elapsed() >= ms) return last;
  }
}

// Stratified Analysis (a dialog beside the main window, not modal) refuses a band that is not
// valid with a message box: the box is the active window and stacked above the dialog and the
// main window, so it is seen and answered, not left behind them.
TEST_F(ModalDialogsTest, AMessageBoxStaysInFrontOfTheDialogThatRaisedIt) {
  // Rows enough for the column's profile to show the status window for a while.
  Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
           "INSERT INTO Sales SELECT 'R' || (i % 7), i % 5000, i % 10 FROM n");
  tl::WorkspaceWindow* w = NewWindow();
  // The program's status window, owned by the main window as start-up makes it (without it the
  // status steps of the band check and the box after the status window show nothing).
  tl::frmStatus status;
  status.parentForm = w;
  tl::StatusSink* const previousStatus = tl::SetStatusSink(&status);
  struct StatusBack {
    tl::StatusSink* previous;
    ~StatusBack() { tl::SetStatusSink(previous); }
  } const statusBack{previousStatus};
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->DoForm(Q("frmStratify"), std::nullopt, false);
  QPointer<tl::frmStratify> dialog;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<tl::frmStratify*>(top); d && d->isVisible()) dialog = d;
  ASSERT_TRUE(dialog) << "Stratified Analysis did not open: " << Said().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; })) << "the dialog never became active";
  dialog->lstTotals->setCurrentIndex(dialog->lstTotals->findText(Q("Amount")));
  dialog->lstTotals1->setCurrentIndex(dialog->lstTotals1->findText(Q("Amount")));
  // Five good bands, the sixth with its limits the wrong way round.
  // The first band's lower limit left empty: the check profiles the column first (the status
  // window comes and goes) and starts the band at the column's minimum.
  for (int k = 1; k <= 5; ++k) {
    if (k > 1) dialog->Grid->SetTextMatrix(k, 1, QString::number(k * 1000 - 1000));
    dialog->Grid->SetTextMatrix(k, 2, QString::number(k * 1000));
  }
  dialog->Grid->SetTextMatrix(6, 1, Q("9000"));
  dialog->Grid->SetTextMatrix(6, 2, Q("6000"));

  // The program's own message boxes, shown on the screen.
  const bool unattended = tl::UnattendedRun();
  tl::SetUnattendedRun(false);
  tl::InstallMessageBoxSink();
  QString prompt;
  bool boxActive = false;
  ScreenStack seen;
  WId boxId = 0;
  QTimer look;
  look.setInterval(50);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    look.stop();
    prompt = box->text();
    boxId = box->winId();
    const WId dialogId = dialog->winId(), mainId = w->winId();
    seen = SettledScreenStack([&](const ScreenStack& s) { return s.active == boxId && StackedAbove(s, boxId, {dialogId, mainId}); });
    boxActive = seen.active == boxId;
    box->accept();
  });
  look.start();
  QTest::mouseClick(dialog->cmdProfile, Qt::LeftButton);
  look.stop();
  const QString bandPrompt = prompt;
  const bool bandBoxActive = boxActive;
  const ScreenStack bandSeen = seen;
  const WId bandBoxId = boxId;
  // A box raised right after the status window goes, before the window manager has handed the
  // focus back to the dialog: the status window is hidden once the window system has made it the
  // active window (the moment the box must not be left behind), and not before. The window
  // manager need not give the new window the focus by itself (the test's own clicks are made
  // inside the program, not through the window system): the person clicks the status window.
  prompt.clear();
  bool statusWasActive = false;
  QTimer::singleShot(0, dialog.data(), [&] {
    tl::ShowStatus(Q("Profiling"));
    QProcess::execute(Q("xdotool"), {Q("windowactivate"), QString::number(status.winId())});
    statusWasActive = WaitUntil([] {
      return QApplication::activeWindow() && QApplication::activeWindow()->inherits("tl::frmStatus") &&
             ReadScreenStack().active == QApplication::activeWindow()->winId();
    });
    tl::HideStatus();
    look.start();
    tl::ShowMessage(Q("For strata #6, after the status window"), tl::vbCritical);
    look.stop();
  });
  WaitUntil([&] { return !prompt.isEmpty(); });
  tl::SetMessageSink(&messages);
  tl::SetUnattendedRun(unattended);
  EXPECT_TRUE(statusWasActive) << "the status window never became the active window: the box came at another moment";

  struct Seen {
    const char* route;
    QString prompt;
    bool active;
    ScreenStack stack;
    WId box;
  };
  for (const Seen& c : {Seen{"band check", bandPrompt, bandBoxActive, bandSeen, bandBoxId},
                        Seen{"after the status window", prompt, boxActive, seen, boxId}}) {
    SCOPED_TRACE(c.route);
    ASSERT_TRUE(c.prompt.startsWith(Q("For strata #6"))) << "no box, or another one: " << c.prompt.toStdString() << Said().toStdString();
    EXPECT_TRUE(c.active) << "the box is not the active window: " << c.stack.raw.toStdString();
    const qsizetype boxAt = c.stack.bottomToTop.indexOf(c.box);
    EXPECT_GE(boxAt, 0) << c.stack.raw.toStdString();
    EXPECT_GT(boxAt, c.stack.bottomToTop.indexOf(dialog->winId())) << "the box is under the dialog: " << c.stack.raw.toStdString();
    EXPECT_GT(boxAt, c.stack.bottomToTop.indexOf(w->winId())) << "the box is under the main window: " << c.stack.raw.toStdString();
  }
  if (dialog) dialog->close();
}

// Saves the whole screen as the person at it sees it, when TL_SCREENSHOT_DIR names a folder.
void ScreenShot(const char* name) {
  const QString folder = qEnvironmentVariable("TL_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QCoreApplication::processEvents();
  QTest::qWait(300);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0).save(folder + QLatin1Char('/') + QString::fromLatin1(name) + Q(".png"));
}

// F1 in Stratified Analysis (a dialog that is not modal) shows the dialog's help page in a window
// the window manager keeps above the dialog and makes active, not in a tab behind it.
TEST_F(ModalDialogsTest, F1InADialogThatIsNotModalShowsHelpAboveIt) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  tl::InstallF1Help();
  const bool unattended = tl::UnattendedRun();
  tl::SetUnattendedRun(false);
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  const int tabs = w->TabStrip1->count();
  w->DoForm(Q("frmStratify"), std::nullopt, false);
  QPointer<tl::frmStratify> dialog;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<tl::frmStratify*>(top); d && d->isVisible()) dialog = d;
  ASSERT_TRUE(dialog) << "Stratified Analysis did not open: " << Said().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; })) << "the dialog never became active";

  QTest::keyClick(dialog->windowHandle(), Qt::Key_F1);
  ASSERT_TRUE(WaitUntil([] { return !tl::OpenHelpViewers().isEmpty(); })) << Said().toStdString();
  tl::HelpViewer* viewer = tl::OpenHelpViewers().first();
  EXPECT_EQ(viewer->parentWidget(), dialog.data());
  EXPECT_EQ(viewer->CurrentPage(), Q("frmStratify.html"));
  EXPECT_EQ(w->TabStrip1->count(), tabs);  // no tab behind the dialog
  const WId viewerId = viewer->winId();
  const WId dialogId = dialog->winId(), mainId = w->winId();
  const ScreenStack stack =
      SettledScreenStack([&](const ScreenStack& s) { return s.active == viewerId && StackedAbove(s, viewerId, {dialogId, mainId}); });
  EXPECT_EQ(stack.active, viewerId) << "the help is not the active window: " << stack.raw.toStdString();
  const qsizetype at = stack.bottomToTop.indexOf(viewerId);
  EXPECT_GE(at, 0) << stack.raw.toStdString();
  EXPECT_GT(at, stack.bottomToTop.indexOf(dialog->winId())) << "the help is under the dialog: " << stack.raw.toStdString();
  EXPECT_GT(at, stack.bottomToTop.indexOf(w->winId())) << stack.raw.toStdString();
  if (!qEnvironmentVariable("TL_SCREENSHOT_DIR").isEmpty()) WaitUntil([] { return false; }, 2500);  // the page painted
  ScreenShot("f1-stratified-analysis-help");

  // Back in the dialog, the help stays above it.
  dialog->activateWindow();
  dialog->raise();
  const ScreenStack after =
      SettledScreenStack([&](const ScreenStack& s) { return s.active == dialogId && StackedAbove(s, viewerId, {dialogId}); });
  EXPECT_EQ(after.active, dialogId) << "the dialog did not become active again: " << after.raw.toStdString();
  EXPECT_GT(after.bottomToTop.indexOf(viewerId), after.bottomToTop.indexOf(dialogId)) << after.raw.toStdString();
  tl::SetUnattendedRun(unattended);
  delete viewer;
  dialog->close();
}

// A look at the windows whose texts and sizes changed, as the person at the screen sees them
// (1280x800 under the window manager): only with TL_SCREENSHOT_DIR set.
TEST_F(ModalDialogsTest, LooksOfTheChangedWindows) {
  if (qEnvironmentVariable("TL_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "TL_SCREENSHOT_DIR is not set";
  if (!tltest::RunWebTestHereOrIsolated()) return;
  const bool unattended = tl::UnattendedRun();
  tl::SetUnattendedRun(false);
  tl::WorkspaceWindow* w = NewWindow();
  w->resize(1200, 740);
  w->ShowTable(Q("Sales"), QString(), false, QString());
  // The script language's page in a help viewer of its own.
  auto* viewer = new tl::HelpViewer(tl::JoinPath(tl::ProgramFolder, tl::HelpFileName), QString(), w);
  viewer->ShowPage(Q("SQLScriptLanguage.html"));
  viewer->show();
  WaitUntil([] { return false; }, 2500);
  ScreenShot("script-language-page");
  viewer->ShowPage(Q("frmMergeMail.html"));
  WaitUntil([] { return false; }, 1500);
  ScreenShot("mail-merge-page");
  delete viewer;
  // A help tab in front and Digital Analysis chosen: the message box.
  tl::InstallMessageBoxSink();
  w->ShowTable(Q("its:") + tl::JoinPath(tl::ProgramFolder, tl::HelpFileName) + Q("::/20670.html"), Q("Digital Analysis"), false,
               QString());
  QTimer look;
  look.setInterval(100);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    look.stop();
    ScreenShot("digital-analysis-help-tab-in-front");
    box->accept();
  });
  look.start();
  tl::EnsureMenuHandlersRegistered();
  tl::RunMenuHandler(*w, Q("mnuAnalysisDigital"));
  look.stop();
  tl::SetMessageSink(&messages);
  // The export dialog with its destinations whole.
  w->ShowTable(Q("Sales"), QString(), false, QString());
  QTimer exportLook;
  exportLook.setInterval(100);
  QObject::connect(&exportLook, &QTimer::timeout, [&] {
    auto* d = QApplication::activeModalWidget();
    if (!d || !d->isVisible() || d->objectName() != Q("frmExportTables")) return;
    exportLook.stop();
    ScreenShot("export-destinations");
    d->close();
  });
  exportLook.start();
  w->DoForm(Q("frmExportTables"), std::nullopt, true);
  exportLook.stop();
  tl::SetUnattendedRun(unattended);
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
