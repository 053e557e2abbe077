/*
 * Expands include directives in test-set texts into the code sections of the sets they name. The
 * database overload wraps its connection in a lookup function and hands over to the general one,
 * which builds the result in a new string through the recursive ExpandInto. For a directive, that
 * method looks up the stored text, cuts it down with CodeSection, loads the global IncludeArgs and
 * fills the placeholders before it descends into the result. One Expansion object serves the whole
 * recursion, so its limits and its stop flag hold across levels.
 */
#include "testsets/TestSetIncludes.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "testsets/TestSetSql.h"

namespace tl {

QStringList IncludeArgs = QStringList(kMaxIncludeArgs + 1, QString());

namespace {

const QString kDirective = QStringLiteral("#include ");

void ClearIncludeArgs() {
  IncludeArgs = QStringList(kMaxIncludeArgs + 1, QString());
  IncludeArgs[0] = QStringLiteral("0");
}

// An empty text returns early because split would give one empty part and so a count of 1. For
// "a|b" entry 1 is "a", entry 2 is "b" and entry 0 is "2"; parts past the 32nd are dropped.
void SetIncludeArgs(const QString& args) {
  ClearIncludeArgs();
  if (args.isEmpty()) return;
  const QStringList parts = args.split(QLatin1Char('|'));
  const int n = static_cast<int>(std::min<qsizetype>(parts.size(), kMaxIncludeArgs));
  for (int i = 0; i < n; ++i) IncludeArgs[i + 1] = parts[i];
  IncludeArgs[0] = QString::number(n);
}

struct Expansion {
  const TestSetCodeLookup& lookup;
  bool told = false;
  bool stopped = false;    // an incomplete directive was met: nothing after it is expanded
  qsizetype produced = 0;  // characters brought in so far, over all levels
  int directives = 0;      // directives expanded so far, over all levels

  // Appends txt to out with its directives expanded; each character is copied once, so the time
  // is linear in the result.
  void ExpandInto(QString& out, const QString& txt, int depth) {
    qsizetype from = 0;
    for (;;) {
      // Once stopped is set the search is skipped and the rest is copied as written, also in the
      // outer calls that resume later.
      const qsizetype at = stopped ? -1 : txt.indexOf(kDirective, from, Qt::CaseInsensitive);
      if (at < 0) {
        out += QStringView(txt).mid(from);
        return;
      }
      const qsizetype endMark = txt.indexOf(QStringLiteral(")#"), at);
      const qsizetype colon = txt.indexOf(QLatin1Char(':'), at);
      const qsizetype open = colon < 0 ? -1 : txt.indexOf(QLatin1Char('('), colon);
      const qsizetype close = open < 0 ? -1 : txt.indexOf(QLatin1Char(')'), open);
      if (endMark < 0 || colon < 0 || open < 0 || close < 0) {
        stopped = true;
        continue;
      }
      out += QStringView(txt).mid(from, at - from);
      // Moving past the mark before the limits are checked means that a directive dropped below
      // also disappears from the result.
      from = endMark + 2;
      const qsizetype nameStart = at + kDirective.size();
      const QString category = txt.mid(nameStart, colon - nameStart);
      const QString name = txt.mid(colon + 1, open - colon - 1);
      const QString args = txt.mid(open + 1, close - open - 1);
      QString code;
      const bool allowed = depth < kMaxIncludeDepth && directives < kMaxIncludeDirectives;
      if (allowed) {
        ++directives;
        code = CodeSection(lookup(category, name));
        // Arguments are filled in before the recursive call because IncludeArgs is global: a
        // nested directive overwrites it, and nothing restores the outer values.
        SetIncludeArgs(args);
        SubstituteIncludeArgs(code);
      }
      if (!allowed || produced + code.size() > kMaxExpandedChars) {
        if (!told) {
          told = true;
          ShowMessage(GetMessageText(-1, QStringLiteral("Test-set includes nest too deeply or grow too large; left out: ")) +
                          category + QLatin1Char(':') + name,
                      vbCritical);
        }
        continue;
      }
      produced += code.size();
      ExpandInto(out, code, depth + 1);
    }
  }
};

}  // namespace

QString CodeSection(const QString& storedText) {
  const qsizetype start = storedText.indexOf(QStringLiteral("Start\r\n"));
  if (start < 0) return QString();
  // The mark is 7 characters long: in "Start\r\nA\r\nEnd" body is 7, end is 8, and the result is
  // "A".
  const qsizetype body = start + 7;
  // The "\r\n" of the Start mark may itself begin the End mark ("Start\r\nEnd": empty section).
  const qsizetype end = storedText.indexOf(QStringLiteral("\r\nEnd"), body - 2);
  if (end < 0) return QString();
  return end < body ? QString() : storedText.mid(body, end - body);
}

void ExpandTestSetIncludes(const TestSetCodeLookup& lookup, QString& txt) {
  if (!txt.contains(kDirective, Qt::CaseInsensitive)) return;
  Expansion e{lookup};
  QString out;
  out.reserve(txt.size());
  e.ExpandInto(out, txt, 0);
  txt = out;
}

void ExpandTestSetIncludes(const std::shared_ptr<ado::Connection>& tConn, QString& txt) {
  if (!txt.contains(kDirective, Qt::CaseInsensitive)) return;
  ExpandTestSetIncludes(
      [&tConn](const QString& category, const QString& name) { return StoredTestSetText(tConn, category, name); },
      txt);
}

QString GetTestSetCode(const std::shared_ptr<ado::Connection>& tConn, const QString& category, const QString& name) {
  return CodeSection(StoredTestSetText(tConn, category, name));
}

void SubstituteIncludeArgs(QString& txt) {
  const QString open = QStringLiteral("$param[");
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = txt.indexOf(open, from, Qt::CaseInsensitive);
    if (at < 0) return;
    const qsizetype end = txt.indexOf(QStringLiteral("]$"), at + open.size(), Qt::CaseInsensitive);
    if (end < 0) return;
    qsizetype i = at + open.size();
    while (i < end && txt[i] == QLatin1Char(' ')) ++i;
    // The digit loop stops as soon as n exceeds 32, so a long number cannot overflow: for "999" n
    // goes 9, 99 and stops, and 99 gives an empty value. Without a leading digit n stays 0, which
    // is empty too.
    long long n = 0;
    while (i < end && txt[i].isDigit() && n <= kMaxIncludeArgs) n = n * 10 + txt[i++].digitValue();
    const QString value = n >= 1 && n <= kMaxIncludeArgs && n < IncludeArgs.size() ? IncludeArgs[static_cast<int>(n)] : QString();
    txt.replace(at, end + 2 - at, value);
    // Go on after the value: an argument that itself reads "$param[1]$" is not expanded again.
    from = at + value.size();
  }
}

}  // namespace tl
