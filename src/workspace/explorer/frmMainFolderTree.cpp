// The explorer's folder tree: drawing it from the window's folder object, its events (node click,
// in-place rename, expand and collapse, keys, right-click menu, tables dragged from the table
// list and dropped on a folder) and the folder commands New, Rename, Remove, Move and Copy
// Selected Tables To Folder and Show Folders.
//
// The tree holds the database root ("DB=" + name) and one node per folder ("Folder=" + name);
// the folder object (workspace/folders/clsFolders.h) keeps the folders, these handlers only ask
// and report.

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/ui/IconCache.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/explorer/TableListEntries.h"
#include "workspace/folders/clsFolders.h"

namespace tl {

namespace {

// Turns mouse, key and drag gestures on the folder tree into calls on Folders, then has the list
// and tree redrawn from the result. LoadTreeView wires the handlers on its first call and rebuilds
// the nodes; a key stored on each node later tells the handlers what it stands for. A rename runs
// through TreeView1_BeforeLabelEdit, the in-place editor, the itemChanged handler and
// TreeView1_AfterLabelEdit, in that order. Dropped tables take the same route as the Move and Copy
// commands, with bTreeDrop choosing where the destination comes from. The flags bTreeLoading,
// bTreeDragOver and bFolderEditing separate the user's actions from changes the code makes itself.
constexpr int kMaxFolderName = 120;

QString NodeKey(const QTreeWidgetItem* node) { return node ? node->data(0, kItemKeyRole).toString() : QString(); }

// A null node has an empty key and so counts as not being the root; callers that need a node test
// for null themselves.
bool IsRootNode(const QTreeWidgetItem* node) { return NodeKey(node).startsWith(QLatin1String("DB=")); }

// The folder a node stands for: the name after "Folder=" ("" for the root or no node).
QString NodeFolder(const QTreeWidgetItem* node) {
  const QString key = NodeKey(node);
  // Cuts the seven characters of "Folder=", so "Folder=Sales" gives "Sales" and a name that itself
  // contains "=" stays whole.
  return key.startsWith(QLatin1String("Folder=")) ? key.mid(7) : QString();
}

QIcon FolderIcon(bool open) {
  return StandardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

void ShowError(int id, const QString& text) { ShowMessage(GetMessageText(id, text), vbCritical); }

// Builds one sentence from two message texts with the length between them, for instance "... a
// name with 130 characters". The limit is written out in the text, so a change to kMaxFolderName
// needs the message changed too.
void TooLong(int length) {
  ShowMessage(GetMessageText(1151, QStringLiteral("A folder name may not exceed 120 characters in length. You specified a name with ")) +
                  QString::number(length) + GetMessageText(1152, QStringLiteral(" characters")),
              vbCritical);
}

// Hands the tree's keys, right-clicks and the drags from the table list to the window.
class FolderTreeEvents : public QObject {
 public:
  // The parent is the tree, which therefore deletes this filter; the window is passed separately
  // as the target of the calls.
  FolderTreeEvents(WorkspaceWindow* window, QObject* parent) : QObject(parent), windowWidget_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The tree is a child of the window and outlives the window's own part while it is deleted.
    window_ = qobject_cast<WorkspaceWindow*>(windowWidget_);
    // Once the WorkspaceWindow destructor has run, the cast yields null although the widget
    // beneath still exists. Returning false lets the tree handle its last events without touching
    // window members.
    if (!window_) return false;
    QTreeWidget* tree = window_->TreeView1;
    switch (event->type()) {
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The filter sits on both the tree and its viewport, so just the tree's own releases
        // count. Auto-repeat releases are dropped, which makes a held key act once.
        if (key->isAutoRepeat() || watched != tree) break;
        // Qt's key values are translated into the numbers that TreeView1_KeyUp switches on; a new
        // key needs an entry in both places.
        if (key->key() == Qt::Key_Delete) window_->TreeView1_KeyUp(46);
        if (key->key() == Qt::Key_F2) window_->TreeView1_KeyUp(113);
        if (key->key() == Qt::Key_F5) window_->TreeView1_KeyUp(116);
        break;
      }
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is in viewport coordinates, which is what itemAt expects, so presses seen
        // on the tree itself are not used. Returning true keeps the press from Qt's own selection
        // handling, since TreeView1_MouseDown selects the node.
        if (mouse->button() == Qt::RightButton && watched == tree->viewport()) {
          window_->TreeView1_MouseDown(mouse->button(), mouse->position().toPoint());
          return true;
        }
        break;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        if (watched != tree->viewport()) break;
        auto* drag = static_cast<QDropEvent*>(event);
        // Only the table list's own items are taken: the drop works on its selection.
        if (drag->source() != window_->ListView1) {
          drag->ignore();
          return true;
        }
        // DragEnter merely accepts the drag; moving the pointer is what opens and selects folders.
        if (event->type() == QEvent::DragMove) window_->TreeView1_OLEDragOver(drag->position().toPoint());
        // Ctrl shows the copy cursor and its absence the move cursor, the same test that
        // TreeView1_OLEDragDrop uses to pick the command.
        drag->setDropAction((drag->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        drag->accept();
        return true;
      }
      case QEvent::Drop: {
        if (watched != tree->viewport()) break;
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() == window_->ListView1) {
          window_->TreeView1_OLEDragDrop(drop->position().toPoint(), drop->modifiers());
          drop->setDropAction(Qt::IgnoreAction);  // nothing to remove at the source
          drop->accept();
        } else {
          drop->ignore();
        }
        return true;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Held as a plain QWidget because the pointer is still cast after the window's derived part is
  // gone.
  QWidget* windowWidget_;
  // Set afresh at the start of each event and not meant to be used outside eventFilter.
  WorkspaceWindow* window_ = nullptr;
};

}  // namespace

// Called on each tree load, but connects just once; a second round of connections would run every
// handler twice per signal.
void WorkspaceWindow::WireFolderTree() {
  if (folderTreeWired_) return;
  folderTreeWired_ = true;
  // No mouse or key gesture opens the editor by itself. Editing starts from mnuFolderRename_Click,
  // so that TreeView1_BeforeLabelEdit has stored the old name first.
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setAcceptDrops(true);
  TreeView1->viewport()->setAcceptDrops(true);
  TreeView1->setDropIndicatorShown(false);
  ListView1->setDragEnabled(true);
  ListView1->setDragDropMode(QAbstractItemView::DragOnly);
  // The handler reads the current item, not the index handed over here.
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (item) TreeView1_NodeClick(TreeView1->indexFromItem(item));
  });
  // The root keeps its drive icon whether open or closed; folder nodes switch between the open and
  // closed picture.
  connect(TreeView1, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) {
    if (!IsRootNode(node)) node->setIcon(0, FolderIcon(true));
  });
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* node) {
    if (!IsRootNode(node)) node->setIcon(0, FolderIcon(false));
  });
  // itemChanged also fires for icon, flag and key changes, so bFolderEditing, the column and the
  // current node together pick out the committed edit. The flag drops before the text is judged,
  // so nothing done meanwhile is taken for another edit. Qt's delegate commits before it closes
  // the editor, so a real change arrives here before the closeEditor handler lowers the flag.
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
    if (!bFolderEditing || column != 0 || node != TreeView1->currentItem()) return;
    bFolderEditing = false;
    const QString text = node->text(0);
    if (!TreeView1_AfterLabelEdit(text)) {
      // Putting the old name back is itself an item change; blocking the tree's signals keeps it
      // from being reported. The model still tells the view, so the node repaints.
      const QSignalBlocker block(TreeView1);
      node->setText(0, folderOldName_);
    }
  });
  // An edit ended without a change (Esc, or the same text) leaves everything as it was.
  connect(TreeView1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { bFolderEditing = false; });
  auto* events = new FolderTreeEvents(this, TreeView1);
  TreeView1->installEventFilter(events);
  TreeView1->viewport()->installEventFilter(events);
}

