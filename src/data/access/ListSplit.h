#pragma once
// Cutting the short one-string lists the program passes around (multi-select file names joined
// by a zero character, bar-separated records, key column lists, command-line words, test-set
// parameter lines, the arguments of "@regexmatch(...)"-style formulas) into count-first arrays.
//
// Convention shared by the three array splitters: the caller says how many parts it has room
// for (MaxItems); elements 1..MaxItems are cleared first, element 0 receives the count, at most
// MaxItems parts are stored and elements above MaxItems are never touched. An array shorter than
// MaxItems + 1 is lengthened to that size. The separator is one character, matched exactly
// (letter case counts), and exactly one character is skipped after each one found.
//
// These differ on purpose from SplitQuoted (shared/TextParse.h): stored callers depend on each
// family's own counting rules, so the two are not interchangeable.

#include "shared/Variant.h"

#include <QString>

#include <cstdint>

namespace tl {

// Parts as texts; Items(0) = the count as text ("0" when there is none). An empty text and a
// text holding only the separator count 0; a trailing separator adds no empty part, a leading
// or doubled one does.
void svSplitList(const QString& Text, CountFirstArray& Items, int16_t MaxItems,
                 const QString& Separator = QStringLiteral(","));

// As svSplitList, but a part may be enclosed in double quotes (the quotes go, a separator inside
// stays; text before the opening quote is dropped) and blanks after a separator or a quoted part
// are skipped. A text ending in a separator or a quoted part counts one more, empty part (room
// permitting). A quote that is never closed takes the rest of the text as its part.
void svSplitQuotedList(const QString& Text, CountFirstArray& Items, int16_t MaxItems,
                       const QString& Separator = QStringLiteral(","));

// Parts as texts, or with bDecimal as numbers (a part that does not read as one stays 0);
// Items(0) = the count as a number. Unlike svSplitList a text holding only the separator counts
// one empty part; the empty text counts 0.
void svSplitToArray(const QString& Text, CountFirstArray& Items, int16_t MaxItems,
                    const QString& Separator = QStringLiteral(","), bool bDecimal = false);

// "(a,b)" -> a and everything after the first comma. Without a comma both are empty.
void svSplitPair(const QString& Text, QString& First, QString& Second);

// "(a,b,c)" -> a, the text between the first and the last comma, and the text after the last
// comma, so only the middle argument may hold commas. With fewer than two commas the missing
// arguments (and, without any comma, all three) are empty.
void svSplitTriple(const QString& Text, QString& First, QString& Middle, QString& Last);

}  // namespace tl
