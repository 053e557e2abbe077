// The two dispatchers of the main window: command ids from the command bars and tag words from
// the grid context menu and the table windows.

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchTable.h"

namespace {

using dispatchtest::Q;
using tl::CommandAction;

// ---- The tables ----

struct IdCase {
  int id;
  CommandAction action;
  const char* item;
};

// The bar-only ids all, and menu commands from each menu, the context menus and both ends.
const IdCase kIdCases[] = {
    {1030, CommandAction::MenuItem, "mnuToolsOptions"},
    {1031, CommandAction::MenuItem, "mnuFileClose"},
    {1032, CommandAction::OpenRecentDatabase, ""},
    {1037, CommandAction::WindowGallery, "mnuWinWindows"},
    {1038, CommandAction::TestSetManager, ""},
    {1043, CommandAction::ToggleGridLines, ""},
    {1044, CommandAction::ChooseFont, ""},
    {1046, CommandAction::MenuItem, "mnuFileCloseDatabase"},
    {1047, CommandAction::MenuItem, "mnuFolderShow"},
    {1049, CommandAction::MenuItem, "mnuFileExportODBC"},
    {1050, CommandAction::MenuItem, "mnuFileSaveAs"},
    {1077, CommandAction::ColumnLinks, ""},
    {1078, CommandAction::Subtotals, ""},
    {20205, CommandAction::MenuItem, "mnuFileOpen"},
    {20270, CommandAction::MenuItem, "mnuFileImportFilesAndFolders"},
    {20410, CommandAction::MenuItem, "mnuFileClose"},
    {20415, CommandAction::MenuItem, "mnuEdit"},
    {20460, CommandAction::MenuItem, "mnuEditNewWindow"},
    {20495, CommandAction::MenuItem, "mnuViewProcs"},
    {20545, CommandAction::MenuItem, "mnuTabSplitGroup"},
    {20550, CommandAction::MenuItem, "mnuTabSplitDate"},
    {20620, CommandAction::MenuItem, "mnuColsReset"},
    {20640, CommandAction::MenuItem, "mnuAnalysisAge"},
    {20740, CommandAction::MenuItem, "mnuToolsSqL"},
    {20765, CommandAction::MenuItem, "mnuToolsSqLScripts"},
    {20775, CommandAction::MenuItem, "mnuToolsOptions"},
    {20820, CommandAction::MenuItem, "mnuHelpAbout"},
    {20870, CommandAction::MenuItem, "mnuAttachPopupAttach"},
    {20935, CommandAction::MenuItem, "mnuTableContextRefresh"},
    {20985, CommandAction::MenuItem, "mnuaGridContextCopy"},
    {21000, CommandAction::MenuItem, "mnuTabDocPopup"},
    {21025, CommandAction::MenuItem, "mnuTabDocPopupClose"},
};

TEST(DispatchTable, IdsRunTheirCommands) {
  for (const IdCase& c : kIdCases) {
    SCOPED_TRACE(c.id);
    const tl::CommandEntry* e = tl::FindCommand(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->action, c.action);
    EXPECT_EQ(QString::fromLatin1(e->item), QString::fromLatin1(c.item));
  }
  // Gaps of the menu range and ids outside both ranges run nothing.
  for (int id : {20210, 20215, 20240, 20280, 20295, 20475, 20505, 21030, 1029, 1033, 1079, 0, -20205})
    EXPECT_EQ(tl::FindCommand(id), nullptr) << id;
}

TEST(DispatchTable, EveryIdIsUniqueAndInItsRange) {
  std::set<int> seen;
  int menuCommands = 0;
  for (const tl::CommandEntry& e : tl::CommandTable()) {
    EXPECT_TRUE(seen.insert(e.id).second) << "twice: " << e.id;
    const bool barOnly = e.id >= 1030 && e.id <= 1078;
    const bool menu = e.id >= 20205 && e.id <= 21025 && e.id % 5 == 0;
    EXPECT_TRUE(barOnly || menu) << e.id;
    if (menu) {
      ++menuCommands;
      // Every menu command is a menu item's Click handler, named and captioned.
      EXPECT_EQ(e.action, CommandAction::MenuItem) << e.id;
      EXPECT_TRUE(QString::fromLatin1(e.item).startsWith(Q("mnu"))) << e.id;
    }
    EXPECT_FALSE(QString::fromLatin1(e.caption).isEmpty()) << e.id;
  }
  EXPECT_EQ(seen.size(), 14u + 128u);
  EXPECT_EQ(menuCommands, 128);
}

TEST(DispatchTable, SecondIdsRunTheSameHandlerAsTheirMenuCommand) {
  const std::pair<int, int> pairs[] = {{1030, 20775}, {1031, 20410}, {1046, 20225},
                                       {1047, 20480}, {1049, 20275}, {1050, 20235}};
  for (const auto& [bar, menu] : pairs) {
    ASSERT_NE(tl::FindCommand(bar), nullptr);
    ASSERT_NE(tl::FindCommand(menu), nullptr);
    EXPECT_EQ(QString::fromLatin1(tl::FindCommand(bar)->item), QString::fromLatin1(tl::FindCommand(menu)->item)) << bar;
  }
}

TEST(DispatchTable, TagsAreComparedExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Copy", "mnuEditCopy"},          {"Paste", "mnuEditPaste"},
      {"XLS", "mnuEditTab2Worksheet"},  {"Close", "mnuEditCloseTable"},
      {"Open", "mnuEditNewWindow"},     {"Summarize", "mnuAnalysisSummarize"},
      {"QuickStats", "QuickStats"},     {"TableProperties", "mnuTabProperties"},
      {"ArrangeColumns", "mnuColsArrange"},
      // Case, blanks and the table windows' "Split" match nothing.
      {"copy", ""}, {"COPY", ""}, {" Copy", ""}, {"Copy ", ""}, {"Split", ""}, {"", ""}, {"mnuEditCopy", ""},
  };
  for (const auto& [tag, item] : cases) EXPECT_EQ(tl::ChildMenuItemForTag(Q(tag)), Q(item)) << tag;
  EXPECT_EQ(tl::ChildMenuTags().size(), 20u);
}

