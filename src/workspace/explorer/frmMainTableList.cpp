// The explorer's table list: loading it for the database root or a folder, its events (click,
// double-click, keys, mouse, column sort), the selection status, the View commands that choose
// which kinds of objects are listed, and the right-click menu.
//
// What is listed comes from CollectTableListEntries (TableListEntries.h); this file turns the
// entries into list items and keeps the window's list state: the list-loading flag and the
// double-click guard (events that arrive while either is up are ignored), the remembered sort
// direction and the end of the last in-place rename.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>

#include "data/backends/DBIConnections.h"
#include "data/backends/DbProperties.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/ui/IconCache.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/TextChecks.h"
#include "shared/TextParse.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/explorer/ExplorerLists.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/explorer/TableListEntries.h"

namespace tl {

namespace {

// Fills the table list and turns clicks, keys and menu choices on it into window commands.
// LoadListView redraws the tree and selects a folder, then reaches LoadListViewForFolder through
// the tree's node click, or directly when there is no node to click. LoadListViewForFolder clears
// the rows, adds one per entry and gives each a key such as "Table=Orders", which the handlers
// later split to learn the kind and name. A View command stores its choice as a database property
// and then refreshes, so the list and check marks are read back from what was stored. The three
// ids below name the View controls on the command bars.
constexpr int kViewTablesId = 20485;
constexpr int kViewViewsId = 20490;
constexpr int kViewProcsId = 20495;
// Hands the list's key releases and mouse presses and releases to the window's handlers.
class TableListEvents : public QObject {
 public:
  TableListEvents(WorkspaceWindow* window, QObject* parent) : QObject(parent), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
          // A zero from ListKeyCode means that the list has no use for the key, and it goes on to
          // Qt untouched.
          if (const int code = ListKeyCode(key->key())) window_->ListView1_KeyUp(code);
        }
        break;
      }
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Limited to the viewport because the filter is installed on the list as well, and itemAt
        // needs viewport coordinates.
        if (mouse->button() == Qt::RightButton && watched == window_->ListView1->viewport()) {
          window_->ListView1_MouseDown(mouse->button(), mouse->position().toPoint());
          // The handler sets the selection the right-click stands for.
          return true;
        }
        break;
      }
      case QEvent::MouseButtonRelease:
        // The release is passed on to the list afterwards, so Qt still completes its own click
        // handling.
        if (watched == window_->ListView1->viewport()) window_->ListView1_MouseUp();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  WorkspaceWindow* window_;
};

// The item the click handlers act on: the one selected item, else the current one.
QTreeWidgetItem* ActedItem(QTreeWidget* list) {
  // With several rows selected, or none, the current item is used, which may be null; callers test
  // for that.
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.size() == 1) return selected.front();
  return list->currentItem();
}

void SplitKey(const QString& key, QString& prefix, QString& name) { SplitPair(key, QStringLiteral("="), prefix, name); }

// The key "view" gets the contents picture; any other key gets the detailed one.
QIcon ImageFor(const QString& imageKey) {
  const QStyle::StandardPixmap pixmap =
      imageKey == QLatin1String("view") ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileDialogDetailedView;
  return StandardIcon(pixmap);
}

// The handlers have to be registered before one is looked up. When RunMenuHandler returns false,
// the window is told that the command is not available, by its caption.
void RunOrReport(frmMain& window, const QString& item) {
  EnsureMenuHandlersRegistered();
  if (!RunMenuHandler(window, item, 0)) window.CommandNotAvailable(MenuItemCaption(item), item);
}

}  // namespace

// ---- Loading ----

