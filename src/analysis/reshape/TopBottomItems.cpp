#include "analysis/common/AnalysisOutput.h"
#include "analysis/reshape/ReshapeCommands.h"
#include "analysis/reshape/ReshapeSupport.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "data/table/clsNewADOTable.h"
#include "shared/Log.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QScopeGuard>

#include <cmath>

namespace tl {

namespace {

const QString kSqlLineEnd = QStringLiteral("\r\n");

// Two key values of one group, as the database grouped them: Null only with Null, texts without
// regard to letter case, everything else by value.
bool SameKeyValue(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsString() || b.IsString()) return a.ToString().compare(b.ToString(), Qt::CaseInsensitive) == 0;
  return a.ToDouble() == b.ToDouble();
}

QString WhereLine(const QString& Where) { return Where.isEmpty() ? QString() : QStringLiteral("Where ") + Where + kSqlLineEnd; }

// The first n rows by the column, in one statement.
bool TopItemsStatement(clsADOTable& tbl, const QString& output, bool bTop, const QString& ColumnName, long long n,
                       const QString& Where) {
  const QString sql = QStringLiteral("Select Top ") + QString::number(n) + QStringLiteral(" *") + kSqlLineEnd +
                      QStringLiteral("Into ") + SqlName(output) + kSqlLineEnd + QStringLiteral("From ") + SqlName(tbl.TableName) +
                      kSqlLineEnd + WhereLine(Where) + QStringLiteral("Order By") + kSqlLineEnd + SqlName(ColumnName) +
                      (bTop ? QStringLiteral(" DESC") : QString());
  if (svExecCmdWE(tbl.oConn, sql, nullptr)) return true;
  reshape::ShowLastError(sql);
  return false;
}

// The first n rows of each group, read once in key order and written in batches of 1000, so that
// memory stays the same whatever the table's size.
bool TopItemsByGroup(clsADOTable& tbl, const QString& output, bool bTop, const QString& ColumnName, long long n,
                     const QString& Where) {
  clsNewADOTable builder;
  if (!builder.Init(tbl.oConn)) {
    reshape::ShowLastError();
    return false;
  }
  builder.AddColumnsFromTable(tbl);
  builder.AddColumn(QStringLiteral("Rank"), adInteger, std::nullopt, std::nullopt, std::nullopt, true);
  if (!builder.CreateTable(output)) {
    reshape::ShowLastError();
    return false;
  }
  bool written = false;
  // A result that could not be written completely is no result.
  auto dropUnfinished = qScopeGuard([&] {
    if (!written) (void)svDropTable(tbl.oConn, output, false);
  });
  std::shared_ptr<ado::Recordset> out =
      svOpenRs(tbl.oConn, QStringLiteral("Select * from ") + SqlName(output), QStringLiteral("BatchUpdate"));
  if (!out) {
    reshape::ShowLastError();
    return false;
  }
  auto closeOut = qScopeGuard([&out] { svCloseRS(out); });

  const QString sql = QStringLiteral("Select *") + kSqlLineEnd + QStringLiteral("From ") + SqlName(tbl.TableName) + kSqlLineEnd +
                      WhereLine(Where) + QStringLiteral("Order By") + kSqlLineEnd + tbl.KeyFieldList(false, true, QString()) +
                      QStringLiteral(", ") + SqlName(ColumnName) + (bTop ? QStringLiteral(" DESC") : QString());
  WriteTraceLog(QStringLiteral("TopBottomizeInto: ") + sql);
  // Forward-only: servers stream the rows instead of holding the table client-side.
  std::shared_ptr<ado::Recordset> rs = svOpenRs(tbl.oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!rs) {
    reshape::ShowLastError(sql);
    return false;
  }
  auto closeRs = qScopeGuard([&rs] { svCloseRS(rs); });

  // The progress bar's total: the rows meeting Where, counted from the table. The count of the
  // open query (the back-end's record count) would sort the whole table a second time on a
  // working database, only to be told how many rows the sort gives.
  long long total = -1;
  const QString whereClause = Where.isEmpty() ? QString() : QStringLiteral(" Where ") + Where;
  const Variant counted = svExecSQLValue(tbl.oConn, QStringLiteral("Select Count(*) From ") + SqlName(tbl.TableName) + whereClause);
  if (LastErrorNumber == 0) total = counted.ToLongLong();
  if (total < 0)
    if (std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(tbl.oConn)) total = dbi->recordCount(rs, tbl.TableName, whereClause);

  const int fields = rs->FieldCount();
  const int rankField = out->FieldCount() - 1;
  std::vector<int> keyField;
  for (int i = 1; i <= tbl.nKeys; ++i) keyField.push_back(rs->FieldIndex(tbl.KeyNames[static_cast<size_t>(i)].ToString()));
  std::vector<Variant> group(keyField.size()), keys(keyField.size());
  auto fail = [](const ado::AdoError& e) {
    LastErrorText = e.description;
    LastErrorNumber = e.number;
    reshape::ShowLastError();
    return false;
  };

  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  long long row = 0, inGroup = 0;
  Variant v;
  while (!rs->IsEOF()) {
    ++row;
    bool same = row > 1;
    for (size_t k = 0; k < keyField.size(); ++k) {
      if (const ado::AdoError e = rs->GetValue(keyField[k], keys[k])) return fail(e);
      if (same && !SameKeyValue(keys[k], group[k])) same = false;
    }
    if (!same) {
      group.swap(keys);
      inGroup = 0;
    }
    if (inGroup < n) {
      if (const ado::AdoError e = out->AddNew()) return fail(e);
      for (int c = 0; c < fields; ++c) {
        if (const ado::AdoError e = rs->GetValue(c, v)) return fail(e);
        if (const ado::AdoError e = out->SetValue(c, v)) return fail(e);
      }
      if (const ado::AdoError e = out->SetValue(rankField, Variant(static_cast<int32_t>(inGroup + 1)))) return fail(e);
    }
    ++inGroup;
    if (row % 1000 == 0) {
      const int pc = total > 0 ? static_cast<int>(std::min<long long>(100, row * 100 / total)) : 0;
      SetStatus(std::nullopt, FormatLocal(Variant(row), QStringLiteral("#,###")) + rowsText, Variant(), pc);
      if (const ado::AdoError e = out->UpdateBatch()) return fail(e);
      // A Cancel keeps the groups written so far as the result.
      if (StatusCancelled()) break;
    }
    if (const ado::AdoError e = rs->MoveNext()) return fail(e);
  }
  SetStatus(std::nullopt, GetMessageText(843, QStringLiteral("Finalizing results...")), Variant(), 100);
  if (const ado::AdoError e = out->UpdateBatch()) return fail(e);
  written = true;
  return true;
}

}  // namespace

