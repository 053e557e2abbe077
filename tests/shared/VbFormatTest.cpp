#include "shared/VbFormat.h"

#include <gtest/gtest.h>

using tl::Format;
using tl::Variant;

namespace {

// 2024-03-05 (a Tuesday) 18:07:09.
const double kTuesdayEvening = 45356.0 + (18 * 3600 + 7 * 60 + 9) / 86400.0;

struct Case {
  Variant value;
  const char* pattern;
  const char* expected;
};

template <size_t N>
void Check(const Case (&cases)[N]) {
  for (const Case& c : cases)
    EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)).toStdString(), c.expected)
        << "value " << c.value.ToString().toStdString() << " pattern " << c.pattern;
}

}  // namespace

TEST(VbFormat, DigitPlaceholdersAndRounding) {
  const Case cases[] = {
      {Variant(0), "##0", "0"},
      {Variant(1234567), "##0", "1234567"},
      {Variant(0), "#,###", ""},  // "#,###" shows nothing for zero
      {Variant(1234.5), "#,##0", "1,235"},
      {Variant(123456789), "#,##0", "123,456,789"},
      {Variant(1234567.891), "#,##0.00", "1,234,567.89"},
      {Variant(5), "0,000", "0,005"},
      {Variant(1), "00#", "001"},
      {Variant(12), "00#", "012"},
      {Variant(2008), "00#", "2008"},
      {Variant(5), "0#", "05"},
      {Variant(123), "0#", "123"},
      {Variant(0.5), "#.0000", ".5000"},
      {Variant(12.3), "#.0000", "12.3000"},
      {Variant(0.25), "#0.0000", "0.2500"},
      {Variant(1.5), "#.##", "1.5"},
      {Variant(1.0), "#.##", "1."},
      {Variant(0), "#,###.00", ".00"},
      // Half away from zero on the decimal form: 2.675 is stored a hair below 2.675.
      {Variant(2.675), "0.00", "2.68"},
      {Variant(2.5), "0", "3"},
      {Variant(-2.5), "0", "-3"},
      {Variant(1234.565), "#,##0.00", "1,234.57"},
      {Variant(0.999), "0.00", "1.00"},
      {Variant(99.995), "#,##0.00", "100.00"},
      {Variant(1e20), "0", "100000000000000000000"},
      {Variant(0.1f), "0.000000000", "0.100000000"},  // a Single keeps 7 digits
      {Variant(tl::Currency{12345}), "0.00", "1.23"},
  };
  Check(cases);
}

TEST(VbFormat, PercentScalingScientificAndLiterals) {
  const Case cases[] = {
      {Variant(0.12345), "0.00%", "12.35%"},
      {Variant(1234567), "#,##0,", "1,235"},  // a comma before the end divides by 1000
      {Variant(1234.5), "0.00E+00", "1.23E+03"},
      {Variant(0.000123), "0.00E+00", "1.23E-04"},
      {Variant(0.000123), "0.00e-00", "1.23e-04"},
      {Variant(1234.5), "0.00E-00", "1.23E03"},
      {Variant(9.999), "0.00E+00", "1.00E+01"},
      {Variant(0), "0.00E+00", "0.00E+00"},
      {Variant(5), "$0", "$5"},
      {Variant(-5), "$0", "-$5"},
      {Variant(5), "\"Total: \"0", "Total: 5"},
      {Variant(7), "\\#0", "#7"},
      {Variant(12345), "00-00", "123-45"},
  };
  Check(cases);
}

TEST(VbFormat, SectionsChooseByValue) {
  const Case cases[] = {
      {Variant(-1234.5), "#,##0.00;(#,##0.00)", "(1,234.50)"},
      {Variant(1234.5), "#,##0.00;(#,##0.00)", "1,234.50"},
      {Variant(0), "0;-0;\\Z\\e\\r\\o", "Zero"},
      {Variant(-3), "0;-0;\\Z\\e\\r\\o", "-3"},
      {Variant(-5), "0;;\\Z", "-5"},  // an empty section falls back to the first, with its sign
      {Variant(0), "0;;\\Z", "Z"},
      {Variant::Null(), "0;0;0;\\N\\U\\L\\L", "NULL"},
      {Variant::Null(), "0.00", ""},
      {Variant::Null(), "", ""},
      // A value that rounds to zero shows no minus sign.
      {Variant(-0.001), "0.00", "0.00"},
      {Variant(-0.4), "#,##0", "0"},
  };
  Check(cases);
  EXPECT_TRUE(tl::FormatHasNullSection(QStringLiteral("0;0;0;\\N\\A")));
  EXPECT_FALSE(tl::FormatHasNullSection(QStringLiteral("0;0;\"a;b\"")));
  EXPECT_FALSE(tl::FormatHasNullSection(QStringLiteral("Currency")));
}

TEST(VbFormat, NamedFormatsInTheFixedLocale) {
  const Variant evening(tl::OleDate{kTuesdayEvening});
  const Case cases[] = {
      {Variant(1234.5678), "General Number", "1234.5678"},
      {Variant(1234.5), "Currency", "$1,234.50"},
      {Variant(-1234.5), "currency", "($1,234.50)"},
      {Variant(1234.5), "Fixed", "1234.50"},
      {Variant(-0.5), "Fixed", "-0.50"},
      {Variant(1234.5), "Standard", "1,234.50"},
      {Variant(0.5), "Percent", "50.00%"},
      {Variant(1234.5), "Scientific", "1.23E+03"},
      {Variant(0), "Yes/No", "No"},
      {Variant(-1), "Yes/No", "Yes"},
      {Variant(true), "True/False", "True"},
      {Variant(2), "On/Off", "On"},
      {Variant(0), "On/Off", "Off"},
      {evening, "General Date", "2024-03-05 18:07:09"},
      {evening, "Long Date", "Tuesday, March 5, 2024"},
      {evening, "Medium Date", "05-Mar-24"},
      {evening, "Short Date", "2024-03-05"},
      {evening, "Long Time", "18:07:09"},
      {evening, "Medium Time", "06:07 PM"},
      {evening, "Short Time", "18:07"},
  };
  Check(cases);
}

