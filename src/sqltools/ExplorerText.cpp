/*
 * Supplies the text side of an SQL explorer: splits and adapts statements, tells whether one
 * yields rows, inserts picked words at the caret, and lists commands, functions and ODBC names.
 * Statement splitting and Like patterns are left to clsBatch and FinishedCriteriaText.
 * InsertExplorerText hands over to SelectWordAt when the inserted text has a parenthesis, and both
 * command and function lists are filtered from sections of a data file read by SectionLines.
 */
#include "sqltools/ExplorerText.h"

#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"
#include "shared/TextParse.h"
#include "sqltools/FunctionSections.h"
#include "sqltools/clsBatch.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>

namespace tl {

QStringList ExplorerStatements(const QString& text) { return clsBatch::SplitSqlStatements(text); }

QString ExplorerStatementFor(const QString& sql, const QString& dbType) {
  // Mode 0 treats the whole statement as a condition, so quoted Like operands anywhere in it are
  // adapted.
  return FinishedCriteriaText(sql, 0, UsesAnsiWildcards(dbType));
}

bool StatementReturnsRows(const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
  if (conn) {
    if (sqlite3* db = ado::SqliteHandle(*conn)) {
      sqlite3_stmt* st = nullptr;
      const QByteArray utf8 = sql.toUtf8();
      // Preparing compiles the statement without running it, so asking changes no data. A
      // statement SQLite rejects, or a text with no statement in it, falls through to the word
      // test below.
      if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st, nullptr) == SQLITE_OK && st) {
        const int columns = sqlite3_column_count(st);
        sqlite3_finalize(st);
        return columns > 0;
      }
      if (st) sqlite3_finalize(st);
    }
  }
  static const QRegularExpression rowWord(QStringLiteral("^\\s*\\(*\\s*(select|transform|with|show|describe|explain|values)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  // A SELECT with INTO creates a table instead of returning rows, hence the second condition.
  return rowWord.match(sql).hasMatch() && !sql.contains(QLatin1String("into "), Qt::CaseInsensitive);
}

void InsertExplorerText(ExprEdit& e, const QString& text, bool bCommaRule, int& wordPosition) {
  int c = e.selStart;
  if (e.selLength > 0) {
    e.text.remove(e.selStart, e.selLength);
    e.selLength = 0;
  } else if (bCommaRule) {
    const QString before = e.text.left(c);
    // The comma before the caret gives way to one blank: "a, " with caret 3 becomes "a " with
    // caret 2. For "a," the length stays the same, so c does too.
    if (before.endsWith(QLatin1String(", "))) {
      e.text = before.left(before.size() - 2) + QLatin1Char(' ') + e.text.mid(c);
      c -= 1;
    } else if (before.endsWith(QLatin1Char(','))) {
      e.text = before.left(before.size() - 1) + QLatin1Char(' ') + e.text.mid(c);
    }
  }
  const bool bare = text == QLatin1String(".") || (text.size() == 1 && text[0].isDigit());
  const QString put = bare ? text : text + QLatin1Char(' ');
  e.text.insert(c, put);
  e.selStart = c + static_cast<int>(put.size());
  const qsizetype paren = text.indexOf(QLatin1Char('('));
  if (paren >= 0) {
    // This is the 1-based position just behind the "(": "Left(str,n)" inserted at c = 0 has paren
    // = 4, giving 6, the "s". Without a parenthesis the caller's wordPosition stays unchanged.
    wordPosition = c + static_cast<int>(paren) + 2;
    SelectWordAt(e, wordPosition);
  }
}

void SelectWordAt(ExprEdit& e, int wordPosition) {
  // Past the end the character is the empty text, which counts as a word character.
  auto word = [&e](int pos) { return pos > e.text.size() || IsWordText(e.text.mid(pos - 1, 1)); };
  int i = wordPosition;
  while (i > 0 && word(i)) --i;
  const int first = i + 1;
  int j = wordPosition;
  while (j <= e.text.size() && word(j)) ++j;
  const int last = j - 1;
  // A one-character word, or a position not on a word, leaves the selection as it was.
  if (last <= first) return;
  e.selStart = first - 1;
  e.selLength = std::min(last, static_cast<int>(e.text.size())) - first + 1;
}

namespace {

QStringList SectionLines(const QString& dataFile, const QString& section) {
  const CountFirstArray lines = SplitLines(ReadTextFile(dataFile, section, false));
  QStringList out;
  // Element 0 holds the number of lines; the text starts at element 1.
  const int n = lines.empty() ? 0 : static_cast<int>(lines[0].ToDouble());
  for (int i = 1; i <= n && i < static_cast<int>(lines.size()); ++i) out << lines[static_cast<size_t>(i)].ToString();
  return out;
}

}  // namespace

QStringList SqlCommandList(const QString& dataFile) {
  QStringList out;
  for (const QString& line : SectionLines(dataFile, QStringLiteral("sqlcommands")))
    if (!line.startsWith(QLatin1Char('-'))) out << line;
  return out;
}

QStringList ExplorerFunctionList(const QString& dataFile, const QString& dbType) {
  QStringList out;
  for (const QString& line : SectionLines(dataFile, FunctionSectionName(dbType))) {
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    if (bar < 0) {
      out << line;
    } else if (line.startsWith(QLatin1Char('='))) {
      // "=Len(s)|x" has its bar at index 7, so the 6 characters "Len(s)" are listed, indented.
      // Lines with a bar but no leading "=" are dropped.
      const QString f = line.mid(1, bar - 1);
      if (!f.startsWith(QLatin1Char('-'))) out << QStringLiteral("    ") + f;
    }
  }
  return out;
}

OdbcSourceNames ListOdbcSourceNames() {
  OdbcSourceNames out;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return out;
  // The driver manager requires the ODBC version to be set before it lists anything.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[512];
  SQLCHAR desc[2048];
  SQLSMALLINT nameLen = 0;
  SQLSMALLINT descLen = 0;
  // The first call fetches the first entry, later ones the next; a failed call, which includes the
  // end of the list, or 500 names ends the loop.
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST; out.dataSources.size() < 500; dir = SQL_FETCH_NEXT) {
    if (!SQL_SUCCEEDED(SQLDataSources(env, dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen))) break;
    out.dataSources << QString::fromUtf8(reinterpret_cast<const char*>(name));
  }
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST; out.drivers.size() < 500; dir = SQL_FETCH_NEXT) {
    if (!SQL_SUCCEEDED(SQLDrivers(env, dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen))) break;
    out.drivers << QString::fromUtf8(reinterpret_cast<const char*>(name));
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return out;
}

}  // namespace tl
