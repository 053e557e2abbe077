#pragma once
// Adding a calculated column to a table: the request checked (name free, decimals 0 to 6, width
// 1 to 255, a known kind, a valid pattern), the column added with Alter Table, filled by one
// Update with the formula or by a filler, and noted in the table's audit trail. The calculated
// columns dialog and the automation object's AddCalculatedColumn run the same code.
//
// Kinds: "Number", "Text", "Date", "RowNumber" (texts of messages 444 to 447, so a translated
// message table renames them), "RandomNumber", "AccumulatedValue", "DaysDifference",
// "NumberToDate". Formula forms, recognised in any letter case and for any kind:
//   @cumulative(sum column[,order expression])
//   @regexmatch(source column,pattern)          the first capture group of the first match
//   @regexreplace(source column,pattern,replacement)  every match replaced; an empty
//                                                replacement deletes the matches
//
// On a working database the column is added and filled in one transaction, so a kill, a full
// disk or a failed fill leaves no column; on a server (whose Alter Table commits by itself) a fill
// that fails drops the new column again. Either way one message says why. Rows whose value could
// not be computed are counted and shown.
//
// A Cancel stops the command and the run it belongs to, and is said once. Read before the first
// row (or stopping a statement), it leaves the table as it was: "Operation Cancelled". Read part-way
// through the rows, it keeps the column with the values of the rows done, notes that in the audit
// line and says "Operation Cancelled. The new column <column> of <table> was kept with the values
// of the first <N> rows; the other rows have none."; read once every row had its value, it keeps
// the complete column and says "... was kept with the values of every row: the column was
// complete.". Either kept Cancel is left as the last error with the cancel's number.
//
// User-interface thread only.

#include "columns/ColumnFillers.h"
#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

// The eight kinds in the dialog's order, as the message table names them.
QStringList CalculatedColumnKinds();

// The arguments of a formula form; kind Plain when the formula is none of them.
struct FormulaForm {
  enum Kind { Plain, Cumulative, RegexMatch, RegexReplace } kind = Plain;
  QString column;   // sum column or source column
  QString order;    // @cumulative's order expression
  QString pattern;
  QString replacement;
};
FormulaForm ParseFormulaForm(const QString& formula);

// The column type text of the kind for conn's back-end ("DECIMAL(18,2)", "TEXT(50)" ...); empty
// with message (834 or 835, or an unknown kind) in `problem` when the request is refused.
QString CalculatedColumnType(const std::shared_ptr<ado::Connection>& conn, const QString& kind, const QString& width,
                             QString* problem);

// Adds and fills the column on conn (the main window's connection when null). True when the
// column was added and filled; false after a Cancel, also one that kept the column (the last
// error then has the cancel's number). fill (when given) receives the fill's counts.
bool AddCalculatedColumnCommand(const QString& TableName, const QString& newColumnName, const QString& NewColumnType,
                                const QString& NewColumnWidth, const QString& NewColumnFormula,
                                const std::shared_ptr<ado::Connection>& conn = nullptr, FillResult* fill = nullptr);

// The seven macro lines that replay an Add through tlm.AddCalculatedColumn (texts as string
// literals, quotes doubled).
QStringList AddCalculatedColumnScriptLines(const QString& table, const QString& name, const QString& kind,
                                           const QString& width, const QString& formula);

// ---- The dialog's files and recent list ----

struct CalculatedColumnDefinition {
  QString name, kind, width, formula, column1, column2;
  QString widthLabel;  // the label beside the width box (recent entries only)
};

// Writes the six tagged sections (txtColumnName, cmbTypes, txtWidthDecs, txtCriteria,
// cmbColumns, cmbColumns1), every line ended by CR LF. False (reason in LastErrorText) when the
// file cannot be written; an existing file is replaced only once the new one is whole.
bool WriteFormulaFile(const QString& path, const CalculatedColumnDefinition& d);
// Reads them back: the formula keeps its inner line breaks and loses trailing blanks and
// controls, the other values lose every line break. False when the file cannot be read.
bool ReadFormulaFile(const QString& path, CalculatedColumnDefinition& d);

// A recent entry: "name=formula|kind|label|width|column1|column2", and its reading.
QString RecentFormulaEntry(const CalculatedColumnDefinition& d);
CalculatedColumnDefinition ParseRecentFormulaEntry(const QString& entry);

}  // namespace tl
