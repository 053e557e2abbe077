#include "analysis/sample/SampleOutput.h"

#include "data/access/DataAccess.h"
#include "data/table/clsADOTable.h"
#include "data/table/clsNewADOTable.h"
#include "shared/Log.h"

namespace tl::sample {

void AddSourceColumns(clsNewADOTable& builder, const clsADOTable& table) {
  const int n = table.ColumnsCount();
  for (int i = 0; i < n; ++i) {
    std::optional<ado::FieldInfo> col = table.Columns(Variant(i));
    if (!col) continue;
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

long long CountSelection(const std::shared_ptr<ado::Connection>& conn, const QString& from) {
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, QStringLiteral("Select Count(*) ") + from, QStringLiteral("ReadOnly"));
  if (!rs || rs->IsEOF()) {
    if (rs) svCloseRS(rs);
    return -1;
  }
  Variant n;
  const bool ok = !rs->GetValue(0, n);
  svCloseRS(rs);
  return ok ? n.ToLongLong() : -1;
}

long long SelectionCount(const clsADOTable& table, const std::shared_ptr<ado::Recordset>& rs, const QString& where,
                         const QString& from) {
  long long count = -1;
  if (table.oDBI) count = table.oDBI->recordCount(rs, table.TableName, where);
  // A forward cursor does not know its rows; a count statement does, without a second walk.
  if (count < 1) count = CountSelection(table.oConn, from);
  return count;
}

void ShowLastDataError() {
  ShowMessage(LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')'), vbCritical);
}

void ShowDataFailure(const QString& routine, const ado::AdoError& e) {
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  LastErrorNumber = e.number ? e.number : ado::err::kUnspecified;
  ShowLastDataError();
}

ado::AdoError BatchWriter::Add(const std::vector<Variant>& values) {
  if (ado::AdoError e = rs_->AddNew()) return e;
  const int n = std::min(static_cast<int>(values.size()), rs_->FieldCount());
  for (int f = 0; f < n; ++f)
    if (ado::AdoError e = rs_->SetValue(f, values[static_cast<size_t>(f)])) {
      (void)rs_->CancelUpdate();
      return e;
    }
  if (ado::AdoError e = rs_->Update()) return e;
  pending_ = true;
  if (++rows_ % 1000 == 0) {
    pending_ = false;
    if (ado::AdoError e = rs_->UpdateBatch()) return e;
  }
  return ado::AdoError::None();
}

ado::AdoError BatchWriter::Finish() {
  ado::AdoError e;
  if (rs_ && pending_) e = rs_->UpdateBatch();
  pending_ = false;
  if (rs_) svCloseRS(rs_);
  return e;
}

}  // namespace tl::sample
