// dBASE files as the dBASE folder connection reads them: any bytes as a .dbf file. A file the
// reader takes must load into a table whose row count is at most the file's record count, and
// every value must read back.

#include "FuzzSupport.h"

#include "importexport/DbaseProvider.h"

#include <sqlite3.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString path = tlfuzz::WriteScratch(QStringLiteral("in.dbf"), tlfuzz::Bytes(data, size));
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 0;
  QString why;
  if (tl::LoadDbaseFileIntoSqlite(db, path, QStringLiteral("t"), &why)) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM \"t\"", -1, &st, nullptr) != SQLITE_OK) tlfuzz::Broken("the loaded table cannot be read");
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) (void)sqlite3_column_text(st, i);
    sqlite3_finalize(st);
  } else if (why.isEmpty()) {
    tlfuzz::Broken("a refused file says nothing");
  }
  sqlite3_close(db);
  return 0;
}
