// The table picker: the folder tree of the database above the list of its tables, views and
// procedures; one choice, or several with an optional check box.

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/ui/IconCache.h"
#include "shared/Log.h"
#include "shared/TextParse.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/explorer/TableListEntries.h"
#include "workspace/pickers/PickerForms.h"

namespace tl {

namespace {

constexpr int kMaxExcluded = 16;

// Copies the folder nodes below from (a node of the main window's tree) under to.
void CopyFolderNodes(const QTreeWidgetItem* from, QTreeWidgetItem* to) {
  for (int i = 0; i < from->childCount(); ++i) {
    const QTreeWidgetItem* child = from->child(i);
    const QString key = child->data(0, kItemKeyRole).toString();
    // A node that is not a folder is left out together with everything below it.
    if (!key.startsWith(QLatin1String("Folder="))) continue;
    auto* copy = new QTreeWidgetItem(to, {child->text(0)});
    // The key has to come along: FindNode looks for it and TreeView1_NodeClick reads the folder
    // name from it.
    copy->setData(0, kItemKeyRole, key);
    copy->setIcon(0, StandardIcon(QStyle::SP_DirClosedIcon));
    CopyFolderNodes(child, copy);
  }
}

// Depth first, starting with the node itself; the first exact match wins, and null means the key
// is nowhere in this branch.
QTreeWidgetItem* FindNode(QTreeWidgetItem* node, const QString& key) {
  if (node->data(0, kItemKeyRole).toString() == key) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QTreeWidgetItem* found = FindNode(node->child(i), key)) return found;
  return nullptr;
}

}  // namespace

// The names are kept exactly as written between the commas, blanks and case included, and the
// pickers compare them that way. Of 17 names the last one is dropped.
QStringList ExclusionNames(const QString& dontSelectList) {
  // Splitting an empty text would give one empty name instead of an empty list.
  if (dontSelectList.isEmpty()) return {};
  QStringList names = dontSelectList.split(QLatin1Char(','));
  // Longer lists than the dialogs were made for keep their first names.
  if (names.size() > kMaxExcluded) names = names.mid(0, kMaxExcluded);
  return names;
}

// ---- The pickers' common part ----

QPushButton* MakePickerButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// Builds what the pickers share and connects it, but installs no layout: the derived form builds
// its own content and then calls LayOut. The None button starts hidden. A double click on an entry
// does the same as Select.
ListPickerForm::ListPickerForm(const QString& caption, QWidget* parent) : DialogForm(parent) {
  setWindowTitle(caption);
  // This replaces the whole set of flags: a fixed-size dialog with a title and a close box,
  // without minimize or maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setRootIsDecorated(false);
  cmdSelect = MakePickerButton(this, "cmdSelect", QStringLiteral("&Select"));
  cmdSelect->setDefault(true);
  cmdCancel = MakePickerButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdNone = MakePickerButton(this, "cmdNone", QStringLiteral("&None"));
  cmdNone->setVisible(false);

  connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdNone, &QPushButton::clicked, this, [this] { cmdNone_Click(); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { cmdSelect_Click(); });
  ListView1->header()->setSectionsClickable(true);
  connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListView1_ColumnClick(c); });
}

void ListPickerForm::LayOut(QLayout* content) {
  LayOutBesideButtons(this, content, {cmdSelect, cmdCancel, cmdNone});
}

// Looks through the top-level entries for an exact key and stops at the first match. Without a
// match the current selection stays as it is.
void ListPickerForm::SelectKey(const QString& key) {
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    if (item->data(0, kItemKeyRole).toString() == key) {
      ListView1->setCurrentItem(item);
      item->setSelected(true);
      ListView1->scrollToItem(item);
      return;
    }
  }
}

void ListPickerForm::cmdCancel_Click() { reject(); }

void ListPickerForm::ListView1_ColumnClick(int column) {
  // sortState_ holds the last direction, 1 for descending. From 0 the first click sorts descending
  // and the second ascending. The state is shared by the columns, so a click on another column
  // also turns the direction round.
  const Qt::SortOrder order = sortState_ == 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortState_ = order == Qt::DescendingOrder ? 1 : 0;
  ListView1->sortItems(column, order);
  ListView1->setFocus();
}

// ---- The table picker ----

frmSelectTable::frmSelectTable(QWidget* parent) : ListPickerForm(QStringLiteral("Select Table"), parent) {
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  // The tree stays hidden until Initialize knows whether the main window shows its own.
  TreeView1->setVisible(false);
  ListView1->setMinimumSize(265, 225);
  Check1 = new QCheckBox(this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setVisible(false);

  auto* left = new QVBoxLayout;
  // Spare height is shared one part to the tree and three parts to the list.
  left->addWidget(TreeView1, 1);
  left->addWidget(ListView1, 3);
  left->addWidget(Check1);
  LayOut(left);

  connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1_NodeClick(); });
  connect(TreeView1, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) {
    // Only nodes with a parent are folders; the database node at the top keeps its drive icon.
    if (node->parent()) node->setIcon(0, StandardIcon(QStyle::SP_DirOpenIcon));
  });
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* node) {
    if (node->parent()) node->setIcon(0, StandardIcon(QStyle::SP_DirClosedIcon));
  });
}

