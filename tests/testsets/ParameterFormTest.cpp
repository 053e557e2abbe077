// Test-set parameters as an HTML form and back: the inputs of each kind, the parameter section of
// a page, and the reading of a submitted form with its checks and messages in order.

#include "shared/Log.h"
#include "testsets/ParameterForm.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Checks the parameter form in both directions: parameters written as HTML inputs, and submitted
// name and value pairs read back into a test set. Param builds a parameter from its declaration
// line and reports a line that Init refuses. Sink catches the messages the reader shows, so a test
// can compare them. The writer and the reader have to agree on the field names, which the last
// test proves by feeding the written inputs to the reader. The default locale belongs to the whole
// process, so tests that depend on number formats set it first.
std::shared_ptr<clsTestSetParameter> Param(const char* line, const char* desc = "d") {
  auto p = std::make_shared<clsTestSetParameter>();
  EXPECT_TRUE(p->Init(QString::fromUtf8(line), QString::fromUtf8(desc))) << line;
  return p;
}

struct Sink {
  // Must stay declared before old: members are initialised in this order, and old's initialiser
  // already hands out the address of sink.
  RecordingMessageSink sink;
  MessageSink* old = SetMessageSink(&sink);
  // Puts the previous sink back while this one still exists, as the destructor body runs before
  // the members are destroyed.
  ~Sink() { SetMessageSink(old); }
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
};

TEST(ParameterFormHtml, InputsOfEachKind) {
  // Under the C locale 12.5 is written with a point, as the expected HTML has it.
  QLocale::setDefault(QLocale::c());
  struct Case {
    const char* line;
    const char* html;  // after the two hidden fields
  };
  // Names of further inputs differ by kind: the end of a Range is Band_1, while the second entry
  // of a CheckList or List is Pick_2 or Codes_2, with a hidden count behind the entries. A YesNo
  // lists the chosen option first. The kind number in small letters is not known, so only the two
  // hidden fields are written.
  const Case cases[] = {
      {"Limit Number 1000", "<input name=\"Limit\" type=text style=\"\" value=\"1000\">"},
      {"Who Text \"say \"\"hi\"\" <now>\"", nullptr},  // checked below: escaped
      {"Band Range 10 12.5",
       "<input name=\"Band\" type=text style=\"\" value=\"10\"><br><input name=\"Band_1\" type=text style=\"\" value=\"12.5\">"},
      {"Flag YesNo 1", "<select name=\"Flag\" style=\"\"><option value=1 selected>Yes<option value=0>No</select>"},
      {"Flag YesNo", "<select name=\"Flag\" style=\"\"><option value=0 selected>No<option value=1>Yes</select>"},
      {"Pick CheckList \"1=One\" \"0=Two & more\"",
       "<input type=checkbox name=\"Pick\" Checked value=\"1=One\">One<br>"
       "<input type=checkbox name=\"Pick_2\" value=\"0=Two &amp; more\">Two &amp; more"
       "<input type=hidden name=\"nPick\" value=\"2\">"},
      {"Codes List \"a\" \"b\"",
       "<input type=text name=\"Codes\" style=\"\" value=\"a\"><br><input type=text name=\"Codes_2\" style=\"\" value=\"b\">"
       "<input type=hidden name=\"nCodes\" value=\"2\">"},
      {"Odd number 5", ""},
  };
  for (const Case& c : cases) {
    auto p = Param(c.line);
    // The 3 is the field's number on the page and shows up in the hidden names Field3 and
    // Field3_Type.
    const QString html = FormInputHtml(*p, 3);
    const QString hidden = QStringLiteral("<input name=\"Field3\" type=hidden value=\"%1\"><input name=\"Field3_Type\" type=hidden value=\"%2\">")
                               .arg(p->ParamName, p->ParamType);
    // Stops here on a mismatch, because the comparison below cuts the text at the length of this
    // prefix.
    ASSERT_TRUE(html.startsWith(hidden)) << html.toStdString();
    if (c.html) {
      EXPECT_EQ(html.mid(hidden.size()), QString::fromUtf8(c.html)) << c.line;
    }
  }
  auto text = Param("Who Text \"x\"");
  // Quotes and angle brackets must be escaped, or the value would end its own attribute early.
  text->SetValue(QStringLiteral("say \"hi\" <now>"));
  EXPECT_TRUE(FormInputHtml(*text, 1).endsWith(QStringLiteral("value=\"say &quot;hi&quot; &lt;now&gt;\">")));
  auto date = Param("Cut Date \"2024-03-05\"");
  const QString d = FormInputHtml(*date, 1);
  // The date button names the field to fill through the form's x field; for the second date of a
  // period that is Span_1.
  EXPECT_TRUE(d.contains(QStringLiteral("onclick=\"this.form.x.value='tl.GetDate.Cut';\""))) << d.toStdString();
  auto period = Param("Span Period \"2024-01-01\" \"2024-12-31\"");
  EXPECT_TRUE(FormInputHtml(*period, 1).contains(QStringLiteral("'tl.GetDate.Span_1'")));
}

