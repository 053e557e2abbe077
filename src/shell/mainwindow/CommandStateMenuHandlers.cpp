#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

// The menu-item arrays' elements: the window list, the recent databases and the recent
// documents. The grid-lines and font commands have no menu item; the dispatcher calls
// ShowGridLines and ShowFont itself.
void RegisterCommandStateMenuHandlers() {
  RegisterMenuHandler(QStringLiteral("mnuWinWindows"), [](frmMain& w, int index) { w.mnuWinWindows_Click(index); });
  RegisterMenuHandler(QStringLiteral("mnuFileRecent"), [](frmMain& w, int index) { w.mnuFileRecent_Click(index); });
  RegisterMenuHandler(QStringLiteral("mnuFileDocRecent"),
                      [](frmMain& w, int index) { w.mnuFileDocRecent_Click(index); });
}

}  // namespace tl
