#include "data/ado/OdbcRecordset.h"

#include "data/ado/StatementPoll.h"
#include "shared/DateOrder.h"

#include <QRegularExpression>

namespace tl::ado::odbc {

void OdbcRecordset::FreeHandles() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  stmt_ = nullptr;
  for (auto& [sql, st] : writeCache_) SQLFreeHandle(SQL_HANDLE_STMT, st);
  writeCache_.clear();
}

AdoError OdbcRecordset::Execute() {
  OdbcConnection* conn = conn_;
  if (AdoError e = conn->Settle()) return Fail(e);
  if (!conn_) return Fail(conn->LostError());
  // The call may outlive this recordset (a connection given up on): it holds what it needs.
  const bool write = conn->MayWrite(sql_);
  SQLRETURN rc = SQL_ERROR;
  const AdoError ended =
      prepared_ ? conn->OnServer(stmt_, [](SQLHSTMT h) { return SQLExecute(h); }, rc, write, sql_)
                : conn->OnServer(
                      stmt_, [q = sql_](SQLHSTMT h) { return SQLExecDirectW(h, W(q), static_cast<SQLINTEGER>(q.size())); }, rc,
                      write, sql_);
  if (ended) return EndedWith(conn, ended);
  stmtPos_ = -1;
  stmtDone_ = false;
  if (rc == SQL_NO_DATA) {
    stmtDone_ = true;
    return Ok();
  }
  if (!SQL_SUCCEEDED(rc)) return Fail(StmtError(stmt_, source_));
  return Ok();
}

// A call of this recordset's that did not return: its statement went with the call (the
// connection's pending call, or a connection given up on), and the recordset is closed.
AdoError OdbcRecordset::EndedWith(OdbcConnection* conn, const AdoError& why) {
  if (conn_) {
    conn->Detach(this);
    Abandon();
  }
  return Fail(why);
}

AdoError OdbcRecordset::Rerun() {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  return Execute();
}

AdoError OdbcRecordset::Open() {
  if (AdoError refused = conn_->RefusedText(sql_)) return Fail(refused);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_->Dbc(), &stmt_))) {
    stmt_ = nullptr;
    return DiagError(SQL_HANDLE_DBC, conn_->Dbc(), source_, QStringLiteral("No statement handle."));
  }
  // Prepared once, so that moving back (which runs the statement again) costs no new parse.
  // Statements a driver cannot prepare run directly each time instead.
  // A server's driver may prepare on the server, which waits for it as an execution does.
  OdbcConnection* conn = conn_;
  SQLRETURN rc = SQL_ERROR;
  const AdoError ended = conn->OnServer(
      stmt_, [q = sql_](SQLHSTMT h) { return SQLPrepareW(h, W(q), static_cast<SQLINTEGER>(q.size())); }, rc);
  if (ended) return EndedWith(conn, ended);
  prepared_ = SQL_SUCCEEDED(rc);
  if (!prepared_) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_->Dbc(), &stmt_))) {
      stmt_ = nullptr;
      return DiagError(SQL_HANDLE_DBC, conn_->Dbc(), source_, QStringLiteral("No statement handle."));
    }
  }
  if (AdoError e = Execute()) return e;
  SQLSMALLINT n = 0;
  SQLNumResultCols(stmt_, &n);
  if (n <= 0) {
    // A statement without rows (an INSERT opened as a recordset) ran; like ADO, the recordset
    // it gives is closed.
    while (SQLMoreResults(stmt_) == SQL_SUCCESS) {
    }
    FreeHandles();
    open_ = false;
    return Ok();
  }
  for (SQLSMALLINT c = 1; c <= n; ++c) {
    FieldInfo f = DescribeColumn(stmt_, static_cast<SQLUSMALLINT>(c));
    auto attrText = [&](SQLUSMALLINT what) { return ColumnAttrText(stmt_, static_cast<SQLUSMALLINT>(c), what); };
    if (Writable()) {
      f.baseTable = attrText(SQL_DESC_BASE_TABLE_NAME);
      if (f.baseTable.isEmpty()) f.baseTable = attrText(SQL_DESC_TABLE_NAME);
      f.baseColumn = f.baseTable.isEmpty() ? QString() : attrText(SQL_DESC_BASE_COLUMN_NAME);
      if (!f.baseTable.isEmpty() && f.baseColumn.isEmpty()) f.baseColumn = f.name;
      if (!f.baseTable.isEmpty() && baseSchema_.isEmpty()) baseSchema_ = attrText(SQL_DESC_SCHEMA_NAME);
    }
    serverDoubles_.push_back(conn_ && conn_->IsMySql() && IsComputedTextColumn(stmt_, static_cast<SQLUSMALLINT>(c), f));
    fields_.push_back(std::move(f));
  }
  if (Writable()) FindWriteTarget();
  open_ = true;
  pos_ = -1;
  return GoTo(0);
}

