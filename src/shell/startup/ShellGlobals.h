#pragma once
// Process-wide values of the application shell that start-up sets and the shell's windows read,
// and the process-wide objects start-up creates, in their order of creation.
//
// The shared utilities keep the values every subsystem reads (shared/AppGlobals.h: AppTitle,
// ProgramFolder, TempFolder, the log switches ...); the language and program-variable objects and
// the version live with their classes (shell/language); the recent-item lists with clsMRU
// (shell/options); the root main window in oMainForm (shared/ui/WindowPlacement.h).
//
// User-interface thread only.

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace tl {

class frmStatus;

// Objects of subsystems that arrive later. Start-up and the root main window create them at
// their place in the order once their classes exist; until then they stay null and every use
// is skipped.
class clsDocumentTypes;
class HTMLHelp;
class clsExcel;
class clsUIThemes;
class clsTallomirO;

// ---- Values set by start-up ----

// "Tallomir For Ruvari/SQL Edition"; AppTitle is made a copy of it.
extern QString ProductTitle;
// Major, minor and revision joined by ".".
extern QString VersionText;
// A run inside the development environment, where failures are not skipped. Always false here:
// the program has no such mode.
extern bool bInIDE;
// Load and save the command-bar state (setting SaveRibbonState, read by the root window's load).
extern bool bSaveRibbonState;
// The user's short-date pattern as the workbook output writes dates.
extern QString ExcelDateFormat;
// Whether a desktop database application that can open working databases is installed, and its
// major version. There is none to detect here: false and 0.
extern bool bAccessInstalled;
extern int InstalledAccessVersion;
// Setting Documents is 1 (the audit-trail switch, bAuditTrail, is with the shared values).
extern bool bDocuments;
// Path of the program data file ("brivex" + language code + ".dat").
extern QString AppDataFile;
// "brivex" + language prefix + ".chm" and "Tallomir" + language prefix + ".db".
extern QString HelpFileName;
extern QString SampleDBName;
// Start-up opens a database named on the command line after the first main window loads: the
// first run then does not open the sample (which would only go to the recent list unseen).
extern bool bStartupOpensDatabase;
// Setting Splash: the welcome page's name without ".html"; empty for none.
extern QString SplashPage;
// The hand-shake between the automatic update check and the update window: true from the start
// of the check until the update window has finished.
extern bool bAutoUpdateBusy;
// Set by an SQL script's quit statement: start-up then exits the program after the script.
extern bool bQuitAfterScript;
// The working folder the program was started in (start-up then changes to the program folder):
// a macro or SQL script named on the command line by a relative name is looked for there first.
extern QString StartFolder;

// ---- Process-wide objects, in their order of creation ----
// oOLEDB() (data/OleDbProviders.h), oResourceVariables, oLanguage, then these:
extern std::shared_ptr<clsDocumentTypes> oDocumentTypes;
extern std::shared_ptr<HTMLHelp> oHTMLHelp;
extern std::shared_ptr<clsExcel> oExcel;
extern std::shared_ptr<clsUIThemes> oUIThemes;
// oMainForm (the root main window), then the status window. Owned by start-up; deleted by
// ReleaseProcessObjects (Startup.h).
extern QPointer<frmStatus> oStatusForm;
// Made by the root main window's first load, with the four recent-item lists and the audit
// trail (oAuditTrail, data/TableOps.h).
extern std::shared_ptr<clsTallomirO> oTallomirO;

// Gives form its icon and the captions of the current language (clsLanguage::LocalizeForm);
// nothing more while there is no language object.
void LocalizeShellForm(QWidget* form);

// Shows the open database's tables afresh in the main window's table list (nothing when no
// database is open there): what a command that made or dropped tables calls when it ends.
void RefreshMainTableList();

}  // namespace tl
