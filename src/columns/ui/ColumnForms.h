#pragma once
// Installs the column dialogs, opened by name by the main window's column commands:
// "frmAddCalculatedColumns", "frmAdjustColumns", "frmRenameColumns", "frmRemoveColumns",
// "frmHideColumns", "frmFormatColumns" and "frmArrangeColumns".

namespace tl {

void InstallColumnForms();

}  // namespace tl
