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

  // "Jet OLEDB:" + propName; Empty when the provider has no such property. Setting a property
  // the provider does not have does nothing.
  Variant GetProperty(const QString& propName) override;
  void SetProperty(const QString& propName, const Variant& propValue) override;

  void RenameTable(const QString& oldName, const QString& newName) override;

  // Local tables, linked tables and pass-through queries; views and procedures of any type. The
  // engine's "~tmp" objects are never listed.
  bool FilterViewType(const ado::CatalogTable* vw) const override;
  bool FilterProcType(const ado::CatalogTable* proc) const override;
  bool FilterTableType(const ado::CatalogTable* tbl) const override;
};

}  // namespace tl
