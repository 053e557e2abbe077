/*
 * Builds a changed copy of a server table beside the original and swaps it in at the end. Make
 * fills a numbered copy, Collect reads it and holds the computed values in a temporary table keyed
 * by row number, Apply joins them back in one UPDATE, and Complete removes the number column and
 * hands the copy to SwapInServerCopy. The steps run in that order and share two flags: made_ says
 * the copy exists, held_ says the holder does, and Discard drops what they still name.
 * keepingRowsDone_ carries a Cancel seen in Collect to the statements that save the rows already
 * computed.
 */
#include "data/table/ServerRowRewrite.h"

#include "data/access/DataAccess.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/StatementPoll.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/VbFormat.h"
#include "shared/PersonText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tl {

namespace {

// The statements that keep the rows a Cancel left done run on the same cancellable path as every
// other, but the Cancel that kept them does not stop them (it stays up for the command's caller to
// see): a new press of Cancel, a signal's stop or a server that stopped answering still does, and
// the steps after it then stop at once (on is cleared).
class KeptWhen {
 public:
  explicit KeptWhen(bool& on) : on_(on) {
    if (on) kept_.emplace();
  }
  ~KeptWhen() {
    // This runs before kept_ itself is destroyed, so the question about a second Cancel is put
    // while the first is still being held back.
    if (kept_ && kept_->CancelledAgain()) on_ = false;
  }
  KeptWhen(const KeptWhen&) = delete;
  KeptWhen& operator=(const KeptWhen&) = delete;

 private:
  // A reference to the object's keepingRowsDone_: clearing it here makes the next step build no
  // KeptCancel.
  bool& on_;
  std::optional<ado::KeptCancel> kept_;
};

}  // namespace

namespace {

// A name as the server's own SQL writes it.
QString RewriteQuoted(const QString& name) {
  QString inner = name;
  // A backtick inside a name is doubled, or it would end the name early: a`b becomes `a``b`.
  inner.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + inner + QLatin1Char('`');
}

// The false result lets a caller return the call itself. The number stored is never left to a zero
// in e, because later steps read a LastErrorNumber of 0 as "nothing said why".
bool RewriteFailure(const ado::AdoError& e) {
  LastErrorText = e.description;
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  return false;
}

// A temporary table refused for want of the right to make one (the server's "Access denied for
// user ... to database ..."): the last error says so in words, the server's number kept. False
// for any other failure.
bool TemporaryRightMissing(const ado::AdoError& e, const QString& table) {
  const QString text = e.nativeMessage + QLatin1Char(' ') + e.description;
  if (!text.contains(QLatin1String("Access denied"), Qt::CaseInsensitive)) return false;
  static const QRegularExpression database(QStringLiteral("to database '([^']*)'"));
  const QRegularExpressionMatch m = database.match(text);
  // Without a database name in the message the sentence is built without that part.
  const QString where = m.hasMatch() ? GetMessageText(-1, QStringLiteral(" on the database ")) + m.captured(1) : QString();
  LastErrorText = GetMessageText(-1, QStringLiteral("The server user has no right to create temporary tables")) + where +
                  GetMessageText(-1, QStringLiteral(": this command needs the CREATE TEMPORARY TABLES right there. The table ")) +
                  table + GetMessageText(-1, QStringLiteral(" is unchanged."));
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  return true;
}

// Rows per INSERT of the held values, and the statement's size at which it is sent sooner.
constexpr int kRowsPerInsert = 1000;
// Counted in characters of the QString and tested after a row is added, so a statement can pass
// this size by up to one row.
constexpr qsizetype kInsertChars = 512 * 1024;

}  // namespace

ServerRowRewrite::ServerRowRewrite(std::shared_ptr<ado::Connection> conn, QString table)
    : conn_(std::move(conn)), table_(std::move(table)) {}

ServerRowRewrite::~ServerRowRewrite() {
  const LastErrorKept kept;
  Discard();
}

// Each flag is cleared before its DROP, so a second call does nothing and a DROP that fails is not
// tried again. The two tables are independent: after Apply only the copy is left to drop.
void ServerRowRewrite::Discard() {
  if (held_) {
    held_ = false;
    (void)conn_->Execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + RewriteQuoted(holder_));
  }
  if (!made_) return;
  made_ = false;
  (void)conn_->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + RewriteQuoted(work_));
}

