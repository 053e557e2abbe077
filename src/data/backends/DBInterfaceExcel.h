#pragma once
// The back-end for Excel workbooks opened as databases (the provider reports "DBMS Name"
// "EXCEL"). Statements pass through as written, apart from the schema qualifier. What sets it
// apart are the workbook's limits and catalogue: worksheets are listed from the catalogue's
// "SYSTEM TABLE" entries, table names are at most 30 characters, every column it creates is
// "Char(1)", literals of text and date columns are written between double quotes, and a
// recordset's count that cannot be read is no error.
//
// Members not declared here keep the interface's neutral bodies, which are exactly this
// back-end's: provider properties read as the empty text and are never set, CREATE TABLE runs
// through svExecSQL, a rename goes through the catalogue and reports through the last error, and
// the dates are the catalogue's own.

#include "data/backends/DBInterface.h"

namespace tl {

class clsDBInterfaceExcel : public clsDBInterface {
 public:
  clsDBInterfaceExcel();

  // True for "tlIIF" only.
  bool bCanDo(const QString& Cmd) const override;

  std::shared_ptr<ado::Recordset> OpenRecordset(const QString& sSQL, const QString& rsType) override;
  CountFirstArray TranslateSQL(const QString& sSQL) override;
  QString ConcatSQL(const QString& c1, const QString& c2) override;
  QString tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse) override;
  // 30: the workbook's limit on sheet names.
  int MaxTableNameLength() const override;
  QString FieldSeparator(int FieldType) const override;
  QString MapSQLDataType(const QString& colType) const override;
  // "Char(1)" whatever the column.
  QString GetSQLDataType(const ado::FieldInfo& oCol) override;
  // The recordset's own RecordCount, -1 included. A count that cannot be read (no recordset, a
  // closed one) gives 0, the number an empty result stands for.
  long long recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                        const QString& Where) override;
  bool bGetViewsFromTables() const override;
  bool bGetProcsFromTables() const override;
  bool FilterViewType(const ado::CatalogTable* vw) const override;
  bool FilterProcType(const ado::CatalogTable* proc) const override;
  // Only entries of Type "SYSTEM TABLE" (letter case included): the worksheets.
  bool FilterTableType(const ado::CatalogTable* tbl) const override;
  QString DatabaseName() override;
};

// Installs the Excel back-end's factory for the "EXCEL" label in the connection registry. The
// back-end's source file also does this when the program starts; the call is there for a
// program that links the back-end in without otherwise naming it.
void RegisterExcelBackEnd();

}  // namespace tl
