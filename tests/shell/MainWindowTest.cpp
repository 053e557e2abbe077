/*
 * Tests the main window at two levels. The first group calls the layout arithmetic on a plain
 * struct of twip measurements, so no window is needed; the rest load real windows through the
 * fixture and inspect widgets, stored settings and program-wide objects. The usual path is to
 * write settings, load a root window, open a database, close, let deferred deletions run, then
 * read the settings back. The window tests share global state (the main form pointer, the recent
 * lists, the status sink and the settings), so each one must leave no window or redirected global
 * behind.
 */
#include "shell/mainwindow/frmMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTabBar>
#include <QTreeWidget>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/MainWindowLayout.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/windows/frmStatus.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

using tl::frmMain;
using tl::MainWindowLayout;
using tl::TwipRect;

using tltest::DeliverDeletions;

// Compares position and size only. Visible is asserted on its own in the tests, since a hidden
// control can keep its last rectangle.
bool SameRect(const TwipRect& r, int left, int top, int width, int height) {
  return r.Left == left && r.Top == top && r.Width == width && r.Height == height;
}

// ---- Layout arithmetic ----

MainWindowLayout Client(int width, int height) {
  // Supplies only the client size and the font label's height. The splitter positions stay at the
  // struct's defaults, and the expected numbers below depend on those: changing a default shifts
  // most of them.
  MainWindowLayout l;
  l.barsRight = width;
  l.barsBot = height;
  l.lblFontSizeHeight = 300;
  return l;
}

TEST(MainWindowLayout, PanesFollowTheBarsAndTheClientArea) {
  // A margin of 120 twips is taken from every side: 15000 - 120 gives the right edge 14880, and
  // 14880 - 120 gives the width 14760. The height works the same way, 9000 - 240 = 8760.
  MainWindowLayout l = Client(15000, 9000);
  tl::LayOutMainWindow(l);
  EXPECT_EQ(l.clLeft, 120);
  EXPECT_EQ(l.clTop, 120);
  EXPECT_EQ(l.clRight, 14880);
  EXPECT_EQ(l.clBot, 8880);
  EXPECT_EQ(l.clWidth, 14760);
  EXPECT_EQ(l.clHeight, 8760);
  // The pane runs from the margin to the default bar position, 3015 - 120 = 2895. Controls inside
  // the pane have coordinates relative to it, which is why the list below starts at 0, 0 and not
  // at 120, 120.
  EXPECT_TRUE(SameRect(l.frameLV, 120, 120, 2895, 8760));
  EXPECT_TRUE(SameRect(l.ListView1, 0, 0, 2895, 8760));  // tree hidden: the list starts at the top
  EXPECT_FALSE(l.TreeView1.Visible);
  EXPECT_FALSE(l.vSplitter.Visible);
  EXPECT_FALSE(l.lvAttachments.Visible);
  EXPECT_FALSE(l.vSplit.Visible);
  EXPECT_TRUE(SameRect(l.hSplitter, 3015, 120, 120, 8760));
  // The main frame starts after the bar's own width, 3015 + 120 = 3135, and takes what remains:
  // 14760 - 2895 - 120 = 11745. Its right edge is then 3135 + 11745 = 14880, equal to clRight. The
  // tab strip's 420 is the label height of 300 plus 120.
  EXPECT_TRUE(SameRect(l.frameMain, 3135, 120, 14760 - 2895 - 120, 8760));
  EXPECT_TRUE(SameRect(l.TabStrip1, 0, 0, 14760 - 2895 - 120, 420));
}

