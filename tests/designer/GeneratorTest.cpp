// The generators with their fixed seed, parameter placeholders, and column sources.
#include "designer/DataGen.h"
#include "designer/MarkupText.h"

#include <gtest/gtest.h>

#include <map>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using namespace tl::designer;

TEST(DesignerParms, PlaceholdersResolve) {
  struct Case {
    const char* text;
    const char* resolved;
  } cases[] = {
      {"Select [Columns=Name] From [Table=Customers] Where [Where=Region = 'East']", "Select Name From Customers Where Region = 'East'"},
      {"[From=1]", "1"},
      {"[Key]", ""},                        // no "=": nothing
      {"a [From=1", "a [From=1"},           // no "]": the rest stays
      {"[Where=x \\[y\\] = 1]", "x [y] = 1"},  // escaped brackets stay in the value
      {"[Text=a=b]", "a=b"},
      {"plain", "plain"},
      // Backslashes stay themselves except before a bracket, where each pair is one backslash.
      {"[Folder=C:\\Data\\x]", "C:\\Data\\x"},
      {"[Folder=C:\\\\] and [To=1]", "C:\\ and 1"},
      {"[Where=a\\\\\\]b]", "a\\]b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveParms(QString::fromUtf8(c.text)), QString::fromUtf8(c.resolved)) << c.text;
  // Every value comes back whole from its placeholder, and a second placeholder after it still
  // resolves: a value ending in a backslash closes its placeholder.
  for (const QString& value : {QStringLiteral("[Amount] > 5 And [x]"), QStringLiteral("C:\\"), QStringLiteral("\\\\server\\share\\"),
                               QStringLiteral("a\\[b\\]"), QStringLiteral("\\"), QStringLiteral("plain")}) {
    const QString text = QStringLiteral("[Where=") + EscapeParmValue(value) + QStringLiteral("]|[To=2]");
    EXPECT_EQ(ResolveParms(text), value + QStringLiteral("|2")) << value.toStdString();
    const std::vector<ParmPiece> pieces = ScanParameterText(text);
    ASSERT_EQ(pieces.size(), 3u) << value.toStdString();
    EXPECT_EQ(pieces[0].value, value);
    EXPECT_EQ(pieces[2].value, QStringLiteral("2"));
  }
}

// The values a one-call column gives for n rows.
QStringList Values(const QString& source, const QString& type, int n) {
  std::vector<clsDGColumn*> columns;
  clsDGColumn c;
  c.Init(&columns, QStringLiteral("C"), type, source);
  columns.push_back(&c);
  DGRandom random;
  c.ExecInit(nullptr, &random);
  QStringList out;
  for (int i = 0; i < n; ++i) {
    QString v;
    if (!c.Exec(v)) break;
    out << c.Literal(v);
  }
  return out;
}

TEST(DesignerGenerators, RangesAndTheirEnds) {
  struct Case {
    const char* source;
    std::map<QString, int> expected;  // every value that may come, with its rough share of 600 draws
  } cases[] = {
      {"RandomNumber([From=1],[UpTo=6])", {{"1", 100}, {"2", 100}, {"3", 100}, {"4", 100}, {"5", 100}, {"6", 100}}},
      {"RandomNumber(5,5)", {{"5", 600}}},
      {"RandomNumber(-2,-1)", {{"-2", 300}, {"-1", 300}}},
      {"RandomDate([FromDate='2024-01-01'],[ToDate='2024-01-03'])", {{"'2024-01-01'", 200}, {"'2024-01-02'", 200}, {"'2024-01-03'", 200}}},
      {"RandomDate(2024-02-28,2024-03-01)", {{"'2024-02-28'", 200}, {"'2024-02-29'", 200}, {"'2024-03-01'", 200}}},
  };
  for (const Case& c : cases) {
    const QString type = QString::fromUtf8(c.source).startsWith(QStringLiteral("RandomDate")) ? QStringLiteral("Date") : QStringLiteral("Integer");
    const QStringList values = Values(QString::fromUtf8(c.source), type, 600);
    ASSERT_EQ(values.size(), 600) << c.source;
    std::map<QString, int> seen;
    for (const QString& v : values) ++seen[v];
    for (const auto& [v, n] : seen) {
      ASSERT_TRUE(c.expected.count(v)) << c.source << " gave " << v.toStdString();
      EXPECT_NEAR(n, c.expected.at(v), c.expected.at(v) / 4 + 1) << c.source << " " << v.toStdString();
    }
    EXPECT_EQ(seen.size(), c.expected.size()) << c.source;  // both ends reached
    // The same definition gives the same values on every run.
    EXPECT_EQ(Values(QString::fromUtf8(c.source), type, 600), values) << c.source;
  }
}

TEST(DesignerGenerators, SequencesFixedValuesAndSources) {
  struct Case {
    const char* source;
    const char* type;
    QStringList expected;
  } cases[] = {
      {"NumberSequence([From='10'],[Increment=2])", "Integer", {"10", "12", "14"}},
      {"NumberSequence(abc,1)", "Integer", {"0", "1", "2"}},
      {"NumberSequence(1.5,0.25)", "Double", {"1.5", "1.75", "2"}},
      {"ID-NumberSequence(1,1)", "Character(10)", {"'ID-1'", "'ID-2'", "'ID-3'"}},
      {"FixedValue([Text=A])FixedValue([Text=B])", "Text", {"'AB'", "'AB'", "'AB'"}},
      {"FixedValue([Text=O'Brien])", "Character(20)", {"'O''Brien'", "'O''Brien'", "'O''Brien'"}},
      {"FixedValue([Number=])", "Integer", {"NULL", "NULL", "NULL"}},  // an empty number is no literal
      {"no calls", "Text", {"'no calls'", "'no calls'", "'no calls'"}},
      {"numbersequence(7,1)", "Integer", {"7", "8", "9"}},  // names in any letter case
      {"x NumberSequence(3,1) RandomNumber(1,2", "Text", {"'x 3 RandomNumber(1,2'", "'x 4 RandomNumber(1,2'", "'x 5 RandomNumber(1,2'"}},
      // Placed by name order, not text order, and each placeholder takes its own value even when
      // a value ending in digits stands right before another placeholder.
      {"NumberSequence(2,1)FixedValue(5)", "Integer", {"25", "35", "45"}},
      {"FixedValue(5)NumberSequence(2,1)", "Integer", {"52", "53", "54"}},
      {"FixedValue([Text=a, b])", "Text", {"'a, b'", "'a, b'", "'a, b'"}},  // a comma inside a placeholder
  };
  for (const Case& c : cases) EXPECT_EQ(Values(QString::fromUtf8(c.source), QString::fromUtf8(c.type), 3), c.expected) << c.source;

  // Twelve calls: placeholder 10 takes function 10's value, not function 1's followed by "0".
  QString twelve;
  for (int i = 1; i <= 12; ++i) twelve += QStringLiteral("FixedValue(%1)-").arg(QChar(u'a' + i - 1));
  EXPECT_EQ(Values(twelve, QStringLiteral("Text"), 1), QStringList{QStringLiteral("'a-b-c-d-e-f-g-h-i-j-k-l-'")});

  // Function numbering: RandomItem before FixedValue whatever the text order.
  std::vector<clsDGColumn*> columns;
  clsDGColumn c;
  c.Init(&columns, QStringLiteral("C"), QStringLiteral("Text"), QStringLiteral("FixedValue(x) RandomItem(Select a From t) RandomItems(q)"));
  EXPECT_EQ(c.colSourceParms, QStringLiteral("%3 %1 %2"));
  ASSERT_EQ(c.colFunctions.size(), 3u);
  EXPECT_EQ(c.colFunctions[0]->fType, clsDGColumnFunction::RandomItem);
  EXPECT_EQ(c.colFunctions[1]->fType, clsDGColumnFunction::RandomItems);
  EXPECT_EQ(c.colTypeNCD, QStringLiteral("C"));
  clsDGColumn n;
  n.Init(&columns, QStringLiteral("N"), QStringLiteral("Numeric(12,2)"), QString());
  EXPECT_EQ(n.colType, QStringLiteral("Numeric"));
  EXPECT_EQ(n.colTypeParms, QStringLiteral("(12,2)"));
  EXPECT_EQ(n.colTypeDecimals, 2);
  EXPECT_EQ(n.colTypeNCD, QStringLiteral("N"));
}

TEST(DesignerGenerators, RandomWholeFormula) {
  DGRandom r;
  for (int i = 0; i < 1000; ++i) {
    const int v = r.RandomWhole(3, 7);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 7);
  }
  EXPECT_EQ(r.RandomWhole(1e12, 1e12 + 5), INT32_MAX);  // clamped to 32 bits
}

}  // namespace
}  // namespace tltest
