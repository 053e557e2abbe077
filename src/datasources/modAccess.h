#pragma once
// Microsoft Access automation has no counterpart on Linux: Access is never installed, its import
// wizard says it cannot be loaded, and no statement runs inside it. Access files themselves are
// read through the mdbtools driver by the data layer.

#include <QString>

namespace tl {

int AccessVersion();       // 0: no Access
bool AccessInstalled();    // false
// Shows message 814 "Unable to load MS Access" and returns false.
bool RunAccessImportWizard(const QString& db);
// Runs nothing; false.
bool AccessExecuteSQL(const QString& sql, const QString& dbPath, const QString& moduleCode);

// The automation class: holds no Access reference; its wizard fails as RunAccessImportWizard.
class clsAccess {
 public:
  bool AccessImportWizard(const QString& mdb) { return RunAccessImportWizard(mdb); }
};

}  // namespace tl
