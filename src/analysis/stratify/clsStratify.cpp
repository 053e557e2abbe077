#include "analysis/stratify/clsStratify.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/ScriptText.h"
#include "shared/VbFormat.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tl {

namespace {

const QString kTotals = QStringLiteral("Totals");

// The fixed columns of the Strata table after its key columns; the totals column and its
// percent column go at positions 5 and 6.
const char* const kFixedNames[] = {"Stratum", "StratumGE", "StratumLT", "RecordCount", "PercentRecordCount",
                                   nullptr, nullptr, "SampleSize", "MinimumValue", "MaximumValue", "AverageValue",
                                   "SampleVariance", "SampleSTDDEV", "PopulationVariance", "PopulationSTDDEV"};

// Letter case of A to Z ignored, as the dialect's NOCASE collation sorts and compares.
bool SameTextNoCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (fold(a[i].unicode()) != fold(b[i].unicode())) return false;
  return true;
}

// Group keys as the database's ORDER BY sorts them: Nulls are one key of their own, texts compare
// without regard to letter case (the dialect's text columns sort that way), numbers and dates by value.
bool SameKey(const Variant& a, const Variant& b) {
  const bool nullA = a.IsNull() || a.IsEmpty();
  const bool nullB = b.IsNull() || b.IsEmpty();
  if (nullA || nullB) return nullA == nullB;
  if (a.IsString() || b.IsString()) return SameTextNoCase(a.ToString(), b.ToString());
  return a.OleValue() == b.OleValue();
}

bool IsPlainNumber(const Variant& v) {
  switch (v.Type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal:
    case VarType::Byte:
    case VarType::LongLong:
    case VarType::Date:
      return true;
    default:
      return false;
  }
}

double Share(double part, double whole) {
  if (whole == 0 || part == 0) return 0;
  return std::min(1.0, part / whole);
}

QString Percent(double share) { return PersonNumber(share * 100, 2) + QLatin1Char('%'); }

// A name that none of taken holds (letter case ignored): name, else name1, name2 ...
QString FreeName(const QString& name, const QStringList& taken) {
  if (!taken.contains(name, Qt::CaseInsensitive)) return name;
  for (int i = 1;; ++i) {
    const QString candidate = name + QString::number(i);
    if (!taken.contains(candidate, Qt::CaseInsensitive)) return candidate;
  }
}

}  // namespace

QString StrataLimitText(const Variant& v) { return v.ToString(); }

QStringList StrataGridHeadings(const QString& totalsColumn) {
  const QString share = GetMessageText(794, QStringLiteral("% of Total"));
  return {GetMessageText(792, QStringLiteral("Strata #")),
          QStringLiteral(">="),
          QStringLiteral("<"),
          GetMessageText(793, QStringLiteral("Count")),
          share,
          totalsColumn,
          share,
          GetMessageText(795, QStringLiteral("Sample Size")),
          GetMessageText(773, QStringLiteral("Min Value")),
          GetMessageText(774, QStringLiteral("Max Value")),
          GetMessageText(775, QStringLiteral("Avg Value")),
          GetMessageText(782, QStringLiteral("Sample Var")),
          GetMessageText(796, QStringLiteral("Sample Std Dev")),
          GetMessageText(784, QStringLiteral("Pop Var")),
          GetMessageText(797, QStringLiteral("Pop Std Dev"))};
}

QString StrataLimitPersonText(const Variant& v) {
  return v.IsNumber() ? PersonNumber(v.ToDouble(), -1, false) : StrataLimitText(v);
}

// ---- clsStratifyBand --------------------------------------------------------------------------

bool clsStratifyBand::GenerateSampleRecordNos(const std::function<float()>& draw) {
  vSampleRecs.assign(1, 0);
  if (vSampleSize < 0 || vSampleSize > vCount) return false;
  if (vSampleSize == 0) return true;
  vSampleRecs.reserve(static_cast<size_t>(vSampleSize) + 1);
  std::unordered_set<long long> taken;
  taken.reserve(static_cast<size_t>(vSampleSize) * 2);
  // The script language's generator has 2^24 states: past that many draws in a row without a new
  // ordinal it will never find one (a count above 2^24 leaves some ordinals out of reach).
  constexpr long long kHopeless = 1LL << 25;
  for (long long j = 1; j <= vSampleSize; ++j) {
    long long r = 0;
    long long misses = 0;
    do {
      r = static_cast<long long>(std::floor(1.0 + static_cast<double>(draw()) * static_cast<double>(vCount)));
      if (++misses > kHopeless) {
        vSampleRecs.assign(1, 0);
        return false;
      }
    } while (taken.count(r) != 0);
    taken.insert(r);
    vSampleRecs.push_back(r);
  }
  return true;
}

// ---- clsStratify ------------------------------------------------------------------------------

clsStratify::clsStratify() { bands_.resize(kMaxBands + 1); }
clsStratify::~clsStratify() {
  if (output_) AbandonOutput();
}

clsStratifyBand& clsStratify::Bands(int i) {
  static clsStratifyBand blank;
  if (i < 0 || i > kMaxBands || !bands_[static_cast<size_t>(i)]) {
    blank = clsStratifyBand();
    return blank;
  }
  return *bands_[static_cast<size_t>(i)];
}

const clsStratifyBand& clsStratify::Bands(int i) const { return const_cast<clsStratify*>(this)->Bands(i); }

void clsStratify::SetBands(int i, std::unique_ptr<clsStratifyBand> band) {
  if (i >= 0 && i <= kMaxBands) bands_[static_cast<size_t>(i)] = std::move(band);
}

const Variant& clsStratify::StratifiedCells(int field, int row) const {
  static const Variant empty;
  if (row < 1 || field < 1 || field > 6 || static_cast<size_t>(row) >= cells_.size()) return empty;
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(field)];
}

