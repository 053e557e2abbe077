// Parameter texts as markup, their links and the rebuild; the column dialog's rules.
#include "designer/MarkupText.h"

#include <gtest/gtest.h>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// Checks parameter texts such as "[Table=Invoices]" in both directions: the markup clsXMLControl
// makes of them, and the InitString it rebuilds after a link is clicked. FakeOwner stands in for
// the window, so a test sets an answer, calls Handler with a link's tag, and then compares the
// rebuilt text and the question that was recorded. The last test needs no owner, because the
// column dialog's rules are free functions working on strings. The loops stream the current case
// into the failure message, so a broken table row can be found.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using namespace tl::designer;

// A window that answers every prompt and picker from a table of answers and counts the updates.
class FakeOwner : public XMLControlOwner {
 public:
  // The lambdas capture this, so a FakeOwner has to stay where it was built: the actions of a copy
  // would still log to and answer from the original.
  FakeOwner() {
    actions.inputBox = [this](const QString& prompt, const QString& current) {
      asked << prompt + QLatin1Char('|') + current;
      return answer;
    };
    actions.pickTable = [this](const QString& current) {
      asked << QStringLiteral("table|") + current;
      return answer;
    };
    actions.pickColumns = [this](const QString& table, const QString& current) {
      asked << QStringLiteral("columns|") + table + QLatin1Char('|') + current;
      return answer;
    };
    // The current value is left out of the log entry here, so the click table expects "column|T1"
    // with no second bar.
    actions.pickColumn = [this](const QString& table, const QString&) {
      asked << QStringLiteral("column|") + table;
      return answer;
    };
    actions.pickCriteria = [this](const QString& table, const QString& current) {
      asked << QStringLiteral("where|") + table + QLatin1Char('|') + current;
      return answer;
    };
    actions.pickDate = [this](const QString& current) {
      asked << QStringLiteral("date|") + current;
      return answer;
    };
  }
  bool XMLControlLinkUpdated(clsXMLControlLink*) override {
    ++updates;
    return true;
  }
  LinkActions& Actions() override { return actions; }
  LinkActions actions;
  // Read at the moment of the question and given to whatever is asked, so a test with several
  // clicks sets it anew before each one.
  QString answer;
  QStringList asked;
  int updates = 0;
};

TEST(DesignerMarkup, RenderingTheTemplate) {
  FakeOwner owner;
  clsXMLControl x;
  x.Init(QStringLiteral("Select [Columns=?] From [Table=Invoices] Where [Where=?]"), &owner, QStringLiteral("From"));
  // A value of "?" means unset, and the link then shows the parameter's name: [Columns=?] reads
  // Columns, while [Table=Invoices] reads Invoices. The tag holds the name either way, because
  // that is what Handler is given.
  EXPECT_EQ(x.ctlXml, QStringLiteral("<TextBlock TextWrapping='Wrap' Padding='2' VerticalAlignment='Top'>Select "
                                     "<Hyperlink Tag='Columns' Click='Handler'>Columns</Hyperlink> From "
                                     "<Hyperlink Tag='Table' Click='Handler'>Invoices</Hyperlink> Where "
                                     "<Hyperlink Tag='Where' Click='Handler'>Where</Hyperlink></TextBlock>"));
  EXPECT_EQ(x.Table1, QStringLiteral("Invoices"));
  EXPECT_EQ(x.Count(), 3);
  EXPECT_EQ(x.Html(), QStringLiteral("Select <a href=\"Columns\">Columns</a> From <a href=\"Table\">Invoices</a> Where <a href=\"Where\">Where</a>"));

  struct Case {
    const char* text;
    int links;
    const char* body;  // between the TextBlock tags
  } cases[] = {
      {"", 0, ""},
      {"no parameters", 0, "no parameters"},
      {"a < b & c", 0, "a &lt; b &amp; c"},  // literal text escaped
      {"[Key]", 1, "<Hyperlink Tag='Key' Click='Handler'></Hyperlink>"},
      {"[Text=O'Neil <x>]", 1, "<Hyperlink Tag='Text' Click='Handler'>O&apos;Neil &lt;x&gt;</Hyperlink>"},
      {"x [From=1", 0, "x [From=1"},
  };
  for (const Case& c : cases) {
    clsXMLControl m;
    m.Init(QString::fromUtf8(c.text), &owner);
    EXPECT_EQ(m.Count(), c.links) << c.text;
    EXPECT_EQ(m.ctlXml, QStringLiteral("<TextBlock TextWrapping='Wrap' Padding='2' VerticalAlignment='Top'>") + QString::fromUtf8(c.body) +
                            QStringLiteral("</TextBlock>"))
        << c.text;
  }
  // The name matches in lower case too, and [Tables=B] coming later does not replace A.
  clsXMLControl lower;
  lower.Init(QStringLiteral("[table=A] [Tables=B]"), &owner);
  EXPECT_EQ(lower.Table1, QStringLiteral("A"));  // the first table parameter with a value
}

