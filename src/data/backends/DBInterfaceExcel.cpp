#include "data/backends/DBInterfaceExcel.h"

#include "data/backends/ServerDialect.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "shared/Log.h"

namespace tl {

namespace {

using CursorSettings = serverdialect::CursorChoice;

// A workbook opens every kind as a static cursor (FileCursorFor); only its batch row words its
// log line its own way.
const CursorSettings kExcelBatchUpdate{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                  "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adBatchLockOptimistic"};

}  // namespace

clsDBInterfaceExcel::clsDBInterfaceExcel() : clsDBInterface(QStringLiteral("EXCEL")) {}

bool clsDBInterfaceExcel::bCanDo(const QString& Cmd) const { return Cmd == QLatin1String("tlIIF"); }

std::shared_ptr<ado::Recordset> clsDBInterfaceExcel::OpenRecordset(const QString& sSQL, const QString& rsType) {
  return serverdialect::OpenServerRecordset(*this, sSQL, rsType, serverdialect::FileCursorFor(rsType, kExcelBatchUpdate),
                                            serverdialect::FileReadOnlyClientCursor());
}

// Only the schema qualifier applies: brackets, line breaks and the dialect's functions reach the
// provider as written.
CountFirstArray clsDBInterfaceExcel::TranslateSQL(const QString& sSQL) { return SingleStatement(sSQL); }

QString clsDBInterfaceExcel::ConcatSQL(const QString& c1, const QString& c2) { return c1 + QStringLiteral(" & ") + c2; }

QString clsDBInterfaceExcel::tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  return QStringLiteral("IIF(") + sCond + QLatin1Char(',') + sTrue + QLatin1Char(',') + sFalse + QLatin1Char(')');
}

int clsDBInterfaceExcel::MaxTableNameLength() const { return 30; }

QString clsDBInterfaceExcel::FieldSeparator(int FieldType) const {
  switch (FieldType) {
    case adDate:
    case adDBDate:
    case adBSTR:
    case adChar:
    case adLongVarChar:
    case adLongVarWChar:
    case adVarChar:
    case adVarWChar:
      return QStringLiteral("\"");
    default:
      // Numbers, and also adWChar, adDBTime and adDBTimeStamp, which sheets never report.
      return QString();
  }
}

QString clsDBInterfaceExcel::MapSQLDataType(const QString& colType) const {
  const QString upper = colType.toUpper();
  if (upper == QLatin1String("DATE")) return QStringLiteral("DATETIME");
  if (upper == QLatin1String("COUNTER")) return QStringLiteral("INTEGER");
  return colType;
}

QString clsDBInterfaceExcel::GetSQLDataType(const ado::FieldInfo&) { return QStringLiteral("Char(1)"); }

long long clsDBInterfaceExcel::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString&, const QString&) {
  if (!oRs || oRs->State() != ado::adStateOpen) return 0;
  return oRs->RecordCount();
}

bool clsDBInterfaceExcel::bGetViewsFromTables() const { return false; }

bool clsDBInterfaceExcel::bGetProcsFromTables() const { return false; }

bool clsDBInterfaceExcel::FilterViewType(const ado::CatalogTable* vw) const { return vw != nullptr; }

bool clsDBInterfaceExcel::FilterProcType(const ado::CatalogTable* proc) const { return proc != nullptr; }

bool clsDBInterfaceExcel::FilterTableType(const ado::CatalogTable* tbl) const {
  return tbl != nullptr && tbl->type == QLatin1String("SYSTEM TABLE");
}

QString clsDBInterfaceExcel::DatabaseName() {
  // The connection's default database is the provider's "Current Catalog"; a workbook has none.
  return oConn_ ? oConn_->Property(QStringLiteral("Current Catalog")).ToString() : QString();
}

void RegisterExcelBackEnd() {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("EXCEL"), [] { return std::make_unique<clsDBInterfaceExcel>(); });
}

namespace {
// Linked in, the back-end serves its label from the start.
[[maybe_unused]] const bool kExcelRegistered = (RegisterExcelBackEnd(), true);
}  // namespace

}  // namespace tl
