#pragma once
// The macro lines that repeat a column statistics, outlier extraction or outlier-columns run
// through the automation object. Each call is tested, and the macro ends when it answers False.

#include <QString>
#include <QStringList>

namespace tl {

QStringList StatisticsScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                  bool bXLS, bool bTable);
// nOutliers: the number of deviations the extraction ran with (not the text it was read from).
QStringList ExtractOutliersScriptLines(const QString& table, const QStringList& columns, const QString& criteria,
                                       double nOutliers, bool bXLS, bool bTable);
QStringList AddOutlierColumnsScriptLines(const QString& table, const QStringList& columns, const QString& criteria);

}  // namespace tl
