/*
 * Wraps the unixODBC driver manager for the rest of the program. The listing calls fill one
 * process-wide table of data sources and one of drivers, which are then read by position, so a
 * list call has to come before its readers. The statement wrappers look a slot up, call the driver
 * and leave the reason for an SQL_ERROR in that slot's texts. A query passes through them in
 * order: allocate a statement, execute, count and describe the columns, fetch a row, read its
 * values as text, free the statement.
 */
#include "datasources/odbc/modDB_ODBC.h"

#include "datasources/odbc/modDB.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tl {

namespace {

// The wide-text helpers below reinterpret QString's buffer as SQLWCHAR and back without
// converting. With a four-byte SQLWCHAR those casts would misread the text, so such a build stops
// here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 code unit");

// The ODBC functions take input texts through non-const pointers, hence the const_cast. The
// pointer belongs to s, so s must stay alive and unchanged until the call returns.
SQLWCHAR* OdbcWide(const QString& s) {
  return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

QString OdbcFromWide(const SQLWCHAR* p, qsizetype n) {
  // QString::fromUtf16 takes a negative length as "read up to the NUL", so a negative n becomes 0
  // and gives an empty text.
  if (n < 0) n = 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n);
}

struct OdbcListEntry {
  QString name;
  QString detail;
};

// Allocated in full at once, 501 entries with position 0 left blank, so that positions run from 1
// to count as the callers' loops do.
struct OdbcNameList {
  std::vector<OdbcListEntry> entries = std::vector<OdbcListEntry>(kODBCListMax + 1);
  int count = 0;
};

OdbcNameList& SourceList() {
  static OdbcNameList list;
  return list;
}

OdbcNameList& DriverList() {
  static OdbcNameList list;
  return list;
}

// A slot the wrappers act for: in range and of the ODBC kind.
ODBCConnectionSlot* OdbcSlot(int slot) {
  // The range is tested before the table is indexed. Slot 0 passes, so diagnostics can be read
  // into it as well.
  if (slot < 0 || slot > kODBCSlotCount) return nullptr;
  ODBCConnectionSlot& s = ODBCConnectionSlots[static_cast<size_t>(slot)];
  return s.DriverKind == 0 ? &s : nullptr;
}

// Runs one listing call (SQLDataSourcesW or SQLDriversW) over an environment of its own.
// SQL_SUCCESS_WITH_INFO (a name longer than the buffer, for instance) is an entry like any other;
// only SQL_NO_DATA or an error ends the list. Names longer than the buffer are asked again whole.
template <typename Call>
void FillList(OdbcNameList& list, SQLUSMALLINT firstDirection, Call call) {
  // Reset before the first step that can fail: without an environment the list is then empty and
  // does not still show the previous listing.
  list.count = 0;
  SQLHENV env = SQL_NULL_HENV;
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) return;
  // ODBC wants the behaviour version set on an environment before it is used; without this the
  // first listing call would be refused.
  if (SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return;
  }
  SQLUSMALLINT direction = firstDirection;
  std::vector<SQLWCHAR> a(1024), b(4096);
  while (list.count < kODBCListMax) {
    SQLSMALLINT la = 0, lb = 0;
    SQLRETURN rc = call(env, direction, a, b, la, lb);
    if (!SQL_SUCCEEDED(rc)) break;
    // The lengths reported are those of the full texts, which can exceed what fitted. They are cut
    // to the buffer less its terminator, 1023 and 4095 units: a name reported as 1500 long is read
    // as 1023 units, not past the end.
    const OdbcListEntry entry{OdbcFromWide(a.data(), std::min<qsizetype>(la, static_cast<qsizetype>(a.size()) - 1)),
                              OdbcFromWide(b.data(), std::min<qsizetype>(lb, static_cast<qsizetype>(b.size()) - 1))};
    // count is raised before it serves as the index, so the first entry lands in position 1 and
    // the 500th in the last position, after which the loop's condition stops.
    list.entries[static_cast<size_t>(++list.count)] = entry;
    // Repeating the first direction would return the first entry again until the table was full.
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The bound is the table's size, not the list's count: a position after count answers what it last
// held, blank or a text from a longer earlier listing. Loops must therefore end at count.
QString ListEntryAt(const OdbcNameList& list, int i, bool detail) {
  if (i < 0 || i > kODBCListMax) return {};
  const OdbcListEntry& e = list.entries[static_cast<size_t>(i)];
  return detail ? e.detail : e.name;
}

}  // namespace

void ListDataSources(bool bUser, bool bAll) {
  // The first direction also fixes the scope, because SQL_FETCH_NEXT goes on within the set it
  // opened. bAll has no effect without bUser.
  SQLUSMALLINT first = SQL_FETCH_FIRST_SYSTEM;
  if (bUser) first = bAll ? SQL_FETCH_FIRST : SQL_FETCH_FIRST_USER;
  FillList(SourceList(), first,
           [](SQLHENV env, SQLUSMALLINT dir, std::vector<SQLWCHAR>& a, std::vector<SQLWCHAR>& b, SQLSMALLINT& la,
              SQLSMALLINT& lb) {
             return SQLDataSourcesW(env, dir, a.data(), static_cast<SQLSMALLINT>(a.size()), &la, b.data(),
                                    static_cast<SQLSMALLINT>(b.size()), &lb);
           });
}

int DataSourceCount() { return SourceList().count; }
QString DataSourceName(int i) { return ListEntryAt(SourceList(), i, false); }
QString DataSourceDescription(int i) { return ListEntryAt(SourceList(), i, true); }

void ListDrivers() {
  FillList(DriverList(), SQL_FETCH_FIRST,
           [](SQLHENV env, SQLUSMALLINT dir, std::vector<SQLWCHAR>& a, std::vector<SQLWCHAR>& b, SQLSMALLINT& la,
              SQLSMALLINT& lb) {
             SQLRETURN rc = SQLDriversW(env, dir, a.data(), static_cast<SQLSMALLINT>(a.size()), &la, b.data(),
                                        static_cast<SQLSMALLINT>(b.size()), &lb);
             // The attribute list is pairs separated by NUL and ended by two: keep it readable.
             if (SQL_SUCCEEDED(rc)) {
               const qsizetype n = std::min<qsizetype>(lb, static_cast<qsizetype>(b.size()) - 1);
               QString attrs = n < 2 ? QString() : OdbcFromWide(b.data(), n - 1);
               while (attrs.endsWith(QChar(0))) attrs.chop(1);
               // For example "A=1", NUL, "B=2" becomes "A=1 : B=2".
               attrs.replace(QChar(0), QStringLiteral(" : "));
               for (qsizetype i = 0; i < attrs.size(); ++i) b[static_cast<size_t>(i)] = attrs.at(i).unicode();
               // FillList cuts the text by lb, so the length has to follow the rewritten text and
               // not the driver's.
               lb = static_cast<SQLSMALLINT>(attrs.size());
             }
             return rc;
           });
}

int DriverCount() { return DriverList().count; }
QString DriverName(int i) { return ListEntryAt(DriverList(), i, false); }
QString DriverAttributes(int i) { return ListEntryAt(DriverList(), i, true); }

QString UserOdbcIniFile() {
  // A variable that is set but empty counts as unset.
  const QString env = qEnvironmentVariable("ODBCINI");
  return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : env;
}

bool MakeUserOdbcIni(const QString& path) {
  // A file with content answers true and a folder of that name false, both untouched; a missing or
  // empty file goes on to the next step.
  const QFileInfo info(path);
  // The user's sources stay as the user keeps them; an empty file is what "Data Sources..." made.
  if (info.exists() && (!info.isFile() || info.size() > 0)) return info.isFile();
  return MakeOwnerOnlyFile(path);
}

QString FindAccessDriver() {
  // Searches what ListDrivers last gathered and lists nothing itself: before the first ListDrivers
  // the count is 0 and the answer is empty.
  const OdbcNameList& list = DriverList();
  for (int i = 1; i <= list.count; ++i) {
    const QString& n = list.entries[static_cast<size_t>(i)].name;
    if (n.contains(QLatin1String("Microsoft Access"), Qt::CaseInsensitive)) return n;
  }
  return {};
}

QString ListEntryName(const QString& name) { return name; }

// ---------------------------------------------------------------------------------------------

SQLHSTMT AllocODBCStatement(int slot) {
  ODBCConnectionSlot* s = OdbcSlot(slot);
  if (!s || !s->hDbc) return SQL_NULL_HSTMT;
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, s->hDbc, &h);
  if (!SQL_SUCCEEDED(rc)) {
    // There is no statement to ask yet, so the reason is read from the connection handle, where
    // ODBC records a failed statement allocation.
    ReadODBCDiagnostics(slot, SQL_HANDLE_DBC, s->hDbc);
    return SQL_NULL_HSTMT;
  }
  return h;
}

