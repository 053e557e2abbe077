#include "data/backends/DBInterfaceMySQL.h"

#include "data/access/BracketName.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <algorithm>

namespace tl {

namespace {

using serverdialect::ClosingParenthesis;
using serverdialect::MaskedStatement;
using serverdialect::ReplaceSpellings;
using serverdialect::RewriteStandaloneCalls;

QString Backticked(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('`'), QLatin1String("``"));
  return QLatin1Char('`') + n + QLatin1Char('`');
}

// TOP n: the n after the first " top " leaves the select list and comes back as LIMIT n at the
// end of the query TOP stands in: before the ")" that closes its sub-query, else at the very end.
// A second TOP is left for the server to refuse.
void TopToLimit(QString& t) {
  const qsizetype p = t.indexOf(QLatin1String(" top "), 0, Qt::CaseInsensitive);
  if (p < 0) return;
  const qsizetype start = p + 5;
  qsizetype e = start;
  // A line break ends the number as a blank does (it stands in the text as a mark and a blank).
  while (e < t.size() && t[e] != QLatin1Char(' ') && t[e] != MaskedStatement::LineBreakMark()) ++e;
  if (e >= t.size()) return;
  const QString n = t.mid(start, e - start);
  const QString rest = t[e] == QLatin1Char(' ') ? t.mid(e + 1) : t.mid(e);
  qsizetype end = -1;
  int depth = 0;
  for (qsizetype i = 0; i < rest.size() && end < 0; ++i) {
    if (rest[i] == QLatin1Char('(')) {
      ++depth;
    } else if (rest[i] == QLatin1Char(')')) {
      if (depth == 0) end = i;
      --depth;
    } else if (depth == 0 && rest[i] == QLatin1Char(' ') &&
               QStringView(rest).mid(i).startsWith(QLatin1String(" union "), Qt::CaseInsensitive)) {
      // Jet's TOP limits the first SELECT of a UNION only. MySQL refuses a LIMIT before UNION
      // unless that SELECT is parenthesised, which beats limiting the whole union unnoticed.
      // A line break before UNION stays before it.
      end = i > 0 && rest[i - 1] == MaskedStatement::LineBreakMark() ? i - 1 : i;
    }
  }
  const QString limit = QStringLiteral(" LIMIT ") + n;
  t = t.left(p) + QLatin1Char(' ') + (end < 0 ? rest + limit : rest.left(end) + limit + rest.mid(end));
}

// SELECT list INTO target FROM ... -> Create Table target SELECT list FROM ...
void SelectIntoToCreateTable(QString& t) {
  const qsizetype v = t.indexOf(QLatin1String("select "), 0, Qt::CaseInsensitive);
  if (v < 0) return;
  const qsizetype p = t.indexOf(QLatin1String(" into "), v, Qt::CaseInsensitive);
  if (p < 0) return;
  const qsizetype f = t.indexOf(QLatin1String(" from "), p, Qt::CaseInsensitive);
  if (f < 0) return;
  const QString target = t.mid(p + 6, f - (p + 6));
  t = QStringLiteral("Create Table ") + target + QLatin1Char(' ') + t.left(p) + QLatin1Char(' ') + t.mid(f);
}

// " Val(x)" -> the leading number of x's text, as the working database's Val reads it: blanks,
// tabs and line feeds are passed over wherever they stand, then a sign, digits with one point
// and an exponent (E or D) are read; 0 when no number leads; Null stays Null. The server's own
// reading of a text in arithmetic ("0+x") would stop at the first blank, and under a strict
// SQL mode (MariaDB's default) it fails any statement that writes (INSERT ... SELECT, CREATE
// TABLE ... SELECT, UPDATE) as soon as a text is not wholly a number: so the number is cut out
// first, and only it is converted. The call stays one operand in parentheses, so "a - Val(b)"
// still subtracts b. Radix prefixes (&H, &O) read as 0 here.
QString ValOnServer(const QString& x) {
  const QString digits = QStringLiteral("REGEXP_SUBSTR(REGEXP_REPLACE(") + x +
                         QStringLiteral(", '[ \\t\\n]', ''), '^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eEdD][-+]?[0-9]+)?')");
  return QStringLiteral("(CASE WHEN (") + x + QStringLiteral(") IS NULL THEN NULL ELSE 0+REPLACE(REPLACE(COALESCE(NULLIF(") +
         digits + QStringLiteral(", ''), '0'), 'd', 'e'), 'D', 'e') END)");
}

void ValToNumber(QString& t) {
  for (;;) {
    const qsizetype v = t.indexOf(QLatin1String(" val("), 0, Qt::CaseInsensitive);
    if (v < 0) return;
    const qsizetype open = v + 4;
    const qsizetype close = ClosingParenthesis(t, open);
    if (close < 0) return;
    t = t.left(v) + QLatin1Char(' ') + ValOnServer(t.mid(open + 1, close - open - 1)) + t.mid(close + 1);
  }
}

[[maybe_unused]] const bool kMySqlRegistered = [] {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("MySQL"), [] { return std::make_unique<clsDBInterfaceMySQL>(); });
  return true;
}();

}  // namespace

