// Joins the workbook output to the subsystems that send results to it: the result grids of the
// analyses' windows and the analyses' result tables reach it through their hooks, so no analysis
// includes it.
#include "brivex/WorkbookWiring.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/ui/frmQuickStats.h"
#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/StatementPoll.h"
#include "excel/WorksheetOutput.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/mainwindow/frmMain.h"
#include "excel/ui/WorkbookOutputUi.h"
#include "workspace/database/WorkspaceServices.h"

#include <QDir>
#include <QSet>
#include <QTableView>

namespace tl {

void WireWorkbookOutput() {
  InstallWorkbookOutput();
  // Every shown workbook says where it went: in the status bar of the main window, and in a box
  // when no program could be started to open it. An unattended run opens none and names it on
  // the error stream instead, one line for each file (a workbook shown again as later commands
  // add sheets is the same file).
  SetWorkbookShownNotice([](const QString& path, bool opened) {
    const QString where = QDir::toNativeSeparators(path);
    static QSet<QString> named;
    if (UnattendedRun() && !named.contains(where)) {
      named.insert(where);
      ShowMessage(GetMessageText(-1, QStringLiteral("Workbook written: ")) + where, vbInformation);
    }
    if (frmMain* root = RootMainForm())
      root->SetStatusBarPanes(GetMessageText(-1, QStringLiteral("Workbook written to ")) + where, std::nullopt);
    if (!opened && WorkbookOpeningEnabled())
      ShowMessage(GetMessageText(-1, QStringLiteral("No program could be started to open the workbook. It was written to ")) +
                      where,
                  vbInformation);
  });
  QuickStatsWindowHooks quickStats = SetQuickStatsWindowHooks({});
  quickStats.copyGridToExcel = [](QTableView* grid, const QString& displayName, const QString& sheetName,
                                  const QString& comment, bool append) {
    CopyGridToExcel(grid, displayName, sheetName, comment, append);
  };
  SetQuickStatsWindowHooks(quickStats);
  // A result table asked for in a workbook: a sheet named after the result in database form (read
  // from its work table when the workbook alone keeps it), then the workbook shown. svTableToExcel
  // reports its own failures; a workbook without the sheet (a Cancel or a stop while its rows were
  // read) is not shown.
  AnalysisOutputHooks analyses = GetAnalysisOutputHooks();
  // The copy comes after the analysis has put its status window away: the window is shown again
  // for the whole copy, the sheet's rows read and the workbook written and saved as it is shown,
  // so that its Cancel reaches every step (the sheet writer alone would hide it before the
  // workbook is written). A Cancel there leaves no workbook and stops the macro that ran the
  // analysis, as a Cancel while the rows are read does.
  analyses.copyToWorkbook = [](const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& sheetName) {
    const bool showStatus = !StatusVisible() && !bTestSetRunning && CurrentStatusSink();
    if (showStatus) ShowStatus(GetMessageText(545, QStringLiteral("Writing worksheet")));
    // A copy that does not end with its workbook written takes its sheet out of the workbook
    // model again: nothing it stopped is written later (by a later show or at the program's end).
    const WorkbookModelMark before;
    LastErrorNumber = 0;
    const bool written = sheetName.isEmpty() || sheetName == table
                             ? svTableToExcel(conn, table, QString(), QString(), false)
                             : svTableToExcel(conn, table, sheetName, sheetName, true);
    // A sheet not written says why (svTableToExcel); the last error says so too.
    if (!written && LastErrorNumber == 0) {
      LastErrorNumber = -1;
      LastErrorText = GetMessageText(856, QStringLiteral("Unable to write sheet ")) + sheetName;
    }
    // The show saves the workbook; one that cannot be written is said there, as the last error.
    if (ExcelObject()) ExcelObject()->Disconnect(written);
    const bool cancelled = StatusCancelled() || LastErrorCancelled();
    if (cancelled) {
      if (!LastErrorCancelled()) {
        LastErrorNumber = ado::err::kCancelled;
        LastErrorText = GetMessageText(544, QStringLiteral("Operation Cancelled"));
      }
      // The macro that ran the command stops with it.
      ado::CancelWhatRuns();
    }
    if (LastErrorNumber != 0) before.Restore();
    if (showStatus) HideStatus(QString(), false);
  };
  SetAnalysisOutputHooks(analyses);
  // The result window's Save As Sheet: its rows on a new sheet, the workbook then shown.
  WorkspaceHooks workspace = GetWorkspaceHooks();
  workspace.recordsetToSheet = [](const std::shared_ptr<ado::Connection>& conn, ado::Recordset& rs, const QString& sheetName,
                                  const QString& description) {
    const bool ok = svRsToExcel(conn, rs, sheetName, description, false, QString()) != nullptr;
    if (ExcelObject()) ExcelObject()->Disconnect(true);
    return ok;
  };
  SetWorkspaceHooks(workspace);
}

}  // namespace tl
