/*
 * Maps back-end labels to factories, each call of which makes a new interface object.
 */
#include "data/backends/BackEnds.h"

#include "data/backends/DBInterfaceDB2.h"
#include "data/backends/DBInterfaceExcel.h"
#include "data/backends/DBInterfaceMSSQL.h"
#include "data/backends/DBInterfaceMySQL.h"
#include "data/backends/DBInterfaceOracle.h"

namespace tl {

// JET has no entry because MakeBackEnd falls back to it for a label not found here.
std::map<QString, clsDBIConnections::BackEndFactory> BuiltInBackEnds() {
  std::map<QString, clsDBIConnections::BackEndFactory> m;
  // Keys are case-sensitive and must match ChooseBackEnd's labels exactly: "Oracle" instead of
  // "ORACLE" would silently yield a JET interface.
  m.emplace(QStringLiteral("MSSQL"), [] { return std::make_unique<clsDBInterfaceMSSQL>(); });
  m.emplace(QStringLiteral("MySQL"), [] { return std::make_unique<clsDBInterfaceMySQL>(); });
  m.emplace(QStringLiteral("ORACLE"), [] { return std::make_unique<clsDBInterfaceOracle>(); });
  m.emplace(QStringLiteral("DB2"), [] { return std::make_unique<clsDBInterfaceDB2>(); });
  m.emplace(QStringLiteral("EXCEL"), [] { return std::make_unique<clsDBInterfaceExcel>(); });
  return m;
}

}  // namespace tl