TEST(DesignerMarkup, LinkKindsAndClicks) {
  struct Kind {
    const char* name;
    clsXMLControlLink::Kind kind;
  } kinds[] = {{"TextNote", clsXMLControlLink::Text}, {"Tables", clsXMLControlLink::Table},   {"Columns", clsXMLControlLink::Columns},
               {"Column", clsXMLControlLink::Column},  {"FromDate", clsXMLControlLink::Date},  {"From", clsXMLControlLink::From},
               {"ItemsX", clsXMLControlLink::Items},   {"Item", clsXMLControlLink::Item},      {"Max_Value", clsXMLControlLink::None}};
  // A name need not match exactly, as TextNote and ItemsX show, so the longer name has to win over
  // the shorter: FromDate is Date and not From, Columns is not Column, Items is not Item.
  for (const Kind& k : kinds) EXPECT_EQ(clsXMLControlLink::KindOf(QString::fromUtf8(k.name)), k.kind) << k.name;

  struct Click {
    const char* text;
    const char* tag;
    const char* answer;
    const char* rebuilt;
    const char* asked;  // "" for no question
  } clicks[] = {
      {"[From=?],x", "From", "5", "[From=5],x", "Enter a numeric value:|?"},
      {"[From=3]", "From", "", "[From=3]", "Enter a numeric value:|3"},  // an empty answer keeps the value
      {"[Text=?]", "Text", "a [b] c", "[Text=a \\[b\\] c]", "Enter a text value:|?"},  // brackets escaped
      {"Select [Columns=?] From [Table=T1]", "Columns", "A,B", "Select [Columns=A,B] From [Table=T1]", "columns|T1|"},
      {"Select [Column=?] From [Table=T1]", "Column", "A", "Select [Column=A] From [Table=T1]", "column|T1"},
      {"From [Table=?] Where [Where=?]", "Table", "Orders", "From [Table=Orders] Where [Where=?]", "table|"},
      {"[Where=?] [Table=T]", "Where", "[Qty] > 1", "[Where=\\[Qty\\] > 1] [Table=T]", "where|T|"},
      {"[FromDate=?]", "FromDate", "2024-01-31", "[FromDate=2024-01-31]", "date|"},
      {"[Between=1]", "Between", "x", "[Between=1]", ""},
      {"[Max_Value=1]", "Max_Value", "x", "[Max_Value=1]", ""},  // reaches no link
  };
  for (const Click& c : clicks) {
    // A new owner for each case, so asked holds the questions of this click alone.
    FakeOwner owner;
    owner.answer = QString::fromUtf8(c.answer);
    clsXMLControl x;
    x.Init(QString::fromUtf8(c.text), &owner, QStringLiteral("From"));
    x.Handler(QString::fromUtf8(c.tag));
    // Brackets in an answer get a backslash, since a bare "]" would end the placeholder early:
    // "[Qty] > 1" is stored as "[Where=\[Qty\] > 1]".
    EXPECT_EQ(x.InitString, QString::fromUtf8(c.rebuilt)) << c.text;
    EXPECT_EQ(owner.asked.join(QLatin1Char(';')), QString::fromUtf8(c.asked)) << c.text;
  }
  // After a Table pick the column pickers of the same text work on the new table.
  FakeOwner owner;
  clsXMLControl x;
  x.Init(QStringLiteral("Select [Columns=?] From [Table=?]"), &owner);
  owner.answer = QStringLiteral("Orders");
  x.Handler(QStringLiteral("Table"));
  owner.answer = QStringLiteral("Id");
  x.Handler(QStringLiteral("Columns"));
  // Nothing follows the last bar although the value was still "?": this picker is given an empty
  // text for an unset value, while the input box above is given the "?" itself.
  EXPECT_EQ(owner.asked.last(), QStringLiteral("columns|Orders|"));
  EXPECT_EQ(owner.updates, 2);
  EXPECT_EQ(x.InitString, QStringLiteral("Select [Columns=Id] From [Table=Orders]"));
}

