#include "mailmerge/MergeChoice.h"

namespace tl::mm {

QString MergeTemplateResult;

}  // namespace tl::mm
