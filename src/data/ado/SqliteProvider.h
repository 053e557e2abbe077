#pragma once
// The SQLite provider of the data-access layer: working databases are SQLite files, and this
// provider reads the program's Access-flavoured SQL (translated statement by statement) so that
// statements mean on SQLite what they mean on Jet.
//
// Connection strings it claims: a Jet/ACE provider string ("Provider=Microsoft.Jet.OLEDB.4.0;
// Data Source=...") or "Provider=Tallomir.SQLite;Data Source=..." whose data source is an SQLite
// file (the file's header decides, not its name), and a bare path to such a file. A real Access
// file is not claimed: the ODBC provider opens it read-only. "Mode=Read" opens read-only.

#include "data/ado/Ado.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct sqlite3;

namespace tl::ado {

// The provider for a connection string, or null when the string is not one this provider serves.
std::unique_ptr<ProviderConnection> SqliteProviderFor(const QString& connectionString);

// True when the file starts with the SQLite header.
bool IsSqliteFile(const QString& path);
// True when the file starts with the header of an Access (Jet or ACE) database.
bool IsAccessFile(const QString& path);

// Creates a new empty working database at path (fails when a file exists there).
AdoError CreateSqliteDatabase(const QString& path);

// A new, empty database in memory served by this provider (the dialect and its functions
// included), for providers that load a foreign file into tables and let this provider answer
// the queries. handle receives the raw connection for the loading; it belongs to the provider and
// closes with it.
AdoError CreateSqliteMemoryProvider(std::unique_ptr<ProviderConnection>& out, sqlite3*& handle);

// How a working database is opened for writing: its journal and how often it syncs. (Its pages
// are read with a read call each, not through a memory map: a map would count every page a pass
// touched as the program's own memory, which then grows with the tables it reads.)
inline constexpr const char* kWorkingDatabasePragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// The worker threads SQLite's sorter may use on this machine (PRAGMA threads): one per core
// beyond the first, up to the number past which more stopped paying when measured.
int SorterThreads();

// The provider name reported by Connection::Provider for SQLite connections.
inline constexpr const char* kSqliteProviderName = "Tallomir.SQLite";

// The raw handle of an open SQLite connection (null for other providers or closed connections):
// for the few places that stream rows themselves (grids, bulk copies).
sqlite3* SqliteHandle(const Connection& connection);

// A row test run inside one statement of an SQLite connection, for passes that would otherwise
// read every row only to keep a few: while it is installed, the statement's SQL function
// tl_row_pick(x, keep) answers pick(x) on the rows whose keep is true (x as a number, Null as
// nothing; rounded to four decimals when adoType is adCurrency, as such a field reads) and 0 on
// the others, without asking pick; the second form hands pick x as a field of that type reads
// it (a date, a text, Currency ...). SQLite
// evaluates the function on each row just before it hands the row over (in a statement without
// ORDER BY, GROUP BY or DISTINCT), so the rows that reach the caller arrive right after pick said
// yes to them, in order. Installed() is false on other
// providers, or while another pick runs on the connection: the caller then reads every row.
class ScopedRowPick {
 public:
  ScopedRowPick(const Connection& connection, int adoType, std::function<bool(std::optional<double>)> pick);
  ScopedRowPick(const Connection& connection, int adoType, std::function<bool(const Variant&)> pick);
  // The second form with a lane for numbers that makes no Variant: a value stored as a number
  // goes to numberPick as the number such a field reads (Currency to four decimals, a Single
  // to single precision, a date as its day number); Null, texts and blobs, and every value of a
  // Boolean or text field, go to valuePick as the field reads them.
  ScopedRowPick(const Connection& connection, int adoType, std::function<bool(double)> numberPick,
                std::function<bool(const Variant&)> valuePick);
  ~ScopedRowPick();
  ScopedRowPick(const ScopedRowPick&) = delete;
  ScopedRowPick& operator=(const ScopedRowPick&) = delete;
  bool Installed() const { return owner_ != nullptr; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  void* owner_ = nullptr;
};

// Rewriting the values of one column of a table in place in one UPDATE statement of an SQLite
// connection, so the table ends wholly rewritten or, when the statement fails (a refusal, a full
// disk, a kill), exactly as it was. rewrite is asked about every value, Null included, in the
// table's order, as a field of type adoType reads it: Keep leaves the row alone, Write stores
// `answer` (a text, a number, a date, a Boolean or Null), Refuse fails the whole statement with
// `answer`'s text as its message (nothing is changed). `again` is true when SQLite asks once more
// about a row it was already asked about (a table with triggers updates in two passes): the
// answer must be the same, and nothing should be counted. A row whose new value the table
// refuses (a unique index, NOT NULL, a CHECK) keeps its value and counts as skipped; a trigger's
// RAISE fails the statement. Statements the connection's poll stops fail with kCancelled; the
// caller that wants a Cancel to keep the rows done installs a poll that never stops and answers
// Keep from then on. kFeatureNotAvailable on other providers, and while another rewrite runs on
// the connection.
// KeepRest: keep this value and every later one without asking again (the rewrite was cancelled:
// the rows already changed stay, and the statement only passes over the rest).
enum class RewriteAnswer { Keep, Write, Refuse, KeepRest };
struct ColumnRewriteCounts {
  long long rowsChanged = 0;  // rows rewrite answered Write for
  long long rowsWritten = 0;  // of those, the rows stored (the rest the table refused)
};
using ColumnRewriteFn = std::function<RewriteAnswer(const Variant& value, Variant& answer, bool again)>;
AdoError RewriteColumnValues(const Connection& connection, const QString& table, const QString& column, int adoType,
                             const ColumnRewriteFn& rewrite, ColumnRewriteCounts* counts = nullptr);

// Runs alterSql, an ALTER TABLE ... ALTER COLUMN of the program's dialect, which rebuilds the
// table, with the rebuild's copy of `column` asking rewrite about each value on the way (as
// RewriteColumnValues asks, `again` always false): the values are converted in the one copy the
// type change makes anyway, all or nothing. kFeatureNotAvailable where the statement makes no such
// copy, and on other providers.
// textNumbers, where given, is asked first about each value stored as text, with its UTF-8 bytes:
// true writes `number` (counted as rewrite's Write), false asks rewrite about the value as usual.
// A lane for the many texts a caller reads without a value made of each (plain digits).
using TextNumberRewriteFn = std::function<bool(const char* utf8, int bytes, double& number)>;
AdoError AlterColumnRewriting(const Connection& connection, const QString& alterSql, const QString& column, int adoType,
                              const ColumnRewriteFn& rewrite, ColumnRewriteCounts* counts = nullptr,
                              const TextNumberRewriteFn* textNumbers = nullptr);

// The name by which the rows of a table are addressed: the first of "rowid", "oid" and "_rowid_"
// that no column of the table shadows, else the table's INTEGER PRIMARY KEY column (the rowid
// under its own name). Empty for a view, a table without rowids, or a table that shadows all
// three names and has no INTEGER PRIMARY KEY: its rows have no single address to page or write by.
QString SqliteRowAddress(sqlite3* db, const QString& table);

// The columns whose values name one row of a table: the row address above when there is one;
// otherwise (a table without rowids, or one that shadows the three names) its PRIMARY KEY columns
// in key order, provided none of them can hold Null. Empty where no unique row address exists
// (a view, a table without such a key): its rows can be read but not written one by one.
QStringList SqliteRowKey(sqlite3* db, const QString& table);

// The smallest and the largest row address of a table (see SqliteRowAddress), each read at an end
// of its b-tree; nullopt for a table without rows or without an address.
std::optional<std::pair<long long, long long>> SqliteRowAddressRange(sqlite3* db, const QString& table);

}  // namespace tl::ado