bool clsStratify::Init(int n, const std::vector<Variant>& BandsLo, const std::vector<Variant>& BandsHi, int colNo,
                       const QString& colType, int totColNo, clsADOTable& tbl, bool bByGroup) {
  if (n < 0 || n > kMaxUserBands || BandsLo.size() < static_cast<size_t>(n) + 1 ||
      BandsHi.size() < static_cast<size_t>(n) + 1)
    return false;
  Table1 = &tbl;
  BandLowArray.assign(BandsLo.begin(), BandsLo.begin() + n + 1);
  BandHighArray.assign(BandsHi.begin(), BandsHi.begin() + n + 1);
  bGroup = bByGroup;
  nBands = n;
  const std::optional<ado::FieldInfo> column = tbl.Columns(Variant(colNo));
  ColumnName = column ? column->name : QString();
  ColumnType = colType;
  Column = colNo;
  TotalsColumn = totColNo;
  const std::optional<ado::FieldInfo> totals = tbl.Columns(Variant(totColNo));
  TotalsColumnName = totals ? totals->name : QString();
  for (auto& b : bands_) b.reset();
  for (int i = 0; i <= n + 2; ++i) bands_[static_cast<size_t>(i)] = std::make_unique<clsStratifyBand>();
  for (int i = 1; i <= n; ++i) {
    bands_[static_cast<size_t>(i)]->vLow = BandLowArray[static_cast<size_t>(i)];
    bands_[static_cast<size_t>(i)]->vHigh = BandHighArray[static_cast<size_t>(i)];
  }
  // Number and date limits are kept as numbers too, so a number or date value finds its band
  // without going through the general comparison; ascending upper limits allow a binary search.
  numericLimits_ = n > 0;
  lowNum_.assign(static_cast<size_t>(n) + 1, 0);
  highNum_.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 1; i <= n && numericLimits_; ++i) {
    const Variant& lo = BandLowArray[static_cast<size_t>(i)];
    const Variant& hi = BandHighArray[static_cast<size_t>(i)];
    if (!IsPlainNumber(lo) || !IsPlainNumber(hi)) numericLimits_ = false;
    lowNum_[static_cast<size_t>(i)] = lo.OleValue();
    highNum_[static_cast<size_t>(i)] = hi.OleValue();
  }
  sortedHighs_ = true;
  for (int i = 2; i <= n && sortedHighs_; ++i) {
    const std::optional<int> c =
        Compare(BandHighArray[static_cast<size_t>(i - 1)], BandHighArray[static_cast<size_t>(i)]);
    if (!c || *c > 0) sortedHighs_ = false;
  }
  cells_.clear();
  RowsRead = 0;
  return true;
}

int clsStratify::FindStratum(const Variant& v) const {
  const int n = nBands;
  if (n == 0) return 1;
  if (numericLimits_ && IsPlainNumber(v)) return FindNumberStratum(v.OleValue());
  // A value that cannot be compared with the limits (a Null among them) never tests below one.
  auto below = [&v](const Variant& limit) {
    const std::optional<int> c = Compare(v, limit);
    return c && *c < 0;
  };
  if (below(BandLowArray[1])) return 0;
  if (sortedHighs_) {
    int lo = 1, hi = n + 1;  // the first band whose upper limit lies above v, n + 1 for none
    const std::optional<int> probe = Compare(v, BandHighArray[static_cast<size_t>(n)]);
    if (!probe) return n + 1;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (below(BandHighArray[static_cast<size_t>(mid)])) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }
  for (int i = 1; i <= n; ++i)
    if (below(BandHighArray[static_cast<size_t>(i)])) return i;
  return n + 1;
}

int clsStratify::FindNumberStratum(double x) const {
  const int n = nBands;
  if (n == 0) return 1;
  if (x < lowNum_[1]) return 0;
  if (sortedHighs_) {
    // The first upper limit above x (n + 1 when none is), found without branches the data
    // decides: a pass asks this of every row, in no order the predictor could learn.
    if (std::isnan(x)) return n + 1;
    const double* first = highNum_.data() + 1;
    size_t len = static_cast<size_t>(n);
    while (len > 1) {
      const size_t half = len / 2;
      first = first[half - 1] <= x ? first + half : first;
      len -= half;
    }
    return static_cast<int>(first - highNum_.data()) + (*first <= x ? 1 : 0);
  }
  for (int i = 1; i <= n; ++i)
    if (x < highNum_[static_cast<size_t>(i)]) return i;
  return n + 1;
}

template <class OnSlot>
void clsStratify::InstallRowPick(std::optional<ado::ScopedRowPick>& pick, int adoType, OnSlot& onSlot) {
  auto byValue = [this, &onSlot](const Variant& x) { return onSlot(FindStratum(x)); };
  if (numericLimits_)
    pick.emplace(*Table1->oConn, adoType, [this, &onSlot](double x) { return onSlot(FindNumberStratum(x)); }, byValue);
  else
    pick.emplace(*Table1->oConn, adoType, std::function<bool(const Variant&)>(byValue));
}

bool clsStratify::KeptSlotsAddressRows(QString& address) {
  address.clear();
  if (!slotsKept_ || static_cast<long long>(slotOfRow_.size()) != RowsRead || RowsRead == 0) return false;
  long long drawn = 0;
  for (int s = 0; s <= nBands + 1; ++s) drawn += std::max(0LL, Bands(s).vSampleSize);
  // The addresses are listed in the statement, which SQLite takes up to a million bytes long:
  // 10,000 addresses of up to 20 characters stay well inside it. (A larger sample reads the table.)
  if (drawn > 10000) return false;
  const std::shared_ptr<ado::Connection>& conn = Table1->oConn;
  const QString rowAddress = ado::SqliteRowAddress(ado::SqliteHandle(*conn), Table1->TableName);
  if (rowAddress.isEmpty()) return false;
  // Without an index the table is read in the order of its row addresses; with one, the plan
  // might read it in the index's order.
  std::vector<ado::CatalogIndex> indexes;
  if (!conn->Indexes(Table1->TableName, indexes).ok() || !indexes.empty()) return false;
  const std::optional<std::pair<long long, long long>> range =
      ado::SqliteRowAddressRange(ado::SqliteHandle(*conn), Table1->TableName);
  // Distinct addresses from first to last, as many as the rows read: they run without a gap.
  // (Unsigned: the difference of two addresses may pass a signed 64-bit number.)
  if (!range || range->first > range->second ||
      static_cast<unsigned long long>(range->second) - static_cast<unsigned long long>(range->first) !=
          static_cast<unsigned long long>(RowsRead - 1))
    return false;
  firstRowId_ = range->first;
  address = rowAddress;
  return true;
}

void clsStratify::ResetSlots() {
  for (int s = 0; s <= nBands + 2; ++s) {
    clsStratifyBand& b = *bands_[static_cast<size_t>(s)];
    b.vCount = 0;
    b.vTotal = 0;
    b.Stats.Clear();
  }
}

