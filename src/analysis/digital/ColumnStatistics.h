#pragma once
// src/analysis/digital (tl_analysis_digital, engines on tl_excel): column statistics (here,
// clsStats.h) and outliers (Outliers.h), and the digital analysis of Benford digit tests,
// duplication, frequency, round-number and size tests with its worksheet sections and charts
// (BenfordRun.h, BenfordSheet.h). ui/ (tl_analysis_digital_ui) holds their dialogs and the quick
// statistics window.
//
// The column statistics run: one read-only pass over a table (optionally restricted by a where
// condition) computing the statistics of a list of its columns, written one row per column into
// the table "<source>Stats", copied to a workbook when asked, then kept (filed and recorded in
// the audit trail) or dropped. The statistics objects of the run stay in memory for the outlier
// routines (Outliers.h), together with the table they describe.
//
// Reached from the column statistics dialog and from the automation object's Statistics; both
// call ColumnStatistics the same way.
//
// User-interface thread only; progress and cancel through the status window.

#include "analysis/digital/clsStats.h"
#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl {

class clsADOTable;

// The statistics of the last run that bound its table: entry i belongs to the i-th name of the
// run's field list that is a column of the table (a name listed twice takes two entries).
struct KeptColumnStatistics {
  QString table;                  // the source table, as the run was given it
  std::vector<clsStats> entries;  // empty until the first run
};
const KeptColumnStatistics& KeptStatistics();
// Forgets the kept statistics (start of a test, a database closed).
void ClearKeptStatistics();

// Runs the statistics of FieldList[1..] (element 0, the count by the program's convention, is not
// read) over TableName, restricted by Where (the program's SQL without the keyword; empty for
// all rows). conn: the connection to read from; null takes the main window's.
// True when the statistics table was written (also after a cancel, with the rows read so far).
// False when the table cannot be bound or no listed name is one of its columns (the kept
// statistics stay as they were), when the selection cannot be opened or returns no rows (message
// shown; the kept entries are emptied), or when the statistics table cannot be written (message
// shown; nothing is copied, filed or recorded, and a half-written table is dropped).
bool ColumnStatistics(const QString& TableName, const std::vector<Variant>& FieldList, const QString& Where,
                      bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn = nullptr);

// Creates newTableName on tbl's connection and writes one row per entry of stats. Failures are
// shown to the user (critical icon); false unless every row was saved.
bool SaveStatsTable(clsADOTable& tbl, const std::vector<clsStats>& stats, const QString& newTableName);

// The audit description of a statistics table: "Stats For %1", and "%crWhere " + Where when a
// condition was given.
QString StatsDescription(const QString& Where);

}  // namespace tl
