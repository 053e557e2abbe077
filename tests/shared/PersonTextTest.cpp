// A number's two text forms in en_US, de_DE and fr_FR sessions: the machine form (a point in every
// session, whatever LC_NUMERIC says) and a person's form (the session's decimal separator, as the
// script language writes it; grids with the session's grouping too).

#include "shared/PersonText.h"
#include "shared/Variant.h"
#include "shared/VbFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SessionLocale.h"

using tl::Currency;
using tl::Variant;

namespace {

const char* const kSessions[] = {"en_US", "de_DE", "fr_FR"};

struct PersonCase {
  Variant value;
  const char* machine;
  const char* en;  // en_US
  const char* de;  // de_DE
  const char* fr;  // fr_FR
};

std::vector<PersonCase> PersonCases() {
  return {
      {Variant(6.0), "6", "6", "6", "6"},
      {Variant(2.5), "2.5", "2.5", "2,5", "2,5"},
      {Variant(1.0 / 4.0), "0.25", "0.25", "0,25", "0,25"},
      {Variant(-0.25), "-0.25", "-0.25", "-0,25", "-0,25"},
      {Variant(1.0 / 3.0), "0.333333333333333", "0.333333333333333", "0,333333333333333", "0,333333333333333"},
      // No grouping of thousands.
      {Variant(1234567.75), "1234567.75", "1234567.75", "1234567,75", "1234567,75"},
      {Variant(28000.0), "28000", "28000", "28000", "28000"},
      // The E notation outside the fixed range.
      {Variant(1.5e-7), "1.5E-07", "1.5E-07", "1,5E-07", "1,5E-07"},
      {Variant(1e15), "1E+15", "1E+15", "1E+15", "1E+15"},
      {Variant(-2.25e20), "-2.25E+20", "-2.25E+20", "-2,25E+20", "-2,25E+20"},
      {Variant(2.5f), "2.5", "2.5", "2,5", "2,5"},
      {Variant(Currency::FromDouble(12.5)), "12.5", "12.5", "12,5", "12,5"},
      {Variant(Currency::FromDouble(-1234.0001)), "-1234.0001", "-1234.0001", "-1234,0001", "-1234,0001"},
      {Variant(3), "3", "3", "3", "3"},
      {Variant(static_cast<long long>(5000000000LL)), "5000000000", "5000000000", "5000000000", "5000000000"},
      // A text is a text: never rewritten.
      {Variant(QStringLiteral("1.5")), "1.5", "1.5", "1.5", "1.5"},
      {Variant(true), "True", "True", "True", "True"},
      {Variant(), "", "", "", ""},
  };
}

const char* Expected(const PersonCase& c, const char* session) {
  const std::string s = session;
  return s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr;
}

}  // namespace

// The machine form is the same in every session, also where the C library's numbers are left in
// the session's form.
TEST(PersonText, MachineTextIsTheSameInEverySession) {
  for (const char* session : kSessions) {
    for (const bool numericToo : {false, true}) {
      tltest::SessionLocale locale(session, numericToo);
      ASSERT_TRUE(locale.valid()) << session;
      for (const PersonCase& c : PersonCases()) {
        EXPECT_EQ(c.value.ToString(), QString::fromUtf8(c.machine)) << session << " " << c.machine;
        if (!c.value.IsEmpty()) EXPECT_EQ(tl::CStr(c.value), QString::fromUtf8(c.machine)) << session;
      }
      EXPECT_EQ(tl::FormatVbDouble(6.0), QStringLiteral("6")) << session;
      EXPECT_EQ(tl::FormatVbDouble(1000.0), QStringLiteral("1000")) << session;
      EXPECT_EQ(tl::FormatVbSingle(0.1f), QStringLiteral("0.1")) << session;
      // Format keeps its fixed locale: its texts are stored and exported.
      EXPECT_EQ(tl::Format(Variant(1465.24), QStringLiteral("#,##0.00")), QStringLiteral("1,465.24")) << session;
    }
  }
}

