#pragma once
// The macro lines that repeat a column statistics, outlier extraction or outlier-columns run
// through the automation object. Each call is tested, and the macro ends when it answers False.

#include <QString>
#include <QStringList>

namespace tl {

// The column list as a recorded call writes it: Array("","a","b").
QString ScriptColumnArray(const QStringList& columns);

QStringList StatisticsScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                  bool bXLS, bool bTable);
// outliersText: the number of deviations as the user typed it.
QStringList ExtractOutliersScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                       const QString& outliersText, bool bXLS, bool bTable);
QStringList AddOutlierColumnsScriptLines(const QString& table, const QStringList& columns, const QString& criteria);

}  // namespace tl