// Rebuilds the whole tree, which makes every earlier node pointer invalid. bTreeLoading stays up
// throughout, so TreeView1_NodeClick does not list tables for a half-built tree. Without a folder
// object the root stands alone.
void WorkspaceWindow::LoadTreeView() {
  WireFolderTree();
  bTreeLoading = true;
  TreeView1->clear();
  auto* root = new QTreeWidgetItem(TreeView1, {dbName});
  root->setData(0, kItemKeyRole, QStringLiteral("DB=") + dbName);
  root->setData(0, kItemImageKeyRole, QStringLiteral("top"));
  root->setIcon(0, StandardIcon(QStyle::SP_DriveHDIcon));
  if (Folders) {
    WriteTraceLog(QStringLiteral("LoadTreeView: LoadTree"));
    // The folder object works on the tree it is given through tv, so this has to come before
    // LoadTree.
    Folders->tv = TreeView1;
    Folders->LoadTree(dbName);
  }
  // The iterator reaches nested folders too. Without the editable flag Qt would refuse to open the
  // rename editor; the root is passed over and so stays uneditable.
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    if (*it == root) continue;
    (*it)->setIcon(0, FolderIcon((*it)->isExpanded()));
    (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
  }
  root->setExpanded(true);
  TreeView1->scrollToItem(root);
  // The root ends up current, so a caller that wants a folder shown has to select it after the
  // load, as LoadListView does.
  TreeView1->setCurrentItem(root);
  bTreeLoading = false;
}

