// The command bars: the layout file and the commands it holds, the operations by command id, the
// saved state, the status bar, the skins and colour themes, and the main window's menu dumps.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QToolBar>

#include <QToolButton>
#include <QWidgetAction>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/CommandBars.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/commandbars/clsUIThemes.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/OptionsConnection.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "TestText.h"

namespace {

using tl::clsTLCmdBars;
using tl::CommandBarControl;
using tl::CommandBars;

void DeliverDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QString SettingText(const char* key) {
  return tl::ReadSetting(Q("Settings"), Q(key), Q("unset"), false).ToString();
}

// Every command id the controls of a menu lead to, into its popups.
void CollectMenuIds(const QMenu* menu, std::set<int>& ids, int depth = 0) {
  if (!menu || depth > 8) return;
  for (QAction* a : menu->actions()) {
    if (auto* c = qobject_cast<CommandBarControl*>(a)) {
      ids.insert(c->Id());
      // Popups fill themselves as they open; their model is what they will show.
      for (int i = 0; i < c->Controls().Count(); ++i)
        if (const CommandBarControl* child = c->Controls().At(i)) ids.insert(child->Id());
    }
    if (a->menu()) CollectMenuIds(a->menu(), ids, depth + 1);
    // The system menu's footer: buttons standing for their commands.
    if (auto* w = qobject_cast<QWidgetAction*>(a); w && w->defaultWidget())
      for (const QToolButton* b : w->defaultWidget()->findChildren<QToolButton*>())
        if (b->property("commandId").isValid()) ids.insert(b->property("commandId").toInt());
  }
}

// Ids of the layout that are no command of the dispatcher: popups that only hold commands (the
// import and split popups, the two bar-only controls 1039 and 1048, the recent-documents popup,
// the list popups 1201 to 1203) and the window gallery's container ids.
const std::set<int> kContainerIds{20240, 20540, 1039, 1048, 1021, 1201, 1202, 1203};

// A window with the command bars of the program's layout file, or of a layout given as text,
// with the program folder pointing at a fresh folder that holds it.
class CommandBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages = tl::SetMessageSink(&messages);
    tl::DeleteSettingSection(Q("Settings"));
    tl::DeleteSettingSection(Q("WindowPos"));
    savedProgramFolder = tl::ProgramFolder;
    programLayout = tl::JoinPath(savedProgramFolder, Q("Tallomir.xcb"));
    tl::ProgramFolder = tltest::FreshDir(Q("program")) + Q("/");
    QFile::remove(UserState());
  }
  void TearDown() override {
    bars.reset();
    window.reset();
    DeliverDeletions();
    QFile::remove(UserState());
    tl::ProgramFolder = savedProgramFolder;
    tl::SetMessageSink(previousMessages);
  }

  QString UserState() const { return tl::JoinPath(tl::UserDataFolder(), Q("TallomirState.xml")); }
  QString ProgramState() const { return tl::JoinPath(tl::ProgramFolder, Q("TallomirState.xml")); }

  void UseProgramLayout() {
    ASSERT_TRUE(QFile::exists(programLayout)) << programLayout.toStdString();
    ASSERT_TRUE(QFile::copy(programLayout, tl::JoinPath(tl::ProgramFolder, Q("Tallomir.xcb"))));
  }
  void UseLayout(const char* xml) { tltest::WriteFile(tl::JoinPath(tl::ProgramFolder, Q("Tallomir.xcb")), xml); }

  // New bars on a new window, as a main window's load makes them.
  clsTLCmdBars& Open(bool loadState = false) {
    bars.reset();
    window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new QWidget());
    window->resize(900, 600);
    kit = new CommandBars(window.get());
    bars = std::make_unique<clsTLCmdBars>();
    bars->OnExecute = [this](int id, const QString& parameter) { executed.emplace_back(id, parameter); };
    bars->Init(kit, nullptr, loadState, true, QString());
    return *bars;
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = nullptr;
  QString savedProgramFolder;
  QString programLayout;
  std::unique_ptr<QMainWindow> window;
  CommandBars* kit = nullptr;
  std::unique_ptr<clsTLCmdBars> bars;
  std::vector<std::pair<int, QString>> executed;
};

// A small layout whose dump is known line by line.
const char* kSmallLayout = R"(<?xml version="1.0"?>
<CommandBars>
  <SystemMenu Caption="&amp;File"><Control Id="20205" Caption="&amp;Open Database..."/></SystemMenu>
  <Tab Id="7" Caption="&amp;Home">
    <Group Id="8" Caption="Save &amp;As...">
      <Control Id="20405" Caption="&amp;Print..."/>
      <Control Id="20235" Caption="Save &amp;As..."/>
      <Control Id="20420" Caption="Copy &amp;&amp; Paste"/>
    </Group>
    <Group Id="9" Caption="Empty"/>
  </Tab>
  <Tab Id="10" Caption="Second"/>
</CommandBars>)";

// ---- The layout file ----