// Counts and statistics of one row: the slot's and the totals slot's. Null and unusable
// amounts are counted but stay out of the sums (clsStats leaves them out).
namespace {
inline void AddRow(clsStratifyBand& slot, clsStratifyBand& all, const Variant& amount) {
  ++slot.vCount;
  slot.Stats.Add(amount, QStringLiteral("N"), slot.Stats.nValues == 0);
  ++all.vCount;
  all.Stats.Add(amount, QStringLiteral("N"), all.Stats.nValues == 0);
}
}  // namespace

void clsStratify::BuildCells(double absTotal, long long rows) {
  const int n = nBands;
  for (int s = 0; s <= n + 2; ++s) {
    clsStratifyBand& b = *bands_[static_cast<size_t>(s)];
    b.Stats.Finished(b.vCount);
    b.vTotal = b.Stats.tNet;
  }
  cells_.assign(static_cast<size_t>(n) + 5, {});
  auto& head = cells_[1];
  head[1] = Variant(QStringLiteral("StratumLower"));
  head[2] = Variant(QStringLiteral("StratumUpper"));
  head[3] = Variant(QStringLiteral("StratumCount"));
  head[4] = Variant(QStringLiteral("StratumCountPercent"));
  head[5] = Variant(QStringLiteral("StratumTotal.") + ColumnName);
  head[6] = Variant(QStringLiteral("StratumPercent"));
  auto totalShare = [&](const clsStratifyBand& b) {
    return b.vCount == 0 ? 0.0 : Share(b.Stats.tAbs, absTotal);
  };
  for (int s = 0; s <= n + 1; ++s) {
    const clsStratifyBand& b = *bands_[static_cast<size_t>(s)];
    auto& row = cells_[static_cast<size_t>(s) + 2];
    row[1] = s == 0 ? Variant(QString()) : s == n + 1 ? bands_[static_cast<size_t>(n)]->vHigh : b.vLow;
    row[2] = s == 0 ? bands_[1]->vLow : s == n + 1 ? Variant(QString()) : b.vHigh;
    row[3] = Variant(b.vCount);
    row[4] = Variant(rows > 0 ? Share(static_cast<double>(b.vCount), static_cast<double>(rows)) : 0.0);
    row[5] = Variant(b.vTotal);
    row[6] = Variant(totalShare(b));
  }
  const clsStratifyBand& all = *bands_[static_cast<size_t>(n) + 2];
  auto& last = cells_[static_cast<size_t>(n) + 4];
  last[1] = Variant(QString());
  last[2] = Variant(kTotals);
  last[3] = Variant(rows);
  last[4] = Variant(rows > 0 ? 1.0 : 0.0);
  last[5] = Variant(all.vTotal);
  last[6] = Variant(totalShare(all));
}

bool clsStratify::Stratify(bool) { return Pass(true); }

bool clsStratify::CountRows() { return Pass(false); }

bool clsStratify::Pass(bool withAmounts) {
  if (!Table1 || nBands < 1) return false;
  QString sql = QStringLiteral("Select ") + SqlName(ColumnName);
  if (withAmounts) sql += QStringLiteral(", ") + SqlName(TotalsColumnName);
  sql += QStringLiteral(" from ") + SqlName(Table1->TableName);
  std::shared_ptr<ado::Recordset> rs = svOpenRs(Table1->oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(rs, true)) return false;
  // The row count serves the progress bar only: the shares divide by the rows actually read, so
  // a cancelled pass or a back-end without a count still gives shares that add up.
  long long count = -1;
  ResetSlots();
  const int n = nBands;
  clsStratifyBand& all = *bands_[static_cast<size_t>(n) + 2];
  long long rows = 0;
  Variant v, a;
  ado::AdoError failure;
  auto showRows = [&] {
    std::optional<int> pc;
    if (count > 0) pc = static_cast<int>(std::min<long long>(100, 100 * rows / count));
    SetStatus(std::nullopt, FormatLocal(Variant(rows), QStringLiteral("#,###")) + GetMessageText(621, QStringLiteral(" rows processed")),
              Variant(), pc);
  };
  // Counting on a working database: the values never leave the engine, a test inside one
  // statement over the column counts them (and lets no row through).
  // Its progress is a share of the span of the table's row addresses, read at the two ends of
  // the table: counting the rows first (SQLite walks every page for it) would cost a third of
  // the pass. (With gaps in the addresses the share stays short of 100 until the pass ends.)
  // The slot of each row is kept as well, in read order (a byte a row, up to kMaxKeptSlots
  // rows): a sample can then find its drawn rows without reading the table again.
  slotOfRow_.clear();
  slotOfRow_.shrink_to_fit();
  slotsKept_ = !withAmounts;
  std::optional<ado::ScopedRowPick> pick;
  auto countSlot = [&](int slot) {
    ++bands_[static_cast<size_t>(slot)]->vCount;
    ++all.vCount;
    if (slotsKept_) {
      if (slotOfRow_.size() < kMaxKeptSlots) {
        slotOfRow_.push_back(static_cast<uint8_t>(slot));
      } else {
        slotsKept_ = false;
        slotOfRow_.clear();
        slotOfRow_.shrink_to_fit();
      }
    }
    if (++rows % 1000 == 0 && !bCancel) {
      showRows();
      // The statement itself stops at the status window's next poll.
      if (StatusCancelled()) bCancel = true;
    }
    return false;
  };
  if (!withAmounts) InstallRowPick(pick, rs->Field(0).type, countSlot);
  if (!pick || !pick->Installed()) {
    count = rs->CheapRecordCount();
  } else if (const std::optional<std::pair<long long, long long>> range =
                 ado::SqliteRowAddressRange(ado::SqliteHandle(*Table1->oConn), Table1->TableName)) {
    const unsigned long long span =
        static_cast<unsigned long long>(range->second) - static_cast<unsigned long long>(range->first) + 1;
    if (range->first <= range->second && span > 0 && span < (1ULL << 53)) count = static_cast<long long>(span);
  }
  if (pick && pick->Installed()) {
    svCloseRS(rs);
    // (On a table without an index, which alone lets a sample use the kept slots, this reads the
    // rows in the order of their addresses, as the sample's own statement would.)
    rs = svOpenRs(Table1->oConn,
                  QStringLiteral("Select ") + SqlName(ColumnName) + QStringLiteral(" From ") + SqlName(Table1->TableName) +
                      QStringLiteral(" Where tl_row_pick(") + SqlName(ColumnName) + QStringLiteral(", 1)"),
                  QStringLiteral("ForwardReadOnly"));
    if (!rs) {
      if (bCancel || StatusCancelled()) bCancel = true;
      else failure = ado::AdoError::Make(LastErrorNumber ? static_cast<int>(LastErrorNumber) : ado::err::kUnspecified, LastErrorText);
    }
  } else {
    pick.reset();
    slotsKept_ = false;
    while (!rs->IsEOF()) {
      if (ado::AdoError e = rs->GetValue(0, v); !e.ok()) {
        failure = e;
        break;
      }
      if (!withAmounts) {
        ++bands_[static_cast<size_t>(FindStratum(v))]->vCount;
        ++all.vCount;
      } else if (ado::AdoError e = rs->GetValue(1, a); !e.ok()) {
        failure = e;
        break;
      } else {
        AddRow(*bands_[static_cast<size_t>(FindStratum(v))], all, a);
      }
      if (ado::AdoError e = rs->MoveNext(); !e.ok()) {
        failure = e;
        break;
      }
      ++rows;
      if (rows % 1000 == 0) {
        showRows();
        if (StatusCancelled()) {
          bCancel = true;
          break;
        }
      }
    }
  }
  pick.reset();
  if (bCancel || !failure.ok() || static_cast<long long>(slotOfRow_.size()) != rows) {
    slotsKept_ = false;
    slotOfRow_.clear();
    slotOfRow_.shrink_to_fit();
  }
  SetStatus(std::nullopt, FormatLocal(Variant(rows), QStringLiteral("#,###")) + GetMessageText(621, QStringLiteral(" rows processed")),
            Variant(), 100);
  if (rs) svCloseRS(rs);
  // A statement the status window's Cancel stopped is a cancel, which the command reports.
  if (failure.number == ado::err::kCancelled) {
    bCancel = true;
    return false;
  }
  if (!failure.ok()) {
    HideStatus(QString(), false);
    ShowMessage(QStringLiteral("Stratify: ") + failure.description + QStringLiteral(" (") + QString::number(failure.number) +
                    QLatin1Char(')'),
                vbCritical);
    return false;
  }
  RowsRead = rows;
  BuildCells(all.Stats.tAbs, rows);
  // The exception and totals slots show the range of amounts they saw.
  for (int s : {0, n + 1, n + 2}) {
    clsStratifyBand& b = *bands_[static_cast<size_t>(s)];
    b.vLow = b.Stats.min;
    b.vHigh = b.Stats.max;
  }
  return true;
}

