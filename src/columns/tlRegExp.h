#pragma once
// The one regular-expression engine of the column tools (calculated columns, the Replace
// adjustment, the tester), so that a pattern behaves alike everywhere: PCRE2 through
// QRegularExpression, compiled once and JIT-optimised, with the members the tools use of
// VBScript's RegExp object. Replacement texts follow VBScript: $1 to $99 a group, $& the whole
// match, $` the text before it, $' the text after it, $$ a dollar sign; a "$" followed by
// anything else is kept as written.
//
// Every match is bounded by a backtracking limit (kMatchLimit): a pattern that would backtrack
// without end on some text gives no match for that text instead of hanging the program.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tl {

class tlRegExp {
 public:
  static constexpr int kMatchLimit = 10000000;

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

  // The matches in text (only the first unless global).
  std::vector<Match> Execute(const QString& text) const;
  bool Test(const QString& text) const;
  // Every match (the first only unless global) replaced by the expanded replacement.
  QString Replace(const QString& text, const QString& replacement) const;

 private:
  QString pattern_;
  bool global_ = true;
  QRegularExpression re_;
};

}  // namespace tl
