#include "data/ado/OdbcProvider.h"

#include "data/ado/OdbcConnection.h"
#include "data/ado/OdbcLogin.h"
#include "data/ado/OdbcPendingCall.h"
#include "data/ado/OdbcRecordset.h"
#include "data/ado/OdbcValues.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <mutex>

namespace tl::ado::odbc {

QString OdbcConnection::InfoText(SQLUSMALLINT what) const { return InfoTextOf(dbc_, what); }

AdoError OdbcConnection::Open(const QString& connectionString, const QString& user, const QString& password) {
  if (IsOpen()) return AdoError::Make(err::kUnspecified, QStringLiteral("Operation is not allowed when the object is open."));
  const OdbcTarget target = OdbcTargetFor(connectionString, user, password);
  if (!target.claimed)
    return AdoError::Make(err::kUnspecified, QStringLiteral("Provider cannot be found. It may not be properly installed."));
  if (!target.error.isEmpty()) return AdoError::Make(err::kUnspecified, target.error);

  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    return AdoError::Make(err::kUnspecified, QStringLiteral("The ODBC driver manager cannot be initialised."));
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
    return AdoError::Make(err::kUnspecified, QStringLiteral("The ODBC driver manager cannot make a connection."));
  }
  // ADO's default log-in time-out is 15 seconds; "Connect Timeout" (or a key like it) in the
  // string changes it. The driver is told, and the program keeps the bound itself (OdbcLogin.h).
  const long timeout = LoginTimeoutOf(connectionString);
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
  if (target.readOnly)
    SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)), 0);

  // No buffer for the completed string: mdbtools never fills it, and the driver manager then
  // reads past the end of it converting it to UTF-16. An Access file waits for no server.
  QString in = target.odbcString;
  SQLRETURN rc = SQL_ERROR;
  if (target.accessFile.isEmpty()) {
    // The driver manager reads the data source's password from the user's file now.
    SayOpenPasswordFileOf(in);
    const LoginResult login = ConnectWithinBound(env_, dbc, in, timeout);
    if (login.end == LoginEnd::TimedOut)
      return AdoError::Make(err::kTimeoutExpired, QStringLiteral("The server at %1 did not answer within %2 s.")
                                                      .arg(ServerAddressOf(in))
                                                      .arg(timeout));
    if (login.end == LoginEnd::Stopped) {
      // A signal (not the status window's Cancel) ended the wait: said, since the run ends here.
      if (StopRequested())
        ShowMessage(QStringLiteral("The program was stopped while it waited for the server at %1 to answer: the database "
                                   "was not opened.")
                        .arg(ServerAddressOf(in)),
                    vbExclamation);
      return AdoError::Make(err::kCancelled, QStringLiteral("Operation Cancelled"));
    }
    rc = login.rc;
  } else {
    rc = SQLDriverConnectW(dbc, nullptr, W(in), static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(rc)) {
    AdoError e = DiagError(SQL_HANDLE_DBC, dbc, QString(), QStringLiteral("The ODBC driver could not connect."));
    if (!target.accessFile.isEmpty()) {
      // mdbtools rejects some broken files here and others only at the catalogue (below): one
      // message for both, the driver's own words kept beside it.
      e.number = err::kCantOpen;
      e.description = QStringLiteral("Unrecognized database format '%1'.").arg(target.accessFile);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
    return e;
  }
  dbc_ = dbc;
  serverAddress_ = ServerAddressOf(in);
  access_ = !target.accessFile.isEmpty();
  accessFile_ = target.accessFile;
  readOnly_ = target.readOnly || InfoText(SQL_DATA_SOURCE_READ_ONLY) == QLatin1String("Y");

  if (access_) {
    // mdbtools "opens" any file with the right header and only fails on reading its catalogue;
    // a real Access file always lists its system tables, so an empty catalogue means a file
    // that is not a valid database.
    std::vector<CatalogTable> tables;
    const AdoError e = Tables(tables);
    if (e || tables.empty()) {
      (void)Close();
      return AdoError::Make(err::kCantOpen, QStringLiteral("Unrecognized database format '%1'.").arg(target.accessFile));
    }
    dbmsName_ = QStringLiteral("MS Jet");
    dbmsVersion_ = QStringLiteral("04.00.0000");
    quoteOpen_ = QStringLiteral("[");
    quoteClose_ = QStringLiteral("]");
    dataSource_ = accessFile_;
    txCapable_ = false;
  } else {
    dbmsName_ = OdbcDbmsName(InfoText(SQL_DBMS_NAME));
    dbmsVersion_ = InfoText(SQL_DBMS_VER);
    const QString q = InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
    if (q == QLatin1String("`") || q == QLatin1String("\"")) quoteOpen_ = quoteClose_ = q;
    else if (q == QLatin1String("[")) { quoteOpen_ = q; quoteClose_ = QStringLiteral("]"); }
    const QString esc = InfoText(SQL_SEARCH_PATTERN_ESCAPE);
    if (esc.size() == 1) escape_ = esc;
    dataSource_ = InfoText(SQL_SERVER_NAME);
    SQLUSMALLINT txn = SQL_TC_ALL;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &txn, sizeof(txn), nullptr))) txCapable_ = txn != SQL_TC_NONE;
  }
  driverName_ = InfoText(SQL_DRIVER_NAME);
  txLevel_ = 0;
  odbcString_ = in;
  loginTimeout_ = timeout;
  connectionId_ = 0;
  QString serverVersion;
  if (IsMySql() && !access_) {
    // The id a cancel names in its KILL QUERY: read once here, never per statement. The server's
    // version as it introduces itself, for the words RefusedText gives in the driver's name.
    StmtHandle st(dbc_);
    char sql[] = "SELECT CONNECTION_ID(), VERSION()";
    SQLBIGINT id = 0;
    SQLLEN ind = 0;
    if (st && SQL_SUCCEEDED(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(sql), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st.get()))) {
      if (SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_SBIGINT, &id, sizeof(id), &ind)) && ind != SQL_NULL_DATA) connectionId_ = id;
      bool isNull = true;
      ReadText(st.get(), 2, serverVersion, isNull);
    }
  }
  driverWords_.clear();
  if (driverName_.contains(QLatin1String("maodbc"), Qt::CaseInsensitive)) {
    // The driver's messages begin "[ma-3.1.15][<the server's version>]"; it reports its version
    // as "03.01.0015".
    QStringList parts = InfoText(SQL_DRIVER_VER).split(QLatin1Char('.'));
    for (QString& part : parts) part = QString::number(part.toInt());
    driverWords_ = QStringLiteral("[ma-%1]").arg(parts.join(QLatin1Char('.')));
    if (!serverVersion.isEmpty()) driverWords_ += QLatin1Char('[') + serverVersion + QLatin1Char(']');
  }
  return {};
}

