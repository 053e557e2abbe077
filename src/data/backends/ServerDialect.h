#pragma once
// What the server back-ends share: the ground their text rewrites of the program's dialect run
// on, and the opening of recordsets with a back-end's cursor table.
//
// The rewrites are text searches ("Trim(" standing alone, " top ", " into " ...), which would
// also hit text the user typed inside a literal or a quoted name and change its data. So they
// never see the statement itself but a masked form of it (MaskedStatement): every quoted item
// ('...' and "..." literals, [...] names, and `...` names where the server quotes so) stands
// there as an opaque token of private-use characters, which no search matches and no blank
// splits; each CR LF stands there as a marker followed by one blank, so that a keyword at the
// start of a line is still preceded by a blank. Rewrites edit the masked text freely (moving a
// token is fine, cutting one apart is not), and Result() puts the items and line breaks back.

#include "data/backends/DBInterface.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tl::serverdialect {

class MaskedStatement {
 public:
  // backtickNames: `...` is a quoted name in this server's language and is masked too.
  MaskedStatement(const QString& sql, bool backtickNames);

  // The searchable form. Quoted items are tokens; a CR LF is LineBreakMark() + " ".
  QString text;

  static QChar LineBreakMark();

  // How bracketed names come back: as written, or as backtick names ("]]" inside a bracketed
  // name stands for one "]"; a "`" inside becomes "``").
  enum class Names { AsWritten, Backticks };

  // The statement with every token replaced by its item and every line-break mark (with the
  // blank after it, when a rewrite left it there) by CR LF.
  QString Result(Names names) const;

 private:
  enum class Kind { Literal, BracketName, OtherName, Verbatim };
  struct Item {
    QString original;
    Kind kind;
    bool closed;
  };
  void AddToken(const QString& original, Kind kind, bool closed);

  std::vector<Item> items_;
};

// Position of the ")" that closes the "(" at open in a masked text; -1 when it is never closed.
qsizetype ClosingParenthesis(const QString& masked, qsizetype open);

// The back-ends' rule for rewriting a function call only where it stands alone: scanning from
// the start for word (letter case ignored), an occurrence at the very start or after a
// character of code 32 or below is handed to rewrite, which edits the text and answers where
// the scan goes on (-1 stops it); the scan ends at the first occurrence after any other
// character (so the "Trim(" inside "LTrim(" ends a scan for "Trim(").
void RewriteStandaloneCalls(QString& masked, const QString& word,
                            const std::function<qsizetype(QString& text, qsizetype at)>& rewrite);

// Replaces every occurrence of each of the spellings (letter case as written) by replacement: a
// rewrite of a function or keyword the server knows by another name, where any other spelling
// is left for the server to refuse.
void ReplaceSpellings(QString& masked, std::initializer_list<const char*> spellings, const char* replacement);

// One row of a back-end's cursor table.
struct CursorChoice {
  ado::CursorTypeEnum cursor;
  ado::CursorLocationEnum location;
  ado::LockTypeEnum lock;
  const char* logLine;
};

// The server back-ends' OpenRecordset: logs (when svIsLoggableSQL), resets LastErrorNumber,
// opens with chosen, the back-end's cursor-table row for rsType (null for a kind its table does
// not list: the message "Invalid Recordset type: ..." and then fallback), translating sSQL
// through the back-end and opening element 1. Null on failure with LastErrorText = dbType + " OpenRecordSet(" + rsType +
// "): " + description + LF LF + "SQL: " + the translated statement and LastErrorNumber set.
std::shared_ptr<ado::Recordset> OpenServerRecordset(clsDBInterface& dbi, const QString& sSQL, const QString& rsType,
                                                    const CursorChoice* chosen, const CursorChoice& fallback);

// A name or value placed between apostrophes in a statement, with its own apostrophes doubled.
QString QuotedText(const QString& text);

// A conditional expression in standard SQL: CASE WHEN cond THEN a ELSE b END.
QString CaseWhen(const QString& sCond, const QString& sTrue, const QString& sFalse);

}  // namespace tl::serverdialect
