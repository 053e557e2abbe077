/*
 * Registers the column dialogs with the form registry by calling each dialog file's own register
 * function, so they can be opened.
 */
#include "columns/ui/ColumnForms.h"

#include "columns/ui/frmAddCalculatedColumns.h"
#include "columns/ui/frmAdjustColumns.h"
#include "columns/ui/frmGridColumns.h"
#include "columns/ui/frmRenameRemoveColumns.h"

namespace tl {

void InstallColumnForms() {
  RegisterAddCalculatedColumnsForm();
  RegisterAdjustColumnsForm();
  RegisterRenameRemoveColumnsForms();
  RegisterGridColumnForms();
}

}  // namespace tl
