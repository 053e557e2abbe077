/*
 * Collects rows as bound parameters of one multi-row INSERT and runs it when batch_ rows are
 * waiting. Add and AddNumbers both go through BeginRow, which opens a transaction if none is open,
 * bind into the block that pending_ selects, and end in EndRow, which may call Send or Flush. The
 * caller must finish with Flush: the destructor neither sends waiting rows nor commits.
 */
#include "data/ado/SqliteTableWriter.h"

#include "data/ado/SqliteProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace tl::ado {

namespace {

QString Quoted(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

SqliteTableWriter::SqliteTableWriter(const Connection& connection, const QString& table, std::vector<int> adoTypes)
    : db_(SqliteHandle(connection)), types_(std::move(adoTypes)) {
  if (!db_ || types_.empty()) return;
  // Up to batch_ rows per execution, the first LIMIT of them taken: a step per row cost more than
  // binding it. (The parameters stay well below SQLite's limit of 32,766.)
  batch_ = std::max<size_t>(1, std::min<size_t>(kBatchRows, 32000 / (types_.size() + 1)));
  QString tuple = QStringLiteral("(");
  for (size_t i = 0; i < types_.size(); ++i) tuple += i ? QStringLiteral(", ?") : QStringLiteral("?");
  tuple += QLatin1Char(')');
  QString sql = QStringLiteral("INSERT INTO ") + Quoted(table) + QStringLiteral(" SELECT * FROM (VALUES ");
  for (size_t r = 0; r < batch_; ++r) sql += r ? QStringLiteral(", ") + tuple : tuple;
  sql += QStringLiteral(") LIMIT ?");
  const QByteArray u = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &statement_, nullptr);
  if (rc != SQLITE_OK) {
    error_ = AdoError::Make(err::kErrorsInCommand, QString::fromUtf8(sqlite3_errmsg(db_)), sql);
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

// Groups committed earlier stay. Rows sent inside the caller's transaction are left to the caller,
// since ownGroup_ is false then.
SqliteTableWriter::~SqliteTableWriter() {
  // A group still open was not flushed: its rows go (the caller reported a failure or gave up).
  if (ownGroup_ && db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (statement_) sqlite3_finalize(statement_);
}

AdoError SqliteTableWriter::Fail(int rc, const QString& what) {
  (void)rc;
  return AdoError::Make(err::kErrorsInCommand, QString::fromUtf8(sqlite3_errmsg(db_)), what);
}

Variant SqlNumber::ToVariant() const {
  switch (kind) {
    case Kind::Integer: return Variant(integer);
    case Kind::Real: return std::isnan(real) ? Variant::Null() : Variant(real);
    case Kind::Null: break;
  }
  return Variant::Null();
}

AdoError SqliteTableWriter::BeginRow() {
  if (!statement_) return error_ ? error_ : AdoError::Make(err::kUnspecified, QStringLiteral("The table cannot be written."));
  // Autocommit is on only while no transaction is open, so a caller's transaction is joined, not
  // nested, which SQLite would refuse.
  if (!ownGroup_ && sqlite3_get_autocommit(db_)) {
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(0, QStringLiteral("BEGIN"));
    ownGroup_ = true;
  }
  return AdoError::None();
}

AdoError SqliteTableWriter::EndRow() {
  // Every parameter of a row taken is bound for it: no clearing needed.
  ++rows_;
  if (++pending_ == batch_)
    if (AdoError e = Send()) return e;
  // With batches of 64, row 1000 comes after 15 full batches (960 rows); Flush sends the remaining
  // 40 and commits.
  if (rows_ % 1000 == 0) return Flush();
  return AdoError::None();
}

AdoError SqliteTableWriter::Add(const std::vector<Variant>& values) {
  if (AdoError e = BeginRow()) return e;
  QString why;
  const size_t n = types_.size();
  // Parameters count from 1: with 3 columns and 2 rows waiting, this row starts at parameter 7.
  const int first = static_cast<int>(pending_ * n) + 1;
  for (size_t i = 0; i < n; ++i) {
    const int param = first + static_cast<int>(i);
    const bool bound = i < values.size() ? SqliteBindValue(statement_, param, values[i], types_[i], &why)
                                         : sqlite3_bind_null(statement_, param) == SQLITE_OK;
    // pending_ has not moved, so the next row overwrites the half-bound block, and a Send before
    // that leaves it beyond the LIMIT.
    if (!bound) return AdoError::Make(err::kErrorsInCommand, why, QString::fromUtf8(sqlite3_sql(statement_)));
  }
  return EndRow();
}

AdoError SqliteTableWriter::AddNumbers(const SqlNumber* values, size_t count) {
  if (AdoError e = BeginRow()) return e;
  const size_t n = types_.size();
  const int first = static_cast<int>(pending_ * n) + 1;
  for (size_t i = 0; i < n; ++i) {
    const int param = first + static_cast<int>(i);
    const SqlNumber v = i < count ? values[i] : SqlNumber{};
    const int rc = v.kind == SqlNumber::Kind::Integer ? sqlite3_bind_int64(statement_, param, v.integer)
                   : v.kind == SqlNumber::Kind::Real  ? sqlite3_bind_double(statement_, param, v.real)
                                                      : sqlite3_bind_null(statement_, param);
    if (rc != SQLITE_OK) return Fail(rc, QString::fromUtf8(sqlite3_sql(statement_)));
  }
  return EndRow();
}

AdoError SqliteTableWriter::Send() {
  if (pending_ == 0) return AdoError::None();
  sqlite3_bind_int64(statement_, static_cast<int>(batch_ * types_.size()) + 1, static_cast<sqlite3_int64>(pending_));
  // Cleared before the step, so a batch the table refuses is dropped rather than sent again. The
  // reset below is needed before parameters can be bound anew.
  pending_ = 0;
  const int rc = sqlite3_step(statement_);
  sqlite3_reset(statement_);
  if (rc != SQLITE_DONE) return Fail(rc, QString::fromUtf8(sqlite3_sql(statement_)));
  return AdoError::None();
}

AdoError SqliteTableWriter::Flush() {
  if (statement_)
    if (AdoError e = Send()) return e;
  if (!ownGroup_) return AdoError::None();
  // Cleared first because the group ends here either way: a failed COMMIT is rolled back below,
  // after its message is read, and the destructor must not roll back again.
  ownGroup_ = false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const AdoError e = Fail(0, QStringLiteral("COMMIT"));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return e;
  }
  return AdoError::None();
}

}  // namespace tl::ado
