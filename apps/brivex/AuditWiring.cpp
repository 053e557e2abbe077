#include "brivex/AuditWiring.h"

#include "audit/clsAuditTrail.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <memory>

namespace tl {

void WireAuditTrail() {
  audit::InstallAuditTrail(std::make_shared<audit::clsAuditTrail>());
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  // Other subsystems follow the opened database through the same hooks: theirs run first.
  auto previousConnect = hooks.connectShared;
  hooks.connectShared = [previousConnect](frmMain& window, const QString& reference) {
    if (previousConnect) previousConnect(window, reference);
    if (const std::shared_ptr<audit::clsAuditTrail> trail = audit::AuditTrail()) trail->Initialize(window.oConn, reference);
  };
  auto previousDisconnect = hooks.disconnectShared;
  hooks.disconnectShared = [previousDisconnect](frmMain& window) {
    if (previousDisconnect) previousDisconnect(window);
    const std::shared_ptr<audit::clsAuditTrail> trail = audit::AuditTrail();
    if (trail && trail->oConn == window.oConn) trail->oConn.reset();
  };
}

}  // namespace tl
