#include "shared/TextParse.h"

#include <gtest/gtest.h>

using tl::CountFirstArray;
using tl::Variant;

namespace {

QString Utf8(const char* utf8) { return QString::fromUtf8(utf8); }

// The stored parts 1..count as texts, for compact comparisons.
QStringList Parts(const CountFirstArray& a) {
  QStringList out;
  const int n = a.at(0).ToLong();
  for (int i = 1; i <= n; ++i) out << a.at(static_cast<size_t>(i)).ToString();
  return out;
}

}  // namespace

TEST(SplitQuoted, SplitsTextParts) {
  struct Case {
    const char* text;
    const char* delims;
    QStringList parts;
  };
  const Case cases[] = {
      {"a,'b,c',d", ",", {"a", "'b,c'", "d"}},          // quoted delimiter kept, quotes kept
      {"a,\"b,c\",d", ",", {"a", "\"b,c\"", "d"}},
      {"a,'b\",c',d", ",", {"a", "'b\"", "c',d"}},      // both quote kinds toggle one state
      {"a,b,", ",", {"a", "b"}},                         // trailing delimiter adds nothing
      {"a,,b", ",", {"a", "", "b"}},
      {",a", ",", {"", "a"}},
      {",", ",", {""}},
      {"abc", ",", {"abc"}},
      {"x|y", "|", {"x", "y"}},
      {"a;b,c", ",;", {"a", "b", "c"}},                  // any of several delimiters
      {"'a;b',c", ",;", {"'a", "b'", "c"}},              // several delimiters: nothing masked
      {"a|b,c", ",", {"a,b", "c"}},                      // a literal "|" comes back as the delimiter
      {"a|b;c", ",;", {"a,;b", "c"}},                    // ... as the whole delimiters text
  };
  for (const auto& c : cases) {
    const CountFirstArray a = tl::SplitQuoted(Utf8(c.text), Utf8(c.delims), false, 25);
    ASSERT_EQ(a.size(), 26u) << c.text;
    EXPECT_EQ(Parts(a), c.parts) << c.text;
    // Unused elements hold empty texts.
    for (size_t i = static_cast<size_t>(c.parts.size()) + 1; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].IsString()) << c.text;
      EXPECT_EQ(a[i].ToString(), QString()) << c.text;
    }
  }
}

TEST(SplitQuoted, EmptyTextGivesCountZeroAndFillers) {
  const CountFirstArray t = tl::SplitQuoted(QString(), Utf8(","), false, 3);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], Variant(0));
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(t[i], Variant(QString()));

  const CountFirstArray n = tl::SplitQuoted(QString(), Utf8(","), true, 3);
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0].ToLong(), 0);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(n[i].ToDouble(), -1.0);
}

TEST(SplitQuoted, NumericModeStoresNumberTexts) {
  const CountFirstArray a = tl::SplitQuoted(Utf8("1.50, 7 ,x,,1e3"), Utf8(","), true, 8);
  EXPECT_EQ(a[0].ToLong(), 5);
  EXPECT_EQ(Parts(a), (QStringList{"1.5", "7", "-1", "-1", "1000"}));
  EXPECT_TRUE(a[1].IsString());
  for (size_t i = 6; i < a.size(); ++i) EXPECT_EQ(a[i].ToDouble(), -1.0);
}

TEST(SplitQuoted, CountNeverExceedsRoom) {
  bool truncated = false;
  const CountFirstArray a = tl::SplitQuoted(Utf8("a,b,c,d"), Utf8(","), false, 2, &truncated);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].ToLong(), 2);
  EXPECT_EQ(Parts(a), (QStringList{"a", "b"}));
  EXPECT_TRUE(truncated);

  // Exactly full, with and without a trailing delimiter: nothing was dropped.
  for (const char* text : {"a,b", "a,b,"}) {
    const CountFirstArray f = tl::SplitQuoted(Utf8(text), Utf8(","), false, 2, &truncated);
    EXPECT_EQ(f[0].ToLong(), 2) << text;
    EXPECT_FALSE(truncated) << text;
  }

  // A room below one still holds one part instead of failing.
  const CountFirstArray z = tl::SplitQuoted(Utf8("a,b"), Utf8(","), false, 0, &truncated);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(Parts(z), QStringList{"a"});
  EXPECT_TRUE(truncated);
}

