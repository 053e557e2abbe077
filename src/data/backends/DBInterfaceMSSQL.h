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

  // Also gives the connection's statements a time-out of 9000 seconds: analyses on big tables
  // run far longer than the provider's default.
  void Init(const std::shared_ptr<ado::Connection>& oCon) override;

  // Through sp_rename; the schema qualifier, when set, is put before the old name.
  void RenameTable(const QString& oldName, const QString& newName) override;
  CountFirstArray TranslateSQL(const QString& sSQL) override;
  // c1 + " + " + c2, a quoted literal cast to a text type first.
  QString ConcatSQL(const QString& c1, const QString& c2) override;
  // Long texts (and binaries too long for VarBinary) take the server version's type; the rest
  // the profile's (BackEndProfiles.cpp).
  QString MapSQLDataType(const QString& colType) const override;
  QString GetSQLDataType(const ado::FieldInfo& oCol) override;

 private:
  // The leading number of the server's "DBMS Version" text, asked afresh each time; 0 when
  // the connection is not registered or the text has no number.
  double ServerVersion() const;
};

}  // namespace tl
