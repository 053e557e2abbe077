// Calculated columns: the command's checks, each kind and formula form, the fillers and their
// row loop, on a working database and on the MariaDB test server.
#include "columns/CalculatedColumn.h"
#include "columns/ColumnFillers.h"
#include "columns/tlRegExp.h"

#include "analysis/exceptions/ExceptionsTestSupport.h"
#include "shared/clsMRUTL.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"

#include <QTemporaryDir>

#include <cmath>

// Readable failures of text comparisons (once per translation unit, also in a batch build).
#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// GoogleTest finds a printer by argument-dependent lookup, so this has to stand in QString's own
// namespace, the global one. Inside tltest it would not be found, and a failed comparison would
// not show the two texts readably.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using tl::Variant;

TEST(tlRegExp, VbScriptReplacementsAndErrors) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"(\\w+)@(\\w+)", "ann@acme bob@corp", "$2:$1", "acme:ann corp:bob"},
      {"o", "Foo BOO", "0", "F00 B00"},  // every match, letter case ignored
      {"b+", "abba", "[$&]", "a[bb]a"},
      {"x", "axb", "$`|$'", "aa|bb"},
      {"a", "banana", "$$", "b$n$n$"},
      {"(a)", "a", "$2$1", "$2a"},
      {"n", "banana", "", "baaa"},
      // A group of the pattern that took no part is empty, also when no later group took part.
      {"(a)|(b)", "a b", "[$1|$2]", "[a|] [|b]"},
      {"(a)|(b)", "a", "$3$12", "$3a2"},  // no group 3 or 12: as typed, and $1 then "2"
      {"(a)(b)?", "a", "<$2>", "<>"},
  };
  // Worked row: in "axb" the match is "x", the text before it "a" and after it "b", so "$`|$'"
  // becomes "a|b" and the result is "a" + "a|b" + "b" = "aa|bb". A reference to a group the
  // pattern does not have stays as typed: "$2$1" with one group gives "$2a".
  for (const Case& c : cases) {
    const tl::tlRegExp re(QString::fromUtf8(c.pattern));
    ASSERT_TRUE(re.IsValid()) << c.pattern;
    EXPECT_EQ(re.Replace(QString::fromUtf8(c.text), QString::fromUtf8(c.replacement)), QString::fromUtf8(c.expected)) << c.pattern;
  }
  // The text holds two matches: "12-" at index 2, counted from 0, and "34-x". SubMatches also
  // counts from 0, so [0] is the digits and [1] the optional "x".
  const tl::tlRegExp groups(QStringLiteral("(\\d+)-(x)?"));
  const auto m = groups.Execute(QStringLiteral("a 12- b 34-x"));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].Value, QStringLiteral("12-"));
  EXPECT_EQ(m[0].FirstIndex, 2);
  ASSERT_EQ(m[0].SubMatches.size(), 2u);
  // A group that took no part still has its place in SubMatches, as an empty optional. Test
  // has_value() before reading one; only the second match has an "x" here.
  EXPECT_FALSE(m[0].SubMatches[1].has_value());
  EXPECT_EQ(*m[1].SubMatches[1], QStringLiteral("x"));
  const tl::tlRegExp bad(QStringLiteral("(ab"));
  EXPECT_FALSE(bad.IsValid());
  EXPECT_TRUE(bad.ErrorText().contains(QStringLiteral("position"))) << bad.ErrorText().toStdString();
  // A null pattern counts as invalid rather than as one that matches everywhere.
  EXPECT_FALSE(tl::tlRegExp(QString()).IsValid());
  // Catastrophic backtracking ends at the limit with no match instead of hanging.
  const tl::tlRegExp slow(QStringLiteral("^(a+)+$"));
  // The 40 letters can be split among the repeats of (a+)+ in 2^39 ways, and the "!" makes each of
  // them fail at the "$".
  EXPECT_FALSE(slow.Test(QString(40, QLatin1Char('a')) + QLatin1Char('!')));
}

// A search stopped by the backtracking limit says so, and a replacement leaves that text as it
// was rather than half replaced.
TEST(tlRegExp, TheLimitIsReported) {
  // The first "y" matches at once through the second alternative. After it, each attempt at the
  // run of 28 x's fails, because an "a" stands where the first alternative needs "y", and the many
  // ways to split the run use up the limit.
  const QString stuck = QStringLiteral("y ") + QString(28, QLatin1Char('x')) + QStringLiteral("ay");
  const tl::tlRegExp re(QStringLiteral("(x+x+)+y|y"));
  bool hit = false;
  // The leading "y" had already matched when the search stopped, yet the text comes back
  // unchanged, without a "Z" in front.
  EXPECT_EQ(re.Replace(stuck, QStringLiteral("Z"), &hit), stuck);
  EXPECT_TRUE(hit);
  EXPECT_EQ(re.Execute(stuck, &hit).size(), 1u);  // the match before the stop
  EXPECT_TRUE(hit);
  // False together with a set flag does not mean that the text has no match, only that the search
  // did not finish. A caller has to look at the flag before it believes the answer.
  EXPECT_FALSE(re.Test(QString(28, QLatin1Char('x')) + QStringLiteral("ay"), &hit));
  EXPECT_TRUE(hit);
  // With the last argument false only the first match is replaced. The search ends at the "y" at
  // index 0 and never reaches the x's, so the same text that stopped the other object goes
  // through.
  const tl::tlRegExp first(QStringLiteral("(x+x+)+y|y"), true, false);
  EXPECT_EQ(first.Replace(stuck, QStringLiteral("Z"), &hit), QStringLiteral("Z ") + QString(28, QLatin1Char('x')) + QStringLiteral("ay"));
  // The flag was still true from the call before, so this also shows that a call clears it when
  // the limit was not met.
  EXPECT_FALSE(hit);
  // Here the first alternative does succeed: "xxy" needs one x for each x+, then the "y". The "a"
  // stays and the last "y" matches by itself, which gives "Z aZ".
  EXPECT_EQ(re.Replace(QStringLiteral("xxy ay"), QStringLiteral("Z"), &hit), QStringLiteral("Z aZ"));
  EXPECT_FALSE(hit);
  EXPECT_TRUE(re.Test(QStringLiteral("xy"), &hit));
  EXPECT_FALSE(hit);
  EXPECT_TRUE(re.LimitRefusalText(QStringLiteral("Code")).contains(QStringLiteral("(x+x+)+y|y")));
}