SQLRETURN FreeODBCStatement(int slot, SQLHSTMT hStmt) {
  // A null handle counts as already freed, so a caller may pass on the result of a failed
  // AllocODBCStatement.
  if (!OdbcSlot(slot) || !hStmt) return SQL_SUCCESS;
  return SQLFreeHandle(SQL_HANDLE_STMT, hStmt);
}

// The slot's handle becomes null here, so a second call finds nothing to do and answers
// SQL_SUCCESS. ODBC fixes the order for callers: disconnect, free the connection, then free its
// environment.
SQLRETURN FreeODBCHandle(SQLSMALLINT handleType, int slot) {
  ODBCConnectionSlot* s = OdbcSlot(slot);
  if (!s) return SQL_SUCCESS;
  SQLRETURN rc = SQL_SUCCESS;
  if (handleType == SQL_HANDLE_ENV && s->hEnv) {
    rc = SQLFreeHandle(SQL_HANDLE_ENV, s->hEnv);
    s->hEnv = SQL_NULL_HENV;
  } else if (handleType == SQL_HANDLE_DBC && s->hDbc) {
    rc = SQLFreeHandle(SQL_HANDLE_DBC, s->hDbc);
    s->hDbc = SQL_NULL_HDBC;
  }
  return rc;
}

namespace {
// The driver call has already run when this is entered; its result arrives as rc. The diagnostics
// are taken at once because the next call on the same statement discards them. SQL_NO_DATA and
// SQL_SUCCESS_WITH_INFO pass through without touching the slot's texts.
SQLRETURN StmtCall(int slot, SQLHSTMT hStmt, SQLRETURN rc) {
  if (rc == SQL_ERROR) ReadODBCDiagnostics(slot, SQL_HANDLE_STMT, hStmt);
  return rc;
}
}  // namespace

