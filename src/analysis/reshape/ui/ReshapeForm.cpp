/*
 * Supplies the parts from which a reshaping dialog is put together and the steps around its run. A
 * derived constructor calls the Make functions, which create the controls and fill keyRows;
 * Initialize then binds the table, loads its columns into those rows and hands over to Fill, so
 * the rows must exist before Initialize runs. When the user finishes, the derived cmdDone_Click
 * reads the choices through Keys, KeyList and Checked and passes its command to RunHidden. The
 * table and connection set by Initialize serve both the criteria picker and the derived commands.
 */
#include "analysis/reshape/ui/ReshapeForm.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tl {

ReshapeForm::ReshapeForm(QWidget* parent) : DialogForm(parent) {
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // Both boxes are made here without a place in a layout; the derived constructor adds them to its
  // own, as frmSort does with its options group.
  chk2XLS = MakeFormCheck(this, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(this, "chk2TBL", QStringLiteral("Write Results To Table"));
}

// Defined here, where clsADOTable is a complete type: the header only declares it, and the
// unique_ptr member cannot delete an incomplete type.
ReshapeForm::~ReshapeForm() = default;

std::unique_ptr<clsADOTable> ReshapeForm::BindTable(const std::vector<Variant>& args,
                                                    std::shared_ptr<ado::Connection>& conn) {
  return BindArgsTable(args, conn);
}

bool ReshapeForm::Initialize(const std::vector<Variant>& args) {
  LoadOutputOptions(this);
  table_ = BindTable(args, conn_);
  if (!table_) return false;
  // The main window is read from the end, not from a fixed position, because an optional parameter
  // may stand before it. With two arguments or fewer the last one is no window, and parentForm_
  // keeps its value.
  if (args.size() > 2) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  ResultTableName.clear();
  const QString none = GetMessageText(464, QStringLiteral("None"));
  for (KeyRow& row : keyRows) {
    row.column->clear();
    row.column->addItem(none);
    for (int i = 0; i < table_->ColumnsCount(); ++i)
      if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i))) row.column->addItem(col->name);
    // Adding items to an empty combo box selects the first one; -1 takes that back, so the row
    // shows no text and Keys stops at it.
    row.column->setCurrentIndex(-1);
    row.ascending->setChecked(true);
  }
  // The first row shows "None" rather than nothing. Keys ends at either, so a dialog just opened
  // gives no keys.
  if (!keyRows.empty()) keyRows.front().column->setCurrentIndex(0);
  Fill();
  return true;
}


// names needs at least as many elements as labels, since both are read with the same index. The
// rows are appended to keyRows and optPrimarySort, so their order there is the order of the keys.
QGroupBox* ReshapeForm::MakeKeyRows(const QString& caption, const QStringList& labels, const QStringList& names) {
  auto* frame = new QGroupBox(caption, this);
  auto* grid = new QGridLayout(frame);
  for (int k = 0; k < labels.size(); ++k) {
    KeyRow row;
    auto* label = new QLabel(labels[k], frame);
    row.column = new QComboBox(frame);
    row.column->setObjectName(names[k]);
    row.ascending = new QRadioButton(QStringLiteral("Ascending"), frame);
    row.descending = new QRadioButton(QStringLiteral("Descending"), frame);
    // Numbered across the rows: the first row gets 0 and 1, the third (k = 2) gets 4 and 5, the
    // same as their positions in optPrimarySort.
    row.ascending->setObjectName(QStringLiteral("optPrimarySort%1").arg(2 * k));
    row.descending->setObjectName(QStringLiteral("optPrimarySort%1").arg(2 * k + 1));
    // Each pair is a group of its own.
    auto* pair = new QWidget(frame);
    auto* pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    // Qt makes radio buttons exclusive among the children of one parent. Left in the common frame,
    // choosing an order in one row would clear the choice in another.
    row.ascending->setParent(pair);
    row.descending->setParent(pair);
    pairLayout->addWidget(row.ascending);
    pairLayout->addWidget(row.descending);
    row.ascending->setChecked(true);
    grid->addWidget(label, k, 0);
    grid->addWidget(row.column, k, 1);
    grid->addWidget(pair, k, 2);
    optPrimarySort.push_back(row.ascending);
    optPrimarySort.push_back(row.descending);
    keyRows.push_back(row);
  }
  return frame;
}

