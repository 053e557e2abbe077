#include "analysis/combine/CombineCommands.h"

#include "analysis/combine/clsJoinKeys.h"
#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"

#include <optional>

namespace tl {

namespace {

// The audit template with what the trail fills in from names alone made concrete: the second
// parent and the key pairs.
QString Describe(QString text, const clsJoinKeys& join, const clsADOTable& t2) {
  QStringList pairs;
  for (int i = 1; i <= join.nKeys; ++i)
    pairs << join.KeyNamesP[static_cast<size_t>(i)] + QStringLiteral(" = ") + join.KeyNamesS[static_cast<size_t>(i)];
  text.replace(QStringLiteral("%kk"), pairs.join(QStringLiteral(", ")));
  text.replace(QStringLiteral("%2"), t2.TableName);
  return text;
}

void ShowLastError() {
  ShowLastErrorMessage();
}

// Copies the rows into newName under a "Saving results" status. A cancel drops what was copied.
CombineOutcome SaveRows(const std::shared_ptr<ado::Connection>& conn, std::shared_ptr<ado::Recordset>& rs,
                        const QString& newName, const QString& title) {
  ShowStatus(title, GetMessageText(-1, QStringLiteral("Saving results")));
  LastErrorNumber = 0;
  const bool saved = svRsToTable(conn, rs, newName);
  svCloseRS(rs);
  if (LastErrorNumber == ado::err::kCancelled || (saved && StatusCancelled())) {
    (void)svDropTable(conn, newName, true);
    HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
    return CombineOutcome::Cancelled;
  }
  if (!saved) {
    HideStatus();
    if (LastErrorNumber != 0) ShowLastError();
    return CombineOutcome::Failed;
  }
  return CombineOutcome::Done;
}

bool OpenTable(clsADOTable& t, const std::shared_ptr<ado::Connection>& conn, const QString& name,
               const CountFirstArray& keys, const CountFirstArray& columns) {
  if (!t.Init(conn, nullptr, name)) return false;
  (void)t.SetKeysFromArray(keys);
  (void)t.SetTagsFromArray(columns);
  return true;
}

}  // namespace

QStringList KeyNameList(const clsADOTable& t) {
  QStringList keys;
  for (int i = 1; i <= t.nKeys && static_cast<size_t>(i) < t.KeyNames.size(); ++i) keys << t.KeyNames[static_cast<size_t>(i)].ToString();
  return keys;
}

CombineOutcome RunMerge(clsJoinKeys& join, clsADOTable& t1, clsADOTable& t2, const MergeOptions& o, QString* resultName) {
  const std::shared_ptr<ado::Connection>& conn = t1.oConn;
  if (o.SensyLower == -1) {
    const QString newName = svUniqueTableName(conn, QString(), t1.TableName + QStringLiteral("MergedWith") + t2.TableName);
    // A merged table is written under a work name and put in place with its audit row in one
    // step; a saved query (a view) is made under its own name.
    std::optional<ResultTableBuild> build;
    if (!o.bQuery) build.emplace(conn, newName);
    if (!join.Join(o.bTable1Matches, o.bTable1NonMatched, build ? build->WorkName() : newName, o.bFullOuter, o.bQuery))
      return CombineOutcome::Failed;
    // Cancelled as the join ended: nothing is kept (the work table goes with the build) and no
    // workbook is written.
    if (join.bCancelled && build) return CombineOutcome::Cancelled;
    QString text = GetMessageText(654, QStringLiteral("%1 Merged With %2%crMerged On %kk"));
    if (o.bDescribeRows) {
      text += QStringLiteral("%cr");
      if (o.bTable1Matches)
        text += QLatin1Char(' ') + GetMessageText(65, QStringLiteral("Rows in Table1 that match a row in Table2")) + QStringLiteral("%cr");
      if (o.bTable1NonMatched)
        text += GetMessageText(64, QStringLiteral("Rows in Table1 that don't match a row in Table2")) + QStringLiteral("%cr");
      if (o.bFullOuter)
        text += GetMessageText(62, QStringLiteral("Rows in Table2 that don't match a row in Table1")) + QStringLiteral("%cr");
    }
    if (!build) {
      FinishResultTable(conn, newName, t1.TableName, t2.TableName, Describe(text, join, t2), o.bXLS, true);
    } else if (!FinishResultTable(*build, t1.TableName, t2.TableName, Describe(text, join, t2), o.bXLS, o.bTable)) {
      ShowLastError();
      return CombineOutcome::Failed;
    }
    if (resultName) *resultName = newName;
    return CombineOutcome::Done;
  }

  const QString newName = svUniqueTableName(conn, QString(), t1.TableName + QStringLiteral("Fuzzy") + t2.TableName);
  std::shared_ptr<ado::Recordset> rs = join.FuzzyMatch(o.SensyLower, o.SensyUpper, o.MaxMatches, o.bTestSet);
  const bool empty = rs && rs->RecordCount() == 0;
  if (!(o.bKeepEmpty && empty) && !svCheckRecordset(rs, true)) {
    HideStatus();
    return CombineOutcome::NoResult;
  }
  // The pairs are copied under a work name and renamed into place once all are there.
  ResultTableBuild build(conn, newName);
  const CombineOutcome saved =
      SaveRows(conn, rs, build.WorkName(), GetMessageText(1051, QStringLiteral("Performing Fuzzy Match")));
  if (saved != CombineOutcome::Done) return saved;
  const QString text = GetMessageText(
      653, QStringLiteral("%1 Merged With %2%crFuzzy Merge On %kk%crMin Difference %p1%crMax Difference %p2%crMax Matches %p3"));
  if (!FinishResultTable(build, t1.TableName, t2.TableName, Describe(text, join, t2), o.bXLS, o.bTable,
                         Variant(o.SensyLower), Variant(o.SensyUpper), Variant(o.MaxMatches))) {
    HideStatus();
    ShowLastError();
    return CombineOutcome::Failed;
  }
  HideStatus();
  if (resultName) *resultName = newName;
  return CombineOutcome::Done;
}

CombineOutcome RunCompare(clsJoinKeys& join, clsADOTable& t1, clsADOTable& t2, bool bXLS, bool bTable, QString* resultName) {
  const std::shared_ptr<ado::Connection>& conn = t1.oConn;
  if (t1.nKeys != t2.nKeys) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Both tables need the same number of group columns to be compared.")), vbCritical);
    return CombineOutcome::NoResult;
  }
  const QString newName = svUniqueTableName(conn, QString(), t1.TableName + QStringLiteral("ComparedTo") + t2.TableName);
  // The database writes the groups side by side straight into the result: the column types are
  // the statement's own, and no row passes through the program. It writes under a work name,
  // renamed once whole.
  ResultTableBuild build(conn, newName);
  if (!join.Compare(newName, build.WorkName())) {
    if (join.bCancelled) return CombineOutcome::Cancelled;
    ShowLastError();
    return CombineOutcome::Failed;
  }
  if (svRecordCount(conn, build.WorkName()) == 0) {
    build.Discard();
    ShowMessage(GetMessageText(854, QStringLiteral("No Records Returned")), vbCritical);
    return CombineOutcome::NoResult;
  }
  if (!FinishResultTable(build, t1.TableName, t2.TableName,
                         Describe(GetMessageText(546, QStringLiteral("%1 Compared To %2%crCompared On %kk")), join, t2),
                         bXLS, bTable)) {
    ShowLastError();
    return CombineOutcome::Failed;
  }
  if (resultName) *resultName = newName;
  return CombineOutcome::Done;
}

