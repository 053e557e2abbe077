// The table object's result tables: a sorted copy and a grouped summary, each written by one
// SELECT ... INTO statement in the program's dialect that the connection's back-end translates.
#include "data/table/clsADOTable.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The deviation and variance functions of a back-end kind, in the order Std, Var, StdP, VarP;
// an empty name where the server has no such function.
struct SpreadFunctions {
  const char* std = nullptr;
  const char* var = nullptr;
  const char* stdP = nullptr;
  const char* varP = nullptr;
};

SpreadFunctions SpreadFunctionsFor(const QString& dbType, double mysqlVersion) {
  if (dbType == QLatin1String("JET") || dbType == QLatin1String("MSSQL")) return {"STDEV", "VAR", "STDEVP", "VARP"};
  if (dbType == QLatin1String("ORACLE")) return {"STDEV_SAMP", "VAR_SAMP", "STDEV_POP", "VAR_POP"};
  if (dbType == QLatin1String("DB2")) return {"STDDEV", "VAR", nullptr, nullptr};
  if (dbType == QLatin1String("MySQL")) {
    if (mysqlVersion >= 5) return {"STDDEV_SAMP", "VAR_SAMP", "STD", "VARIANCE"};
    if (mysqlVersion >= 4) return {nullptr, nullptr, "STD", "VARIANCE"};
    return {nullptr, nullptr, "STD", nullptr};
  }
  return {};
}

// The failure of a statement that could not be built, in the form of the last-error protocol.
bool BuildFailure(const QString& description, long number) {
  LastErrorText = description;
  LastErrorNumber = number;
  return false;
}

