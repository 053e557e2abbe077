#pragma once
// The fillers of a calculated column that one Update statement cannot express, and the row loop
// they share (also meant for the other column tools that rewrite a column in place).
//
// The row loop reads only the columns a filler needs, writes the new column row by row through a
// batch-updating recordset (sent every 1000 rows in one transaction), polls the status window's
// Cancel before every row and shows "n rows processed" with the progress every 1000 rows. A row
// whose value cannot be computed is left Null and counted as failed; the rows written before a
// Cancel keep their values.
//
// Fillers report through FillResult and the last-error values; they show no message themselves
// (the calculated-column command shows one). User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tl {

struct FillResult {
  bool ok = false;          // false: the fill could not run or a write was refused (last error)
  bool cancelled = false;   // the user pressed Cancel; rowsDone rows were written
  long long rowsDone = 0;   // rows the loop went through
  long long rowsFailed = 0; // rows left Null because their value could not be computed
  long long rowsWritten = 0;  // rows given a value
};

// What a row function answers for one row. Refused stops the whole fill (the row function has
// set the last-error values): the loop sends nothing more, and a refusal within the first 1000
// rows (before the first batch is sent) leaves the table as it was.
struct RowValue {
  enum Kind { Value, NoValue, Failed, Refused } kind = NoValue;
  Variant value;
  static RowValue Of(Variant v) { return {Value, std::move(v)}; }
  static RowValue None() { return {NoValue, Variant()}; }
  static RowValue Fail() { return {Failed, Variant()}; }
  static RowValue Refuse() { return {Refused, Variant()}; }
};

// The common row loop: opens selectSql (its last field is the column written, its first
// sourceCount fields are handed to rowFunction in order; -1: every field before the last), shows
// statusTitle in the status window, and writes what rowFunction answers.
FillResult FillColumnRows(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& selectSql,
                          const QString& statusTitle,
                          const std::function<RowValue(const std::vector<Variant>& sources)>& rowFunction,
                          int sourceCount = -1);

// The statement of a row loop over table: the source columns, then (on a server, where a row of
// a table without a key is found by the values read with it) the table's other columns, then the
// target column; " Order By " and orderBy when given.
QString FillSelect(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QStringList& sources,
                   const QString& target, const QString& orderBy = QString());

// Match mode (bReplace false): the first capture group of the first match (no group, no match or
// a Null source: no value). Replace mode: every match, ignoring letter case, replaced by
// replacement (an empty replacement deletes the matches). An invalid pattern fails the fill
// before any row is touched, and so does a pattern that hits the backtracking limit on one of
// the first rows (tlRegExp::kProbeRows) or costs too much time on them (tlRegExp::TooSlow); a
// later row that hits the limit is left Null and counted as failed.
FillResult RegExpColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& source,
                        const QString& newColumn, const QString& pattern, const QString& replacement, bool bReplace);

// The slots (1 to 3) of month, day and year in a number's digits, by the order of the first "m",
// "d" and "y" of the mask (letter case ignored); 1, 2, 3 when one of them is missing.
std::array<int, 3> ParseDateMask(const QString& mask);

// The date a 5 to 8 digit number stands for in that order; nullopt when the value is no whole
// number in 32 bits, a part is missing, or the month or day is impossible (no carry into the
// next month). Years of two digits: 00-29 are 2000-2029, 30-99 are 1930-1999.
std::optional<double> NumberToDateValue(const Variant& value, const std::array<int, 3>& order);

FillResult NumberToDateColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                              const QString& source, const QString& newColumn, const QString& mask);

// A running total of column in the order of orderExpression (the table's order when empty),
// rounded half to even to the leading number of decimals (an empty text: 0). A Null counts as 0;
// a text that is no number leaves the total as it was. A back-end with a statement of its own
// for the job does it.
FillResult AccumulateColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                            const QString& orderExpression, const QString& newColumn, const QString& decimals);

// newColumn = the days from second to first, in one statement (the server's own day difference
// where a plain subtraction of dates gives no days).
FillResult DaysDifferenceColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& first,
                                const QString& second, const QString& newColumn);

// Row numbers 1, 2 ... in the table's order, or uniform random numbers in [0, 1) rounded half to
// even to decimals, freshly seeded for every fill. A back-end with a statement of its own does it.
FillResult RandomOrRowNumberColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                                   const QString& newColumn, int decimals, bool bRowNumbers);

// A table of a MariaDB/MySQL server changed as a whole, where the server's Alter Table commits by
// itself: a copy made under a work name (CREATE TABLE ... LIKE, then every row), changed and
// filled there, and put in the table's place with one atomic RENAME TABLE by Complete. Until then
// the table is untouched: a failure, a Cancel or a kill leaves it as it was (the copy goes with
// the object, or with the next opening after a kill).
class ServerTableCopy {
 public:
  ServerTableCopy(std::shared_ptr<ado::Connection> conn, QString table);
  ~ServerTableCopy();
  ServerTableCopy(const ServerTableCopy&) = delete;
  ServerTableCopy& operator=(const ServerTableCopy&) = delete;

  // Makes the copy with every row. False (the last error set, nothing left) when it cannot.
  bool Make();
  const QString& WorkName() const { return work_; }
  // Puts the copy in the table's place. False (the last error set, the table as it was, the copy
  // gone) when the swap fails.
  bool Complete();

 private:
  void Discard();
  std::shared_ptr<ado::Connection> conn_;
  QString table_;
  QString work_;
  bool made_ = false;
};

}  // namespace tl
