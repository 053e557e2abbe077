#pragma once
// src/datasources/odbc (tl_datasources_odbc, no widgets): the program's own ODBC calls over
// unixODBC. The connection slots are here; the data-source and driver lists, the one-call wrappers
// and the diagnostics read into a slot are in modDB_ODBC.h. The imports, the SQL tools and the
// data-source manager hold slot numbers.
//
// The program's ODBC connections, kept in a fixed table of connection slots. Callers never hold
// a connection handle: they hold a slot number from 1 to 32 and read the slot's texts
// (ConnectStringOut after a successful open; SQLState, NativeError and ErrorMessage after a
// failure, of slot 0 for a failed open). No routine here shows a message.
//
// unixODBC has no driver dialogs: where a connection text lacks what a driver needs, the
// connect asks the prompt hook the user interface installs (server, database, user, password)
// and then connects without prompting; without a hook the driver's own complaint is the error.
// A prompt answered with Cancel fails the open with "Cancl" / "Cancelled by user".
//
// User-interface thread only; the slot table is process-wide.

#include "shared/Variant.h"

#include <QString>

#include <sql.h>

#include <array>
#include <functional>
#include <vector>

namespace tl {

inline constexpr int kODBCSlotCount = 32;     // slots 1 to 32 are opened; slot 0 holds the last failed open's texts
inline constexpr int kODBCMaxColumns = 1024;  // a column list holds at most this many columns

struct ODBCConnectionSlot {
  bool bConnected = false;
  SQLHENV hEnv = SQL_NULL_HENV;  // null when there is none
  SQLHDBC hDbc = SQL_NULL_HDBC;
  int DriverKind = 0;            // 0 ODBC; 1 "QB"; 2 "SIMPLY" and "PEACH" (never connected)
  bool bSA = false;
  std::vector<QString> TableNames;  // positions 0 to MaxODBCTables; 1 to nTables used
  std::vector<QString> TableTypes;
  int nTables = 0;
  QString Driver;
  QString ConnectString;
  QString ConnectStringOut;
  bool bBusy = false;
  QString SQLState;
  long NativeError = -1;
  QString ErrorMessage;
};

struct ODBCColumnInfo {
  QString ColumnName;
  int DataType = 0;      // SQL data type number (GetODBCColumns)
  QString TypeName;      // the driver's type name (GetODBCColumns) or the SQL type number as text (DescribeODBCResult)
  int ColumnSize = 0;    // 32-bit: a long text's size is kept; -1 where the driver reports no limit
  int BufferLength = 0;
  int DecimalDigits = 0;
  QString Remarks;
  Variant Value;         // the current row's value as text, Null for a null (FetchODBCRow)
};

struct ODBCColumnList {
  std::array<ODBCColumnInfo, kODBCMaxColumns + 1> Columns;  // positions 1 to nColumns
  int nColumns = 0;
};

// The global table, slots 0 to 32.
extern std::array<ODBCConnectionSlot, kODBCSlotCount + 1> ODBCConnectionSlots;

// What a connection prompt asks. The hook edits the fields and answers true to connect with
// them, false for Cancel. dsn and driver say what is being connected to (read only).
struct ODBCPromptFields {
  QString dsn;
  QString driver;
  QString server;
  QString database;
  QString user;
  QString password;
  QString lastError;  // the driver's complaint about the previous attempt
};
using ODBCPromptHook = std::function<bool(ODBCPromptFields&)>;
// Installs the prompt (an empty function removes it); returns the previous one.
ODBCPromptHook SetODBCPromptHook(ODBCPromptHook hook);

// The cap of a table listing, from setting "Settings"/"MaxODBCTables" (default 1000); every slot
// gets new, empty table lists.
void InitODBCSlots();
int MaxODBCTables();

// Opens the first free slot and answers its number, or 0 (slot 0 then says why). For the code
// "SA" driver receives the Access driver's name. bLoadTables lists the tables after connecting.
int OpenODBCConnection(QString& driver, const QString& dbq, bool bLoadTables, void* hWndOwner = nullptr);
void CloseODBCConnection(int slot);
bool IsODBCSlotOpen(int slot);
bool IsODBCSlotOpen(int slot, SQLHSTMT hStmt);

int ODBCTableCount(int slot);
QString ODBCTableName(int slot, int i);
QString ODBCTableType(int slot, int i);
// Lists the slot's tables again (GetODBCColumns' neighbour for a refresh).
void LoadODBCTables(int slot);

bool GetODBCColumns(int slot, const QString& tableName, ODBCColumnList& list);
// A statement handle to release with FreeODBCStatement, or null on a failure.
SQLHSTMT ExecODBCStatement(int slot, const QString& sql);
int DescribeODBCResult(int slot, SQLHSTMT hStmt, ODBCColumnList& list);
int FetchODBCRow(int slot, SQLHSTMT hStmt, ODBCColumnList& list);

// The connection text an open builds from its arguments (the driver codes and the "SA" form).
QString ODBCConnectionText(QString& driver, const QString& dbq);

// Asks the installed prompt for what a failed log-in lacks and answers the connection text with
// the answers in it; false when no prompt is installed or the user cancelled. For connections
// the data layer opens itself (the table import), where the ODBC slots are not used.
bool PromptODBCLogIn(QString& connectionText, const QString& lastError);
bool HasODBCPromptHook();

// A connection text as audit texts show it: the password's value replaced by "*****".
QString MaskODBCPassword(const QString& connectionText);
// A connection text as macro lines keep it: without the password, which a replay asks for.
QString WithoutODBCPassword(const QString& connectionText);

// Closes every slot (the program's end, and tests).
void CloseAllODBCConnections();

}  // namespace tl
