#pragma once
// The ODBC provider of the data-access layer, over unixODBC: server databases (MariaDB/MySQL,
// SQL Server through FreeTDS, any data source name) and real Access files, which open
// read-only through the mdbtools driver. Statements pass through unchanged: the back-ends have
// already translated them into the server's language.
//
// Connection strings it claims:
//  - "DSN=...", "FILEDSN=..." or "DRIVER=..." (optionally with "Provider=MSDASQL"): handed to
//    the driver manager as they are;
//  - the SQL Server providers (SQLOLEDB, SQLNCLI*, MSOLEDBSQL*): rewritten for FreeTDS;
//  - MySQL or MariaDB providers: rewritten for the MariaDB driver;
//  - the Jet/ACE providers whose data source is a real Access file (by its header): the mdbtools
//    driver, read-only. A working database (SQLite file) stays with the SQLite provider.
//
// Every ODBC failure comes back as an AdoError whose number is the one callers branch on (by
// SQLSTATE, AdoErrorNumberForSqlState) with the SQLSTATE and the driver's messages kept.
//
// A statement has no time bound of its own (a long query that works goes on), but Cancel and a
// signal's stop reach it (StatementPoll.h), and every other call that waits on the server
// (prepares, catalogue reads, row counts): the cancel is sent from a thread of its own, only while
// the call is inside the driver, to that statement alone (on a connection the program makes for its
// cancels: to a MariaDB server as "KILL QUERY ID <query id>"; to a MySQL server, which has no query
// ids, as "KILL QUERY <connection id>", the connection's next statement held back until the KILL
// is answered). What is said is what the server did: a call that returns gives its own answer (a
// committed write a success; "Operation Cancelled" only when the server stopped the statement).
// One that has not returned a second after the cancel (half a second on a signal's stop) ends the
// wait, a plain query (a SELECT, SHOW or DESCRIBE alone, which changes nothing) as cancelled, any
// other statement with "The server at <host:port> has not confirmed the cancel: the
// statement may still complete on the server." A SELECT that takes a sequence's next value counts
// as one that may change data (OdbcConnection::MayWrite); one that calls a stored function
// counts as a read. The call then stays the connection's, whose next
// use waits for it, at most the connection's log-in time-out (the status window saying so; Cancel
// ends that wait too). The connection is given up on when the cancel's own connection fails or
// the call has not come back within that bound: its handles go to the threads still inside the
// driver, which free them when it returns, its recordsets are closed, and every later use of the
// connection is refused with "The server at <host:port> stopped answering: the database must be
// opened again." The program may end meanwhile without waiting for those threads
// (AbandonableCall.h). The machinery and its threading contract: OdbcPendingCall.h.
//
// A statement text shorter than five characters never reaches the MariaDB driver, which refuses
// it without letting go of its lock on the connection (a later call on another thread would wait
// for good): the program answers it as the driver does, with SQLSTATE 42000 and the driver's own
// words ("[ma-<driver version>][<server version>]Syntax error or access violation"), and the
// connection goes on (OdbcConnection::RefusedText).
//
// The provider's rooms: OdbcConnection (statements, transactions, catalogue), OdbcPendingCall
// (calls Cancel reaches), OdbcRecordset, OdbcRowReader (the import's bulk reader), OdbcValues (the
// value conversions), OdbcTargets (connection strings and drivers), OdbcCommon (what all share).

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tl::ado {

// The provider name Connection::Provider reports for ODBC connections (ADO's name for it).
inline constexpr const char* kOdbcProviderName = "MSDASQL";

namespace err {
constexpr long kTimeoutExpired = -2147217871;     // query or log-in time-out (SQLSTATE HYT00/HYT01)
constexpr long kRowNotFound = -2147217864;        // the row to update or delete is not there any more
constexpr long kTransactionExists = -2147168237;  // a nested transaction the server cannot nest
}  // namespace err

// The double a MySQL or MariaDB server wrote as text because the column of the result is a text
// (a computed double beside texts in a UNION, an IF or a CASE): its shortest exact form, such as
// "0.30000000000000004", "409944.8099999999" or "1e20", which the provider reads as the Double it
// stands for, so that it shows in the script language's form ("0.3", "409944.81", "1E+20") like
// every other double. A decimal number with a point or an exponent, without the leading zeros and
// the trailing fraction zeros such a server never writes; nullopt for any other text ("1.50",
// "007.5", "12", "1,5", "abc"), which stays the text it is.
std::optional<double> DoubleFromServerText(const QString& text);

// The drivers the provider maps provider strings onto.
enum class OdbcDriverKind { MariaDB, FreeTDS, MDBTools };

// The name under which the driver is registered with the driver manager (odbcinst.ini), or,
// when no registered name fits, the path of its library; empty when it is not installed.
// Looked up once per process.
QString OdbcDriverFor(OdbcDriverKind kind);

// What a connection string means to the ODBC provider.
struct OdbcTarget {
  bool claimed = false;    // the ODBC provider serves this string
  QString odbcString;      // the string for SQLDriverConnect
  bool readOnly = false;   // Access files: never written
  QString accessFile;      // the Access file's path, for Access files
  QString error;           // why the string cannot be served (driver missing), when claimed
};

// Reads an ADO-style connection string. user and password (Connection::Open's arguments) are
// added as UID and PWD when the string names no user or password of its own.
OdbcTarget OdbcTargetFor(const QString& connectionString, const QString& user = QString(),
                         const QString& password = QString());

// The ODBC provider for a connection string, or null when the string is not one it serves.
std::unique_ptr<ProviderConnection> OdbcProviderFor(const QString& connectionString);

// The two moments of a statement that Cancel stops on its server: the driver is about to be asked
// to cancel it (Asking; a cancel the driver loses is sent again later, unannounced), and its call
// has returned after that (Ended; never told of a statement given up on). The watch is told both on the user-interface thread, so that a
// test can tell the driver's and the server's share of the time a cancelled statement takes from
// the program's own. Empty (the default): nobody is told.
enum class ServerCancelStep { Asking, Ended };
using ServerCancelWatch = std::function<void(ServerCancelStep)>;
// Installs the watch and returns the previous one.
ServerCancelWatch SetServerCancelWatch(ServerCancelWatch watch);

// A test's look at the moment a cancel names its statement on a MariaDB/MySQL server: called on
// the cancel's thread with the id the KILL names -- the statement's query id ("KILL QUERY ID
// <id>"), or on the route by connection the connection's id ("KILL QUERY <id>") -- after the call
// was found to be inside and just before the KILL is sent. Empty (the default): nothing is called.
// Returns the previous hook; install it while no cancel runs.
using CancelKillHook = std::function<void(long long queryId)>;
CancelKillHook SetCancelKillHook(CancelKillHook hook);

// How a cancel names its statement on a MariaDB/MySQL server. Automatic (the default): by its
// query id on a MariaDB server, by the connection ("KILL QUERY <connection id>") on a MySQL
// server, which has no query ids; there the connection's next statement waits until the KILL has
// been answered, so that a late KILL never reaches it. ByConnection takes the second route on a
// MariaDB server too (for a test of that route). Returns the previous route; set it while no
// cancel runs.
enum class ServerCancelRoute { Automatic, ByConnection };
ServerCancelRoute SetServerCancelRoute(ServerCancelRoute route);

// The ADO error number for an SQLSTATE: 28000 log-in refused, 42S02 no such table, other 42xxx
// and 37000 errors in the statement, 23xxx integrity, HYT00/HYT01 time-out, HY008 cancelled;
// everything else (08001, 08S01 connection failures included) E_FAIL.
long AdoErrorNumberForSqlState(const QString& sqlState);

// Reads the rows of one query of an open ODBC connection once, forward only, for bulk copies:
// many rows per fetch into bound buffers, text as UTF-8 where the driver is known to give it.
// Values come whole and as the ODBC recordset reads them: a column the buffers cannot hold (long
// text, bytes) makes the reader fetch a row at a time and read each value by itself, and a
// fetch that would cut or refuse a value (a width the driver under-reports, a date it cannot
// convert) makes it run the query again that way and start over (Next says so).
class OdbcRowReader {
 public:
  // How a column's values can be taken without a Variant: Text through Utf8/Utf16, Number (a
  // decimal column the driver gives as text) through Number; Other only through Value.
  enum class Kind { Text, Number, Other };

  // kFeatureNotAvailable when source is no open ODBC connection; the driver's error when the
  // statement fails or gives no rows.
  static AdoError Open(const Connection& source, const QString& sql, std::unique_ptr<OdbcRowReader>& out);
  // Whether Open can read from source (an open ODBC connection).
  static bool Serves(const Connection& source);
  ~OdbcRowReader();
  OdbcRowReader(const OdbcRowReader&) = delete;
  OdbcRowReader& operator=(const OdbcRowReader&) = delete;

  // The columns, described as the ODBC recordset describes them.
  const std::vector<FieldInfo>& Fields() const;
  // Before the first Next. The date columns of an SQLite source (which its driver gives as
  // texts, where a file may keep day numbers or any text) are read over the whole result: a
  // column all of whose values read as dates (ReadStoredDateValue: day numbers within the date
  // range, ISO dates, dates in the user's order or, when only the other order reads them all, in
  // that one) gives dates read so; any other column is described (Fields) and given as text,
  // whole, and its name is added to keptAsText. The statement then runs again. tick(rows read) is
  // asked every 1000 rows: false stops with kCancelled. Other sources: nothing is read.
  AdoError SurveyDates(const std::function<bool(long long rows)>& tick, QStringList* keptAsText);
  // The rows of the result when they are known before they are read: counted by a survey that read
  // the whole result (SurveyDates), or as a MySQL or MariaDB driver reports them for a result it
  // holds; -1 otherwise.
  long long KnownRowCount() const;
  // Moves to the next row (got false at the end). restarted: the query ran again from its first
  // row, on which the reader now stands; rows taken before must be forgotten.
  AdoError Next(bool& got, bool& restarted);

  Kind ColumnKind(int col) const;
  bool IsNull(int col) const;
  // Kind::Text: the value as UTF-8 when TextIsUtf8, else as UTF-16 code units; valid until Next.
  bool TextIsUtf8() const;
  std::string_view Utf8(int col) const;
  std::u16string_view Utf16(int col) const;
  // Kind::Number: the value as a double; false when the text is no plain number (Value has it).
  bool Number(int col, double& out) const;
  // Any column, as OdbcRecordset's Value gives it.
  Variant Value(int col) const;

 private:
  OdbcRowReader();
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The field description for a column the driver describes: ODBC SQL type, column size,
// decimal digits, whether it is unsigned, and the driver's type name.
FieldInfo OdbcFieldInfo(int sqlType, long long columnSize, int decimalDigits, bool isUnsigned,
                        const QString& typeName);

// "DBMS Name" as this provider reports it: a MariaDB server's "MariaDB" becomes
// "MariaDB (MySQL)" so that the connection registry, which looks for "MySQL" in the name,
// gives it the MySQL back-end; other names are kept.
QString OdbcDbmsName(const QString& reportedName);

}  // namespace tl::ado
