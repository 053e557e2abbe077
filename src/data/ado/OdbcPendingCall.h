#pragma once
// The ODBC provider's calls on a server that Cancel reaches: a statement's execution, a prepare, a
// catalogue read, a row count. Internal to the provider (OdbcConnection's OnServer and Settle).
//
// Threading contract -- who may touch what:
//  - The waiter is the thread that asked for the call (the user-interface thread; on any other
//    thread, or where no poll could stop it, the call simply runs there and none of this applies).
//    It owns the connection object and every handle of it; the other threads never touch them.
//  - The call runs on a thread of its own (AbandonableCall) with a copy of everything it uses. Its
//    statement handle stays untouched by the waiter until the call has returned (done) and no
//    cancel is inside the driver with it (inCancel): only then may the waiter read or free it.
//  - The cancel runs on a third thread. It reads the statement handle only under the call's lock,
//    and only while the call has not returned, setting inCancel for as long as it is inside the
//    driver with it; so a handle is never cancelled while, or after, it is freed. On a MariaDB or
//    MySQL server the cancel never touches the handle at all: it names the statement by the
//    server's own query id, read on the program's own connection for cancels (CancelLine) while the
//    call is known to be inside, and sends "KILL QUERY ID <query id>", which can stop that statement
//    and no other (a later statement of the connection has an id of its own; the server answers a
//    KILL of a statement that has ended with "Unknown query id"). A MySQL server has no query ids:
//    there the KILL names the connection; it is sent only while the call is known to be inside,
//    and the cancel counts as inside the driver with the call (inCancel) from that check until the
//    KILL has been answered, so that the connection's next statement never starts before it.
//  - What the three share is in PendingCall, under its mutex; changed wakes the waiter.
//  - When the waiter stops waiting for a call that has not returned, the call stays the
//    connection's pending call (its statement handle with it); the next use of the connection
//    waits for it (Settle). When the connection is given up on, its handles move into the
//    PendingCall (env, dbc) and are freed by whichever thread lets go of it last: never while the
//    driver may still be inside a call on them.
//
// What the waiter is told is what the server did, never what the cancel's answer suggests (a KILL
// that the server answers with OK may come after the statement committed): a call that returns
// gives its own answer -- a success, or the server's interruption error (MariaDB 1317 under
// SQLSTATE 70100 or HY000; the ODBC cancel's HY008), which is the only "Operation Cancelled" --
// and a call that has not returned within the cancel's bound is said once, in the program's words,
// to be one the server may still complete (a read, which changes nothing and calls nothing that
// may as far as its text tells, as cancelled: OdbcConnection::MayWrite). Every
// wait after a cancel has its bound: a second (half a second on a signal's stop) for the call
// itself, the connection's log-in time-out for the next use's wait, after which the connection is
// given up on.

#include "data/ado/OdbcProvider.h"

#include <QString>

#include <sql.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tl::ado::odbc {

// The program's own line to a MariaDB/MySQL server for cancels: a connection of its own, made at
// the first cancel and kept for the next ones. (The driver's own cancel makes a new connection for
// every cancel, and on a statement that runs nothing closes its result instead.) Used by one
// cancel at a time (its mutex); whoever lets go of it last (the connection, or a cancel's thread
// still inside the driver) disconnects it.
struct CancelLine {
  std::mutex mutex;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  bool connected = false;
  QString text;      // the connection's ODBC string
  long seconds = 0;  // its log-in time-out
  ~CancelLine();
};

// A call on a server on a thread of its own, and the cancel sent to it from another one, with what
// they share (see the top).
struct PendingCall {
  using Clock = std::chrono::steady_clock;
  // Failed: the cancel's own connection could not be made or broke: the server is not to be
  // reached. Nothing says the cancel worked: only the call's own answer does.
  enum class Cancel { None, Sending, Failed };
  std::mutex mutex;
  std::condition_variable changed;
  std::function<SQLRETURN()> call;
  SQLHSTMT st = nullptr;
  bool write = false;     // the statement may change data (a read that goes on harms nothing)
  bool done = false;      // the call returned
  SQLRETURN rc = SQL_ERROR;
  Cancel cancel = Cancel::None;
  bool inCancel = false;  // the cancel's thread is inside the driver with the call's handle
  Clock::time_point cancelAsked;
  bool givenUp = false;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ~PendingCall();
};

// Starts the call of pending on a thread of its own; false when no thread could be had.
bool StartPendingCall(const std::shared_ptr<PendingCall>& pending);

// Starts the cancel of pending on a thread of its own. line and connectionId: a MariaDB/MySQL
// connection's line for cancels and the server's id of the connection; without them the driver's
// cancel of the statement handle. byQueryId: the server names statements by query id (MariaDB).
// The cancel is sent again while the call stays inside, at most until bound after it was asked
// for. Without a thread the driver's cancel is sent from here.
void StartPendingCancel(const std::shared_ptr<PendingCall>& pending, const std::shared_ptr<CancelLine>& line,
                        long long connectionId, bool byQueryId, PendingCall::Clock::duration bound);

// The test watch of SetServerCancelWatch, told on the waiter's thread.
void NoteServerCancel(ServerCancelStep step);

}  // namespace tl::ado::odbc
