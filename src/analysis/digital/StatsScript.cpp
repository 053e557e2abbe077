/*
 * Turns the settings of a statistics or outlier run into macro lines by writing each setting as
 * script text and passing it to CheckedScriptCall with the method's name.
 */
#include "analysis/digital/StatsScript.h"

#include "analysis/common/AnalysisOutput.h"

namespace tl {

QStringList StatisticsScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                  bool bXLS, bool bTable) {
  return CheckedScriptCall(QStringLiteral("Statistics"), table,
                           {ScriptNameArray(columns), ScriptCriteriaLiteral(criteria), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

QStringList ExtractOutliersScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                       double nOutliers, bool bXLS, bool bTable) {
  // The arguments keep the parameter order of ExtractOutliersToTable, with the limit between the
  // condition and the two output flags.
  return CheckedScriptCall(QStringLiteral("ExtractOutliers"), table,
                           {ScriptNameArray(columns), ScriptCriteriaLiteral(criteria), ScriptNumber(nOutliers),
                            ScriptFlag(bXLS), ScriptFlag(bTable)});
}

QStringList AddOutlierColumnsScriptLines(const QString& table, const QStringList& columns, const QString& criteria) {
  // There are no output flags because this run changes the source table and makes no result table.
  return CheckedScriptCall(QStringLiteral("AddOutlierColumns"), table,
                           {ScriptNameArray(columns), ScriptCriteriaLiteral(criteria)});
}

}  // namespace tl
