#include "data/ado/OdbcPendingCall.h"

#include "data/ado/OdbcConnection.h"
#include "data/ado/OdbcRecordset.h"
#include "data/ado/StatementPoll.h"
#include "shared/AbandonableCall.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <sqlext.h>

#include <atomic>
#include <utility>

namespace tl::ado {

namespace {
ServerCancelWatch& CurrentServerCancelWatch() {
  static ServerCancelWatch watch;
  return watch;
}
}  // namespace

ServerCancelWatch SetServerCancelWatch(ServerCancelWatch watch) {
  return std::exchange(CurrentServerCancelWatch(), std::move(watch));
}

namespace {
std::atomic<ServerCancelRoute> g_cancelRoute{ServerCancelRoute::Automatic};
}  // namespace

ServerCancelRoute SetServerCancelRoute(ServerCancelRoute route) { return g_cancelRoute.exchange(route); }

namespace {
std::mutex g_killHookMutex;
CancelKillHook& CurrentCancelKillHook() {
  static CancelKillHook hook;
  return hook;
}
}  // namespace

CancelKillHook SetCancelKillHook(CancelKillHook hook) {
  const std::lock_guard<std::mutex> lock(g_killHookMutex);
  return std::exchange(CurrentCancelKillHook(), std::move(hook));
}

}  // namespace tl::ado

namespace tl::ado::odbc {

void NoteServerCancel(ServerCancelStep step) {
  if (const ServerCancelWatch& watch = CurrentServerCancelWatch()) watch(step);
}

CancelLine::~CancelLine() {
  if (connected) SQLDisconnect(dbc);
  if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
}

PendingCall::~PendingCall() {
  if (!givenUp || !dbc) return;
  SQLDisconnect(dbc);  // frees the connection's statements besides
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
}

namespace {

// Sets the cancel's state and wakes the waiter.
void NoteCancel(PendingCall& pending, PendingCall::Cancel state) {
  {
    const std::lock_guard<std::mutex> lock(pending.mutex);
    pending.cancel = state;
  }
  pending.changed.notify_all();
}

// The MariaDB/MySQL errors that say the statement a KILL named is not running (any more).
bool NoSuchQuery(SQLHSTMT st) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLCHAR msg[8];
  if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, msg, sizeof(msg), &len))) return false;
  return native == 1957 /* ER_NO_SUCH_QUERY */ || native == 1094 /* ER_NO_SUCH_THREAD */;
}

// Connects the line for cancels when it is not connected; false when it cannot be.
bool ConnectLine(CancelLine& line) {
  if (line.connected) return true;
  if (!line.env && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &line.env)))
    SQLSetEnvAttr(line.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (line.env && !line.dbc && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, line.env, &line.dbc))) line.dbc = nullptr;
  if (!line.dbc) return false;
  SQLSetConnectAttr(line.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(line.seconds)), 0);
  const SQLRETURN rc = SQLDriverConnectW(line.dbc, nullptr, W(line.text), static_cast<SQLSMALLINT>(line.text.size()), nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT);
  line.connected = SQL_SUCCEEDED(rc);
  return line.connected;
}

// What the line's statement did: ran, found nothing to do (no such query), or failed, which says
// that the line is no use any more.
enum class LineAnswer { Done, NoSuchQuery, Broken };

LineAnswer RunOnLine(CancelLine& line, const QString& sql, long long* value = nullptr) {
  if (value) *value = 0;
  SQLHSTMT st = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, line.dbc, &st))) return LineAnswer::Broken;
  LineAnswer answer = LineAnswer::Done;
  const SQLRETURN rc = SQLExecDirectW(st, W(sql), static_cast<SQLINTEGER>(sql.size()));
  if (!SQL_SUCCEEDED(rc)) {
    answer = NoSuchQuery(st) ? LineAnswer::NoSuchQuery : LineAnswer::Broken;
  } else if (value) {
    const SQLRETURN fetched = SQLFetch(st);
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(fetched) && SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SBIGINT, &v, sizeof(v), &ind)) && ind != SQL_NULL_DATA)
      *value = v;
    else if (fetched != SQL_NO_DATA)
      answer = LineAnswer::Broken;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return answer;
}

