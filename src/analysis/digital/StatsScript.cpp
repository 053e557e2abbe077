#include "analysis/digital/StatsScript.h"

#include "analysis/common/AnalysisOutput.h"

namespace tl {

namespace {

const QString kTab = QStringLiteral("\t");

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString Flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

QStringList CallHead(const QString& member, const QString& table, const QStringList& columns) {
  return {QStringLiteral("If Not tlm.") + member + QLatin1Char('(') + Quoted(table) + QStringLiteral(", _"),
          kTab + ScriptColumnArray(columns) + QStringLiteral(", _")};
}

QStringList CallTail(bool bXLS, bool bTable) {
  return {kTab + Flag(bXLS) + QStringLiteral(", _"), kTab + Flag(bTable) + QStringLiteral(") Then"),
          kTab + QStringLiteral("EndScript"), QStringLiteral("End If")};
}

}  // namespace

QString ScriptColumnArray(const QStringList& columns) {
  QString text = QStringLiteral("Array(\"\",");
  for (int i = 0; i < columns.size(); ++i) {
    if (i > 0) text += QLatin1Char(',');
    text += Quoted(columns[i]);
  }
  return text + QLatin1Char(')');
}

QStringList StatisticsScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                  bool bXLS, bool bTable) {
  return CallHead(QStringLiteral("Statistics"), table, columns)
         << kTab + Quoted(ScriptCriteriaText(criteria)) + QStringLiteral(", _") << CallTail(bXLS, bTable);
}

QStringList ExtractOutliersScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                       const QString& outliersText, bool bXLS, bool bTable) {
  return CallHead(QStringLiteral("ExtractOutliers"), table, columns)
         << kTab + Quoted(ScriptCriteriaText(criteria)) + QStringLiteral(", _")
         << kTab + outliersText + QStringLiteral(", _") << CallTail(bXLS, bTable);
}

QStringList AddOutlierColumnsScriptLines(const QString& table, const QStringList& columns, const QString& criteria) {
  return CallHead(QStringLiteral("AddOutlierColumns"), table, columns)
         << kTab + Quoted(ScriptCriteriaText(criteria)) + QStringLiteral(") Then") << kTab + QStringLiteral("EndScript")
         << QStringLiteral("End If");
}

}  // namespace tl
