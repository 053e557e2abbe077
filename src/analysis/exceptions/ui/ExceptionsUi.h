#pragma once
// Installs the exception tests' dialogs on the program: Age Analysis ("frmAging"), Duplicate Item
// Analysis ("frmDuplicates") and Gap Analysis ("frmGaps"), opened by name by the main window's
// commands.

namespace tl {

void InstallExceptionAnalyses();

}  // namespace tl
