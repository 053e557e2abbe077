#pragma once
// Installs the table designer's windows, opened by name: "frmCreateTables" (the main window's
// Create New Table(s) command) and "frmColLinks" (Column Links).

namespace tl {

void InstallDesignerForms();

}  // namespace tl
