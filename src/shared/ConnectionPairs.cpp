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

}  // namespace tl
