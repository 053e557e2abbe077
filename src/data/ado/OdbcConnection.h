#pragma once
// The ODBC provider's connection: the statements, transactions and catalogue reads of one ODBC
// connection (OdbcProvider.h describes what it serves). Internal to the provider: its recordsets
// and the import's row reader work through it. Its calls on the server go through OnServer, so
// that Cancel reaches them (OdbcPendingCall.h holds the machinery and its threading contract).

#include "data/ado/Ado.h"
#include "data/ado/OdbcCommon.h"
#include "data/ado/OdbcLogin.h"
#include "data/ado/OdbcProvider.h"

#include <QString>
#include <QStringList>

#include <sql.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tl::ado::odbc {

class OdbcRecordset;
struct CancelLine;
struct PendingCall;

class OdbcConnection final : public ProviderConnection {
 public:
  ~OdbcConnection() override { (void)Close(); }

  AdoError Open(const QString& connectionString, const QString& user, const QString& password) override;
  AdoError Close() override;
  // A connection given up on (lost_) still counts as open, so that its next use reaches it and
  // is told why it cannot be served.
  bool IsOpen() const override { return dbc_ != nullptr || lost_; }
  bool IsReadOnly() const override { return readOnly_; }
  QString ProviderName() const override { return QString::fromLatin1(kOdbcProviderName); }
  Variant Property(const QString& name) const override;
  AdoError SetProperty(const QString& name, const Variant& value) override;
  AdoError Execute(const QString& sql, long long* recordsAffected) override;
  AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) override;
  AdoError BeginTrans() override;
  AdoError CommitTrans() override;
  AdoError RollbackTrans() override;
  int TransactionLevel() const override { return txLevel_; }
  AdoError Tables(std::vector<CatalogTable>& out) override;
  AdoError Procedures(std::vector<CatalogTable>& out) override;
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out) override;
  AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out) override;
  AdoError RenameTable(const QString& oldName, const QString& newName) override;
  // From any thread: the driver's cancel of the statement whose call runs now (Running), never of
  // a handle that is being freed.
  void Interrupt() override;

  // A call on the statement st that may wait on the server, made so that Cancel reaches it
  // (OdbcPendingCall.h). call gets the handle and must hold copies of whatever else it uses (it
  // may outlive its caller). Its answer comes in rc. A failure comes back only when the call did
  // not return (the wait ended after a cancel, or the connection was given up on): st is then
  // null, its handle no longer the caller's (never to be used or freed). write: the statement may
  // change data. sql: the statement's text, for the trace line of a statement that goes on for more
  // than a tenth of a second.
  AdoError OnServer(SQLHSTMT& st, const std::function<SQLRETURN(SQLHSTMT)>& call, SQLRETURN& rc, bool write = false,
                    const QString& sql = QString());
  AdoError OnServer(StmtHandle& st, const std::function<SQLRETURN(SQLHSTMT)>& call, SQLRETURN& rc, bool write = false,
                    const QString& sql = QString()) {
    return OnServer(st.handle(), call, rc, write, sql);
  }
  // Whether sql may change data (OnServer's write): what a cancel the server has not confirmed
  // says of it. Any statement but a plain query may; so may a plain query that takes a sequence's
  // next value. A stored function a query calls is not told from a built-in (the server is not
  // asked): such a query counts as a read.
  bool MayWrite(const QString& sql) const;
  // SQLExecDirectW of sql through OnServer; a text the driver must not be given (RefusedText) is
  // answered here, the handle untouched (still the caller's).
  AdoError ExecDirectOnServer(StmtHandle& st, const QString& sql, SQLRETURN& rc, bool write = false);
  // The answer the driver gives a statement text that must never reach it, or none (to be asked
  // before every text handed to SQLExecDirectW or SQLPrepareW). The MariaDB driver rejects a text
  // shorter than five bytes as a syntax error (SQLSTATE 42000) without letting go of its lock on the
  // connection: the thread that made the call keeps it for ever. Made on a call's own thread
  // (OnServer), which ends after it, every later use of the connection would wait for that lock for
  // good; made on this one, every later call's own thread would. Such a text is answered here
  // instead, in the driver's own words, and the connection goes on.
  AdoError RefusedText(const QString& sql) const;
  // Before every use: waits, within its bound, for a call the last wait stopped waiting for.
  AdoError Settle();
  // Given up on because its server stopped answering: every use is refused with LostError().
  bool Lost() const { return lost_; }
  AdoError LostError() const;
  // How many times the statements of this object's connection were taken from their recordsets
  // and readers (the connection given up on, or a call left inside the driver by a wait that
  // ended): a handle made before the last time is no longer its maker's.
  int GivenUpCount() const { return givenUpCount_; }
  // Why a handle made before the last time its statements were taken (GivenUpCount) serves no more.
  AdoError HandlesGoneError() const { return lost_ ? LostError() : CancelledError(); }

  // For the recordsets of this connection.
  SQLHDBC Dbc() const { return dbc_; }
  QString QuoteName(const QString& name) const;
  bool IsMySql() const { return dbmsName_.contains(QLatin1String("MySQL"), Qt::CaseInsensitive); }
  bool IsSqlite() const { return dbmsName_.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive); }
  // Rows a statement gives, counted on the server where it can be and by reading otherwise.
  AdoError CountRows(const QString& sql, long long& count);
  AdoError PrimaryKey(const QString& schema, const QString& table, QStringList& columns);
  // A transaction of the caller's own around a write, unless one is open already (own false).
  AdoError BeginOwn(bool& own);
  AdoError EndOwn(bool own, bool commit);
  void Attach(OdbcRecordset* rs) { live_.push_back(rs); }
  void Detach(OdbcRecordset* rs) { live_.erase(std::remove(live_.begin(), live_.end(), rs), live_.end()); }
  // Marks the statement that Interrupt cancels while a call on it runs.
  struct Running {
    Running(OdbcConnection* c, SQLHSTMT st) : c_(c) {
      const std::lock_guard<std::mutex> lock(c_->runningMutex_);
      c_->running_ = st;
    }
    ~Running() {
      const std::lock_guard<std::mutex> lock(c_->runningMutex_);
      c_->running_ = nullptr;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    OdbcConnection* c_;
  };

 private:
  QString InfoText(SQLUSMALLINT what) const;
  AdoError SetAutoCommit(bool on);
  AdoError EndTran(bool commit);
  AdoError RunText(const QString& sql);
  AdoError ColumnsOf(const QString& schema, const QString& table, std::vector<FieldInfo>& out);
  void SplitName(const QString& name, QString& schema, QString& table) const;
  QString Pattern(const QString& name) const;

  // The wait for a call that runs on a thread of its own (OnServer): false when none could be had.
  bool WaitOnServer(SQLHSTMT& st, std::function<SQLRETURN()> call, SQLRETURN& rc, bool write, const QString& sql, AdoError& ended);
  void GiveUp(PendingCall& pending);
  // The call's handle stays inside the driver: the connection's pending call holds it.
  void LeavePending(const std::shared_ptr<PendingCall>& pending);
  void StartCancel(const std::shared_ptr<PendingCall>& pending);
  std::chrono::milliseconds CancelBound() const;
  AdoError UnconfirmedError() const;

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool lost_ = false;
  int givenUpCount_ = 0;
  QString serverAddress_;  // host:port, for the message of a lost connection
  bool readOnly_ = false;
  bool access_ = false;
  QString accessFile_;
  QString dbmsName_;
  QString dbmsVersion_;
  QString driverName_;
  QString driverWords_;  // the prefix of the driver's own messages, where RefusedText answers for it
  QString dataSource_;
  QString quoteOpen_ = QStringLiteral("\"");
  QString quoteClose_ = QStringLiteral("\"");
  QString escape_;
  bool txCapable_ = true;
  int txLevel_ = 0;
  std::map<QString, Variant> props_;
  std::vector<OdbcRecordset*> live_;
  std::mutex runningMutex_;
  SQLHSTMT running_ = nullptr;  // under runningMutex_
  QString odbcString_;          // as connected, for the cancel's own connection
  long loginTimeout_ = kDefaultLoginTimeout;
  long long connectionId_ = 0;  // a MariaDB/MySQL server's id of the connection (for its cancels)
  std::shared_ptr<CancelLine> cancelLine_;
  std::shared_ptr<PendingCall> pending_;  // a call the last wait stopped waiting for
};

}  // namespace tl::ado::odbc
