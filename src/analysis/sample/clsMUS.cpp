#include "analysis/sample/clsMUS.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/sample/SampleDraws.h"
#include "analysis/sample/SampleOutput.h"
#include "data/access/BracketName.h"
#include "data/access/DataAccess.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTableWriter.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <optional>
#include <limits>

namespace tl {

namespace {

double Round2(double v) { return RoundHalfEven(v, 2); }

// Reliability factors by errors (rows 0..20) and risk (1, 5, 10, 15, 20 %): upper confidence
// limits of a Poisson mean at two decimals. Six errors at 15 % is 9.70 (the limit is 9.7031),
// between 8.50 and 10.90; a lower figure there would understate the allowance.
constexpr double kReliability[21][5] = {
    {4.61, 3.00, 2.31, 1.90, 1.61},       {6.64, 4.75, 3.89, 3.38, 3.00},       {8.41, 6.30, 5.33, 4.72, 4.28},
    {10.05, 7.76, 6.69, 6.02, 5.52},      {11.61, 9.16, 8.00, 7.27, 6.73},      {13.11, 10.52, 9.28, 8.50, 7.91},
    {14.57, 11.85, 10.54, 9.70, 9.08},    {16.00, 13.15, 11.78, 10.90, 10.24},  {17.41, 14.44, 13.00, 12.08, 11.38},
    {18.79, 15.71, 14.21, 13.25, 12.52},  {20.15, 16.97, 15.41, 14.42, 13.66},  {21.49, 18.21, 16.60, 15.57, 14.78},
    {22.83, 19.45, 17.79, 16.72, 15.90},  {24.14, 20.67, 18.96, 17.86, 17.02},  {25.45, 21.89, 20.13, 19.00, 18.13},
    {26.75, 23.10, 21.30, 20.13, 19.24},  {28.03, 24.31, 22.46, 21.26, 20.34},  {29.31, 25.50, 23.61, 22.39, 21.44},
    {30.59, 26.70, 24.76, 23.51, 22.54},  {31.85, 27.88, 25.91, 24.63, 23.64},  {33.11, 29.07, 27.05, 25.74, 24.73}};
constexpr int kRiskLevels[5] = {1, 5, 10, 15, 20};
constexpr double kExpansion[5] = {1.9, 1.6, 1.5, 1.4, 1.3};

Variant Money(double v) { return Variant(Round2(v)); }

// A figure for a column of two decimals: every back-end stores it with two, not only those whose
// decimal columns round it themselves (2.03 - 1 is 1.0299999999999998 in binary).
Variant Cents(const Variant& v) {
  if (!v.IsNumber()) return v;
  const double d = v.ToDouble();
  return std::isfinite(d) ? Variant(Round2(d)) : v;
}
ado::SqlNumber Cents(const ado::SqlNumber& n) {
  return n.kind == ado::SqlNumber::Kind::Real ? ado::SqlNumber::Real(Round2(n.real)) : n;
}

QString NativeName(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Whether the evaluation may run its statements natively on the table's working database: both
// columns hold binary numbers (Double, Single or whole numbers), for which SQLite's arithmetic
// and comparisons are the dialect's own. Currency and decimals stay with the dialect, which
// computes them exactly.
sqlite3* NativeEvaluationDb(const clsADOTable& table, const QString& bv, const QString& av) {
  sqlite3* db = table.oConn ? ado::SqliteHandle(*table.oConn) : nullptr;
  if (!db) return nullptr;
  for (const QString& c : {bv, av}) {
    const Variant t = table.ADOColumnType(Variant(c));
    if (t.IsEmpty()) return nullptr;
    switch (static_cast<int>(t.ToLongLong())) {
      case adDouble: case adSingle: case adInteger: case adSmallInt: case adTinyInt: case adBigInt:
      case adUnsignedTinyInt: case adUnsignedSmallInt: case adUnsignedInt:
        break;
      default:
        return nullptr;
    }
  }
  return db;
}

// What the evaluation computes for one overstated item, Null as NaN: its rank (the next rank
// for an item above the interval), its rounded taint and projection, the interval, the factor
// columns of its rank and its allowance (Null above the interval).
struct EvaluatedItem {
  int k = 0;
  double taint = 0, projected = 0, interval = 0, factor = 0, increment = 0, allowance = 0;
};

// The overstated rows of an evaluation in their order (book value, audited value, difference):
// from the dialect's recordset, or read whole from one native statement of the working database,
// counting the ranked items and the book values of 0 on the way (the ranked count must be known
// before the table is made). The native statement reads the two figures of the overstated rows
// in the table's order and nothing else: the difference, the projection that ranks the items
// and the counts are computed here exactly as SQLite computes them (whole numbers subtract as
// whole numbers, comparisons of a whole number with a double are exact), and a stable sort,
// largest projection first and Nulls last, gives the rows the order an ORDER BY gives them, ties
// in the table's order as SQLite's sorter keeps them: the statement's expressions and its sort
// took about as long again as reading the table. The rows are written as plain numbers.
class OverstatedRows {
 public:
  enum class Native { Loaded, Failed, NotNumbers };
  ~OverstatedRows() { Close(); }
  void Use(std::shared_ptr<ado::Recordset> rs) { rs_ = std::move(rs); }
  // Runs the native statement (columns: book value, audited value) to its end. Failed: the
  // statement failed (nothing shown); NotNumbers: a figure is text or bytes, which only the
  // dialect compares and computes as the query does.
  Native LoadNative(sqlite3* db, const QByteArray& sql, double si, long long& ranked, long long& zero) {
    using N = ado::SqlNumber;
    sqlite3_stmt* st = nullptr;
    ranked = zero = 0;
    bool ok = sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    bool numbers = true;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      const N bv = Column(st, 0), av = Column(st, 1);
      numbers = bv.kind != N::Kind::Null && av.kind != N::Kind::Null;
      if (!numbers) break;
      if (bv.ToDouble() == 0) {
        ++zero;  // no taint to project
        continue;
      }
      const N diff = Difference(bv, av);
      const bool above = Exact(bv) > static_cast<long double>(si);
      if (!above) ++ranked;
      // CASE WHEN b > si THEN b - a ELSE (b - a) * 1e0 / b * si END
      N key = diff;
      if (!above) {
        const double projection = diff.ToDouble() * 1e0 / bv.ToDouble() * si;
        key = diff.IsNull() || std::isnan(projection) ? N{} : N::Real(projection);
      }
      rows_.push_back({bv, av, diff, key});
    }
    sqlite3_finalize(st);
    if (!ok || (numbers && rc != SQLITE_DONE)) return Native::Failed;
    if (!numbers) {
      rows_.clear();
      return Native::NotNumbers;
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& x, const Row& y) {
      if (x.key.IsNull()) return false;
      return y.key.IsNull() || Exact(x.key) > Exact(y.key);
    });
    next_ = 0;
    loaded_ = true;
    return Native::Loaded;
  }
  bool Loaded() const { return loaded_; }
  bool AtEnd() const { return rs_ ? rs_->IsEOF() : next_ >= rows_.size(); }
  // The current item's book value and difference.
  ado::AdoError Figures(double& book, double& difference) {
    if (rs_) {
      ado::AdoError e;
      if ((e = rs_->GetValue(0, bv_)) || (e = rs_->GetValue(1, av_)) || (e = rs_->GetValue(2, diff_))) return e;
      book = bv_.ToDouble();
      difference = diff_.ToDouble();
      return e;
    }
    book = rows_[next_].bv.ToDouble();
    difference = rows_[next_].diff.ToDouble();
    return ado::AdoError::None();
  }
  // Writes the current item's row: its three figures as read, then what was computed for it.
  ado::AdoError Write(sample::BatchWriter& writer, const EvaluatedItem& item) {
    if (rs_) {
      auto number = [](double v) { return std::isnan(v) ? Variant::Null() : Variant(v); };
      out_.assign({Variant(item.k), Cents(bv_), Cents(av_), Cents(diff_), number(item.taint), number(item.projected), number(item.interval),
                   number(item.factor), number(item.increment), number(item.allowance)});
      return writer.Add(out_);
    }
    const Row& r = rows_[next_];
    using N = ado::SqlNumber;
    const N cells[10] = {N::Whole(item.k),       Cents(r.bv),
                         Cents(r.av),            Cents(r.diff),
                         N::Real(item.taint),    N::Real(item.projected),
                         N::Real(item.interval), N::Real(item.factor),
                         N::Real(item.increment), N::Real(item.allowance)};
    return writer.AddNumbers(cells, 10);
  }
  ado::AdoError Next() {
    if (rs_) return rs_->MoveNext();
    ++next_;
    return ado::AdoError::None();
  }
  void Close() {
    if (rs_) svCloseRS(rs_);
    rs_.reset();
    rows_.clear();
    rows_.shrink_to_fit();
  }

