/*
 * Tests the functions that cut a text into a CountFirstArray, whose element 0 holds the number of
 * parts and whose parts follow from element 1, and those that cut a bracketed text into two or
 * three strings. The list tests run a table through one function, then check the type of the
 * count, its value and the parts read back by Parts. The splitters differ in how they treat empty
 * parts, quotes and the type of the count, so similar rows have different results in different
 * tables.
 */
#include "data/access/ListSplit.h"

#include <gtest/gtest.h>

#include <QStringList>

using tl::CountFirstArray;
using tl::Variant;

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Parts 1..count as texts.
QStringList Parts(const CountFirstArray& a) {
  QStringList out;
  // Read as a number so that it works for both kinds of count, the text of the list splitters and
  // the number of svSplitToArray.
  const int n = a.at(0).ToLong();
  for (int i = 1; i <= n; ++i) out << a.at(static_cast<size_t>(i)).ToString();
  return out;
}

// Shared by the tables of svSplitList and svSplitQuotedList, which both store the count as text.
struct SplitCase {
  const char* text;
  const char* separator;
  // The highest element that may be filled. As element 0 is the count, an array needs room + 1
  // elements: 9 for a room of 8.
  int16_t room;
  const char* count;  // as the count is stored: text
  QStringList parts;
};

}  // namespace

// A separator at the very end adds no part, so "," alone gives none, while one at the start or in
// the middle leaves an empty part: ",a" gives two.
TEST(ListSplit, SplitListTable) {
  const SplitCase cases[] = {
      {"a|b|c", "|", 8, "3", {"a", "b", "c"}},
      {"a,b,", ",", 8, "2", {"a", "b"}},        // trailing separator adds nothing
      {"", ",", 8, "0", {}},
      {",", ",", 8, "0", {}},                   // only the separator: nothing
      {",a", ",", 8, "2", {"", "a"}},
      {"a,,b", ",", 8, "3", {"a", "", "b"}},
      {"a,b,c", ",", 2, "2", {"a", "b"}},       // surplus ignored
      {"aXbxc", "x", 8, "2", {"aXb", "c"}},     // case-sensitive separator
      {"abc", ",", 8, "1", {"abc"}},
      {"a b", " ", 8, "2", {"a", "b"}},
      {"1000", ",", 8, "1", {"1000"}},
  };
  for (const SplitCase& c : cases) {
    // Adds the input text to any failure below, as the checks themselves do not show which row
    // ran.
    SCOPED_TRACE(c.text);
    CountFirstArray items(9);
    tl::svSplitList(S(c.text), items, c.room, S(c.separator));
    // Being fatal, this ends the whole test at the first row whose count is not text.
    ASSERT_TRUE(items[0].IsString());
    EXPECT_EQ(items[0].ToString(), S(c.count));
    EXPECT_EQ(Parts(items), c.parts);
  }
}

TEST(ListSplit, ZeroCharacterSeparatorOfMultiSelectFileNames) {
  // The zero characters are added as QChar, because a C string, and so the helper S, would end at
  // the first of them.
  const QString text = QStringLiteral("/home/u") + QChar(0) + QStringLiteral("a.db") + QChar(0) +
                       QStringLiteral("b.db");
  CountFirstArray items(11);
  tl::svSplitList(text, items, 10, QString(QChar(0)));
  EXPECT_EQ(items[0].ToString(), "3");
  EXPECT_EQ(Parts(items), (QStringList{"/home/u", "a.db", "b.db"}));
}

TEST(ListSplit, ClearsOnlyTheRoomGivenAndLeavesElementsAboveAlone) {
  // Filled with a marker first, so that an element set to empty can be told from one never
  // touched.
  CountFirstArray items(6, Variant("old"));
  tl::svSplitList("x", items, 3);
  EXPECT_EQ(items[0].ToString(), "1");
  EXPECT_EQ(items[1].ToString(), "x");
  EXPECT_EQ(items[2].ToString(), "");   // cleared
  EXPECT_EQ(items[3].ToString(), "");
  EXPECT_EQ(items[4].ToString(), "old");  // beyond the room: untouched
  EXPECT_EQ(items[5].ToString(), "old");
}

// A room of 4 needs 4 + 1 = 5 elements, which an empty array does not have. With a room of 0 the
// count is still written, as "0", but element 1 keeps its value.
TEST(ListSplit, ShortArrayIsLengthenedAndNoRoomStoresNothing) {
  CountFirstArray items;
  tl::svSplitList("a,b,c", items, 4);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(Parts(items), (QStringList{"a", "b", "c"}));

  CountFirstArray none(3, Variant("keep"));
  tl::svSplitList("a,b", none, 0);
  EXPECT_EQ(none[0].ToString(), "0");
  EXPECT_EQ(none[1].ToString(), "keep");

  CountFirstArray quoted(2, Variant("keep"));
  tl::svSplitQuotedList("a,b", quoted, 0);
  EXPECT_EQ(quoted[0].ToString(), "0");
  EXPECT_EQ(quoted[1].ToString(), "keep");
}