bool CallReturned(PendingCall& pending) {
  const std::lock_guard<std::mutex> lock(pending.mutex);
  return pending.done;
}

// Sends the cancel, only while the call is inside the driver, and again while it stays there: a
// cancel that comes before the statement has reached the server finds nothing to stop. It stops
// sending when the call returns, when the connection is given up on, or at the bound (the one
// after which the connection's next use gives it up).
//
// On a MariaDB server (line set, byQueryId) the statement is named by its query id: the line reads
// the id of the statement that runs on the connection (none while the connection is idle), and the
// id counts as the call's only when the call is still inside afterwards (before it returns nothing
// else can run on the connection). "KILL QUERY ID <id>" then stops that statement or, when it has
// ended meanwhile, nothing: a later statement has an id of its own. On a server without query ids
// (MySQL; line set, byQueryId false) "KILL QUERY <connection id>" stops whatever the connection
// runs: the call is marked as having its cancel inside (inCancel) from before the check that it is
// still inside until the KILL has been answered, so that the waiter, which goes on only once the
// call has returned and no cancel is inside, cannot start the connection's next statement before
// the KILL is over; a KILL that comes after the statement ended finds the connection idle, and
// the server clears it as the next statement begins. On other drivers the driver's cancel of the
// statement handle, read under the call's lock (OdbcPendingCall.h).
void RunPendingCancel(const std::shared_ptr<PendingCall>& pending, const std::shared_ptr<CancelLine>& line, long long id,
                      bool byQueryId, PendingCall::Clock::duration bound) {
  std::unique_lock<std::mutex> lineLock;
  if (line) {
    lineLock = std::unique_lock<std::mutex>(line->mutex);
    if (!ConnectLine(*line)) {
      NoteCancel(*pending, PendingCall::Cancel::Failed);
      return;
    }
  }
  const QString running =
      byQueryId ? QStringLiteral("SELECT MAX(QUERY_ID) FROM information_schema.PROCESSLIST WHERE ID = %1 AND COMMAND <> 'Sleep'").arg(id)
                : QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND COMMAND <> 'Sleep'").arg(id);
  // Marks the cancel inside (true) or out of it again; false when the call had returned already.
  const auto markInside = [&pending](bool inside) {
    {
      const std::lock_guard<std::mutex> lock(pending->mutex);
      if (inside && pending->done) return false;
      pending->inCancel = inside;
    }
    if (!inside) pending->changed.notify_all();
    return true;
  };
  for (;;) {
    if (CallReturned(*pending)) break;
    bool broken = false, sent = false;
    if (line) {
      long long found = 0;
      broken = RunOnLine(*line, running, &found) == LineAnswer::Broken;
      if (!broken && found > 0) {
        const bool inside = byQueryId ? !CallReturned(*pending) : markInside(true);
        if (!inside) break;
        CancelKillHook hook;
        {
          const std::lock_guard<std::mutex> hookLock(g_killHookMutex);
          hook = CurrentCancelKillHook();
        }
        if (hook) hook(byQueryId ? found : id);
        const QString kill = byQueryId ? QStringLiteral("KILL QUERY ID %1").arg(found) : QStringLiteral("KILL QUERY %1").arg(id);
        broken = RunOnLine(*line, kill) == LineAnswer::Broken;
        sent = !broken;
        if (!byQueryId) markInside(false);
      }
      if (broken) {
        // The line is no use any more: a later cancel makes it again.
        SQLDisconnect(line->dbc);
        line->connected = false;
      }
    } else {
      SQLHSTMT st = nullptr;
      {
        const std::lock_guard<std::mutex> lock(pending->mutex);
        if (pending->done) break;
        pending->inCancel = true;
        st = pending->st;
      }
      sent = st && SQL_SUCCEEDED(SQLCancel(st));
      markInside(false);
      broken = !sent;
    }
    if (broken) {
      NoteCancel(*pending, PendingCall::Cancel::Failed);
      break;
    }
    // Sent: again in half a second while the call stays inside; not yet on the server: soon.
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->changed.wait_for(lock, std::chrono::milliseconds(sent ? 500 : 100), [&] { return pending->done || pending->givenUp; }))
      break;
    if (PendingCall::Clock::now() - pending->cancelAsked >= bound) break;
  }
}

}  // namespace

