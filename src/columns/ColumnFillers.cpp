/*
 * Fills a column of a table, either with one statement run by the back-end or row by row through a
 * recordset. A row-wise filler has FillSelect build a statement with the target column last, then
 * hands FillColumnRows a lambda that turns each row's source values into a RowValue. State that
 * spans rows, such as a running total or a row counter, lives in the filler and is captured by
 * reference, so the row order matters to it. Failures are reported through LastErrorText and
 * LastErrorNumber. ServerTableCopy stands apart from the row loop: Make has to succeed before
 * Complete, and its destructor drops a copy that is still marked as made.
 */
#include "columns/ColumnFillers.h"

#include "analysis/common/AnalysisOutput.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/ServerRowRewrite.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QDate>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace tl {

namespace {

// Sets both the distance between two progress reports and the number of rows after which
// FillColumnRows sends a batch, so changing it changes how much work is pending at once.
constexpr long long kStatusEvery = 1000;
// A pattern refused on the first rows is refused before any batch is sent.
static_assert(tlRegExp::kProbeRows <= kStatusEvery);

QString ProcessingTitle(const QString& column) {
  return GetMessageText(2636, QStringLiteral("Processing ")) + column;
}

void SetFailure(const ado::AdoError& e, const QString& routine) {
  // An error that carries no number is stored as kUnspecified, so a failure is never recorded with
  // the number 0.
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
}

// The whole number of a decimals text: its leading number rounded half to even; an empty or
// non-numeric text reads as 0.
int DecimalsOf(const QString& text) {
  const double d = RoundHalfEven(LeadingNumber(text));
  // The clamp runs on the double, before the cast, so that a huge number cannot overflow the int:
  // "2.5" gives 2, "-3" gives 0 and "99" gives 15.
  return static_cast<int>(std::clamp(d, 0.0, 15.0));
}

}  // namespace

FillResult FillColumnRows(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& selectSql,
                          const QString& statusTitle,
                          const std::function<RowValue(const std::vector<Variant>& sources)>& rowFunction,
                          int sourceCount) {
  // Each early return below leaves ok false, while the counts gathered up to that point stay in
  // the result.
  FillResult result;
  ShowStatus(statusTitle);
  // Guards run in reverse order of declaration, so the recordset is closed first and the status
  // window is hidden last, on every way out.
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, selectSql, QStringLiteral("BatchUpdate"));
  if (!rs) return result;
  auto close = qScopeGuard([&rs] { svCloseRS(rs); });
  const int target = rs->FieldCount() - 1;
  if (target < 0) {
    LastErrorText = QStringLiteral("FillColumnRows: the statement gives no column to write.");
    LastErrorNumber = ado::err::kUnspecified;
    return result;
  }
  long long total = -1;
  if (const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn)) total = dbi->recordCount(rs, table, QString());
  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  auto progress = [&](long long done) {
    // An unknown or zero total shows 0 percent, which also avoids a division by zero. 3000 of
    // 12000 rows give 25, and the cap at 100 covers a count lower than the rows really met.
    const int pc = total > 0 ? static_cast<int>(std::min<long long>(100, 100 * done / total)) : 0;
    SetStatus(std::nullopt, FormatLocal(Variant(static_cast<double>(done)), QStringLiteral("#,###")) + rowsText, Variant(), pc);
  };

  // The target column itself is never passed. With four fields, target is 3: a sourceCount of 1
  // passes one value, while -1 or 7 passes three.
  const int passed = sourceCount < 0 || sourceCount > target ? target : sourceCount;
  // One vector serves all rows and is overwritten for each, so a row function must copy whatever
  // it wants to keep.
  std::vector<Variant> sources(static_cast<size_t>(passed));
  while (!rs->IsEOF()) {
    // Leaving by break rather than return still reaches the last UpdateBatch, so the rows handled
    // so far are kept. If that succeeds, ok and cancelled are both true.
    if (StatusCancelled()) {
      result.cancelled = true;
      break;
    }
    bool read = true;
    for (int i = 0; i < passed; ++i)
      if (rs->GetValue(i, sources[static_cast<size_t>(i)])) read = false;
    // A row with an unreadable source counts as failed without calling rowFunction, so a running
    // total or counter kept by the filler does not move for it.
    const RowValue v = read ? rowFunction(sources) : RowValue::Fail();
    if (v.kind == RowValue::Refused) return result;  // the pending batch is dropped with the recordset
    // NoValue matches neither branch: the row is left unchanged and counts in rowsDone, but not in
    // rowsFailed or rowsWritten.
    if (v.kind == RowValue::Failed) {
      ++result.rowsFailed;
    } else if (v.kind == RowValue::Value) {
      // A value the column cannot take leaves the row Null; the pending change is dropped so that
      // the next row neither repeats the failure nor stays here.
      if (rs->SetValue(target, v.value) || rs->Update()) {
        (void)rs->CancelUpdate();
        ++result.rowsFailed;
      } else {
        // Counts the change when it joins the pending batch. If UpdateBatch then fails, the number
        // can include rows that were not stored.
        ++result.rowsWritten;
      }
    }
    if (const ado::AdoError e = rs->MoveNext()) {
      SetFailure(e, QStringLiteral("FillColumnRows"));
      return result;
    }
    ++result.rowsDone;
    // Counts rows passed, not rows changed, so a batch may hold fewer than 1000 changes.
    if (result.rowsDone % kStatusEvery == 0) {
      if (const ado::AdoError e = rs->UpdateBatch()) {
        SetFailure(e, QStringLiteral("FillColumnRows"));
        return result;
      }
      progress(result.rowsDone);
    }
  }
  // Sends what is left since the last full batch: of 2500 rows, the final 500.
  if (const ado::AdoError e = rs->UpdateBatch()) {
    SetFailure(e, QStringLiteral("FillColumnRows"));
    return result;
  }
  progress(result.rowsDone);
  result.ok = true;
  return result;
}