// A closing quote ends its part, and what follows starts another, so a quoted part at the end
// leaves an empty one behind it. With a blank as separator, the blank after the quote is skipped
// and Yes becomes that part; a comma there ends the empty part first. An unclosed quote runs to
// the end of the text.
TEST(ListSplit, SplitQuotedListTable) {
  const SplitCase cases[] = {
      // The test-set parameter line: a quoted part at the end counts one more, empty part.
      {"Name Text \"Start date\"", " ", 8, "4", {"Name", "Text", "Start date", ""}},
      {"Name Text \"Start date\" Yes", " ", 8, "4", {"Name", "Text", "Start date", "Yes"}},
      {"a   b", " ", 8, "2", {"a", "b"}},                      // a run of blanks separates once
      {"a, b,  c", ",", 8, "3", {"a", "b", "c"}},              // blanks after a separator skipped
      {"a,b,", ",", 8, "3", {"a", "b", ""}},                   // trailing separator: one more
      {"a,b,", ",", 2, "2", {"a", "b"}},                       // ... room permitting
      {"x\"q,r\",s", ",", 8, "3", {"q,r", "", "s"}},           // text before the quote dropped;
                                                               // a comma after the quote separates again
      {"", ",", 8, "0", {}},
      {"a,b,c,d", ",", 3, "3", {"a", "b", "c"}},
      {"\"open, never closed", ",", 8, "2", {"open, never closed", ""}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    CountFirstArray items(9);
    tl::svSplitQuotedList(S(c.text), items, c.room, S(c.separator));
    ASSERT_TRUE(items[0].IsString());
    EXPECT_EQ(items[0].ToString(), S(c.count));
    EXPECT_EQ(Parts(items), c.parts);
  }
}

TEST(ListSplit, SplitToArrayCountsAsNumber) {
  // A type of its own because the count is a number here and the separator is left to its default.
  struct Case {
    const char* text;
    int16_t room;
    int count;
    QStringList parts;
  };
  const Case cases[] = {
      {"a,b,c", 8, 3, {"a", "b", "c"}},
      {",", 8, 1, {""}},  // unlike svSplitList: one empty part
      {"", 8, 0, {}},
      {"a,b,", 8, 2, {"a", "b"}},
      {"a,b,c", 2, 2, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CountFirstArray items(9);
    tl::svSplitToArray(S(c.text), items, c.room);
    ASSERT_TRUE(items[0].IsNumber());
    EXPECT_EQ(items[0].ToLong(), c.count);
    EXPECT_EQ(Parts(items), c.parts);
  }
}

TEST(ListSplit, SplitToArrayDecimals) {
  CountFirstArray items(6, Variant("old"));
  // The last argument asks for numbers. The part x still takes its place and is counted, so 30.5
  // lands in element 3 and not in element 2.
  tl::svSplitToArray("10,x,30.5", items, 4, ",", true);
  EXPECT_EQ(items[0].ToLong(), 3);
  EXPECT_TRUE(items[1].IsNumber());
  EXPECT_DOUBLE_EQ(items[1].ToDouble(), 10);
  EXPECT_TRUE(items[2].IsNumber());  // not a number: stays 0
  EXPECT_DOUBLE_EQ(items[2].ToDouble(), 0);
  EXPECT_DOUBLE_EQ(items[3].ToDouble(), 30.5);
  EXPECT_TRUE(items[4].IsNumber());  // cleared to 0 up to the room
  EXPECT_EQ(items[5].ToString(), "old");

  CountFirstArray empty(3);
  tl::svSplitToArray("", empty, 2, ",", true);
  EXPECT_EQ(empty[0].ToLong(), 0);
}

// The outer brackets are removed, and the outputs are overwritten even when nothing could be
// split, so no earlier value survives.
TEST(ListSplit, PairAndTriple) {
  QString a, b, c;
  tl::svSplitPair("(Amount,^[0-9]+$)", a, b);
  EXPECT_EQ(a, "Amount");
  EXPECT_EQ(b, "^[0-9]+$");
  tl::svSplitPair("(Amount,a,b)", a, b);
  EXPECT_EQ(b, "a,b");  // everything after the first comma
  tl::svSplitPair("(Amount)", a, b);
  EXPECT_TRUE(a.isEmpty() && b.isEmpty());
  a = "stale";
  tl::svSplitPair("(", a, b);  // too short to hold brackets: no crash, empty
  EXPECT_TRUE(a.isEmpty() && b.isEmpty());

  // Cut at the first and the last comma, which lets the middle part hold commas of its own, as the
  // {1,3} of a pattern does.
  tl::svSplitTriple("(Name,[0-9]{1,3},X)", a, b, c);
  EXPECT_EQ(a, "Name");
  EXPECT_EQ(b, "[0-9]{1,3}");
  EXPECT_EQ(c, "X");
  tl::svSplitTriple("(Name,a,b,X)", a, b, c);
  EXPECT_EQ(b, "a,b");
  EXPECT_EQ(c, "X");
  // With a single comma only the first part is set; the a behind it is not handed out as the
  // second or the third.
  tl::svSplitTriple("(Name,a)", a, b, c);
  EXPECT_EQ(a, "Name");
  EXPECT_TRUE(b.isEmpty() && c.isEmpty());
  tl::svSplitTriple("(Name)", a, b, c);
  EXPECT_TRUE(a.isEmpty() && b.isEmpty() && c.isEmpty());
}