// A pattern is too slow for a table when its first calls cost 5 ms or more each on average, over
// at least 8 of them; the measure is the processor time of the calls.
TEST(tlRegExp, APatternSlowOnItsFirstCallsIsTooSlow) {
  struct Case {
    long long calls;
    long long ns;
    bool slow;
  };
  // The border is tested to the nanosecond: 8 calls of 5 ms make 40,000,000 ns and count as slow,
  // 39,999,999 ns do not. The number of calls alone decides nothing: 1000 calls at 4 ms pass and
  // 1000 at 6 ms do not.
  const Case cases[] = {
      {0, 0, false},
      {7, 7 * 80000000LL, false},  // too few calls to judge
      {8, 8 * 80000000LL, true},
      {8, 8 * 5000000LL, true},
      {8, 8 * 5000000LL - 1, false},
      {1000, 1000 * 4000000LL, false},
      {1000, 1000 * 6000000LL, true},
      {1000, 1000 * 20000LL, false},  // a plain pattern on long values
  };
  // The rule takes its two numbers as arguments, so its borders can be checked without timing
  // anything.
  for (const Case& c : cases) EXPECT_EQ(tl::tlRegExp::SlowOnAverage(c.calls, c.ns), c.slow) << c.calls << " " << c.ns;

  // Just under the backtracking limit: no call hits it, and each costs tens of milliseconds.
  const QString value = QString(22, QLatin1Char('a')) + QStringLiteral("cb");
  // Each "a" can match through either side of (a|a), so the 22 letters give about 2^22 paths from
  // the first one, all of which fail at the "c". The search then moves on and finds the "b" at the
  // end, so the call is slow but complete.
  const tl::tlRegExp slow(QStringLiteral("(a|a)*b"));
  bool hit = false;
  // Eight calls are the fewest that can be judged; with seven, TooSlow would still answer false
  // whatever they cost.
  for (int i = 0; i < 8; ++i) {
    (void)slow.Replace(value, QStringLiteral("z"), &hit);
    EXPECT_FALSE(hit);
  }
  EXPECT_TRUE(slow.TooSlow());
  EXPECT_TRUE(slow.SlowRefusalText(QStringLiteral("Code")).startsWith(QStringLiteral("The regular expression (a|a)*b takes about ")))
      << slow.SlowRefusalText(QStringLiteral("Code")).toStdString();
  const tl::tlRegExp plain(QStringLiteral("a+c"));
  // Far more than eight calls, so the false answer comes from their low average and not from a
  // lack of calls.
  for (int i = 0; i < 200; ++i) (void)plain.Replace(value, QStringLiteral("z"));
  EXPECT_FALSE(plain.TooSlow());
}

// The result holds the places of month, day and year, in that order, not the letters in mask
// order. For "YMD" the month is second, the day third and the year first: {2, 3, 1}. Case and
// outer blanks do not matter, repeated letters count once, and "MD" and "MDYX" give the order
// month, day, year.
TEST(DateMask, OrderOfTheFirstLetters) {
  using O = std::array<int, 3>;
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral("MDY")), (O{1, 2, 3}));
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral(" dmy ")), (O{2, 1, 3}));
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral("YMD")), (O{2, 3, 1}));
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral("MDYX")), (O{1, 2, 3}));
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral("MD")), (O{1, 2, 3}));
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral("MM/DD/YYYY")), (O{1, 2, 3}));
  EXPECT_EQ(tl::ParseDateMask(QStringLiteral("DD.MM.YYYY")), (O{2, 1, 3}));
}

TEST(DateMask, NumbersToDates) {
  struct Case {
    double number;
    const char* mask;
    int y, m, d;  // y 0: no date
  } cases[] = {
      {31012024, "DMY", 2024, 1, 31}, {20240131, "YMD", 2024, 1, 31}, {1312024, "MDY", 2024, 1, 31},
      {10224, "MDY", 2024, 1, 2},     {123199, "MDY", 1999, 12, 31},  {1234, "MDY", 0, 0, 0},
      {13012024, "MDY", 0, 0, 0},     {2302024, "MDY", 0, 0, 0},      {4312024, "MDY", 0, 0, 0},
      {-1012024, "MDY", 0, 0, 0},     {1012024.5, "MDY", 2024, 1, 1}, {1e12, "MDY", 0, 0, 0},
      {12312024, "MM/DD/YYYY", 2024, 12, 31},
  };
  // A number has lost its leading zero, which is put back before the digits are cut up: 1312024
  // reads as 01-31-2024 and 10224 as 01-02-24. Six digits hold a two-digit year, here 24 for 2024
  // and 99 for 1999. Four digits, a negative number, month 13, February 30 and April 31 give no
  // date.
  for (const Case& c : cases) {
    const std::optional<double> got = tl::NumberToDateValue(Variant(c.number), tl::ParseDateMask(QString::fromUtf8(c.mask)));
    if (c.y == 0) {
      EXPECT_FALSE(got.has_value()) << c.number << " " << c.mask;
    } else {
      ASSERT_TRUE(got.has_value()) << c.number << " " << c.mask;
      // Exact equality is fine for these doubles, as a date without a time is a whole number of
      // days.
      EXPECT_EQ(*got, tl::OleDateFromParts(c.y, c.m, c.d)) << c.number << " " << c.mask;
    }
  }
  // A Null or a text that is no number gives an empty result, not an error; {1, 2, 3} is the order
  // month, day, year.
  EXPECT_FALSE(tl::NumberToDateValue(Variant::Null(), {1, 2, 3}).has_value());
  EXPECT_FALSE(tl::NumberToDateValue(Variant(QStringLiteral("abc")), {1, 2, 3}).has_value());
}

