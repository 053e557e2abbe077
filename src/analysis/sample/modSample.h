#pragma once
// src/analysis/sample (tl_analysis_sample, engines): seeded record samples (here), monetary-unit
// selection and evaluation with its factor tables (clsMUS.h) and attribute sample sizes
// (AttributeSample.h). ui/ (tl_analysis_sample_ui) holds the Sampling dialog and its interval and
// sample-size planners.
//
// The sampling commands on one table, shared by the Sampling dialog, the automation members
// Sample, MUSample and MUSampleEvaluate, and the tests:
//  - SampleRecords: n rows drawn at random with a seed, copied in table order into
//    "<table>Sample" with a leading OriginalRow text "[table:position]";
//  - MonetaryUnitSample: the rows holding monetary units chosen a fixed interval apart, or one
//    at random per interval-wide cell, into "<table>MUSample";
//  - EvaluateMonetarySample: the projected misstatement and upper limit of an audited
//    monetary-unit sample, into "<table>MUSEvaluation", with its report.
// Each ends as every analysis does (FinishResultTable): copy to a workbook, then kept (filed,
// recorded in the audit trail) or dropped. False: the run made nothing that stays (its reason was
// shown, except for a table that cannot be bound). conn: null takes the main window's.
//
// The selections read their source once, in its own order, through a forward cursor; rows go out
// in batches of 1000, so memory stays flat in the row count. Progress and Cancel every 1000
// rows; a cancelled run drops its partial table and answers false.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

// ---- Record sample ----------------------------------------------------------------------------

// Draws min(whole part of n, count) distinct row numbers of 1..count from the seeded draws (one
// number: the whole part of count * u + 1; a number drawn before is drawn again), in draw order.
// False when the generator cannot give another new number (more rows than it has values).
bool DrawRecordNumbers(double n, long long count, double Seed);
// Whether i is among the numbers of the last draw.
bool IsDrawnRecord(long long i);
// The numbers of the last draw, in draw order.
const std::vector<long long>& DrawnRecordNumbers();

// Whether the last SampleRecords read its drawn rows by their row addresses (a working database's
// table without criteria whose addresses run without a gap) instead of walking the table to each.
bool LastRecordSampleReadByAddress();

// Criteria: the program's SQL without the word Where, or empty. Seed: the generator's seed. The
// audit text gives the rows written. False also when the selection has no rows, its rows cannot
// be counted, or a row cannot be written.
bool SampleRecords(const QString& TableName, double n, const QString& Criteria, double Seed, bool bXLS, bool bTable,
                   const std::shared_ptr<ado::Connection>& conn = nullptr);

// ---- Monetary-unit sample ------------------------------------------------------------------------

// si: the sampling interval, at least 1. The audit text counts the empty amounts (taken as 0)
// and the negative ones; when the column holds negative amounts the run ends with a warning
// (NegativeAmountsNote) as well.
bool MonetaryUnitSample(const QString& TableName, const QString& ColumnName, double si, double Seed, bool bFixed,
                        const QString& Where, bool bXLS, bool bTable,
                        const std::shared_ptr<ado::Connection>& conn = nullptr);

// What a sample whose column holds count negative amounts tells the user: how many, that items of
// the interval's size may be missed, and how to sample debits and credits apart.
QString NegativeAmountsNote(const QString& column, long long count, double si);

// ---- Evaluation ------------------------------------------------------------------------------------

// The figures of the last evaluation's report (for tests and the workbook block).
struct MUSEvaluationReport {
  double basicPrecision = 0;
  double totalAllowance = 0;
  double allowanceForSamplingRisk = 0;
  double totalProjected = 0;
  double upperLimit = 0;
  long long zeroBookValues = 0;
  QString text;  // with its %1 and %cr markers, as the audit trail receives it
};
const MUSEvaluationReport& LastEvaluationReport();

// With bXLS the table goes to a sheet named after it with the report's figures in a block below.
bool EvaluateMonetarySample(const QString& TableName, const QString& bvColumnName, const QString& avColumnName,
                            double si, double Risk, bool bXLS = true, bool bTable = true,
                            const std::shared_ptr<ado::Connection>& conn = nullptr);

// ---- Macro lines that repeat a run ------------------------------------------------------------------

QStringList SampleScriptLines(const QString& table, double n, const QString& criteria, double seed, bool bXLS,
                              bool bTable);
QStringList MUSampleScriptLines(const QString& table, const QString& column, double si, double seed, bool bFixed,
                                const QString& where, bool bXLS, bool bTable);
QStringList MUSampleEvaluateScriptLines(const QString& table, const QString& bvColumn, const QString& avColumn,
                                        double si, double risk, bool bXLS, bool bTable);
// The planners' two lines: "ReDim musSamplingInterval(1)" and the call. The amounts go in as the
// numbers they were read as: a text typed with thousands separators would split into further
// arguments when the line is run.
QStringList MUSamplingIntervalScriptLines(double risk, double materiality, double expected);
// "ReDim rsSampleSize(1)" and the call with the three fractions.
QStringList SampleSizeScriptLines(double beta, double EER, double TDR);

// Numbers in the lines are written by ScriptNumber (analysis/common/AnalysisOutput.h).

}  // namespace tl
