// The SQL dialect: any text is parsed and translated; a statement that translates is run on an
// in-memory working database with the dialect's functions registered, so that they see what a
// statement can hand them.

#include "FuzzSupport.h"

#include "data/ado/SqliteSchema.h"
#include "data/dialect/JetDialect.h"
#include "data/dialect/JetFunctions.h"

#include <sqlite3.h>

namespace {

sqlite3* FreshDatabase() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  tl::ConfigureSqliteForJet(db);
  tl::RegisterJetFunctions(db);
  sqlite3_exec(db,
               "CREATE TABLE t (ID INTEGER PRIMARY KEY, Name VARCHAR(50) COLLATE NOCASE, Amount DOUBLE, "
               "Paid BOOLEAN, Day DATETIME, Notes TEXT);"
               "INSERT INTO t VALUES (1, 'alpha', 10.5, -1, 45000.25, NULL), (2, 'Beta', -3, 0, 1.5, 'x'), "
               "(3, NULL, NULL, NULL, NULL, '');"
               "CREATE TABLE u (K VARCHAR(10), V INTEGER); INSERT INTO u VALUES ('a', 1), ('B', 2);",
               nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString sql = tlfuzz::Text(data, size);
  sqlite3* db = FreshDatabase();
  // A statement may multiply tables with each other; it is stopped, not waited for.
  int steps = 0;
  sqlite3_progress_handler(db, 10000, [](void* n) { return ++*static_cast<int*>(n) > 50 ? 1 : 0; }, &steps);
  {
    const tl::SqliteSchemaLookup schema(db);
    const tl::JetTranslation t = tl::TranslateJetSql(sql, schema);
    if (!t.ok && t.error.isEmpty()) tlfuzz::Broken("a refused statement without a reason");
    for (const QString& statement : t.statements) {
      sqlite3_stmt* st = nullptr;
      const QByteArray utf8 = statement.toUtf8();
      if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st, nullptr) != SQLITE_OK) break;
      int rows = 0;
      while (st && sqlite3_step(st) == SQLITE_ROW && ++rows < 1000) {
      }
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(db);
  return 0;
}
