#pragma once
// The back-end for Excel workbooks opened as databases (the provider reports "DBMS Name"
// "EXCEL"). Statements pass through as written, apart from the schema qualifier. What sets it
// apart are the workbook's limits and catalogue: worksheets are listed from the catalogue's
// "SYSTEM TABLE" entries, table names are at most 30 characters, every column it creates is
// "Char(1)", literals of text and date columns are written between double quotes, and a
// recordset's count that cannot be read is no error.
//
// Members not declared here keep the interface's bodies, answering from the workbook's profile
// (BackEndProfiles.cpp): provider properties read as the empty text and are never set, CREATE
// TABLE runs through svExecSQL, a rename goes through the catalogue and reports through the last
// error, and the dates are the catalogue's own.

#include "data/backends/DBInterface.h"

namespace tl {

class clsDBInterfaceExcel : public clsDBInterface {
 public:
  clsDBInterfaceExcel();

  // "Char(1)" whatever the column.
  QString GetSQLDataType(const ado::FieldInfo& oCol) override;
  // The recordset's own RecordCount, -1 included. A count that cannot be read (no recordset, a
  // closed one) gives 0, the number an empty result stands for.
  long long recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                        const QString& Where) override;
};

// Installs the Excel back-end's factory for the "EXCEL" label in the connection registry. The
// back-end's source file also does this when the program starts; the call is there for a
// program that links the back-end in without otherwise naming it.
void RegisterExcelBackEnd();

}  // namespace tl
