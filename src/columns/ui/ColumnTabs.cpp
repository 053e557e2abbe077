/*
 * Finds a table's open tab through its main window's workspace, and lets the tab go or refreshes
 * it around a change.
 */
#include "columns/ui/ColumnTabs.h"

#include "shell/mainwindow/frmMain.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "workspace/tabs/clsTableView.h"

namespace tl {

clsBrowseTable* TableTab(QWidget* owner, const QString& table) {
  frmMain* main = owner ? qobject_cast<frmMain*>(owner) : RootMainForm();
  // An owner that is not a frmMain gives null here, not the first main window.
  WorkspaceWindow* w = WorkspaceOf(main);
  if (!w || !w->BrowserTables) return nullptr;
  if (clsBrowseTable* tab = w->BrowserTables->GetBrowserByKey(table)) return tab;
  return w->BrowserTables->GetBrowserByTableName(table);
}

void ReleaseTableTab(QWidget* owner, const QString& table) {
  clsBrowseTable* tab = TableTab(owner, table);
  if (!tab) return;
  // The layout is read from the grid, so it must be saved before Detach lets the rows go.
  if (tab->Grid && tab->Grid->IsBound() && tab->Table1) {
    clsTableView view;
    view.Init(tab->Table1->oConn);
    view.Grid = tab->Grid;
    view.SaveView(tab->Table1->TableName);
  }
  tab->Detach();
}

void ReloadTableTab(QWidget* owner, const QString& table) {
  if (clsBrowseTable* tab = TableTab(owner, table)) tab->Refresh(false);
}

}  // namespace tl