TEST(MaskQuotedDelimiters, MasksOnlyInsideQuotes) {
  EXPECT_EQ(tl::MaskQuotedDelimiters(Utf8("a,[b,c],d"), Utf8(","), Utf8("|"), Utf8("["), Utf8("]")), Utf8("a,[b|c],d"));
  EXPECT_EQ(tl::MaskQuotedDelimiters(Utf8("'a,b' c,d"), Utf8(","), Utf8("#"), Utf8("'"), Utf8("\"")), Utf8("'a#b' c,d"));
  // A delimiter of two characters never matches.
  EXPECT_EQ(tl::MaskQuotedDelimiters(Utf8("'a,;b'"), Utf8(",;"), Utf8("|"), Utf8("'"), Utf8("\"")), Utf8("'a,;b'"));
  // An unclosed quote masks to the end.
  EXPECT_EQ(tl::MaskQuotedDelimiters(Utf8("a,'b,c"), Utf8(","), Utf8("|"), Utf8("'"), Utf8("\"")), Utf8("a,'b|c"));
}

TEST(ParseColumnSpec, ReadsNameTypeAndSize) {
  struct Case {
    const char* text;
    const char* name;
    const char* type;
    const char* size;
  };
  const Case cases[] = {
      {"Amount(Number,10)", "Amount", "Number", "10"},
      {"Name(Text)", "Name", "Text", "0"},
      {"Code", "Code", "Dflt", "0"},
      {"[a,b](Text,5)", "[a,b]", "Text", "5"},
      {"[a,b]", "[a,b]", "Dflt", "0"},
      {"Price (Currency, 8)", "Price ", "Currency", " 8"},   // nothing trimmed
      {"Odd)(Text", "Odd)(Text", "Dflt", "0"},               // ")" before "(" is no type part
      {"Amt(Number),x", "Amt", "Number", "0"},               // comma outside the parentheses
      {"", "", "Dflt", "0"},
  };
  for (const auto& c : cases) {
    QString name = Utf8("stale"), type = Utf8("stale"), size = Utf8("stale");
    tl::ParseColumnSpec(Utf8(c.text), name, type, size, Utf8("Dflt"));
    EXPECT_EQ(name, Utf8(c.name)) << c.text;
    EXPECT_EQ(type, Utf8(c.type)) << c.text;
    EXPECT_EQ(size, Utf8(c.size)) << c.text;
  }
}

TEST(ReplaceRepeated, RepeatsUntilGoneAndAlwaysEnds) {
  EXPECT_EQ(tl::ReplaceRepeated(Utf8("a     b  c"), Utf8("  "), Utf8(" ")), Utf8("a b c"));
  EXPECT_EQ(tl::ReplaceRepeated(Utf8("a\t\tb"), Utf8("\t"), Utf8(" ")), Utf8("a  b"));
  EXPECT_EQ(tl::ReplaceRepeated(Utf8("aB"), Utf8("b"), Utf8("x")), Utf8("aB"));  // exact case
  // Inputs that would make the repetition endless still return.
  EXPECT_EQ(tl::ReplaceRepeated(Utf8("a b"), Utf8(" "), Utf8("  ")), Utf8("a  b"));
  EXPECT_EQ(tl::ReplaceRepeated(Utf8("abc"), QString(), Utf8("x")), Utf8("abc"));
}

TEST(TextTrims, TrimOnlyWhatTheyShould) {
  EXPECT_EQ(tl::TrimText(Utf8("  a b \t ")), Utf8("a b \t"));
  EXPECT_EQ(tl::TrimText(Utf8("   ")), QString());
  EXPECT_EQ(tl::TrimTrailingControls(Utf8(" a\tb \t\r\n\x01 ")), Utf8(" a\tb"));
  EXPECT_EQ(tl::TrimTrailingControls(Utf8("\r\n \t")), QString());
  EXPECT_EQ(tl::TrimTrailingControls(QString()), QString());
  EXPECT_EQ(tl::TrimTrailingControls(Utf8("x\xc2\xa0")), Utf8("x\xc2\xa0"));  // no-break space is 160
}

