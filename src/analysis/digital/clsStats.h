#pragma once
// The running statistics of one column: extremes, sums, mean, variances and deviations, the
// counts and totals of positive, negative and zero values, and the counts of empty and unusable
// values. Fed value by value (Add, then Finished once at the end) or by a scan of one field of an
// open recordset (TextColumnStats, DateColumnStats, NumberColumnStats). Column statistics, quick
// statistics, stratification bands and aging all rely on it.
//
// Two counts are kept apart on purpose:
//  - n, the number of rows the statistics cover (empty and unusable values included), is what
//    callers show as the item count;
//  - nValues, the values actually taken, is what the mean and the variances divide by, so an
//    empty or unusable value never drags an average down (1, 2, 3 and an empty give 2).
// The spread is accumulated with Welford's update (a running mean and sum of squared deviations)
// on the distance from the first value taken, so values such as 1e9 plus small changes keep their variance instead of losing it to the
// cancellation that the textbook sum-of-squares formula suffers.
//
// Kinds: "N" numbers (converted to double), "D" dates (OLE dates, compared on the continuous
// axis), "C" texts (compared by character codes, letter case counts). Only numbers feed the sums;
// dates and texts feed the extremes and the empty and error counts. Any other kind letter (also
// "n") leaves the object unchanged.
//
// User-interface thread only; no value is stored, so memory does not grow with the rows.

#include "shared/Variant.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tl {

namespace ado {
class Recordset;
}

class clsStats {
 public:
  clsStats() { Clear(); }

  // Extremes: a double for numbers, a date for dates, the text itself for texts; the whole
  // number 0 until the first value is taken (HasValues tells the two apart).
  Variant min;
  Variant max;
  double Avg = 0;   // mean of the values taken
  double VarS = 0;  // sample variance (divides by nValues - 1)
  double StdS = 0;
  double VarP = 0;  // population variance (divides by nValues)
  double StdP = 0;
  int64_t nZeroItems = 0;
  int64_t nPosItems = 0;
  int64_t nNegItems = 0;
  double tPosItems = 0;  // sum of the values above 0
  double tNegItems = 0;  // sum of the values below 0 (0 or negative)
  double tNet = 0;       // sum of the values taken
  double tAbs = 0;       // sum of their absolute values
  int64_t n = 0;         // rows covered, empty and unusable values included (set by Finished and the scans)
  int64_t nValues = 0;   // values taken (numbers: those that fed the sums)
  int64_t nErrs = 0;     // values that do not convert to the kind, and arithmetic failures
  int64_t nEmpty = 0;    // Null or empty values
  double t = 0;          // total of the values taken (numerator of the mean)
  double SumSqDevs = 0;  // sum of squared deviations from the running mean
  double SumOfX = 0;
  double SumOfXSquared = 0;
  int16_t Col = 0;       // field number of the last scan
  QString colName;       // set by the scans from the field's name, otherwise by the caller
  QString colType;       // "N", "D" or "C"; set by the caller only

  // Resets the statistics; Col, colName and colType are kept.
  void Clear();

  // Adds one value of kind ty. bFirst makes it the start of min and max (callers pass true until
  // a value was taken; the scans do that themselves).
  void Add(const Variant& v, const QString& ty, bool bFirst);

  // Sets n from totN (the rows whose values were given to Add) and derives the mean and spread
  // from the values taken. May be called again after more values.
  void Finished(int64_t totN);

  // Scans field colNo (zero-based) of oRs from its first row to its end, reporting progress
  // through the status window every 1000 rows and stopping at a cancel. n becomes the
  // recordset's row count (the rows read when it does not know it). NumberColumnStats also
  // derives the mean and spread. The recordset is left after the last row read.
  void TextColumnStats(const std::shared_ptr<ado::Recordset>& oRs, int colNo);
  void DateColumnStats(const std::shared_ptr<ado::Recordset>& oRs, int colNo);
  void NumberColumnStats(const std::shared_ptr<ado::Recordset>& oRs, int colNo);

  // True once a value has been taken into min and max.
  bool HasValues() const { return nValues > 0; }

 private:
  void AddNumber(const Variant& v, bool bFirst);
  void AddDate(const Variant& v, bool bFirst);
  void AddText(const Variant& v, bool bFirst);
  void Scan(const std::shared_ptr<ado::Recordset>& oRs, int colNo, void (clsStats::*step)(const Variant&, bool));

  double shift_ = 0;     // the first number taken; the running mean is kept relative to it
  double mean_ = 0;      // running mean of the numbers taken, less shift_ (Welford)
  double minKey_ = 0;    // min and max of numbers and dates on a continuous axis, for comparing
  double maxKey_ = 0;
};

// True for a value that counts as empty: Empty, Null or the empty text.
bool IsEmptyValue(const Variant& v);

}  // namespace tl
