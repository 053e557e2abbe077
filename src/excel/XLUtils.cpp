/*
 * Builds cell and range addresses as text from row and column numbers, and turns Variants into
 * plain numbers for the sheet writers. The A1 builders share ExcelColumnLetter, which gives empty
 * text for a column outside 1 to kXLMaxColumns, so such an address comes out as the bare row
 * number. ExcelVersion is filled in by clsExcel::Start and ExcelMaxRows derives the row limit from
 * it, so the limit follows the connected application only after a start.
 */
#include "excel/XLUtils.h"

#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"

namespace tl {

QString ExcelVersion;

namespace {
QString Num(const Variant& v) { return QString::number(v.ToLongLong()); }
}  // namespace

QString ExcelColumnLetter(const Variant& Col) {
  long long n = Col.ToLongLong();
  if (n < 1 || n > kXLMaxColumns) return QString();
  QString s;
  // Letters have no zero digit, so 1 is taken off before both the remainder and the division. 28
  // gives remainder 1 (B) and leaves 1, which puts A in front: AB.
  while (n > 0) {
    const long long rem = (n - 1) % 26;
    s.prepend(QChar(static_cast<char16_t>('A' + rem)));
    n = (n - 1) / 26;
  }
  return s;
}

QString ExcelCellA1(const Variant& row, const Variant& col) { return ExcelColumnLetter(col) + Num(row); }

QString ExcelRangeA1(const Variant& r1, const Variant& c1, const Variant& r2, const Variant& c2) {
  return ExcelCellA1(r1, c1) + QLatin1Char(':') + ExcelCellA1(r2, c2);
}

QString ExcelColumnRangeA1(const Variant& col, const Variant& r1, const Variant& r2) {
  if (r1.ToLongLong() == r2.ToLongLong()) return ExcelCellA1(r1, col);
  return ExcelCellA1(r1, col) + QLatin1Char(':') + ExcelCellA1(r2, col);
}

QString ExcelColumnRangeRC(const Variant& col, const Variant& r1, const Variant& r2) {
  return QStringLiteral("R") + Num(r1) + QStringLiteral("C") + Num(col) + QStringLiteral(":R") + Num(r2) +
         QStringLiteral("C") + Num(col);
}

Variant ExcelToDouble(const Variant& v) {
  if (v.IsDate()) return v.OleValue();
  if (v.IsEmpty() || v.IsNull() || v.IsError() || v.IsArray() || v.IsObject()) return Variant();
  if (v.IsString()) {
    // The plain number reading comes first, so text that reads both as a number and as a date
    // stays the number.
    if (auto d = v.TryDouble()) return *d;
    if (auto o = v.TryOleDate()) return *o;
    return Variant();
  }
  if (auto d = v.TryDouble()) return *d;
  return Variant();
}

bool IsValidIdentifier(const QString& text) {
  if (text.contains(QLatin1Char(' ')) || text.isEmpty()) return false;
  const QString u = text.toUpper();
  if (u[0] < QLatin1Char('A') || u[0] > QLatin1Char('Z')) return false;
  for (int i = 1; i < u.size(); ++i) {
    const QChar ch = u[i];
    const bool ok = (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ||
                    ch == QLatin1Char('_');
    if (!ok) return false;
  }
  return true;
}

void ExcelBottomBorder(const std::shared_ptr<XLWorksheet>& sheet, const QString& rng) {
  XLRect r;
  if (!sheet || !ParseA1Range(rng, r)) return;
  XLStyle s;
  s.bottomBorderWeight = -4138;
  // The bottom edge of the range: its last row.
  sheet->ApplyStyle({r.r2, r.c1, r.r2, r.c2}, s);
}

long ExcelMaxRows() {
  return LeadingNumber(ExcelVersion) < 12 ? 65536L : 1048576L;
}

void StartExcelVisible() {
  auto& ex = ExcelObject();
  if (!ex) ex = std::make_shared<clsExcel>();
  // No new workbook is asked for; Start adds one only when none is active. With an application
  // already held, Start leaves its visibility alone, hence the explicit setting below.
  if (!ex->Start(true, false)) {
    ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")), vbCritical);
    return;
  }
  ex->xlApp->visible = true;
  ex->ScreenUpdating(true);
  ActivateExcelWindow();
}

void ActivateExcelWindow() {
  if (auto app = XLApplication::Running()) app->ShowWorkbooks();
}

QString XLDateFormatText() { return ShortDateFormat.isEmpty() ? QStringLiteral("yyyy/mm/dd") : ShortDateFormat; }

}  // namespace tl
