#include "shared/ScriptText.h"

#include "shared/MachineNumbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace tl {

namespace {

// Pieces joined by " & " into one expression. A long chain goes in parenthesised groups of at
// most kGroup pieces, groups of groups and so on: the interpreter refuses an expression deeper
// than 1000 operators, and a text of a thousand line breaks is a thousand pieces.
constexpr size_t kGroup = 64;

QString JoinPieces(std::vector<QString> pieces) {
  while (pieces.size() > kGroup) {
    std::vector<QString> groups;
    groups.reserve(pieces.size() / kGroup + 1);
    for (size_t i = 0; i < pieces.size(); i += kGroup) {
      const size_t end = std::min(pieces.size(), i + kGroup);
      QString g;
      if (end - i > 1) g += QLatin1Char('(');
      for (size_t k = i; k < end; ++k) {
        if (k > i) g += QStringLiteral(" & ");
        g += pieces[k];
      }
      if (end - i > 1) g += QLatin1Char(')');
      groups.push_back(std::move(g));
    }
    pieces = std::move(groups);
  }
  QString out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out += QStringLiteral(" & ");
    out += pieces[k];
  }
  return out;
}

}  // namespace

QString ScriptStringLiteral(const QString& text) {
  std::vector<QString> pieces;
  QString quoted;  // the string literal being built, without its closing quote
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 32 || u == 127) {
      if (!quoted.isEmpty()) pieces.push_back(std::exchange(quoted, QString()) + QLatin1Char('"'));
      pieces.push_back(QStringLiteral("Chr(%1)").arg(int(u)));
      continue;
    }
    if (quoted.isEmpty()) quoted = QStringLiteral("\"");
    if (c == QLatin1Char('"')) quoted += QLatin1Char('"');
    quoted += c;
  }
  if (!quoted.isEmpty()) pieces.push_back(quoted + QLatin1Char('"'));
  if (pieces.empty()) return QStringLiteral("\"\"");
  return JoinPieces(std::move(pieces));
}

QString ScriptLiteral(const QString& text) {
  // Digits with an optional minus sign and fraction; the round trip below rejects the forms a
  // script would read as a different text (leading zeros, trailing zeros of a fraction, "-0").
  static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
  if (text.size() <= 15 && number.match(text).hasMatch()) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The script reads a bare number with a point in every session.
    if (ok && MachineSignificant(value, 15) == text) return text;
  }
  return ScriptStringLiteral(text);
}

}  // namespace tl