clsDBInterfaceMySQL::clsDBInterfaceMySQL() : clsDBInterface(QStringLiteral("MySQL"), BackEndKind::MySQL) {}

bool clsDBInterfaceMySQL::CreateTable(const ado::CatalogTable& oTbl) {
  QString sql = QStringLiteral("Create Table ") + svBracketName(oTbl.name) + QStringLiteral(" (");
  for (const ado::FieldInfo& col : oTbl.columns) sql += Backticked(col.name) + QLatin1Char(' ') + GetSQLDataType(col) + QLatin1Char(',');
  // Drops the last comma, or the "(" of a table without columns, which the server then refuses.
  sql.chop(1);
  sql += QLatin1Char(')');
  LogLine(QStringLiteral("Create Table"));
  return svExecSQL(oConn_, sql, false);
}

QString clsDBInterfaceMySQL::AverageSQL(const QString& operand, const ado::FieldInfo& oCol) const {
  // The decimal columns whose working-database average keeps their scale (1 to 28 places).
  const int s = oCol.numericScale;
  if ((oCol.type != adNumeric && oCol.type != adDecimal) || s < 1 || s > 28) return clsDBInterface::AverageSQL(operand, oCol);
  // In the scale's units the total u is a whole number: the quotient q of u DIV n (toward zero)
  // moves one unit away from zero when the rest is more than half of n, or exactly half and q odd.
  const QString units = QStringLiteral("1") + QString(s, QLatin1Char('0'));
  const QString u = QStringLiteral("(SUM(%1) * %2)").arg(operand, units);
  const QString n = QStringLiteral("COUNT(%1)").arg(operand);
  const QString q = QStringLiteral("(%1 DIV %2)").arg(u, n);
  const QString twiceRest = QStringLiteral("(2 * ABS(%1 - %2 * %3))").arg(u, q, n);
  const int precision = oCol.precision > 0 && oCol.precision <= 38 ? std::max(28, oCol.precision) : 28;
  return QStringLiteral("CAST((%1 + CASE WHEN %2 > %3 OR (%2 = %3 AND MOD(%1, 2) <> 0) THEN SIGN(%4) ELSE 0 END) / %5 "
                        "AS DECIMAL(%6,%7))")
      .arg(q, twiceRest, n, u, units)
      .arg(precision)
      .arg(s);
}

void clsDBInterfaceMySQL::RenameTable(const QString& oldName, const QString& newName) {
  const QString sql = QStringLiteral("RENAME TABLE ") + svBracketName(oldName) + QStringLiteral(" TO ") + svBracketName(newName);
  LogLine(QStringLiteral("Rename Table"));
  (void)svExecSQL(oConn_, sql, false);
}

CountFirstArray clsDBInterfaceMySQL::TranslateSQL(const QString& sSQL) {
  MaskedStatement m(QualifiedSQL(sSQL), true);
  QString& t = m.text;

  TopToLimit(t);
  SelectIntoToCreateTable(t);
  ValToNumber(t);
  // MySQL's TRIM(x) cuts blanks on both sides, as Jet's Trim does.
  RewriteStandaloneCalls(t, QStringLiteral("Trim("), [](QString& text, qsizetype at) {
    text.replace(at, 5, QStringLiteral("TRIM("));
    return at + 5;
  });
  RewriteStandaloneCalls(t, QStringLiteral("LTrim("), [](QString& text, qsizetype at) {
    const QString replacement = QStringLiteral("TRIM(LEADING ' ' FROM ");
    text.replace(at, 6, replacement);
    return at + replacement.size();
  });
  ReplaceSpellings(t, {" ALTER COLUMN ", " Alter Column ", " alter column "}, " MODIFY COLUMN ");
  ReplaceSpellings(t, {"UCASE(", "UCase(", "ucase("}, "UPPER(");
  ReplaceSpellings(t, {"LCASE(", "LCase(", "lcase("}, "LOWER(");
  // MySQL's WEEKDAY counts from 0 for Monday; DAYOFWEEK counts from 1 for Sunday, as WeekDay does.
  ReplaceSpellings(t, {"WEEKDAY(", "WeekDay(", "Weekday("}, "DAYOFWEEK(");

  return OneStatement(m.Result(MaskedStatement::Names::Backticks));
}

