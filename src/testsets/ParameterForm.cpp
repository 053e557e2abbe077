/*
 * Turns a test set's parameters into the inputs of an HTML form and reads the submitted name/value
 * pairs back into the same parameters. ParameterFormHtml numbers the parameters from 1 and takes
 * their inputs from FormInputHtml, which also writes hidden fields with the name, the kind and,
 * for lists, the item count. ReadParameterForm steers by those hidden fields: they say how many
 * parameters to expect, where a value belongs and how to check it. A change to an input's name or
 * to a hidden count therefore has to be made on both sides. The values themselves live in the test
 * set.
 */
#include "testsets/ParameterForm.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"

namespace tl {

namespace {

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

// Callers count values from 1. An index past the stored values gives the one shared empty Variant,
// and so does a negative index, which turns into a huge size_t. The object is static so that the
// returned reference stays valid.
const Variant& Value(const clsTestSetParameter& p, int k) {
  static const Variant empty;
  return static_cast<size_t>(k) < p.values.size() ? p.values[static_cast<size_t>(k)] : empty;
}

// A date as the default date text: the short date, and the time after it unless it is midnight.
QString DateText(const Variant& v) { return v.ToString(); }

// The page's boxes show a number in the session's form and read it back so (ReadPersonNumber).
QString NumberText(const Variant& v) { return clsTestSetParameter::TypedNumberText(v); }

// The button writes the name of its input into the form's field x and then submits, which tells a
// request for a date from a plain submit. The arg() call with two values fills both places in one
// pass, so a "%2" inside the name stays as text.
QString DateInputs(const QString& name, const QString& value) {
  return QStringLiteral("<input type=text name=\"%1\" value=\"%2\" size=18 style=\"vertical-align:middle;\">"
                        "<input type=submit value=\"...\" onclick=\"this.form.x.value='tl.GetDate.%1';\" "
                        "style=\"vertical-align:middle;\">")
      .arg(Esc(name), Esc(value));
}

QString TextInput(const QString& name, const QString& style, const QString& value) {
  return QStringLiteral("<input name=\"%1\" type=text style=\"%2\" value=\"%3\">").arg(Esc(name), Esc(style), Esc(value));
}

// The leading number of a text, 0 for none.
int LeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  int end = 0;
  while (end < t.size() && (t[end].isDigit() || (end == 0 && (t[end] == u'-' || t[end] == u'+')))) ++end;
  // Only a sign in first place and the digits after it were taken, so "12 items" gives 12. toInt()
  // gives 0 for an empty text, a lone sign or a number too large for int, and a count of 0 makes
  // the caller's loop do nothing.
  return t.left(end).toInt();
}

QString Message(int id, const QString& def) { return GetMessageText(id, def); }

}  // namespace

// The first match in page order wins. A missing field and an empty one look the same here; where
// the difference matters, ReadFormChecked is the one to ask.
QString ReadFormField(const FormValues& form, const QString& name) {
  for (const auto& f : form)
    if (f.first == name) return f.second;
  return QString();
}

// Presence alone decides and the value is not looked at: a ticked box sent with the value "0=Red"
// still counts as checked.
bool ReadFormChecked(const FormValues& form, const QString& name) {
  for (const auto& f : form)
    if (f.first == name) return true;
  return false;
}

