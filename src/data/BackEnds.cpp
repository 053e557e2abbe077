#include "data/BackEnds.h"

#include "data/DBInterfaceDB2.h"
#include "data/DBInterfaceExcel.h"
#include "data/DBInterfaceMSSQL.h"
#include "data/DBInterfaceMySQL.h"
#include "data/DBInterfaceOracle.h"

namespace tl {

std::map<QString, clsDBIConnections::BackEndFactory> BuiltInBackEnds() {
  std::map<QString, clsDBIConnections::BackEndFactory> m;
  m.emplace(QStringLiteral("MSSQL"), [] { return std::make_unique<clsDBInterfaceMSSQL>(); });
  m.emplace(QStringLiteral("MySQL"), [] { return std::make_unique<clsDBInterfaceMySQL>(); });
  m.emplace(QStringLiteral("ORACLE"), [] { return std::make_unique<clsDBInterfaceOracle>(); });
  m.emplace(QStringLiteral("DB2"), [] { return std::make_unique<clsDBInterfaceDB2>(); });
  m.emplace(QStringLiteral("EXCEL"), [] { return std::make_unique<clsDBInterfaceExcel>(); });
  return m;
}

}  // namespace tl
