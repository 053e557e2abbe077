#include "columns/tlRegExp.h"

#include "shared/AppGlobals.h"

#include <algorithm>

#include <time.h>

namespace tl {

namespace {

// Appends the replacement for one match, with VBScript's $ forms expanded.
// groups is the pattern's group count: a group after the last one that took part in the match
// is still a group, written as empty.
void AppendExpanded(QString& out, const QString& replacement, const QRegularExpressionMatch& m, const QString& text,
                    int groups) {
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
        if (number <= m.lastCapturedIndex()) out += m.captured(number);
        i += used;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
}

// The processor time this thread has used: the time a match costs, whatever else the machine
// runs beside it.
long long ThreadProcessorNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

// Adds the processor time of one call of a pattern to its measure, while its first calls last.
class tlRegExpCallTimer {
 public:
  explicit tlRegExpCallTimer(const tlRegExp& re) : re_(re), timing_(re.timedCalls_ < tlRegExp::kProbeRows) {
    if (timing_) start_ = ThreadProcessorNs();
  }
  ~tlRegExpCallTimer() {
    if (!timing_) return;
    re_.timedNs_ += ThreadProcessorNs() - start_;
    ++re_.timedCalls_;
  }
  tlRegExpCallTimer(const tlRegExpCallTimer&) = delete;
  tlRegExpCallTimer& operator=(const tlRegExpCallTimer&) = delete;

 private:
  const tlRegExp& re_;
  bool timing_;
  long long start_ = 0;
};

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
  timedCalls_ = 0;
  timedNs_ = 0;
}

bool tlRegExp::IsValid() const { return !pattern_.isEmpty() && re_.isValid(); }

QString tlRegExp::ErrorText() const {
  if (pattern_.isEmpty()) return QStringLiteral("The pattern is empty.");
  if (re_.isValid()) return QString();
  // The offset counts the limit setting put in front of the user's pattern.
  const qsizetype prefix = re_.pattern().size() - pattern_.size();
  return re_.errorString() + QStringLiteral(" at position ") + QString::number(std::max<qsizetype>(re_.patternErrorOffset() - prefix, 0) + 1);
}

std::vector<tlRegExp::Match> tlRegExp::Execute(const QString& text, bool* limitHit) const {
  std::vector<Match> out;
  if (limitHit) *limitHit = false;
  if (!IsValid()) return out;
  const tlRegExpCallTimer timer(*this);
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
  // A match that ends in an error (PCRE2's match limit; the pattern itself is valid) is invalid,
  // and so is an iterator whose last search ended in one.
  if (!global_) {
    const QRegularExpressionMatch m = re_.match(text);
    if (m.hasMatch()) add(m);
    if (limitHit) *limitHit = !m.isValid();
    return out;
  }
  auto it = re_.globalMatch(text);
  while (it.hasNext()) add(it.next());
  if (limitHit) *limitHit = !it.isValid();
  return out;
}

bool tlRegExp::Test(const QString& text, bool* limitHit) const {
  if (limitHit) *limitHit = false;
  if (!IsValid()) return false;
  const tlRegExpCallTimer timer(*this);
  const QRegularExpressionMatch m = re_.match(text);
  if (limitHit) *limitHit = !m.isValid();
  return m.hasMatch();
}

QString tlRegExp::Replace(const QString& text, const QString& replacement, bool* limitHit) const {
  if (limitHit) *limitHit = false;
  if (!IsValid()) return text;
  const tlRegExpCallTimer timer(*this);
  const int groups = re_.captureCount();
  QString out;
  qsizetype from = 0;
  auto one = [&](const QRegularExpressionMatch& m) {
    out += text.mid(from, m.capturedStart(0) - from);
    AppendExpanded(out, replacement, m, text, groups);
    from = m.capturedEnd(0);
  };
  bool hit = false;
  if (!global_) {
    const QRegularExpressionMatch m = re_.match(text);
    hit = !m.isValid();
    if (!m.hasMatch()) {
      if (limitHit) *limitHit = hit;
      return text;
    }
    one(m);
  } else {
    auto it = re_.globalMatch(text);
    while (it.hasNext()) one(it.next());
    hit = !it.isValid();
  }
  if (limitHit) *limitHit = hit;
  if (hit) return text;
  out += text.mid(from);
  return out;
}

QString tlRegExp::LimitRefusalText(const QString& column) const {
  return GetMessageText(-1, QStringLiteral("The regular expression ")) + pattern_ +
         GetMessageText(-1, QStringLiteral(" backtracks without end on values of ")) + column +
         GetMessageText(-1, QStringLiteral(" among the first rows, so it would take hours on a large table; nothing was "
                                           "changed. Rewrite the pattern without a repetition inside a repetition, such "
                                           "as (x+x+)+."));
}

}  // namespace tl

namespace tl {

bool tlRegExp::SlowOnAverage(long long calls, long long nanoseconds) {
  return calls >= kTimedCalls && nanoseconds >= calls * kSlowCallNs;
}

QString tlRegExp::SlowRefusalText(const QString& column) const {
  const long long ms = timedCalls_ > 0 ? (timedNs_ / timedCalls_ + 500000) / 1000000 : 0;
  return GetMessageText(-1, QStringLiteral("The regular expression ")) + pattern_ +
         GetMessageText(-1, QStringLiteral(" takes about ")) + QString::number(ms) +
         GetMessageText(-1, QStringLiteral(" ms a value on the first rows of ")) + column +
         GetMessageText(-1, QStringLiteral(", so it would take hours on a large table; nothing was changed. Rewrite the "
                                           "pattern without a repetition inside a repetition, such as (x+x+)+ or (a|a)*."));
}

}  // namespace tl
