/*
 * Turns key values into SQL text by trying date, then boolean or number, then quoted text, so a
 * value no earlier branch takes still gets a literal.
 */
#include "analysis/reshape/SplitSupport.h"

#include "shared/ScriptText.h"
#include "shared/TextChecks.h"

#include <QLocale>

#include <cmath>

namespace tl {

QString SqlValueLiteral(const Variant& v, const QString& columnClass) {
  if (v.IsNull() || v.IsEmpty()) return QStringLiteral("Null");
  if (columnClass == QLatin1String("D") && v.IsDateLike()) {
    // A fractional day value such as 45000.5 is written with its time, 45000 as a date alone; an
    // empty result falls through to the branches below.
    const double ole = v.OleValue();
    const QString text = ole != std::floor(ole) ? FormatIsoDateTime(v) : FormatIsoDate(v).ToString();
    if (!text.isEmpty()) return QLatin1Char('#') + text + QLatin1Char('#');
  }
  if (columnClass != QLatin1String("C") && !v.IsString()) {
    if (v.IsBool()) return v.ToBool() ? QStringLiteral("-1") : QStringLiteral("0");
    if (v.IsNumber()) {
      const double d = v.ToDouble();
      // The bound keeps the cast exact: 3.0 gives 3, while 2.5 and 1e15 take the shortest form.
      if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<long long>(d));
      // The shortest text that reads back as the same double.
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
  }
  // Numbers of class C also end here, quoted; O'Neil becomes 'O''Neil'.
  QString text = v.ToString();
  text.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString SqlEqualsOrIsNull(const QString& expression, const Variant& v, const QString& columnClass) {
  if (v.IsNull() || v.IsEmpty()) return expression + QStringLiteral(" Is Null");
  return expression + QStringLiteral(" = ") + SqlValueLiteral(v, columnClass);
}


}  // namespace tl
