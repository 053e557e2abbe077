/*
 * Joins the workspace to the shell. InstallWorkspace hands over the factory for main windows and
 * registers menu handlers, document hooks and forms, so it has to run before the first main window
 * is made. The shell then calls the virtual members here, which answer from BrowserTables (which
 * tabs are open, and their kind) and from the tab control arrays (their widgets). Where either is
 * absent, the answer is empty or false.
 */
#include "workspace/WorkspaceWindow.h"

#include <QComboBox>
#include <QTreeWidget>

#include "shell/startup/ShellGlobals.h"
#include "shared/Paths.h"
#include "shared/ui/FlexGrid.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/folders/frmSelectFolder.h"
#include "workspace/pickers/PickerForms.h"
#include "workspace/TableLaunchers.h"
#include "workspace/tabs/EditCommands.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tl {

void RegisterDatabaseMenuHandlers();
void RegisterTabMenuHandlers();
void RegisterDocumentMenuHandlers();
void InstallDocumentHooks();

WorkspaceWindow::WorkspaceWindow(QWidget* parent) : frmMain(parent) {
  WireExplorerSplitter();
  WirePaneBars();
}

WorkspaceWindow::~WorkspaceWindow() = default;

WorkspaceWindow* WorkspaceOf(frmMain* window) { return qobject_cast<WorkspaceWindow*>(window); }

void InstallWorkspace() {
  SetMainWindowFactory([] { return new WorkspaceWindow(); });
  AddMenuHandlerRegistrar(&RegisterDatabaseMenuHandlers);
  AddMenuHandlerRegistrar(&RegisterTabMenuHandlers);
  AddMenuHandlerRegistrar(&RegisterEditMenuHandlers);
  AddMenuHandlerRegistrar(&RegisterLauncherMenuHandlers);
  AddMenuHandlerRegistrar(&RegisterDocumentMenuHandlers);
  InstallDocumentHooks();
  RegisterPickerForms();
  RegisterFolderForms();
}

void WorkspaceWindow::RefreshAttachments() {
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  if (bDBOpen && bDocuments) {
    // Without a makeAttachments hook the window is left with no attachments object although a
    // database is open, so users of Attachments must allow for null.
    Attachments = hooks.makeAttachments ? hooks.makeAttachments(*this, FolderPart(dbFullName)) : nullptr;
  } else {
    frmMain::RefreshAttachments();
  }
}

// ---- The open tabs as the shell sees them ----

std::optional<QString> WorkspaceWindow::TabKind(const QString& key) const {
  const clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(key) : nullptr;
  if (!tab) return std::nullopt;
  return tab->browserType;
}

void WorkspaceWindow::ShowTabPage(const QString& key) {
  if (BrowserTables && BrowserTables->KeyExists(key)) BrowserTables->Show(key);
}

bool WorkspaceWindow::AnyDocumentTabOpen() const {
  if (!BrowserTables) return false;
  for (const auto& [key, tab] : BrowserTables->Browsers) {
    // Kinds "tbl" and "htm" do not count as documents: one tab of each gives false, and a tab of
    // another kind makes it true.
    if (tab && tab->browserType != QLatin1String("tbl") && tab->browserType != QLatin1String("htm")) return true;
  }
  return false;
}

QList<QWidget*> WorkspaceWindow::TableGrids(bool lineage, int index) {
  QList<QWidget*> grids;
  const std::shared_ptr<TabControlArrays> controls = TabControlsShared();
  if (!controls) return grids;
  auto collect = [&](const auto& array) {
    const int first = index < 0 ? 1 : index;
    const int last = index < 0 ? array.UBound() : index;
    // A negative index means the whole array. With an upper bound of 3, index -1 walks 1 to 3,
    // index 2 visits only 2, and index 0 gives the empty range 1 to 0. Elements that are null are
    // skipped.
    for (int i = std::max(first, 1); i <= last; ++i) {
      if (QWidget* grid = array.Item(i)) grids.append(grid);
    }
  };
  if (lineage)
    collect(controls->aGrid);
  else
    collect(controls->Grid);
  return grids;
}

QList<QComboBox*> WorkspaceWindow::AddressBoxes() {
  QList<QComboBox*> boxes;
  // Tested before TabControlsShared, which makes the arrays on first use, so a mere question
  // creates no controls in a window without tab browsers.
  if (!BrowserTables) return boxes;
  const std::shared_ptr<TabControlArrays> controls = TabControlsShared();
  if (!controls) return boxes;
  const int top = controls->cmbAddress.UBound();
  for (int j = 1; j <= top; ++j) {
    if (QComboBox* box = controls->cmbAddress.Item(j)) boxes.append(box);
  }
  return boxes;
}

}  // namespace tl
