/*
 * Shared steps for producing a sample's result table: taking over source columns, counting rows,
 * reporting data errors and storing rows. BatchWriter settles on one of two paths when it is
 * constructed: a direct SQLite writer if that reports ready, otherwise the recordset it was given,
 * if there is one. Callers add rows and then end with Finish, which writes what is still waiting,
 * or with Abandon, which gives it up.
 */
#include "analysis/sample/SampleOutput.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTableWriter.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/Log.h"

#include <sqlite3.h>

namespace tl::sample {

// Columns keep their order, and a name already in the builder gets the first free number from 0:
// with ID present, a source column id becomes id0, or id1 if id0 is taken too. The rename touches
// the local copy in col, not the source table.
void AddSourceColumns(clsNewADOTable& builder, const clsADOTable& table) {
  const int n = table.ColumnsCount();
  for (int i = 0; i < n; ++i) {
    std::optional<ado::FieldInfo> col = table.Columns(Variant(i));
    if (!col) continue;
    // Asks the builder afresh each time, so columns added earlier in this loop count as taken.
    // Case is ignored because SQL column names differing only in case would clash.
    auto taken = [&builder](const QString& name) {
      for (const ado::FieldInfo& c : builder.Definition().columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return true;
      return false;
    };
    if (taken(col->name)) {
      const QString base = col->name;
      for (int k = 0;; ++k) {
        col->name = base + QString::number(k);
        if (!taken(col->name)) break;
      }
    }
    builder.AddColumn(*col);
  }
}

// Here from is everything after the count, so it must bring its own From keyword and any
// condition. -1 means the count failed, which keeps it apart from 0 for an empty selection.
long long CountSelection(const std::shared_ptr<ado::Connection>& conn, const QString& from) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, QStringLiteral("Select Count(*) ") + from, QStringLiteral("ReadOnly"));
  if (!rs || rs->IsEOF()) {
    if (rs) svCloseRS(rs);
    return -1;
  }
  Variant n;
  // GetValue answers an error, so the negation means success.
  const bool ok = !rs->GetValue(0, n);
  svCloseRS(rs);
  return ok ? n.ToLongLong() : -1;
}

// where and from must describe the same selection, since either may supply the count. A first
// answer of 0 is also checked by the count statement.
long long SelectionCount(const clsADOTable& table, const std::shared_ptr<ado::Recordset>& rs, const QString& where,
                         const QString& from) {
  long long count = -1;
  if (table.oDBI) count = table.oDBI->recordCount(rs, table.TableName, where);
  // A forward cursor does not know its rows; a count statement does, without a second walk.
  if (count < 1) count = CountSelection(table.oConn, from);
  return count;
}

// An estimate for showing progress, not a row count: addresses 1, 2 and 900 give 900 for three
// rows. With a condition the table's edge says nothing about the selection, so SelectionCount
// answers instead.
long long ProgressCount(const clsADOTable& table, const std::shared_ptr<ado::Recordset>& rs, const QString& where,
                        const QString& from) {
  // The largest row address: one lookup at the table's edge instead of a count over every row.
  sqlite3* db = table.oConn && where.isEmpty() ? ado::SqliteHandle(*table.oConn) : nullptr;
  if (const auto range = db ? ado::SqliteRowAddressRange(db, table.TableName) : std::nullopt; range && range->second > 0)
    return range->second;
  return SelectionCount(table, rs, where, from);
}

void ShowLastDataError() {
  ShowLastErrorMessage();
}

void ShowDataFailure(const QString& routine, const ado::AdoError& e, const QString& what) {
  // An error without a number still leaves a nonzero LastErrorNumber.
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  if (!what.isEmpty() && IsDiskFull(e)) {
    LastErrorText = DiskFullText(what);
    ShowMessage(LastErrorText, vbCritical);
    return;
  }
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  ShowLastDataError();
}

BatchWriter::BatchWriter(std::shared_ptr<ado::Recordset> rs, const std::shared_ptr<ado::Connection>& conn,
                         const QString& table)
    : rs_(std::move(rs)) {
  if (!rs_ || !conn || table.isEmpty()) return;
  std::vector<int> types;
  for (int f = 0; f < rs_->FieldCount(); ++f) types.push_back(rs_->Field(f).type);
  auto direct = std::make_unique<ado::SqliteTableWriter>(*conn, table, std::move(types));
  if (!direct->Ready()) return;  // the recordset writes
  direct_ = std::move(direct);
  // Closed once the direct writer is ready, so two writers never hold the table together.
  svCloseRS(rs_);
  rs_.reset();
}

// No recordset to fall back on: if the direct writer is not ready, each Add answers an error.
BatchWriter::BatchWriter(const std::shared_ptr<ado::Connection>& conn, const QString& table, const std::vector<int>& types) {
  if (!conn || table.isEmpty()) return;
  auto direct = std::make_unique<ado::SqliteTableWriter>(*conn, table, types);
  if (direct->Ready()) direct_ = std::move(direct);
}

BatchWriter::~BatchWriter() = default;

ado::AdoError BatchWriter::Add(const std::vector<Variant>& values) {
  if (direct_) {
    ado::AdoError e = direct_->Add(values);
    if (e.ok()) ++rows_;
    return e;
  }
  if (!rs_) return ado::AdoError::Make(ado::err::kUnspecified, QStringLiteral("The result table cannot be written."));
  if (ado::AdoError e = rs_->AddNew()) return e;
  // Values go in by position; surplus ones are ignored and fields beyond the list are not set.
  const int n = std::min(static_cast<int>(values.size()), rs_->FieldCount());
  for (int f = 0; f < n; ++f)
    if (ado::AdoError e = rs_->SetValue(f, values[static_cast<size_t>(f)])) {
      (void)rs_->CancelUpdate();
      return e;
    }
  if (ado::AdoError e = rs_->Update()) return e;
  pending_ = true;
  // For 2500 rows, two batches go out here and 500 rows wait for Finish. pending_ is cleared
  // before the call, so Finish does not resend a batch that failed.
  if (++rows_ % 1000 == 0) {
    pending_ = false;
    if (ado::AdoError e = rs_->UpdateBatch()) return e;
  }
  return ado::AdoError::None();
}

ado::AdoError BatchWriter::AddNumbers(const ado::SqlNumber* values, size_t count) {
  if (direct_) {
    ado::AdoError e = direct_->AddNumbers(values, count);
    if (e.ok()) ++rows_;
    return e;
  }
  std::vector<Variant> row;
  row.reserve(count);
  // Add counts the row on this path, so rows_ must not be raised here as well.
  for (size_t i = 0; i < count; ++i) row.push_back(values[i].ToVariant());
  return Add(row);
}

// Has to be called after the last row, as the destructor does not send a part-filled batch. The
// direct writer is released even when its flush fails, and the error is still returned.
ado::AdoError BatchWriter::Finish() {
  if (direct_) {
    ado::AdoError e = direct_->Flush();
    direct_.reset();
    return e;
  }
  ado::AdoError e;
  if (rs_ && pending_) e = rs_->UpdateBatch();
  pending_ = false;
  if (rs_) svCloseRS(rs_);
  return e;
}

// Leaves neither path in place, so a later Add answers an error instead of writing.
void BatchWriter::Abandon() {
  direct_.reset();  // its open group rolls back
  if (rs_) {
    (void)rs_->CancelUpdate();
    svCloseRS(rs_);
    rs_.reset();
  }
  pending_ = false;
}

}  // namespace tl::sample