 private:
  struct Row {
    ado::SqlNumber bv, av, diff, key;
  };
  // A figure as stored; Null for text and bytes.
  static ado::SqlNumber Column(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER: return ado::SqlNumber::Whole(static_cast<long long>(sqlite3_column_int64(st, i)));
      case SQLITE_FLOAT: return ado::SqlNumber::Real(sqlite3_column_double(st, i));
      default: return {};
    }
  }
  // A number's exact value (long double holds every 64-bit whole number and every double).
  static long double Exact(const ado::SqlNumber& n) {
    return n.kind == ado::SqlNumber::Kind::Integer ? static_cast<long double>(n.integer) : static_cast<long double>(n.real);
  }
  // b - a as SQLite subtracts: whole numbers as a whole number unless it overflows, anything
  // else in double precision (Null when that is not a number).
  static ado::SqlNumber Difference(const ado::SqlNumber& b, const ado::SqlNumber& a) {
    long long whole = 0;
    if (b.kind == ado::SqlNumber::Kind::Integer && a.kind == ado::SqlNumber::Kind::Integer &&
        !__builtin_sub_overflow(b.integer, a.integer, &whole))
      return ado::SqlNumber::Whole(whole);
    const double d = b.ToDouble() - a.ToDouble();
    return std::isnan(d) ? ado::SqlNumber{} : ado::SqlNumber::Real(d);
  }
  std::shared_ptr<ado::Recordset> rs_;
  Variant bv_, av_, diff_;  // the recordset's current item
  std::vector<Variant> out_;
  std::vector<Row> rows_;
  size_t next_ = 0;
  bool loaded_ = false;
};

}  // namespace

