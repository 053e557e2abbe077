#include "shared/DateOrder.h"

#include "shared/PlatformServices.h"
#include "shared/Variant.h"
#include "support/SessionLocale.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

using tl::DateOrder;

namespace {

constexpr auto kDay = DateOrder::DayFirst;
constexpr auto kMonth = DateOrder::MonthFirst;
constexpr auto kYear = DateOrder::YearFirst;

}  // namespace

TEST(DateOrder, OfPattern) {
  struct Case {
    const char* pattern;
    DateOrder order;
  };
  const Case cases[] = {
      {"dd/mm/yyyy", kDay},  {"d.m.yyyy", kDay},   {"m/d/yyyy", kMonth}, {"MM/dd/yy", kMonth},
      {"yyyy/mm/dd", kYear}, {"yyyy-mm-dd", kYear}, {"\\d\\a\\y d/m/y", kDay},  // escaped letters are literals
      {"", kYear},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::DateOrderOfPattern(QString::fromUtf8(c.pattern)), c.order) << c.pattern;
  const QString saved = tl::ShortDateFormat;
  tl::ShortDateFormat = QStringLiteral("m/d/yyyy");
  EXPECT_EQ(tl::UserDateOrder(), kMonth);
  tl::ShortDateFormat = saved;
}

TEST(DateOrder, ReadsOneValue) {
  struct Case {
    const char* text;
    DateOrder order;
    const char* date;  // as Qt reads "yyyy-MM-dd HH:mm:ss"; nullptr for no date
  };
  const Case cases[] = {
      {"2020-12-25", kDay, "2020-12-25 00:00:00"},  // ISO in every order
      {"2020-12-25", kMonth, "2020-12-25 00:00:00"},
      {"2020-12-25T08:30", kMonth, "2020-12-25 08:30:00"},
      {"2020-01-02 1:05", kDay, "2020-01-02 01:05:00"},  // ISO takes h:mm times in every order
      {"2020-01-02 1:05", kMonth, "2020-01-02 01:05:00"},
      {"2020-01-02T1:05:09", kMonth, "2020-01-02 01:05:09"},
      {"2020-01-02T1:05", kDay, "2020-01-02 01:05:00"},
      {"2020-01-02 1:5", kDay, nullptr},
      {"2020-01-02 123:05", kDay, nullptr},
      {"2020-12-25 08:30:15", kDay, "2020-12-25 08:30:15"},
      {"1899-12-29 06:00", kDay, "1899-12-29 06:00:00"},  // before the base: time away from zero
      {"25/12/2020", kDay, "2020-12-25 00:00:00"},
      {"25/12/2020", kMonth, nullptr},
      {"12/25/2020", kMonth, "2020-12-25 00:00:00"},
      {"12/25/2020", kDay, nullptr},
      {"01/02/2020", kDay, "2020-02-01 00:00:00"},
      {"01/02/2020", kMonth, "2020-01-02 00:00:00"},
      {"1.2.2020", kDay, "2020-02-01 00:00:00"},
      {"1-2-2020 7:05", kDay, "2020-02-01 07:05:00"},
      {"1/2/2020 17:05:09", kMonth, "2020-01-02 17:05:09"},
      {"2020/12/25", kYear, "2020-12-25 00:00:00"},
      {"2020.1.5", kYear, "2020-01-05 00:00:00"},
      {"2020/12/25", kDay, nullptr},     // year first only for a year-first user
      {"25/12/2020", kYear, nullptr},
      {"1/2-2020", kDay, nullptr},       // two separators
      {"31/04/2020", kDay, nullptr},     // no such day
      {"29/02/2021", kDay, nullptr},
      {"29/02/2020", kDay, "2020-02-29 00:00:00"},
      {"1/2/20", kDay, nullptr},         // two-digit years are not guessed
      {"001/2/2020", kDay, nullptr},
      {"1/2/2020 24:00", kDay, nullptr},
      {"1/2/2020  7:05", kDay, nullptr},
      {"2020-12-25x", kDay, nullptr},
      {"2020-1-5", kDay, nullptr},
      {" 1/2/2020", kDay, nullptr},
      {"", kDay, nullptr},
      {"0099-01-01", kDay, nullptr},
  };
  for (const Case& c : cases) {
    double ole = -1;
    const bool bytes = tl::ReadDateValue(std::string_view(c.text), c.order, ole);
    EXPECT_EQ(bytes, c.date != nullptr) << c.text;
    double oleText = -1;
    EXPECT_EQ(tl::ReadDateValue(QStringView(QString::fromUtf8(c.text)), c.order, oleText), c.date != nullptr) << c.text;
    if (!c.date) continue;
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(c.date), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << c.date;
    const double expected = tl::OleDateFromDateTime(when);
    EXPECT_DOUBLE_EQ(ole, expected) << c.text;
    EXPECT_DOUBLE_EQ(oleText, expected) << c.text;
  }
  double ole = 0;
  EXPECT_FALSE(tl::ReadDateValue(QStringView(QStringLiteral("1/2/2020\u00A0")), kDay, ole));
}

