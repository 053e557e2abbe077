#include "data/backends/DBInterfaceDB2.h"

#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterfaceOracle.h"  // the translation pieces the two back-ends share
#include "data/access/DataAccess.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <algorithm>

namespace tl {

using serverdialect::CursorChoice;
using serverdialect::MaskedStatement;
using serverdialect::OpenServerRecordset;
using serverdialect::RewriteStandaloneCalls;

namespace {

const CursorChoice kReadOnlyClient{ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly,
                                   "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockReadOnly"};
const CursorChoice kReadWrite{ado::adOpenStatic, ado::adUseClient, ado::adLockOptimistic,
                              "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockOptimistic"};
// Spelt "adBatchLockOptimistic" as the SQL log has always shown it for this server.
const CursorChoice kBatchUpdate{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adBatchLockOptimistic"};

const CursorChoice* CursorFor(const QString& rsType) {
  if (rsType == QLatin1String("ReadOnlyClient") || rsType == QLatin1String("ReadOnly") ||
      rsType == QLatin1String("ForwardReadOnly"))
    return &kReadOnlyClient;
  if (rsType == QLatin1String("ReadWrite")) return &kReadWrite;
  if (rsType == QLatin1String("BatchUpdate")) return &kBatchUpdate;
  return nullptr;
}

// The server's decimal types hold 1 to 31 digits, and no more decimals than digits.
QString NumericType(int precision, int scale) {
  const int p = (precision > 31 || precision <= 0) ? 31 : precision;
  const int s = std::clamp(scale >= 38 ? 0 : scale, 0, p);
  return QStringLiteral("NUMERIC(%1,%2)").arg(p).arg(s);
}

// SELECT list INTO target FROM ...: the first "select ", the first " into " after it and the
// first " from " after that, in the masked text (any case). False when one is missing.
bool FindSelectInto(const QString& t, qsizetype& into, qsizetype& from) {
  const qsizetype v = t.indexOf(QLatin1String("select "), 0, Qt::CaseInsensitive);
  if (v < 0) return false;
  into = t.indexOf(QLatin1String(" into "), v, Qt::CaseInsensitive);
  if (into < 0) return false;
  from = t.indexOf(QLatin1String(" from "), into, Qt::CaseInsensitive);
  return from >= 0;
}

}  // namespace

clsDBInterfaceDB2::clsDBInterfaceDB2() : clsDBInterface(QStringLiteral("DB2")) {}

bool clsDBInterfaceDB2::bCanDo(const QString& Cmd) const { return Cmd == QLatin1String("tlIIF"); }

void clsDBInterfaceDB2::RenameTable(const QString& oldName, const QString& newName) {
  // The target goes out already quoted, so that a schema qualifier lands on the old name only.
  const QString sql = QStringLiteral("RENAME TABLE [") + oldName + QStringLiteral("] TO ") + DoubleQuotedName(newName);
  LogLine(QStringLiteral("Rename Table"));
  (void)svExecSQL(oConn_, sql, false);
}

std::shared_ptr<ado::Recordset> clsDBInterfaceDB2::OpenRecordset(const QString& sSQL, const QString& rsType) {
  return OpenServerRecordset(*this, sSQL, rsType, CursorFor(rsType), kReadOnlyClient);
}

CountFirstArray clsDBInterfaceDB2::TranslateSQL(const QString& sSQL) {
  QString qualified = sSQL;
  if (!schemaQualifier_.isEmpty() && oSQL_) qualified = oSQL_->QualifyTableNamesWithSchema(sSQL, schemaQualifier_);
  MaskedStatement m(BracketsToDoubleQuotes(qualified), false);
  QString& t = m.text;

  // The limit closes the query that holds TOP: the whole statement, or its sub-query.
  QString count;
  qsizetype at = -1;
  if (TakeRowLimit(t, count, at)) {
    qsizetype start = 0;
    qsizetype end = 0;
    QueryAround(t, at, start, end);
    t = t.left(end) + QStringLiteral(" FETCH FIRST ") + count + QStringLiteral(" ROWS ONLY") + t.mid(end);
  }
  for (const char* val : {" VAL(", " val(", " Val("})
    t.replace(QLatin1String(val), QLatin1String(" DOUBLE("), Qt::CaseSensitive);
  t.replace(QLatin1String(" WEEKDAY("), QLatin1String(" DAYOFWEEK("), Qt::CaseInsensitive);
  // The dialect's Trim strips both ends, as the server's TRIM does; RTRIM would keep leading
  // blanks. TRIM( is also what a second translation finds and leaves as it is.
  RewriteStandaloneCalls(t, QStringLiteral("Trim("), [](QString& text, qsizetype pos) {
    text.replace(pos, 5, QStringLiteral("TRIM("));
    return pos + 5;
  });

  CountFirstArray out(kTranslationSlots);
  out[0] = Variant(1);
  qsizetype into = -1;
  qsizetype from = -1;
  if (FindSelectInto(t, into, from)) {
    // The server knows SELECT ... INTO only inside programs: an empty table of the query's shape
    // first, then the rows.
    const QString head = t.left(into);
    const QString target = t.mid(into + 6, from - into - 6);
    const QString rest = t.mid(from);
    t = QStringLiteral("INSERT INTO ") + target + QLatin1Char(' ') + head + rest;
    out[0] = Variant(2);
    out[2] = Variant(m.Result(MaskedStatement::Names::AsWritten));
    t = QStringLiteral("CREATE TABLE ") + target + QStringLiteral(" AS (") + head + rest + QStringLiteral(") DEFINITION ONLY");
  }
  out[1] = Variant(m.Result(MaskedStatement::Names::AsWritten));
  return out;
}

QString clsDBInterfaceDB2::ConcatSQL(const QString& c1, const QString& c2) {
  return QStringLiteral("CONCAT(") + c1 + QLatin1Char(',') + c2 + QLatin1Char(')');
}

QString clsDBInterfaceDB2::tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  return serverdialect::CaseWhen(sCond, sTrue, sFalse);
}

int clsDBInterfaceDB2::MaxTableNameLength() const { return 60; }

QString clsDBInterfaceDB2::FieldSeparator(int FieldType) const {
  return serverdialect::ServerFieldSeparator(FieldType);
}

QString clsDBInterfaceDB2::MapSQLDataType(const QString& colType) const {
  const QString upper = colType.toUpper();
  if (upper == QLatin1String("DECIMAL")) return QStringLiteral("NUMERIC");
  if (upper == QLatin1String("TEXT") || upper == QLatin1String("CHARACTER")) return QStringLiteral("VARCHAR");
  if (upper == QLatin1String("MEMO")) return QStringLiteral("CLOB");
  if (upper == QLatin1String("DATETIME") || upper == QLatin1String("DATE")) return QStringLiteral("TIMESTAMP");
  if (upper == QLatin1String("COUNTER")) return QStringLiteral("INTEGER");
  // The server has no type of these names; left as they are the column could not be made.
  if (upper == QLatin1String("CURRENCY")) return QStringLiteral("DECIMAL(19,4)");
  if (upper == QLatin1String("BYTE")) return QStringLiteral("SMALLINT");
  return colType;
}

QString clsDBInterfaceDB2::GetSQLDataType(const ado::FieldInfo& oCol) {
  switch (oCol.type) {
    case adInteger:
    case adBoolean:
    case adUnsignedInt:
      return QStringLiteral("INTEGER");
    case adSingle:
    case adDouble:
      return QStringLiteral("FLOAT");
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
      return QStringLiteral("TIMESTAMP");
    case adChar:
    case adWChar:
      return QStringLiteral("Char(%1)").arg(oCol.definedSize);
    case adNumeric:
    case adDecimal:
      return NumericType(oCol.precision, oCol.numericScale);
    case adVarChar:
    case adVarWChar:
      return QStringLiteral("VARCHAR(%1)").arg(oCol.definedSize);
    case adLongVarChar:
    case adLongVarWChar:
      return QStringLiteral("CLOB");
    // Copies of these must stay numbers that sum and sort as such.
    case adSmallInt:
    case adTinyInt:
    case adUnsignedTinyInt:
      return QStringLiteral("SMALLINT");
    case adBigInt:
      return QStringLiteral("BIGINT");
    case adCurrency:
      return QStringLiteral("DECIMAL(19,4)");
    default:
      break;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Warning: Unknown data type for column: ")) + oCol.name +
              QStringLiteral(" ty=") + QString::number(oCol.type));
  return QStringLiteral("VARCHAR(50)");
}

long long clsDBInterfaceDB2::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                                         const QString& Where) {
  if (!oRs) return -1;
  const long long n = oRs->RecordCount();
  if (n != -1) return n;
  LogLine(QStringLiteral("Table Recordset's recordcount = -1. Trying Select Count(*) From ..."));
  return svExecSQLValue(oConn_, QStringLiteral("SELECT Count(*) FROM [") + Table + QLatin1Char(']') + Where).ToLongLong();
}

bool clsDBInterfaceDB2::bGetViewsFromTables() const { return true; }

bool clsDBInterfaceDB2::bGetProcsFromTables() const { return false; }

bool clsDBInterfaceDB2::FilterViewType(const ado::CatalogTable* vw) const {
  return vw && vw->type == QLatin1String("VIEW");
}

bool clsDBInterfaceDB2::FilterProcType(const ado::CatalogTable* proc) const { return proc != nullptr; }

bool clsDBInterfaceDB2::FilterTableType(const ado::CatalogTable* tbl) const {
  return tbl && tbl->type == QLatin1String("TABLE");
}

QString clsDBInterfaceDB2::DatabaseName() {
  return oConn_ ? oConn_->Property(QStringLiteral("Current Catalog")).ToString() : QString();
}

void RegisterDB2BackEnd() {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("DB2"), [] { return std::make_unique<clsDBInterfaceDB2>(); });
}

namespace {
// Linked in, the back-end serves its label from the start.
[[maybe_unused]] const bool kDB2Registered = (RegisterDB2BackEnd(), true);
}  // namespace

}  // namespace tl
