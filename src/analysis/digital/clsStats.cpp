#include "analysis/digital/clsStats.h"

#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <cmath>

namespace tl {

bool IsEmptyValue(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return true;
  const QString* s = v.StringPtr();
  return s && s->isEmpty();
}

void clsStats::Clear() {
  min = Variant(0);
  max = Variant(0);
  Avg = VarS = StdS = VarP = StdP = 0;
  nZeroItems = nPosItems = nNegItems = 0;
  tPosItems = tNegItems = tNet = tAbs = 0;
  n = nValues = nErrs = nEmpty = 0;
  t = SumSqDevs = SumOfX = SumOfXSquared = 0;
  mean_ = shift_ = minKey_ = maxKey_ = 0;
}

void clsStats::Add(const Variant& v, const QString& ty, bool bFirst) {
  if (ty == QLatin1String("N")) AddNumber(v, bFirst);
  else if (ty == QLatin1String("D")) AddDate(v, bFirst);
  else if (ty == QLatin1String("C")) AddText(v, bFirst);
}

void clsStats::AddNumber(const Variant& v, bool bFirst) {
  if (IsEmptyValue(v)) {
    ++nEmpty;
    return;
  }
  const std::optional<double> d = v.TryDouble();
  // A value whose square does not fit a double would poison every sum after it: it counts as
  // unusable like a text that is no number.
  if (!d || !std::isfinite(*d) || !std::isfinite(*d * *d)) {
    ++nErrs;
    return;
  }
  const double x = *d;
  if (bFirst || nValues == 0) {
    minKey_ = maxKey_ = x;
    min = max = Variant(x);
  } else if (x < minKey_) {
    minKey_ = x;
    min = Variant(x);
  } else if (x > maxKey_) {
    maxKey_ = x;
    max = Variant(x);
  }
  ++nValues;
  SumOfX += x;
  SumOfXSquared += x * x;
  tNet += x;
  tAbs += std::fabs(x);
  t += x;
  if (x == 0) {
    ++nZeroItems;
  } else if (x > 0) {
    ++nPosItems;
    tPosItems += x;
  } else {
    ++nNegItems;
    tNegItems += x;
  }
  // Welford's update on the distance from the first value taken: near that value the distance
  // is exact and small, so the running mean keeps the digits that 1e9 + 0.01 would lose.
  if (nValues == 1) shift_ = x;
  const double dx = x - shift_;
  const double delta = dx - mean_;
  mean_ += delta / static_cast<double>(nValues);
  SumSqDevs += delta * (dx - mean_);
}

void clsStats::AddDate(const Variant& v, bool bFirst) {
  if (IsEmptyValue(v)) {
    ++nEmpty;
    return;
  }
  const std::optional<double> d = v.TryOleDate();
  if (!d || !std::isfinite(*d) || !SplitOleDate(*d)) {
    ++nErrs;
    return;
  }
  // OLE dates before 1899-12-30 run backwards in their fraction: compare on the continuous axis.
  const double key = OleToLinear(*d);
  if (bFirst || nValues == 0) {
    minKey_ = maxKey_ = key;
    min = max = Variant::Date(*d);
  } else if (key < minKey_) {
    minKey_ = key;
    min = Variant::Date(*d);
  } else if (key > maxKey_) {
    maxKey_ = key;
    max = Variant::Date(*d);
  }
  ++nValues;
}

void clsStats::AddText(const Variant& v, bool bFirst) {
  if (IsEmptyValue(v)) {
    ++nEmpty;
    return;
  }
  if (bFirst || nValues == 0) {
    const QString s = v.ToString();
    min = max = Variant(s);
  } else if (const QString* s = v.StringPtr()) {
    // QString compares UTF-16 code units: by character codes, letter case counting.
    if (*s < *min.StringPtr()) min = v;
    else if (*s > *max.StringPtr()) max = v;
  } else {
    const QString text = v.ToString();
    if (text < *min.StringPtr()) min = Variant(text);
    else if (text > *max.StringPtr()) max = Variant(text);
  }
  ++nValues;
}

void clsStats::Finished(int64_t totN) {
  n = totN;
  if (nValues <= 0) {
    Avg = 0;
    return;
  }
  // Dates and texts feed no sums: their mean and spread stay 0.
  const double m = static_cast<double>(nValues);
  Avg = t / m;
  if (nValues == 1) {
    VarP = StdP = VarS = StdS = 0;
    return;
  }
  VarP = SumSqDevs / m;
  StdP = std::sqrt(VarP);
  VarS = SumSqDevs / (m - 1);
  StdS = std::sqrt(VarS);
  if (!std::isfinite(VarP) || !std::isfinite(VarS)) {
    ++nErrs;
    VarP = StdP = VarS = StdS = 0;
  }
}

void clsStats::Scan(const std::shared_ptr<ado::Recordset>& oRs, int colNo,
                    void (clsStats::*step)(const Variant&, bool)) {
  Col = static_cast<int16_t>(colNo);
  if (!oRs) return;
  if (colNo >= 0 && colNo < oRs->FieldCount()) colName = oRs->Field(colNo).name;
  (void)oRs->MoveFirst();
  const long long total = oRs->RecordCount();
  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  long long i = 0;
  Variant v;
  while (!oRs->IsEOF()) {
    if (oRs->GetValue(colNo, v).ok()) (this->*step)(v, false);
    else ++nErrs;
    // A recordset that cannot move on must still end the scan.
    if (oRs->MoveNext()) break;
    ++i;
    if (i % 1000 == 0) {
      const int pc = total > 0 ? static_cast<int>(std::min<long long>(100, i * 100 / total)) : 0;
      SetStatus(std::nullopt, FormatLocal(Variant(i), QStringLiteral("#,###")) + rowsText, Variant(), pc);
      if (StatusCancelled()) break;
    }
  }
  n = total >= 0 ? total : i;
  SetStatus(std::nullopt, FormatLocal(Variant(n), QStringLiteral("#,###")) + rowsText, Variant(), 100);
}

void clsStats::TextColumnStats(const std::shared_ptr<ado::Recordset>& oRs, int colNo) {
  Scan(oRs, colNo, &clsStats::AddText);
}

void clsStats::DateColumnStats(const std::shared_ptr<ado::Recordset>& oRs, int colNo) {
  Scan(oRs, colNo, &clsStats::AddDate);
}

void clsStats::NumberColumnStats(const std::shared_ptr<ado::Recordset>& oRs, int colNo) {
  // One pass is enough: the running update already holds the squared deviations.
  Scan(oRs, colNo, &clsStats::AddNumber);
  Finished(n);
}

}  // namespace tl