void ShowIntervalRefusal() {
  ShowMessage(QStringLiteral("The sampling interval must be at least 1."), vbCritical);
}

void clsMUSHit::Hit(double r, double dTargetValue, double dAccumulatedValue, double dDataValue, double dCellLow,
                    double dCellHigh) {
  TargetValue = dTargetValue;
  AccumulatedValue = dAccumulatedValue;
  RowValue = dDataValue;
  AuditedValue = dDataValue;
  Excess = dAccumulatedValue - dTargetValue;
  HitPoint = RowValue - Excess;
  CellLow = dCellLow;
  CellHigh = dCellHigh;
  Row = r;
}

clsMUS::clsMUS() {
  for (int i = 1; i <= 5; ++i) {
    RiskLevels[static_cast<size_t>(i)] = kRiskLevels[i - 1];
    ExpansionFactors[static_cast<size_t>(i)] = kExpansion[i - 1];
    for (int k = 0; k <= 20; ++k) ReliabilityFactors[static_cast<size_t>(k)][static_cast<size_t>(i)] = kReliability[k][i - 1];
  }
}

int clsMUS::RiskIndex(double Risk) const {
  const double r = RoundHalfEven(Risk, 0);
  if (!(r >= -32768.0 && r <= 32767.0)) return 1;
  for (int i = 1; i <= 5; ++i)
    if (RiskLevels[static_cast<size_t>(i)] == static_cast<int>(r)) return i;
  return 1;
}

Variant clsMUS::BasicPrecision() const { return CurrentBasicPrecision; }

double clsMUS::ExpansionFactor(double Risk) const { return ExpansionFactors[static_cast<size_t>(RiskIndex(Risk))]; }

double clsMUS::ReliabilityFactor(double nMisstatements, double Risk) const {
  const double k = RoundHalfEven(nMisstatements, 0);
  if (!(k >= 0 && k <= kMaxRanked)) return std::numeric_limits<double>::quiet_NaN();
  return ReliabilityFactors[static_cast<size_t>(k)][static_cast<size_t>(RiskIndex(Risk))];
}

