#include "shared/ConnectionPairs.h"

#include <QStringList>

#include <algorithm>

#include "shared/ConnectionReference.h"

namespace tl {

namespace {

bool IsLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

bool EndsAValue(QChar c) { return c == QLatin1Char(';') || IsLineBreak(c); }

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
  for (const ConnectionPair& p : ReadConnectionPairs(connectionString)) {
    const bool replaced = p.key == QLatin1String("PWD") || p.key == QLatin1String("PASSWORD") || (IsUserKey(p.key) && !user.isEmpty());
    if (replaced) continue;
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
  // A password's value as written, and how far it reaches: a quoted value up to the ";" or line
  // break after its closer, where the reader goes on.
  struct Hidden {
    ConnectionValueRead value;
    qsizetype reach = 0;
  };
  std::vector<Hidden> hidden;
  auto hide = [&hidden, &text](const ConnectionValueRead& v) {
    // An empty password stays as written: there is nothing to hide.
    if (v.value.isEmpty()) return;
    qsizetype reach = v.to;
    if (!v.opener.isNull()) {
      reach = v.next;
      while (reach > v.to && text[reach - 1].isSpace()) --reach;
    }
    hidden.push_back({v, reach});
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
  for (const ConnectionPair& p : ReadConnectionPairs(text))
    if (IsPasswordKey(p.key)) hide(p.value);
  // A value found both ways starts at the same place: once is enough.
  std::sort(hidden.begin(), hidden.end(), [](const Hidden& a, const Hidden& b) { return a.value.from < b.value.from; });
  hidden.erase(std::unique(hidden.begin(), hidden.end(), [](const Hidden& a, const Hidden& b) { return a.value.from == b.value.from; }),
               hidden.end());

  std::vector<MaskedRange> ranges;
  for (size_t i = 0; i < hidden.size();) {
    // Values that overlap are hidden as one, in the form of the first.
    const ConnectionValueRead& first = hidden[i].value;
    qsizetype reach = hidden[i].reach;
    size_t j = i + 1;
    while (j < hidden.size() && hidden[j].value.from < reach) reach = std::max(reach, hidden[j++].reach);
    MaskedRange r;
    r.from = first.from;
    // A lone value keeps what follows its closer ("password='***' WHERE ...").
    r.to = j == i + 1 ? first.to : reach;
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

}  // namespace tl
