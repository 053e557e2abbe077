/*
 * Opens and closes connections and recordsets, and turns the last failure into the wording a user
 * or a log reads. A connection opened here is entered in the clsDBIConnections registry, and the
 * recordset openers look up its back-end there, so svOpenDB has to come before them and svCloseDB
 * ends that use. Failures found in these routines pass through one helper that fills LastErrorText
 * and LastErrorNumber and logs the text; a failure inside a back-end's own OpenRecordset is left
 * as the back-end recorded it. The message functions only read that shared pair, so they must be
 * called before another data-access call replaces it.
 */
#include "data/access/DataAccess.h"

#include <QRegularExpression>

#include "data/ado/Ado.h"
#include "data/ado/ConnectionStrings.h"
#include "data/backends/DBIConnections.h"
#include "data/ado/OleDbProviders.h"
#include "data/ado/StatementPoll.h"
#include "data/access/SqlHistory.h"
#include "data/access/BracketName.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

QString LastErrorText;
long LastErrorNumber = 0;

// The number goes after the whole text, behind the statement if there is one: "svCloseRS: closed"
// with 3704 reads "svCloseRS: closed (3704)".
QString LastErrorMessage() {
  if (LastErrorCancelled()) return GetMessageText(544, QStringLiteral("Operation Cancelled"));
  if (LastErrorCancelUnconfirmed()) return ado::CancelUnconfirmedWords();
  if (LastErrorNumber == 0) return LastErrorText;
  return LastErrorText + QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')');
}

QString LastErrorInWords() {
  if (LastErrorCancelled()) return GetMessageText(544, QStringLiteral("Operation Cancelled"));
  if (LastErrorCancelUnconfirmed()) return ado::CancelUnconfirmedWords();
  QString text = LastErrorText;
  // This marker must stay the same as the one Fail writes, or the statement would remain in the
  // user's text.
  const qsizetype sql = text.indexOf(QLatin1String("\n\nSQL: "));
  if (sql >= 0) text.truncate(sql);
  // A routine's name: one word with a capital after its first letter (svOpenRs, BeginTrans), its
  // arguments in brackets, perhaps after the back-end's name ("JET OpenRecordSet(ReadOnly): ").
  static const QRegularExpression routine(
      QStringLiteral("^(?:[A-Z0-9]+ )?[A-Za-z_][a-z0-9_]*[A-Z][A-Za-z0-9_]*(?:\\([^)]*\\))?: "));
  // Routine names can be stacked, so the match is repeated from the start. "svOpenRs: JET
  // OpenRecordSet(ReadOnly): no such table: t" loses "svOpenRs: ", then the JET part, and stops at
  // "no such table: t" because "no" holds no capital. Each match removes at least four characters,
  // so the loop ends.
  for (QRegularExpressionMatch m = routine.match(text); m.hasMatch(); m = routine.match(text)) text.remove(0, m.capturedLength());
  return text.trimmed();
}

bool LastErrorCancelled() { return LastErrorNumber == ado::err::kCancelled; }

bool LastErrorCancelUnconfirmed() {
  const QString words = ado::CancelUnconfirmedWords();
  // A confirmed cancel takes precedence, so the two cancel states exclude each other. The empty
  // check matters because contains() is true for an empty string, which would make each failure
  // look like an unconfirmed cancel.
  return !LastErrorCancelled() && !words.isEmpty() && LastErrorText.contains(words);
}

