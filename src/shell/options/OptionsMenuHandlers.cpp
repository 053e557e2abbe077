#include <QPointer>

#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/OptionsWindowLinks.h"
#include "shell/options/frmOptions.h"

namespace tl {

void RunOptionsCommand(frmMain& window) {
  QPointer<frmMain> owner(&window);
  // On the heap: the dialog is a child of the window, which deletes it if the window goes first.
  QPointer<frmOptions> dialog = new frmOptions(&window);
  dialog->Form_Load();
  dialog->exec();
  delete dialog.data();
  // The dialog may have reopened or closed the database, and a window may have gone meanwhile.
  if (owner) {
    RefreshWindowAttachments(owner);
    owner->Form_ResizeEX();
    if (owner->bDBOpen) ReloadWindowTableList(owner);
  }
  EnableMenuItemsOnAllMainWindows();
}

void RegisterOptionsMenuHandlers() {
  RegisterMenuHandler(QStringLiteral("mnuToolsOptions"), [](frmMain& window, int) { RunOptionsCommand(window); });
}

}  // namespace tl