TEST(DesignerColumnRules, ComposedTypesAndTheirChecks) {
  struct Case {
    // An empty message marks a case that must succeed, and composed is then the expected type;
    // refused cases fill in message instead.
    const char *type, *width, *decimals, *composed, *message;
  } cases[] = {
      {"Date", "0", "", "Date", ""},
      {"Date", "8", "", "", "Column width and decimals must be 0 for date/time fields"},
      {"DateTime", "", "", "DateTime", ""},
      {"Character", "30", "0", "Character(30)", ""},
      {"Character", "30", "2", "", "Column decimals must be 0 for character fields"},
      {"Character", " ", "", "", "Column width may not be blank"},
      {"VarChar", "12", "", "VarChar(12)", ""},
      {"Numeric", "10", "2", "Numeric(10,2)", ""},
      {"Numeric", "10", "", "Numeric(10)", ""},
      {"Numeric", "", "2", "Numeric", ""},
      {"Currency", "", "", "Currency", ""},
      {" ", "", "", "", "Column type may not be blank"},
  };
  // The width decides whether parentheses appear: 10 and 2 give Numeric(10,2), 10 alone gives
  // Numeric(10), and 2 decimals without a width give plain Numeric. A width of 0 passes for Date,
  // but 8 is refused.
  for (const Case& c : cases) {
    QString composed, message;
    const bool ok = ComposeColumnType(QString::fromUtf8(c.type), QString::fromUtf8(c.width), QString::fromUtf8(c.decimals), composed, message);
    EXPECT_EQ(ok, *c.message == 0) << c.type << "/" << c.width << "/" << c.decimals;
    EXPECT_EQ(ok ? composed : message, QString::fromUtf8(ok ? c.composed : c.message)) << c.type << "/" << c.width << "/" << c.decimals;
  }
  // The column's type chooses the parameter's name: Text for Character, Number for Date.
  EXPECT_EQ(SourceTemplate(QStringLiteral("FixedValue"), QStringLiteral("Character")), QStringLiteral("FixedValue([Text=?])"));
  EXPECT_EQ(SourceTemplate(QStringLiteral("FixedValue"), QStringLiteral("Date")), QStringLiteral("FixedValue([Number=?])"));
  EXPECT_EQ(SourceTemplate(QStringLiteral("RandomDate"), QString()), QStringLiteral("RandomDate([FromDate=?],[ToDate=?])"));
  struct Entry {
    const char *entry, *name, *first, *second, *joined;
  } entries[] = {
      {"NumberSequence([From=1],[Increment=2])", "NumberSequence", "[From=1]", "[Increment=2]", "NumberSequence([From=1],[Increment=2])"},
      {"ItemFrom(Name)", "ItemFrom", "Name", "0", "ItemFrom(Name,0)"},
      {"FixedValue([Text=a, b (c)])", "FixedValue", "[Text=a, b (c)]", "0", "FixedValue([Text=a, b (c)])"},
      {"Items(Select [Columns=A,B] From [Table=T] Where [Where=?])", "Items", "Select [Columns=A,B] From [Table=T] Where [Where=?]", "0",
       "Items(Select [Columns=A,B] From [Table=T] Where [Where=?])"},
      {"Plain", "Plain", "", "0", "Plain()"},
  };
  for (const Entry& e : entries) {
    QString name, first, second;
    // Commas and parentheses inside square brackets do not split the arguments, so [Text=a, b (c)]
    // stays whole. A missing second argument is returned as "0".
    SplitSourceEntry(QString::fromUtf8(e.entry), name, first, second);
    EXPECT_EQ(name, QString::fromUtf8(e.name)) << e.entry;
    EXPECT_EQ(first, QString::fromUtf8(e.first)) << e.entry;
    EXPECT_EQ(second, QString::fromUtf8(e.second)) << e.entry;
    // Joining is not an exact inverse: the "0" is written back for ItemFrom(Name), giving
    // ItemFrom(Name,0), but dropped for FixedValue and Items, and Plain gains an empty pair of
    // parentheses.
    EXPECT_EQ(JoinSourceEntry(name, first, second), QString::fromUtf8(e.joined)) << e.entry;
  }
}

}  // namespace
}  // namespace tltest