frmSelectTable::~frmSelectTable() = default;

// The arguments go by position: 0 the connection, 2 the table to select at first, 3 the names to
// leave out, 4 whether several may be picked. The tree must be loaded before the current folder is
// looked up, and the list filled before the first table is selected.
bool frmSelectTable::Initialize(const std::vector<Variant>& args) {
  // Arguments the caller left off read as an empty Variant, so short argument lists are allowed.
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : Variant(); };
  LocalizeShellForm(this);
  bMultiSelect_ = arg(4).ToBool();
  ListView1->setSelectionMode(bMultiSelect_ ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
  if (bMultiSelect_) cmdSelect->setText(QStringLiteral("&Done"));

  conn_ = VariantObject<ado::Connection>(arg(0));
  frmMain* root = RootMainForm();
  // Without a connection from the caller the main window's is used. If that is missing too, the
  // list shows its headings and no entries.
  if (!conn_ && root) conn_ = root->oConn;
  excluded_ = ExclusionNames(arg(3).ToString());
  sortState_ = 0;
  // The results are cleared at the start, so a cancelled dialog does not hand back an earlier
  // pick. cmdSelect_Click adds to PickedTableCount and relies on the zero set here.
  PickedTable.clear();
  PickedTableCount = 0;

  TreeView1->setVisible(root && root->bShowTreeView);

  // Filling the list overwrites CurrentFolderName, so it is saved before the first load.
  // folderSaved_ keeps done() from restoring a name that was never saved.
  savedFolder_ = CurrentFolderName;
  folderSaved_ = true;
  LoadTreeView();
  // With the current folder "Sales" the key looked for is "Folder=Sales". If the tree has no such
  // node, the database node that LoadTreeView made current stays current.
  if (!CurrentFolderName.isEmpty()) {
    if (QTreeWidgetItem* node = TreeView1->topLevelItemCount() > 0
                                    ? FindNode(TreeView1->topLevelItem(0), QStringLiteral("Folder=") + CurrentFolderName)
                                    : nullptr)
      TreeView1->setCurrentItem(node);
  }
  // Setting the current item from code does not raise itemClicked, so the list has to be filled by
  // a direct call.
  TreeView1_NodeClick();

  const QString initial = arg(2).ToString();
  // The key begins with "Table=", so only an entry with that kind of key can be selected in
  // advance.
  if (!initial.isEmpty()) SelectKey(QStringLiteral("Table=") + initial);
  return true;
}

void frmSelectTable::LoadTreeView() {
  // While this is set, TreeView1_NodeClick returns at once, so a half-built tree never loads the
  // list.
  treeLoading_ = true;
  TreeView1->clear();
  frmMain* root = RootMainForm();
  const QString dbName = root ? root->dbName : QString();
  auto* top = new QTreeWidgetItem(TreeView1, {dbName});
  top->setData(0, kItemKeyRole, QStringLiteral("DB=") + dbName);
  top->setIcon(0, StandardIcon(QStyle::SP_DriveHDIcon));
  // The same folders as the explorer of the root window.
  if (root && root->TreeView1 && root->TreeView1->topLevelItemCount() > 0)
    CopyFolderNodes(root->TreeView1->topLevelItem(0), top);
  top->setExpanded(true);
  // The database node is the starting choice; Initialize moves on from it when it finds the
  // current folder.
  TreeView1->setCurrentItem(top);
  treeLoading_ = false;
}

// The key of the current node decides what is listed: "DB=..." loads with an empty folder name,
// "Folder=Sales" with "Sales". A key with another prefix leaves the list as it is.
void frmSelectTable::TreeView1_NodeClick() {
  if (treeLoading_ || TreeView1->topLevelItemCount() == 0) return;
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node) return;
  QString prefix, name;
  SplitPair(node->data(0, kItemKeyRole).toString(), QStringLiteral("="), prefix, name);
  if (prefix == QLatin1String("DB"))
    LoadListViewForFolder(QString());
  else if (prefix == QLatin1String("Folder"))
    LoadListViewForFolder(name);
}

