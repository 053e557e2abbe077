/*
 * Answers the folder's own properties and leaves the others to an inner SQLite connection, which
 * OpenInner creates and Close drops; a repeated Close does nothing more, so the destructor can
 * call it at any time.
 */
#include "data/ado/FolderProvider.h"

#include "data/ado/SqliteProvider.h"

namespace tl::ado {

FolderProviderConnection::~FolderProviderConnection() { (void)FolderProviderConnection::Close(); }

AdoError FolderProviderConnection::Close() {
  if (inner_) (void)inner_->Close();
  inner_.reset();
  // The raw handle belongs to the inner database, so it goes with it.
  db_ = nullptr;
  return {};
}

Variant FolderProviderConnection::Property(const QString& name) const {
  const QString n = name.toLower();
  if (n == QLatin1String("dbms name")) return Variant(DbmsName());
  if (n == QLatin1String("data source") || n == QLatin1String("data source name")) return Variant(folder_);
  if (n == QLatin1String("provider name")) return Variant(ProviderName());
  return inner_ ? inner_->Property(name) : Variant();
}

AdoError FolderProviderConnection::OpenInner() {
  std::unique_ptr<ProviderConnection> inner;
  if (AdoError e = CreateSqliteMemoryProvider(inner, db_)) return e;
  inner_ = std::move(inner);
  return {};
}

}  // namespace tl::ado