// Also invoked by name from LoadListView through the meta-object, so a changed name or parameter
// type compiles but is no longer found there.
void WorkspaceWindow::TreeView1_NodeClick(const QModelIndex& node) {
  (void)node;
  // While the tree is loading or a drag passes over it, a listing would be wasted or would clear
  // the rows being dragged.
  if (bTreeLoading || bTreeDragOver || TreeView1->topLevelItemCount() == 0) return;
  QTreeWidgetItem* selected = TreeView1->currentItem();
  if (!selected) return;
  QString prefix, name;
  // The key "Folder=Sales" splits into "Folder" and "Sales". For "DB=..." the empty folder name
  // stands for the database root.
  SplitPair(NodeKey(selected), QStringLiteral("="), prefix, name);
  WriteTraceLog(QStringLiteral("Treeview1_NodeClick: ") + prefix + QLatin1Char('=') + name);
  if (prefix == QLatin1String("DB"))
    LoadListViewForFolder(QString());
  else if (prefix == QLatin1String("Folder"))
    LoadListViewForFolder(name);
}

void WorkspaceWindow::TreeView1_KeyUp(int keyCode) {
  switch (keyCode) {
    case 46: mnuFolderRemove_Click(); break;
    case 113: mnuFolderRename_Click(); break;
    // Refreshes tree and list together, then selects the current folder again by its name.
    case 116: LoadListView(CurrentFolderName); break;
    default: break;
  }
}

// A right-click on empty space opens no menu and leaves the selection alone.
void WorkspaceWindow::TreeView1_MouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  QTreeWidgetItem* node = TreeView1->itemAt(pos);
  if (!node) return;
  // Selected without listing its tables, so that the menu's commands work on it.
  TreeView1->setCurrentItem(node);
  // Runs after the node is made current and before the menu opens, so that the entries' states are
  // set for the clicked node.
  EnableMenuItems();
  mnuFolderPopup()->popup(TreeView1->viewport()->mapToGlobal(pos));
}

// Opens and selects the folder under the pointer, so that nested folders can be reached during a
// drag. bTreeDragOver keeps TreeView1_NodeClick from reloading the table list, which would clear
// the selection that the drop is going to work on.
void WorkspaceWindow::TreeView1_OLEDragOver(const QPoint& pos) {
  QTreeWidgetItem* node = TreeView1->itemAt(pos);
  if (!node) return;
  bTreeDragOver = true;
  node->setExpanded(true);
  TreeView1->setCurrentItem(node);
  TreeView1->scrollToItem(node);
  bTreeDragOver = false;
}