TEST(DispatchTable, PlainCaptionDropsAccessKeyAndEllipsis) {
  const std::pair<const char*, const char*> cases[] = {
      {"&Open Database...", "Open Database"},
      {"Top/&Bottom Items...", "Top/Bottom Items"},
      {"Fish && Chips", "Fish & Chips"},
      {"E&xit", "Exit"},
      {"", ""},
  };
  for (const auto& [caption, plain] : cases) EXPECT_EQ(tl::PlainCaption(Q(caption)), Q(plain)) << caption;
}

// ---- The dispatchers on a window ----

template <class Window>
constexpr bool kHasQuickStats = requires(Window& w) { w.QuickStats(); };

// Records every handler run, for every item the tables name (the real handlers are replaced).
class DispatchWindowTest : public dispatchtest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    std::set<QString> items;
    for (const tl::CommandEntry& e : tl::CommandTable())
      if (*e.item) items.insert(QString::fromLatin1(e.item));
    for (const tl::ChildMenuTag& t : tl::ChildMenuTags()) items.insert(QString::fromLatin1(t.item));
    for (const QString& item : items) {
      tl::RegisterMenuHandler(item, [this, item](tl::frmMain&, int index) {
        ran.emplace_back(item, index);
        contextWhileRunning = tl::CurrentHelpContext.ToString();
      });
    }
    window = NewRoot();
  }

  std::vector<std::pair<QString, int>> ran;
  QString contextWhileRunning;  // the help context the last handler saw
  tl::frmMain* window = nullptr;
};

TEST_F(DispatchWindowTest, EveryMenuIdRunsItsItemsHandlerAfterSettingItsHelpContext) {
  for (const tl::CommandEntry& e : tl::CommandTable()) {
    if (e.action != CommandAction::MenuItem) continue;
    SCOPED_TRACE(e.id);
    ran.clear();
    tl::SetHelpContext(tl::Variant());
    window->CmdBars_Execute(e.id, QString());
    // Set before the handler runs, so a dialog it opens shows the command's page.
    EXPECT_EQ(contextWhileRunning, QString::number(e.id) + Q(".html"));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, QString::fromLatin1(e.item));
    EXPECT_EQ(ran[0].second, 0);
  }
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DispatchWindowTest, UnknownIdsSetTheirHelpContextAndDoNothingElse) {
  window->SetStatusBarPanes(Q("before"), std::nullopt);
  for (int id : {20210, 20240, 1033, 99999, 0, -7}) {
    window->CmdBars_Execute(id, Q("ignored"));
    EXPECT_EQ(tl::CurrentHelpContext.ToString(), QString::number(id) + Q(".html"));
  }
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_EQ(window->StatusBarPane(1), Q("before"));
  EXPECT_FALSE(window->bDBOpen);
}

TEST_F(DispatchWindowTest, BarActionsOfTheWindowItself) {
  // 1032: the recent-file entry opens the parameter text as it is.
  window->CmdBars_Execute(1032, db);
  EXPECT_TRUE(window->bDBOpen);
  EXPECT_EQ(window->dbFullName, db);

  // 1043: grid lines toggle.
  const bool lines = window->GridLinesOn();
  window->CmdBars_Execute(1043, QString());
  EXPECT_NE(window->GridLinesOn(), lines);
  window->CmdBars_Execute(1043, QString());
  EXPECT_EQ(window->GridLinesOn(), lines);

  // 1077, 1078: their windows are not part of this build; the user is told, nothing breaks.
  window->CmdBars_Execute(1077, QString());
  EXPECT_EQ(window->StatusBarPane(1), Q("Column Links: not available in this version"));
  window->CmdBars_Execute(1078, QString());
  EXPECT_EQ(window->StatusBarPane(1), Q("Subtotals: not available in this version"));
  EXPECT_EQ(tl::CurrentHelpContext.ToString(), Q("1078.html"));
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DispatchWindowTest, TheWindowGalleryRunsTheWindowItemOfTheChosenEntry) {
  tl::CommandBarControl* gallery = window->oCmdBars ? window->oCmdBars->FindControl(1037) : nullptr;
  if (!gallery) GTEST_SKIP() << "this window has no window gallery";
  gallery->SelectedItemId = 2;
  window->CmdBars_Execute(1037, QString());
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], std::make_pair(Q("mnuWinWindows"), 2));
}