QString FillSelect(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QStringList& sources,
                   const QString& target, const QString& orderBy) {
  QStringList fields;
  for (const QString& s : sources) fields << SqlName(s);
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  const QString type = dbi ? dbi->dbType.toUpper() : QString();
  // The extra columns go between the sources and the target, so a filler must pass its own
  // sourceCount to avoid receiving them. For source A, target N and a table A, B, N, this gives A,
  // B, N. If Columns fails, the statement is simply built without them.
  if (conn && !type.isEmpty() && type != QLatin1String("JET") && type != QLatin1String("EXCEL")) {
    std::vector<ado::FieldInfo> columns;
    if (!conn->Columns(table, columns))
      for (const ado::FieldInfo& c : columns)
        if (!sources.contains(c.name, Qt::CaseInsensitive) && c.name.compare(target, Qt::CaseInsensitive) != 0) fields << SqlName(c.name);
  }
  fields << SqlName(target);
  QString sql = QStringLiteral("Select ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" from ") + SqlName(table);
  // orderBy goes in as given, without SqlName, so it can be an expression or a list of columns.
  if (!orderBy.isEmpty()) sql += QStringLiteral(" Order By ") + orderBy;
  return sql;
}

FillResult RegExpColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& source,
                        const QString& newColumn, const QString& pattern, const QString& replacement, bool bReplace) {
  const tlRegExp re(pattern, true, true, false);
  if (!re.IsValid()) {
    LastErrorText = QStringLiteral("Invalid regular expression ") + pattern + QStringLiteral(": ") + re.ErrorText();
    LastErrorNumber = 5017;  // VBScript's "Syntax error in regular expression"
    return {};
  }
  const QString sql = FillSelect(conn, table, {source}, newColumn);
  long long rows = 0;
  return FillColumnRows(conn, table, sql, ProcessingTitle(source), [&](const std::vector<Variant>& row) {
    // The count rises before the Null test, so rows without a text use up the probe too.
    const bool probing = rows++ < tlRegExp::kProbeRows;
    const Variant& v = row[0];
    if (v.IsNull() || v.IsEmpty()) return RowValue::None();
    const QString text = v.ToString();
    bool limitHit = false;
    auto overLimit = [&] {
      // After the probe, batches may already have been sent, so only this row is given up instead
      // of stopping the fill.
      if (!probing) return RowValue::Fail();
      LastErrorText = re.LimitRefusalText(source);
      LastErrorNumber = 5017;
      return RowValue::Refuse();
    };
    // A pattern that costs too much time on the first rows is refused as well.
    auto tooSlow = [&] {
      LastErrorText = re.SlowRefusalText(source);
      LastErrorNumber = 5017;
      return RowValue::Refuse();
    };
    if (bReplace) {
      QString replaced = re.Replace(text, replacement, &limitHit);
      if (limitHit) return overLimit();
      if (probing && re.TooSlow()) return tooSlow();
      return RowValue::Of(Variant(std::move(replaced)));
    }
    const std::vector<tlRegExp::Match> matches = re.Execute(text, &limitHit);
    if (limitHit) return overLimit();
    if (probing && re.TooSlow()) return tooSlow();
    // The order of these tests matters, since front must not be called on an empty list. The last
    // one covers a group that took no part in the match, as with (a)|b on the text "b".
    if (matches.empty() || matches.front().SubMatches.empty() || !matches.front().SubMatches.front())
      return RowValue::None();
    return RowValue::Of(Variant(*matches.front().SubMatches.front()));
  }, 1);
}

