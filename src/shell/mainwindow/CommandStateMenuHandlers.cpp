#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

// The popups whose opening sets their items' state, and the menu-item arrays' elements: the window list, the recent databases and the recent
// documents. The grid-lines and font commands have no menu item; the dispatcher calls
// ShowGridLines and ShowFont itself.
void RegisterCommandStateMenuHandlers() {
  // A popup that opens (the Edit menu, the document tab's menu) is no command: its items take
  // their state from the window as it is now, and nothing is said.
  for (const char* popup : {"mnuEdit", "mnuTabDocPopup"})
    RegisterMenuHandler(QString::fromLatin1(popup), [](frmMain& w, int) { w.EnableMenuItems(); });
  RegisterMenuHandler(QStringLiteral("mnuWinWindows"), [](frmMain& w, int index) { w.mnuWinWindows_Click(index); });
  RegisterMenuHandler(QStringLiteral("mnuFileRecent"), [](frmMain& w, int index) { w.mnuFileRecent_Click(index); });
  RegisterMenuHandler(QStringLiteral("mnuFileDocRecent"),
                      [](frmMain& w, int index) { w.mnuFileDocRecent_Click(index); });
}

}  // namespace tl
