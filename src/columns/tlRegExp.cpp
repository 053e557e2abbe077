#include "columns/tlRegExp.h"

#include <algorithm>

namespace tl {

namespace {

// Appends the replacement for one match, with VBScript's $ forms expanded.
void AppendExpanded(QString& out, const QString& replacement, const QRegularExpressionMatch& m, const QString& text) {
  const int groups = m.lastCapturedIndex();
  for (qsizetype i = 0; i < replacement.size(); ++i) {
    const QChar c = replacement.at(i);
    if (c != QLatin1Char('$') || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const QChar n = replacement.at(i + 1);
    if (n == QLatin1Char('$')) {
      out += QLatin1Char('$');
      ++i;
    } else if (n == QLatin1Char('&')) {
      out += m.captured(0);
      ++i;
    } else if (n == QLatin1Char('`')) {
      out += text.left(m.capturedStart(0));
      ++i;
    } else if (n == QLatin1Char('\'')) {
      out += text.mid(m.capturedEnd(0));
      ++i;
    } else if (n.isDigit()) {
      // Two digits when they name an existing group, else one; a group that does not exist is
      // written as typed.
      int number = n.digitValue();
      qsizetype used = 1;
      if (i + 2 < replacement.size() && replacement.at(i + 2).isDigit()) {
        const int two = number * 10 + replacement.at(i + 2).digitValue();
        if (two >= 1 && two <= groups) {
          number = two;
          used = 2;
        }
      }
      if (number >= 1 && number <= std::max(groups, 0)) {
        out += m.captured(number);
        i += used;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
}

}  // namespace

tlRegExp::tlRegExp(const QString& pattern, bool ignoreCase, bool global, bool multiline) {
  SetPattern(pattern, ignoreCase, global, multiline);
}

void tlRegExp::SetPattern(const QString& pattern, bool ignoreCase, bool global, bool multiline) {
  pattern_ = pattern;
  global_ = global;
  QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
  if (ignoreCase) options |= QRegularExpression::CaseInsensitiveOption;
  if (multiline) options |= QRegularExpression::MultilineOption;
  // The limit goes in front of the pattern as PCRE2's own start-of-pattern setting.
  re_.setPattern(QStringLiteral("(*LIMIT_MATCH=") + QString::number(kMatchLimit) + QLatin1Char(')') + pattern);
  re_.setPatternOptions(options);
  re_.optimize();
}

bool tlRegExp::IsValid() const { return !pattern_.isEmpty() && re_.isValid(); }

QString tlRegExp::ErrorText() const {
  if (pattern_.isEmpty()) return QStringLiteral("The pattern is empty.");
  if (re_.isValid()) return QString();
  // The offset counts the limit setting put in front of the user's pattern.
  const qsizetype prefix = re_.pattern().size() - pattern_.size();
  return re_.errorString() + QStringLiteral(" at position ") + QString::number(std::max<qsizetype>(re_.patternErrorOffset() - prefix, 0) + 1);
}

std::vector<tlRegExp::Match> tlRegExp::Execute(const QString& text) const {
  std::vector<Match> out;
  if (!IsValid()) return out;
  auto add = [&out](const QRegularExpressionMatch& m) {
    Match r;
    r.Value = m.captured(0);
    r.FirstIndex = static_cast<int>(m.capturedStart(0));
    for (int g = 1; g <= m.lastCapturedIndex(); ++g)
      r.SubMatches.push_back(m.capturedStart(g) < 0 ? std::nullopt : std::optional<QString>(m.captured(g)));
    // Groups after the last one that took part.
    for (int g = m.lastCapturedIndex() + 1; g <= m.regularExpression().captureCount(); ++g) r.SubMatches.push_back(std::nullopt);
    out.push_back(std::move(r));
  };
  if (!global_) {
    const QRegularExpressionMatch m = re_.match(text);
    if (m.hasMatch()) add(m);
    return out;
  }
  for (auto it = re_.globalMatch(text); it.hasNext();) add(it.next());
  return out;
}

bool tlRegExp::Test(const QString& text) const { return IsValid() && re_.match(text).hasMatch(); }

QString tlRegExp::Replace(const QString& text, const QString& replacement) const {
  if (!IsValid()) return text;
  QString out;
  qsizetype from = 0;
  auto one = [&](const QRegularExpressionMatch& m) {
    out += text.mid(from, m.capturedStart(0) - from);
    AppendExpanded(out, replacement, m, text);
    from = m.capturedEnd(0);
  };
  if (!global_) {
    const QRegularExpressionMatch m = re_.match(text);
    if (!m.hasMatch()) return text;
    one(m);
  } else {
    for (auto it = re_.globalMatch(text); it.hasNext();) one(it.next());
  }
  out += text.mid(from);
  return out;
}

}  // namespace tl
