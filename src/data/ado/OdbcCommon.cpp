#include "data/ado/OdbcCommon.h"

#include "data/ado/OdbcProvider.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tl::ado::odbc {

QString FromW(const SQLWCHAR* p, qsizetype n) {
  if (n < 0) n = 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n);
}

AdoError ClosedError() {
  return AdoError::Make(err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

AdoError BackwardError() {
  return AdoError::Make(-2147217884, QStringLiteral("Rowset does not support fetching backward."));
}

AdoError CancelledError() { return AdoError::Make(err::kCancelled, QStringLiteral("Operation Cancelled")); }

AdoError ReadOnlyError(const QString& sql) {
  return AdoError::Make(err::kReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), sql);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

// The diagnostic records of a handle as one AdoError. The first record that is not a warning
// (SQLSTATE class 01) decides the number and the description; every record is kept, with its
// SQLSTATE and the driver's native error number, in nativeMessage.
AdoError DiagError(SQLSMALLINT handleType, SQLHANDLE handle, const QString& sql, const QString& fallback) {
  AdoError e;
  e.sql = sql;
  QStringList lines;
  QString firstState, firstMessage;
  bool chosen = false, interrupted = false;
  for (SQLSMALLINT i = 1; handle && i <= 20; ++i) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    std::vector<SQLWCHAR> msg(1024);
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
    if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
    if (len >= static_cast<SQLSMALLINT>(msg.size())) {
      msg.resize(static_cast<size_t>(len) + 1);
      rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
      if (!SQL_SUCCEEDED(rc)) break;
    }
    const QString s = FromW(state, 5);
    const QString m = FromW(msg.data(), std::min<qsizetype>(len, static_cast<qsizetype>(msg.size()) - 1));
    lines << QStringLiteral("%1 (%2): %3").arg(s).arg(native).arg(m);
    if (i == 1) {
      firstState = s;
      firstMessage = m;
    }
    if (!chosen && !s.startsWith(QLatin1String("01"))) {
      e.sqlState = s;
      e.description = m;
      chosen = true;
      // MySQL and MariaDB say a statement stopped by a cancel (their KILL QUERY) was interrupted,
      // under the general state HY000.
      interrupted = native == 1317;
    }
  }
  if (!chosen) {
    e.sqlState = firstState;
    e.description = firstMessage;
  }
  if (e.description.isEmpty()) e.description = fallback;
  e.nativeMessage = lines.join(QLatin1Char('\n'));
  e.number = interrupted ? err::kCancelled : AdoErrorNumberForSqlState(e.sqlState);
  // The server stopped the statement: said as every cancel is, the driver's words kept beside.
  if (e.number == err::kCancelled) e.description = CancelledError().description;
  return e;
}

AdoError StmtError(SQLHSTMT st, const QString& sql, const QString& fallback) {
  return DiagError(SQL_HANDLE_STMT, st, sql, fallback);
}

AdoError NotFoundError() {
  return AdoError::Make(err::kItemNotFound,
                        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

QString InfoTextOf(SQLHDBC dbc, SQLUSMALLINT what) {
  if (!dbc) return QString();
  SQLWCHAR buf[512] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, buf, sizeof(buf), &len))) return QString();
  // The length is in bytes; some drivers leave it unset, so the terminator decides as well.
  const qsizetype chars = len > 0 ? std::min<qsizetype>(len / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), 511) : 511;
  qsizetype n = 0;
  while (n < chars && buf[n]) ++n;
  return FromW(buf, n);
}


// The first statement word, upper-cased, skipping blanks and opening parentheses.
QString FirstWord(const QString& sql) {
  int i = 0;
  while (i < sql.size() && (sql[i].isSpace() || sql[i] == QLatin1Char('('))) ++i;
  int j = i;
  while (j < sql.size() && (sql[j].isLetter() || sql[j] == QLatin1Char('_'))) ++j;
  return sql.mid(i, j - i).toUpper();
}

// Whether a statement follows a semicolon in the text: a semicolon outside quotes ('...', "...",
// `...`, [...]) and comments ("-- " and # to the line's end, /* ... */) with more than blanks,
// semicolons and comments after it. Where servers differ on a comment ("--" before a letter), it
// is read as no comment, so that a statement after it counts.
bool HoldsAnotherStatement(const QString& sql) {
  const qsizetype n = sql.size();
  bool afterSemicolon = false;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
      if (afterSemicolon) return true;
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      for (++i; i < n; ++i) {
        if (sql[i] == QLatin1Char('\\') && c != QLatin1Char('`') && c != QLatin1Char('[')) {
          ++i;  // a backslash escape (MySQL's strings)
        } else if (sql[i] == close) {
          if (i + 1 < n && sql[i + 1] == close) ++i;  // doubled: the character itself
          else break;
        }
      }
    } else if ((c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-') && (i + 2 == n || sql[i + 2].isSpace())) ||
               c == QLatin1Char('#')) {
      while (i < n && sql[i] != QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 1;
    } else if (c == QLatin1Char(';')) {
      afterSemicolon = true;
    } else if (!c.isSpace() && afterSemicolon) {
      return true;
    }
  }
  return false;
}

// A statement that reads and writes nothing: what a read-only source may run.
bool IsPlainQuery(const QString& sql) {
  static const QRegularExpression into(QStringLiteral("\\bINTO\\b"), QRegularExpression::CaseInsensitiveOption);
  const QString w = FirstWord(sql);
  return ((w == QLatin1String("SELECT") && !sql.contains(into)) || w == QLatin1String("SHOW") || w == QLatin1String("DESCRIBE")) &&
         !HoldsAnotherStatement(sql);
}

QString StripTrailingSemicolons(QString sql) {
  sql = sql.trimmed();
  while (sql.endsWith(QLatin1Char(';'))) sql = sql.left(sql.size() - 1).trimmed();
  return sql;
}

}  // namespace tl::ado::odbc
