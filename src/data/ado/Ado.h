#pragma once
// src/data (tl_data, no widgets) is the data layer. ado/ is the recordset layer (here) and its
// providers: SQLite for working databases (SqliteProvider.h; many rows appended through one
// prepared insert, SqliteTableWriter.h; large writes journalled past the write-ahead log,
// SqliteJournal.h and SqliteWriteback.h), ODBC (OdbcProvider.h), folders of delimited text
// (TextProvider.h over FolderProvider.h) and workbooks; a long statement stops at the status
// window's Cancel through StatementPoll.h. dialect/ is the SQL dialect and its functions, backends/
// the database back-ends (what sets one apart by a value, its profile, in BackEndProfiles.cpp),
// access/ the data-access routines with the last-error protocol and the one way a failure reaches
// the user (DataAccess.h: ShowLastErrorMessage), table/ the table object and the copies into new
// tables (TableOps.h, OdbcTableCopy.h, WorkTables.h), and the rewrite of a server table's columns
// with values the program computes (ServerRowRewrite.h).
//
// The data-access layer: connections, recordsets, fields and the catalogue, in the vocabulary the
// rest of the program was designed around (cursor types, lock types, DataTypeEnum numbers, the
// error numbers callers branch on). Four providers sit behind it: SQLite for working databases,
// ODBC for servers and foreign files (whose copies into a working database read through
// OdbcRowReader and tell their rows when they are known), folders of delimited text files and
// workbooks (WorkbookProvider.h over WorkbookReader.h). Nothing here shows a message or touches a
// widget; every failure comes back as an AdoError value, and the object also keeps it as its
// LastError.
//
// Ownership: a Connection is shared (std::shared_ptr) because the connection registry refers to
// it by identity while the opener owns it; a Recordset keeps its Connection alive while open.

#include "data/ado/AdoTypes.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tl::ado {

enum CursorTypeEnum { adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum { adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3, adLockBatchOptimistic = 4 };
enum CursorLocationEnum { adUseServer = 2, adUseClient = 3 };
enum ObjectStateEnum { adStateClosed = 0, adStateOpen = 1, adStateConnecting = 2, adStateExecuting = 4, adStateFetching = 8 };
enum ExecuteOptionEnum { adCmdText = 1, adAsyncExecute = 16, adExecuteNoRecords = 128 };
enum ColumnAttributesEnum { adColFixed = 1, adColNullable = 2 };

// Error numbers the program branches on or reports. Provider errors are negative HRESULTs,
// the layer's own are small positive numbers.
namespace err {
constexpr long kNoCurrentRecord = 3021;        // "Either BOF or EOF is True, or the current record has been deleted."
constexpr long kItemNotFound = 3265;           // no field / table of that name
constexpr long kFeatureNotAvailable = 3251;    // the provider does not support the operation
constexpr long kObjectClosed = 3704;           // operation on a closed object
constexpr long kObjectNotSet = 91;             // no object
constexpr long kUnspecified = -2147467259;     // E_FAIL: general provider failure
constexpr long kErrorsInCommand = -2147217900; // syntax or semantic error in a statement
constexpr long kNoSuchTable = -2147217865;     // table or view does not exist
constexpr long kAuthFailed = -2147217843;      // log-in refused
constexpr long kReadOnly = -2147217911;        // permission denied / database opened read-only
constexpr long kCantOpen = -2147467259;        // file missing or not a database (E_FAIL, as the providers report it)
constexpr long kIntegrity = -2147217873;       // constraint violation
constexpr long kCancelled = -2147217842;       // operation cancelled
}  // namespace err

// One failure: number as above, the provider's description, and where known the SQL state, the
// driver's own message and the statement.
struct AdoError {
  long number = 0;
  QString description;
  QString sqlState;
  QString nativeMessage;
  QString sql;
  bool ok() const { return number == 0; }
  explicit operator bool() const { return number != 0; }  // true when there is an error
  static AdoError None() { return {}; }
  static AdoError Make(long number, const QString& description, const QString& sql = QString());
};

// A column of a recordset or of a catalogue table.
struct FieldInfo {
  QString name;
  int type = adVarWChar;   // DataTypeEnum
  long definedSize = 0;    // characters for text, bytes for binary, the storage size for numbers
  int precision = 0;
  int numericScale = 0;
  long attributes = adColNullable;
  // Where the column comes from (empty for expressions): used by writable recordsets.
  QString baseTable;
  QString baseColumn;
  bool autoIncrement = false;
  Variant defaultValue;     // catalogue only: the column's default, Empty when none
  // The type as the source declares it ("DATE", "datetime", "DECIMAL(12,2)"), where the source
  // tells; empty when unknown. It tells apart what one ADO type covers: a DATE column holds days
  // only, a DATETIME or TIMESTAMP column a time of day too.
  QString declaredType;
};

// A date column declared DATE: it holds days without a time of day, and a copy of it is declared
// DATE too. A date column whose declared type is unknown is not one (it copies as DATETIME).
bool IsDayDateColumn(const FieldInfo& f);

// A table, view or procedure of the catalogue.
struct CatalogTable {
  QString name;
  QString type;            // "TABLE", "VIEW", "SYSTEM TABLE", "ACCESS TABLE", "PROCEDURE", ...
  Variant dateCreated;     // a date, or Empty where the source does not tell
  Variant dateModified;
  std::vector<FieldInfo> columns;  // filled by Catalog lookups of one table; empty in lists
};

struct CatalogIndex {
  QString name;
  QString table;
  bool unique = false;
  bool primaryKey = false;
  QStringList columns;
};

class Connection;

// A set of rows from a query. Forward-only recordsets stream; static ones know their RecordCount
// and move freely without holding every row (the provider re-reads windows as needed).
class Recordset {
 public:
  virtual ~Recordset() = default;