AdoError OdbcConnection::Close() {
  // A connection given up on has nothing left to close: its handles are its call's threads'.
  lost_ = false;
  cancelLine_.reset();
  if (pending_) {
    // A call the last wait stopped waiting for: still inside the driver, the connection goes
    // with it (GiveUp); back, its statement goes here.
    const std::shared_ptr<PendingCall> pending = pending_;
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->done && !pending->inCancel) {
      if (pending->st) SQLFreeHandle(SQL_HANDLE_STMT, pending->st);
      pending->st = nullptr;
      pending_.reset();
    } else {
      GiveUp(*pending);
      lost_ = false;
      return {};
    }
  }
  if (!dbc_) return {};
  // Open recordsets lose their statements first: a handle freed by the disconnect must not be
  // freed again by its recordset.
  const std::vector<OdbcRecordset*> live = live_;
  for (OdbcRecordset* rs : live) rs->Orphan();
  live_.clear();
  if (txLevel_ > 0 && txCapable_) {
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0);
  }
  txLevel_ = 0;
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = nullptr;
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  env_ = nullptr;
  return {};
}

Variant OdbcConnection::Property(const QString& name) const {
  const QString n = name.toLower();
  if (n == QLatin1String("dbms name")) return Variant(dbmsName_);
  if (n == QLatin1String("dbms version")) return Variant(dbmsVersion_);
  if (n == QLatin1String("data source")) return Variant(dataSource_);
  if (n == QLatin1String("data source name")) return Variant(access_ ? accessFile_ : InfoText(SQL_DATA_SOURCE_NAME));
  if (n == QLatin1String("current catalog")) return Variant(access_ ? QString() : InfoText(SQL_DATABASE_NAME));
  if (n == QLatin1String("provider name")) return Variant(ProviderName());
  if (n == QLatin1String("driver name")) return Variant(driverName_);
  if (n == QLatin1String("read-only data source")) return Variant(readOnly_);
  auto it = props_.find(n);
  return it == props_.end() ? Variant() : it->second;
}