// Finds the one table the columns come from and what identifies its rows. Drivers that do not
// name the base table of a column (FreeTDS without browse information) leave it to the
// statement itself: a plain "SELECT ... FROM table [WHERE ...] [ORDER BY ...]".
void OdbcRecordset::FindWriteTarget() {
  QStringList tables;
  for (const FieldInfo& f : fields_)
    if (!f.baseTable.isEmpty() && !tables.contains(f.baseTable, Qt::CaseInsensitive)) tables << f.baseTable;
  QString schema = baseSchema_;
  QString table;
  if (tables.size() == 1) {
    table = tables.front();
  } else if (tables.isEmpty()) {
    static const QRegularExpression simple(
        QStringLiteral("^SELECT\\s+(?:TOP\\s+\\d+\\s+)?.+?\\s+FROM\\s+([^\\s,()]+)\\s*(?:(?:WHERE|ORDER\\s+BY)\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression complex(QStringLiteral("\\b(JOIN|UNION|GROUP\\s+BY|DISTINCT|HAVING)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = simple.match(sql_);
    if (!m.hasMatch() || sql_.contains(complex)) return;
    auto unquote = [](QString n) {
      if (n.size() > 1 && (n.startsWith(QLatin1Char('[')) || n.startsWith(QLatin1Char('"')) || n.startsWith(QLatin1Char('`'))))
        n = n.mid(1, n.size() - 2);
      return n;
    };
    const QStringList parts = m.captured(1).split(QLatin1Char('.'));
    if (parts.size() > 2) return;
    table = unquote(parts.back());
    schema = parts.size() == 2 ? unquote(parts.front()) : QString();
    std::vector<FieldInfo> cols;
    if (!conn_->Columns(schema.isEmpty() ? table : schema + QLatin1Char('.') + table, cols).ok()) return;
    for (FieldInfo& f : fields_)
      for (const FieldInfo& c : cols)
        if (c.name.compare(f.name, Qt::CaseInsensitive) == 0) {
          f.baseTable = table;
          f.baseColumn = c.name;
        }
  }
  if (table.isEmpty()) return;
  table_ = schema.isEmpty() ? conn_->QuoteName(table) : conn_->QuoteName(schema) + QLatin1Char('.') + conn_->QuoteName(table);
  QStringList pk;
  (void)conn_->PrimaryKey(schema, table, pk);
  std::vector<int> keyFields;
  for (const QString& k : pk) {
    int found = -1;
    for (int i = 0; i < FieldCount(); ++i)
      if (fields_[static_cast<size_t>(i)].baseColumn.compare(k, Qt::CaseInsensitive) == 0) found = i;
    if (found < 0) {
      keyFields.clear();
      break;
    }
    keyFields.push_back(found);
  }
  if (!keyFields.empty()) {
    criteria_ = keyFields;
    keyed_ = true;
    return;
  }
  // No usable key: every column that compares exactly. Long values cannot be compared on most
  // servers and single-precision floats do not come back equal to what is stored.
  for (int i = 0; i < FieldCount(); ++i) {
    const FieldInfo& f = fields_[static_cast<size_t>(i)];
    if (f.baseColumn.isEmpty() || f.type == adLongVarWChar || f.type == adLongVarChar || f.type == adLongVarBinary ||
        f.type == adSingle || IsBinaryType(f.type))
      continue;
    criteria_.push_back(i);
  }
}

AdoError OdbcRecordset::FetchOne(bool& gotRow) {
  gotRow = false;
  if (stmtDone_) return Ok();
  SQLRETURN rc;
  {
    OdbcConnection::Running running(conn_, stmt_);
    rc = SQLFetch(stmt_);
  }
  if (SQL_SUCCEEDED(rc)) {
    ++stmtPos_;
    gotRow = true;
    return Ok();
  }
  stmtDone_ = true;
  if (rc == SQL_NO_DATA) {
    count_ = stmtPos_ + 1;
    addedAtCount_ = added_;
    return Ok();
  }
  return Fail(StmtError(stmt_, source_));
}

AdoError OdbcRecordset::CaptureRow() {
  row_.assign(fields_.size(), Variant());
  // Each value of an SQLite source's date column by itself, in the user's order.
  const StoredDates dates{false, UserDateOrder()};
  for (size_t i = 0; i < fields_.size(); ++i) {
    const SQLRETURN rc = ReadCell(stmt_, static_cast<SQLUSMALLINT>(i + 1), fields_[i], row_[i],
                                  conn_ && conn_->IsSqlite() ? &dates : nullptr, i < serverDoubles_.size() && serverDoubles_[i]);
    if (!SQL_SUCCEEDED(rc)) return Fail(StmtError(stmt_, source_));
  }
  // A short window of recent rows makes stepping back one row free; forward-only sets never
  // step back, so they skip the copy.
  if (cursor_ != adOpenForwardOnly) {
    constexpr size_t kWindow = 64;
    window_.emplace_back(stmtPos_, row_);
    if (window_.size() > kWindow) window_.pop_front();
  }
  return Ok();
}

AdoError OdbcRecordset::GoTo(long long target) {
  if (!open_) return Closed();
  if (target < 0) {
    pos_ = -1;
    atEnd_ = false;
    return Ok();
  }
  for (const auto& w : window_) {
    if (w.first == target) {
      row_ = w.second;
      pos_ = target;
      atEnd_ = false;
      return Ok();
    }
  }
  if (count_ >= 0 && target >= count_) {
    pos_ = count_;
    atEnd_ = true;
    return Ok();
  }
  if (target <= stmtPos_ || stmtDone_) {
    if (cursor_ == adOpenForwardOnly && target != 0) return Fail(BackwardError());
    if (AdoError e = Rerun()) return e;
  }
  while (stmtPos_ < target) {
    bool got = false;
    if (AdoError e = FetchOne(got)) return e;
    if (!got) {
      pos_ = count_ >= 0 ? count_ : stmtPos_ + 1;
      atEnd_ = true;
      return Ok();
    }
    // Rows skipped on the way are only read when they might be revisited.
    if (stmtPos_ == target || (cursor_ != adOpenForwardOnly && stmtPos_ >= target - 64))
      if (AdoError e = CaptureRow()) return e;
  }
  pos_ = target;
  atEnd_ = false;
  return Ok();
}

AdoError OdbcRecordset::MoveNext() {
  if (!open_) return Closed();
  if (atEnd_) return NoCurrent();
  return GoTo(pos_ + 1);
}

AdoError OdbcRecordset::MovePrevious() {
  if (!open_) return Closed();
  if (pos_ < 0) return NoCurrent();
  if (cursor_ == adOpenForwardOnly) return Fail(BackwardError());
  return GoTo(pos_ - 1);
}

AdoError OdbcRecordset::MoveFirst() {
  if (!open_) return Closed();
  return GoTo(0);
}

AdoError OdbcRecordset::MoveLast() {
  if (!open_) return Closed();
  if (cursor_ == adOpenForwardOnly) return Fail(BackwardError());
  if (RecordCount() < 0)
    return Fail(lastError_.ok() ? AdoError::Make(err::kUnspecified, QStringLiteral("The rows cannot be counted.")) : lastError_);
  // The statement's own rows: rows this recordset added are not among them.
  return GoTo(count_ > 0 ? count_ - 1 : 0);
}

AdoError OdbcRecordset::Move(long long rows) {
  if (!open_) return Closed();
  if (rows < 0 && cursor_ == adOpenForwardOnly) return Fail(BackwardError());
  const long long target = (pos_ < 0 ? -1 : pos_) + rows;
  return GoTo(target < -1 ? -1 : target);
}

long long OdbcRecordset::RecordCount() {
  if (!open_) return -1;
  if (cursor_ == adOpenForwardOnly && !stmtDone_) return -1;
  if (count_ < 0) {
    long long n = -1;
    if (AdoError e = conn_->CountRows(sql_, n)) {
      Fail(e);
      return -1;
    }
    count_ = n;
    // Rows this recordset added before the count are in it already.
    addedAtCount_ = added_;
  }
  return count_ + added_ - addedAtCount_;
}

AdoError OdbcRecordset::GetValue(int index, Variant& out) const {
  out = Variant();
  if (!open_) return Closed();
  if (index < 0 || index >= FieldCount()) return Fail(NotFoundError());
  const auto i = static_cast<size_t>(index);
  if ((edit_ == EditMode::Add || edit_ == EditMode::Edit) && editing_.set[i]) {
    out = editing_.values[i];
    return Ok();
  }
  if (edit_ == EditMode::Add) {
    out = Variant::Null();
    return Ok();
  }
  if (pos_ < 0 || atEnd_) return NoCurrent();
  out = row_[i];
  return Ok();
}

AdoError OdbcRecordset::AddNew() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::AddNew();
  if (table_.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Current Recordset does not support updating: its rows do not come from one table.")));
  if (edit_ != EditMode::None)
    if (AdoError e = Update()) return e;
  edit_ = EditMode::Add;
  editing_ = Pending{EditMode::Add, {}, std::vector<Variant>(fields_.size()), std::vector<bool>(fields_.size(), false)};
  return Ok();
}

AdoError OdbcRecordset::SetValue(int index, const Variant& value) {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::SetValue(index, value);
  if (index < 0 || index >= FieldCount()) return Fail(NotFoundError());
  const auto i = static_cast<size_t>(index);
  if (fields_[i].baseColumn.isEmpty() || table_.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Field '%1' cannot be updated: it is not a column of a table.").arg(fields_[i].name)));
  if (edit_ == EditMode::None) {
    // Assigning to a field of the current row starts editing it.
    if (pos_ < 0 || atEnd_) return NoCurrent();
    if (criteria_.empty())
      return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support updating existing rows.")));
    edit_ = EditMode::Edit;
    editing_ = Pending{EditMode::Edit, row_, std::vector<Variant>(fields_.size()), std::vector<bool>(fields_.size(), false)};
  }
  editing_.values[i] = value;
  editing_.set[i] = true;
  return Ok();
}

QString OdbcRecordset::Criteria(const Pending& p, std::vector<int>& bound) const {
  QStringList parts;
  for (int c : criteria_) {
    const QString col = conn_->QuoteName(fields_[static_cast<size_t>(c)].baseColumn);
    const Variant& v = p.original[static_cast<size_t>(c)];
    if (v.IsNull() || v.IsEmpty()) {
      parts << col + QStringLiteral(" IS NULL");
    } else {
      parts << col + QStringLiteral(" = ?");
      bound.push_back(c);
    }
  }
  return parts.join(QStringLiteral(" AND "));
}

AdoError OdbcRecordset::RunWrite(const QString& sql, std::vector<Param>& params, long long* affected) {
  if (affected) *affected = 0;
  // The same statement repeats row after row: prepared once for the recordset's lifetime.
  SQLHSTMT& st = writeCache_[sql];
  if (!st) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_->Dbc(), &st))) {
      st = nullptr;
      writeCache_.erase(sql);
      return DiagError(SQL_HANDLE_DBC, conn_->Dbc(), sql, QStringLiteral("No statement handle."));
    }
    QString q = sql;
    if (!SQL_SUCCEEDED(SQLPrepareW(st, W(q), static_cast<SQLINTEGER>(q.size())))) {
      AdoError e = StmtError(st, sql);
      SQLFreeHandle(SQL_HANDLE_STMT, st);
      writeCache_.erase(sql);
      return e;
    }
  }
  if (!SQL_SUCCEEDED(BindParams(st, params))) return StmtError(st, sql);
  SQLRETURN rc;
  {
    OdbcConnection::Running running(conn_, st);
    rc = SQLExecute(st);
  }
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) {
    AdoError e = StmtError(st, sql);
    SQLFreeStmt(st, SQL_CLOSE);
    return e;
  }
  SQLLEN n = 0;
  if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(SQLRowCount(st, &n)) || n < 0) n = 0;
  if (affected) *affected = n;
  SQLFreeStmt(st, SQL_CLOSE);
  return {};
}

