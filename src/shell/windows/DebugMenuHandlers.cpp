// The main window's commands of SQL debug mode, the test-set menu and the update check.
#include <QAction>

#include "data/access/SqlHistory.h"
#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/update/AutoUpdate.h"
#include "shell/windows/frmSQLDebug.h"

namespace tl {

void frmMain::mnuToolsDebug_Click() {
  bSQLDebugMode = !bSQLDebugMode;
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("SQLDebugMode"), Variant(bSQLDebugMode ? 1 : 0));
  QAction* item = MenuItem(QStringLiteral("mnuToolsDebug"));
  item->setCheckable(true);
  item->setChecked(bSQLDebugMode);
  // The bars' copy of the command follows the command state.
  EnableMenuItems();
  // On and off alike, the debugger shows what ran recently.
  ShowSqlDebugger(SQLHistoryText(), QStringLiteral("SQL Debugger"), false);
}

void frmMain::StartUpdateCheck() { tl::StartUpdateCheck(this); }

void RegisterDebugMenuHandlers() {
  RegisterMenuHandler(QStringLiteral("mnuToolsDebug"), [](frmMain& window, int) { window.mnuToolsDebug_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuAnalysisTS"),
                      [](frmMain& window, int index) { window.mnuAnalysisTS_Click(index); });
  // The start of a check, which the Help menu's Online Updates command runs after its own tests.
  RegisterMenuHandler(QStringLiteral("StartUpdateCheck"), [](frmMain& window, int) { window.StartUpdateCheck(); });
}

}  // namespace tl