TEST_F(CommandBarsTest, TheLayoutFileHoldsEveryCommandOnTheRibbonAndInTheMenus) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  ASSERT_TRUE(b.RibbonBar);
  EXPECT_TRUE(messages.calls.empty()) << messages.calls.front().prompt.toStdString();
  EXPECT_EQ(b.RibbonBar->TabCount(), 8);
  EXPECT_TRUE(b.oCmdBars->RibbonVisible());
  EXPECT_FALSE(b.oCmdBars->MenuBarVisible());

  // Ribbon: every id of the dispatcher can be found; the recent-file entries (1032) come with
  // the recent list.
  for (const tl::CommandEntry& e : tl::CommandTable()) {
    if (e.id == 1032) continue;
    EXPECT_NE(b.FindControl(e.id), nullptr) << "no control for " << e.id;
  }
  EXPECT_EQ(b.FindControl(1032), nullptr);
  b.AddToMRU(Q("RecentFiles"), Q("/data/a.db"));
  ASSERT_NE(b.FindControl(1032), nullptr);

  // Menus: the same commands, for when the ribbon is not shown.
  std::set<int> inMenus;
  for (QAction* a : b.MenuBar->actions()) CollectMenuIds(a->menu(), inMenus);
  for (const tl::CommandEntry& e : tl::CommandTable()) {
    if (e.id == 1032) continue;
    EXPECT_TRUE(inMenus.count(e.id)) << "not in the menus: " << e.id;
  }

  // And nothing the dispatcher does not know, other than the popups that hold commands.
  std::set<int> known(kContainerIds);
  for (const tl::CommandEntry& e : tl::CommandTable()) known.insert(e.id);
  for (int id : inMenus) EXPECT_TRUE(known.count(id)) << "unknown id in the layout: " << id;

  // The quick-access bar gets its defaults from the layout's controls.
  ASSERT_EQ(b.RibbonBar->QuickAccess.Count(), 3);
  EXPECT_EQ(b.RibbonBar->QuickAccess.At(0)->Id(), 20205);
  EXPECT_EQ(b.RibbonBar->QuickAccess.At(1)->Id(), 20405);
  EXPECT_EQ(b.RibbonBar->QuickAccess.At(2)->Id(), 20290);
}

// ---- The ribbon's width ----

// Whether the command can be reached on the shown page: a shown button of its own, wide enough
// for what it shows, or the drop-down button of its folded group.
bool Reachable(QWidget* page, const QAction* c) {
  for (QToolButton* b : page->findChildren<QToolButton*>()) {
    if (!b->isVisibleTo(page->window())) continue;
    if (b->defaultAction() == c) {
      const QRect inPage(b->mapTo(page, QPoint(0, 0)), b->size());
      return page->rect().contains(inPage) && b->width() >= b->sizeHint().width();
    }
    if (b->objectName() == Q("RibbonGroupButton") && b->menu() && b->menu()->actions().contains(const_cast<QAction*>(c)))
      return b->width() >= b->sizeHint().width();
  }
  return false;
}

TEST_F(CommandBarsTest, AtATypicalWidthEveryCommandOfEveryTabIsReachableWithoutScrolling) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  ASSERT_TRUE(b.RibbonBar);
  auto* pages = b.RibbonBar->findChild<QStackedWidget*>(Q("RibbonPages"));
  ASSERT_TRUE(pages);
  struct Case {
    int width;
    bool narrowed;  // some group had to shrink
  };
  // 1264: a 1280-pixel screen less the window's frame, where every button shows its label whole;
  // narrower windows fold groups, the last ones first, and nothing runs off.
  for (const Case& k : {Case{1264, false}, Case{1024, true}, Case{800, true}, Case{3000, false}}) {
    window->resize(k.width, 700);
    window->show();
    bool anyNarrowed = false;
    for (int t = 0; t < b.RibbonBar->TabCount(); ++t) {
      b.RibbonBar->SetSelectedTab(t);
      QApplication::processEvents();
      auto* area = qobject_cast<QScrollArea*>(pages->currentWidget());
      ASSERT_TRUE(area);
      EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "tab " << t << " scrolls at " << k.width;
      QWidget* page = area->widget();
      for (const auto& group : b.RibbonBar->Tabs[static_cast<size_t>(t)]->Groups) {
        for (int i = 0; i < group->Controls.Count(); ++i) {
          const CommandBarControl* c = group->Controls.At(i);
          if (!c || !c->isVisible()) continue;
          EXPECT_TRUE(Reachable(page, c)) << "command " << c->Id() << " at " << k.width;
        }
      }
      for (QToolButton* button : page->findChildren<QToolButton*>()) {
        if (!button->isVisibleTo(window.get())) continue;
        if (button->objectName() == Q("RibbonGroupButton") || button->toolButtonStyle() == Qt::ToolButtonIconOnly) {
          anyNarrowed = true;
          if (!k.narrowed) ADD_FAILURE() << "no label: " << button->text().toStdString() << " at " << k.width;
        } else {
          EXPECT_GE(button->width(), button->sizeHint().width()) << "cut: " << button->text().toStdString() << " at " << k.width;
        }
      }
    }
    EXPECT_EQ(anyNarrowed, k.narrowed) << k.width;
  }
}

TEST_F(CommandBarsTest, AGroupWhoseCommandsAreAllHiddenTakesNoRoom) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  window->resize(1280, 700);
  window->show();
  b.RibbonBar->SetSelectedTab(b.RibbonBar->FindTab(1003));
  const auto linksShown = [&] {
    QApplication::processEvents();
    for (const QGroupBox* box : b.RibbonBar->findChildren<QGroupBox*>())
      if (box->title() == Q("Links") && box->isVisibleTo(window.get())) return true;
    return false;
  };
  EXPECT_TRUE(linksShown());
  b.ControlVisible(1077, false);
  b.ControlVisible(1078, false);
  EXPECT_FALSE(linksShown());
  b.ControlVisible(1078, true);
  EXPECT_TRUE(linksShown());
}