TEST(FormulaForms, ArgumentsAsWritten) {
  struct Case {
    const char* formula;
    tl::FormulaForm::Kind kind;
    const char *column, *order, *pattern, *replacement;
  } cases[] = {
      {"@cumulative(Amount)", tl::FormulaForm::Cumulative, "Amount", "", "", ""},
      {"@CUMULATIVE(Amount, [Id] DESC,[x])", tl::FormulaForm::Cumulative, "Amount", " [Id] DESC,[x]", "", ""},
      {"@regexmatch(Code,(\\d+),(\\w))", tl::FormulaForm::RegexMatch, "Code", "", "(\\d+),(\\w)", ""},
      {"@regexmatch(Code)", tl::FormulaForm::RegexMatch, "", "", "", ""},
      {"@RegexReplace(Code,a,b,c)", tl::FormulaForm::RegexReplace, "Code", "", "a,b", "c"},
      {"@regexreplace(Code,pat,)", tl::FormulaForm::RegexReplace, "Code", "", "pat", ""},
      {"@regexreplace(Code,pat)", tl::FormulaForm::RegexReplace, "Code", "", "", ""},
      {"[Qty]*[Price]", tl::FormulaForm::Plain, "", "", "", ""},
  };
  // The column ends at the first comma. For @regexmatch all the rest is the pattern, commas
  // included; for @regexreplace the last comma begins the replacement, so (Code,a,b,c) gives
  // pattern "a,b" and replacement "c". A replacement therefore cannot hold a comma. Too few
  // arguments keep the kind but leave the missing parts empty, and the order text keeps its
  // leading blank.
  for (const Case& c : cases) {
    const tl::FormulaForm f = tl::ParseFormulaForm(QString::fromUtf8(c.formula));
    EXPECT_EQ(f.kind, c.kind) << c.formula;
    EXPECT_EQ(f.column, QString::fromUtf8(c.column)) << c.formula;
    EXPECT_EQ(f.order, QString::fromUtf8(c.order)) << c.formula;
    EXPECT_EQ(f.pattern, QString::fromUtf8(c.pattern)) << c.formula;
    EXPECT_EQ(f.replacement, QString::fromUtf8(c.replacement)) << c.formula;
  }
}

TEST(CalculatedColumnScript, SevenLinesWithQuotesDoubled) {
  const QStringList lines = tl::AddCalculatedColumnScriptLines(QStringLiteral("Sales"), QStringLiteral("Say \"Hi\""), QStringLiteral("Text"),
                                                               QStringLiteral("20"), QStringLiteral("[A] & \"x\""));
  // The lines form one VBScript statement: the " _" at the end of a line continues it on the next.
  // A quote inside a literal must be doubled or it would end the literal, so Say "Hi" is written
  // as "Say ""Hi""".
  EXPECT_EQ(lines, (QStringList{QStringLiteral("If Not tlm.AddCalculatedColumn(\"Sales\", _"), QStringLiteral("\t\"Say \"\"Hi\"\"\", _"),
                                QStringLiteral("\t\"Text\", _"), QStringLiteral("\t\"20\", _"),
                                QStringLiteral("\t\"[A] & \"\"x\"\"\") Then"), QStringLiteral("\tEndScript"), QStringLiteral("End If")}));
}

