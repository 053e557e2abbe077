// The Help menu's commands and the About box.

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/HTMLHelp.h"
#include "shell/help/HelpMenu.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/windows/frmAbout.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

// Presses a mouse button on a widget with modifier keys held, as the user would before the click.
void Press(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // The point is in the widget's own coordinates, near its top left corner, and is mapped to the
  // screen because the event carries both positions.
  const QPointF at(3, 3);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, modifiers);
  // sendEvent delivers at once, so the event can live on the stack. Only a press is sent, and
  // without a release the button emits no clicked signal; a test that wants the click as well
  // calls click() afterwards.
  QApplication::sendEvent(w, &press);
}

// Runs the Help commands with their outside effects replaced by recorders: message boxes, help
// requests, opened addresses and the update check all end up in members that the tests read. The
// program's globals are process-wide, so SetUp saves those it changes and TearDown puts them back;
// otherwise one test's product title or lowered revision would reach the next.
class HelpMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tl::EnsureMenuHandlersRegistered();
    previousMessages_ = tl::SetMessageSink(&messages);
    // The returned number takes the place of the help window's handle; nothing is shown.
    previousViewer_ = tl::SetHelpViewer([this](const tl::HelpRequest& r) {
      requests.push_back(r);
      return 1;
    });
    previousOpener_ = tl::SetAddressOpener([this](const QString& a) { opened.push_back(a); });
    savedProgramFolder_ = tl::ProgramFolder;
    savedHelpFileName_ = tl::HelpFileName;
    savedSplash_ = tl::SplashPage;
    savedRevision_ = tl::AppRevision;
    savedTitle_ = tl::ProductTitle;
    savedAppTitle_ = tl::AppTitle;
    // The trailing slash matters, as the tests build paths by appending file names directly to
    // this string.
    program = tltest::FreshDir(Q("menu")) + Q("/");
    tl::ProgramFolder = program;
    tl::HelpFileName = Q("brivex.chm");
    tl::ProductTitle = Q("Tallomir For Ruvari/SQL Edition");
    tl::AppTitle = tl::ProductTitle;
    // No brivex.chm is written. The pages folder beside it is enough for the help file to count as
    // present; with neither, a help request would end in a warning and never reach the recorder.
    tltest::WriteFile(program + Q("help/contents.html"), "<title>Contents</title>");
    // With the override on, the administrator check answers with bAdminValue, so the result does
    // not depend on the account running the tests.
    tl::bAdminOverride = true;
    tl::bAdminValue = true;
    tl::bAutoUpdateBusy = false;
    tl::bForceUpdateOffer = false;
    // Registered after EnsureMenuHandlersRegistered, so this handler replaces the program's own
    // and no real update check starts.
    tl::RegisterMenuHandler(Q(tl::kStartUpdateCheckHandler), [this](tl::frmMain&, int) {
      ++updateChecks;
      // The About box must be gone by now.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        // Visibility is tested, not mere existence: a box that is hidden but not yet deleted
        // counts as gone.
        if (qobject_cast<tl::frmAbout*>(w) && w->isVisible()) aboutOpenDuringCheck = true;
      }
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to be taken out before the fixture is
    // destroyed.
    tl::RegisterMenuHandler(Q(tl::kStartUpdateCheckHandler), nullptr);
    // Windows are unloaded while the recorders are still in place, so a message raised during
    // unloading is recorded and does not block the run.
    tltest::UnloadAllWindows();
    tl::SetAddressOpener(std::move(previousOpener_));
    tl::SetHelpViewer(std::move(previousViewer_));
    tl::SetMessageSink(previousMessages_);
    tl::ProgramFolder = savedProgramFolder_;
    tl::HelpFileName = savedHelpFileName_;
    tl::SplashPage = savedSplash_;
    tl::AppRevision = savedRevision_;
    tl::ProductTitle = savedTitle_;
    tl::AppTitle = savedAppTitle_;
    tl::bAdminOverride = false;
    tl::bAutoUpdateBusy = false;
    tl::bForceUpdateOffer = false;
    tl::oResourceVariables.reset();
  }

  // Gives a loaded, visible main window that is also the global main form. The caller does not
  // delete it; TearDown unloads it with the other windows.
  tl::frmMain* NewRoot() {
    // Loaded from the real program folder (the command bars read their layout there); the help
    // requests then go to this test's folder.
    tl::ProgramFolder = savedProgramFolder_;
    auto* w = tl::NewMainWindow();
    tl::oMainForm = w;
    w->Form_Load();
    w->show();
    // Lets events queued by loading and showing run while the real program folder is still set.
    QCoreApplication::processEvents();
    tl::ProgramFolder = program;
    // Drops whatever loading reported, so a test counts only the messages of its own commands.
    messages.calls.clear();
    return w;
  }

  // Runs the About command; act does what the user does in the box once it is up. The box is
  // looked for every few milliseconds, as the command lets events run before it shows the box.
  void RunAbout(tl::frmMain* w, const std::function<void(tl::frmAbout*)>& act) {
    bool seen = false;
    // Counts ticks on which the box was not found. At 5 ms each, after 400 of them, about two
    // seconds, any other modal window that is up gets closed.
    int tries = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<tl::frmAbout*>(modal)) {
        // Stopped before act runs, so act is called once even if it lets events run. From here on
        // nothing closes the box but act itself, so act must end it or the command never returns.
        poll.stop();
        seen = true;
        act(box);
      } else if (++tries > 400 && modal) {
        modal->close();  // never leave the test waiting on a dialog
      }
    });
    poll.start();
    // Does not return until the box is closed; the timer fires from the event loop that runs
    // inside this call. That is why the lambda may hold references to the locals above.
    w->mnuHelpAbout_Click();
    poll.stop();
    // Fails when the command came back without the box ever having been the active modal window.
    EXPECT_TRUE(seen);
  }

  tl::RecordingMessageSink messages;
  std::vector<tl::HelpRequest> requests;
  std::vector<QString> opened;
  QString program;
  int updateChecks = 0;
  bool aboutOpenDuringCheck = false;

 private:
  tl::MessageSink* previousMessages_ = nullptr;
  tl::HelpViewerFunction previousViewer_;
  tl::AddressOpener previousOpener_;
  QString savedProgramFolder_, savedHelpFileName_, savedSplash_, savedTitle_, savedAppTitle_;
  int savedRevision_ = 0;
};