QString ServerRowRewrite::Literal(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return QStringLiteral("NULL");
  switch (value.Type()) {
    case VarType::Boolean: return value.ToDouble() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
    case VarType::LongLong: return QString::number(value.ToLongLong());
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: {
      const double d = value.ToDouble();
      // SQL has no numeric literal for infinity or NaN, so such a value is stored as NULL.
      if (!std::isfinite(d)) return QStringLiteral("NULL");
      // Seventeen significant digits bring back the same double: 0.1 is written
      // 0.10000000000000001.
      return QString::number(d, 'g', 17);
    }
    case VarType::Date: {
      const QDateTime t = value.ToDateTime();
      if (!t.isValid()) return QStringLiteral("NULL");
      // The fraction is written only when there is one: 14:07:09 stays as it is, a quarter of a
      // second later gives 14:07:09.250.
      const QString format = t.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss");
      return QLatin1Char('\'') + t.toString(format) + QLatin1Char('\'');
    }
    default: break;
  }
  // Texts, and every type without a case above, end here: é is the bytes C3 A9 and is written
  // _utf8mb4 X'c3a9'.
  const QByteArray bytes = value.ToString().toUtf8();
  return QStringLiteral("_utf8mb4 X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

bool ServerRowRewrite::Make() {
  LastErrorNumber = 0;
  inWords_ = false;
  if (!conn_) return false;
  // The values are held in a temporary table (Collect): a server user without the right to make
  // one learns it before the table is copied.
  const QString probe = RewriteQuoted(svWorkTableName(conn_, table_));
  if (const ado::AdoError e = conn_->Execute(QStringLiteral("CREATE TEMPORARY TABLE ") + probe + QStringLiteral(" (n INT)"))) {
    inWords_ = TemporaryRightMissing(e, table_);
    // Both ways answer false; RewriteFailure is left out when the words are set, since it would
    // overwrite them with the server's text.
    return inWords_ ? false : RewriteFailure(e);
  }
  (void)conn_->Execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + probe);
  std::vector<ado::FieldInfo> columns;
  if (const ado::AdoError e = conn_->Columns(table_, columns)) return RewriteFailure(e);
  QStringList names;
  for (const ado::FieldInfo& f : columns) names << RewriteQuoted(f.name);
  number_ = QStringLiteral("svRowNumber");
  // Column names on the server ignore case, so the comparison does too. If the table has a column
  // SVROWNUMBER, svRowNumber2 is tried next, then svRowNumber3.
  for (int k = 2; std::any_of(columns.begin(), columns.end(),
                              [this](const ado::FieldInfo& f) { return f.name.compare(number_, Qt::CaseInsensitive) == 0; });
       ++k)
    number_ = QStringLiteral("svRowNumber") + QString::number(k);
  work_ = svWorkTableName(conn_, table_);
  // The copy keeps the table's columns, keys and indexes, and numbers its rows in an indexed
  // column of its own; the rows follow in one statement, in the table's order (a counter in a
  // variable: a window function's row number would hand them over in another order).
  ado::AdoError e = conn_->Execute(QStringLiteral("CREATE TABLE ") + RewriteQuoted(work_) + QStringLiteral(" LIKE ") +
                                   RewriteQuoted(table_));
  if (e) return RewriteFailure(e);
  // Set as soon as the table exists, so that a failure in the two statements below drops it again.
  made_ = true;
  e = conn_->Execute(QStringLiteral("ALTER TABLE ") + RewriteQuoted(work_) + QStringLiteral(" ADD COLUMN ") + RewriteQuoted(number_) +
                     QStringLiteral(" BIGINT NULL, ADD INDEX (") + RewriteQuoted(number_) + QLatin1Char(')'));
  if (!e) {
    // The columns are named on both sides, with the number last; the counter starts at 0 and is
    // raised before use, so three rows are numbered 1, 2 and 3.
    const QString list = names.join(QStringLiteral(", "));
    e = conn_->Execute(QStringLiteral("INSERT INTO ") + RewriteQuoted(work_) + QStringLiteral(" (") + list + QStringLiteral(", ") +
                           RewriteQuoted(number_) + QStringLiteral(") SELECT ") + list +
                           QStringLiteral(", @tl_row_number := @tl_row_number + 1 FROM ") + RewriteQuoted(table_) +
                           QStringLiteral(", (SELECT @tl_row_number := 0) AS tl_start"),
                       &rows_);
  }
  if (!e) return true;
  RewriteFailure(e);
  Discard();
  return false;
}

bool ServerRowRewrite::Collect(const QString& source, const QStringList& holderTypes, const RowFunction& rowFunction,
                               RowRewriteCounts& counts) {
  if (!made_) {
    if (LastErrorNumber == 0) {
      LastErrorNumber = ado::err::kUnspecified;
      LastErrorText = QStringLiteral("The numbered copy of ") + table_ + QStringLiteral(" was not made.");
    }
    return false;
  }
  holder_ = svWorkTableName(conn_, table_);
  QStringList definition{QStringLiteral("n BIGINT NOT NULL PRIMARY KEY")};
  // Two holder types give the columns n, v0 and v1. Apply builds the same v names from the
  // position of each target.
  for (int k = 0; k < holderTypes.size(); ++k) definition << QStringLiteral("v%1 ").arg(k) + holderTypes[k];
  if (const ado::AdoError e = conn_->Execute(QStringLiteral("CREATE TEMPORARY TABLE ") + RewriteQuoted(holder_) + QStringLiteral(" (") +
                                             definition.join(QStringLiteral(", ")) + QLatin1Char(')'))) {
    inWords_ = TemporaryRightMissing(e, table_);
    return inWords_ ? false : RewriteFailure(e);
  }
  // This stays set when Collect fails further down, so the holder is still dropped by Discard.
  // Apply checks only this flag, so a caller has to stop on a false Collect itself.
  held_ = true;

  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_,
               QStringLiteral("SELECT ") + RewriteQuoted(number_) + QStringLiteral(", ") + RewriteQuoted(source) + QStringLiteral(" FROM ") +
                   RewriteQuoted(work_),
               QStringLiteral("ForwardReadOnly"));
  if (!rs) return false;
  auto close = qScopeGuard([&rs] { svCloseRS(rs); });
  // The held values in one transaction: the server commits once, not once per INSERT.
  WriteTransaction group(conn_);
  if (!group.Began()) return false;

  // No column list is given, so each row must supply n and then exactly one value per holder type,
  // in order.
  const QString head = QStringLiteral("INSERT INTO ") + RewriteQuoted(holder_) + QStringLiteral(" VALUES ");
  QString insert;
  int pending = 0;
  auto send = [&]() {
    // The last call may find nothing waiting, for instance when no row was answered with Write or
    // the final batch was just sent; an empty statement must not go out.
    if (pending == 0) return true;
    const ado::AdoError e = conn_->Execute(insert);
    insert.clear();
    pending = 0;
    return e ? RewriteFailure(e) : true;
  };
  const QString rowsText = GetMessageText(621, QStringLiteral(" rows processed"));
  auto progress = [&]() {
    // With 4000 rows in the copy and 1000 done this is 25; an empty copy gives 0 instead of a
    // division by zero.
    const int pc = rows_ > 0 ? static_cast<int>(std::min<long long>(100, 100 * counts.rowsDone / rows_)) : 0;
    SetStatus(std::nullopt, FormatLocal(Variant(static_cast<double>(counts.rowsDone)), QStringLiteral("#,###")) + rowsText, Variant(), pc);
  };
  const size_t width = static_cast<size_t>(holderTypes.size());
  std::vector<Variant> values(width);
  Variant number, value;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    // Polled before the row is read, so the row at which Cancel is seen is not counted. The loop
    // is left with break, not return, so that the waiting rows are still sent and committed below.
    if (StatusCancelled()) {
      counts.cancelled = true;
      keepingRowsDone_ = true;
      break;
    }
    if (const ado::AdoError e = rs->GetValue(0, number)) return RewriteFailure(e);
    if (const ado::AdoError e = rs->GetValue(1, value)) return RewriteFailure(e);
    // The vector is reused from row to row: without this a value the row function does not set
    // would carry over from an earlier row. Now it is written as NULL.
    std::fill(values.begin(), values.end(), Variant::Null());
    const RowRewrite verdict = rowFunction(value, values);
    if (verdict == RowRewrite::Refuse) return false;
    // A failed or kept row gets no line in the holder, so Apply's join passes it by, yet it still
    // counts in rowsDone.
    if (verdict == RowRewrite::Fail) ++counts.rowsFailed;
    if (verdict == RowRewrite::Write) {
      // The first row of a batch brings the statement's head, later ones a comma: rows 5 and 7
      // give VALUES (5,…),(7,…).
      insert += pending == 0 ? head : QStringLiteral(",");
      insert += QLatin1Char('(') + QString::number(number.ToLongLong());
      for (const Variant& v : values) insert += QLatin1Char(',') + Literal(v);
      insert += QLatin1Char(')');
      ++pending;
      ++counts.rowsWritten;
      if ((pending >= kRowsPerInsert || insert.size() >= kInsertChars) && !send()) return false;
    }
    ++counts.rowsDone;
    if (counts.rowsDone % 1000 == 0) progress();
  }
  // Made only after the loop, because the loop is what sets the flag; it covers the last send and
  // the commit.
  const KeptWhen kept(keepingRowsDone_);
  if (!send()) return false;
  if (!group.Commit()) return false;
  progress();
  return true;
}

