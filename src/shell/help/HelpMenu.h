#pragma once
// The Help menu's commands (frmMain::mnuHelpHelp_Click ... mnuHelpAbout_Click) and what they
// open, as plain functions a test can check without a window.

#include <QString>

namespace tl {

// The menu-handler name (MenuCommands.h) under which the update check registers the start of a
// check: the update window made, titled, shown and owned by the window, the update-information
// page fetched and looked at. The Online Updates command runs it after its administrator check;
// while nothing is registered the command says in the status bar that it is not available.
inline constexpr char kStartUpdateCheckHandler[] = "StartUpdateCheck";

// The getting-started guide of a language: "GettingStarted" + lPrefix + ".doc" in the program
// folder (lPrefix empty for English).
QString GettingStartedGuidePath(const QString& lPrefix);
// The current language's prefix: empty while there is no language object.
QString CurrentLanguagePrefix();
// The welcome page: DataSubFolder + SplashPage + ".html" in the program folder.
QString WelcomePagePath();
// The product web page: the program variable produrl expanded; "%produrl%" unchanged when it is
// not defined.
QString ProductWebAddress();

}  // namespace tl
