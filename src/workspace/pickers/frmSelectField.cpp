// The field pickers: one field of a table (of a required class), and the check marks of the
// calling dialog's column list.

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/access/ColumnTypes.h"
#include "data/ado/Ado.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/IconCache.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/pickers/PickerForms.h"

namespace tl {

namespace {

// The table object a picker works on: the caller's own, or a new one bound to the named table.
std::shared_ptr<clsADOTable> BindTable(const Variant& conn, const Variant& table) {
  // A table object from the caller is shared, not copied, and the connection argument is then not
  // looked at. Otherwise table is read as a name, on the given connection or, failing that, the
  // root main window's. The result is null when that table cannot be bound.
  if (auto given = VariantObject<clsADOTable>(table)) return given;
  std::shared_ptr<ado::Connection> c = VariantObject<ado::Connection>(conn);
  if (!c) {
    if (frmMain* root = RootMainForm()) c = root->oConn;
  }
  auto t = std::make_shared<clsADOTable>();
  if (!t->Init(c, nullptr, table.ToString())) return nullptr;
  return t;
}

}  // namespace

// ---- frmSelectField ----

frmSelectField::frmSelectField(QWidget* parent) : ListPickerForm(QStringLiteral("Select Field"), parent) {
  ListView1->setMinimumSize(373, 297);
  auto* content = new QVBoxLayout;
  content->addWidget(ListView1);
  LayOut(content);
}

frmSelectField::~frmSelectField() = default;

// Lists the table's columns except the excluded ones, whatever their class: the required class is
// only checked when the user selects. Missing arguments read as empty Variants, and false comes
// back before the list is touched when no table can be bound.
bool frmSelectField::Initialize(const std::vector<Variant>& args) {
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : Variant(); };
  LocalizeShellForm(this);
  table_ = BindTable(arg(0), arg(1));
  if (!table_) return false;
  fldType_ = arg(3).ToString();
  // Back to the unsorted state, so the first click on a heading sorts descending again.
  sortState_ = 0;
  const QStringList excluded = ExclusionNames(arg(5).ToString());

  ListView1->clear();
  ListView1->setColumnCount(2);
  ListView1->setHeaderLabels({GetMessageText(705, QStringLiteral("Field")), GetMessageText(706, QStringLiteral("Type"))});
  const int n = table_->ColumnsCount();
  for (int i = 0; i < n; ++i) {
    const std::optional<ado::FieldInfo> column = table_->Columns(Variant(static_cast<int32_t>(i)));
    if (!column || excluded.contains(column->name)) continue;
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, column->name);
    // The key that SelectKey looks for below: the column Amount has "Field=Amount". Both places
    // must build it alike.
    item->setData(0, kItemKeyRole, QStringLiteral("Field=") + column->name);
    item->setIcon(0, StandardIcon(QStyle::SP_FileDialogDetailedView));
    item->setText(1, svColumnClass(Variant(static_cast<int32_t>(column->type))).ToString());
  }
  // Taken from the minimum width set in the constructor, as the list may not have its final size
  // before it is shown: 373 * 7 / 10 gives 261, and the type column has the rest.
  ListView1->setColumnWidth(0, ListView1->minimumWidth() * 7 / 10);

  const QString initial = arg(4).ToString();
  if (!initial.isEmpty()) SelectKey(QStringLiteral("Field=") + initial);
  // Cleared so that an earlier pick cannot be taken for the answer of this one.
  PickedField.clear();
  return true;
}

// Takes the selected field if it fits the class asked for. With "N" wanted and a date field
// selected, message 707 appears and the dialog stays open for another choice.
void frmSelectField::cmdSelect_Click() {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) {
    QApplication::beep();
    return;
  }
  const QString name = selected.front()->text(0);
  // "*" takes any field, so the table is not asked. For the other classes the table object gives
  // the class, not the text in the list. A mismatch stops the user for "N" and "D"; with another
  // class the field is accepted.
  if (fldType_ != QLatin1String("*")) {
    const QString cls = table_ ? table_->ColumnType(Variant(name)) : QString();
    if (cls != fldType_) {
      if (fldType_ == QLatin1String("N")) {
        ShowMessage(GetMessageText(707, QStringLiteral("Please select a Numeric Field")), vbCritical);
        return;
      }
      if (fldType_ == QLatin1String("D")) {
        ShowMessage(GetMessageText(708, QStringLiteral("Please select a Date Field")), vbCritical);
        return;
      }
    }
  }
  PickedField = name;
  accept();
}