std::array<int, 3> ParseDateMask(const QString& mask) {
  const QString m = TrimText(mask).toLower();
  const qsizetype pos[3] = {m.indexOf(QLatin1Char('m')), m.indexOf(QLatin1Char('d')), m.indexOf(QLatin1Char('y'))};
  if (pos[0] < 0 || pos[1] < 0 || pos[2] < 0) return {1, 2, 3};
  // The rank of each letter's first place, so "MM/DD/YYYY" reads as month, day, year.
  std::array<int, 3> order{};
  for (int i = 0; i < 3; ++i) {
    int rank = 1;
    for (int j = 0; j < 3; ++j)
      if (pos[j] < pos[i]) ++rank;
    // The rank is one plus the number of letters found earlier. "yyyy-mm-dd" has m at 5, d at 8
    // and y at 0, which gives 2, 3, 1. The positions always differ, so the ranks are 1, 2 and 3 in
    // some order.
    order[static_cast<size_t>(i)] = rank;
  }
  return order;
}

std::optional<double> NumberToDateValue(const Variant& value, const std::array<int, 3>& order) {
  if (value.IsNull() || value.IsEmpty() || !value.IsNumeric()) return std::nullopt;
  const double whole = RoundHalfEven(value.ToDouble());
  // Written as a negated range so that a NaN, which fails every comparison, is refused too. The
  // check must come before the cast below.
  if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())) return std::nullopt;
  QString digits = QString::number(static_cast<long long>(whole));
  const qsizetype length = digits.size();
  // A number loses its leading zero, so it is put back: 1052023 becomes "01052023".
  if (length == 5 || length == 7) digits.prepend(QLatin1Char('0'));
  // Slots index the starts array in part, so anything outside 1 to 3 has to be refused first.
  for (int slot : order)
    if (slot < 1 || slot > 3) return std::nullopt;
  // Start places counted from 1, for three parts of two digits. A four-digit year moves only the
  // parts behind it: year first gives 1, 5, 7, year in the middle 1, 3, 7, and year last keeps 1,
  // 3, 5.
  int starts[3] = {1, 3, 5};
  int yearLength = 2;
  if (length >= 7) {
    yearLength = 4;
    switch (order[2]) {
      case 1: starts[1] = 5; starts[2] = 7; break;
      case 2: starts[2] = 7; break;
      default: break;
    }
  }
  auto part = [&](int slot, int size) -> std::optional<int> {
    const QString text = digits.mid(starts[slot - 1] - 1, size);
    if (text.isEmpty()) return std::nullopt;
    // The digit test also refuses negative numbers, whose minus sign falls in the first slot. A
    // number that is too short ends in an empty part above.
    for (QChar c : text)
      if (!c.isDigit()) return std::nullopt;
    return text.toInt();
  };
  // With the order 1, 2, 3, "01052023" gives month 1, day 5 and year 2023.
  const std::optional<int> month = part(order[0], 2), day = part(order[1], 2), year = part(order[2], yearLength);
  if (!month || !day || !year) return std::nullopt;
  int y = *year;
  if (yearLength == 2) y += y < 30 ? 2000 : 1900;
  if (!QDate::isValid(y, *month, *day)) return std::nullopt;
  return OleDateFromParts(y, *month, *day);
}

