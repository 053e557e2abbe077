#pragma once
// A connection to a folder of foreign files (delimited text, dBASE ...) whose tables are served by
// an in-memory SQLite database of this provider: the queries, transactions and catalogue calls go
// to that inner connection, the folder answers "Data Source". A subclass opens the folder (and
// calls OpenInner), names itself and overrides what differs.
#include "data/ado/Ado.h"

#include <memory>

struct sqlite3;

namespace tl::ado {

class FolderProviderConnection : public ProviderConnection {
 public:
  ~FolderProviderConnection() override;

  AdoError Close() override;
  bool IsOpen() const override { return inner_ && inner_->IsOpen(); }
  // "Data Source" and "Data Source Name" are the folder, "DBMS Name" the subclass's, the rest the
  // inner database's.
  Variant Property(const QString& name) const override;
  AdoError SetProperty(const QString& name, const Variant& value) override { return inner_->SetProperty(name, value); }
  AdoError Execute(const QString& sql, long long* recordsAffected) override { return inner_->Execute(sql, recordsAffected); }
  AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) override {
    return inner_->OpenRecordset(owner, sql, cursor, lock, location, out);
  }
  AdoError BeginTrans() override { return inner_->BeginTrans(); }
  AdoError CommitTrans() override { return inner_->CommitTrans(); }
  AdoError RollbackTrans() override { return inner_->RollbackTrans(); }
  int TransactionLevel() const override { return inner_->TransactionLevel(); }
  AdoError Tables(std::vector<CatalogTable>& out) override { return inner_->Tables(out); }
  AdoError Procedures(std::vector<CatalogTable>& out) override {
    out.clear();
    return {};
  }
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out) override { return inner_->Columns(table, out); }
  AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out) override { return inner_->Indexes(table, out); }
  void Interrupt() override {
    if (inner_) inner_->Interrupt();
  }

 protected:
  // The name the "DBMS Name" property gives.
  virtual QString DbmsName() const = 0;
  // Makes the inner database (db_ its raw handle); the subclass loads or links its files into it.
  AdoError OpenInner();

  QString folder_;  // absolute
  sqlite3* db_ = nullptr;
  std::unique_ptr<ProviderConnection> inner_;
};

}  // namespace tl::ado
