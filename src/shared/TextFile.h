#pragma once
// Reading and writing the program's own text files: UTF-8 without BOM on the way out; on the way
// in UTF-8, or Latin-1 when the bytes are not valid UTF-8 (files from older versions were 8-bit
// text). Line ends are the caller's business: writers pass CR LF in the text they give.

#include <QString>
#include <QStringList>

namespace tl {

// Reads the whole file into out. A leading UTF-8 BOM is skipped. False (out empty) when the file
// cannot be opened or read.
bool ReadTextFile(const QString& path, QString& out);

// Replaces the file with text as UTF-8. The text goes to a temporary file that is renamed over the
// old one only when everything was written, so a failed write never leaves a truncated file.
bool WriteTextFileSafely(const QString& path, const QString& text);

// Appends line + CR LF, creating the file when it is missing.
bool AppendTextLine(const QString& path, const QString& line);

// Splits text into lines: a line ends at CR, CR LF or LF; the last line needs no terminator, so
// a text ending in a line break has no empty last line and the empty text has no lines.
QStringList SplitTextLines(const QString& text);

}  // namespace tl