TEST(MainWindowLayout, FolderTreeAndAttachmentsShareThePane) {
  MainWindowLayout l = Client(15000, 9000);
  l.bShowTreeView = true;
  l.bShowAttachments = true;
  tl::LayOutMainWindow(l);
  EXPECT_TRUE(l.TreeView1.Visible);
  EXPECT_TRUE(l.vSplitter.Visible);
  // The tree takes the height above the first bar, 1200. The list begins 135 below that, at 1335,
  // and the attachments begin 135 below their bar, 4680 + 135 = 4815. The last part ends at the
  // pane's bottom: 4815 + 3945 = 8760.
  EXPECT_TRUE(SameRect(l.TreeView1, 0, 0, 2895, 1200));
  EXPECT_EQ(l.ListView1.Top, 1335);
  EXPECT_EQ(l.ListView1.Height, 4680 - 1335);  // it ends where the attachments' bar is
  EXPECT_TRUE(l.lvAttachments.Visible);
  EXPECT_TRUE(l.vSplit.Visible);
  EXPECT_EQ(l.lvAttachments.Top, 4815);
  EXPECT_EQ(l.lvAttachments.Height, 8760 - 4815);

  // The last attachment gone: the list and its bar are hidden at the next layout.
  l.bShowAttachments = false;
  // The same struct is laid out a second time, so this also checks that the list recovers the
  // space it gave up: its height grows from 3345 to 7425 and again reaches 8760.
  tl::LayOutMainWindow(l);
  EXPECT_FALSE(l.lvAttachments.Visible);
  EXPECT_FALSE(l.vSplit.Visible);
  EXPECT_EQ(l.ListView1.Height, 8760 - 1335);
}

TEST(MainWindowLayout, BarAtZeroHidesThePaneAndTheTabAreaStartsAtTheBarsWidth) {
  MainWindowLayout l = Client(15000, 9000);
  // Zero lies left of the 120 margin, so a plain subtraction would give the pane a width of -120;
  // the expected width is 0. The main frame then gets 14760 - 0 - 120 = 14640.
  l.hSplitter.Left = 0;
  tl::LayOutMainWindow(l);
  EXPECT_EQ(l.frameLV.Width, 0);
  EXPECT_EQ(l.frameMain.Left, 120);  // from the window's edge, not from clLeft
  EXPECT_EQ(l.frameMain.Width, 14760 - 120);
}

TEST(MainWindowLayout, ALargerFontMakesTheTabStripTaller) {
  MainWindowLayout small = Client(15000, 9000);
  MainWindowLayout large = Client(15000, 9000);
  large.lblFontSizeHeight = 450;
  tl::LayOutMainWindow(small);
  tl::LayOutMainWindow(large);
  // Only the difference is checked, so the test holds whatever fixed padding the strip adds. Here
  // the heights are 420 and 570.
  EXPECT_EQ(large.TabStrip1.Height - small.TabStrip1.Height, 150);
}

TEST(MainWindowLayout, NegativeSizesAreRefusedOneByOne) {
  MainWindowLayout l = Client(15000, 9000);
  // The first pass at a normal size fills in the values that the second pass is expected to keep.
  // Without it the refused sizes would fall back to the struct's defaults.
  tl::LayOutMainWindow(l);
  // Too small for the margins and the pane: every negative size keeps the value it had.
  l.barsRight = 1000;
  l.barsBot = 200;
  tl::LayOutMainWindow(l);
  // The computed client area may go negative, 200 - 240 = -40; the refusal applies to the
  // controls' sizes, not to this intermediate value. The client width is still positive, 1000 -
  // 240 = 760, but the main frame would need 760 - 2895 - 120 = -2255 and so keeps 11745.
  EXPECT_EQ(l.clHeight, -40);
  EXPECT_EQ(l.frameLV.Height, 8760);
  EXPECT_EQ(l.hSplitter.Height, 8760);
  EXPECT_EQ(l.frameLV.Width, 2895);                     // still the bar's position
  EXPECT_EQ(l.frameMain.Width, 14760 - 2895 - 120);     // 760 - 2895 - 120 is refused
  EXPECT_EQ(l.frameMain.Height, 8760);                  // follows the pane's kept height
}

// ---- The window ----

class MainWindowTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because the database is made with its helper. The program
    // folder is remembered here since one test points it elsewhere.
    MainWindowFixture::SetUp();
    dir = tltest::FreshDir(Q("mainwin"));
    db = MakeDatabase(dir + Q("/Audit.db"), "CREATE TABLE Sales (Region TEXT); CREATE VIEW BigSales AS SELECT * FROM Sales;");
    savedProgramFolder = tl::ProgramFolder;
  }
  void TearDown() override {
    // The base class tears down first, and the check after it requires that no main window is
    // still registered. Only then is the program folder put back, so that windows being unloaded
    // still see the folder their test used.
    MainWindowFixture::TearDown();
    EXPECT_TRUE(tl::oMainForm.isNull());
    tl::ProgramFolder = savedProgramFolder;
  }

  QString dir;
  QString db;
  QString savedProgramFolder;
};

// Settings must be written before NewRoot, because they are read during the load. Numbers are
// stored both as integers and as text here, and a flag stored as the text "1" has to count as on.
TEST_F(MainWindowTest, LoadReadsTheWindowSettings) {
  const QString pos = Q("WindowPos");
  tl::WriteSetting(pos, Q("hSplitter"), 2000);
  tl::WriteSetting(pos, Q("vSplitter"), 900);
  tl::WriteSetting(pos, Q("LVWidth0"), 3000);
  tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 1);
  tl::WriteSetting(Q("Settings"), Q("ShowMacroToolbar"), Q("1"));
  tl::WriteSetting(Q("Settings"), Q("SaveRibbonState"), 1);
  tl::WriteSetting(Q("Settings"), Q("DBUser"), Q("Ann"));

  auto* w = NewRoot();
  EXPECT_FALSE(w->Initializing);
  EXPECT_TRUE(w->bShowTreeView);
  EXPECT_TRUE(w->bShowMacroToolbar);
  EXPECT_TRUE(tl::bSaveRibbonState);
  EXPECT_EQ(tl::PasswordUserID, Q("Ann"));
  EXPECT_EQ(w->StatusBarPane(1), Q("Ready"));
  EXPECT_EQ(w->StatusBarPane(2), QString());
  EXPECT_EQ(w->ListView1->columnWidth(0), tl::TwipsToPixels(3000));

  // The layout ran when the window was shown, with the bars where the settings put them.
  EXPECT_EQ(w->Layout().hSplitter.Left, 2000);
  EXPECT_EQ(w->clLeft, 120);
  EXPECT_GT(w->clWidth, 0);
  EXPECT_TRUE(w->TreeView1->isVisible());
  EXPECT_EQ(w->TreeView1->height(), tl::TwipsToPixels(900));
  // The stored bar position is in twips from the window's edge. The pane is 2000 - 120 = 1880 wide
  // and the main frame starts at 2000 + 120 = 2120; both are converted after the arithmetic, so
  // the test must convert the result and not each term.
  EXPECT_EQ(w->frameLV->width(), tl::TwipsToPixels(2000 - 120));
  EXPECT_EQ(w->frameMain->x(), tl::TwipsToPixels(2000 + 120));
}

TEST_F(MainWindowTest, APlaceRememberedOffTheScreenLoadsTheWindowOntoIt) {
  // An offscreen run, or a screen that is gone, left the window 1680 pixels to the left.
  const QString pos = Q("WindowPos");
  tl::WriteSetting(pos, Q("frmMainLeft"), tl::PixelsToTwips(-1680));
  tl::WriteSetting(pos, Q("frmMainTop"), tl::PixelsToTwips(40));
  tl::WriteSetting(pos, Q("frmMainWidth"), tl::PixelsToTwips(700));
  tl::WriteSetting(pos, Q("frmMainHeight"), tl::PixelsToTwips(500));
  // The window is built by hand instead of through NewRoot so that its geometry is read straight
  // after Form_Load, before it is shown. It is registered in oMainForm because it acts as the root
  // window.
  auto* w = tl::NewMainWindow();
  tl::oMainForm = w;
  w->Form_Load();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
  // Only the horizontal place was out of range, so the remembered top of 40 has to survive the
  // correction.
  EXPECT_EQ(w->frameGeometry().top(), 40);
}

