/*
 * Ties four form names to factories that build a new dialog at each call, so InstallReshapeForms
 * must run before one of these names is asked of the form factory.
 */
#include "analysis/reshape/ui/ReshapeForms.h"

#include "analysis/reshape/ui/frmSort.h"
#include "analysis/reshape/ui/frmSubtotals.h"
#include "analysis/reshape/ui/frmSummarize.h"
#include "analysis/reshape/ui/frmTopN.h"

namespace tl {

void InstallReshapeForms() {
  RegisterFormFactory(QStringLiteral("frmSort"), [] { return std::make_unique<frmSort>(); });
  RegisterFormFactory(QStringLiteral("frmSummarize"), [] { return std::make_unique<frmSummarize>(); });
  RegisterFormFactory(QStringLiteral("frmTopN"), [] { return std::make_unique<frmTopN>(); });
  RegisterFormFactory(QStringLiteral("frmSubtotals"), [] { return std::make_unique<frmSubtotals>(); });
}

}  // namespace tl
