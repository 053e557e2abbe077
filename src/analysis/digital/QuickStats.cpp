/*
 * Computes the figures of one column in a single pass and turns them into labelled text. The
 * values come either from a forward-only query over the table or from a callback that reads grid
 * rows, and both scans feed a local clsStats through Add, close it with Finished and let
 * QuickStatsRows format it. The caller's block is filled only after a complete scan, so a
 * cancelled one leaves it unchanged. Nothing is kept between calls.
 */
#include "analysis/digital/QuickStats.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QScopeGuard>

#include <cmath>

namespace tl {

namespace {

// The closing 0 of the pattern keeps a digit for a count of zero.
QString Count(long long v) { return FormatLocal(Variant(v), QStringLiteral("#,##0")); }
QString Amount(double v) { return FormatLocal(Variant(v), QStringLiteral("#,##0.00")); }
QString Label(int id, const char* text) { return GetMessageText(id, QString::fromLatin1(text)); }

QString RangeText(long long first, long long last) {
  return GetMessageText(-1, QStringLiteral("Rows ")) + QString::number(first) + QStringLiteral(" to ") +
         QString::number(last);
}

void StartStatus() {
  ShowStatus(GetMessageText(1098, QStringLiteral("Calculating Quick Stats")),
             GetMessageText(531, QStringLiteral("Please Wait...")));
}

}  // namespace

// The letter picks one of three layouts, and the rows are shown in the order they are added here.
// Dates and text without values get empty extremes, so that no leftover minimum or maximum is
// displayed.
std::vector<std::pair<QString, QString>> QuickStatsRows(const clsStats& s, const QString& letter) {
  std::vector<std::pair<QString, QString>> rows;
  rows.emplace_back(Label(877, "# Items"), Count(s.n));
  if (letter == QLatin1String("D")) {
    const bool any = s.HasValues();
    rows.emplace_back(Label(1099, "Minimum"), any ? s.min.ToString() : QString());
    rows.emplace_back(Label(1100, "Maximum"), any ? s.max.ToString() : QString());
    // OLE dates before 30 December 1899 combine a negative day with a positive time fraction, so
    // the raw numbers cannot simply be subtracted: -1.25 and 1.25 lie 2 days apart, not 2.5.
    const double days = any ? OleToLinear(s.max.OleValue()) - OleToLinear(s.min.OleValue()) : 0.0;
    rows.emplace_back(Label(1101, "Range"), FormatLocal(Variant(days), QStringLiteral("#,##0")) + QStringLiteral(" days"));
    rows.emplace_back(Label(768, "# Errors"), Count(s.nErrs));
  } else if (letter == QLatin1String("N")) {
    const double lo = s.min.ToDouble();
    const double hi = s.max.ToDouble();
    rows.emplace_back(Label(1102, "Total"), Amount(s.tNet));
    rows.emplace_back(Label(1103, "Average"), Amount(s.Avg));
    rows.emplace_back(Label(1099, "Minimum"), Amount(lo));
    rows.emplace_back(Label(1100, "Maximum"), Amount(hi));
    rows.emplace_back(Label(1101, "Range"), Amount(hi - lo));
    rows.emplace_back(Label(1104, "# Zeros"), Count(s.nZeroItems));
    rows.emplace_back(Label(778, "# +ve"), Count(s.nPosItems));
    rows.emplace_back(Label(780, "# -ve"), Count(s.nNegItems));
    rows.emplace_back(Label(768, "# Errors"), Count(s.nErrs));
    rows.emplace_back(Label(1105, "Pop Variance"), Amount(s.VarP));
    rows.emplace_back(Label(1106, "Pop STD"), Amount(s.StdP));
    rows.emplace_back(Label(1107, "Sample Variance"), Amount(s.VarS));
    rows.emplace_back(Label(1108, "Sample STD"), Amount(s.StdS));
  } else {
    rows.emplace_back(Label(1099, "Minimum"), s.HasValues() ? s.min.ToString() : QString());
    rows.emplace_back(Label(1100, "Maximum"), s.HasValues() ? s.max.ToString() : QString());
    rows.emplace_back(Label(768, "# Errors"), Count(s.nErrs));
  }
  return rows;
}

bool QuickStatsOfTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                       const QString& letter, QuickStatsBlock& block) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      conn, QStringLiteral("Select ") + SqlName(column) + QStringLiteral(" from ") + SqlName(table),
      QStringLiteral("ForwardReadOnly"));
  if (!svCheckRecordset(rs, true)) return false;
  // Covers the cancelled scan as well as the normal end.
  auto close = qScopeGuard([&rs] { svCloseRS(rs); });
  // Anything that is neither a number nor a date is summarised as text.
  const QString kind = (letter == QLatin1String("N") || letter == QLatin1String("D")) ? letter : QStringLiteral("C");
  StartStatus();
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  // -1 stands for an unknown count. No count query is run for it: the progress then stays at 0
  // percent and the rows are counted by the scan.
  long long n = -1;
  if (std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn)) n = dbi->recordCount(rs, table, QString());
  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  clsStats s;
  s.colName = column;
  s.colType = kind;
  long long i = 1;
  Variant v;
  while (!rs->IsEOF()) {
    if (i % 1000 == 0) {
      // Capped at 100 because the scan can read more rows than the back-end counted.
      const int pc = n > 0 ? static_cast<int>(std::min<long long>(100, i * 100 / n)) : 0;
      SetStatus(std::nullopt, FormatLocal(Variant(i), QStringLiteral("#,###")) + rowsText, Variant(), pc);
      if (StatusCancelled()) return false;
    }
    // GetValue answers true on an error, and such a row is counted but not added. The last
    // argument of Add therefore stays true past unreadable rows until s has its first value.
    if (rs->GetValue(0, v)) ++s.nErrs;
    else s.Add(v, kind, !s.HasValues());
    if (rs->MoveNext()) break;
    ++i;
  }
  // i starts at 1 and grows after each successful move, so three rows leave it at 4 and i - 1 = 3
  // is the number read. It replaces an unknown or too small count; a larger count stands.
  if (n < i - 1) n = i - 1;
  s.Finished(n);
  block.table = table;
  block.column = column;
  block.range = RangeText(1, n);
  block.rows = QuickStatsRows(s, kind);
  return true;
}