TEST_F(MainWindowTest, AFirstStartFillsTheScreensFreeAreaAndARememberedSizeWinsWithinIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QString pos = Q("WindowPos");
  struct Case {
    int savedWidth, savedHeight;  // 0: nothing remembered
    int width, height;            // expected; 0: the free area less the frame's room
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {500, 400, 500, 400},
      {area.width() + 900, area.height() + 500, area.width(), area.height()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.savedWidth);
    // Each pass starts from cleared settings, so that a size left by an earlier pass cannot be
    // taken for a remembered one. The window is unloaded at the end of the pass for the same
    // reason: the next pass registers a new root.
    tltest::ResetWindowSettings();
    if (c.savedWidth > 0) {
      tl::WriteSetting(pos, Q("frmMainWidth"), tl::PixelsToTwips(c.savedWidth));
      tl::WriteSetting(pos, Q("frmMainHeight"), tl::PixelsToTwips(c.savedHeight));
    }
    auto* w = tl::NewMainWindow();
    tl::oMainForm = w;
    w->Form_Load();
    // With nothing remembered the exact size depends on the platform's window frame, so a range is
    // accepted: 8 to 32 pixels less than the free width and 24 to 80 less than the free height.
    if (c.width == 0) {
      EXPECT_LE(w->width(), area.width() - 8);
      EXPECT_GE(w->width(), area.width() - 32);
      EXPECT_LE(w->height(), area.height() - 24);
      EXPECT_GE(w->height(), area.height() - 80);
    } else {
      EXPECT_LE(w->frameGeometry().width(), c.width);
      EXPECT_LE(w->frameGeometry().height(), c.height);
      // A size that fits must be restored exactly. The oversized case has no exact value, because
      // the frame also has to fit into the free area; it is only held to the upper limits above.
      if (c.width < area.width()) {
        EXPECT_EQ(w->size(), QSize(c.width, c.height));
      }
    }
    EXPECT_TRUE(area.contains(w->frameGeometry()));
    tltest::UnloadAllWindows();
  }
}

TEST_F(MainWindowTest, LayoutWaitsWhileTheWindowIsBeingFilled) {
  auto* w = NewRoot();
  const int before = w->frameMain->width();
  // While the flag is set, both the resize event and a direct call must leave the controls alone.
  // Clearing the flag does not trigger a layout by itself, so Form_ResizeEX is called again. The
  // final comparison needs a starting window narrower than 1200 pixels.
  w->Initializing = true;
  w->resize(1200, 700);
  w->Form_ResizeEX();
  EXPECT_EQ(w->frameMain->width(), before);
  w->Initializing = false;
  w->Form_ResizeEX();
  EXPECT_GT(w->frameMain->width(), before);
}

TEST_F(MainWindowTest, TheFirstLoadMakesTheRecentListsAndLaterLoadsKeepThem) {
  EXPECT_EQ(tl::oMRU, nullptr);
  auto* root = NewRoot();
  ASSERT_NE(tl::oMRU, nullptr);
  ASSERT_NE(tl::oMRUMDB, nullptr);
  ASSERT_NE(tl::oMRUDOCS, nullptr);
  ASSERT_NE(tl::oMRUWEB, nullptr);
  // A plain pointer used only to compare identity: the second load must keep the very same list
  // object, not build an equal one. The global remains the owner.
  const tl::clsMRU* first = tl::oMRU.get();

  auto* further = tl::NewMainWindow();
  // The parent is set before Form_Load, so the window is already a further one when it loads. The
  // root's own status must not change through this.
  further->parentForm = root;
  further->Form_Load();
  EXPECT_EQ(tl::oMRU.get(), first);
  EXPECT_FALSE(further->IsRootWindow());
  EXPECT_TRUE(root->IsRootWindow());
}

