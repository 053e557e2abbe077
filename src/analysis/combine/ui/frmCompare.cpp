/*
 * Adapts the shared two-table dialog to comparing group totals and starts the comparison. On
 * Finished it stores the output options, moves the choices into both tables, lets clsJoinKeys
 * check the pairing and only then runs.
 */
#include "analysis/combine/ui/frmCompare.h"

#include "analysis/combine/CombineCommands.h"
#include "analysis/combine/clsJoinKeys.h"
#include "analysis/combine/ui/CombineForms.h"
#include "data/table/clsADOTable.h"
#include "shared/Log.h"
#include "shared/ui/Pickers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

// The final true limits the check-lists to number columns, since the ticked columns are totalled.
frmCompare::frmCompare()
    : frmCombine(QStringLiteral("Compare Sheets"), QStringLiteral("Tables To Compare"),
                 QStringLiteral("Compare Rows Based On These Groups"), QStringLiteral("Table1 Totals"),
                 QStringLiteral("Table2 Totals"), true) {
  lstPColumns->setToolTip(QStringLiteral("Select columns to total from table 1"));
  lstSColumns->setToolTip(QStringLiteral("Select columns to total from table 2"));
  cmdDone->setToolTip(QStringLiteral("Perform comparison"));
  auto* box = new QGroupBox(QStringLiteral("Options"), this);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(chk2XLS);
  layout->addWidget(chk2TBL);
  optionsLayout->addWidget(box);
}

void frmCompare::cmdDone_Click() {
  if (!tables_[0] || !tables_[1]) return;
  if (!SaveOutputOptions(this)) return;
  // Keys and columns must be in both tables before join.Init examines them. Unlike frmMerge, no
  // ticked column is demanded here.
  for (int i = 0; i < 2; ++i) {
    TakeColumns(i);
    TakeKeys(i);
  }
  clsADOTable& t1 = *tables_[0];
  clsADOTable& t2 = *tables_[1];
  clsJoinKeys join;
  if (!join.Init(&t1, &t2)) {
    ShowMessage(join.errMessage, vbCritical);
    return;
  }
  const bool bXLS = chk2XLS->isChecked();
  const bool bTable = chk2TBL->isChecked();
  // Capturing locals by reference works because RunAndClose calls both functions before it
  // returns.
  RunAndClose([&] { return RunCompare(join, t1, t2, bXLS, bTable); },
              [&] {
                return CompareScriptLines(t1.TableName, KeyNameList(t1), clsJoinKeys::SelectedColumns(t1), t2.TableName,
                                          KeyNameList(t2), clsJoinKeys::SelectedColumns(t2), bXLS, bTable);
              });
}

// The registered name is what callers use to open the dialog; each call creates a new one.
void RegisterCompareForm() {
  RegisterFormFactory(QStringLiteral("frmCompare"), [] { return std::make_unique<frmCompare>(); });
}

}  // namespace tl
