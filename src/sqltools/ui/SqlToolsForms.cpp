#include "sqltools/ui/SqlToolsForms.h"

#include "analysis/common/AnalysisOutput.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/frmSelectDate.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "sqltools/clsBatch.h"
#include "sqltools/ui/frmQuery.h"
#include "sqltools/ui/frmSQL.h"
#include "sqltools/ui/frmSQLScript.h"
#include "workspace/results/frmBrowseTable.h"

namespace tl {

void InstallSqlToolsForms() {
  RegisterQueryForm();
  RegisterSelectDateForm();
  RegisterSqlScriptForm();
  RegisterSqlExplorerForm();
  // An SQL script's "sql browse" block: its query in a window of its own, the script going on.
  clsBatch::SetBrowseHandler([](const std::shared_ptr<ado::Connection>& conn, const QString& sql) {
    auto form = std::make_unique<frmBrowseTable>();
    if (!form->Initialize(conn, qobject_cast<frmMain*>(oMainForm.data()), QString(), 1)) {
      ShowMessage(GetMessageText(-1, QStringLiteral("Error initializing SQL browse grid")), vbCritical);
      return;
    }
    if (!form->OpenTableEX(QString(), sql, QString(), QString(), false)) {
      ShowMessage(GetMessageText(-1, QStringLiteral("Error opening SQL browse grid")), vbCritical);
      return;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    form.release()->show();
  });
  // A kept query result is the table the main window opens afterwards.
  AnalysisOutputHooks hooks = GetAnalysisOutputHooks();
  if (!hooks.keepTable) {
    hooks.keepTable = [](const QString& table) { ResultTableName = table; };
    SetAnalysisOutputHooks(hooks);
  }
}

}  // namespace tl
