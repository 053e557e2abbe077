#include "data/backends/DBInterfaceOracle.h"

#include "data/backends/DBIConnections.h"
#include "data/access/DataAccess.h"
#include "data/backends/ServerDialect.h"
#include "data/access/StatementExec.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <vector>

namespace tl {

using serverdialect::MaskedStatement;
using serverdialect::QuotedText;
using serverdialect::ReplaceSpellings;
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

clsDBInterfaceOracle::clsDBInterfaceOracle() : clsDBInterface(QStringLiteral("ORACLE"), BackEndKind::Oracle) {}

void clsDBInterfaceOracle::RenameTable(const QString& oldName, const QString& newName) {
  // The new name goes out already quoted, so that a schema qualifier, which the server refuses
  // after "rename to", is put before the old name only.
  const QString sql =
      QStringLiteral("alter table [") + oldName + QStringLiteral("] rename to ") + DoubleQuotedName(newName);
  LogLine(QStringLiteral("Rename Table"));
  (void)svExecSQL(oConn_, sql, false);
}

CountFirstArray clsDBInterfaceOracle::TranslateSQL(const QString& sSQL) {
  MaskedStatement m(BracketsToDoubleQuotes(QualifiedSQL(sSQL)), false);
  QString& t = m.text;

  RowNumLimit(t);
  ReplaceSpellings(t, {" VAL(", " val(", " Val("}, " TO_NUMBER(");
  // The dialect's Trim strips both ends; the server's TRIM of blanks does so only when told BOTH.
  RewriteStandaloneCalls(t, QStringLiteral("Trim("), [](QString& text, qsizetype at) {
    return ReplaceCall(text, at, 5, QStringLiteral("TRIM(BOTH ' ' FROM "));
  });
  RewriteStandaloneCalls(t, QStringLiteral("LTrim("), [](QString& text, qsizetype at) {
    return ReplaceCall(text, at, 6, QStringLiteral("TRIM(LEADING ' ' FROM "));
  });
  ReplaceSpellings(t, {" ALTER COLUMN ", " Alter Column ", " alter column "}, " MODIFY ");
  ReplaceSpellings(t, {"UCASE(", "UCase(", "ucase("}, "UPPER(");
  ReplaceSpellings(t, {"LCASE(", "LCase(", "lcase("}, "LOWER(");

  return OneStatement(m.Result(MaskedStatement::Names::AsWritten));
}



bool clsDBInterfaceOracle::IsOwnObject(const QString& sql) const {
  const Variant v = svExecSQLValue(oConn_, sql);
  // A failed lookup answers the number -1; a name is always text, even one that reads "-1".
  if (LastErrorNumber != 0) return false;
  return !v.IsEmpty() && !v.IsNull() && !(v.IsNumber() && v.ToLongLong() == -1);
}

// The name goes into a literal with its apostrophes doubled: written as it stands, a name such
// as x' OR 'a'='a would have the lookup answer for other users' objects.
bool clsDBInterfaceOracle::FilterViewType(const ado::CatalogTable* vw) const {
  if (!clsDBInterface::FilterViewType(vw)) return false;
  return IsOwnObject(QStringLiteral("Select VIEW_NAME FROM USER_VIEWS WHERE VIEW_NAME = ") + QuotedText(vw->name));
}

bool clsDBInterfaceOracle::FilterTableType(const ado::CatalogTable* tbl) const {
  if (!clsDBInterface::FilterTableType(tbl)) return false;
  return IsOwnObject(QStringLiteral("Select TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME = ") + QuotedText(tbl->name));
}

void RegisterOracleBackEnd() {
  clsDBIConnections::RegisterBackEnd(QStringLiteral("ORACLE"), [] { return std::make_unique<clsDBInterfaceOracle>(); });
}

namespace {
// Linked in, the back-end serves its label from the start.
[[maybe_unused]] const bool kOracleRegistered = (RegisterOracleBackEnd(), true);
}  // namespace

}  // namespace tl