// txtCriteria is null until this has run, so cmdCriteria_Click may be used only in a dialog that
// calls it. A click in the field and a click on the button both lead there.
QGroupBox* ReshapeForm::MakeCriteria(const QString& tip) {
  auto* frame = new QGroupBox(QStringLiteral("Where Criteria"), this);
  auto* criteria = new ClickableLineEdit(frame);
  criteria->clicked = [this] { cmdCriteria_Click(); };
  txtCriteria = criteria;
  txtCriteria->setObjectName(QStringLiteral("txtCriteria"));
  txtCriteria->setToolTip(tip);
  cmdCriteria = MakeFormButton(frame, "cmdCriteria", QStringLiteral("C&riteria..."));
  auto* layout = new QHBoxLayout(frame);
  layout->addWidget(txtCriteria, 1);
  layout->addWidget(cmdCriteria);
  connect(cmdCriteria, &QPushButton::clicked, this, &ReshapeForm::cmdCriteria_Click);
  return frame;
}

// The buttons belong to the dialog at once, but the returned layout has no parent: the caller must
// add it to its own layout.
QLayout* ReshapeForm::MakeButtons(const QString& doneTip, const std::vector<QPushButton*>& extra) {
  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), doneTip);
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {cmdDone, cmdCancel, cmdHelp}) buttons->addWidget(b);
  for (QPushButton* b : extra) buttons->addWidget(b);
  buttons->addStretch();
  // Connected through the pure virtual slot, so a click reaches the derived dialog's version
  // although this class has none.
  connect(cmdDone, &QPushButton::clicked, this, &ReshapeForm::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  return buttons;
}

void ReshapeForm::cmdCriteria_Click() {
  if (!table_) return;
  QueryMode = 0;
  const QString picked = PickCriteria(ObjectVariant(conn_), Variant(table_->TableName), txtCriteria->text(), this);
  // The cancel flag, not an empty text, decides: an empty result that was not cancelled clears the
  // field.
  if (!bCriteriaCancelled) txtCriteria->setText(picked);
}

QStringList ReshapeForm::Keys(bool withOrder) const {
  const QString none = GetMessageText(464, QStringLiteral("None"));
  QStringList keys;
  for (const KeyRow& row : keyRows) {
    const QString name = row.column->currentText();
    // Ends the list instead of skipping the row: "Region", "None", "City" gives "Region" alone.
    if (name.isEmpty() || name == none) break;
    keys << name + (withOrder && row.descending->isChecked() ? QStringLiteral(" DESC") : QString());
  }
  return keys;
}

std::vector<Variant> ReshapeForm::KeyList() const {
  // The empty first element shifts the keys to 1 and up: Region descending, then City, gives
  // {empty, "Region DESC", "City"}.
  std::vector<Variant> list{Variant()};
  for (const QString& key : Keys(true)) list.emplace_back(key);
  return list;
}

QStringList ReshapeForm::Checked(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) names << list->item(i)->text();
  return names;
}

void ReshapeForm::AddCheckItem(QListWidget* list, const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool ReshapeForm::RunHidden(const std::function<bool()>& command) {
  // Out of reach rather than hidden: hiding a modal dialog would end its modal loop, and a failed
  // run must hand the dialog back with its choices.
  setEnabled(false);
  const bool ok = command();
  setEnabled(true);
  // Enabled again first, whatever the result; a failure skips accept and leaves the dialog open
  // for another try.
  if (ok) accept();
  return ok;
}

}  // namespace tl