bool clsStratify::StratifyKey(ado::Recordset& oRs, std::vector<Variant>& LastKey, std::vector<Variant>& CurrKey,
                              ado::AdoError* failure) {
  const int k = Table1 ? Table1->nKeys : 0;
  const int n = nBands;
  auto fail = [&](const ado::AdoError& e) {
    if (failure) *failure = e;
    return oRs.IsEOF();
  };
  if (LastKey.size() < static_cast<size_t>(k) + 1) LastKey.resize(static_cast<size_t>(k) + 1);
  if (CurrKey.size() < static_cast<size_t>(k) + 1) CurrKey.resize(static_cast<size_t>(k) + 1);
  auto loadKeys = [&]() -> ado::AdoError {
    for (int i = 1; i <= k; ++i)
      if (ado::AdoError e = oRs.GetValue(i - 1, CurrKey[static_cast<size_t>(i)]); !e.ok()) return e;
    return {};
  };
  if (ado::AdoError e = loadKeys(); !e.ok()) return fail(e);
  for (int i = 1; i <= k; ++i) LastKey[static_cast<size_t>(i)] = CurrKey[static_cast<size_t>(i)];
  ResetSlots();
  clsStratifyBand& all = *bands_[static_cast<size_t>(n) + 2];
  long long rows = 0;
  Variant v, a;
  while (!oRs.IsEOF()) {
    bool same = true;
    for (int i = 1; same && i <= k; ++i) same = SameKey(CurrKey[static_cast<size_t>(i)], LastKey[static_cast<size_t>(i)]);
    if (!same) break;
    ++rows;
    if (ado::AdoError e = oRs.GetValue(k, v); !e.ok()) return fail(e);
    if (ado::AdoError e = oRs.GetValue(k + 1, a); !e.ok()) return fail(e);
    AddRow(*bands_[static_cast<size_t>(FindStratum(v))], all, a);
    if (ado::AdoError e = oRs.MoveNext(); !e.ok()) return fail(e);
    if (!oRs.IsEOF()) {
      std::swap(LastKey, CurrKey);
      if (ado::AdoError e = loadKeys(); !e.ok()) return fail(e);
    }
    // The cancel is polled with the progress of the whole run, every 1000 rows.
    if (++RowsRead % 1000 == 0 && StatusCancelled()) {
      bCancel = true;
      break;
    }
  }
  BuildCells(all.Stats.tAbs, rows);
  return oRs.IsEOF();
}

// ---- The Strata table and the result grid -----------------------------------------------------