// A kind that matches no branch gets the two hidden fields and no input. The branches here and in
// ReadParameterForm have to name the same kinds and the same inputs.
QString FormInputHtml(const clsTestSetParameter& p, int elementNo, const QString& style) {
  const QString no = QString::number(elementNo);
  const QString& param = p.ParamName;
  QString html = QStringLiteral("<input name=\"Field%1\" type=hidden value=\"%2\">").arg(no, Esc(param)) +
                 QStringLiteral("<input name=\"Field%1_Type\" type=hidden value=\"%2\">").arg(no, Esc(p.ParamType));
  const QString& kind = p.ParamType;
  if (kind == QLatin1String("Number")) {
    html += TextInput(param, style, NumberText(Value(p, 1)));
  } else if (kind == QLatin1String("Text") || kind == QLatin1String("File") || kind == QLatin1String("Folder")) {
    html += TextInput(param, style, Value(p, 1).ToString());
  } else if (kind == QLatin1String("Date")) {
    html += DateInputs(param, DateText(Value(p, 1)));
  } else if (kind == QLatin1String("Period")) {
    html += DateInputs(param, DateText(Value(p, 1))) + DateInputs(param + QStringLiteral("_1"), DateText(Value(p, 2)));
  } else if (kind == QLatin1String("Range")) {
    html += TextInput(param, style, NumberText(Value(p, 1))) + QStringLiteral("<br>") +
            TextInput(param + QStringLiteral("_1"), style, NumberText(Value(p, 2)));
  } else if (kind == QLatin1String("YesNo")) {
    html += QStringLiteral("<select name=\"%1\" style=\"%2\">").arg(Esc(param), Esc(style));
    // The current choice is written first and selected. Any number but 0 shows as Yes, so a stored
    // -1 does as well as a 1.
    html += Value(p, 1).ToDouble() != 0 ? QStringLiteral("<option value=1 selected>Yes<option value=0>No")
                                        : QStringLiteral("<option value=0 selected>No<option value=1>Yes");
    html += QStringLiteral("</select>");
  } else if (kind == QLatin1String("CheckList") || kind == QLatin1String("List")) {
    const bool check = kind == QLatin1String("CheckList");
    // A negative count is treated as 0: no inputs are written, but the hidden count still is.
    const int n = std::max(p.nParamValues, 0);
    for (int k = 1; k <= n; ++k) {
      // Item 1 carries the bare name and later ones a suffix: a parameter Colors with three items
      // gives Colors, Colors_2 and Colors_3.
      const QString name = k == 1 ? param : param + QLatin1Char('_') + QString::number(k);
      const QString item = Value(p, k).ToString();
      if (check) {
        // A check list item is its mark and its label around the first "=": "1=Red" gives a ticked
        // box labelled Red, "0=Red" an empty one. Without "=" the whole item is the mark and the
        // label stays empty.
        const qsizetype eq = item.indexOf(u'=');
        const QString mark = eq < 0 ? item : item.left(eq);
        const QString label = eq < 0 ? QString() : item.mid(eq + 1);
        html += QStringLiteral("<input type=checkbox name=\"%1\" %2value=\"%3\">%4")
                    .arg(Esc(name), mark == QLatin1String("1") ? QStringLiteral("Checked ") : QString(), Esc(item),
                         Esc(label));
      } else {
        html += QStringLiteral("<input type=text name=\"%1\" style=\"%2\" value=\"%3\">").arg(Esc(name), Esc(style), Esc(item));
      }
      if (k < n) html += QStringLiteral("<br>");
    }
    // ReadParameterForm needs this count because an unticked box sends nothing, so the boxes that
    // arrive do not show how many there were.
    html += QStringLiteral("<input type=hidden name=\"n%1\" value=\"%2\">").arg(Esc(param)).arg(n);
  }
  return html;
}

QString ParameterFormHtml(ts::clsTestSet& testSet, const QString& formName, const QString& configuredMark,
                          const QString& notConfiguredMark, const QString& nameTemplate, const QString& inputTemplate,
                          const QString& header, const QString& footer) {
  if (testSet.Parameters.empty()) return QString();
  QString html;
  int i = 0;
  for (const auto& p : testSet.Parameters) {
    // The position goes up before its first use, so the fields start at Field1, where the reader's
    // loop starts too.
    ++i;
    p->formName = formName;
    QString name = nameTemplate;
    name.replace(QStringLiteral("%ParamName%"),
                 (p->IsConfigured() ? configuredMark : notConfiguredMark) + QLatin1Char(' ') + Esc(p->ParamName));
    QString input = inputTemplate;
    input.replace(QStringLiteral("%ParamHtml%"), FormInputHtml(*p, i));
    // The description is filled into this parameter's two pieces only, so a description holding
    // "%ParamHtml%" or the next one's placeholder cannot leak into another parameter.
    name.replace(QStringLiteral("%ParamDescription%"), Esc(p->ParamDescription));
    input.replace(QStringLiteral("%ParamDescription%"), Esc(p->ParamDescription));
    html += name + input;
  }
  // Must equal the highest Field number written above, since the reader stops at this count.
  html += QStringLiteral("<input type=hidden name=nFields value=%1>").arg(testSet.Parameters.size());
  return header + html + footer;
}

