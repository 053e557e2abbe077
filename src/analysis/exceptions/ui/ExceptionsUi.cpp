/*
 * Makes the three exception dialogs available by calling each one's own registration function in
 * turn.
 */
#include "analysis/exceptions/ui/ExceptionsUi.h"

#include "analysis/exceptions/ui/frmAging.h"
#include "analysis/exceptions/ui/frmDuplicates.h"
#include "analysis/exceptions/ui/frmGaps.h"

namespace tl {

void InstallExceptionAnalyses() {
  RegisterAgingForm();
  RegisterDuplicatesForm();
  RegisterGapsForm();
}

}  // namespace tl
