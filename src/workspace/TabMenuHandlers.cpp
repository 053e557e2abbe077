// Menu commands of the open tabs.
#include <QTabBar>

#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/DocumentTabCommands.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsTableView.h"

namespace tl {

void RegisterTabMenuHandlers() {
  // Reset Columns: the current table tab forgets its saved layout and reloads with the default one.
  RegisterMenuHandler(QStringLiteral("mnuColsReset"), [](frmMain& window, int) {
    WorkspaceWindow* workspace = WorkspaceOf(&window);
    clsBrowseTable* tab = workspace ? workspace->SelectedBrowserTable() : nullptr;
    if (!tab || tab->browserType != QLatin1String("tbl") || !tab->Table1) return;
    clsTableView view;
    view.Init(tab->Table1->oConn);
    view.Remove(tab->Table1->TableName);
    tab->Refresh(false);
  });
  // The document tab menu.
  RegisterDocumentTabMenuHandlers();
}

}  // namespace tl