TEST(StripTrailingDigits, SplitsNameAndNumber) {
  struct Case {
    const char* text;
    const char* rest;
    const char* digits;
  };
  const Case cases[] = {
      {"Sales2024", "Sales", "2024"}, {"2024", "", "2024"}, {"Name", "Name", ""},
      {"A1b22", "A1b", "22"},         {"", "", ""},
  };
  for (const auto& c : cases) {
    QString digits;
    EXPECT_EQ(tl::StripTrailingDigits(Utf8(c.text), digits), Utf8(c.rest)) << c.text;
    EXPECT_EQ(digits, Utf8(c.digits)) << c.text;
  }
  QString digits = Utf8("7");
  tl::StripTrailingDigits(Utf8("T12"), digits);
  EXPECT_EQ(digits, Utf8("127"));
}

TEST(SplitPair, SplitsAtFirstDelimiterIgnoringCase) {
  struct Case {
    const char* text;
    const char* delim;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"Table=Orders", "=", "Table", "Orders"},
      {"Table", "=", "Table", ""},
      {"a=b=c", "=", "a", "b=c"},
      {"=x", "=", "", "x"},
      {"fooXbar", "x", "foo", "bar"},
      {"abc", "", "abc", ""},
  };
  for (const auto& c : cases) {
    QString left = Utf8("stale"), right = Utf8("stale");
    tl::SplitPair(Utf8(c.text), Utf8(c.delim), left, right);
    EXPECT_EQ(left, Utf8(c.left)) << c.text;
    EXPECT_EQ(right, Utf8(c.right)) << c.text;
  }
}

TEST(NextLine, MarkerOrderDecidesTheLineEnd) {
  // CR LF comes first in the text, but a later "<crlf>" wins.
  const QString text = Utf8("a\r\nb<crlf>c\r\nd\ne");
  int pos = 1;
  EXPECT_EQ(tl::NextLine(pos, text), Utf8("a\r\nb"));
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(tl::NextLine(pos, text), Utf8("c"));
  EXPECT_EQ(tl::NextLine(pos, text), Utf8("d"));
  EXPECT_EQ(tl::NextLine(pos, text), QString());  // "e" has no line end
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(tl::NextLine(pos, text), QString());  // reading on at the end stays at the end
  EXPECT_EQ(pos, -1);
}

TEST(NextLine, TabsBecomeBlanksAndBlanksAreTrimmed) {
  int pos = 1;
  EXPECT_EQ(tl::NextLine(pos, Utf8("\t a\tb  \r\nrest\r\n")), Utf8("a b"));
  EXPECT_EQ(pos, 10);
  pos = 1;
  EXPECT_EQ(tl::NextLine(pos, Utf8("<CRLF>x\n")), Utf8("<CRLF>x"));  // the marker's case counts
  pos = 0;
  EXPECT_EQ(tl::NextLine(pos, Utf8("x\n")), QString());
  EXPECT_EQ(pos, -1);
  pos = 100;
  EXPECT_EQ(tl::NextLine(pos, Utf8("x\n")), QString());
  EXPECT_EQ(pos, -1);
}

TEST(NextLogicalLine, JoinsContinuations) {
  const QString text = Utf8("one \\\\\r\ntwo \\\\\r\nthree\r\nfour\r\n");
  int pos = 1;
  EXPECT_EQ(tl::NextLogicalLine(pos, text), Utf8("one two three"));
  EXPECT_EQ(tl::NextLogicalLine(pos, text), Utf8("four"));
  EXPECT_EQ(tl::NextLogicalLine(pos, text), QString());
  EXPECT_EQ(pos, -1);

  // Without the blank the backslashes are text; a continuation that never ends is lost.
  pos = 1;
  EXPECT_EQ(tl::NextLogicalLine(pos, Utf8("a\\\\\nb\n")), Utf8("a\\\\"));
  pos = 1;
  EXPECT_EQ(tl::NextLogicalLine(pos, Utf8("a \\\\\nb")), QString());
  EXPECT_EQ(pos, -1);
}

TEST(SplitLines, ReadsLogicalLines) {
  const CountFirstArray a = tl::SplitLines(Utf8("x\r\n\r\n y \\\\<crlf>z<crlf>tail"));
  // "<crlf>" wins everywhere it occurs, so the CR LFs before it stay inside the first line.
  EXPECT_EQ(Parts(a), (QStringList{"x\r\n\r\n y z"}));

  const CountFirstArray b = tl::SplitLines(Utf8("first\nsecond\n\nfourth\nno end"));
  EXPECT_EQ(Parts(b), (QStringList{"first", "second", "", "fourth"}));
  EXPECT_EQ(b.size(), 5u);

  for (const char* text : {"", "only line without end"}) {
    const CountFirstArray e = tl::SplitLines(Utf8(text));
    ASSERT_EQ(e.size(), 2u) << text;
    EXPECT_EQ(e[0], Variant(0)) << text;
  }
}

