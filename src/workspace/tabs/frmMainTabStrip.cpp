// The tab strip's events (selecting a tab, the right-button menus, closing a tab from the tab
// itself), the bar between the explorer pane and the tab area and the bars above the lineage grids.

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTreeWidget>

#include <functional>
#include <utility>

#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tl {

namespace {

// Hands the events of one widget to a function; the event goes on to the widget unless the
// function answers true.
class EventHook : public QObject {
 public:
  // The parent owns the hook. The callers pass the watched widget itself, so the hook lives as
  // long as the widget it filters.
  EventHook(QObject* parent, std::function<bool(QEvent*)> hook) : QObject(parent), hook_(std::move(hook)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (hook_(event)) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool(QEvent*)> hook_;
};

// The position is in pixels from the widget's own left edge. Its fraction is cut off before the
// conversion to twips.
int TwipsX(const QMouseEvent* e) { return PixelsToTwips(static_cast<int>(e->position().x())); }
// The cast is unchecked, so this may only be called for mouse events; WireLineageBar calls it from
// its press and move cases alone.
int TwipsY(const QEvent* e) {
  return PixelsToTwips(static_cast<int>(static_cast<const QMouseEvent*>(e)->position().y()));
}

}  // namespace

// Runs once per window: a second call would connect the signals and install the filter again, so
// one click would close two tabs.
void WorkspaceWindow::WireTabStrip() {
  TabStrip1->setTabsClosable(true);
  connect(TabStrip1, &QTabBar::tabCloseRequested, this, [this](int index) { CloseTabAt(index); });
  // The signal also comes when code changes the current tab, and with -1 when the last tab goes.
  // TabStrip1_Click reads the current index itself, so the argument is dropped.
  connect(TabStrip1, &QTabBar::currentChanged, this, [this](int) { TabStrip1_Click(); });
  TabStrip1->installEventFilter(new EventHook(TabStrip1, [this](QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
    const auto* e = static_cast<QMouseEvent*>(event);
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::MiddleButton) {
      // A middle click closes the tab under the pointer, as its close button does.
      if (event->type() == QEvent::MouseButtonRelease) CloseTabAt(TabAtPoint(pos));
      return true;
    }
    // The left button goes on to the tab bar, which selects the tab and so reaches TabStrip1_Click
    // through currentChanged.
    if (e->button() != Qt::RightButton) return false;
    // The press makes the tab current and the release opens its menu, so the menu's items meet a
    // window that has already switched.
    if (event->type() == QEvent::MouseButtonPress)
      TabStrip1_MouseDown(e->button(), pos);
    else
      TabStrip1_MouseUp(e->button(), pos);
    return true;
  }));
  auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  closeKey->setContext(Qt::WindowShortcut);
  connect(closeKey, &QShortcut::activated, this, [this] { CloseTabAt(TabStrip1->currentIndex()); });
}

// The position is in the tab bar's own coordinates; the answer is -1 where no tab lies.
int WorkspaceWindow::TabAtPoint(const QPoint& pos) const { return TabStrip1->tabAt(pos); }

