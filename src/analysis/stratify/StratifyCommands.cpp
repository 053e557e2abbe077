/*
 * Checks the arguments of the two stratification commands, runs them through clsStratify and hands
 * the finished table to the workbook. Both commands take the same path: open the table, refuse bad
 * columns and limits, set up the engine, let it build a result table, copy that to a worksheet if
 * asked, and drop it unless it is to be kept. Limits, keys and sizes count from 1, with element 0
 * as filler. In the engine, slot 0 holds the rows below the first band and slot n + 1 those at or
 * above the last. The charts rely on the exact row layout the engine writes, so the two must
 * change together.
 */
#include "analysis/stratify/StratifyCommands.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/stratify/clsStratify.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "excel/WorksheetOutput.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TestSet.h"
#include "shared/VbRandom.h"

#include <QDate>
#include <QLocale>

namespace tl {

namespace {

// Shared by everything below: each command sets it at its start, and ShowTaskStatus and
// ChartStrata read it. A direct call of those two sees what the last command left here.
bool g_testSetMode = false;

const QString kStrataOf = QStringLiteral("Strata Analysis Of ");

// A recordset that reads another one and puts one blank row between blocks of blockRows rows,
// so that a sheet written from it keeps a row free below every block but the last for its chart.
class BlockGapRecordset : public ado::Recordset {
 public:
  // blockRows must equal the rows the engine writes per group, or the blank rows fall inside a
  // block. The inner recordset is expected to stand on its first row, since the count starts at 0
  // without moving it.
  BlockGapRecordset(std::shared_ptr<ado::Recordset> inner, long long blockRows)
      : inner_(std::move(inner)), blockRows_(blockRows) {}

  ado::ObjectStateEnum State() const override { return inner_->State(); }
  QString Source() const override { return inner_->Source(); }
  ado::CursorTypeEnum CursorType() const override { return inner_->CursorType(); }
  ado::LockTypeEnum LockType() const override { return inner_->LockType(); }
  ado::CursorLocationEnum CursorLocation() const override { return inner_->CursorLocation(); }
  std::shared_ptr<ado::Connection> ActiveConnection() const override { return inner_->ActiveConnection(); }
  int FieldCount() const override { return inner_->FieldCount(); }
  const ado::FieldInfo& Field(int index) const override { return inner_->Field(index); }
  bool IsEOF() const override { return !gap_ && inner_->IsEOF(); }
  bool IsBOF() const override { return inner_->IsBOF(); }
  ado::AdoError MoveNext() override {
    // Leaving the blank row does not move the inner recordset: it already stands on the first row
    // of the next block, which becomes visible once the flag drops.
    if (gap_) {
      gap_ = false;
      inBlock_ = 0;
      return {};
    }
    ado::AdoError e = inner_->MoveNext();
    // Counts the rows left behind in the current block. With blocks of 5, the fifth move reaches
    // row 6 of the inner recordset but shows the blank row first, and the sixth move shows row 6.
    // The end test keeps a blank row from following the last block.
    if (e.ok() && ++inBlock_ == blockRows_ && !inner_->IsEOF()) gap_ = true;
    return e;
  }
  ado::AdoError MovePrevious() override { return inner_->MovePrevious(); }
  ado::AdoError MoveFirst() override {
    gap_ = false;
    inBlock_ = 0;
    return inner_->MoveFirst();
  }
  ado::AdoError MoveLast() override { return inner_->MoveLast(); }
  long long RecordCount() override {
    const long long n = inner_->RecordCount();
    // One blank row for each full block that has rows after it: 10 rows in blocks of 5 give 10 + 9
    // / 5 = 11, while 5 rows give 5 + 4 / 5 = 5. An empty or uncounted source keeps its own
    // answer, and a block size of 0 never divides.
    return n > 0 && blockRows_ > 0 ? n + (n - 1) / blockRows_ : n;
  }
  long long AbsolutePosition() const override { return inner_->AbsolutePosition(); }
  ado::AdoError GetValue(int index, Variant& out) const override {
    if (gap_) {
      // The blank row answers every column with an empty value, so the first row of the next
      // block, where the inner recordset already stands, does not show early.
      out = Variant();
      return {};
    }
    return inner_->GetValue(index, out);
  }
  ado::AdoError Close() override { return inner_->Close(); }