TEST_F(CommandBarsTest, ExitingTheProgramStandsAtTheFootOfTheSystemMenuApartFromItsExit) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  QMenu* system = b.RibbonBar->SystemMenuPopup();
  ASSERT_TRUE(system);
  emit system->aboutToShow();
  // The list holds one Exit; the footer holds Options and Exit Tallomir as buttons.
  int exits = 0;
  for (QAction* a : system->actions())
    if (auto* c = qobject_cast<CommandBarControl*>(a)) {
      EXPECT_NE(c->Id(), 1031);
      EXPECT_NE(c->Id(), 1030);
      if (c->Id() == 20410) ++exits;
    }
  EXPECT_EQ(exits, 1);
  auto* footer = system->findChild<QWidgetAction*>(Q("SystemMenuFooter"));
  ASSERT_TRUE(footer);
  ASSERT_EQ(footer, system->actions().back());
  std::vector<int> ids;
  QToolButton* exitButton = nullptr;
  for (QToolButton* button : footer->defaultWidget()->findChildren<QToolButton*>()) {
    ids.push_back(button->property("commandId").toInt());
    if (ids.back() == 1031) exitButton = button;
  }
  EXPECT_EQ(ids, (std::vector<int>{1030, 1031}));
  ASSERT_TRUE(exitButton);
  EXPECT_EQ(exitButton->text(), Q("Exit Tallomir"));
  // Clicking it runs the command once the menu has closed.
  exitButton->click();
  EXPECT_TRUE(executed.empty());
  QApplication::processEvents();
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0].first, 1031);
  // A disabled command shows a disabled button.
  b.ControlEnabled(1031, false);
  EXPECT_FALSE(exitButton->isEnabled());
}

// The icon theme the layout names, as scripts/install-deps.sh installs it.
bool IconThemeInstalled() { return QFile::exists(Q("/usr/share/icons/Tango/index.theme")); }

TEST_F(CommandBarsTest, RibbonCommandsShowThemeIconsTheMainOneOfEachGroupLarge) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  ASSERT_TRUE(b.RibbonBar);
  int groups = 0;
  for (const auto& tab : b.RibbonBar->Tabs) {
    for (const auto& group : tab->Groups) {
      if (group->Controls.Count() > 0) ++groups;
      for (int i = 0; i < group->Controls.Count(); ++i) {
        const CommandBarControl* c = group->Controls.At(i);
        EXPECT_FALSE(c->IconNames().isEmpty()) << "no icon named for " << c->Id();
        if (IconThemeInstalled()) {
          EXPECT_FALSE(c->icon().isNull()) << "no icon found for " << c->Id() << ": "
                                           << c->IconNames().join(Q(" ")).toStdString();
        }
      }
    }
  }
  const auto large = window->findChildren<QToolButton*>(Q("RibbonLargeButton"));
  const auto small = window->findChildren<QToolButton*>(Q("RibbonSmallButton"));
  EXPECT_EQ(large.size(), groups);
  EXPECT_FALSE(small.isEmpty());
  for (const QToolButton* button : large) {
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    if (IconThemeInstalled()) {
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << button->text().toStdString();
    }
  }
  for (const QToolButton* button : small) {
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    if (IconThemeInstalled()) {
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << button->text().toStdString();
    }
  }
}

TEST_F(CommandBarsTest, AnIconIsTheFirstOfItsNamesThatTheThemeHas) {
  if (!IconThemeInstalled()) GTEST_SKIP() << "the icon theme is not installed (scripts/install-deps.sh)";
  UseLayout(R"(<?xml version="1.0"?>
<CommandBars IconTheme="Tango">
  <Tab Id="7" Caption="&amp;Home">
    <Group Id="8" Caption="Print">
      <Control Id="20405" Caption="&amp;Print..." Icon="no-such-icon-anywhere document-print"/>
      <Control Id="20235" Caption="Save &amp;As..." Icon="no-such-icon-anywhere"/>
      <Control Id="20420" Caption="&amp;Copy"/>
    </Group>
  </Tab>
</CommandBars>)");
  clsTLCmdBars& b = Open();
  EXPECT_TRUE(messages.calls.empty());
  ASSERT_NE(b.FindControl(20405), nullptr);
  EXPECT_EQ(b.FindControl(20405)->icon().name(), Q("document-print"));
  // None of its names known, or none given: the caption alone.
  EXPECT_TRUE(b.FindControl(20235)->icon().isNull());
  EXPECT_TRUE(b.FindControl(20420)->icon().isNull());
  for (const QToolButton* button : window->findChildren<QToolButton*>(Q("RibbonSmallButton")))
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly) << button->text().toStdString();
}