SQLRETURN ODBCTables(int slot, SQLHSTMT hStmt) {
  ODBCConnectionSlot* s = OdbcSlot(slot);
  if (!s || !hStmt) return SQL_ERROR;
  // The tables of the connection's own database: without a catalog named, a server's driver
  // (MariaDB's) lists every database it holds, the server's own system schemas among them.
  QString catalog;
  if (s->hDbc) {
    // This attribute's length is counted in bytes, not characters: the 512 units are announced as
    // 1024 bytes, and a catalog "books" comes back with len 10, halved to 5 characters.
    std::vector<SQLWCHAR> buf(512);
    SQLINTEGER len = 0;
    if (SQL_SUCCEEDED(SQLGetConnectAttrW(s->hDbc, SQL_ATTR_CURRENT_CATALOG, buf.data(),
                                         static_cast<SQLINTEGER>(buf.size() * sizeof(SQLWCHAR)), &len)) &&
        len > 0)
      catalog = OdbcFromWide(buf.data(), std::min<qsizetype>(len / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)),
                                                             static_cast<qsizetype>(buf.size()) - 1));
  }
  if (catalog.isEmpty()) return StmtCall(slot, hStmt, SQLTablesW(hStmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
  return StmtCall(slot, hStmt,
                  SQLTablesW(hStmt, OdbcWide(catalog), static_cast<SQLSMALLINT>(catalog.size()), nullptr, 0, nullptr, 0,
                             nullptr, 0));
}

SQLRETURN ODBCColumns(int slot, SQLHSTMT hStmt, const QString& tableName) {
  if (!OdbcSlot(slot) || !hStmt) return SQL_ERROR;
  QString name = tableName;
  return StmtCall(slot, hStmt,
                  SQLColumnsW(hStmt, nullptr, 0, nullptr, 0, OdbcWide(name), static_cast<SQLSMALLINT>(name.size()),
                              nullptr, 0));
}

SQLRETURN ODBCExecDirect(int slot, SQLHSTMT hStmt, const QString& sql) {
  if (!OdbcSlot(slot) || !hStmt) return SQL_ERROR;
  QString text = sql;
  return StmtCall(slot, hStmt, SQLExecDirectW(hStmt, OdbcWide(text), static_cast<SQLINTEGER>(text.size())));
}

// 0 is a valid answer, for a statement that yields no result set, so callers must tell it from -1.
int ODBCNumResultCols(int slot, SQLHSTMT hStmt) {
  if (!OdbcSlot(slot) || !hStmt) return -1;
  SQLSMALLINT n = 0;
  if (StmtCall(slot, hStmt, SQLNumResultCols(hStmt, &n)) == SQL_ERROR) return -1;
  return n;
}

SQLRETURN ODBCFetch(int slot, SQLHSTMT hStmt) {
  if (!OdbcSlot(slot) || !hStmt) return SQL_ERROR;
  // The end of the rows comes back as SQL_NO_DATA with the slot's texts untouched, which is how a
  // reader tells it from a failure.
  return StmtCall(slot, hStmt, SQLFetch(hStmt));
}

QString ODBCGetText(int slot, SQLHSTMT hStmt, int column, bool* isNull, SQLRETURN* rcOut) {
  if (isNull) *isNull = false;
  // Stands until the method's end, so the early return for a bad slot or a null handle reports a
  // failure and not an empty value.
  if (rcOut) *rcOut = SQL_ERROR;
  if (!OdbcSlot(slot) || !hStmt) return {};
  // Read in pieces until the driver says there is no more: a long text or memo comes whole.
  QString out;
  std::vector<SQLWCHAR> buf(4096);
  SQLRETURN rc;
  // Successive SQLGetData calls on one column continue where the last one stopped, and ind gives
  // the bytes that were left before the call. A text of 5000 characters first reports 10000 bytes
  // and yields 4095 characters with SQL_SUCCESS_WITH_INFO; the second call reports 1810 bytes,
  // yields the last 905 with SQL_SUCCESS and ends the loop.
  for (;;) {
    SQLLEN ind = 0;
    rc = SQLGetData(hStmt, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, buf.data(),
                    static_cast<SQLLEN>(buf.size() * sizeof(SQLWCHAR)), &ind);
    if (rc == SQL_NO_DATA) {
      // Nothing is left for this column, so what has been gathered is the value and the end counts
      // as success.
      rc = SQL_SUCCESS;
      break;
    }
    if (!SQL_SUCCEEDED(rc)) {
      // Pieces read before the failure stay in out and are returned, so the return code, not the
      // text, tells whether the value is complete.
      ReadODBCDiagnostics(slot, SQL_HANDLE_STMT, hStmt);
      break;
    }
    if (ind == SQL_NULL_DATA) {
      if (isNull) *isNull = true;
      break;
    }
    const qsizetype room = static_cast<qsizetype>(buf.size()) - 1;  // the terminator takes one
    qsizetype got = room;
    if (ind != SQL_NO_TOTAL && ind >= 0) got = std::min<qsizetype>(room, static_cast<qsizetype>(ind / sizeof(SQLWCHAR)));
    if (rc == SQL_SUCCESS) {
      // The last piece: its length is what the driver said (or up to the terminator).
      if (ind == SQL_NO_TOTAL) got = static_cast<qsizetype>(std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(buf.data())));
      out += OdbcFromWide(buf.data(), got);
      break;
    }
    // SQL_SUCCESS_WITH_INFO with 01004: the buffer is full, more follows.
    out += OdbcFromWide(buf.data(), room);
  }
  if (rcOut) *rcOut = rc;
  return out;
}

