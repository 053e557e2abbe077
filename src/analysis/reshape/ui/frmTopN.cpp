/*
 * Asks for one column, a number of items and a direction, then runs TopBottomItemsCommand on the
 * bound table. Fill offers columns of any type, not just numeric ones. cmdDone_Click checks in a
 * fixed order: output options, a picked column, a readable number, at least one item. The first
 * check that fails ends the click before anything runs.
 */
#include "analysis/reshape/ui/frmTopN.h"

#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ReshapeScript.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tl {

frmTopN::frmTopN(QWidget* parent) : ReshapeForm(parent) {
  setWindowTitle(QStringLiteral("Top/Bottom Items"));
  QGroupBox* keys = MakeKeyRows(QStringLiteral("Columns To Analyze"),
                                {QStringLiteral("Group by"), QStringLiteral("Then by"), QStringLiteral("Then by")},
                                {QStringLiteral("cmbPSortCol"), QStringLiteral("cmbSSortCol"), QStringLiteral("cmbTSortCol")});
  auto* item = new QGroupBox(QStringLiteral("Top/Bottom Item"), this);
  lstPColumns = new QListWidget(item);
  lstPColumns->setObjectName(QStringLiteral("lstPColumns"));
  // At most one row can be selected, which lets cmdDone_Click take the front of the selection as
  // the whole answer.
  lstPColumns->setSelectionMode(QAbstractItemView::SingleSelection);
  (new QVBoxLayout(item))->addWidget(lstPColumns);
  QGroupBox* criteria = MakeCriteria(QStringLiteral("Process items that meet this criteria"));

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  optTop = new QRadioButton(QStringLiteral("Top"), options);
  optTop->setObjectName(QStringLiteral("optOrderBy1"));
  optBottom = new QRadioButton(QStringLiteral("Bottom"), options);
  optBottom->setObjectName(QStringLiteral("optOrderBy0"));
  optTop->setChecked(true);
  txtTop10 = MakeFormLineEdit(options, "txtTop10", QStringLiteral("10"));
  auto* optionsLayout = new QGridLayout(options);
  optionsLayout->addWidget(optTop, 0, 0);
  optionsLayout->addWidget(optBottom, 0, 1);
  optionsLayout->addWidget(new QLabel(QStringLiteral("# of Items:"), options), 1, 0);
  optionsLayout->addWidget(txtTop10, 1, 1);
  optionsLayout->addWidget(chk2XLS, 2, 0, 1, 2);
  optionsLayout->addWidget(chk2TBL, 3, 0, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(keys);
  left->addWidget(item, 1);
  left->addWidget(criteria);
  left->addWidget(options);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(MakeButtons(QStringLiteral("Perform analysis")));
}

void frmTopN::Fill() {
  lstPColumns->clear();
  // A column without field information is left out, so list rows can fall behind table indexes;
  // cmdDone_Click therefore goes by the row's text.
  for (int i = 0; i < table_->ColumnsCount(); ++i)
    if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i))) lstPColumns->addItem(col->name);
}

void frmTopN::UpdateStatus(const QString& m1, const QString& m2) { SetStatus(m1, m2); }

void frmTopN::cmdDone_Click() {
  if (!table_ || !SaveOutputOptions(this)) return;
  const QList<QListWidgetItem*> picked = lstPColumns->selectedItems();
  // Fill selects nothing itself, so this is the normal case until the user picks a row.
  if (picked.isEmpty()) {
    ShowMessage(GetMessageText(812, QStringLiteral("You must select a column to total")));
    return;
  }
  const QString column = picked.front()->text();
  const std::optional<double> typed = ReadCountBox(txtTop10, QStringLiteral("# of Items"));
  // An empty result means the box gave no usable count; this method adds no message of its own.
  if (!typed) return;
  const double n = *typed;
  // n stays a double and is not rounded here: 0 and 0.5 are refused, 1 passes, and the value goes
  // on unchanged to both the command and the script.
  if (n < 1) {
    ShowMessage(GetMessageText(813, QStringLiteral("The # of items must be > 0")));
    return;
  }
  const QString table = table_->TableName;
  const QString criteria = txtCriteria->text();
  // Read once, so the command and the recorded script lines work from the same values.
  const bool bTop = optTop->isChecked(), bXLS = chk2XLS->isChecked(), bTable = chk2TBL->isChecked();
  // There is no check for empty keys, unlike in the group summary: without keys the whole table is
  // one group.
  RunHidden([&] {
    if (!TopBottomItemsCommand(table, column, KeyList(), n, bTop, criteria, bXLS, bTable, conn_)) return false;
    // Comes after the command's success test, so a failed run is not recorded.
    if (bMacroRecording)
      RecordScriptLines(TopBottomScriptLines(table, column, Keys(true), n, bTop, criteria, bXLS, bTable));
    return true;
  });
}

}  // namespace tl
