#pragma once
// Installs the calculated columns dialog ("frmAddCalculatedColumns"), opened by name by the main
// window's Add Calculated Columns command.

namespace tl {

void InstallColumnForms();

}  // namespace tl
