#include "data/backends/DbPropertyRead.h"

#include "data/backends/DBIConnections.h"

namespace tl {

Variant svGetDBProperty(const std::shared_ptr<ado::Connection>& oConn, const QString& PropName, const Variant& Default,
                        bool bIsNumeric) {
  const std::shared_ptr<clsDBProperties> properties = clsDBIConnections::Properties(oConn);
  const std::shared_ptr<clsDBIConnection> entry = clsDBIConnections::Connection(oConn);
  // An unregistered connection has no properties file to read: the caller gets its default
  // rather than a failure it would have no way to report.
  if (!properties || !entry) return Default;
  // Read afresh: the Options dialog and the password prompt write the same file through objects
  // of their own.
  properties->Init(entry->mdb);
  return properties->GetPropertyValue(PropName, Default, bIsNumeric);
}

}  // namespace tl
