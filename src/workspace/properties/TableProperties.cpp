/*
 * Turns what the catalogue, the database interface and the audit trail know about one table or
 * view into rows of plain text. ReadTableProperties looks the name up first, and the result
 * decides what follows: the meta data rows are written in any case, fields and indexes only for a
 * name that was found. The lineage is read last and depends on the connection and the audit trail
 * switch, not on the lookup. Without a connection the report still comes back, with blanks where
 * nothing could be read.
 */
#include "workspace/properties/TableProperties.h"

#include <sqlite3.h>

#include "shared/PersonText.h"
#include "audit/clsAuditTrail.h"
#include "data/access/ColumnTypes.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Paths.h"
#include "shared/Variant.h"

namespace tl {

namespace {

QString DateText(const Variant& v) { return v.IsEmpty() || v.IsNull() ? QString() : v.ToString(); }

// The statement of a view of a working database; empty when it cannot be read.
QString ViewStatement(const std::shared_ptr<ado::Connection>& conn, const QString& view) {
  sqlite3* db = conn ? ado::SqliteHandle(*conn) : nullptr;
  // No SQLite handle means no statement, and the caller then shows the plain word for a view.
  if (!db) return QString();
  sqlite3_stmt* stmt = nullptr;
  QString sql;
  // The name is matched without regard to the case of ASCII letters. It is bound as a parameter,
  // so quotes in it need no escaping.
  if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE", -1, &stmt,
                         nullptr) == SQLITE_OK) {
    const QByteArray name = view.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on the
    // life of name.
    sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW)
      sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  // This also runs after a failed prepare: stmt is then null, and finalizing null does nothing.
  // The text was copied into sql before, because the column's memory ends with the statement.
  sqlite3_finalize(stmt);
  return sql;
}

}  // namespace

// The column class picks the form: precision 10 and scale 2 give "10.2", and type 6 with precision
// 19 gives "19.Auto". Any class other than N and D, not just text, shows the defined size, such as
// "50".
QString FieldLengthText(int adoType, long definedSize, int precision, int numericScale) {
  const QString cls = svColumnClass(Variant(adoType)).ToString();
  if (cls == QLatin1String("N")) {
    if (adoType == 6) return QString::number(precision) + QStringLiteral(".Auto");
    return QString::number(precision) + QLatin1Char('.') + QString::number(numericScale);
  }
  if (cls == QLatin1String("D")) return GetMessageText(1213, QStringLiteral("n/a"));
  return QString::number(definedSize);
}

TablePropertiesReport ReadTableProperties(const std::shared_ptr<ado::Connection>& conn, const QString& dbFullName,
                                          const QString& table) {
  TablePropertiesReport report;
  report.tableName = table;
  auto add = [&report](int level, const QString& a, const QString& b, const QString& c, const QString& d) {
    report.rows.push_back({level, a, b, c, d});
  };
  ado::CatalogTable cat;
  // When the lookup fails, the rows below fall back on the name as the caller gave it; when it
  // succeeds they show the catalogue's spelling.
  const bool found = conn && conn->Table(table, cat).ok();
  const std::shared_ptr<clsDBInterface> dbi = conn ? clsDBIConnections::o(conn) : nullptr;

  QString type = cat.type;
  if (type == QLatin1String("VIEW")) {
    const QString sql = ViewStatement(conn, found ? cat.name : table);
    // A view shows its whole statement after the word for a query, so this cell can be very long.
    type = sql.isEmpty() ? QStringLiteral("View") : GetMessageText(536, QStringLiteral("Query")) + QStringLiteral(": ") + sql;
  }
  add(0, GetMessageText(-1, QStringLiteral("Meta Data")), {}, {}, {});
  add(1, {}, GetMessageText(-1, QStringLiteral("Table Name")), found ? cat.name : table, {});
  add(1, {}, GetMessageText(-1, QStringLiteral("Rows")), PersonNumber(conn ? svRecordCount(conn, table) : -1, 0), {});
  // Both dates need the catalogue entry as well as the database interface; if either is missing
  // the cell stays blank.
  add(1, {}, GetMessageText(-1, QStringLiteral("Created")), found && dbi ? DateText(dbi->TableDateCreated(cat, false)) : QString(), {});
  add(1, {}, GetMessageText(-1, QStringLiteral("Modified")), found && dbi ? DateText(dbi->TableDateModified(cat, false)) : QString(), {});
  add(1, {}, GetMessageText(-1, QStringLiteral("Type")), type, {});
  add(1, {}, GetMessageText(-1, QStringLiteral("Database")), ShownDatabaseName(dbFullName) + QLatin1Char(' ') + FolderPart(dbFullName), {});
  add(1, {}, GetMessageText(-1, QStringLiteral("Connection")), conn ? conn->Provider() + QStringLiteral(" : ") + ShownReference(conn->ConnectionString()) : QString(), {});

  if (found && !cat.columns.empty()) {
    // The section title stands in the first text and the column captions in the other three, which
    // is why the detail rows leave their first text empty.
    add(0, GetMessageText(-1, QStringLiteral("Fields")), GetMessageText(-1, QStringLiteral("Name")),
        GetMessageText(-1, QStringLiteral("Type")), GetMessageText(-1, QStringLiteral("Length")));
    for (const ado::FieldInfo& f : cat.columns)
      add(1, {}, f.name,
          svColumnClass(Variant(f.type)).ToString() + QStringLiteral(" (") + svADOTypeName(Variant(f.type)).ToString() + QLatin1Char(')'),
          FieldLengthText(f.type, f.definedSize, f.precision, f.numericScale));
  }
  std::vector<ado::CatalogIndex> indexes;
  // found is true only with a connection, so testing it first also guards the call through conn.
  if (found && conn->Indexes(cat.name, indexes).ok() && !indexes.empty()) {
    add(0, GetMessageText(-1, QStringLiteral("Indexes")), {}, {}, {});
    const QString na = GetMessageText(1213, QStringLiteral("n/a"));
    for (const ado::CatalogIndex& ix : indexes) {
      QString cols;
      // Each column name is followed by a blank, so columns a and b read "a b ". An index without
      // listed columns shows "n/a".
      for (const QString& c : ix.columns) cols += c + QLatin1Char(' ');
      add(1, {}, ix.name.isEmpty() ? na : ix.name, cols.isEmpty() ? na : cols, {});
    }
  }

  if (conn) {
    // A trail object of its own takes the result, so the cells of the shared one are not touched.
    // Only the name of the audit table is taken over from the shared object, and only when one is
    // set.
    audit::clsAuditTrail trail;
    trail.Initialize(conn, dbFullName);
    if (const std::shared_ptr<audit::clsAuditTrail> shared = audit::AuditTrail())
      if (!shared->AuditTrailTableName.isEmpty()) trail.AuditTrailTableName = shared->AuditTrailTableName;
    if (bAuditTrail) {
      trail.GetAuditTrail(table, QStringLiteral("ARRAY"), true);
      // The rows are copied in order, because the window takes the first one as its column
      // headings.
      for (const std::vector<Variant>& cells : trail.CellItems) {
        std::vector<QString> row;
        for (const Variant& v : cells) row.push_back(v.IsNull() || v.IsEmpty() ? QString() : v.ToString());
        report.lineage.push_back(std::move(row));
      }
    }
  }
  return report;
}

}  // namespace tl
