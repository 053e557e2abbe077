#pragma once
// Numbers in machine text: the form SQL, stored values and the files the program writes and reads
// use in every session (a point, no grouping, the shortest digits that read back the same double).
//
// The application object sets the C library's locale from the environment when it is made, and
// the C library's number functions (printf's %f/%g, strtod, atof, streams) then write and read a
// decimal comma in a German or French session: in our code and in the C libraries we call
// (the workbook writer, the dBASE reader). KeepMachineNumbers() sets LC_NUMERIC back to "C"; every
// main calls it right after it makes the application object. What a person reads goes through
// QLocale, which never follows LC_NUMERIC.
//
// MachineNumber and ReadMachineNumber use std::to_chars / std::from_chars, which never follow any
// locale, so they are right even where LC_NUMERIC was changed again behind our back.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

#include "Variant.h"

namespace tl {

// Sets LC_NUMERIC back to "C" (the other categories keep the session's values). Call it right
// after every construction of QCoreApplication / QGuiApplication / QApplication.
void KeepMachineNumbers();

// The shortest text that reads back as the same double: "6", "2.5", "0.25", "-1e-07", "1e+21".
// Not-a-number and the infinities are "NaN", "Infinity" and "-Infinity".
QByteArray MachineNumberBytes(double value);
QString MachineNumber(double value);

// A double rounded to `digits` significant digits in the script language's general form, always
// with a point: no trailing zeros, scientific ("1.5E+20", "1E-07") from 10^digits up and below
// 10^-5. With 15 digits it is how stored values and machine files have always written a Double
// (7 for a Single).
QString MachineSignificant(double value, int digits = 15);

// A value as machine text: Variant::ToString, which writes a Double or Single in MachineSignificant's
// form (15 or 7 digits), a Currency with a point, whole numbers and texts as they are.
QString MachineText(const Variant& value);

// Reads a whole text in machine form: an optional sign, digits with an optional point and
// fraction (".5" and "5." too), an optional exponent; blanks around it are allowed. Anything else
// (a comma, grouping, a currency sign, hex, "inf") answers nothing.
std::optional<double> ReadMachineNumber(QStringView text);
std::optional<double> ReadMachineNumber(const char* begin, const char* end);

}  // namespace tl
