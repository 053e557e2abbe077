#include "shared/ConnectionPairs.h"

#include <QStringList>

#include <algorithm>

#include "shared/ConnectionReference.h"

namespace tl {

namespace {

bool IsLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

bool EndsAValue(QChar c) { return c == QLatin1Char(';') || IsLineBreak(c); }

// Where a word that holds no "=" before eq ends (its ";", or a line break that more text follows
// before eq); -1 when text[from, eq) is a key. Blanks and line breaks may stand before "=".
qsizetype WordWithoutEquals(const QString& s, qsizetype from, qsizetype eq) {
  for (qsizetype i = from; i < eq; ++i) {
    if (s[i] == QLatin1Char(';')) return i;
    if (!IsLineBreak(s[i])) continue;
    qsizetype j = i;
    while (j < eq && s[j].isSpace()) ++j;
    if (j < eq) return i;
  }
  return -1;
}

// A key as a person writes one: a word of letters, digits, blanks and underscores that starts
// with a letter.
bool IsConnectionKeyword(QStringView key) {
  key = key.trimmed();
  if (key.isEmpty() || !key.front().isLetter()) return false;
  return std::all_of(key.begin(), key.end(),
                     [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('_'); });
}

// Where the pieces that follow a password's value as part of it end: a piece after a ";" up to
// the next ";" or line break whose key is no keyword ("26= kO" after "PWD=Zo{mer}"), or that
// holds no "=" at all, belongs to the password a person typed without braces; the first piece
// that is a keyword's pair ends it, and so does a line break. Returns -1 when no piece is taken
// (at: where the value's reading stopped); a piece of blanks alone is taken only with one after it.
qsizetype PasswordPiecesEnd(const QString& s, qsizetype at) {
  const qsizetype n = s.size();
  qsizetype end = -1;
  qsizetype i = at;
  while (i < n && s[i] == QLatin1Char(';')) {
    const qsizetype from = i + 1;
    qsizetype to = from;
    while (to < n && !EndsAValue(s[to])) ++to;
    const QStringView piece = QStringView(s).mid(from, to - from);
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    if (eq >= 0 && IsConnectionKeyword(piece.left(eq))) break;
    if (!piece.trimmed().isEmpty()) {
      end = to;
      while (end > from && s[end - 1].isSpace()) --end;
    }
    i = to;
  }
  return end;
}

}  // namespace

ConnectionValueRead ReadConnectionValue(const QString& s, qsizetype i) {
  ConnectionValueRead r;
  const qsizetype n = s.size();
  i = std::clamp<qsizetype>(i, 0, n);
  while (i < n && s[i].isSpace()) ++i;
  r.from = i;
  if (i < n && (s[i] == QLatin1Char('{') || s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
    r.opener = s[i];
    const QChar close = s[i] == QLatin1Char('{') ? QLatin1Char('}') : s[i];
    ++i;
    while (i < n) {
      if (s[i] == close) {
        // A doubled closing character stands for itself.
        if (i + 1 < n && s[i + 1] == close) {
          r.value += close;
          i += 2;
          continue;
        }
        ++i;
        r.closed = true;
        break;
      }
      r.value += s[i++];
    }
    r.to = i;
    while (i < n && !EndsAValue(s[i])) ++i;
    r.next = i;
    return r;
  }
  qsizetype end = i;
  while (end < n && !EndsAValue(s[end])) ++end;
  r.next = end;
  while (end > i && s[end - 1].isSpace()) --end;
  r.to = end;
  r.value = s.mid(i, end - i);
  return r;
}

std::vector<ConnectionPair> ReadConnectionPairs(const QString& s) {
  std::vector<ConnectionPair> out;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    while (i < n && (s[i] == QLatin1Char(';') || s[i].isSpace())) ++i;
    if (i >= n) break;
    const qsizetype eq = s.indexOf(QLatin1Char('='), i);
    if (eq < 0) break;
    // A word without "=" ends at its ";" (or at a line break with more text after it), so that
    // it never swallows the next key ("Trusted;UID=bob" reads UID).
    const qsizetype wordEnd = WordWithoutEquals(s, i, eq);
    if (wordEnd >= 0) {
      i = wordEnd;
      continue;
    }
    ConnectionPair p;
    p.keyFrom = i;
    p.equals = eq;
    p.key = s.mid(i, eq - i).trimmed().toUpper();
    p.value = ReadConnectionValue(s, eq + 1);
    i = p.value.next;
    out.push_back(std::move(p));
  }
  return out;
}

QString ConnectionValue(const QString& connectionString, const QString& key) {
  const QString k = key.trimmed().toUpper();
  for (const ConnectionPair& p : ReadConnectionPairs(connectionString))
    if (p.key == k) return p.value.value;
  return QString();
}

bool IsPasswordKey(const QString& key) {
  return key.endsWith(QLatin1String("PWD")) || key.endsWith(QLatin1String("PASSWORD"));
}

bool IsUserKey(const QString& key) {
  return key == QLatin1String("UID") || key == QLatin1String("USER ID") || key == QLatin1String("USER") ||
         key == QLatin1String("USERNAME");
}

QString ConnectionUser(const QString& connectionString) {
  const std::vector<ConnectionPair> pairs = ReadConnectionPairs(connectionString);
  // In the order the ODBC provider looks for them.
  for (const char* name : {"USER ID", "UID", "USER", "USERNAME"})
    for (const ConnectionPair& p : pairs)
      if (p.key == QLatin1String(name) && !p.value.value.isEmpty()) return p.value.value;
  return QString();
}

QString BracedConnectionValue(const QString& value) {
  const bool plain =
      std::none_of(value.begin(), value.end(),
                   [](QChar c) { return EndsAValue(c) || c == QLatin1Char('=') || c == QLatin1Char('{') || c == QLatin1Char('}'); }) &&
      !value.startsWith(QLatin1Char('"')) && !value.startsWith(QLatin1Char('\'')) && value.trimmed().size() == value.size();
  if (plain) return value;
  QString doubled = value;
  doubled.replace(QLatin1Char('}'), QStringLiteral("}}"));
  return QLatin1Char('{') + doubled + QLatin1Char('}');
}

QString WithConnectionLogin(const QString& connectionString, const QString& user, const QString& password) {
  // The pairs kept as written, one ";" between them; text that reads as no pair (a name without
  // "=") goes, so that nothing before the new pairs can swallow their names.
  QStringList parts;
  const std::vector<MaskedRange> hidden = PasswordRanges(connectionString);
  for (const ConnectionPair& p : ReadConnectionPairs(connectionString)) {
    const bool replaced = p.key == QLatin1String("PWD") || p.key == QLatin1String("PASSWORD") || (IsUserKey(p.key) && !user.isEmpty());
    // The pieces of the password the string carried go with it.
    if (replaced || PartOfAPassword(p, hidden)) continue;
    if (!p.value.opener.isNull() && !p.value.closed)  // a quote left open would take in what follows
      parts << connectionString.mid(p.keyFrom, p.equals - p.keyFrom) + QLatin1Char('=') + BracedConnectionValue(p.value.value);
    else
      parts << connectionString.mid(p.keyFrom, p.value.next - p.keyFrom);
  }
  if (!user.isEmpty()) parts << QStringLiteral("UID=") + BracedConnectionValue(user);
  if (!password.isEmpty()) parts << QStringLiteral("PWD=") + BracedConnectionValue(password);
  return parts.join(QLatin1Char(';'));
}

QString WithAnsweredLogin(const QString& reference, const QString& user, const QString& password) {
  if (!svIsConnectionString(reference, true) || reference.trimmed().endsWith(QLatin1String(".udl"), Qt::CaseInsensitive))
    return reference;
  return WithConnectionLogin(reference, user, password);
}

std::vector<MaskedRange> PasswordRanges(const QString& text) {
  static const QString kMask = QStringLiteral("***");
  const std::vector<ConnectionPair> pairs = ReadConnectionPairs(text);
  // A password's value as written, and how far it reaches: a quoted value up to the ";" or line
  // break after its closer, where the reader goes on; a value without quotes over the pieces a
  // person typed as part of it (PasswordPiecesEnd); a password inside a value whose quote or
  // brace is never closed to that value's end, the end of the text. whole: the range reaches
  // that far even when the value stands alone.
  struct Hidden {
    ConnectionValueRead value;
    qsizetype reach = 0;
    bool whole = false;
    qsizetype outerOpener = -1;  // inside another pair's closed quotes: where they open and close
    qsizetype outerCloser = -1;
  };
  std::vector<Hidden> hidden;
  auto hide = [&hidden, &text, &pairs](const ConnectionValueRead& v) {
    // An empty password stays as written: there is nothing to hide.
    if (v.value.isEmpty()) return;
    Hidden h{v, v.to, false};
    if (!v.opener.isNull()) {
      h.reach = v.next;
      while (h.reach > v.to && text[h.reach - 1].isSpace()) --h.reach;
    } else {
      h.reach = std::max(v.to, PasswordPiecesEnd(text, v.next));  // -1: the value alone
      h.whole = true;
    }
    for (const ConnectionPair& p : pairs) {
      const ConnectionValueRead& outer = p.value;
      if (outer.opener.isNull() || outer.from >= v.from || v.from >= outer.to) continue;
      if (!outer.closed) {
        h.reach = std::max(h.reach, outer.to);
        h.whole = true;
      } else {
        h.outerOpener = outer.from;
        h.outerCloser = outer.to - 1;
      }
    }
    hidden.push_back(h);
  };
  // Every "=" after a name ending in "PWD" or "PASSWORD" (upper-cased as the reader compares keys,
  // blanks and line breaks allowed before "=") starts a password wherever it stands, so that free
  // text (a log line, a message that quotes a string) has its own found too; and every password
  // of the reader's pairs, which may start where such a value runs on.
  for (qsizetype eq = text.indexOf(QLatin1Char('=')); eq >= 0; eq = text.indexOf(QLatin1Char('='), eq + 1)) {
    qsizetype end = eq;
    while (end > 0 && text[end - 1].isSpace()) --end;
    // Eight characters at most make "PASSWORD" upper-cased; a few more for safety.
    const qsizetype from = std::max<qsizetype>(0, end - 12);
    if (IsPasswordKey(text.mid(from, end - from).toUpper())) hide(ReadConnectionValue(text, eq + 1));
  }
  for (const ConnectionPair& p : pairs)
    if (IsPasswordKey(p.key)) hide(p.value);
  // A value found both ways starts at the same place: once is enough.
  std::sort(hidden.begin(), hidden.end(), [](const Hidden& a, const Hidden& b) { return a.value.from < b.value.from; });
  hidden.erase(std::unique(hidden.begin(), hidden.end(), [](const Hidden& a, const Hidden& b) { return a.value.from == b.value.from; }),
               hidden.end());
  // A password inside another pair's closed quotes ends at their closer, which stays
  // ("Extended Properties=\"DSN=x;PWD=***\""): unless another password hides their opener, so
  // that the closer would stand alone.
  for (Hidden& h : hidden) {
    if (h.outerCloser < 0) continue;
    const bool openerHidden = std::any_of(hidden.begin(), hidden.end(), [&h](const Hidden& k) {
      return &k != &h && k.value.from <= h.outerOpener && h.outerOpener < std::max(k.value.to, k.reach);
    });
    if (openerHidden) continue;
    h.reach = std::min(h.reach, h.outerCloser);
    // A quote of its own that the closer ends too is not closed for the mask's form.
    if (h.value.to > h.outerCloser) h.value.closed = false;
    h.value.to = std::min(h.value.to, h.outerCloser);
  }
  hidden.erase(std::remove_if(hidden.begin(), hidden.end(), [](const Hidden& h) { return h.value.to <= h.value.from; }), hidden.end());

  std::vector<MaskedRange> ranges;
  for (size_t i = 0; i < hidden.size();) {
    // Values that overlap are hidden as one, in the form of the first.
    const ConnectionValueRead& first = hidden[i].value;
    qsizetype reach = hidden[i].reach;
    size_t j = i + 1;
    for (;;) {
      while (j < hidden.size() && hidden[j].value.from < reach) reach = std::max(reach, hidden[j++].reach);
      // Shown as a value without quotes, the mask reads on over the pieces after the ";" that
      // follows it: they go with it too.
      if (!first.opener.isNull()) break;
      qsizetype k = reach;
      while (k < text.size() && text[k].isSpace() && !IsLineBreak(text[k])) ++k;
      if (k >= text.size() || text[k] != QLatin1Char(';')) break;
      const qsizetype more = PasswordPiecesEnd(text, k);
      if (more <= reach) break;
      reach = more;
    }
    MaskedRange r;
    r.from = first.from;
    // A lone quoted value keeps what follows its closer ("password='***' WHERE ...").
    r.to = j == i + 1 && !hidden[i].whole ? first.to : reach;
    if (first.opener.isNull()) {
      r.mask = kMask;
    } else {
      // A quoted value keeps its quotes, so that the masked text reads back as the mask alone.
      r.mask = first.opener + kMask;
      if (first.closed) r.mask += first.opener == QLatin1Char('{') ? QLatin1Char('}') : first.opener;
    }
    ranges.push_back(r);
    i = j;
  }
  return ranges;
}

bool PartOfAPassword(const ConnectionPair& pair, const std::vector<MaskedRange>& ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&pair](const MaskedRange& r) { return r.from <= pair.keyFrom && pair.keyFrom < r.to; });
}

}  // namespace tl