bool IsDiskFull(const ado::AdoError& e) {
  if (e.ok()) return false;
  // Both texts are searched, since the telling words may stand in either the native message or the
  // description.
  const QString text = e.nativeMessage.isEmpty() ? e.description : e.nativeMessage + QLatin1Char(' ') + e.description;
  // SQLite's SQLITE_FULL; MariaDB's ER_DISK_FULL ("Disk full (...)"), ER_RECORD_FILE_FULL ("The table
  // ... is full") and a write that ran out of room ("... (Errcode: 28 "No space left on device")").
  return text.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("Disk full"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
         (text.contains(QLatin1String("The table "), Qt::CaseInsensitive) && text.contains(QLatin1String(" is full"), Qt::CaseInsensitive));
}

QString DiskFullText(const QString& what) {
  return GetMessageText(-1, QStringLiteral("The disk is full: ")) + what +
         GetMessageText(-1, QStringLiteral(" could not be written; nothing was changed."));
}

QString OpenFailureReason() {
  if (LastErrorCancelled()) return LastErrorMessage();
  QString reason = LastErrorText;
  // 10 is the length of "svOpenDB: ", the prefix Fail puts in front.
  if (reason.startsWith(QLatin1String("svOpenDB: "))) reason.remove(0, 10);
  // Takes off one bracketed prefix per round: "[unixODBC][Driver Manager]Not found" becomes
  // "[Driver Manager]Not found", then "Not found". An unclosed bracket must leave the loop,
  // because removing close + 1 = 0 characters would repeat forever.
  while (reason.startsWith(QLatin1Char('['))) {
    const qsizetype close = reason.indexOf(QLatin1Char(']'));
    if (close < 0) break;
    reason.remove(0, close + 1);
  }
  return MaskPasswords(reason.trimmed());
}

void ShowLastErrorMessage(const QString& lead, int buttons, bool withNumber) {
  if (LastErrorCancelled()) {
    ShowMessage(LastErrorMessage(), vbInformation);
    return;
  }
  if (LastErrorCancelUnconfirmed()) {
    ShowMessage(LastErrorMessage(), buttons);
    return;
  }
  ShowMessage(lead + (withNumber ? LastErrorMessage() : LastErrorText), buttons);
}

namespace {

// Counting the rows of a static recordset costs a query of its own; it only feeds a log line, so
// it is skipped when no log is written.
bool SqlLogActive() { return bLogging || bSQLDebugMode; }

// The count a log line shows: only one that costs no second run of the statement.
QString CountForLog(ado::Recordset& rs) {
  const long long n = rs.CheapRecordCount();
  return n >= 0 ? QString::number(n) : QStringLiteral("not counted");
}

ado::AdoError NoObject() {
  return ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

// Shares its number with NoObject; only the text tells an unregistered connection from a missing
// object.
ado::AdoError NotRegistered() {
  return ado::AdoError::Make(ado::err::kObjectNotSet,
                             QStringLiteral("Object variable or With block variable not set (the connection is not registered)"));
}

void Fail(const QString& routine, const ado::AdoError& e, const QString& sql = QString()) {
  LastErrorText = routine + QStringLiteral(": ") + e.description;
  // The test is for null, not empty: the default argument adds no statement part, while an empty
  // but non-null statement still gets the marker.
  if (!sql.isNull()) LastErrorText += QStringLiteral("\n\nSQL: ") + sql;
  LastErrorNumber = e.number;
  WriteSqlLog(LastErrorText);
}

}  // namespace

std::shared_ptr<ado::Connection> svOpenDB(const QString& mdbPath, const QString& connStr, const QString& UserID,
                                          const QString& Password) {
  LastErrorNumber = 0;
  std::shared_ptr<ado::Connection> conn = ado::Connection::Create();
  WriteSqlLog(QStringLiteral("++++"));

  QString connectionString;
  QString key;
  // These stay empty for a working-database file, whose credentials are already in the connection
  // string.
  QString user;
  QString password;
  if (connStr.isEmpty()) {
    // The password goes inside the string; the SQL log masks it.
    connectionString = svAccessConnectionString(Variant(mdbPath), Variant(UserID), Variant(Password));
    key = mdbPath;
  } else {
    // A ".udl" name (any case) is read as a data-link file; anything else is the string itself.
    connectionString = svDataLinkString(Variant(connStr));
    // The key is connStr as the caller gave it, so a data-link file is registered under its file
    // name and not under the string read from it.
    key = connStr;
    user = UserID;
    password = Password;
  }
  // Logged before the attempt, so the log also shows what a failed open tried.
  WriteSqlLog(QStringLiteral("svOpenDB(") + connectionString + QLatin1Char(')'));
  if (const ado::AdoError e = conn->Open(connectionString, user, password)) {
    Fail(QStringLiteral("svOpenDB"), e);
    return nullptr;
  }
  // Registered only once the open has succeeded; a failed connection never enters the registry.
  clsDBIConnections::Add(conn, key);

  const QString provider = conn->Provider();
  WriteSqlLog(provider + QLatin1Char(' ') + oOLEDB().GetProviderFromProgID(provider));
  WriteSqlLog(conn->ConnectionString());
  return conn;
}

void svCloseDB(std::shared_ptr<ado::Connection>& oConn) {
  LastErrorNumber = 0;
  WriteSqlLog(QStringLiteral("----"));
  // The string is read while the pointer is still set. Removal from the registry then precedes
  // Close, so no lookup is handed a connection that is already closed.
  if (oConn) WriteSqlLog(QStringLiteral("svCloseDB(") + oConn->ConnectionString() + QLatin1Char(')'));
  (void)clsDBIConnections::Remove(oConn);
  const ado::AdoError e = oConn ? oConn->Close() : NoObject();
  if (e) Fail(QStringLiteral("svCloseDB"), e);
  oConn.reset();
}

std::shared_ptr<ado::Recordset> svBrowseOpenRs(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL,
                                               const QString& rsType) {
  QString sql = sSQL;
  // "Select a from t" becomes "Select Top ", the limit, then "a from t"; mid(7) skips "select ". A
  // "select top" anywhere, even in a subquery, leaves the statement unchanged.
  if (!sql.contains(QLatin1String("select top"), Qt::CaseInsensitive) &&
      sql.left(7).compare(QLatin1String("select "), Qt::CaseInsensitive) == 0)
    sql = QStringLiteral("Select Top ") + QString::number(BrowseRowLimit) + QLatin1Char(' ') + sql.mid(7);
  return svOpenRs(oConn, sql, rsType);
}

std::shared_ptr<ado::Recordset> svOpenRs(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL,
                                         const QString& rsType) {
  const std::shared_ptr<clsDBInterface> o = clsDBIConnections::o(oConn);
  if (!o) {
    Fail(QStringLiteral("svOpenRs"), NotRegistered(), sSQL);
    return nullptr;
  }
  const bool loggable = svIsLoggableSQL(sSQL);
  if (loggable) WriteSqlLog(QStringLiteral("svOpenRs(") + sSQL + QLatin1Char(',') + rsType + QLatin1Char(')'));

  // The back-end receives the untranslated statement and records its own failure. Calling Fail
  // here would overwrite that text and number.
  std::shared_ptr<ado::Recordset> rs = o->OpenRecordset(sSQL, rsType);
  if (!rs) {
    // The back-end's own text, written even for statements kept out of the other lines.
    WriteSqlLog(LastErrorText);
    return nullptr;
  }
  if (loggable && SqlLogActive()) {
    WriteSqlLog(QStringLiteral("  RecordCount: ") + CountForLog(*rs));
    // This translation serves the log line only; element 1 of the result is the translated text.
    const QString translated = o->TranslateSQL(sSQL).at(1).ToString();
    if (translated != sSQL) WriteSqlLog(QStringLiteral("  Translated SQL: ") + translated);
  }
  return rs;
}

std::shared_ptr<ado::Recordset> svOpenRsSelect(const std::shared_ptr<ado::Connection>& oConn, const QString& Fields,
                                               const QString& Table, long TopN) {
  LastErrorNumber = 0;
  // Only the table name is bracketed; Fields goes in as written, so the caller must supply a
  // finished column list.
  const QString sql = TopN == 0
                          ? QStringLiteral("Select ") + Fields + QStringLiteral(" from ") + svBracketName(Table)
                          : QStringLiteral("Select Top ") + QString::number(TopN) + QLatin1Char(' ') + Fields +
                                QStringLiteral(" from ") + svBracketName(Table);
  const std::shared_ptr<clsDBInterface> o = clsDBIConnections::o(oConn);
  if (!o) {
    Fail(QStringLiteral("svOpenRsSelect"), NotRegistered(), sql);
    return nullptr;
  }
  const QString translated = o->TranslateSQL(sql).at(1).ToString();

  std::shared_ptr<ado::Recordset> rs;
  ado::AdoError e = oConn->OpenRecordset(translated, ado::adOpenStatic, ado::adLockReadOnly, ado::adUseServer, rs);
  // Success without a recordset is turned into a failure, so that a null result comes with an
  // error to report.
  if (!e && !rs) e = ado::AdoError::Make(ado::err::kUnspecified, QStringLiteral("The provider returned no recordset."));
  if (e) {
    Fail(QStringLiteral("svOpenRsSelect"), e, translated);
    return nullptr;
  }
  WriteSqlLog(QStringLiteral("svOpenRsSelect(") + sql + QLatin1Char(')'));
  if (SqlLogActive()) WriteSqlLog(QStringLiteral("  RecordCount: ") + CountForLog(*rs));
  if (translated != sql) WriteSqlLog(QStringLiteral("  Translated SQL: ") + translated);
  return rs;
}

void svCloseRS(std::shared_ptr<ado::Recordset>& oRs) {
  // Closing clears the number of an earlier failure, so a caller cleaning up before reporting
  // needs a LastErrorKept around this call.
  LastErrorNumber = 0;
  if (oRs) {
    // The source is taken before Close, while the recordset is still as the caller used it.
    const QString source = oRs->Source();
    if (!source.isEmpty() && svIsLoggableSQL(source)) WriteSqlLog(QStringLiteral("svCloseRS(") + source + QLatin1Char(')'));
  }
  const ado::AdoError e = oRs ? oRs->Close() : NoObject();
  if (e) Fail(QStringLiteral("svCloseRS"), e);
  oRs.reset();
}

}  // namespace tl
