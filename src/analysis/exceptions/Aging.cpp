/*
 * Sorts the rows of a table into bands by their age in days before a given date and writes counts,
 * shares and amounts per group and band to a result table and, if wanted, to a worksheet with
 * charts. AgeAnalysis drives the run: it checks the input, opens the grouped statement from
 * BandStatement or else the plain rows, gathers one group at a time in a clsAgeBand and passes it
 * to AgingRun for writing. Both statements must deliver the rows ordered by the group columns,
 * because a change of key values ends a group. AgeScriptLines stands apart and writes the macro
 * call for such a run.
 */
#include "analysis/exceptions/Aging.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/exceptions/DupsGaps.h"
#include "analysis/exceptions/ResultTables.h"
#include "data/access/DataAccess.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "data/ado/SqliteTypes.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/ScriptText.h"
#include "shared/TestSet.h"
#include "shared/TextChecks.h"
#include "shared/VbFormat.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace tl {

// ---- clsAgeBand ----------------------------------------------------------------------------

bool clsAgeBand::Init(long n) {
  // Clears every figure so that one object can serve group after group. AgeAnalysis passes 0 and
  // raises nRows itself while it reads.
  nRows = n;
  mGrandTotals = mDebitTotals = mCreditTotals = 0;
  counts_.fill(0);
  totals_.fill(0);
  debits_.fill(0);
  credits_.fill(0);
  return true;
}

// An index outside the range is ignored when writing and reads as 0, here and in the accessors
// below. kOverBand is used as an index too, so InRange has to accept it.
void clsAgeBand::IncrementCount(int index) {
  if (InRange(index)) ++counts_[static_cast<size_t>(index)];
}
long clsAgeBand::Count(int index) const { return InRange(index) ? counts_[static_cast<size_t>(index)] : 0; }
// Leaves nRows alone. A caller that sets counts must raise nRows by the same number, or the shares
// no longer add up to 100.
void clsAgeBand::SetCount(int index, long v) {
  if (InRange(index)) counts_[static_cast<size_t>(index)] = v;
}
// The band's total and the grand total move together, and a Null or empty amount changes neither.
void clsAgeBand::AddToTotal(int index, const Variant& v) {
  if (!InRange(index) || v.IsNull() || v.IsEmpty()) return;
  totals_[static_cast<size_t>(index)] += v.ToDouble();
  mGrandTotals += v.ToDouble();
}
double clsAgeBand::Total(int index) const { return InRange(index) ? totals_[static_cast<size_t>(index)] : 0; }
// Sets the band's slot without touching mGrandTotals, the base of the shares; SetDebits and
// SetCredits behave the same way towards their own totals.
void clsAgeBand::SetTotal(int index, double v) {
  if (InRange(index)) totals_[static_cast<size_t>(index)] = v;
}
void clsAgeBand::AddToDebitTotal(int index, double v) {
  if (!InRange(index)) return;
  debits_[static_cast<size_t>(index)] += v;
  mDebitTotals += v;
}
double clsAgeBand::Debits(int index) const { return InRange(index) ? debits_[static_cast<size_t>(index)] : 0; }
void clsAgeBand::SetDebits(int index, double v) {
  if (InRange(index)) debits_[static_cast<size_t>(index)] = v;
}
// Credits are gathered as positive sums: for an amount of -40 the caller adds 40 here and -40
// through AddToTotal.
void clsAgeBand::AddToCreditTotal(int index, double v) {
  if (!InRange(index)) return;
  credits_[static_cast<size_t>(index)] += v;
  mCreditTotals += v;
}
double clsAgeBand::Credits(int index) const { return InRange(index) ? credits_[static_cast<size_t>(index)] : 0; }
void clsAgeBand::SetCredits(int index, double v) {
  if (InRange(index)) credits_[static_cast<size_t>(index)] = v;
}

// ---- Bands ------------------------------------------------------------------------------------

bool AgeLimits(const std::vector<Variant>& Intervals, std::vector<double>& limits) {
  // Slot 0 is skipped and up to six limits are read from slot 1 on, so {0, 30, 60, 90, 0, 0, 0}
  // gives 30, 60 and 90.
  limits.clear();
  for (size_t i = 1; i <= 6 && i < Intervals.size(); ++i) {
    const Variant& v = Intervals[i];
    if (v.IsEmpty() || v.IsNull()) break;
    bool number = true;
    double x = 0;
    if (v.Type() == VarType::String) {
      bool ok = false;
      x = v.ToString().trimmed().toDouble(&ok);
      number = ok;
    } else {
      x = v.ToDouble();
    }
    if (!number || !std::isfinite(x)) {
      ShowMessage(QStringLiteral("Interval %1 is not a number: ").arg(i) + LocalText(v), vbCritical);
      return false;
    }
    // A zero ends the list just as an empty slot does; whatever follows it is not looked at.
    if (x == 0) break;
    limits.push_back(x);
  }
  if (limits.empty()) {
    ShowMessage(GetMessageText(858, QStringLiteral("You must specify at least 1 interval")));
    return false;
  }
  // With the first limit above 0 and each later one greater than the one before, all limits are
  // positive and ascending. AgeBand relies on this when it stops at the first limit that fits.
  if (limits[0] <= 0) {
    ShowMessage(GetMessageText(472, QStringLiteral("The first interval must be > 0")));
    return false;
  }
  for (size_t i = 1; i < limits.size(); ++i) {
    if (limits[i] <= limits[i - 1]) {
      ShowMessage(GetMessageText(859, QStringLiteral("Each interval must be greater than the previous interval")));
      return false;
    }
  }
  return true;
}

