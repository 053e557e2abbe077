#include "sqltools/QueryCommand.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

namespace {

// OLE DB's DB_E_CANTCONVERTVALUE: a literal of the wrong kind for its column.
constexpr long kCantConvertValue = -2147217913L;

// Shows the status window for the length of a run; every way out hides it again.
class QueryStatus {
 public:
  explicit QueryStatus(const QString& title) { ShowStatus(title); }
  ~QueryStatus() { HideStatus(QString(), false); }
  QueryStatus(const QueryStatus&) = delete;
  QueryStatus& operator=(const QueryStatus&) = delete;
};

// The refusal in words, as the person who wrote the condition reads it: no routine names and no
// statement (the SQL log has both).
void ShowQueryFailure() {
  if (LastErrorCancelled()) return ShowLastErrorMessage();
  QString text = LastErrorInWords();
  if (LastErrorNumber == kCantConvertValue)
    text += QStringLiteral("\n\nMake sure that you enclosed all character fields within quotes and date fields within #");
  ShowMessage(text, vbCritical);
}

}  // namespace

QString QueryStatement(const QueryRequest& r, const QString& source, const QString& result) {
  QString sql;
  if (r.limit > 0)
    sql = QStringLiteral("Select Top ") + ScriptNumber(r.limit) + QLatin1Char(' ') + r.outputFieldList +
          QStringLiteral(" Into ") + SqlName(result) + QStringLiteral(" From ") + SqlName(source) +
          QStringLiteral(" Where ") + r.criteria;
  else if (r.bQuery)
    sql = QStringLiteral("Create View ") + SqlName(result) + QStringLiteral(" As Select ") + r.outputFieldList +
          QStringLiteral(" From ") + SqlName(source) + QStringLiteral(" Where ") + r.criteria;
  else
    sql = QStringLiteral("Select ") + r.outputFieldList + QStringLiteral(" Into ") + SqlName(result) +
          QStringLiteral(" From ") + SqlName(source) + QStringLiteral(" Where ") + r.criteria;
  if (!r.orderByList.isEmpty()) sql += QStringLiteral(" Order By ") + r.orderByList;
  return sql;
}

QString QueryAuditTemplate(const QString& criteria) {
  return GetMessageText(845, QStringLiteral("Query From %1%crWhere ")) + criteria;
}

bool QueryCommand(const QueryRequest& r, const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, r.table)) {
    // Shown, so that neither the dialog nor a macro stops without a word.
    ShowMessage(LastErrorMessage(), LastErrorNumber == ado::err::kCancelled ? vbInformation : vbCritical);
    return false;
  }
  const QString source = tbl.TableName;
  const QString output = svUniqueTableName(tbl.oConn, QString(), source + QStringLiteral("Query"));
  QueryStatus status(GetMessageText(844, QStringLiteral("Querying rows from ")) + source);

  // A limit with bQuery makes a table, kept because a saved query was asked for.
  const bool keep = r.bTable || r.bQuery;
  const bool view = r.limit <= 0 && r.bQuery;
  if (view) {
    // Made, kept and recorded in one step, before any copy to a workbook.
    QString made;
    if (!MakeResultView(tbl.oConn, output, [&](const QString& name) { return QueryStatement(r, source, name); }, source,
                        QueryAuditTemplate(r.criteria), r.bXLS, &made)) {
      ShowQueryFailure();
      return false;
    }
    ResultTableName = made;
    return true;
  }
  // Put in place with its audit row in one step, before any copy to a workbook.
  ResultTableBuild build(tbl.oConn, output);
  const QString sql = QueryStatement(r, source, build.WorkName());
  if (!svExecCmdWE(tbl.oConn, sql)) {
    ShowQueryFailure();
    return false;
  }
  if (keep) ResultTableName = output;
  if (!FinishResultTable(build, source, QueryAuditTemplate(r.criteria), r.bXLS, keep)) {
    ShowQueryFailure();
    return false;
  }
  // Another session may have taken the name meanwhile: the result took the next free one.
  if (keep) ResultTableName = build.FinalName();
  return true;
}

QStringList QueryScriptLines(const QueryRequest& r) {
  return CheckedScriptCall(QStringLiteral("Query"), r.table,
                           {ScriptStringLiteral(r.criteria), ScriptStringLiteral(r.outputFieldList),
                            ScriptStringLiteral(r.orderByList), ScriptNumber(r.limit), ScriptFlag(r.bQuery),
                            ScriptFlag(r.bXLS), ScriptFlag(r.bTable)});
}

}  // namespace tl
