/*
 * Keeps a fixed table of ODBC connections and runs connects, catalogue reads and row fetches on
 * it. OpenODBCConnection fills a free slot, connects it and returns its number, which the other
 * calls take; 0 means failure, with the reason left in slot 0. InitODBCSlots has to run before
 * table names can be loaded, because it sizes the lists. For a query the order is
 * ExecODBCStatement, DescribeODBCResult, then FetchODBCRow until it returns 0, since a fetch fills
 * only columns already described. The prompt and password helpers work on connection texts and
 * share one way of splitting them.
 */
#include "datasources/odbc/modDB.h"

#include "datasources/odbc/modDB_ODBC.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/Log.h"
#include "shared/Settings.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

namespace tl {

// Element 0 is never connected and holds the error of a failed open; connections use 1 to
// kODBCSlotCount, hence the extra element.
std::array<ODBCConnectionSlot, kODBCSlotCount + 1> ODBCConnectionSlots;

namespace {

int gMaxODBCTables = 0;  // 0 until InitODBCSlots: nothing is listed

// The static inside the function is built on first use, so a hook can be installed even while
// globals elsewhere are still being initialised.
ODBCPromptHook& PromptHook() {
  static ODBCPromptHook hook;
  return hook;
}

ODBCConnectionSlot& SlotAt(int slot) { return ODBCConnectionSlots[static_cast<size_t>(slot)]; }

// bBusy is cleared whichever way the scope is left.
struct BusyScope {
  explicit BusyScope(ODBCConnectionSlot& s) : slot(s) { slot.bBusy = true; }
  ~BusyScope() { slot.bBusy = false; }
  ODBCConnectionSlot& slot;
};

// The statement of one call, freed at the end of the scope.
struct SlotStatement {
  SlotStatement(int slot, SQLHSTMT h) : slotNo(slot), handle(h) {}
  ~SlotStatement() {
    // A null handle is skipped, so a failed allocation can be wrapped first and tested afterwards.
    if (handle) FreeODBCStatement(slotNo, handle);
  }
  int slotNo;
  SQLHSTMT handle;
};

// "KEY=value" pairs of a connection text as the one reader of connection strings reads them:
// the key upper-cased, the value as read (quotes taken off) and as written.
struct ConnPair {
  QString key;
  QString value;    // as read
  QString written;  // as written, quotes and braces kept
};

// A pair the mask takes for part of a password ("26= kO" after "PWD=Zo{mer}") is left out.
std::vector<ConnPair> SplitConnectionText(const QString& text) {
  std::vector<ConnPair> out;
  // The ranges are offsets into text, so they must come from the very string the pairs are read
  // from.
  const std::vector<MaskedRange> hidden = PasswordRanges(text);
  for (const ConnectionPair& p : ReadConnectionPairs(text)) {
    if (p.key.isEmpty() || PartOfAPassword(p, hidden)) continue;
    // Only the key is trimmed and the value is copied raw: "Driver ={SQL Server}" is kept as
    // "Driver={SQL Server}", so a rebuilt text does not lose its braces.
    out.push_back({p.key, p.value.value, text.mid(p.keyFrom, p.equals - p.keyFrom).trimmed() + QLatin1Char('=') +
                                             text.mid(p.value.from, p.value.to - p.value.from)});
  }
  return out;
}

bool KeyIs(const QString& key, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (key.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

ODBCPromptFields PromptFieldsOf(const QString& text) {
  ODBCPromptFields f;
  // When a field occurs twice the last one wins: "SERVER=a;HOST=b" gives the server b.
  for (const ConnPair& p : SplitConnectionText(text)) {
    const QString& v = p.value;
    if (KeyIs(p.key, {"DSN"})) f.dsn = v;
    else if (KeyIs(p.key, {"DRIVER"})) f.driver = v;
    else if (KeyIs(p.key, {"SERVER", "HOST"})) f.server = v;
    else if (KeyIs(p.key, {"DATABASE", "DB"})) f.database = v;
    else if (IsUserKey(p.key)) f.user = v;
    else if (IsPasswordKey(p.key)) f.password = v;
  }
  return f;
}

// The connection text with the prompt's answers in place of the fields it asked for.
QString WithPromptFields(const QString& text, const ODBCPromptFields& f) {
  QStringList parts;
  // Every spelling of the asked-for fields is dropped and the answers are appended under one
  // standard key. "DSN=Sales;HOST=a;UID=u" with the server changed to b becomes
  // "DSN=Sales;SERVER=b;UID=u". An answer left empty removes its field, and changes to dsn or
  // driver in f have no effect.
  for (const ConnPair& p : SplitConnectionText(text)) {
    if (KeyIs(p.key, {"SERVER", "HOST", "DATABASE", "DB"}) || IsUserKey(p.key) || IsPasswordKey(p.key)) continue;
    parts << p.written;
  }
  if (!f.server.isEmpty()) parts << QStringLiteral("SERVER=") + BracedConnectionValue(f.server);
  if (!f.database.isEmpty()) parts << QStringLiteral("DATABASE=") + BracedConnectionValue(f.database);
  if (!f.user.isEmpty()) parts << QStringLiteral("UID=") + BracedConnectionValue(f.user);
  if (!f.password.isEmpty()) parts << QStringLiteral("PWD=") + BracedConnectionValue(f.password);
  return parts.join(QLatin1Char(';'));
}

// One SQLDriverConnect without prompting. On success ConnectStringOut holds the completed text.
SQLRETURN DriverConnect(ODBCConnectionSlot& s, const QString& text) {
  QString in = text;
  std::vector<SQLWCHAR> out(4096);
  SQLSMALLINT outLen = 0;
  // The wide call counts lengths in characters, not bytes. SQL_DRIVER_NOPROMPT keeps the driver
  // from opening a dialog of its own; asking is left to the hook.
  SQLRETURN rc = SQLDriverConnectW(s.hDbc, nullptr, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(in.utf16())),
                                   static_cast<SQLSMALLINT>(in.size()), out.data(), static_cast<SQLSMALLINT>(out.size()),
                                   &outLen, SQL_DRIVER_NOPROMPT);
  if (SQL_SUCCEEDED(rc)) {
    // outLen is the full length even when the text was cut to fit, so it is limited to the buffer
    // less its terminator: 5000 becomes 4095.
    const qsizetype n = std::min<qsizetype>(outLen, static_cast<qsizetype>(out.size()) - 1);
    s.ConnectStringOut = QString::fromUtf16(reinterpret_cast<const char16_t*>(out.data()), n);
    // A driver that echoes nothing back still connected with what it was given.
    if (s.ConnectStringOut.isEmpty()) s.ConnectStringOut = text;
  }
  return rc;
}

// Drops both handles of a slot whose connect failed.
void ReleaseSlotHandles(int slot) {
  // ODBC does not free an environment that still has a connection handle, so the connection goes
  // first.
  FreeODBCHandle(SQL_HANDLE_DBC, slot);
  FreeODBCHandle(SQL_HANDLE_ENV, slot);
}

bool ConnectODBCSlot(int slot) {
  ODBCConnectionSlot& s = SlotAt(slot);
  BusyScope busy(s);
  // Only kind 0 is connected here; OpenODBCConnection sets it just before the call.
  if (s.DriverKind != 0) return false;
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.hEnv) != SQL_SUCCESS) {
    // Without an environment there is no handle to read diagnostics from, so a fixed text stands
    // in for them.
    s.hEnv = SQL_NULL_HENV;
    s.SQLState = GetMessageText(926, QStringLiteral("Error"));
    s.ErrorMessage = GetMessageText(927, QStringLiteral("Cant open environment handle"));
    return false;
  }
  // The ODBC version must be set before a connection handle can be allocated from the environment.
  if (SQLSetEnvAttr(s.hEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS) {
    s.SQLState = GetMessageText(926, QStringLiteral("Error"));
    s.ErrorMessage = GetMessageText(928, QStringLiteral("Cant set ODBC Behaviour"));
    FreeODBCHandle(SQL_HANDLE_ENV, slot);
    return false;
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, s.hEnv, &s.hDbc))) {
    s.hDbc = SQL_NULL_HDBC;
    // Diagnostics belong to the handle and vanish with it, so they are read before it is freed.
    ReadODBCDiagnostics(slot, SQL_HANDLE_ENV, s.hEnv);
    FreeODBCHandle(SQL_HANDLE_ENV, slot);
    return false;
  }
  // The answers of the prompt go into this copy; ConnectString keeps the text the caller gave.
  QString text = s.ConnectString;
  // Together with the prompted retries, at most four connects run on the same handle.
  SQLRETURN rc = DriverConnect(s, text);
  // Where the driver wants more (a server, a log-in), the prompt asks the user. Errors of the
  // driver manager itself (IM...: no such data source, driver not loadable) are not the user's
  // to answer. A wrong answer asks again, three times at most.
  for (int attempt = 0; !SQL_SUCCEEDED(rc) && attempt < 3 && PromptHook(); ++attempt) {
    // The next connect on this handle discards these diagnostics, and both the test below and the
    // prompt's error text need them.
    ReadODBCDiagnostics(slot, SQL_HANDLE_DBC, s.hDbc);
    if (s.SQLState.startsWith(QLatin1String("IM"))) break;
    ODBCPromptFields f = PromptFieldsOf(text);
    f.lastError = s.ErrorMessage;
    if (!PromptHook()(f)) {
      // Unattended, nobody cancelled: the refusal stays the driver's.
      if (!UnattendedRun()) {
        s.SQLState = QStringLiteral("Cancl");
        s.ErrorMessage = QStringLiteral("Cancelled by user");
      }
      ReleaseSlotHandles(slot);
      return false;
    }
    // It builds on the text of the previous try, so the next prompt starts from the answers
    // already given.
    text = WithPromptFields(text, f);
    rc = DriverConnect(s, text);
  }
  // The connect counts as a success, but the driver's warning stays readable in the slot.
  if (rc == SQL_SUCCESS_WITH_INFO) ReadODBCDiagnostics(slot, SQL_HANDLE_DBC, s.hDbc);
  if (SQL_SUCCEEDED(rc)) {
    s.bConnected = true;
    return true;
  }
  // SQL_NO_DATA is how SQLDriverConnect reports a cancelled dialog; there is no error to read.
  if (rc == SQL_NO_DATA) {
    s.SQLState = QStringLiteral("Cancl");
    s.ErrorMessage = QStringLiteral("Cancelled by user");
  } else {
    ReadODBCDiagnostics(slot, SQL_HANDLE_DBC, s.hDbc);
  }
  ReleaseSlotHandles(slot);
  return false;
}