// An age equal to a limit belongs to the band that ends there. With limits 30, 60 and 90, age 0
// gives 0, 30 gives 1, 30.5 gives 2 and 91 gives kOverBand. BandStatement must draw the borders
// the same way, or the two ways of reading would disagree.
int AgeBand(double age, const std::vector<double>& limits) {
  if (age <= 0) return 0;
  for (size_t i = 0; i < limits.size(); ++i)
    if (age <= limits[i]) return static_cast<int>(i) + 1;
  return clsAgeBand::kOverBand;
}

// For limits 30, 60 and 90 the labels are "<= 0", "<= 30", "<= 60", "<= 90" and "90+". The band
// must be 0, 1 to n or kOverBand, since another number would index outside the limits.
QString AgeBandLabel(int band, const std::vector<double>& limits) {
  if (band == 0) return QStringLiteral("<= 0");
  if (band == clsAgeBand::kOverBand) return limits.empty() ? QString() : LocalText(Variant(limits.back())) + QLatin1Char('+');
  return QStringLiteral("<= ") + LocalText(Variant(limits[static_cast<size_t>(band - 1)]));
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTestSetHeading = QStringLiteral("Open Invoice Age Analysis");

// Set at the start of every run: a test set runs (the automation object's testSet is set).
bool g_testSetMode = false;

// The run's status: in test-set mode relayed to the test-set displays (the title, else the
// message; then the progress, -1 for none), otherwise to the status window.
void SetAgingStatus(const std::optional<QString>& title, const std::optional<QString>& message,
                 std::optional<int> progress = std::nullopt) {
  if (g_testSetMode) {
    if (title) RelayTestSetStatus(std::nullopt, *title, -1);
    else if (message) RelayTestSetStatus(std::nullopt, *message, -1);
    RelayTestSetProgress(progress.value_or(-1));
    return;
  }
  SetStatus(title, message, Variant(), progress);
}

// A whole of 0 gives 0 instead of a division by zero, as for a group without credits. With mixed
// signs a share can leave the range 0 to 100: totals of 150 and -50 have the whole 100 and the
// shares 150 and -50.
double Share(double part, double whole) { return whole == 0 ? 0 : part / whole * 100; }

// How the result table holds the amounts: DECIMAL(16,4) rounded to cents, or for a DECIMAL(p,s)
// amount column its scale s (and rounded to it), with four more digits for the totals.
struct AmountScale {
  int precision = 16;
  int scale = 4;
  int rounding = 2;
};

AmountScale AmountScaleOf(const clsADOTable& table, const QString& amountColumn) {
  AmountScale a;
  if (amountColumn.isEmpty()) return a;
  const std::optional<ado::FieldInfo> c = table.Columns(Variant(amountColumn));
  // A column that is not decimal, or whose scale is unknown or above 20, keeps the default.
  if (!c || (c->type != adNumeric && c->type != adDecimal) || c->numericScale < 0 || c->numericScale > 20) return a;
  a.scale = a.rounding = c->numericScale;
  // DECIMAL(14,2) becomes 18 digits, DECIMAL(6,2) is raised to 16, and a precision of 38 stays at
  // 38. The lower bound leaves at least one digit before the point, and with a scale of at most 20
  // it cannot pass the upper bound, which std::clamp requires.
  a.precision = std::clamp(c->precision + 4, std::max(16, a.scale + 1), 38);
  return a;
}

// The bands of a run in their order: 0, 1 to n, the over band.
std::vector<int> BandOrder(size_t n) {
  // Three limits give 0, 1, 2, 3 and kOverBand, so a group has five rows, and bands without items
  // are written too. The chart ranges in WriteBlock count on these n + 2 rows.
  std::vector<int> bands{0};
  for (size_t i = 1; i <= n; ++i) bands.push_back(static_cast<int>(i));
  bands.push_back(clsAgeBand::kOverBand);
  return bands;
}

// One aging run: its settings, the result recordset and the worksheet it writes to.
class AgingRun {
 public:
  // The table is held by reference, so it must outlive the run and have its keys set before rows
  // are written.
  AgingRun(const clsADOTable& table, std::vector<double> limits, QString amount, bool bXLS, bool bChart, bool bTable)
      : table_(table), limits_(std::move(limits)), amount_(std::move(amount)), bXLS_(bXLS), bChart_(bChart),
        bTable_(bTable) {}

  std::shared_ptr<ado::Recordset> output;
  clsExcel* excel = nullptr;
  int sheetRow = 1;
  int amountDecimals = 2;  // the places the table's amounts are written with (AmountScale)
  // Holds the first error met while writing. The writers return nothing, so AgeAnalysis has to
  // look here after the last SendPending.
  ado::AdoError error;

  // The rows of one band run with the group's values.
  void WriteAgeRows(const clsAgeBand& band, const std::vector<Variant>& groupValues) {
    // Key names and group values count from 1; slot 0 of both lists is unused.
    const int nKeys = table_.nKeys;
    if (bTable_ && output) {
      SetAgingStatus(std::nullopt, GetMessageText(875, QStringLiteral("Writing Results To Table")));
      for (int b : BandOrder(limits_.size())) {
        ado::AdoError e = output->AddNew();
        int f = 0;
        // Fills the fields by position, so the order of these calls must match the order in which
        // AgeAnalysis adds the columns. After an error the remaining fields of the row are
        // skipped.
        auto set = [&](const Variant& v) {
          if (!e) e = output->SetValue(f, v);
          ++f;
        };
        for (int k = 1; k <= nKeys; ++k) set(groupValues[static_cast<size_t>(k)]);
        set(Variant(AgeBandLabel(b, limits_)));
        set(Variant(static_cast<int32_t>(band.Count(b))));
        set(Variant(RoundHalfEven(Share(band.Count(b), band.nRows), 2)));
        // These six fields exist in the result only when an amount column was named, under the
        // same test as in AgeAnalysis.
        if (!amount_.isEmpty()) {
          set(Variant(RoundHalfEven(band.Total(b), amountDecimals)));
          set(Variant(RoundHalfEven(Share(band.Total(b), band.mGrandTotals), 2)));
          set(Variant(RoundHalfEven(band.Debits(b), amountDecimals)));
          set(Variant(RoundHalfEven(Share(band.Debits(b), band.mDebitTotals), 2)));
          set(Variant(RoundHalfEven(band.Credits(b), amountDecimals)));
          set(Variant(RoundHalfEven(Share(band.Credits(b), band.mCreditTotals), 2)));
        }
        if (!e) e = output->Update();
        if (e && error.ok()) error = e;
        ++pending_;
      }
      // Tested after a whole group, so a batch can be somewhat larger: with four limits a group
      // has six rows, and the batch goes out at 1002.
      if (pending_ >= 1000) SendPending();
    }
    if (bXLS_ && excel) WriteBlock(band, groupValues);
  }

  // Sends the rows added since the last batch (every 1000 rows and once at the end).
  void SendPending() {
    if (!output || pending_ == 0) return;
    if (const ado::AdoError e = output->UpdateBatch(); e && error.ok()) error = e;
    pending_ = 0;
  }

  // Number formats of the sheet's columns, once all blocks are written.
  void FormatAgeColumns() {
    if (!excel || !excel->Sheet) return;
    const long r = excel->nRows();
    const int nKeys = table_.nKeys;
    // Behind the group columns come the interval, the count and its share, then the six amount
    // figures in columns nKeys + 4 to nKeys + 9. The order follows WriteBlock.
    excel->Range(excel->MakeColumnRange(nKeys + 1, 1, r)).SetHorizontalAlignment(-4152);
    excel->Range(excel->MakeColumnRange(nKeys + 2, 1, r)).SetNumberFormat(QStringLiteral("#,##0"));
    excel->Range(excel->MakeColumnRange(nKeys + 3, 1, r)).SetNumberFormat(QStringLiteral("#,##0.00"));
    if (!amount_.isEmpty())
      for (int c = nKeys + 4; c <= nKeys + 9; ++c)
        excel->Range(excel->MakeColumnRange(c, 1, r)).SetNumberFormat(QStringLiteral("#,##0.00"));
  }

 private:
  void Row(const std::vector<Variant>& cells, bool bold, std::optional<int> align = std::nullopt) {
    // WriteRow gets an array with lower bound 1, while its storage is filled from 0.
    Variant a = Variant::MakeArray(1, static_cast<int>(cells.size()));
    VArray* items = a.MutableArray();
    for (size_t i = 0; i < cells.size(); ++i) items->items[i] = cells[i];
    excel->WriteRow(sheetRow, static_cast<long>(cells.size()), a, bold, align);
    ++sheetRow;
  }

  void WriteBlock(const clsAgeBand& band, const std::vector<Variant>& groupValues) {
    SetAgingStatus(std::nullopt, GetMessageText(876, QStringLiteral("Writing Results To Worksheet")));
    const int nKeys = table_.nKeys;
    // The heading row's number is kept, because sheetRow moves on with each row and the chart
    // ranges are counted from here.
    const int top = sheetRow;
    const QString share = GetMessageText(878, QStringLiteral("% Total"));
    std::vector<Variant> cells;
    for (int k = 1; k <= nKeys; ++k) cells.emplace_back(table_.KeyNames[static_cast<size_t>(k)].ToString());
    cells.emplace_back(GetMessageText(861, QStringLiteral("Interval")));
    cells.emplace_back(GetMessageText(877, QStringLiteral("# Items")));
    cells.emplace_back(share);
    if (!amount_.isEmpty()) {
      for (const QString& t : {amount_, share, GetMessageText(865, QStringLiteral("Debits")), share,
                               GetMessageText(867, QStringLiteral("Credits")), share})
        cells.emplace_back(t);
    }
    Row(cells, true, -4152);
    auto group = [&] {
      // Starts a new row with the group's values, so each band row and the totals row name their
      // group again.
      cells.clear();
      for (int k = 1; k <= nKeys; ++k) cells.push_back(groupValues[static_cast<size_t>(k)]);
    };
    for (int b : BandOrder(limits_.size())) {
      group();
      cells.emplace_back(AgeBandLabel(b, limits_));
      cells.emplace_back(static_cast<int32_t>(band.Count(b)));
      // The sheet gets the unrounded value and leaves the two places to the number format, whereas
      // WriteAgeRows rounds before storing.
      cells.emplace_back(Share(band.Count(b), band.nRows));
      if (!amount_.isEmpty()) {
        for (const double v : {band.Total(b), Share(band.Total(b), band.mGrandTotals), band.Debits(b),
                               Share(band.Debits(b), band.mDebitTotals), band.Credits(b),
                               Share(band.Credits(b), band.mCreditTotals)})
          cells.emplace_back(v);
      }
      Row(cells, false);
    }
    group();
    // The shares of the totals row are a fixed 100, not a sum of the rows above.
    const Variant hundred(QStringLiteral("100"));
    cells.emplace_back(GetMessageText(879, QStringLiteral("Totals")));
    cells.emplace_back(static_cast<int32_t>(band.nRows));
    cells.push_back(hundred);
    if (!amount_.isEmpty()) {
      for (const double v : {band.mGrandTotals, band.mDebitTotals, band.mCreditTotals}) {
        cells.emplace_back(v);
        cells.push_back(hundred);
      }
    }
    Row(cells, true);
    if (!bChart_) return;
    SetAgingStatus(std::nullopt, GetMessageText(880, QStringLiteral("Charting Results")));
    // With the heading in row 1 and three limits, the bands stand in rows 2 to 6 and the totals in
    // row 7. The chart covers rows 2 to 6, so the totals do not dwarf the bands.
    const int n = static_cast<int>(limits_.size());
    AddAgeChart(g_testSetMode ? kTestSetHeading : QStringLiteral("Age Analysis Of ") + table_.TableName,
             XLRect{top + 1, nKeys + 2, top + n + 2, nKeys + 2}, QStringLiteral("# of Items"),
             XLRect{top + 1, nKeys + 1, top + n + 2, nKeys + 1}, sheetRow + 1);
    // In the same example sheetRow is 8 after the totals: row 8 stays blank, the chart takes the
    // tall row 9 and the next block begins in row 10.
    sheetRow += 2;
  }

  // A column chart of the counts, anchored at column A of topRow, whose row is made as high as
  // the chart.
  void AddAgeChart(const QString& title, const XLRect& values, const QString& seriesName, const XLRect& categories,
                int topRow) {
    if (!excel->xlApp || !excel->Sheet) return;
    excel->Sheet->SetRowHeight(topRow, 360 + 12);
    excel->Sheet->AddChart(ColumnChart(title, seriesName, values, categories, topRow, 1, 440, 360));
  }

  const clsADOTable& table_;
  std::vector<double> limits_;
  QString amount_;
  bool bXLS_, bChart_, bTable_;
  long pending_ = 0;
};

// The statement that lets the database band the rows: per group (in the order of the group
// columns) and band, the band's number (its absolute value: the cut dates the date lies below, so
// 0 to n, or Null for no date), the row count, the sum of the amounts, and the sums of the debits
// and of the credits (their absolute values; the database's truth value, -1 or 1, sets the sign).
// Empty when the rows must be read one by one: a date column of no date type, an amount column
// of no number type (their values are checked and converted row by row), or a cut that does not
// fall on a whole second (the back-ends' date literals stop there) or is a time of day before
// 30 December 1899 (whose date numbers do not run in time order).
QString BandStatement(const clsADOTable& table, const QString& dateColumn, const QString& amountColumn,
                      const std::vector<double>& limits, double ageDate, const QString& keys, const QString& from) {
  const std::optional<ado::FieldInfo> date = table.Columns(Variant(dateColumn));
  if (!date || !IsDateAdoType(date->type)) return QString();
  if (!amountColumn.isEmpty()) {
    const std::optional<ado::FieldInfo> amount = table.Columns(Variant(amountColumn));
    if (!amount || !IsNumberAdoType(amount->type)) return QString();
  }
  const QString quote = svFieldSeparator(table.oConn, adDate);
  // A working database keeps whatever a column is given: a date column filled from an imported
  // file often holds ISO date text ('2023-03-31', '2023-02-28 12:00:00'), which compares as no
  // date number at all. CVDate reads such text as the date it names (as the splits' Year() and
  // the gaps' date reading do) and leaves stored dates as they are; a text that is no date makes
  // the statement fail, and the rows are then read one by one, where that value is named.
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(table.oConn);
  const bool fileDatabase = dbi && dbi->dbType == QLatin1String("JET");
  const QString d = fileDatabase ? QStringLiteral("CVDate(") + SqlName(dateColumn) + QLatin1Char(')') : SqlName(dateColumn);
  QStringList below;
  // The leading 0 gives the cut at the aging date itself, so n limits make n + 1 comparisons.
  std::vector<double> ages{0};
  ages.insert(ages.end(), limits.begin(), limits.end());
  for (const double age : ages) {
    // The cut as seconds on the date number scale; the small tolerance absorbs floating point
    // error. An age of 0.5 days is 43200 seconds and passes, while 0.00001 days is 0.864 seconds
    // and sends the run to the row by row reading.
    const double seconds = (ageDate - age) * 86400.0;
    if (std::fabs(seconds - std::round(seconds)) > 1e-6) return QString();
    if (seconds < 0 && std::fmod(std::round(seconds), 86400.0) != 0) return QString();
    const QString text = FormatIsoDateTime(Variant::Date(std::round(seconds) / 86400.0));
    if (text.isEmpty()) return QString();
    below << QLatin1Char('(') + d + QStringLiteral(" < ") + quote + text + quote + QLatin1Char(')');
  }
  // Adding the comparisons counts the cuts a date lies below. With limits 30 and 60, a date 45
  // days old is below the cuts for 0 and 30 but not 60, which gives 2 or -2 and so band 2. The
  // strict comparison keeps a date exactly 30 days old in band 1, as AgeBand does.
  const QString band = below.join(QLatin1Char('+'));
  QString sql = QStringLiteral("Select ") + (keys.isEmpty() ? QString() : keys + QLatin1Char(',')) + band +
                QStringLiteral(" As [svAgeBand],Count(*) As [svAgeRows]");
  if (!amountColumn.isEmpty()) {
    const QString a = SqlName(amountColumn);
    // Multiplying by the comparison keeps an amount or turns it into 0. Amounts 100 and -40 give a
    // total of 60, debits of 100 or -100 and credits of 40 or -40; AgeAnalysis removes the sign of
    // the last two.
    sql += QStringLiteral(",Sum(") + a + QStringLiteral(") As [svAgeTotal],Sum(") + a + QStringLiteral("*(") + a +
           QStringLiteral(">0)) As [svAgeDebits],Sum(") + a + QStringLiteral("*(") + a +
           QStringLiteral("<0)) As [svAgeCredits]");
  }
  // The band expression is repeated in full because standard SQL does not let Group By refer to a
  // name given in the select list.
  sql += kCrLf + from + kCrLf + QStringLiteral("Group By ") + (keys.isEmpty() ? QString() : keys + QLatin1Char(',')) + band;
  // Rows of one group must arrive together. The bands inside a group may come in any order, since
  // each is added to its own slot.
  if (!keys.isEmpty()) sql += kCrLf + QStringLiteral("Order By ") + keys;
  return sql;
}

void ShowDataFailure(const QString& routine, const ado::AdoError& e) {
  ShowMessage(routine + QStringLiteral(": ") + e.description + QStringLiteral(" (") + QString::number(e.number) +
                  QLatin1Char(')'),
              vbCritical);
}

}  // namespace