// Brings the window in line with the current tab: its browser, the explorer's folder and
// selection, the status line and the menus.
void WorkspaceWindow::TabStrip1_Click() {
  if (Initializing) return;
  const int index = TabStrip1->currentIndex();
  if (index < 0) {
    bTableOpen = false;
    EnableMenuItems();
    return;
  }
  const QString key = TabKey(index);
  // A tab without a key or a caption ends the method here, with CurrentTabKey, the shown browser
  // and the menus left as they were.
  if (key.isEmpty() || TabStrip1->tabText(index).isEmpty()) return;
  CurrentTabKey = key;
  // A key without a browser is no error: bTableOpen becomes false, and the lists and the status
  // line still follow the tab.
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(key) : nullptr;
  if (tab) BrowserTables->Show(key);
  bTableOpen = tab && tab->browserType == QLatin1String("tbl");

  // The tab's image decides which list holds its item: tables and views are in ListView1,
  // everything else is looked for in lvAttachments.
  const QString image = TabImage(key);
  if (image == QLatin1String("table") || image == QLatin1String("view")) {
    // The explorer follows the table: its folder becomes current and its item is selected.
    DeselectAllItems(ListView1);
    QString folder;
    WorkspaceHooks& hooks = GetWorkspaceHooks();
    // The folder stays empty when the tree is hidden, no hook is installed or the hook finds none.
    // Empty stands for the database's root node.
    if (bShowTreeView && hooks.findItemFolder) folder = hooks.findItemFolder(*this, key).value_or(QString());
    if (folder != CurrentFolderName) {
      // An empty folder in a database named "work" gives "DB=work"; the folder "Sales" gives
      // "Folder=Sales".
      const QString node = folder.isEmpty() ? QStringLiteral("DB=") + dbName : QStringLiteral("Folder=") + folder;
      // indexOfMethod answers -1 when the class has no such slot. The tree is then not selected
      // here, and the fallback below does the work.
      if (metaObject()->indexOfMethod("TreeView1_NodeClick(QModelIndex)") >= 0)
        SelectNodeByKey(this, TreeView1, node, true);
      // The tree may not show the folder (not loaded yet, or filed by another window): the list
      // follows the table all the same.
      if (folder != CurrentFolderName) {
        SelectNodeByKey(nullptr, TreeView1, node, false);
        LoadListViewForFolder(folder);
      }
    }
    // Cleared a second time because the folder change in between may have filled the list anew and
    // selected something in it.
    DeselectAllItems(ListView1);
    SelectItemByKey(this, ListView1, key, false);
  } else {
    DeselectAllItems(lvAttachments);
    SelectItemByKey(this, lvAttachments, key, false);
  }
  UpdateStatus(TabStatusText(TabStrip1->tabToolTip(index), TabStrip1->tabText(index)), std::nullopt, std::nullopt, true);
  // Comes last, when CurrentTabKey, bTableOpen and the list selection already stand for the new
  // tab.
  EnableMenuItems();
}

void WorkspaceWindow::TabStrip1_MouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  const int index = TabAtPoint(pos);
  // setCurrentIndex emits currentChanged, so TabStrip1_Click has run in full before the release
  // asks for the menu.
  if (index >= 0 && index != TabStrip1->currentIndex()) TabStrip1->setCurrentIndex(index);
}

void WorkspaceWindow::TabStrip1_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  // The tab is looked up afresh where the button was released, not where it was pressed.
  const int index = TabAtPoint(pos);
  if (index < 0) return;
  const QString key = TabKey(index);
  if (key.isEmpty()) return;
  const clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(key) : nullptr;
  if (!tab) return;
  // Just below the tab, 120 twips in from its left edge.
  const QPoint at = TabStrip1->mapToGlobal(TabStrip1->tabRect(index).bottomLeft() + QPoint(TwipsToPixels(120), 0));
  if (tab->browserType == QLatin1String("tbl")) {
    QMenu* menu = mnuTableContextPopup();
    // The list's own open items do not belong to a tab that is open already.
    const QList<QAction*> items = {MenuItem(QStringLiteral("mnuTableContextOpen")),
                                   MenuItem(QStringLiteral("mnuTableContextNewWindow")), menu->actions().value(2)};
    // value(2) answers null when the menu has fewer than three entries, hence the test of each
    // item.
    for (QAction* item : items)
      if (item) item->setVisible(false);
    // popup returns while the menu is still open, so the items can only be shown again when it
    // hides. The menu is reused, so without the single shot each opening would add another
    // connection. The list is captured by value because this call has ended by then.
    connect(
        menu, &QMenu::aboutToHide, this,
        [items] {
          for (QAction* item : items)
            if (item) item->setVisible(true);
        },
        Qt::SingleShotConnection);
    menu->popup(at);
    return;
  }
  // Keys that begin with "its" in any letter case get no menu: "ITS5" is cut to "ITS" and lowered
  // before the test.
  if (!key.left(3).toLower().startsWith(QLatin1String("its"))) mnuTabDocPopup()->popup(at);
}