SQLRETURN ODBCDescribeColumn(int slot, SQLHSTMT hStmt, int column, QString& name, SQLSMALLINT& dataType,
                             SQLULEN& columnSize, SQLSMALLINT& decimalDigits, SQLSMALLINT& nullable) {
  if (!hStmt) return SQL_ERROR;
  std::vector<SQLWCHAR> buf(256);
  SQLSMALLINT len = 0;
  SQLRETURN rc = SQLDescribeColW(hStmt, static_cast<SQLUSMALLINT>(column), buf.data(), static_cast<SQLSMALLINT>(buf.size()),
                                 &len, &dataType, &columnSize, &decimalDigits, &nullable);
  // len is the name's full length without the terminator, so 256 or more means the name was cut to
  // 255. A name of 300 grows the buffer to 301 and is asked for once more.
  if (SQL_SUCCEEDED(rc) && len >= static_cast<SQLSMALLINT>(buf.size())) {
    buf.resize(static_cast<size_t>(len) + 1);
    rc = SQLDescribeColW(hStmt, static_cast<SQLUSMALLINT>(column), buf.data(), static_cast<SQLSMALLINT>(buf.size()), &len,
                         &dataType, &columnSize, &decimalDigits, &nullable);
  }
  if (SQL_SUCCEEDED(rc)) name = OdbcFromWide(buf.data(), std::min<qsizetype>(len, static_cast<qsizetype>(buf.size()) - 1));
  if (rc == SQL_ERROR) ReadODBCDiagnostics(slot, SQL_HANDLE_STMT, hStmt);
  return rc;
}

