#pragma once
// The line reader of test-set texts and of macro texts written in the same format, and the
// conversion of their SQL tag blocks to script statements. The automation object's macro runner
// and the test-set engine both read texts through these routines.
//
// A text is one string of CR LF lines. The reader cuts it into logical lines: physical lines with
// TABs as blanks and trimmed, joined where a line ends in " \\" (blank and two backslashes), a
// line starting "<name ...>" taken together with the lines up to one holding only "</name>" (one
// logical line, CR LF between its lines and after the last), and the escapes "#013 ", "#013",
// "#032" and "#009" turned into CR LF, blank and TAB.
//
// Positions are 1-based; -1 says the end was reached, and the result returned together with -1 is
// never a line. A last line without its CR LF and a continuation pending at the end are still
// handed out (with the position just past the text). A block whose closing line never comes is
// returned together with -1, so callers drop it: run as one block it would swallow every line
// after it, an "End" line too.

#include <QString>
#include <QStringList>

namespace tl {

// The next logical line (continuations joined, a tag block whole, escapes replaced).
QString GetNextLine(int& p, const QString& txt);
// The next line with continuations joined, no tag or escape handling.
QString GetNextLine1(int& p1, const QString& txt);
// The next physical line, TABs as blanks, trimmed of blanks.
QString GetNextLine2(int& p1, const QString& txt);
// The text from p1 up to the delimiter (case counts) on one line: CR LF as blanks, trimmed,
// "#038" as ";", "#013 " and "#013" as CR LF, runs of blanks as one. The rest of the delimiter's
// line is skipped; without a CR LF after it the position goes past the text. "" and -1 when no
// delimiter follows.
QString GetNextDelimitedLine(int& p1, const QString& txt, const QString& delimiter);
// The content lines of a tag block as GetNextLine returns it (every line between the opening line
// and the first line that is only the closing tag, any case). nItems: their number; Tag: the
// tag's name as written; tagParms: the rest of the opening tag after its first blank. A text that
// does not begin with a tag gives no lines, nItems 0 and leaves Tag and tagParms.
QStringList GetTagContents(const QString& txt, int& nItems, QString& Tag, QString& tagParms);

// One logical line as a script statement: "<svSQL>" / "<tlSQL>" blocks become sv.ExecSQL "...",
// "<svRS name>" / "<tlRS name>" blocks Set name = sv.OpenRS ("..."), "<svVar name>" blocks
// name = "..."; every other line stays as it is. In the SQL text a lone CR or LF (inside a line of
// the CR LF text) is a blank, as a line end is, double quotes become "#034",
// apostrophes "#039" and backticks real double quotes (script text between two backticks is
// evaluated). An "<on error>" part becomes an If sv.LastError block.
QString ConvertToVBStatement(const QString& txt);
// Every logical line of txt converted, each followed by CR LF.
QString ConvertToVBScript(const QString& txt);

}  // namespace tl