TEST(FormulaFile, RoundTripAndRecentEntries) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.txt"));
  // The fields are filled by position: name, kind, width, formula, the two columns, then the width
  // label. A new field in the middle of the struct would shift the values in this test.
  tl::CalculatedColumnDefinition d{QStringLiteral("Total"), QStringLiteral("AccumulatedValue"), QStringLiteral("2"),
                                   QStringLiteral("IIF([a] > 1,\r\n  [b], [c])  \r\n"), QStringLiteral("Amount"), QString(), QString()};
  ASSERT_TRUE(tl::WriteFormulaFile(path, d));
  tl::CalculatedColumnDefinition back;
  ASSERT_TRUE(tl::ReadFormulaFile(path, back));
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.kind, d.kind);
  EXPECT_EQ(back.width, d.width);
  // Blanks and line breaks at the end of the formula are dropped on the way through the file,
  // while the line break inside it and the indent after it survive.
  EXPECT_EQ(back.formula, QStringLiteral("IIF([a] > 1,\r\n  [b], [c])"));
  EXPECT_EQ(back.column1, QStringLiteral("Amount"));
  EXPECT_EQ(back.column2, QString());
  tl::CalculatedColumnDefinition missing;
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A file with a single section still reads successfully; the fields whose sections are absent
  // stay empty.
  f.write("<txtColumnName>\r\nX\r\n</txtColumnName>\r\n");
  f.close();
  ASSERT_TRUE(tl::ReadFormulaFile(path, missing));
  EXPECT_EQ(missing.name, QStringLiteral("X"));
  EXPECT_TRUE(missing.formula.isEmpty());

  d.widthLabel = QStringLiteral("# Decs:");
  d.formula = QStringLiteral("[a]+1");
  const QString entry = tl::RecentFormulaEntry(d);
  // The entry has its own order: name=formula, kind, width label, width, then the two columns. The
  // last "|" stays although the second column is empty, so the number of fields after the formula
  // is fixed at five.
  EXPECT_EQ(entry, QStringLiteral("Total=[a]+1|AccumulatedValue|# Decs:|2|Amount|"));
  const tl::CalculatedColumnDefinition r = tl::ParseRecentFormulaEntry(entry);
  EXPECT_EQ(r.name, QStringLiteral("Total"));
  EXPECT_EQ(r.formula, QStringLiteral("[a]+1"));
  EXPECT_EQ(r.widthLabel, QStringLiteral("# Decs:"));
  EXPECT_EQ(r.column1, QStringLiteral("Amount"));
}

// Values holding what the file's tags and the entry's separators are made of read back whole;
// files and entries written before (unescaped) read as they did.
TEST(FormulaFile, EveryValueReadsBackWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.txt"));
  // The values are chosen to collide with the formats: separators inside names and widths, a
  // backslash at the very end of a field, where it would touch the separator after it, and whole
  // section tags, some alone on their line and one in capitals with a backslash already in it.
  const tl::CalculatedColumnDefinition cases[] = {
      {QStringLiteral("Title"), QStringLiteral("Text"), QStringLiteral("20"), QStringLiteral("@regexreplace(Name,Mr|Mrs,)"),
       QStringLiteral("Name"), QStringLiteral("B"), QStringLiteral("Width:")},
      {QStringLiteral("a=b|c"), QStringLiteral("Text"), QStringLiteral("2|0"), QStringLiteral("x\\|y=\\"), QStringLiteral("C|D"),
       QStringLiteral("\\"), QStringLiteral("|")},
      {QStringLiteral("T"), QStringLiteral("Text"), QStringLiteral("9"),
       QStringLiteral("'<cmbColumns>'\r\n& '</txtCriteria>' & '<\\/TXTCRITERIA>'\r\n</cmbColumns1>"),
       QStringLiteral("</cmbColumns>"), QStringLiteral("<cmbTypes>"), QString()},
  };
  for (const tl::CalculatedColumnDefinition& d : cases) {
    ASSERT_TRUE(tl::WriteFormulaFile(path, d));
    tl::CalculatedColumnDefinition back;
    ASSERT_TRUE(tl::ReadFormulaFile(path, back));
    EXPECT_EQ(back.name, d.name);
    EXPECT_EQ(back.kind, d.kind);
    EXPECT_EQ(back.width, d.width);
    EXPECT_EQ(back.formula, d.formula);
    EXPECT_EQ(back.column1, d.column1);
    EXPECT_EQ(back.column2, d.column2);
    // The entry carries the width label as well, so it is compared for the entry but not for the
    // file.
    const tl::CalculatedColumnDefinition r = tl::ParseRecentFormulaEntry(tl::RecentFormulaEntry(d));
    EXPECT_EQ(r.name, d.name);
    EXPECT_EQ(r.formula, d.formula);
    EXPECT_EQ(r.kind, d.kind);
    EXPECT_EQ(r.widthLabel, d.widthLabel);
    EXPECT_EQ(r.width, d.width);
    EXPECT_EQ(r.column1, d.column1);
    EXPECT_EQ(r.column2, d.column2);
  }
  // An entry written unescaped, its formula holding a "|": the last five fields are the others.
  const tl::CalculatedColumnDefinition old =
      tl::ParseRecentFormulaEntry(QStringLiteral("Title=@regexreplace(Name,Mr|Mrs|Dr,)|Text|Width:|20|Name|"));
  // Counted from the right, the fields are an empty second column, "Name", "20", "Width:" and
  // "Text". What is left, with both "|" of the pattern, is split at the "=" into name and formula.
  EXPECT_EQ(old.name, QStringLiteral("Title"));
  EXPECT_EQ(old.formula, QStringLiteral("@regexreplace(Name,Mr|Mrs|Dr,)"));
  EXPECT_EQ(old.kind, QStringLiteral("Text"));
  EXPECT_EQ(old.width, QStringLiteral("20"));
  EXPECT_EQ(old.column1, QStringLiteral("Name"));
  EXPECT_EQ(old.column2, QString());
  // A file written before, with a backslash pattern and its sections in another order.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<cmbTypes>\r\nText\r\n</cmbTypes>\r\n<txtColumnName>\r\nX\r\n</txtColumnName>\r\n"
          "<txtCriteria>\r\n@regexmatch(C,<\\d)\r\n</txtCriteria>\r\n");
  f.close();
  tl::CalculatedColumnDefinition hand;
  ASSERT_TRUE(tl::ReadFormulaFile(path, hand));
  EXPECT_EQ(hand.name, QStringLiteral("X"));
  EXPECT_EQ(hand.kind, QStringLiteral("Text"));
  // The backslash after "<" belongs to the pattern. Taking it for an escape would turn "<\d" into
  // "<d" and change what an existing file matches.
  EXPECT_EQ(hand.formula, QStringLiteral("@regexmatch(C,<\\d)"));
  EXPECT_TRUE(hand.column1.isEmpty());
}

