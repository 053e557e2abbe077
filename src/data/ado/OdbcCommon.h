#pragma once
// What every room of the ODBC provider uses: UTF-16 texts to and from the driver, its
// diagnostics as an AdoError, a statement handle of one call, the provider's common failures and
// the look of a statement (its first word, whether it only reads). Internal to the provider.

#include "data/ado/Ado.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace tl::ado::odbc {

// unixODBC's wide functions take UTF-16 code units, exactly what QString holds; a driver
// manager built with 4-byte SQLWCHAR would need conversions everywhere.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 code unit");

inline SQLWCHAR* W(const QString& s) { return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16())); }
QString FromW(const SQLWCHAR* p, qsizetype n);

AdoError ClosedError();
AdoError BackwardError();
AdoError CancelledError();
AdoError ReadOnlyError(const QString& sql = QString());
AdoError NotFoundError();

// The diagnostic records of a handle as one AdoError. The first record that is not a warning
// (SQLSTATE class 01) decides the number and the description; every record is kept, with its
// SQLSTATE and the driver's native error number, in nativeMessage. A statement the server
// interrupted (MySQL and MariaDB: error 1317 under HY000 or 70100; the ODBC cancel's HY008) has
// the cancel's number.
AdoError DiagError(SQLSMALLINT handleType, SQLHANDLE handle, const QString& sql, const QString& fallback);
AdoError StmtError(SQLHSTMT st, const QString& sql, const QString& fallback = QStringLiteral("The ODBC driver reported a failure."));

// RAII for a statement handle of one call.
class StmtHandle {
 public:
  explicit StmtHandle(SQLHDBC dbc) {
    if (!dbc || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) h_ = nullptr;
  }
  ~StmtHandle() {
    if (h_) SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  StmtHandle(const StmtHandle&) = delete;
  StmtHandle& operator=(const StmtHandle&) = delete;
  SQLHSTMT get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // The handle itself, for a call that may take it from this object (it is then null here).
  SQLHSTMT& handle() { return h_; }

 private:
  SQLHSTMT h_ = nullptr;
};

// A text the driver reports about a connection (SQLGetInfoW); empty when it reports none.
QString InfoTextOf(SQLHDBC dbc, SQLUSMALLINT what);

// The first statement word, upper-cased, skipping blanks and opening parentheses.
QString FirstWord(const QString& sql);
// A statement that reads and writes nothing: what a read-only source may run, and, unless it takes
// a sequence's next value (OdbcConnection::MayWrite), what a cancel that the server has not confirmed
// may call cancelled (OdbcPendingCall.h). A query followed by
// another statement in the same text (which a server that takes several runs too) is none.
bool IsPlainQuery(const QString& sql);
bool HoldsAnotherStatement(const QString& sql);
QString StripTrailingSemicolons(QString sql);

// A routine a statement calls: a name followed by an opening parenthesis ("f(", "db.f (",
// "`my f`("), with its schema when it is qualified. Keywords that take a parenthesis ("IN (",
// "EXISTS (", "FROM (") are no calls unless quoted. A sequence's next value is a call of NEXTVAL
// however it is written ("NEXT VALUE FOR s", "NEXTVAL(s)", "s.NEXTVAL").
struct CalledName {
  QString schema;
  QString name;
  bool quoted = false;  // written in quotes ("...", `...`, [...])
  friend bool operator==(const CalledName&, const CalledName&) = default;
};
// The routines a statement calls, in the order written. Nothing inside a string ('...') or a
// comment ("-- " and # to the line's end, /* ... */) counts; the text of a comment that the
// server runs (/*! ... */, /*M! ... */) does.
std::vector<CalledName> CalledNamesOf(const QString& sql);

}  // namespace tl::ado::odbc
