#pragma once
// What the sampling engines share for their result tables: the table made from leading columns
// of their own followed by the source's columns, a writer that sends its rows in batches of 1000
// (so memory stays flat however many rows go out), the selection's row count and the message of
// a failed data-access step.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl {

namespace ado {
class SqliteTableWriter;
struct SqlNumber;
}
class clsADOTable;
class clsNewADOTable;

namespace sample {

// Appends every column of the source to the definition, in column order. A source column whose
// name the definition already holds (a sample of a sample has its own OriginalRow) is added as
// that name followed by 0, 1 ... so that no source value is lost or shifted.
void AddSourceColumns(clsNewADOTable& builder, const clsADOTable& table);

// Rows of the selection "From [table] Where ..." (from: the text after "Select Count(*) "); -1
// when they cannot be counted.
long long CountSelection(const std::shared_ptr<ado::Connection>& conn, const QString& from);

// The selection's row count as the back-end reports it for the open recordset, falling back on
// a count statement when it answers -1 or 0.
long long SelectionCount(const clsADOTable& table, const std::shared_ptr<ado::Recordset>& rs, const QString& where,
                         const QString& from);

// Rows of the selection for a progress display only. On a working database and without
// criteria: the table's largest row address, one index lookup, where a count statement would
// read the whole table again (rows deleted since make it too large, never too small). Elsewhere
// SelectionCount.
long long ProgressCount(const clsADOTable& table, const std::shared_ptr<ado::Recordset>& rs, const QString& where,
                        const QString& from);

// LastErrorText + " (" + LastErrorNumber + ")" as a critical message.
void ShowLastDataError();
// The failure e of routine as the last error, then shown as above. A full disk while `what` (a
// table, as a user names it) was written is said in words instead (DiskFullText), with the
// failure's number kept as the last error's for scripts but not shown.
void ShowDataFailure(const QString& routine, const ado::AdoError& e, const QString& what = QString());

// Appends rows to an open batch recordset, sending them every 1000 rows. On a working database
// (conn given) the rows go to the recordset's table through one prepared INSERT instead, bound as
// the recordset would bind them: a recordset's per-row bookkeeping cost several times the insert.
class BatchWriter {
 public:
  explicit BatchWriter(std::shared_ptr<ado::Recordset> rs, const std::shared_ptr<ado::Connection>& conn = nullptr,
                       const QString& table = QString());
  // Only the working database's INSERT, for a table of the column types given (as its
  // definition gave them); Direct() is false elsewhere, and such a writer must not be used.
  BatchWriter(const std::shared_ptr<ado::Connection>& conn, const QString& table, const std::vector<int>& types);
  ~BatchWriter();
  bool Direct() const { return direct_ != nullptr; }
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;
  // values[0 ..]: the new row's fields in order (fewer leaves the rest Null).
  ado::AdoError Add(const std::vector<Variant>& values);
  // A row of plain numbers for Decimal, Double and whole-number columns: bound as they are on a
  // working database, as Variants through the recordset elsewhere.
  ado::AdoError AddNumbers(const ado::SqlNumber* values, size_t count);
  // Sends the rows not sent yet and closes the recordset.
  ado::AdoError Finish();
  // Gives up: the rows not committed yet are rolled back and the recordset closed without
  // sending them, so that a failed run (a full disk) can still drop its table afterwards.
  void Abandon();
  long long Rows() const { return rows_; }

 private:
  std::shared_ptr<ado::Recordset> rs_;
  std::unique_ptr<ado::SqliteTableWriter> direct_;
  long long rows_ = 0;
  bool pending_ = false;
};

}  // namespace sample
}  // namespace tl