// Makes the node under the pointer current, because the move or copy reads its destination from
// the tree's selection. bTreeDrop tells MoveOrCopySelectedTables to do that instead of asking for
// a folder. A drop on empty space does nothing.
void WorkspaceWindow::TreeView1_OLEDragDrop(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
  QTreeWidgetItem* node = TreeView1->itemAt(pos);
  if (!node) return;
  TreeView1->setCurrentItem(node);
  bTreeDrop = true;
  if (modifiers & Qt::ControlModifier)
    mnuFolderCopy_Click();
  else
    mnuFolderMove_Click();
  bTreeDrop = false;
}

// Decides whether the current node may be edited and stores its name, which
// TreeView1_AfterLabelEdit needs as the name to rename from. The root is refused with a beep.
bool WorkspaceWindow::TreeView1_BeforeLabelEdit() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node) return false;
  if (IsRootNode(node)) {
    QApplication::beep();
    return false;
  }
  folderOldName_ = node->text(0);
  return true;
}

// Returns false whenever the new name is refused, and the itemChanged handler then restores the
// old text. The tests run from the cheapest to the rename itself. Trimming serves the blank test
// alone: a name with spaces around it is passed on with them.
bool WorkspaceWindow::TreeView1_AfterLabelEdit(const QString& newText) {
  if (!Folders || folderOldName_.isEmpty() || newText.trimmed().isEmpty()) return false;
  // A name of exactly 120 characters passes and one of 121 is refused.
  if (newText.size() > kMaxFolderName) {
    TooLong(static_cast<int>(newText.size()));
    return false;
  }
  if (Folders->FolderExists(newText)) {
    ShowError(1216, QStringLiteral("The specified folder name already exists"));
    return false;
  }
  if (!Folders->RenameFolder(folderOldName_, newText)) {
    ShowError(1217, QStringLiteral("Unable to rename the specified folder"));
    return false;
  }
  if (bMacroRecording)
    RecordScriptLine(QStringLiteral("tlm.RenameFolder ") + ScriptStringLiteral(folderOldName_) + QStringLiteral(", ") +
                     ScriptStringLiteral(newText));
  // The list of the folder just renamed follows its new name.
  if (CurrentFolderName.compare(folderOldName_, Qt::CaseInsensitive) == 0) {
    CurrentFolderName = newText;
    // The rows are still those of the same folder, so the caption is changed in place without a
    // reload.
    if (ListView1->headerItem())
      ListView1->headerItem()->setText(0, GetMessageText(711, QStringLiteral("Tables in ")) + newText);
  }
  // An empty old name makes a further call without TreeView1_BeforeLabelEdit fail at the first
  // test. After a refusal the name is kept, since the caller still has to write it back to the
  // node.
  folderOldName_.clear();
  return true;
}

// ---- Commands ----

void WorkspaceWindow::mnuFolderNew_Click() {
  if (!bDBOpen || !Folders) return;
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  const QString prompt = GetMessageText(1149, QStringLiteral("Enter a name for the new folder:"));
  const QString title = GetMessageText(1150, QStringLiteral("New Folder"));
  QString name;
  // Asks until the name is acceptable or the answer is empty, which ends the command.
  for (;;) {
    name = hooks.askText ? hooks.askText(*this, prompt, title, lastNewFolderName_)
                         : QInputDialog::getText(this, title, prompt, QLineEdit::Normal, lastNewFolderName_);
    // Remembered before it is tested, so a refused name is offered again for correction; an empty
    // answer clears it.
    lastNewFolderName_ = name;
    if (name.isEmpty()) return;
    if (name.size() > kMaxFolderName) {
      TooLong(static_cast<int>(name.size()));
      continue;
    }
    if (Folders->FolderExists(name)) {
      ShowError(1153, QStringLiteral("That folder already exists."));
      continue;
    }
    break;
  }
  Folders->tv = TreeView1;
  // The parent comes from the tree's selection and is read before LoadListView redraws the tree;
  // the recorded line needs it afterwards.
  const QString parent = Folders->DestinationTreeFolder();
  if (!Folders->NewFolder(name, parent)) {
    ShowError(1154, QStringLiteral("Unable to create new folder. Please make sure the folder name does not conflict with any "
                                   "existing folder or table names"));
    return;
  }
  LoadListView(name);
  if (bMacroRecording)
    RecordScriptLine(QStringLiteral("tlm.NewFolder ") + ScriptStringLiteral(name) + QStringLiteral(", ") + ScriptStringLiteral(parent));
}