TEST_F(CommandBarsTest, AMissingOrDamagedLayoutIsReportedAndLeavesNoCommandsBehind) {
  // No layout at all: the user is told, the bars come up empty.
  clsTLCmdBars& b = Open();
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.contains(Q("Tallomir.xcb")));
  EXPECT_EQ(b.FindControl(20205), nullptr);
  EXPECT_EQ(b.DumpRibbons(), QString());

  // Damaged half-way: none of the controls read before the damage can be found.
  UseLayout(R"(<CommandBars><Tab Id="1" Caption="A"><Group Id="2" Caption="G">
      <Control Id="20205" Caption="Open"/><Control Id="x"/></Group></Tab></CommandBars>)");
  QString error;
  EXPECT_FALSE(b.oCmdBars->LoadDesignerFile(tl::JoinPath(tl::ProgramFolder, Q("Tallomir.xcb")), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(b.FindControl(20205), nullptr);
  EXPECT_EQ(b.RibbonBar->TabCount(), 0);
}

TEST_F(CommandBarsTest, OneCommandInSeveralPlacesIsOneStateAndKeepsEachPlacesSeparator) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  // 20430 stands in the Edit popup (after a separator) and in the Edit group (no separator).
  CommandBarControl* edit = b.FindControl(20415);
  ASSERT_NE(edit, nullptr);
  int inPopup = -1;
  for (int i = 0; i < edit->Controls().Count(); ++i)
    if (edit->Controls().At(i)->Id() == 20430) inPopup = i;
  ASSERT_GE(inPopup, 0);
  EXPECT_TRUE(edit->Controls().BeginGroupAt(inPopup));

  const tl::RibbonGroup* group = nullptr;
  int inGroup = -1;
  for (const auto& tab : b.RibbonBar->Tabs)
    for (const auto& g : tab->Groups)
      for (int i = 0; i < g->Controls.Count(); ++i)
        if (g->Controls.At(i)->Id() == 20430) {
          group = g.get();
          inGroup = i;
        }
  ASSERT_NE(group, nullptr);
  EXPECT_FALSE(group->Controls.BeginGroupAt(inGroup));
  EXPECT_EQ(group->Controls.At(inGroup), edit->Controls().At(inPopup));

  b.ControlEnabled(20430, false);
  EXPECT_FALSE(edit->Controls().At(inPopup)->isEnabled());
  EXPECT_FALSE(group->Controls.At(inGroup)->isEnabled());
  // The quick-access copy of Open Database follows the ribbon's too.
  b.ControlVisible(20205, false);
  EXPECT_FALSE(b.RibbonBar->QuickAccess.At(0)->isVisible());
}

// ---- Operations by id ----

TEST_F(CommandBarsTest, VisibleEnabledAndCheckedAreReadSetAndInvertedById) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  using Op = bool (clsTLCmdBars::*)(int, std::optional<bool>, std::optional<bool>);
  struct Case {
    const char* name;
    Op op;
    bool start;
  };
  const Case cases[] = {{"Visible", &clsTLCmdBars::ControlVisible, true},
                        {"Enabled", &clsTLCmdBars::ControlEnabled, true},
                        {"Checked", &clsTLCmdBars::ControlChecked, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((b.*c.op)(20480, std::nullopt, std::nullopt), c.start);  // only reads
    EXPECT_EQ((b.*c.op)(20480, std::nullopt, std::nullopt), c.start);
    EXPECT_EQ((b.*c.op)(20480, !c.start, std::nullopt), !c.start);
    EXPECT_EQ((b.*c.op)(20480, std::nullopt, false), c.start);  // an explicit False inverts too
    EXPECT_EQ((b.*c.op)(20480, std::nullopt, true), !c.start);
    EXPECT_EQ((b.*c.op)(20480, c.start, std::nullopt), c.start);
    // An id without a control: False, and nothing changes.
    EXPECT_FALSE((b.*c.op)(4242, true, std::nullopt));
    EXPECT_FALSE((b.*c.op)(4242, std::nullopt, std::nullopt));
  }
  b.ToggleChecked(1043);
  EXPECT_TRUE(b.ControlChecked(1043));
  b.ToggleChecked(1043);
  EXPECT_FALSE(b.ControlChecked(1043));
  b.ToggleChecked(4242);
  EXPECT_EQ(b.Control(4242), nullptr);
}

TEST_F(CommandBarsTest, ExecutingReachesTheDispatcherWithIdAndParameter) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  // By id, as the automation object's GotoCommand does; a click is the same trigger.
  b.GotoID(20205);
  b.FindControl(20630)->trigger();
  // A recent-file entry carries its database path.
  b.AddToMRU(Q("RecentFiles"), Q("/data/old.db"));
  b.AddToMRU(Q("RecentFiles"), Q("/data/new.db"));
  ASSERT_EQ(b.RecentFiles->Count(), 2);
  EXPECT_EQ(b.RecentFiles->Entry(1), Q("/data/new.db"));
  b.GotoID(1032);
  // Opening a popup is the popup's own command (the Edit menu sets Paste then).
  emit b.FindControl(20415)->PopupMenu()->aboutToShow();
  // A checkable command keeps the state its owner gives it: the click does not flip it.
  b.FindControl(1043)->trigger();
  EXPECT_FALSE(b.ControlChecked(1043));
  // The window gallery: the chosen entry's id is read back by the dispatcher; a heading or an id
  // that is not listed chooses nothing.
  CommandBarControl* gallery = b.FindControl(1037);
  gallery->AddLabel(Q("Open Items"));
  gallery->AddItem(3, Q("Audit.db"));
  EXPECT_FALSE(gallery->SelectItem(0));
  EXPECT_TRUE(gallery->SelectItem(3));
  EXPECT_EQ(gallery->SelectedItemId, 3);

  const std::vector<std::pair<int, QString>> expected{{20205, QString()}, {20630, QString()},
                                                      {1032, Q("/data/new.db")}, {20415, QString()},
                                                      {1043, QString()}, {1037, QString()}};
  EXPECT_EQ(executed, expected);

  b.ClearMRU(Q("RecentFiles"));
  EXPECT_EQ(b.RecentFiles->Count(), 0);
  EXPECT_EQ(b.FindControl(1032), nullptr);
}