  virtual ObjectStateEnum State() const = 0;
  virtual QString Source() const = 0;  // the statement as given (the active command's text)
  virtual CursorTypeEnum CursorType() const = 0;
  virtual LockTypeEnum LockType() const = 0;
  virtual CursorLocationEnum CursorLocation() const = 0;
  virtual std::shared_ptr<Connection> ActiveConnection() const = 0;

  virtual int FieldCount() const = 0;
  virtual const FieldInfo& Field(int index) const = 0;
  // Zero-based position of the field of that name (letter case ignored), -1 when there is none.
  int FieldIndex(const QString& name) const;

  virtual bool IsEOF() const = 0;
  virtual bool IsBOF() const = 0;
  virtual AdoError MoveNext() = 0;
  virtual AdoError MovePrevious() = 0;
  virtual AdoError MoveFirst() = 0;
  virtual AdoError MoveLast() = 0;
  virtual AdoError Move(long long rows);
  // Rows in the set; -1 where the cursor does not know it (forward-only).
  virtual long long RecordCount() = 0;
  // One-based position of the current row; -1 at BOF/EOF or where unknown.
  virtual long long AbsolutePosition() const = 0;

  // The current row's value of a field; error 3021 without a current row, 3265 for a bad index.
  virtual AdoError GetValue(int index, Variant& out) const = 0;
  Variant Value(int index) const;            // Empty on error
  Variant Value(const QString& name) const;  // Empty on error

  // Writing (ReadWrite and BatchUpdate recordsets): AddNew starts a new row, SetValue fills the
  // new or current row, Update keeps it (sent at once, or at UpdateBatch for batch recordsets).
  virtual AdoError AddNew();
  virtual AdoError SetValue(int index, const Variant& value);
  virtual AdoError Update();
  virtual AdoError CancelUpdate();
  virtual AdoError UpdateBatch();
  virtual AdoError Delete();

  virtual AdoError Close() = 0;

