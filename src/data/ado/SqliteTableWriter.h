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

// A number of a row written by SqliteTableWriter::AddNumbers: Null, a whole number or a double
// (a double that is not a number goes in as Null, as SQLite stores it).
struct SqlNumber {
  enum class Kind : unsigned char { Null, Integer, Real };
  Kind kind = Kind::Null;
  union {
    long long integer = 0;
    double real;
  };

  static SqlNumber Whole(long long v) {
    SqlNumber n;
    n.kind = Kind::Integer;
    n.integer = v;
    return n;
  }
  static SqlNumber Real(double v) {
    SqlNumber n;
    n.kind = Kind::Real;
    n.real = v;
    return n;
  }
  bool IsNull() const { return kind == Kind::Null; }
  double ToDouble() const { return kind == Kind::Integer ? static_cast<double>(integer) : kind == Kind::Real ? real : 0.0; }
  Variant ToVariant() const;
};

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
  // The same for a row of plain numbers, bound as they are: for columns whose type takes them
  // unchanged (whole numbers into whole-number columns; either into Double and Decimal ones,
  // whose numeric affinity stores a whole double as the recordsets' binding does). No Variant
  // and no conversion per value: for engines writing thousands of computed rows.
  AdoError AddNumbers(const SqlNumber* values, size_t count);
  // Sends the rows not sent yet and commits the open group; the writer can go on afterwards.
  AdoError Flush();
  long long Rows() const { return rows_; }

 private:
  AdoError Fail(int rc, const QString& what);
  AdoError Send();  // the rows bound so far, in one execution
  AdoError BeginRow();  // the writer's own transaction when none is open
  AdoError EndRow();    // counts the row bound, sends the batch when full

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
