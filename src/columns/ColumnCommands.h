#pragma once
// src/columns (tl_columns, engine): the column commands (here), calculated columns
// (CalculatedColumn.h), the row loop that rewrites a column in place and its fillers
// (ColumnFillers.h) and the regular-expression engine of every column tool (tlRegExp.h). ui/
// (tl_columns_ui) holds the column dialogs, the regular expression tester and the grid display
// dialogs over the tab's grid (ColumnTabs.h).
//
// Changing a column of a table in place: adjusting its contents (AdjustColumnCommand, codes 0 to
// 12), renaming it and removing it. The column dialogs and the automation object's AdjustColumn,
// RenameColumn and RemoveColumn run the same code.
//
// Adjustment codes (AdjustmentType) and their parameter (AdjustmentParm):
//   0  remove trailing blanks        one Update with RTrim        (Null becomes "")
//   1  remove leading blanks         one Update with LTrim        (Null becomes "")
//   2  remove both                   one Update with Trim         (Null becomes "")
//   3  remove every blank            row loop: every space character (U+0020, the no-break
//                                    spaces U+00A0, U+2007, U+202F and Unicode's other space
//                                    separators); tabs and line breaks stay
//   4  runs of blanks become one     row loop
//   5  upper case                    one Update with UCase        (Null becomes "")
//   6  lower case                    one Update with LCase        (Null becomes "")
//   7  proper case                   row loop: each blank-separated word capitalised, ends trimmed
//   8  keep A-Z, a-z and 0-9         row loop
//   9  keep printable characters     row loop: Windows-1252 codes 32 to 126; a character that
//                                    code page cannot hold becomes "?"
//   10 keep 0-9                      row loop
//   11 replace                       row loop; parameter find{repl}replacement (plain text,
//                                    letter case matters) or find{regexp}replacement (letter case
//                                    ignored, VBScript's $ replacements); the first marker found
//                                    (any letter case, {regexp} looked for first) splits them;
//                                    an empty find or replacement is refused
//   12 convert the column's type     Alter Column; parameter "Text|width|0", "Number|width|decs"
//                                    or "Date" (type words exactly so); width and decimals are
//                                    checked here too (whole numbers, Text 1-255, Number 5-20 with
//                                    0-4 decimals) so a script cannot put text into the statement;
//                                    "Number|width|decs|Point" or "...|Comma" names the form the
//                                    texts are read in (NumberFormWord)
// Codes 3, 4 and 7 to 11 rewrite the column in one transaction: on a working database as one
// UPDATE statement (the row's new text computed by the same code the row loop runs, through the
// data layer's tl_rewrite), on a MariaDB/MySQL server as a numbered copy of the table with the
// new texts written back by number and swapped in whole (ServerRowRewrite: a table without a key
// needs no search per row), on another server as the row loop inside one transaction. On a
// MariaDB/MySQL text column a plain 11 whose replacement is no longer than its find is one
// UPDATE with the server's REPLACE (a Cancel there leaves the column as it was); codes 5 and 6 go
// through the copy there (the server's letter case is not the program's: "ß"). A kill, a full
// disk or a failed write leaves the table exactly as it was. A Null stays Null, and a row the
// database refuses (a unique index) keeps its value and is counted as failed. Cancel keeps the
// rows done so far and counts as success (the audit line says so); a change in which every
// changed row failed counts as failure.
//
// Code 12 converts every value (ConvertColumnValue) and changes the declared type, in one
// transaction on a working database (on a server the type change commits by itself, after the
// values; on a MariaDB/MySQL server it is made on a numbered copy swapped in whole). A value that cannot be converted refuses the whole change, with a message naming its
// row and value, and so does a Cancel; the table stays as it was. Dates are read in the user's
// order unless some value of the column cannot be read that way and every value can be read the
// other way. Texts converted to Number are read in one form for the whole column, chosen from its
// values (NumberTextForm) or named by the parameter's form word; the success and the refusal say
// which. A column whose texts cannot choose (UndecidedNumbers) is never guessed at: without a form
// word the change is refused, the column left as it was and the texts named; the dialog asks.
//
// After a successful change the column's saved grid layout rows (TallomirViews) are deleted
// (rename moves them to the new name), and the table's audit description gains a line.
//
// conn: the connection of the calling window; null takes the main window's. User-interface
// thread only.

#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "shared/DateOrder.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tl {

struct AdjustResult {
  bool ok = false;
  bool cancelled = false;
  long long rowsDone = 0;
  long long rowsChanged = 0;
  long long rowsFailed = 0;
  // Code 12 to Number: how the column's texts were read ("numbers read in your language
  // settings' form, 1.234,5"); empty when no text was read in a chosen form.
  QString readAs;
};

// The find text, the replacement and the regular-expression flag of a code 11 parameter; false
// when there is no marker.
bool ParseReplaceParameter(const QString& parm, QString& find, QString& replacement, bool& regExp);

// The description the audit line names code by (empty for an unknown code).
QString AdjustmentDescription(int code, const QString& parm);

// The new text of one value for the row-loop codes 3, 4 and 7 to 10.
QString AdjustText(int code, const QString& text);
// Code 9 alone: Windows-1252 codes 32 to 126 kept, other characters of the code page dropped,
// characters outside it turned into "?".
QString KeepPrintable1252(const QString& text);