FillResult NumberToDateColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                              const QString& source, const QString& newColumn, const QString& mask) {
  const std::array<int, 3> order = ParseDateMask(mask);
  const QString sql = FillSelect(conn, table, {source}, newColumn);
  return FillColumnRows(conn, table, sql, ProcessingTitle(newColumn), [&](const std::vector<Variant>& row) {
    // An empty source is no failure, whereas a value that gives no date is counted in rowsFailed.
    if (row[0].IsNull() || row[0].IsEmpty()) return RowValue::None();
    const std::optional<double> date = NumberToDateValue(row[0], order);
    return date ? RowValue::Of(Variant::Date(*date)) : RowValue::Fail();
  }, 1);
}

FillResult AccumulateColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                            const QString& orderExpression, const QString& newColumn, const QString& decimals) {
  const int decs = DecimalsOf(decimals);
  // When the back-end does the job, only ok is filled in; the row counts stay 0.
  if (const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn); dbi && dbi->bCanDo(QStringLiteral("tlAccumulate"))) {
    FillResult r;
    r.ok = dbi->tlAccumulate(table, column, orderExpression, newColumn, decs);
    return r;
  }
  const QString sql = FillSelect(conn, table, {column}, newColumn, orderExpression);
  // The total is kept unrounded and only the written value is rounded, so rounding errors do not
  // add up. With 0 decimals, three rows of 0.4 write 0, 1 and 1.
  double total = 0;
  return FillColumnRows(conn, table, sql, ProcessingTitle(newColumn), [&](const std::vector<Variant>& row) {
    const Variant& v = row[0];
    // A Null adds nothing; a text that is no number leaves the total as it is.
    if (!v.IsNull() && !v.IsEmpty() && v.IsNumeric()) total += v.ToDouble();
    return RowValue::Of(Variant(RoundHalfEven(total, decs)));
  }, 1);
}

FillResult DaysDifferenceColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& first,
                                const QString& second, const QString& newColumn) {
  ShowStatus(ProcessingTitle(newColumn));
  // Days between the dates on every back-end: on MySQL and SQL Server the plain difference of
  // two date-times is no number of days (MySQL subtracts them as yyyymmddhhmmss numbers).
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  const QString type = dbi ? dbi->dbType.toUpper() : QString();
  QString days = SqlName(first) + QStringLiteral(" - ") + SqlName(second);
  // The two DATEDIFF forms take their arguments in opposite order: MySQL wants the later date
  // first, SQL Server the earlier one. With first on 10 March and second on 7 March, each branch
  // gives 3.
  if (type == QLatin1String("MYSQL"))
    days = QStringLiteral("DATEDIFF(") + SqlName(first) + QStringLiteral(", ") + SqlName(second) + QLatin1Char(')');
  else if (type == QLatin1String("MSSQL"))
    days = QStringLiteral("DATEDIFF(day, ") + SqlName(second) + QStringLiteral(", ") + SqlName(first) + QLatin1Char(')');
  else if (type == QLatin1String("DB2"))
    days = QStringLiteral("DAYS(") + SqlName(first) + QStringLiteral(") - DAYS(") + SqlName(second) + QLatin1Char(')');
  FillResult r;
  r.ok = svExecSQL(conn, QStringLiteral("UPDATE ") + SqlName(table) + QStringLiteral(" Set ") + SqlName(newColumn) +
                             QStringLiteral(" = ") + days,
                   false);
  HideStatus(QString(), false);
  return r;
}

