#include "analysis/digital/ColumnStatistics.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QScopeGuard>

#include <cmath>

namespace tl {

namespace {

KeptColumnStatistics& Kept() {
  static KeptColumnStatistics kept;
  return kept;
}

// Longest text the statistics table's text columns hold.
constexpr int kTextWidth = 64;

// The rows of the selection: the back-end's count when it gives one, else a count query.
long long SelectionRowCount(const std::shared_ptr<ado::Connection>& conn, std::shared_ptr<ado::Recordset>& rs,
                            const QString& table, const QString& whereClause) {
  long long count = -1;
  if (std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn)) count = dbi->recordCount(rs, table, whereClause);
  if (count < 0) {
    const Variant v = svExecSQLValue(conn, QStringLiteral("Select Count(*) From ") + SqlName(table) + whereClause);
    if (LastErrorNumber == 0) count = v.ToLongLong();
  }
  return count;
}

// Figures are stored whole: a variance cut to two decimals is another figure, and a later
// calculation on the stored value would carry the cut along. Windows round them for display only.
Variant Figure(double v) { return Variant(v); }

// A total, average or range of a DECIMAL(p,s) column in the column's scale: the sums are kept in
// doubles, which leave a tail on cents (2447358125.65998). scale -1: the figure as it is.
Variant AmountFigure(double v, int scale) { return Variant(scale < 0 ? v : RoundHalfEven(v, scale)); }

// The extreme's text as the table shows it; Null for a date or text column without values.
Variant ExtremeText(const clsStats& s, const Variant& v) {
  if (!s.HasValues() && s.colType != QLatin1String("N")) return Variant::Null();
  return Variant(v.ToString().left(kTextWidth));
}

// One row's values in the table's column order (20 columns; Null where a column stays empty);
// scale: the column's (clsADOTable::ColumnScale), for the amounts.
std::vector<Variant> StatsRow(const clsStats& s, int scale) {
  std::vector<Variant> row(20, Variant::Null());
  row[0] = Variant(s.colName.left(kTextWidth));
  row[1] = Variant(s.colType);
  row[2] = ExtremeText(s, s.min);
  row[3] = ExtremeText(s, s.max);
  if (s.colType == QLatin1String("N")) {
    row[4] = AmountFigure(s.max.ToDouble() - s.min.ToDouble(), scale);
  } else if (s.colType == QLatin1String("D") && s.HasValues()) {
    row[4] = Variant(OleToLinear(s.max.OleValue()) - OleToLinear(s.min.OleValue()));
  }
  if (s.colType != QLatin1String("N") || s.n <= 0) return row;
  const double used = static_cast<double>(s.nValues);
  row[5] = AmountFigure(s.tNet, scale);
  row[6] = AmountFigure(s.Avg, scale);
  row[7] = AmountFigure(s.tAbs, scale);
  row[8] = AmountFigure(s.nValues > 0 ? s.tAbs / used : 0.0, scale);
  row[9] = AmountFigure(s.tPosItems, scale);
  row[10] = Variant(static_cast<long long>(s.nPosItems));
  if (s.nPosItems > 0) row[11] = AmountFigure(s.tPosItems / static_cast<double>(s.nPosItems), scale);
  row[12] = AmountFigure(s.tNegItems, scale);
  row[13] = Variant(static_cast<long long>(s.nNegItems));
  if (s.nNegItems > 0) row[14] = AmountFigure(s.tNegItems / static_cast<double>(s.nNegItems), scale);
  row[15] = Variant(static_cast<long long>(s.nZeroItems));
  row[16] = Figure(s.VarP);
  row[17] = Figure(s.StdP);
  row[18] = Figure(s.VarS);
  row[19] = Figure(s.StdS);
  return row;
}

}  // namespace

const KeptColumnStatistics& KeptStatistics() { return Kept(); }

void ClearKeptStatistics() { Kept() = KeptColumnStatistics{}; }

QString StatsDescription(const QString& Where) {
  QString description = GetMessageText(954, QStringLiteral("Stats For %1"));
  if (!Where.isEmpty()) description += GetMessageText(842, QStringLiteral("%crWhere ")) + Where;
  return description;
}

