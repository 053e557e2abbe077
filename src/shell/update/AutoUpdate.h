#pragma once
// The automatic update check: the server's update-information page is fetched from the address
// of the program variable updateurl, an update block on it is offered in the update window
// (frmAutoUpdater.h), and a free update is downloaded, checked and handed over to the updater
// program, after which the program ends.
//
// Nothing here waits on the network: a check started at start-up runs on from the event loop
// while the user already works, and bAutoUpdateBusy stays set until its window has finished
// (which also keeps that check silent when there is nothing to offer).
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <functional>

namespace tl {

class frmMain;

// Set by the About box (Ctrl + click on its Updates button; defined with the About box): Download
// then starts the updater on the cabinet already in the program folder instead of downloading it.
extern bool bForceUpdateOffer;

// What the update check does outside its own window; tests replace these.
struct UpdaterHooks {
  // Starts the updater with its arguments, detached; false when it could not be started.
  std::function<bool(const QString& program, const QStringList& arguments)> launch;
  // Ends the program after the updater has been started (ProgramExit).
  std::function<void()> exitProgram;
  // Give up a transfer after this long without data, in milliseconds.
  int transferTimeoutMs = 45000;
};

// The hooks in use (the defaults until replaced).
UpdaterHooks& CurrentUpdaterHooks();
// Installs hooks (empty members take the defaults) and returns the previous ones.
UpdaterHooks SetUpdaterHooks(UpdaterHooks hooks);

// Starts a check from the Help menu or from start-up (after the administrator test): the update
// window is made, titled, shown and owned by window, and the page transfer begins. Returns at
// once. A check already running only has its window brought to the front.
void StartUpdateCheck(frmMain* window);

// The start-up check of the main window: for an administrator, when the setting "AutoUpdate"
// (days) says a check is due since "LastAutoUpdate", sets bAutoUpdateBusy and runs the Online
// Updates command (the "mnuHelpUpdates" handler when one is registered, else StartUpdateCheck);
// then puts a new updater left by an earlier update in place (UpdateUpdateExe). Never waits for
// the check.
void RunAutoUpdateCheck(frmMain* window);

// Makes RunAutoUpdateCheck the body of frmMain::AutoUpdateCheck unless a body is installed
// already (a test's).
void InstallAutoUpdateCheck();

}  // namespace tl
