/*
 * Turns the settings of a finished run into the macro lines that repeat it. Each function converts
 * its values to script literals and passes them to CheckedScriptCall with the method and table
 * name. Arguments are positional, so the order in each list must match the automation method:
 * Summarize takes the criteria after the output flags, TopBottomItems before them.
 */
#include "analysis/reshape/ReshapeScript.h"

#include "analysis/common/AnalysisOutput.h"
#include "shared/ScriptText.h"

namespace tl {

QStringList SummarizeScriptLines(const QString& table, const QStringList& keys, const QStringList& totals, bool bXLS,
                                 bool bTable, const QString& orderBy, const QString& criteria, bool stats,
                                 bool descending, const QStringList& extras) {
  // The direction only counts where there is an ordering column.
  descending = descending && !orderBy.isEmpty();
  QStringList arguments{ScriptNameArray(keys), ScriptNameArray(totals), ScriptFlag(bXLS), ScriptFlag(bTable),
                        ScriptStringLiteral(orderBy), ScriptCriteriaLiteral(criteria)};
  // The three go in together because a later one cannot be given without those before it.
  // Statistics alone makes ten arguments; a descending choice with no ordering column was cleared
  // above and leaves seven.
  if (stats || descending || !extras.isEmpty())
    arguments << ScriptFlag(stats) << ScriptFlag(descending) << ScriptNameArray(extras);
  return CheckedScriptCall(QStringLiteral("Summarize"), table, arguments);
}

QStringList SortScriptLines(const QString& table, const QStringList& keys, const QStringList& columns, bool bXLS,
                            bool bTable) {
  return CheckedScriptCall(QStringLiteral("Sort"), table,
                           {ScriptNameArray(keys), ScriptNameArray(columns), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

QStringList TopBottomScriptLines(const QString& table, const QString& column, const QStringList& keys, double n,
                                 bool bTop, const QString& criteria, bool bXLS, bool bTable) {
  // The number goes in as a numeric literal, not as quoted text like the column.
  return CheckedScriptCall(QStringLiteral("TopBottomItems"), table,
                           {ScriptStringLiteral(column), ScriptNameArray(keys), ScriptNumber(n), ScriptFlag(bTop),
                            ScriptCriteriaLiteral(criteria), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

}  // namespace tl