AdoError OdbcRecordset::WritePending(const Pending& p) {
  std::vector<int> setCols;
  for (size_t i = 0; i < p.set.size(); ++i)
    if (p.set[i]) setCols.push_back(static_cast<int>(i));
  QString sql;
  std::vector<int> bound;   // fields whose new value is a parameter, in order
  std::vector<int> where;   // fields whose original value is a parameter, in order
  if (p.mode == EditMode::Add) {
    if (setCols.empty()) {
      sql = conn_->IsMySql() ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(table_)
                             : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_);
    } else {
      QStringList names, marks;
      for (int c : setCols) {
        names << conn_->QuoteName(fields_[static_cast<size_t>(c)].baseColumn);
        marks << QStringLiteral("?");
        bound.push_back(c);
      }
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
  } else {
    if (p.mode == EditMode::Edit && setCols.empty()) return Ok();
    if (criteria_.empty())
      return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support updating existing rows.")));
    const QString criteria = Criteria(p, where);
    if (p.mode == EditMode::Edit) {
      QStringList sets;
      for (int c : setCols) {
        sets << conn_->QuoteName(fields_[static_cast<size_t>(c)].baseColumn) + QStringLiteral(" = ?");
        bound.push_back(c);
      }
      sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table_, sets.join(QStringLiteral(", ")), criteria);
    } else {
      sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, criteria);
    }
  }

  auto params = [&](bool withValues, bool withWhere, std::vector<Param>& out) -> AdoError {
    out.clear();
    QString why;
    if (withValues)
      for (int c : bound) {
        Param prm;
        if (!MakeParam(p.values[static_cast<size_t>(c)], fields_[static_cast<size_t>(c)], prm, &why))
          return AdoError::Make(err::kErrorsInCommand, why, sql);
        out.push_back(std::move(prm));
      }
    if (withWhere)
      for (int c : where) {
        Param prm;
        if (!MakeParam(p.original[static_cast<size_t>(c)], fields_[static_cast<size_t>(c)], prm, &why))
          return AdoError::Make(err::kErrorsInCommand, why, sql);
        out.push_back(std::move(prm));
      }
    return {};
  };

  std::vector<Param> prm;
  if (AdoError e = params(true, true, prm)) return Fail(e);
  if (p.mode == EditMode::Add) {
    if (AdoError e = RunWrite(sql, prm, nullptr)) return Fail(e);
    return Ok();
  }

  const AdoError notFound = AdoError::Make(err::kRowNotFound,
                                           QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read."), sql);
  if (keyed_) {
    long long affected = 0;
    if (AdoError e = RunWrite(sql, prm, &affected)) return Fail(e);
    // MySQL counts changed rows, not matched ones: an UPDATE to the same values reports 0.
    if (p.mode == EditMode::Delete && affected == 0) return Fail(notFound);
    return Ok();
  }
  // Without a key the row is found by its values: exactly one row must match, checked inside
  // the same transaction as the write so that no other row is ever changed.
  bool own = false;
  if (AdoError e = conn_->BeginOwn(own)) return Fail(e);
  std::vector<Param> wherePrm;
  AdoError e = params(false, true, wherePrm);
  long long matches = 0;
  if (!e) {
    std::vector<int> unused;
    const QString count = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table_, Criteria(p, unused));
    StmtHandle st(conn_->Dbc());
    QString q = count;
    if (!st) e = DiagError(SQL_HANDLE_DBC, conn_->Dbc(), count, QStringLiteral("No statement handle."));
    else if (!SQL_SUCCEEDED(SQLPrepareW(st.get(), W(q), static_cast<SQLINTEGER>(q.size()))) ||
             !SQL_SUCCEEDED(BindParams(st.get(), wherePrm)) || !SQL_SUCCEEDED(SQLExecute(st.get())) ||
             !SQL_SUCCEEDED(SQLFetch(st.get())))
      e = StmtError(st.get(), count);
    else {
      SQLBIGINT n = 0;
      SQLLEN ind = 0;
      SQLGetData(st.get(), 1, SQL_C_SBIGINT, &n, sizeof(n), &ind);
      matches = n;
    }
  }
  if (!e && matches == 0) e = notFound;
  if (!e && matches > 1)
    e = AdoError::Make(err::kUnspecified,
                       QStringLiteral("Key column information is insufficient or incorrect. Too many rows were affected by update."), sql);
  if (!e) e = RunWrite(sql, prm, nullptr);
  AdoError end = conn_->EndOwn(own, !e);
  if (e) return Fail(e);
  if (end) return Fail(end);
  return Ok();
}