TEST_F(HelpMenuTest, EveryHelpCommandHasItsHandler) {
  for (const char* item : {"mnuHelpHelp", "mnuHelpStart", "mnuHelpWelcome", "mnuHelpWeb", "mnuHelpUpdates",
                           "mnuHelpAbout"})
    EXPECT_TRUE(tl::HasMenuHandler(Q(item))) << item;
}

TEST_F(HelpMenuTest, HelpOpensTheContentsOfTheProgramFoldersHelpFile) {
  tl::frmMain* w = NewRoot();
  // Goes in by command number, as a menu click does, so the way from the number to the handler is
  // covered too.
  w->CmdBars_Execute(20795, QString());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, tl::HH_DISPLAY_TOC);
  EXPECT_EQ(requests[0].file, program + Q("brivex.chm"));
}

TEST_F(HelpMenuTest, GuideWelcomeAndWebPageOpenInTabs) {
  // The language code goes directly before the extension: none gives GettingStarted.doc, "de"
  // gives GettingStartedde.doc.
  EXPECT_EQ(tl::GettingStartedGuidePath(QString()), program + Q("GettingStarted.doc"));
  EXPECT_EQ(tl::GettingStartedGuidePath(Q("de")), program + Q("GettingStartedde.doc"));

  // The tabs read what they are given; the pages are there so that each opens as a document.
  tl::SplashPage = Q("Welcome2");
  tltest::WriteFile(program + Q("GettingStarted.doc"), "guide");
  tltest::WriteFile(program + Q("data/Welcome2.html"), "<html>welcome</html>");
  tltest::WriteFile(program + Q("product.html"), "<html>product</html>");
  const QString product = Q("file://") + program + Q("product.html");
  EXPECT_EQ(tl::ProductWebAddress(), Q("%produrl%"));  // no variable: the reference goes on unchanged
  tl::oResourceVariables = std::make_unique<tl::clsResourceVariables>();
  // One name=value pair per line. The value of produrl refers to site, which already ends in a
  // slash, so %site%product.html becomes the file address held in product.
  tl::oResourceVariables->Load(Q("site=file://") + program + Q("\r\nprodurl=%site%product.html\r\n"));
  EXPECT_EQ(tl::ProductWebAddress(), product);

  tl::frmMain* w = NewRoot();
  struct Case {
    std::function<void()> run;
    QString key;
    const char* caption;
    bool tab;  // a Word document is handed to the desktop and gets no tab
  };
  const std::vector<Case> cases = {
      {[w] { w->mnuHelpStart_Click(); }, program + Q("GettingStarted.doc"), "Getting Started", false},
      {[w] { w->mnuHelpWelcome_Click(); }, program + Q("data/Welcome2.html"), "Welcome", true},
      {[w] { w->mnuHelpWeb_Click(); }, product, "On The Web", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const int before = w->TabStrip1->count();
    c.run();
    // The guide's row ends here: the unchanged tab count is its whole check.
    if (!c.tab) {
      EXPECT_EQ(w->TabStrip1->count(), before);
      continue;
    }
    // A new tab becomes the current one, so the index read next is that of the tab just opened.
    ASSERT_EQ(w->TabStrip1->count(), before + 1);
    const int tab = w->TabStrip1->currentIndex();
    EXPECT_EQ(w->TabKey(tab), c.key);
    EXPECT_EQ(w->TabStrip1->tabText(tab), Q(c.caption));
  }
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(HelpMenuTest, OnlineUpdatesNeedAdministratorRights) {
  tl::frmMain* w = NewRoot();
  tl::bAdminValue = false;
  // Set as if start-up were waiting for the update to finish; the refused command has to clear it.
  tl::bAutoUpdateBusy = true;
  w->CmdBars_Execute(20815, QString());
  EXPECT_EQ(updateChecks, 0);
  ASSERT_EQ(messages.calls.size(), 1u) << messages.calls[0].prompt.toStdString();
  EXPECT_EQ(messages.calls[0].prompt, Q("You need local administrative privileges to do an update"));
  EXPECT_EQ(messages.calls[0].buttons, tl::vbCritical);
  EXPECT_FALSE(tl::bAutoUpdateBusy);  // no update window will come to release a waiting start-up

  tl::bAdminValue = true;
  w->CmdBars_Execute(20815, QString());
  EXPECT_EQ(updateChecks, 1);
  // Still the one message from the refused attempt: the permitted run added none.
  EXPECT_EQ(messages.calls.size(), 1u);
}

TEST_F(HelpMenuTest, OnlineUpdatesWithoutTheUpdateCheckSaySoAndReleaseStartUp) {
  // Takes out the fixture's own recorder, leaving the command with no update check to call.
  tl::RegisterMenuHandler(Q(tl::kStartUpdateCheckHandler), nullptr);
  tl::frmMain* w = NewRoot();
  tl::bAutoUpdateBusy = true;
  w->mnuHelpUpdates_Click();
  EXPECT_FALSE(tl::bAutoUpdateBusy);
  // The notice goes to the status bar, not to a message box, hence the empty message list below.
  EXPECT_TRUE(w->StatusBarPane(1).startsWith(Q("Tallomir Online Updates"))) << w->StatusBarPane(1).toStdString();
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(HelpMenuTest, AboutClosedWithCloseRunsNoUpdateCheck) {
  tl::frmMain* w = NewRoot();
  tl::bAboutUpdates = true;  // left over from an earlier box: the command clears it
  RunAbout(w, [](tl::frmAbout* box) { box->cmdDone->click(); });
  EXPECT_FALSE(tl::bAboutUpdates);
  EXPECT_EQ(updateChecks, 0);

  // Leaving by the window's close box must count as Close, not as Updates.
  RunAbout(w, [](tl::frmAbout* box) { box->close(); });  // the close box
  EXPECT_EQ(updateChecks, 0);
}

TEST_F(HelpMenuTest, AboutLeftWithUpdatesRunsOneCheckAfterTheBoxHasGone) {
  tl::frmMain* w = NewRoot();
  RunAbout(w, [](tl::frmAbout* box) { box->cmdUpdates->click(); });
  // The click on Updates only sets this flag and ends the box; the command then starts the check,
  // which is how the check comes after the box has gone.
  EXPECT_TRUE(tl::bAboutUpdates);
  EXPECT_EQ(updateChecks, 1);
  EXPECT_FALSE(aboutOpenDuringCheck);
  // Holds only if no earlier test left the revision lowered, which TearDown sees to.
  EXPECT_EQ(tl::AppRevision, tl::kVersionRevision);  // a plain click lowers nothing
  EXPECT_FALSE(tl::bForceUpdateOffer);
}

TEST_F(HelpMenuTest, CtrlClickOnUpdatesLowersTheRevisionEachTime) {
  tl::frmMain* w = NewRoot();
  const int start = tl::AppRevision;
  // Each round opens a new box, so the lowering adds up across boxes: a start of 40 would go to 39
  // and then 38.
  for (int i = 0; i < 2; ++i) {
    RunAbout(w, [](tl::frmAbout* box) {
      // The press carries the gesture and lowers the revision; the click that follows leaves the
      // box and brings on the check.
      Press(box->cmdUpdates, Qt::LeftButton, Qt::ControlModifier);
      box->cmdUpdates->click();
    });
  }
  EXPECT_EQ(tl::AppRevision, start - 2);
  EXPECT_TRUE(tl::bForceUpdateOffer);
  EXPECT_EQ(updateChecks, 2);
}

TEST_F(HelpMenuTest, OnlyCtrlWithTheLeftButtonIsTheGesture) {
  // The box is never shown; the events are sent straight to its button.
  tl::frmAbout box;
  const int start = tl::AppRevision;
  Press(box.cmdUpdates, Qt::RightButton, Qt::ControlModifier);
  // Ctrl must be the only modifier: adding Shift already defeats the gesture.
  Press(box.cmdUpdates, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  Press(box.cmdUpdates, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(tl::AppRevision, start);
  EXPECT_FALSE(tl::bForceUpdateOffer);
}

TEST_F(HelpMenuTest, AboutBoxTexts) {
  tl::oResourceVariables = std::make_unique<tl::clsResourceVariables>();
  tl::oResourceVariables->Load(Q("site=https://example.invalid/\r\ncontacturl=%site%contact.html\r\n"));
  tl::frmAbout box;
  EXPECT_TRUE(box.Initialize());
  EXPECT_EQ(box.windowTitle(), Q("About Tallomir For Ruvari/SQL Edition"));
  // No program file named "brivex" beside the test: the parentheses stay empty.
  EXPECT_EQ(box.BuildDate(), QString());
  const QString version = QString::number(tl::kVersionMajor) + Q(".") + QString::number(tl::kVersionMinor) + Q(".") +
                          QString::number(tl::kVersionRevision);
  // With no build date the parentheses and the trailing space remain.
  EXPECT_EQ(box.FrameMain->title(), Q("Version ") + version + Q(" () "));
  EXPECT_EQ(box.lblReg1->text(), Q("Thank You For Choosing Tallomir For Ruvari/SQL Edition!"));
  EXPECT_EQ(box.cmdDone->text(), Q("&Close"));
  EXPECT_EQ(box.cmdContact->toolTip(), Q("Go to contact web page"));
  EXPECT_EQ(box.cmdUpdates->toolTip(), Q("Check for updates to the software"));
  // A twip is 1/1440 inch, so on a 96 dpi screen 8130 twips come to 542 pixels.
  EXPECT_EQ(box.width(), tl::TwipsToPixels(8130));

  // Shown first, as the check that Contact leaves the box open would mean nothing for a box that
  // was never visible.
  box.show();
  box.cmdContact->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Q("https://example.invalid/contact.html"));
  EXPECT_TRUE(box.isVisible());  // Contact leaves the box open

  // The build date is the program file's date in the short date format.
  const QString file = tltest::WriteFile(program + Q("brivex"), "x");
  // The expected text is built from the system locale, not written out, so the test holds under
  // any regional date format.
  EXPECT_EQ(tl::BuildDateOf(file),
            QLocale::system().toString(QFileInfo(file).lastModified().date(), QLocale::ShortFormat));
  // The date text is put between the parentheses as given, without being parsed.
  EXPECT_EQ(tl::AboutVersionLine(Q("1/2/26")), Q("Version ") + version + Q(" (1/2/26) "));
}

}  // namespace
