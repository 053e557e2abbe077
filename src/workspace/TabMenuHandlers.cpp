// Menu commands of the open tabs.
#include <QTabBar>

#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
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
  // The document tab menu: Close closes the current tab as the tab's own close does; the
  // document commands are not part of this version.
  RegisterMenuHandler(QStringLiteral("mnuTabDocPopupClose"), [](frmMain& window, int) {
    if (WorkspaceWindow* workspace = WorkspaceOf(&window)) workspace->CloseTabAt(workspace->TabStrip1->currentIndex());
  });
  for (const char* item : {"mnuTabDocPopupPrint", "mnuTabDocPopupNewWindow", "mnuTabDocPopupAttach", "mnuTabDocPopupDetach"}) {
    const QString name = QString::fromLatin1(item);
    RegisterMenuHandler(name, [name](frmMain& window, int) { window.CommandNotAvailable(MenuItemCaption(name), name); });
  }
}

}  // namespace tl
