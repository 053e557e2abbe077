#pragma once
// The macro lines the reshaping dialogs record after a successful run: the automation object's
// Summarize, Sort and TopBottomItems call, tested, ending the macro when it answers False.
// Names go in as string literals; a descending key is its name followed by " DESC".

#include <QString>
#include <QStringList>

namespace tl {

// orderBy: the order-by list's text ("" for none); criteria as typed (double quotes become
// apostrophes in the line). A run with statistics, a descending order or carried-along columns
// adds them as the call's three optional arguments (bStatistics, bDescending, ExtraFieldList), so
// that the replay makes the same table; any other run writes the seven arguments alone.
QStringList SummarizeScriptLines(const QString& table, const QStringList& keys, const QStringList& totals, bool bXLS,
                                 bool bTable, const QString& orderBy, const QString& criteria, bool stats = false,
                                 bool descending = false, const QStringList& extras = {});
QStringList SortScriptLines(const QString& table, const QStringList& keys, const QStringList& columns, bool bXLS,
                            bool bTable);
// n: the number of items the command ran with (not the text it was read from).
QStringList TopBottomScriptLines(const QString& table, const QString& column, const QStringList& keys, double n,
                                 bool bTop, const QString& criteria, bool bXLS, bool bTable);

}  // namespace tl
