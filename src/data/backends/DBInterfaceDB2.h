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

  // True for "tlIIF" only (exact spelling).
  bool bCanDo(const QString& Cmd) const override;

  // The new name is not schema-qualified: the server takes an unqualified target only.
  void RenameTable(const QString& oldName, const QString& newName) override;

  // Every kind gets a static client-side cursor; an unknown kind is shown as a message first.
  // Only the first statement of the translation is opened.
  std::shared_ptr<ado::Recordset> OpenRecordset(const QString& sSQL, const QString& rsType) override;

  // One statement, or two for a SELECT ... INTO (element 0 = 2): the table definition, then the
  // insert.
  CountFirstArray TranslateSQL(const QString& sSQL) override;

  QString ConcatSQL(const QString& c1, const QString& c2) override;
  QString tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) override;
  int MaxTableNameLength() const override;
  QString FieldSeparator(int FieldType) const override;
  QString MapSQLDataType(const QString& colType) const override;
  QString GetSQLDataType(const ado::FieldInfo& oCol) override;

  // The recordset's RecordCount; when that is -1, "SELECT Count(*) FROM [Table]" + Where on the
  // server (Where carries its own leading blank and keyword). -1 when nothing can be counted.
  long long recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                        const QString& Where) override;

  bool bGetViewsFromTables() const override;
  bool bGetProcsFromTables() const override;
  // Type "VIEW" / "TABLE", exact case; no statement reaches the server.
  bool FilterViewType(const ado::CatalogTable* vw) const override;
  bool FilterProcType(const ado::CatalogTable* proc) const override;
  bool FilterTableType(const ado::CatalogTable* tbl) const override;

  QString DatabaseName() override;
};

// Installs the factory of this back-end for the label "DB2" (done once at start-up as well).
void RegisterDB2BackEnd();

}  // namespace tl