AdoError OdbcConnection::SetProperty(const QString& name, const Variant& value) {
  props_[name.toLower()] = value;
  return {};
}

QString OdbcConnection::QuoteName(const QString& name) const {
  QString n = name;
  n.replace(quoteClose_, quoteClose_ + quoteClose_);
  return quoteOpen_ + n + quoteClose_;
}

AdoError OdbcConnection::Execute(const QString& sql, long long* recordsAffected) {
  if (recordsAffected) *recordsAffected = 0;
  if (AdoError e = Settle()) return e;
  if (readOnly_ && !IsPlainQuery(sql)) return ReadOnlyError(sql);
  // A query that takes a sequence's next value may write, as any other statement.
  const bool write = MayWrite(sql);
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, sql, QStringLiteral("No statement handle."));
  SQLRETURN rc = SQL_ERROR;
  if (AdoError ended = ExecDirectOnServer(st, sql, rc, write)) return ended;
  if (rc == SQL_NO_DATA) return {};  // an UPDATE or DELETE that touched no row
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), sql);
  long long total = 0;
  for (;;) {
    SQLLEN n = -1;
    if (SQL_SUCCEEDED(SQLRowCount(st.get(), &n)) && n > 0) total += n;
    const SQLRETURN more = SQLMoreResults(st.get());
    if (more == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(more)) return StmtError(st.get(), sql);
  }
  if (recordsAffected) *recordsAffected = total;
  return {};
}

AdoError OdbcConnection::OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                                       LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) {
  out.reset();
  if (AdoError e = Settle()) return e;
  // A client cursor is always static, as ADO makes it; an unspecified one is forward-only.
  if (location == adUseClient) cursor = adOpenStatic;
  else if (cursor == adOpenUnspecified) cursor = adOpenForwardOnly;
  if (lock == adLockUnspecified || readOnly_) lock = adLockReadOnly;
  if (readOnly_ && !IsPlainQuery(sql)) return ReadOnlyError(sql);
  auto rs = std::make_shared<OdbcRecordset>(owner, this, sql, cursor, lock, location);
  if (AdoError e = rs->Open()) return e;
  out = rs;
  return {};
}

AdoError OdbcConnection::SetAutoCommit(bool on) {
  const SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
  if (!SQL_SUCCEEDED(rc)) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("Cannot change the commit mode."));
  return {};
}

AdoError OdbcConnection::EndTran(bool commit) {
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
  if (!SQL_SUCCEEDED(rc))
    return DiagError(SQL_HANDLE_DBC, dbc_, QString(),
                     commit ? QStringLiteral("The transaction could not be committed.") : QStringLiteral("The transaction could not be rolled back."));
  return {};
}

AdoError OdbcConnection::RunText(const QString& sql) { return Execute(sql, nullptr); }

// Nesting: ODBC knows one transaction per connection. Inner levels become savepoints where the
// server has them in a form we know (MySQL/MariaDB, SQL Server); elsewhere a nested BeginTrans
// is refused rather than silently folded into the outer transaction.
AdoError OdbcConnection::BeginTrans() {
  if (AdoError e = Settle()) return e;
  if (!txCapable_) {
    ++txLevel_;  // a read-only source: nothing to keep apart
    return {};
  }
  if (txLevel_ == 0) {
    if (AdoError e = SetAutoCommit(false)) return e;
    txLevel_ = 1;
    return {};
  }
  const QString sp = QStringLiteral("tl_trans_%1").arg(txLevel_ + 1);
  AdoError e;
  if (IsMySql()) e = RunText(QStringLiteral("SAVEPOINT ") + sp);
  else if (dbmsName_.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)) e = RunText(QStringLiteral("SAVE TRANSACTION ") + sp);
  else e = AdoError::Make(err::kTransactionExists, QStringLiteral("Only one transaction can be active on this session."));
  if (e) return e;
  ++txLevel_;
  return {};
}

