#include "automation/vbscript/Lexer.h"

#include <QRegularExpression>

#include <cmath>

namespace tl::vbs {

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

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
  if (!ampm.isEmpty()) {
    if (h < 1 || h > 12) return std::nullopt;
    if (ampm == QLatin1String("AM") && h == 12) h = 0;
    if (ampm == QLatin1String("PM") && h != 12) h += 12;
  }
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  return (h * 3600.0 + mi * 60.0 + se) / 86400.0;
}

}  // namespace

std::vector<Token> Tokenize(const QString& text) {
  std::vector<Token> out;
  const int n = static_cast<int>(text.size());
  int i = 0, line = 1, lineStart = 0;
  auto col = [&](int pos) { return pos - lineStart + 1; };
  auto push = [&](Tok kind, int start, int len, QString t, QString key, Variant value = Variant()) {
    Token tok;
    tok.kind = kind;
    tok.text = std::move(t);
    tok.key = std::move(key);
    tok.value = std::move(value);
    tok.line = line;
    tok.col = col(start);
    tok.offset = start;
    tok.length = len;
    out.push_back(std::move(tok));
  };
  auto newline = [&](int start, int len) {
    push(Tok::Newline, start, len, QString(), QString());
    i = start + len;
    ++line;
    lineStart = i;
  };
  bool spaceBefore = true;
  while (i < n) {
    const QChar c = text[i];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0)) {
      ++i;
      spaceBefore = true;
      continue;
    }
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      const int len = (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ? 2 : 1;
      newline(i, len);
      spaceBefore = true;
      continue;
    }
    const int start = i;
    // Line continuation: "_" after a blank, then only blanks to the end of the line.
    if (c == QLatin1Char('_') && spaceBefore) {
      int j = i + 1;
      while (j < n && (text[j] == QLatin1Char(' ') || text[j] == QLatin1Char('\t'))) ++j;
      if (j >= n || text[j] == QLatin1Char('\r') || text[j] == QLatin1Char('\n')) {
        if (j < n) j += (text[j] == QLatin1Char('\r') && j + 1 < n && text[j + 1] == QLatin1Char('\n')) ? 2 : 1;
        i = j;
        ++line;
        lineStart = i;
        spaceBefore = true;
        continue;
      }
    }
    if (c == QLatin1Char('\'')) {
      while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) ++i;
      continue;
    }
    const bool prevIsOperand = !out.empty() && !spaceBefore &&
                               (out.back().kind == Tok::Ident ||
                                (out.back().kind == Tok::Op && out.back().key == QLatin1String(")")));
    spaceBefore = false;
    if (IsIdentStart(c) && c != QLatin1Char('_')) {
      while (i < n && IsIdentPart(text[i])) ++i;
      QString word = text.mid(start, i - start);
      if (word.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0 &&
          (i >= n || text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\r') ||
           text[i] == QLatin1Char('\n'))) {
        while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) ++i;
        continue;
      }
      QString key = word.toLower();
      push(Tok::Ident, start, i - start, std::move(word), std::move(key));
      continue;
    }
    if (c == QLatin1Char('[')) {
      int j = i + 1;
      while (j < n && text[j] != QLatin1Char(']') && text[j] != QLatin1Char('\n')) ++j;
      if (j >= n || text[j] != QLatin1Char(']')) Fail(text, 1010, QStringLiteral("Expected identifier"), line, col(start), start);
      QString word = text.mid(i + 1, j - i - 1);
      i = j + 1;
      QString key = word.toLower();
      push(Tok::Ident, start, i - start, std::move(word), std::move(key));
      continue;
    }
    if (c == QLatin1Char('"')) {
      QString s;
      ++i;
      for (;;) {
        if (i >= n || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r'))
          Fail(text, 1033, QStringLiteral("Unterminated string constant"), line, col(start), start);
        if (text[i] == QLatin1Char('"')) {
          if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            s += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += text[i++];
      }
      push(Tok::String, start, i - start, text.mid(start, i - start), QString(), Variant(std::move(s)));
      continue;
    }
    if (c == QLatin1Char('#')) {
      int j = i + 1;
      while (j < n && text[j] != QLatin1Char('#') && text[j] != QLatin1Char('\n')) ++j;
      if (j >= n || text[j] != QLatin1Char('#')) Fail(text, 1002, QStringLiteral("Syntax error"), line, col(start), start);
      const auto d = ParseDateLiteral(text.mid(i + 1, j - i - 1));
      if (!d) Fail(text, 1002, QStringLiteral("Syntax error"), line, col(start), start);
      i = j + 1;
      push(Tok::Date, start, i - start, text.mid(start, i - start), QString(), Variant::Date(*d));
      continue;
    }
    const bool digitAfterDot = c == QLatin1Char('.') && i + 1 < n && text[i + 1].isDigit();
    if (c.isDigit() || (digitAfterDot && !prevIsOperand)) {
      while (i < n && text[i].isDigit()) ++i;
      bool isFloat = false;
      if (i < n && text[i] == QLatin1Char('.') && i + 1 < n && text[i + 1].isDigit()) {
        isFloat = true;
        ++i;
        while (i < n && text[i].isDigit()) ++i;
      } else if (i < n && text[i] == QLatin1Char('.') && !(i + 1 < n && IsIdentStart(text[i + 1]))) {
        isFloat = true;
        ++i;
      }
      if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) ++j;
        if (j < n && text[j].isDigit()) {
          while (j < n && text[j].isDigit()) ++j;
          i = j;
          isFloat = true;
        }
      }
      const QString lit = text.mid(start, i - start);
      const double d = lit.toDouble();
      Variant v;
      if (!isFloat && d <= 32767.0) v = Variant(static_cast<int16_t>(d));
      else if (!isFloat && d <= 2147483647.0) v = Variant(static_cast<int32_t>(d));
      else v = Variant(d);
      push(Tok::Number, start, i - start, lit, QString(), std::move(v));
      continue;
    }
    if (c == QLatin1Char('&') && i + 1 < n &&
        (text[i + 1] == QLatin1Char('h') || text[i + 1] == QLatin1Char('H') || text[i + 1] == QLatin1Char('o') ||
         text[i + 1] == QLatin1Char('O')) &&
        i + 2 < n && text[i + 2].isLetterOrNumber()) {
      const bool hex = text[i + 1].toLower() == QLatin1Char('h');
      int j = i + 2;
      while (j < n && (hex ? text[j].isLetterOrNumber() : text[j].isDigit())) ++j;
      if (j < n && text[j] == QLatin1Char('&')) ++j;  // a trailing "&" asks for a 32-bit value
      const QString lit = text.mid(start, j - start);
      const auto d = ParseVbNumber(lit.endsWith(QLatin1Char('&')) ? lit.chopped(1) : lit);
      if (!d) Fail(text, 1002, QStringLiteral("Syntax error"), line, col(start), start);
      i = j;
      Variant v = (*d >= -32768 && *d <= 32767 && !lit.endsWith(QLatin1Char('&'))) ? Variant(static_cast<int16_t>(*d))
                                                                                 : Variant(static_cast<int32_t>(*d));
      push(Tok::Number, start, i - start, lit, QString(), std::move(v));
      continue;
    }
    if (c == QLatin1Char('.')) {
      ++i;
      push(prevIsOperand ? Tok::Dot : Tok::WithDot, start, 1, QStringLiteral("."), QStringLiteral("."));
      continue;
    }
    if (c == QLatin1Char(':')) {
      ++i;
      push(Tok::Colon, start, 1, QStringLiteral(":"), QStringLiteral(":"));
      continue;
    }
    if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
      QString op(c);
      ++i;
      if (i < n && (text[i] == QLatin1Char('=') || (c == QLatin1Char('<') && text[i] == QLatin1Char('>')))) op += text[i++];
      push(Tok::Op, start, i - start, op, op);
      continue;
    }
    static const QString singles = QStringLiteral("+-*/\\^&=(),");
    if (singles.contains(c)) {
      ++i;
      push(Tok::Op, start, 1, QString(c), QString(c));
      continue;
    }
    Fail(text, 1032, QStringLiteral("Invalid character"), line, col(start), start);
  }
  Token end;
  end.kind = Tok::End;
  end.line = line;
  end.col = col(n);
  end.offset = n;
  out.push_back(std::move(end));
  return out;
}

QString RewriteObjectPrefix(const QString& text, const QString& from, const QString& to) {
  std::vector<Token> toks;
  try {
    toks = Tokenize(text);
  } catch (const ScriptError&) {
    return text;
  }
  QString out;
  int last = 0;
  for (size_t k = 0; k + 1 < toks.size(); ++k) {
    const Token& t = toks[k];
    if (t.kind != Tok::Ident || t.text != from || t.length != from.size()) continue;
    const Token& next = toks[k + 1];
    if (next.kind != Tok::Dot || next.offset != t.offset + t.length) continue;
    if (k > 0 && (toks[k - 1].kind == Tok::Dot || toks[k - 1].kind == Tok::WithDot)) continue;  // a member, not a prefix
    out += QStringView(text).mid(last, t.offset - last);
    out += to;
    last = t.offset + t.length;
  }
  out += QStringView(text).mid(last);
  return out;
}

}  // namespace tl::vbs
