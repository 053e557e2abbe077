/*
 * Lets the user pick one folder of a database from a tree and hands its name back to the caller.
 * SelectFolder creates the dialog through the form registry, lends it the calling folder object,
 * and Initialize has that object draw its folders into the dialog's own tree. The handlers leave
 * the answer in the globals PickedFolderKey and bDialogCancelled, which SelectFolder reads or
 * leaves for its caller once exec returns. The flag answered_ records that the dialog has its
 * answer, so a close that follows Select is not counted as a cancel.
 */
#include "workspace/folders/frmSelectFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/AppGlobals.h"
#include "shared/ui/IconCache.h"
#include "shared/Log.h"
#include "shared/TextParse.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/pickers/PickerForms.h"

namespace tl {

frmSelectFolder::frmSelectFolder(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Select Folder"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* treeBox = new QGroupBox(this);
  TreeView1 = new QTreeWidget(treeBox);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  (new QVBoxLayout(treeBox))->addWidget(TreeView1);
  auto* buttonBox = new QGroupBox(this);
  auto* buttons = new QVBoxLayout(buttonBox);
  cmdSelect = MakePickerButton(buttonBox, "cmdSelect", QStringLiteral("&Select"));
  cmdCancel = MakePickerButton(buttonBox, "cmdCancel", QStringLiteral("&Cancel"));
  buttons->addWidget(cmdSelect);
  buttons->addWidget(cmdCancel);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(treeBox, 1);
  layout->addWidget(buttonBox);
  resize(420, 320);
  connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { cmdSelect_Click(); });
}

bool frmSelectFolder::Initialize(const std::vector<Variant>& args) {
  LocalizeShellForm(this);
  const QString dbName = args.empty() ? QString() : args[0].ToString();
  TreeView1->clear();
  auto* root = new QTreeWidgetItem(TreeView1, {dbName});
  // The key has the form prefix=name, for example "DB=Sales". SelectFolder recognises the root by
  // the prefix "DB", so the two places must agree.
  root->setData(0, kItemKeyRole, QStringLiteral("DB=") + dbName);
  root->setIcon(0, StandardIcon(QStyle::SP_DriveHDIcon));
  if (folders) {
    // LoadTree draws into whatever tree tv points to, so tv is lent to this dialog for the one
    // call. It must be put back: this tree dies with the dialog and tv would be left dangling. The
    // root item is used again below, so the load must not clear the tree.
    QTreeWidget* remembered = folders->tv;
    folders->tv = TreeView1;
    folders->LoadTree(dbName);
    folders->tv = remembered;
  }
  const QIcon folderIcon = StandardIcon(QStyle::SP_DirIcon);
  // The iterator also visits nested items, so folders at any depth get the icon while the root
  // keeps its drive.
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if (*it != root) (*it)->setIcon(0, folderIcon);
  root->setExpanded(true);
  // With the root current from the start, Select without a click answers with the root.
  TreeView1->setCurrentItem(root);
  bDialogCancelled = false;
  // Cleared so that a cancel cannot hand back the key of an earlier pick.
  PickedFolderKey.clear();
  return true;
}

void frmSelectFolder::cmdSelect_Click() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node) {
    ShowMessage(GetMessageText(709, QStringLiteral("Please select a folder")), vbCritical);
    return;
  }
  PickedFolderKey = node->data(0, kItemKeyRole).toString();
  // Set before accept, so that a close event arriving with it does not turn the choice into a
  // cancel.
  answered_ = true;
  accept();
}

void frmSelectFolder::cmdCancel_Click() {
  bDialogCancelled = true;
  answered_ = true;
  // Goes straight to the base class, since the flags the override would set are already set here.
  DialogForm::reject();
}

// Esc and the window's frame close the picker as Cancel does: nothing was chosen.
void frmSelectFolder::reject() {
  if (!answered_) bDialogCancelled = true;
  answered_ = true;
  DialogForm::reject();
}

void frmSelectFolder::closeEvent(QCloseEvent* event) {
  if (!answered_) {
    bDialogCancelled = true;
    answered_ = true;
  }
  DialogForm::closeEvent(event);
}

void RegisterFolderForms() {
  RegisterFormFactory(QString::fromLatin1(kFormSelectFolder), [] { return std::make_unique<frmSelectFolder>(); });
}

// Returns the folder's name, or an empty string for the root, and also when the form cannot be
// made or initialised. bDialogCancelled tells a caller whether an empty result is a choice of the
// root.
QString clsFolders::SelectFolder(const QString& StartFolder) {
  (void)StartFolder;
  std::unique_ptr<DialogForm> form = NewFormByName(QString::fromLatin1(kFormSelectFolder));
  auto* picker = qobject_cast<frmSelectFolder*>(form.get());
  frmMain* root = RootMainForm();
  if (picker) picker->folders = this;
  if (!form || !form->Initialize({Variant(root ? root->dbName : QString())})) {
    bDialogCancelled = true;
    return QString();
  }
  // Giving a widget a parent without flags would embed it in the main window. Passing the flags
  // with Qt::Dialog keeps it a window of its own. The unique_ptr still deletes it at the end of
  // this call, which also takes it off the parent's list of children.
  if (root) form->setParent(root, form->windowFlags() | Qt::Dialog);
  PositionForm(form.get(), 0, root);
  form->exec();
  QString prefix, name;
  // "DB=Sales" splits into the prefix "DB" and the name "Sales". The root stands for no folder, so
  // its name is not returned.
  SplitPair(PickedFolderKey, QStringLiteral("="), prefix, name);
  if (prefix == QLatin1String("DB")) return QString();
  return name;
}

}  // namespace tl
