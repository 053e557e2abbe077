#include "brivex/AuditWiring.h"

#include <QApplication>
#include <QClipboard>
#include <QTabBar>

#include "audit/clsAuditTrail.h"
#include "audit/ui/frmAuditTrail.h"
#include "excel/WorksheetOutput.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <memory>

namespace tl {

namespace {

// The key of the window's current tab, whose lineage grid the commands act on.
QString CurrentKey(frmMain& window) {
  const int current = window.TabStrip1 ? window.TabStrip1->currentIndex() : -1;
  return current >= 0 ? window.TabKey(current) : QString();
}

}  // namespace

void RegisterAuditMenuHandlers() {
  // Copy To Clipboard: the lineage of the current tab's table as text.
  RegisterMenuHandler(QStringLiteral("mnuaGridContextCopy"), [](frmMain& window, int) {
    const QString table = CurrentKey(window);
    const std::shared_ptr<audit::clsAuditTrail> trail = audit::AuditTrail();
    if (table.isEmpty() || !trail) return;
    QApplication::clipboard()->setText(trail->GetAuditTrail(table, QStringLiteral("TEXT")).ToString());
  });
  // Copy to Excel: the lineage report with its heading row onto the sheet "AuditTrails", below
  // what an earlier copy wrote there.
  RegisterMenuHandler(QStringLiteral("mnuaGridContextCopy2Excel"), [](frmMain& window, int) {
    const QString table = CurrentKey(window);
    const std::shared_ptr<audit::clsAuditTrail> trail = audit::AuditTrail();
    if (table.isEmpty() || !trail) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Variant report = trail->GetAuditTrail(table, QStringLiteral("ARRAY"), true);
    (void)ArrayToExcel(report, QStringLiteral("Audit Trail"), QStringLiteral("AuditTrails"), QStringLiteral("AuditTrails"),
                       true, true, [&window](const QString& text) { window.SetStatusBarPanes(text, std::nullopt); });
    QApplication::restoreOverrideCursor();
  });
  // Show In New Window: the audit-trail window of the current tab's table.
  RegisterMenuHandler(QStringLiteral("mnuaGridContextShow"), [](frmMain& window, int) {
    const QString table = CurrentKey(window);
    if (!table.isEmpty()) audit::ShowAuditTrailWindow(window.oConn, &window, table);
  });
}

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
