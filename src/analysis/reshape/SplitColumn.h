#pragma once
// New columns derived in place from one column of a table: the leftmost, rightmost or middle
// characters of a text, the year, month, day or weekday of a date (AddSplitColumn: one "Alter
// Table" and one "Update"), or the words of a text, one word per column (SplitColumnWords: the
// rows read and written through one batch recordset; on a MariaDB/MySQL server, where a table
// without a key cannot be written row by row and Alter Table commits by itself, written into a
// numbered copy with the new columns, swapped in whole, ServerRowRewrite). No new table is made; each added column
// is noted in the table's audit description.
//
// User-interface thread only.

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

enum class ColumnPart { Left, Right, Mid, Year, Month, Day, WeekDay };

// The statements a successful AddSplitColumn ran, for the recorded macro lines.
struct SplitColumnStatements {
  QString column;  // the added column
  QString alter;
  QString update;
};

// Adds "<column>_<suffix>" to table, TEXT(n) for the text parts and INTEGER for the date parts
// (in the server's type names), and fills it with Left([column],n), Right([column],n),
// Mid([column],start,n), Year([column]), Month, Day or WeekDay. The same n goes into the type
// and the expression. Notes "Add Column <new> Formula=<expression>" in the audit description.
// False, with the last error shown, when either statement fails; a column added before a failed
// update is removed again. conn: null takes the main window's connection.
bool AddSplitColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                    ColumnPart part, const QString& suffix, int n = 0, int start = 0,
                    SplitColumnStatements* made = nullptr);

// The macro lines that repeat an AddSplitColumn: the column removed first (so a rerun of the
// macro starts clean), then each statement through tlm.ExecSQL, guarded.
QStringList AddSplitColumnScriptLines(const QString& table, const SplitColumnStatements& made);

// The words of one value placed in nCols columns (element k for column k + 1; nullopt: column
// not written). WordDelimiterAlt (exact case) becomes WordDelimiter first; the text is cut at
// WordDelimiter in any letter case into at most nCols parts, the last holding the rest; runs of
// delimiters give empty words, nothing is trimmed. One part goes to column 1; nCols parts to
// columns 1..nCols; m parts in between fill columns 1..m-1 and the last part goes to the last
// column. An empty text writes nothing.
std::vector<std::optional<QString>> PlaceWords(const QString& text, int nCols, const QString& WordDelimiter,
                                               const QString& WordDelimiterAlt);

// Adds "<newColName>_1" .. "<newColName>_<nCols>" as TEXT(colWidth) to TableName (a column that
// exists already is used again, silently) and writes into them the words of colName by
// PlaceWords. Every new column of every row is cleared first, so a rerun leaves no word of an
// earlier run behind. Words longer than colWidth are not written; their number is reported at
// the end. The Cancel is read before the first row and after every 1000 rows (progress shown
// there; the pause point "Splitting words at row <N>" of shared/TestPause.h comes just before each
// read, N the rows done). A Cancel stops the split and its run and is said once, in words left as
// the last error with the cancel's number (the answer is false): read before the first row,
// nothing is kept ("Operation Cancelled"); read part-way, the columns stay with the words of the
// rows done ("Operation Cancelled. The new columns W_1 to W_3 of T were kept with the words of the
// first 2,000 rows; the other rows have none."); read once all is written, with every row's.
// The status window is hidden on every way out. False when the columns cannot be read or
// written (message shown). conn: null takes the main window's connection.
bool SplitColumnWords(const std::shared_ptr<ado::Connection>& conn, const QString& TableName, const QString& colName,
                      int colWidth, int nCols, const QString& newColName, const QString& WordDelimiter,
                      const QString& WordDelimiterAlt);

// Removes column from table (what the recorded lines of a split column call first, so that a
// macro can run again): true without change when there is no such column; else true when
// dropped, noted "Removed Column <column>" in the audit description; false with the last error
// shown when the drop fails.
bool RemoveTableColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column);

// The recorded line: tlm.SplitColumnIntoWords "T","C",W,N,"B","D","A".
QString SplitColumnWordsScriptLine(const QString& table, const QString& column, int colWidth, double nWords,
                                   const QString& base, const QString& WordDelimiter, const QString& WordDelimiterAlt);

}  // namespace tl
