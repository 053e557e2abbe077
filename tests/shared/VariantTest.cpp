#include "shared/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>

using tl::Variant;

TEST(Variant, TextFormsFollowVb) {
  struct Case { Variant v; const char* text; };
  const Case cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(1.0 / 3.0), "0.333333333333333"},
      {Variant(1e15), "1E+15"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(0.00001), "0.00001"},
      {Variant(1.5e-7), "1.5E-07"},
      {Variant(-2.5), "-2.5"},
      {Variant(tl::Currency{12345}), "1.2345"},
      {Variant(tl::Currency{-10000}), "-1"},
      {Variant(tl::OleDate{45356.5}), "2024-03-05 12:00:00"},
      {Variant(tl::OleDate{45356.0}), "2024-03-05"},
      {Variant(tl::OleDate{0.25}), "06:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.ToString(), QString::fromUtf8(c.text)) << c.text;
}

TEST(Variant, ConversionsRoundHalfToEvenAndRaiseVbErrors) {
  EXPECT_EQ(tl::CLng(Variant(2.5)), 2);
  EXPECT_EQ(tl::CLng(Variant(3.5)), 4);
  EXPECT_EQ(tl::CLng(Variant(-2.5)), -2);
  EXPECT_EQ(tl::CInt(Variant("  12 ")), 12);
  EXPECT_EQ(tl::CLng(Variant(true)), -1);
  EXPECT_DOUBLE_EQ(tl::CDbl(Variant("&HFF")), 255.0);
  EXPECT_DOUBLE_EQ(tl::CDbl(Variant("1.5e3")), 1500.0);
  EXPECT_EQ(tl::CCur(Variant(1.23455)).scaled, 12346);  // 12345.5 -> even 12346
  // Whole numbers past 32 bits and money above 50,000 stay as they are; halves still go to even.
  struct Whole {
    double value;
    double rounded;
  } wholes[] = {{25999999999.0, 25999999999.0}, {-2147483649.0, -2147483649.0}, {1000000001.0, 1000000001.0},
                {9007199254740993.0, 9007199254740993.0}, {1000000001.5, 1000000002.0}, {1000000002.5, 1000000002.0},
                {2.675 * 100, 268.0}, {0.5, 0.0}, {1.5, 2.0}};
  for (const Whole& w : wholes) EXPECT_EQ(tl::RoundHalfEven(w.value), w.rounded) << w.value;
  EXPECT_EQ(Variant(25999999999LL).ToLongLong(), 25999999999LL);
  EXPECT_EQ(Variant(-9007199254740991LL).ToLongLong(), -9007199254740991LL);
  EXPECT_EQ(Variant(9223372036854775807LL).ToLongLong(), 9223372036854775807LL);
  EXPECT_EQ(Variant(-9223372036854775807LL).ToLongLong(), -9223372036854775807LL);
  EXPECT_EQ(tl::Currency::FromDouble(100000.1235).scaled, 1000001235);
  EXPECT_EQ(tl::Currency::FromDouble(123456789.0001).scaled, 1234567890001);
  EXPECT_DOUBLE_EQ(tl::RoundHalfEven(1234567.12345, 4), 1234567.1234);
  auto code = [](auto f) {
    try { f(); } catch (const tl::VbError& e) { return e.Number(); }
    return 0;
  };
  EXPECT_EQ(code([] { tl::CLng(Variant("abc")); }), 13);
  EXPECT_EQ(code([] { tl::CInt(Variant(40000)); }), 6);
  EXPECT_EQ(code([] { tl::CStr(Variant::Null()); }), 94);
  EXPECT_EQ(code([] { tl::CBool(Variant("maybe")); }), 13);
  EXPECT_TRUE(tl::CBool(Variant("true")));
  // Lenient readers never throw.
  EXPECT_EQ(Variant("abc").ToDouble(), 0.0);
  EXPECT_FALSE(Variant::Null().ToBool());
  EXPECT_EQ(Variant().ToLong(), 0);
}

