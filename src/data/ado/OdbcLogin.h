#pragma once
// The log-in to a server through ODBC, with a bound the program keeps itself. A driver's own
// log-in time-out covers only part of the way: the MariaDB driver's bounds the TCP connect, not
// the wait for the server's greeting, so a server whose port is open but that answers nothing (a
// stopped process, a hung host behind a live kernel) holds SQLDriverConnect for ever. The connect
// therefore runs on a thread of its own while the caller waits for it, at most the connection's
// log-in time-out; on the user-interface thread the wait lets the status window's Cancel through
// and ends at once on a signal's stop (StatementPoll.h).
//
// A connect that is given up on is not interrupted (ODBC has no way to): its thread keeps the
// handles and frees them itself when the driver returns, disconnecting first if it got through.
// The caller gets nothing of it back and may go on at once. (The driver manager may serialise the
// calls of a driver registered with a Threading level above 0 across its connections; the MariaDB
// driver is registered with 0, so a connect left waiting holds up no other connection's calls.)

#include <QString>

#include <sql.h>

namespace tl::ado {

// The log-in time-out in seconds the connection string asks for: "Connect Timeout",
// "Connection Timeout", "Login Timeout", "LoginTimeout" or the MariaDB driver's "CONN_TIMEOUT"
// (the first of them given as a whole number of at least 0), else kDefaultLoginTimeout. 0 means
// no bound at all, as for ADO.
inline constexpr long kDefaultLoginTimeout = 15;
long LoginTimeoutOf(const QString& connectionString);

// "host:port" of the server an ODBC string leads to, for messages: its SERVER (HOST, ADDRESS)
// and PORT, or those of its data source (DSN) in the user's and the system's odbc.ini; the
// driver's usual port where none is given (MariaDB/MySQL 3306, FreeTDS 1433); the data source's
// name when no server is known.
QString ServerAddressOf(const QString& odbcString);

// Before a connect: when odbcString names a data source (DSN) of the user's odbc.ini ($ODBCINI,
// else ~/.odbc.ini) and that file holds a password other users of the machine can read, says so
// with the command that mends it (OpenPasswordFileText, shared/Paths.h; vbExclamation), once a
// process for each file.
void SayOpenPasswordFileOf(const QString& odbcString);

// How a bounded connect ended.
enum class LoginEnd {
  Done,      // the driver returned: rc holds its answer, the handles are the caller's as before
  TimedOut,  // the bound passed first: the handles went with the connect's thread
  Stopped,   // Cancel or a signal's stop ended the wait: the handles went with the connect's thread
};

struct LoginResult {
  LoginEnd end = LoginEnd::Done;
  SQLRETURN rc = SQL_ERROR;
};

// Runs SQLDriverConnectW(dbc, odbcString, SQL_DRIVER_NOPROMPT) and waits at most seconds for it
// (0: no bound; it still ends on Cancel or a stop). On TimedOut and Stopped, env and dbc are set
// to null: they belong to the connect's thread from then on.
LoginResult ConnectWithinBound(SQLHENV& env, SQLHDBC& dbc, const QString& odbcString, long seconds);

}  // namespace tl::ado
