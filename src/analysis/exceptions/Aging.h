#pragma once
// The aging test: the items of a table sorted into age bands by the days between a date column
// and an aging date, per band the rows counted and, with an amount column, the amounts totalled
// with debits (positive) and credits (negative) apart, each with its share of the whole; with
// group columns, per group of rows sharing their values. The engine of the Age Analysis dialog
// and of the automation member Age.
//
// Bands for n limits (1 to 6, strictly ascending, the first above 0): band 0 "<= 0" (the date on
// or after the aging date), band i "<= limit i" (age above limit i-1 and at most limit i), and
// the over band "limit n+" (above limit n, and rows without a date). One row per band goes into
// "<table>Age"; with bXLS a block per group goes onto a worksheet, with bChart a column chart of
// the counts below each block.
//
// The source is read once, ordered by the group columns; a group ends where the group columns'
// values change (compared as DupKeysEqual compares keys), so each group's rows are its own
// whatever the server's grouping. With a date column of a date type (and an amount column of a
// number type) the database bands and sums the rows and the pass reads one row per group and
// band; otherwise it reads every row and checks its values. Cancel stops the whole run; what was
// counted is written and the result's audit description says the run was cancelled.
//
// While a test set runs (InTestSetMode) the status goes to the test-set displays, the worksheet
// is named after the test set's category and headed with its description, the chart titles read
// "Open Invoice Age Analysis", and Excel stays attached for the test set's later steps.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace tl {

// The band accumulator of one band run (the whole table, or one group). Slots 0 to 8; the run
// uses 0 to 7 (7 the over band). An index outside 0 to 8 reads 0 and changes nothing.
class clsAgeBand {
 public:
  long nRows = 0;             // rows of the run: the divisor of the row shares
  double mGrandTotals = 0;    // sum of the amounts (Null amounts left out)
  double mDebitTotals = 0;    // sum of the positive amounts
  double mCreditTotals = 0;   // sum of the absolute values of the negative amounts

  static constexpr int kSlots = 9;
  static constexpr int kOverBand = 7;

  // nRows = n; every sum and slot 0.
  bool Init(long n);
  void IncrementCount(int index);
  long Count(int index) const;
  void SetCount(int index, long v);
  // A Null (or Empty) v adds nothing.
  void AddToTotal(int index, const Variant& v);
  double Total(int index) const;
  void SetTotal(int index, double v);
  void AddToDebitTotal(int index, double v);
  double Debits(int index) const;
  void SetDebits(int index, double v);
  void AddToCreditTotal(int index, double v);
  double Credits(int index) const;
  void SetCredits(int index, double v);

 private:
  static bool InRange(int index) { return index >= 0 && index < kSlots; }
  std::array<long, kSlots> counts_{};
  std::array<double, kSlots> totals_{}, debits_{}, credits_{};
};

// The limits of Intervals (elements 1 to 6, up to the first 0, Empty or missing element); false
// with the message shown when there is none, one is no number, the first is not above 0 or one is
// not above the one before.
bool AgeLimits(const std::vector<Variant>& Intervals, std::vector<double>& limits);

// The band of an age in days: 0, 1 to limits.size(), or the over band.
int AgeBand(double age, const std::vector<double>& limits);

// "<= 0", "<= 30", "180+" ...
QString AgeBandLabel(int band, const std::vector<double>& limits);

// Runs the test. AgeFromDate: the aging date; TotalColumnName: "" for counts only; Intervals:
// elements 1 to 6; KeyFieldList: group columns from element 1 (empty: one run over all rows);
// Where: criteria without the word. bXLS and bChart become false when no workbook can be started.
// True when the run went through (also when cancelled); false on a refused argument, no rows, a
// result table that cannot be made, a value that is no date (or no number for the amount), or a
// failing read; messages shown, the partial result dropped. conn: null takes the main window's.
bool AgeAnalysis(const QString& TableName, const Variant& AgeFromDate, const QString& DateColumnName,
                 const QString& TotalColumnName, const std::vector<Variant>& Intervals,
                 const std::vector<Variant>& KeyFieldList, const QString& Where, bool& bXLS, bool& bChart, bool bTable,
                 const std::shared_ptr<ado::Connection>& conn = nullptr);

// The macro lines that repeat a run; the date as #yyyy-mm-dd# and the limits with a point as
// decimal sign, whatever the user's locale. limits: the six fields' values (0 for an empty one).
QStringList AgeScriptLines(const QString& table, double ageFromDate, const QString& dateColumn,
                           const QString& amountColumn, const std::vector<double>& limits, const QStringList& keys,
                           const QString& criteria, bool bXLS, bool bChart, bool bTable);

}  // namespace tl