bool StartPendingCall(const std::shared_ptr<PendingCall>& pending) {
  return AbandonableCall::Start([pending] {
           const SQLRETURN rc = pending->call();
           {
             const std::lock_guard<std::mutex> lock(pending->mutex);
             pending->rc = rc;
             pending->done = true;
           }
           pending->changed.notify_all();
         }) != nullptr;
}

void StartPendingCancel(const std::shared_ptr<PendingCall>& pending, const std::shared_ptr<CancelLine>& line, long long connectionId,
                        bool byQueryId, PendingCall::Clock::duration bound) {
  {
    const std::lock_guard<std::mutex> lock(pending->mutex);
    pending->cancel = PendingCall::Cancel::Sending;
    pending->cancelAsked = PendingCall::Clock::now();
  }
  if (AbandonableCall::Start(
          [pending, line, connectionId, byQueryId, bound] { RunPendingCancel(pending, line, connectionId, byQueryId, bound); }))
    return;
  // No thread to be had: the driver's cancel, from here (the call cannot return and free
  // anything meanwhile: its handle is freed only by this thread).
  const bool sent = pending->st && SQL_SUCCEEDED(SQLCancel(pending->st));
  if (!sent) NoteCancel(*pending, PendingCall::Cancel::Failed);
}

// ---------------------------------------------------------------------------------------------
// The connection's side

void OdbcConnection::Interrupt() {
  const std::lock_guard<std::mutex> lock(runningMutex_);
  if (running_) SQLCancel(running_);
}

void OdbcConnection::StartCancel(const std::shared_ptr<PendingCall>& pending) {
  std::shared_ptr<CancelLine> line;
  if (IsMySql() && connectionId_ > 0) {
    if (!cancelLine_) {
      cancelLine_ = std::make_shared<CancelLine>();
      cancelLine_->text = odbcString_;
      cancelLine_->seconds = loginTimeout_;
    }
    line = cancelLine_;
  }
  // A MariaDB server names its statements by query id; a MySQL server has none.
  const bool byQueryId = dbmsName_.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) &&
                         g_cancelRoute.load() != ServerCancelRoute::ByConnection;
  StartPendingCancel(pending, line, connectionId_, byQueryId, CancelBound());
}

// The bound of the wait for a call after its cancel: the connection's log-in time-out, as its own
// connect would have it (the driver's default where the connection has none).
std::chrono::milliseconds OdbcConnection::CancelBound() const {
  return std::chrono::seconds(loginTimeout_ > 0 ? loginTimeout_ : kDefaultLoginTimeout);
}

// Not a cancel's number: a cancel (kCancelled) means that the statement's changes are undone,
// which nobody knows here; the words are the program's own, said once.
AdoError OdbcConnection::UnconfirmedError() const {
  return AdoError::Make(err::kUnspecified, QStringLiteral("The server at %1 has not confirmed the cancel: the statement may still "
                                                        "complete on the server.")
                                             .arg(serverAddress_));
}

AdoError OdbcConnection::LostError() const {
  return AdoError::Make(err::kUnspecified,
                        QStringLiteral("The server at %1 stopped answering: the database must be opened again.").arg(serverAddress_));
}

AdoError OdbcConnection::RefusedText(const QString& sql) const {
  if (driverWords_.isEmpty()) return {};
  // The driver counts the bytes of the text in the connection's character set: at least one for
  // each character.
  if (sql.toUcs4().size() >= 5) return {};
  AdoError e = AdoError::Make(AdoErrorNumberForSqlState(QStringLiteral("42000")),
                              driverWords_ + QStringLiteral("Syntax error or access violation"), sql);
  e.sqlState = QStringLiteral("42000");
  e.nativeMessage = QStringLiteral("42000 (0): ") + e.description;
  return e;
}

