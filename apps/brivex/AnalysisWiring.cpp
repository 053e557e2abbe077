// Joins the analyses to the subsystems beside them: a result table's copy to a workbook and the
// audit notes of tables changed in place reach those subsystems through the analyses' output
// hooks, so no analysis includes them.
#include "brivex/AnalysisWiring.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ui/ReshapeForms.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "shell/startup/ShellGlobals.h"
#include "audit/clsAuditTrail.h"
#include "data/table/TableOps.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

namespace {

// The automation object's Sort, Summarize and TopBottomItems: the reshaping commands with the
// script's arguments, on the automation object's connection; each clears the name of the last
// result table first.
void AddReshapeMembers(clsTallomirO& tlm) {
  using Args = std::vector<Variant>;
  auto text = [](const Variant& v) { return CStr(vbs::DefaultValue(v)); };
  auto flag = [](const Args& a, size_t i) { return vbs::HasArg(a, i) ? CBool(vbs::DefaultValue(a[i])) : true; };
  auto optionalText = [text](const Args& a, size_t i) { return vbs::HasArg(a, i) ? text(a[i]) : QString(); };
  tlm.SetCommandMember(QStringLiteral("Sort"), 3, 5, [&tlm, text, flag](Args& a) {
    ResultTableName.clear();
    return Variant(SortCommand(text(a[0]), clsTallomirO::ListArgument(a[1]), clsTallomirO::ListArgument(a[2]), flag(a, 3),
                               flag(a, 4), tlm.CommandConnection()));
  });
  tlm.SetCommandMember(QStringLiteral("Summarize"), 3, 7, [&tlm, text, flag, optionalText](Args& a) {
    ResultTableName.clear();
    return Variant(SummarizeCommand(text(a[0]), clsTallomirO::ListArgument(a[1]), clsTallomirO::ListArgument(a[2]),
                                    flag(a, 3), flag(a, 4), optionalText(a, 5), optionalText(a, 6),
                                    tlm.CommandConnection()));
  });
  tlm.SetCommandMember(QStringLiteral("TopBottomItems"), 6, 8, [&tlm, text, flag](Args& a) {
    ResultTableName.clear();
    return Variant(TopBottomItemsCommand(text(a[0]), text(a[1]), clsTallomirO::ListArgument(a[2]),
                                         vbs::DefaultValue(a[3]).ToDouble(), CBool(vbs::DefaultValue(a[4])), text(a[5]),
                                         flag(a, 6), flag(a, 7), tlm.CommandConnection()));
  });
}

}  // namespace

void WireAnalyses() {
  InstallDigitalAnalysis();
  InstallReshapeForms();
  if (oTallomirO) AddReshapeMembers(*oTallomirO);
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  hooks.noteChange = [](const QString& table, const QString& text) {
    if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->UpdateDescription(table, text, true);
  };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
