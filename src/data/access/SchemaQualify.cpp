#include "data/access/SchemaQualify.h"

#include <cstdint>
#include <vector>

namespace tl {

namespace {

// Stands in for every character of a quoted literal in the searched text: it matches no keyword
// letter, no bracket and no dot, so nothing inside a literal can steer or receive a rewrite.
constexpr char16_t kLiteralFiller = 0x0001;

// Each CR LF is searched as this text, so a keyword that starts a line is still preceded by a
// blank. The width matters: the "next-to-last character" and "more than three characters follow"
// limits of the name scan count in this form.
const QString kLineBreakStandIn = QStringLiteral("<vbcrlf> ");

// The statement in two parallel forms of equal length: `search` is what the keyword steps look
// at (line breaks widened, literals blanked out), `original` holds the characters to give back.
// `emit` says what each position turns back into, so that only line breaks this pass widened
// are narrowed again: a "<vbcrlf> " the user typed stays as typed.
class Statement {
 public:
  enum Emit : uint8_t { kCopy, kLineBreak, kNothing };

  explicit Statement(const QString& sql) { Tokenize(sql); }

  const QString& Search() const { return search_; }

  void Insert(qsizetype pos, const QString& s) {
    search_.insert(pos, s);
    original_.insert(pos, s);
    emit_.insert(emit_.begin() + pos, static_cast<size_t>(s.size()), kCopy);
  }

  QString Result() const {
    QString out;
    out.reserve(original_.size());
    for (qsizetype i = 0; i < original_.size(); ++i) {
      switch (emit_[static_cast<size_t>(i)]) {
        case kCopy: out += original_[i]; break;
        case kLineBreak: out += QStringLiteral("\r\n"); break;
        case kNothing: break;
      }
    }
    return out;
  }

 private:
  void Append(QChar searchChar, QChar originalChar, Emit e) {
    search_ += searchChar;
    original_ += originalChar;
    emit_.push_back(e);
  }

  void AppendLineBreak() {
    for (qsizetype k = 0; k < kLineBreakStandIn.size(); ++k) {
      Append(kLineBreakStandIn[k], kLineBreakStandIn[k], k == 0 ? kLineBreak : kNothing);
    }
  }

  // Literals are '...' and "..." with the quote doubled inside. A bracketed name is skipped as a
  // unit so that an apostrophe in a name such as [O'Brien] does not open a literal; "]]" inside
  // brackets is an escaped bracket. An unterminated literal runs to the end of the text.
  void Tokenize(const QString& sql) {
    enum State { kPlain, kBracket, kLiteral } state = kPlain;
    QChar quote;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = sql[i];
      const bool crlf = c == u'\r' && i + 1 < n && sql[i + 1] == u'\n';
      switch (state) {
        case kPlain:
          if (crlf) {
            AppendLineBreak();
            ++i;
          } else if (c == u'\'' || c == u'"') {
            state = kLiteral;
            quote = c;
            Append(QChar(kLiteralFiller), c, kCopy);
          } else {
            if (c == u'[') state = kBracket;
            Append(c, c, kCopy);
          }
          break;
        case kBracket:
          if (crlf) {
            AppendLineBreak();
            ++i;
          } else {
            Append(c, c, kCopy);
            if (c == u']') {
              if (i + 1 < n && sql[i + 1] == u']') {
                Append(sql[i + 1], sql[i + 1], kCopy);
                ++i;
              } else {
                state = kPlain;
              }
            }
          }
          break;
        case kLiteral:
          Append(QChar(kLiteralFiller), c, kCopy);
          if (c == quote) {
            if (i + 1 < n && sql[i + 1] == quote) {
              Append(QChar(kLiteralFiller), sql[i + 1], kCopy);
              ++i;
            } else {
              state = kPlain;
            }
          }
          break;
      }
    }
  }

  QString search_;
  QString original_;
  std::vector<Emit> emit_;
};

// One keyword step: qualifies the name after the first occurrence of `keyword` unless it
// already has a prefix. Positions here count from 0.
void QualifyAfterKeyword(Statement& st, const QString& keyword, const QString& prefix, bool isOn) {
  const QString& s = st.Search();
  const qsizetype at = s.indexOf(keyword, 0, Qt::CaseInsensitive);
  if (at < 0) return;
  const qsizetype nameStart = at + keyword.size();
  const qsizetype lastScan = s.size() - 2;  // a "]" must have a character after it to be judged

  qsizetype close = -1;
  for (qsizetype i = nameStart; i <= lastScan; ++i) {
    if (s[i] == u']') {
      close = i;
      break;
    }
  }

  bool qualify = true;
  if (close >= 0 && s[close + 1] == u'.') {
    qualify = false;
    // After ON, "[t].[c]" is a table and column rather than a qualified table, so it still gets
    // the schema, but only when no later "]." appears: a second dotted name further on may
    // already carry the schema, and a half-qualified join condition would be worse than none.
    const qsizetype following = s.size() - 1 - close;
    if (isOn && following > 3 && s[close + 2] == u'[') {
      qualify = true;
      for (qsizetype j = close + 3; j <= lastScan; ++j) {
        if (s[j] == u']' && s[j + 1] == u'.') {
          qualify = false;
          break;
        }
      }
    }
  }
  // The prefix goes right before the "[" the keyword ends with.
  if (qualify) st.Insert(nameStart - 1, prefix);
}

}  // namespace

QString clsSQL::QualifyTableNamesWithSchema(const QString& sSQL, const QString& sSchema) const {
  if (sSchema.isEmpty()) return sSQL;
  static const QString kKeywords[] = {
      QStringLiteral(" from ["), QStringLiteral(" into ["),   QStringLiteral(" to ["),
      QStringLiteral(" join ["), QStringLiteral("update ["),  QStringLiteral("table ["),
      QStringLiteral("view ["),  QStringLiteral("ON ["),
  };
  const QString prefix = QStringLiteral("[") + sSchema + QStringLiteral("].");
  Statement st(sSQL);
  // One pass is enough: a second would find each keyword's first name already qualified.
  for (const QString& keyword : kKeywords) {
    QualifyAfterKeyword(st, keyword, prefix, keyword == QStringLiteral("ON ["));
  }
  return st.Result();
}

}  // namespace tl
