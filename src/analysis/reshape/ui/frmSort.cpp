/*
 * Lets the user choose up to six sort columns and the columns to carry over, then runs SortCommand
 * with them. The constructor builds the controls, and Fill lists the columns once the base class
 * has bound the table. cmdDone_Click checks the choices, runs the command through RunHidden and,
 * while a macro is being recorded, adds the lines that repeat the sort.
 */
#include "analysis/reshape/ui/frmSort.h"

#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ReshapeScript.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

frmSort::frmSort(QWidget* parent) : ReshapeForm(parent) {
  setWindowTitle(QStringLiteral("Sort To New Table"));
  // Labels and object names pair up by position, so a further key row needs an entry in both
  // lists.
  QGroupBox* keys = MakeKeyRows(QStringLiteral("Sort Columns"),
                                {QStringLiteral("Order by"), QStringLiteral("Then by"), QStringLiteral("Then by"),
                                 QStringLiteral("Then By"), QStringLiteral("Then By"), QStringLiteral("Then By")},
                                {QStringLiteral("cmbPSortCol"), QStringLiteral("cmbSSortCol"), QStringLiteral("cmbTSortCol"),
                                 QStringLiteral("cmb4SortCol"), QStringLiteral("cmb5SortCol"), QStringLiteral("cmb6SortCol")});

  auto* carry = new QGroupBox(QStringLiteral("Select Column(s) To Carry Over"), this);
  lstPColumns = new QListWidget(carry);
  lstPColumns->setObjectName(QStringLiteral("lstPColumns"));
  cmdPCheckAll = MakeFormButton(carry, "cmdPCheckAll", QStringLiteral("Check All"));
  cmdPCheckNone = MakeFormButton(carry, "cmdPCheckNone", QStringLiteral("Clear"));
  LayOutListAboveButtons(carry, lstPColumns, {cmdPCheckAll, cmdPCheckNone});

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  // The base constructor made these boxes as children of the dialog; adding them to this layout
  // moves them into the options group.
  optionsLayout->addWidget(chk2XLS);
  optionsLayout->addWidget(chk2TBL);

  auto* left = new QVBoxLayout;
  left->addWidget(keys);
  left->addWidget(carry, 1);
  left->addWidget(options);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(MakeButtons(QStringLiteral("Perform sort")));

  connect(cmdPCheckAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(cmdPCheckNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

void frmSort::Fill() {
  lstPColumns->clear();
  for (int i = 0; i < table_->ColumnsCount(); ++i)
    if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i))) AddCheckItem(lstPColumns, col->name, true);
  // The items are added checked already; this call also makes the first one current.
  CheckAll(true);
}

void frmSort::CheckAll(bool checked) {
  for (int i = 0; i < lstPColumns->count(); ++i) lstPColumns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  // The guard keeps an empty list from being asked for a row it does not have.
  if (lstPColumns->count() > 0) lstPColumns->setCurrentRow(0);
}

void frmSort::cmdDone_Click() {
  // A false from SaveOutputOptions ends the click before any choice is read, and the dialog stays
  // open.
  if (!table_ || !SaveOutputOptions(this)) return;
  const QStringList keys = Keys(true);
  if (keys.isEmpty()) {
    ShowMessage(GetMessageText(717, QStringLiteral("You must select at least one column to sort by")), vbCritical);
    return;
  }
  const QStringList columns = Checked(lstPColumns);
  // A sort without columns has nothing to write: said here rather than by a failing statement.
  if (columns.isEmpty()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("You must select at least one column to carry over")), vbCritical);
    return;
  }
  // Same shape as KeyList, with an empty element 0: Region and Amount become {empty, "Region",
  // "Amount"}.
  std::vector<Variant> list{Variant()};
  for (const QString& c : columns) list.emplace_back(c);
  const QString table = table_->TableName;
  const bool bXLS = chk2XLS->isChecked(), bTable = chk2TBL->isChecked();
  // Capturing the locals by reference works because RunHidden calls the command before it returns.
  RunHidden([&] {
    if (!SortCommand(table, KeyList(), list, bXLS, bTable, conn_)) return false;
    // Reached only after the sort has succeeded, so a failed try leaves no lines in the macro. The
    // keys go in without the empty first element that KeyList puts before them.
    if (bMacroRecording) RecordScriptLines(SortScriptLines(table, keys, columns, bXLS, bTable));
    return true;
  });
}

}  // namespace tl
