/*
 * Appends one block of statistics for the current cell's column to the quick statistics window.
 * QuickStats takes the column from the tab's grid, has either the table or the selected rows
 * evaluated into a QuickStatsBlock, and turns to the window after that succeeded, so a failure
 * leaves it untouched. InstallDigitalAnalysis enters the command and the forms in the program's
 * registries.
 */
#include "analysis/digital/ui/QuickStatsCommand.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/QuickStats.h"
#include "analysis/digital/ui/frmBenford.h"
#include "analysis/digital/ui/frmQuickStats.h"
#include "analysis/digital/ui/frmStats.h"
#include "data/table/clsADOTable.h"
#include "shared/ui/FlexGrid.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QAbstractItemModel>

namespace tl {

bool QuickStats(frmMain& window) {
  WorkspaceWindow* workspace = WorkspaceOf(&window);
  clsBrowseTable* tab = workspace ? workspace->CurrentBrowserTable() : nullptr;
  if (!tab || !tab->Table1 || !tab->Grid || tab->nRows == -1) return false;
  FlexGrid* grid = tab->Grid;
  // The place in the grid and the table's column number may differ: the heading is read by place,
  // the kind letter, field and cell values by column.
  const int place = tab->Col();
  const int column = grid->LogicalColumn(place);
  if (column < 0) return false;
  const QString letter = tab->Table1->ColumnType(Variant(column));
  const QString heading = grid->TextMatrix(0, place);
  const std::optional<ado::FieldInfo> field = tab->Table1->Columns(Variant(column));
  const QString name = field ? field->name : heading;

  QuickStatsBlock block;
  if (tab->AllRowsSelected()) {
    // The whole table, also the rows the tab's row limit keeps out of the grid.
    if (!QuickStatsOfTable(tab->Table1->oConn, tab->Table1->TableName, name, letter, block)) return false;
  } else {
    const long long first = tab->FirstSelectedRow();
    // Grid row 0 holds the headings, so with 11 grid rows the data rows are 1 to 10 and a
    // selection reaching further is cut to 10.
    const long long last = std::min<long long>(tab->LastSelectedRow(), grid->Rows() - 1);
    QAbstractItemModel* model = grid->model();
    // The cells' values, not their display texts: "1,234.50" is the number 1234.5.
    auto cell = [model, column](long long row) {
      // The model has no heading row: grid row 1 is model row 0.
      const QVariant v = model->data(model->index(static_cast<int>(row - 1), column), kGridValueRole);
      if (v.canConvert<Variant>()) return v.value<Variant>();
      return Variant(model->data(model->index(static_cast<int>(row - 1), column)).toString());
    };
    if (!QuickStatsOfRows(tab->Table1->TableName, name, letter, first, last, cell, block)) return false;
  }
  block.column = heading;
  frmQuickStats* shown = QuickStatsWindow();
  shown->AddBlock(block);
  shown->show();
  shown->raise();
  return true;
}

void InstallDigitalAnalysis() {
  RegisterStatsForm();
  RegisterBenfordForm();
  RegisterMenuHandler(QStringLiteral("QuickStats"), [](frmMain& window, int) { QuickStats(window); });
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  // A keepTable hook that is already set stays, and the other hooks are written back as they were
  // read.
  if (!hooks.keepTable) hooks.keepTable = [](const QString& table) { ResultTableName = table; };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
