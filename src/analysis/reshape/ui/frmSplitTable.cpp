/*
 * Drives two dialogs that split a table, one by up to three group columns and one by a part of a
 * date column. Their shared base binds the table, holds the output options and runs the split.
 * Initialize must bind the table before Done has any effect. Done then gathers the choices into
 * local values and hands RunAndClose two callbacks, one that splits and one that gives the script
 * lines for a macro. BindDialogTable is also available to other dialogs that take the same
 * arguments.
 */
#include "analysis/reshape/ui/frmSplitTable.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/reshape/SplitTable.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tl {

namespace {

QRadioButton* MakeOption(QWidget* parent, const QString& name, const QString& caption) {
  auto* o = new QRadioButton(caption, parent);
  o->setObjectName(name);
  return o;
}

// Heads each of the three group lists. It goes to SetKeys as ordinary text when it is left
// selected.
QString NoneItemText() { return GetMessageText(464, QStringLiteral("None")); }

}  // namespace

// ---- Shared frame ----

frmSplitBase::frmSplitBase(QWidget* parent) : DialogForm(parent) {
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // The two check boxes get no place in a layout here; each derived dialog puts them in its own
  // through OptionsBox.
  chk2XLS = new QCheckBox(QStringLiteral("Write Results To Worksheet"), this);
  chk2XLS->setObjectName(QStringLiteral("chk2XLS"));
  chk2TBL = new QCheckBox(QStringLiteral("Write Results To Table"), this);
  chk2TBL->setObjectName(QStringLiteral("chk2TBL"));
  // Left unconnected, because each derived dialog connects it to its own cmdDone_Click. Cancel and
  // Help act alike in both and are connected below.
  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

// Defined here, where clsADOTable is a complete type, because the unique_ptr has to delete it.
frmSplitBase::~frmSplitBase() = default;

bool BindDialogTable(const std::vector<Variant>& args, std::shared_ptr<ado::Connection>& conn,
                     std::unique_ptr<clsADOTable>& table, QWidget*& parent) {
  // Also sets conn, so callers get the connection and the table from one call.
  table = BindArgsTable(args, conn);
  if (!table) return false;
  // The main window is the last argument, whether or not the optional parameter precedes it: index
  // 2 of three arguments, index 3 of four. With only two arguments parent keeps its value.
  if (args.size() > 2) parent = VariantWidget(args.back());
  // Drops the result name left by an earlier run. This happens only once the table is bound; a
  // failed set-up leaves the name alone.
  ResultTableName.clear();
  return true;
}

bool frmSplitBase::Bind(const std::vector<Variant>& args) {
  LoadOutputOptions(this);
  return BindDialogTable(args, conn_, table_, parentForm);
}

// Both callbacks run before this returns, so they may capture the caller's locals by reference.
// The dialog is enabled again before the result is looked at, which lets the user change the
// choices after a false answer. lines is called only after a successful split and only while
// recording.
void frmSplitBase::RunAndClose(const std::function<bool()>& split, const std::function<QStringList()>& lines) {
  setEnabled(false);
  const bool ok = split();
  setEnabled(true);
  if (!ok) return;
  if (bMacroRecording) RecordScriptLines(lines());
  accept();
}

namespace {

// Adding the check boxes to the layout makes the group box their parent in place of the dialog.
QWidget* OptionsBox(QWidget* parent, QCheckBox* xls, QCheckBox* tbl) {
  auto* box = new QGroupBox(QStringLiteral("Options"), parent);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(xls);
  layout->addWidget(tbl);
  return box;
}

// The stretch pushes Help to the bottom. The layout is returned without a parent, and the caller's
// addLayout takes ownership of it.
QLayout* ButtonColumn(QPushButton* done, QPushButton* cancel, QPushButton* help) {
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(done);
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(help);
  return buttons;
}

}  // namespace

// ---- Split By Group ----

frmSplitByGroup::frmSplitByGroup(QWidget* parent) : frmSplitBase(parent) {
  setWindowTitle(QStringLiteral("Split By Group"));
  cmdDone->setToolTip(QStringLiteral("Split by group"));
  auto* keys = new QGroupBox(QStringLiteral("Select Group"), this);
  auto* grid = new QGridLayout(keys);
  const char* captions[] = {"Group by", "Then by", "Then by"};
  const char* names[] = {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol"};
  // Addresses of the members, so that the loop can create each list and store it in its own field.
  QComboBox** lists[] = {&cmbPSortCol, &cmbSSortCol, &cmbTSortCol};
  for (int k = 0; k < 3; ++k) {
    *lists[k] = new QComboBox(keys);
    (*lists[k])->setObjectName(QString::fromLatin1(names[k]));
    // All six radio buttons share one parent and would otherwise exclude each other. A group per
    // row lets every key keep its own direction.
    auto* group = new QButtonGroup(keys);
    // Row k holds options 2k and 2k+1: for k = 1 these are element 2, ascending, and element 3,
    // descending.
    optPrimarySort[static_cast<size_t>(2 * k)] =
        MakeOption(keys, QStringLiteral("optPrimarySort%1").arg(2 * k), QStringLiteral("Ascending"));
    optPrimarySort[static_cast<size_t>(2 * k + 1)] =
        MakeOption(keys, QStringLiteral("optPrimarySort%1").arg(2 * k + 1), QStringLiteral("Descending"));
    group->addButton(optPrimarySort[static_cast<size_t>(2 * k)]);
    group->addButton(optPrimarySort[static_cast<size_t>(2 * k + 1)]);
    optPrimarySort[static_cast<size_t>(2 * k)]->setChecked(true);
    grid->addWidget(new QLabel(QString::fromLatin1(captions[k]), keys), k, 0);
    grid->addWidget(*lists[k], k, 1);
    grid->addWidget(optPrimarySort[static_cast<size_t>(2 * k)], k, 2);
    grid->addWidget(optPrimarySort[static_cast<size_t>(2 * k + 1)], k, 3);
  }
  auto* left = new QVBoxLayout;
  left->addWidget(keys);
  left->addWidget(OptionsBox(this, chk2XLS, chk2TBL));
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(ButtonColumn(cmdDone, cmdCancel, cmdHelp));
  connect(cmdDone, &QPushButton::clicked, this, &frmSplitByGroup::cmdDone_Click);
}

bool frmSplitByGroup::Initialize(const std::vector<Variant>& args) {
  if (!Bind(args)) return false;
  // Each list offers every column the table returns, of any type, after the None entry.
  for (QComboBox* list : {cmbPSortCol, cmbSSortCol, cmbTSortCol}) {
    list->clear();
    list->addItem(NoneItemText());
    for (int i = 0; i < table_->ColumnsCount(); ++i)
      if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i))) list->addItem(col->name);
  }
  cmbPSortCol->setCurrentIndex(0);
  // Index -1 leaves the second and third lists blank, so their current text is empty until the
  // user picks something.
  cmbSSortCol->setCurrentIndex(-1);
  cmbTSortCol->setCurrentIndex(-1);
  return true;
}