// The leading number of a catalogue text, or nothing when there is none or it overflows 32 bits.
std::optional<int> CatalogNumber(const QString& text) {
  bool ok = false;
  // The whole trimmed text has to be a number: " 12 " gives 12, while "12 bytes" gives nothing.
  const long long v = text.trimmed().toLongLong(&ok);
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

void ClearColumnsFrom(ODBCColumnList& list, int first) {
  // Index 0 is never touched, as columns count from 1. Clearing up to the end removes what a wider
  // result left in a reused list.
  for (int i = std::max(first, 1); i <= kODBCMaxColumns; ++i) list.Columns[static_cast<size_t>(i)] = ODBCColumnInfo{};
}

}  // namespace

ODBCPromptHook SetODBCPromptHook(ODBCPromptHook hook) {
  // The previous hook is handed back so that a caller can put it in place again later; an empty
  // hook turns prompting off.
  ODBCPromptHook old = std::move(PromptHook());
  PromptHook() = std::move(hook);
  return old;
}

bool HasODBCPromptHook() { return static_cast<bool>(PromptHook()); }

bool PromptODBCLogIn(QString& connectionText, const QString& lastError) {
  // On either false return the connection text is unchanged, so the caller can go on using it.
  if (!PromptHook()) return false;
  ODBCPromptFields f = PromptFieldsOf(connectionText);
  f.lastError = lastError;
  if (!PromptHook()(f)) return false;
  connectionText = WithPromptFields(connectionText, f);
  return true;
}

