#pragma once
// The back-end for DB2 servers: statements of the program's dialect become DB2 SQL
// (double-quoted names, FETCH FIRST n ROWS ONLY for TOP n, DOUBLE, DAYOFWEEK, TRIM), and a
// SELECT ... INTO, which the server only knows inside programs, becomes two statements run in
// order: a CREATE TABLE ... AS (query) DEFINITION ONLY that makes the empty table and an INSERT
// that fills it. Every recordset is a static client-side one; column types map to NUMERIC,
// VARCHAR, CLOB and TIMESTAMP. The table lists hold every catalogue object of the right type.

#include "data/backends/DBInterface.h"

#include <QString>

#include <memory>

namespace tl {

class clsDBInterfaceDB2 : public clsDBInterface {
 public:
  clsDBInterfaceDB2();

  // The new name is not schema-qualified: the server takes an unqualified target only.
  void RenameTable(const QString& oldName, const QString& newName) override;

  // One statement, or two for a SELECT ... INTO (element 0 = 2): the table definition, then the
  // insert. Recordsets open only the first.
  CountFirstArray TranslateSQL(const QString& sSQL) override;
};

// Installs the factory of this back-end for the label "DB2" (done once at start-up as well).
void RegisterDB2BackEnd();

}  // namespace tl
