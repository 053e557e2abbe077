#pragma once
// Appending rows to one table of a working database through a single prepared INSERT, for
// engines that write many rows of their own making: each value is bound as the table's
// recordsets would store it (the same conversions and the same refusals), without a recordset's
// per-row bookkeeping. Rows are sent a few dozen at a time, so a row's failure in the table
// (a constraint) is reported by a later Add or by Flush. They go in groups of 1000, each group in
// a transaction of its own unless the caller's transaction is open (then the caller commits).
//
// User-interface thread only; the connection must outlive the writer.

#include "data/ado/Ado.h"
#include "data/ado/SqliteBind.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tl::ado {

class SqliteTableWriter {
 public:
  // Prepares the INSERT for table (name without brackets) of an SQLite connection, its columns
  // of the types given in order. Ready() is false on other providers or when the statement
  // cannot be prepared (Error() then says why).
  SqliteTableWriter(const Connection& connection, const QString& table, std::vector<int> adoTypes);
  ~SqliteTableWriter();
  SqliteTableWriter(const SqliteTableWriter&) = delete;
  SqliteTableWriter& operator=(const SqliteTableWriter&) = delete;

  bool Ready() const { return statement_ != nullptr; }
  AdoError Error() const { return error_; }

  // One new row: values[0 ..] for the columns in order; fewer leaves the rest Null.
  AdoError Add(const std::vector<Variant>& values);
  // Sends the rows not sent yet and commits the open group; the writer can go on afterwards.
  AdoError Flush();
  long long Rows() const { return rows_; }

 private:
  AdoError Fail(int rc, const QString& what);
  AdoError Send();  // the rows bound so far, in one execution

  static constexpr size_t kBatchRows = 64;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  std::vector<int> types_;
  AdoError error_;
  long long rows_ = 0;
  size_t batch_ = 1;    // rows one execution takes at most
  size_t pending_ = 0;  // rows bound, not sent yet
  bool ownGroup_ = false;  // a transaction this writer began and must end
};

}  // namespace tl::ado