TEST_F(MainWindowTest, OpenDBFillsTheWindowAndTheRecentLists) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_TRUE(w->bDBOpen);
  ASSERT_NE(w->oConn, nullptr);
  EXPECT_EQ(w->dbFullName, db);
  EXPECT_EQ(w->dbName, Q("Audit.db"));
  // The name, the file's size in megabytes, the program.
  EXPECT_TRUE(w->windowTitle().startsWith(Q("Audit.db (0"))) << w->windowTitle().toStdString();
  EXPECT_TRUE(w->windowTitle().endsWith(Q("MB) - Tallomir For Ruvari/SQL Edition"))) << w->windowTitle().toStdString();
  std::vector<QString> keys;
  // The keys are collected and sorted, so the check does not depend on the order in which the list
  // shows its items. A key joins the kind and the name, as in "Table=Sales".
  for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i)
    keys.push_back(w->ListView1->topLevelItem(i)->data(0, tl::kItemKeyRole).toString());
  std::sort(keys.begin(), keys.end());
  // Views are listed only when the View Views command is on (off by default).
  EXPECT_EQ(keys, (std::vector<QString>{Q("Table=Sales")}));
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), db);
  // The newest entry sits at index 1. The general list keeps the path as its caption, while the
  // data-source list keeps it in Params.
  EXPECT_EQ(tl::oMRU->Captions[1], db);
  EXPECT_EQ(tl::oMRUMDB->Params[1], db);

  // The same database again: nothing is reopened.
  const auto conn = w->oConn;
  EXPECT_TRUE(w->OpenDB(db));
  EXPECT_EQ(w->oConn, conn);

  w->CloseDB();
  EXPECT_FALSE(w->bDBOpen);
  EXPECT_EQ(w->oConn, nullptr);
  EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(w->windowTitle(), tl::AppTitle);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(MainWindowTest, ADatabaseThatCannotOpenIsReported) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  const QString notADatabase = tltest::WriteFile(dir + Q("/notes.db"), "plain text, not a database");
  // A failed open still costs the user the database that was open, but it must not replace the
  // remembered LastDB, which is written for a successful open only.
  EXPECT_FALSE(w->OpenDB(notADatabase));
  EXPECT_FALSE(w->bDBOpen);  // the open one was closed first
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("Could not open the database ") + notADatabase + Q("\n")))
      << messages.calls[0].prompt.toStdString();
  EXPECT_EQ(messages.calls[0].buttons, tl::vbCritical);
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), db);
}

TEST_F(MainWindowTest, WithNewWindowsASecondDatabaseOpensInAFurtherWindow) {
  const QString other = MakeDatabase(dir + Q("/Other.db"), "CREATE TABLE T (x INTEGER);");
  auto* root = NewRoot();
  ASSERT_TRUE(root->OpenDBForm(db));  // nothing open yet: the root window takes it

  tl::WriteSetting(Q("Settings"), Q("OpenDBInNewWindows"), 1);
  ASSERT_TRUE(root->OpenDBForm(other));
  EXPECT_EQ(root->dbFullName, db);
  frmMain* further = nullptr;
  // OpenDBForm returns only success or failure, so the new window has to be looked up among the
  // application's top-level widgets. One further window exists at this point, which makes the
  // search unambiguous.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<frmMain*>(w); m && m != root) further = m;
  }
  ASSERT_NE(further, nullptr);
  EXPECT_EQ(further->parentForm.data(), root);
  EXPECT_EQ(further->dbFullName, other);
  EXPECT_TRUE(further->isVisible());
  EXPECT_EQ(further->pos(), root->pos() + QPoint(tl::TwipsToPixels(720), tl::TwipsToPixels(720)));

  // A failing open in a new window unloads that window.
  const int windows = QApplication::topLevelWidgets().size();
  EXPECT_FALSE(root->OpenDBForm(tltest::WriteFile(dir + Q("/bad.db"), "not a database")));
  // Closed windows are deleted later, not at once. Until those deletions are delivered, the failed
  // window would still be counted as a top-level widget.
  DeliverDeletions();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(MainWindowTest, ClosingAFurtherWindowKeepsTheRootsStateAndSingletons) {
  auto* root = NewRoot();
  auto* further = tl::NewMainWindow();
  further->parentForm = root;
  further->Form_Load();
  further->show();
  ASSERT_TRUE(further->OpenDB(db));

  tl::frmStatus status;
  // The status window lives on the stack and is installed as the global sink, so the previous sink
  // must be put back before this function ends; otherwise the global would point at a destroyed
  // object.
  status.parentForm = root;
  tl::StatusSink* previous = tl::SetStatusSink(&status);
  tl::ShowStatus(Q("work"));
  ASSERT_TRUE(status.IsLoaded());
  // The dialog has no link to the closing window. WA_DeleteOnClose together with QPointer makes
  // its unloading visible: the pointer turns null once the dialog has been closed and deleted.
  QPointer<QDialog> dialog = new QDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();

  // Clearing the section just before the close means that any value found afterwards was written
  // by this close. A further window must write none, or it would overwrite the place the root
  // window saves.
  tl::DeleteSettingSection(Q("WindowPos"));
  QPointer<frmMain> watch = further;
  further->close();
  DeliverDeletions();
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("frmMainWidth"), Q("none"), false).ToString(), Q("none"));
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("LVWidth0"), Q("none"), false).ToString(), Q("none"));
  EXPECT_NE(tl::oMRU, nullptr);
  EXPECT_NE(tl::oMRUWEB, nullptr);
  // Every other window of the program is unloaded, the status window included.
  EXPECT_FALSE(status.IsLoaded());
  EXPECT_TRUE(dialog.isNull());
  EXPECT_TRUE(root->isVisible());
  tl::SetStatusSink(previous);
}

