/*
 * Hides the quoted parts of an SQL statement from the back-ends' text rewrites, and opens
 * recordsets on translated statements. The MaskedStatement constructor scans its input once from
 * left to right, filling text with searchable characters and items_ with the quoted pieces; after
 * the edits, Result swaps each token for the item its number points at. That number is the only
 * tie between the two, so items_ must stay as the constructor filled it. OpenServerRecordset has
 * the back-end translate the statement and reports failures through LastErrorNumber and
 * LastErrorText.
 */
#include "data/backends/ServerDialect.h"

#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "shared/Log.h"

namespace tl::serverdialect {

namespace {

// Token layout: kTokenStart, the item's index as digits kDigit0.., kTokenEnd. All of them lie
// in a private-use block that no search of the rewrites contains, and none is a blank, so a
// token moves as one word.
constexpr char16_t kTokenStart = 0xE000;
constexpr char16_t kTokenEnd = 0xE001;
constexpr char16_t kLineBreak = 0xE002;
// Ten consecutive codes stand for 0 to 9, so item 12 becomes E000 E011 E012 E001; ordinary digits
// would be open to a search for numbers.
constexpr char16_t kDigit0 = 0xE010;
// Characters of the input in this block would be read as tokens; they are masked as items.
constexpr char16_t kReservedFirst = 0xE000;
// Must stay at or above the last digit code, E019, or input characters could pass for parts of a
// token.
constexpr char16_t kReservedLast = 0xE01F;

bool IsReserved(QChar c) { return c.unicode() >= kReservedFirst && c.unicode() <= kReservedLast; }

// End (one past) of the quoted item opening at i with quote `open` and closing with `close`,
// a doubled closing character standing for one; closed tells whether it was closed at all.
qsizetype QuotedEnd(const QString& sql, qsizetype i, QChar close, bool& closed) {
  qsizetype j = i + 1;
  while (j < sql.size()) {
    if (sql[j] == close) {
      if (j + 1 < sql.size() && sql[j + 1] == close) {
        j += 2;
        continue;
      }
      closed = true;
      return j + 1;
    }
    ++j;
  }
  // An unclosed quote takes the rest of the statement as one item, so no rewrite touches anything
  // after it.
  closed = false;
  return sql.size();
}

// Needs a closed name, since the first and last characters are cut off unseen. [a]]b`c] gives
// a]]b`c, then a]b`c, then a]b``c between backticks.
QString BacktickName(const QString& bracketed) {
  QString inner = bracketed.mid(1, bracketed.size() - 2);
  inner.replace(QLatin1String("]]"), QLatin1String("]"));
  inner.replace(QLatin1String("`"), QLatin1String("``"));
  return QLatin1Char('`') + inner + QLatin1Char('`');
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MaskedStatement

QChar MaskedStatement::LineBreakMark() { return QChar(kLineBreak); }

MaskedStatement::MaskedStatement(const QString& sql, bool backtickNames) {
  text.reserve(sql.size() + 16);
  qsizetype i = 0;
  while (i < sql.size()) {
    const QChar c = sql[i];
    Kind kind = Kind::Verbatim;
    QChar close;
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      kind = Kind::Literal;
      close = c;
    } else if (c == QLatin1Char('[')) {
      kind = Kind::BracketName;
      close = QLatin1Char(']');
    } else if (c == QLatin1Char('`') && backtickNames) {
      kind = Kind::OtherName;
      close = c;
    } else if (IsReserved(c)) {
      // Left bare, such a character could be taken by Result for a line-break mark or the start of
      // a token.
      AddToken(QString(c), Kind::Verbatim, true);
      ++i;
      continue;
    } else if (c == QLatin1Char('\r') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\n')) {
      // Only the pair: a bare LF stays as it is and does not count as a blank.
      text += QChar(kLineBreak);
      text += QLatin1Char(' ');
      i += 2;
      continue;
    } else {
      text += c;
      ++i;
      continue;
    }
    bool closed = false;
    const qsizetype end = QuotedEnd(sql, i, close, closed);
    AddToken(sql.mid(i, end - i), kind, closed);
    i = end;
  }
}

// The number is the size of items_ before the push, which is the index the new item gets; both
// steps must stay in this order.
void MaskedStatement::AddToken(const QString& original, Kind kind, bool closed) {
  const QString digits = QString::number(items_.size());
  text += QChar(kTokenStart);
  for (const QChar d : digits) text += QChar(static_cast<char16_t>(kDigit0 + (d.unicode() - u'0')));
  text += QChar(kTokenEnd);
  items_.push_back(Item{original, kind, closed});
}

QString MaskedStatement::Result(Names names) const {
  QString out;
  out.reserve(text.size() + 64);
  qsizetype i = 0;
  while (i < text.size()) {
    const char16_t c = text[i].unicode();
    if (c == kLineBreak) {
      out += QStringLiteral("\r\n");
      ++i;
      // Drops just the one blank the constructor added; blanks that followed the line break in the
      // input come after it and stay.
      if (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
      continue;
    }
    if (c == kTokenStart) {
      qsizetype j = i + 1;
      size_t index = 0;
      bool digits = false;
      while (j < text.size() && text[j].unicode() >= kDigit0 && text[j].unicode() <= kDigit0 + 9) {
        index = index * 10 + (text[j].unicode() - kDigit0);
        digits = true;
        ++j;
      }
      if (digits && j < text.size() && text[j].unicode() == kTokenEnd && index < items_.size()) {
        const Item& item = items_[index];
        if (names == Names::Backticks && item.kind == Kind::BracketName && item.closed)
          out += BacktickName(item.original);
        else
          out += item.original;
        i = j + 1;
        continue;
      }
      // A token a rewrite cut apart: nothing sensible to restore. Never produced by the rewrites.
    }
    out += text[i];
    ++i;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the rewrites

qsizetype ClosingParenthesis(const QString& masked, qsizetype open) {
  // The "(" at open raises the depth to 1, so open must point at one. In "f(a(b)c)" with open 1
  // the depth runs 1, 2, 1, 0 and the answer is 7. Parentheses inside quoted items are hidden in
  // tokens and do not count.
  int depth = 0;
  for (qsizetype i = open; i < masked.size(); ++i) {
    if (masked[i] == QLatin1Char('(')) {
      ++depth;
    } else if (masked[i] == QLatin1Char(')')) {
      if (--depth == 0) return i;
    }
  }
  return -1;
}

void RewriteStandaloneCalls(QString& masked, const QString& word,
                            const std::function<qsizetype(QString& text, qsizetype at)>& rewrite) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = masked.indexOf(word, from, Qt::CaseInsensitive);
    if (at < 0) return;
    // A word at the start of a line passes because of the blank after the line-break mark; the
    // mark itself is above 32.
    if (at > 0 && masked[at - 1].unicode() > 32) return;
    // The answer must lie beyond any copy of word the rewrite leaves in place, or the same call is
    // found again without end.
    from = rewrite(masked, at);
    // A negative start would make indexOf count from the end of the text, so it has to stop here.
    if (from < 0) return;
  }
}

// The spellings are replaced one after another, so a later one also matches inside text an earlier
// replacement put in.
void ReplaceSpellings(QString& masked, std::initializer_list<const char*> spellings, const char* replacement) {
  for (const char* spelling : spellings)
    masked.replace(QLatin1String(spelling), QLatin1String(replacement), Qt::CaseSensitive);
}

QString QuotedText(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString CaseWhen(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  return QStringLiteral("CASE WHEN ") + sCond + QStringLiteral(" THEN ") + sTrue + QStringLiteral(" ELSE ") + sFalse +
         QStringLiteral(" END");
}

// ---------------------------------------------------------------------------------------------
// Recordsets

std::shared_ptr<ado::Recordset> OpenServerRecordset(clsDBInterface& dbi, const QString& sSQL, const QString& rsType,
                                                    const CursorChoice* chosen, const CursorChoice& fallback) {
  // Decided once on the untranslated statement, and it governs the translated log line too.
  const bool loggable = svIsLoggableSQL(sSQL);
  const QString prefix = QStringLiteral("clsDBInterface:") + dbi.dbType + QLatin1Char(' ');
  if (loggable) WriteSqlLog(prefix + QStringLiteral("OpenRecordset(") + sSQL + QLatin1Char(',') + rsType + QLatin1Char(')'));
  // Only the number is reset; LastErrorText may still hold an older message after a success.
  LastErrorNumber = 0;

  if (!chosen) {
    ShowMessage(QStringLiteral("Invalid Recordset type: ") + rsType +
                    QStringLiteral("\n\nResorting to read only client side cursor."),
                vbInformation);
    chosen = &fallback;
  }
  if (loggable) WriteSqlLog(prefix + QString::fromLatin1(chosen->logLine));

  // Element 0 holds the count, so the first statement is element 1.
  const QString translated = dbi.TranslateSQL(sSQL).at(1).ToString();
  if (loggable) WriteSqlLog(prefix + QStringLiteral("Translated SQL: ") + translated);

  std::shared_ptr<ado::Recordset> rs;
  ado::AdoError e;
  const std::shared_ptr<ado::Connection>& conn = dbi.Connection();
  if (!conn)
    e = ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
  else
    e = conn->OpenRecordset(translated, chosen->cursor, chosen->lock, chosen->location, rs);
  if (!e && rs) return rs;
  // Success without a recordset is turned into an error, so that a null result comes with a
  // description.
  if (!e) e = ado::AdoError::Make(ado::err::kUnspecified, QStringLiteral("The provider returned no recordset."));
  LastErrorText = dbi.dbType + QStringLiteral(" OpenRecordSet(") + rsType + QStringLiteral("): ") + e.description +
                  QStringLiteral("\n\nSQL: ") + translated;
  LastErrorNumber = e.number;
  return nullptr;
}

}  // namespace tl::serverdialect
