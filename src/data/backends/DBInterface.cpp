/*
 * Gives the inherited answers of a database back-end, most of them read from the profile that
 * ProfileOf returns for kind_, so back-ends can share one body and differ by data. The kind is
 * fixed at construction, while Init later brings the connection, the qualifier object and the
 * schema qualifier. A statement passes through TranslateSQL, SingleStatement, QualifiedSQL and
 * OneStatement; the callers inside the class use the virtual members, so an override of one also
 * changes the results built on it. Renaming reports through the shared last-error variables, which
 * have to be read before another operation resets them.
 */
#include "data/backends/DBInterface.h"

#include "data/access/DataAccess.h"
#include "data/backends/BackEndProfiles.h"
#include "data/backends/DbPropertyRead.h"
#include "data/access/SqlHistory.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

using backendprofiles::ProfileOf;

// Reported with kObjectNotSet when a rename is tried while no connection is held, as before Init.
const char* const kNoObject = "Object variable or With block variable not set";

}  // namespace

// A label alone selects no profile: a subclass that passes only a type gets that dbType but the
// neutral answers.
clsDBInterface::clsDBInterface(QString type) : clsDBInterface(std::move(type), BackEndKind::Neutral) {}

clsDBInterface::clsDBInterface(QString type, BackEndKind kind) : dbType(std::move(type)), kind_(kind) {}

clsDBInterface::~clsDBInterface() = default;

bool clsDBInterface::bCanDo(const QString& Cmd) const {
  // The list of names ends with a null pointer, which is what stops the loop, so each profile's
  // list needs that terminator. The comparison minds letter case: "tliif" does not match "tlIIF".
  for (const char* const* name = ProfileOf(kind_).canDo; *name; ++name)
    if (Cmd == QLatin1String(*name)) return true;
  return false;
}

// Running this again would replace all three members, including a qualifier given through
// SetSchemaQualifier.
void clsDBInterface::Init(const std::shared_ptr<ado::Connection>& oCon) {
  oConn_ = oCon;
  oSQL_ = std::make_unique<clsSQL>();
  schemaQualifier_ = svGetDBProperty(oCon, QStringLiteral("SchemaQualifier"), Variant(QString()), false).ToString();
}

Variant clsDBInterface::GetProperty(const QString&) { return Variant(QString()); }

void clsDBInterface::SetProperty(const QString&, const Variant&) {}

// Column types come from the virtual GetSQLDataType, so a back-end's own override decides them. A
// table T with columns a and b gives "Create Table [T] ([a] type,[b] type)".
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
  RenameInCatalogue(oldName, newName, QStringLiteral("Rename Table ") + oldName + QStringLiteral(" To ") + newName);
}

void clsDBInterface::RenameInCatalogue(const QString& oldName, const QString& newName, const QString& logText) {
  LogLine(logText);
  // Only the number is reset. After a success LastErrorText may still hold an older message, so
  // test the number before using the text.
  LastErrorNumber = 0;
  if (!oConn_) {
    LastErrorNumber = ado::err::kObjectNotSet;
    LastErrorText = QString::fromLatin1(kNoObject);
    return;
  }
  // The returned error converts to true when the rename failed, so the body runs on failure only
  // and a success leaves the 0 set above.
  if (const ado::AdoError e = oConn_->RenameTable(oldName, newName)) {
    LastErrorNumber = e.number;
    LastErrorText = e.description;
  }
}

std::shared_ptr<ado::Recordset> clsDBInterface::OpenRecordset(const QString& sSQL, const QString& rsType) {
  // A profile without a cursor table has a null pointer here and falls through to the lines that
  // open nothing. A back-end of such a kind has to override this member to deliver a recordset.
  if (const backendprofiles::CursorTable* cursors = ProfileOf(kind_).cursors)
    return serverdialect::OpenServerRecordset(*this, sSQL, rsType, backendprofiles::CursorFor(*cursors, rsType),
                                              *cursors->readOnlyClient);
  if (svIsLoggableSQL(sSQL)) LogLine(QStringLiteral("OpenRecordset(") + sSQL + QLatin1Char(',') + rsType + QLatin1Char(')'));
  LastErrorNumber = 0;
  return nullptr;
}