TEST(PersonText, PersonTextTakesTheSessionsDecimalSeparator) {
  for (const char* session : kSessions) {
    for (const bool numericToo : {false, true}) {
      tltest::SessionLocale locale(session, numericToo);
      ASSERT_TRUE(locale.valid()) << session;
      for (const PersonCase& c : PersonCases()) {
        const QString expected = QString::fromUtf8(Expected(c, session));
        EXPECT_EQ(tl::LocalText(c.value), expected) << session << " " << c.machine;
        if (!c.value.IsEmpty()) EXPECT_EQ(tl::CStrLocal(c.value), expected) << session << " " << c.machine;
      }
    }
  }
  tltest::SessionLocale de("de_DE");
  EXPECT_EQ(tl::LocalText(Variant::Null()), QString());
  EXPECT_THROW(tl::CStrLocal(Variant::Null()), tl::VbError);
  // What a person's text gives, the script language's conversions read back as the same number in
  // the same session (for a number that 15 significant digits hold); Variant's own conversions,
  // which stored values and the program's members use, read the machine form only.
  for (const double d : {2.5, -0.125, 1234567.75, 1.5e-7, 0.1}) {
    EXPECT_EQ(tl::ParseUserNumber(tl::FormatVbDoubleLocal(d)), d) << d;
    EXPECT_EQ(tl::CDbl(Variant(tl::FormatVbDouble(d))), d) << d;
  }
  EXPECT_THROW(tl::CDbl(Variant(QStringLiteral("2,5"))), tl::VbError);
  EXPECT_EQ(Variant(QStringLiteral("1.465")).ToDouble(), 1.465);
}

// Grids: the session's decimal separator and grouping, every decimal the pattern asks for.
TEST(PersonText, FormatLocalUsesTheSessionsSeparators) {
  struct Case {
    Variant value;
    const char* pattern;
    const char* en;
    const char* de;
    const char* fr;  // grouped with a narrow no-break space
  } cases[] = {
      {Variant(1465.24), "#,##0.00", "1,465.24", "1.465,24", "1\u202f465,24"},
      {Variant(383.76), "#,##0.00", "383.76", "383,76", "383,76"},
      {Variant(-31349999412.8), "#,##0.00", "-31,349,999,412.80", "-31.349.999.412,80", "-31\u202f349\u202f999\u202f412,80"},
      {Variant(2.5), "#,##0.000", "2.500", "2,500", "2,500"},
      {Variant(1234.0), "###0", "1234", "1234", "1234"},
      {Variant(0.05), "0.00", "0.05", "0,05", "0,05"},
      {Variant(1465.24), "", "1465.24", "1465,24", "1465,24"},
      {Variant(1465.24), "General Number", "1465.24", "1465,24", "1465,24"},
      {Variant(QStringLiteral("abc")), "#,##0.00", "abc", "abc", "abc"},
      {Variant::Date(45000.0), "", "2023-03-15", "2023-03-15", "2023-03-15"},
  };
  for (const char* session : kSessions) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    const std::string s = session;
    for (const Case& c : cases) {
      const char* expected = s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr;
      EXPECT_EQ(tl::FormatLocal(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(expected))
          << session << " " << c.pattern;
    }
  }
}

