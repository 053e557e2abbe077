#pragma once
// Binding a value to a parameter of a statement of a working database, for code that writes rows
// with its own prepared INSERT (bulk copies) and must store values exactly as the SQLite
// provider's recordsets store them.

#include "shared/Variant.h"

#include <QString>

struct sqlite3_stmt;

namespace tl::ado {

// Binds v to parameter param (1-based) for a column of ADO type adoType: Null and Empty as NULL,
// dates as OLE dates, booleans as -1/0, bytes as blobs, text as UTF-8. False (with the reason in
// *why) for a value the column's type cannot take ("Data type mismatch ...").
bool SqliteBindValue(sqlite3_stmt* statement, int param, const Variant& v, int adoType, QString* why);

}  // namespace tl::ado