AdoError OdbcConnection::CommitTrans() {
  if (AdoError e = Settle()) return e;
  if (txLevel_ == 0) return AdoError::Make(err::kUnspecified, QStringLiteral("No transaction is active."));
  if (!txCapable_) {
    --txLevel_;
    return {};
  }
  if (txLevel_ > 1) {
    // SQL Server has no release: the savepoint simply stays part of the outer transaction.
    if (IsMySql())
      if (AdoError e = RunText(QStringLiteral("RELEASE SAVEPOINT tl_trans_%1").arg(txLevel_))) return e;
    --txLevel_;
    return {};
  }
  AdoError e = EndTran(true);
  if (e) return e;  // the transaction stays open: the caller may still roll it back
  txLevel_ = 0;
  return SetAutoCommit(true);
}

AdoError OdbcConnection::RollbackTrans() {
  if (AdoError e = Settle()) return e;
  if (txLevel_ == 0) return AdoError::Make(err::kUnspecified, QStringLiteral("No transaction is active."));
  if (!txCapable_) {
    --txLevel_;
    return {};
  }
  if (txLevel_ > 1) {
    AdoError e = IsMySql() ? RunText(QStringLiteral("ROLLBACK TO SAVEPOINT tl_trans_%1").arg(txLevel_))
                           : RunText(QStringLiteral("ROLLBACK TRANSACTION tl_trans_%1").arg(txLevel_));
    if (e) return e;
    --txLevel_;
    return {};
  }
  AdoError e = EndTran(false);
  txLevel_ = 0;
  AdoError e2 = SetAutoCommit(true);
  return e ? e : e2;
}

AdoError OdbcConnection::BeginOwn(bool& own) {
  own = false;
  if (txLevel_ > 0 || !txCapable_) return {};
  if (AdoError e = SetAutoCommit(false)) return e;
  own = true;
  return {};
}

AdoError OdbcConnection::EndOwn(bool own, bool commit) {
  if (!own) return {};
  AdoError e = EndTran(commit);
  if (e && commit) EndTran(false);
  AdoError e2 = SetAutoCommit(true);
  return e ? e : e2;
}

AdoError OdbcConnection::CountRows(const QString& sql, long long& count) {
  count = -1;
  if (AdoError e = Settle()) return e;
  // The count runs what the statement calls.
  const bool write = MayWrite(sql);
  // On the server first; ORDER BY inside a derived table, procedure calls and the like make
  // servers refuse that, and then the rows are counted by reading them.
  if (StmtHandle st(dbc_); st) {
    SQLRETURN rc = SQL_ERROR;
    if (AdoError ended = ExecDirectOnServer(st, QStringLiteral("SELECT COUNT(*) FROM (%1) tl_count").arg(sql), rc, write)) return ended;
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(st.get()))) {
      SQLBIGINT n = 0;
      SQLLEN ind = 0;
      if (SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_SBIGINT, &n, sizeof(n), &ind)) && ind != SQL_NULL_DATA) {
        count = n;
        return {};
      }
    }
  }
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, sql, QStringLiteral("No statement handle."));
  SQLRETURN ran = SQL_ERROR;
  if (AdoError ended = ExecDirectOnServer(st, sql, ran, write)) return ended;
  if (!SQL_SUCCEEDED(ran)) return StmtError(st.get(), sql);
  long long n = 0;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) ++n;
  if (rc != SQL_NO_DATA) return StmtError(st.get(), sql);
  count = n;
  return {};
}

QString OdbcConnection::Pattern(const QString& name) const {
  // Catalogue functions read "_" and "%" as wildcards: "svTempT_1" would also find "svTempTx1".
  if (escape_.isEmpty()) return name;
  QString p = name;
  p.replace(escape_, escape_ + escape_);
  p.replace(QLatin1String("_"), escape_ + QLatin1String("_"));
  p.replace(QLatin1String("%"), escape_ + QLatin1String("%"));
  return p;
}

void OdbcConnection::SplitName(const QString& name, QString& schema, QString& table) const {
  schema.clear();
  table = name;
  const int dot = name.indexOf(QLatin1Char('.'));
  if (dot > 0 && dot < name.size() - 1) {
    schema = name.left(dot);
    table = name.mid(dot + 1);
  }
}

