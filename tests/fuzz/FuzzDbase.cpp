// dBASE files as the dBASE folder connection reads them: any bytes as a .dbf file. A file the
// reader takes must load into a table with one row for each record the file holds and does not
// mark deleted (as far as its header's count and its length allow), and every value must read
// back.

#include "FuzzSupport.h"

#include "importexport/DbaseProvider.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// The records the file holds and does not mark deleted ("*" first): the header's count, as far
// as the bytes after the header hold whole records.
long long LiveRecords(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const long long count = static_cast<long long>(data[4]) | static_cast<long long>(data[5]) << 8 |
                          static_cast<long long>(data[6]) << 16 | static_cast<long long>(data[7]) << 24;
  const size_t header = static_cast<size_t>(data[8] | data[9] << 8);
  const size_t length = static_cast<size_t>(data[10] | data[11] << 8);
  if (length == 0 || header > size) return 0;
  const long long room = static_cast<long long>((size - header) / length);
  long long live = 0;
  for (long long r = 0; r < std::min(count, room); ++r)
    if (data[header + static_cast<size_t>(r) * length] != '*') ++live;
  return live;
}

}  // namespace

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
    long long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) (void)sqlite3_column_text(st, i);
      ++rows;
    }
    sqlite3_finalize(st);
    if (rows != LiveRecords(data, size)) tlfuzz::Broken("the table holds other rows than the file's live records");
  } else if (why.isEmpty()) {
    tlfuzz::Broken("a refused file says nothing");
  }
  sqlite3_close(db);
  return 0;
}
