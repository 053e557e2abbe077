// Joins the analyses to the subsystems beside them: a result table's copy to a workbook and the
// audit notes of tables changed in place reach those subsystems through the analyses' output
// hooks, so no analysis includes them.
#include "brivex/AnalysisWiring.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ui/QuickStatsCommand.h"
#include "analysis/exceptions/Aging.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/exceptions/ui/ExceptionsUi.h"
#include "audit/clsAuditTrail.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

namespace {

using Args = std::vector<Variant>;

QString ArgText(const Args& a, size_t i) { return vbs::HasArg(a, i) ? CStr(vbs::DefaultValue(a[i])) : QString(); }
bool ArgFlag(const Args& a, size_t i, bool fallback) {
  return vbs::HasArg(a, i) ? CBool(vbs::DefaultValue(a[i])) : fallback;
}
Variant ArgValue(const Args& a, size_t i) { return vbs::HasArg(a, i) ? vbs::DefaultValue(a[i]) : Variant(); }

// A script array as the engines read it: position i holds element i (element 0 unused by them).
std::vector<Variant> ArgArray(const Args& a, size_t i) {
  std::vector<Variant> out;
  const Variant v = ArgValue(a, i);
  const VArray* array = v.Array();
  if (!array || array->bounds.size() != 1) {
    // A single name stands for a one-element list.
    if (!v.IsEmpty() && !v.IsNull()) out = {Variant(), v};
    return out;
  }
  const auto [lower, upper] = array->bounds[0];
  if (upper < 0) return out;
  out.resize(static_cast<size_t>(upper) + 1);
  for (int k = std::max(lower, 0); k <= upper; ++k) out[static_cast<size_t>(k)] = array->items[static_cast<size_t>(k - lower)];
  return out;
}

// The members Age, Duplicates, FuzzyDuplicates and Gaps of the automation object `tlm`.
void AddExceptionMembers() {
  AddAutomationMember(QStringLiteral("Age"), 7, 10, [](Args& a) {
    ResultTableName.clear();
    bool bXLS = ArgFlag(a, 7, true), bChart = ArgFlag(a, 8, true);
    return Variant(AgeAnalysis(ArgText(a, 0), ArgValue(a, 1), ArgText(a, 2), ArgText(a, 3), ArgArray(a, 4),
                               ArgArray(a, 5), ArgText(a, 6), bXLS, bChart, ArgFlag(a, 9, true)));
  });
  AddAutomationMember(QStringLiteral("Duplicates"), 5, 7, [](Args& a) {
    ResultTableName.clear();
    return Variant(DuplicateAnalysis(ArgText(a, 0), ArgArray(a, 1), ArgText(a, 2), ArgArray(a, 3), ArgText(a, 4),
                                     ArgFlag(a, 5, true), ArgFlag(a, 6, true)));
  });
  AddAutomationMember(QStringLiteral("FuzzyDuplicates"), 6, 8, [](Args& a) {
    ResultTableName.clear();
    return Variant(FuzzyDuplicateAnalysis(ArgText(a, 0), ArgArray(a, 1), ArgValue(a, 2), ArgValue(a, 3),
                                          ArgValue(a, 4), ArgText(a, 5), ArgFlag(a, 6, true), ArgFlag(a, 7, true)));
  });
  AddAutomationMember(QStringLiteral("Gaps"), 2, 4, [](Args& a) {
    ResultTableName.clear();
    // The main window's connection, which the engine takes too.
    std::shared_ptr<ado::Connection> conn;
    {
      clsADOTable source;
      if (!source.Init(nullptr, nullptr, ArgText(a, 0))) return Variant(false);
      conn = source.oConn;
    }
    QString result;
    if (!GapAnalysis(ArgText(a, 0), ArgText(a, 1), &result, conn)) return Variant(false);
    const bool bTable = ArgFlag(a, 3, true);
    FinishGapsTable(conn, result, ArgFlag(a, 2, true), bTable);
    if (!bTable) ResultTableName.clear();
    return Variant(true);
  });
}

}  // namespace

void WireAnalyses() {
  InstallDigitalAnalysis();
  InstallExceptionAnalyses();
  AddExceptionMembers();
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  hooks.noteChange = [](const QString& table, const QString& text) {
    if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->UpdateDescription(table, text, true);
  };
  SetAnalysisOutputHooks(hooks);
}

}  // namespace tl