// svTableExists and svDropTable read "[" and "]" as quoting and drop them, so a name that holds
// brackets itself would be looked for, and dropped, as a different table. Such names go here
// exactly as written; every other name takes the shared routines.
bool HoldsBrackets(const QString& name) { return name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')); }

bool ResultTableExists(const std::shared_ptr<ado::Connection>& oConn, const QString& name) {
  if (!HoldsBrackets(name)) return svTableExists(oConn, name);
  std::vector<ado::CatalogTable> tables;
  if (!oConn || oConn->Tables(tables)) return false;
  for (const ado::CatalogTable& t : tables)
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Drops the table name (given to the shared routine as dropName) as svDropTable does: a failure
// is shown and answers false; with bAuditTrail the name leaves the audit trail.
bool DropResultTable(const std::shared_ptr<ado::Connection>& oConn, const QString& name, const QString& dropName,
                     bool bAuditTrail, const QString& bracketed) {
  if (!HoldsBrackets(name)) return svDropTable(oConn, dropName, bAuditTrail);
  if (ResultTableExists(oConn, name) && !svExecSQL(oConn, QStringLiteral("DROP TABLE ") + bracketed, false)) {
    ShowLastErrorMessage(QString(), vbCritical, false);
    return false;
  }
  if (bAuditTrail && oAuditTrail) oAuditTrail->RemoveTable(name);
  return true;
}

}  // namespace

// ---- Statements --------------------------------------------------------------------------

bool clsADOTable::SortStatement(const QString& target, QString& sql) {
  ado::AdoError failure;
  const QString columns = SelectedFieldList(false, QString(), &failure);
  if (failure) return BuildFailure(failure.description, failure.number);
  sql = QStringLiteral("Select ") + columns + kCrLf + QStringLiteral("Into ") + Bracketed(target) +
        QStringLiteral(" From ") + Bracketed(TableName) + kCrLf + QStringLiteral("Order By") + kCrLf;
  for (int i = 1; i <= nKeys; ++i) {
    sql += Bracketed(KeyNames[static_cast<size_t>(i)].ToString());
    const Variant& order = KeyOrders[static_cast<size_t>(i)];
    if (!order.IsNull() && order.ToDouble() == 1) sql += QStringLiteral(" DESC");
    if (i < nKeys) sql += QLatin1Char(',');
    sql += kCrLf;
  }
  return true;
}

bool clsADOTable::SummarizeStatement(const QString& target, const QString& OrderBy, bool bAscending, int32_t Limit,
                                     const QString& Where, bool bStats, QString& sql) {
  // Both tests are exact: "none" in another letter case is a column name to order by.
  const bool explicitOrder = !OrderBy.isEmpty() && OrderBy != GetMessageText(464, QStringLiteral("None"));
  const QString keys = KeyFieldList(false, false, QString());

  // The back-end kind is asked anew for each column, so a connection the registry does not know
  // fails here, before anything is dropped or run.
  auto backEnd = [this]() { return clsDBIConnections::o(oConn); };
  const QString noObject = QStringLiteral("Object variable or With block variable not set");

  sql = QStringLiteral("Select");
  if (Limit > 0) sql += QStringLiteral(" Top ") + QString::number(Limit);
  sql += QLatin1Char(' ') + keys + QStringLiteral(", Count(*) as [RecordCount]");

  auto item = [](const char* fn, const QString& prefix, const QString& c) {
    return QString::fromLatin1(fn) + QStringLiteral("(") + Bracketed(c) + QStringLiteral(") as ") + Bracketed(prefix + c) +
           QLatin1Char(',') + kCrLf;
  };

  int n = 0;
  const int count = ColumnsCount();
  for (int i = 1; i <= count; ++i) {
    if (!(static_cast<size_t>(i) < ColumnTags.size() && ColumnTags[static_cast<size_t>(i)].ToBool())) continue;
    const std::optional<ado::FieldInfo> col = Columns(i - 1);
    if (!col) return BuildFailure(noObject, ado::err::kObjectNotSet);
    const QString& c = col->name;
    ++n;
    if (n == 1) sql += QLatin1Char(',') + kCrLf;
    sql += item("SUM", QStringLiteral("Total"), c);
    if (!bStats) continue;
    sql += item("MIN", QStringLiteral("Minimum"), c);
    sql += item("MAX", QStringLiteral("Maximum"), c);
    const std::shared_ptr<clsDBInterface> dbi = backEnd();
    if (!dbi) return BuildFailure(noObject, ado::err::kObjectNotSet);
    sql += dbi->AverageSQL(Bracketed(c), *col) + QStringLiteral(" as ") + Bracketed(QStringLiteral("Average") + c) +
           QLatin1Char(',') + kCrLf;
    const SpreadFunctions fns =
        SpreadFunctionsFor(dbi->dbType, dbi->dbType == QLatin1String("MySQL") ? LeadingNumber(clsDBIConnections::DBMSVer(oConn)) : 0);
    if (fns.std) sql += item(fns.std, QStringLiteral("Std"), c);
    if (fns.var) sql += item(fns.var, QStringLiteral("Var"), c);
    if (fns.stdP) sql += item(fns.stdP, QStringLiteral("StdP"), c);
    if (fns.varP) sql += item(fns.varP, QStringLiteral("VarP"), c);
  }
  if (n > 0) sql.chop(3);  // the last "," and CR LF

  if (nTagsEx > 0) {
    for (int i = 1; i <= count; ++i) {
      if (!(static_cast<size_t>(i) < ColumnTagsEx.size() && ColumnTagsEx[static_cast<size_t>(i)].ToBool())) continue;
      const std::optional<ado::FieldInfo> col = Columns(i - 1);
      if (!col) return BuildFailure(noObject, ado::err::kObjectNotSet);
      const std::shared_ptr<clsDBInterface> dbi = backEnd();
      if (!dbi) return BuildFailure(noObject, ado::err::kObjectNotSet);
      // Jet wants an aggregate for a column outside the grouping; the other servers take the
      // column as it is and pick a value of the group themselves.
      if (dbi->dbType == QLatin1String("JET"))
        sql += QStringLiteral(",First(") + Bracketed(col->name) + QStringLiteral(") as ") + Bracketed(col->name);
      else
        sql += QLatin1Char(',') + Bracketed(col->name) + QStringLiteral(" as ") + Bracketed(col->name);
    }
  }
  if (n == 0) sql += kCrLf;

  sql += QStringLiteral(" Into ") + Bracketed(target) + QStringLiteral(" From ") + Bracketed(TableName) + kCrLf;
  if (!Where.isEmpty()) sql += QStringLiteral("Where ") + Where + kCrLf;
  sql += QStringLiteral("Group By ") + keys + kCrLf;
  if (explicitOrder)
    sql += QStringLiteral("Order By ") + OrderBy + (bAscending ? QString() : QStringLiteral(" DESC")) + kCrLf;
  else
    sql += QStringLiteral("Order By ") + KeyFieldList(false, true, QString()) + kCrLf;
  return true;
}

// ---- Running them ------------------------------------------------------------------------

template <typename Build>
bool clsADOTable::WriteResultTable(const QString& caller, const QString& newName, const QString& dropName, Build build) {
  // An existing table of the target name is replaced only once its successor is complete: the
  // statement writes into a work table, and only then is the old table dropped and the work
  // table renamed. A failing statement (a misspelt condition, a full disk) thus leaves the old
  // result in place. The work name starts with "svTempT", so a leftover is cleared with the
  // other work tables.
  const bool replacing = ResultTableExists(oConn, newName);
  const QString target = replacing ? svUniqueTableName(oConn, QStringLiteral("svTempT"), QStringLiteral("svTempTResult"))
                                   : newName;
  QString sql;
  if (!build(target, sql)) return false;
  WriteTraceLog(caller + QStringLiteral(" SQL: ") + kCrLf + sql);

  bool ok = false;
  if (!replacing) {
    // Nothing to drop, but a stale audit-trail entry of the name goes as it always has.
    (void)DropResultTable(oConn, newName, dropName, true, Bracketed(newName));
    ok = svExecCmdWE(oConn, sql, GetParentForm());
  } else {
    ok = svExecCmdWE(oConn, sql, GetParentForm());
    if (ok) {
      if (!DropResultTable(oConn, newName, dropName, true, Bracketed(newName))) {
        // The drop has shown why; the new result goes again and the old one stays.
        (void)svDropTable(oConn, target, false);
        return false;
      }
      if (!svRenameTable(oConn, target, newName)) {
        ShowLastErrorMessage();
        return false;
      }
    } else if (svTableExists(oConn, target)) {
      // Keep the statement's failure for the message, not the clean-up's.
      const LastErrorKept kept;
      (void)svDropTable(oConn, target, false);
    }
  }
  if (!ok) {
    // A statement the user stopped with Cancel made nothing (its changes are undone): say so.
    if (LastErrorNumber == ado::err::kCancelled) {
      ShowMessage(GetMessageText(544, QStringLiteral("Operation Cancelled")), vbInformation);
      if (svTableExists(oConn, target)) (void)svDropTable(oConn, target, false);
    } else {
      ShowLastErrorMessage();
    }
    return false;
  }
  return true;
}

bool clsADOTable::Sort(const QString& newName) {
  return WriteResultTable(QStringLiteral("clsTable.Sort"), newName, newName,
                          [this](const QString& target, QString& sql) { return SortStatement(target, sql); });
}

bool clsADOTable::Summarize(const QString& newName, const QString& OrderBy, bool bAscending, int32_t Limit,
                            const QString& Where, bool bStats) {
  // The summary names the old table to the drop routine in brackets, the sort without; the drop
  // routine treats both forms alike.
  return WriteResultTable(QStringLiteral("clsTable.Summarize"), newName, Bracketed(newName),
                          [&](const QString& target, QString& sql) {
                            return SummarizeStatement(target, OrderBy, bAscending, Limit, Where, bStats, sql);
                          });
}

}  // namespace tl