bool clsDBInterfaceMySQL::tlRandomize(const QString& TableName, const QString& NewColumnName, int nDecs,
                                      bool bRowNumbers) {
  bool result = false;
  ShowStatus(GetMessageText(2636, QStringLiteral("Processing ")) + NewColumnName);
  if (bRowNumbers) {
    // @i lives in the connection's session, so the UPDATE must follow on this same connection.
    if (svExecSQL(oConn_, QStringLiteral("SET @i = 0"), false))
      result = svExecSQL(oConn_, QStringLiteral("UPDATE ") + svBracketName(TableName) + QStringLiteral(" Set ") +
                                     svBracketName(NewColumnName) + QStringLiteral(" = (@i:=@i+1)"),
                         false);
  } else {
    result = svExecSQL(oConn_, QStringLiteral("Update ") + svBracketName(TableName) + QStringLiteral(" Set ") +
                                   svBracketName(NewColumnName) + QStringLiteral(" = Round(RAND(), ") +
                                   QString::number(nDecs) + QLatin1Char(')'),
                       false);
  }
  HideStatus(QString(), false);
  return result;
}

bool clsDBInterfaceMySQL::tlAccumulate(const QString& TableName, const QString& CumField, const QString& OrderField,
                                       const QString& NewColumnName, int nDecs) {
  bool result = false;
  ShowStatus(GetMessageText(2636, QStringLiteral("Processing ")) + NewColumnName);
  if (svExecSQL(oConn_, QStringLiteral("SET @i = 0"), false)) {
    // A Null adds nothing (it would make every later total Null). The total itself stays
    // unrounded in @i; only the stored values are rounded, as the
    // row-by-row fill does. UPDATE ... ORDER BY makes the server add the rows in that order;
    // without it the total would follow whatever order the server visits them in.
    QString sql = QStringLiteral("UPDATE ") + svBracketName(TableName) + QStringLiteral(" Set ") + svBracketName(NewColumnName) +
                  QStringLiteral(" = Round((@i:=@i+IFNULL(") + svBracketName(CumField) + QStringLiteral(", 0)), ") +
                  QString::number(nDecs) + QLatin1Char(')');
    if (!OrderField.trimmed().isEmpty()) sql += QStringLiteral(" ORDER BY ") + OrderField;
    result = svExecSQL(oConn_, sql, false);
  }
  HideStatus(QString(), false);
  return result;
}

long long clsDBInterfaceMySQL::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                                           const QString& Where) {
  const long long count = oRs ? oRs->RecordCount() : -1;
  if (count != -1) return count;
  return svExecSQLValue(oConn_, QStringLiteral("SELECT Count(*) FROM ") + svBracketName(Table) + Where).ToLongLong();
}

QString clsDBInterfaceMySQL::DatabaseName() { return svExecSQLValue(oConn_, QStringLiteral("SELECT DATABASE()")).ToString(); }

Variant clsDBInterfaceMySQL::TableDateModified(const ado::CatalogTable& tbl, bool bMandatory) {
  if (!bMandatory) return tbl.dateModified;
  // The names go in as literals, their apostrophes doubled.
  const Variant modified = svExecSQLValue(oConn_, QStringLiteral("SELECT UPDATE_TIME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ") +
                                                      serverdialect::QuotedText(DatabaseName()) + QStringLiteral(" AND TABLE_NAME = ") +
                                                      serverdialect::QuotedText(tbl.name));
  // InnoDB forgets the modification time when the server restarts.
  if (modified.IsNull()) return TableDateCreated(tbl, true);
  return modified;
}

Variant clsDBInterfaceMySQL::TableDateCreated(const ado::CatalogTable& tbl, bool bMandatory) {
  if (!bMandatory) return tbl.dateCreated;
  return svExecSQLValue(oConn_, QStringLiteral("SELECT CREATE_TIME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ") +
                                    serverdialect::QuotedText(DatabaseName()) + QStringLiteral(" AND TABLE_NAME = ") + serverdialect::QuotedText(tbl.name));
}

}  // namespace tl
