#pragma once
// How a working database journals a statement that makes a large table.
//
// Working databases keep a write-ahead log (kWorkingDatabasePragmas): cheap commits, readers never
// blocked. A table filled by one statement (SELECT ... INTO; an in-engine copy of a query's rows
// into a table, Connection::CopyQueryWithin and Recordset::CopyRowsWithin; the copy a table's
// rebuild makes, ALTER COLUMN and the column conversion on it) is then written twice: every page goes into the log, and the checkpoint copies it into the database file
// afterwards. With a rollback journal the new pages go straight into the file (the journal keeps
// only the few pages the statement changed, such as the schema's), so a result of millions of
// rows is written once.
//
// The SQLite provider therefore runs such a statement under the rollback journal (synchronous=FULL,
// as a fresh SQLite connection would) and puts the log back right after it, when all of these hold:
//  - the database file is at least LargeResultJournalBytes() long, a quarter of that for a
//    table's rebuild (the two switches cost a few fsyncs, tens of milliseconds, which a small
//    table never earns back; a rebuild's copy is the whole table, which the log would hold and
//    its checkpoint read back and write again);
//  - the statement runs on its own, not inside a transaction the caller opened, and no other
//    statement of the connection is reading;
//  - this connection is the only one on the file, in this process or any other (a switch out of
//    the log is refused while another connection has the file open; the attempt does not wait).
// Otherwise the statement runs under the log as always. Either way the statement is one
// transaction: a failure or a kill leaves no part of its table (the rollback journal is played
// back by the next connection to open the file, which puts the log back too). Grids and other
// recordsets of the same connection read on across the switches.
//
// An in-engine copy into another working database (Recordset::CopyRowsWithin with the target
// attached to the source's connection) writes its table past the target's log the same way: the
// target's own connection leaves its log before the attachment opens the file, under the same
// conditions, with the size of the database the rows come from counted for the threshold (twice
// that size for a whole table copied as stored, Recordset::CopyTableInto, whose cost is mostly
// its writes).
//
// A run of such statements (a split into a table per group) can hold the rollback journal for all
// of them with a LargeResultsRun: one switch out of the log and one back for the run, not two for
// every table. The same conditions hold when the run begins; when they do not, nothing changes
// and each statement journals on its own as above. A kill part-way leaves the tables made whole
// and none of the statement that was running. Every commit inside a run is synced as under the
// rollback journal, so a run holds only the statements that make its tables (the split makes them
// in one transaction of its own inside the run, which commits, and syncs, once). A connection
// closed while a run holds the journal leaves its file so, and the next opening puts the log back:
// an export of a large table into another working database holds the target's journal for the
// copy, the rename and the close, which saves the switch back and the checkpoint on the way out.
//
// User-interface thread only (like the connections themselves).

#include <memory>

namespace tl::ado {

class Connection;

class LargeResultsRun {
 public:
  // Holds the rollback journal of an SQLite working database for the run when it can.
  // expectedBytes: what the run's statements are known to bring from elsewhere (a copy from
  // another database), counted as if the file were that large.
  explicit LargeResultsRun(std::shared_ptr<Connection> connection, long long expectedBytes = 0);
  // Puts the log back (when nothing reads on the connection; otherwise at its next statement).
  ~LargeResultsRun();
  LargeResultsRun(const LargeResultsRun&) = delete;
  LargeResultsRun& operator=(const LargeResultsRun&) = delete;

  // Whether the run holds the rollback journal.
  bool Holding() const { return holding_; }

 private:
  std::shared_ptr<Connection> connection_;
  bool holding_ = false;
};

// The database size (bytes) from which a large result's statement uses the rollback journal.
long long LargeResultJournalBytes();
// Sets that size (tests use 0: every eligible statement switches) and returns the previous one.
long long SetLargeResultJournalBytes(long long bytes);

}  // namespace tl::ado
