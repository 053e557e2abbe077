#pragma once
// The macro lines the reshaping dialogs record after a successful run: the automation object's
// Summarize, Sort and TopBottomItems call, tested, ending the macro when it answers False.
// Names go in as they are; a descending key is its name followed by " DESC".

#include <QString>
#include <QStringList>

namespace tl {

// orderBy: the order-by list's text ("" for none); criteria as typed (double quotes become
// apostrophes in the line).
QStringList SummarizeScriptLines(const QString& table, const QStringList& keys, const QStringList& totals, bool bXLS,
                                 bool bTable, const QString& orderBy, const QString& criteria);
QStringList SortScriptLines(const QString& table, const QStringList& keys, const QStringList& columns, bool bXLS,
                            bool bTable);
// nText: the number of items as the user typed it.
QStringList TopBottomScriptLines(const QString& table, const QString& column, const QStringList& keys,
                                 const QString& nText, bool bTop, const QString& criteria, bool bXLS, bool bTable);

}  // namespace tl
