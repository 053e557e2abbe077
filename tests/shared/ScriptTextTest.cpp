/*
 * Checks tables of input against the exact script source text that should come out, for a quoted
 * string literal and for a value that may be written bare as a number. The expected texts follow
 * Basic-style rules: a quote inside a string is doubled, and control characters stand outside the
 * quotes.
 */
#include "shared/ScriptText.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Control characters split the literal into parts joined by " & ": "a\r\nb" gives "a" & Chr(13) &
// Chr(10) & "b", and no empty "" is put in front when the text starts with one. A null string
// still gives a pair of quotes, so the result remains a usable expression.
TEST(ScriptText, StringLiteralsQuoteAndJoinControlCharacters) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QString(), QStringLiteral("\"\"")},
      {QStringLiteral("Vendors"), QStringLiteral("\"Vendors\"")},
      {QStringLiteral("My \"best\" table"), QStringLiteral("\"My \"\"best\"\" table\"")},
      {QStringLiteral("\""), QStringLiteral("\"\"\"\"")},
      {QStringLiteral("It's"), QStringLiteral("\"It's\"")},
      {QStringLiteral("a\r\nb"), QStringLiteral("\"a\" & Chr(13) & Chr(10) & \"b\"")},
      {QStringLiteral("\ta"), QStringLiteral("Chr(9) & \"a\"")},
      {QStringLiteral("a\n"), QStringLiteral("\"a\" & Chr(10)")},
      {QStringLiteral("12"), QStringLiteral("\"12\"")},
      {QStringLiteral("\": tlm.Quit: x = \""), QStringLiteral("\"\"\": tlm.Quit: x = \"\"\"")},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptStringLiteral(c.in), c.out) << c.in.toStdString();
}

// "1.50" has to be quoted because a number would come back as 1.5, and "007" would lose its zeros.
TEST(ScriptText, ValuesStayBareOnlyWhenTheyReadBackUnchanged) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("12"), QStringLiteral("12")},
      {QStringLiteral("-3"), QStringLiteral("-3")},
      {QStringLiteral("0.5"), QStringLiteral("0.5")},
      {QStringLiteral("0"), QStringLiteral("0")},
      {QStringLiteral("007"), QStringLiteral("\"007\"")},
      {QStringLiteral("1.50"), QStringLiteral("\"1.50\"")},
      {QStringLiteral("+2"), QStringLiteral("\"+2\"")},
      {QStringLiteral("1e3"), QStringLiteral("\"1e3\"")},
      {QStringLiteral(" 5"), QStringLiteral("\" 5\"")},
      {QStringLiteral("-0"), QStringLiteral("\"-0\"")},
      {QStringLiteral("12345678901234567890"), QStringLiteral("\"12345678901234567890\"")},
      {QStringLiteral("1.2.3"), QStringLiteral("\"1.2.3\"")},
      {QStringLiteral("abc"), QStringLiteral("\"abc\"")},
      {QString(), QStringLiteral("\"\"")},
      {QStringLiteral("5\" & x & \""), QStringLiteral("\"5\"\" & x & \"\"\"")},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptLiteral(c.in), c.out) << c.in.toStdString();
}

}  // namespace
}  // namespace tl