QString MaskODBCPassword(const QString& connectionText) {
  // What the logs' mask hides (every spelling, blank and quote, and the whole value as a person
  // typed it), each range replaced where it stands.
  QString out = connectionText;
  const std::vector<MaskedRange> ranges = PasswordRanges(connectionText);
  // The replacing runs from the back because five stars rarely match the length they replace. With
  // ranges 4 to 7 and 20 to 30, doing the first one first would shift the second by two. This
  // relies on the ranges being in rising order.
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) out.replace(r->from, r->to - r->from, QStringLiteral("*****"));
  return out;
}

QString WithoutODBCPassword(const QString& connectionText) {
  QStringList parts;
  bool any = false;
  for (const ConnPair& p : SplitConnectionText(connectionText)) {
    if (IsPasswordKey(p.key)) {
      any = true;
      continue;
    }
    parts << p.written;
  }
  // A text without a password comes back exactly as given, not rebuilt from its pairs.
  return any ? parts.join(QLatin1Char(';')) : connectionText;
}

void InitODBCSlots() {
  const double m = ReadSetting(QStringLiteral("Settings"), QStringLiteral("MaxODBCTables"), 1000, true).ToDouble();
  // A negative setting lists nothing; a huge one is capped so the lists stay reasonable.
  gMaxODBCTables = m < 0 ? 0 : static_cast<int>(std::min(m, 1000000.0));
  for (int i = 1; i <= kODBCSlotCount; ++i) {
    // Entry i holds table i and entry 0 stays unused, so 1000 tables need 1001 entries.
    SlotAt(i).TableNames.assign(static_cast<size_t>(gMaxODBCTables) + 1, QString());
    SlotAt(i).TableTypes.assign(static_cast<size_t>(gMaxODBCTables) + 1, QString());
  }
}

