#pragma once
// The sections of the digital analysis worksheet: each test that runs adds one below the last,
// through the current output (XLWriter.h): a coloured title row naming the column and the set,
// a table of results and, for the five digit tests, a chart of the actual and the expected
// proportions with bars of +/- the mean absolute deviation (MAD) on the expected ones.
//
// Proportions, amounts and counts go to the sheet as numbers with a number format (not as
// formatted text), so the charts plot them and the user can compute with them. A section is only
// begun when all its rows fit above the sheet's row limit; otherwise one line says it was
// skipped, so the rows hidden, aligned and charted are always rows the sheet has.

#include "analysis/digital/BenfordDigits.h"
#include "analysis/digital/BenfordState.h"

#include <QString>

#include <vector>

namespace tl {

// The proportions of one digit test: digit values d0 to d1, each over the rows the test reads one
// of those digits from (a blank, a text that is no number or an amount without such a digit, as
// 0.5 for the first digit or 7 for the first two, is left out), so that they add up to 1.
struct DigitTestResult {
  int d0 = 0, d1 = 0;
  std::vector<double> actual, expected;  // index d - d0
  double mad = 0;                        // mean of |actual - expected| over the n values
  long long counted = 0;                 // rows with a digit of the test
  long long leftOut = 0;                 // the set's other rows
};
DigitTestResult DigitTest(int test, const AmountTally& tally, const ExpectedDigitTable& table);
// The set's label in a digit test's title: how many rows it counted and how many it left out.
QString DigitTestSetLabel(const QString& setLabel, bool wholeColumn, const DigitTestResult& r);

// Rows the section of a digit test takes, its chart row included (15 for the first digit).
long DigitSectionHeight(int test);
// The title of a digit test's section and the status text of its run.
QString DigitTestTitle(int test);
QString DigitTestStatus(int test);

// True when a section of `height` rows starting at the current output row stays clear of the
// row limit; else writes the line that says the section was skipped (when that fits) and answers
// false.
bool SectionFits(const DigitalRunState& st, const QString& title, long height);

void WriteSectionTitle(const DigitalRunState& st, const QString& title);
void WriteDigitSection(const DigitalRunState& st, int test, const DigitTestResult& r);
void WriteDuplicationSection(const DigitalRunState& st, const AmountTally& t);
void WriteNFFSection(const DigitalRunState& st, const AmountTally& t);
void WriteSubsetDuplicationSection(const DigitalRunState& st, const AmountTally& t);
void WriteRoundNumberSection(const DigitalRunState& st, const AmountTally& t);
void WriteRSFSection(const DigitalRunState& st, const AmountTally& t);
// A line of its own in column A (a set without rows, a cancelled run, a failed test).
void WriteNoteLine(const QString& text);

// Rows each summary section takes.
long DuplicationSectionHeight(const AmountTally& t);
long SubsetDuplicationSectionHeight(const AmountTally& t);
constexpr long kNffSectionHeight = 3;
constexpr long kRoundSectionHeight = 4;
constexpr long kRsfSectionHeight = 5;

// The chart of a digit section, anchored at (row, column): 360 x 240 points, the row made 252
// points high. Actual and expected are two column series over the same categories; the expected
// one carries error bars of +/- mad.
void AddDigitChart(const std::shared_ptr<XLWorksheet>& sheet, const QString& title, const XLRect& actualRange,
                   const QString& actualName, const XLRect& expectedRange, const QString& expectedName, double mad,
                   int row, int column, const XLRect& categoryRange);

}  // namespace tl
