#pragma once
// src/sqltools (tl_sqltools, engine): the query command (here), the criteria builder's editing
// rules (CriteriaEditing.h) and its function lists (FunctionSections.h), the SQL script language
// and interpreter (clsBatch.h) and the SQL Explorer's text rules (ExplorerText.h). ui/
// (tl_sqltools_ui) holds the criteria and query builder frmQuery, which every PickCriteria opens,
// the SQL script window frmSQLScript and the SQL Explorer frmSQL.
//
// The query command: the rows of a table or view that meet a condition copied into a new table
// "<source>Query" (all of them or the first n, all columns or a list, in an order), or saved as a
// view; then copied to a worksheet, kept (filed and recorded in the audit trail) or dropped.
// The Query dialog and the automation object's Query member run the same code.
//
// A result table is built under a work name and renamed to its own name only once the statement
// has completed, so a failing or interrupted statement never leaves a partial table behind. A
// view comes into being with its audit row in one step as well (MakeResultView).
//
// User-interface thread only.

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

struct QueryRequest {
  QString table;            // source table or view
  QString criteria;         // the condition after Where, in the connection's dialect
  QString outputFieldList;  // "*" or "[A],[C]"
  QString orderByList;      // "" or an ORDER BY list
  double limit = 0;         // > 0: only the first `limit` rows
  bool bQuery = false;      // save a view (a limit takes precedence)
  bool bXLS = true;
  bool bTable = true;
};

// The statement of the request with `result` as the name of the new table or view. The first
// rule that applies gives the form: a limit ("Select Top n ... Into"), a view ("Create View"),
// else "Select ... Into"; " Order By " and the list are appended when there is one.
QString QueryStatement(const QueryRequest& r, const QString& source, const QString& result);

// The audit template of a query result: "Query From %1%crWhere " and the criterion.
QString QueryAuditTemplate(const QString& criteria);

// Runs the request on conn (the main window's connection when null). True when the statement
// ran, whatever became of its result; false (the reason shown) when the source cannot be bound or
// the statement fails. On success ResultTableName names a kept table or view.
bool QueryCommand(const QueryRequest& r, const std::shared_ptr<ado::Connection>& conn = nullptr);

// The ten macro lines that replay the request through tlm.Query; every value as the command got
// it, texts as string literals (quotes doubled, so the replay reads the same text).
QStringList QueryScriptLines(const QueryRequest& r);

}  // namespace tl