bool ServerRowRewrite::Apply(const QStringList& targets) {
  if (!held_) {
    LastErrorNumber = ado::err::kUnspecified;
    LastErrorText = QStringLiteral("No values of ") + table_ + QStringLiteral(" were collected.");
    return false;
  }
  const KeptWhen kept(keepingRowsDone_);
  QStringList sets;
  // Targets A and B give w.`A` = h.v0, w.`B` = h.v1, so their order must be that of holderTypes. A
  // target beyond the holder's columns names one that does not exist, and the server refuses the
  // statement.
  for (int k = 0; k < targets.size(); ++k)
    sets << QStringLiteral("w.") + RewriteQuoted(targets[k]) + QStringLiteral(" = h.v") + QString::number(k);
  // An inner join: rows of the copy without a held number, including those not reached before a
  // Cancel, keep their values.
  const ado::AdoError e = conn_->Execute(QStringLiteral("UPDATE ") + RewriteQuoted(work_) + QStringLiteral(" w JOIN ") +
                                         RewriteQuoted(holder_) + QStringLiteral(" h ON w.") + RewriteQuoted(number_) +
                                         QStringLiteral(" = h.n SET ") + sets.join(QStringLiteral(", ")));
  if (e) return RewriteFailure(e);
  held_ = false;
  (void)conn_->Execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + RewriteQuoted(holder_));
  return true;
}