// bXLS and bChart are passed by reference and are switched off when no sheet or chart can be made,
// so the caller sees what was really produced. A cancelled run also returns true and keeps the
// result so far.
bool AgeAnalysis(const QString& TableName, const Variant& AgeFromDate, const QString& DateColumnName,
                 const QString& TotalColumnName, const std::vector<Variant>& Intervals,
                 const std::vector<Variant>& KeyFieldList, const QString& Where, bool& bXLS, bool& bChart, bool bTable,
                 const std::shared_ptr<ado::Connection>& conn) {
  g_testSetMode = InTestSetMode();
  const std::shared_ptr<clsTestSet> testSet = RunningTestSet();
  std::vector<double> limits;
  if (!AgeLimits(Intervals, limits)) return false;
  // The date may carry a time, in which case ages have fractions of days. Empty and Null are
  // refused separately, whatever the conversion makes of them.
  const std::optional<double> ageDate = AgeFromDate.TryOleDate();
  if (!ageDate || AgeFromDate.IsEmpty() || AgeFromDate.IsNull()) {
    ShowMessage(QStringLiteral("The aging date is not a date: ") + AgeFromDate.ToString(), vbCritical);
    return false;
  }
  clsADOTable table;
  if (!table.Init(conn, nullptr, TableName)) return false;
  for (const QString& column : {DateColumnName, TotalColumnName}) {
    if (column.isEmpty() && column == TotalColumnName) continue;
    if (!table.Columns(Variant(column))) {
      ShowMessage(column + QStringLiteral(" is not a column of ") + table.TableName, vbCritical);
      return false;
    }
  }
  (void)table.SetKeysFromArray(KeyFieldList);
  const int nKeys = table.nKeys;
  // The result of SetKeysFromArray is ignored; a negative column number marks a name that was not
  // found, and testing each one lets the message name it.
  for (int i = 1; i <= nKeys; ++i) {
    if (table.KeyColumnNos[static_cast<size_t>(i)].ToLong() < 0) {
      ShowMessage(table.KeyNames[static_cast<size_t>(i)].ToString() + QStringLiteral(" is not a column of ") +
                      table.TableName,
                  vbCritical);
      return false;
    }
  }
  const QString keys = table.KeyFieldList();
  // The band, detail and count statements share this text, so all three cover the same rows.
  QString from = QStringLiteral("From ") + SqlName(table.TableName);
  if (!Where.isEmpty()) from += kCrLf + QStringLiteral("Where ") + Where;
  QString sql = QStringLiteral("Select ") + (nKeys > 0 ? keys + QLatin1Char(',') : QString()) + SqlName(DateColumnName);
  if (!TotalColumnName.isEmpty()) sql += QLatin1Char(',') + SqlName(TotalColumnName);
  sql += kCrLf + from;
  if (nKeys > 0) sql += kCrLf + QStringLiteral("Order By ") + keys;

  const QString title = GetMessageText(860, QStringLiteral("Analyzing age of ")) + DateColumnName +
                      GetMessageText(789, QStringLiteral(" items in ")) + table.TableName;
  if (g_testSetMode) SetAgingStatus(title, std::nullopt);
  else ShowStatus(title);
  // Where the columns allow, the database bands the rows and the pass below reads one row per
  // group and band; otherwise it reads the rows themselves.
  const QString bandSql = BandStatement(table, DateColumnName, TotalColumnName, limits, *ageDate,
                                        nKeys > 0 ? keys : QString(), from);
  std::shared_ptr<ado::Recordset> detail;
  if (!bandSql.isEmpty()) detail = svOpenRs(table.oConn, bandSql, QStringLiteral("ForwardReadOnly"));
  // If the band statement cannot be opened, the plain rows are tried, and only their failure ends
  // the run. From here on the flag also decides the column layout: band number, row count and sums
  // after the keys, or the date and amount.
  const bool banded = detail != nullptr;
  if (!banded) detail = svOpenRs(table.oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(detail, true)) {
    HideStatus(QString(), false);
    return false;
  }
  std::shared_ptr<ado::Recordset> counted =
      svOpenRs(table.oConn, QStringLiteral("Select Count(*) ") + from, QStringLiteral("ReadOnly"));
  // -1 means the number of rows is unknown; the run goes on and shows no percentage.
  long long total = -1;
  if (counted && !counted->IsEOF()) {
    Variant n;
    if (!counted->GetValue(0, n)) total = n.ToLongLong();
  }
  svCloseRS(counted);

  const QString finalName = svUniqueTableName(table.oConn, QString(), table.TableName + QStringLiteral("Age"));
  // Filled under a work name: the result appears under its own name only once it is whole.
  ResultTableBuild build(table.oConn, finalName);
  const QString& result = build.WorkName();
  clsNewADOTable builder;
  builder.Init(table.oConn);
  for (int i = 1; i <= nKeys; ++i)
    if (std::optional<ado::FieldInfo> column = table.Columns(table.KeyNames[static_cast<size_t>(i)])) {
      // A group's key may be Null, and its value is repeated in each band row, so the copied
      // column must allow Null and must not number itself.
      column->attributes |= ado::adColNullable;
      column->autoIncrement = false;
      builder.AddColumn(*column);
    }
  // The columns from here on must keep the order in which WriteAgeRows fills its fields.
  builder.AddColumn(GetMessageText(861, QStringLiteral("Interval")), adVarWChar, 32L, std::nullopt, std::nullopt, true);
  builder.AddColumn(GetMessageText(862, QStringLiteral("RecordCount")), adInteger, std::nullopt, std::nullopt,
                    std::nullopt, false);
  // Shares are DECIMAL(16,4); the amounts keep a decimal amount column's scale (a DECIMAL(14,2)
  // column's totals have cents, not four places), with room for the digits a total adds.
  const AmountScale amounts = AmountScaleOf(table, TotalColumnName);
  auto shareColumn = [&builder](const QString& name) {
    builder.AddColumn(name, adNumeric, std::nullopt, 16, 4, false);
  };
  auto amountColumn = [&builder, &amounts](const QString& name) {
    builder.AddColumn(name, adNumeric, std::nullopt, amounts.precision, amounts.scale, false);
  };
  shareColumn(GetMessageText(863, QStringLiteral("PercentRecordCount")));
  if (!TotalColumnName.isEmpty()) {
    amountColumn(TotalColumnName);
    shareColumn(GetMessageText(864, QStringLiteral("Percent")) + TotalColumnName);
    amountColumn(GetMessageText(865, QStringLiteral("Debits")));
    shareColumn(GetMessageText(866, QStringLiteral("PercentDebits")));
    amountColumn(GetMessageText(867, QStringLiteral("Credits")));
    shareColumn(GetMessageText(868, QStringLiteral("PercentCredits")));
  }
  // The way out for failures before the reading starts; the table is dropped only if it was
  // already created.
  auto fail = [&](bool dropResult) {
    HideStatus(QString(), false);
    svCloseRS(detail);
    if (dropResult) (void)svDropTable(table.oConn, result, true);
    return false;
  };
  // The table is created even when no table output is wanted. WriteAgeRows then leaves it empty,
  // and FinishResultTable learns this from bTable.
  std::shared_ptr<ado::Recordset> output = CreateResultTable(builder, table.oConn, result);
  if (!output) return fail(false);

  clsExcel* excel = nullptr;
  if (bXLS) {
    clsExcel& shared = SharedExcel();
    // Without Excel the run goes on for the table alone; if no table was wanted either, nothing is
    // left to produce and it ends.
    if (!shared.Start(false, false)) {
      ShowMessage(QStringLiteral("Unable to start Excel"), vbCritical);
      bXLS = bChart = false;
      if (!bTable) {
        svCloseRS(output);
        return fail(true);
      }
    } else {
      excel = &shared;
      // In a test set the sheet takes the test set's category.
      excel->AttachSheet(excel->AddSheet(g_testSetMode ? (testSet ? testSet->setCategory : QString()) : finalName));
    }
  }
  if (!bXLS) bChart = false;  // a chart is drawn below its block on the sheet
  AgingRun run(table, limits, TotalColumnName, bXLS, bChart, bTable);
  run.amountDecimals = amounts.rounding;
  run.output = output;
  run.excel = excel;
  // Each later exit has to switch the updating on again, as the two failure exits and the normal
  // end do.
  if (excel) excel->ScreenUpdating(false);

  // One pass: a group ends where the group columns' values change.
  const int datePos = nKeys;
  // For the plain rows this is the position of the amount; for band rows it only tells whether
  // there are sums to read.
  const int amountPos = TotalColumnName.isEmpty() ? -1 : nKeys + 1;
  std::vector<Variant> groupValues(static_cast<size_t>(nKeys) + 1), rowKeys(static_cast<size_t>(nKeys) + 1);
  clsAgeBand band;
  band.Init(0);
  long long rows = 0;
  int groups = 0;
  bool cancelled = false, inGroup = false;
  ado::AdoError failure;
  QString badValue;
  Variant date, amount;
  // Does nothing before the first row, so an empty selection produces no band rows at all.
  auto flush = [&] {
    if (!inGroup) return;
    run.WriteAgeRows(band, groupValues);
    band.Init(0);
  };
  for (; !detail->IsEOF(); ) {
    for (int k = 1; k <= nKeys; ++k)
      if (const ado::AdoError e = detail->GetValue(k - 1, rowKeys[static_cast<size_t>(k)]); e && failure.ok()) failure = e;
    if (!failure.ok()) break;
    // The first row opens a group because inGroup is still false. Without group columns the
    // comparison loop never runs, and all rows form one group.
    bool same = inGroup;
    for (int k = 1; same && k <= nKeys; ++k)
      same = DupKeysEqual(rowKeys[static_cast<size_t>(k)], groupValues[static_cast<size_t>(k)]);
    if (!same) {
      // The finished group must be written before groupValues takes over the new keys, because the
      // writing uses the old ones.
      flush();
      groupValues = rowKeys;
      inGroup = true;
      if (nKeys > 0)
        SetAgingStatus(std::nullopt, GetMessageText(873, QStringLiteral("Aging ")) + table.TableName +
                                      GetMessageText(874, QStringLiteral(" By Group # ")) + QString::number(++groups));
    }
    long long count = 1;
    if (banded) {
      // One band of the group: its number, rows and sums.
      Variant bandNo, rowCount, sum, debits, credits;
      ado::AdoError e = detail->GetValue(nKeys, bandNo);
      if (!e) e = detail->GetValue(nKeys + 1, rowCount);
      if (!e && amountPos >= 0) e = detail->GetValue(nKeys + 2, sum);
      if (!e && amountPos >= 0) e = detail->GetValue(nKeys + 3, debits);
      if (!e && amountPos >= 0) e = detail->GetValue(nKeys + 4, credits);
      if (e) {
        failure = e;
        break;
      }
      // With limits 30, 60 and 90 the numbers 0 to 3 are the bands themselves; 4, which lies below
      // all cuts, and Null for a missing date go to kOverBand.
      const long long below = bandNo.IsNull() || bandNo.IsEmpty() ? -1 : std::llabs(bandNo.ToLongLong());
      const int b = below >= 0 && below <= static_cast<long long>(limits.size()) ? static_cast<int>(below)
                                                                                  : clsAgeBand::kOverBand;
      count = rowCount.ToLongLong();
      // Added rather than set, because rows without a date and rows older than the last limit
      // arrive separately and both belong to kOverBand.
      band.SetCount(b, band.Count(b) + static_cast<long>(count));
      band.nRows += static_cast<long>(count);
      // A sum is Null when the band holds no amount but Null; its rows still count, and the totals
      // stay as they are.
      if (!sum.IsNull() && !sum.IsEmpty()) band.AddToTotal(b, Variant(sum.ToDouble()));
      if (!debits.IsNull() && !debits.IsEmpty()) band.AddToDebitTotal(b, std::fabs(debits.ToDouble()));
      if (!credits.IsNull() && !credits.IsEmpty()) band.AddToCreditTotal(b, std::fabs(credits.ToDouble()));
    } else {
      if (const ado::AdoError e = detail->GetValue(datePos, date)) {
        failure = e;
        break;
      }
      // A row without a date stays in the over band, the same place the band statement's Null
      // leads to.
      int b = clsAgeBand::kOverBand;
      if (!date.IsNull() && !date.IsEmpty()) {
        const std::optional<double> d = date.TryOleDate();
        if (!d) {
          badValue = DateColumnName + QStringLiteral(" holds a value that is no date: ") + date.ToString();
          break;
        }
        // An aging date of 45000 and a row date of 44955 give an age of 45, which is band 2 for
        // limits 30, 60 and 90.
        b = AgeBand(*ageDate - *d, limits);
      }
      band.IncrementCount(b);
      ++band.nRows;
      if (amountPos >= 0) {
        if (const ado::AdoError e = detail->GetValue(amountPos, amount)) {
          failure = e;
          break;
        }
        if (!amount.IsNull() && !amount.IsEmpty()) {
          // Text must read as a number in full, or the run stops with a message that shows the
          // value; values of other types skip this test.
          bool number = amount.Type() != VarType::String;
          if (!number) amount.ToString().trimmed().toDouble(&number);
          if (!number) {
            badValue = TotalColumnName + QStringLiteral(" holds a value that is no number: ") + LocalText(amount);
            break;
          }
          const double x = amount.ToDouble();
          band.AddToTotal(b, Variant(x));
          // An amount of 0 is neither debit nor credit, though its row is counted in the band.
          if (x < 0) band.AddToCreditTotal(b, -x);
          else if (x > 0) band.AddToDebitTotal(b, x);
        }
      }
    }
    if (const ado::AdoError e = detail->MoveNext()) {
      failure = e;
      break;
    }
    // Progress and Cancel at every 1000th row (a band row of the database may pass several).
    const long long before = rows;
    rows += count;
    // Comparing the thousands catches a jump: going from 900 to 3400 rows changes 0 to 3 and gives
    // one status update.
    if (rows / 1000 != before / 1000) {
      const int percent = total > 0 ? static_cast<int>(100.0 * static_cast<double>(rows) / static_cast<double>(total)) : -1;
      SetAgingStatus(std::nullopt,
                  FormatLocal(Variant(rows), QStringLiteral("#,###")) + GetMessageText(621, QStringLiteral(" rows processed")),
                  percent);
      // The group being read is still written after the loop, so its figures may cover only part
      // of its rows.
      if (StatusCancelled()) {
        cancelled = true;
        break;
      }
    }
  }
  svCloseRS(detail);
  // No change of keys ends the last group, so it is written here, followed by the rows not yet
  // sent. Writing errors collected by the run come to light at this point.
  if (failure.ok() && badValue.isEmpty()) {
    flush();
    run.SendPending();
    failure = run.error;
  }
  // The recordset is closed before its table is dropped or finished below.
  svCloseRS(output);
  if (!failure.ok() || !badValue.isEmpty()) {
    HideStatus(QString(), false);
    if (!badValue.isEmpty()) ShowMessage(badValue, vbCritical);
    else ShowDataFailure(QStringLiteral("AgeAnalysis"), failure);
    (void)svDropTable(table.oConn, result, true);
    if (excel) {
      excel->ScreenUpdating(true);
      excel->Disconnect(false);
    }
    return false;
  }
  QStringList intervals;
  for (double x : limits) intervals << LocalText(Variant(x));
  // %k1 is replaced further down with the names of the group columns; %1 and %cr are still in the
  // text when it goes to FinishResultTable.
  QString description = (nKeys > 0 ? GetMessageText(869, QStringLiteral("%1 Aged%crGrouped By %k1%cr"))
                                   : GetMessageText(870, QStringLiteral("%1 Aged%cr"))) +
                        QStringLiteral("Intervals ") + intervals.join(QStringLiteral(", ")) + QStringLiteral("%cr") +
                        DateColumnName + GetMessageText(871, QStringLiteral(" aged from ")) + AuditDateText(*ageDate);
  if (!Where.isEmpty()) description += GetMessageText(842, QStringLiteral("%crWhere ")) + Where;
  // A partial result is kept under its final name, so its description has to say that the run was
  // cancelled.
  if (cancelled) description += QStringLiteral("%cr") + GetMessageText(872, QStringLiteral("Cancelled"));
  description.replace(QStringLiteral("%k1"), table.KeyFieldList(false, false));
  if (!FinishResultTable(build, table.TableName, description, false, bTable)) {
    HideStatus(QString(), false);
    ShowDataFailure(QStringLiteral("AgeAnalysis"), ado::AdoError::Make(LastErrorNumber, LastErrorText));
    if (excel) {
      excel->ScreenUpdating(true);
      excel->Disconnect(false);
    }
    return false;
  }
  if (excel) run.FormatAgeColumns();
  if (excel && g_testSetMode) {
    // The test set's heading above the blocks.
    excel->FormatSheet(true, kTestSetHeading + QStringLiteral("\n//\n"), true, true, false, 1);
    QString about = testSet ? testSet->SetDescription : QString();
    about.remove(QLatin1Char('\r'));
    excel->InsertHeading(9, kTestSetHeading, QString(), QStringLiteral("\n") + about);
    excel->FormatSheet(true, QString(), true, true, true, 1);
  }

  SetAgingStatus(cancelled ? GetMessageText(872, QStringLiteral("Cancelled")) : GetMessageText(852, QStringLiteral("Complete.")),
              std::nullopt);
  // A test set runs unattended: no closing box there.
  if (g_testSetMode) HideStatus(QString(), false);
  else HideStatus(cancelled ? GetMessageText(544, QStringLiteral("Operation Cancelled")) : QString(), cancelled);
  if (excel) {
    excel->ScreenUpdating(true);
    // A test set's later steps write into the same workbook.
    if (!g_testSetMode) excel->Disconnect(true);
  }
  return true;
}

