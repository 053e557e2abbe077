#include "data/backends/DBInterfaceOracle.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <vector>

namespace tl {

using serverdialect::CursorChoice;
using serverdialect::MaskedStatement;
using serverdialect::OpenServerRecordset;
using serverdialect::QuotedText;
using serverdialect::RewriteStandaloneCalls;

// ---------------------------------------------------------------------------------------------
// Shared with the DB2 back-end

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

QString BracketsToDoubleQuotes(const QString& sql) {
  const qsizetype n = sql.size();
  QString out;
  out.reserve(n + 8);
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const qsizetype end = j < n ? j + 1 : n;
      out += QStringView(sql).mid(i, end - i);
      i = end;
    } else if (c == QLatin1Char('[')) {
      const qsizetype close = sql.indexOf(QLatin1Char(']'), i + 1);
      const qsizetype end = close < 0 ? n : close;
      QString name = sql.mid(i + 1, end - i - 1);
      name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
      out += QLatin1Char('"') + name;
      if (close >= 0) out += QLatin1Char('"');
      i = end + 1;
    } else {
      out += c == QLatin1Char(']') ? QChar(QLatin1Char('"')) : c;
      ++i;
    }
  }
  return out;
}

QString DoubleQuotedName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

bool TakeRowLimit(QString& masked, QString& count, qsizetype& at) {
  const qsizetype p = masked.indexOf(QLatin1String(" top "), 0, Qt::CaseInsensitive);
  if (p < 0) return false;
  qsizetype b = p + 5;
  while (b < masked.size() && masked[b] != QLatin1Char(' ') && masked[b] != MaskedStatement::LineBreakMark()) ++b;
  if (b >= masked.size()) return false;
  count = masked.mid(p + 5, b - p - 5);
  // Written as "TOP 10" + CR LF, the line break has to survive, or the next line's first word
  // would join the last word before TOP.
  masked = masked[b] == QLatin1Char(' ') ? masked.left(p) + QLatin1Char(' ') + masked.mid(b + 1)
                                         : masked.left(p) + masked.mid(b);
  at = p;
  return true;
}

