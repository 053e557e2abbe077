/*
 * Turns the tallies of one set of amounts into the rows, number formats and charts of the report
 * sheet. DigitTest works out the proportions of a digit test, and the section writers lay out
 * those or the tally's own figures at the shared output cursor XLCurrentRow, which they leave on
 * the row where the next section starts. A section queues its cells, flushes them, then formats
 * the finished ranges on st.ReportSheet by the row numbers it noted on the way. The height
 * functions must agree with the rows the writers really use, because SectionFits relies on them to
 * refuse a section before its first cell is written.
 */
#include "analysis/digital/BenfordSheet.h"

#include "shared/PersonText.h"
#include "excel/XLUtils.h"
#include "excel/XLWriter.h"
#include "shared/AppGlobals.h"
#include "shared/VbFormat.h"

#include <cmath>

namespace tl {

namespace {

constexpr int kRight = -4152;  // the spreadsheet's right alignment

// What sets one digit test apart from the others, so that a single writer serves all five. An id
// of -1 skips the message lookup and uses the text beside it.
struct DigitSectionLayout {
  int d0, d1;
  int titleId;  // -1: the text is fixed
  const char* title;
  int headingId;
  const char* heading;
  int markerLow, markerHigh;  // 0: no hidden rows
  int markerId;
  int chartTitleId;
  const char* chartTitle;
  bool fixedColumnTexts;  // "Actual" and "Difference" without a lookup
  int statusId;
  const char* status;
};

// Indexed by DigitalTestIndex, so the order must stay that of kFirstDigit to kLastTwoDigits. The
// marker digits are the visible rows on either side of the hidden block: they must stay the fourth
// digit from the start and from the end, as 13 and 96 are in 10 to 99, to match the rows
// WriteDigitSection hides.
const DigitSectionLayout kDigitSections[5] = {
    {1, 9, 913, "First Digit Test", 914, "Digit", 0, 0, -1, 917, "First Digit Test for ", false, 890, "First Digit. "},
    {0, 9, 918, "Second Digit Test", 914, "Digit", 0, 0, -1, 919, "Second Digit Test for ", false, 891, "Second Digit. "},
    {10, 99, 920, "First Two Digits Test", 921, "Digits", 13, 96, 922, 923, "First 2 Digits Test for ", false, 892,
     "First 2 Digits. "},
    {100, 999, 924, "First Three Digits Test", 921, "Digits", 103, 996, -1, -1, "First 3 Digits Test for ", false, 893,
     "First Three Digits. "},
    {0, 99, -1, "Last Two Digits Test", -1, "Digits", 3, 96, -1, -1, "Last 2 Digit Test for ", true, 894,
     "Last 2 Digits. "},
};

// A negative id never reaches the message table; otherwise the built-in text goes along as the
// fallback.
QString Text(int id, const char* text) {
  const QString fallback = QString::fromUtf8(text);
  return id < 0 ? fallback : GetMessageText(id, fallback);
}

// The clamp keeps the index inside the table; a test number above 4 gets the last-two-digits
// layout.
const DigitSectionLayout& Layout(int test) { return kDigitSections[std::clamp(test, 0, 4)]; }

void Cell(int col, const Variant& v) { WriteOutputCell(col, v, false); }

// A number format on cells of the sheet directly (after the rows were flushed).
void FormatCells(const DigitalRunState& st, int r1, int c1, int r2, int c2, const QString& format, bool right = false) {
  // An empty list gives a range whose last row is one above its first, and nothing is formatted
  // then.
  if (!st.ReportSheet || r2 < r1) return;
  XLStyle s;
  s.numberFormat = format;
  if (right) s.hAlign = kRight;
  st.ReportSheet->ApplyStyle(XLRect{r1, c1, r2, c2}, s);
}

void AlignRight(const DigitalRunState& st, int row, int c1, int c2) {
  if (!st.ReportSheet) return;
  XLStyle s;
  s.hAlign = kRight;
  st.ReportSheet->ApplyStyle(XLRect{row, c1, row, c2}, s);
}

int Row() { return static_cast<int>(XLCurrentRow); }

}  // namespace

// Counts first and divides afterwards, since the divisor is the number of rows that have a digit
// for this test, not the rows of the set. With 1000 rows of which 950 have a first digit, counted
// is 950, leftOut 50, and 285 rows starting with 1 give 285 / 950 = 0.3.
DigitTestResult DigitTest(int test, const AmountTally& t, const ExpectedDigitTable& table) {
  const DigitSectionLayout& layout = Layout(test);
  DigitTestResult r;
  r.d0 = layout.d0;
  r.d1 = layout.d1;
  // The tally arrays are indexed by the digit value itself, not by its distance from d0, so
  // first[0] or firstTwo[9] is never read here.
  auto countOf = [&](int d) -> long long {
    const size_t i = static_cast<size_t>(d);
    switch (test) {
      case kFirstDigit: return t.first[i];
      case kSecondDigit: return t.second[i];
      case kFirstTwoDigits: return t.firstTwo[i];
      case kFirstThreeDigits: return t.firstThree[i];
      default: return t.lastTwo[i];
    }
  };
  for (int d = r.d0; d <= r.d1; ++d) r.counted += countOf(d);
  r.leftOut = t.rows - r.counted;
  // With no counted rows every actual proportion stays 0 instead of dividing by zero, and the MAD
  // is then the mean of the expected values, 0.01 for the last two digits.
  const double rows = r.counted > 0 ? static_cast<double>(r.counted) : 0.0;
  double sum = 0;
  for (int d = r.d0; d <= r.d1; ++d) {
    double expected = 0;
    const size_t i = static_cast<size_t>(d);
    switch (test) {
      // The first-digit values sit in slots 11 to 19 of the table and the second-digit values for
      // 1 to 9 in slots 21 to 29. Digit 0 takes its Benford proportion from the constant, so slot
      // 20 is not read.
      case kFirstDigit: expected = table[i + 10]; break;
      case kSecondDigit: expected = d == 0 ? 0.11968 : table[i + 20]; break;
      case kFirstTwoDigits:
      case kFirstThreeDigits: expected = PrefixExpectedProportion(d); break;
      // The 100 possible endings 00 to 99 are expected equally often, 1 / 100 each.
      default: expected = 0.01; break;
    }
    const double actual = rows > 0 ? static_cast<double>(countOf(d)) / rows : 0.0;
    r.actual.push_back(actual);
    r.expected.push_back(expected);
    sum += std::fabs(actual - expected);
  }
  r.mad = sum / static_cast<double>(r.d1 - r.d0 + 1);
  return r;
}

// For the whole column the counts stand in place of the set's name, as "950 items, 50 left out". A
// group keeps its own label and gets the counts added when rows were left out.
QString DigitTestSetLabel(const QString& setLabel, bool wholeColumn, const DigitTestResult& r) {
  const QString items = PersonNumber(static_cast<double>(r.counted), 0) + GetMessageText(626, QStringLiteral(" items"));
  const QString left = PersonNumber(static_cast<double>(r.leftOut), 0) + QStringLiteral(" left out");
  if (wholeColumn) return r.leftOut > 0 ? items + QStringLiteral(", ") + left : items;
  return r.leftOut > 0 ? setLabel + QStringLiteral(", ") + items + QStringLiteral(", ") + left : setLabel;
}

// One row per digit value plus six: title, blank row, headings, MAD, blank row and chart row. A
// change to the rows WriteDigitSection advances must be made here too.
long DigitSectionHeight(int test) { return Layout(test).d1 - Layout(test).d0 + 1 + 6; }
QString DigitTestTitle(int test) { return Text(Layout(test).titleId, Layout(test).title); }
QString DigitTestStatus(int test) { return Text(Layout(test).statusId, Layout(test).status); }

bool SectionFits(const DigitalRunState& st, const QString& title, long height) {
  // The output stops three rows short of the limit; the last row of the section must lie above.
  const long limit = ExcelMaxRows() - 3;
  // A section of 15 rows starting at row r ends at r + 14 and leaves the cursor at r + 15, which
  // may be the limit itself but not beyond it.
  if (XLCurrentRow + height <= limit) return true;
  // Close to the limit even the notice is dropped, and the caller learns of the skipped section
  // from the return value alone.
  if (XLCurrentRow + 2 <= limit) {
    Cell(1, Variant(title + GetMessageText(906, QStringLiteral(" for ")) + st.AmountColumn + QStringLiteral(" (") +
                    st.SetLabel + QStringLiteral("): skipped, the worksheet has no room for its ") +
                    QString::number(height) + QStringLiteral(" rows.")));
    NextOutputRow();
    FlushOutput();
  }
  return false;
}

void WriteSectionTitle(const DigitalRunState& st, const QString& title) {
  Cell(1, Variant(title + GetMessageText(906, QStringLiteral(" for ")) + st.AmountColumn + QStringLiteral(" (") +
                  st.SetLabel + QLatin1Char(')')));
  // The format is tied to the current row number, so it has to be queued before the cursor moves
  // on.
  QueueRowFormat(XLCurrentRow, 1, 1, true, std::nullopt, std::nullopt, 2, 55);
  NextOutputRow();
  NextOutputRow();
}

// Expects the result DigitTest gave for the same test, as the hidden rows are counted from r while
// the marker rows come from the layout. SectionFits should have been asked beforehand; no room is
// checked here.
void WriteDigitSection(const DigitalRunState& st, int test, const DigitTestResult& r) {
  const DigitSectionLayout& layout = Layout(test);
  WriteSectionTitle(st, DigitTestTitle(test));
  const int h = Row();
  const QString actualName = layout.fixedColumnTexts || test == kFirstThreeDigits ? QStringLiteral("Actual")
                                                                                 : GetMessageText(915, QStringLiteral("Actual"));
  QueueRowFormat(h, 2, 5, true, kRight);
  Cell(2, Variant(Text(layout.headingId, layout.heading)));
  Cell(3, Variant(layout.fixedColumnTexts ? QStringLiteral("Actual") : GetMessageText(915, QStringLiteral("Actual"))));
  Cell(4, Variant(QStringLiteral("Benford")));
  Cell(5, Variant(layout.fixedColumnTexts ? QStringLiteral("Difference") : GetMessageText(916, QStringLiteral("Difference"))));
  NextOutputRow();
  // f is the row of digit d0, so digit d stands in row f + d - d0. The formats, the hidden rows
  // and the chart ranges below are all worked out from f and n.
  const int f = Row();
  const int n = r.d1 - r.d0 + 1;
  const QString marker = Text(layout.markerId, "[hidden rows]");
  for (int d = r.d0; d <= r.d1; ++d) {
    const size_t i = static_cast<size_t>(d - r.d0);
    if (layout.markerLow != 0 && (d == layout.markerLow || d == layout.markerHigh)) Cell(1, Variant(marker));
    Cell(2, Variant(d));
    Cell(3, Variant(r.actual[i]));
    Cell(4, Variant(r.expected[i]));
    Cell(5, Variant(std::fabs(r.actual[i] - r.expected[i])));
    NextOutputRow();
  }
  Cell(4, Variant(QStringLiteral("MAD:")));
  Cell(5, Variant(r.mad));
  NextOutputRow();
  NextOutputRow();
  // The rows must be on the sheet before the direct formatting, hiding and charting that follow.
  FlushOutput();
  FormatCells(st, f, 3, f + n - 1, 5, QStringLiteral("#.00000"));
  FormatCells(st, f + n, 5, f + n, 5, QStringLiteral("#.0000000"));
  AlignRight(st, h, 2, 5);
  AlignRight(st, f + n, 4, 4);
  // All digit rows but the first four and the last four; the chart still plots them.
  if (layout.markerLow != 0 && st.ReportSheet) st.ReportSheet->SetRowsHidden(f + 4, f + n - 5, true);
  AddDigitChart(st.ReportSheet, Text(layout.chartTitleId, layout.chartTitle) + st.AmountColumn, XLRect{f, 3, f + n - 1, 3},
                actualName, XLRect{f, 4, f + n - 1, 4}, QStringLiteral("Benford"), r.mad, Row(), 1,
                XLRect{f, 2, f + n - 1, 2});
  // Steps past the chart's row; without it the next section's title would land on the chart.
  NextOutputRow();
}

void AddDigitChart(const std::shared_ptr<XLWorksheet>& sheet, const QString& title, const XLRect& actualRange,
                   const QString& actualName, const XLRect& expectedRange, const QString& expectedName, double mad,
                   int row, int column, const XLRect& categoryRange) {
  if (!sheet) return;
  // The hidden digit rows are still plotted.
  XLChart chart = ColumnChart(title, actualName, actualRange, categoryRange, row, column, 360, 240);
  chart.moreSeries.push_back(XLChartSeries{expectedName, expectedRange, categoryRange, mad});
  chart.categoryAxisTitle = QStringLiteral("Digit");
  chart.valueAxisTitle = QStringLiteral("Proportion");
  // The row is made taller than the chart, so the whole chart counts as a single row in
  // DigitSectionHeight.
  sheet->SetRowHeight(row, chart.height + 12);
  sheet->AddChart(chart);
}

// Title and blank row, headings, one row per listed amount, then two empty rows that set the list
// off from the next section.
long DuplicationSectionHeight(const AmountTally& t) {
  return 2 + 1 + static_cast<long>(t.topAmounts.size()) + 2;
}

void WriteDuplicationSection(const DigitalRunState& st, const AmountTally& t) {
  WriteSectionTitle(st, QStringLiteral("Number Duplication Test"));
  const int h = Row();
  QueueRowFormat(h, 2, 4, true, kRight);
  Cell(2, Variant(QStringLiteral("Rank")));
  Cell(3, Variant(QStringLiteral("Amount")));
  Cell(4, Variant(QStringLiteral("Count")));
  NextOutputRow();
  const int first = Row();
  // The rank is just the position in topAmounts, so amounts with equal counts still get different
  // ranks.
  int rank = 1;
  for (const AmountTally::Listed& l : t.topAmounts) {
    Cell(2, Variant(rank++));
    Cell(3, l.amount);
    Cell(4, Variant(l.count));
    NextOutputRow();
  }
  const int last = Row() - 1;
  NextOutputRow();
  FlushOutput();
  FormatCells(st, first, 3, last, 3, QStringLiteral("#,##0.0000"));
  FormatCells(st, first, 4, last, 4, QStringLiteral("#,##0"));
  AlignRight(st, h, 2, 4);
  NextOutputRow();
}

void WriteNFFSection(const DigitalRunState& st, const AmountTally& t) {
  WriteSectionTitle(st, QStringLiteral("Number Frequency Factor"));
  const int row = Row();
  QueueRowFormat(row, 2, 4, false, kRight);
  Cell(2, Variant(QStringLiteral("NFF")));
  Cell(3, Variant(t.Nff()));
  // This count is joined to a word and so goes out as text, unlike the factor beside it, which
  // stays a number.
  Cell(4, Variant(Format(Variant(t.repeatedAmounts), QStringLiteral("#,##0")) + QStringLiteral(" duplications")));
  NextOutputRow();
  FlushOutput();
  FormatCells(st, row, 3, row, 3, QStringLiteral("0.0000"));
}

// Reserves room by twiceCount, while the writer puts out one row per entry of twiceAmounts; the
// list must not be longer than the count, or the section outgrows what SectionFits allowed.
long SubsetDuplicationSectionHeight(const AmountTally& t) {
  return 2 + (t.twiceCount == 0 ? 1 : 1 + t.twiceCount);
}

void WriteSubsetDuplicationSection(const DigitalRunState& st, const AmountTally& t) {
  WriteSectionTitle(st, QStringLiteral("Subset Number Duplication (Items occuring twice and only twice)"));
  if (t.twiceCount == 0) {
    Cell(2, Variant(QStringLiteral("No Duplicated Amounts")));
    NextOutputRow();
    FlushOutput();
    return;
  }
  Cell(2, Variant(QStringLiteral("Duplicated Amount(s)")));
  NextOutputRow();
  const int first = Row();
  for (const Variant& amount : t.twiceAmounts) {
    Cell(2, amount);
    NextOutputRow();
  }
  FlushOutput();
  FormatCells(st, first, 2, Row() - 1, 2, QStringLiteral("#,##0.00"));
}

void WriteRoundNumberSection(const DigitalRunState& st, const AmountTally& t) {
  WriteSectionTitle(st, QStringLiteral("Round Number Test"));
  // The default multiples 5 and 10 read "5 10 " here; a zero entry is not listed.
  QString multiples;
  for (const double m : st.RoundMultiples)
    if (m != 0) multiples += Format(Variant(m), QStringLiteral("#")) + QLatin1Char(' ');
  Cell(2, Variant(QStringLiteral("Multiples:")));
  Cell(3, Variant(multiples));
  NextOutputRow();
  const int row = Row();
  Cell(2, Variant(QStringLiteral("# of rounded items:")));
  Cell(3, Variant(t.roundRows));
  NextOutputRow();
  FlushOutput();
  FormatCells(st, row, 3, row, 3, QStringLiteral("#,##0"));
}

// largestKnown tells how many of the two top amounts the set has. With one amount the second stays
// blank, with none all three values do, but the three labelled rows are written in every case, so
// the height is fixed.
void WriteRSFSection(const DigitalRunState& st, const AmountTally& t) {
  WriteSectionTitle(st, QStringLiteral("Relative Size Factor"));
  const int first = Row();
  Cell(2, Variant(QStringLiteral("RSF")));
  if (t.largestKnown > 0) Cell(3, Variant(t.Rsf()));
  NextOutputRow();
  Cell(2, Variant(QStringLiteral("Largest Amount")));
  if (t.largestKnown > 0) Cell(3, t.largest);
  NextOutputRow();
  Cell(2, Variant(QStringLiteral("Second Largest Amount")));
  if (t.largestKnown > 1) Cell(3, t.secondLargest);
  NextOutputRow();
  FlushOutput();
  FormatCells(st, first, 3, first + 2, 3, QStringLiteral("#,##0.0000"));
}

// Takes one row and flushes at once; it does not check the row limit itself.
void WriteNoteLine(const QString& text) {
  Cell(1, Variant(text));
  NextOutputRow();
  FlushOutput();
}

}  // namespace tl
