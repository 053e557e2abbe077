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

namespace {

bool IsRoutineNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
bool IsRoutineNameQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('['); }

// Words that take a parenthesis after them without calling anything.
bool IsKeywordBeforeParenthesis(const QString& upper) {
  static const QStringList words = {
      QStringLiteral("ALL"),       QStringLiteral("AND"),       QStringLiteral("ANY"),      QStringLiteral("AS"),
      QStringLiteral("BETWEEN"),   QStringLiteral("BY"),        QStringLiteral("CASE"),     QStringLiteral("DISTINCT"),
      QStringLiteral("ELSE"),      QStringLiteral("EXCEPT"),    QStringLiteral("EXISTS"),   QStringLiteral("FROM"),
      QStringLiteral("HAVING"),    QStringLiteral("IN"),        QStringLiteral("INTERSECT"), QStringLiteral("INTO"),
      QStringLiteral("IS"),        QStringLiteral("JOIN"),      QStringLiteral("LATERAL"),  QStringLiteral("LIKE"),
      QStringLiteral("LIMIT"),     QStringLiteral("NOT"),       QStringLiteral("ON"),       QStringLiteral("OR"),
      QStringLiteral("OVER"),      QStringLiteral("PARTITION"), QStringLiteral("SELECT"),   QStringLiteral("SET"),
      QStringLiteral("SOME"),      QStringLiteral("TABLE"),     QStringLiteral("THEN"),     QStringLiteral("UNION"),
      QStringLiteral("USING"),     QStringLiteral("VALUES"),    QStringLiteral("WHEN"),     QStringLiteral("WHERE"),
      QStringLiteral("WINDOW"),    QStringLiteral("WITH"),      QStringLiteral("XOR"),
  };
  return words.contains(upper);
}

// Reads the statement's names and calls (CalledNamesOf).
class CallScanner {
 public:
  explicit CallScanner(const QString& sql) : sql_(sql), n_(sql.size()) {}

  std::vector<CalledName> Scan() {
    while ((i_ = Skip(i_)) < n_) {
      const QChar c = sql_[i_];
      if (c == QLatin1Char('\'')) {
        i_ = PastQuoted(i_);
        recent_.clear();
      } else if (c.isDigit() || c == QLatin1Char('@')) {
        // A number, or a variable (@v, @@session.v): no name of a routine.
        ++i_;
        while (i_ < n_ && (IsRoutineNameChar(sql_[i_]) || sql_[i_] == QLatin1Char('@'))) ++i_;
        recent_.clear();
      } else if (IsRoutineNameChar(c) || IsRoutineNameQuote(c)) {
        Name();
      } else {
        ++i_;
        recent_.clear();
      }
    }
    return std::move(out_);
  }

 private:
  // Past blanks and comments from i; the markers of a comment the server runs are blanks.
  qsizetype Skip(qsizetype i) {
    while (i < n_) {
      const QChar c = sql_[i];
      if (c.isSpace()) {
        ++i;
      } else if ((c == QLatin1Char('-') && i + 1 < n_ && sql_[i + 1] == QLatin1Char('-') && (i + 2 == n_ || sql_[i + 2].isSpace())) ||
                 c == QLatin1Char('#')) {
        while (i < n_ && sql_[i] != QLatin1Char('\n')) ++i;
      } else if (c == QLatin1Char('/') && i + 1 < n_ && sql_[i + 1] == QLatin1Char('*')) {
        if (sql_.mid(i + 2, 1) == QLatin1String("!") || sql_.mid(i + 2, 2) == QLatin1String("M!")) {
          i += sql_[i + 2] == QLatin1Char('!') ? 3 : 4;
          while (i < n_ && sql_[i].isDigit()) ++i;  // the least version that runs it
          ++runComments_;
        } else {
          const qsizetype end = sql_.indexOf(QLatin1String("*/"), i + 2);
          i = end < 0 ? n_ : end + 2;
        }
      } else if (runComments_ > 0 && c == QLatin1Char('*') && i + 1 < n_ && sql_[i + 1] == QLatin1Char('/')) {
        i += 2;
        --runComments_;
      } else {
        break;
      }
    }
    return i;
  }

  // Past the quoted text that starts at i ('...', "...", `...`, [...]).
  qsizetype PastQuoted(qsizetype i) const {
    const QChar open = sql_[i];
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    for (++i; i < n_; ++i) {
      if (sql_[i] == QLatin1Char('\\') && open != QLatin1Char('`') && open != QLatin1Char('[')) {
        ++i;  // a backslash escape (MySQL's strings)
      } else if (sql_[i] == close) {
        if (i + 1 < n_ && sql_[i + 1] == close) ++i;  // doubled: the character itself
        else return i + 1;
      }
    }
    return n_;
  }

  // One part of a name at i_: a word, or a quoted name without its quotes.
  QString Part(bool& quoted) {
    const qsizetype start = i_;
    if (IsRoutineNameQuote(sql_[i_])) {
      quoted = true;
      i_ = PastQuoted(i_);
      QString text = sql_.mid(start + 1, std::max<qsizetype>(0, i_ - start - 2));
      const QString close = sql_[start] == QLatin1Char('[') ? QStringLiteral("]") : QString(sql_[start]);
      text.replace(close + close, close);
      return text;
    }
    quoted = false;
    while (i_ < n_ && IsRoutineNameChar(sql_[i_])) ++i_;
    return sql_.mid(start, i_ - start);
  }

  // A name (its parts joined by dots) at i_, and what follows it.
  void Name() {
    QStringList parts;
    bool quoted = false;
    parts << Part(quoted);
    for (;;) {
      const qsizetype dot = Skip(i_);
      if (dot >= n_ || sql_[dot] != QLatin1Char('.')) break;
      const qsizetype next = Skip(dot + 1);
      if (next >= n_ || !(IsRoutineNameChar(sql_[next]) || IsRoutineNameQuote(sql_[next]))) break;
      i_ = next;
      parts << Part(quoted);
    }
    const qsizetype after = Skip(i_);
    const QString last = parts.last();
    const bool word = !quoted;
    if (after < n_ && sql_[after] == QLatin1Char('(')) {
      if (quoted || parts.size() > 1 || !IsKeywordBeforeParenthesis(last.toUpper()))
        out_.push_back({parts.size() > 1 ? parts[parts.size() - 2] : QString(), last, quoted});
    } else if (word && parts.size() > 1 && last.compare(QLatin1String("NEXTVAL"), Qt::CaseInsensitive) == 0) {
      out_.push_back({QString(), QStringLiteral("NEXTVAL"), false});  // s.NEXTVAL
    }
    // NEXT VALUE FOR s
    if (word && parts.size() == 1) {
      recent_ << last.toUpper();
      if (recent_.size() > 3) recent_.removeFirst();
      if (recent_ == QStringList{QStringLiteral("NEXT"), QStringLiteral("VALUE"), QStringLiteral("FOR")})
        out_.push_back({QString(), QStringLiteral("NEXTVAL"), false});
    } else {
      recent_.clear();
    }
  }

  const QString& sql_;
  const qsizetype n_;
  qsizetype i_ = 0;
  int runComments_ = 0;
  QStringList recent_;  // the last plain words, upper-cased
  std::vector<CalledName> out_;
};

}  // namespace

std::vector<CalledName> CalledNamesOf(const QString& sql) { return CallScanner(sql).Scan(); }

QString StripTrailingSemicolons(QString sql) {
  sql = sql.trimmed();
  while (sql.endsWith(QLatin1Char(';'))) sql = sql.left(sql.size() - 1).trimmed();
  return sql;
}

}  // namespace tl::ado::odbc