// Built at the first call and kept; the window owns it as its parent.
QMenu* WorkspaceWindow::mnuTabDocPopup() {
  if (tabDocPopup_) return tabDocPopup_;
  tabDocPopup_ = new QMenu(this);
  tabDocPopup_->setObjectName(QStringLiteral("mnuTabDocPopup"));
  static constexpr std::pair<const char*, const char*> kEntries[] = {
      {"mnuTabDocPopupPrint", "&Print..."},   {"mnuTabDocPopupNewWindow", "New &Window"},
      {"mnuTabDocPopupAttach", "&Attach"},     {"mnuTabDocPopupDetach", "&Detach"},
      {"mnuTabDocPopupClose", "&Close"},
  };
  for (const auto& [item, caption] : kEntries) {
    QAction* action = MenuItem(QString::fromLatin1(item));
    // The caption here is only a fallback: an action that already has a text keeps it.
    if (action->text().isEmpty()) action->setText(QString::fromLatin1(caption));
    tabDocPopup_->addAction(action);
  }
  // Opening the menu sets its items' state.
  connect(tabDocPopup_, &QMenu::aboutToShow, this, [this] { RunMenuHandler(*this, QStringLiteral("mnuTabDocPopup")); });
  return tabDocPopup_;
}

// ---- The bar between the explorer pane and the tab area ----

void WorkspaceWindow::WireExplorerSplitter() {
  hSplitter->setCursor(Qt::SizeHorCursor);
  // The x handed on counts from the bar's own left edge, which moves with the bar. That is why the
  // drag also gets the bar's Left.
  hSplitter->installEventFilter(new EventHook(hSplitter, [this](QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        hSplitter_MouseDown(TwipsX(static_cast<QMouseEvent*>(event)));
        return true;
      case QEvent::MouseMove:
        hSplitter_MouseMove(TwipsX(static_cast<QMouseEvent*>(event)));
        return true;
      case QEvent::MouseButtonRelease:
        hSplitter_MouseUp();
        return true;
      // Qt sends press, release, double click and release again, so hSplitter_MouseUp runs once
      // more after this.
      case QEvent::MouseButtonDblClick:
        hSplitter_DblClick();
        return true;
      default:
        return false;
    }
  }));
}

void WorkspaceWindow::hSplitter_MouseDown(int x) { hSplitterDrag_.MouseDown(x); }

void WorkspaceWindow::hSplitter_MouseMove(int x) {
  const std::optional<int> position = hSplitterDrag_.MouseMove(x, Layout().hSplitter.Left);
  // No position means this move changes nothing, so neither the setting nor the bar is touched.
  if (!position) return;
  WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("hSplitter"), *position);
  MoveHSplitter(*position);
}

void WorkspaceWindow::hSplitter_MouseUp() { hSplitterDrag_.MouseUp(); }

// Unlike a drag, a double click moves the bar without writing the hSplitter setting.
void WorkspaceWindow::hSplitter_DblClick() { MoveHSplitter(hSplitterDrag_.DblClick(Layout().hSplitter.Left)); }

// ---- The bar between a table tab's grid and its lineage grid ----

void WorkspaceWindow::WireLineageBar(int index) {
  QFrame* bar = TabControlsShared()->picSplitter.Item(index);
  if (!bar) return;
  // The index is captured by value, which ties the hook to the control set of this one tab.
  bar->installEventFilter(new EventHook(bar, [this, index](QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        picSplitter_MouseDown(index, TwipsY(event));
        return true;
      case QEvent::MouseMove:
        picSplitter_MouseMove(index, TwipsY(event));
        return true;
      case QEvent::MouseButtonRelease:
        picSplitter_MouseUp(index);
        return true;
      case QEvent::MouseButtonDblClick:
        picSplitter_DblClick(index);
        return true;
      default:
        return false;
    }
  }));
}

void WorkspaceWindow::picSplitter_MouseDown(int index, int y) {
  Q_UNUSED(index);
  // One drag state serves the bars of all table tabs, so the index is not needed here.
  picSplitterDrag_.MouseDown(y);
  SetCurrentTabKey();
}

void WorkspaceWindow::picSplitter_MouseMove(int index, int y) {
  // The browser is looked up at each move. Without one the drag state is left alone too.
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr;
  if (!tab) return;
  const std::optional<int> growth = picSplitterDrag_.MouseMove(y);
  // A drag passes a growth and -1 for the height; the double click below passes no growth and a
  // height.
  if (growth) BrowserTables->ResizeAGrid(tab->key, *growth, -1);
}

void WorkspaceWindow::picSplitter_MouseUp(int index) {
  Q_UNUSED(index);
  picSplitterDrag_.MouseUp();
}

void WorkspaceWindow::picSplitter_DblClick(int index) {
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr;
  if (!tab) return;
  SetCurrentTabKey();
  BrowserTables->ResizeAGrid(tab->key, 0, picSplitterDrag_.DblClick(tab->LineageGridHeight()));
}

}  // namespace tl
