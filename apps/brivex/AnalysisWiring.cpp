// Joins the analyses to the subsystems beside them: a result table's copy to a workbook and the
// audit notes of tables changed in place reach those subsystems through the analyses' output
// hooks, so no analysis includes them.
#include "brivex/AnalysisWiring.h"

#include "analysis/combine/ui/CombineForms.h"
#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "audit/clsAuditTrail.h"
#include "data/table/TableOps.h"

namespace tl {

void WireAnalyses() {
  InstallDigitalAnalysis();
  InstallCombineAnalysis();
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  hooks.noteChange = [](const QString& table, const QString& text) {
    if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->UpdateDescription(table, text, true);
  };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
