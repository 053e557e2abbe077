#pragma once
// The back-end for working databases (the Jet/ACE connection strings the program writes, served
// here by the SQLite provider, which reads the program's dialect itself) and the fallback for
// every connection the registry cannot place. Statements pass through unchanged apart from the
// schema qualifier; dates are written between "#"; the provider's "Jet OLEDB:" properties are
// read and set by their short names; the engine's "~tmp" objects stay out of the table lists.

#include "data/backends/DBInterface.h"

namespace tl {

class clsDBInterfaceJET : public clsDBInterface {
 public:
  clsDBInterfaceJET();

  // True for "tlIIF" only.
  bool bCanDo(const QString& Cmd) const override;

  // "Jet OLEDB:" + propName; Empty when the provider has no such property. Setting a property
  // the provider does not have does nothing.
  Variant GetProperty(const QString& propName) override;
  void SetProperty(const QString& propName, const Variant& propValue) override;

  void RenameTable(const QString& oldName, const QString& newName) override;
  std::shared_ptr<ado::Recordset> OpenRecordset(const QString& sSQL, const QString& rsType) override;
  CountFirstArray TranslateSQL(const QString& sSQL) override;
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
  QString DatabaseName() override;
};

}  // namespace tl