// Slot 0 is the count, so slot 1 is the first statement. Where a translation has two, as a SELECT
// ... INTO on DB2, the caller gets the CREATE TABLE and not the INSERT.
QString clsDBInterface::TranslateSQLScalar(const QString& sSQL) { return TranslateSQL(sSQL).at(1).ToString(); }

CountFirstArray clsDBInterface::TranslateSQL(const QString& sSQL) { return SingleStatement(sSQL); }

// The operands go in without parentheses: "a" and "b" give CONCAT(a,b) or a & b. An operand
// holding a weaker-binding operator must bring its own.
QString clsDBInterface::ConcatSQL(const QString& c1, const QString& c2) {
  if (ProfileOf(kind_).concatenation == backendprofiles::Concatenation::ConcatCall)
    return QStringLiteral("CONCAT(") + c1 + QLatin1Char(',') + c2 + QLatin1Char(')');
  return c1 + QStringLiteral(" & ") + c2;
}

QString clsDBInterface::tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  using backendprofiles::Conditional;
  // The name passed in already carries the opening parenthesis: "IIF(" with x>0, 1 and 0 gives
  // IIF(x>0,1,0).
  const auto call = [&](const char* name) {
    return QLatin1String(name) + sCond + QLatin1Char(',') + sTrue + QLatin1Char(',') + sFalse + QLatin1Char(')');
  };
  switch (ProfileOf(kind_).conditional) {
    case Conditional::Iif:
      return call("IIF(");
    case Conditional::If:
      return call("IF(");
    case Conditional::CaseWhen:
      return serverdialect::CaseWhen(sCond, sTrue, sFalse);
    case Conditional::None:
      break;
  }
  return QString();
}

bool clsDBInterface::tlRandomize(const QString&, const QString&, int, bool) { return false; }

bool clsDBInterface::tlAccumulate(const QString&, const QString&, const QString&, const QString&, int) { return false; }

int clsDBInterface::MaxTableNameLength() const { return ProfileOf(kind_).maxTableNameLength; }

QString clsDBInterface::FieldSeparator(int FieldType) const {
  const backendprofiles::LiteralDelimiters& d = ProfileOf(kind_).literals;
  switch (FieldType) {
    case adDate:
    case adDBDate:
      return QString::fromLatin1(d.dates);
    case adDBTime:
    case adDBTimeStamp:
      return QString::fromLatin1(d.times);
    case adBSTR:
    case adChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
      return QString::fromLatin1(d.texts);
    // Fixed-width wide text has a profile entry of its own, so its delimiter can differ from that
    // of the other text types above.
    case adWChar:
      return QString::fromLatin1(d.fixedWide);
    default:
      return QString::fromLatin1(d.others);
  }
}

QString clsDBInterface::MapSQLDataType(const QString& colType) const {
  const char* name = backendprofiles::TypeNameFor(kind_, colType);
  return name ? QString::fromLatin1(name) : colType;
}

QString clsDBInterface::GetSQLDataType(const ado::FieldInfo& oCol) {
  const QString type = backendprofiles::ColumnTypeFor(kind_, oCol);
  // An empty type means the profile does not list this column. The warning does not stop the work:
  // CreateTable carries on with the fallback type, and warns again for each further unlisted
  // column.
  if (!type.isEmpty()) return type;
  ShowMessage(GetMessageText(-1, QStringLiteral("Warning: Unknown data type for column: ")) + oCol.name +
              QStringLiteral(" ty=") + QString::number(oCol.type));
  return QString::fromLatin1(ProfileOf(kind_).unknownColumnType);
}

QString clsDBInterface::AverageSQL(const QString& operand, const ado::FieldInfo&) const {
  return QStringLiteral("AVG(") + operand + QLatin1Char(')');
}

