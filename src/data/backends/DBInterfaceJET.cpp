#include "data/backends/DBInterfaceJET.h"

#include "data/backends/ServerDialect.h"

#include "data/access/DataAccess.h"
#include "data/access/SqlHistory.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

// The provider spells its own properties with this prefix; callers use the short names.
const char* const kJetPrefix = "Jet OLEDB:";

bool IsEngineTemporary(const QString& name) { return name.startsWith(QLatin1String("~tmp"), Qt::CaseInsensitive); }

using CursorSettings = serverdialect::CursorChoice;

const CursorSettings kJetBatchUpdate{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                  "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockBatchOptimistic"};

}  // namespace

clsDBInterfaceJET::clsDBInterfaceJET() : clsDBInterface(QStringLiteral("JET")) {}

bool clsDBInterfaceJET::bCanDo(const QString& Cmd) const { return Cmd == QLatin1String("tlIIF"); }

Variant clsDBInterfaceJET::GetProperty(const QString& propName) {
  if (!oConn_) return Variant();
  return oConn_->Property(QLatin1String(kJetPrefix) + propName);
}

void clsDBInterfaceJET::SetProperty(const QString& propName, const Variant& propValue) {
  if (!oConn_) return;
  // Only properties the provider already has can be set; a new name would otherwise be stored
  // and read back later as if the provider knew it.
  const QString name = QLatin1String(kJetPrefix) + propName;
  if (oConn_->Property(name).IsEmpty()) return;
  (void)oConn_->SetProperty(name, propValue);
}

void clsDBInterfaceJET::RenameTable(const QString& oldName, const QString& newName) {
  LogLine(QStringLiteral("Rename Table ") + oldName + QStringLiteral(" to ") + newName);
  LastErrorNumber = 0;
  if (!oConn_) {
    LastErrorNumber = ado::err::kObjectNotSet;
    LastErrorText = QStringLiteral("Object variable or With block variable not set");
    return;
  }
  if (const ado::AdoError e = oConn_->RenameTable(oldName, newName)) {
    LastErrorNumber = e.number;
    LastErrorText = e.description;
  }
}

std::shared_ptr<ado::Recordset> clsDBInterfaceJET::OpenRecordset(const QString& sSQL, const QString& rsType) {
  return serverdialect::OpenServerRecordset(*this, sSQL, rsType, serverdialect::FileCursorFor(rsType, kJetBatchUpdate),
                                            serverdialect::FileReadOnlyClientCursor());
}

CountFirstArray clsDBInterfaceJET::TranslateSQL(const QString& sSQL) { return SingleStatement(sSQL); }

QString clsDBInterfaceJET::ConcatSQL(const QString& c1, const QString& c2) { return c1 + QStringLiteral(" & ") + c2; }

QString clsDBInterfaceJET::tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  return QStringLiteral("IIF(") + sCond + QLatin1Char(',') + sTrue + QLatin1Char(',') + sFalse + QLatin1Char(')');
}

int clsDBInterfaceJET::MaxTableNameLength() const { return 60; }

QString clsDBInterfaceJET::FieldSeparator(int FieldType) const {
  switch (FieldType) {
    case adDate:
    case adDBDate:
      return QStringLiteral("#");
    case adBSTR:
    case adChar:
    case adWChar:  // fixed-width text is text too: a bare literal of it would not parse
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
      return QStringLiteral("'");
    default:
      // Numbers, and the time and timestamp codes, which the program never writes as literals.
      return QString();
  }
}

QString clsDBInterfaceJET::MapSQLDataType(const QString& colType) const {
  const QString upper = colType.toUpper();
  if (upper == QLatin1String("DATE")) return QStringLiteral("DATETIME");
  if (upper == QLatin1String("COUNTER")) return QStringLiteral("INTEGER");
  // DECIMAL, TEXT, CHARACTER, MEMO, DATETIME and every other name are this engine's own.
  return colType;
}

QString clsDBInterfaceJET::GetSQLDataType(const ado::FieldInfo& oCol) {
  switch (oCol.type) {
    case adSmallInt:
    case adInteger:
    case adUnsignedInt:
      return QStringLiteral("Integer");
    case adSingle:
    case adDouble:
      return QStringLiteral("DOUBLE");
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
      return QStringLiteral("DateTime");
    case adBoolean:
      return QStringLiteral("Boolean");
    case adChar:
    case adWChar:
      return QStringLiteral("Char(%1)").arg(oCol.definedSize);
    case adNumeric:
      return QStringLiteral("Numeric(%1,%2)").arg(oCol.precision).arg(oCol.numericScale);
    case adDecimal:
      // As a text column its values would stop summing and sorting as numbers. Drivers that do
      // not report a precision get the engine's widest.
      return QStringLiteral("Numeric(%1,%2)").arg(oCol.precision > 0 ? oCol.precision : 28).arg(oCol.numericScale);
    case adVarChar:
    case adVarWChar:
      return QStringLiteral("VarChar(%1)").arg(oCol.definedSize);
    case adLongVarChar:
    case adLongVarWChar:
      return QStringLiteral("MEMO");
    // Copies of these must stay numbers; the engine has a type of each kind.
    case adCurrency:
      return QStringLiteral("Currency");
    case adUnsignedTinyInt:
      return QStringLiteral("Byte");
    case adBigInt:
      return QStringLiteral("BigInt");
    default:
      break;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Warning: Unknown data type for column: ")) + oCol.name +
              QStringLiteral(" ty=") + QString::number(oCol.type));
  return QStringLiteral("VarChar(50)");
}

long long clsDBInterfaceJET::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString&, const QString&) {
  return oRs ? oRs->RecordCount() : -1;
}

bool clsDBInterfaceJET::bGetViewsFromTables() const { return false; }

bool clsDBInterfaceJET::bGetProcsFromTables() const { return false; }

bool clsDBInterfaceJET::FilterViewType(const ado::CatalogTable* vw) const { return vw && !IsEngineTemporary(vw->name); }

bool clsDBInterfaceJET::FilterProcType(const ado::CatalogTable* proc) const {
  return proc && !IsEngineTemporary(proc->name);
}

bool clsDBInterfaceJET::FilterTableType(const ado::CatalogTable* tbl) const {
  if (!tbl) return false;
  // Local tables, linked tables and pass-through queries; the type is compared with its case.
  const bool listed = tbl->type == QLatin1String("TABLE") || tbl->type == QLatin1String("LINK") ||
                      tbl->type == QLatin1String("PASS-THROUGH");
  return listed && !IsEngineTemporary(tbl->name);
}

QString clsDBInterfaceJET::DatabaseName() {
  // The connection's default database is the provider's "Current Catalog"; a file database has none.
  return oConn_ ? oConn_->Property(QStringLiteral("Current Catalog")).ToString() : QString();
}

}  // namespace tl