TEST(clsMRUTL, CapacityDuplicatesAndSavedLists) {
  // Items count from 1, with the newest first, so the lists below read from newest to oldest.
  auto items = [](const tl::clsMRUTL& l) {
    QStringList out;
    for (int i = 1; i <= l.Count(); ++i) out << l.Item(i);
    return out;
  };
  tl::clsMRUTL l;
  l.Init(3);
  for (const char* s : {"A", "B", "C"}) l.Add(QString::fromLatin1(s));
  // The list holds three, so adding "D" pushes out the oldest, "A".
  l.Add(QStringLiteral("D"));
  EXPECT_EQ(items(l), (QStringList{QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("B")}));
  // Reset empties the list but leaves its capacity, so Init is not called again.
  l.Reset();
  for (const char* s : {"A", "B", "C"}) l.Add(QString::fromLatin1(s));
  l.Add(QStringLiteral("B"));  // full: the older copy goes, the list stays full
  EXPECT_EQ(items(l), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
  l.Add(QStringLiteral("b"));
  EXPECT_EQ(l.Count(), 3);
  // Both ends outside 1 to Count answer with an empty text instead of failing.
  EXPECT_EQ(l.Item(0), QString());
  EXPECT_EQ(l.Item(4), QString());

  // The process number keeps test programs that run at the same time from writing into one
  // another's saved lists.
  const QString section = QStringLiteral("TestMRU%1").arg(QCoreApplication::applicationPid());
  tl::clsMRUTL five;
  five.Init(5);
  // Added from "e" to "a", so "a" is the newest and is saved first.
  for (const char* s : {"e", "d", "c", "b", "a"}) five.Add(QString::fromLatin1(s));
  five.Save(section);
  tl::clsMRUTL three;
  three.Init(3);
  three.Restore(section);
  // Five entries were saved and the list holds three: the newest three are kept, in their order.
  EXPECT_EQ(items(three), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  tl::clsMRUTL two;
  two.Init(5);
  two.Add(QStringLiteral("y"));
  two.Add(QStringLiteral("x"));
  two.Save(section);
  // Saving a shorter list does not erase the old entries behind it, so "e" is still stored as
  // Item5. What may be read is decided by the saved Count, which is why Restore gives only "x" and
  // "y".
  EXPECT_EQ(tl::ReadSetting(section, QStringLiteral("Item5"), Variant(QString()), false).ToString(), QStringLiteral("e"));
  five.Restore(section);
  EXPECT_EQ(items(five), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
  // A saved list may name the same entry twice. Here Count says 3 and Item3 repeats "x"; Restore
  // keeps the first copy in its place and drops the later one.
  tl::WriteSetting(section, QStringLiteral("Count"), Variant(3));
  tl::WriteSetting(section, QStringLiteral("Item3"), Variant(QStringLiteral("x")));
  five.Restore(section);
  EXPECT_EQ(items(five), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// ---- On a database ----

class ColumnTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check the table would be made on a store that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    notes_.clear();
    // The current hooks are copied and only noteChange is exchanged, so the others keep working as
    // they were set. Each audit line lands in notes_ as "table|text".
    tl::AnalysisOutputHooks hooks = tl::GetAnalysisOutputHooks();
    hooks.noteChange = [this](const QString& table, const QString& text) { notes_ << table + QLatin1Char('|') + text; };
    tl::SetAnalysisOutputHooks(hooks);
    // The rows are picked for their edges. Row 3 has no Qty, Code or dates; 0.125 is exact in
    // binary, so rounding meets true ties; the last two values of N, 1234 and 13012024, are no
    // dates.
    MakeRows("T", "[Id] INTEGER, [Qty] INTEGER, [Price] DOUBLE, [Code] TEXT(30), [N] DOUBLE, [D1] DATETIME, [D2] DATETIME",
             {{Variant(1), Variant(2), Variant(1.5), Variant(QStringLiteral("ab-12-cd")), Variant(1312024.0),
               Variant::Date(tl::OleDateFromParts(2024, 3, 10)), Variant::Date(tl::OleDateFromParts(2024, 3, 1))},
              {Variant(2), Variant(3), Variant(0.125), Variant(QStringLiteral("AB-345")), Variant(10224.0),
               Variant::Date(tl::OleDateFromParts(2024, 1, 1)), Variant::Date(tl::OleDateFromParts(2023, 12, 31))},
              {Variant(3), Variant::Null(), Variant(0.125), Variant::Null(), Variant(1234.0), Variant::Null(), Variant::Null()},
              {Variant(4), Variant(4), Variant(2.0), Variant(QStringLiteral("none")), Variant(13012024.0), Variant::Null(), Variant::Null()}});
  }
  bool Add(const char* name, const char* kind, const char* width, const char* formula, tl::FillResult* fill = nullptr) {
    return tl::AddCalculatedColumnCommand(T("T"), QString::fromUtf8(name), QString::fromUtf8(kind), QString::fromUtf8(width),
                                          QString::fromUtf8(formula), conn_, fill);
  }
  // One column in [Id] order, Nulls as "-".
  QStringList Col(const char* name) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(
        conn_, QStringLiteral("Select [%1] From [%2] Order By [Id]").arg(QString::fromUtf8(name), T("T")), QStringLiteral("ReadOnly"));
    // ASSERT_ macros work only in functions that return void, so a failed open is reported here
    // and the loop condition guards against the missing recordset.
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      const Variant v = rs->Value(0);
      out << (v.IsNull() ? QStringLiteral("-") : v.IsDate() || v.TryOleDate() ? v.ToString() : v.ToString());
    }
    return out;
  }
  // Dates go through their day number to ISO text, so one expected list serves both stores however
  // each of them writes a date.
  QStringList Dates(const char* name) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(
        conn_, QStringLiteral("Select [%1] From [%2] Order By [Id]").arg(QString::fromUtf8(name), T("T")), QStringLiteral("ReadOnly"));
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      const Variant v = rs->Value(0);
      const std::optional<double> d = v.TryOleDate();
      out << (v.IsNull() || !d ? QStringLiteral("-") : tl::DateTimeFromOleDate(*d).date().toString(Qt::ISODate));
    }
    return out;
  }
  bool HasColumn(const char* name) { return tl::svColumnExists(conn_, T("T"), QString::fromUtf8(name)); }
  QStringList notes_;
};

