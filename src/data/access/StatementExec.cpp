#include "data/access/StatementExec.h"

#include "data/access/BracketName.h"
#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"

#include <QStringList>
#include <QThread>

#include <algorithm>

namespace tl {

namespace {

// The connection is idle again the moment a synchronous Execute returns. One that the provider
// closed during the statement never is: after this many 200 ms checks the wait gives up.
constexpr int kMaxIdlePolls = 5;
constexpr unsigned long kIdlePollMs = 200;

const char* const kMaxLocksProperty = "Max Locks Per File";

ado::AdoError ExecNotRegistered() {
  return ado::AdoError::Make(ado::err::kObjectNotSet,
                             QStringLiteral("Object variable or With block variable not set (the connection is not registered)"));
}

ado::AdoError NoConnection() {
  return ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

// Sets the last error for a failed statement: routine + ": " + description + LF LF "SQL: " + sql.
void SetStatementError(const QString& routine, const ado::AdoError& e, const QString& sql) {
  LastErrorText = routine + QStringLiteral(": ") + e.description + QStringLiteral("\n\nSQL: ") + sql;
  LastErrorNumber = e.number;
}

QString WithNumber(const QString& text) { return text + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')'); }

// The translated statements of a translation result: element 0 counts them, at most 10 follow.
QStringList Statements(const CountFirstArray& t) {
  QStringList out;
  if (t.empty()) return out;
  const int n = std::clamp(static_cast<int>(t[0].ToLong()), 0, static_cast<int>(t.size()) - 1);
  for (int i = 1; i <= n; ++i) out << t[static_cast<size_t>(i)].ToString();
  return out;
}

using StatementRunner = bool (*)(const std::shared_ptr<ado::Connection>&, const QString&, StatusForm*);

// svExecCmdWE and svExecCmd: history, the caller's log line, translation, then one runner call
// per statement until the first failure. No statements gives false.
bool RunTranslated(const QString& routine, StatementRunner run, const std::shared_ptr<ado::Connection>& oConn,
                   const QString& sSQL, StatusForm* Form) {
  svSQLHistory(sSQL);
  if (Form) {
    if (const std::optional<QString> name = Form->Name())
      WriteSqlLog(routine + QLatin1Char('(') + sSQL + QLatin1Char(',') + *name + QLatin1Char(')'));
  }
  const std::shared_ptr<clsDBInterface> o = clsDBIConnections::o(oConn);
  if (!o) {
    SetStatementError(routine, ExecNotRegistered(), sSQL);
    WriteTraceLog(LastErrorText);
    WriteSqlLog(WithNumber(LastErrorText));
    return false;
  }
  bool result = false;
  for (const QString& statement : Statements(o->TranslateSQL(sSQL))) {
    result = run(oConn, statement, Form);
    if (!result) break;
  }
  return result;
}

// Executes once and, when the provider refuses a feature (3251), once more. Both attempts ask
// for the same synchronous execution: asynchronous execution would not report the statement's
// own failure, on which the callers' results rest.
ado::AdoError ExecuteWithRetry(const QString& routine, const std::shared_ptr<ado::Connection>& oConn,
                               const QString& sStatement, long long& affected, bool& retried) {
  affected = 0;
  retried = false;
  if (!oConn) return NoConnection();
  ado::AdoError e = oConn->Execute(sStatement, &affected);
  if (e.number == ado::err::kFeatureNotAvailable) {
    retried = true;
    WriteTraceLog(routine + QStringLiteral(": Failed: ") + e.description + QStringLiteral(" retrying without adAsyncExecute..."));
    WriteSqlLog(QStringLiteral("  Error 3251 - provider does not support feature. Retrying without adAsyncExecute..."));
    e = oConn->Execute(sStatement, &affected);
  }
  return e;
}

}  // namespace

bool svExecSQL(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL, bool bAsync) {
  svSQLHistory(sSQL);
  LastErrorNumber = 0;
  const int addend = bAsync ? ado::adAsyncExecute : 0;
  // With both logs off the log lines are not even put together: a script runs this per statement.
  const bool loggable = (bLogging || bSQLDebugMode) && svIsLoggableSQL(sSQL);

  const std::shared_ptr<clsDBInterface> o = clsDBIConnections::o(oConn);
  if (!o) {
    // Nothing ran, so this must not pass for success.
    SetStatementError(QStringLiteral("svExecSQL"), ExecNotRegistered(), sSQL);
    WriteSqlLog(WithNumber(LastErrorText));
    WriteTraceLog(LastErrorText);
    return false;
  }
  const QStringList statements = Statements(o->TranslateSQL(sSQL));
  QString runningText;
  for (int i = 0; i < statements.size(); ++i) {
    const QString& statement = statements.at(i);
    runningText += statement;
    if (i + 1 < statements.size()) runningText += QStringLiteral("\r\n");
    if (loggable)
      WriteSqlLog(QStringLiteral("svExecSQL(adAsyncExecute=") + QString::number(addend) + QStringLiteral(" SQL: ") + sSQL +
                  QLatin1Char(')'));
    long long affected = 0;
    if (const ado::AdoError e = oConn->Execute(statement, &affected)) {
      SetStatementError(QStringLiteral("svExecSQL"), e, runningText);
      WriteSqlLog(WithNumber(LastErrorText));
      WriteTraceLog(LastErrorText);
      return false;
    }
    if (loggable) {
      WriteSqlLog(QStringLiteral("  Translated SQL: ") + statement);
      WriteSqlLog(QStringLiteral("  Records Affected: ") + QString::number(affected));
    }
  }
  return true;
}

Variant svExecSQLValue(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL) {
  LastErrorNumber = 0;
  svSQLHistory(sSQL);
  const bool loggable = svIsLoggableSQL(sSQL);

  auto fail = [](const ado::AdoError& e, const QString& sql) {
    SetStatementError(QStringLiteral("svExecSQLValue"), e, sql);
    WriteTraceLog(LastErrorText);
    WriteSqlLog(WithNumber(LastErrorText));
    return Variant(-1);
  };

  const std::shared_ptr<clsDBInterface> o = clsDBIConnections::o(oConn);
  if (!o) return fail(ExecNotRegistered(), sSQL);
  // This translation serves the log and the error text; svOpenRs translates again on its way to
  // the server, so the statement reaches it translated exactly once.
  const QString translated = o->TranslateSQL(sSQL).at(1).ToString();
  if (loggable) {
    WriteSqlLog(QStringLiteral("svExecSQLValue(") + sSQL + QLatin1Char(')'));
    WriteSqlLog(QStringLiteral("  Translated SQL: ") + translated);
  }
  std::shared_ptr<ado::Recordset> rs = svOpenRs(oConn, sSQL, QStringLiteral("ReadOnly"));
  if (!rs) return Variant(-1);

  Variant value;
  // A query without rows has no first row to read: 3021.
  if (const ado::AdoError e = rs->GetValue(0, value)) return fail(e, translated);
  if (loggable) WriteSqlLog(QStringLiteral("svExecSQLValue Returned: ") + value.ToString());
  svCloseRS(rs);
  return value;
}

QString svBracketName(const QString& name) {
  QString escaped = name;
  escaped.replace(QLatin1Char(']'), QStringLiteral("]]"));
  return QLatin1Char('[') + escaped + QLatin1Char(']');
}

int32_t svRecordCount(const std::shared_ptr<ado::Connection>& oConn, const QString& Table) {
  return svExecSQLValue(oConn, QStringLiteral("Select Count(*) From ") + svBracketName(Table)).ToLong();
}

bool svExecCmdWE(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL, StatusForm* Form) {
  return RunTranslated(QStringLiteral("svExecCmdWE"), &svExecCmdWE0, oConn, sSQL, Form);
}

bool svExecCmdWE0(const std::shared_ptr<ado::Connection>& oConn, const QString& sStatement, StatusForm*) {
  // Big updates on the Jet engine run out of locks at its default limit: raise it for this
  // statement when the user has set one. The limit belongs to the connection, so any statement
  // run before it is put back sees the raised value too.
  const std::shared_ptr<clsDBInterface> o = clsDBIConnections::o(oConn);
  const QString property = QString::fromLatin1(kMaxLocksProperty);
  bool raised = false;
  Variant saved;
  if (o && o->dbType == QLatin1String("JET")) {
    const double maxLocks = ReadSetting(QStringLiteral("Settings"), QStringLiteral("MaxLocks"), Variant(0), true).ToDouble();
    if (maxLocks > 0) {
      saved = o->GetProperty(property);
      o->SetProperty(property, Variant(maxLocks));
      raised = true;
    }
  }

  LastErrorNumber = 0;
  WriteTraceLog(QStringLiteral("svExecCmdWE0 Translated SQL: ") + sStatement);
  long long affected = 0;
  bool retried = false;
  const ado::AdoError e = ExecuteWithRetry(QStringLiteral("svExecCmdWE0"), oConn, sStatement, affected, retried);
  if (e) {
    // Put back after a failure as well: nothing else would ever lower the limit again.
    if (raised) o->SetProperty(property, saved);
    SetStatementError(QStringLiteral("svExecCmdWE0"), e, sStatement);
    WriteTraceLog(LastErrorText);
    WriteSqlLog(QStringLiteral("  ") + WithNumber(LastErrorText));
    return false;
  }
  for (int polls = 0; oConn->State() != ado::adStateOpen && polls < kMaxIdlePolls; ++polls) QThread::msleep(kIdlePollMs);
  if (raised) o->SetProperty(property, saved);
  WriteSqlLog(QStringLiteral("  Records affected: ") + QString::number(affected));
  return true;
}

bool svExecCmd(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL, StatusForm* Form) {
  return RunTranslated(QStringLiteral("svExecCmd"), &svExecCmd0, oConn, sSQL, Form);
}

bool svExecCmd0(const std::shared_ptr<ado::Connection>& oConn, const QString& sStatement, StatusForm* Form) {
  WriteTraceLog(QStringLiteral("svExecCmd0: ") + sStatement);
  WriteSqlLog(QStringLiteral("svExecCmd0(") + sStatement + QLatin1Char(')'));
  LastErrorNumber = 0;

  long long affected = 0;
  bool retried = false;
  const ado::AdoError e = ExecuteWithRetry(QStringLiteral("svExecCmd0"), oConn, sStatement, affected, retried);
  if (e) {
    SetStatementError(QStringLiteral("svExecCmd0"), e, sStatement);
    WriteTraceLog(LastErrorText);
    // The retried failure is logged indented, a first-time one is not.
    WriteSqlLog((retried ? QStringLiteral("  ") : QString()) + WithNumber(LastErrorText));
    return false;
  }
  // Execution is synchronous: the statement is complete here, so the window hears no
  // "Processing..." and is told "Complete." once.
  if (Form) Form->UpdateStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")));
  WriteSqlLog(QStringLiteral("  Records affected: ") + QString::number(affected));
  return true;
}

}  // namespace tl
