#pragma once
// Installs the table combination on the program: the Merge Tables and Compare dialogs by name
// ("frmMerge", "frmCompare"), which the table launchers open after picking the second table.

namespace tl {

void RegisterMergeForm();
void RegisterCompareForm();
void InstallCombineAnalysis();

}  // namespace tl