QString TopBottomDescription(double n, bool bTop, const QString& ColumnName, bool bKeys, const QString& Where) {
  QString text = bTop ? GetMessageText(838, QStringLiteral("Top ")) : GetMessageText(840, QStringLiteral("Bottom "));
  text += Variant(n).ToString() + QLatin1Char(' ') + ColumnName + GetMessageText(839, QStringLiteral(" analysis of %1"));
  if (bKeys) text += GetMessageText(841, QStringLiteral("%crGrouped By %k1"));
  if (!Where.isEmpty()) text += GetMessageText(842, QStringLiteral("%crWhere ")) + Where;
  return text;
}

bool TopBottomItemsCommand(const QString& TableName, const QString& ColumnName, const std::vector<Variant>& KeyFieldList,
                           double n, bool bTop, const QString& Where, bool bXLS, bool bTable,
                           const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return reshape::TableNotBound();
  (void)tbl.SetKeysFromArray(KeyFieldList);
  // Whole items only: "Top 2.5" is no statement, and a group gives whole rows.
  const long long items = std::isfinite(n) && n >= 1 ? static_cast<long long>(std::floor(std::min(n, 2e9))) : 0;
  if (items < 1) {
    ShowMessage(GetMessageText(813, QStringLiteral("The # of items must be > 0")), vbCritical);
    return false;
  }
  const QString output =
      svUniqueTableName(tbl.oConn, QString(), tbl.TableName + (bTop ? QStringLiteral("TopItems") : QStringLiteral("BottomItems")));
  const QString description = reshape::WithKeys(TopBottomDescription(n, bTop, ColumnName, tbl.nKeys > 0, Where), tbl);

  reshape::StatusScope status(GetMessageText(801, QStringLiteral("Summarizing ")) + tbl.TableName);
  // Made under a work name and renamed once whole: a run cut short leaves no table that reads as
  // a result.
  ResultTableBuild build(tbl.oConn, output);
  const bool ok = tbl.nKeys > 0 ? TopItemsByGroup(tbl, build.WorkName(), bTop, ColumnName, items, Where)
                                : TopItemsStatement(tbl, build.WorkName(), bTop, ColumnName, items, Where);
  if (!ok) return false;
  if (!PutResultInPlace(build, bTable, tbl.TableName, QString(), description)) {
    reshape::ShowLastError();
    return false;
  }
  // A Cancel read now (the result in place: whole, or the groups written before a Cancel read in
  // the grouped run) stops the command before the workbook copy and says what it kept, from the
  // dialog as from a macro.
  return status.FinishOutputs(
      build, bTop ? GetMessageText(-1, QStringLiteral("top items table")) : GetMessageText(-1, QStringLiteral("bottom items table")),
      bXLS, bTable);
}

}  // namespace tl
