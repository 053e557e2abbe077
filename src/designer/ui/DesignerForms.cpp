/*
 * Registers both designer windows with the form registry under their names.
 */
#include "designer/ui/DesignerForms.h"

#include "designer/ui/frmColLinks.h"
#include "designer/ui/frmCreateTables.h"

namespace tl {

void InstallDesignerForms() {
  RegisterCreateTablesForm();
  RegisterColLinksForm();
}

}  // namespace tl