void frmSplitByGroup::cmdDone_Click() {
  // A false answer from SaveOutputOptions ends the click before the keys are looked at.
  if (!table_ || !SaveOutputOptions(this)) return;
  table_->SetKeys(cmbPSortCol->currentText(), cmbSSortCol->currentText(), cmbTSortCol->currentText());
  if (table_->nKeys == 0) {
    ShowMessage(GetMessageText(721, QStringLiteral("You must select at least one column to group by")), vbCritical);
    return;
  }
  // One flag per radio button in array order. With only the second key descending this is true,
  // false, false, true, true, false.
  std::vector<bool> orders;
  for (QRadioButton* o : optPrimarySort) orders.push_back(o->isChecked());
  table_->SetKeyOrdersFromOptionArray(orders);
  const std::vector<Variant> keys = table_->KeyNameArray(true);
  QStringList names;
  // Starts at 1 because element 0 is not passed on as a key name. The split gets the whole array,
  // while the script lines get only these names.
  for (size_t i = 1; i < keys.size(); ++i) names << keys[i].ToString();
  const QString table = table_->TableName;
  const bool bXLS = chk2XLS->isChecked(), bTable = chk2TBL->isChecked();
  RunAndClose([&] { return SplitTableByGroup(table, keys, bXLS, bTable, conn_); },
              [&] { return SplitByGroupScriptLines(table, names, bXLS, bTable); });
}