void clsMUS::SetEvaluationParameters(double Risk, double si) {
  CurrentRisk = Risk;
  CurrentSI = si;
  CurrentExpansionFactor = ExpansionFactor(CurrentRisk);
  CurrentRF0 = ReliabilityFactor(0, CurrentRisk);
  CurrentBasicPrecision = Variant(CurrentRF0 * CurrentSI);
}

double clsMUS::CalculateSamplingInterval(double Risk, double Materiality, double Expected) {
  CurrentRisk = Risk;
  CurrentExpansionFactor = ExpansionFactor(CurrentRisk);
  CurrentRF0 = ReliabilityFactor(0, CurrentRisk);
  const double q = (Materiality - CurrentExpansionFactor * Expected) / CurrentRF0;
  CurrentSI = RoundHalfEven(q, 0);
  CurrentBasicPrecision = Variant(CurrentRF0 * CurrentSI);
  return CurrentSI;
}

double clsMUS::CalculateSampleSize(double Risk, double TDR, double EER) {
  CurrentRisk = Risk;
  CurrentExpansionFactor = ExpansionFactor(CurrentRisk);
  CurrentRF0 = ReliabilityFactor(0, CurrentRisk);
  return (TDR - CurrentExpansionFactor * EER) / CurrentRF0;
}

// ---- Selection ---------------------------------------------------------------------------------