FillResult RandomOrRowNumberColumn(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                                   const QString& newColumn, int decimals, bool bRowNumbers) {
  if (const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn); dbi && dbi->bCanDo(QStringLiteral("tlRandomize"))) {
    FillResult r;
    // The back-end receives decimals as the caller gave it; the clamp below applies to the row
    // loop only.
    r.ok = dbi->tlRandomize(table, newColumn, decimals, bRowNumbers);
    return r;
  }
  // On a server the statement still lists the other columns, but the sourceCount of 0 keeps them
  // from being read here.
  const QString sql = FillSelect(conn, table, {}, newColumn);
  QRandomGenerator random(QRandomGenerator::system()->generate());  // a fresh sequence per fill
  const int decs = std::clamp(decimals, 0, 15);
  long long row = 0;
  return FillColumnRows(conn, table, sql, ProcessingTitle(newColumn), [&](const std::vector<Variant>&) {
    ++row;
    if (bRowNumbers) return RowValue::Of(Variant(row));
    // Rounding can reach 1 although the draw stays below it: with 0 decimals, 0.7 is written as 1.
    return RowValue::Of(Variant(RoundHalfEven(random.generateDouble(), decs)));
  }, 0);
}

namespace {

// A name as MySQL's own SQL writes it.
QString MySqlQuoted(const QString& name) {
  // Doubling an inner backtick keeps it from ending the quoted name early: a`b becomes `a``b`.
  QString inner = name;
  inner.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + inner + QLatin1Char('`');
}

}  // namespace

ServerTableCopy::ServerTableCopy(std::shared_ptr<ado::Connection> conn, QString table)
    : conn_(std::move(conn)), table_(std::move(table)) {}

ServerTableCopy::~ServerTableCopy() {
  // A failure's last error stays what the caller reports.
  const LastErrorKept kept;
  Discard();
}

void ServerTableCopy::Discard() {
  // made_ is true only after Make has used conn_, so the connection needs no test here. Clearing
  // the flag before the drop makes a second call do nothing.
  if (!made_) return;
  made_ = false;
  (void)conn_->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + MySqlQuoted(work_));
}

bool ServerTableCopy::Make() {
  LastErrorNumber = 0;
  if (!conn_) return false;
  work_ = svWorkTableName(conn_, table_);
  // The copy keeps the table's columns, keys and indexes; the rows follow in one statement.
  ado::AdoError e = conn_->Execute(QStringLiteral("CREATE TABLE ") + MySqlQuoted(work_) + QStringLiteral(" LIKE ") +
                                   MySqlQuoted(table_));
  if (e.ok()) {
    // Set as soon as the table exists, before the rows are copied, so that a failed INSERT gets
    // the copy dropped. After a failed CREATE it stays false, and Discard does not touch a table
    // this object did not create.
    made_ = true;
    e = conn_->Execute(QStringLiteral("INSERT INTO ") + MySqlQuoted(work_) + QStringLiteral(" SELECT * FROM ") +
                       MySqlQuoted(table_));
  }
  if (e.ok()) return true;
  LastErrorText = e.description;
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  Discard();
  return false;
}

// Call only after Make has returned true and the changes under WorkName are finished. The swap
// gets made_ and Discard so that it can settle what becomes of the copy.
bool ServerTableCopy::Complete() { return SwapInServerCopy(conn_, work_, table_, made_, [this] { Discard(); }); }

}  // namespace tl