// The splitter reads a text in one pass; line by line it must give what NextLogicalLine gives,
// whichever marks the text mixes and wherever they stand.
TEST(SplitLines, GivesWhatNextLogicalLineGivesInOnePass) {
  // NextLogicalLine searches the rest of the text for every line, so it is the measure on a text
  // of 5,000 lines; the 100,000-line text is held against the lines it was made of.
  QString many, big;
  QStringList bigLines;
  for (int i = 0; i < 5000; ++i) many += QStringLiteral("line %1\n").arg(i);
  for (int i = 0; i < 100000; ++i) {
    bigLines << QStringLiteral("line %1").arg(i);
    big += bigLines.back() + QLatin1Char('\n');
  }
  const CountFirstArray bigGot = tl::SplitLines(big);
  EXPECT_EQ(bigGot[0], Variant(100000));
  EXPECT_EQ(Parts(bigGot), bigLines);
  const QString texts[] = {
      Utf8("a\nb\r\nc<crlf>d\ne\r\nf"),
      Utf8("a\r\nb\r\nc\nd\n"),
      Utf8("a \\\\\nb\nc \\\\<crlf>d<crlf>e\r\n"),
      Utf8("\n\n\r\n<crlf><crlf>x"),
      Utf8("one\ttab\r\n  two  \n<crlf>"),
      many,
  };
  for (const QString& text : texts) {
    QStringList expected;
    for (int pos = 1;;) {
      const QString line = tl::NextLogicalLine(pos, text);
      if (pos == -1) break;
      expected << line;
    }
    const CountFirstArray got = tl::SplitLines(text);
    EXPECT_EQ(got[0], Variant(static_cast<int>(expected.size()))) << text.left(40).toStdString();
    if (!expected.isEmpty()) {
      EXPECT_EQ(Parts(got), expected) << text.left(40).toStdString();
    }
  }
}

TEST(JoinLines, JoinsWithCrLfAfterEach) {
  const CountFirstArray a{Variant(99), Variant("a"), Variant(""), Variant(3)};
  EXPECT_EQ(tl::JoinLines(a), Utf8("a\r\n\r\n3\r\n"));
  EXPECT_EQ(tl::JoinLines(CountFirstArray{Variant(0)}), QString());
  // Round trip with the splitter.
  EXPECT_EQ(tl::JoinLines(tl::SplitLines(Utf8("p\r\nq\r\n"))), Utf8("p\r\nq\r\n"));
}

TEST(CountChar, CountsAllOrLeading) {
  EXPECT_EQ(tl::CountChar(Utf8("..a.b."), u'.', false), 4);
  EXPECT_EQ(tl::CountChar(Utf8("..a.b."), u'.', true), 2);
  EXPECT_EQ(tl::CountChar(Utf8("a.."), u'.', true), 0);
  EXPECT_EQ(tl::CountChar(Utf8("AaA"), u'a', false), 1);
  EXPECT_EQ(tl::CountChar(QString(), u'.', false), 0);
}

TEST(FindAnyTerm, FirstTermInListOrderWins) {
  EXPECT_EQ(tl::FindAnyTerm(1, Utf8("SMALLINT"), {Utf8("integer"), Utf8("smallint")}), 1);
  EXPECT_EQ(tl::FindAnyTerm(1, Utf8("unsigned bigint"), {Utf8("integer"), Utf8("bigint"), Utf8("unsigned")}), 10);
  EXPECT_EQ(tl::FindAnyTerm(1, Utf8("varchar"), {Utf8("integer"), Utf8("smallint")}), 0);
  EXPECT_EQ(tl::FindAnyTerm(1, Utf8("int"), {QString(), Utf8("INT")}), 1);  // empty terms skipped
  EXPECT_EQ(tl::FindAnyTerm(5, Utf8("int int"), {Utf8("int")}), 1);         // start does not move the search
  EXPECT_EQ(tl::FindAnyTerm(1, Utf8("x"), {}), 0);
}