// What a person types: one reading of each text in each session; what reads no way, or only as a
// cut or scaled number, is refused (nullopt).
TEST(PersonText, ReadPersonNumberReadsTheSessionsFormFirst) {
  struct Case {
    const char* text;
    std::optional<double> en, de, fr;
  };
  const std::optional<double> no;
  const Case cases[] = {
      {"12", 12, 12, 12},
      {"2.5", 2.5, 2.5, 2.5},  // the machine form where the session's cannot read it
      {"2,5", no, 2.5, 2.5},
      {"1000,50", no, 1000.5, 1000.5},
      {"12,5", no, 12.5, 12.5},
      {"1.465", 1.465, 1465, 1.465},  // German groups with a point, as its grids write 1465
      {"1.465,24", no, 1465.24, no},
      {"1,465.24", 1465.24, no, no},
      {"1.234.567", no, 1234567, no},
      {"50.000", 50, 50000, 50},
      {"24 473 581,25", no, no, 24473581.25},
      {"24\u00a0473\u00a0581,25", no, no, 24473581.25},
      {"24\u202f473\u202f581,25", no, no, 24473581.25},
      {"24473581,25", no, 24473581.25, 24473581.25},
      {"24473581.25", 24473581.25, 24473581.25, 24473581.25},
      {"1 465,24", no, no, 1465.24},
      {"-0,125", no, -0.125, -0.125},
      {"+3", 3, 3, 3},
      {"0,125", no, 0.125, 0.125},
      {"2,500", 2500, 2.5, 2.5},
      {",5", no, 0.5, 0.5},
      {".5", 0.5, 0.5, 0.5},
      {"1,5E-07", no, 1.5e-7, 1.5e-7},
      {"1.5E-07", 1.5e-7, 1.5e-7, 1.5e-7},
      // An exponent follows an ungrouped mantissa only: the program's own machine text reads as
      // meant in every session, a grouped mantissa with an exponent in none.
      {"1.465E+20", 1.465e20, 1.465e20, 1.465e20},
      {"1.234E-05", 1.234e-5, 1.234e-5, 1.234e-5},
      {"1.465E3", 1465, 1465, 1465},
      {"-1.465e3", -1465, -1465, -1465},
      {"1,465E+20", no, 1.465e20, 1.465e20},
      {"1.465,5E3", no, no, no},
      {"1,465.5E3", no, no, no},
      {"1.234.567E2", no, no, no},
      {"1,234,567E2", no, no, no},
      {"1 465E3", no, no, no},
      {"1\u202f465,5E3", no, no, no},
      {"  7  ", 7, 7, 7},
      {"$1,234.50", 1234.5, no, no},
      {"-$5", -5, no, no},
      {"1.234,50 \u20ac", no, 1234.5, no},
      {"1 234,50 \u20ac", no, no, 1234.5},
      {"-5 \u20ac", no, -5, -5},
      // Refused everywhere: misplaced grouping, two decimal separators, letters, nothing, overflow.
      {"1,46,5", no, no, no},
      {"1.46.5", no, no, no},
      {"12,5,3", no, no, no},
      {"1 2", no, no, no},
      {"1e400", no, no, no},
      {"1,5e400", no, no, no},
      {"abc", no, no, no},
      {"12abc", no, no, no},
      {"", no, no, no},
      {"-", no, no, no},
      {"1E", no, no, no},
      {"&H10", no, no, no},
  };
  for (const char* session : kSessions) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    const std::string s = session;
    for (const Case& c : cases) {
      const std::optional<double> expected = s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr;
      EXPECT_EQ(tl::ReadPersonNumber(QString::fromUtf8(c.text)), expected) << session << " \"" << c.text << "\"";
    }
  }
}

// A stored text read from its bytes reads as the same text read as a string, or not at all (then
// the string is read); plain digits with the reader's decimal separator are read from the bytes.
TEST(PersonText, PlainBytesReadAsTheString) {
  const char* const texts[] = {"1465",    "-12,5",   "-12.5",  "7919.37", "0.750",     ",5",   "7.",      "1.250",
                               "1.465,24", "1,465.24", "1E3",    "+5",      ("\u00a0" "5"), "5 ",   "1\u202f465", "--1",
                               "-",       "",        ".",      "12a",     "00012",     "-0",   "1.2.3",   "99999999999999999999999"};
  for (const char* session : kSessions) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    const tl::PersonNumberReader readers[] = {tl::PersonNumberReader(), tl::PersonNumberReader(QStringLiteral(","), QStringLiteral(".")),
                                              tl::PersonNumberReader(QStringLiteral("."), QString())};
    const char decimals[] = {QLocale().decimalPoint().front().toLatin1(), ',', '.'};
    for (int r = 0; r < 3; ++r)
      for (const char* text : texts) {
        const QByteArray bytes(text);
        const std::optional<double> plain = readers[r].ReadPlainBytes(bytes.constData(), static_cast<int>(bytes.size()));
        const QString string = QString::fromUtf8(bytes);
        if (plain) {
          EXPECT_EQ(plain, readers[r].ReadSessionForm(string)) << session << " reader " << r << " \"" << text << "\"";
          EXPECT_EQ(plain, readers[r].Read(string)) << session << " reader " << r << " \"" << text << "\"";
        }
        // Digits with at most the reader's decimal separator, and a sign before them, are plain.
        bool digits = !bytes.isEmpty() && bytes != "-";
        int points = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i)
          if (bytes[i] == decimals[r]) ++points;
          else if (!(bytes[i] >= '0' && bytes[i] <= '9') && !(i == 0 && bytes[i] == '-')) digits = false;
        if (bytes == "." || bytes == ",") digits = false;
        EXPECT_EQ(plain.has_value(), digits && points <= 1) << session << " reader " << r << " \"" << text << "\"";
      }
  }
}