 private:
  std::shared_ptr<ado::Recordset> inner_;
  long long blockRows_;
  long long inBlock_ = 0;
  bool gap_ = false;
};

// A limit of a date column as a date: a date, a number (its date number), or a text in the ISO
// form ("2020-01-31", with a time after a blank) or with the month's English abbreviation
// ("2020-Jan-31", as older macros wrote it). nullopt when it reads as no date.
std::optional<Variant> DateLimit(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return std::nullopt;
  if (v.IsString()) {
    const QString text = v.ToString().trimmed();
    if (const std::optional<double> d = ParseDateText(text)) return Variant::Date(*d);
    // The C locale reads English month names whatever language the user's system is set to. This
    // form is tried only after the ISO reading has failed.
    const QDate day = QLocale::c().toDate(text, QStringLiteral("yyyy-MMM-dd"));
    if (day.isValid()) return Variant::Date(OleDateFromParts(day.year(), day.month(), day.day()));
    return std::nullopt;
  }
  if (const std::optional<double> d = v.TryOleDate()) return Variant::Date(*d);
  return std::nullopt;
}

// What both commands check before anything is made: the table, its columns, the bands and (for
// the Stratify command) the group columns. False with the message shown.
struct CheckedBands {
  int n = 0;
  // Both lists start with one empty element, so band i sits at index i and each list ends up n + 1
  // long, the least that clsStratify::Init accepts.
  std::vector<Variant> lows{Variant()}, highs{Variant()};
};

bool CheckColumns(const clsADOTable& table, const QString& StratifyField, const QString& TotalField) {
  if (table.ColumnIndex(StratifyField) < 0) {
    ShowMessage(GetMessageText(1001, QStringLiteral("Invalid stratification field: ")) + StratifyField, vbCritical);
    return false;
  }
  if (table.ColumnIndex(TotalField) < 0) {
    ShowMessage(GetMessageText(1002, QStringLiteral("Invalid total field: ")) + TotalField, vbCritical);
    return false;
  }
  return true;
}

// Fills out with the limits converted to the column's own kind, so that the engine can compare
// them with the values of the column. When it answers false, out may hold the bands read before
// the bad one and must not be used.
bool CheckBands(const clsADOTable& table, const QString& StratifyField, const std::vector<Variant>& Strata,
                CheckedBands& out) {
  const long long last = static_cast<long long>(Strata.size()) - 1;  // the array's upper bound
  // Element 0 is not a limit, so the upper bound is the number of limits and must be even: 4 gives
  // 2 bands, at 1 and 2, then 3 and 4. An empty list gives -1, which the message shows as 0.
  if (last < 2 || last % 2 != 0 || last / 2 > clsStratify::kMaxUserBands) {
    ShowMessage(QStringLiteral("The strata must be given as 1 to 64 pairs of a lower and an upper limit (%1 limits given).")
                    .arg(std::max<long long>(0, last)),
                vbCritical);
    return false;
  }
  out.n = static_cast<int>(last / 2);
  const bool dates = table.ColumnType(Variant(StratifyField)) == QLatin1String("D");
  const bool numbers = table.ColumnType(Variant(StratifyField)) == QLatin1String("N");
  for (int i = 1; i <= out.n; ++i) {
    Variant lo = Strata[static_cast<size_t>(2 * i - 1)];
    Variant hi = Strata[static_cast<size_t>(2 * i)];
    if (dates) {
      // Both limits are replaced in place, so what is compared and stored below is a date and no
      // longer its text. The first one that cannot be read ends the check.
      for (Variant* v : {&lo, &hi}) {
        const std::optional<Variant> d = DateLimit(*v);
        if (!d) {
          ShowMessage(GetMessageText(759, QStringLiteral("For strata #")) + QString::number(i) +
                          QStringLiteral(", the limit cannot be read as a date: ") + v->ToString(),
                      vbCritical);
          return false;
        }
        *v = *d;
      }
    } else if (numbers) {
      // A number written as a text (with a point) is taken as the number.
      for (Variant* v : {&lo, &hi})
        if (v->IsString())
          if (const std::optional<double> x = ParseVbNumber(v->ToString())) *v = Variant(*x);
    }
    // No result means the two limits cannot be compared, for example a number with a text that
    // stayed a text, and is refused like a wrong order. Equal limits are refused too: a band runs
    // up to but not including its upper limit, so it would hold nothing.
    const std::optional<int> c = Compare(lo, hi);
    if (!c || *c >= 0) {
      ShowMessage(GetMessageText(759, QStringLiteral("For strata #")) + QString::number(i) +
                  GetMessageText(1003, QStringLiteral(", the lower limit must be less than the upper limit")));
      return false;
    }
    out.lows.push_back(lo);
    out.highs.push_back(hi);
  }
  return true;
}

// Stores the group columns in the table object, where nKeys and the key arrays then steer the
// grouped run. Blank entries do not count towards the limit of three, so a fixed-size list with
// unused places is accepted.
bool CheckKeys(clsADOTable& table, const std::vector<Variant>& KeyFieldList) {
  int named = 0;
  for (size_t i = 1; i < KeyFieldList.size(); ++i)
    if (!KeyFieldList[i].ToString().isEmpty()) ++named;
  if (named > 3) {
    ShowMessage(GetMessageText(710, QStringLiteral("You must select from 1 to 3 group columns")), vbCritical);
    return false;
  }
  (void)table.SetKeysFromArray(KeyFieldList);
  // An unknown column shows up as a negative column number after the keys are stored, so the check
  // has to follow SetKeysFromArray.
  for (int i = 1; i <= table.nKeys; ++i) {
    if (table.KeyColumnNos[static_cast<size_t>(i)].ToLong() < 0) {
      ShowMessage(QStringLiteral("Invalid group column: ") + table.KeyNames[static_cast<size_t>(i)].ToString(), vbCritical);
      return false;
    }
  }
  return true;
}

}  // namespace

bool StrataTestSetMode() { return g_testSetMode; }

void ShowTaskStatus(const QString& m1, const std::optional<QString>& m2, std::optional<int> pc) {
  if (g_testSetMode) {
    // The test-set display takes one text: m2 stands in only when m1 is a null string, not merely
    // an empty one. A missing percentage is passed on as -1.
    RelayTestSetStatus(std::nullopt, m1.isNull() && m2 ? *m2 : m1, -1);
    RelayTestSetProgress(pc.value_or(-1));
    return;
  }
  if (StatusVisible()) SetStatus(m1, m2, Variant(), pc);
  else ShowStatus(m1, m2, Variant(), pc);
}

void AddStrataChart(XLWorksheet& Sheet, const QString& Title, const XLRect& SourceRange, const QString& SeriesName,
                    const XLRect& XValues, int ChartRow, int ChartCol) {
  XLChart chart = ColumnChart(Title, SeriesName, SourceRange, XValues, ChartRow, ChartCol, ChartCol == 1 ? 500 : 320, 280);
  chart.categoryAxisTitle = QStringLiteral("Strata");
  // The row height follows the height held by the chart object plus a margin of 12, so a change of
  // the chart's size carries over to its row.
  Sheet.SetRowHeight(ChartRow, chart.height + 12);
  Sheet.AddChart(chart);
}

// Works out each block's place from the layout alone, without reading the sheet: row 1 holds the
// headings, then a group takes n band rows, two exception rows, a totals row and the chart's row.
// With 3 bands the first group has its data in rows 2 to 7 and its chart in row 8, and the next
// group starts at row 9.
void ChartStrata(const clsADOTable& table, const clsStratify& engine, XLWorksheet& sheet) {
  const int n = engine.nBands;
  // The table object can still hold keys from an earlier choice, but an ungrouped result has no
  // key columns, so the column offset must then be 0.
  const int k = engine.bGroup ? table.nKeys : 0;
  // The key columns come first, followed by Stratum, StratumGE, StratumLT and RecordCount, hence k
  // + 2 and k + 4. With one key and 3 bands the first block's counts are rows 2 to 6 of column 5.
  // The totals row stays out, as its bar would repeat the sum of the others.
  auto ranges = [&](int f, XLRect& values, XLRect& labels) {
    values = XLRect{f, k + 4, f + n + 1, k + 4};  // RecordCount of the bands and the two exception rows
    labels = XLRect{f, k + 2, f + n + 1, k + 2};  // their StratumGE texts
  };
  XLRect values, labels;
  if (!engine.bGroup) {
    ShowTaskStatus(GetMessageText(1005, QStringLiteral("Charting...")));
    const int f = 2;
    // With 3 bands the chart goes to row 8, right below the totals in row 7, or to row 11 while a
    // test set runs.
    const int chartRow = f + n + 3 + (g_testSetMode ? 3 : 0);
    ranges(f, values, labels);
    AddStrataChart(sheet, GetMessageText(1004, kStrataOf) + engine.ColumnName, values, QStringLiteral("RecordCount"),
                   labels, chartRow, 1);
    return;
  }
  int f = 2;
  // GroupKeys counts from 0 while groups are numbered from 1. The second test keeps the index
  // inside the list if the two ever differ.
  for (long g = 1; g <= engine.nUniqueKeys && static_cast<size_t>(g) <= engine.GroupKeys.size(); ++g) {
    const int chartRow = f + n + 3;
    const std::vector<Variant>& keys = engine.GroupKeys[static_cast<size_t>(g - 1)];
    QStringList parts;
    for (int c = 1; c <= k; ++c)
      parts << table.KeyNames[static_cast<size_t>(c)].ToString() + QLatin1Char('=') +
                   (static_cast<size_t>(c) < keys.size() ? StrataLimitText(keys[static_cast<size_t>(c)]) : QString());
    const QString label = parts.join(QLatin1Char(','));
    // Reported for groups 1, 51, 101 and so on, so that many groups do not spend their time on
    // status updates.
    if (g % 50 == 1) ShowTaskStatus(GetMessageText(1006, QStringLiteral("Charting ")) + label);
    ranges(f, values, labels);
    AddStrataChart(sheet, kStrataOf + engine.ColumnName + QStringLiteral("\r\n") + label, values,
                   QStringLiteral("RecordCount"), labels, chartRow, 1);
    // The next block starts right after the chart's row. This matches the blank row that
    // BlockGapRecordset puts in, so both must keep the same block height of n + 3.
    f = chartRow + 1;
  }
}

std::shared_ptr<XLWorksheet> StrataToWorksheet(const std::shared_ptr<ado::Connection>& conn, const QString& newName,
                                               const QString& sheetName, const clsADOTable& table,
                                               const clsStratify& engine, bool bChart, const QString& readFrom) {
  // The statement names no order, and the charts depend on the rows coming back as the engine
  // wrote them, block after block.
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      conn, QStringLiteral("Select * from ") + SqlName(readFrom.isEmpty() ? newName : readFrom), QStringLiteral("ReadOnly"));
  if (!rs) {
    ShowMessage(GetMessageText(856, QStringLiteral("Unable to write sheet ")) + newName);
    return nullptr;
  }
  std::shared_ptr<ado::Recordset> source = rs;
  // Each block of a grouped report keeps the row below it free for its chart.
  if (bChart && engine.bGroup) source = std::make_shared<BlockGapRecordset>(rs, engine.nBands + 3);
  std::shared_ptr<XLWorksheet> sheet =
      svRsToExcel(conn, *source, sheetName.isEmpty() ? newName : sheetName, sheetName.isEmpty() ? newName : QString(),
                  true, QString());
  // Closed only after the sheet is written, because the blank-row wrapper holds no rows of its own
  // and reads through to this recordset.
  svCloseRS(rs);
  if (sheet && bChart) ChartStrata(table, engine, *sheet);
  return sheet;
}

