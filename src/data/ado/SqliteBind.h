#pragma once
// Binding a value to a parameter of a statement of a working database, for code that writes rows
// with its own prepared INSERT (bulk copies) and must store values exactly as the SQLite
// provider's recordsets store them.

#include "shared/Variant.h"

#include <QString>

#include <cstddef>

struct sqlite3_stmt;

namespace tl::ado {

// Binds v to parameter param (1-based) for a column of ADO type adoType: Null and Empty as NULL,
// dates as OLE dates, booleans as -1/0, bytes as blobs, text as UTF-8. False (with the reason in
// *why) for a value the column's type cannot take ("Data type mismatch ...").
bool SqliteBindValue(sqlite3_stmt* statement, int param, const Variant& v, int adoType, QString* why);

// Binds UTF-16 text (n code units): copied, or, with stays, used in place (it must then stay
// until the statement has run). SQLite takes a leading U+FEFF of UTF-16 text for a byte-order
// mark and drops it: such a text is bound as UTF-8, so the character stays.
int SqliteBindText16(sqlite3_stmt* statement, int param, const char16_t* text, size_t n, bool stays = false);

}  // namespace tl::ado