// What the writer gives a person, the reader takes back as the same number, grouped or not.
TEST(PersonText, PersonNumberReadsBackTheSame) {
  struct Case {
    double value;
    int decimals;
    const char* en;
    const char* de;
    const char* fr;
  } cases[] = {
      {1234567.89, 2, "1,234,567.89", "1.234.567,89", "1\u202f234\u202f567,89"},
      {1465, -1, "1,465", "1.465", "1\u202f465"},
      {1.6, -1, "1.6", "1,6", "1,6"},
      {-0.006214, -1, "-0.006214", "-0,006214", "-0,006214"},
      {22344, 0, "22,344", "22.344", "22\u202f344"},
      {-0.001, 2, "0.00", "0,00", "0,00"},
      {1.5e-7, -1, "1.5E-07", "1,5E-07", "1,5E-07"},
  };
  for (const char* session : kSessions) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    const std::string s = session;
    for (const Case& c : cases) {
      const QString text = tl::PersonNumber(c.value, c.decimals);
      EXPECT_EQ(text, QString::fromUtf8(s == "en_US" ? c.en : s == "de_DE" ? c.de : c.fr)) << session << " " << c.value;
      if (c.decimals < 0) {
        EXPECT_EQ(tl::ReadPersonNumber(text), c.value) << session << " " << c.value;
        EXPECT_EQ(tl::ReadPersonNumber(tl::PersonNumber(c.value, -1, false)), c.value) << session << " " << c.value;
      }
    }
    for (const double d : {0.1, 2.5, 1234567.75, 24473581.25, -199507.71, 1e20, 3.0e-5})
      EXPECT_EQ(tl::ReadPersonNumber(tl::PersonNumber(d)), d) << session << " " << d;
  }
  tltest::SessionLocale de("de_DE");
  EXPECT_EQ(tl::ReadSessionFormNumber(QStringLiteral("1.465E+20")), std::nullopt);
  EXPECT_EQ(tl::ReadSessionFormNumber(QStringLiteral("1,465E+20")), 1.465e20);
  EXPECT_EQ(tl::PersonCountRefusal(QStringLiteral("# of Sample Items"), QStringLiteral("1,5")),
            QStringLiteral("# of Sample Items: \"1,5\" is not a whole number. Type a whole number as 1.234 or 1234."));
  EXPECT_EQ(tl::PersonNumberRefusal(QStringLiteral("Materiality"), QStringLiteral("12,5,3")),
            QStringLiteral("Materiality: \"12,5,3\" is not a number. Type a number as 1.234,5 or 1234,5."));
}

namespace {

// A plain text of digits with at most the decimal separator is read without the general form's
// work: every such text, and every near miss, reads as the same text read the general way (led
// by a blank, which only the general way takes) in every session; a reader made for another form
// reads that form whatever the session.
TEST(PersonText, AReaderReadsPlainDigitsAsTheGeneralFormDoes) {
  const char* const texts[] = {"1465", "-12,5", "-12.5", ",5", ".5", "7,", "7.", "007", "-0", "0,125", "0.125", "1,5,3",
                               "1.5.3", "-", ",", "--5", "5-", "12345678901234567890,123456789012345678", "1e5", "+5"};
  for (const char* session : {"en_US", "de_DE", "fr_FR"}) {
    tltest::SessionLocale locale(session);
    ASSERT_TRUE(locale.valid()) << session;
    const tl::PersonNumberReader reader;
    for (const char* t : texts) {
      const QString text = QString::fromLatin1(t);
      const QString led = QStringLiteral(" ") + text;
      EXPECT_EQ(reader.Read(text), tl::ReadPersonNumber(led)) << session << " " << t;
      EXPECT_EQ(reader.ReadSessionForm(text), tl::ReadSessionFormNumber(led)) << session << " " << t;
      EXPECT_EQ(tl::ReadPersonNumber(text), tl::ReadPersonNumber(led)) << session << " " << t;
    }
    const tl::PersonNumberReader comma(QStringLiteral(","), QStringLiteral("."));
    EXPECT_EQ(comma.ReadSessionForm(QStringLiteral("1.465,24")), 1465.24) << session;
    EXPECT_EQ(comma.ReadSessionForm(QStringLiteral("1.250")), 1250) << session;
    EXPECT_EQ(comma.ReadSessionForm(QStringLiteral("1.5")), std::nullopt) << session;
  }
}

}  // namespace