void QueryAround(const QString& masked, qsizetype at, qsizetype& start, qsizetype& end) {
  const qsizetype n = masked.size();
  start = 0;
  int depth = 0;
  for (qsizetype i = at - 1; i >= 0; --i) {
    const QChar c = masked[i];
    if (c == QLatin1Char(')')) {
      ++depth;
    } else if (c == QLatin1Char('(')) {
      if (depth == 0) {
        start = i + 1;
        break;
      }
      --depth;
    } else if (depth == 0 && i + 6 <= n &&
               QStringView(masked).mid(i, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0 &&
               (i == 0 || !IsWordChar(masked[i - 1])) && (i + 6 == n || !IsWordChar(masked[i + 6]))) {
      start = i;
      break;
    }
  }
  end = n;
  depth = 0;
  for (qsizetype i = at; i < n; ++i) {
    const QChar c = masked[i];
    if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      if (depth == 0) {
        end = i;
        break;
      }
      --depth;
    } else if (c == QLatin1Char(';') && depth == 0) {
      end = i;
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The Oracle back-end

namespace {

const CursorChoice kOracleReadOnlyClient{ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly,
                                   "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockReadOnly"};
const CursorChoice kForwardServer{ado::adOpenForwardOnly, ado::adUseServer, ado::adLockReadOnly,
                                  "CursorType=adOpenForwardOnly CursorLocation=adUseServer LockType=adLockReadOnly"};
const CursorChoice kOracleReadWrite{ado::adOpenStatic, ado::adUseClient, ado::adLockOptimistic,
                              "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockOptimistic"};
const CursorChoice kOracleBatchUpdate{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockBatchOptimistic"};

const CursorChoice* OracleCursorFor(const QString& rsType) {
  if (rsType == QLatin1String("ReadOnlyClient")) return &kOracleReadOnlyClient;
  if (rsType == QLatin1String("ReadOnly") || rsType == QLatin1String("ForwardReadOnly")) return &kForwardServer;
  if (rsType == QLatin1String("ReadWrite")) return &kOracleReadWrite;
  if (rsType == QLatin1String("BatchUpdate")) return &kOracleBatchUpdate;
  return nullptr;
}

// Words of the masked query between start and end that stand outside parentheses, upper-cased,
// with their positions. Quoted items are tokens of non-letters there, so they yield no word.
struct Word {
  QString text;
  qsizetype at;
};
std::vector<Word> TopLevelWords(const QString& masked, qsizetype start, qsizetype end) {
  std::vector<Word> words;
  int depth = 0;
  qsizetype i = start;
  while (i < end) {
    const QChar c = masked[i];
    if (c == QLatin1Char('(')) {
      ++depth;
      ++i;
    } else if (c == QLatin1Char(')')) {
      --depth;
      ++i;
    } else if (c.isLetter() || c == QLatin1Char('_')) {
      qsizetype j = i;
      while (j < end && (masked[j].isLetterOrNumber() || masked[j] == QLatin1Char('_'))) ++j;
      if (depth == 0) words.push_back({masked.mid(i, j - i).toUpper(), i});
      i = j;
    } else {
      ++i;
    }
  }
  return words;
}

// ROWNUM numbers rows as the WHERE clause lets them through, before grouping, DISTINCT and
// ORDER BY, and an OR at the top of the condition would take the limit out of it. Only a query
// with none of these takes the limit as the first condition of its own WHERE; any other one is
// wrapped, so that the limit counts its finished rows.
void RowNumLimit(QString& t) {
  QString count;
  qsizetype at = -1;
  if (!TakeRowLimit(t, count, at)) return;
  qsizetype start = 0;
  qsizetype end = 0;
  QueryAround(t, at, start, end);

  qsizetype whereAt = -1;
  bool wrap = false;
  for (const Word& w : TopLevelWords(t, start, end)) {
    if (w.text == QLatin1String("WHERE")) {
      if (whereAt < 0) whereAt = w.at;
    } else if (w.text == QLatin1String("ORDER") || w.text == QLatin1String("GROUP") ||
               w.text == QLatin1String("HAVING") || w.text == QLatin1String("UNION") ||
               w.text == QLatin1String("INTERSECT") || w.text == QLatin1String("MINUS") ||
               w.text == QLatin1String("EXCEPT") || w.text == QLatin1String("DISTINCT") ||
               w.text == QLatin1String("DISTINCTROW") || w.text == QLatin1String("OR")) {
      wrap = true;
    }
  }
  if (whereAt >= 0 && !wrap)
    t = t.left(whereAt) + QStringLiteral("WHERE ROWNUM <= ") + count + QStringLiteral(" AND") + t.mid(whereAt + 5);
  else
    t = t.left(start) + QStringLiteral("SELECT * FROM (") + t.mid(start, end - start) +
        QStringLiteral(") WHERE ROWNUM <= ") + count + t.mid(end);
}

// The call's name is replaced by a TRIM form that takes the argument after FROM; the call's own
// closing parenthesis then closes the TRIM.
qsizetype ReplaceCall(QString& text, qsizetype at, qsizetype nameLength, const QString& replacement) {
  text.replace(at, nameLength, replacement);
  return at + replacement.size();
}

}  // namespace

clsDBInterfaceOracle::clsDBInterfaceOracle() : clsDBInterface(QStringLiteral("ORACLE")) {}

bool clsDBInterfaceOracle::bCanDo(const QString& Cmd) const { return Cmd == QLatin1String("tlIIF"); }

void clsDBInterfaceOracle::RenameTable(const QString& oldName, const QString& newName) {
  // The new name goes out already quoted, so that a schema qualifier, which the server refuses
  // after "rename to", is put before the old name only.
  const QString sql =
      QStringLiteral("alter table [") + oldName + QStringLiteral("] rename to ") + DoubleQuotedName(newName);
  LogLine(QStringLiteral("Rename Table"));
  (void)svExecSQL(oConn_, sql, false);
}

std::shared_ptr<ado::Recordset> clsDBInterfaceOracle::OpenRecordset(const QString& sSQL, const QString& rsType) {
  return OpenServerRecordset(*this, sSQL, rsType, OracleCursorFor(rsType), kOracleReadOnlyClient);
}

CountFirstArray clsDBInterfaceOracle::TranslateSQL(const QString& sSQL) {
  QString qualified = sSQL;
  if (!schemaQualifier_.isEmpty() && oSQL_) qualified = oSQL_->QualifyTableNamesWithSchema(sSQL, schemaQualifier_);
  MaskedStatement m(BracketsToDoubleQuotes(qualified), false);
  QString& t = m.text;

  RowNumLimit(t);
  for (const char* val : {" VAL(", " val(", " Val("})
    t.replace(QLatin1String(val), QLatin1String(" TO_NUMBER("), Qt::CaseSensitive);
  // The dialect's Trim strips both ends; the server's TRIM of blanks does so only when told BOTH.
  RewriteStandaloneCalls(t, QStringLiteral("Trim("), [](QString& text, qsizetype at) {
    return ReplaceCall(text, at, 5, QStringLiteral("TRIM(BOTH ' ' FROM "));
  });
  RewriteStandaloneCalls(t, QStringLiteral("LTrim("), [](QString& text, qsizetype at) {
    return ReplaceCall(text, at, 6, QStringLiteral("TRIM(LEADING ' ' FROM "));
  });
  for (const char* alter : {" ALTER COLUMN ", " Alter Column ", " alter column "})
    t.replace(QLatin1String(alter), QLatin1String(" MODIFY "), Qt::CaseSensitive);
  for (const char* upper : {"UCASE(", "UCase(", "ucase("})
    t.replace(QLatin1String(upper), QLatin1String("UPPER("), Qt::CaseSensitive);
  for (const char* lower : {"LCASE(", "LCase(", "lcase("})
    t.replace(QLatin1String(lower), QLatin1String("LOWER("), Qt::CaseSensitive);

  CountFirstArray out(kTranslationSlots);
  out[0] = Variant(1);
  out[1] = Variant(m.Result(MaskedStatement::Names::AsWritten));
  return out;
}

QString clsDBInterfaceOracle::ConcatSQL(const QString& c1, const QString& c2) {
  return QStringLiteral("CONCAT(") + c1 + QLatin1Char(',') + c2 + QLatin1Char(')');
}

QString clsDBInterfaceOracle::tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) {
  return serverdialect::CaseWhen(sCond, sTrue, sFalse);
}

int clsDBInterfaceOracle::MaxTableNameLength() const { return 60; }

QString clsDBInterfaceOracle::FieldSeparator(int FieldType) const {
  return serverdialect::ServerFieldSeparator(FieldType);
}

QString clsDBInterfaceOracle::MapSQLDataType(const QString& colType) const {
  const QString upper = colType.toUpper();
  if (upper == QLatin1String("DECIMAL")) return QStringLiteral("NUMBER");
  if (upper == QLatin1String("TEXT") || upper == QLatin1String("CHARACTER")) return QStringLiteral("VARCHAR2");
  if (upper == QLatin1String("MEMO")) return QStringLiteral("CLOB");
  if (upper == QLatin1String("DATETIME")) return QStringLiteral("DATE");
  if (upper == QLatin1String("COUNTER")) return QStringLiteral("INTEGER");
  // The server has no type of these names; left as they are the column could not be made, or
  // would not hold numbers.
  if (upper == QLatin1String("CURRENCY")) return QStringLiteral("NUMBER(19,4)");
  if (upper == QLatin1String("BYTE")) return QStringLiteral("NUMBER(3)");
  if (upper == QLatin1String("BIGINT")) return QStringLiteral("NUMBER(19)");
  return colType;
}

QString clsDBInterfaceOracle::GetSQLDataType(const ado::FieldInfo& oCol) {
  // Precision 1 to 38; a driver that reports none gets the widest.
  auto number = [](int precision, int scale) {
    const int p = (precision > 38 || precision <= 0) ? 38 : precision;
    const int s = scale >= 38 ? 0 : scale;
    return QStringLiteral("NUMBER(%1,%2)").arg(p).arg(s);
  };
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
      return QStringLiteral("DATE");
    case adChar:
    case adWChar:
      return QStringLiteral("Char(%1)").arg(oCol.definedSize);
    case adNumeric:
    case adDecimal:
      return number(oCol.precision, oCol.numericScale);
    case adVarChar:
    case adVarWChar:
      return QStringLiteral("VARCHAR2(%1)").arg(oCol.definedSize);
    case adLongVarChar:
    case adLongVarWChar:
      return QStringLiteral("CLOB");
    // Copies of these must stay numbers that sum and sort as such.
    case adSmallInt:
      return QStringLiteral("NUMBER(5)");
    case adTinyInt:
    case adUnsignedTinyInt:
      return QStringLiteral("NUMBER(3)");
    case adBigInt:
      return QStringLiteral("NUMBER(19)");
    case adCurrency:
      return QStringLiteral("NUMBER(19,4)");
    default:
      break;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Warning: Unknown data type for column: ")) + oCol.name +
              QStringLiteral(" ty=") + QString::number(oCol.type));
  return QStringLiteral("VARCHAR2(50)");
}

long long clsDBInterfaceOracle::recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                                            const QString& Where) {
  if (!oRs) return -1;
  const long long n = oRs->RecordCount();
  if (n != -1) return n;
  return svExecSQLValue(oConn_, QStringLiteral("SELECT Count(*) FROM [") + Table + QLatin1Char(']') + Where).ToLongLong();
}

bool clsDBInterfaceOracle::bGetViewsFromTables() const { return true; }

bool clsDBInterfaceOracle::bGetProcsFromTables() const { return false; }

bool clsDBInterfaceOracle::IsOwnObject(const QString& sql) const {
  const Variant v = svExecSQLValue(oConn_, sql);
  // A failed lookup answers the number -1; a name is always text, even one that reads "-1".
  if (LastErrorNumber != 0) return false;
  return !v.IsEmpty() && !v.IsNull() && !(v.IsNumber() && v.ToLongLong() == -1);
}

// The name goes into a literal with its apostrophes doubled: written as it stands, a name such
// as x' OR 'a'='a would have the lookup answer for other users' objects.
bool clsDBInterfaceOracle::FilterViewType(const ado::CatalogTable* vw) const {
  if (!vw || vw->type != QLatin1String("VIEW")) return false;
  return IsOwnObject(QStringLiteral("Select VIEW_NAME FROM USER_VIEWS WHERE VIEW_NAME = ") + QuotedText(vw->name));
}

bool clsDBInterfaceOracle::FilterProcType(const ado::CatalogTable* proc) const { return proc != nullptr; }

bool clsDBInterfaceOracle::FilterTableType(const ado::CatalogTable* tbl) const {
  if (!tbl || tbl->type != QLatin1String("TABLE")) return false;
  return IsOwnObject(QStringLiteral("Select TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = ") + QuotedText(tbl->name));
}

QString clsDBInterfaceOracle::DatabaseName() {
  return oConn_ ? oConn_->Property(QStringLiteral("Current Catalog")).ToString() : QString();
}

void RegisterOracleBackEnd() {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("ORACLE"), [] { return std::make_unique<clsDBInterfaceOracle>(); });
}

namespace {
// Linked in, the back-end serves its label from the start.
[[maybe_unused]] const bool kOracleRegistered = (RegisterOracleBackEnd(), true);
}  // namespace

}  // namespace tl