AdoError OdbcRecordset::Update() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::Update();
  if (edit_ == EditMode::None) return Ok();
  Pending p = std::move(editing_);
  edit_ = EditMode::None;
  editing_ = Pending{};
  if (lock_ == adLockBatchOptimistic) {
    if (p.mode == EditMode::Edit)
      for (size_t i = 0; i < p.set.size(); ++i)
        if (p.set[i] && i < row_.size()) row_[i] = p.values[i];
    if (p.mode == EditMode::Add) ++added_;
    batch_.push_back(std::move(p));
    return Ok();
  }
  if (AdoError e = WritePending(p)) return e;
  // The current row shows the new values once they are stored.
  if (p.mode == EditMode::Edit) {
    for (size_t i = 0; i < p.set.size(); ++i)
      if (p.set[i] && i < row_.size()) row_[i] = p.values[i];
    for (auto& w : window_)
      if (w.first == pos_) w.second = row_;
  }
  if (p.mode == EditMode::Add) ++added_;
  return Ok();
}

AdoError OdbcRecordset::CancelUpdate() {
  edit_ = EditMode::None;
  editing_ = Pending{};
  return Ok();
}

AdoError OdbcRecordset::UpdateBatch() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::UpdateBatch();
  if (edit_ != EditMode::None)
    if (AdoError e = Update()) return e;
  if (batch_.empty()) return Ok();
  // One transaction for the batch. A row that fails is reported (the first failure) and the
  // others are kept, as a batch update keeps the rows that did not conflict.
  bool own = false;
  if (AdoError e = conn_->BeginOwn(own)) return Fail(e);
  std::vector<Pending> batch;
  batch.swap(batch_);
  AdoError first;
  for (const Pending& p : batch) {
    AdoError e = WritePending(p);
    if (e && first.ok()) first = e;
  }
  if (AdoError e = conn_->EndOwn(own, true)) return Fail(e);
  return first ? Fail(first) : Ok();
}

AdoError OdbcRecordset::Delete() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::Delete();
  if (pos_ < 0 || atEnd_) return NoCurrent();
  if (table_.isEmpty() || criteria_.empty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support deleting rows.")));
  Pending p{EditMode::Delete, row_, {}, std::vector<bool>(fields_.size(), false)};
  if (lock_ == adLockBatchOptimistic) {
    batch_.push_back(std::move(p));
    return Ok();
  }
  return WritePending(p);
}

AdoError OdbcRecordset::Close() {
  // The first close of a recordset the connection let go of (given up on) is its owner's
  // ordinary close after the failure, which was said already: it is quiet.
  if (!open_) return std::exchange(abandoned_, false) ? Ok() : Closed();
  // Batch rows never sent are dropped, as closing a batch recordset without UpdateBatch drops them.
  batch_.clear();
  FreeHandles();
  window_.clear();
  row_.clear();
  open_ = false;
  if (conn_) conn_->Detach(this);
  conn_ = nullptr;
  owner_.reset();
  return Ok();
}

}  // namespace tl::ado::odbc
