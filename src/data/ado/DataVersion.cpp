#include <sqlite3.h>

namespace tl {
// The SQLite library version this build runs on (diagnostics, About box).
int SqliteVersionNumber() { return sqlite3_libversion_number(); }
}  // namespace tl
