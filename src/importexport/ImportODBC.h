#pragma once
// One table, view or query of an outside data source (an ODBC source, a workbook, an Access
// file, a dBASE folder: whatever connection string the data layer opens) copied into a new table
// of the open database.
//
// User-interface thread only; the copy shows its progress in the status window, whose Cancel
// stops it.

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

// Opens the source with connectionString (a failed log-in asks the installed ODBC prompt),
// selects columnList from tableName (or runs customSQL when it is not empty) and copies the rows
// into a new table named svUniqueTableName(destination, "", tableName), filed in the current
// folder, recorded in the audit trail (with any password masked) and named in ResultTableName.
// An empty columnList (without customSQL) chooses no column and is refused.
// Answers the source's row count, or -1 when nothing was imported: the source cannot be opened,
// no query on it succeeds, the count is unknown, or the copy failed or was cancelled (its partial
// table is dropped). LastErrorText and LastErrorNumber then say why.
long long ImportODBCTableEngine(const std::shared_ptr<ado::Connection>& destination, const QString& connectionString,
                                const QString& tableName, const QString& columnList, const QString& customSQL);

// The closing message of an import whose date columns (named) held values that are no dates and
// were imported as text.
QString OdbcTextColumnsNote(const QString& table, const QStringList& columns);

// Whether a source object's name must be bracketed to be selected from unquoted.
bool ODBCNameNeedsQuoting(const QString& name);

// The recorded lines of one import: the call with the connection string (its password left out,
// so a replay asks for it) and the object name, then the ending that stops a failed replay.
QStringList ImportODBCTableMacroLines(const QString& connectionString, const QString& tableName);

}  // namespace tl