TEST(DateOrder, DecidesTheOrderOfAColumn) {
  struct Case {
    std::vector<const char*> values;
    DateOrder user;
    bool date;
    DateOrder order;
  };
  const Case cases[] = {
      {{"01/02/2020", "03/04/2021"}, kDay, true, kDay},                  // both readable: the user's
      {{"01/02/2020", "03/04/2021"}, kMonth, true, kMonth},
      {{"01/02/2020", "25/12/2020"}, kMonth, true, kDay},                // a day above 12: the other order
      {{"12/25/2020", "01/02/2020"}, kDay, true, kMonth},
      {{"25/12/2020", "12/25/2020"}, kDay, false, kDay},                 // neither order reads both
      {{"25/12/2020", "2020-12-31", ""}, kMonth, true, kDay},            // ISO and empty values fit any order
      {{"2020-12-31"}, kMonth, true, kMonth},
      {{"01/02/2020", "n/a", "03/04/2021"}, kDay, false, kDay},          // one value that is no date
      {{"25/12/2020"}, kYear, false, kYear},                             // a year-first user has no other order
      {{"2020/12/25", "2021-01-01"}, kYear, true, kYear},
      {{"", ""}, kDay, false, kDay},                                     // no value at all
      {{}, kDay, false, kDay},
  };
  for (const Case& c : cases) {
    tl::ColumnDateReader bytes(c.user);
    tl::ColumnDateReader text(c.user);
    QString shown;
    for (const char* v : c.values) {
      bytes.Add(std::string_view(v));
      text.Add(QStringView(QString::fromUtf8(v)));
      shown += QString::fromUtf8(v) + QLatin1Char(';');
    }
    EXPECT_EQ(bytes.IsDateColumn(), c.date) << shown.toStdString();
    EXPECT_EQ(text.IsDateColumn(), c.date) << shown.toStdString();
    if (!c.date) continue;
    EXPECT_EQ(bytes.Order(), c.order) << shown.toStdString();
    EXPECT_EQ(text.Order(), c.order) << shown.toStdString();
    for (const char* v : c.values) {
      double ole = 0;
      if (*v) {
        EXPECT_TRUE(bytes.Read(std::string_view(v), ole)) << v;
      }
    }
  }
}

TEST(DateOrder, ReadsAStoredValueAsADayNumberOrADate) {
  struct Case {
    const char* text;
    DateOrder order;
    const char* date;  // as Qt reads "yyyy-MM-dd HH:mm:ss"; nullptr for no date
  };
  const Case cases[] = {
      {"45356", kDay, "2024-03-05 00:00:00"},
      {"45356.5", kMonth, "2024-03-05 12:00:00"},
      {" 0 ", kDay, "1899-12-30 00:00:00"},
      {"-1.25", kDay, "1899-12-29 06:00:00"},
      {"2958465", kDay, "9999-12-31 00:00:00"},  // the last day
      {"-657434", kDay, "0100-01-01 00:00:00"},  // the first
      {"2958466", kDay, nullptr},                // the year 10000
      {"-657435", kDay, nullptr},
      {"1e300", kDay, nullptr},
      {"1e999", kDay, nullptr},
      {"inf", kDay, nullptr},
      {"nan", kDay, nullptr},
      {"-nan", kDay, nullptr},
      {"+45356", kDay, "2024-03-05 00:00:00"},
      {"25/12/2020", kDay, "2020-12-25 00:00:00"},
      {"25/12/2020", kMonth, nullptr},
      {"01/02/2020", kDay, "2020-02-01 00:00:00"},
      {"01/02/2020", kMonth, "2020-01-02 00:00:00"},
      {"2020-01-02 1:05", kMonth, "2020-01-02 01:05:00"},
      {"abc", kDay, nullptr},
      {"5 March 2024", kDay, nullptr},
      {"2024-02-30", kDay, nullptr},
      {"10000-01-01", kDay, nullptr},
      {"", kDay, nullptr},
      {"   ", kDay, nullptr},
  };
  for (const Case& c : cases) {
    double ole = -1;
    EXPECT_EQ(tl::ReadStoredDateValue(std::string_view(c.text), c.order, ole), c.date != nullptr) << c.text;
    if (!c.date) continue;
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(c.date), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << c.date;
    EXPECT_DOUBLE_EQ(ole, tl::OleDateFromDateTime(when)) << c.text;
  }
  // A column of day numbers and date texts: the numbers fit either order.
  tl::ColumnDateReader column(kMonth, true);
  for (const char* v : {"45356", "25/12/2020", "", "2020-01-02 1:05"}) column.Add(std::string_view(v));
  EXPECT_TRUE(column.IsDateColumn());
  EXPECT_EQ(column.Order(), kDay);
  tl::ColumnDateReader beyond(kDay, true);
  for (const char* v : {"45356", "2958466"}) beyond.Add(std::string_view(v));
  EXPECT_FALSE(beyond.StillPossible());
}