bool clsStratify::CreateStrataTable(const QString& NewTableName) {
  const std::shared_ptr<ado::Connection>& conn = Table1->oConn;
  clsNewADOTable builder;
  builder.Init(conn);
  QStringList taken;
  keyFields_ = 0;
  if (bGroup) {
    for (int i = 1; i <= Table1->nKeys; ++i) {
      std::optional<ado::FieldInfo> column = Table1->Columns(Table1->KeyNames[static_cast<size_t>(i)]);
      if (!column) continue;
      column->attributes |= ado::adColNullable;
      column->autoIncrement = false;
      // A key column named like a fixed column gets a name of its own.
      QStringList fixed;
      for (const char* f : kFixedNames)
        if (f) fixed << QString::fromLatin1(f);
      column->name = FreeName(column->name, taken + fixed);
      taken << column->name;
      builder.AddColumn(*column);
      ++keyFields_;
    }
  }
  // Limit texts are stored whole: the label columns are as wide as the longest one needs.
  long labelWidth = 32;
  for (int i = 1; i <= nBands; ++i)
    for (const Variant& v : {BandLowArray[static_cast<size_t>(i)], BandHighArray[static_cast<size_t>(i)]})
      labelWidth = std::max<long>(labelWidth, StrataLimitText(v).size() + 3);
  QStringList fixed;
  for (const char* f : kFixedNames)
    if (f) fixed << QString::fromLatin1(f);
  const QString total = FreeName(TotalsColumnName, taken + fixed);
  const QString percent = FreeName(QStringLiteral("Percent") + TotalsColumnName, taken + fixed + QStringList{total});
  builder.AddColumn(QStringLiteral("Stratum"), adInteger, std::nullopt, std::nullopt, std::nullopt, true);
  builder.AddColumn(QStringLiteral("StratumGE"), adVarWChar, labelWidth, std::nullopt, std::nullopt, true);
  builder.AddColumn(QStringLiteral("StratumLT"), adVarWChar, labelWidth, std::nullopt, std::nullopt, true);
  builder.AddColumn(QStringLiteral("RecordCount"), adInteger, std::nullopt, std::nullopt, std::nullopt, true);
  builder.AddColumn(QStringLiteral("PercentRecordCount"), adNumeric, std::nullopt, 6, 2, true);
  builder.AddColumn(total, adNumeric, std::nullopt, 18, 2, true);
  builder.AddColumn(percent, adNumeric, std::nullopt, 6, 2, true);
  builder.AddColumn(QStringLiteral("SampleSize"), adInteger, std::nullopt, std::nullopt, std::nullopt, true);
  for (size_t i = 8; i < std::size(kFixedNames); ++i)
    builder.AddColumn(QString::fromLatin1(kFixedNames[i]), adNumeric, std::nullopt, 18, 2, true);
  build_ = std::make_unique<ResultTableBuild>(conn, NewTableName);
  const QString work = build_->WorkName();
  group_.reset();
  if (ado::SqliteHandle(*conn)) {
    group_ = std::make_unique<WriteTransaction>(conn);
    if (!group_->Began()) group_.reset();
  }
  const bool created = builder.CreateTable(work);
  if (created) output_ = svOpenRs(conn, QStringLiteral("Select * from ") + SqlName(work), QStringLiteral("BatchUpdate"));
  writeError_ = ado::AdoError{};
  pending_ = 0;
  if (output_) return true;
  const QString text = LastErrorText;
  const long number = LastErrorNumber;
  HideStatus(QString(), false);
  ShowMessage(text + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')'), vbCritical);
  // A table made but not opened is no result: its work table goes with group_ or build_.
  group_.reset();
  build_.reset();
  LastErrorText = text;
  LastErrorNumber = number;
  return false;
}

namespace {

// A failure of routine while `what` was written, as the last error and in a critical box: a full
// disk in words (the run undid itself), anything else as routine: description (number).
void ShowWriteFailure(const QString& routine, const QString& what, const ado::AdoError& e) {
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  HideStatus(QString(), false);
  if (IsDiskFull(e)) {
    LastErrorText = DiskFullText(what);
    ShowMessage(LastErrorText, vbCritical);
    return;
  }
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  ShowMessage(LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')'), vbCritical);
}

QString StrataTableWords() { return GetMessageText(-1, QStringLiteral("the strata table")); }

}  // namespace

bool clsStratify::CompleteOutput(const QString& caller) {
  svCloseRS(output_);
  const bool committed = !group_ || group_->Commit();
  group_.reset();
  if (committed && build_ && (PutInPlace ? PutInPlace(*build_, build_->FinalName()) : build_->Complete())) {
    build_.reset();
    return true;
  }
  const ado::AdoError e = ado::AdoError::Make(LastErrorNumber, LastErrorText);
  build_.reset();
  ShowWriteFailure(caller, StrataTableWords(), e);
  return false;
}

void clsStratify::SetStrataCell(int Row, int Col, const QString& Value, bool bBold) {
  if (bCancel || !grid_) return;
  while (Row >= grid_->Rows()) {
    if (!grid_->AddItem(QString())) {
      bCancel = true;
      ShowMessage(GetMessageText(798, QStringLiteral("Error: There are too many different groups to process.")));
      return;
    }
  }
  grid_->SetTextMatrix(Row, Col, Value);
  if (bBold) grid_->SetCellFontBold(Row, Col, true);
}

void clsStratify::WriteStrataHeadings(int Row) {
  if (!grid_) return;
  const QStringList headings = StrataGridHeadings(TotalsColumnName);
  for (int c = 0; c < kGridColumns; ++c) SetStrataCell(Row, c, headings[c], true);
}

void clsStratify::ClearStrataRow(int Row) {
  if (!grid_ || Row >= grid_->Rows()) return;
  for (int c = 0; c < kGridColumns; ++c) {
    grid_->SetCellBackColor(Row, c, 0xFFFFFF);
    grid_->SetTextMatrix(Row, c, QString());
  }
}

void clsStratify::NoteFailure(const ado::AdoError& e) {
  if (!e.ok() && writeError_.ok()) writeError_ = e;
}

void clsStratify::WriteReportRow(int gridRow, int stratum, const QString& label, int cellRow,
                                 const clsStratifyBand& band, const std::vector<Variant>& keys, bool bandRow) {
  const double count = StratifiedCells(3, cellRow).ToDouble();
  const double countShare = StratifiedCells(4, cellRow).ToDouble();
  const double total = StratifiedCells(5, cellRow).ToDouble();
  const double totalShare = StratifiedCells(6, cellRow).ToDouble();
  const clsStats& s = band.Stats;
  const double stats[7] = {s.min.ToDouble(), s.max.ToDouble(), s.Avg, s.VarS, s.StdS, s.VarP, s.StdP};
  if (grid_ && !bCancel) {
    // The grid is read by a person, and its limits typed over: the session's form.
    SetStrataCell(gridRow, 0, bandRow ? PersonNumber(stratum, 0) : label, false);
    if (bandRow) {
      SetStrataCell(gridRow, 1, StrataLimitPersonText(band.vLow), false);
      SetStrataCell(gridRow, 2, StrataLimitPersonText(band.vHigh), false);
    }
    SetStrataCell(gridRow, 3, PersonNumber(count, 0), false);
    SetStrataCell(gridRow, 4, Percent(countShare), false);
    SetStrataCell(gridRow, 5, PersonNumber(total, 2), false);
    SetStrataCell(gridRow, 6, Percent(totalShare), false);
    for (int i = 0; i < 7; ++i) SetStrataCell(gridRow, 8 + i, PersonNumber(stats[i], 2), false);
  }
  if (!output_ || !writeError_.ok()) return;
  NoteFailure(output_->AddNew());
  int f = 0;
  auto set = [&](const Variant& v) {
    if (writeError_.ok()) NoteFailure(output_->SetValue(f, v));
    ++f;
  };
  for (int i = 0; i < keyFields_; ++i) set(keys[static_cast<size_t>(i) + 1]);
  set(Variant(static_cast<int32_t>(stratum)));
  set(Variant(bandRow ? QStringLiteral(">= ") + StrataLimitText(band.vLow) : label));
  set(Variant(bandRow ? QStringLiteral("<") + StrataLimitText(band.vHigh) : label));
  set(Variant(static_cast<long long>(count)));
  set(Variant(RoundHalfEven(countShare * 100, 2)));
  set(Variant(RoundHalfEven(total, 2)));
  set(Variant(RoundHalfEven(totalShare * 100, 2)));
  ++f;  // SampleSize stays empty
  for (double x : stats) set(Variant(RoundHalfEven(x, 2)));
  if (writeError_.ok()) NoteFailure(output_->Update());
  if (++pending_ >= 1000) SendPending();
}

