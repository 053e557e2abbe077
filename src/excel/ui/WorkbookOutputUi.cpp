#include "excel/ui/WorkbookOutputUi.h"

#include "excel/WorksheetOutput.h"
#include "excel/clsExcel.h"
#include "shared/ui/frmArchive.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QTableView>

namespace tl {

void CopyGridToExcel(QAbstractItemView* grid, const QString& displayName, const QString& sheetName,
                     const QString& comment, bool bAppend) {
  QAbstractItemModel* m = grid ? grid->model() : nullptr;
  if (!m) return;
  // Grid row 0 is the header row; the model's rows follow it.
  const int rows = m->rowCount() + 1;
  const int cols = m->columnCount();
  CopyGridToExcel(rows, cols,
                  [m](int r, int c) {
                    if (r == 0) return m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    return m->data(m->index(r - 1, c), Qt::DisplayRole).toString();
                  },
                  displayName, sheetName, comment, bAppend);
}

void ConvertCurrentTableToWorksheet(frmMain& window) {
  // The command is enabled only while a table tab is current; its key is the table's name.
  clsBrowseTable* tab = window.SelectedBrowserTable();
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

}  // namespace tl