AdoError OdbcConnection::Tables(std::vector<CatalogTable>& out) {
  if (AdoError e = Settle()) return e;
  out.clear();
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  // The tables of the connection's own database: without a catalog named, a MariaDB/MySQL
  // driver lists every database the server holds, its system schemas among them.
  // (The MariaDB driver asks the server for the database's name: on the cancellable path too.)
  // (The call may outlive this object: it holds what it uses.)
  SQLRETURN rc = SQL_ERROR;
  if (AdoError ended = OnServer(
          st, [dbc = dbc_, named = IsMySql() && !access_](SQLHSTMT h) {
        const QString catalog = named ? InfoTextOf(dbc, SQL_DATABASE_NAME) : QString();
        return catalog.isEmpty() ? SQLTablesW(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)
                                 : SQLTablesW(h, W(catalog), static_cast<SQLSMALLINT>(catalog.size()), nullptr, 0, nullptr, 0, nullptr, 0);
      }, rc))
    return ended;
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    CatalogTable t;
    bool isNull = false;
    ReadText(st.get(), 3, t.name, isNull);
    ReadText(st.get(), 4, t.type, isNull);
    t.type = t.type.toUpper();
    if (t.type == QLatin1String("BASE TABLE")) t.type = QStringLiteral("TABLE");
    if (!t.name.isEmpty()) out.push_back(std::move(t));
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  std::sort(out.begin(), out.end(), [](const CatalogTable& a, const CatalogTable& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return {};
}

AdoError OdbcConnection::Procedures(std::vector<CatalogTable>& out) {
  if (AdoError e = Settle()) return e;
  out.clear();
  if (access_) return {};
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  SQLRETURN rc = SQL_ERROR;
  if (AdoError ended = OnServer(
          st, [](SQLHSTMT h) { return SQLProceduresW(h, nullptr, 0, nullptr, 0, nullptr, 0); }, rc))
    return ended;
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    CatalogTable t;
    bool isNull = false;
    ReadText(st.get(), 3, t.name, isNull);
    // SQL Server numbers procedure groups: "name;1".
    const int semi = t.name.lastIndexOf(QLatin1Char(';'));
    if (semi > 0) t.name = t.name.left(semi);
    t.type = QStringLiteral("PROCEDURE");
    if (!t.name.isEmpty()) out.push_back(std::move(t));
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  return {};
}

AdoError OdbcConnection::ColumnsOf(const QString& schema, const QString& table, std::vector<FieldInfo>& out) {
  out.clear();
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  QString sch = Pattern(schema), tab = Pattern(table);
  SQLRETURN rc = SQL_ERROR;
  if (AdoError ended = OnServer(
          st, [sch, tab, named = !schema.isEmpty()](SQLHSTMT h) {
        return SQLColumnsW(h, nullptr, 0, named ? W(sch) : nullptr, named ? static_cast<SQLSMALLINT>(sch.size()) : 0, W(tab),
                           static_cast<SQLSMALLINT>(tab.size()), nullptr, 0);
      }, rc))
    return ended;
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    // SQLGetData must go left to right on most drivers.
    QString tableName, columnName, typeName, def;
    SQLSMALLINT dataType = 0, digits = 0, nullable = SQL_NULLABLE;
    SQLINTEGER size = 0;
    SQLLEN ind = 0, sizeInd = 0, digitsInd = 0;
    bool isNull = false, defNull = true;
    ReadText(st.get(), 3, tableName, isNull);
    ReadText(st.get(), 4, columnName, isNull);
    SQLGetData(st.get(), 5, SQL_C_SSHORT, &dataType, sizeof(dataType), &ind);
    ReadText(st.get(), 6, typeName, isNull);
    SQLGetData(st.get(), 7, SQL_C_SLONG, &size, sizeof(size), &sizeInd);
    SQLGetData(st.get(), 9, SQL_C_SSHORT, &digits, sizeof(digits), &digitsInd);
    SQLGetData(st.get(), 11, SQL_C_SSHORT, &nullable, sizeof(nullable), &ind);
    ReadText(st.get(), 13, def, defNull);
    if (tableName.compare(table, Qt::CaseInsensitive) != 0) continue;
    FieldInfo f = OdbcFieldInfo(dataType, sizeInd == SQL_NULL_DATA ? 0 : size, digitsInd == SQL_NULL_DATA ? 0 : digits,
                                typeName.contains(QLatin1String("unsigned"), Qt::CaseInsensitive), typeName);
    f.name = columnName;
    f.attributes = nullable == SQL_NO_NULLS ? 0 : adColNullable;
    // A nullable column without a default reports the text NULL on some servers.
    if (!defNull && def.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0) f.defaultValue = Variant(def);
    f.autoIncrement = typeName.contains(QLatin1String("identity"), Qt::CaseInsensitive) ||
                      typeName.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
    f.baseTable = tableName;
    f.baseColumn = columnName;
    out.push_back(std::move(f));
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  if (out.empty()) return {};
  // Signedness and auto-numbering are not in SQLColumns' result: a query that returns no row
  // gives them for every column at once.
  StmtHandle probe(dbc_);
  QString q = QStringLiteral("SELECT * FROM %1 WHERE 1=0")
                  .arg(schema.isEmpty() ? QuoteName(table) : QuoteName(schema) + QLatin1Char('.') + QuoteName(table));
  SQLRETURN probed = SQL_ERROR;
  if (probe)
    if (AdoError ended = ExecDirectOnServer(probe, q, probed)) return ended;
  if (probe && SQL_SUCCEEDED(probed)) {
    SQLSMALLINT n = 0;
    SQLNumResultCols(probe.get(), &n);
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLWCHAR name[256] = {0};
      SQLSMALLINT len = 0;
      SQLLEN isUnsigned = SQL_FALSE, autoUnique = SQL_FALSE;
      SQLColAttributeW(probe.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof(name), &len, nullptr);
      SQLColAttributeW(probe.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
      SQLColAttributeW(probe.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
      const QString colName = FromW(name, std::clamp<qsizetype>(len / 2, 0, 255));
      for (FieldInfo& f : out) {
        if (f.name.compare(colName, Qt::CaseInsensitive) != 0) continue;
        if (autoUnique == SQL_TRUE) f.autoIncrement = true;
        if (isUnsigned == SQL_TRUE && IsOdbcIntegerType(f.type)) {
          switch (f.type) {
            case adTinyInt: f.type = adUnsignedTinyInt; break;
            case adSmallInt: f.type = adUnsignedSmallInt; break;
            case adInteger: f.type = adUnsignedInt; break;
            case adBigInt: f.type = adUnsignedBigInt; break;
            default: break;
          }
        }
      }
    }
  }
  return {};
}

AdoError OdbcConnection::Columns(const QString& table, std::vector<FieldInfo>& out) {
  if (AdoError e = Settle()) return e;
  if (AdoError e = ColumnsOf(QString(), table, out)) return e;
  if (out.empty()) {
    QString schema, name;
    SplitName(table, schema, name);
    if (!schema.isEmpty())
      if (AdoError e = ColumnsOf(schema, name, out)) return e;
  }
  if (out.empty()) return AdoError::Make(err::kNoSuchTable, QStringLiteral("no such table: %1").arg(table));
  return {};
}

AdoError OdbcConnection::PrimaryKey(const QString& schema, const QString& table, QStringList& columns) {
  columns.clear();
  if (access_) return {};
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  QString sch = schema, tab = table;
  SQLRETURN rc = SQL_ERROR;
  if (AdoError ended = OnServer(
          st, [sch, tab](SQLHSTMT h) {
        return SQLPrimaryKeysW(h, nullptr, 0, sch.isEmpty() ? nullptr : W(sch), static_cast<SQLSMALLINT>(sch.size()), W(tab),
                               static_cast<SQLSMALLINT>(tab.size()));
      }, rc))
    return ended;
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  std::vector<std::pair<int, QString>> keys;
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    QString name;
    bool isNull = false;
    SQLSMALLINT seq = 0;
    SQLLEN ind = 0;
    ReadText(st.get(), 4, name, isNull);
    SQLGetData(st.get(), 5, SQL_C_SSHORT, &seq, sizeof(seq), &ind);
    keys.emplace_back(seq, name);
  }
  std::sort(keys.begin(), keys.end());
  for (const auto& k : keys) columns << k.second;
  return {};
}

AdoError OdbcConnection::Indexes(const QString& table, std::vector<CatalogIndex>& out) {
  if (AdoError e = Settle()) return e;
  out.clear();
  // "schema.table" is split only when no table has the whole name.
  QString schema, name = table;
  std::vector<FieldInfo> cols;
  if (!ColumnsOf(QString(), table, cols).ok() || cols.empty()) {
    SplitName(table, schema, name);
    if (schema.isEmpty() || !ColumnsOf(schema, name, cols).ok() || cols.empty())
      return AdoError::Make(err::kNoSuchTable, QStringLiteral("no such table: %1").arg(table));
  }
  QStringList pk;
  // A read the wait stopped waiting for ends this one too.
  if (const AdoError e = PrimaryKey(schema, name, pk); e && (lost_ || pending_)) return e;
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  QString sch = schema, tab = name;
  SQLRETURN rc = SQL_ERROR;
  if (AdoError ended = OnServer(
          st, [sch, tab](SQLHSTMT h) {
        return SQLStatisticsW(h, nullptr, 0, sch.isEmpty() ? nullptr : W(sch), static_cast<SQLSMALLINT>(sch.size()), W(tab),
                              static_cast<SQLSMALLINT>(tab.size()), SQL_INDEX_ALL, SQL_QUICK);
      }, rc))
    return ended;
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    SQLSMALLINT nonUnique = 0, type = 0, ordinal = 0;
    SQLLEN nonUniqueInd = 0, ind = 0;
    QString indexName, column;
    bool isNull = false;
    SQLGetData(st.get(), 4, SQL_C_SSHORT, &nonUnique, sizeof(nonUnique), &nonUniqueInd);
    ReadText(st.get(), 6, indexName, isNull);
    SQLGetData(st.get(), 7, SQL_C_SSHORT, &type, sizeof(type), &ind);
    SQLGetData(st.get(), 8, SQL_C_SSHORT, &ordinal, sizeof(ordinal), &ind);
    ReadText(st.get(), 9, column, isNull);
    if (type == SQL_TABLE_STAT || indexName.isEmpty()) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const CatalogIndex& ix) { return ix.name == indexName; });
    if (it == out.end()) {
      CatalogIndex ix;
      ix.name = indexName;
      ix.table = table;
      ix.unique = nonUniqueInd != SQL_NULL_DATA && nonUnique == SQL_FALSE;
      out.push_back(std::move(ix));
      it = out.end() - 1;
    }
    it->columns << column;
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  for (CatalogIndex& ix : out) {
    bool same = ix.unique && !pk.isEmpty() && ix.columns.size() == pk.size();
    for (qsizetype i = 0; same && i < pk.size(); ++i) same = ix.columns[i].compare(pk[i], Qt::CaseInsensitive) == 0;
    ix.primaryKey = same || (ix.unique && ix.name == QLatin1String("PRIMARY"));
  }
  return {};
}