// Goes through the fields in form order and writes each value to its parameter as soon as it has
// passed, so a refusal further down does not undo the earlier ones.
bool ReadParameterForm(const FormValues& form, ts::clsTestSet& testSet) {
  const auto field = [&form](const QString& name) { return ReadFormField(form, name); };
  const auto refuse = [](const QString& text) {
    ShowMessage(text, vbCritical);
    return false;
  };
  const auto number = [](const QString& text) { return ReadPersonNumber(text); };
  const auto date = [](const QString& text) -> std::optional<double> {
    const std::optional<double> d = clsTestSetParameter::ReadDate(text);
    // Date number 0 is 30 Dec 1899, the value an empty date has; it is refused like a text that is
    // no date.
    if (!d || *d == 0.0) return std::nullopt;
    return d;
  };
  const QString notValid = Message(1018, QStringLiteral(" is not valid"));
  const QString notNumeric = Message(1022, QStringLiteral(" must be numeric"));

  // Without an nFields field this is 0: no parameter is touched and only the enabled flag is read.
  const int n = LeadingNumber(field(QStringLiteral("nFields")));
  for (int no = 1; no <= n; ++no) {
    const QString param = field(QStringLiteral("Field%1").arg(no));
    const QString kind = field(QStringLiteral("Field%1_Type").arg(no));
    clsTestSetParameter* p = param.isEmpty() ? nullptr : testSet.FindParameter(param);
    if (!p) continue;
    const QString second = param + QStringLiteral("_1");
    if (kind == QLatin1String("Number")) {
      const auto d = number(field(param));
      if (!d) return refuse(QStringLiteral("Parameter data for ") + param + QStringLiteral(" must be numeric"));
      p->SetValue(*d);
    } else if (kind == QLatin1String("Text") || kind == QLatin1String("File") || kind == QLatin1String("Folder")) {
      const QString text = field(param);
      if (text.isEmpty())
        return refuse(Message(1015, QStringLiteral("Parameter data for ")) + param +
                      Message(1016, QStringLiteral(" cannot be blank")));
      p->SetValue(text);
    } else if (kind == QLatin1String("Date")) {
      const auto d = date(field(param));
      if (!d) return refuse(Message(1017, QStringLiteral("The date specified for ")) + param + notValid);
      p->SetValue(Variant::Date(*d));
    } else if (kind == QLatin1String("Period")) {
      const auto start = date(field(param));
      if (!start) return refuse(Message(1019, QStringLiteral("The first date specified for ")) + param + notValid);
      const auto end = date(field(second));
      if (!end) return refuse(Message(1020, QStringLiteral("The second date specified for ")) + param + notValid);
      // Both dates are checked before either is stored, so a bad second date leaves the old pair
      // whole. The Range branch does the same.
      p->SetValue(Variant::Date(*start), 1);
      p->SetValue(Variant::Date(*end), 2);
    } else if (kind == QLatin1String("Range")) {
      const auto low = number(field(param));
      if (!low) return refuse(Message(1021, QStringLiteral("Parameter data for the first item of ")) + param + notNumeric);
      const auto high = number(field(second));
      if (!high) return refuse(Message(1023, QStringLiteral("Parameter data for the second item of ")) + param + notNumeric);
      p->SetValue(*low, 1);
      p->SetValue(*high, 2);
    } else if (kind == QLatin1String("YesNo")) {
      // Anything but "1", a missing field included, is stored as 0.
      p->SetValue(static_cast<int16_t>(field(param) == QLatin1String("1") ? 1 : 0));
    } else if (kind == QLatin1String("CheckList")) {
      // The smaller of the form's count and the parameter's own count is used, so a page built
      // when the list was longer cannot reach past its present items.
      const int m = std::min(LeadingNumber(field(QLatin1Char('n') + param)), p->nParamValues);
      // All marks are cleared first because an unticked box sends nothing; without this an item
      // could be ticked but not unticked.
      p->ClearChecked();
      for (int k = 1; k <= m; ++k)
        if (ReadFormChecked(form, k == 1 ? param : param + QLatin1Char('_') + QString::number(k))) p->SetChecked(k);
    } else if (kind == QLatin1String("List")) {
      const int m = std::min(LeadingNumber(field(QLatin1Char('n') + param)), p->nParamValues);
      for (int k = 1; k <= m; ++k)
        p->SetValue(field(k == 1 ? param : param + QLatin1Char('_') + QString::number(k)), k);
    }
  }
  // Reached only when every value has passed. The box's absence means disabled, so the page has to
  // hold it whenever this form is read.
  testSet.SetEnabled = ReadFormChecked(form, QStringLiteral("TestSetEnabled"));
  return true;
}

}  // namespace tl
