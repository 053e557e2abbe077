#pragma once
// Character-class checks, cleaners and fixed formats for names typed by users, file contents and
// column values. All are pure functions except IsTextFile, which reads a file; none reports a
// failure: each answers a fixed neutral value instead, as described per function.
//
// Letters are A-Z and a-z only (no accented letters), digits 0-9, the blank is code 32.

#include "shared/Variant.h"

#include <QString>

#include <cstdint>

namespace tl {

// A text usable as a file or folder name: letters, digits, blank and _ ( ) ; = + , ' - stay, a
// double quote becomes an apostrophe, anything else "_"; then one pass turns "__" into "_".
QString LegalFileName(const QString& text);

// True when every character is a letter, digit, blank, "_", "(", ")" or "-" (so no extension).
bool IsLegalFileName(const QString& text);

// True when every character is a letter, digit, "_" or "-".
bool IsWordText(const QString& text);

// True when the file's first line (up to CR or LF) is at most 32767 bytes and holds no byte
// below 32 other than tab, nor any byte of 128 or above. False for an empty or unreadable file.
bool IsTextFile(const QString& path);

// True unless the value equals 0 (a Null is not equal to 0, so it gives True).
bool IsNonZero(const Variant& value);

// True when every character is a digit, "+", "-" or "." (in any order).
bool IsNumericText(const QString& text);

// "yyyy-mm-dd hh:mm:ss" (24-hour) whatever the locale. Anything that converts to a date counts,
// a plain number as an OLE date too; otherwise the empty text.
QString FormatIsoDateTime(const Variant& date);

// "yyyy-mm-dd"; an Empty value when the value is no date (a date, or a text that reads as one;
// a plain number is no date here).
Variant FormatIsoDate(const Variant& date);

// "yyyymmdd"; "19700101" when the value is no date (same test as FormatIsoDate).
QString FormatDateYmd(const Variant& date);

// Each blank-separated word with its first character upper case and the rest lower case; runs
// of blanks inside stay, blanks at the ends go.
QString ProperCase(const QString& text);

// Keeps the characters of code 32 to 126.
QString KeepPrintable(const QString& text);

// Keeps letters and digits.
QString KeepAlphanumeric(const QString& text);

// Keeps digits.
QString KeepDigits(const QString& text);

// The value as a date (a Date-kind Variant); the current date and time when it does not convert.
Variant DateOrNow(const Variant& value);

int32_t MaxLong(int32_t a, int32_t b);
int32_t MinLong(int32_t a, int32_t b);

}  // namespace tl