// A date as a grid shows it to a person: the session's short date with a four-digit year, its time
// in the session's form with seconds where it has one, a time of day alone for day 0; each text
// reads back as the same value, and so does what a person types in the session's order.
TEST(DateOrder, APersonsDateTextReadsBackAsTheSameDate) {
  const QString saved = tl::ShortDateFormat;
  struct Case {
    const char* session;
    double ole;
    const char* text;  // nullptr: not compared (the locale's own time form)
  };
  const double day = tl::OleDateFromParts(2025, 12, 31);
  const double afternoon = tl::OleDateFromParts(2025, 12, 31, 13, 45, 7);
  const double early = tl::OleDateFromParts(1899, 12, 28, 6, 0, 0);  // before the base: the time counts away from 0
  const Case cases[] = {
      {"nl_NL", day, "31-12-2025"},
      {"nl_NL", afternoon, "31-12-2025 13:45:07"},
      {"nl_NL", tl::OleDateFromParts(2025, 2, 1), "01-02-2025"},
      {"nl_NL", 0.75, "18:00:00"},
      {"nl_NL", early, "28-12-1899 06:00:00"},
      {"de_DE", day, "31.12.2025"},
      {"de_DE", afternoon, "31.12.2025 13:45:07"},
      {"fr_FR", afternoon, "31/12/2025 13:45:07"},
      {"en_US", day, "12/31/2025"},
      {"en_US", afternoon, nullptr},
      {"en_US", 0.75, nullptr},
  };
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.session);
    ASSERT_TRUE(locale.valid()) << c.session;
    tl::LoadShortDateFormat();
    const QString text = tl::PersonDateText(c.ole);
    if (c.text) {
      EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.session << " " << c.ole;
    }
    double back = -1;
    EXPECT_TRUE(tl::ReadPersonDate(text, back)) << c.session << " " << text.toStdString();
    EXPECT_EQ(back, c.ole) << c.session << " " << text.toStdString();
  }
  // What a person types: the session's order, ISO, the 24-hour clock, blanks around it, the time of
  // an English session with its AM/PM after a plain blank; nothing else.
  struct Typed {
    const char* session;
    const char* text;
    double ole;  // -1: not a date
  };
  const Typed typed[] = {
      {"nl_NL", " 1-2-2025 ", tl::OleDateFromParts(2025, 2, 1)},
      {"nl_NL", "2025-02-01", tl::OleDateFromParts(2025, 2, 1)},
      {"nl_NL", "1-2-2025 9:05", tl::OleDateFromParts(2025, 2, 1, 9, 5, 0)},
      {"de_DE", "01.02.2025 13:45:07", tl::OleDateFromParts(2025, 2, 1, 13, 45, 7)},
      {"en_US", "2/1/2025", tl::OleDateFromParts(2025, 2, 1)},
      {"en_US", "2/1/2025 1:45:07 PM", tl::OleDateFromParts(2025, 2, 1, 13, 45, 7)},
      {"en_US", "2/1/2025 1:45 pm", tl::OleDateFromParts(2025, 2, 1, 13, 45, 0)},
      {"nl_NL", "31-02-2025", -1},
      {"nl_NL", "12/31/2025", -1},
      {"de_DE", "31.12.25", -1},
      {"de_DE", "morgen", -1},
      {"de_DE", "", -1},
      {"de_DE", "01.02.2025 25:00", -1},
  };
  for (const Typed& t : typed) {
    tltest::SessionLocale locale(t.session);
    tl::LoadShortDateFormat();
    double read = -1;
    const bool ok = tl::ReadPersonDate(QString::fromUtf8(t.text), read);
    EXPECT_EQ(ok, t.ole >= 0) << t.session << " \"" << t.text << "\"";
    if (ok) EXPECT_EQ(read, t.ole) << t.session << " \"" << t.text << "\"";
  }
  tl::ShortDateFormat = saved;
}
