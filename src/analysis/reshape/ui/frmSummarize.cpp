/*
 * Gathers the choices for a group summary, checks them and hands them to GroupSummary as one
 * request. The constructor builds the controls, Fill loads them from the bound table, and
 * cmdDone_Click reads them back, so the choices live in the widgets alone until the run. Extra
 * columns are check marks in a hidden list that the picker behind Fields changes. The statistics
 * box outlasts the dialog as a setting, read in Fill and written in done.
 */
#include "analysis/reshape/ui/frmSummarize.h"

#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ReshapeScript.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kSection = QStringLiteral("Stats");
const QString kKey = QStringLiteral("bSummary");

// The empty first element makes the names start at index 1: Qty and Price become {empty, Qty,
// Price}. No names give a list of one element, not an empty list.
std::vector<Variant> NameArray(const QStringList& names) {
  std::vector<Variant> list{Variant()};
  for (const QString& n : names) list.emplace_back(n);
  return list;
}

}  // namespace

frmSummarize::frmSummarize(QWidget* parent) : ReshapeForm(parent) {
  setWindowTitle(QStringLiteral("Group Summary"));
  QGroupBox* keys = MakeKeyRows(QStringLiteral("Columns To Analyze"),
                                {QStringLiteral("Group by"), QStringLiteral("Then by"), QStringLiteral("Then by")},
                                {QStringLiteral("cmbPSortCol"), QStringLiteral("cmbSSortCol"), QStringLiteral("cmbTSortCol")});
  auto* totals = new QGroupBox(QStringLiteral("Columns to Total"), this);
  lstPColumns = new QListWidget(totals);
  lstPColumns->setObjectName(QStringLiteral("lstPColumns"));
  (new QVBoxLayout(totals))->addWidget(lstPColumns);

  auto* order = new QGroupBox(QStringLiteral("Order Output By"), this);
  cmbOrderBy = MakeFormCombo(order, "cmbOrderBy");
  optAscending = new QRadioButton(QStringLiteral("Ascending"), order);
  optAscending->setObjectName(QStringLiteral("optOrderBy0"));
  optDescending = new QRadioButton(QStringLiteral("Descending"), order);
  optDescending->setObjectName(QStringLiteral("optOrderBy1"));
  optDescending->setChecked(true);
  auto* orderLayout = new QHBoxLayout(order);
  orderLayout->addWidget(cmbOrderBy, 1);
  orderLayout->addWidget(optAscending);
  orderLayout->addWidget(optDescending);

  QGroupBox* criteria = MakeCriteria(QStringLiteral("Summarize items that meet this optional criteria"));
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  chkStats = MakeFormCheck(options, "chkStats", QStringLiteral("Include Statistics"));
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(chkStats);
  // Both output boxes are inherited members; this form just places them among its own options.
  optionsLayout->addWidget(chk2XLS);
  optionsLayout->addWidget(chk2TBL);

  cmdFields = MakeFormButton(this, "cmdFields", QStringLiteral("F&ields..."), QStringLiteral("Select extra columns to include in summary"));
  lstSelectedColumns = new QListWidget(this);
  lstSelectedColumns->setObjectName(QStringLiteral("lstSelectedColumns"));
  lstSelectedColumns->hide();

  auto* left = new QVBoxLayout;
  left->addWidget(keys);
  left->addWidget(totals, 1);
  left->addWidget(order);
  left->addWidget(criteria);
  left->addWidget(options);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(MakeButtons(QStringLiteral("Perform analysis"), {cmdFields}));
  connect(cmdFields, &QPushButton::clicked, this, &frmSummarize::cmdFields_Click);
}