// ---- Macro lines ----------------------------------------------------------------------------

QStringList AgeScriptLines(const QString& table, double ageFromDate, const QString& dateColumn,
                           const QString& amountColumn, const std::vector<double>& limits, const QStringList& keys,
                           const QString& criteria, bool bXLS, bool bChart, bool bTable) {
  // The time is written only when it is not midnight: 45000 becomes #2023-03-15# and 45000.5
  // becomes #2023-03-15 12:00:00#.
  const QDateTime when = DateTimeFromOleDate(ageFromDate);
  QString date = when.date().toString(QStringLiteral("yyyy-MM-dd"));
  if (when.time() != QTime(0, 0)) date += when.time().toString(QStringLiteral(" HH:mm:ss"));
  // The limits are padded to the form AgeLimits expects: 30, 60 and 90 become 0, 30, 60, 90, 0, 0,
  // 0. It skips the first 0 and stops at the next, so the macro runs with the same limits.
  QStringList numbers{QStringLiteral("0")};
  for (size_t i = 0; i < 6; ++i) numbers << ScriptNumber(i < limits.size() ? limits[i] : 0.0);
  return CheckedScriptCall(QStringLiteral("Age"), table,
                           {QLatin1Char('#') + date + QLatin1Char('#'), ScriptStringLiteral(dateColumn),
                            ScriptStringLiteral(amountColumn), QStringLiteral("Array(") + numbers.join(QLatin1Char(',')) + QLatin1Char(')'),
                            ScriptNameArray(keys), ScriptCriteriaLiteral(criteria), ScriptFlag(bXLS), ScriptFlag(bChart),
                            ScriptFlag(bTable)});
}

}  // namespace tl
