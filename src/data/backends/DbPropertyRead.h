#pragma once
// Reading one per-database property (DbProperties.h) of the database behind a registered
// connection. The back-ends read their schema qualifier through it, the main window its start-up
// SQL, the audit trail its switch and the read-only rule its flag.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>

namespace tl {

// Re-reads the database's properties file into the registry entry's properties (so lines another
// properties object wrote since are seen; nothing is cached) and answers the property's text, or
// its leading number when bIsNumeric. Default, unchanged, when the file has no such line, and
// also when the connection is not registered.
Variant svGetDBProperty(const std::shared_ptr<ado::Connection>& oConn, const QString& PropName, const Variant& Default,
                        bool bIsNumeric = false);

}  // namespace tl
