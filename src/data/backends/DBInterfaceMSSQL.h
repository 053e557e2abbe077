#pragma once
// The back-end for Microsoft SQL Server (Express and MSDE included), reached through the ODBC
// provider. SQL Server reads most of the program's dialect as it is (brackets, TOP, SELECT ...
// INTO, IIF), so the translation only rewrites Trim, Weekday, UCase, LCase and ADD COLUMN.
// The text types and the casts in concatenation follow the server's version number: below 9
// (SQL Server 2000 and older) there is no varchar(max).

#include "data/backends/DBInterface.h"

namespace tl {

class clsDBInterfaceMSSQL : public clsDBInterface {
 public:
  clsDBInterfaceMSSQL();

  // True for "tlIIF" only.
  bool bCanDo(const QString& Cmd) const override;

  // Also gives the connection's statements a time-out of 9000 seconds: analyses on big tables
  // run far longer than the provider's default.
  void Init(const std::shared_ptr<ado::Connection>& oCon) override;

  // Through sp_rename; the schema qualifier, when set, is put before the old name.
  void RenameTable(const QString& oldName, const QString& newName) override;
  // Every kind opens a static client-side cursor, read-only but for "ReadWrite" and "BatchUpdate".
  std::shared_ptr<ado::Recordset> OpenRecordset(const QString& sSQL, const QString& rsType) override;
  CountFirstArray TranslateSQL(const QString& sSQL) override;
  // c1 + " + " + c2, a quoted literal cast to a text type first.
  QString ConcatSQL(const QString& c1, const QString& c2) override;
  QString tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) override;
  int MaxTableNameLength() const override;
  QString FieldSeparator(int FieldType) const override;
  QString MapSQLDataType(const QString& colType) const override;
  QString GetSQLDataType(const ado::FieldInfo& oCol) override;
  long long recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                        const QString& Where) override;
  bool bGetViewsFromTables() const override;
  bool bGetProcsFromTables() const override;
  bool FilterViewType(const ado::CatalogTable* vw) const override;
  bool FilterProcType(const ado::CatalogTable* proc) const override;
  bool FilterTableType(const ado::CatalogTable* tbl) const override;
  // The connection's default database.
  QString DatabaseName() override;

 private:
  // The leading number of the server's "DBMS Version" text, asked afresh each time; 0 when
  // the connection is not registered or the text has no number.
  double ServerVersion() const;
};

}  // namespace tl
