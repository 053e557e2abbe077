#include "sqltools/ui/SqlToolsForms.h"

#include "analysis/common/AnalysisOutput.h"
#include "shared/AppGlobals.h"
#include "shared/ui/frmSelectDate.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "sqltools/ui/frmQuery.h"

namespace tl {

void InstallSqlToolsForms() {
  RegisterQueryForm();
  RegisterSelectDateForm();
  // A kept query result is the table the main window opens afterwards.
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  if (!hooks.keepTable) {
    hooks.keepTable = [](const QString& table) { ResultTableName = table; };
    SetAnalysisOutputHooks(hooks);
  }
}

}  // namespace tl
