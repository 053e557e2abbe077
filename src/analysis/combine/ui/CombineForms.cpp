/*
 * Registers both dialogs and gives the analysis output a fallback hook.
 */
#include "analysis/combine/ui/CombineForms.h"

#include "analysis/common/AnalysisOutput.h"
#include "shared/AppGlobals.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

void InstallCombineAnalysis() {
  RegisterMergeForm();
  RegisterCompareForm();
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  // A keepTable hook installed earlier stays; writing back the fetched set preserves the others.
  if (!hooks.keepTable) hooks.keepTable = [](const QString& table) { ResultTableName = table; };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