void WorkspaceWindow::mnuFolderRename_Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  // The check comes first because it stores the old name; the flag has to be up before the editor
  // can commit.
  if (!node || !TreeView1_BeforeLabelEdit()) return;
  bFolderEditing = true;
  TreeView1->editItem(node, 0);
}

void WorkspaceWindow::mnuFolderRemove_Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || !Folders) return;
  if (IsRootNode(node)) {
    ShowError(1155, QStringLiteral("Yo may not remove the specified folder"));
    return;
  }
  const QString name = NodeFolder(node);
  // Counted before the removal, while the folder still holds its tables.
  const int count = Folders->FolderItemCount(name);
  const int answer = CurrentMessageSink().Show(
      GetMessageText(1156, QStringLiteral("Are you sure that you would like to remove the selected folder?")), vbYesNo | vbQuestion,
      GetMessageText(450, QStringLiteral("Confirm")));
  if (answer != vbYes) return;
  if (count > 0)
    ShowMessage(GetMessageText(1157, QStringLiteral("The selected folder contains ")) + QString::number(count) +
                    GetMessageText(1158, QStringLiteral(" items. These items will be moved to the top of the database tree.")),
                vbInformation);
  if (!Folders->RemoveFolder(name, false)) {
    ShowError(1159, QStringLiteral("Unable to remove the specified folder"));
  } else if (bMacroRecording) {
    RecordScriptLine(QStringLiteral("tlm.RemoveFolder ") + ScriptStringLiteral(name) + QStringLiteral(", False"));
  }
  // Runs after a failed removal as well, so the tree and list show what the folder object really
  // holds.
  LoadListView(QString());
}

void WorkspaceWindow::mnuFolderMove_Click() { MoveOrCopySelectedTables(false); }

void WorkspaceWindow::mnuFolderCopy_Click() { MoveOrCopySelectedTables(true); }

// Works on the rows selected in the table list, for both the menu commands and a drop. A move
// refiles each table; a copy duplicates it and files the duplicate, leaving the source where it
// is.
void WorkspaceWindow::MoveOrCopySelectedTables(bool copy) {
  const int n = SelectedItemCount(ListView1);
  if (!Folders || !oConn) return;
  if (n == 0) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Select the tables to move or copy in the table list first.")), vbInformation);
    return;
  }
  if (Folders->FolderCount() == 0) {
    ShowMessage(GetMessageText(-1, QStringLiteral("This database has no folders yet. Make one with New Folder, then move or "
                                                  "copy the tables into it.")),
                vbInformation);
    return;
  }
  QString destination;
  if (bTreeDrop) {
    Folders->tv = TreeView1;
    destination = Folders->DestinationTreeFolder();
  } else {
    destination = Folders->SelectFolder(CurrentFolderName);
    // The flag, not the returned name, tells that the user cancelled; an empty name means the
    // database root.
    if (bDialogCancelled) return;
  }
  // From here on the code leaves loops with break and never returns, so the cursor is restored at
  // the end. A return added below would leave the wait cursor up.
  if (copy) QApplication::setOverrideCursor(Qt::WaitCursor);
  // The list is reloaded below: take the names and kinds first.
  std::vector<std::pair<QString, QString>> items;
  // Selected items are counted from 1. The kind is read from column 1 of the same row, the Type
  // column.
  for (int i = 1; i <= n; ++i) {
    const QModelIndex item = NthSelectedItem(ListView1, i);
    if (!item.isValid()) break;
    items.emplace_back(item.data(Qt::DisplayRole).toString(), item.siblingAtColumn(1).data(Qt::DisplayRole).toString());
  }
  QString source;
  bool examined = false;
  for (const auto& [table, kind] : items) {
    source = Folders->FindItemFolder(table);
    examined = true;
    // The first table already in the destination ends the whole run; tables handled before it keep
    // their new place. Dropping three tables from "Sales" onto "Sales" therefore beeps once and
    // changes nothing.
    if (source == destination) {
      QApplication::beep();
      break;
    }
    if (!copy) {
      // Taken out of the old folder before being filed in the new one, and recorded in that same
      // order.
      Folders->RemoveItemFromFolder(table, source);
      if (bMacroRecording)
        RecordScriptLine(QStringLiteral("tlm.RemoveItemFromFolder ") + ScriptStringLiteral(table) + QStringLiteral(", ") +
                         ScriptStringLiteral(source));
      Folders->AddItemToFolder(table, kind, destination);
      if (bMacroRecording)
        RecordScriptLine(QStringLiteral("tlm.AddItemToFolder ") + ScriptStringLiteral(table) + QStringLiteral(", \"Table\", ") +
                         ScriptStringLiteral(destination));
      continue;
    }
    // Put in place with its audit row in one step, filed in the destination below.
    const QString duplicate = DuplicateTableRecorded(oConn, table);
    // A copy that failed is reported; the tables after it are left alone, and the source table
    // is not filed in the destination in its place.
    if (duplicate.isEmpty()) {
      ShowLastErrorMessage();
      break;
    }
    ResultTableName = duplicate;
    Folders->AddItemToFolder(duplicate, kind, destination);
    // The script refers to the copy through tlm.NewTableName() rather than by its present name,
    // because a replay duplicates the table again.
    if (bMacroRecording)
      RecordScriptLines({QStringLiteral("tlm.DuplicateTable ") + ScriptStringLiteral(table),
                         QStringLiteral("tlm.RemoveItemFromFolder tlm.NewTableName(), ") + ScriptStringLiteral(source),
                         QStringLiteral("tlm.AddItemToFolder tlm.NewTableName(), \"Table\", ") + ScriptStringLiteral(destination)});
  }
  // Returns to the folder the last examined table came from, not to the destination.
  LoadListView(examined ? source : QString());
  if (copy) QApplication::restoreOverrideCursor();
}

