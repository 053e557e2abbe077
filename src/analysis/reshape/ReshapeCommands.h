#pragma once
// src/analysis/reshape (tl_analysis_reshape, engines): sort, group summary and top and bottom
// items (here) and the splits (SplitTable.h, SplitColumn.h). ui/ (tl_analysis_reshape_ui) holds
// their dialogs and the grid's subtotal rows (SubtotalsModel.h).
//
// The reshaping commands that write one new table from one source table:
//
//  - SortCommand: chosen columns of every row, ordered by up to six keys, into "<source>Sorted".
//  - GroupSummary / SummarizeCommand: one row per group of key values with the group's row count
//    [RecordCount], a total per chosen numeric column (with statistics on request) and extra
//    columns carried along, into "<source>Summary".
//  - TopBottomItemsCommand: the n rows with the largest (top) or smallest (bottom) values of one
//    column, over the whole table or within each group of key values, into "<source>TopItems" or
//    "<source>BottomItems"; grouped results carry each row's "Rank" in its group.
//
// Each is what a dialog, a macro (the automation object's Sort, Summarize and TopBottomItems) and a
// test call alike: key and column lists are arrays read from element 1 (element 0 unused, empty
// elements skipped), a key name followed by " DESC" is a descending key. The result name is made
// unique; the table is then copied to a workbook when bXLS, and kept (filed, named in
// ResultTableName, recorded in the audit trail) when bTable, else dropped (FinishResultTable).
// A source table that cannot be bound is a failure with its reason shown.
// Progress shows in the status window, which every exit hides again; a Cancel there ends a row
// loop early and the rows written so far are handled as the result. The commands record no macro
// line: the dialogs do, after a successful run.
//
// conn: the connection to work on; null takes the main window's. User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl {

// False when the table cannot be bound, no key is given (message 717) or the sort
// statement fails (the statement's message; nothing copied, kept or recorded).
bool SortCommand(const QString& TableName, const std::vector<Variant>& KeyFieldList, const std::vector<Variant>& FieldList,
                 bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn = nullptr);

// Everything the group summary dialog can ask for; SummarizeCommand asks for a part of it.
struct GroupSummaryRequest {
  QString table;
  std::vector<Variant> keys;    // group columns, " DESC" for a descending key
  std::vector<Variant> totals;  // numeric columns to total (names the table lacks are ignored)
  std::vector<Variant> extras;  // columns carried along with one value of their group
  // "" (ordered by the keys), "RecordCount" or the name of one of the total columns (exact case).
  QString orderBy;
  bool ascending = true;
  QString where;  // the program's SQL without the word Where; "" for every row
  bool stats = false;
  bool bXLS = true;
  bool bTable = true;
};

// False when the table cannot be bound, no key is given (message 721), the order-by
// column is not one of the totals (message 800) or the summary statement fails (its message;
// nothing copied, kept or recorded).
bool GroupSummary(const GroupSummaryRequest& request, const std::shared_ptr<ado::Connection>& conn = nullptr);

// The automation object's Summarize: the keys' orders, no statistics, no extra columns, ordered
// ascending.
bool SummarizeCommand(const QString& TableName, const std::vector<Variant>& KeyFieldList,
                      const std::vector<Variant>& TotalFieldList, bool bXLS, bool bTable, const QString& OrderByField,
                      const QString& Where, const std::shared_ptr<ado::Connection>& conn = nullptr);
// The same with what the group summary dialog adds and records after the seven arguments when a
// run uses it: statistics of the totals, a descending order, columns carried along.
bool SummarizeCommand(const QString& TableName, const std::vector<Variant>& KeyFieldList,
                      const std::vector<Variant>& TotalFieldList, bool bXLS, bool bTable, const QString& OrderByField,
                      const QString& Where, bool bStatistics, bool bDescending, const std::vector<Variant>& ExtraFieldList,
                      const std::shared_ptr<ado::Connection>& conn = nullptr);

// n: items kept (per group); its whole part counts, and below 1 nothing runs (message 813).
// Without keys one statement keeps the first n rows, and rows tied with the n-th value too (the
// dialect's Top n). With keys the rows are read once in key order and each group gives its first
// n, ties at the cut-off taken in the order the database returns them; Null key values form a
// group of their own, and text keys that differ only in letter case are one group, as the
// database groups them. False when the table cannot be bound, a statement fails or the result
// cannot be written (message shown; a half-made result is dropped).
bool TopBottomItemsCommand(const QString& TableName, const QString& ColumnName, const std::vector<Variant>& KeyFieldList,
                           double n, bool bTop, const QString& Where, bool bXLS, bool bTable,
                           const std::shared_ptr<ado::Connection>& conn = nullptr);

// The audit descriptions the commands record (%1 the source, %cr a line break, keys filled in).
QString TopBottomDescription(double n, bool bTop, const QString& ColumnName, bool bKeys, const QString& Where);
QString SummaryDescription(const QString& Where);

}  // namespace tl
