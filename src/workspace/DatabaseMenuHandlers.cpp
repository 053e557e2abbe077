// The Click handlers of the database lifecycle and of the explorer's table list: Open, Close and
// New Database, the sample database, closing table tabs, the View commands, Refresh Table List,
// and the table list's right-click menu, whose items run the main-window commands they name.

#include <QTreeWidget>

#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/DatabaseFileCommands.h"
#include "workspace/explorer/ExplorerTableCommands.h"

namespace tl {

namespace {

// A right-click item runs the command of the menu it repeats; a command this build does not
// have says so.
MenuHandler Forward(const char* item) {
  const QString target = QString::fromLatin1(item);
  return [target](frmMain& window, int) {
    if (!RunMenuHandler(window, target, 0)) window.CommandNotAvailable(MenuItemCaption(target), target);
  };
}

// A handler that runs member of the window's workspace; a window without one does nothing.
MenuHandler OnWorkspace(void (WorkspaceWindow::*member)()) {
  return [member](frmMain& window, int) {
    if (WorkspaceWindow* workspace = WorkspaceOf(&window)) (workspace->*member)();
  };
}

}  // namespace

void RegisterDatabaseMenuHandlers() {
  RegisterMenuHandler(QStringLiteral("mnuFileOpen"), OnWorkspace(&WorkspaceWindow::mnuFileOpen_Click));
  RegisterMenuHandler(QStringLiteral("mnuFileCloseDatabase"), OnWorkspace(&WorkspaceWindow::mnuFileCloseDatabase_Click));
  RegisterMenuHandler(QStringLiteral("mnuFileNewDB"), OnWorkspace(&WorkspaceWindow::mnuFileNewDB_Click));
  RegisterMenuHandler(QStringLiteral("mnuFileOpenSample"), OnWorkspace(&WorkspaceWindow::mnuFileOpenSample_Click));
  RegisterMenuHandler(QStringLiteral("mnuEditCloseTable"), OnWorkspace(&WorkspaceWindow::mnuEditCloseTable_Click));
  RegisterMenuHandler(QStringLiteral("mnuEditCloseTableAll"), OnWorkspace(&WorkspaceWindow::mnuEditCloseTableAll_Click));
  RegisterMenuHandler(QStringLiteral("mnuViewTables"), OnWorkspace(&WorkspaceWindow::mnuViewTables_Click));
  RegisterMenuHandler(QStringLiteral("mnuViewViews"), OnWorkspace(&WorkspaceWindow::mnuViewViews_Click));
  RegisterMenuHandler(QStringLiteral("mnuViewProcs"), OnWorkspace(&WorkspaceWindow::mnuViewProcs_Click));
  RegisterMenuHandler(QStringLiteral("mnuTabRefresh"), OnWorkspace(&WorkspaceWindow::mnuTabRefresh_Click));
  // Open Selected Table(s): every selected item of the table list in a tab of its own.
  RegisterMenuHandler(QStringLiteral("mnuEditOpenTable"), [](frmMain& w, int) {
    const int n = SelectedItemCount(w.ListView1);
    for (int i = 1; i <= n; ++i) {
      const QModelIndex item = NthSelectedItem(w.ListView1, i);
      if (item.isValid()) w.ShowTable(item.data(Qt::DisplayRole).toString(), QString(), false, QString());
    }
  });

  // Save As and Compact (database/DatabaseFileCommands.cpp).
  RegisterDatabaseFileCommands();
  // The table list's commands on its selected tables (explorer/ExplorerTableCommands.cpp).
  RegisterExplorerTableCommands();
  // The folder tree's commands (explorer/frmMainFolderTree.cpp).
  RegisterMenuHandler(QStringLiteral("mnuFolderNew"), OnWorkspace(&WorkspaceWindow::mnuFolderNew_Click));
  RegisterMenuHandler(QStringLiteral("mnuFolderRename"), OnWorkspace(&WorkspaceWindow::mnuFolderRename_Click));
  RegisterMenuHandler(QStringLiteral("mnuFolderRemove"), OnWorkspace(&WorkspaceWindow::mnuFolderRemove_Click));
  RegisterMenuHandler(QStringLiteral("mnuFolderMove"), OnWorkspace(&WorkspaceWindow::mnuFolderMove_Click));
  RegisterMenuHandler(QStringLiteral("mnuFolderCopy"), OnWorkspace(&WorkspaceWindow::mnuFolderCopy_Click));
  RegisterMenuHandler(QStringLiteral("mnuFolderShow"), OnWorkspace(&WorkspaceWindow::mnuFolderShow_Click));

  RegisterMenuHandler(QStringLiteral("mnuTableContextOpen"), Forward("mnuEditOpenTable"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextNewWindow"), Forward("mnuEditNewWindow"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextClose"), Forward("mnuEditCloseTable"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextCloseAll"), Forward("mnuEditCloseTableAll"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextRename"), Forward("mnuEditRename"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextDelete"), Forward("mnuEditDelete"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextDuplicate"), Forward("mnuEditDuplicateTables"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextProperties"), Forward("mnuTabProperties"));
  RegisterMenuHandler(QStringLiteral("mnuTableContextRefresh"), Forward("mnuTabRefresh"));
}

}  // namespace tl
