#include "shared/MachineNumbers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "support/SessionLocale.h"

using tl::MachineNumber;
using tl::ReadMachineNumber;

namespace {

const char* const kMachineNumberSessions[] = {"en_US", "de_DE", "fr_FR"};

}  // namespace

// The shortest text that reads back the same, with a point, in every session, also when the C
// library's numbers follow the session.
TEST(MachineNumbers, WritesShortestPointFormInEverySession) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {6.0, "6"},          {2.5, "2.5"},          {0.25, "0.25"},
      {-0.25, "-0.25"},    {1234.75, "1234.75"},  {1e21, "1e+21"},
      {-1e-7, "-1e-07"},   {0.1 + 0.2, "0.30000000000000004"},
      {123456789012.0, "123456789012"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const char* session : kMachineNumberSessions) {
    tltest::SessionLocale locale(session, /*numericToo=*/true);
    ASSERT_TRUE(locale.valid()) << session;
    for (const Case& c : cases) {
      EXPECT_EQ(MachineNumber(c.value), QString::fromLatin1(c.text)) << session << " " << c.text;
      if (std::isfinite(c.value)) EXPECT_EQ(ReadMachineNumber(MachineNumber(c.value)), c.value) << c.text;
    }
  }
}

TEST(MachineNumbers, ReadsOnlyTheWholePointForm) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1.5", 1.5},   {" -0.25 ", -0.25}, {"+3", 3.0},       {".5", 0.5},       {"5.", 5.0},
      {"1e5", 1e5},   {"1E-2", 0.01},     {"1e-400", 0.0},   {"1,5", {}},       {"1.465,24", {}},
      {"1 000", {}},  {"1e400", {}},      {"inf", {}},       {"nan", {}},       {"0x10", {}},
      {"-", {}},      {".", {}},          {"", {}},          {"1.2.3", {}},     {"12abc", {}},
      {"--1", {}},    {"\xc2\xbd", {}},
      // Out of range by the whole text's magnitude, not the exponent's sign alone.
      {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000e-1", {}},
      {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "1e5", 0.0},
      {"0.001e400", {}},  {"1000e-400", 0.0},  {"-1e309", {}},  {"-1e-400", -0.0},
  };
  for (const char* session : kMachineNumberSessions) {
    tltest::SessionLocale locale(session, /*numericToo=*/true);
    for (const Case& c : cases) EXPECT_EQ(ReadMachineNumber(QString::fromUtf8(c.text)), c.value) << session << " [" << c.text << "]";
  }
}

// The program's mains call it right after making the application object: then the C library
// (and the C libraries we link, which use printf and strtod) write and read the point form while
// Qt's locale stays the session's.
TEST(MachineNumbers, KeepMachineNumbersSetsTheCLibraryBackToThePoint) {
  for (const char* session : {"de_DE", "fr_FR"}) {
    tltest::SessionLocale locale(session, /*numericToo=*/true);
    ASSERT_TRUE(locale.valid()) << session;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
    ASSERT_STREQ(buffer, "1,50") << "the test needs the session's C numbers first";
    tl::KeepMachineNumbers();
    std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
    EXPECT_STREQ(buffer, "1.50") << session;
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5) << session;
    EXPECT_EQ(std::atof("2.25"), 2.25) << session;
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1,5")) << session;
  }
}

// The script language's general form with a point: the same text stored values and machine files
// have always had in an English session, now in every session.
TEST(MachineNumbers, SignificantFormMatchesTheGeneralFormWithAPoint) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {6.0, 15, "6"},           {2.5, 15, "2.5"},           {0.25, 15, "0.25"},
      {1.0 / 3, 15, "0.333333333333333"},                   {-1234.75, 15, "-1234.75"},
      {0.1 + 0.2, 15, "0.3"},   {1e15, 15, "1E+15"},        {123456789012345.0, 15, "123456789012345"},
      {0.00001, 15, "0.00001"}, {0.000001, 15, "1E-06"},    {-2.5e-7, 15, "-2.5E-07"},
      {1.5e100, 15, "1.5E+100"}, {9.9999999999999999, 15, "10"}, {1.0f / 3, 7, "0.3333333"},
      {0.0, 15, "0"},           {-0.0000000000000001, 3, "-1E-16"},
  };
  for (const char* session : kMachineNumberSessions) {
    tltest::SessionLocale locale(session, /*numericToo=*/true);
    for (const Case& c : cases)
      EXPECT_EQ(tl::MachineSignificant(c.value, c.digits), QString::fromLatin1(c.text)) << session << " " << c.text;
  }
}