void frmSelectTable::LoadListViewForFolder(const QString& folderName) {
  WriteTraceLog(QStringLiteral("LoadListViewForFolder: ") + folderName);
  // This is the main window's own setting, borrowed while the dialog is open; done() puts the
  // saved value back.
  CurrentFolderName = folderName;
  ListView1->clear();
  // With sorting off, new rows stay in the order in which they were collected and do not move
  // while their texts are set.
  ListView1->setSortingEnabled(false);
  ListView1->setColumnCount(4);
  ListView1->setHeaderLabels({folderName.isEmpty() ? GetMessageText(712, QStringLiteral("Tables"))
                                                   : GetMessageText(711, QStringLiteral("Tables in ")) + folderName,
                              GetMessageText(706, QStringLiteral("Type")), GetMessageText(713, QStringLiteral("Modified")),
                              GetMessageText(714, QStringLiteral("Created"))});
  // The headings are already in place, so a missing connection gives an empty list with its
  // captions.
  if (!conn_) return;

  TableListChoice choice = ReadTableListChoice(conn_);
  // The program's own tables are never offered, whatever the explorer shows.
  choice.systemTables = false;
  frmMain* root = RootMainForm();
  // The test stays empty when the main window shows no folder tree, and then no folder condition
  // is passed on.
  TableListFolderTest inFolder;
  if (root && root->bShowTreeView) {
    inFolder = [root, folderName](const QString& name) -> std::optional<bool> {
      const WorkspaceHooks& hooks = GetWorkspaceHooks();
      // Without the lookup hook every name counts as lying outside the folders: it belongs to the
      // empty folder name and to no named one.
      if (!hooks.findItemFolder) return folderName.isEmpty();
      const std::optional<QString> folder = hooks.findItemFolder(*root, name);
      // No answer from the hook is passed on as "unknown", which is different from false, the
      // answer for a name that lies in another folder.
      if (!folder) return std::nullopt;
      return *folder == folderName;
    };
  }

  for (const TableListEntry& e : CollectTableListEntries(conn_, choice, inFolder)) {
    if (excluded_.contains(e.name)) continue;
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, e.name);
    item->setToolTip(0, e.name);
    // SelectKey searches by this key, while cmdSelect_Click hands back the text of column 0. Both
    // have to be set for an entry to work.
    item->setData(0, kItemKeyRole, e.key);
    item->setIcon(0, StandardIcon(e.imageKey == QLatin1String("view")
                                                             ? QStyle::SP_FileDialogContentsView
                                                             : QStyle::SP_FileDialogDetailedView));
    // The type word of a table is not translated here.
    item->setText(1, e.key.startsWith(QLatin1String("Table=")) ? QStringLiteral("Table") : e.kindText);
    item->setText(2, TableListDateText(e.modified));
    item->setText(3, TableListDateText(e.created));
  }
  if (ListView1->topLevelItemCount() > 0) ListView1->scrollToItem(ListView1->topLevelItem(0));
  // Every column as wide as its longest entry, and the list wide enough for them all (within the
  // screen): a table name cut short may be taken for another table.
  // (The last column stretches to the list's width: the columns' own needs are added up.)
  int wanted = 2 * ListView1->frameWidth() + ListView1->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c <= 3; ++c) {
    ListView1->resizeColumnToContents(c);
    // The cast is needed because QTreeView makes sizeHintForColumn protected, while the base class
    // has it public. The wider of contents and heading counts. Columns of 220, 60, 130 and 130 add
    // 540 to the frame and scroll bar.
    wanted += std::max(static_cast<const QAbstractItemView*>(ListView1)->sizeHintForColumn(c), ListView1->header()->sectionSizeHint(c));
  }
  // At most three quarters of the usable screen width: 1440 on a screen of 1920.
  if (const QScreen* screen = this->screen()) wanted = std::min(wanted, screen->availableGeometry().width() * 3 / 4);
  // The lower limit is applied last, so the list never asks for less than 265, even where the
  // screen limit is smaller.
  ListView1->setMinimumWidth(std::max(265, wanted));
}

void frmSelectTable::cmdSelect_Click() {
  if (bMultiSelect_) {
    // Top of the list down, as it is shown now (after any sorting).
    QStringList names;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = ListView1->topLevelItem(i);
      if (item->isSelected()) names << item->text(0);
    }
    // With nothing selected the dialog stays open and the results are untouched.
    if (names.isEmpty()) {
      ShowMessage(GetMessageText(716, QStringLiteral("You have not selected any tables")), vbCritical);
      return;
    }
    PickedTableCount += static_cast<int>(names.size());
    // PickedTables counts from 1 and entry 0 stays empty. Three names give a count of 3 and a
    // vector of 4, with the names in entries 1 to 3.
    PickedTables.assign(static_cast<size_t>(PickedTableCount) + 1, QString());
    for (int i = 0; i < names.size() && i + 1 <= PickedTableCount; ++i) PickedTables[static_cast<size_t>(i) + 1] = names[i];
  } else {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
      QApplication::beep();
      return;
    }
    PickedTable = selected.front()->text(0);
  }
  PickedTableCheck = Check1->isChecked() ? 1 : 0;
  accept();
}

void frmSelectTable::cmdNone_Click() {
  // None closes the dialog as rejected, like Cancel. The caller tells them apart by this marker,
  // since after Cancel PickedTable is still empty from Initialize.
  PickedTable = QStringLiteral("@@none");
  reject();
}

// accept() and reject() both end here, so this one override covers Select, None, Cancel and the
// close box. The folder is restored before the base class finishes the dialog, so the caller
// already sees the old value.
void frmSelectTable::done(int result) {
  // However the dialog closes, the main window's current folder is what it was before.
  if (folderSaved_) CurrentFolderName = savedFolder_;
  DialogForm::done(result);
}

}  // namespace tl
