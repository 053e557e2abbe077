#pragma once
// Numbers as a person reads them, in the session's form.
//
// Every number the program turns into text is one of two forms:
//  - machine text: SQL the program builds, stored values, the files it writes, recorded macro
//    lines, settings. A point as decimal separator in every session, never grouped (ToString,
//    CStr, FormatVbDouble, Format in Variant.h and VbFormat.h; MachineNumber in MachineNumbers.h).
//  - a person's text: the script language's conversions and concatenation, messages, audit
//    lines, labels written into result tables for people, grid cells and their print-outs. The
//    session's decimal separator (QLocale(), never the C library's locale): here.
//
// The script language writes a number as it does in the session: 15 significant digits for a
// Double, 7 for a Single, up to 4 decimals for a Currency, no trailing zeros, no grouping, its E
// notation outside the fixed range ("6", "2,5", "0,25", "1,5E-07" in a German session; "6", "2.5",
// "0.25", "1.5E-07" in an English one). Dates keep the program's four-digit-year form, Booleans
// "True" and "False".

#include <QString>

#include "shared/Variant.h"

namespace tl {

// A double (15 significant digits) and a single (7) in the session's form.
QString FormatVbDoubleLocal(double d);
QString FormatVbSingleLocal(float f);

// The person's text of a value: Variant::ToString with a Double, Single or Currency in the
// session's form. Empty and Null give "". Never throws.
QString LocalText(const Variant& v);

// The script language's CStr in the session's form: LocalText, but Null raises error 94 and an
// array or object error 13, as CStr does.
QString CStrLocal(const Variant& v);

// VB's Format for a person's eyes (grids, their print-outs): as Format, but a number section writes
// the session's decimal separator and thousands separator ("1.465,24" in German, "1 465,24" with a
// narrow no-break space in French), and an empty or "General Number" pattern gives LocalText. Dates,
// names and the pattern's literal characters are as Format writes them.
QString FormatLocal(const Variant& value, const QString& formatText = QString(), int firstDayOfWeek = 1,
                    int firstWeekOfYear = 1);

}  // namespace tl
