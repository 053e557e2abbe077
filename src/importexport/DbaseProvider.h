#pragma once
// dBASE folders as read-only databases of the data-access layer: the connection string
// "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=<folder>" opens the folder, and
// every .dbf file in it is a table named after the file without its extension. The files are
// read with shapelib when the connection opens and answered by the SQLite provider in memory;
// they are never written.
//
// Column types: character fields become texts of their width, numbers without decimals long
// integers (wider than 9 digits: doubles), other numbers doubles, dates dates, logical fields
// Booleans. A record marked deleted is left out. Texts are read as UTF-8 when the file's code
// page says so, else as Latin-1.

#include "data/ado/Ado.h"

#include <QString>

#include <sqlite3.h>

namespace tl {

// Registers the provider with the data-access layer (once; later calls do nothing).
void RegisterDbaseProvider();

// Whether a connection string is one the provider serves, and the folder it names.
bool IsDbaseConnectionString(const QString& connectionString, QString* folder = nullptr);

// Loads one .dbf file into a new table of an SQLite database. False with why set when the
// file cannot be read as dBASE. Used by the provider, and by the fuzz target on any bytes.
bool LoadDbaseFileIntoSqlite(sqlite3* db, const QString& path, const QString& table, QString* why);

}  // namespace tl
