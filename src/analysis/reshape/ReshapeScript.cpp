#include "analysis/reshape/ReshapeScript.h"

#include "analysis/common/AnalysisOutput.h"

namespace tl {

namespace {

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString Flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

QStringList SummarizeScriptLines(const QString& table, const QStringList& keys, const QStringList& totals, bool bXLS,
                                 bool bTable, const QString& orderBy, const QString& criteria) {
  return CheckedScriptCall(QStringLiteral("Summarize"), table,
                           {ScriptNameArray(keys), ScriptNameArray(totals), Flag(bXLS), Flag(bTable), Quoted(orderBy),
                            Quoted(ScriptCriteriaText(criteria))});
}

QStringList SortScriptLines(const QString& table, const QStringList& keys, const QStringList& columns, bool bXLS,
                            bool bTable) {
  return CheckedScriptCall(QStringLiteral("Sort"), table,
                           {ScriptNameArray(keys), ScriptNameArray(columns), Flag(bXLS), Flag(bTable)});
}

QStringList TopBottomScriptLines(const QString& table, const QString& column, const QStringList& keys,
                                 const QString& nText, bool bTop, const QString& criteria, bool bXLS, bool bTable) {
  return CheckedScriptCall(QStringLiteral("TopBottomItems"), table,
                           {Quoted(column), ScriptNameArray(keys), nText, Flag(bTop),
                            Quoted(ScriptCriteriaText(criteria)), Flag(bXLS), Flag(bTable)});
}

}  // namespace tl
