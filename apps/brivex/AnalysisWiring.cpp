// Joins the analyses to the subsystems beside them: a result table's copy to a workbook and the
// audit notes of tables changed in place reach those subsystems through the analyses' output
// hooks, so no analysis includes them.
#include "brivex/AnalysisWiring.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "analysis/reshape/SplitColumn.h"
#include "analysis/reshape/SplitTable.h"
#include "analysis/reshape/ui/SplitCommands.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "shell/startup/ShellGlobals.h"
#include "audit/clsAuditTrail.h"
#include "data/table/TableOps.h"

namespace tl {

namespace {

// The splits' automation members: the engines with the script's arguments, on the connection
// the automation object holds (the main window's when it holds none).
void WireSplitMembers() {
  using Args = std::vector<Variant>;
  auto arg = [](const Args& a, size_t i, bool fallback = true) {
    return vbs::HasArg(a, i) ? vbs::DefaultValue(a[i]) : Variant(fallback);
  };
  auto text = [](const Args& a, size_t i) { return CStr(vbs::DefaultValue(a[i])); };
  auto conn = [] { return oTallomirO ? oTallomirO->oConn : nullptr; };
  // A script array as the engines read it: element i at position i.
  auto list = [](const Variant& v) {
    std::vector<Variant> out;
    if (const VArray* array = vbs::DefaultValue(v).Array(); array && array->bounds.size() == 1) {
      const int lower = std::max(array->bounds[0].first, 0);
      out.resize(static_cast<size_t>(lower) + array->items.size());
      for (size_t i = 0; i < array->items.size(); ++i) out[static_cast<size_t>(lower) + i] = array->items[i];
    }
    return out;
  };
  clsTallomirO::RegisterMember(QStringLiteral("SplitByGroup"), 2, 4, [=](Args& a) {
    return Variant(SplitTableByGroup(text(a, 0), list(a[1]), CBool(arg(a, 2)), CBool(arg(a, 3)), conn()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("SplitByDate"), 3, 5, [=](Args& a) {
    return Variant(
        SplitTableByDate(text(a, 0), text(a, 1), text(a, 2), CBool(arg(a, 3)), CBool(arg(a, 4)), conn()));
  });
  clsTallomirO::RegisterMember(QStringLiteral("SplitColumnIntoWords"), 7, 7, [=](Args& a) {
    (void)SplitColumnWords(conn(), text(a, 0), text(a, 1), CLng(arg(a, 2)), CLng(arg(a, 3)), text(a, 4), text(a, 5),
                           text(a, 6));
    return Variant();
  });
  clsTallomirO::RegisterMember(QStringLiteral("RemoveColumn"), 2, 2, [=](Args& a) {
    return Variant(RemoveTableColumn(conn(), text(a, 0), text(a, 1)));
  });
}

}  // namespace

void WireAnalyses() {
  InstallDigitalAnalysis();
  InstallSplitCommands();
  WireSplitMembers();
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  hooks.noteChange = [](const QString& table, const QString& text) {
    if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->UpdateDescription(table, text, true);
  };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