bool CompareCommand(const std::shared_ptr<ado::Connection>& conn, const QString& TableName1,
                    const CountFirstArray& KeyFieldList1, const CountFirstArray& TotalFieldList1,
                    const QString& TableName2, const CountFirstArray& KeyFieldList2,
                    const CountFirstArray& TotalFieldList2, bool bXLS, bool bTable) {
  clsADOTable t1;
  clsADOTable t2;
  if (!OpenTable(t1, conn, TableName1, KeyFieldList1, TotalFieldList1)) return false;
  if (!OpenTable(t2, conn, TableName2, KeyFieldList2, TotalFieldList2)) return false;
  clsJoinKeys join;
  if (!join.Init(&t1, &t2)) {
    ShowMessage(join.errMessage, vbCritical);
    return false;
  }
  // A failed comparison or copy answers False, so that a macro's "If Not tlm.Compare(...) Then
  // EndScript" stops there.
  return RunCompare(join, t1, t2, bXLS, bTable) == CombineOutcome::Done;
}

bool MergeCommand(const std::shared_ptr<ado::Connection>& conn, const QString& TableName1,
                  const CountFirstArray& KeyFieldList1, const CountFirstArray& FieldList1, const QString& TableName2,
                  const CountFirstArray& KeyFieldList2, const CountFirstArray& FieldList2, MergeOptions options) {
  clsADOTable t1;
  clsADOTable t2;
  if (!OpenTable(t1, conn, TableName1, KeyFieldList1, FieldList1)) return false;
  if (!OpenTable(t2, conn, TableName2, KeyFieldList2, FieldList2)) return false;
  clsJoinKeys join;
  if (!join.Init(&t1, &t2)) {
    ShowMessage(join.errMessage, vbCritical);
    return false;
  }
  options.bKeepEmpty = true;
  // A failed join, match or copy answers False, so that a macro's "If Not tlm.Merge(...) Then
  // EndScript" stops there.
  return RunMerge(join, t1, t2, options) == CombineOutcome::Done;
}

QStringList MergeScriptLines(const QString& table1, const QStringList& keys1, const QStringList& columns1,
                             const QString& table2, const QStringList& keys2, const QStringList& columns2,
                             const MergeOptions& o, bool bFuzzy) {
  // The three fuzzy numbers share a line, as the dialog has always written them.
  const QString fuzzy = bFuzzy ? ScriptNumber(o.SensyLower) + QStringLiteral(", ") + ScriptNumber(o.SensyUpper) +
                                     QStringLiteral(", ") + ScriptNumber(o.MaxMatches)
                               : QStringLiteral("-1, -1, -1");
  return CheckedScriptCall(QStringLiteral("Merge"), table1,
                           {ScriptNameArray(keys1), ScriptNameArray(columns1), ScriptStringLiteral(table2),
                            ScriptNameArray(keys2), ScriptNameArray(columns2), ScriptFlag(o.bTable1Matches),
                            ScriptFlag(o.bTable1NonMatched), ScriptFlag(o.bFullOuter), fuzzy, ScriptFlag(o.bXLS),
                            ScriptFlag(o.bTable), ScriptFlag(o.bQuery)});
}

QStringList CompareScriptLines(const QString& table1, const QStringList& keys1, const QStringList& totals1,
                               const QString& table2, const QStringList& keys2, const QStringList& totals2, bool bXLS,
                               bool bTable) {
  return CheckedScriptCall(QStringLiteral("Compare"), table1,
                           {ScriptNameArray(keys1), ScriptNameArray(totals1), ScriptStringLiteral(table2),
                            ScriptNameArray(keys2), ScriptNameArray(totals2), ScriptFlag(bXLS), ScriptFlag(bTable)});
}

}  // namespace tl
