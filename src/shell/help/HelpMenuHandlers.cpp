// The Help menu: contents of the help file, the getting-started guide, the welcome page, the
// product web page, the online update check and the About box.

#include <QPointer>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/help/HelpMenu.h"
#include "shell/help/modHelp.h"
#include "shell/language/clsLanguage.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/windows/frmAbout.h"

namespace tl {

QString CurrentLanguagePrefix() { return oLanguage ? oLanguage->lPrefix : QString(); }

// The prefix goes between the name and the extension with no separator, so a prefix "xx" gives
// "GettingStartedxx.doc". Nothing here checks that the file exists.
QString GettingStartedGuidePath(const QString& lPrefix) {
  return JoinPath(ProgramFolder, QStringLiteral("GettingStarted") + lPrefix + QStringLiteral(".doc"));
}

QString WelcomePagePath() { return JoinPath(ProgramFolder, DataSubFolder + SplashPage + QStringLiteral(".html")); }

// The result can still hold the literal "%produrl%", for instance while there is no
// oResourceVariables object, so a caller can't take it for a valid address.
QString ProductWebAddress() {
  const QString text = QStringLiteral("%produrl%");
  return oResourceVariables ? oResourceVariables->SubstituteVariables(text) : text;
}

void frmMain::mnuHelpHelp_Click() {
  SetCurrentHelpPage(Variant(QStringLiteral("help.html")));
  ShowHelpContents();
}

void frmMain::mnuHelpStart_Click() {
  SetCurrentHelpPage(Variant(QStringLiteral("opengettingstartedguide.html")));
  ShowTable(GettingStartedGuidePath(CurrentLanguagePrefix()), QStringLiteral("Getting Started"), true, QString());
}

void frmMain::mnuHelpWelcome_Click() {
  ShowTable(WelcomePagePath(), QStringLiteral("Welcome"), false, QString());
}

void frmMain::mnuHelpWeb_Click() {
  SetCurrentHelpPage(Variant(QStringLiteral("ontheweb.html")));
  ShowTable(ProductWebAddress(), QStringLiteral("On The Web"), false, QString());
}

// Runs from the menu and also straight from mnuHelpAbout_Click. Both paths that start no check
// clear bAutoUpdateBusy; once a registered handler has run, the flag is left as that handler set
// it.
void frmMain::mnuHelpUpdates_Click() {
  SetCurrentHelpPage(Variant(QStringLiteral("onlineupdates.html")));
  if (!IsAdministrator()) {
    ShowMessage(GetMessageText(1168, QStringLiteral("You need local administrative privileges to do an update")),
                vbCritical);
    // No update window is made, so none would release a start-up waiting for one.
    bAutoUpdateBusy = false;
    return;
  }
  if (!RunMenuHandler(*this, QString::fromLatin1(kStartUpdateCheckHandler))) {
    bAutoUpdateBusy = false;
    CommandNotAvailable(MenuItemCaption(QStringLiteral("mnuHelpUpdates")), QStringLiteral("mnuHelpUpdates"));
  }
}

void frmMain::mnuHelpAbout_Click() {
  SetCurrentHelpPage(Variant(QStringLiteral("about.html")));
  // Cleared before the box is shown, so that a true left from an earlier showing can't start an
  // update check below.
  bAboutUpdates = false;
  RegisterAboutForm();
  // The window may be destroyed while ShowFormByName runs. The QPointer then turns null, and the
  // return below keeps the rest of the method from using a deleted object.
  const QPointer<frmMain> self(this);
  ShowFormByName(QStringLiteral("frmAbout"));
  if (!self) return;
  EnableMenuItems();
  // The update command starts only after ShowFormByName has returned, and it goes through the same
  // administrator check as the menu item.
  if (bAboutUpdates) mnuHelpUpdates_Click();
}

// The lambdas capture nothing and get the window at each call, so one registration serves any main
// window. Their int argument is ignored.
void RegisterHelpMenuHandlers() {
  RegisterAboutForm();
  RegisterMenuHandler(QStringLiteral("mnuHelpHelp"), [](frmMain& w, int) { w.mnuHelpHelp_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuHelpStart"), [](frmMain& w, int) { w.mnuHelpStart_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuHelpWelcome"), [](frmMain& w, int) { w.mnuHelpWelcome_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuHelpWeb"), [](frmMain& w, int) { w.mnuHelpWeb_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuHelpUpdates"), [](frmMain& w, int) { w.mnuHelpUpdates_Click(); });
  RegisterMenuHandler(QStringLiteral("mnuHelpAbout"), [](frmMain& w, int) { w.mnuHelpAbout_Click(); });
}

}  // namespace tl
