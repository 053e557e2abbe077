/*
 * Starts the update check, from the menu or at start-up, and holds the replaceable hooks for
 * launching the updater and ending the program. RunAutoUpdateCheck tests rights and due date, then
 * reaches StartUpdateCheck directly or through a registered menu command. StartUpdateCheck opens
 * the update window, starts the page transfer and returns; the window's CheckForUpdates continues
 * from the transfer's callback. The hooks live in one static object, and bAutoUpdateBusy marks a
 * start-up check still under way.
 */
#include "shell/update/AutoUpdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <utility>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/startup/Startup.h"
#include "shell/update/UpdatePage.h"
#include "shell/update/frmAutoUpdater.h"

namespace tl {

namespace {

// Fills each empty member, so code that calls a hook need not test it first. A timeout of 0 or
// less becomes 45000.
UpdaterHooks WithDefaults(UpdaterHooks hooks) {
  if (!hooks.launch) {
    hooks.launch = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
  }
  if (!hooks.exitProgram) hooks.exitProgram = [] { ProgramExit(); };
  if (hooks.transferTimeoutMs <= 0) hooks.transferTimeoutMs = 45000;
  return hooks;
}

}  // namespace

UpdaterHooks& CurrentUpdaterHooks() {
  static UpdaterHooks hooks = WithDefaults(UpdaterHooks{});
  return hooks;
}

UpdaterHooks SetUpdaterHooks(UpdaterHooks hooks) {
  // The previous set is returned whole, so passing it back in restores it.
  return std::exchange(CurrentUpdaterHooks(), WithDefaults(std::move(hooks)));
}

void StartUpdateCheck(frmMain* window) {
  if (frmAutoUpdater* running = LoadedAutoUpdater()) {
    running->show();
    running->raise();
    running->activateWindow();
    return;
  }
  auto* form = new frmAutoUpdater();
  PositionForm(form, 0, nullptr);
  form->RequestType = 2;
  form->setWindowTitle(GetMessageText(503, QStringLiteral("Checking For ")) + AppTitle +
                       GetMessageText(1169, QStringLiteral(" Updates")));
  form->show();
  if (window) SetWindowOwner(form, window, true);

  const QString page = JoinPath(TempFolder, QStringLiteral("xltempfile.$$$"));
  // The page file has a fixed name, so a copy left by an earlier check must go before the
  // transfer, or it could be read as this check's page.
  QFile::remove(page);
  const QString address = oResourceVariables ? oResourceVariables->SubstituteVariables(QStringLiteral("%updateurl%"))
                                             : QStringLiteral("%updateurl%");
  // The user can close the window during the transfer; the pointer is then null and the callback
  // does nothing.
  QPointer<frmAutoUpdater> guard(form);
  form->GetFile(address, page, true, [guard] {
    if (guard) guard->CheckForUpdates();
  });
}

void RunAutoUpdateCheck(frmMain* window) {
  if (!window || !IsAdministrator()) return;
  const double days = ReadSetting(QStringLiteral("Settings"), QStringLiteral("AutoUpdate"), 0, true).ToDouble();
  const int32_t last = ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastAutoUpdate"), 0, true).ToLong();
  if (AutoUpdateDue(days, last, TodayDayNumber())) {
    // Set before processEvents and the command, so whatever runs from them already sees the check
    // as busy.
    bAutoUpdateBusy = true;
    WriteTraceLog(QStringLiteral("frmMain: AutoUpdate Check"));
    window->show();
    QCoreApplication::processEvents();
    EnsureMenuHandlersRegistered();
    if (HasMenuHandler(QStringLiteral("mnuHelpUpdates")))
      RunMenuHandler(*window, QStringLiteral("mnuHelpUpdates"));
    else
      StartUpdateCheck(window);
    // Start-up does not wait: the check finishes from the event loop and its window clears the
    // flag. A command that made no window leaves nothing to wait for.
    if (!LoadedAutoUpdater()) bAutoUpdateBusy = false;
  }
  UpdateUpdateExe();
}

void InstallAutoUpdateCheck() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetAutoUpdateCheck([](frmMain* window) { RunAutoUpdateCheck(window); });
}

}  // namespace tl