long long clsDBInterface::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                                     const QString& Where) {
  using backendprofiles::RowCount;
  if (!oRs) return -1;
  const long long n = oRs->RecordCount();
  const RowCount rowCount = ProfileOf(kind_).rowCount;
  // A count of -1 means the provider cannot tell. A FromRecordset profile hands that -1 to the
  // caller; the others go on to count with a query.
  if (n != -1 || rowCount == RowCount::FromRecordset) return n;
  if (rowCount == RowCount::AskServerLogged)
    LogLine(QStringLiteral("Table Recordset's recordcount = -1. Trying Select Count(*) From ..."));
  // Where is appended directly after the bracket, so it must bring its keyword and leading space:
  // T with " WHERE a>1" gives SELECT Count(*) FROM [T] WHERE a>1. The query runs on the connection
  // from Init, not on the recordset.
  return svExecSQLValue(oConn_, QStringLiteral("SELECT Count(*) FROM [") + Table + QLatin1Char(']') + Where).ToLongLong();
}

bool clsDBInterface::bGetViewsFromTables() const { return ProfileOf(kind_).viewsFromTables; }

bool clsDBInterface::bGetProcsFromTables() const { return false; }

bool clsDBInterface::FilterViewType(const ado::CatalogTable* vw) const {
  const char* type = ProfileOf(kind_).viewType;
  // A null viewType in the profile means no test on the type, so every non-null object passes.
  return vw != nullptr && (!type || vw->type == QLatin1String(type));
}

bool clsDBInterface::FilterProcType(const ado::CatalogTable* proc) const { return proc != nullptr; }

bool clsDBInterface::FilterTableType(const ado::CatalogTable* tbl) const {
  return tbl != nullptr && tbl->type == QLatin1String(ProfileOf(kind_).tableType);
}

QString clsDBInterface::DatabaseName() {
  // The connection's default database; a file database or a workbook has none.
  if (!ProfileOf(kind_).currentCatalog || !oConn_) return QString();
  return oConn_->Property(QStringLiteral("Current Catalog")).ToString();
}

// These six answer from the catalogue entry already in hand and run no query, so bMandatory makes
// no difference here.
Variant clsDBInterface::TableDateModified(const ado::CatalogTable& tbl, bool) { return tbl.dateModified; }
Variant clsDBInterface::TableDateCreated(const ado::CatalogTable& tbl, bool) { return tbl.dateCreated; }
Variant clsDBInterface::ViewDateModified(const ado::CatalogTable& tbl, bool) { return tbl.dateModified; }
Variant clsDBInterface::ViewDateCreated(const ado::CatalogTable& tbl, bool) { return tbl.dateCreated; }
Variant clsDBInterface::ProcDateModified(const ado::CatalogTable& tbl, bool) { return tbl.dateModified; }
Variant clsDBInterface::ProcDateCreated(const ado::CatalogTable& tbl, bool) { return tbl.dateCreated; }

// SetSchemaQualifier can set a qualifier before Init has made oSQL_, so both are tested; without
// the second test that order would dereference a null pointer.
QString clsDBInterface::QualifiedSQL(const QString& sSQL) const {
  // Before Init there is no qualifier object, and so no qualifier either.
  return schemaQualifier_.isEmpty() || !oSQL_ ? sSQL : oSQL_->QualifyTableNamesWithSchema(sSQL, schemaQualifier_);
}

CountFirstArray clsDBInterface::SingleStatement(const QString& sSQL) const { return OneStatement(QualifiedSQL(sSQL)); }

// Does no qualifying itself, so a caller with finished text can use it without having names
// qualified a second time. The slots after the first statement stay as constructed.
CountFirstArray clsDBInterface::OneStatement(const QString& sSQL) {
  CountFirstArray out(kTranslationSlots);
  out[0] = Variant(1);
  out[1] = Variant(sSQL);
  return out;
}

void clsDBInterface::LogLine(const QString& text) const {
  WriteSqlLog(QStringLiteral("clsDBInterface:") + dbType + QLatin1Char(' ') + text);
}

std::unique_ptr<clsDBInterface> MakeNeutralDBInterface() {
  // The base constructors are protected, so a local subclass is needed to create an object. It
  // adds nothing, which leaves every inherited body in force.
  struct Neutral final : clsDBInterface {};
  return std::make_unique<Neutral>();
}

}  // namespace tl