TEST_P(ColumnTest, FormulaKindsAndTheirDeclarations) {
  ASSERT_TRUE(Add("Total", "Number", "2", "[Qty]*[Price]")) << Messages().join(QStringLiteral("\n")).toStdString();
  // 0.375 kept to the declared two decimals (half to even).
  EXPECT_EQ(Col("Total"), (QStringList{QStringLiteral("3"), QStringLiteral("0.38"), QStringLiteral("-"), QStringLiteral("8")}));
  ASSERT_EQ(notes_.size(), 1);
  EXPECT_EQ(notes_[0], T("T") + QStringLiteral("|Add Column Total Type: Number Formula: [Qty]*[Price]"));
  ASSERT_TRUE(Add("Label", "Text", "255", "UCASE([Code])")) << Messages().join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(Col("Label")[0], QStringLiteral("AB-12-CD"));
  ASSERT_TRUE(Add("Empty", "Number", "", ""));  // empty decimals read as 0; an empty formula leaves Nulls
  EXPECT_EQ(Col("Empty"), (QStringList{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}));
  EXPECT_TRUE(notes_.last().endsWith(QStringLiteral(" Formula: ")));
  // The width plays no part for a date column, so even "junk" is accepted.
  ASSERT_TRUE(Add("When", "Date", "junk", "[D1]"));
  EXPECT_EQ(Dates("When")[0], QStringLiteral("2024-03-10"));
}

TEST_P(ColumnTest, RefusalsChangeNothing) {
  struct Case {
    const char *name, *kind, *width, *formula, *message;
  } cases[] = {
      {"Qty", "Number", "2", "1", "Qty already exists"},
      {"A", "Number", "7", "1", "# of decimals should be between 0 and 6 inclusive"},
      {"A", "RandomNumber", "-1", "", "# of decimals should be between 0 and 6 inclusive"},
      {"A", "Text", "0", "'x'", "Column width should be between 1 and 255 inclusive"},
      {"A", "Text", "256", "'x'", "Column width should be between 1 and 255 inclusive"},
      {"A", "Text", "", "'x'", "Column width should be between 1 and 255 inclusive"},
      {"A", "number", "2", "1", "number is not a kind of calculated column"},
      {"A", "Text", "20", "@regexmatch(Code,(ab)", "Invalid regular expression (ab"},
  };
  // The widths lie just outside the limits: -1 and 7 for decimals, 0 and 256 for text. Kinds are
  // compared with letter case, so "number" is refused. In the last row the final bracket closes
  // the form, which leaves "(ab" as the pattern.
  for (const Case& c : cases) {
    messages_.calls.clear();
    EXPECT_FALSE(Add(c.name, c.kind, c.width, c.formula)) << c.kind << " " << c.width;
    ASSERT_EQ(messages_.calls.size(), 1u) << c.kind;
    EXPECT_TRUE(messages_.calls[0].prompt.startsWith(QString::fromUtf8(c.message))) << messages_.calls[0].prompt.toStdString();
    // The refused name must not exist afterwards: the checks have to come before the table is
    // changed.
    EXPECT_FALSE(HasColumn("A"));
  }
  EXPECT_TRUE(notes_.isEmpty());
}

TEST_P(ColumnTest, AFailingFillDropsTheColumnWithOneMessage) {
  // The unknown column shows only when the formula runs, after the command's own checks have
  // passed, and the new column must not stay behind.
  EXPECT_FALSE(Add("Bad", "Number", "2", "[NoSuchColumn] * 2"));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_FALSE(HasColumn("Bad"));
  messages_.calls.clear();
  EXPECT_FALSE(Add("Days", "DaysDifference", "", "D1"));  // no second column
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_FALSE(HasColumn("Days"));
  // Every row failed: not a success, the column goes.
  messages_.calls.clear();
  // None of the four values of Code is a number, so no row gets a date. A fill with some failed
  // rows is kept, as the next test shows; one with nothing but failures is not.
  EXPECT_FALSE(Add("Never", "NumberToDate", "MM/DD", "Code"));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_FALSE(HasColumn("Never"));
  EXPECT_TRUE(notes_.isEmpty());
}