TEST_F(MainWindowTest, ClosingTheRootWindowSavesItsStateAndReleasesTheLists) {
  auto* root = NewRoot();
  ASSERT_TRUE(root->OpenDB(db));
  // Changed after loading, so that the value found later can only come from the save on close and
  // not from the settings read at start.
  tl::PasswordUserID = Q("Bob");
  root->close();
  DeliverDeletions();
  EXPECT_TRUE(tl::oMainForm.isNull());
  EXPECT_NE(tl::ReadSetting(Q("WindowPos"), Q("frmMainWidth"), Q("none"), false).ToString(), Q("none"));
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("frmMainState"), Q("none"), false).ToString(), Q("0"));
  // Column widths are held in whole pixels, so the saved value is the default of 2600 twips after
  // a round trip. At 15 twips to the pixel, for example, 2600 is 173.3 pixels and cannot come back
  // as exactly 2600.
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("LVWidth0"), 0, true).ToDouble(),
            tl::PixelsToTwips(tl::TwipsToPixels(2600)));
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("DBUser"), QString(), false).ToString(), Q("Bob"));
  // Released lists are written; the data-source list lives to the end of the program.
  EXPECT_EQ(tl::oMRU, nullptr);
  EXPECT_EQ(tl::oMRUDOCS, nullptr);
  EXPECT_EQ(tl::oMRUWEB, nullptr);
  EXPECT_NE(tl::oMRUMDB, nullptr);
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("Caption1"), QString(), false).ToString(), db);
}

TEST_F(MainWindowTest, ClosingTheRootWindowHandsTheSharedObjectsToAnotherWindow) {
  frmMain* root = NewRoot();
  auto* further = tl::NewMainWindow();
  further->parentForm = root;
  further->Form_Load();
  further->show();
  auto* third = tl::NewMainWindow();
  third->parentForm = root;
  third->Form_Load();
  third->show();
  // The addresses are taken before the close to show that the lists are handed over as they are,
  // not released and built again from the settings.
  const tl::clsMRU* recent = tl::oMRU.get();
  const tl::clsMRU* recentDocuments = tl::oMRUDOCS.get();
  ASSERT_NE(recent, nullptr);

  root->close();
  DeliverDeletions();
  // One of the others is the root window now, and the other one points at it.
  frmMain* heir = tl::RootMainForm();
  // Which window takes over is left open on purpose: the test accepts either and works out the
  // remaining one from the result.
  ASSERT_TRUE(heir == further || heir == third);
  frmMain* other = heir == further ? third : further;
  EXPECT_TRUE(heir->IsRootWindow());
  EXPECT_TRUE(heir->parentForm.isNull());
  EXPECT_EQ(other->parentForm.data(), heir);
  // The shared lists live on and go on filling the windows' recent menus.
  EXPECT_EQ(tl::oMRU.get(), recent);
  EXPECT_EQ(tl::oMRUDOCS.get(), recentDocuments);
  ASSERT_NE(tl::oMRUWEB, nullptr);
  ASSERT_TRUE(other->OpenDB(db));
  EXPECT_EQ(tl::oMRU->Captions[1], db);

  // The last main window releases them, and writes them.
  other->close();
  DeliverDeletions();
  EXPECT_NE(tl::oMRU, nullptr);
  heir->close();
  DeliverDeletions();
  EXPECT_TRUE(tl::oMainForm.isNull());
  EXPECT_EQ(tl::oMRU, nullptr);
  EXPECT_EQ(tl::oMRUDOCS, nullptr);
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("Caption1"), QString(), false).ToString(), db);
}

