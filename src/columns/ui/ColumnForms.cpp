#include "columns/ui/ColumnForms.h"

#include "columns/ui/frmAddCalculatedColumns.h"

namespace tl {

void InstallColumnForms() { RegisterAddCalculatedColumnsForm(); }

}  // namespace tl
