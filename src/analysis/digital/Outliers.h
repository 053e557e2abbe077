#pragma once
// Outliers by their distance from the mean in population standard deviations (the z-score),
// using the statistics that the last column statistics run kept (ColumnStatistics.h); the table
// itself is not scanned again: the numbers go into SQL and the server does the work.
//
//  - ExtractOutliersToTable copies the rows in which any listed column lies k or more deviations
//    from its mean into "<source>Outliers", with one z-score column per listed column.
//  - AddOutlierColumnsToTable adds the same z-score columns to the source table itself.
//
// Both are called with the table and field list of the preceding statistics run; the kept
// statistics are matched by table and column name, and a list they do not describe is refused
// with a message (the statistics must be run for it first). A column whose deviation is 0 (a
// single value, all values equal, a date or text column) has no z-score: it is left out and the
// user told. z-scores are computed in floating point also for whole-number columns.
//
// User-interface thread only.

#include "analysis/digital/clsStats.h"
#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl {

// "(ABS([name] - mean) / deviation >= k) " for the column of s (a trailing blank included).
QString OutlierCriterion(const clsStats& s, double k);

// The z-score expression of the column of s: "(ABS([name] - mean) / deviation)".
QString OutlierExpression(const clsStats& s);

// conn: null takes the main window's connection. False when no statistics are kept, they do not
// match TableName and FieldList, no listed column has a spread, the table cannot be bound, or a
// statement fails (message shown).
bool ExtractOutliersToTable(const QString& TableName, const std::vector<Variant>& FieldList, const QString& Where,
                            double nOutliers, bool bXLS, bool bTable,
                            const std::shared_ptr<ado::Connection>& conn = nullptr);

// Where is accepted for the call's shape and not used: every row of the table gets its z-score.
bool AddOutlierColumnsToTable(const QString& TableName, const std::vector<Variant>& FieldList, const QString& Where,
                              const std::shared_ptr<ado::Connection>& conn = nullptr);

}  // namespace tl
