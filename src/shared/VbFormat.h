#pragma once
// VB's Format over tl::Variant, used for the texts the program shows (counts, timings, dates) and
// by the SQL function Format, plus the calendar helpers that Format and the SQL date functions share.
//
// Locale: the program formats with one fixed locale so that stored texts and exports read the same
// on every machine: English month and day names, "." as decimal point, "," as thousands separator,
// "$" as currency symbol, "/" and ":" as date and time separators, 24-hour "Long Time" and the
// program's ISO-style dates ("Short Date" is yyyy-mm-dd, "General Date" is what CStr gives a date).
//
// What the pattern decides: a section holding a date/time token (d m y h n s w q c ttttt AM/PM ...)
// formats the value as a date (numbers count as OLE dates); any other section formats it as a number
// (dates count as their OLE number). Texts that read as numbers format as numbers, texts that read as
// dates as dates; any other text comes back unchanged.
//
// Numbers are rounded to the pattern's decimals half away from zero on their 15-significant-digit
// decimal form, so 2.675 with "0.00" gives "2.68" although the double is a hair below 2.675.

#include "shared/Variant.h"

#include <QString>

#include <optional>

namespace tl {

// VB's Format. An empty formatText gives the value's CStr text. Null gives the fourth section's
// text when the pattern has one, else the empty text. firstDayOfWeek (1 = Sunday ... 7 = Saturday,
// 0 = the locale's, Sunday) and firstWeekOfYear (1 = the week of 1 January, 2 = the first week of
// at least four days, 3 = the first full week, 0 = the locale's, 1) serve the w and ww tokens.
// Out-of-range values for them count as the defaults. Never throws.
QString Format(const Variant& value, const QString& formatText = QString(), int firstDayOfWeek = 1,
               int firstWeekOfYear = 1);

// True when the pattern has the fourth section that Null values take. The SQL Format keeps a Null
// a Null otherwise (as the database engine does), while program code wants the empty text.
bool FormatHasNullSection(const QString& formatText);

// ---------------------------------------------------------------------------------------------
// Calendar helpers. Valid OLE dates run from 100-01-01 (-657434) to 9999-12-31 23:59:59.

struct VbDateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  int dayOfYear = 364;
  int weekday = 7;  // 1 = Sunday ... 7 = Saturday
};

// Calendar parts of an OLE date, the time rounded to the whole second (so 23:59:59.6 is already
// the next day, as VB reads it). nullopt outside the valid range or for NaN.
std::optional<VbDateParts> SplitOleDate(double ole);

// OLE dates before 1899-12-30 count their time forward from midnight while the number runs
// backward (-1.25 is 1899-12-29 06:00), so they cannot be added to or subtracted directly. The
// linear form is days since 1899-12-30 on a continuous axis (-1.25 becomes -0.75), fit for
// arithmetic; these two convert between the forms.
double OleToLinear(double ole);
double LinearToOle(double linear);

// Day of the week 1..7 counted from firstDayOfWeek (1 = Sunday; 0 counts as Sunday).
int VbWeekdayOf(int sundayBasedWeekday, int firstDayOfWeek);
// Week of the year as VB's DatePart "ww" counts it (no rollover into week 1 of the next year:
// the last days of December may be week 53).
int VbWeekOfYear(const VbDateParts& parts, int firstDayOfWeek, int firstWeekOfYear);

// English names. month 1..12, weekday 1 = Sunday ... 7 = Saturday; empty text out of range.
QString VbMonthName(int month, bool abbreviate);
QString VbWeekdayName(int weekday, bool abbreviate);

}  // namespace tl