TEST_F(CommandBarsTest, GotoIdSelectsATabWhenNoControlHasTheId) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  const int analysis = b.RibbonBar->FindTab(1004);
  ASSERT_GT(analysis, 0);
  b.GotoID(1004);
  EXPECT_EQ(b.RibbonBar->SelectedTab(), analysis);
  EXPECT_EQ(b.RibbonBar->TabBar()->currentIndex(), analysis);
  b.GotoID(98765);
  EXPECT_EQ(b.RibbonBar->SelectedTab(), analysis);
  EXPECT_TRUE(executed.empty());
  b.SelectRibbonTab(1001);
  EXPECT_EQ(b.RibbonBar->SelectedTab(), 0);
}

// ---- Hidden ribbon ----

TEST_F(CommandBarsTest, WithoutARibbonOnScreenTheMenusAreShown) {
  UseProgramLayout();
  clsTLCmdBars& b = Open();
  b.ShowRibbonBar(false);
  EXPECT_TRUE(b.oCmdBars->MenuBarVisible());
  b.ShowRibbonBar(true);
  EXPECT_FALSE(b.oCmdBars->MenuBarVisible());

  // The setting RibbonBar off: no ribbon is made, the menus carry the commands.
  tl::WriteSetting(Q("Settings"), Q("RibbonBar"), 0);
  clsTLCmdBars& menusOnly = Open();
  EXPECT_FALSE(menusOnly.RibbonBar);
  EXPECT_TRUE(menusOnly.oCmdBars->MenuBarVisible());
  EXPECT_NE(menusOnly.FindControl(20630), nullptr);
  EXPECT_EQ(menusOnly.DumpRibbons(), QString());
  menusOnly.Finit(true);
  EXPECT_EQ(SettingText("RibbonBar"), Q("0"));
  EXPECT_EQ(SettingText("MenuBar"), Q("1"));
}

// ---- Saved state ----

TEST_F(CommandBarsTest, StateIsSavedToTheUserFolderAndRestored) {
  UseProgramLayout();
  clsTLCmdBars& first = Open(true);
  first.RibbonBar->QuickAccess.Clear();
  first.RibbonBar->QuickAccess.Add(first.Control(20630));
  first.SelectRibbonTab(1005);
  first.RibbonBar->SetMinimized(true);
  first.Finit(true);
  EXPECT_FALSE(first.oCmdBars);
  ASSERT_TRUE(QFile::exists(UserState()));
  EXPECT_FALSE(QFile::exists(ProgramState()));
  EXPECT_TRUE(tltest::ReadFile(UserState()).contains("DesignerFile"));
  EXPECT_EQ(SettingText("RibbonBar"), Q("1"));
  EXPECT_EQ(SettingText("MenuBar"), Q("0"));
  EXPECT_EQ(SettingText("MessageBar"), Q("0"));
  EXPECT_EQ(SettingText("StatusBar"), Q("1"));

  // The saved quick-access bar is kept (no defaults added), with the tab and the folded ribbon.
  clsTLCmdBars& second = Open(true);
  ASSERT_EQ(second.RibbonBar->QuickAccess.Count(), 1);
  EXPECT_EQ(second.RibbonBar->QuickAccess.At(0)->Id(), 20630);
  EXPECT_EQ(second.RibbonBar->SelectedTab(), second.RibbonBar->FindTab(1005));
  EXPECT_TRUE(second.RibbonBar->Minimized());

  // Without loading the state the layout's defaults hold.
  clsTLCmdBars& third = Open(false);
  EXPECT_EQ(third.RibbonBar->QuickAccess.Count(), 3);
  EXPECT_FALSE(third.RibbonBar->Minimized());
}

TEST_F(CommandBarsTest, TheUserFoldersStateWinsAndTheProgramFoldersIsADefault) {
  UseProgramLayout();
  const auto state = [](int quickId) {
    return QByteArray("<?xml version=\"1.0\"?><CommandBarsState Profile=\"DesignerFile\" Version=\"1\">"
                      "<QuickAccess><Control Id=\"") +
           QByteArray::number(quickId) + "\"/></QuickAccess></CommandBarsState>";
  };
  tltest::WriteFile(ProgramState(), state(20660));
  EXPECT_EQ(Open(true).RibbonBar->QuickAccess.At(0)->Id(), 20660);

  tltest::WriteFile(UserState(), state(20670));
  EXPECT_EQ(Open(true).RibbonBar->QuickAccess.At(0)->Id(), 20670);

  // The first save writes the user's copy; the program folder's stays as it was.
  const QByteArray programCopy = tltest::ReadFile(ProgramState());
  QFile::remove(UserState());
  Open(true).Finit(true);
  EXPECT_TRUE(QFile::exists(UserState()));
  EXPECT_EQ(tltest::ReadFile(ProgramState()), programCopy);

  // A damaged state, or one of another profile, is ignored: the bars stay as the layout made them.
  for (const QByteArray& bad : {QByteArray("<CommandBarsState Profile=\"DesignerFile\"><QuickAccess><Control"),
                                QByteArray("<CommandBarsState Profile=\"Other\"><QuickAccess/></CommandBarsState>")}) {
    tltest::WriteFile(UserState(), bad);
    clsTLCmdBars& b = Open(true);
    EXPECT_EQ(b.RibbonBar->QuickAccess.Count(), 3);
    EXPECT_TRUE(b.oCmdBars->RibbonVisible());
  }
}

