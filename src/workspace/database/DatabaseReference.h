#pragma once
// The text by which a database is opened, listed in the recent lists and remembered as LastDB:
// the path of a database file, or a connection reference (a connection string, or a ".udl"
// data-link file). Connection references under the program folder are kept relative to it, so
// that the data links the program ships keep working when the program is installed elsewhere.

#include <QString>

namespace tl {

// The reference as the window opens and remembers it: a connection reference that begins with
// programFolder (letter case ignored) loses that part. File paths are kept as given.
QString StoredDatabaseReference(const QString& reference, const QString& programFolder);

// What the connection is made with for a connection reference: a relative data-link file is
// looked up in the program folder (ProgramFolder), since the reference was made relative to it;
// anything else unchanged.
QString ConnectionTarget(const QString& reference);

// Whether a new database's file name names a database file: it holds ".db", ".sqlite", ".mdb"
// or ".accdb" somewhere (letter case ignored).
bool HasDatabaseFileExtension(const QString& fileName);

}  // namespace tl