// Switches the folder tree on or off, brings each control that shows this state into line and
// saves the choice.
void WorkspaceWindow::mnuFolderShow_Click() {
  bShowTreeView = !bShowTreeView;
  // Written before Form_ResizeEX lays the window out again, so the stored position is the one from
  // before the switch.
  WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("vSplitter"), Layout().vSplitter.Top);
  if (oCmdBars) {
    oCmdBars->ControlChecked(20480, bShowTreeView);
    oCmdBars->ControlChecked(1047, bShowTreeView);
  }
  QAction* item = MenuItem(QStringLiteral("mnuFolderShow"));
  item->setCheckable(true);
  item->setChecked(bShowTreeView);
  Form_ResizeEX();
  // Lists the database root afresh, since LoadListViewForFolder filters by folder just while the
  // tree is shown.
  LoadListView(QString());
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("ShowFolderTree"), bShowTreeView ? 1 : 0);
  if (!bShowTreeView) CurrentFolderName.clear();
}

// Built on first use and then kept; the window owns it. The entries are the actions MenuItem
// returns, so a check mark set by mnuFolderShow_Click shows here as well.
QMenu* WorkspaceWindow::mnuFolderPopup() {
  if (folderPopup_) return folderPopup_;
  folderPopup_ = new QMenu(this);
  folderPopup_->setObjectName(QStringLiteral("mnuFolder"));
  folderPopup_->setTitle(QStringLiteral("F&olders"));
  static constexpr const char* kEntries[] = {"mnuFolderNew", "mnuFolderRename", "-", "mnuFolderRemove", "-",
                                             "mnuFolderMove", "mnuFolderCopy", "-", "mnuFolderShow"};
  for (const char* e : kEntries) {
    if (QLatin1String(e) == QLatin1String("-")) {
      folderPopup_->addSeparator();
      continue;
    }
    QAction* action = MenuItem(QString::fromLatin1(e));
    // A caption that the action already has is left alone.
    if (action->text().isEmpty()) action->setText(MenuItemCaption(QString::fromLatin1(e)));
    folderPopup_->addAction(action);
  }
  return folderPopup_;
}

}  // namespace tl