TEST_F(DispatchWindowTest, ACommandWithoutAHandlerSaysSoInTheStatusBar) {
  tl::RegisterMenuHandler(Q("mnuTabSort"), {});
  window->CmdBars_Execute(20535, QString());
  EXPECT_EQ(window->StatusBarPane(1), Q("Sort Table: not available in this version"));
  window->SetStatusBarPanes(Q("Ready"), std::nullopt);
  window->ProcessChildMenuClick(Q("Sort"));
  EXPECT_EQ(window->StatusBarPane(1), Q("Sort Table: not available in this version"));
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_TRUE(ran.empty());
}

TEST_F(DispatchWindowTest, TagsRunTheirItemsAndOtherWordsNothing) {
  for (const tl::ChildMenuTag& t : tl::ChildMenuTags()) {
    const QString tag = QString::fromLatin1(t.tag);
    // The window's own QuickStats once the table views have it; until then the name's handler.
    if (kHasQuickStats<tl::frmMain> && tag == Q("QuickStats")) continue;
    ran.clear();
    window->ProcessChildMenuClick(tag);
    ASSERT_EQ(ran.size(), 1u) << t.tag;
    EXPECT_EQ(ran[0].first, QString::fromLatin1(t.item));
  }
  ran.clear();
  window->SetStatusBarPanes(Q("before"), std::nullopt);
  for (const char* word : {"copy", "Copy ", "Split", "", "mnuEditCopy"}) window->ProcessChildMenuClick(Q(word));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(window->StatusBarPane(1), Q("before"));
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DispatchWindowTest, GridContextMenuHas25ItemsAfterEveryBuild) {
  window->BuildGridPopupMenu();
  window->BuildGridPopupMenu();
  const QMenu* menu = window->mnuGridPopupContext();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), Q("GridContextMenu"));
  EXPECT_EQ(menu->actions().size(), 25);
  EXPECT_EQ(window->mnuGridPopup(25), nullptr);
  const auto entries = tl::GridPopupEntries();
  ASSERT_EQ(entries.size(), 25u);
  for (int16_t i = 0; i < 25; ++i) {
    const QAction* item = window->mnuGridPopup(i);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->data().toString(), QString::fromLatin1(entries[static_cast<size_t>(i)].tag));
    EXPECT_EQ(item->isSeparator(), item->property("Caption").toString() == Q("-"));
    if (item->isSeparator()) {
      EXPECT_TRUE(item->text().isEmpty());  // a style would draw it
    }
  }
  EXPECT_EQ(window->mnuGridPopup(4)->text(), Q("Open Table In New Window"));
  EXPECT_EQ(window->mnuGridPopup(10)->data().toString(), Q("Sort"));

  // A click on an item is its tag's command; a separator's empty tag runs nothing.
  window->mnuGridPopup(10)->trigger();
  window->mnuGridPopup(2)->trigger();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].first, Q("mnuTabSort"));
}

// A Cancel belongs to the command it stopped. A command started from the bars is not stopped by
// the Cancel of one that ended before it (one that checks the flag before it shows the status
// window would otherwise stop at once), and one that was cancelled leaves no Cancel behind; a
// command a script runs leaves the script's Cancel in place.
TEST_F(DispatchWindowTest, ACancelDoesNotOutliveTheCommandItStopped) {
  tl::RecordingStatusSink status;
  tl::StatusSink* previous = tl::SetStatusSink(&status);
  // A command cancelled as the user presses Cancel while its status window shows.
  const auto cancelledCommand = [] {
    tl::ShowStatus(Q("Working"));
    tl::CurrentStatusSink()->bCancel = true;
    EXPECT_TRUE(tl::StatusCancelled());
    tl::HideStatus();
  };
  std::vector<bool> seen;
  tl::RegisterMenuHandler(Q("mnuAnalysisAge"), [&](tl::frmMain&, int) { cancelledCommand(); });
  tl::RegisterMenuHandler(Q("mnuFileExportODBC"), [&](tl::frmMain&, int) { seen.push_back(tl::StatusCancelled()); });

  window->CmdBars_Execute(20640, QString());
  EXPECT_FALSE(status.bCancel);
  // Cancelled outside the bars (a modeless dialog's button), then a command from the bars.
  cancelledCommand();
  window->CmdBars_Execute(1049, QString());
  // The command a running script starts through the bars sees the script's Cancel.
  {
    tl::ado::CancellableRun script(Q("Script"));
    cancelledCommand();
    window->CmdBars_Execute(1049, QString());
    EXPECT_TRUE(status.bCancel);
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  tl::SetStatusSink(previous);
}

}  // namespace
