#pragma once
// Small services of the test-set pages and of other parts of the program: the alternating row
// colours of the HTML lists, the text of a last-run time, and the signed-in user's name.

#include "shared/PlatformServices.h"
#include "shared/Variant.h"

#include <QString>

namespace tl {

// "#ffffff" and "#eeeeee" in turn; the first row after a reset is "#eeeeee". Before the first
// reset NextRowColor returns an empty text. Save and restore frame a nested list.
void ResetRowColor();
void SaveRowColor();
void RestoreRowColor();
QString NextRowColor();

// "n/a" for Null, Empty and the text "n/a"; otherwise "MMM dd, hh:mm AP" in the user's locale
// (abbreviated month, two-digit day and 12-hour time with the locale's AM/PM designator).
QString FormatRunDate(const Variant& d);

// The signed-in user's name: GetWindowsUserName of shared/PlatformServices.h.

}  // namespace tl
