#pragma once
// Text splitting and line parsing under the readers of the program's own text formats: program
// data file sections, the table designer's column lists, SQL scripts and type-name checks.
//
// Positions are 1-based, as VB counts them, and match what stored callers expect: NextLine and
// NextLogicalLine take the position of the first character to read and set it to -1 when no
// further line end is found. Comparisons are exact unless a routine says letter case is ignored.
//
// Lines end with the six-character marker "<crlf>", CR LF or LF, tried in that order over the
// whole rest of the text: the first kind that occurs anywhere wins, even when another kind comes
// earlier. Text after the last line end is never returned as a line.

#include "shared/Variant.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace tl {

// Reads "name(type,size)". A comma inside [brackets] belongs to the name. Without a "(...)"
// part the whole definition is the name, the type is defaultType and the size "0"; without a
// size the size is "0". Nothing is trimmed. A comma that only stands after the closing
// parenthesis is ignored.
void ParseColumnSpec(const QString& definition, QString& outName, QString& outType, QString& outSize,
                     const QString& defaultType);

// Splits text at any character of delimiters into a count-first array with elements 0 to
// maxParts: element 0 is the number of parts (a number, never above maxParts), elements 1..n
// the parts as texts. With a single delimiter character other than "|", delimiters inside '...'
// or "..." do not split and the quotes stay in the parts. Adjacent delimiters give an empty part;
// a trailing delimiter adds none. Every "|" in a part comes back as the whole delimiters text.
// bNumeric: each part is read as a number ("." decimal point) and stored as that number's text,
// "-1" when it does not read; unused elements hold -1 (a number), else empty texts.
// maxParts below 1 counts as 1. When truncated is given it tells whether the text held more
// parts than were stored.
CountFirstArray SplitQuoted(const QString& text, const QString& delimiters, bool bNumeric, int maxParts,
                            bool* truncated = nullptr);

// Replaces delimiter by mask wherever it stands between quotes; quote1 and quote2 toggle one
// shared in-quote state and are kept. Each argument is meant to be one character: a longer
// delimiter or quote never matches.
QString MaskQuotedDelimiters(const QString& text, const QString& delimiter, const QString& mask,
                             const QString& quote1, const QString& quote2);

// Replaces find by repl (exact case) until find no longer occurs: turns tabs into blanks, runs
// of blanks into one. An empty find changes nothing; when repl itself holds find, one pass is
// made (repeating could never end).
QString ReplaceRepeated(const QString& text, const QString& find, const QString& repl);

// Removes leading and trailing blanks (code 32 only; tabs stay).
QString TrimText(const QString& text);

// Removes trailing characters of code 0 to 32 (blanks, tabs, CR, LF, other controls).
QString TrimTrailingControls(const QString& text);

// "Name12" -> returns "Name", outDigits "12". The digits found are put in front of whatever
// outDigits held, so callers pass it empty.
QString StripTrailingDigits(const QString& text, QString& outDigits);

// Splits at the first occurrence of delimiter (letter case ignored): "Table=Orders" -> "Table",
// "Orders". Exactly one character is skipped, so it is meant for one-character delimiters.
// Not found (or an empty delimiter): outLeft is the whole text, outRight empty.
void SplitPair(const QString& text, const QString& delimiter, QString& outLeft, QString& outRight);

// Elements 1 to the last, each followed by CR LF; element 0 (the count) is not used.
QString JoinLines(const CountFirstArray& lines);

// The logical lines of text (continuations joined) as a count-first array: element 0 is the
// number n of lines, elements 1..n the lines; with no line there is still an element 1 ("").
CountFirstArray SplitLines(const QString& text);

// The next logical line from pos: a line that ends with a blank and two backslashes continues
// on the next line (the backslashes go, the blank stays). Empty text and pos -1 at the end;
// a continued line that never reaches a line end is lost.
QString NextLogicalLine(int& pos, const QString& text);

// The next physical line from pos: tabs turned into blanks, leading and trailing blanks removed;
// pos moves past the line end. No line end left (or pos below 1): empty text and pos -1.
QString NextLine(int& pos, const QString& text);

// Number of characters equal to ch; with bLeadingOnly only the run at the start counts.
int CountChar(const QString& text, QChar ch, bool bLeadingOnly);

// 1-based position of the first of terms (in the order given, empty ones skipped) that occurs
// in text, letter case ignored; 0 when none does. The search always starts at the first
// character: start is accepted for the callers' sake and does not move it. Callers pass up to
// 16 terms.
int FindAnyTerm(int start, const QString& text, const QStringList& terms);

}  // namespace tl
