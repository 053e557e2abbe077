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

#include <optional>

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

// A number a person typed (a dialog box, a grid cell, a parameter page, an input box), read in the
// session's form: the session's decimal separator and its grouping of thousands (every kind of
// space, U+0020, U+00A0 and U+202F, where the session groups with a space), an optional sign, the
// session's currency sign before or after, an optional exponent after an ungrouped mantissa
// ("1,5E-07"; a German "1.465E+20" is the machine form's 1.465E+20). One reading of each
// text per session: the session's form first, so a German "1.465" is 1465 and "1.465,24" is
// 1465.24, as a German grid writes them; the machine form (a point, no grouping) only where the
// session's form cannot read the text ("2.5" in German is 2.5, never 25). A text neither form reads
// whole, or a number beyond a double's range, answers nothing: never cut, never scaled.
std::optional<double> ReadPersonNumber(const QString& text);

// The same readings for many texts (a column's values): the session's separators and currency sign
// are read once, when the reader is made, and a plain text of digits with at most the decimal
// separator ("1465", "-12,5" in German) is read without the general form's work, at the machine
// reader's cost. A reader answers for the session it was made in.
class PersonNumberReader {
 public:
  PersonNumberReader();  // the session's form
  // Another form: its decimal separator and its grouping separator (empty: no grouping), with the
  // session's currency sign ("1.234,5" read in any session: ',' and '.').
  PersonNumberReader(const QString& decimal, const QString& group);
  std::optional<double> Read(const QString& text) const;             // as ReadPersonNumber
  std::optional<double> ReadSessionForm(const QString& text) const;  // as ReadSessionFormNumber
  // A text as a file holds it (UTF-8) that is plain digits with at most the decimal separator, read
  // as both readings above read it, without making a string of it; nullopt for any other text
  // (which the readings above then read).
  std::optional<double> ReadPlainBytes(const char* utf8, int size) const;

 private:
  QString decimal_, group_, currency_;
};

// ReadPersonNumber's first reading alone: the session's form, never the machine form (a German
// "1.5" answers nothing). For a reader that chooses one form for many texts (Convert to Number
// reads a column in the form its values show).
std::optional<double> ReadSessionFormNumber(const QString& text);

// The message that refuses a typed text, naming the box it was typed in and the text as typed:
// `Materiality: "12,5,3" is not a number. Type a number as 1.234,5 or 1234,5.` (the examples in
// the session's form).
QString PersonNumberRefusal(const QString& box, const QString& text);

// The message that refuses a fraction typed where a count is asked for, naming the box:
// `# of Sample Items: "1,5" is not a whole number. Type a whole number as 1.234 or 1234.`
QString PersonCountRefusal(const QString& box, const QString& text);

// A number for a person to read (boxes the program fills, the status line, planners, sheet titles,
// messages), in the session's form, which ReadPersonNumber reads back as the same number. With
// decimals < 0 as many decimals as 15 significant digits need (no trailing zeros; the E notation
// far from 1), else exactly `decimals`; grouped, the whole part in the session's groups of
// thousands ("1.465,5" in German, "1 465,5" with a narrow no-break space in French).
QString PersonNumber(double value, int decimals = -1, bool grouped = true);

// A row loop's progress line for a person, the counts in the session's form: "Processing Row
// 1.000", or with a total (>= 0) "Processing Row 1.000 of 2.500".
QString ProcessingRowText(double row, double total = -1);

}  // namespace tl
