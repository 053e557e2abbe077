#pragma once
// Installs the Stratified Analysis dialog ("frmStratify") on the program, opened by name by the
// main window's Strata command.

namespace tl {

void InstallStratifyForms();

}  // namespace tl