// Needs table_ to be bound, as it is used without a check. Clearing comes first so that a second
// call does not double the entries. With Region (text) and Qty ("N"), the totals list gets Qty,
// the hidden list gets both, and the order box gets None, Qty and RecordCount.
void frmSummarize::Fill() {
  const QString none = GetMessageText(464, QStringLiteral("None"));
  lstPColumns->clear();
  lstSelectedColumns->clear();
  cmbOrderBy->clear();
  cmbOrderBy->addItem(none);
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i));
    if (!col) continue;
    if (table_->ColumnType(Variant(i)) == QLatin1String("N")) {
      AddCheckItem(lstPColumns, col->name, false);
      cmbOrderBy->addItem(col->name);
    }
    AddCheckItem(lstSelectedColumns, col->name, false);
  }
  cmbOrderBy->addItem(QStringLiteral("RecordCount"));
  // The order box starts blank instead of on None; cmdDone_Click treats the empty text and None
  // alike, as no order.
  cmbOrderBy->setCurrentIndex(-1);
  if (lstSelectedColumns->count() > 0) lstSelectedColumns->setCurrentRow(0);
  // The default of 1 ticks the box when nothing has been stored yet; any number other than 0
  // counts as ticked.
  chkStats->setChecked(ReadSetting(kSection, kKey, Variant(1), true).ToDouble() != 0);
}

// The result is not looked at, so a cancelled dialog stores the box just as a completed one does.
void frmSummarize::done(int result) {
  WriteSetting(kSection, kKey, Variant(chkStats->isChecked() ? 1 : 0));
  ReshapeForm::done(result);
}

void frmSummarize::cmdFields_Click() {
  // The return value can be dropped because the choice arrives as check marks in
  // lstSelectedColumns, which cmdDone_Click reads.
  if (table_) (void)PickFields(this, Variant(table_->TableName), GetMessageText(1267, QStringLiteral("Select Additional Output Columns")));
}

void frmSummarize::cmdDone_Click() {
  // SaveOutputOptions runs ahead of the checks on keys and order, so it has already done its work
  // when one of those stops the click.
  if (!table_ || !SaveOutputOptions(this)) return;
  const QStringList keyNames = Keys(false);
  if (keyNames.isEmpty()) {
    ShowMessage(GetMessageText(721, QStringLiteral("You must select at least one column to group by")), vbCritical);
    return;
  }
  // Fetched with the same message number and default as in Fill, so the entry is recognised in
  // whatever wording it was added.
  const QString none = GetMessageText(464, QStringLiteral("None"));
  QString orderBy = cmbOrderBy->currentText();
  if (orderBy == none) orderBy.clear();
  if (!orderBy.isEmpty() && orderBy != QLatin1String("RecordCount")) {
    // Numeric key columns are in the order box too, so this can happen: grouping by Year and
    // ordering by Year is refused, because the order column would have to be a total as well as a
    // key.
    if (keyNames.contains(orderBy)) {
      ShowMessage(GetMessageText(800, QStringLiteral("The Order Output By column must be one of the total columns")));
      return;
    }
    // The order-by column is totalled, ticked or not.
    const QList<QListWidgetItem*> found = lstPColumns->findItems(orderBy, Qt::MatchExactly);
    // Must come before Checked(lstPColumns) below. With just Qty ticked and Price as the order,
    // the tick set here puts both into totals, so the request never orders by a column it does not
    // total.
    if (!found.isEmpty()) found.front()->setCheckState(Qt::Checked);
  }
  const QStringList totals = Checked(lstPColumns);

  GroupSummaryRequest request;
  request.table = table_->TableName;
  request.keys = KeyList();
  request.totals = NameArray(totals);
  request.extras = NameArray(Checked(lstSelectedColumns));
  request.orderBy = orderBy;
  request.ascending = optAscending->isChecked();
  request.where = txtCriteria->text();
  request.stats = chkStats->isChecked();
  request.bXLS = chk2XLS->isChecked();
  request.bTable = chk2TBL->isChecked();
  // The lambda borrows the locals by reference, so it has to run before this method returns. Its
  // result tells RunHidden whether the summary succeeded.
  RunHidden([&] {
    if (!GroupSummary(request, conn_)) return false;
    // Reached only after GroupSummary succeeded, so a failed run leaves nothing in the macro. The
    // script lines take the opposite of ascending as their direction flag.
    if (bMacroRecording)
      RecordScriptLines(SummarizeScriptLines(request.table, keyNames, totals, request.bXLS, request.bTable, orderBy,
                                             request.where, request.stats, !request.ascending,
                                             Checked(lstSelectedColumns)));
    return true;
  });
}

}  // namespace tl
