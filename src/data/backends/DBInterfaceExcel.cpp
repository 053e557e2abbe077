/*
 * Overrides column typing and row counting for workbooks, and registers the back-end's factory
 * during static initialisation.
 */
#include "data/backends/DBInterfaceExcel.h"

#include "data/backends/DBIConnections.h"

namespace tl {

clsDBInterfaceExcel::clsDBInterfaceExcel() : clsDBInterface(QStringLiteral("EXCEL"), BackEndKind::Excel) {}

// The column is ignored, so the inherited warning about unlisted types is not shown.
QString clsDBInterfaceExcel::GetSQLDataType(const ado::FieldInfo&) { return QStringLiteral("Char(1)"); }

long long clsDBInterfaceExcel::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString&, const QString&) {
  // Gives 0 where the inherited body gives -1 for a null recordset.
  if (!oRs || oRs->State() != ado::adStateOpen) return 0;
  return oRs->RecordCount();
}

void RegisterExcelBackEnd() {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("EXCEL"), [] { return std::make_unique<clsDBInterfaceExcel>(); });
}

namespace {
// Linked in, the back-end serves its label from the start.
[[maybe_unused]] const bool kExcelRegistered = (RegisterExcelBackEnd(), true);
}  // namespace

}  // namespace tl
