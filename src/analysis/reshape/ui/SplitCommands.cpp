#include "analysis/reshape/ui/SplitCommands.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/reshape/ui/frmSplitColumn.h"
#include "analysis/reshape/ui/frmSplitTable.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

void InstallSplitCommands() {
  RegisterSplitTableForms();
  RegisterSplitColumnForm();
  // Every kept split table is the one the main window opens afterwards: the last one remains.
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  if (!hooks.keepTable) hooks.keepTable = [](const QString& table) { ResultTableName = table; };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
