#include "data/backends/DBInterfaceMSSQL.h"

#include "data/backends/DBIConnections.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"

namespace tl {

namespace {

using serverdialect::ClosingParenthesis;
using serverdialect::CursorChoice;
using serverdialect::MaskedStatement;
using serverdialect::RewriteStandaloneCalls;

// SQL Server 2005 is version 9: the first with varchar(max).
constexpr double kMaxTypesVersion = 9;

const CursorChoice kReadOnly{ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly,
                             "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockReadOnly"};
const CursorChoice kMssqlReadWrite{ado::adOpenStatic, ado::adUseClient, ado::adLockOptimistic,
                              "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockOptimistic"};
const CursorChoice kMssqlBatchUpdate{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockBatchOptimistic"};

// Even "ForwardReadOnly" gets the static client-side cursor here.
const CursorChoice* MssqlCursorFor(const QString& rsType) {
  if (rsType == QLatin1String("ReadOnlyClient") || rsType == QLatin1String("ReadOnly") ||
      rsType == QLatin1String("ForwardReadOnly"))
    return &kReadOnly;
  if (rsType == QLatin1String("ReadWrite")) return &kMssqlReadWrite;
  if (rsType == QLatin1String("BatchUpdate")) return &kMssqlBatchUpdate;
  return nullptr;
}

// A driver that reports no precision would otherwise give "Numeric(0,0)", which the server
// refuses; 28 is the widest the program's own engine keeps.
int PrecisionOf(const ado::FieldInfo& col) { return col.precision > 0 ? col.precision : 28; }

// Jet's Trim cuts blanks on both sides; the server's RTRIM only on the right.
qsizetype RewriteTrim(QString& text, qsizetype at) {
  const qsizetype open = at + 4;  // the "(" of "Trim("
  const qsizetype close = ClosingParenthesis(text, open);
  if (close < 0) return -1;  // an unclosed call: left for the server to refuse
  const QString head = QStringLiteral("LTRIM(RTRIM(");
  text = text.left(at) + head + text.mid(open + 1, close - open - 1) + QStringLiteral("))") + text.mid(close + 1);
  return at + head.size();
}

void ReplaceExact(QString& text, const char* const (&forms)[3], const char* replacement) {
  for (const char* form : forms) text.replace(QLatin1String(form), QLatin1String(replacement), Qt::CaseSensitive);
}

[[maybe_unused]] const bool kRegistered = [] {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("MSSQL"), [] { return std::make_unique<clsDBInterfaceMSSQL>(); });
  return true;
}();

}  // namespace

clsDBInterfaceMSSQL::clsDBInterfaceMSSQL() : clsDBInterface(QStringLiteral("MSSQL")) {}

bool clsDBInterfaceMSSQL::bCanDo(const QString& Cmd) const { return Cmd == QLatin1String("tlIIF"); }

void clsDBInterfaceMSSQL::Init(const std::shared_ptr<ado::Connection>& oCon) {
  clsDBInterface::Init(oCon);
  if (oConn_) (void)oConn_->SetProperty(QStringLiteral("CommandTimeout"), Variant(9000));
}

void clsDBInterfaceMSSQL::RenameTable(const QString& oldName, const QString& newName) {
  const QString from = schemaQualifier_.isEmpty() ? oldName : schemaQualifier_ + QLatin1Char('.') + oldName;
  // The names travel as literals: an apostrophe in one must not end it.
  const QString sql = QStringLiteral("exec sp_rename ") + serverdialect::QuotedText(from) + QStringLiteral(", ") + serverdialect::QuotedText(newName);
  LogLine(QStringLiteral("Rename Table"));
  (void)svExecSQL(oConn_, sql, false);
}

std::shared_ptr<ado::Recordset> clsDBInterfaceMSSQL::OpenRecordset(const QString& sSQL, const QString& rsType) {
  return serverdialect::OpenServerRecordset(*this, sSQL, rsType, MssqlCursorFor(rsType), kReadOnly);
}

CountFirstArray clsDBInterfaceMSSQL::TranslateSQL(const QString& sSQL) {
  const QString qualified =
      schemaQualifier_.isEmpty() || !oSQL_ ? sSQL : oSQL_->QualifyTableNamesWithSchema(sSQL, schemaQualifier_);
  MaskedStatement m(qualified, false);
  QString& t = m.text;

  RewriteStandaloneCalls(t, QStringLiteral("Trim("), RewriteTrim);
  t.replace(QLatin1String(" WEEKDAY("), QLatin1String(" DATEPART(WEEKDAY,"), Qt::CaseInsensitive);
  // Only these spellings: the server takes any other as an unknown function and says so.
  ReplaceExact(t, {"UCASE(", "UCase(", "ucase("}, "UPPER(");
  ReplaceExact(t, {"LCASE(", "LCase(", "lcase("}, "LOWER(");
  ReplaceExact(t, {" ADD COLUMN ", " Add Column ", " add column "}, " ADD ");

  CountFirstArray out(kTranslationSlots);
  out[0] = Variant(1);
  out[1] = Variant(m.Result(MaskedStatement::Names::AsWritten));
  return out;
}

QString clsDBInterfaceMSSQL::ConcatSQL(const QString& c1, const QString& c2) {
  const bool old = ServerVersion() < kMaxTypesVersion;
  // A bare varchar in CAST is varchar(30) and would cut longer literals short.
  auto cast = [old](const QString& c) {
    if (!c.startsWith(QLatin1Char('\''))) return c;
    return QStringLiteral("CAST(") + c + (old ? QStringLiteral(" As Text)") : QStringLiteral(" As varchar(max))"));
  };
  return cast(c1) + QStringLiteral(" + ") + cast(c2);
}

QString clsDBInterfaceMSSQL::tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  return QStringLiteral("IIF(") + sCond + QLatin1Char(',') + sTrue + QLatin1Char(',') + sFalse + QLatin1Char(')');
}