TEST_F(CommandBarsTest, AStateWithTheRibbonHiddenBringsTheMenusBack) {
  UseProgramLayout();
  clsTLCmdBars& first = Open(true);
  first.ShowRibbonBar(false);
  first.Finit(true);
  EXPECT_EQ(SettingText("RibbonBar"), Q("0"));
  EXPECT_EQ(SettingText("MenuBar"), Q("1"));
  clsTLCmdBars& second = Open(true);
  EXPECT_FALSE(second.oCmdBars->RibbonVisible());
  EXPECT_TRUE(second.oCmdBars->MenuBarVisible());
}

// ---- Help map ----

TEST_F(CommandBarsTest, TheRibbonDumpIsAHelpMapOfTabsGroupsAndControls) {
  UseLayout(kSmallLayout);
  clsTLCmdBars& b = Open();
  EXPECT_EQ(b.DumpRibbons(), Q("Home=7.html\r\n"
                               "`Save As=8.html\r\n"
                               "``Print=20405.html\r\n"
                               "``Save As=20235.html\r\n"
                               "``Copy  Paste=20420.html\r\n"
                               "`Empty=9.html\r\n"
                               "Second=10.html\r\n"));
  EXPECT_EQ(clsTLCmdBars::StripCaption(Q("&Open Database...")), Q("Open Database"));
}

// ---- Status bar ----

TEST_F(CommandBarsTest, TheStatusBarHasTwoPanesAndAZoomSlider) {
  UseLayout(kSmallLayout);
  clsTLCmdBars& b = Open();
  ASSERT_NE(b.StatusBar, nullptr);
  ASSERT_EQ(b.StatusBar->PaneCount(), 2);
  EXPECT_EQ(b.StatusBar->Pane(1)->Id, 1);
  EXPECT_EQ(b.StatusBar->Pane(1)->Label->text(), QString());
  EXPECT_EQ(b.StatusBar->Pane(2)->Id, 2);
  EXPECT_TRUE(b.StatusBar->Pane(2)->Style & tl::CommandBarStatusBar::kStretch);
  EXPECT_TRUE(b.StatusBar->Visible());
  EXPECT_FALSE(b.oCmdBars->MessageBarVisible());
  // Every part of the bar is shown: the two panes, the zoom percentage and the slider.
  for (const QWidget* part : {static_cast<QWidget*>(b.StatusBar->Pane(1)->Label),
                              static_cast<QWidget*>(b.StatusBar->Pane(2)->Label),
                              static_cast<QWidget*>(b.StatusBar->FindPane(228)->Label),
                              static_cast<QWidget*>(b.StatusBar->Slider())})
    EXPECT_FALSE(part->isHidden()) << part->objectName().toStdString();

  b.SetStatusBar(1, Q("Ready"));
  b.SetStatusBar(2, Q("3 tables"));
  b.SetStatusBar(3, Q("nowhere"));
  EXPECT_EQ(b.StatusBarText(1), Q("Ready"));
  EXPECT_EQ(b.StatusBarText(2), Q("3 tables"));
  EXPECT_EQ(b.StatusBarText(3), QString());

  // A pane saying "Command ID: " shows the rest, the blank included; others show nothing.
  b.StatusBar_PaneClick(1);
  EXPECT_TRUE(messages.calls.empty());
  b.SetStatusBar(1, Q("Command ID: 9607"));
  b.StatusBar_PaneClick(1);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q(" 9607"));
}

TEST_F(CommandBarsTest, TheZoomSliderStepsAndBounds) {
  UseLayout(kSmallLayout);
  clsTLCmdBars& b = Open();
  struct Step {
    int from, command, pos, to;
  };
  const Step steps[] = {
      {95, 0, 0, 80},   {95, 1, 0, 100},  {5, 2, 0, 0},     {190, 3, 0, 200}, {0, 0, 0, 0},
      {200, 1, 0, 200}, {50, 5, 130, 130}, {50, 6, 0, 0},   {50, 7, 0, 200},  {50, 4, 0, 50},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.from << " cmd " << s.command);
    b.StatusBar_SliderPaneClick(0, 5, s.from);
    ASSERT_EQ(b.ZoomValue(), s.from);
    b.StatusBar_SliderPaneClick(0, s.command, s.pos);
    EXPECT_EQ(b.ZoomValue(), s.to);
    if (s.to == 0 && s.from == 0) continue;
    EXPECT_EQ(b.StatusBar->Slider()->value(), s.to);
    EXPECT_EQ(b.StatusBar->FindPane(228)->Label->text(), QString::number(s.to) + Q("%"));
  }
  // Dragging the slider itself goes through the same steps.
  b.StatusBar->Slider()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(b.ZoomValue(), 200);
  EXPECT_EQ(b.StatusBar->Slider()->value(), 200);
}

// ---- Skins and colour themes ----

class SkinsTest : public CommandBarsTest {
 protected:
  void SetUp() override {
    CommandBarsTest::SetUp();
    styleBefore = QApplication::style()->name();
    paletteBefore = QApplication::palette();
    // A skin that differs from the look the tests run with.
    for (const QString& key : QStyleFactory::keys())
      if (key.toLower() != styleBefore.toLower()) other = key;
  }
  void TearDown() override {
    if (tl::oUIThemes) tl::oUIThemes->Apply(Q("None"), QString());
    if (QStyle* s = QStyleFactory::create(styleBefore)) QApplication::setStyle(s);
    QApplication::setPalette(paletteBefore);
    CommandBarsTest::TearDown();
  }
  QString styleBefore;
  QPalette paletteBefore;
  QString other;
};