void WorkspaceWindow::LoadListView(const QString& folderName) {
  // Redraws tree and list together. The tree comes first, because the folder to show is selected
  // among its new nodes, and that selection then decides which tables are listed. A hook that is
  // not set is passed over.
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  WriteTraceLog(QStringLiteral("LoadListView: LoadTreeView"));
  if (hooks.loadTreeView) hooks.loadTreeView(*this);
  WriteTraceLog(QStringLiteral("LoadListView: LoadAListView"));
  if (hooks.loadAListView) hooks.loadAListView(*this);
  WriteTraceLog(QStringLiteral("LoadListView: Form_Resize"));
  Form_ResizeEX();

  // An empty name selects nothing here, so the node left current by the tree load is the one
  // listed.
  if (!folderName.isEmpty())
    SelectNodeByKey(nullptr, TreeView1, QStringLiteral("Folder=") + folderName, false);
  if (TreeView1->isVisible()) TreeView1->setFocus();

  // The tree's node click lists the selected node's objects; without a folder tree (or a node)
  // the database root is listed.
  const QModelIndex node = TreeView1->currentIndex();
  // The slot is looked up by its exact signature text, so a renamed handler falls through to the
  // direct load below. The direct connection runs it at once, so its work is finished when this
  // method returns.
  if (node.isValid() && metaObject()->indexOfMethod("TreeView1_NodeClick(QModelIndex)") >= 0) {
    QMetaObject::invokeMethod(this, "TreeView1_NodeClick", Qt::DirectConnection, Q_ARG(QModelIndex, node));
    return;
  }
  QString prefix, name;
  if (node.isValid()) SplitKey(node.data(kItemKeyRole).toString(), prefix, name);
  // A node without the "Folder" prefix, the root included, lists the database root.
  LoadListViewForFolder(prefix == QLatin1String("Folder") ? name : QString());
}

// Rebuilds the list for one folder; an empty name stands for the database root. With no connection
// the headings and menus are still set up and the list stays empty.
void WorkspaceWindow::LoadListViewForFolder(const QString& folderName) {
  WriteTraceLog(QStringLiteral("LoadListViewForFolder: ") + folderName);
  // Raised before processEvents, so that clicks delivered there are ignored while the rows are
  // being replaced. The method has no early return; one added below would leave the flag up and
  // the list deaf to clicks.
  bListLoading = true;
  CurrentFolderName = folderName;
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.SetFolder ") + ScriptStringLiteral(folderName));
  QCoreApplication::processEvents();
  WireTableList();

  // The first column keeps the width the user gave it, widened over the room the pane has.
  const int firstWidth = TwipsToPixels(SavedListWidth);
  ListView1->clear();
  // Off while rows are added, so they keep the order in which CollectTableListEntries gives them.
  // A sort made by the user does not survive a reload, which is why its indicator is hidden too.
  ListView1->setSortingEnabled(false);
  ListView1->header()->setSortIndicatorShown(false);

  const QString firstCaption = folderName.isEmpty()
                                   ? GetMessageText(712, QStringLiteral("Tables"))
                                   : GetMessageText(711, QStringLiteral("Tables in ")) + folderName;
  ListView1->setColumnCount(4);
  ListView1->setHeaderLabels({firstCaption, GetMessageText(706, QStringLiteral("Type")),
                              GetMessageText(714, QStringLiteral("Created")),
                              GetMessageText(713, QStringLiteral("Modified"))});
  ListView1->setHeaderHidden(false);
  ListView1->setColumnWidth(0, firstWidth);

  if (oConn) {
    const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(oConn);
    WriteTraceLog(QStringLiteral("LoadListViewForFolder: DBI Type=") + (dbi ? dbi->dbType : QString()));
    const TableListChoice choice = ReadTableListChoice(oConn);

    TableListFolderTest inFolder;
    // With the tree hidden the test stays an empty function and no folder filter is passed on.
    if (bShowTreeView) {
      WorkspaceHooks& hooks = GetWorkspaceHooks();
      inFolder = [this, folderName, &hooks](const QString& name) -> std::optional<bool> {
        // Without table folders nothing is filed anywhere: everything is at the database root.
        if (!hooks.findItemFolder) return folderName.isEmpty();
        // There are three answers: in this folder, elsewhere, or not known. With "Sales" listed, a
        // table filed in "Sales" gives true, one at the root (an empty name) gives false, and a
        // failed lookup gives no value. The comparison is exact, letter case included.
        const std::optional<QString> folder = hooks.findItemFolder(*this, name);
        if (!folder) return std::nullopt;
        return *folder == folderName;
      };
    }

    for (const TableListEntry& e : CollectTableListEntries(oConn, choice, inFolder)) {
      auto* item = new QTreeWidgetItem(ListView1);
      item->setText(0, e.name);
      item->setToolTip(0, e.name);
      // The key, not the visible text, is what the click handlers and TableListItem go by.
      item->setData(0, kItemKeyRole, e.key);
      item->setData(0, kItemImageKeyRole, e.imageKey);
      item->setIcon(0, ImageFor(e.imageKey));
      item->setText(1, e.kindText);
      item->setText(2, TableListDateText(e.created));
      item->setText(3, TableListDateText(e.modified));
    }
  }

  if (ListView1->topLevelItemCount() > 0) ListView1->scrollToItem(ListView1->topLevelItem(0));
  WriteTraceLog(QStringLiteral("LoadListViewForFolder: Enable Menu Items"));
  // Both menu updates come after the rows are in place and while bListLoading still holds off
  // clicks.
  EnableMenuItems();
  UpdateViewMenuForCurrentDatabase();
  // Column 0 is left out because it takes whatever width these three leave over.
  for (int c = 1; c <= 3; ++c) ListView1->resizeColumnToContents(c);
  // The names take the room the other columns leave in the pane: the window sizes them as the
  // list's pane changes size, and here for the columns just sized.
  QResizeEvent fit(ListView1->viewport()->size(), ListView1->viewport()->size());
  // sendEvent returns once the event is handled, so the widths are settled before bListLoading
  // drops. Old and new size are equal: the event asks for a new fit, not a new size.
  QCoreApplication::sendEvent(ListView1->viewport(), &fit);
  bListLoading = false;
  WriteTraceLog(QStringLiteral("LoadListViewForFolder: Done"));
}