TEST(ParameterFormHtml, SectionOfAPage) {
  ts::clsTestSet empty;
  // Without parameters not even the opening and closing text is written.
  EXPECT_EQ(ParameterFormHtml(empty, QStringLiteral("f"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("%ParamName%"),
                              QStringLiteral("%ParamHtml%"), QStringLiteral("<h>"), QStringLiteral("</h>")),
            QString());
  ts::clsTestSet set;
  // The first parameter has a value and gets the OK mark; the second has none and gets NO. Its
  // description contains a placeholder on purpose: inserted text must not be expanded again.
  set.Parameters = {Param("Limit Number 5", "the <limit>"), Param("Who Text", "who %ParamHtml%")};
  const QString html = ParameterFormHtml(set, QStringLiteral("f"), QStringLiteral("OK"), QStringLiteral("NO"),
                                         QStringLiteral("[%ParamName%: %ParamDescription%]"), QStringLiteral("{%ParamHtml%}"),
                                         QStringLiteral("<h>"), QStringLiteral("</h>"));
  EXPECT_TRUE(html.startsWith(QStringLiteral("<h>[OK Limit: the &lt;limit&gt;]{<input name=\"Field1\""))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("[NO Who: who %ParamHtml%]{<input name=\"Field2\"")));
  EXPECT_TRUE(html.endsWith(QStringLiteral("<input type=hidden name=nFields value=2></h>")));
  // Writing the page also stores the form's name in each parameter, so this call changes the test
  // set.
  EXPECT_EQ(set.Parameters[1]->formName, QStringLiteral("f"));
}

struct ReadCase {
  FormValues form;
  bool ok;
  const char* message;  // the one message shown, or nullptr
};

TEST(ReadParameterForm, ChecksInOrderAndMessages) {
  QLocale::setDefault(QLocale::c());
  // Puts the field count in front of the case's own fields; without nFields the reader would look
  // at no field at all.
  const auto base = [](FormValues extra) {
    FormValues f = {{"nFields", "1"}};
    f += extra;
    return f;
  };
  // A number has to be numeric as a whole, so 12x fails and 1.5e3 passes. 1899-12-30 is refused
  // although it is a real day: it is the zero of OLE Automation dates. For two-part kinds the
  // message says which part failed.
  const std::vector<ReadCase> cases = {
      {base({{"Field1", "Limit"}, {"Field1_Type", "Number"}, {"Limit", ""}}), false, "Parameter data for Limit must be numeric"},
      {base({{"Field1", "Limit"}, {"Field1_Type", "Number"}, {"Limit", "12x"}}), false, "Parameter data for Limit must be numeric"},
      {base({{"Field1", "Limit"}, {"Field1_Type", "Number"}, {"Limit", "1.5e3"}}), true, nullptr},
      {base({{"Field1", "Who"}, {"Field1_Type", "Text"}, {"Who", ""}}), false, "Parameter data for Who cannot be blank"},
      {base({{"Field1", "Cut"}, {"Field1_Type", "Date"}, {"Cut", "soon"}}), false, "The date specified for Cut is not valid"},
      {base({{"Field1", "Cut"}, {"Field1_Type", "Date"}, {"Cut", "1899-12-30"}}), false, "The date specified for Cut is not valid"},
      {base({{"Field1", "Span"}, {"Field1_Type", "Period"}, {"Span", "x"}, {"Span_1", "2024-01-01"}}), false,
       "The first date specified for Span is not valid"},
      {base({{"Field1", "Span"}, {"Field1_Type", "Period"}, {"Span", "2024-01-01"}, {"Span_1", ""}}), false,
       "The second date specified for Span is not valid"},
      {base({{"Field1", "Band"}, {"Field1_Type", "Range"}, {"Band", "a"}, {"Band_1", "1"}}), false,
       "Parameter data for the first item of Band must be numeric"},
      {base({{"Field1", "Band"}, {"Field1_Type", "Range"}, {"Band", "1"}, {"Band_1", ""}}), false,
       "Parameter data for the second item of Band must be numeric"},
      {base({{"Field1", "Nobody"}, {"Field1_Type", "Number"}, {"Nobody", "x"}}), true, nullptr},  // no such parameter: skipped
      {{}, true, nullptr},  // no nFields: only the enabled flag
  };
  for (const ReadCase& c : cases) {
    // Created anew for each case, so the recorded calls belong to this form alone.
    Sink s;
    ts::clsTestSet set;
    // The set holds more parameters than each form sends; the reader handles just those the form
    // names.
    set.Parameters = {Param("Limit Number 1"), Param("Who Text \"a\""), Param("Cut Date \"2024-01-01\""),
                      Param("Span Period \"2024-01-01\" \"2024-02-01\""), Param("Band Range 1 2")};
    // Starts as true so that both outcomes show: a refused form leaves it alone, an accepted one
    // without the box turns it off.
    set.SetEnabled = true;
    FormValues form = c.form;
    EXPECT_EQ(ReadParameterForm(form, set), c.ok) << (form.isEmpty() ? "" : form.last().second.toStdString());
    if (c.message) {
      // Comparing the whole list proves that just one message appeared, and stopping on a mismatch
      // protects the access to calls[0] below.
      ASSERT_EQ(s.Prompts(), QStringList{QString::fromUtf8(c.message)});
      EXPECT_EQ(s.sink.calls[0].buttons, vbCritical);
      EXPECT_TRUE(set.SetEnabled) << "SetEnabled is not read after a refusal";
    } else {
      EXPECT_TRUE(s.Prompts().isEmpty()) << s.Prompts().join(u'|').toStdString();
      EXPECT_FALSE(set.SetEnabled) << "no TestSetEnabled box sent: unchecked";
    }
  }
}

