#pragma once
// The reader of test-set texts and their conversion to script statements, as the test-set engine
// calls them. The routines themselves live in shared/ScriptTags.h (the macro runner uses them
// too); this class only forwards to them. It holds no state: one instance serves any number of
// texts.

#include <QString>
#include <QStringList>

namespace tl {

class clsTestSetParser {
 public:
  // The next logical line (continuations joined, a tag block whole, escapes replaced).
  QString GetNextLine(int& p, const QString& txt) const;
  // The next line with continuations joined, no tag or escape handling.
  QString GetNextLine1(int& p1, const QString& txt) const;
  // The next physical line, TABs as blanks, trimmed of blanks.
  QString GetNextLine2(int& p1, const QString& txt) const;
  // The text from p1 up to the delimiter (case counts) on one line: CR LF as blanks, trimmed,
  // "#038" as ";", "#013 " and "#013" as CR LF, runs of blanks as one. The rest of the
  // delimiter's line is skipped; without a CR LF after it the position goes past the text.
  // "" and -1 when no delimiter follows.
  QString GetNextDelimitedLine(int& p1, const QString& txt, const QString& delimiter) const;
  // The content lines of a tag block as GetNextLine returns it (every line between the opening
  // line and the first line that is only the closing tag, any case). nItems: their number; Tag:
  // the tag's name as written; tagParms: the rest of the opening tag after its first blank.
  // A text that does not begin with a tag gives no lines, nItems 0 and leaves Tag and tagParms.
  QStringList GetTagContents(const QString& txt, int& nItems, QString& Tag, QString& tagParms) const;

  // One logical line as a script statement: "<svSQL>" / "<tlSQL>" blocks become
  // sv.ExecSQL "...", "<svRS name>" / "<tlRS name>" blocks Set name = sv.OpenRS ("..."),
  // "<svVar name>" blocks name = "..."; every other line stays as it is. In the SQL text double
  // quotes become "#034", apostrophes "#039" and backticks real double quotes (script text
  // between two backticks is evaluated). An "<on error>" part becomes an If sv.LastError block.
  QString ConvertToVBStatement(const QString& txt) const;
  // Every logical line of txt converted, each followed by CR LF.
  QString ConvertToVBScript(const QString& txt) const;
};

}  // namespace tl
