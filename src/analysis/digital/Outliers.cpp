/*
 * Finds values far from their column's mean by putting the mean and deviation of the last column
 * statistics run into SQL, so the server judges the rows. Both entry points bind the table, let
 * MatchKeptStatistics check that the kept entries describe it, and get back pointers to the
 * entries with a usable deviation. One path selects the matching rows into a work table, adds a
 * score column per entry and finishes it as a result table; the other adds the score columns to
 * the source table. The statistics run has to come first, and its entries must stay in place while
 * the pointers are in use.
 */
#include "analysis/digital/Outliers.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ColumnStatistics.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <QScopeGuard>

namespace tl {

namespace {

// The kept entries for the listed columns, or nullopt (message shown where the user can act on
// it) when they do not describe this table and list.
std::optional<std::vector<const clsStats*>> MatchKeptStatistics(clsADOTable& tbl, const QString& TableName,
                                                                 const std::vector<Variant>& FieldList) {
  // The returned pointers refer into this kept object, not to copies, so a new statistics run or
  // ClearKeptStatistics makes them invalid.
  const KeptColumnStatistics& kept = KeptStatistics();
  if (kept.entries.empty()) return std::nullopt;
  (void)tbl.SetTagsFromArray(FieldList);
  // Tags and entries are compared position by position, so the columns must come in the order of
  // the statistics run: kept Amount, Tax against a list of Tax, Amount fails at i = 1. The table
  // name is compared as the caller gave it, since the run stored it that way. Testing for equal
  // counts first keeps the index i - 1 within entries.
  bool match = kept.table.compare(TableName, Qt::CaseInsensitive) == 0 &&
               static_cast<size_t>(tbl.nTags) == kept.entries.size();
  for (int i = 1; match && i <= tbl.nTags; ++i)
    match = kept.entries[static_cast<size_t>(i - 1)].colName.compare(
                tbl.SelectedFieldNames[static_cast<size_t>(i)].ToString(), Qt::CaseInsensitive) == 0;
  if (!match) {
    ShowMessage(QStringLiteral("The column statistics in memory are not those of these columns of ") + TableName +
                    QStringLiteral(". Run the column statistics of the same columns first."),
                vbCritical);
    return std::nullopt;
  }
  // Columns without spread have no z-score: they are named to the user and left out.
  std::vector<const clsStats*> usable;
  QStringList flat;
  for (const clsStats& s : kept.entries) {
    if (s.colType == QLatin1String("N") && s.StdP > 0) usable.push_back(&s);
    else flat << s.colName;
  }
  if (!flat.isEmpty())
    ShowMessage(QStringLiteral("These columns have a standard deviation of 0 and are left out of the outliers: ") +
                    flat.join(QStringLiteral(", ")),
                vbInformation);
  // The message above has by then named each column, so the caller gets nullopt without a second
  // one.
  if (usable.empty()) return std::nullopt;
  return usable;
}

void ShowLastDataError() {
  ShowLastErrorMessage();
}

}  // namespace

// StdP is the divisor, so s must have a deviation above 0; MatchKeptStatistics passes on no other
// entries. With mean 100 and deviation 20, a value of 163 scores 63 / 20 = 3.15, and 37 scores the
// same because ABS drops the sign.
QString OutlierExpression(const clsStats& s) {
  return QStringLiteral("(ABS(") + SqlName(s.colName) + QStringLiteral(" - ") + SqlDoubleLiteral(s.Avg) +
         QStringLiteral(") / ") + SqlDoubleLiteral(s.StdP) + QLatin1Char(')');
}

// The limit itself counts as an outlier: mean 100, deviation 20 and k = 3 select values from 160
// up and from 40 down. The trailing blank separates the criterion from the OR that
// ExtractOutliersToTable appends for the next column.
QString OutlierCriterion(const clsStats& s, double k) {
  return QStringLiteral("(ABS(") + SqlName(s.colName) + QStringLiteral(" - ") + SqlDoubleLiteral(s.Avg) +
         QStringLiteral(") / ") + SqlDoubleLiteral(s.StdP) + QStringLiteral(" >= ") + SqlDoubleLiteral(k) +
         QStringLiteral(") ");
}

bool ExtractOutliersToTable(const QString& TableName, const std::vector<Variant>& FieldList, const QString& Where,
                            double nOutliers, bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  if (KeptStatistics().entries.empty()) return false;
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  const std::optional<std::vector<const clsStats*>> columns = MatchKeptStatistics(tbl, TableName, FieldList);
  if (!columns) return false;

  const QString finalName = svUniqueTableName(tbl.oConn, QString(), tbl.TableName + QStringLiteral("Outliers"));
  // Extracted and given its amount columns under a work name, then renamed into place whole.
  ResultTableBuild build(tbl.oConn, finalName);
  const QString& output = build.WorkName();
  QString criteria;
  for (size_t i = 0; i < columns->size(); ++i) {
    if (i > 0) criteria += QStringLiteral("OR ");
    criteria += OutlierCriterion(*(*columns)[i], nOutliers);
  }
  // Both parts get parentheses because AND binds tighter than OR. Without them a Where of X OR Y
  // would let in X rows whatever their score, and a second column's criterion would let in rows
  // outside Where.
  const QString condition =
      Where.isEmpty() ? criteria : QLatin1Char('(') + Where + QStringLiteral(") AND (") + criteria + QLatin1Char(')');
  const QString sql = QStringLiteral("Select * Into ") + SqlName(output) + QStringLiteral(" From ") +
                      SqlName(tbl.TableName) + QStringLiteral(" Where ") + condition;

  ShowStatus(QStringLiteral("Extracting Outliers..."));
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  if (!svExecCmdWE(tbl.oConn, sql)) {
    // The status window goes before the error message appears; dismissing the guard keeps it from
    // being hidden again on return.
    hide.dismiss();
    HideStatus(QString(), false);
    ShowLastDataError();
    return false;
  }
  for (const clsStats* s : *columns) {
    SetStatus(std::nullopt, QStringLiteral("Updating Outlier Amounts..."));
    const QString column = svUniqueColumnName(tbl.oConn, output, s->colName + QStringLiteral("Outlier"));
    // The column has to exist before the update can fill it, and the || skips the update when
    // adding it fails. The stored score has two decimals, while the selection above compared the
    // quotient itself.
    if (!svExecSQL(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(output) + QStringLiteral(" Add Column ") +
                                  SqlName(column) + QStringLiteral(" DECIMAL(18,2)")) ||
        !svExecSQL(tbl.oConn, QStringLiteral("Update ") + SqlName(output) + QStringLiteral(" Set ") +
                                  SqlName(column) + QStringLiteral(" = ") + OutlierExpression(*s))) {
      hide.dismiss();
      HideStatus(QString(), false);
      ShowLastDataError();
      return false;
    }
  }
  QString description = QStringLiteral("Outliers From %1");
  if (!Where.isEmpty()) description += GetMessageText(842, QStringLiteral("%crWhere ")) + Where;
  if (!FinishResultTable(build, tbl.TableName, description, bXLS, bTable)) {
    hide.dismiss();
    HideStatus(QString(), false);
    ShowLastDataError();
    return false;
  }
  return true;
}

bool AddOutlierColumnsToTable(const QString& TableName, const std::vector<Variant>& FieldList, const QString& Where,
                              const std::shared_ptr<ado::Connection>& conn) {
  (void)Where;
  if (KeptStatistics().entries.empty()) return false;
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  const std::optional<std::vector<const clsStats*>> columns = MatchKeptStatistics(tbl, TableName, FieldList);
  if (!columns) return false;

  // Only the type name goes through the back-end's mapping; the size (18,2) is appended below to
  // whatever name comes back.
  QString decimal = QStringLiteral("DECIMAL");
  if (std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(tbl.oConn)) decimal = dbi->MapSQLDataType(decimal);
  ShowStatus(QStringLiteral("Adding Outlier Columns..."));
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  for (const clsStats* s : *columns) {
    SetStatus(std::nullopt, QStringLiteral("Updating Outlier Amounts..."));
    const QString column = svUniqueColumnName(tbl.oConn, tbl.TableName, s->colName + QStringLiteral("Outlier"));
    if (!svExecSQL(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(tbl.TableName) + QStringLiteral(" Add Column ") +
                                  SqlName(column) + QLatin1Char(' ') + decimal + QStringLiteral("(18,2)")) ||
        !svExecSQL(tbl.oConn, QStringLiteral("Update ") + SqlName(tbl.TableName) + QStringLiteral(" Set ") +
                                  SqlName(column) + QStringLiteral(" = ") + OutlierExpression(*s))) {
      hide.dismiss();
      HideStatus(QString(), false);
      ShowLastDataError();
      return false;
    }
    // Noted column by column, after both statements succeeded, so columns finished before a later
    // failure remain in the table and have been noted.
    NoteTableChange(tbl.TableName, QStringLiteral("Add Outlier Column ") + column);
  }
  return true;
}

}  // namespace tl
