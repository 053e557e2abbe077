/*
 * Gives fixed answers for a system without Access: each function reports absence or failure, and
 * only the import wizard also shows a message.
 */
#include "datasources/modAccess.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

int AccessVersion() { return 0; }
bool AccessInstalled() { return false; }

bool RunAccessImportWizard(const QString&) {
  ShowMessage(GetMessageText(814, QStringLiteral("Unable to load MS Access")));
  return false;
}

bool AccessExecuteSQL(const QString&, const QString&, const QString&) { return false; }

}  // namespace tl