// Nothing is created until every check has passed. The engine then always writes a table, even for
// a workbook-only report, because the worksheet is filled from that table; bTable only decides
// whether it stays.
bool RunStratifyCommand(const QString& TableName, const QString& StratifyField, const QString& TotalField,
                        const std::vector<Variant>& KeyFieldList, const std::vector<Variant>& Strata, bool bXLS,
                        bool bChartXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn) {
  g_testSetMode = InTestSetMode();
  const std::shared_ptr<clsTestSet> testSet = RunningTestSet();
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  if (!CheckKeys(table, KeyFieldList)) return false;
  if (!CheckColumns(table, StratifyField, TotalField)) return false;
  CheckedBands bands;
  if (!CheckBands(table, StratifyField, Strata, bands)) return false;

  clsStratify engine;
  if (!engine.Init(bands.n, bands.lows, bands.highs, table.ColumnIndex(StratifyField),
                   table.ColumnType(Variant(StratifyField)), table.ColumnIndex(TotalField), table, table.nKeys > 0))
    return false;
  ShowTaskStatus(GetMessageText(790, QStringLiteral("Analyzing strata from ")) + table.TableName);
  // A table kept goes in place with its audit row in one step, before the workbook is written.
  const QString description = GetMessageText(749, QStringLiteral("Strata Analysis Of %1"));
  // The hook refers to table and description and is called from inside the engine run below, while
  // both still exist. Without it the engine completes the build by itself.
  if (bTable)
    engine.PutInPlace = [&table, &description](ResultTableBuild& build, const QString&) {
      return PutResultInPlace(build, true, table.TableName, QString(), description);
    };
  // The null argument means no grid to fill, so the figures go to the result table only.
  const bool ok = table.nKeys > 0 ? engine.StratifyKeyEX(nullptr) : engine.StratifyEX(nullptr);
  if (!ok) {
    // A Cancel keeps no table, and the user is told so.
    if (engine.bCancel || LastErrorNumber == ado::err::kCancelled)
      HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
    else
      HideStatus(QString(), false);
    return false;
  }
  // A report only the workbook keeps leaves its name before the copy begins: a stop during the
  // copy leaves a work table, which the next opening drops, and no table that looks kept.
  QString readFrom;
  // If the rename fails, readFrom stays empty. The worksheet is then read under the result's own
  // name, and the last step takes the other way of dropping the table.
  if (!bTable) {
    const QString work = svWorkTableName(table.oConn, engine.newName);
    const LastErrorKept kept;
    if (svRenameTable(table.oConn, engine.newName, work)) readFrom = work;
  }
  if (bXLS) {
    const QString sheetName = g_testSetMode && testSet ? testSet->setCategory : QString();
    std::shared_ptr<XLWorksheet> sheet =
        StrataToWorksheet(table.oConn, engine.newName, sheetName, table, engine, bChartXLS, readFrom);
    clsExcel& excel = SharedExcel();
    if (sheet && g_testSetMode) {
      excel.AttachSheet(sheet);
      QString about = testSet ? testSet->SetDescription : QString();
      // Leaves line feeds as the only line breaks in the description, in keeping with the one put
      // in front of it below.
      about.remove(QLatin1Char('\r'));
      excel.InsertHeading(-1, GetMessageText(1004, kStrataOf) + StratifyField, QString(), QStringLiteral("\n") + about);
      excel.FormatSheet(true, QString(), true, true, true, 1);
    }
    excel.ScreenUpdating(true);
    // A test set's later steps write into the same workbook.
    if (!g_testSetMode) excel.Disconnect(true);
  }
  // Kept: recorded already. Not kept: dropped now.
  if (!bTable) {
    // An empty readFrom means the table still has its result name and is finished under it as not
    // kept. Otherwise the data has to be dropped under the work name, while the audit trail is
    // cleared of the name the engine gave it.
    if (readFrom.isEmpty()) {
      FinishResultTable(table.oConn, engine.newName, table.TableName, description, false, false);
    } else {
      (void)svDropTable(table.oConn, readFrom, false);
      if (oAuditTrail) oAuditTrail->RemoveTable(engine.newName);
    }
  }
  HideStatus(QString(), false);
  return true;
}