// Called on each load, but connects once, as repeated connections would open a table several times
// per double-click. The filter goes on the list for its keys and on the viewport for its mouse
// events.
void WorkspaceWindow::WireTableList() {
  if (tableListWired_) return;
  tableListWired_ = true;
  connect(ListView1, &QTreeWidget::itemClicked, this, [this]() { ListView1_Click(); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this]() { ListView1_DblClick(); });
  ListView1->header()->setSectionsClickable(true);
  connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) { ListView1_ColumnClick(column); });
  auto* events = new TableListEvents(this, ListView1);
  ListView1->installEventFilter(events);
  ListView1->viewport()->installEventFilter(events);
}

// ---- Events ----

void WorkspaceWindow::ListView1_Click() {
  // A single click shows a table that already has a tab and does not open others. Clicks during a
  // load or a running double-click are ignored, and so is a click that leaves several rows
  // selected.
  if (bListLoading || bListDblClick || ListView1->topLevelItemCount() == 0) return;
  if (SelectedItemCount(ListView1) > 1) return;
  QTreeWidgetItem* item = ActedItem(ListView1);
  if (!item) return;
  QString prefix, name;
  SplitKey(item->data(0, kItemKeyRole).toString(), prefix, name);
  WriteTraceLog(QStringLiteral("ListView1_Click ") + name);
  // Tab keys ignore letter case.
  bool open = false;
  // Stops at the first tab whose key matches, so "ORDERS" finds the tab of "Orders".
  for (int i = 0; i < TabStrip1->count() && !open; ++i) open = TabKey(i).compare(name, Qt::CaseInsensitive) == 0;
  if (open) {
    ShowTable(name, QString(), false, QString());
    // Hands the focus back to the list, so that the next keys act on its rows and not on the table
    // just shown.
    ListView1->setFocus();
  }
  WriteTraceLog(QStringLiteral("End ListView1_Click ") + name);
}

// Opens the acted item. ListView1_KeyUp calls it as well, so the same rules hold for opening from
// the keyboard.
void WorkspaceWindow::ListView1_DblClick() {
  if (bListLoading || ListView1->topLevelItemCount() == 0) return;
  bListDblClick = true;
  // The destructor lowers the flag on each way out, the early returns included. Without it, one
  // return would leave single clicks ignored from then on.
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{bListDblClick};
  if (SelectedItemCount(ListView1) > 1) return;
  QTreeWidgetItem* item = ActedItem(ListView1);
  if (!item) return;
  QString prefix, name;
  SplitKey(item->data(0, kItemKeyRole).toString(), prefix, name);
  WriteTraceLog(QStringLiteral("ListView1_DblClick ") + name);
  // Rows of other kinds are logged but not opened.
  if (prefix == QLatin1String("Table") || prefix == QLatin1String("View")) ShowTable(name, QString(), false, QString());
  WriteTraceLog(QStringLiteral("End ListView1_DblClick ") + name);
}

// To be called when an in-place rename closes; ListView1_KeyUp compares this time with that of the
// next key release.
void WorkspaceWindow::ListRenameEnded() { listRenameEndedMs_ = SteadyMs(); }

