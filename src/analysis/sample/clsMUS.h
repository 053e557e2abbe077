#pragma once
// Monetary-unit sampling: the factor tables (risk levels, expansion factors and the reliability
// factors for 0 to 20 errors), the planning formulas (sampling interval, basic precision), the
// selection of a sample with probability proportional to size (SampleTable) and the evaluation
// of an audited sample (EvaluateSample).
//
// Risk is a percentage, one of 1, 5, 10, 15 and 20; any other value (after rounding half to
// even) selects the 1 % column. Amounts are in the units of the sampled column. Each operation
// makes its own object and releases it afterwards.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <array>
#include <memory>

namespace tl {

class clsADOTable;

// One selected monetary unit.
struct clsMUSHit {
  double TargetValue = 0;       // the selection point that fell in the row
  double AccumulatedValue = 0;  // running total up to and including the row
  double Row = 0;               // 1-based position of the row in the selection
  double Excess = 0;            // AccumulatedValue - TargetValue
  double HitPoint = 0;          // which unit of the row's own amount (1 = its first)
  double CellLow = 0;           // first unit of the cell holding the point
  double CellHigh = 0;          // last unit of that cell
  double RowValue = 0;          // the row's amount (book value)
  double AuditedValue = 0;      // starts equal to the book value

  void Hit(double r, double dTargetValue, double dAccumulatedValue, double dDataValue, double dCellLow,
           double dCellHigh);
};

class clsMUS {
 public:
  clsMUS();

  // ---- Results -----------------------------------------------------------------------------
  double SampleSize = 0;  // rows written by the last SampleTable
  double TotalProjectedMisstatement = 0;
  double TotalIncrementalAllowanceForProjectedMisstatement = 0;
  double AllowanceForSamplingRisk = 0;
  double UpperLimitOnMisstatement = 0;
  // The connection the output tables are written on; callers set it first.
  std::shared_ptr<ado::Connection> oConn;

  // Besides the results: empty amounts counted as 0 and negative amounts (credit notes, which
  // lower the running total) met by the last SampleTable, whether its walk was cancelled, and the
  // overstated items with a book value of 0 the last EvaluateSample left out.
  long long NullAmounts = 0;
  long long NegativeAmounts = 0;
  bool Cancelled = false;
  long long ZeroBookValues = 0;

  // ---- Factor tables and planning -------------------------------------------------------------
  // Column 1..5 of the risk: Risk rounded half to even to a whole number; 1 when it is none of
  // the five levels (or outside the 16-bit range).
  int RiskIndex(double Risk) const;
  // CurrentBasicPrecision as the last CalculateSamplingInterval or SetEvaluationParameters left
  // it; Empty on a fresh object.
  Variant BasicPrecision() const;
  double ExpansionFactor(double Risk) const;
  // The reliability factor of nMisstatements (rounded half to even) errors; NaN outside 0..20.
  double ReliabilityFactor(double nMisstatements, double Risk) const;
  void SetEvaluationParameters(double Risk, double si);
  // (Materiality - EF * Expected) / RF0 rounded half to even; sets the basic precision (RF0 times
  // that interval, not rounded). Zero or negative results are returned as they come.
  double CalculateSamplingInterval(double Risk, double Materiality, double Expected);
  // (TDR - EF * EER) / RF0, not rounded; the interval and basic precision stay.
  double CalculateSampleSize(double Risk, double TDR, double EER);

  // ---- Selection and evaluation -----------------------------------------------------------------
  // The selection of `fld` (exact name) of the bound table into the new table newName (already
  // made unique) on oConn: fixed points si apart after a random start when bFixed, else one
  // random point per cell of si units. Where: criteria without the word, or empty. Empty amounts
  // count as 0. True when the walk reached the end of the source. False (message shown) when si
  // is below 1, the column is missing or not a number, the source cannot be read or the table
  // cannot be made or written; false without a message when cancelled. A table made by a run that
  // answers false is dropped again.
  bool SampleTable(clsADOTable& Table1, const QString& fld, const QString& newName, double si, double Sd, bool bFixed,
                   const QString& Where);
  // The evaluation table newName of the overstated rows (book value above audited value) in order
  // of their projected misstatement, with the results above. False (message shown) when si is
  // below 1, more than 20 items are ranked (book value at or below si), the query fails, or the
  // table cannot be made or written (a table made is dropped again).
  bool EvaluateSample(clsADOTable& Table1, const QString& bvColumnName, const QString& avColumnName, double si,
                      double Risk, const QString& newName);

  // The most ranked misstatements the reliability table covers.
  static constexpr int kMaxRanked = 20;

 private:
  double CurrentRisk = 0;
  double CurrentSI = 0;
  double CurrentSeed = 0;
  double FirstTarget = 0;
  Variant CurrentBasicPrecision;
  double CurrentExpansionFactor = 0;
  double CurrentRF0 = 0;
  std::array<int, 6> RiskLevels{};                          // 1..5
  std::array<double, 6> ExpansionFactors{};                 // 1..5
  std::array<std::array<double, 6>, 21> ReliabilityFactors{};  // [k][1..5]
};

// "The sampling interval must be at least 1." shown as a critical message.
void ShowIntervalRefusal();

}  // namespace tl