void clsStratify::SendPending() {
  if (!output_ || pending_ == 0) return;
  NoteFailure(output_->UpdateBatch());
  pending_ = 0;
}

void clsStratify::AbandonOutput() {
  if (output_) {
    (void)output_->CancelUpdate();
    svCloseRS(output_);
  }
  pending_ = 0;
  // The rows sent so far are in the work table only: it goes, and newName was never made.
  group_.reset();
  build_.reset();
}

bool clsStratify::StratifyEX(StrataGrid* Grd) {
  grid_ = Grd;
  bCancel = false;
  if (!Table1 || !Stratify(true)) return false;
  // A cancelled pass makes no table: its figures would not describe the table.
  if (bCancel) return false;
  newName = svUniqueTableName(Table1->oConn, QString(), Table1->TableName + QStringLiteral("Strata"));
  if (!CreateStrataTable(newName)) return false;
  const int n = nBands;
  WriteStrataHeadings(0);
  const std::vector<Variant> noKeys{Variant()};
  for (int i = 1; i <= n; ++i) WriteReportRow(i, i, QString(), i + 2, Bands(i), noKeys, true);
  WriteReportRow(n + 1, n + 1, QStringLiteral("< exceptions"), 2, Bands(0), noKeys, false);
  WriteReportRow(n + 2, n + 2, QStringLiteral("> exceptions"), n + 3, Bands(n + 1), noKeys, false);
  WriteReportRow(n + 3, n + 3, kTotals, n + 4, Bands(n + 2), noKeys, false);
  SendPending();
  if (!writeError_.ok() || bCancel) {
    const ado::AdoError e = writeError_;
    AbandonOutput();
    if (!e.ok()) ShowWriteFailure(QStringLiteral("StratifyEX"), StrataTableWords(), e);
    return false;
  }
  return CompleteOutput(QStringLiteral("StratifyEX"));
}

bool clsStratify::StratifyKeyEX(StrataGrid* Grd) {
  grid_ = Grd;
  bCancel = false;
  if (!Table1 || nBands < 1) return false;
  const int k = Table1->nKeys;
  const QString sql = QStringLiteral("Select ") + Table1->KeyFieldList(false, false) + QLatin1Char(',') +
                      SqlName(ColumnName) + QLatin1Char(',') + SqlName(TotalsColumnName) + QStringLiteral(" from ") +
                      SqlName(Table1->TableName) + QStringLiteral(" Order By ") + Table1->KeyFieldList(false, true);
  for (int i = 1; i <= k; ++i) (void)Table1->SetKeyColumnNo(i, Variant(i - 1));
  std::shared_ptr<ado::Recordset> rs = svOpenRs(Table1->oConn, sql, QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(rs, true)) return false;
  newName = svUniqueTableName(Table1->oConn, QString(), Table1->TableName + QStringLiteral("Strata"));
  if (!CreateStrataTable(newName)) {
    svCloseRS(rs);
    return false;
  }
  const int n = nBands;
  std::vector<Variant> lastKey(static_cast<size_t>(k) + 1), currKey(static_cast<size_t>(k) + 1);
  nUniqueKeys = 0;
  GroupKeys.clear();
  RowsRead = 0;
  int b = 0;
  ado::AdoError failure;
  while (!rs->IsEOF()) {
    SetStatus(std::nullopt, QStringLiteral("Analyzing Group # ") + QString::number(nUniqueKeys + 1));
    const bool atEnd = StratifyKey(*rs, lastKey, currKey, &failure);
    if (!failure.ok()) break;
    ++nUniqueKeys;
    GroupKeys.push_back(lastKey);
    WriteStrataHeadings(b);
    for (int i = 1; i <= k && i <= 3; ++i)
      SetStrataCell(b, i - 1,
                    Table1->KeyNames[static_cast<size_t>(i)].ToString() + QLatin1Char('=') +
                        StrataLimitText(lastKey[static_cast<size_t>(i)]),
                    false);
    if (bCancel) break;
    for (int j = 1; j <= n; ++j) WriteReportRow(b + j, j, QString(), j + 2, Bands(j), lastKey, true);
    WriteReportRow(b + n + 1, n + 1, QStringLiteral("< Exceptions"), 2, Bands(0), lastKey, false);
    WriteReportRow(b + n + 2, n + 2, QStringLiteral("> Exceptions"), n + 3, Bands(n + 1), lastKey, false);
    WriteReportRow(b + n + 3, n + 3, kTotals, n + 4, Bands(n + 2), lastKey, false);
    if (bCancel || !writeError_.ok() || atEnd) break;
    ClearStrataRow(b + n + 4);
    b += n + 5;
  }
  svCloseRS(rs);
  SendPending();
  if (!failure.ok() || !writeError_.ok() || bCancel) {
    const ado::AdoError e = failure.ok() ? writeError_ : failure;
    AbandonOutput();
    if (!e.ok()) ShowWriteFailure(QStringLiteral("StratifyKeyEX"), StrataTableWords(), e);
    return false;
  }
  return CompleteOutput(QStringLiteral("StratifyKeyEX"));
}

// ---- The stratified sample ----------------------------------------------------------------------