TEST(ReadParameterForm, ValuesReadBack) {
  Sink s;
  ts::clsTestSet set;
  set.Parameters = {Param("Limit Number 1"), Param("Who Text \"a\""), Param("Flag YesNo 1"), Param("Span Period \"2024-01-01\" \"2024-02-01\""),
                    Param("Pick CheckList \"1=One\" \"1=Two\" \"0=Three\""), Param("Codes List \"a\" \"b\"")};
  // A browser does not send unchecked boxes, so Pick and Pick_2 are absent and only Pick_3
  // arrives, even ahead of its count nPick. The reader therefore has to look fields up by name and
  // cannot rely on their order.
  const FormValues form = {{"nFields", "6"},       {"Field1", "Limit"},    {"Field1_Type", "Number"},  {"Limit", "2500.75"},
                           {"Field2", "Who"},      {"Field2_Type", "Text"}, {"Who", "say \"hi\""},   {"Field3", "Flag"},
                           {"Field3_Type", "YesNo"}, {"Flag", "yes"},     {"Field4", "Span"},         {"Field4_Type", "Period"},
                           {"Span", "2024-06-30"}, {"Span_1", "2024-06-01"},  // an end before the start is accepted
                           {"Field5", "Pick"},     {"Field5_Type", "CheckList"}, {"Pick_3", "0=Three"}, {"nPick", "3"},
                           {"Field6", "Codes"},    {"Field6_Type", "List"}, {"Codes", "x"}, {"Codes_2", "y z"}, {"nCodes", "2"},
                           {"TestSetEnabled", "on"}};
  ASSERT_TRUE(ReadParameterForm(form, set)) << s.Prompts().join(u'|').toStdString();
  EXPECT_DOUBLE_EQ(set.Parameter(QStringLiteral("Limit")).ToDouble(), 2500.75);
  EXPECT_EQ(set.Parameter(QStringLiteral("Who")).ToString(), QStringLiteral("say \"hi\""));
  EXPECT_EQ(set.Parameter(QStringLiteral("Flag")).ToLong(), 0);  // anything but "1" is No
  const auto* span = set.FindParameter(QStringLiteral("Span"));
  // Values count from 1: values[1] comes from the field Span and values[2] from Span_1.
  EXPECT_EQ(span->values[1].ToDateTime().date(), QDate(2024, 6, 30));
  EXPECT_EQ(span->values[2].ToDateTime().date(), QDate(2024, 6, 1));
  const auto* pick = set.FindParameter(QStringLiteral("Pick"));
  // Each entry keeps its label and only the digit in front changes. One and Two started as 1 and
  // fall to 0 because their boxes were not sent; Three goes from 0 to 1.
  EXPECT_EQ(pick->values[1].ToString(), QStringLiteral("0=One"));
  EXPECT_EQ(pick->values[2].ToString(), QStringLiteral("0=Two"));
  EXPECT_EQ(pick->values[3].ToString(), QStringLiteral("1=Three"));
  const auto* codes = set.FindParameter(QStringLiteral("Codes"));
  EXPECT_EQ(codes->values[2].ToString(), QStringLiteral("y z"));
  EXPECT_TRUE(set.SetEnabled);
}