// Counts the rows of each slot first and draws afterwards, since a sample size can only be checked
// against a known count. The same engine object serves both steps: Sample uses the counts and
// sizes held in its bands.
bool RunStratifiedSampleCommand(const QString& TableName, const QString& StratifyField, const QString& TotalField,
                                const std::vector<Variant>& Strata, const std::vector<Variant>& SampleSizes,
                                const Variant& Seed, bool bXLS, bool bTable,
                                const std::shared_ptr<ado::Connection>& conn, const std::function<float()>& draw) {
  g_testSetMode = InTestSetMode();
  const std::optional<double> seed = Seed.IsString() ? ParseVbNumber(Seed.ToString()) : Seed.TryDouble();
  // Null and empty seeds are tested by themselves, so a missing seed is refused whatever the
  // conversion above makes of it.
  if (!seed || Seed.IsNull() || Seed.IsEmpty()) {
    ShowMessage(QStringLiteral("The seed must be a number: ") + Seed.ToString(), vbCritical);
    return false;
  }
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  if (!CheckColumns(table, StratifyField, TotalField)) return false;
  CheckedBands bands;
  if (!CheckBands(table, StratifyField, Strata, bands)) return false;
  const int n = bands.n;
  // The sizes by slot: bands 1 to n, then the rows below (n + 1) and above (any later element).
  std::vector<long long> sizes(static_cast<size_t>(n) + 2, 0);
  for (size_t j = 1; j < SampleSizes.size(); ++j) {
    const Variant& v = SampleSizes[j];
    // With 3 bands, elements 1 to 3 go to slots 1 to 3, element 4 to slot 0 and element 5 to slot
    // 4. Further elements also land in slot 4, where the last one wins; slots without an element
    // stay at 0.
    const int slot = j <= static_cast<size_t>(n) ? static_cast<int>(j) : j == static_cast<size_t>(n) + 1 ? 0 : n + 1;
    const std::optional<double> x = v.IsEmpty() || v.IsNull() ? std::optional<double>(0) : v.TryDouble();
    // Refuses 2.5 and -1, and also a value that is not a number, since that never equals its own
    // floor.
    if (!x || *x < 0 || *x != std::floor(*x)) {
      ShowMessage(QStringLiteral("Sample size %1 must be a whole number of 0 or more: ").arg(j) + v.ToString(), vbCritical);
      return false;
    }
    sizes[static_cast<size_t>(slot)] = static_cast<long long>(*x);
  }

  clsStratify engine;
  if (!engine.Init(n, bands.lows, bands.highs, table.ColumnIndex(StratifyField), table.ColumnType(Variant(StratifyField)),
                   table.ColumnIndex(TotalField), table, false))
    return false;
  // Has to follow Init, which replaces the band objects and would lose sizes set earlier.
  for (int s = 0; s <= n + 1; ++s) engine.Bands(s).vSampleSize = sizes[static_cast<size_t>(s)];
  ShowTaskStatus(GetMessageText(1007, QStringLiteral("Sampling from ")) + table.TableName);
  // CountRows only ever raises this flag, so it is lowered here; StratifyEX and StratifyKeyEX do
  // this for themselves.
  engine.bCancel = false;
  // The sample needs the rows of each slot only: the amounts are not read.
  if (!engine.CountRows() || engine.bCancel) {
    HideStatus(QString(), false);
    return false;
  }
  // Slot n + 1 also receives values that cannot be compared with the limits, such as Nulls, so its
  // count can include rows without a value.
  auto slotName = [n](int s) {
    if (s == 0) return QStringLiteral("the rows below the first stratum");
    if (s == n + 1) return QStringLiteral("the rows at or above the last stratum");
    return QStringLiteral("stratum #") + QString::number(s);
  };
  // The two outer slots are checked as well as the bands. A size equal to the count is allowed and
  // takes every row of the slot.
  for (int s = 0; s <= n + 1; ++s) {
    const clsStratifyBand& b = engine.Bands(s);
    if (b.vSampleSize > b.vCount) {
      HideStatus(QString(), false);
      ShowMessage(QStringLiteral("The sample size of %1 (%2) is larger than its number of rows (%3).")
                      .arg(slotName(s))
                      .arg(b.vSampleSize)
                      .arg(b.vCount),
                  vbCritical);
      return false;
    }
  }
  // One line per band for the audit trail; the exception slots are named by the limits that
  // bound them.
  QString summary;
  const QString rowsFrom = GetMessageText(744, QStringLiteral(" rows from Stratum "));
  for (int k = 1; k <= n + 2; ++k) {
    // Bands first, then the rows below, then those above: with 3 bands the slots come as 1, 2, 3,
    // 0, 4, the order in which the sizes were given.
    const int s = k <= n ? k : k == n + 1 ? 0 : n + 1;
    const clsStratifyBand& b = engine.Bands(s);
    QString range;
    // The outer limits come from the checked bands and not from the slots, because the counting
    // pass has overwritten vLow and vHigh of both outer slots with the range of amounts seen.
    if (s == 0) range = QStringLiteral("< ") + StrataLimitText(bands.lows[1]);
    else if (s == n + 1) range = QStringLiteral(">= ") + StrataLimitText(bands.highs[static_cast<size_t>(n)]);
    else range = StrataLimitText(b.vLow) + QStringLiteral(" - ") + StrataLimitText(b.vHigh);
    summary += QString::number(b.vSampleSize) + RowsAfterCount(b.vSampleSize, rowsFrom) + range + QStringLiteral("%cr");
  }
  // Declared outside the branch because source keeps a reference to it and draws from it during
  // Sample. The same seed gives the same sample as long as the table's rows are read in the same
  // order.
  VbRandom generator;
  std::function<float()> source = draw;
  if (!source) {
    // The generator's repeatable start, then the seed, as a script's Rnd(-1) and Randomize do.
    generator.Rnd(-1);
    generator.Randomize(*seed);
    source = [&generator] { return generator.Rnd(); };
  }
  const QString sampleDescription = GetMessageText(748, QStringLiteral("Strata Sample From %1%cr")) + summary;
  if (bTable)
    engine.PutInPlace = [&table, &sampleDescription](ResultTableBuild& build, const QString&) {
      return PutResultInPlace(build, true, table.TableName, QString(), sampleDescription);
    };
  // An empty name stands for both a failure and a cancel. Sample discards its own unfinished
  // table, so there is nothing to drop here.
  const QString name = engine.Sample(source);
  if (name.isEmpty()) {
    HideStatus(QString(), false);
    return false;
  }
  // Kept: recorded already. Not kept: out of its name before the copy begins (a stop during the
  // copy leaves a work table, which the next opening drops), the sheet named as the sample.
  QString readFrom = name;
  if (!bTable) {
    const QString work = svWorkTableName(table.oConn, name);
    const LastErrorKept kept;
    if (svRenameTable(table.oConn, name, work)) readFrom = work;
  }
  if (bXLS) {
    ShowTaskStatus(GetMessageText(746, QStringLiteral("Saving worksheet...")));
    // A renamed sample is read under its work name but passes the original name for the sheet, so
    // the user does not meet the work name.
    if (readFrom == name) svTableToExcel(table.oConn, name, QString(), QString(), false);
    else svTableToExcel(table.oConn, readFrom, name, name, true);
    SharedExcel().Disconnect(true);
  }
  if (!bTable) {
    (void)svDropTable(table.oConn, readFrom, false);
    // The entry is removed under the sample's original name, whichever name the table had when it
    // was dropped.
    if (oAuditTrail) oAuditTrail->RemoveTable(name);
  }
  HideStatus(QString(), false);
  return true;
}

}  // namespace tl
