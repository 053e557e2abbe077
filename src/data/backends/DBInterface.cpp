#include "data/backends/DBInterface.h"

#include "data/access/DataAccess.h"
#include "data/backends/DbPropertyRead.h"
#include "data/access/SqlHistory.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

const char* const kNoObject = "Object variable or With block variable not set";

}  // namespace

clsDBInterface::clsDBInterface(QString type) : dbType(std::move(type)) {}

clsDBInterface::~clsDBInterface() = default;

bool clsDBInterface::bCanDo(const QString&) const { return false; }

void clsDBInterface::Init(const std::shared_ptr<ado::Connection>& oCon) {
  oConn_ = oCon;
  oSQL_ = std::make_unique<clsSQL>();
  schemaQualifier_ = svGetDBProperty(oCon, QStringLiteral("SchemaQualifier"), Variant(QString()), false).ToString();
}

Variant clsDBInterface::GetProperty(const QString&) { return Variant(QString()); }

void clsDBInterface::SetProperty(const QString&, const Variant&) {}

bool clsDBInterface::CreateTable(const ado::CatalogTable& oTbl) {
  QString sql = QStringLiteral("Create Table [") + oTbl.name + QStringLiteral("] (");
  for (const ado::FieldInfo& col : oTbl.columns)
    sql += QLatin1Char('[') + col.name + QStringLiteral("] ") + GetSQLDataType(col) + QLatin1Char(',');
  // Drops the last comma, or the "(" of a table without columns, which then fails on the server
  // as it should.
  sql.chop(1);
  sql += QLatin1Char(')');
  LogLine(QStringLiteral("Create Table"));
  return svExecSQL(oConn_, sql, false);
}

void clsDBInterface::RenameTable(const QString& oldName, const QString& newName) {
  LogLine(QStringLiteral("Rename Table ") + oldName + QStringLiteral(" To ") + newName);
  LastErrorNumber = 0;
  if (!oConn_) {
    LastErrorNumber = ado::err::kObjectNotSet;
    LastErrorText = QString::fromLatin1(kNoObject);
    return;
  }
  if (const ado::AdoError e = oConn_->RenameTable(oldName, newName)) {
    LastErrorNumber = e.number;
    LastErrorText = e.description;
  }
}

std::shared_ptr<ado::Recordset> clsDBInterface::OpenRecordset(const QString& sSQL, const QString& rsType) {
  if (svIsLoggableSQL(sSQL)) LogLine(QStringLiteral("OpenRecordset(") + sSQL + QLatin1Char(',') + rsType + QLatin1Char(')'));
  LastErrorNumber = 0;
  return nullptr;
}

QString clsDBInterface::TranslateSQLScalar(const QString& sSQL) { return TranslateSQL(sSQL).at(1).ToString(); }

CountFirstArray clsDBInterface::TranslateSQL(const QString& sSQL) { return SingleStatement(sSQL); }

QString clsDBInterface::ConcatSQL(const QString& c1, const QString& c2) { return c1 + QStringLiteral(" & ") + c2; }

QString clsDBInterface::tlIIF(const QString&, const QString&, const QString&) { return QString(); }

bool clsDBInterface::tlRandomize(const QString&, const QString&, int, bool) { return false; }

bool clsDBInterface::tlAccumulate(const QString&, const QString&, const QString&, const QString&, int) { return false; }

int clsDBInterface::MaxTableNameLength() const { return 60; }

QString clsDBInterface::FieldSeparator(int) const { return QStringLiteral("'"); }

QString clsDBInterface::MapSQLDataType(const QString& colType) const { return colType; }

QString clsDBInterface::GetSQLDataType(const ado::FieldInfo& oCol) {
  switch (oCol.type) {
    case adInteger:
    case adUnsignedInt:
      return QStringLiteral("Integer");
    case adSingle:
    case adDouble:
      return QStringLiteral("DOUBLE");
    case adDate:
      return QStringLiteral("DateTime");
    case adBoolean:
      return QStringLiteral("Boolean");
    case adChar:
      return QStringLiteral("Char(%1)").arg(oCol.definedSize);
    case adNumeric:
      return QStringLiteral("Numeric(%1,%2)").arg(oCol.precision).arg(oCol.numericScale);
    case adVarWChar:
      return QStringLiteral("VarChar(%1)").arg(oCol.definedSize);
    case adLongVarWChar:
      return QStringLiteral("MEMO");
    default:
      break;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Warning: Unknown data type for column: ")) + oCol.name +
              QStringLiteral(" ty=") + QString::number(oCol.type));
  return QStringLiteral("VarChar(50)");
}

long long clsDBInterface::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString&, const QString&) {
  return oRs ? oRs->RecordCount() : -1;
}

bool clsDBInterface::bGetViewsFromTables() const { return false; }

bool clsDBInterface::bGetProcsFromTables() const { return false; }

bool clsDBInterface::FilterViewType(const ado::CatalogTable* vw) const { return vw != nullptr; }

bool clsDBInterface::FilterProcType(const ado::CatalogTable* proc) const { return proc != nullptr; }

bool clsDBInterface::FilterTableType(const ado::CatalogTable* tbl) const {
  return tbl != nullptr && tbl->type == QLatin1String("TABLE");
}

QString clsDBInterface::DatabaseName() { return QString(); }

Variant clsDBInterface::TableDateModified(const ado::CatalogTable& tbl, bool) { return tbl.dateModified; }
Variant clsDBInterface::TableDateCreated(const ado::CatalogTable& tbl, bool) { return tbl.dateCreated; }
Variant clsDBInterface::ViewDateModified(const ado::CatalogTable& tbl, bool) { return tbl.dateModified; }
Variant clsDBInterface::ViewDateCreated(const ado::CatalogTable& tbl, bool) { return tbl.dateCreated; }
Variant clsDBInterface::ProcDateModified(const ado::CatalogTable& tbl, bool) { return tbl.dateModified; }
Variant clsDBInterface::ProcDateCreated(const ado::CatalogTable& tbl, bool) { return tbl.dateCreated; }

CountFirstArray clsDBInterface::SingleStatement(const QString& sSQL) const {
  CountFirstArray out(kTranslationSlots);
  out[0] = Variant(1);
  // Before Init there is no qualifier object, and so no qualifier either.
  out[1] = Variant(schemaQualifier_.isEmpty() || !oSQL_ ? sSQL : oSQL_->QualifyTableNamesWithSchema(sSQL, schemaQualifier_));
  return out;
}

void clsDBInterface::LogLine(const QString& text) const {
  WriteSqlLog(QStringLiteral("clsDBInterface:") + dbType + QLatin1Char(' ') + text);
}

std::unique_ptr<clsDBInterface> MakeNeutralDBInterface() {
  struct Neutral final : clsDBInterface {};
  return std::make_unique<Neutral>();
}

}  // namespace tl
