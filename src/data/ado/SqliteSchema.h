#pragma once
// The schema answers the Jet dialect translator needs (data/JetDialect.h), read from an open SQLite
// connection, and the connection setting the translated statements rely on.

#include "data/dialect/JetDialect.h"

struct sqlite3;

namespace tl {

// Reads table, view and index definitions through PRAGMA table_info / index_list and the column
// metadata (collation, AUTOINCREMENT). Names are matched ignoring letter case; "db.table" looks in
// an attached database. Reads the schema afresh on every call: the translator caches what it
// asks within one statement, and the schema may change between statements.
class SqliteSchemaLookup : public SchemaLookup {
 public:
  explicit SqliteSchemaLookup(sqlite3* db) : db_(db) {}
  bool Table(const QString& name, SchemaTable& out) const override;
  bool Indexes(const QString& table, std::vector<SchemaIndex>& out) const override;

 private:
  // The schema ("main", "temp" or an attached name) and declared name of a table or view.
  bool Locate(const QString& name, QString& schema, QString& declared, bool& isView) const;
  sqlite3* db_;
};

// Turns off SQLite's fallback of unresolvable "double-quoted" names to text literals, for
// statements and for definitions. The translator writes every name in double quotes, so with the
// fallback on a misspelt column would read as the text of its name instead of failing.
bool ConfigureSqliteForJet(sqlite3* db);

}  // namespace tl