// Numeric texts: the plain decimals a column of numbers as texts holds are read without the
// pattern, and must give the very number Qt's correctly rounded reading gives (the reference
// here); every other form keeps to the full reading.
TEST(Variant, NumericTextsReadAsVbReadsThem) {
  struct Case {
    const char* text;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"12", 12.0},          {" -3.25 ", -3.25},     {"+.5", 0.5},
      {"7.", 7.0},           {"0.1", 0.1},           {"2.675", 2.675},
      {"00012.50", 12.5},    {"-0", -0.0},           {"1.5e3", 1500.0},
      {"1D2", 100.0},        {"- 4", -4.0},          {"&HFF", 255.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      // past the plain reading's 40 characters: the full reading, the same number
      {"0.000000000000000000000000000000000000000000000000012", 0.000000000000000000000000000000000000000000000000012},
      {"1234567890123456789012345678901234567890123456789", 1234567890123456789012345678901234567890123456789.0},
      {".", std::nullopt},   {"-", std::nullopt},    {"", std::nullopt},
      {"1.2.3", std::nullopt}, {"1,5", std::nullopt}, {"12abc", std::nullopt},
      {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits are no number to VB
      {"\uff15", std::nullopt},         // nor a full-width 5
  };
  for (const Case& c : cases) {
    const std::optional<double> got = tl::ParseVbNumber(QString::fromUtf8(c.text));
    ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(*got, *c.number) << c.text;
    EXPECT_EQ(std::signbit(*got), std::signbit(*c.number)) << c.text;
  }
  // Random plain decimals of every length up to 40 characters, against Qt's reading.
  std::mt19937_64 draw(20261215);
  for (int i = 0; i < 200000; ++i) {
    const int whole = static_cast<int>(draw() % 20), fraction = static_cast<int>(draw() % 20);
    QString text = (draw() % 2) ? QStringLiteral("-") : QString();
    for (int k = 0; k < whole; ++k) text += QChar(u'0' + static_cast<char16_t>(draw() % 10));
    if (fraction > 0 || whole == 0) text += QLatin1Char('.');
    for (int k = 0; k < fraction || (whole == 0 && k == 0); ++k) text += QChar(u'0' + static_cast<char16_t>(draw() % 10));
    bool ok = false;
    const double expected = text.toDouble(&ok);
    ASSERT_TRUE(ok) << text.toStdString();
    const std::optional<double> got = tl::ParseVbNumber(text);
    ASSERT_TRUE(got) << text.toStdString();
    ASSERT_EQ(*got, expected) << text.toStdString();
  }
}

TEST(Variant, RoundHalfEvenOnlyMovesHalves) {
  struct Case {
    double v;
    int decimals;
    double rounded;
  };
  const Case cases[] = {
      {2.5, 0, 2},
      {3.5, 0, 4},
      {-2.5, 0, -2},
      {2.675, 2, 2.68},  // 267.4999... taken as the half it stands for
      {1.005, 2, 1.0},
      {0.125, 2, 0.12},
      {600000001.0, 0, 600000001},  // whole numbers stay, however large
      {600000001.3, 0, 600000001},
      {600000001.5, 0, 600000002},
      {600000002.5, 0, 600000002},
      {123456789012345.0, 0, 123456789012345.0},
      {-987654321.0, 0, -987654321.0},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::RoundHalfEven(c.v, c.decimals), c.rounded) << c.v << " to " << c.decimals;
  EXPECT_EQ(tl::Currency::FromDouble(60000.0001).scaled, 600000001);
  EXPECT_EQ(tl::Currency::FromDouble(-123456.7891).scaled, -1234567891);
  EXPECT_EQ(tl::Currency::FromDouble(0.00005).scaled, 0);
  EXPECT_EQ(tl::Currency::FromDouble(0.00015).scaled, 2);
}

TEST(Variant, ComparisonRules) {
  using tl::Compare;
  EXPECT_FALSE(Compare(Variant::Null(), Variant(1)).has_value());
  EXPECT_EQ(*Compare(Variant(), Variant(0)), 0);
  EXPECT_EQ(*Compare(Variant(), Variant("")), 0);
  EXPECT_EQ(*Compare(Variant(2), Variant(10.0)), -1);
  EXPECT_EQ(*Compare(Variant("2"), Variant("10")), 1);  // texts compare as texts
  EXPECT_EQ(*Compare(Variant("abc"), Variant("ABC"), true), 0);
  EXPECT_NE(*Compare(Variant("abc"), Variant("ABC"), false), 0);
  EXPECT_EQ(*Compare(Variant(5), Variant("x")), -1);  // a number is less than a non-numeric text
  EXPECT_EQ(*Compare(Variant(tl::OleDate{2.0}), Variant(1)), 1);
}

TEST(Variant, OleDatesRoundTripIncludingBeforeTheBase) {
  struct Case { int y, mo, d, h, mi; double ole; };
  const Case cases[] = {{1899, 12, 30, 0, 0, 0.0}, {1900, 1, 1, 0, 0, 2.0}, {1899, 12, 29, 6, 0, -1.25},
                        {2024, 3, 5, 18, 0, 45356.75}, {9999, 12, 31, 0, 0, 2958465.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(tl::OleDateFromParts(c.y, c.mo, c.d, c.h, c.mi), c.ole);
    const QDateTime dt = tl::DateTimeFromOleDate(c.ole);
    EXPECT_EQ(dt.date(), QDate(c.y, c.mo, c.d));
    EXPECT_EQ(dt.time(), QTime(c.h, c.mi));
  }
  EXPECT_DOUBLE_EQ(*tl::ParseDateText("3/5/2024 6:00 PM"), 45356.75);
  EXPECT_DOUBLE_EQ(*tl::ParseDateText("2024-03-05 18:00:00"), 45356.75);
  EXPECT_FALSE(tl::ParseDateText("2024-02-30").has_value());
  EXPECT_FALSE(tl::ParseDateText("hello").has_value());
}

// The quick reading of ISO date bytes gives exactly what the full reading gives, and leaves
// every other text to it.
TEST(Variant, IsoDateBytesAgreeWithTheFullDateReading) {
  struct Case {
    const char* text;
    bool quick;  // read by the quick path
  };
  const Case cases[] = {{"2024-03-05", true},          {" 2024-03-05\t", true},      {"2024-3-5", true},
                        {"2024-03-05 18:00", true},    {"2024-03-05T18:00:07", true}, {"1899-12-29 06:00", true},
                        {"1600-02-29 23:59:59", true}, {"9999-12-31", true},          {"2024-02-30", false},
                        {"2023-02-29", false},         {"2024-13-01", false},         {"2024-03-05 24:00", false},
                        {"2024-03-05 18:60", false},   {"2024-03-05 18:00:60", false}, {"2024-03-05 18:00:07.5", false},
                        {"2024-03-05  18:00", false},  {"2024-03-05 8:0", false},     {"02024-03-05", false},
                        {"2024-003-05", false},        {"2024-03-05x", false},        {"3/5/2024", false},
                        {"18:00", false},              {"", false},                   {"0000-01-01", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> quick = tl::ParseIsoDateBytes(c.text, std::strlen(c.text));
    const std::optional<double> full = tl::ParseDateText(QString::fromUtf8(c.text));
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      ASSERT_TRUE(full.has_value());
      EXPECT_EQ(*quick, *full);  // the same double, bit for bit
    }
  }
  EXPECT_EQ(*tl::ParseDateText("2024-03-05 18:00:07.5"), 45356.75 + 7.5 / 86400.0);
  EXPECT_EQ(*tl::ParseIsoDateBytes("1899-12-29 06:00", 16), -1.25);
}

TEST(Variant, ArraysCopyByValueAndRedimPreserves) {
  Variant a = Variant::MakeArray(1, 3);
  a.At(1) = Variant("x");
  Variant b = a;
  b.At(1) = Variant("y");
  EXPECT_EQ(a.At(1).ToString(), "x");
  EXPECT_EQ(b.At(1).ToString(), "y");
  b.ReDim(1, 5, true);
  EXPECT_EQ(b.UBound(), 5);
  EXPECT_EQ(b.At(1).ToString(), "y");
  EXPECT_TRUE(b.At(5).IsEmpty());
  EXPECT_THROW(b.At(6), tl::VbError);
  EXPECT_THROW(Variant(1).UBound(), tl::VbError);
}
