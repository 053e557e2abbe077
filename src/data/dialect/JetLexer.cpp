/*
 * Cuts one SQL statement into tokens in a single pass from left to right. The first character at
 * each position chooses the branch, and that branch moves the index past all it took. Bracketed
 * names, text literals and dates lose their delimiters here, while numbers and plain words keep
 * their spelling. The first character that fits nowhere ends the run with a message and its
 * position.
 */
#include "data/dialect/JetLexer.h"

namespace tl::jet {

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

LexResult LexJetSql(const QString& sql) {
  LexResult r;
  const int n = static_cast<int>(sql.size());
  int i = 0;
  // Tokens cut before the failure stay in the returned result, so a caller has to look at ok
  // before using them.
  auto fail = [&](const QString& message, int pos) {
    r.ok = false;
    r.error = message;
    r.errorPos = pos;
    return r;
  };
  while (i < n) {
    const QChar c = sql.at(i);
    if (c.isSpace()) {
      ++i;
      continue;
    }
    Token t;
    t.pos = i;
    if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
      // "]]" inside brackets (and "``" inside backquotes) stands for one closing character, so
      // names that other SQLite tools created with such characters stay reachable.
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
      int j = i + 1;
      QString name;
      bool closed = false;
      while (j < n) {
        if (sql.at(j) == close) {
          // The doubled closer is tested before the single one: [a]]b] gives the name a]b, and the
          // index jumps over both characters.
          if (j + 1 < n && sql.at(j + 1) == close) {
            name += close;
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        name += sql.at(j++);
      }
      if (!closed) return fail(QStringLiteral("Missing closing %1 of the name").arg(close), i);
      if (name.isEmpty()) return fail(QStringLiteral("Empty name"), i);
      t.kind = TokenKind::Name;
      t.text = name;
      t.quoted = true;
      i = j + 1;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      int j = i + 1;
      QString value;
      bool closed = false;
      while (j < n) {
        if (sql.at(j) == c) {
          // 'it''s' gives it's. The other kind of quote needs no doubling, because only the
          // opening character c is compared.
          if (j + 1 < n && sql.at(j + 1) == c) {
            value += c;
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        value += sql.at(j++);
      }
      if (!closed) return fail(QStringLiteral("Unterminated text literal"), i);
      t.kind = TokenKind::String;
      t.text = value;
      i = j + 1;
    } else if (c == QLatin1Char('#')) {
      // The next # ends the date, with no doubling rule. Whether the text is a readable date is
      // left to the parser.
      const int j = static_cast<int>(sql.indexOf(QLatin1Char('#'), i + 1));
      if (j < 0) return fail(QStringLiteral("Unterminated date literal"), i);
      t.kind = TokenKind::Date;
      t.text = sql.mid(i + 1, j - i - 1);
      i = j + 1;
    } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
      int j = i;
      while (j < n && sql.at(j).isDigit()) ++j;
      if (j < n && sql.at(j) == QLatin1Char('.')) {
        ++j;
        while (j < n && sql.at(j).isDigit()) ++j;
      }
      if (j < n && (sql.at(j) == QLatin1Char('e') || sql.at(j) == QLatin1Char('E'))) {
        // k runs ahead and is copied to j only when a digit follows the e and its optional sign.
        // With 1e5 the whole text is taken; with 1e+ j stays on the e, and the check below refuses
        // it as malformed.
        int k = j + 1;
        if (k < n && (sql.at(k) == QLatin1Char('+') || sql.at(k) == QLatin1Char('-'))) ++k;
        if (k < n && sql.at(k).isDigit()) {
          while (k < n && sql.at(k).isDigit()) ++k;
          j = k;
        }
      }
      if (j < n && IsNameStart(sql.at(j))) return fail(QStringLiteral("Malformed number"), i);
      t.kind = TokenKind::Number;
      t.text = sql.mid(i, j - i);
      i = j;
    } else if (IsNameStart(c)) {
      int j = i + 1;
      while (j < n && IsNamePart(sql.at(j))) ++j;
      // VB's string-returning function forms (Left$, UCase$ ...) keep their "$" here.
      if (j < n && sql.at(j) == QLatin1Char('$')) ++j;
      t.kind = TokenKind::Name;
      t.text = sql.mid(i, j - i);
      i = j;
    } else {
      // Pairs are tried before single characters, or <= would come out as < and then =.
      static const QString two[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
      t.kind = TokenKind::Symbol;
      bool matched = false;
      for (const QString& s : two) {
        if (sql.mid(i, 2) == s) {
          t.text = s;
          i += 2;
          matched = true;
          break;
        }
      }
      if (!matched) {
        if (!QStringLiteral("(),.;*/\\^&+-=<>!?").contains(c)) {
          return fail(QStringLiteral("Unexpected character '%1'").arg(c), i);
        }
        t.text = QString(c);
        ++i;
      }
    }
    r.tokens.push_back(std::move(t));
  }
  // The parser's look-ahead stops at this last token, so it is added even for an empty statement.
  Token end;
  end.pos = n;
  r.tokens.push_back(end);
  return r;
}

}  // namespace tl::jet