bool clsMUS::SampleTable(clsADOTable& Table1, const QString& fld, const QString& newName, double si, double Sd,
                         bool bFixed, const QString& Where) {
  SampleSize = 0;
  NullAmounts = 0;
  NegativeAmounts = 0;
  Cancelled = false;
  // An interval below one unit never moves the point past a selected row.
  if (!(si >= 1.0)) {
    ShowIntervalRefusal();
    return false;
  }
  CurrentSI = si;
  CurrentSeed = Sd;
  SampleDraws draws(Sd);
  FirstTarget = draws.NextWhole(si);

  QString from = QStringLiteral("From ") + SqlName(Table1.TableName);
  if (!Where.isEmpty()) from += QStringLiteral(" Where ") + Where;
  std::shared_ptr<ado::Recordset> source =
      svOpenRs(Table1.oConn, QStringLiteral("Select * ") + from, QStringLiteral("ForwardReadOnly"));
  if (!source) {
    sample::ShowLastDataError();
    return false;
  }
  int amount = -1;
  for (int i = 0; i < source->FieldCount(); ++i)
    if (source->Field(i).name == fld) {
      amount = i;
      break;
    }
  if (amount < 0) {
    ShowMessage(GetMessageText(1056, QStringLiteral("Unable to locate the field called ")) + fld);
    svCloseRS(source);
    return false;
  }
  if (Table1.ColumnType(Variant(fld)) != QLatin1String("N")) {
    ShowMessage(fld + QStringLiteral(" is not a number column: a monetary-unit sample needs amounts."), vbCritical);
    svCloseRS(source);
    return false;
  }

  // On a working database the table and its rows are one transaction: a failure (a full disk)
  // or a kill leaves no part of it, and no clean-up that could fail as well is needed.
  std::optional<WriteTransaction> group;
  if (ado::SqliteHandle(*oConn)) {
    group.emplace(oConn);
    if (!group->Began()) group.reset();
  }
  clsNewADOTable builder;
  builder.Init(oConn);
  for (const char* name : {"musBookValue", "musAuditedValue", "musTargetValue", "musAccumulatedValue", "musHitPoint",
                           "musExcessValue"})
    builder.AddColumn(QString::fromLatin1(name), adNumeric, std::nullopt, 18, 2, true);
  builder.AddColumn(QStringLiteral("musOriginalRow"), adInteger, std::nullopt, std::nullopt, std::nullopt, true);
  builder.AddColumn(QStringLiteral("musCellLowerBoundValue"), adNumeric, std::nullopt, 18, 2, true);
  builder.AddColumn(QStringLiteral("musCellUpperBoundValue"), adNumeric, std::nullopt, 18, 2, true);
  sample::AddSourceColumns(builder, Table1);
  if (!builder.CreateTable(newName)) {
    ShowMessage(GetMessageText(1057, QStringLiteral("Can't create table ")) + newName, vbCritical);
    svCloseRS(source);
    return false;
  }
  std::shared_ptr<ado::Recordset> output =
      svOpenRs(oConn, QStringLiteral("Select * from ") + SqlName(newName), QStringLiteral("BatchUpdate"));
  if (!output) {
    sample::ShowLastDataError();
    svCloseRS(source);
    (void)svDropTable(oConn, newName, true);
    return false;
  }
  const int columns = source->FieldCount();
  // The count only feeds the status text and its percentage.
  const long long count =
      sample::ProgressCount(Table1, source, Where.isEmpty() ? QString() : QStringLiteral(" Where ") + Where, from);

  ShowStatus(GetMessageText(682, QStringLiteral("Sampling rows from ")) + Table1.TableName);
  sample::BatchWriter writer(output, oConn, newName);
  std::vector<Variant> out(static_cast<size_t>(9 + columns));
  ado::AdoError failure;
  double row = 1, total = 0, point = FirstTarget, cellStart = 1, value = 0;
  long long shownRow = 0;  // the row the status last showed
  Variant v;
  clsMUSHit hit;
  auto add = [&](const Variant& a) {
    // An empty amount adds nothing (and is counted): left as it comes it would empty the
    // running total and no later row could be selected.
    if (a.IsNull() || a.IsEmpty()) {
      ++NullAmounts;
      value = 0;
    } else {
      value = a.ToDouble();
      if (value < 0) ++NegativeAmounts;
    }
    total += value;
  };
  auto showRow = [&]() {
    std::optional<int> percent;
    if (count > 0) percent = std::min(100, static_cast<int>(RoundHalfEven(row / static_cast<double>(count) * 100.0, 0)));
    SetStatus(std::nullopt, ProcessingRowText(static_cast<double>(static_cast<long long>(row)), count),
              Variant(), percent);
    shownRow = static_cast<long long>(row);
    if (StatusCancelled()) Cancelled = true;
  };
  // The hits of the current row, which brought the running total to the point: each writes
  // the row with its figures, and the point moves on (a row many intervals wide is hit again).
  auto hits = [&]() {
    bool loaded = false;
    while (total >= point) {
      hit.Hit(row, point, total, value, cellStart, cellStart + si - 1);
      if (!loaded) {
        for (int f = 0; f < columns && failure.ok(); ++f) failure = source->GetValue(f, out[static_cast<size_t>(9 + f)]);
        if (!failure.ok()) return;
        loaded = true;
      }
      out[0] = Money(hit.RowValue);
      out[1] = Money(hit.AuditedValue);
      out[2] = Money(hit.TargetValue);
      out[3] = Money(hit.AccumulatedValue);
      out[4] = Money(hit.HitPoint);
      out[5] = Money(hit.Excess);
      out[6] = Variant(static_cast<long long>(hit.Row));
      out[7] = Money(hit.CellLow);
      out[8] = Money(hit.CellHigh);
      if ((failure = writer.Add(out))) return;
      cellStart += si;
      point = bFixed ? point + si : cellStart - 1 + draws.NextWhole(si);
      SampleSize += 1;
      // A row many intervals wide stays put for many passes: Cancel is polled by hits as well.
      if (static_cast<long long>(SampleSize) % 1000 == 0) {
        SetStatus(std::nullopt, ProcessingRowText(static_cast<double>(static_cast<long long>(row)), count));
        if (StatusCancelled()) {
          Cancelled = true;
          return;
        }
      }
    }
  };

  // On a working database the rows without a hit never leave the engine: the running total is
  // kept by a row test inside the statement, which hands over only the rows that reach the
  // point, right after adding them. Elsewhere every row is read and added here.
  long long picked = 0;  // rows the test has added
  std::optional<ado::ScopedRowPick> pick;
  pick.emplace(*oConn, source->Field(amount).type, [&](std::optional<double> a) {
    ++picked;
    if (a) {
      value = *a;
      if (value < 0) ++NegativeAmounts;
    } else {
      ++NullAmounts;
      value = 0;
    }
    total += value;
    return total >= point;
  });
  if (pick->Installed()) {
    svCloseRS(source);
    const QString keep = Where.isEmpty() ? QStringLiteral("1") : QStringLiteral("IIf((") + Where + QStringLiteral("), 1, 0)");
    source = svOpenRs(Table1.oConn,
                      QStringLiteral("Select * From ") + SqlName(Table1.TableName) + QStringLiteral(" Where tl_row_pick(") +
                          svBracketName(fld) + QStringLiteral(", ") + keep + QStringLiteral(")"),
                      QStringLiteral("ForwardReadOnly"));
    if (!source) {
      failure = ado::AdoError::Make(LastErrorNumber ? static_cast<int>(LastErrorNumber) : ado::err::kUnspecified, LastErrorText);
    }
    while (source && failure.ok() && !source->IsEOF()) {
      row = static_cast<double>(picked);
      if (picked - shownRow >= 1000) showRow();
      if (Cancelled) break;
      hits();
      if (!failure.ok() || Cancelled) break;
      if ((failure = source->MoveNext())) break;
    }
    // The status window's Cancel stops the statement between two hits.
    if (!failure.ok() && StatusCancelled()) {
      failure = ado::AdoError();
      Cancelled = true;
    }
  } else {
    pick.reset();
    while (!source->IsEOF()) {
      if (static_cast<long long>(row) % 1000 == 0) {
        showRow();
        if (Cancelled) break;
      }
      if ((failure = source->GetValue(amount, v))) break;
      add(v);
      hits();
      if (!failure.ok() || Cancelled) break;
      if ((failure = source->MoveNext())) break;
      row += 1;
    }
  }
  pick.reset();
  if (source) svCloseRS(source);
  if (failure.ok() && !Cancelled) failure = writer.Finish();
  // Rolled back before the table goes: on a full disk the drop needs the space back.
  else writer.Abandon();
  if (failure.ok() && !Cancelled && group && !group->Commit())
    failure = ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
  HideStatus(QString(), false);
  if (!failure.ok() || Cancelled) {
    writer.Abandon();
    group.reset();  // the table and its rows go with the transaction
    if (!failure.ok()) {
      sample::ShowDataFailure(QStringLiteral("SampleTable"), failure, GetMessageText(-1, QStringLiteral("the sample table")));
    } else {
      // Stopped by Cancel between two rows: said as every command says it, and left as the last error.
      LastErrorNumber = ado::err::kCancelled;
      LastErrorText = QStringLiteral("SampleTable: ") + GetMessageText(544, QStringLiteral("Operation Cancelled"));
      ShowLastErrorMessage();
    }
    // Half a sample is no sample: the partial table goes; the failure stays the last error.
    const LastErrorKept kept;
    (void)svDropTable(oConn, newName, true);
    return false;
  }
  return true;
}