TEST_F(MainWindowTest, ARootWindowClosedMinimisedSavesNoPlace) {
  auto* root = NewRoot();
  root->showMinimized();
  // The state change may arrive as an event, so pending events are handled before the state is
  // checked. Where the platform ignores the request, the test is skipped because its condition
  // never comes about.
  QCoreApplication::processEvents();
  if (!root->isMinimized()) GTEST_SKIP() << "this platform does not minimise windows";
  root->close();
  DeliverDeletions();
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("frmMainWidth"), Q("none"), false).ToString(), Q("none"));
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("LVWidth0"), Q("none"), false).ToString(), Q("none"));
}

TEST_F(MainWindowTest, FirstRunOpensTheSampleOnceAndRecordsThatBeforeOpening) {
  const QString program = tltest::FreshDir(Q("prog"));
  MakeDatabase(program + Q("/") + tl::SampleDBName, "CREATE TABLE Sample (x INTEGER);");
  // The sample is looked for in the program folder, so this is pointed at a fresh folder holding a
  // small database of the sample's name. The path ends in a slash. TearDown restores the old
  // value.
  tl::ProgramFolder = program + Q("/");
  QDir().mkpath(tl::UserDataFolder());  // start-up makes it before the first window
  const QString copy = tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName);
  // Any earlier copy is removed, so that finding the file afterwards proves that this start made
  // it. The opened path must be the copy in the user's data folder, not the original beside the
  // program.
  QFile::remove(copy);
  tl::WriteSetting(Q("Settings"), Q("FirstRun"), 1);

  auto* root = NewRoot();
  EXPECT_TRUE(root->bDBOpen);
  EXPECT_EQ(root->dbFullName, copy);
  EXPECT_TRUE(QFile::exists(copy));
  EXPECT_EQ(tl::ReadSetting(Q("Settings"), Q("FirstRun"), 1, true).ToDouble(), 0);

  root->close();
  DeliverDeletions();
  // The second start shows that the cleared flag is honoured: the copy is still there, yet no
  // database is opened.
  auto* again = NewRoot();
  EXPECT_FALSE(again->bDBOpen);
}

TEST_F(MainWindowTest, UpdateStatusFeedsTheStatusBarAndTheStatusWindow) {
  auto* w = NewRoot();
  tl::RecordingStatusSink sink;
  tl::StatusSink* previous = tl::SetStatusSink(&sink);

  // The arguments are the title, the detail text, a percentage and the switch for the status bar
  // alone. Either text or the percentage may be left out by passing nullopt.
  w->UpdateStatus(Q("Copying"), Q("row 1000"), 40, false);
  EXPECT_EQ(w->StatusBarPane(1), Q("Copying"));
  EXPECT_EQ(w->StatusBarPane(2), Q("row 1000"));
  EXPECT_EQ(sink.upper, Q("Copying"));
  EXPECT_EQ(sink.lower, Q("row 1000"));
  EXPECT_EQ(sink.progress, 40);
  EXPECT_TRUE(sink.shown);

  // Without m2 only the title goes to the status window; m1 missing leaves pane 1 alone.
  sink.calls.clear();
  w->UpdateStatus(std::nullopt, Q("Processing..."), std::nullopt, false);
  EXPECT_EQ(w->StatusBarPane(1), Q("Copying"));
  EXPECT_EQ(sink.lower, Q("Processing..."));
  sink.calls.clear();
  w->UpdateStatus(Q("Only the title"), std::nullopt, 70, false);
  EXPECT_EQ(sink.upper, Q("Only the title"));
  EXPECT_EQ(sink.progress, 40);  // the percentage is not passed with the title alone

  // bSB: the status bar only.
  sink.calls.clear();
  w->UpdateStatus(Q("Bar only"), std::nullopt, std::nullopt, true);
  EXPECT_EQ(w->StatusBarPane(1), Q("Bar only"));
  EXPECT_TRUE(sink.calls.isEmpty());
  // The recording sink is a local object, so the global has to stop pointing at it before it goes
  // out of scope.
  tl::SetStatusSink(previous);
}

