#include "shared/ScriptText.h"

#include "shared/Variant.h"

#include <QRegularExpression>

namespace tl {

QString ScriptStringLiteral(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  bool inString = false;
  auto open = [&] {
    if (inString) return;
    if (!out.isEmpty()) out += QStringLiteral(" & ");
    out += QLatin1Char('"');
    inString = true;
  };
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 32 || u == 127) {
      if (inString) {
        out += QLatin1Char('"');
        inString = false;
      }
      if (!out.isEmpty()) out += QStringLiteral(" & ");
      out += QStringLiteral("Chr(%1)").arg(int(u));
      continue;
    }
    open();
    if (c == QLatin1Char('"')) out += QLatin1Char('"');
    out += c;
  }
  if (inString) out += QLatin1Char('"');
  if (out.isEmpty()) out = QStringLiteral("\"\"");
  return out;
}

QString ScriptLiteral(const QString& text) {
  // Digits with an optional minus sign and fraction; the round trip below rejects the forms a
  // script would read as a different text (leading zeros, trailing zeros of a fraction, "-0").
  static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
  if (text.size() <= 15 && number.match(text).hasMatch()) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && Variant(value).ToString() == text) return text;
  }
  return ScriptStringLiteral(text);
}

}  // namespace tl