// ---- Split By Date ----

frmSplitByDate::frmSplitByDate(QWidget* parent) : frmSplitBase(parent) {
  setWindowTitle(QStringLiteral("Split By Date"));
  cmdDone->setToolTip(QStringLiteral("Split by date"));
  auto* columns = new QGroupBox(QStringLiteral("Date Columns"), this);
  lstPColumns = new QListWidget(columns);
  lstPColumns->setObjectName(QStringLiteral("lstPColumns"));
  (new QVBoxLayout(columns))->addWidget(lstPColumns);
  auto* parts = new QGroupBox(QStringLiteral("Split Date By"), this);
  auto* partsLayout = new QVBoxLayout(parts);
  const char* captions[] = {"By Year", "By Month", "By Day", "Day of Week"};
  // The order of the captions must match the options array in cmdDone_Click, which turns the index
  // of the checked button into the part's name.
  for (int i = 0; i < 4; ++i) {
    optSplitByDate[static_cast<size_t>(i)] =
        MakeOption(parts, QStringLiteral("optSplitByDate%1").arg(i), QString::fromLatin1(captions[i]));
    partsLayout->addWidget(optSplitByDate[static_cast<size_t>(i)]);
  }
  optSplitByDate[1]->setChecked(true);
  auto* right = new QVBoxLayout;
  right->addWidget(parts);
  right->addWidget(OptionsBox(this, chk2XLS, chk2TBL));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(columns, 1);
  layout->addLayout(right);
  layout->addLayout(ButtonColumn(cmdDone, cmdCancel, cmdHelp));
  connect(cmdDone, &QPushButton::clicked, this, &frmSplitByDate::cmdDone_Click);
}

bool frmSplitByDate::Initialize(const std::vector<Variant>& args) {
  if (!Bind(args)) return false;
  lstPColumns->clear();
  for (int i = 0; i < table_->ColumnsCount(); ++i)
    if (table_->ColumnType(Variant(i)) == QLatin1String("D"))
      if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i))) lstPColumns->addItem(col->name);
  // Nothing is preselected, so the user has to choose. A table without date columns still opens
  // the dialog, with an empty list, and Done then asks for a column.
  lstPColumns->setCurrentRow(-1);
  return true;
}

void frmSplitByDate::cmdDone_Click() {
  if (!table_ || !SaveOutputOptions(this)) return;
  QListWidgetItem* item = lstPColumns->currentItem();
  // In a Qt list the current item need not be selected, so both are tested.
  if (!item || !item->isSelected()) {
    ShowMessage(GetMessageText(720, QStringLiteral("You have not selected a date column.")));
    return;
  }
  const char* options[] = {"Year", "Month", "Day", "DOW"};
  // The same part as the button checked at the start, and the value kept if no button is checked.
  QString option = QStringLiteral("Month");
  for (size_t i = 0; i < optSplitByDate.size(); ++i)
    if (optSplitByDate[i]->isChecked()) option = QString::fromLatin1(options[i]);
  const QString table = table_->TableName, column = item->text();
  const bool bXLS = chk2XLS->isChecked(), bTable = chk2TBL->isChecked();
  RunAndClose([&] { return SplitTableByDate(table, column, option, bXLS, bTable, conn_); },
              [&] { return SplitByDateScriptLines(table, column, option, bXLS, bTable); });
}

// Makes both dialogs available by name, each request creating a new one.
void RegisterSplitTableForms() {
  RegisterFormFactory(QStringLiteral("frmSplitByGroup"), [] { return std::make_unique<frmSplitByGroup>(); });
  RegisterFormFactory(QStringLiteral("frmSplitByDate"), [] { return std::make_unique<frmSplitByDate>(); });
}

}  // namespace tl