AdoError OdbcConnection::ExecDirectOnServer(StmtHandle& st, const QString& sql, SQLRETURN& rc, bool write) {
  rc = SQL_ERROR;
  if (AdoError refused = RefusedText(sql)) return refused;
  return OnServer(
      st, [sql](SQLHSTMT h) { return SQLExecDirectW(h, W(sql), static_cast<SQLINTEGER>(sql.size())); }, rc, write, sql);
}

namespace {
// Whether a call on the server made now is waited for where a Cancel may stop it (OnServer).
bool ServerCallMayBeCancelled() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() && StatementPollMayStop();
}
}  // namespace

bool OdbcConnection::MayWrite(const QString& sql) const {
  if (!IsPlainQuery(sql)) return true;
  // The words matter only for a Cancel; SQLite and Access keep no sequences of their own.
  if (!ServerCallMayBeCancelled() || IsSqlite() || access_) return false;
  // A query that takes a sequence's next value moves the sequence on. A stored function a query
  // calls is not told from a built-in here: asking the server before each query put a statement
  // of its own before it (one more wait a Cancel or a late KILL could stop, and a round trip).
  for (const CalledName& c : CalledNamesOf(sql)) {
    const QString upper = c.name.toUpper();
    if (c.schema.isEmpty() && !c.quoted && (upper == QLatin1String("NEXTVAL") || upper == QLatin1String("SETVAL"))) return true;
  }
  return false;
}

AdoError OdbcConnection::OnServer(SQLHSTMT& st, const std::function<SQLRETURN(SQLHSTMT)>& call, SQLRETURN& rc, bool write,
                                  const QString& sql) {
  rc = SQL_ERROR;
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  const Running running(this, st);
  AdoError ended;
  if (ServerCallMayBeCancelled() && WaitOnServer(st, [call, h = st] { return call(h); }, rc, write, sql, ended))
    return ended;
  // Nothing could stop it, or no thread to be had: the call runs here.
  rc = call(st);
  return {};
}

// The call runs on a thread of its own while this one asks the poll every 100 ms (the first time
// 100 ms after the start, so short calls are never asked about); a poll that says stop sends the
// cancel from a third thread (StartPendingCancel), so that a cancel the server does not answer
// never holds up this one. After the cancel the wait goes on for at most a second (half a second
// on a signal's stop, which the stop watchdog gives a second in all). A call still inside the
// driver then stays the connection's pending call, which the next use waits for (Settle); the
// connection is given up on at once only when the cancel's own connection failed (the server is
// not to be reached), or when the driver's cancel of the handle does not come back.
bool OdbcConnection::WaitOnServer(SQLHSTMT& st, std::function<SQLRETURN()> call, SQLRETURN& rc, bool write, const QString& sql,
                                  AdoError& ended) {
  StatementStarting();
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  pending->st = st;
  pending->write = write;
  if (!StartPendingCall(pending)) return false;
  using Clock = PendingCall::Clock;
  bool asked = false, noted = false;
  for (;;) {
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return pending->done && !pending->inCancel; })) break;
    if (!asked) {
      lock.unlock();
      // A statement that goes on is noted once in the trace log, before the poll is first asked
      // (a test of the moment stops the program there).
      if (!std::exchange(noted, true))
        WriteTraceLog(QStringLiteral("Waiting for the server at %1 to run: %2").arg(serverAddress_, sql.isEmpty() ? QStringLiteral("a call") : sql));
      if (!PollRunningStatement()) continue;
      asked = true;
      NoteServerCancel(ServerCancelStep::Asking);
      StartCancel(pending);
      continue;
    }
    const Clock::duration since = Clock::now() - pending->cancelAsked;
    if (pending->done) {
      // Back, but the driver's cancel is still inside with its handle: the handle may be freed
      // only after it. A driver that holds the cancel past the connection's bound has lost it.
      if (since < CancelBound()) continue;
      GiveUp(*pending);
      st = nullptr;
      ended = LostError();
      return true;
    }
    const auto bound = std::chrono::milliseconds(StopRequested() ? 500 : 1000);
    const bool failed = pending->cancel == PendingCall::Cancel::Failed;
    if (!failed && since < bound) {
      lock.unlock();
      // The window stays alive while the server is waited for.
      RunEventsWhileWaiting();
      continue;
    }
    // The call has not come back: what it does on the server is not known. A read changes
    // nothing, and is over for the program; a write may still complete.
    ended = write ? UnconfirmedError() : CancelledError();
    if (write) NoteCancelUnconfirmed(ended.description);
    st = nullptr;
    if (failed) {
      GiveUp(*pending);
    } else {
      lock.unlock();
      LeavePending(pending);
    }
    return true;
  }
  if (asked) NoteServerCancel(ServerCancelStep::Ended);
  rc = pending->rc;
  return true;
}

