#pragma once
// src/analysis/exceptions (tl_analysis_exceptions, engines): duplicates, fuzzy duplicates and gaps
// (here) and aging with its worksheet block and chart (Aging.h). ui/ (tl_analysis_exceptions_ui)
// holds their dialogs.
//
// The exception tests on one table: rows that repeat the values of key columns (exact
// duplicates), rows whose key texts lie within a few edits of each other (fuzzy duplicates), and
// the values missing from a sequence held in one column (gaps). The engines of the Duplicate Item
// Analysis and Gap Analysis dialogs and of the automation members Duplicates, FuzzyDuplicates and
// Gaps: a dialog, a macro and a test call them the same way.
//
// Key values compare as the program's SQL sorts them: texts ignore the letter case of A to Z
// (the dialect's NOCASE), numbers and dates by value. A Null key equals another Null and differs
// from every value, as GROUP BY and ORDER BY put the Nulls of a column together: rows with Null
// keys form one group of their own.
//
// "Extract" and "Remove" on one key held the same are one query: the database groups the key
// values and copies the rows of those held by more than one row (by exactly one) into the result
// in key order, inside the engine on a working database, else row by row in batches of 1000 (on
// a server its collation compares the texts). Every other run reads its source once, sorted by
// the database, holding two rows at a time; result rows go out in batches of 1000 rows. Progress
// and Cancel every 1000 rows (written by the query, read by the scan); a cancelled run keeps what
// it wrote. A row that cannot be read or written fails the run: the partial result table is
// dropped and the reason shown.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

// Equality of two key values as described above.
bool DupKeysEqual(const Variant& a, const Variant& b);

// The four ways of treating duplicates; false for any other text (letter case counts).
bool IsDupOption(const QString& dupOption);

// Rows of TableName that repeat their neighbour's keys in the order of KeyFieldList (element 0
// unused, empty elements skipped, at most six names, " DESC" accepted and ignored for the scan):
//  "Extract"        every row of a duplicate pair, each once, into "<table>Dups";
//  "Remove"         only rows whose keys occur once, into "<table>DeDuped";
//  "RemoveLeading"  one row per key value, the last of its group, into "<table>DeDuped";
//  "RemoveTrailing" one row per key value, the first of its group, into "<table>DeDuped".
// aSSD[i] (i = 1..keys): 0 the neighbours must hold the same value of key i, else different
// values. Where: criteria of the program's SQL without the word, empty for all rows.
// The result has the source's columns; it is copied to a worksheet when bXLS and kept (filed,
// recorded) when bTable, else dropped (FinishResultTable). An empty result is dropped and "No
// duplicates found" shown (not while a script or a test set runs); the run still answers true.
// False: unknown option (message), no key, the table cannot be bound, no rows selected, the
// result cannot be made, or a row cannot be read or written (message). conn: null takes the main
// window's connection.
bool DuplicateAnalysis(const QString& TableName, const std::vector<Variant>& KeyFieldList, const QString& dupOption,
                       const std::vector<Variant>& aSSD, const QString& Where, bool bXLS, bool bTable,
                       const std::shared_ptr<ado::Connection>& conn = nullptr);

// Pairs of rows whose key texts (NormalizeKey of the keys joined by ",") lie SensyLower to
// SensyUpper edits apart, at most MaxMatches per row, into "<table>Fuzzy" (MatchRank, Group1,
// Row1, Group2, Row2). True once the pairs were saved as that table; false when the table cannot
// be bound, no pair was found ("No Records Returned") or the pairs cannot be saved.
bool FuzzyDuplicateAnalysis(const QString& TableName, const std::vector<Variant>& KeyFieldList,
                            const Variant& SensyLower, const Variant& SensyUpper, const Variant& MaxMatches,
                            const QString& Where, bool bXLS, bool bTable,
                            const std::shared_ptr<ado::Connection>& conn = nullptr);

// The runs of values missing from gapColumn, one row each (MissingCount, MissingFrom, MissingTo),
// into "<table>Gaps", which is filed and recorded; its name goes to resultName (and the output
// hooks' keepTable). Number columns step by 1, date columns by one day (the time of day is not
// looked at), text columns by the leading number of their text (Val). Nulls take no part; a
// number with a fraction makes no gap and is skipped, and the count of skipped values is told at
// the end. At most 32,000 gap rows: a run that finds a 32,001st gap stops and warns.
// True when the scan ran (also after Cancel or at the limit); false when the table cannot be
// bound, has no such column or no values, the result cannot be made, or the scan fails (message,
// the partial result dropped).
bool GapAnalysis(const QString& TableName, const QString& gapColumn, QString* resultName = nullptr,
                 const std::shared_ptr<ado::Connection>& conn = nullptr);

// What the automation member Gaps and the gaps dialog do with a finished gaps table: the copy to
// a worksheet when bXLS, and with !bTable the table dropped (with its audit entry).
void FinishGapsTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, bool bXLS, bool bTable);

// The gap rows a scan may write.
inline constexpr int kMaxGapRows = 32000;

// ---- Macro lines that repeat a run --------------------------------------------------------

// aSSD: the six flags written (missing ones as 0).
QStringList DuplicatesScriptLines(const QString& table, const QStringList& keys, const QString& dupOption,
                                  const std::vector<int>& aSSD, const QString& criteria, bool bXLS, bool bTable);
QStringList FuzzyDuplicatesScriptLines(const QString& table, const QStringList& keys, double sensyLower,
                                       double sensyUpper, double maxMatches, const QString& criteria, bool bXLS,
                                       bool bTable);
QStringList GapsScriptLines(const QString& table, const QString& column, bool bXLS, bool bTable);

}  // namespace tl