TEST_F(MainWindowTest, TabsAreFiledUnderTheirKeys) {
  auto* w = NewRoot();
  EXPECT_EQ(w->CurrentBrowserTable(), nullptr);
  const QString help = Q("its:") + dir + Q("/brivex.chm::/Main.html");
  // A help page can be shown before any database is open. It is added first, so the Sales tab
  // added next pushes it from index 0 to index 1.
  w->ShowTable(help, Q("Help Index"), false, QString());
  ASSERT_TRUE(w->OpenDB(db));
  w->ShowTable(Q("Sales"), QString(), false, QString());
  EXPECT_TRUE(w->bTablesOpen);
  EXPECT_TRUE(w->bTableOpen);
  ASSERT_EQ(w->TabStrip1->count(), 2);

  // An open key is selected, not added again.
  w->ShowTable(help, QString(), false, QString());
  EXPECT_EQ(w->TabStrip1->count(), 2);
  EXPECT_EQ(w->TabStrip1->currentIndex(), 1);  // new tabs go in at the left
  // bTableOpen follows the selected tab, whereas bTablesOpen tells whether any table tab exists.
  // Selecting the help tab therefore clears the first and leaves the second.
  EXPECT_FALSE(w->bTableOpen);

  // With the help tab leftmost, closing all documents stops at it unless help tabs go too.
  w->TabStrip1->moveTab(1, 0);
  EXPECT_TRUE(w->CloseAllDocuments(false, QString()));
  EXPECT_EQ(w->TabStrip1->count(), 2);
  // With a kind given, the help tab at the left no longer stops the run: the Sales tab behind it
  // is closed and the help tab stays. The first argument decides whether help tabs are closed too.
  EXPECT_TRUE(w->CloseAllDocuments(false, Q("tbl")));
  EXPECT_EQ(w->TabStrip1->count(), 1);
  EXPECT_FALSE(w->bTablesOpen);
  EXPECT_TRUE(w->CloseAllDocuments(true, QString()));
  EXPECT_EQ(w->TabStrip1->count(), 0);
  EXPECT_FALSE(w->bTableOpen);

  // The address names an archive and a page inside it. The result is the page's file in a "help"
  // folder beside the archive, so "its:X/brivex.chm::/Main.html" becomes "X/help/Main.html". A key
  // without that form gives an empty string, which tells table tabs from help tabs.
  EXPECT_EQ(tl::HelpPageFile(help), dir + Q("/help/Main.html"));
  EXPECT_EQ(tl::HelpPageFile(Q("Sales")), QString());
}

TEST_F(MainWindowTest, ExitUnloadsEveryWindow) {
  auto* root = NewRoot();
  auto* further = tl::NewMainWindow();
  further->parentForm = root;
  further->Form_Load();
  further->show();
  // Unlike closing the root window, which hands its role to another window, the exit command must
  // take the further windows down as well. The deletions are delivered first, since a window
  // awaiting deletion would still be listed.
  root->mnuFileClose_Click();
  DeliverDeletions();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<frmMain*>(w), nullptr);
}

}  // namespace