void OdbcConnection::LeavePending(const std::shared_ptr<PendingCall>& pending) {
  pending_ = pending;
  // The driver may hold the connection while the call is inside it: nothing else of the
  // connection's is touched until it is back (Settle), and its open recordsets and readers let go
  // of their statements (freed with the connection).
  const std::vector<OdbcRecordset*> live = std::exchange(live_, {});
  for (OdbcRecordset* rs : live) rs->Abandon();
  ++givenUpCount_;
}

// The connection's pending call is over: its statement handle is freed and the connection serves
// again. While it is inside the driver, the status window says that the server is waited for, and
// Cancel or a signal's stop ends the wait (the use fails as cancelled; the call stays pending).
// The wait is bounded: a call still inside the connection's log-in time-out after its cancel was
// asked for, or whose cancel's connection failed, gives the connection up.
AdoError OdbcConnection::Settle() {
  if (lost_) return LostError();
  if (!pending_) return {};
  const std::shared_ptr<PendingCall> pending = pending_;
  QCoreApplication* app = QCoreApplication::instance();
  const bool uiThread = app && QThread::currentThread() == app->thread();
  bool said = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(pending->mutex);
      if (pending->changed.wait_for(lock, std::chrono::milliseconds(said ? 100 : 0), [&] { return pending->done && !pending->inCancel; })) {
        if (pending->st) SQLFreeHandle(SQL_HANDLE_STMT, pending->st);
        pending->st = nullptr;
        lock.unlock();
        pending_.reset();
        return {};
      }
      if (pending->cancel == PendingCall::Cancel::Failed || PendingCall::Clock::now() - pending->cancelAsked >= CancelBound()) {
        GiveUp(*pending);
        return LostError();
      }
    }
    if (!said) {
      said = true;
      if (uiThread) {
        SetStatus(std::nullopt, QStringLiteral("Waiting for the server at %1 to end the cancelled statement...").arg(serverAddress_));
        StatementStarting();
      }
    }
    if (uiThread ? (StatementPollMayStop() && PollRunningStatement()) : StopRequested()) return CancelledError();
  }
}

// The server is not to be reached: the connection is lost. Its handles go to the threads of the
// call (pending, whose lock the caller holds), which free them once the driver is back; its
// recordsets let go of theirs; every later use says why it cannot be served (a transaction left
// open is the server's to roll back when the connection goes).
void OdbcConnection::GiveUp(PendingCall& pending) {
  pending.givenUp = true;
  pending.env = std::exchange(env_, nullptr);
  pending.dbc = std::exchange(dbc_, nullptr);
  pending.st = nullptr;  // goes with the connection
  pending.changed.notify_all();
  const std::vector<OdbcRecordset*> live = std::exchange(live_, {});
  for (OdbcRecordset* rs : live) rs->Abandon();
  pending_.reset();
  txLevel_ = 0;
  lost_ = true;
  ++givenUpCount_;
}

}  // namespace tl::ado::odbc