AdoError OdbcConnection::RenameTable(const QString& oldName, const QString& newName) {
  if (readOnly_) return ReadOnlyError();
  QString sql;
  if (IsMySql() || dbmsName_.contains(QLatin1String("DB2"), Qt::CaseInsensitive)) {
    sql = QStringLiteral("RENAME TABLE %1 TO %2").arg(QuoteName(oldName), QuoteName(newName));
  } else if (dbmsName_.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)) {
    QString o = oldName, n = newName;
    o.replace(QLatin1Char('\''), QStringLiteral("''"));
    n.replace(QLatin1Char('\''), QStringLiteral("''"));
    sql = QStringLiteral("EXEC sp_rename N'%1', N'%2'").arg(o, n);
  } else {
    sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteName(oldName), QuoteName(newName));
  }
  return Execute(sql, nullptr);
}

}  // namespace tl::ado::odbc

namespace tl::ado {

long AdoErrorNumberForSqlState(const QString& sqlState) {
  const QString s = sqlState.toUpper();
  if (s == QLatin1String("28000")) return err::kAuthFailed;
  if (s == QLatin1String("42S02")) return err::kNoSuchTable;
  if (s.startsWith(QLatin1String("42")) || s == QLatin1String("37000")) return err::kErrorsInCommand;
  if (s.startsWith(QLatin1String("23"))) return err::kIntegrity;
  if (s == QLatin1String("HYT00") || s == QLatin1String("HYT01")) return err::kTimeoutExpired;
  if (s == QLatin1String("HY008") || s == QLatin1String("70100")) return err::kCancelled;
  return err::kUnspecified;
}

std::unique_ptr<ProviderConnection> OdbcProviderFor(const QString& connectionString) {
  if (!OdbcTargetFor(connectionString).claimed) return nullptr;
  return std::make_unique<odbc::OdbcConnection>();
}

}  // namespace tl::ado