int MaxODBCTables() { return gMaxODBCTables; }

QString ODBCConnectionText(QString& driver, const QString& dbq) {
  QString text = dbq;
  if (driver == QLatin1String("SA")) {
    // This overwrites the caller's "SA" with the name of the driver found, so whoever needs to
    // know about "SA" must test for it before calling.
    driver = FindAccessDriver();
    QString sdw = dbq;
    // The system database is expected beside the data file: "/data/a.sdb" goes with "/data/a.sdw".
    sdw.replace(QLatin1String(".sdb"), QLatin1String(".sdw"));
    text = QStringLiteral("DRIVER={") + driver + QStringLiteral("};UID=sysadmin;DBQ=") + dbq +
           QStringLiteral(";SystemDB=") + sdw + QLatin1Char(';');
  }
  // The driver is used only when dbq is empty; otherwise dbq is taken for a complete connection
  // text and passes unchanged.
  if (dbq.isEmpty() && !driver.isEmpty()) text = QStringLiteral("DRIVER=") + driver;
  return text;
}

int OpenODBCConnection(QString& driver, const QString& dbq, bool bLoadTables, void* /*hWndOwner*/) {
  ODBCConnectionSlot& errorSlot = SlotAt(0);
  int slot = 0;
  // The lowest free slot is taken, so the number of a closed connection is soon used again and
  // must not be kept.
  for (int i = 1; i <= kODBCSlotCount; ++i) {
    if (!SlotAt(i).bConnected) {
      slot = i;
      break;
    }
  }
  if (slot == 0) {
    errorSlot.SQLState = QStringLiteral("HY000");
    errorSlot.NativeError = -1;
    errorSlot.ErrorMessage = QStringLiteral("All %1 ODBC connections are in use. Close a data source and try again.").arg(kODBCSlotCount);
    return 0;
  }
  ODBCConnectionSlot& s = SlotAt(slot);
  // The old drivers these codes stood for do not exist here: nothing is opened.
  if (driver == QLatin1String("QB") || driver == QLatin1String("SIMPLY") || driver == QLatin1String("PEACH")) {
    errorSlot.SQLState = QStringLiteral("IM002");
    errorSlot.NativeError = -1;
    errorSlot.ErrorMessage = QStringLiteral("ODBC driver not supported: ") + driver;
    return 0;
  }
  s.DriverKind = 0;
  // This has to come before ODBCConnectionText, which replaces the "SA" code in driver.
  s.bSA = driver == QLatin1String("SA");
  s.ConnectString = ODBCConnectionText(driver, dbq);
  s.Driver = driver;
  s.bConnected = false;
  // Setting the handles to null loses nothing, because a failed connect and CloseODBCConnection
  // both free them before the slot counts as free.
  s.hDbc = SQL_NULL_HDBC;
  s.hEnv = SQL_NULL_HENV;
  s.bBusy = false;
  s.SQLState.clear();
  s.ErrorMessage.clear();
  s.NativeError = -1;
  s.nTables = 0;
  s.ConnectStringOut.clear();
  if (!ConnectODBCSlot(slot)) {
    // The caller gets 0 and not the slot's number, and the next open clears this slot, so the
    // error is copied to slot 0.
    errorSlot.SQLState = s.SQLState;
    errorSlot.NativeError = s.NativeError;
    errorSlot.ErrorMessage = s.ErrorMessage;
    if (errorSlot.ErrorMessage.isEmpty())
      errorSlot.ErrorMessage = QStringLiteral("The ODBC driver could not connect to ") + s.ConnectString;
    return 0;
  }
  // A failure while listing does not undo the open; the connection is returned with no tables.
  if (bLoadTables) LoadODBCTables(slot);
  return slot;
}

