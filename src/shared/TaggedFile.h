#pragma once
// Tagged text files: the program's own plain-text format of named sections, used for the program
// data file, test-set texts, saved editor texts and HTML templates; the include directives of
// script texts; and the small data-link (".udl") file that stores one connection string.
//
// A section N is a line "<N>", the body lines, and a line "</N>". Names match in any letter case;
// the first start tag and the first end tag of the name delimit the section, so sections do not
// nest by name. Bodies are stored verbatim (no escaping, no trimming).
//
// Files are written as UTF-8 without BOM; lines are read as ending at CR LF, CR or LF and handed
// back each followed by CR LF, so callers always see CR LF line ends.

#include <QString>

namespace tl {

// Writes one piece of text to path. bAppend: add to the end (the file is created when missing);
// otherwise the file is replaced. Without a tag the text goes in unchanged, followed by CR LF only
// when appending; with a tag three lines are written: "<tag>", the text, "</tag>", each followed
// by CR LF. The old file stays as it was when anything fails. A failure shows "Error writing "
// and the path unless bQuiet; it never reaches the caller.
void WriteTextFile(const QString& path, const QString& text, bool bAppend, const QString& tag = QString(),
                   bool bQuiet = false);

// With an empty section: the whole file, every line (the last one too) followed by CR LF. With a
// section: its body, from the line after the start tag's line up to the end tag (so it ends with
// the CR LF of the last body line), with every CR LF removed when bStripLineBreaks. Empty text when
// the file cannot be read, the start tag is missing, or the end tag is missing or stands before the
// body's first line (a section with both tags on one line).
// All three arguments are required so a call can never be mistaken for the whole-file reader of
// shared/TextFile.h, which takes (path, out).
QString ReadTextFile(const QString& path, const QString& section, bool bStripLineBreaks);

// Replaces every "<include name>" directive (keyword in any case, one blank after it) by the
// contents of the named file, or by nothing when there is no such file. "$app.path$" (this case
// only) in a name stands for ProgramFolder. Included files are expanded in turn, each directive
// within the text of the file that holds it. A file that would include itself (directly or
// through others) is not expanded again: its directive stays in the text, where the script run
// then stumbles over it visibly, and a message names the file (once per call). Past 16 million
// characters further includes are left unexpanded. The time is linear in the result. Updates
// text in place and returns it.
QString ExpandIncludes(QString& text);

// Writes a data-link file: "[oledb]", the comment line, then the connection string with no line
// break after it. Replaces any earlier file; a failure is shown as a message. A string that holds
// a password makes a file only its owner reads and writes (0600).
void WriteConnectionFile(const QString& path, const QString& connectionString);

// The connection string of a data-link file: everything from its third line to the end, with the
// CR LF that the reader puts after the last line (callers pass it on as it is). Empty text when
// the file is missing, does not start with "[oledb]" exactly (letter case counts), or has fewer
// than three lines.
QString ReadConnectionFile(const QString& path);

}  // namespace tl
