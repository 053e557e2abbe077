#pragma once
// Cutting one table into several new ones: one table per distinct combination of key values
// (SplitTableByGroup) or per distinct year, month, day of the month or weekday of a date column
// (SplitTableByDate). Each new table takes every column of its group's rows, is named after the
// source table followed by "Split" and a number ("SalesSplit001", "SalesSplit2008"), made unique,
// and goes through the shared ending of the analyses (FinishResultTable): copied to a workbook,
// then kept (filed and recorded in the audit trail) or dropped.
//
// The groups are read first (one grouping query) and then written one statement per group.
// Key values are written into the statements as literals of their column's kind: texts between
// apostrophes with inner apostrophes doubled (O'Brien), numbers in a form that reads back as the
// same number, dates with their time when they have one. A group whose key (or date part) is
// Null is selected with "Is Null" and gets a table of its own. A group whose statement fails is
// neither copied, filed nor recorded; the user is asked whether to go on with the next one.
//
// The status window shows the progress and is polled between groups; Cancel keeps the tables
// made so far, and the call still answers true. The status window is hidden on every way out.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

// KeyFieldList: names in elements 1.. (element 0 and empty elements are passed over); a name may
// end in " DESC" (any case), which is dropped (the order does not change the split). At most six
// keys. conn: null takes the main window's connection.
// False when the table cannot be bound, no key (or more than six) is given, the grouping query
// fails or returns no rows, or the user declines the count confirmation (asked only while no
// script runs). True otherwise, also after a Cancel or a failed group.
bool SplitTableByGroup(const QString& TableName, const std::vector<Variant>& KeyFieldList, bool bXLS, bool bTable,
                       const std::shared_ptr<ado::Connection>& conn = nullptr);

// SplitOption: "Year", "Month", "Day" or "DOW" (exactly). The table number is the group's value
// (SalesSplit2008, SalesSplit003); rows whose date part is Null go to "<table>SplitNull".
// False when the table cannot be bound, the option is unknown (message shown), or the grouping
// query fails or returns no rows.
bool SplitTableByDate(const QString& TableName, const QString& ColumnName, const QString& SplitOption, bool bXLS,
                      bool bTable, const std::shared_ptr<ado::Connection>& conn = nullptr);

// The macro lines that repeat a split. keys as the group dialog hands them over (a descending key
// ends in " DESC").
QStringList SplitByGroupScriptLines(const QString& table, const QStringList& keys, bool bXLS, bool bTable);
QStringList SplitByDateScriptLines(const QString& table, const QString& column, const QString& option, bool bXLS,
                                   bool bTable);

}  // namespace tl