bool IsODBCSlotOpen(int slot) { return slot >= 1 && slot <= kODBCSlotCount && SlotAt(slot).bConnected; }

bool IsODBCSlotOpen(int slot, SQLHSTMT hStmt) { return IsODBCSlotOpen(slot) && hStmt != SQL_NULL_HSTMT; }

void CloseODBCConnection(int slot) {
  // Closing a closed slot or a number out of range does nothing, which lets
  // CloseAllODBCConnections run over all slots.
  if (!IsODBCSlotOpen(slot)) return;
  ODBCConnectionSlot& s = SlotAt(slot);
  // ODBC refuses to free a connection handle that is still connected, so the disconnect comes
  // first.
  if (s.hDbc) SQLDisconnect(s.hDbc);
  ReleaseSlotHandles(slot);
  s.Driver.clear();
  s.ConnectString.clear();
  s.bConnected = false;
  s.bBusy = false;
  s.SQLState.clear();
  s.ErrorMessage.clear();
  s.NativeError = -1;
  s.nTables = 0;
  s.bSA = false;
}

void CloseAllODBCConnections() {
  for (int i = 1; i <= kODBCSlotCount; ++i) CloseODBCConnection(i);
}

int ODBCTableCount(int slot) { return IsODBCSlotOpen(slot) ? SlotAt(slot).nTables : 0; }

QString ODBCTableName(int slot, int i) {
  // The limit is nTables, not the length of the list, because entries beyond it may be left from
  // an earlier load.
  if (!IsODBCSlotOpen(slot) || i < 1 || i > SlotAt(slot).nTables) return {};
  return SlotAt(slot).TableNames[static_cast<size_t>(i)];
}

QString ODBCTableType(int slot, int i) {
  if (!IsODBCSlotOpen(slot) || i < 1 || i > SlotAt(slot).nTables) return {};
  return SlotAt(slot).TableTypes[static_cast<size_t>(i)];
}

void LoadODBCTables(int slot) {
  if (!IsODBCSlotOpen(slot)) return;
  ODBCConnectionSlot& s = SlotAt(slot);
  BusyScope busy(s);
  // The count is raised again only at the very end, so any early return leaves an empty list,
  // never half of one.
  s.nTables = 0;
  // Before InitODBCSlots the list is empty, which makes the cap -1 and ends the call before a
  // statement is allocated.
  const int cap = std::min<int>(gMaxODBCTables, static_cast<int>(s.TableNames.size()) - 1);
  if (cap <= 0) return;
  SlotStatement st(slot, AllocODBCStatement(slot));
  if (!st.handle) return;
  if (ODBCTables(slot, st.handle) == SQL_ERROR) return;
  // The catalogue result carries the table name in column 3 and its type in column 4, so a
  // narrower one cannot be used.
  if (ODBCNumResultCols(slot, st.handle) < 4) return;
  int count = 0;
  SQLRETURN rc = ODBCFetch(slot, st.handle);
  while (count < cap && rc != SQL_NO_DATA) {
    if (rc == SQL_ERROR) return;
    ++count;
    s.TableNames[static_cast<size_t>(count)] = ODBCGetText(slot, st.handle, 3);
    s.TableTypes[static_cast<size_t>(count)] = ODBCGetText(slot, st.handle, 4);
    rc = ODBCFetch(slot, st.handle);
  }
  s.nTables = count;
}

