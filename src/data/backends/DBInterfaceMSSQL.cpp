#include "data/backends/DBInterfaceMSSQL.h"

#include "data/backends/DBIConnections.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"

namespace tl {

namespace {

using serverdialect::MaskedStatement;
using serverdialect::ReplaceSpellings;
using serverdialect::RewriteStandaloneCalls;

// SQL Server 2005 is version 9: the first with varchar(max).
constexpr double kMaxTypesVersion = 9;

// Jet's Trim cuts blanks on both sides; the server's RTRIM only on the right.
qsizetype RewriteTrim(QString& text, qsizetype at) {
  const qsizetype open = at + 4;  // the "(" of "Trim("
  const qsizetype close = serverdialect::ClosingParenthesis(text, open);
  if (close < 0) return -1;  // an unclosed call: left for the server to refuse
  const QString head = QStringLiteral("LTRIM(RTRIM(");
  text = text.left(at) + head + text.mid(open + 1, close - open - 1) + QStringLiteral("))") + text.mid(close + 1);
  return at + head.size();
}

[[maybe_unused]] const bool kRegistered = [] {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("MSSQL"), [] { return std::make_unique<clsDBInterfaceMSSQL>(); });
  return true;
}();

}  // namespace

clsDBInterfaceMSSQL::clsDBInterfaceMSSQL() : clsDBInterface(QStringLiteral("MSSQL"), BackEndKind::MSSQL) {}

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

CountFirstArray clsDBInterfaceMSSQL::TranslateSQL(const QString& sSQL) {
  MaskedStatement m(QualifiedSQL(sSQL), false);
  QString& t = m.text;

  RewriteStandaloneCalls(t, QStringLiteral("Trim("), RewriteTrim);
  t.replace(QLatin1String(" WEEKDAY("), QLatin1String(" DATEPART(WEEKDAY,"), Qt::CaseInsensitive);
  // Only these spellings: the server takes any other as an unknown function and says so.
  ReplaceSpellings(t, {"UCASE(", "UCase(", "ucase("}, "UPPER(");
  ReplaceSpellings(t, {"LCASE(", "LCase(", "lcase("}, "LOWER(");
  ReplaceSpellings(t, {" ADD COLUMN ", " Add Column ", " add column "}, " ADD ");

  return OneStatement(m.Result(MaskedStatement::Names::AsWritten));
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

QString clsDBInterfaceMSSQL::MapSQLDataType(const QString& colType) const {
  if (colType.toUpper() == QLatin1String("MEMO") && ServerVersion() < kMaxTypesVersion) return QStringLiteral("TEXT");
  return clsDBInterface::MapSQLDataType(colType);
}

QString clsDBInterfaceMSSQL::GetSQLDataType(const ado::FieldInfo& oCol) {
  switch (oCol.type) {
    case adLongVarChar:
    case adLongVarWChar:
      return ServerVersion() < kMaxTypesVersion ? QStringLiteral("Text") : QStringLiteral("VarChar(max)");
    case adBinary:
      // Bytes in an integer column would be cut to their last four.
      if (oCol.definedSize > 0 && oCol.definedSize <= 8000) return QStringLiteral("VarBinary(%1)").arg(oCol.definedSize);
      return ServerVersion() < kMaxTypesVersion ? QStringLiteral("Image") : QStringLiteral("VarBinary(max)");
    default:
      return clsDBInterface::GetSQLDataType(oCol);
  }
}

double clsDBInterfaceMSSQL::ServerVersion() const { return LeadingNumber(clsDBIConnections::DBMSVer(oConn_)); }

}  // namespace tl