bool ColumnStatistics(const QString& TableName, const std::vector<Variant>& FieldList, const QString& Where,
                      bool bXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  (void)tbl.SetTagsFromArray(FieldList);
  if (tbl.nTags <= 0) {
    LastErrorNumber = ado::err::kItemNotFound;
    LastErrorText = QStringLiteral("ColumnStatistics: none of the listed names is a column of ") + TableName;
    return false;
  }

  KeptColumnStatistics& kept = Kept();
  kept.table = TableName;
  kept.entries.assign(static_cast<size_t>(tbl.nTags), clsStats());
  for (int i = 1; i <= tbl.nTags; ++i) {
    clsStats& s = kept.entries[static_cast<size_t>(i - 1)];
    s.colName = tbl.SelectedFieldNames[static_cast<size_t>(i)].ToString();
    s.colType = tbl.ColumnType(Variant(s.colName));
  }
  auto emptyEntries = [&kept] {
    for (clsStats& s : kept.entries) s.Clear();
  };

  const QString whereClause = Where.isEmpty() ? QString() : QStringLiteral(" Where ") + Where;
  const QString sql = QStringLiteral("Select ") + tbl.SelectedFieldList() + QStringLiteral(" from ") +
                      SqlName(tbl.TableName) + whereClause;
  // Forward-only and read-only: servers stream the rows instead of holding them client-side.
  std::shared_ptr<ado::Recordset> rs = svOpenRs(tbl.oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(rs, true)) {
    emptyEntries();
    return false;
  }
  const long long count = SelectionRowCount(tbl.oConn, rs, tbl.TableName, whereClause);

  ShowStatus(GetMessageText(953, QStringLiteral("Analyzing Columns...")));
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });

  // Each entry reads its own field, whatever the order of the selected list.
  std::vector<int> fieldOf;
  fieldOf.reserve(kept.entries.size());
  for (const clsStats& s : kept.entries) fieldOf.push_back(rs->FieldIndex(s.colName));

  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  long long r = 1;
  Variant v;
  while (!rs->IsEOF() && !StatusCancelled()) {
    if (r % 1000 == 0) {
      const int pc = count > 0 ? static_cast<int>(std::min<long long>(100, r * 100 / count)) : 0;
      SetStatus(std::nullopt, FormatLocal(Variant(r), QStringLiteral("#,###")) + rowsText, Variant(), pc);
    }
    for (size_t i = 0; i < kept.entries.size(); ++i) {
      clsStats& s = kept.entries[i];
      if (fieldOf[i] < 0 || rs->GetValue(fieldOf[i], v)) {
        ++s.nErrs;
        continue;
      }
      s.Add(v, s.colType, !s.HasValues());
    }
    if (rs->MoveNext()) break;  // a recordset that cannot move on ends the scan
    ++r;
  }
  const long long rowsRead = r - 1;
  for (clsStats& s : kept.entries) s.Finished(count >= rowsRead ? count : rowsRead);
  svCloseRS(rs);

  const QString output = svUniqueTableName(tbl.oConn, QString(), tbl.TableName + QStringLiteral("Stats"));
  // A table that was not written completely is no result: nothing is copied, filed or recorded,
  // and the work table it was written under goes.
  ResultTableBuild build(tbl.oConn, output);
  if (!SaveStatsTable(tbl, kept.entries, build.WorkName())) return false;
  if (!FinishResultTable(build, tbl.TableName, StatsDescription(Where), bXLS, bTable)) {
    ShowLastErrorMessage();
    return false;
  }
  return true;
}

bool SaveStatsTable(clsADOTable& tbl, const std::vector<clsStats>& stats, const QString& newTableName) {
  auto showLastError = [] {
    ShowLastErrorMessage();
  };
  clsNewADOTable builder;
  builder.Init(tbl.oConn);
  const char* texts[][2] = {{"FieldName", "64"}, {"FieldType", "2"}, {"MinimumValue", "64"}, {"MaximumValue", "64"}};
  for (const auto& t : texts)
    builder.AddColumn(QString::fromLatin1(t[0]), adVarWChar, QString::fromLatin1(t[1]).toLong());
  const char* decimals[] = {"Range", "TotalNetValue", "AverageNetValue", "TotalAbsValue", "AverageAbsValue",
                            "TotalDebitValue", "NumberOfDebitItems", "AverageDebitValue", "TotalCreditValue",
                            "NumberOfCreditItems", "AverageCreditValue", "NumberOfZeroItems", "PopulationVariance",
                            "PopulationStdDev", "SampleVariance", "SampleStdDev"};
  for (const char* name : decimals) {
    const QString col = QString::fromLatin1(name);
    // Counts are whole numbers; the figures are doubles, kept at full precision.
    if (col.startsWith(QLatin1String("NumberOf")))
      builder.AddColumn(col, adNumeric, std::nullopt, 18, 0);
    else
      builder.AddColumn(col, adDouble);
  }
  if (!builder.CreateTable(newTableName)) {
    showLastError();
    return false;
  }
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tbl.oConn, QStringLiteral("Select * from ") + SqlName(newTableName), QStringLiteral("ReadWrite"));
  if (!rs) {
    showLastError();
    return false;
  }
  auto close = qScopeGuard([&rs] { svCloseRS(rs); });
  for (const clsStats& s : stats) {
    if (const ado::AdoError e = rs->AddNew()) {
      ShowMessage(e.description + QStringLiteral(" (") + QString::number(e.number) + QLatin1Char(')'), vbCritical);
      return false;
    }
    const std::vector<Variant> row = StatsRow(s, tbl.ColumnScale(Variant(s.colName)));
    for (size_t c = 0; c < row.size(); ++c)
      if (!row[c].IsNull()) (void)rs->SetValue(static_cast<int>(c), row[c]);  // a refused value stays Null
    if (const ado::AdoError e = rs->Update()) {
      ShowMessage(QStringLiteral("SaveStats: ") + e.description + QStringLiteral(" (") + QString::number(e.number) +
                      QLatin1Char(')'),
                  vbCritical);
      (void)rs->CancelUpdate();
      return false;
    }
  }
  return true;
}

}  // namespace tl
