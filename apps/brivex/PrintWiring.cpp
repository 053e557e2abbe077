#include "brivex/PrintWiring.h"

#include <QPrinter>
#include <QTableView>

#include "analysis/digital/ui/frmQuickStats.h"
#include "print/ui/frmPrintPreview.h"
#include "shared/ui/frmArchive.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/GridOutput.h"
#include "workspace/tabs/clsBrowseTable.h"

namespace tl {

namespace {

clsBrowseTable* CurrentTableTab(frmMain& window) {
  WorkspaceWindow* workspace = WorkspaceOf(&window);
  if (!workspace) return nullptr;
  workspace->SetCurrentTabKey();
  clsBrowseTable* tab = workspace->CurrentBrowserTable();
  return tab && tab->browserType == QLatin1String("tbl") ? tab : nullptr;
}

void PrintGrid(QWidget* owner, QTableView* grid, const QString& title) {
  print::NewPrintPreview(owner)->RenderGrid(grid, title);
}

}  // namespace

print::frmPrintPreview* PrintPreviewTab(QWidget* owner, clsBrowseTable* tab) {
  if (!tab || !tab->Table1 || tab->browserType != QLatin1String("tbl")) return nullptr;
  print::TabPrintRequest request;
  request.tableName = tab->Table1->TableName;
  request.grid = tab->Grid.data();
  request.lineage = tab->aGrid.data();
  request.rows = tab->nRows;
  print::frmPrintPreview* preview = print::NewPrintPreview(owner);
  preview->Render(request);
  return preview;
}

void RegisterPrintMenuHandlers() {
  // Print and Print Preview: a new preview window of the current table tab each time; the user
  // prints, sets the page up or closes from its buttons.
  for (const char* item : {"mnuFilePrint", "mnuFilePrintPreview"}) {
    RegisterMenuHandler(QString::fromLatin1(item),
                        [](frmMain& window, int) { PrintPreviewTab(&window, CurrentTableTab(window)); });
  }
  // Page Setup: the margins of every later printout, stored as the preview's own Page Setup
  // stores them.
  RegisterMenuHandler(QStringLiteral("mnuFilePrintSetup"), [](frmMain& window, int) {
    QPrinter printer(QPrinter::HighResolution);
    print::SetDeviceMargins(printer, print::ReadPageMargins());
    if (print::frmPrintPreview::PageSetupDialog()(printer, &window)) print::WritePageMargins(print::DeviceMargins(printer));
  });
}

void WirePrinting() {
  QuickStatsWindowHooks quickStats = SetQuickStatsWindowHooks({});
  quickStats.printGrid = &PrintGrid;
  SetQuickStatsWindowHooks(quickStats);
  ArchiveDialogHooks archive = SetArchiveDialogHooks({});
  archive.printGrid = &PrintGrid;
  SetArchiveDialogHooks(archive);
  // The one-record view and the table properties report: one grid, or two one after the other.
  SetGridPrinter([](QWidget* owner, const QList<QPair<QTableView*, QString>>& grids) {
    if (grids.isEmpty()) return;
    print::frmPrintPreview* preview = print::NewPrintPreview(owner);
    if (grids.size() >= 2)
      preview->Render2Grids(grids[0].first, grids[0].second, grids[1].first, grids[1].second);
    else
      preview->RenderGrid(grids[0].first, grids[0].second);
  });
}

}  // namespace tl