bool ServerRowRewrite::Complete() {
  const KeptWhen kept(keepingRowsDone_);
  if (made_) {
    // The index Make added covers this column alone, so the server removes it along with the
    // column.
    if (const ado::AdoError e = conn_->Execute(QStringLiteral("ALTER TABLE ") + RewriteQuoted(work_) +
                                               QStringLiteral(" DROP COLUMN ") + RewriteQuoted(number_))) {
      RewriteFailure(e);
      Discard();
      return false;
    }
  }
  // made_ goes by reference: once the swap succeeds it is cleared there, and the destructor has no
  // copy left to drop.
  return SwapInServerCopy(conn_, work_, table_, made_, [this] { Discard(); });
}

bool SwapInServerCopy(const std::shared_ptr<ado::Connection>& conn, const QString& work, const QString& table, bool& made,
                      const std::function<void()>& discard) {
  if (!made) {
    // An error already set, such as the one from a failed Make, says more than the general text
    // and is left standing.
    if (LastErrorNumber == 0) {
      LastErrorNumber = ado::err::kUnspecified;
      LastErrorText = QStringLiteral("The changed copy of ") + table + QStringLiteral(" was not made.");
    }
    return false;
  }
  if (!svSwapInTable(conn, work, table)) {
    const LastErrorKept kept;
    discard();
    return false;
  }
  // The work name no longer stands for a table of this change, so a later Discard must not drop
  // it.
  made = false;
  return true;
}

}  // namespace tl
