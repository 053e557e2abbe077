/*
 * Edits an expression held in an ExprEdit: places words and function entries, selects the
 * parameter to fill in next, and adapts Like patterns to the back-end. Nothing is remembered
 * between calls; text, caret and selection travel in the ExprEdit and are changed in place.
 * InsertExprText and SelectParamAtCaret base their selections on the scanning functions, which
 * take 1-based positions, while selStart counts the characters before the caret. The same number
 * therefore names the character just left of the caret.
 */
#include "sqltools/CriteriaEditing.h"

#include "data/table/WorkTables.h"

#include <QRegularExpression>

#include <algorithm>

namespace tl {

namespace {

const QString kQuotePair = QStringLiteral("\"\"");

QChar At(const QString& text, int position) {  // 1-based; a null character outside the text
  return position >= 1 && position <= text.size() ? text.at(position - 1) : QChar();
}

}  // namespace

void InsertExprText(ExprEdit& e, const QString& text, int mode) {
  // Bounds come first because the code below indexes the text directly: selStart 9 and selLength 4
  // on a 5-character text become 5 and 0.
  e.selStart = std::clamp(e.selStart, 0, static_cast<int>(e.text.size()));
  e.selLength = std::clamp(e.selLength, 0, static_cast<int>(e.text.size()) - e.selStart);
  const int L = static_cast<int>(e.text.size());
  // Digits and the decimal point join their neighbours; every other word stands between blanks.
  const bool digit = (text.compare(QStringLiteral("0")) >= 0 && text.compare(QStringLiteral("9")) <= 0) ||
                     text == QStringLiteral(".");
  const QString sep = digit ? QString() : QStringLiteral(" ");

  if (mode == 1) {
    // Both are 1-based within the entry: "Left(str,n)" gives p = 5 and q = 9, so q - p - 1 = 3
    // characters, "str", get selected. "Now()" has no comma; q falls on the ")" and the selection
    // is empty.
    const int p = static_cast<int>(text.indexOf(QLatin1Char('('))) + 1;  // 0: none
    int q = 0;
    if (p > 0) {
      q = static_cast<int>(text.indexOf(QLatin1Char(','), p - 1)) + 1;
      if (q == 0) q = static_cast<int>(text.indexOf(QLatin1Char(')'), p - 1)) + 1;
    }
    int caret;
    if (e.selLength > 0) {
      e.text.replace(e.selStart, e.selLength, text);
      caret = e.selStart + (p > 0 ? p : static_cast<int>(text.size()));
    } else {
      e.text += text + QLatin1Char(' ');
      caret = L + (p > 0 ? p : static_cast<int>(text.size()) + 1);
    }
    e.selStart = caret;
    e.selLength = p > 0 && q > p ? q - p - 1 : 0;
    return;
  }

  if (text == kQuotePair) {
    // Two or more selected characters are wrapped in quotes; otherwise an empty pair goes to the
    // end of the text with the caret between the quotes.
    if (e.selLength >= 2) {
      const QString inner = e.text.mid(e.selStart, e.selLength);
      e.text.replace(e.selStart, e.selLength, QLatin1Char('"') + inner + QLatin1Char('"'));
      e.selStart += e.selLength + 2;
    } else {
      e.text += kQuotePair + QLatin1Char(' ');
      e.selStart = L + 1;
    }
    e.selLength = 0;
    return;
  }

  QString inserted;
  if (e.selLength > 0) {
    inserted = text;
    e.text.replace(e.selStart, e.selLength, inserted);
  } else {
    if (e.selStart == 0)
      inserted = text + sep;
    else if (e.text.at(e.selStart - 1) != QLatin1Char(' '))
      inserted = sep + text + sep;
    else
      inserted = text + sep;
    e.text.insert(e.selStart, inserted);
  }
  int caret = e.selStart + static_cast<int>(inserted.size());
  e.selLength = 0;
  // Replacing "a" in "f(a,b)" with "x" moves the caret past the comma to 4 and selects "b". Digits
  // skip this, so the next one lands directly behind.
  if (!sep.isEmpty()) {
    QChar last;
    while (caret < e.text.size()) {
      const QChar c = e.text.at(caret);
      if (c != QLatin1Char(' ') && c != QLatin1Char(',') && c != QLatin1Char(')')) break;
      last = c;
      ++caret;
    }
    if (last == QLatin1Char(',')) e.selLength = FindNextFuncParm(e.text, caret + 1);
  }
  e.selStart = caret;
}

int FindNextFuncParm(const QString& sExpr, int nStart) {
  int depth = 0, count = 0;
  for (int i = std::max(nStart, 1); i <= sExpr.size(); ++i, ++count) {
    const QChar c = sExpr.at(i - 1);
    if (c == QLatin1Char(',') && depth == 0) break;
    if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      if (depth == 0) break;
      --depth;
    }
  }
  return count;
}

int FindCharBackward(const QString& text, int p, const QString& set) {
  if (p <= 0 || At(text, p) == QLatin1Char(')')) return 0;
  for (int i = std::min(p, static_cast<int>(text.size())); i >= 1; --i)
    if (set.contains(text.at(i - 1))) return i;
  return 0;
}

int FindCharForward(const QString& text, int p, const QString& set) {
  int depth = 0;
  for (int i = p <= 0 ? 1 : p; i <= text.size(); ++i) {
    const QChar c = text.at(i - 1);
    // Parentheses are counted before set is tested, so "(" is never found and ")" only at depth 0.
    if (c == QLatin1Char('(')) {
      ++depth;
      continue;
    }
    if (c == QLatin1Char(')') && depth > 0) {
      --depth;
      continue;
    }
    if (depth == 0 && set.contains(c)) return i;
  }
  return 0;
}

bool SelectParamAtCaret(ExprEdit& e) {
  const int c = e.selStart;
  const int a = FindCharBackward(e.text, c, QStringLiteral("("));
  const int b = FindCharForward(e.text, c, QStringLiteral(")"));
  if (a <= 0 || b <= 0) return false;
  const int s = FindCharBackward(e.text, c, QStringLiteral("(,")) + 1;
  // Searching starts behind the caret so that a comma just left of it is not taken as the end: in
  // "f(a,b)" with caret 4, s is 5 and end is 5, which selects "b".
  int end = FindCharForward(e.text, c + 1, QStringLiteral(",)")) - 1;
  if (end <= 0) end = static_cast<int>(e.text.size());
  e.selStart = s - 1;
  e.selLength = std::max(end - s + 1, 0);
  return true;
}

bool UsesAnsiWildcards(const QString& dbType) {
  const QString upper = dbType.toUpper();
  return !upper.isEmpty() && upper != QLatin1String("JET") && upper != QLatin1String("EXCEL");
}

QString FinishedCriteriaText(const QString& text, int queryMode, bool ansiWildcards) {
  if (queryMode != 0 || !ansiWildcards) return text;
  // Only the operand right after Like: a literal compared with "=" keeps its "*" and "?".
  static const QRegularExpression likeOperand(
      QStringLiteral(R"((\bLike\s+)('(?:[^']|'')*'|"(?:[^"]|"")*"))"), QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype from = 0;
  for (auto it = likeOperand.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Group 2 is the quoted operand alone; everything between operands is copied as it stands.
    out += text.mid(from, m.capturedStart(2) - from);
    out += svLikeWildcards(m.captured(2));
    from = m.capturedEnd(2);
  }
  out += text.mid(from);
  return out;
}

}  // namespace tl