void WorkspaceWindow::ListView1_KeyUp(int keyCode) {
  switch (keyCode) {
    case 13:
    case 39:
      // The key that ends a rename is released after the editor has closed and would otherwise
      // open the table. A negative time means that no rename has ended yet. With a rename ended at
      // 5000 ms, a release exactly kRenameQuietMs later is still ignored, and one a millisecond
      // after that opens the table.
      if (listRenameEndedMs_ < 0 || SteadyMs() - listRenameEndedMs_ > kRenameQuietMs)
        ListView1_DblClick();
      break;
    case 27:
      // Changing the selection from code brings no mouse release, so the status text has to be
      // updated here.
      DeselectAllItems(ListView1);
      UpdateListSelectionStatus();
      break;
    case 46:
      RunOrReport(*this, QStringLiteral("mnuEditDelete"));
      break;
    case 65:
      SelectAllItems(ListView1);
      UpdateListSelectionStatus();
      break;
    case 113:
      RunOrReport(*this, QStringLiteral("mnuEditRename"));
      break;
    case 116:
      // Reloads the rows alone; the same code in TreeView1_KeyUp redraws the tree as well.
      LoadListViewForFolder(CurrentFolderName);
      break;
    default:
      break;
  }
}

void WorkspaceWindow::ListView1_MouseUp() { UpdateListSelectionStatus(); }

// Prepares the selection and opens the context menu at the pointer. A right-click below the last
// row does nothing.
void WorkspaceWindow::ListView1_MouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  QTreeWidgetItem* item = ListView1->itemAt(pos);
  if (!item) return;
  // A right-click moves a single selection and extends a multiple one.
  if (SelectedItemCount(ListView1) == 1) DeselectAllItems(ListView1);
  QCoreApplication::processEvents();
  item->setSelected(true);
  // NoUpdate moves the current item without touching the selection; a plain setCurrentItem would
  // reduce a multiple selection to this row.
  ListView1->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  mnuTableContextPopup()->popup(ListView1->viewport()->mapToGlobal(pos));
}

void WorkspaceWindow::ListView1_ColumnClick(int column) {
  // The direction belongs to the window, not to a column: every click flips it.
  const Qt::SortOrder order =
      listSortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  listSortOrder_ = order;
  // Sorts the present rows once and leaves automatic sorting off, so rows added later are not
  // moved into place.
  ListView1->sortItems(column, order);
  ListView1->header()->setSortIndicator(column, order);
  // Needed each time because LoadListViewForFolder hides the indicator.
  ListView1->header()->setSortIndicatorShown(true);
  ListView1->setFocus();
}

// Shows the number of selected rows, 0 included. The read-only test asks about one table, so it is
// made when exactly one row is selected.
void WorkspaceWindow::UpdateListSelectionStatus() {
  const int n = SelectedItemCount(ListView1);
  QString suffix;
  if (n == 1 && oConn) {
    const QString name = NthSelectedItem(ListView1, 1).data(Qt::DisplayRole).toString();
    if (svIsReadOnlyTable(oConn, name)) suffix = QStringLiteral(" (R/O)");
  }
  SetStatusBarPanes(QString::number(n) + GetMessageText(1112, QStringLiteral(" tables selected")) + suffix, std::nullopt);
}

// Finds a table or view by name whatever its letter case: for "totals", the key "View=Totals"
// loses its five-character prefix and the rest matches. Rows with other prefixes are passed over,
// and null means no such row. The next load deletes the item, so the pointer must not be kept.
QTreeWidgetItem* WorkspaceWindow::TableListItem(const QString& name) const {
  if (!ListView1 || name.isEmpty()) return nullptr;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    const QString key = item->data(0, kItemKeyRole).toString();
    for (const QLatin1String prefix : {QLatin1String("Table="), QLatin1String("View=")})
      if (key.startsWith(prefix) && QStringView(key).mid(prefix.size()).compare(name, Qt::CaseInsensitive) == 0) return item;
  }
  return nullptr;
}

// ---- View commands ----

