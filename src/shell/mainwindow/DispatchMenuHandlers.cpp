// The Click handlers that the window itself carries: Exit, the sample database, and the items of
// the grid context menu. The areas that own a command register its handler themselves; a later
// registration of the same name replaces these.

#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

void RegisterDispatchMenuHandlers() {
  RegisterMenuHandler(QStringLiteral("mnuFileClose"), [](frmMain& window, int) { window.mnuFileClose_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuFileOpenSample"),
                      [](frmMain& window, int) { window.mnuFileOpenSample_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuGridPopup"),
                      [](frmMain& window, int index) { window.mnuGridPopup_Click(static_cast<int16_t>(index)); });
}

}  // namespace tl