QString clsStratify::Sample(const std::function<float()>& draw) {
  if (!Table1 || nBands < 1) return QString();
  const int n = nBands;
  std::vector<int> order;
  for (int i = 1; i <= n; ++i) order.push_back(i);
  order.push_back(0);
  order.push_back(n + 1);
  // The ordinals of each slot, sorted: the rows of a slot come with rising ordinals, so one
  // position per slot finds the drawn ones without a search.
  std::vector<std::vector<long long>> wanted(static_cast<size_t>(n) + 2);
  std::vector<size_t> next(static_cast<size_t>(n) + 2, 0);
  for (int s : order) {
    clsStratifyBand& b = Bands(s);
    b.vSampleRecs.assign(1, 0);
    if (b.vSampleSize <= 0) continue;
    if (!b.GenerateSampleRecordNos(draw)) {
      HideStatus(QString(), false);
      ShowMessage(QStringLiteral("The sample of stratum %1 cannot be drawn: %2 rows asked of %3.")
                      .arg(s)
                      .arg(b.vSampleSize)
                      .arg(b.vCount),
                  vbCritical);
      return QString();
    }
    auto& w = wanted[static_cast<size_t>(s)];
    w.assign(b.vSampleRecs.begin() + 1, b.vSampleRecs.end());
    std::sort(w.begin(), w.end());
  }
  for (int s = 0; s <= n + 1; ++s) Bands(s).vSampleCount = 0;

  const std::shared_ptr<ado::Connection>& conn = Table1->oConn;
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn, QStringLiteral("Select * from ") + SqlName(Table1->TableName), QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(rs, true)) return QString();
  const QString name = svUniqueTableName(conn, QString(), Table1->TableName + QStringLiteral("Sample"));
  // Made and filled under a work name, renamed once whole: a run cut short (a failure, a kill)
  // leaves no part of a sample under the sample's name.
  ResultTableBuild build(conn, name);
  const QString work = build.WorkName();
  clsNewADOTable builder;
  builder.Init(conn);
  builder.AddColumnsFromTable(*Table1);
  const bool created = builder.CreateTable(work);
  std::shared_ptr<ado::Recordset> out;
  if (created) out = svOpenRs(conn, QStringLiteral("Select * from ") + SqlName(work), QStringLiteral("BatchUpdate"));
  if (!out) {
    const QString text = LastErrorText;
    const long number = LastErrorNumber;
    svCloseRS(rs);
    HideStatus(QString(), false);
    ShowMessage(text + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')'), vbCritical);
    return QString();
  }
  const int fields = std::min(rs->FieldCount(), out->FieldCount());
  // The progress total: the rows the counting pass read (counting the table again would cost
  // SQLite a walk over every page).
  long long count = RowsRead;
  ado::AdoError failure;
  auto note = [&failure](const ado::AdoError& e) {
    if (!e.ok() && failure.ok()) failure = e;
  };
  bool cancelled = false;
  long long rows = 0, pending = 0;
  Variant v;
  auto showRows = [&] {
    std::optional<int> pc;
    if (count > 0) pc = static_cast<int>(std::min<long long>(100, 100 * rows / count));
    SetStatus(std::nullopt, FormatLocal(Variant(rows), QStringLiteral("#,###")) + GetMessageText(621, QStringLiteral(" rows processed")),
              Variant(), pc);
  };
  // Whether the next row of slot s is one of the drawn ones: the rows of each slot are numbered
  // in the order they are read.
  auto drawnInSlot = [&](int slot) {
    const size_t s = static_cast<size_t>(slot);
    const long long ordinal = ++Bands(slot).vSampleCount;
    auto& w = wanted[s];
    if (next[s] < w.size() && w[next[s]] == ordinal) {
      ++next[s];
      return true;
    }
    return false;
  };
  long long drawnRows = 0;
  for (const auto& w : wanted) drawnRows += static_cast<long long>(w.size());
  // On a working database the rows never leave the database: one statement copies the drawn
  // rows into the sample table. When the counting pass kept each row's slot and the table's row
  // addresses run without a gap in read order, the drawn rows are found in memory and fetched by
  // address; otherwise a test inside the statement numbers the rows of each slot as the table is
  // read and lets the drawn ones through.
  std::optional<ado::ScopedRowPick> pick;
  auto pickSlot = [&](int slot) {
    if (++rows % 1000 == 0 && !cancelled) {
      showRows();
      // The statement itself stops at the status window's next poll.
      if (StatusCancelled()) cancelled = true;
    }
    return drawnInSlot(slot);
  };
  InstallRowPick(pick, rs->Field(Column).type, pickSlot);
  QString address;
  const bool byAddress = pick && pick->Installed() && KeptSlotsAddressRows(address);
  QStringList drawnRowIds;
  if (byAddress) {
    pick.reset();
    for (size_t i = 0; i < slotOfRow_.size(); ++i)
      if (drawnInSlot(slotOfRow_[i])) drawnRowIds << QString::number(firstRowId_ + static_cast<long long>(i));
  }
  // The kept slots serve one sample: a second one reads the table.
  slotsKept_ = false;
  slotOfRow_.clear();
  slotOfRow_.shrink_to_fit();
  LastSampleRoute = byAddress ? SampleRoute::ByAddress
                    : pick && pick->Installed() ? SampleRoute::InStatement
                                                : SampleRoute::RowByRow;
  if (byAddress || (pick && pick->Installed())) {
    QStringList into, from;
    for (int f = 0; f < fields; ++f) {
      into << SqlName(out->Field(f).name);
      from << SqlName(rs->Field(f).name);
    }
    svCloseRS(rs);
    svCloseRS(out);
    const QString where = byAddress ? SqlName(address) + QStringLiteral(" In (") + drawnRowIds.join(QLatin1Char(',')) +
                                          QStringLiteral(") Order By ") + SqlName(address)
                                    : QStringLiteral("tl_row_pick(") + SqlName(ColumnName) + QStringLiteral(", 1)");
    long long added = 0;
    ado::AdoError e;
    if (!byAddress || !drawnRowIds.isEmpty())
      e = conn->Execute(QStringLiteral("Insert Into ") + SqlName(work) + QStringLiteral(" (") +
                            into.join(QStringLiteral(", ")) + QStringLiteral(") Select ") + from.join(QStringLiteral(", ")) +
                            QStringLiteral(" From ") + SqlName(Table1->TableName) + QStringLiteral(" Where ") + where,
                        &added);
    if (!e.ok()) {
      if (cancelled || StatusCancelled()) cancelled = true;
      else failure = e;
    } else if (!cancelled && added != drawnRows) {
      // The counts were taken from another state of the table: the ordinals no longer match it.
      failure = ado::AdoError::Make(ado::err::kUnspecified,
                                    QStringLiteral("%1 rows were drawn but %2 were found; the table changed while it was "
                                                   "sampled.")
                                        .arg(drawnRows)
                                        .arg(added));
    }
  } else {
    pick.reset();
    if (count <= 0) count = rs->CheapRecordCount();
    auto copyRow = [&] {
      note(out->AddNew());
      for (int f = 0; f < fields && failure.ok(); ++f) {
        note(rs->GetValue(f, v));
        if (failure.ok()) note(out->SetValue(f, v));
      }
      if (failure.ok()) note(out->Update());
      if (++pending >= 1000) {
        note(out->UpdateBatch());
        pending = 0;
      }
    };
    while (!rs->IsEOF() && failure.ok()) {
      note(rs->GetValue(Column, v));
      if (!failure.ok()) break;
      if (drawnInSlot(FindStratum(v))) copyRow();
      note(rs->MoveNext());
      if (++rows % 1000 == 0) {
        showRows();
        if (StatusCancelled()) {
          cancelled = true;
          break;
        }
      }
    }
  }
  if (out && failure.ok() && !cancelled) note(out->UpdateBatch());
  if (rs) svCloseRS(rs);
  if (out && (!failure.ok() || cancelled)) (void)out->CancelUpdate();
  if (out) svCloseRS(out);
  if (failure.ok() && !cancelled && !(PutInPlace ? PutInPlace(build, name) : build.Complete()))
    failure = ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kUnspecified, LastErrorText);
  if (!failure.ok() || cancelled) {
    // The work table goes with build.
    if (!failure.ok()) {
      // The failure (a full disk ...) stays the last error as the box says it: a macro reads it.
      ShowWriteFailure(QStringLiteral("Sample"), GetMessageText(-1, QStringLiteral("the sample table")), failure);
    }
    return QString();
  }
  return name;
}