  // Copying all rows from the current (first) row on into a table of the target connection's
  // database (the same database, or another the engine can reach), inside the database engine
  // instead of row by row: providers that can do it say so here. `tick` is called after `first`
  // rows and then after every further `every` rows, with the count so far, and answers false to
  // stop (the rows copied so far stay). Afterwards the recordset is at its end, or where the copy
  // stopped.
  virtual bool CanCopyRowsWithin(const Connection& target) const { (void)target; return false; }
  virtual AdoError CopyRowsWithin(const Connection& target, const QString& table, long long first, long long every,
                                  const std::function<bool(long long rowsDone)>& tick, long long* rowsCopied) {
    (void)target; (void)table; (void)first; (void)every; (void)tick; (void)rowsCopied;
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The provider cannot copy rows by itself.")));
  }
  // Copying a set that is a whole table, from its first row, into a new table `table` of another
  // database the engine can reach, made with the source table's own definition: one statement
  // whose rows the engine moves as they are stored, without reading their values, in one
  // transaction with the table's making. No ticks come: a Cancel seen by the connection's
  // statement poll stops it with kCancelled, and then, as after any failure, nothing of the table
  // is made. Afterwards the recordset is at its end. Providers and sets that cannot do it say so
  // here (the caller then makes the table itself and copies rows).
  virtual bool CanCopyTableInto(const Connection& target) const { (void)target; return false; }
  virtual AdoError CopyTableInto(const Connection& target, const QString& table, long long* rowsCopied) {
    (void)target; (void)table; (void)rowsCopied;
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The provider cannot copy a table by itself.")));
  }
  // The row count where it costs no second run of the statement (already known, or the table's
  // own count when the set is a whole table); -1 otherwise. For progress bars and log lines, which
  // must never run a heavy statement twice for a number.
  virtual long long CheapRecordCount() { return -1; }
  // Ends the read the recordset keeps open on its connection between moves: a statement part-way
  // through its rows holds its view of the database, so rows that other connections write stay
  // unseen on this connection (and a write-ahead log cannot be checkpointed past them) until it
  // ends. The current row stays readable and writable; the next move reads the rows again.
  // Nothing where no read is held.
  virtual void ReleaseRead() {}

  const AdoError& LastError() const { return lastError_; }

 protected:
  AdoError Fail(const AdoError& e) const { lastError_ = e; return e; }
  AdoError Ok() const {
    if (lastError_.number != 0) lastError_ = AdoError{};
    return AdoError{};
  }
  mutable AdoError lastError_;
};

// The provider side of a connection. Implemented by the SQLite and ODBC providers.
class ProviderConnection {
 public:
  virtual ~ProviderConnection() = default;
  virtual AdoError Open(const QString& connectionString, const QString& user, const QString& password) = 0;
  virtual AdoError Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsReadOnly() const = 0;
  virtual QString ProviderName() const = 0;
  // Provider properties by name ("DBMS Name", "DBMS Version", "Data Source", ...); Empty when unknown.
  virtual Variant Property(const QString& name) const = 0;
  virtual AdoError SetProperty(const QString& name, const Variant& value) = 0;
  virtual AdoError Execute(const QString& sql, long long* recordsAffected) = 0;
  virtual AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                                 LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) = 0;
  virtual AdoError BeginTrans() = 0;
  virtual AdoError CommitTrans() = 0;
  virtual AdoError RollbackTrans() = 0;
  virtual int TransactionLevel() const = 0;
  virtual AdoError Tables(std::vector<CatalogTable>& out) = 0;  // tables and views, without columns
  virtual AdoError Procedures(std::vector<CatalogTable>& out) = 0;
  virtual AdoError Columns(const QString& table, std::vector<FieldInfo>& out) = 0;
  virtual AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out) = 0;
  virtual AdoError RenameTable(const QString& oldName, const QString& newName) = 0;
  // Asks a running statement to stop (from a status window's cancel); harmless when idle.
  virtual void Interrupt() {}
  // See Connection::CopyQueryWithin.
  virtual bool CanCopyQueryWithin() const { return false; }
  virtual AdoError CopyQueryWithin(const QString& table, const QString& sql, long long first, long long every,
                                   const std::function<bool(long long rowsDone)>& tick, long long* rowsCopied) {
    (void)table; (void)sql; (void)first; (void)every; (void)tick; (void)rowsCopied;
    return AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The provider cannot copy rows by itself."));
  }
};