TEST(ReadParameterForm, NumbersInTheUsersLocale) {
  Sink s;
  // German writes the decimal sign as a comma and groups thousands with a point. 2.5 must still be
  // read as two and a half, not as 25.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  ts::clsTestSet set;
  set.Parameters = {Param("Limit Number 1")};
  for (const auto& [text, expected] : std::vector<std::pair<QString, double>>{
           {QStringLiteral("1,5"), 1.5}, {QStringLiteral("2.5"), 2.5}, {QStringLiteral("1e3"), 1000}, {QStringLiteral("-3"), -3}}) {
    const FormValues form = {{"nFields", "1"}, {"Field1", "Limit"}, {"Field1_Type", "Number"}, {"Limit", text}};
    EXPECT_TRUE(ReadParameterForm(form, set)) << text.toStdString();
    EXPECT_DOUBLE_EQ(set.Parameter(QStringLiteral("Limit")).ToDouble(), expected) << text.toStdString();
  }
  // Put back because the default locale would otherwise stay German for the tests that run later
  // in this process.
  QLocale::setDefault(QLocale::c());
  EXPECT_TRUE(s.Prompts().isEmpty());
}

// What the form writes, the reader takes back: each kind's value survives a trip through the
// field names (the browser sends the inputs' values under their names).
TEST(ReadParameterForm, RoundTripThroughTheFieldNames) {
  Sink s;
  QLocale::setDefault(QLocale::c());
  ts::clsTestSet set;
  set.Parameters = {Param("Limit Number 12.5"), Param("Band Range 3 4"), Param("Who Text \"x\""),
                    Param("Cut Date \"2024-03-05 14:07:00\""), Param("Codes List \"a b\" \"c\"")};
  // Index 2 is Who. The value holds the characters that need escaping, to try the way out and
  // back.
  set.Parameters[2]->SetValue(QStringLiteral("O'Neill \"q\" & <b>"));
  // The marks and the label template are empty, so the result consists of inputs and nothing else.
  const QString html = ParameterFormHtml(set, QStringLiteral("f"), QString(), QString(), QString(), QStringLiteral("%ParamHtml%"), QString(),
                                         QString());
  // A very small reader of the inputs this module writes: name="..." and value="..." pairs, the
  // value's entities decoded as a browser does.
  FormValues form;
  // Searching up to the next ">" is enough because a ">" inside a value is written as &gt;.
  const QRegularExpression input(QStringLiteral("<input ([^>]*)>"));
  // Group 3 holds a quoted value and group 4 an unquoted one, as in name=nFields value=2.
  const QRegularExpression attr(QStringLiteral("(name|value)=(\"([^\"]*)\"|([^ >]*))"));
  for (auto m = input.globalMatch(html); m.hasNext();) {
    const QString body = m.next().captured(1);
    // A browser sends a submit button only if it was the one pressed, so the buttons do not belong
    // to this form.
    if (body.contains(QLatin1String("type=submit"))) continue;
    QString name, value;
    for (auto a = attr.globalMatch(body); a.hasNext();) {
      const auto am = a.next();
      // Tests for null and not for empty: value="" matches group 3 with an empty text, while a
      // group that took no part gives a null string.
      QString v = am.captured(3).isNull() ? am.captured(4) : am.captured(3);
      // &amp; is decoded last. Done first, it would turn &amp;lt; into &lt; and the next step into
      // "<", a character the value never had.
      v.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
          .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&#39;"), QStringLiteral("'"))
          .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      (am.captured(1) == QLatin1String("name") ? name : value) = v;
    }
    form.append({name, value});
  }
  // Forgets that the declarations supplied values, so IsConfigured() at the end can only be true
  // through what the reader stored.
  for (auto& p : set.Parameters) p->given.assign(p->given.size(), false);
  ASSERT_TRUE(ReadParameterForm(form, set)) << s.Prompts().join(u'|').toStdString() << html.toStdString();
  EXPECT_DOUBLE_EQ(set.Parameter(QStringLiteral("Limit")).ToDouble(), 12.5);
  EXPECT_EQ(set.Parameter(QStringLiteral("Who")).ToString(), QStringLiteral("O'Neill \"q\" & <b>"));
  // The time of day has to survive too: 14:07 was written into the date field and must come back
  // with it.
  EXPECT_EQ(set.FindParameter(QStringLiteral("Cut"))->values[1].ToDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
  EXPECT_EQ(set.FindParameter(QStringLiteral("Band"))->values[2].ToDouble(), 4.0);
  EXPECT_EQ(set.FindParameter(QStringLiteral("Codes"))->values[1].ToString(), QStringLiteral("a b"));
  EXPECT_TRUE(set.IsConfigured());
}

}  // namespace