// ---- Macro lines --------------------------------------------------------------------------------

namespace {

QString Flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// A number as the script language reads it whatever the user's locale: a point, no grouping.
QString NumberLiteral(double x) {
  QString text = QString::number(x, 'g', 15);
  if (text.contains(QLatin1Char('e'))) text = text.toUpper();
  return text;
}

// The band list: Array(0,lo,hi,...) for numbers, Array("","lo","hi",...) for dates (ISO
// texts) and texts.
QString BandList(const QString& columnType, const std::vector<Variant>& lows, const std::vector<Variant>& highs) {
  const bool number = columnType == QLatin1String("N");
  QStringList items{number ? QStringLiteral("0") : QStringLiteral("\"\"")};
  auto item = [&](const Variant& v) {
    if (number) return NumberLiteral(v.ToDouble());
    if (columnType == QLatin1String("D")) {
      const std::optional<double> d = v.TryOleDate();
      return ScriptStringLiteral(d ? FormatGeneralDate(*d) : v.ToString());
    }
    return ScriptStringLiteral(v.ToString());
  };
  for (size_t i = 1; i < lows.size() && i < highs.size(); ++i) items << item(lows[i]) << item(highs[i]);
  return QStringLiteral("Array(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace

QStringList StratifyMacroLines(const QString& table, const QString& column, const QString& totals,
                               const QString& columnType, const QStringList& keys, const std::vector<Variant>& lows,
                               const std::vector<Variant>& highs, bool bXLS, bool bChart, bool bTable) {
  return CheckedScriptCall(QStringLiteral("Stratify"), table,
                           {ScriptStringLiteral(column), ScriptStringLiteral(totals), ScriptNameArray(keys),
                            BandList(columnType, lows, highs), Flag(bXLS), Flag(bChart), Flag(bTable)});
}

QStringList StratifiedSampleMacroLines(const QString& table, const QString& column, const QString& totals,
                                       const QString& columnType, const std::vector<Variant>& lows,
                                       const std::vector<Variant>& highs, const std::vector<long long>& sizes,
                                       const QString& seed, bool bXLS, bool bTable) {
  QStringList items{QStringLiteral("0")};
  for (long long s : sizes) items << QString::number(s);
  QString seedText = seed.trimmed();
  // The seed as typed; a number typed with a decimal comma is written with a point, and a text
  // that is no number at all as a quoted text, so the line always reads back.
  if (const std::optional<double> x = ParseVbNumber(QString(seedText).replace(QLatin1Char(','), QLatin1Char('.'))))
    seedText = NumberLiteral(*x);
  else
    seedText = ScriptStringLiteral(seedText);
  return CheckedScriptCall(QStringLiteral("StratifiedSample"), table,
                           {ScriptStringLiteral(column), ScriptStringLiteral(totals), BandList(columnType, lows, highs),
                            QStringLiteral("Array(") + items.join(QLatin1Char(',')) + QLatin1Char(')'), seedText,
                            Flag(bXLS), Flag(bTable)});
}

void RecordStratifyMacro(const clsStratify& engine, const clsADOTable& table, bool bXLS, bool bChart, bool bTable,
                         const ScriptLinesSink& record) {
  if (!record) return;
  QStringList keys;
  // Keys the table object still holds from a group choice do not group a run made without.
  for (int i = 1; engine.bGroup && i <= table.nKeys; ++i)
    keys << table.KeyNames[static_cast<size_t>(i)].ToString() +
                (table.KeyOrders[static_cast<size_t>(i)].ToLong() == 1 ? QStringLiteral(" DESC") : QString());
  record(StratifyMacroLines(table.TableName, engine.ColumnName, engine.TotalsColumnName, engine.ColumnType, keys,
                            engine.BandLowArray, engine.BandHighArray, bXLS, bChart, bTable));
}

void RecordStratifiedSampleMacro(const clsStratify& engine, const clsADOTable& table, const QString& seed, bool bXLS,
                                 bool bTable, const ScriptLinesSink& record) {
  if (!record) return;
  std::vector<long long> sizes;
  for (int i = 1; i <= engine.nBands; ++i) sizes.push_back(engine.Bands(i).vSampleSize);
  sizes.push_back(engine.Bands(0).vSampleSize);
  sizes.push_back(engine.Bands(engine.nBands + 1).vSampleSize);
  record(StratifiedSampleMacroLines(table.TableName, engine.ColumnName, engine.TotalsColumnName, engine.ColumnType,
                                    engine.BandLowArray, engine.BandHighArray, sizes, seed, bXLS, bTable));
}

}  // namespace tl