// A connection to one database. Open picks the provider from the connection string.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static std::shared_ptr<Connection> Create();
  ~Connection();

  AdoError Open(const QString& connectionString, const QString& user = QString(), const QString& password = QString());
  AdoError Close();
  ObjectStateEnum State() const;
  bool IsReadOnly() const;

  // The connection string as the provider reports it (password values masked by the logs, not here).
  QString ConnectionString() const { return connectionString_; }
  QString Provider() const;
  Variant Property(const QString& name) const;
  AdoError SetProperty(const QString& name, const Variant& value);

  // Runs one statement in the provider's own language (the SQLite provider reads the program's
  // dialect). recordsAffected may be null.
  AdoError Execute(const QString& sql, long long* recordsAffected = nullptr);
  AdoError OpenRecordset(const QString& sql, CursorTypeEnum cursor, LockTypeEnum lock, CursorLocationEnum location,
                         std::shared_ptr<Recordset>& out);

  AdoError BeginTrans();
  AdoError CommitTrans();
  AdoError RollbackTrans();
  int TransactionLevel() const;

  // The catalogue.
  AdoError Tables(std::vector<CatalogTable>& out);
  AdoError Procedures(std::vector<CatalogTable>& out);
  // One table with its columns in field order; error kItemNotFound when there is none (name
  // compared as the provider compares names: letter case ignored on the SQLite provider).
  AdoError Table(const QString& name, CatalogTable& out);
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out);
  AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out);
  AdoError RenameTable(const QString& oldName, const QString& newName);

  void Interrupt();

  // Appends the rows of a query (sql: one SELECT in the provider's language) to the existing
  // table `table`, in the query's order, inside the database engine in one pass, with the ticks
  // of Recordset::CopyRowsWithin: `tick` after `first` rows and then after every further `every`
  // rows, with the count so far; false stops the copy and the rows copied so far stay. Providers
  // that cannot do it say so (and answer kFeatureNotAvailable).
  bool CanCopyQueryWithin() const;
  AdoError CopyQueryWithin(const QString& table, const QString& sql, long long first, long long every,
                           const std::function<bool(long long rowsDone)>& tick, long long* rowsCopied);

  ProviderConnection* Impl() const { return impl_.get(); }

  const AdoError& LastError() const { return lastError_; }

  // Providers register a factory that claims connection strings; the SQLite provider is built in.
  using ProviderFactory = std::function<std::unique_ptr<ProviderConnection>(const QString& connectionString)>;
  static void RegisterProvider(ProviderFactory factory);

 private:
  Connection() = default;
  AdoError Keep(const AdoError& e) { lastError_ = e; return e; }
  AdoError NotOpen();

  std::unique_ptr<ProviderConnection> impl_;
  QString connectionString_;
  AdoError lastError_;
};

// Reads a connection string into its keys (upper-cased) and values: ConnectionStringPairs
// (shared/ConnectionReference.h), the one reading the shown text, the data folder's name and the
// password mask (shared/ConnectionPairs.h) use too.
std::vector<std::pair<QString, QString>> ParseConnectionString(const QString& connectionString);
QString ConnectionStringValue(const QString& connectionString, const QString& key);
// A value written so that ParseConnectionString reads it back whole: as it is when it holds no
// ";", "=", quote, brace or line break and no blank at either end; otherwise in double quotes,
// or in single quotes when it holds double quotes only, with the enclosing quote doubled inside.
QString QuoteConnectionValue(const QString& value);

}  // namespace tl::ado
