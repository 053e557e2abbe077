/*
 * Checks the tl helpers that judge and reshape small values: characters in file names, words and
 * numbers, whether a file looks like text, and how a Variant counts as zero or becomes a date.
 * Several tests run a table of inputs through the helpers and stream the input into the failure
 * message, so a new case is one more row. The tests share no state; the one that needs files on
 * disk gets its folder and files from tltest.
 */
#include "shared/TextChecks.h"

#include "support/TestEnv.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using tl::Variant;

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Replacement comes first, collapsing second: a/\b passes through a__b to a_b. A double quote
// becomes an apostrophe instead of an underscore.
TEST(LegalFileName, ReplacesAndCollapses) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\"b/c", "a'b_c"},
      {"a/\\b", "a_b"},                      // two unusual characters, one underscore
      {"a///b", "a__b"},                     // one collapsing pass: three become two
      {"Provider=SQLOLEDB;Data Source=x", "Provider=SQLOLEDB;Data Source=x"},
      {"(a)+b,c'-d_e", "(a)+b,c'-d_e"},
      {"x.db", "x_db"},
      {"caf\xc3\xa9", "caf_"},               // accented letters are not letters here
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tl::LegalFileName(S(c.in)), S(c.out)) << c.in;
}

TEST(NameChecks, CharacterClasses) {
  struct Case {
    const char* text;
    bool legalName;
    bool word;
    bool numeric;
  };
  // The checks look at characters, not at form: 1-2.3.4 and a lone dot count as numeric, while 1e5
  // fails for its letter. Empty text passes all three, as no character offends. The name check is
  // stricter than LegalFileName, which keeps the + that makes +12 illegal here.
  const Case cases[] = {
      {"", true, true, true},
      {"My Tests (2)", true, false, false},
      {"a_b-c", true, true, false},
      {"x.db", false, false, false},
      {".", false, false, true},
      {"1-2.3.4", false, false, true},
      {"+12", false, false, true},
      {"12", true, true, true},
      {" ", true, false, false},
      {"\xc3\xa9", false, false, false},
      {"1e5", true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tl::IsLegalFileName(S(c.text)), c.legalName) << c.text;
    EXPECT_EQ(tl::IsWordText(S(c.text)), c.word) << c.text;
    EXPECT_EQ(tl::IsNumericText(S(c.text)), c.numeric) << c.text;
  }
}

TEST(IsTextFile, JudgesTheFirstLine) {
  const QString dir = tltest::FreshDir();
  struct Case {
    const char* name;
    QByteArray bytes;
    bool text;
  };
  // The first line may hold 32767 characters before its line end; one more and the file is not
  // text. A tab is accepted, while \x01, a zero byte or a high byte in that line is not. The nul
  // row gives its length, 3, because the constructor would otherwise stop at the zero byte.
  const Case cases[] = {
      {"empty", QByteArray(), false},
      {"tab", QByteArray("a\tb\r\nsecond"), true},
      {"high", QByteArray("ab\xc8" "cd\r\n"), false},
      {"highLater", QByteArray("plain\r\n\xc8\x01"), true},       // only the first line counts
      {"highAfterLf", QByteArray("plain\n\xc8\x01"), true},       // LF ends a line too
      {"control", QByteArray("a\x01" "b"), false},
      {"nul", QByteArray("a\0b", 3), false},
      {"noEnd", QByteArray("just text"), true},
      {"blankFirst", QByteArray("\r\n\x01"), true},
      {"limit", QByteArray(32767, 'x') + "\r\n", true},
      {"tooLong", QByteArray(32768, 'x') + "\r\n", false},
      {"tooLongNoEnd", QByteArray(40000, 'x'), false},
  };
  for (const auto& c : cases) {
    const QString path = tltest::WriteFile(dir + u'/' + S(c.name) + S(".txt"), c.bytes);
    EXPECT_EQ(tl::IsTextFile(path), c.text) << c.name;
  }
  // A missing file and a folder are both answered with a plain false.
  EXPECT_FALSE(tl::IsTextFile(dir + S("/missing.txt")));
  EXPECT_FALSE(tl::IsTextFile(dir));
}

TEST(IsNonZero, OnlyZeroIsFalse) {
  EXPECT_FALSE(tl::IsNonZero(Variant(0)));
  EXPECT_FALSE(tl::IsNonZero(Variant("0")));
  EXPECT_FALSE(tl::IsNonZero(Variant(0.0)));
  EXPECT_FALSE(tl::IsNonZero(Variant()));        // Empty equals 0
  EXPECT_FALSE(tl::IsNonZero(Variant(false)));
  EXPECT_TRUE(tl::IsNonZero(Variant(1)));
  EXPECT_TRUE(tl::IsNonZero(Variant("1")));
  EXPECT_TRUE(tl::IsNonZero(Variant(-1)));
  // Text that is no number cannot equal 0, so it counts as non-zero.
  EXPECT_TRUE(tl::IsNonZero(Variant("abc")));
  EXPECT_TRUE(tl::IsNonZero(Variant::Null()));   // Null never equals anything
}

