#include "brivex/ProgramWiring.h"

#include "analysis/digital/ui/QuickStatsCommand.h"
#include "automation/clsTallomirO.h"
#include "automation/ui/MacroForms.h"
#include "automation/ui/ScriptInputDialog.h"
#include "brivex/AnalysisWiring.h"
#include "brivex/AuditWiring.h"
#include "brivex/PrintWiring.h"
#include "brivex/WorkbookWiring.h"
#include "datasources/ui/frmOpenDataSource.h"
#include "excel/ui/WorkbookOutputUi.h"
#include "mailmerge/ui/frmMergeTemplates.h"
#include "shared/ui/AccessibleNames.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/TestSetMenu.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/frmTestSets.h"
#include "testsets/ui/frmTestSetMain.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/folders/FolderHooks.h"

namespace tl {

void WireWindows() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  InstallWorkspace();
  InstallDigitalAnalysis();
  WireWorkbookOutput();
  // The automation object `tlm`, and the runners of the command line's macro and SQL script files.
  InstallScriptRunners();
  // A script's InputBox asks in a box of its own (an unattended run asks nobody).
  InstallScriptInputBox();
  // Test sets: the automation object's test-set members, and the test-set menu over the user's
  // own test-set folder, which gets the shipped databases on first use.
  InstallTestSets();
  SetTestSetFolderSource(&EnsureUserTestSets);
  // The test-set manager, opened by name ("frmTestSets") from the test-set menu's "Advanced".
  RegisterTestSetManager();
  // The start page ("frmTestSetMain=<tag>" on the command line) and the test-set wizard's windows.
  RegisterTestSetWizard();
  // The mail merge's windows, opened by name: the template manager and a document's merge window.
  mm::InstallMergeTemplateForms();
  AddMenuHandlerRegistrar(&RegisterAuditMenuHandlers);
  WirePrinting();
  AddMenuHandlerRegistrar(&RegisterPrintMenuHandlers);
  // The macro manager (Tools > Macros, SQL Scripts) and the macro editor, opened by name.
  InstallMacroForms();
  // The open-database manager: File > Open and the export to another data source.
  RegisterOpenDataSourceForm();
}

void WireProgram() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  WireWindows();
  // The workspace hands each opened and closed database over through WorkspaceHooks; each
  // subsystem that follows them adds its part here. The analyses' output goes to the audit trail.
  WireAnalyses();
  WireAuditTrail();
  // Table folders: per database, and every kept result table filed in the current folder.
  WireTableFolders();
  // The dialogs not made by name (options, table properties ...) name their controls for screen
  // readers as those made by name do.
  NameEveryDialogsControlsWhenShown();
}

void FinishProgram() { ShowUnshownWorkbooks(); }

}  // namespace tl
