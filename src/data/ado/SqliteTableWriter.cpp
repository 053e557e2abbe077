#include "data/ado/SqliteTableWriter.h"

#include "data/ado/SqliteProvider.h"

#include <sqlite3.h>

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
  QString sql = QStringLiteral("INSERT INTO ") + Quoted(table) + QStringLiteral(" VALUES (");
  for (size_t i = 0; i < types_.size(); ++i) sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
  sql += QLatin1Char(')');
  const QByteArray u = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &statement_, nullptr);
  if (rc != SQLITE_OK) {
    error_ = AdoError::Make(err::kErrorsInCommand, QString::fromUtf8(sqlite3_errmsg(db_)), sql);
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

SqliteTableWriter::~SqliteTableWriter() {
  // A group still open was not flushed: its rows go (the caller reported a failure or gave up).
  if (ownGroup_ && db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (statement_) sqlite3_finalize(statement_);
}

AdoError SqliteTableWriter::Fail(int rc, const QString& what) {
  (void)rc;
  return AdoError::Make(err::kErrorsInCommand, QString::fromUtf8(sqlite3_errmsg(db_)), what);
}

AdoError SqliteTableWriter::Add(const std::vector<Variant>& values) {
  if (!statement_) return error_ ? error_ : AdoError::Make(err::kUnspecified, QStringLiteral("The table cannot be written."));
  if (!ownGroup_ && sqlite3_get_autocommit(db_)) {
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(0, QStringLiteral("BEGIN"));
    ownGroup_ = true;
  }
  QString why;
  const size_t n = types_.size();
  for (size_t i = 0; i < n; ++i) {
    const bool bound = i < values.size() ? SqliteBindValue(statement_, static_cast<int>(i) + 1, values[i], types_[i], &why)
                                         : sqlite3_bind_null(statement_, static_cast<int>(i) + 1) == SQLITE_OK;
    if (!bound) {
      sqlite3_reset(statement_);
      return AdoError::Make(err::kErrorsInCommand, why, QString::fromUtf8(sqlite3_sql(statement_)));
    }
  }
  // Every parameter is bound on every row: no clearing needed.
  const int rc = sqlite3_step(statement_);
  sqlite3_reset(statement_);
  if (rc != SQLITE_DONE) return Fail(rc, QString::fromUtf8(sqlite3_sql(statement_)));
  if (++rows_ % 1000 == 0) return Flush();
  return AdoError::None();
}

AdoError SqliteTableWriter::Flush() {
  if (!ownGroup_) return AdoError::None();
  ownGroup_ = false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const AdoError e = Fail(0, QStringLiteral("COMMIT"));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return e;
  }
  return AdoError::None();
}

}  // namespace tl::ado
