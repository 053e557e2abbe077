/*
 * Supplies alternating row colours, kept in state shared by all callers, and formats run times for
 * display.
 */
#include "testsets/TestSetUtility.h"

#include <QDateTime>
#include <QLocale>


namespace tl {

namespace {
QString g_colorA;
QString g_colorB;
QString g_current;
QString g_saved;
}  // namespace

void ResetRowColor() {
  g_colorA = QStringLiteral("#ffffff");
  g_colorB = QStringLiteral("#eeeeee");
  g_current = g_colorA;
}

// There is one saved colour, not a stack: a second save before the restore overwrites the first.
// After the restore the outer list goes on alternating where it stopped.
void SaveRowColor() { g_saved = g_current; }
void RestoreRowColor() { g_current = g_saved; }

QString NextRowColor() {
  g_current = g_current == g_colorA ? g_colorB : g_colorA;
  return g_current;
}

QString FormatRunDate(const Variant& d) {
  if (d.IsNull() || d.IsEmpty() || (d.IsString() && d.ToString() == QLatin1String("n/a"))) return QStringLiteral("n/a");
  const QDateTime dt = d.ToDateTime();
  // A value that is no date is shown as its own text.
  if (!dt.isValid()) return d.ToString();
  const QLocale loc;
  // Hours 0 and 12 both show as 12, and 15 shows as 03.
  const int hour12 = dt.time().hour() % 12 == 0 ? 12 : dt.time().hour() % 12;
  const QString ampm = dt.time().hour() < 12 ? loc.amText() : loc.pmText();
  return loc.monthName(dt.date().month(), QLocale::ShortFormat) + QLatin1Char(' ') +
         QStringLiteral("%1").arg(dt.date().day(), 2, 10, QLatin1Char('0')) + QStringLiteral(", ") +
         QStringLiteral("%1:%2 ").arg(hour12, 2, 10, QLatin1Char('0')).arg(dt.time().minute(), 2, 10, QLatin1Char('0')) +
         ampm;
}

}  // namespace tl