void ReadODBCDiagnostics(int slot, SQLSMALLINT handleType, SQLHANDLE handle) {
  ODBCConnectionSlot* s = OdbcSlot(slot);
  if (!s) return;
  // Five characters of state and the terminator.
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  std::vector<SQLWCHAR> msg(1024);
  SQLSMALLINT len = 0;
  SQLRETURN rc = handle ? SQLGetDiagRecW(handleType, handle, 1, state, &native, msg.data(),
                                         static_cast<SQLSMALLINT>(msg.size()), &len)
                        : SQL_INVALID_HANDLE;
  if (SQL_SUCCEEDED(rc) && len >= static_cast<SQLSMALLINT>(msg.size())) {
    msg.resize(static_cast<size_t>(len) + 1);
    rc = SQLGetDiagRecW(handleType, handle, 1, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
  }
  // With no record to read, the state becomes five blanks and the message empty, so an earlier
  // failure's words do not pass for this one's.
  if (!SQL_SUCCEEDED(rc)) {
    s->SQLState = QStringLiteral("     ");
    s->ErrorMessage.clear();
    return;
  }
  s->SQLState = OdbcFromWide(state, 5);
  s->NativeError = native;
  s->ErrorMessage = OdbcFromWide(msg.data(), std::min<qsizetype>(len, static_cast<qsizetype>(msg.size()) - 1));
  if (s->ErrorMessage.contains(GetMessageText(929, QStringLiteral("too few parameters")), Qt::CaseInsensitive))
    s->ErrorMessage += QStringLiteral("\r\n(View/Queries that require parameters are not supported by Tallomir)");
}

}  // namespace tl
