/*
 * Holds the shell's process-wide values and objects in the state they have before Main runs, and
 * passes forms to the language object.
 */
#include "shell/startup/ShellGlobals.h"

#include "shell/language/clsLanguage.h"
#include "shell/windows/frmStatus.h"

namespace tl {

QString ProductTitle = QStringLiteral("Tallomir For Ruvari/SQL Edition");
QString VersionText;
bool bInIDE = false;
bool bSaveRibbonState = false;
QString ExcelDateFormat;
bool bAccessInstalled = false;
int InstalledAccessVersion = 0;
bool bDocuments = false;
QString AppDataFile;
// Main rebuilds this name and the next from the language's prefix.
QString HelpFileName = QStringLiteral("brivex.chm");
QString SampleDBName = QStringLiteral("Tallomir.db");
bool bStartupOpensDatabase = false;
QString SplashPage;
bool bAutoUpdateBusy = false;
bool bQuitAfterScript = false;
QString StartFolder;

// ReleaseProcessObjects clears these in reverse order.
std::shared_ptr<clsDocumentTypes> oDocumentTypes;
std::shared_ptr<HTMLHelp> oHTMLHelp;
std::shared_ptr<clsExcel> oExcel;
std::shared_ptr<clsUIThemes> oUIThemes;
// Turns null by itself when the window is deleted.
QPointer<frmStatus> oStatusForm;
std::shared_ptr<clsTallomirO> oTallomirO;

void LocalizeShellForm(QWidget* form) {
  // Without a language object or form, captions stay as they were.
  if (oLanguage && form) oLanguage->LocalizeForm(form);
}

}  // namespace tl
