#pragma once
// The layer over the ODBC API: the lists of data sources and drivers (kept once for the whole
// program, read by position), thin wrappers that make one call on behalf of a connection slot
// and read the diagnostics into the slot when the call fails, and the reading of diagnostics.
//
// Texts pass as UTF-16 through the wide entry points; the driver manager converts for drivers
// that only have the narrow ones.

#include <QString>

#include <sql.h>

namespace tl {

inline constexpr int kODBCListMax = 500;  // entries 1 to 500 of each list

// bUser false: system sources only; bUser and bAll: all; bUser alone: user sources only.
void ListDataSources(bool bUser, bool bAll);
int DataSourceCount();
QString DataSourceName(int i);
QString DataSourceDescription(int i);
void ListDrivers();
int DriverCount();
QString DriverName(int i);
// "Key=Value : Key=Value ..." of a driver's attributes.
QString DriverAttributes(int i);
// The first listed driver whose name contains "Microsoft Access" in any case; empty when none.
QString FindAccessDriver();

// The user's own data-source file, where unixODBC reads the sources the user adds: $ODBCINI, else
// ~/.odbc.ini.
QString UserOdbcIniFile();
// Makes the user's data-source file for "Data Sources..." to open: a missing file is made empty,
// readable and writable by its owner alone (0600), since a data source there may keep a password;
// an empty one an older release left readable to others is narrowed so. A file with sources in
// it is left as the user keeps it. False when it could not be made.
bool MakeUserOdbcIni(const QString& path);
QString ListEntryName(const QString& name);

// Wrappers. Each one does nothing (and answers its neutral value) for a slot out of range or of
// a DriverKind other than 0; on SQL_ERROR the first diagnostic record goes into the slot.
SQLHSTMT AllocODBCStatement(int slot);  // null on a failure
SQLRETURN FreeODBCStatement(int slot, SQLHSTMT hStmt);
SQLRETURN FreeODBCHandle(SQLSMALLINT handleType, int slot);
SQLRETURN ODBCTables(int slot, SQLHSTMT hStmt);
SQLRETURN ODBCColumns(int slot, SQLHSTMT hStmt, const QString& tableName);
SQLRETURN ODBCExecDirect(int slot, SQLHSTMT hStmt, const QString& sql);
int ODBCNumResultCols(int slot, SQLHSTMT hStmt);  // -1 on a failure
SQLRETURN ODBCFetch(int slot, SQLHSTMT hStmt);
// The whole value as text (read in pieces until the driver has no more); null sets isNull.
QString ODBCGetText(int slot, SQLHSTMT hStmt, int column, bool* isNull = nullptr, SQLRETURN* rc = nullptr);
SQLRETURN ODBCDescribeColumn(int slot, SQLHSTMT hStmt, int column, QString& name, SQLSMALLINT& dataType,
                             SQLULEN& columnSize, SQLSMALLINT& decimalDigits, SQLSMALLINT& nullable);

// The first diagnostic record of the handle into the slot's SQLState, NativeError and
// ErrorMessage; a "too few parameters" message gains a line saying such views are unsupported.
void ReadODBCDiagnostics(int slot, SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace tl