TEST_P(ColumnTest, FillersNullsRoundingMasksAndPatterns) {
  ASSERT_TRUE(Add("Run", "AccumulatedValue", "2", "Price")) << Messages().join(QStringLiteral("\n")).toStdString();
  // The running sum keeps its full precision and only the stored value is rounded: 1.625 is stored
  // as 1.62, then 1.625 + 0.125 gives 1.75. Adding to the rounded 1.62 would give 1.745 and drift
  // away from the true sum.
  EXPECT_EQ(Col("Run"), (QStringList{QStringLiteral("1.5"), QStringLiteral("1.62"), QStringLiteral("1.75"), QStringLiteral("3.75")}));
  ASSERT_TRUE(Add("RunQty", "Number", "", "@cumulative(Qty)"));  // a Null adds nothing; empty decimals: 0
  EXPECT_EQ(Col("RunQty"), (QStringList{QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("9")}));
  ASSERT_TRUE(Add("RunDesc", "Number", "0", "@cumulative(Qty,[Id] DESC)"));
  // The sum runs from Id 4 to Id 1 as 4, 4, 7, 9, with the Null of Id 3 adding nothing. Col lists
  // by Id, so it reads backwards here.
  EXPECT_EQ(Col("RunDesc"), (QStringList{QStringLiteral("9"), QStringLiteral("7"), QStringLiteral("4"), QStringLiteral("4")}));
  ASSERT_TRUE(Add("Digits", "Text", "20", "@regexmatch(Code,(\\d+))")) << Messages().join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(Col("Digits"), (QStringList{QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("-"), QStringLiteral("-")}));
  // The value is what the first group caught, so a pattern without a group gives Null even where
  // it matches. Such Nulls are not failed rows: the column is kept although it holds nothing else.
  ASSERT_TRUE(Add("NoGroup", "Text", "20", "@regexmatch(Code,\\d+)"));
  EXPECT_EQ(Col("NoGroup"), (QStringList{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}));
  ASSERT_TRUE(Add("Swapped", "Text", "30", "@regexreplace(Code,([a-z]+)-(\\d+),$2_$1)"));
  // Letter case is ignored, so "AB-345" matches [a-z]+ too. A text without a match is copied as it
  // is, unlike in the match form, where it gives Null.
  EXPECT_EQ(Col("Swapped"), (QStringList{QStringLiteral("12_ab-cd"), QStringLiteral("345_AB"), QStringLiteral("-"), QStringLiteral("none")}));
  ASSERT_TRUE(Add("Deleted", "Text", "30", "@regexreplace(Code,[-0-9],)"));
  EXPECT_EQ(Col("Deleted"), (QStringList{QStringLiteral("abcd"), QStringLiteral("AB"), QStringLiteral("-"), QStringLiteral("none")}));
  // Cleared so that the count below sees only the message of the date fill.
  messages_.calls.clear();
  ASSERT_TRUE(Add("Date", "NumberToDate", "MDY", "N"));
  EXPECT_EQ(Dates("Date"), (QStringList{QStringLiteral("2024-01-31"), QStringLiteral("2024-01-02"), QStringLiteral("-"), QStringLiteral("-")}));
  // Two rows without a date are counted, shown and noted.
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(messages_.calls[0].prompt.startsWith(QStringLiteral("2 of 4 rows"))) << messages_.calls[0].prompt.toStdString();
  EXPECT_TRUE(notes_.last().endsWith(QStringLiteral("(2 rows without a value)"))) << notes_.last().toStdString();
  ASSERT_TRUE(Add("Rows", "RowNumber", "", ""));
  EXPECT_EQ(Col("Rows"), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
  ASSERT_TRUE(Add("Coin", "RandomNumber", "0", ""));
  // With no decimals a random number is rounded to a whole one, which leaves just 0 and 1.
  for (const QString& v : Col("Coin")) EXPECT_TRUE(v == QStringLiteral("0") || v == QStringLiteral("1")) << v.toStdString();
  ASSERT_TRUE(Add("Days", "DaysDifference", "", "D1|D2"));
  // The first column minus the second: March 10 less March 1 is 9, and January 1, 2024 less
  // December 31, 2023 is 1. A missing date gives Null.
  EXPECT_EQ(Col("Days"), (QStringList{QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("-")}));
}

// A pattern that backtracks without end on one of the first rows is refused with a message, in
// both forms, and the table keeps no new column; a plain pattern still runs.
TEST_P(ColumnTest, ACatastrophicPatternIsRefused) {
  // Row 2 gets 26 x's followed by "ay". Both patterns need a "y" right after the x's and find the
  // "a", so they try the ways to split the run.
  Exec(QStringLiteral("Update [") + T("T") + QStringLiteral("] Set [Code] = '") + QString(26, QLatin1Char('x')) +
       QStringLiteral("ay' Where [Id] = 2"));
  // The match form returns its first group, so its pattern has an extra pair of brackets around
  // the whole.
  for (const char* formula : {"@regexreplace(Code,(x+x+)+y,z)", "@regexmatch(Code,((x+x+)+y))"}) {
    messages_.calls.clear();
    EXPECT_FALSE(Add("Slow", "Text", "30", formula)) << formula;
    ASSERT_EQ(messages_.calls.size(), 1u) << formula;
    EXPECT_TRUE(messages_.calls[0].prompt.startsWith(QStringLiteral("The regular expression "))) << messages_.calls[0].prompt.toStdString();
    EXPECT_TRUE(messages_.calls[0].prompt.contains(QStringLiteral("backtracks"))) << messages_.calls[0].prompt.toStdString();
    EXPECT_FALSE(HasColumn("Slow"));
  }
  EXPECT_TRUE(notes_.isEmpty());
  ASSERT_TRUE(Add("Fast", "Text", "30", "@regexreplace(Code,x+a,z)"));
  // x+a takes the 26 x's and the "a" in one match and leaves the "y", so row 2 reads "zy".
  EXPECT_EQ(Col("Fast")[1], QStringLiteral("zy"));
}

// A status window whose Cancel is pressed every time it goes: after a fill's last look at it.
class PressedAsItGoes : public tl::RecordingStatusSink {
 public:
  // The flag goes up only when the window is hidden. Looks at it during the rows still find no
  // Cancel, and the command meets it once the fill is over.
  void SetShown(bool s) override {
    RecordingStatusSink::SetShown(s);
    if (!s) bCancel = true;
  }
};

// A Cancel stops the command, which answers False with the cancel's number and says once what the
// table kept: read before the first row, nothing (the table as it was); part-way, the column with
// the values of the rows done, the rest Null, and the audit line says so; as the window goes after
// the last row, the complete column.
TEST_P(ColumnTest, CancelHalfWayKeepsTheRowsWritten) {
  enum class Moment { BeforeTheFirstRow, HalfWay, AfterTheLastRow };
  // The rows written on the server are slow: the half-way Cancel comes just past the first
  // thousand (whose progress is shown), and the whole column is a short one.
  const struct {
    const char* table;
    Moment moment;
    int rows;
    // The look at the status window on which Cancel is answered: 1 is the first one, 1100 falls
    // between row 1000 and the last of 1200, and 0 presses nothing.
    int cancelAtPoll;
  } cases[] = {
      {"Before", Moment::BeforeTheFirstRow, 1200, 1},
      {"Half", Moment::HalfWay, 1200, 1100},
      {"After", Moment::AfterTheLastRow, 300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    MakeNumbers(c.table, c.rows, [](int i) { return i; });
    const QString table = T(c.table);
    const QStringList before = Rows(table, QStringLiteral("[N]"));
    messages_.calls.clear();
    notes_.clear();
    status_.calls.clear();
    status_.polls = 0;
    status_.cancelAtPoll = c.cancelAtPoll;
    PressedAsItGoes pressing;
    // The pressing sink is a local object, so the former one is put back right after the command,
    // before any check could leave the test and leave a dangling pointer behind.
    tl::StatusSink* const previous = c.moment == Moment::AfterTheLastRow ? tl::SetStatusSink(&pressing) : nullptr;
    tl::FillResult fill;
    // Every N is a number, so each row that is reached gets a value. That lets the count of filled
    // rows stand for the rows done.
    const bool ok = tl::AddCalculatedColumnCommand(table, QStringLiteral("Row"), QStringLiteral("Text"), QStringLiteral("10"),
                                                   QStringLiteral("@regexmatch(N,(\\d+))"), conn_, &fill);
    if (previous) tl::SetStatusSink(previous);
    status_.cancelAtPoll = 0;
    EXPECT_FALSE(ok) << "a cancelled command answered True";
    EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled);
    const QString kept = QStringLiteral("Operation Cancelled. The new column Row of ") + table + QStringLiteral(" was kept with the values of ");
    const auto count = [&] {
      // Count of a column leaves out Nulls, so this is the number of rows that received a value,
      // not the size of the table.
      return tl::svExecSQLValue(conn_, QStringLiteral("Select Count([Row]) From [") + table + QLatin1Char(']')).ToDouble();
    };
    switch (c.moment) {
      case Moment::BeforeTheFirstRow:
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Operation Cancelled")});
        EXPECT_FALSE(tl::svColumnExists(conn_, table, QStringLiteral("Row")));
        EXPECT_EQ(Rows(table, QStringLiteral("[N]")), before);
        EXPECT_TRUE(notes_.isEmpty()) << notes_.join(QLatin1Char('\n')).toStdString();
        break;
      case Moment::HalfWay:
        EXPECT_TRUE(fill.cancelled);
        EXPECT_GT(fill.rowsDone, 0);
        // Only the range is fixed, not the exact row of the stop. The table, the message and the
        // audit line must then all agree with the number reported in fill.
        EXPECT_LT(fill.rowsDone, c.rows);
        EXPECT_EQ(count(), static_cast<double>(fill.rowsDone));
        EXPECT_EQ(Messages(), QStringList{kept + QStringLiteral("the first ") + tl::PersonNumber(fill.rowsDone, 0) +
                                          QStringLiteral(" rows; the other rows have none.")});
        ASSERT_FALSE(notes_.isEmpty());
        EXPECT_TRUE(notes_.last().contains(QStringLiteral("(cancelled after ") + tl::PersonNumber(fill.rowsDone, 0) + QStringLiteral(" rows)")))
            << notes_.last().toStdString();
        EXPECT_FALSE(status_.calls.filter(tl::PersonNumber(1000, 0) + QStringLiteral(" rows processed")).isEmpty())
            << status_.calls.join(QLatin1Char('\n')).toStdString();
        break;
      case Moment::AfterTheLastRow:
        // The fill itself ran to its end, so its result is not marked as cancelled although the
        // command answers False. The audit line likewise describes a complete column.
        EXPECT_FALSE(fill.cancelled);
        EXPECT_EQ(count(), static_cast<double>(c.rows));
        EXPECT_EQ(Messages(), QStringList{kept + QStringLiteral("every row: the column was complete.")});
        ASSERT_EQ(notes_.size(), 1);
        EXPECT_FALSE(notes_[0].contains(QStringLiteral("cancelled"))) << notes_[0].toStdString();
        break;
    }
  }
}

// Each ColumnTest runs once per store, so an expected value has to hold for SQLite and MariaDB
// alike.
INSTANTIATE_TEST_SUITE_P(Stores, ColumnTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