TEST_F(SkinsTest, SkinsAreTheToolkitsStylesWithTheirVariations) {
  tl::clsUIThemes themes;
  EXPECT_TRUE(themes.Init(nullptr, nullptr));
  // The default skin's name stands for the toolkit's own style, which every build has.
  EXPECT_EQ(themes.Skin, Q("Fusion"));
  EXPECT_EQ(themes.SkinINI, Q("NormalBlue.ini"));
  const QStringList keys = QStyleFactory::keys();
  ASSERT_EQ(themes.SkinArray.size(), static_cast<size_t>(keys.size() + 1));
  EXPECT_EQ(themes.SkinArray[0].ToDouble(), keys.size());
  EXPECT_EQ(themes.SkinArray[1].ToString(), keys[0]);
  ASSERT_TRUE(themes.SkinINIArray.has_value());
  EXPECT_EQ((*themes.SkinINIArray)[1].ToString(), Q("NormalBlue.ini"));
  // Applied as it is, the default draws that style.
  ASSERT_TRUE(themes.Apply(QString(), QString()));
  EXPECT_EQ(QApplication::style()->name().toLower(), Q("fusion"));
  // Another stored name that is no style stays as the user left it.
  tl::WriteSetting(Q("Settings"), Q("Style"), Q("Use System"));
  tl::clsUIThemes stored;
  stored.Init(nullptr, nullptr);
  EXPECT_EQ(stored.Skin, Q("Use System"));
  EXPECT_FALSE(stored.SkinINIArray.has_value());

  const auto variations = themes.GetSkinIniArray(Q("Fusion"));
  ASSERT_TRUE(variations.has_value());
  EXPECT_EQ((*variations)[0].ToDouble(), 3);
  EXPECT_EQ((*variations)[3].ToString(), Q("NormalBlack.ini"));
  // Names compare exactly.
  EXPECT_FALSE(themes.GetSkinIniArray(Q("fusion")).has_value());
}

TEST_F(SkinsTest, ApplyDrawsTheSkinStoresTheChoiceAndNoneTakesItAway) {
  ASSERT_FALSE(other.isEmpty());
  tl::clsUIThemes themes;
  themes.Init(nullptr, nullptr);
  ASSERT_TRUE(themes.Apply(other, Q("NormalBlack.ini")));
  EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
  EXPECT_TRUE(themes.oSkinFramework->ApplyOptions & 1);
  themes.Finit();
  EXPECT_EQ(SettingText("Style"), other);
  EXPECT_EQ(SettingText("StyleINI"), Q("NormalBlack.ini"));

  // Two empty texts re-apply the stored choice; a new variation changes the palette only.
  ASSERT_TRUE(themes.Apply(QString(), Q("NormalSilver.ini")));
  EXPECT_EQ(themes.Skin, other);
  EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
  EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);

  // An unknown name changes nothing on the screen but is stored.
  themes.Apply(Q("Use System"), QString());
  EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
  EXPECT_EQ(themes.Skin, Q("Use System"));

  themes.Apply(Q("None"), QString());
  EXPECT_EQ(QApplication::style()->name(), styleBefore);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), paletteBefore.color(QPalette::Window));
}

TEST_F(SkinsTest, TheBarsApplyTheStoredSkinAndTheColourTheme) {
  UseLayout(kSmallLayout);
  ASSERT_FALSE(other.isEmpty());
  tl::WriteSetting(Q("Settings"), Q("Style"), other);
  tl::WriteSetting(Q("Settings"), Q("StyleINI"), Q("NormalBlue.ini"));
  tl::WriteSetting(Q("Settings"), Q("RuvariThemeColorText"), Q("Black"));
  clsTLCmdBars& b = Open();
  EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
  const QWidget* area = window->menuWidget();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->palette().color(QPalette::Window), clsTLCmdBars::ThemeColour(Q("Black")));
  EXPECT_TRUE(area->autoFillBackground());

  // The Options dialog's choice: stored before, applied through the bars.
  tl::WriteSetting(Q("Settings"), Q("RuvariThemeColorText"), Q("Silver"));
  b.ApplyThemes(Q("None"), QString());
  EXPECT_EQ(area->palette().color(QPalette::Window), clsTLCmdBars::ThemeColour(Q("Silver")));
  EXPECT_EQ(SettingText("Style"), Q("None"));
  EXPECT_FALSE(clsTLCmdBars::ThemeColour(Q("Purple")).isValid());
}

// ---- The main window ----

class MainWindowBarsTest : public CommandBarsTest {
 protected:
  void SetUp() override {
    CommandBarsTest::SetUp();
    tl::DeleteSettingSection(Q("MRU"));
    tl::WriteSetting(Q("Settings"), Q("FirstRun"), 0);
  }
  void TearDown() override {
    tltest::UnloadAllWindows();
    CommandBarsTest::TearDown();
  }
  tl::frmMain* NewRoot() { return tltest::LoadMainWindow(true, 1000, 700); }
};

