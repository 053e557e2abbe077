#include "data/ado/SqliteSchema.h"

#include <sqlite3.h>

#include <QByteArray>

#include <memory>

namespace tl {

namespace {

struct SchemaStmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SchemaStmt = std::unique_ptr<sqlite3_stmt, SchemaStmtDeleter>;

SchemaStmt Prepare(sqlite3* db, const QString& sql) {
  sqlite3_stmt* s = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return SchemaStmt();
  }
  return SchemaStmt(s);
}

// The text is fetched before its length so that the byte count is that of the UTF-8 form. SQL NULL
// gives a null string, empty text an empty one.
QString Text(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
}

QString Quote(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

// Searches main, then temp, then splits at the first dot, so a main table really named "a.b" wins
// over table b of attached database a. An unknown schema makes the prepare fail, which counts as
// not found. The outputs are written only on a match.
bool SqliteSchemaLookup::Locate(const QString& name, QString& schema, QString& declared, bool& isView) const {
  auto find = [&](const QString& inSchema, const QString& table) {
    SchemaStmt s = Prepare(db_, QStringLiteral("SELECT name, type FROM %1.sqlite_master WHERE type IN ('table', 'view') "
                                         "AND name = ?1 COLLATE NOCASE")
                              .arg(Quote(inSchema)));
    if (!s) return false;
    const QByteArray utf8 = table.toUtf8();
    sqlite3_bind_text(s.get(), 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return false;
    schema = inSchema;
    declared = Text(s.get(), 0);
    isView = Text(s.get(), 1) == QLatin1String("view");
    return true;
  };
  if (find(QStringLiteral("main"), name) || find(QStringLiteral("temp"), name)) return true;
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot > 0 && find(name.left(dot), name.mid(dot + 1));
}

bool SqliteSchemaLookup::Table(const QString& name, SchemaTable& out) const {
  QString schema;
  QString declared;
  bool isView = false;
  if (!Locate(name, schema, declared, isView)) return false;
  // Reset only after the name is found: an unknown table leaves the caller's value as it was,
  // whereas Indexes clears its list first.
  out = SchemaTable{};
  out.name = declared;
  out.isView = isView;
  SchemaStmt s = Prepare(db_, QStringLiteral("PRAGMA %1.table_info(%2)").arg(Quote(schema), Quote(declared)));
  if (!s) return false;
  const QByteArray schemaUtf8 = schema.toUtf8();
  const QByteArray tableUtf8 = declared.toUtf8();
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    SchemaColumn c;
    c.name = Text(s.get(), 1);
    c.declaredType = Text(s.get(), 2);
    c.notNull = sqlite3_column_int(s.get(), 3) != 0;
    // SQLite reports NULL for a column without DEFAULT but the text NULL for DEFAULT NULL, so the
    // two stay distinct.
    if (sqlite3_column_type(s.get(), 4) != SQLITE_NULL) c.defaultSql = Text(s.get(), 4);
    c.primaryKey = sqlite3_column_int(s.get(), 5);
    // SQLite's column metadata call returns an error for views, so their columns keep the default
    // collation and autoIncrement.
    if (!isView) {
      const char* collation = nullptr;
      int autoinc = 0;
      const QByteArray colUtf8 = c.name.toUtf8();
      if (sqlite3_table_column_metadata(db_, schemaUtf8.constData(), tableUtf8.constData(), colUtf8.constData(),
                                        nullptr, &collation, nullptr, nullptr, &autoinc) == SQLITE_OK) {
        c.collation = QString::fromUtf8(collation ? collation : "");
        c.autoIncrement = autoinc != 0;
      }
    }
    out.columns.push_back(std::move(c));
  }
  return true;
}

bool SqliteSchemaLookup::Indexes(const QString& table, std::vector<SchemaIndex>& out) const {
  QString schema;
  QString declared;
  bool isView = false;
  out.clear();
  if (!Locate(table, schema, declared, isView)) return false;
  SchemaStmt list = Prepare(db_, QStringLiteral("PRAGMA %1.index_list(%2)").arg(Quote(schema), Quote(declared)));
  if (!list) return false;
  while (sqlite3_step(list.get()) == SQLITE_ROW) {
    SchemaIndex ix;
    ix.name = Text(list.get(), 1);
    ix.unique = sqlite3_column_int(list.get(), 2) != 0;
    ix.origin = Text(list.get(), 3);
    // An indexed expression has no column name; it adds a null string, which keeps the later
    // columns in their positions.
    if (SchemaStmt info = Prepare(db_, QStringLiteral("PRAGMA %1.index_info(%2)").arg(Quote(schema), Quote(ix.name)))) {
      while (sqlite3_step(info.get()) == SQLITE_ROW) ix.columns << Text(info.get(), 2);
    }
    // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have NULL here, so their sql stays
    // empty.
    if (SchemaStmt sql = Prepare(db_, QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'index' AND name = ?1")
                                    .arg(Quote(schema)))) {
      const QByteArray utf8 = ix.name.toUtf8();
      sqlite3_bind_text(sql.get(), 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(sql.get()) == SQLITE_ROW) ix.sql = Text(sql.get(), 0);
    }
    out.push_back(std::move(ix));
  }
  return true;
}

bool ConfigureSqliteForJet(sqlite3* db) {
  const bool dml = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr) == SQLITE_OK;
  const bool ddl = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr) == SQLITE_OK;
  return dml && ddl;
}

}  // namespace tl