int clsDBInterfaceMSSQL::MaxTableNameLength() const { return 60; }

QString clsDBInterfaceMSSQL::FieldSeparator(int FieldType) const { return serverdialect::ServerFieldSeparator(FieldType); }

QString clsDBInterfaceMSSQL::MapSQLDataType(const QString& colType) const {
  const QString upper = colType.toUpper();
  if (upper == QLatin1String("TEXT") || upper == QLatin1String("CHARACTER")) return QStringLiteral("VARCHAR");
  if (upper == QLatin1String("MEMO"))
    return ServerVersion() < kMaxTypesVersion ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(max)");
  if (upper == QLatin1String("DATE")) return QStringLiteral("DATETIME");
  if (upper == QLatin1String("COUNTER")) return QStringLiteral("INTEGER");
  // Jet's names for these are no types here; passed on they would fail the statement.
  if (upper == QLatin1String("CURRENCY")) return QStringLiteral("MONEY");
  if (upper == QLatin1String("BYTE")) return QStringLiteral("TINYINT");
  // DECIMAL, DATETIME and the rest are the server's own.
  return colType;
}

QString clsDBInterfaceMSSQL::GetSQLDataType(const ado::FieldInfo& oCol) {
  switch (oCol.type) {
    case adSmallInt:
    case adInteger:
    case adUnsignedInt:
    case adUnsignedSmallInt:
      return QStringLiteral("Integer");
    case adSingle:
    case adDouble:
      return QStringLiteral("Float");
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
      return QStringLiteral("DateTime");
    case adBoolean:
      return QStringLiteral("Bit");  // the server has no Boolean type
    case adChar:
    case adWChar:
      return QStringLiteral("Char(%1)").arg(oCol.definedSize);
    case adNumeric:
      return QStringLiteral("Numeric(%1,%2)").arg(PrecisionOf(oCol)).arg(oCol.numericScale);
    case adVarChar:
    case adVarWChar:
      return QStringLiteral("VarChar(%1)").arg(oCol.definedSize);
    case adLongVarChar:
    case adLongVarWChar:
      return ServerVersion() < kMaxTypesVersion ? QStringLiteral("Text") : QStringLiteral("VarChar(max)");
    // Copies of these must stay numbers: as text they would stop summing and sorting as such.
    case adCurrency:
      return QStringLiteral("Money");
    case adDecimal:
      return QStringLiteral("Decimal(%1,%2)").arg(PrecisionOf(oCol)).arg(oCol.numericScale);
    case adTinyInt:
      return QStringLiteral("SmallInt");  // the server's tinyint has no sign
    case adUnsignedTinyInt:
      return QStringLiteral("TinyInt");
    case adBigInt:
      return QStringLiteral("BigInt");
    case adUnsignedBigInt:
      return QStringLiteral("Decimal(20,0)");
    case adBinary:
      // Bytes in an integer column would be cut to their last four.
      if (oCol.definedSize > 0 && oCol.definedSize <= 8000) return QStringLiteral("VarBinary(%1)").arg(oCol.definedSize);
      return ServerVersion() < kMaxTypesVersion ? QStringLiteral("Image") : QStringLiteral("VarBinary(max)");
    default:
      break;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Warning: Unknown data type for column: ")) + oCol.name +
              QStringLiteral(" ty=") + QString::number(oCol.type));
  return QStringLiteral("VarChar(51)");
}

long long clsDBInterfaceMSSQL::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString&, const QString&) {
  return oRs ? oRs->RecordCount() : -1;
}

bool clsDBInterfaceMSSQL::bGetViewsFromTables() const { return true; }

bool clsDBInterfaceMSSQL::bGetProcsFromTables() const { return false; }

bool clsDBInterfaceMSSQL::FilterViewType(const ado::CatalogTable* vw) const {
  return vw && vw->type == QLatin1String("VIEW");
}

bool clsDBInterfaceMSSQL::FilterProcType(const ado::CatalogTable* proc) const { return proc != nullptr; }

bool clsDBInterfaceMSSQL::FilterTableType(const ado::CatalogTable* tbl) const {
  return tbl && tbl->type == QLatin1String("TABLE");
}

QString clsDBInterfaceMSSQL::DatabaseName() {
  return oConn_ ? oConn_->Property(QStringLiteral("Current Catalog")).ToString() : QString();
}

double clsDBInterfaceMSSQL::ServerVersion() const { return LeadingNumber(clsDBIConnections::DBMSVer(oConn_)); }

}  // namespace tl