bool GetODBCColumns(int slot, const QString& tableName, ODBCColumnList& list) {
  if (!IsODBCSlotOpen(slot)) return false;
  // From here on a failure leaves the list with no columns; a slot that is not open leaves it
  // untouched.
  list.nColumns = 0;
  SlotStatement st(slot, AllocODBCStatement(slot));
  if (!st.handle) return false;
  if (ODBCColumns(slot, st.handle, tableName) == SQL_ERROR) return false;
  const int nCols = ODBCNumResultCols(slot, st.handle);
  if (nCols < 0) return false;
  int taken = 0;
  SQLRETURN rc = ODBCFetch(slot, st.handle);
  while (rc != SQL_NO_DATA && taken < kODBCMaxColumns) {
    if (rc == SQL_ERROR) return false;
    // The increment comes first, so the first column lands in entry 1.
    ODBCColumnInfo& c = list.Columns[static_cast<size_t>(++taken)];
    c = ODBCColumnInfo{};
    for (int k = 1; k <= nCols; ++k) {
      const QString v = ODBCGetText(slot, st.handle, k);
      // The numbers are the positions SQLColumns defines for its result. An unreadable size or
      // buffer length becomes -1 for unknown, while an unreadable type or digit count becomes 0.
      switch (k) {
        case 4: c.ColumnName = v; break;
        case 5: c.DataType = CatalogNumber(v).value_or(0); break;
        case 6: c.TypeName = v; break;
        case 7: c.ColumnSize = CatalogNumber(v).value_or(-1); break;
        case 8: c.BufferLength = CatalogNumber(v).value_or(-1); break;
        case 9: c.DecimalDigits = CatalogNumber(v).value_or(0); break;
        case 12: c.Remarks = v; break;
        default: break;
      }
    }
    rc = ODBCFetch(slot, st.handle);
  }
  list.nColumns = taken;
  ClearColumnsFrom(list, taken + 1);
  return true;
}

// The caller owns the statement returned and must free it with FreeODBCStatement on the same slot;
// a null handle means there is nothing to free.
SQLHSTMT ExecODBCStatement(int slot, const QString& sql) {
  if (!IsODBCSlotOpen(slot)) return SQL_NULL_HSTMT;
  SQLHSTMT h = AllocODBCStatement(slot);
  if (!h) return SQL_NULL_HSTMT;
  // Only SQL_ERROR counts as a failure; any other return code hands the statement on.
  if (ODBCExecDirect(slot, h, sql) == SQL_ERROR) {
    FreeODBCStatement(slot, h);
    return SQL_NULL_HSTMT;
  }
  return h;
}

int DescribeODBCResult(int slot, SQLHSTMT hStmt, ODBCColumnList& list) {
  if (!IsODBCSlotOpen(slot, hStmt)) return 0;
  int n = ODBCNumResultCols(slot, hStmt);
  if (n <= 0) return 0;
  n = std::min(n, kODBCMaxColumns);
  int written = 0;
  for (int k = 1; k <= n; ++k) {
    QString name;
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The first column that cannot be described ends the loop, so the described ones stay
    // consecutive and nColumns matches them.
    if (ODBCDescribeColumn(slot, hStmt, k, name, type, size, digits, nullable) == SQL_ERROR) break;
    ODBCColumnInfo& c = list.Columns[static_cast<size_t>(++written)];
    c = ODBCColumnInfo{};
    c.ColumnName = name;
    // Here the type name is only the type code as text, such as "12" for SQL_VARCHAR;
    // GetODBCColumns stores the driver's own name.
    c.TypeName = QString::number(type);
    c.DataType = type;
    // Sizes beyond 32 bits (a long text's "unlimited") are -1.
    c.ColumnSize = size > static_cast<SQLULEN>(std::numeric_limits<int>::max() - 1) ? -1 : static_cast<int>(size);
    c.DecimalDigits = digits;
  }
  list.nColumns = written;
  ClearColumnsFrom(list, written + 1);
  return written;
}

int FetchODBCRow(int slot, SQLHSTMT hStmt, ODBCColumnList& list) {
  if (!IsODBCSlotOpen(slot, hStmt)) return 0;
  int n = ODBCNumResultCols(slot, hStmt);
  if (n <= 0) return 0;
  // With 10 result columns of which 4 were described, 4 are read. If none was described, the fetch
  // still moves to the next row and 0 is returned.
  n = std::min({n, kODBCMaxColumns, list.nColumns});
  const SQLRETURN rc = ODBCFetch(slot, hStmt);
  // The end of the rows and an error both give 0, so a caller cannot tell them apart by the
  // result.
  if (rc == SQL_ERROR || rc == SQL_NO_DATA) return 0;
  for (int k = 1; k <= n; ++k) {
    bool isNull = false;
    SQLRETURN grc = SQL_SUCCESS;
    const QString v = ODBCGetText(slot, hStmt, k, &isNull, &grc);
    // Columns before the failing one already hold the new row, so the values must not be used
    // after a 0.
    if (grc == SQL_ERROR) return 0;
    // A database null stays distinct from an empty text; all other values arrive as text, whatever
    // their SQL type.
    list.Columns[static_cast<size_t>(k)].Value = isNull ? Variant::Null() : Variant(v);
  }
  return n;
}

}  // namespace tl