TEST(DateFormats, FixedPatterns) {
  const Variant d = Variant::Date(tl::OleDateFromParts(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(tl::FormatIsoDateTime(d), S("2024-03-05 14:07:09"));
  EXPECT_EQ(tl::FormatIsoDate(d), Variant("2024-03-05"));
  EXPECT_EQ(tl::FormatDateYmd(d), S("20240305"));

  // Texts that read as dates are dates.
  EXPECT_EQ(tl::FormatIsoDate(Variant("3/5/2024")), Variant("2024-03-05"));
  // The time is cut off, not rounded: 23:00 stays on the 31st.
  EXPECT_EQ(tl::FormatDateYmd(Variant("2024-12-31 23:00")), S("20241231"));
  EXPECT_EQ(tl::FormatIsoDateTime(Variant("2024-03-05")), S("2024-03-05 00:00:00"));

  // Early years keep four digits; before 1899-12-30 the time still counts forward.
  EXPECT_EQ(tl::FormatIsoDate(Variant::Date(tl::OleDateFromParts(100, 1, 2))), Variant("0100-01-02"));
  // -1.25 is day -1, 1899-12-29, plus a quarter of a day. Plain arithmetic would land on 18:00 of
  // the day before.
  EXPECT_EQ(tl::FormatIsoDateTime(Variant::Date(-1.25)), S("1899-12-29 06:00:00"));

  // Rounded to the second, across midnight.
  EXPECT_EQ(tl::FormatIsoDateTime(Variant::Date(45356.0 + 86399.6 / 86400.0)), S("2024-03-06 00:00:00"));
  // Day -1 at 23:59:59.6 rounds up to the next midnight, so the date has to move on as well; the
  // serial jumps from nearly -2 to 0.
  EXPECT_EQ(tl::FormatIsoDateTime(Variant::Date(-1.0 - 86399.6 / 86400.0)), S("1899-12-30 00:00:00"));
}

// The number 45356 is refused although it is the serial of 2024-03-05: the formatters want a Date
// value or a text that reads as one.
TEST(DateFormats, NoDateGivesNeutralValues) {
  for (const Variant& v : {Variant("no date"), Variant(), Variant::Null(), Variant(""), Variant(45356)}) {
    EXPECT_TRUE(tl::FormatIsoDate(v).IsEmpty()) << v.ToString().toStdString();
    // The fallback looks like a real date, so a caller cannot tell it from 1 January 1970.
    EXPECT_EQ(tl::FormatDateYmd(v), S("19700101")) << v.ToString().toStdString();
  }
  EXPECT_EQ(tl::FormatIsoDateTime(Variant("no date")), QString());
  EXPECT_EQ(tl::FormatIsoDateTime(Variant::Null()), QString());
  EXPECT_EQ(tl::FormatIsoDateTime(Variant::Date(1e9)), QString());  // past year 9999
}

// Leading blanks are dropped, but a double blank between words stays. A tab or hyphen starts no
// new word, and the letters after the first are lowered, accented ones included.
TEST(ProperCase, WordsSplitAtBlanksOnly) {
  EXPECT_EQ(tl::ProperCase(S(" mcDONALD's  store")), S("Mcdonald's  Store"));
  EXPECT_EQ(tl::ProperCase(S("a-b c\td")), S("A-b C\td"));
  EXPECT_EQ(tl::ProperCase(S("  ")), QString());
  EXPECT_EQ(tl::ProperCase(S("\xc3\xa9T\xc3\x89")), S("\xc3\x89t\xc3\xa9"));
}

TEST(Keepers, KeepOnlyTheirClass) {
  // The literal is split after \x7f because the hex escape would otherwise swallow the 9.
  const QString mixed = S("A b\t1-\xc3\xa9~\x7f" "9z\r\n");
  EXPECT_EQ(tl::KeepPrintable(mixed), S("A b1-~9z"));
  EXPECT_EQ(tl::KeepAlphanumeric(mixed), S("Ab19z"));
  EXPECT_EQ(tl::KeepDigits(mixed), S("19"));
  EXPECT_EQ(tl::KeepDigits(QString()), QString());
}

TEST(DateOrNow, ConvertsOrFallsBackToNow) {
  const double expected = tl::OleDateFromParts(2024, 3, 5);
  const Variant fromText = tl::DateOrNow(Variant("2024-03-05"));
  EXPECT_TRUE(fromText.IsDate());
  EXPECT_DOUBLE_EQ(fromText.OleValue(), expected);
  // Unlike the formatters, DateOrNow takes a plain number as a date serial.
  EXPECT_DOUBLE_EQ(tl::DateOrNow(Variant(45356.5)).OleValue(), 45356.5);

  // Read once before the loop, so each fallback sees a slightly later clock; the check below
  // therefore allows a minute, written as a fraction of a day.
  const double now = tl::OleDateFromDateTime(QDateTime::currentDateTime());
  for (const Variant& v : {Variant(""), Variant("soon"), Variant::Null(), Variant(1e12)}) {
    const Variant d = tl::DateOrNow(v);
    EXPECT_TRUE(d.IsDate());
    EXPECT_LT(std::fabs(d.OleValue() - now), 60.0 / 86400.0) << v.ToString().toStdString();
  }
}

TEST(MaxMinLong, PickTheRightOne) {
  EXPECT_EQ(tl::MaxLong(3, -7), 3);
  EXPECT_EQ(tl::MaxLong(-7, 3), 3);
  EXPECT_EQ(tl::MaxLong(5, 5), 5);
  EXPECT_EQ(tl::MinLong(3, -7), -7);
  // The widest possible pair: choosing by the sign of a difference would overflow here.
  EXPECT_EQ(tl::MinLong(INT32_MIN, INT32_MAX), INT32_MIN);
}
