#pragma once
// The back-end for MySQL servers (MariaDB among them), reached through the ODBC provider. The
// translation turns the program's dialect into MySQL's: backtick names, LIMIT in place of TOP,
// CREATE TABLE ... SELECT in place of SELECT ... INTO, numeric conversion and trimming in
// MySQL's forms. It is also the one back-end that fills a column with row numbers, random values
// or a running total in one statement, through a user variable of the connection.

#include "data/backends/DBInterface.h"

namespace tl {

class clsDBInterfaceMySQL : public clsDBInterface {
 public:
  clsDBInterfaceMySQL();

  bool CreateTable(const ado::CatalogTable& oTbl) override;
  void RenameTable(const QString& oldName, const QString& newName) override;
  CountFirstArray TranslateSQL(const QString& sSQL) override;

  // Fills the existing column NewColumnName of TableName with 1, 2, 3 ... in the order the
  // server visits the rows (bRowNumbers), else with random numbers of nDecs decimals.
  bool tlRandomize(const QString& TableName, const QString& NewColumnName, int nDecs, bool bRowNumbers) override;
  // Fills the existing column NewColumnName with the running total of CumField, in the order of
  // the order expression OrderField (the server's own order when it is empty), rounded to nDecs
  // decimals. A Null in CumField makes the total Null from that row on.
  bool tlAccumulate(const QString& TableName, const QString& CumField, const QString& OrderField,
                    const QString& NewColumnName, int nDecs) override;

  // A decimal column's average at the column's scale, half to even by the decimal value, as
  // DECIMAL(28,s) (the server's own AVG keeps four more places, rounded half up).
  QString AverageSQL(const QString& operand, const ado::FieldInfo& oCol) const override;

  // A forward-only recordset does not know its count: the table's rows under Where (a clause
  // with its own leading blank, or empty) are counted on the server. -1 when that fails.
  long long recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                        const QString& Where) override;
  // The current database, asked of the server; "-1" when the query fails.
  QString DatabaseName() override;
  // With bMandatory, read from the server's information schema (a modification date the server
  // does not keep falls back on the creation date; -1 when the query fails); otherwise the
  // catalogue's.
  Variant TableDateModified(const ado::CatalogTable& tbl, bool bMandatory = true) override;
  Variant TableDateCreated(const ado::CatalogTable& tbl, bool bMandatory = true) override;
};

}  // namespace tl
