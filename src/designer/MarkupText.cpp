/*
 * Works on source texts that mix literal text with "[name=value]" parameters, turning each
 * parameter into a link the user can click to change its value. A scanner cuts the text into
 * pieces, and the control pairs the parameters with its links by position, the first with the
 * first. A click runs from the control to the link, which asks the owner's pickers or input box
 * for a value, then has the control rebuild its text and tells the owner. The functions at the end
 * serve a column dialog: they give template texts, take a function call apart and join it again,
 * and compose a column's type text.
 */
#include "designer/MarkupText.h"

#include "designer/DataGen.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"

#include <QUrl>

namespace tl::designer {

// Literal text between two parameters comes out as one piece and no empty literal piece is made.
// "([From=1],[UpTo=9])" gives "(", the parameter From with "1", ",", the parameter UpTo with "9",
// and ")". Parameter names and values have their escapes read, while literal pieces keep theirs,
// so a literal can be copied back into a text unchanged but a value must be escaped again.
std::vector<ParmPiece> ScanParameterText(const QString& text) {
  std::vector<ParmPiece> out;
  const qsizetype n = text.size();
  QString literal;
  qsizetype i = 0;
  while (i < n) {
    // Escapes are tested before the bracket, otherwise the "[" of an escaped "\[" would open a
    // parameter.
    if (const ParmEscape e = ReadParmEscape(text, i); e.length > 0) {
      literal += text.mid(i, e.length);  // the text between placeholders keeps its escapes
      i += e.length;
      continue;
    }
    if (text.at(i) != QLatin1Char('[')) {
      literal += text.at(i++);
      continue;
    }
    QString inner;
    qsizetype j = 0;
    // With no closing bracket the rest of the text, including this "[", is literal.
    if (!ReadPlaceholder(text, i, inner, j)) {
      literal += text.mid(i);
      break;
    }
    if (!literal.isEmpty()) out.push_back({false, literal, {}, {}});
    literal.clear();
    ParmPiece p;
    p.parameter = true;
    // Only the first "=" divides, so "Where=a=1" has the name "Where" and the value "a=1". Without
    // "=" the whole text is the name and the value is empty.
    const qsizetype eq = inner.indexOf(QLatin1Char('='));
    p.name = eq < 0 ? inner : inner.left(eq);
    p.value = eq < 0 ? QString() : inner.mid(eq + 1);
    out.push_back(p);
    i = j + 1;
  }
  if (!literal.isEmpty()) out.push_back({false, literal, {}, {}});
  return out;
}

// toHtmlEscaped leaves single quotes alone, but the link XML puts its Tag in single quotes, so a
// quote in a name would end the attribute early. The replacement runs last so that its own "&" is
// not escaped again.
QString XmlEscape(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&apos;")); }

// ---- links ----

clsXMLControlLink::Kind clsXMLControlLink::KindOf(const QString& name) {
  // The first matching prefix wins, so a longer name must stand before its own beginning:
  // "Columns" before "Column", "FromDate" before "From", "Items" before "Item". With "From" first,
  // "FromDate" would be taken for a number and not a date.
  static const std::pair<const char*, Kind> kinds[] = {
      {"Text", Text},   {"Number", Number}, {"Columns", Columns}, {"Column", Column},       {"Table", Table},
      {"Where", Where}, {"FromDate", Date}, {"ToDate", Date},     {"From", From},           {"UpTo", UpTo},
      {"Increment", Increment}, {"Between", Between}, {"And", And}, {"Items", Items},      {"Item", Item}};
  for (const auto& [prefix, kind] : kinds)
    if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return kind;
  return None;
}

// Empty texts and a null parent mean "keep what is there", so a call with nothing but empties just
// rebuilds the XML, and an empty target cannot be set this way. The grandparent is copied from the
// parent at this moment, so the parent must already know its owner.
void clsXMLControlLink::Init(const QString& lName, const QString& lTarget, clsXMLControl* objParent) {
  if (!lName.isEmpty()) linkName = lName;
  if (!lTarget.isEmpty()) linkTarget = lTarget;
  if (objParent) {
    oParent = objParent;
    oGrandParent = objParent->oParent;
  }
  // A target of "?" means nothing is chosen yet, and the link then shows its name.
  const QString shown = linkTarget == QLatin1String("?") ? linkName : linkTarget;
  linkTargetXML = QStringLiteral("<Hyperlink Tag='") + XmlEscape(linkName) + QStringLiteral("' Click='Handler'>") + XmlEscape(shown) +
                  QStringLiteral("</Hyperlink>");
}

namespace {

bool IsNumberKind(clsXMLControlLink::Kind kind) {
  return kind == clsXMLControlLink::Number || kind == clsXMLControlLink::From || kind == clsXMLControlLink::UpTo ||
         kind == clsXMLControlLink::Increment;
}

// A number parameter's value for a person: the definition keeps it in machine form, a person reads
// and types it in the session's form.
QString ShownParameterValue(const QString& name, const QString& value) {
  if (!IsNumberKind(clsXMLControlLink::KindOf(name))) return value;
  // Text that does not read as a machine number is shown as it stands.
  const std::optional<double> d = ReadMachineNumber(value);
  return d ? PersonNumber(*d) : value;
}

QString NumberParameterCaption(clsXMLControlLink::Kind kind) {
  switch (kind) {
    case clsXMLControlLink::From: return GetMessageText(-1, QStringLiteral("From"));
    case clsXMLControlLink::UpTo: return GetMessageText(-1, QStringLiteral("Up To"));
    case clsXMLControlLink::Increment: return GetMessageText(-1, QStringLiteral("Increment"));
    default: return GetMessageText(-1, QStringLiteral("Number"));
  }
}

}  // namespace

// Returns current itself whenever there is no new value: a kind that is not typed in, no owner or
// input box, an empty answer, or a number that cannot be read. The caller compares the result with
// what it passed to tell a change from none.
QString clsXMLControlLink::PromptForValue(Kind kind, const QString& current) {
  QString text;
  switch (kind) {
    case Text: text = QStringLiteral("Enter a text value"); break;
    case Number: case From: case UpTo: case Increment: text = QStringLiteral("Enter a numeric value"); break;
    case Items: text = QStringLiteral("Enter the name of the items column"); break;
    case Item: text = QStringLiteral("Enter the name of the item column"); break;
    default: return current;
  }
  LinkActions* a = oGrandParent ? &oGrandParent->Actions() : nullptr;
  if (!a || !a->inputBox) return current;
  if (!IsNumberKind(kind)) {
    const QString answer = a->inputBox(GetMessageText(-1, text) + QLatin1Char(':'), current);
    return answer.isEmpty() ? current : answer;
  }
  // A number is typed in the session's form and kept in machine form, so that the generator
  // reads "2,5" typed in a German session as 2.5 and "1.000" as 1000.
  const QString answer = a->inputBox(GetMessageText(-1, text) + QLatin1Char(':'), ShownParameterValue(linkName, current));
  if (answer.isEmpty()) return current;
  const std::optional<double> d = ReadPersonNumber(answer);
  if (!d) {
    ShowMessage(PersonNumberRefusal(NumberParameterCaption(kind), answer), vbExclamation);
    return current;
  }
  return MachineSignificant(*d, 15);
}

// An empty answer stands for "no change", whether a picker is absent or returned nothing. The
// target then stays as it is, but the XML is still rebuilt and the owner still told.
bool clsXMLControlLink::Handler(int index) {
  (void)index;
  QString value = linkTarget;
  const Kind kind = KindOf(linkName);
  LinkActions* a = oGrandParent ? &oGrandParent->Actions() : nullptr;
  const QString table = oParent ? oParent->Table1 : QString();
  const QString current = linkTarget == QLatin1String("?") ? QString() : linkTarget;
  QString answer;
  switch (kind) {
    case Columns:
      if (a && a->pickColumns) answer = a->pickColumns(table, current);
      break;
    case Column:
      if (a && a->pickColumn) answer = a->pickColumn(table, current);
      break;
    case Table:
      if (a && a->pickTable) answer = a->pickTable(current);
      if (!answer.isEmpty() && oParent) oParent->Table1 = answer;
      break;
    case Where:
      if (a && a->pickCriteria) answer = a->pickCriteria(table, current);
      break;
    case Date:
      if (a && a->pickDate) answer = a->pickDate(current);
      break;
    case None: case Between: case And:
      break;
    // PromptForValue hands the old target back when nothing changed; clearing it here brings typed
    // kinds into line with the pickers, where empty means no answer.
    default:
      answer = PromptForValue(kind, linkTarget);
      if (answer == linkTarget) answer.clear();
      break;
  }
  if (!answer.isEmpty()) value = answer;
  // The order matters: this link's target and XML must be new before the control's Init reads
  // them, and the control must be rebuilt before the owner is told. The empty string makes the
  // control take its values from its links, which also sets Table1 again from the text.
  Init(QString(), value, nullptr);
  if (oParent) oParent->Init(QString());
  if (oGrandParent) oGrandParent->XMLControlLinkUpdated(this);
  return true;
}

// ---- the text ----

QString clsXMLControl::RebuildInitString() const {
  // Literal pieces come from the old InitString and values from the links. If InitString is
  // "[From=1],[Increment=2]" and the first link now holds "5", the result is
  // "[From=5],[Increment=2]". A parameter written without "=" comes back as "[name=]", which still
  // resolves to nothing.
  QString out;
  size_t k = 0;
  for (const ParmPiece& p : ScanParameterText(InitString)) {
    if (!p.parameter) {
      out += p.text;
      continue;
    }
    if (k < links_.size()) {
      const clsXMLControlLink* l = links_[k].get();
      out += QLatin1Char('[') + l->linkName + QLatin1Char('=') + EscapeParmValue(l->linkTarget) + QLatin1Char(']');
    } else {
      out += QLatin1Char('[') + p.name + QLatin1Char('=') + EscapeParmValue(p.value) + QLatin1Char(']');
    }
    ++k;
  }
  return out;
}

// A non-empty iniString is a new text and creates one link for each parameter; an empty one
// refreshes the text and XML from the existing links. New links are added at the end of the list
// but paired from its start, so Clear must come before a second new text.
void clsXMLControl::Init(const QString& iniString, XMLControlOwner* objParent, const QString& sTag) {
  Table1.clear();
  const bool fresh = !iniString.isEmpty();
  // Must be set before the links are made, because each link copies this owner in its own Init.
  if (objParent) oParent = objParent;
  if (!sTag.isEmpty()) Tag = sTag;
  InitString = fresh ? iniString : RebuildInitString();
  QString body;
  size_t k = 0;
  for (const ParmPiece& p : ScanParameterText(InitString)) {
    if (!p.parameter) {
      body += XmlEscape(p.text);
      continue;
    }
    // The first parameter whose name begins with "Table" and has a real value gives the table; "?"
    // counts as none, so a later one may still supply it.
    if (p.name.startsWith(QLatin1String("Table"), Qt::CaseInsensitive) && Table1.isEmpty()) Table1 = p.value == QLatin1String("?") ? QString() : p.value;
    if (fresh) {
      auto link = std::make_unique<clsXMLControlLink>();
      link->Init(p.name, p.value.isEmpty() ? QString() : p.value, this);
      // A link's Init passes over an empty target, so the target is cleared directly and Init run
      // once more to build the XML around the empty text.
      if (p.value.isEmpty()) {
        link->linkTarget.clear();
        link->Init(QString(), QString(), nullptr);
      }
      links_.push_back(std::move(link));
    }
    if (k < links_.size()) body += links_[k]->linkTargetXML;
    ++k;
  }
  ctlXml = QStringLiteral("<TextBlock TextWrapping='Wrap' Padding='2' VerticalAlignment='Top'>") + body + QStringLiteral("</TextBlock>");
}

// Destroys the links, so a link pointer the owner received through XMLControlLinkUpdated must not
// be used after this. Table1, Tag and the owner stay as they are.
void clsXMLControl::Clear() {
  links_.clear();
  InitString.clear();
  ctlXml.clear();
}

// The tag is a link's name, optionally followed by "_" and a number: "From_2" gives the name
// "From" and index 2, and without "_" the index is 1. Each link with exactly this name is run, so
// two parameters of the same name both ask for a value.
void clsXMLControl::Handler(const QString& tag) {
  QString name = tag;
  int index = 1;
  const qsizetype u = tag.indexOf(QLatin1Char('_'));
  if (u >= 0) {
    name = tag.left(u);
    index = tag.mid(u + 1).toInt();
  }
  // A click may rebuild the links' owner text; the link list itself stays.
  for (size_t i = 0; i < links_.size(); ++i)
    if (links_[i]->linkName == name) links_[i]->Handler(index);
}

// Reads the links' current targets, so it needs no stored HTML. Number values appear in the
// session's form here, while InitString keeps the machine form.
QString clsXMLControl::Html() const {
  QString html;
  size_t k = 0;
  for (const ParmPiece& p : ScanParameterText(InitString)) {
    if (!p.parameter) {
      html += p.text.toHtmlEscaped();
      continue;
    }
    if (k < links_.size()) {
      const clsXMLControlLink* l = links_[k].get();
      const QString shown = l->linkTarget == QLatin1String("?") ? l->linkName : ShownParameterValue(l->linkName, l->linkTarget);
      // The name is percent-encoded so that quotes or spaces in it cannot break the href; it must
      // be decoded before it is matched with a link's name. An empty value shows two hard spaces,
      // which leaves something to click on.
      html += QStringLiteral("<a href=\"") + QString::fromLatin1(QUrl::toPercentEncoding(l->linkName)) + QStringLiteral("\">") +
              (shown.isEmpty() ? QStringLiteral("&nbsp;&nbsp;") : shown.toHtmlEscaped()) + QStringLiteral("</a>");
    }
    ++k;
  }
  return html;
}

// ---- the column dialog's rules ----

const QStringList& OfferedFunctions() {
  // ItemFrom is the one generator function left out of this list, though the functions below still
  // split, join and caption entries that use it.
  static const QStringList list{QStringLiteral("FixedValue"), QStringLiteral("NumberSequence"), QStringLiteral("RandomItem"),
                                QStringLiteral("RandomNumber"), QStringLiteral("RandomDate"),    QStringLiteral("Items"),
                                QStringLiteral("RandomItems")};
  return list;
}

// The parameter names here choose the dialog, since KindOf goes by their beginnings, so renaming
// one can change what a click opens. For FixedValue the column type decides: "varchar(20)" gives
// "FixedValue([Text=?])" and "int" gives "FixedValue([Number=?])".
QString SourceTemplate(const QString& function, const QString& typeText) {
  const QString select = QStringLiteral("Select [Columns=?] From [Table=?] Where [Where=?]");
  if (function == QLatin1String("FixedValue"))
    return function + (typeText.contains(QLatin1String("text"), Qt::CaseInsensitive) || typeText.contains(QLatin1String("char"), Qt::CaseInsensitive)
                           ? QStringLiteral("([Text=?])")
                           : QStringLiteral("([Number=?])"));
  if (function == QLatin1String("NumberSequence")) return function + QStringLiteral("([From=?],[Increment=?])");
  if (function == QLatin1String("RandomItem")) return function + QStringLiteral("(Select [Column=?] From [Table=?] [Where=?])");
  if (function == QLatin1String("RandomNumber")) return function + QStringLiteral("([From=?],[UpTo=?])");
  if (function == QLatin1String("RandomDate")) return function + QStringLiteral("([FromDate=?],[ToDate=?])");
  if (function == QLatin1String("Items") || function == QLatin1String("RandomItems")) return function + QLatin1Char('(') + select + QLatin1Char(')');
  return function + QStringLiteral("()");
}

// Must name the same functions that PanelCaptions gives a second caption, because JoinSourceEntry
// drops the second text for the others.
bool IsTwoTextFunction(const QString& function) {
  return function == QLatin1String("ItemFrom") || function == QLatin1String("NumberSequence") || function == QLatin1String("RandomNumber") ||
         function == QLatin1String("RandomDate");
}

// "RandomNumber([From=1],[UpTo=9])" gives the name "RandomNumber", first "[From=1]" and second
// "[UpTo=9]". Without a dividing comma second stays "0", and without "(" the whole entry is the
// name and first is empty. Text after the closing parenthesis is not returned.
void SplitSourceEntry(const QString& entry, QString& name, QString& first, QString& second) {
  first.clear();
  second = QStringLiteral("0");
  const qsizetype open = entry.indexOf(QLatin1Char('('));
  if (open < 0) {
    name = entry;
    return;
  }
  name = entry.left(open);
  // The arguments run to the first ")" outside "[...]"; the first "," outside them divides them.
  int depth = 0;
  qsizetype comma = -1, close = -1;
  for (qsizetype i = open + 1; i < entry.size(); ++i) {
    const QChar c = entry.at(i);
    // Skips the character after a backslash, so an escaped bracket does not change the depth. In
    // "[Text=a\],b]" the comma therefore still counts as inside the brackets.
    if (c == QLatin1Char('\\') && i + 1 < entry.size()) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('[')) ++depth;
    else if (c == QLatin1Char(']') && depth > 0) --depth;
    else if (depth == 0 && c == QLatin1Char(',') && comma < 0) comma = i;
    else if (depth == 0 && c == QLatin1Char(')')) {
      close = i;
      break;
    }
  }
  // An unclosed call takes its arguments up to the end of the entry.
  if (close < 0) close = entry.size();
  if (comma < 0 || comma > close) {
    first = entry.mid(open + 1, close - open - 1);
  } else {
    first = entry.mid(open + 1, comma - open - 1);
    second = entry.mid(comma + 1, close - comma - 1);
  }
}

QString JoinSourceEntry(const QString& name, const QString& first, const QString& second) {
  if (IsTwoTextFunction(name)) return name + QLatin1Char('(') + first + QLatin1Char(',') + second + QLatin1Char(')');
  return name + QLatin1Char('(') + first + QLatin1Char(')');
}

// Returns false for an unknown function, with both captions empty and tall false. An empty second
// caption on success means the function takes one text.
bool PanelCaptions(const QString& function, QString& firstCaption, QString& secondCaption, bool& tall) {
  tall = false;
  secondCaption.clear();
  auto t = [](const char* s) { return GetMessageText(-1, QString::fromLatin1(s)); };
  if (function == QLatin1String("Items") || function == QLatin1String("RandomItems")) {
    firstCaption = t("SQL Select:");
    tall = true;
  } else if (function == QLatin1String("FixedValue")) {
    firstCaption = t("Value:");
    tall = true;
  } else if (function == QLatin1String("RandomItem")) {
    firstCaption = t("SQL Select:");
  } else if (function == QLatin1String("ItemFrom")) {
    firstCaption = t("From:");
    secondCaption = t("Item:");
  } else if (function == QLatin1String("NumberSequence")) {
    firstCaption = t("From:");
    secondCaption = t("Increment:");
  } else if (function == QLatin1String("RandomNumber")) {
    firstCaption = t("From:");
    secondCaption = t("Up To:");
  } else if (function == QLatin1String("RandomDate")) {
    firstCaption = t("Between:");
    secondCaption = t("And:");
  } else {
    firstCaption.clear();
    return false;
  }
  return true;
}

// On failure only message is set, and on success only composed. Date and time types are tested
// first and come out as the bare type; "varchar" with width 20 gives "varchar(20)", and "decimal"
// with 10 and 2 gives "decimal(10,2)".
bool ComposeColumnType(const QString& type, const QString& width, const QString& decimals, QString& composed, QString& message) {
  auto fail = [&](const char* text) {
    message = GetMessageText(-1, QString::fromLatin1(text));
    return false;
  };
  const QString w = width.trimmed(), d = decimals.trimmed();
  // Only a blank or exactly "0" counts as no value; "00" does not.
  const auto zeroOrEmpty = [](const QString& s) { return s.isEmpty() || s == QLatin1String("0"); };
  if (type.trimmed().isEmpty()) return fail("Column type may not be blank");
  if (type.contains(QLatin1String("time"), Qt::CaseInsensitive) || type.contains(QLatin1String("date"), Qt::CaseInsensitive)) {
    if (!zeroOrEmpty(w) || !zeroOrEmpty(d)) return fail("Column width and decimals must be 0 for date/time fields");
    composed = type;
    return true;
  }
  if (type.contains(QLatin1String("text"), Qt::CaseInsensitive) || type.contains(QLatin1String("char"), Qt::CaseInsensitive)) {
    if (w.isEmpty()) return fail("Column width may not be blank");
    if (!zeroOrEmpty(d)) return fail("Column decimals must be 0 for character fields");
    composed = type + QLatin1Char('(') + width + QLatin1Char(')');
    return true;
  }
  // A blank width gives the type alone, whatever decimals holds, since decimals are written only
  // after a width.
  if (w.isEmpty()) composed = type;
  else if (d.isEmpty()) composed = type + QLatin1Char('(') + width + QLatin1Char(')');
  else composed = type + QLatin1Char('(') + width + QLatin1Char(',') + decimals + QLatin1Char(')');
  return true;
}

}  // namespace tl::designer