// ---- Evaluation --------------------------------------------------------------------------------

bool clsMUS::EvaluateSample(clsADOTable& Table1, const QString& bvColumnName, const QString& avColumnName, double si,
                            double Risk, const QString& newName) {
  ZeroBookValues = 0;
  TotalProjectedMisstatement = 0;
  TotalIncrementalAllowanceForProjectedMisstatement = 0;
  AllowanceForSamplingRisk = 0;
  UpperLimitOnMisstatement = 0;
  if (!(si >= 1.0)) {
    ShowIntervalRefusal();
    return false;
  }
  SetEvaluationParameters(Risk, si);
  const QString B = SqlName(bvColumnName), A = SqlName(avColumnName), S = SqlDoubleLiteral(si);
  const QString T = SqlName(Table1.TableName);
  // Overstated items only; a book value of 0 has no taint and is counted apart. The division
  // is made in floating point (1E0) so that a server dividing decimals ranks by the full value.
  const QString overstated = QStringLiteral(" Where ") + B + QStringLiteral(" > ") + A;
  const QString taint = QStringLiteral("(") + B + QStringLiteral(" - ") + A + QStringLiteral(") * 1E0 / ") + B;
  const QString projected = Table1.oDBI ? Table1.oDBI->tlIIF(B + QStringLiteral(" > ") + S, B + QStringLiteral(" - ") + A,
                                                             taint + QStringLiteral(" * ") + S)
                                        : QString();
  const QString sql = QStringLiteral("Select ") + B + QStringLiteral(", ") + A + QStringLiteral(", ") + B +
                      QStringLiteral(" - ") + A + QStringLiteral(" As Difference, ") + taint +
                      QStringLiteral(" As Taint, ") + projected + QStringLiteral(" As Projected From ") + T + overstated +
                      QStringLiteral(" And ") + B + QStringLiteral(" <> 0 Order By 5 DESC");

  // The reliability table goes to 20 errors: more ranked items cannot be evaluated with it, and
  // are refused before anything is made. One pass counts them and the overstated items with a
  // book value of 0, which have no taint to project.
  auto iif = [&Table1](const QString& cond) {
    return Table1.oDBI ? Table1.oDBI->tlIIF(cond, QStringLiteral("1"), QStringLiteral("0"))
                       : QStringLiteral("IIF(") + cond + QStringLiteral(",1,0)");
  };
  const QString rankedCond = B + QStringLiteral(" > ") + A + QStringLiteral(" And ") + B + QStringLiteral(" <> 0 And ") + B +
                             QStringLiteral(" <= ") + S;
  const QString zeroCond = B + QStringLiteral(" = 0 And ") + A + QStringLiteral(" < 0");
  long long ranked = 0;
  OverstatedRows rows;
  sqlite3* db = NativeEvaluationDb(Table1, bvColumnName, avColumnName);
  if (db) {
    // The overstated items in SQLite's own words, in one pass that also counts: the dialect
    // would send each comparison and IIF through functions of its own, and a second statement
    // would read the table again. The book values of 0 come along to be counted and left out.
    const QString b = NativeName(bvColumnName), a = NativeName(avColumnName);
    const QByteArray nativeSql = (QStringLiteral("SELECT ") + b + QStringLiteral(", ") + a + QStringLiteral(" FROM ") +
                                  NativeName(Table1.TableName) + QStringLiteral(" WHERE ") + b + QStringLiteral(" > ") + a)
                                     .toUtf8();
    switch (rows.LoadNative(db, nativeSql, si, ranked, ZeroBookValues)) {
      case OverstatedRows::Native::Failed:
        ShowMessage(QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
      case OverstatedRows::Native::NotNumbers:
        db = nullptr;
        break;
      case OverstatedRows::Native::Loaded:
        break;
    }
  }
  if (!db) {
    LastErrorNumber = 0;
    std::shared_ptr<ado::Recordset> counts =
        svOpenRs(Table1.oConn,
                 QStringLiteral("Select Sum(") + iif(rankedCond) + QStringLiteral("), Sum(") + iif(zeroCond) +
                     QStringLiteral(") From ") + T,
                 QStringLiteral("ForwardReadOnly"));
    if (!counts) {
      ShowMessage(LastErrorText);
      return false;
    }
    ranked = counts->IsEOF() ? 0 : counts->Value(0).ToLongLong();
    ZeroBookValues = counts->IsEOF() ? 0 : counts->Value(1).ToLongLong();
    svCloseRS(counts);
  }
  if (ranked > kMaxRanked) {
    ShowMessage(QString::number(ranked) +
                    QStringLiteral(" misstatements of items at or below the sampling interval were found; the "
                                   "reliability factors cover at most 20. Nothing was evaluated."),
                vbCritical);
    return false;
  }

  if (!rows.Loaded()) {
    LastErrorNumber = 0;
    std::shared_ptr<ado::Recordset> rs = svOpenRs(Table1.oConn, sql, QStringLiteral("ForwardReadOnly"));
    if (!rs || LastErrorNumber != 0) {
      ShowMessage(LastErrorText);
      if (rs) svCloseRS(rs);
      return false;
    }
    rows.Use(std::move(rs));
  }

  // On a working database the table and its rows are one transaction: one commit, not one for
  // the table and more for the rows, and a run that fails leaves nothing behind.
  std::optional<WriteTransaction> group;
  if (ado::SqliteHandle(*oConn)) {
    group.emplace(oConn);
    if (!group->Began()) group.reset();
  }
  clsNewADOTable builder;
  builder.Init(oConn);
  builder.AddColumn(QStringLiteral("Misstatement"), adInteger, std::nullopt, std::nullopt, std::nullopt, true);
  for (const char* name : {"BookValue", "AuditedValue", "Difference", "Taint", "ProjectedMisstatement", "SamplingInterval",
                           "ReliabiltyFactor", "ReliabiltyFactorIncrement", "IncrementalAllowance"})
    builder.AddColumn(QString::fromLatin1(name), adNumeric, std::nullopt, 18, 2, true);
  if (!builder.CreateTable(newName)) {
    ShowMessage(GetMessageText(1057, QStringLiteral("Can't create table ")) + newName, vbCritical);
    rows.Close();
    return false;
  }
  // On a working database the rows go straight to the table made, typed as it was defined; a
  // recordset on it would be opened only to learn those types.
  std::vector<int> types;
  for (const ado::FieldInfo& c : builder.Definition().columns) types.push_back(c.type);
  std::optional<sample::BatchWriter> direct;
  if (ado::SqliteHandle(*oConn)) {
    direct.emplace(oConn, newName, types);
    if (!direct->Direct()) direct.reset();
  }
  std::shared_ptr<ado::Recordset> output;
  if (!direct) {
    output = svOpenRs(oConn, QStringLiteral("Select * from ") + SqlName(newName), QStringLiteral("BatchUpdate"));
    if (!output) {
      sample::ShowLastDataError();
      rows.Close();
      (void)svDropTable(oConn, newName, true);
      return false;
    }
  }
  sample::BatchWriter& writer = direct ? *direct : direct.emplace(output, oConn, newName);
  using N = ado::SqlNumber;
  const double F0 = ReliabilityFactor(0, Risk);
  const N first[10] = {N::Whole(0), {}, {}, {}, {}, {}, {}, N::Real(Round2(F0)), {}, {}};
  ado::AdoError failure = writer.AddNumbers(first, 10);
  int k = 1;
  double Fprev = F0, totalProjected = 0, totalAllowance = 0;
  // The factor columns change only with k (at most 20 times): they are looked up and rounded
  // once per k, not once per row.
  EvaluatedItem item;
  item.interval = Round2(si);
  int factorK = -1;
  double Fk = 0, increment = 0;
  double book = 0, difference = 0;
  while (failure.ok() && !rows.AtEnd()) {
    if ((failure = rows.Figures(book, difference))) break;
    const double t = difference / book;
    const bool rankedItem = !(book > si);
    if (rankedItem && k > kMaxRanked) {
      // The table changed under the count above.
      failure = ado::AdoError::Make(ado::err::kUnspecified, QStringLiteral("more than 20 ranked misstatements"));
      break;
    }
    if (factorK != k) {
      factorK = k;
      Fk = ReliabilityFactor(k, Risk);
      increment = Round2(Round2(Fk - Fprev) - 1);
      // After the 20th ranked item an item above the interval has no next factor to show (NaN:
      // Null).
      item.factor = Round2(Fk);
      item.increment = increment;
    }
    // Every column of the row is set below: none keeps the previous row's value.
    item.k = k;
    item.taint = Round2(t);
    if (!rankedItem) {
      item.projected = Round2(difference);
      item.allowance = std::numeric_limits<double>::quiet_NaN();
    } else {
      item.projected = Round2(si * t);
      item.allowance = Round2(increment * (si * t));
      totalAllowance += item.allowance;
      ++k;
      Fprev = Fk;
    }
    totalProjected += item.projected;
    if ((failure = rows.Write(writer, item))) break;
    failure = rows.Next();
  }
  rows.Close();
  if (failure.ok()) {
    const N totals[10] = {{}, {}, {}, {}, {}, N::Real(Round2(totalProjected)), {}, {}, {}, N::Real(Round2(totalAllowance))};
    failure = writer.AddNumbers(totals, 10);
  }
  if (failure.ok()) failure = writer.Finish();
  else writer.Abandon();
  if (failure.ok() && group && !group->Commit())
    failure = ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
  group.reset();  // rolls back what a failed run wrote
  if (!failure.ok()) {
    sample::ShowDataFailure(QStringLiteral("EvaluateSample"), failure);
    (void)svDropTable(oConn, newName, true);
    return false;
  }
  TotalProjectedMisstatement = totalProjected;
  TotalIncrementalAllowanceForProjectedMisstatement = totalAllowance;
  AllowanceForSamplingRisk = Round2(totalAllowance + CurrentBasicPrecision.ToDouble());
  UpperLimitOnMisstatement = TotalProjectedMisstatement + AllowanceForSamplingRisk;
  return true;
}

}  // namespace tl
