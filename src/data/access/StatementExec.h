#pragma once
// Running statements of the program's SQL dialect on a registered connection: statements that
// return no rows, single-value queries and row counts. Each statement is translated by the
// connection's back-end into one or more server statements, which run in order until the first
// failure (earlier ones are not undone). Around the execution: the SQL history, the trace and SQL
// logs and the last-error protocol of DataAccess.h.
//
// Three families for three kinds of caller:
//  - svExecSQL, the plain form;
//  - svExecCmdWE, for the long statements of sorts, summaries and analyses: on a Jet back-end it
//    raises the connection's lock limit to the setting "MaxLocks" for each statement;
//  - svExecCmd, which tells a window's status display when the statement is complete.
//
// Execution is synchronous, so the state waits that follow a statement end at their first check;
// they are bounded all the same, so a connection the provider closed cannot hang the program.
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <optional>

namespace tl {

// A window that data-access routines report to: main windows, analysis dialogs and the test-set
// windows implement it. Its UpdateStatus is the one place where the message loop may run during
// a statement.
class StatusForm {
 public:
  virtual ~StatusForm() = default;

  // The window's name for log lines; nullopt for a window without one (no log line is written).
  virtual std::optional<QString> Name() const = 0;

  // m1 for the first status text (status-bar pane 1 on a main window), m2 for the second; a text
  // that is not given is left as it is. pc: percentage. bSB true: the status bar only, not the
  // status window.
  virtual void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2 = std::nullopt,
                            std::optional<int> pc = std::nullopt, bool bSB = false) = 0;
};

// Runs sSQL; true when every translated statement ran. bAsync only changes the log line (the
// addend 16 it names): execution here always completes before the call returns.
bool svExecSQL(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL, bool bAsync = false);

// The first field of the first row of the query (Null included); -1 when no value can be read
// (callers that must tell -1 from a real value test LastErrorNumber: 3021 for no rows).
Variant svExecSQLValue(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL);

// Rows of the table (name without brackets) as a 32-bit number; -1 when the count fails.
int32_t svRecordCount(const std::shared_ptr<ado::Connection>& oConn, const QString& Table);

// Runs sSQL statement by statement through svExecCmdWE0; Form only names the caller in the log.
// False at the first failure, and for a translation of no statements.
bool svExecCmdWE(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL, StatusForm* Form = nullptr);

// One translated statement with the Jet lock limit raised to "MaxLocks" (section "Settings")
// when that setting is above 0; the connection's own limit is put back afterwards.
bool svExecCmdWE0(const std::shared_ptr<ado::Connection>& oConn, const QString& sStatement, StatusForm* Form = nullptr);

// As svExecCmdWE, each statement through svExecCmd0.
bool svExecCmd(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL, StatusForm* Form = nullptr);

// One translated statement; on success Form (when given) hears "Complete." as its second status
// text.
bool svExecCmd0(const std::shared_ptr<ado::Connection>& oConn, const QString& sStatement, StatusForm* Form = nullptr);

}  // namespace tl