void frmSelectField::cmdNone_Click() {
  // The marker for a deliberate choice of no field. The dialog ends as rejected, as with a cancel,
  // so the caller has to look at PickedField to tell the two apart.
  PickedField = QStringLiteral("@@none");
  reject();
}

// ---- frmSelectFields ----

frmSelectFields::frmSelectFields(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Select Fields"));
  lstColumns = new QListWidget(this);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  lstColumns->setMinimumSize(209, 304);
  cmdSelect = MakePickerButton(this, "cmdSelect", QStringLiteral("&Finished"));
  cmdSelect->setDefault(true);
  cmdCancel = MakePickerButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdAll = MakePickerButton(this, "cmdAll", QStringLiteral("&All"));
  cmdNone = MakePickerButton(this, "cmdNone", QStringLiteral("&None"));

  LayOutBesideButtons(this, lstColumns, {cmdSelect, cmdCancel, cmdAll, cmdNone});

  connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdAll, &QPushButton::clicked, this, [this] { cmdAll_Click(); });
  connect(cmdNone, &QPushButton::clicked, this, [this] { cmdNone_Click(); });
}

frmSelectFields::~frmSelectFields() = default;

// Looks the list up afresh at each use. owner_ is a QPointer and turns null when the calling
// window is destroyed, so the result is null then, or when the window has no list of that name;
// both users skip their copying in that case.
QListWidget* frmSelectFields::CallerList() const {
  return owner_ ? owner_->findChild<QListWidget*>(QStringLiteral("lstSelectedColumns")) : nullptr;
}

// Works on a copy: the caller's items are repeated here with their text and check marks, and
// nothing goes back before Finished. Without a second argument there is no caller and the list
// stays empty.
bool frmSelectFields::Initialize(const std::vector<Variant>& args) {
  LocalizeShellForm(this);
  owner_ = args.size() > 1 ? VariantWidget(args[1]) : nullptr;
  bDialogCancelled = false;
  lstColumns->clear();
  if (QListWidget* caller = CallerList()) {
    for (int i = 0; i < caller->count(); ++i) {
      auto* item = new QListWidgetItem(caller->item(i)->text(), lstColumns);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // Reduces the mark to ticked or not; a partly checked item starts unticked here.
      item->setCheckState(caller->item(i)->checkState() == Qt::Checked ? Qt::Checked : Qt::Unchecked);
    }
    lstColumns->setCurrentRow(caller->currentRow());
  }
  return true;
}

void frmSelectFields::cmdAll_Click() {
  // Changes the marks in this dialog's copy, so Cancel can still drop them.
  for (int i = 0; i < lstColumns->count(); ++i) lstColumns->item(i)->setCheckState(Qt::Checked);
}

void frmSelectFields::cmdNone_Click() {
  for (int i = 0; i < lstColumns->count(); ++i) lstColumns->item(i)->setCheckState(Qt::Unchecked);
}

// Rebuilds the caller's list from the copy, in the same order and with the same current row. If
// the caller's list is gone, the dialog just closes as accepted.
void frmSelectFields::cmdSelect_Click() {
  if (QListWidget* caller = CallerList()) {
    // Deletes the caller's items, so pointers to them must not be kept across this dialog. The new
    // items carry text and check mark only; other data or icons of the old ones are not restored.
    caller->clear();
    for (int i = 0; i < lstColumns->count(); ++i) {
      auto* item = new QListWidgetItem(lstColumns->item(i)->text(), caller);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(lstColumns->item(i)->checkState());
    }
    caller->setCurrentRow(lstColumns->currentRow());
  }
  accept();
}

void frmSelectFields::cmdCancel_Click() {
  // The caller's list has not been touched up to here, so raising the flag is all a cancel needs.
  bDialogCancelled = true;
  reject();
}

}  // namespace tl
