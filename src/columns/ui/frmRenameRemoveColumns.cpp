#include "columns/ui/frmRenameRemoveColumns.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "columns/ColumnCommands.h"
#include "columns/ui/ColumnTabs.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormControls.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

frmColumnListDialog::frmColumnListDialog(const QString& caption, bool several, QWidget* parent) : DialogForm(parent) {
  setWindowTitle(caption);
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  lstColumns = new QListWidget(this);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  lstColumns->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Close"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

frmColumnListDialog::~frmColumnListDialog() = default;

bool frmColumnListDialog::Initialize(const std::vector<Variant>& args) {
  LocalizeShellForm(this);
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  parentForm_ = ArgsOwnerWindow(args);
  FillColumns();
  int chosen = 0;
  for (int i = 0; i < lstColumns->count(); ++i)
    if (lstColumns->item(i)->text() == CurrentColumnName) {
      chosen = i;
      break;
    }
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(chosen);
  return true;
}

void frmColumnListDialog::FillColumns() {
  lstColumns->clear();
  if (!table_) return;
  for (int i = 0; i < table_->ColumnsCount(); ++i)
    if (const std::optional<ado::FieldInfo> c = table_->Columns(Variant(static_cast<int32_t>(i)))) lstColumns->addItem(c->name);
}

// ---- Rename ----

frmRenameColumns::frmRenameColumns(QWidget* parent) : frmColumnListDialog(QStringLiteral("Rename Columns"), false, parent) {
  cmdRename = MakeFormButton(this, "cmdRename", QStringLiteral("&Rename"), QStringLiteral("Rename selected column"));
  LayOutBesideButtons(this, lstColumns, {cmdRename, cmdClose}, {cmdHelp});
  connect(cmdRename, &QPushButton::clicked, this, [this] { (void)Rename(); });
  connect(lstColumns, &QListWidget::itemDoubleClicked, this, [this] { (void)Rename(); });
  askName = [this](const QString& prompt, const QString& title, const QString& proposed) -> std::optional<QString> {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, proposed, &ok);
    if (!ok) return std::nullopt;
    return answer;
  };
}

bool frmRenameColumns::Rename() {
  QListWidgetItem* item = lstColumns->currentItem();
  if (!table_ || !item || !item->isSelected()) {
    ShowMessage(GetMessageText(701, QStringLiteral("Please select a field to rename")), vbCritical);
    return false;
  }
  const QString old = item->text();
  const std::optional<QString> answer = askName(GetMessageText(702, QStringLiteral("Please enter a new name for ")) + old,
                                                GetMessageText(703, QStringLiteral("Rename Column")), old);
  if (!answer || answer->isEmpty() || *answer == old) return false;
  const QString table = table_->TableName;
  ReleaseTableTab(parentForm_, table);
  const bool ok = RenameColumnCommand(table, old, *answer, conn_);
  ReloadTableTab(parentForm_, table);
  if (!ok) return false;
  if (bMacroRecording) RecordScriptLines(RenameColumnScriptLines(table, old, *answer));
  item->setText(*answer);
  (void)table_->Refresh();
  ShowMessage(old + GetMessageText(704, QStringLiteral(" renamed to ")) + *answer);
  return true;
}

// ---- Remove ----

frmRemoveColumns::frmRemoveColumns(QWidget* parent) : frmColumnListDialog(QStringLiteral("Remove Columns"), true, parent) {
  cmdRemove = MakeFormButton(this, "cmdRemove", QStringLiteral("&Remove"), QStringLiteral("Remove selected columns"));
  LayOutBesideButtons(this, lstColumns, {cmdRemove, cmdClose}, {cmdHelp});
  connect(cmdRemove, &QPushButton::clicked, this, [this] { (void)Remove(); });
  connect(lstColumns, &QListWidget::itemDoubleClicked, this, [this] { (void)Remove(); });
}

frmRemoveColumns::~frmRemoveColumns() {
  if (!reloaded_ && table_) ReloadTableTab(parentForm_, table_->TableName);
}

int frmRemoveColumns::Remove() {
  QStringList chosen;
  for (int i = 0; i < lstColumns->count(); ++i)
    if (lstColumns->item(i)->isSelected()) chosen << lstColumns->item(i)->text();
  if (!table_ || chosen.isEmpty()) {
    ShowMessage(GetMessageText(698, QStringLiteral("Please select a field to remove")), vbCritical);
    return 0;
  }
  const QString question =
      chosen.size() == 1
          ? GetMessageText(699, QStringLiteral("Are you sure that you would like to remove the column named ")) + chosen.first()
          : GetMessageText(700, QStringLiteral("Are you sure that you would like to remove the selected columns?"));
  if (CurrentMessageSink().Show(question, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) != vbYes) return 0;
  const QString table = table_->TableName;
  clsBrowseTable* tab = TableTab(parentForm_, table);
  if (tab && tab->Grid) tab->Grid->SetRedraw(0);
  ReleaseTableTab(parentForm_, table);
  setCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  int removed = 0;
  bool stopped = false;
  for (const QString& column : chosen) {
    if (!RemoveColumnCommand(table, column, conn_, dynamic_cast<StatusForm*>(parentForm_.data()))) {
      stopped = true;
      break;
    }
    ++removed;
    (void)table_->Refresh();
    if (bMacroRecording) RecordScriptLine(RemoveColumnScriptLine(table, column));
  }
  // After a failure the list stays as it was, so the user sees which columns were asked for.
  if (!stopped) FillColumns();
  if (tab && tab->Grid) tab->Grid->SetRedraw(2);
  unsetCursor();
  QCoreApplication::processEvents();
  return removed;
}

void frmRemoveColumns::done(int result) {
  if (!reloaded_ && table_) {
    reloaded_ = true;
    ReloadTableTab(parentForm_, table_->TableName);
  }
  DialogForm::done(result);
}

void RegisterRenameRemoveColumnsForms() {
  RegisterFormFactory(QStringLiteral("frmRenameColumns"), [] { return std::make_unique<frmRenameColumns>(); });
  RegisterFormFactory(QStringLiteral("frmRemoveColumns"), [] { return std::make_unique<frmRemoveColumns>(); });
}

}  // namespace tl