// The Alter Column type part of a code 12 parameter for conn's back-end ("DECIMAL(12,2)" ...);
// empty with the reason in problem when the parameter is refused.
QString ConvertTypeSql(const std::shared_ptr<ado::Connection>& conn, const QString& parm, QString* problem);


// The form a conversion to Number reads a text in:
//   Either   as the script language's CDbl reads it (the machine form, else the session's)
//   Session  the session's form alone (ReadSessionFormNumber): a German "1.465" is 1465
//   Machine  the machine form alone (a point, no grouping, as the script language writes
//            numbers; ParseVbNumber): a German "1.465" is 1.465
//   Comma    a comma as the decimal separator and points grouping, in every session ("1.465" is
//            1465, "1.465,24" 1465.24), with the session's currency sign
// Without a form word AdjustColumnCommand chooses one for the whole column from its texts. Where
// the session's decimal separator is a point no text reads two ways, and every text is read as
// CDbl reads it (Either). Elsewhere a text decides when one form reads it and the other does not
// ("1,5", "1.465,24", "0.750", "1465.24"); the form that reads more of the column's texts, the
// session's on a tie. Where no text decides but some read two ways to different numbers ("1.250"
// in German is 1250 or 1.25; "12" reads one number either way) the column is undecided and
// nothing is chosen. The texts the chosen form cannot read refuse the change.
enum class NumberTextForm { Either, Session, Machine, Comma };

// The parameter's form words, the same in every session (a recorded line replays alike
// anywhere): "Point" is Machine (1234.5), "Comma" is Comma (1.234,5). Empty for another form.
QString NumberFormWord(NumberTextForm form);

// A code 12 conversion: the type word and its width and decimals (parsed as ConvertTypeSql
// checks them), and the form its form word names.
struct ColumnConversion {
  enum Kind { Text, Number, Date } kind = Text;
  int width = 0;
  int decimals = 0;
  std::optional<NumberTextForm> form;
};
std::optional<ColumnConversion> ParseColumnConversion(const QString& parm);

// A column of texts whose form no text decides, with texts that read two ways to different
// numbers: the first few of them, and the two readings of the first (in the session's form and
// in the machine form).
struct UndecidedNumbers {
  QStringList texts;
  double sessionReading = 0;
  double machineReading = 0;
};

// Reads the column's values as a conversion to Number without a form word would, showing its
// progress and polling Cancel: the undecided column, or nothing where the column decides (and in
// a session whose decimal separator is a point). cancelled is set when Cancel stopped the reading.
std::optional<UndecidedNumbers> UndecidedNumberTexts(const QString& table, const QString& column,
                                                     const std::shared_ptr<ado::Connection>& conn = nullptr,
                                                     bool* cancelled = nullptr);

// Says, once, that a Cancel (the status window's, a close, a signal) stopped a conversion: the
// status window hidden, then "Cancelled; the column is as it was." as information, also left as
// the last error with the cancel's number, so that neither the member of a macro that ran it nor
// the macro's run says the Cancel again.
void SayConversionCancelled();

// The question the dialog asks about an undecided column, with the first text read both ways.
QString UndecidedNumbersQuestion(const QString& column, const UndecidedNumbers& undecided);

// The value a converted column holds for value, as the script language's CStr, CDbl and CDate
// make it: a number rounded half to even to the decimals and refused beyond the width's digits
// (a text read in `form`); a text no longer than the width (True becomes "True", 2.0 "2"); a date
// from a date, a number (its day number) or a text, read by the shared rule of
// shared/DateOrder.h in `order` (yyyy-mm-dd always). Null stays Null, and an empty or blank text
// becomes Null. nullopt when the value cannot be converted.
std::optional<Variant> ConvertColumnValue(const Variant& value, const ColumnConversion& to, DateOrder order,
                                          NumberTextForm form = NumberTextForm::Either);

bool AdjustColumnCommand(const QString& TableName, const QString& ColumnName, int AdjustmentType,
                         const QString& AdjustmentParm, const std::shared_ptr<ado::Connection>& conn = nullptr,
                         StatusForm* form = nullptr, AdjustResult* result = nullptr);

// The statement that renames a column on conn's back-end (SQL Server: sp_rename).
QString RenameColumnSql(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                        const QString& newName);

bool RenameColumnCommand(const QString& TableName, const QString& ColumnName, const QString& newColumnName,
                         const std::shared_ptr<ado::Connection>& conn = nullptr);

// True also when there is no such column (nothing is done then).
bool RemoveColumnCommand(const QString& TableName, const QString& ColumnName,
                         const std::shared_ptr<ado::Connection>& conn = nullptr, StatusForm* form = nullptr);

// Adds a copy of column named as svUniqueColumnName makes it (Amount -> Amount0, Code7 -> Code8),
// of the column's own declared type, and copies the values: on a working database both in one
// transaction (a kill or a failure leaves no column), elsewhere a failed copy drops the new column
// again. newName (when given) receives the copy's name.
bool DuplicateColumnCommand(const QString& TableName, const QString& ColumnName,
                            const std::shared_ptr<ado::Connection>& conn = nullptr, QString* newName = nullptr,
                            StatusForm* form = nullptr);

// The recorded lines (texts as script literals, quotes doubled).
QStringList AdjustColumnScriptLines(const QString& table, const QString& column, int code, const QString& parm);
QStringList RenameColumnScriptLines(const QString& table, const QString& column, const QString& newName);
QString RemoveColumnScriptLine(const QString& table, const QString& column);

}  // namespace tl