TEST_F(MainWindowBarsTest, TheWindowShowsTheRibbonAndItsCommandsReachTheDispatcher) {
  UseProgramLayout();
  tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 1);
  tl::frmMain* w = NewRoot();
  ASSERT_TRUE(w->oCmdBars);
  clsTLCmdBars& b = *w->oCmdBars;
  EXPECT_TRUE(b.RibbonBar && b.RibbonBar->isVisible());
  EXPECT_FALSE(b.MenuBar->isVisible());
  EXPECT_EQ(w->StatusBarPane(1), Q("Ready"));
  EXPECT_EQ(b.StatusBarText(1), Q("Ready"));
  // Both Show Folders controls follow the setting.
  EXPECT_TRUE(b.ControlChecked(20480));
  EXPECT_TRUE(b.ControlChecked(1047));

  // The layout runs inside the area the bars leave free.
  EXPECT_EQ(w->clLeft, 120);
  EXPECT_EQ(w->clTop, 120);
  EXPECT_GT(w->clWidth, 0);
  EXPECT_GT(b.clTop, 0);  // the ribbon is above the client area

  // A command of the bars runs through the window's dispatcher: the help context is set and the
  // grid-lines command toggles the setting.
  const bool linesBefore = w->GridLinesOn();
  b.GotoID(1043);
  EXPECT_EQ(tl::CurrentHelpContext.ToString(), Q("1043.html"));
  EXPECT_NE(w->GridLinesOn(), linesBefore);
  EXPECT_EQ(b.ControlChecked(1043), w->GridLinesOn());
}

TEST_F(MainWindowBarsTest, ClosingTheRootWindowSavesTheBarsWhenAsked) {
  UseProgramLayout();
  tl::WriteSetting(Q("Settings"), Q("SaveRibbonState"), 1);
  tl::frmMain* w = NewRoot();
  w->oCmdBars->SelectRibbonTab(1006);
  w->close();
  DeliverDeletions();
  ASSERT_TRUE(QFile::exists(UserState()));
  EXPECT_TRUE(tltest::ReadFile(UserState()).contains("SelectedTab=\"1006\""));
  EXPECT_EQ(SettingText("RibbonBar"), Q("1"));

  tl::frmMain* again = NewRoot();
  EXPECT_EQ(again->oCmdBars->RibbonBar->SelectedTab(), again->oCmdBars->RibbonBar->FindTab(1006));
}

TEST_F(MainWindowBarsTest, TheMenuDumpIsTheRibbonsHelpMapWrittenToMenuDumpTxt) {
  UseLayout(kSmallLayout);
  tl::frmMain* w = NewRoot();
  const QString dump = w->DumpMenu();
  EXPECT_TRUE(dump.startsWith(Q("Home=7.html\r\n`Save As=8.html\r\n``Print=20405.html\r\n")));
  // Start-up makes the user data folder; the dump goes there.
  ASSERT_TRUE(QDir().mkpath(tl::UserDataFolder()));
  EXPECT_EQ(tl::WriteMenuDump(w), dump);
  const QByteArray written = tltest::ReadFile(tl::MenuDumpFile());
  EXPECT_EQ(QString::fromUtf8(written), dump);

  // A window without bars has no help map.
  tl::frmMain bare;
  EXPECT_EQ(bare.DumpMenu(), QString());
}

TEST_F(MainWindowBarsTest, TheMenuListingAndLayoutLinesOfTheDeveloperAids) {
  tl::frmMain w;
  const QString header = Q("MenuName,Caption,Checked,Enabled,Index,Parent,Tag,Visible,WindowList\r\n");
  EXPECT_EQ(w.DumpMenu1(), header);

  QAction* close = w.MenuItem(Q("mnuFileCloseDatabase"));
  close->setText(Q("&Close Database"));
  close->setEnabled(false);
  QAction* second = w.MenuItem(Q("mnuWinWindows"), 1);
  second->setText(Q("Audit"));
  second->setData(Q("tab"));
  second->setVisible(true);
  const QString listing = w.DumpMenu1();
  EXPECT_TRUE(listing.startsWith(header));
  // A plain item has no index: the value goes with its comma.
  EXPECT_TRUE(listing.contains(Q("\r\nmnuFileCloseDatabase,&Close Database,False,False,frmMain,,True,False\r\n")));
  EXPECT_TRUE(listing.contains(Q("\r\nmnuWinWindows,Audit,False,True,1,frmMain,tab,True,False\r\n")));

  // The caption goes in before the tooltip, so a placeholder inside it is replaced too.
  w.DumpMenuXML(w.GetCategory(Q("mnuFileOpen")), Q("mnuFileOpen"), Q("20205"), Q("Open %TOOLTIPTEXT"), Q("Opens"),
                Q("Open a database"));
  EXPECT_EQ(w.DumpXMLControls,
            Q("<Control Id=\"20205\" Caption=\"Open Opens\" Msg=\"-1\" TooltipText=\"Opens\" "
              "Description=\"Open a database\" Category=\"Other\" />\r\n"));
  EXPECT_EQ(w.DumpXMLItems, Q("<Item Caption=\"ID_mnuFileOpen\" Id=\"20205\" Std=\"\" />\r\n"));
  EXPECT_EQ(w.DumpXMLIcons, Q("<IconSet Id=\"20205\">\r\n\r\n</IconSet>\r\n"));
  EXPECT_EQ(w.DumpXMLConstants, Q("constexpr int ID_mnuFileOpen = 20205;\r\n"));
  w.DumpMenuXML(Q("Other"), Q("mnuFileClose"), Q("20410"), Q("E&xit"), QString(), QString());
  EXPECT_EQ(w.DumpXMLItems.count(Q("\r\n")), 2);
  EXPECT_EQ(w.GetCategory(Q("")), Q("Other"));
}

}  // namespace
