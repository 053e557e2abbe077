#include "excel/ui/WorkbookOutputUi.h"

#include "excel/WorksheetOutput.h"
#include "excel/clsExcel.h"
#include "shared/ui/frmArchive.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>

#include <optional>

namespace tl {

void CopyGridToExcel(const QTableView* grid, const QString& displayName, const QString& sheetName,
                     const QString& comment, bool bAppend) {
  const QAbstractItemModel* m = grid ? grid->model() : nullptr;
  if (!m) return;
  // The grid's first row is its heading row when it shows one; the model's rows follow it. An
  // append leaves the first row out (the sheet has its headings already): a grid without
  // headings (the quick statistics, whose first row is a block's heading) then gets an empty
  // first row to leave out, so none of its own rows is lost.
  // The workbook the copy goes to: the active one of the running spreadsheet application.
  const std::shared_ptr<clsExcel>& ex = ExcelObject();
  const std::shared_ptr<XLApplication> app = ex && ex->xlApp && ex->xlApp->alive ? ex->xlApp : XLApplication::Running();
  const std::shared_ptr<XLWorkbook> book = app ? app->ActiveWorkbook() : nullptr;
  const bool appendsBelowASheet = bAppend && book && book->Sheet(sheetName);
  const int headingRows = !grid->horizontalHeader()->isHidden() || appendsBelowASheet ? 1 : 0;
  const bool blankHeadings = grid->horizontalHeader()->isHidden();
  CopyGridToExcel(m->rowCount() + headingRows, m->columnCount(),
                  [m, headingRows, blankHeadings](int r, int c) {
                    if (r < headingRows)
                      return blankHeadings ? QString() : m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    return m->data(m->index(r - headingRows, c), Qt::DisplayRole).toString();
                  },
                  displayName, sheetName, comment, bAppend);
}

void ConvertCurrentTableToWorksheet(frmMain& window) {
  // The command is enabled only while a table tab is current; the tab's key is the table's name.
  auto* workspace = qobject_cast<WorkspaceWindow*>(&window);
  clsBrowseTable* tab = workspace ? workspace->SelectedBrowserTable() : nullptr;
  if (!tab) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  ConvertTableToWorksheet(window.oConn, tab->key,
                          [&window](const QString& text) { window.UpdateStatus(text, std::nullopt, -1, true); });
  QGuiApplication::restoreOverrideCursor();
}

void InstallWorkbookOutput() {
  if (!ExcelObject()) ExcelObject() = std::make_shared<clsExcel>();
  oExcel = ExcelObject();
  RegisterMenuHandler(QStringLiteral("mnuEditTab2Worksheet"),
                      [](frmMain& window, int) { ConvertCurrentTableToWorksheet(window); });
  ArchiveDialogHooks hooks = SetArchiveDialogHooks({});
  hooks.copyGridToExcel = [](QTableView* grid, const QString& displayName, const QString& sheetName,
                             const QString& comment, bool append) {
    CopyGridToExcel(grid, displayName, sheetName, comment, append);
  };
  SetArchiveDialogHooks(hooks);
}

void ShowUnshownWorkbooks() {
  if (ExcelObject()) ExcelObject()->ShowInvisible();
}

}  // namespace tl