void WorkspaceWindow::UpdateViewMenuForCurrentDatabase() {
  struct ViewCommand {
    int id;
    const char* item;
    // A pointer to member, so that one loop can read a different field of the choice for each
    // command.
    bool TableListChoice::*listed;
  };
  // The check marks say what the list shows: the same chain of defaults (the database's
  // property, else the user's setting, else tables only), so a check mark never stands beside a
  // kind the list leaves out.
  static constexpr ViewCommand kCommands[] = {
      {kViewTablesId, "mnuViewTables", &TableListChoice::tables},
      {kViewViewsId, "mnuViewViews", &TableListChoice::views},
      {kViewProcsId, "mnuViewProcs", &TableListChoice::procs},
  };

  // Stays null without an open database and a connection, and the checks below then come out
  // unchecked.
  std::shared_ptr<clsDBProperties> props;
  if (bDBOpen && oConn) {
    props = clsDBIConnections::Properties(oConn);
    // Init comes before ReadTableListChoice, so that the properties are ready on this connection
    // when the choice is read.
    if (const auto entry = clsDBIConnections::Connection(oConn); props && entry) props->Init(entry->mdb);
  }
  const TableListChoice choice = props ? ReadTableListChoice(oConn) : TableListChoice{};
  for (const ViewCommand& c : kCommands) {
    const bool enabled = bDBOpen;
    // An open database whose properties cannot be had leaves the commands enabled but unchecked.
    const bool checked = enabled && props && choice.*(c.listed);
    if (oCmdBars) {
      oCmdBars->ControlEnabled(c.id, enabled);
      oCmdBars->ControlChecked(c.id, checked);
    }
    QAction* item = MenuItem(QString::fromLatin1(c.item));
    item->setCheckable(true);
    item->setChecked(checked);
    item->setEnabled(enabled);
  }
}

// Flips one View command, stores the result under the given property name and refreshes the list
// from it.
void WorkspaceWindow::ToggleViewCommand(int id, const QString& item, const QString& property) {
  if (!bDBOpen || !oConn) return;
  QAction* action = MenuItem(item);
  action->setCheckable(true);
  bool checked = !action->isChecked();
  if (oCmdBars && oCmdBars->FindControl(id)) {
    // When the command bar has the control, its state after the flip is taken as the truth and the
    // menu action follows it. Otherwise the action's own state is inverted, so the two cannot
    // drift apart.
    oCmdBars->ToggleChecked(id);
    checked = oCmdBars->ControlChecked(id);
  }
  action->setChecked(checked);

  if (const std::shared_ptr<clsDBProperties> props = clsDBIConnections::Properties(oConn)) {
    if (const auto entry = clsDBIConnections::Connection(oConn)) props->Init(entry->mdb);
    // Written between Init and Finit. Switching views off stores 0 under "ViewViews".
    props->SetPropertyValue(property, checked ? 1 : 0);
    props->Finit();
  }
  // Comes after the property is stored, because the reload reads it again both for the rows and
  // for the check marks.
  mnuTabRefresh_Click();
}

void WorkspaceWindow::mnuViewTables_Click() { ToggleViewCommand(kViewTablesId, QStringLiteral("mnuViewTables"), QStringLiteral("ViewTables")); }
void WorkspaceWindow::mnuViewViews_Click() { ToggleViewCommand(kViewViewsId, QStringLiteral("mnuViewViews"), QStringLiteral("ViewViews")); }
void WorkspaceWindow::mnuViewProcs_Click() { ToggleViewCommand(kViewProcsId, QStringLiteral("mnuViewProcs"), QStringLiteral("ViewProcs")); }

void WorkspaceWindow::mnuTabRefresh_Click() {
  if (!bDBOpen) return;
  // Passes the current folder on, so that a refresh returns to it and not to the root.
  LoadListView(CurrentFolderName);
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.RefreshTableList"));
}

// ---- Right-click menu ----

QMenu* WorkspaceWindow::mnuTableContextPopup() {
  // Built on first use and reused from then on; the window is its parent and deletes it.
  if (tableContextPopup_) return tableContextPopup_;
  tableContextPopup_ = new QMenu(this);
  tableContextPopup_->setObjectName(QStringLiteral("mnuTableContextPopup"));
  AddListMenuEntries(*this, tableContextPopup_, {
      {"mnuTableContextOpen", "&Open Selected Table(s)"},
      {"mnuTableContextNewWindow", "&Open Table(s) In New Window"},
      {"", "-"},
      {"mnuTableContextClose", "&Close Table(s)"},
      {"mnuTableContextCloseAll", "Close &All Tables"},
      {"", "-"},
      {"mnuTableContextRename", "&Rename Table"},
      {"mnuTableContextDelete", "&Delete Table(s)"},
      {"mnuTableContextDuplicate", "D&uplicate Table(s)"},
      {"", "-"},
      {"mnuTableContextProperties", "Table &Properties"},
      {"mnuTableContextRefresh", "Re&fresh Table List"},
  });
  // The action is looked up after the entries have been added. As the menu is built once, hiding
  // it here holds for each later popup, and the list can still be refreshed by key.
  MenuItem(QStringLiteral("mnuTableContextRefresh"))->setVisible(false);
  return tableContextPopup_;
}

}  // namespace tl