TEST(VbFormat, DateAndTimeTokens) {
  const Variant d(tl::OleDate{kTuesdayEvening});
  const Case cases[] = {
      {d, "yyyy-mm-dd", "2024-03-05"},
      {d, "yyyy-mm-dd hh:mm:ss", "2024-03-05 18:07:09"},
      {d, "yyyy\\-mm\\-dd hh\\:mm\\:ss", "2024-03-05 18:07:09"},
      {d, "hh:mm:ss", "18:07:09"},
      {d, "h:n:s", "18:7:9"},
      {d, "d/m/yy", "5/3/24"},
      {d, "yyyymmdd", "20240305"},
      {d, "dddd, mmmm d, yyyy", "Tuesday, March 5, 2024"},
      {d, "ddd, mmmm d, yyyy", "Tue, March 5, 2024"},
      {d, "dd-mmm-yy", "05-Mar-24"},
      {d, "YYYY-MMM-DD", "2024-Mar-05"},
      {d, "mmm dd, hh:mm AMPM", "Mar 05, 06:07 PM"},
      {d, "h:mm am/pm", "6:07 pm"},
      {d, "h:mm A/P", "6:07 P"},
      {Variant(tl::OleDate{45356.0}), "h AM/PM", "12 AM"},
      {d, "q", "1"},
      {d, "y", "65"},
      {d, "w", "3"},
      {d, "ww", "10"},
      {d, "c", "2024-03-05 18:07:09"},
      {d, "ddddd", "2024-03-05"},
      {d, "ttttt", "18:07:09"},
      {d, "\"Run \"dd.mm.yyyy", "Run 05.03.2024"},
      // Numbers format as OLE dates under a date pattern, dates as numbers under a number pattern.
      {Variant(5), "dd", "04"},
      {Variant(tl::OleDate{45356.5}), "0.00", "45356.50"},
      {Variant(-1.25), "yyyy-mm-dd hh:nn", "1899-12-29 06:00"},
      // Times round to the whole second; 23:59:59.6 is already the next day.
      {Variant(45356.0 + 86399.6 / 86400.0), "yyyy-mm-dd hh:mm:ss", "2024-03-06 00:00:00"},
  };
  Check(cases);
  // Monday as the first day of the week.
  EXPECT_EQ(Format(d, QStringLiteral("w"), 2), QStringLiteral("2"));
}

TEST(VbFormat, TextsAndMissingPatterns) {
  const Case cases[] = {
      {Variant("12.5"), "0.00", "12.50"},
      {Variant("abc"), "0.00", "abc"},
      {Variant("2024-03-05"), "dd/mm/yyyy", "05/03/2024"},
      {Variant(1.5), "", "1.5"},
      {Variant(true), "", "True"},
      {Variant(), "", ""},
      {Variant(true), "0", "-1"},
      {Variant(tl::OleDate{45356.0}), "", "2024-03-05"},
  };
  Check(cases);
}

TEST(VbFormat, CalendarHelpers) {
  // Negative OLE dates run backward by day but forward within the day.
  EXPECT_DOUBLE_EQ(tl::OleToLinear(-1.25), -0.75);
  EXPECT_DOUBLE_EQ(tl::LinearToOle(-0.75), -1.25);
  EXPECT_DOUBLE_EQ(tl::LinearToOle(tl::OleToLinear(-0.5)), 0.5);  // -0.5 and 0.5 are the same moment
  EXPECT_DOUBLE_EQ(tl::LinearToOle(2.5), 2.5);

  EXPECT_FALSE(tl::SplitOleDate(-657435.0).has_value());
  EXPECT_FALSE(tl::SplitOleDate(2958466.0).has_value());
  const auto first = tl::SplitOleDate(-657434.0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->year, 100);
  const auto last = tl::SplitOleDate(2958465.0 + 86399.0 / 86400.0);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->year, 9999);
  EXPECT_EQ(last->second, 59);

  EXPECT_EQ(tl::VbWeekdayOf(3, 2), 2);  // Tuesday with weeks from Monday
  EXPECT_EQ(tl::VbWeekdayOf(1, 2), 7);  // Sunday ends such a week
  EXPECT_EQ(tl::VbWeekdayOf(1, 0), 1);

  struct WeekCase { int y, m, d, fdw, fwy, week; };
  const WeekCase weeks[] = {
      {2024, 1, 1, 1, 1, 1},
      {2024, 3, 5, 1, 1, 10},
      {2021, 1, 1, 2, 2, 53},   // first four-day week: 1 January 2021 belongs to the last week of 2020
      {2021, 1, 4, 2, 2, 1},
      {2024, 1, 6, 1, 3, 53},   // first full week of 2024 starts on Sunday 7 January
      {2024, 1, 7, 1, 3, 1},
      {2024, 12, 31, 1, 1, 53},
  };
  for (const auto& w : weeks) {
    const auto p = tl::SplitOleDate(tl::OleDateFromParts(w.y, w.m, w.d));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(tl::VbWeekOfYear(*p, w.fdw, w.fwy), w.week) << w.y << "-" << w.m << "-" << w.d;
  }

  EXPECT_EQ(tl::VbMonthName(9, true), QStringLiteral("Sep"));
  EXPECT_EQ(tl::VbMonthName(13, false), QString());
  EXPECT_EQ(tl::VbWeekdayName(1, false), QStringLiteral("Sunday"));
}
