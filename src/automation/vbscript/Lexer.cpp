/*
 * Splits script text into tokens and replaces object names in a text without changing the rest.
 * Both jobs share ScanTokens, one forward pass that hands each token to a callback as a span of
 * the text: Tokenize builds Token values from the spans, while RewriteObjectPrefixes remembers the
 * last two and notes the places to replace. The pass carries a little state along, whether a blank
 * came before and whether the previous token can own a member, because that decides what "." and
 * "_" mean.
 */
#include "automation/vbscript/Lexer.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace tl::vbs {

namespace {

// Character classes with the ASCII answer first: the tokenizer asks them for every character.
bool IsDigit(char16_t u) { return u < 128 ? u >= '0' && u <= '9' : QChar(u).isDigit(); }
bool IsLetter(char16_t u) { return u < 128 ? (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') : QChar(u).isLetter(); }
bool IsLetterOrNumber(char16_t u) { return u < 128 ? IsLetter(u) || IsDigit(u) : QChar(u).isLetterOrNumber(); }
bool IsIdentStart(char16_t c) { return IsLetter(c) || c == u'_'; }
bool IsIdentPart(char16_t c) { return IsLetterOrNumber(c) || c == u'_'; }

QString LineText(const QString& text, int offset) {
  int b = offset;
  while (b > 0 && text[b - 1] != QLatin1Char('\n') && text[b - 1] != QLatin1Char('\r')) --b;
  int e = offset;
  while (e < text.size() && text[e] != QLatin1Char('\n') && text[e] != QLatin1Char('\r')) ++e;
  return text.mid(b, e - b);
}

[[noreturn]] void Fail(const QString& text, int number, const QString& description, int line, int col, int offset) {
  throw ScriptError(ScriptErrorInfo{number, description, kCompileErrorSource, LineText(text, offset), line, col});
}

// Reads a date literal's inside: what the data layer reads, and a time of day alone.
std::optional<double> ParseDateLiteral(const QString& s) {
  if (auto d = ParseDateText(s)) return d;
  const QString t = s.trimmed();
  static const QRegularExpression time(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?$)"));
  const auto m = time.match(t);
  if (!m.hasMatch()) return std::nullopt;
  int h = m.captured(1).toInt();
  const int mi = m.captured(2).toInt();
  const int se = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  const QString ampm = m.captured(4).toUpper();
  // `12:30 AM` becomes hour 0 and `1:05 PM` hour 13, while `13:00 PM` is refused. Without AM or PM
  // the hour is read on a 24-hour clock.
  if (!ampm.isEmpty()) {
    if (h < 1 || h > 12) return std::nullopt;
    if (ampm == QLatin1String("AM") && h == 12) h = 0;
    if (ampm == QLatin1String("PM") && h != 12) h += 12;
  }
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  // The result is a fraction of a day: 6:00 PM is 64800 / 86400 = 0.75.
  return (h * 3600.0 + mi * 60.0 + se) / 86400.0;
}

}  // namespace

namespace {

// The tokenizer's one pass over text. sink(kind, start, length, line, col, value) receives each
// token; its text is the span (for an identifier in brackets, the span with the brackets), and
// value holds the value of a literal when kValues is set (a scan that only looks at the shape of
// the text leaves texts and decimal numbers unread, but still fails wherever Tokenize fails).
// The last token is Tok::End. Throws ScriptError as Tokenize does.
template <bool kValues, class Sink>
void ScanTokens(const QString& text, Sink&& sink) {
  const int n = static_cast<int>(text.size());
  const char16_t* ch = reinterpret_cast<const char16_t*>(text.utf16());  // read directly: macros run to millions of characters
  int i = 0, line = 1, lineStart = 0;
  auto col = [&](int pos) { return pos - lineStart + 1; };
  Tok prevKind = Tok::End;  // the kind of the last token, and whether it was ")"
  bool prevClose = false;
  bool any = false;
  auto push = [&](Tok kind, int start, int len, Variant value = Variant()) {
    prevKind = kind;
    prevClose = kind == Tok::Op && len == 1 && ch[start] == u')';
    any = true;
    sink(kind, start, len, line, col(start), std::move(value));
  };
  auto newline = [&](int start, int len) {
    // The token is sent before line and lineStart move on, so a line end belongs to the line it
    // closes.
    push(Tok::Newline, start, len);
    i = start + len;
    ++line;
    lineStart = i;
  };
  bool spaceBefore = true;
  while (i < n) {
    const char16_t c = ch[i];
    if (c == u' ' || c == u'\t' || c == u'\u00A0') {
      ++i;
      spaceBefore = true;
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      const int len = (c == u'\r' && i + 1 < n && ch[i + 1] == u'\n') ? 2 : 1;
      newline(i, len);
      spaceBefore = true;
      continue;
    }
    const int start = i;
    // Line continuation: "_" after a blank, then only blanks to the end of the line.
    if (c == u'_' && spaceBefore) {
      // Looks ahead without moving i: if anything but blanks follows on the line, the "_" falls
      // through the tests below and fails as an invalid character.
      int j = i + 1;
      while (j < n && (ch[j] == u' ' || ch[j] == u'\t')) ++j;
      if (j >= n || ch[j] == u'\r' || ch[j] == u'\n') {
        // No Newline token is sent, so the statement runs on, but the line is still counted to
        // keep later positions right.
        if (j < n) j += (ch[j] == u'\r' && j + 1 < n && ch[j + 1] == u'\n') ? 2 : 1;
        i = j;
        ++line;
        lineStart = i;
        spaceBefore = true;
        continue;
      }
    }
    if (c == u'\'') {
      while (i < n && ch[i] != u'\r' && ch[i] != u'\n') ++i;
      // The line end itself is left unread, so the next pass still sends the Newline that closes
      // the statement.
      continue;
    }
    // A name or ")" with no blank after it can own a member: the dot is Dot in `a.b` but WithDot
    // in `f .b`. The same test tells `x.5`, a dot and then 5, from `x .5`, where the number 0.5
    // follows the name.
    const bool prevIsOperand = any && !spaceBefore && (prevKind == Tok::Ident || prevClose);
    spaceBefore = false;
    if (IsIdentStart(c) && c != u'_') {
      while (i < n && IsIdentPart(ch[i])) ++i;
      // Only the whole word, in any letter case and followed by a blank or the end of the line or
      // text, starts a comment; `Remark` is an ordinary name.
      if (i - start == 3 && QStringView(text).mid(start, 3).compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0 &&
          (i >= n || ch[i] == u' ' || ch[i] == u'\t' || ch[i] == u'\r' ||
           ch[i] == u'\n')) {
        while (i < n && ch[i] != u'\r' && ch[i] != u'\n') ++i;
        continue;
      }
      push(Tok::Ident, start, i - start);
      continue;
    }
    if (c == u'[') {
      int j = i + 1;
      while (j < n && ch[j] != u']' && ch[j] != u'\n') ++j;
      if (j >= n || ch[j] != u']') Fail(text, 1010, QStringLiteral("Expected identifier"), line, col(start), start);
      i = j + 1;
      push(Tok::Ident, start, i - start);
      continue;
    }
    if (c == u'"') {
      // `"a""b"` spans six characters and has the value a"b. A text left open is reported at its
      // opening quote, not where the line ends.
      QString s;
      ++i;
      for (;;) {
        if (i >= n || ch[i] == u'\n' || ch[i] == u'\r')
          Fail(text, 1033, QStringLiteral("Unterminated string constant"), line, col(start), start);
        if (ch[i] == u'"') {
          if (i + 1 < n && ch[i + 1] == u'"') {
            if constexpr (kValues) s += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if constexpr (kValues) s += ch[i];
        ++i;
      }
      push(Tok::String, start, i - start, kValues ? Variant(std::move(s)) : Variant());
      continue;
    }
    if (c == u'#') {
      int j = i + 1;
      while (j < n && ch[j] != u'#' && ch[j] != u'\n') ++j;
      if (j >= n || ch[j] != u'#') Fail(text, 1002, QStringLiteral("Syntax error"), line, col(start), start);
      // The date is parsed even when values are not wanted, because a wrong one must fail in both
      // kinds of scan.
      const auto d = ParseDateLiteral(text.mid(i + 1, j - i - 1));
      if (!d) Fail(text, 1002, QStringLiteral("Syntax error"), line, col(start), start);
      i = j + 1;
      push(Tok::Date, start, i - start, Variant::Date(*d));
      continue;
    }
    const bool digitAfterDot = c == u'.' && i + 1 < n && IsDigit(ch[i + 1]);
    if (IsDigit(c) || (digitAfterDot && !prevIsOperand)) {
      while (i < n && IsDigit(ch[i])) ++i;
      // `1.5` and `1.` are decimal numbers, but in `1.x` the dot is left for the next token
      // because a name follows it.
      bool isFloat = false;
      if (i < n && ch[i] == u'.' && i + 1 < n && IsDigit(ch[i + 1])) {
        isFloat = true;
        ++i;
        while (i < n && IsDigit(ch[i])) ++i;
      } else if (i < n && ch[i] == u'.' && !(i + 1 < n && IsIdentStart(ch[i + 1]))) {
        isFloat = true;
        ++i;
      }
      if (i < n && (ch[i] == u'e' || ch[i] == u'E')) {
        // The exponent is taken only when a digit follows: `2e3` is one number, while `2e` is the
        // number 2 and then the name e.
        int j = i + 1;
        if (j < n && (ch[j] == u'+' || ch[j] == u'-')) ++j;
        if (j < n && IsDigit(ch[j])) {
          while (j < n && IsDigit(ch[j])) ++j;
          i = j;
          isFloat = true;
        }
      }
      Variant v;
      if constexpr (kValues) {
        // Size picks the type: 32767 is stored in 16 bits, 32768 in 32 bits and 2147483648 as a
        // double. A decimal point or an exponent gives a double whatever the value.
        const double d = QStringView(text).mid(start, i - start).toDouble();
        if (!isFloat && d <= 32767.0) v = Variant(static_cast<int16_t>(d));
        else if (!isFloat && d <= 2147483647.0) v = Variant(static_cast<int32_t>(d));
        else v = Variant(d);
      }
      push(Tok::Number, start, i - start, std::move(v));
      continue;
    }
    if (c == u'&' && i + 1 < n &&
        (ch[i + 1] == u'h' || ch[i + 1] == u'H' || ch[i + 1] == u'o' ||
         ch[i + 1] == u'O') &&
        i + 2 < n && IsLetterOrNumber(ch[i + 2])) {
      const bool hex = ch[i + 1] == u'h' || ch[i + 1] == u'H';
      // Hex takes every letter and digit, not just A to F, so `&H1G` is judged as one literal
      // instead of splitting into `&H1` and a name.
      int j = i + 2;
      while (j < n && (hex ? IsLetterOrNumber(ch[j]) : IsDigit(ch[j]))) ++j;
      if (j < n && ch[j] == u'&') ++j;  // a trailing "&" asks for a 32-bit value
      const QString lit = text.mid(start, j - start);
      const QString digits = lit.mid(2, lit.size() - 2 - (lit.endsWith(u'&') ? 1 : 0));
      const auto d = ParseVbNumber(lit.endsWith(u'&') ? lit.chopped(1) : lit);
      // Valid digits worth more than 32 bits (the reader gives them as a larger number, or none
      // past 64 bits) are too large, not misspelt.
      static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
      static const QRegularExpression octDigits(QStringLiteral("^[0-7]+$"));
      if ((!d || *d > INT32_MAX) && (hex ? hexDigits : octDigits).match(digits).hasMatch())
        Fail(text, 6, QStringLiteral("Overflow: '%1'").arg(lit), line, col(start), start);
      if (!d) Fail(text, 1002, QStringLiteral("Syntax error"), line, col(start), start);
      i = j;
      // `&HFF` and `&HFF&` are both 255, but the first is stored in 16 bits and the second,
      // because of its closing "&", in 32.
      Variant v = (*d >= -32768 && *d <= 32767 && !lit.endsWith(u'&')) ? Variant(static_cast<int16_t>(*d))
                                                                                 : Variant(static_cast<int32_t>(*d));
      push(Tok::Number, start, i - start, std::move(v));
      continue;
    }
    if (c == u'.') {
      ++i;
      push(prevIsOperand ? Tok::Dot : Tok::WithDot, start, 1);
      continue;
    }
    if (c == u':') {
      ++i;
      push(Tok::Colon, start, 1);
      continue;
    }
    if (c == u'<' || c == u'>') {
      ++i;
      if (i < n && (ch[i] == u'=' || (c == u'<' && ch[i] == u'>'))) ++i;
      push(Tok::Op, start, i - start);
      continue;
    }
    static const QString singles = QStringLiteral("+-*/\\^&=(),");
    // "&" gets here only when it did not begin a hex or octal literal, so that test has to come
    // first.
    if (singles.contains(QChar(c))) {
      ++i;
      push(Tok::Op, start, 1);
      continue;
    }
    Fail(text, 1032, QStringLiteral("Invalid character"), line, col(start), start);
  }
  sink(Tok::End, n, 0, line, col(n), Variant());
}

}  // namespace

std::vector<Token> Tokenize(const QString& text) {
  std::vector<Token> out;
  // Each distinct name is made once and shared by its tokens: a long macro repeats a few names
  // millions of times.
  QHash<QStringView, std::pair<QString, QString>> names;
  ScanTokens<true>(text, [&](Tok kind, int start, int len, int line, int col, Variant&& value) {
    Token tok;
    tok.kind = kind;
    if (kind == Tok::Ident) {
      const QStringView written = QStringView(text).mid(start, len);
      // The map is keyed by views into text, as written: `Foo` and `foo` get an entry each, though
      // their tokens carry the same key.
      auto it = names.find(written);
      if (it == names.end()) {
        // `[My Var]` gives the text My Var and the key my var, while the token's offset and length
        // still cover the brackets.
        QString name = text[start] == QLatin1Char('[') ? text.mid(start + 1, len - 2) : text.mid(start, len);
        QString key = name.toLower();
        it = names.insert(written, {std::move(name), std::move(key)});
      }
      tok.text = it->first;
      tok.key = it->second;
    } else if (kind == Tok::Op || kind == Tok::Dot || kind == Tok::WithDot || kind == Tok::Colon) {
      tok.text = text.mid(start, len);
      tok.key = tok.text;
    } else if (kind != Tok::Newline && kind != Tok::End) {
      tok.text = text.mid(start, len);
    }
    tok.value = std::move(value);
    tok.line = line;
    tok.col = col;
    tok.offset = start;
    tok.length = len;
    out.push_back(std::move(tok));
  });
  return out;
}

QString RewriteObjectPrefix(const QString& text, const QString& from, const QString& to) {
  return RewriteObjectPrefixes(text, QStringList{from}, to);
}

QString RewriteObjectPrefixes(const QString& text, const QStringList& from, const QString& to) {
  bool mentioned = false;
  // A plain search comes first, so a text in which no name stands directly before a dot is
  // returned without a scan. Letter case has to match, here and below.
  for (const QString& f : from) mentioned = mentioned || text.contains(f + QLatin1Char('.'));
  if (!mentioned) return text;
  // One pass that keeps the last two tokens; no token is made (a macro may be megabytes long).
  struct Seen {
    Tok kind = Tok::End;
    int start = 0;
    int length = 0;
  };
  Seen before, last;
  std::vector<std::pair<int, int>> prefixes;  // (start, length) of each name to replace
  try {
    ScanTokens<false>(text, [&](Tok kind, int start, int len, int, int, Variant&&) {
      // The dot must touch the name, and the name must not follow a dot itself: looking for `Old`,
      // this finds `Old.x` but not `a.Old.x` or `.Old.x`. Strings and comments produce no Ident
      // token, so mentions inside them stay as they are.
      if (kind == Tok::Dot && last.kind == Tok::Ident && start == last.start + last.length &&
          before.kind != Tok::Dot && before.kind != Tok::WithDot) {
        const QStringView name = QStringView(text).mid(last.start, last.length);
        for (const QString& f : from)
          if (name == f) prefixes.emplace_back(last.start, last.length);
      }
      before = last;
      last = Seen{kind, start, len};
    });
  } catch (const ScriptError&) {
    // A text that does not tokenize comes back unchanged, even when names were found before the
    // error.
    return text;
  }
  if (prefixes.empty()) return text;
  QString out;
  out.reserve(text.size() + static_cast<qsizetype>(prefixes.size()) * to.size());
  int done = 0;
  for (const auto& [start, length] : prefixes) {
    // Replacing `Old` with `New` in `Old.a + Old.b` works from the spans (0, 3) and (8, 3):
    // nothing is copied before the first name, ".a + " before the second, and ".b" after the loop.
    out += QStringView(text).mid(done, start - done);
    out += to;
    done = start + length;
  }
  out += QStringView(text).mid(done);
  return out;
}

}  // namespace tl::vbs
