#pragma once
// dBASE folders as read-only databases of the data-access layer: the connection string
// "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=<folder>" opens the folder, and
// every .dbf file in it is a table named after the file without its extension. The files are
// read with shapelib when the connection opens and answered by the SQLite provider in memory;
// they are never written.
//
// Column types: character fields become texts of their width, numbers without decimals long
// integers (wider than 9 digits, or holding a value with a fraction: doubles), other numbers
// doubles, dates dates, logical fields Booleans. A record marked deleted is left out. Texts are
// read as UTF-8 when the file's code page says so, else as Latin-1.
//
// Every numeric field is read by one rule: a point as decimal separator, or one comma and no point
// (a file written where the C library wrote the session's decimal comma: "1,5" is 1.5); an
// exponent is taken; a dBASE number has no grouping. A value that is no number that way, or lies
// beyond a double's range ("1e400"), is Null, and is counted by field: the import says so.

#include "data/ado/Ado.h"

#include <QString>

#include <sqlite3.h>

#include <vector>

namespace tl {

// Registers the provider with the data-access layer (once; later calls do nothing).
void RegisterDbaseProvider();

// Whether a connection string is one the provider serves, and the folder it names.
bool IsDbaseConnectionString(const QString& connectionString, QString* folder = nullptr);

// The values of a file's numeric fields that were no numbers (read as Null): each field that had
// some, with their count, in the file's field order.
struct DbaseRefusedField {
  QString field;
  long long values = 0;
};
using DbaseRefusedValues = std::vector<DbaseRefusedField>;

// Loads one .dbf file into a new table of an SQLite database. False with why set when the
// file cannot be read as dBASE. Used by the provider, and by the fuzz target on any bytes.
// refused (when given) receives the numeric values read as Null.
bool LoadDbaseFileIntoSqlite(sqlite3* db, const QString& path, const QString& table, QString* why,
                             DbaseRefusedValues* refused = nullptr);

// The values of table's numeric fields that conn, a connection of this provider, read as Null
// when it opened its folder; empty for another connection or table.
DbaseRefusedValues DbaseRefusedNumbers(const ado::Connection& conn, const QString& table);

// The import's message on them: "Ledger: 2 values of [Amount] are not numbers and were imported
// as Null." Empty when there were none.
QString DbaseRefusedNote(const QString& table, const DbaseRefusedValues& refused);

}  // namespace tl
