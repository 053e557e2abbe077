#pragma once
// The one regular-expression engine of the column tools (calculated columns, the Replace
// adjustment, the tester), so that a pattern behaves alike everywhere: PCRE2 through
// QRegularExpression, compiled once and JIT-optimised, with the members the tools use of
// VBScript's RegExp object. Replacement texts follow VBScript: $1 to $99 a group of the pattern
// (empty when the group took no part in the match), $& the whole match, $` the text before it,
// $' the text after it, $$ a dollar sign; a "$" followed by anything else, or by the number of a
// group the pattern does not have, is kept as written.
//
// Every match is bounded by a backtracking limit (kMatchLimit): a pattern that would backtrack
// without end on some text gives no match for that text instead of hanging the program, and the
// call says so through its limitHit argument. Under the limit such a pattern still costs tens of
// milliseconds a value, hours on a large table: a tool that runs a pattern over a table's rows
// refuses it (with LimitRefusalText) when one of the first kProbeRows values it reads hits the
// limit, and counts a later value that hits it as one it could not compute. It also refuses it
// (with SlowRefusalText) when its first values cost too much time each although none reaches the
// limit (TooSlow: the processor time of the first kProbeRows calls is measured).

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tl {

class tlRegExp {
 public:
  static constexpr int kMatchLimit = 10000000;
  // The rows over which a pattern that hits the limit is refused rather than run on.
  static constexpr long long kProbeRows = 1000;
  // A pattern whose first calls (at least kTimedCalls of them) cost kSlowCallNs of processor time
  // or more each on average is too slow for a table: an hour and a half for a million values.
  static constexpr long long kTimedCalls = 8;
  static constexpr long long kSlowCallNs = 5000000;

  struct Match {
    QString Value;
    int FirstIndex = 0;                       // 0-based, as VBScript gives it
    std::vector<std::optional<QString>> SubMatches;  // nullopt: the group took no part
  };

  tlRegExp() = default;
  tlRegExp(const QString& pattern, bool ignoreCase = true, bool global = true, bool multiline = false);

  // Sets the pattern and options and compiles it.
  void SetPattern(const QString& pattern, bool ignoreCase = true, bool global = true, bool multiline = false);
  const QString& Pattern() const { return pattern_; }
  // Whether the pattern compiled; an empty pattern counts as invalid here, since it matches
  // between every two characters and no column tool means that.
  bool IsValid() const;
  // Why the pattern is invalid, with the character position; empty when it is valid.
  QString ErrorText() const;

  // The matches in text (only the first unless global). *limitHit (when given) is set to whether
  // the search stopped at the backtracking limit (the matches found before it are returned).
  std::vector<Match> Execute(const QString& text, bool* limitHit = nullptr) const;
  bool Test(const QString& text, bool* limitHit = nullptr) const;
  // Every match (the first only unless global) replaced by the expanded replacement. A text on
  // which the search hits the backtracking limit comes back unchanged, never half replaced.
  QString Replace(const QString& text, const QString& replacement, bool* limitHit = nullptr) const;

  // The message of a tool that refuses this pattern because it hit the limit on its first rows
  // (column names the column the pattern ran on).
  QString LimitRefusalText(const QString& column) const;

  // Whether the calls of Execute, Test and Replace timed so far (the first kProbeRows) show the
  // pattern too slow for a table (SlowOnAverage).
  bool TooSlow() const { return SlowOnAverage(timedCalls_, timedNs_); }
  // The rule: at least kTimedCalls calls that took kSlowCallNs or more each on average.
  static bool SlowOnAverage(long long calls, long long nanoseconds);
  // The message of a tool that refuses this pattern because TooSlow (column as above).
  QString SlowRefusalText(const QString& column) const;

 private:
  friend class tlRegExpCallTimer;

  QString pattern_;
  bool global_ = true;
  QRegularExpression re_;
  // The processor time of the first kProbeRows calls, and how many they were.
  mutable long long timedCalls_ = 0;
  mutable long long timedNs_ = 0;
};

}  // namespace tl