bool QuickStatsOfRows(const QString& table, const QString& column, const QString& letter, long long first,
                      long long last, const std::function<Variant(long long row)>& cell, QuickStatsBlock& block) {
  const QString kind = (letter == QLatin1String("N") || letter == QLatin1String("D")) ? letter : QStringLiteral("C");
  StartStatus();
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  clsStats s;
  s.colName = column;
  s.colType = kind;
  // Both ends belong to the range: rows 11 to 20 are 10 rows. A reversed range gives 0, but the
  // loop then does not run, so the division by count below is not reached.
  const long long count = last >= first ? last - first + 1 : 0;
  for (long long r = first; r <= last; ++r) {
    s.Add(cell(r), kind, !s.HasValues());
    // The step follows the grid's row number while the percentage is relative to first: for rows
    // 5001 to 8000, row 6000 is the 1000th of 3000 and shows 33 percent.
    if (r % 1000 == 0) {
      if (StatusCancelled()) return false;
      const int pc = static_cast<int>(std::llround(static_cast<double>(r - first + 1) * 100.0 / static_cast<double>(count)));
      SetStatus(std::nullopt, ProcessingRowText(r), Variant(),
                std::min(100, pc));
    }
  }
  s.Finished(count);
  block.table = table;
  block.column = column;
  block.range = RangeText(first, last);
  block.rows = QuickStatsRows(s, kind);
  return true;
}

}  // namespace tl
