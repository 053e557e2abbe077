#include "data/backends/DBInterfaceJET.h"

namespace tl {

namespace {

// The provider spells its own properties with this prefix; callers use the short names.
const char* const kJetPrefix = "Jet OLEDB:";

bool IsEngineTemporary(const QString& name) { return name.startsWith(QLatin1String("~tmp"), Qt::CaseInsensitive); }

}  // namespace

clsDBInterfaceJET::clsDBInterfaceJET() : clsDBInterface(QStringLiteral("JET"), BackEndKind::Jet) {}

Variant clsDBInterfaceJET::GetProperty(const QString& propName) {
  if (!oConn_) return Variant();
  return oConn_->Property(QLatin1String(kJetPrefix) + propName);
}

void clsDBInterfaceJET::SetProperty(const QString& propName, const Variant& propValue) {
  if (!oConn_) return;
  // Only properties the provider already has can be set; a new name would otherwise be stored
  // and read back later as if the provider knew it.
  const QString name = QLatin1String(kJetPrefix) + propName;
  if (oConn_->Property(name).IsEmpty()) return;
  (void)oConn_->SetProperty(name, propValue);
}

void clsDBInterfaceJET::RenameTable(const QString& oldName, const QString& newName) {
  RenameInCatalogue(oldName, newName, QStringLiteral("Rename Table ") + oldName + QStringLiteral(" to ") + newName);
}

bool clsDBInterfaceJET::FilterViewType(const ado::CatalogTable* vw) const { return vw && !IsEngineTemporary(vw->name); }

bool clsDBInterfaceJET::FilterProcType(const ado::CatalogTable* proc) const {
  return proc && !IsEngineTemporary(proc->name);
}

bool clsDBInterfaceJET::FilterTableType(const ado::CatalogTable* tbl) const {
  if (!tbl) return false;
  // The type is compared with its case.
  const bool listed = tbl->type == QLatin1String("TABLE") || tbl->type == QLatin1String("LINK") ||
                      tbl->type == QLatin1String("PASS-THROUGH");
  return listed && !IsEngineTemporary(tbl->name);
}

}  // namespace tl
