// The Click handlers of the Documents commands, the documents list's menu, the database archive
// commands and the Explore commands; and the hooks through which an opened database gets its
// attached documents.

#include <QTreeWidget>

#include "shared/ui/FormsHelpers.h"
#include "shared/ui/frmArchive.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/tabs/DocumentTabCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/documents/clsDocumentAttachments.h"
#include "workspace/tabs/clsBrowseTable.h"

namespace tl {

namespace {

// Adapts a WorkspaceWindow member without arguments to the MenuHandler form. R may be any return
// type, since the lambda drops the result; the int argument is ignored. The window is looked up at
// each click, and when WorkspaceOf finds no workspace for it, the click does nothing.
template <typename R>
MenuHandler OnWorkspace(R (WorkspaceWindow::*member)()) {
  return [member](frmMain& window, int) {
    if (WorkspaceWindow* workspace = WorkspaceOf(&window)) (workspace->*member)();
  };
}

}  // namespace

void RegisterDocumentMenuHandlers() {
  struct Entry {
    const char* item;
    MenuHandler handler;
  };
  // Several members are listed under two items, one from the File menu and one from the popup, so
  // that both run the same code: mnuFileDocRename and mnuAttachPopupRename both reach
  // mnuFileDocRename_Click. A change to such a member therefore shows in both menus.
  const Entry entries[] = {
      {"mnuFileDocOpen", OnWorkspace(&WorkspaceWindow::mnuFileDocOpen_Click)},
      {"mnuFileDocAttach", OnWorkspace(&WorkspaceWindow::mnuFileDocAttach_Click)},
      {"mnuAttachPopupAttach", OnWorkspace(&WorkspaceWindow::mnuFileDocAttach_Click)},
      {"mnuFileDocNewWord", OnWorkspace(&WorkspaceWindow::mnuFileDocNewWord_Click)},
      {"mnuAttachPopupNewWord", OnWorkspace(&WorkspaceWindow::mnuFileDocNewWord_Click)},
      {"mnuFileDocNewExcel", OnWorkspace(&WorkspaceWindow::mnuFileDocNewExcel_Click)},
      {"mnuFileDocNewMM", OnWorkspace(&WorkspaceWindow::mnuFileDocNewMM_Click)},
      {"mnuAttachPopupNewExcel", OnWorkspace(&WorkspaceWindow::mnuFileDocNewExcel_Click)},
      {"mnuFileDocOpenSelected", OnWorkspace(&WorkspaceWindow::mnuFileDocOpenSelected_Click)},
      {"mnuAttachPopupOpen", OnWorkspace(&WorkspaceWindow::mnuFileDocOpenSelected_Click)},
      {"mnuFileDocOpenSelectedNewWindow", OnWorkspace(&WorkspaceWindow::mnuFileDocOpenSelectedNewWindow_Click)},
      {"mnuAttachPopupOpenNew", OnWorkspace(&WorkspaceWindow::mnuFileDocOpenSelectedNewWindow_Click)},
      {"mnuFileDocRename", OnWorkspace(&WorkspaceWindow::mnuFileDocRename_Click)},
      {"mnuAttachPopupRename", OnWorkspace(&WorkspaceWindow::mnuFileDocRename_Click)},
      {"mnuFileDocDetach", OnWorkspace(&WorkspaceWindow::mnuFileDocDetach_Click)},
      {"mnuAttachPopupDetach", OnWorkspace(&WorkspaceWindow::mnuFileDocDetach_Click)},
      {"mnuFileDocDelete", OnWorkspace(&WorkspaceWindow::mnuFileDocDelete_Click)},
      {"mnuAttachPopupDelete", OnWorkspace(&WorkspaceWindow::mnuFileDocDelete_Click)},
      {"mnuFileDocCloseAll", OnWorkspace(&WorkspaceWindow::mnuFileDocCloseAll_Click)},
      {"mnuAttachPopupCloseAll", OnWorkspace(&WorkspaceWindow::mnuFileDocCloseAll_Click)},
      {"mnuAttachPopupClose", OnWorkspace(&WorkspaceWindow::mnuAttachPopupClose_Click)},
      {"mnuToolsArchiveDB", OnWorkspace(&WorkspaceWindow::mnuToolsArchiveDB_Click)},
      {"mnuToolsArchiveExtract", OnWorkspace(&WorkspaceWindow::mnuToolsArchiveExtract_Click)},
      {"mnuToolsExploreDB", OnWorkspace(&WorkspaceWindow::mnuToolsExploreDB_Click)},
      {"mnuToolsExploreMyDocs", OnWorkspace(&WorkspaceWindow::mnuToolsExploreMyDocs_Click)},
      {"mnuToolsExploreMyComputer", OnWorkspace(&WorkspaceWindow::mnuToolsExploreMyComputer_Click)},
      {"mnuToolsExploreWeb", OnWorkspace(&WorkspaceWindow::mnuToolsExploreWeb_Click)},
  };
  for (const Entry& e : entries) RegisterMenuHandler(QString::fromLatin1(e.item), e.handler);
  // Table Properties: a report per table selected in the table list; from a table grid (nothing
  // selected in the list) the grid's own table.
  RegisterMenuHandler(QStringLiteral("mnuTabProperties"), [](frmMain& window, int) {
    WorkspaceWindow* w = WorkspaceOf(&window);
    if (!w) return;
    QStringList tables;
    const int n = SelectedItemCount(w->ListView1);
    // NthSelectedItem counts from 1, so three selected rows are read as 1, 2 and 3. An index that
    // is not valid is skipped rather than added as an empty name.
    for (int i = 1; i <= n; ++i) {
      const QModelIndex item = NthSelectedItem(w->ListView1, i);
      if (item.isValid()) tables << item.data(Qt::DisplayRole).toString();
    }
    if (tables.isEmpty()) {
      // The fallback needs a selected tab whose browserType is "tbl"; with no tab or another type
      // the list stays empty and is handed on as it is.
      const clsBrowseTable* tab = w->SelectedBrowserTable();
      if (tab && tab->browserType == QLatin1String("tbl")) tables << tab->key;
    }
    w->ShowTableProperties(tables);
  });
  // The dialogs the Tools and File menus open by name; a dialog this build does not have says so.
  struct Launcher {
    const char* item;
    const char* form;
    const char* argument;
    bool modal;
  };
  static constexpr Launcher kLaunchers[] = {
      {"mnuFileImportExcel", "frmImportExcel", "Excel", true},
      {"mnuFileImportCSV", "frmImportCSV", nullptr, true},
      {"mnuFileImportMDB", "frmImportMDB", "MDB", true},
      {"mnuFileImportODBC", "frmImportODBC", nullptr, true},
      {"mnuFileImportFilesAndFolders", "frmImportFileFolderListings", nullptr, true},
      {"mnuToolsSqL", "frmSQL", nullptr, false},
  };
  for (const Launcher& l : kLaunchers) {
    // An item that already has a handler keeps it, so this loop has to run after any registration
    // that should win over the launcher.
    if (HasMenuHandler(QString::fromLatin1(l.item))) continue;
    // The entry is captured by copy; its pointers refer to string literals, which last as long as
    // the program, so the handler can run long after this function has returned.
    RegisterMenuHandler(QString::fromLatin1(l.item), [l](frmMain& window, int) {
      const QString form = QString::fromLatin1(l.form);
      // A null argument selects the DoForm call that takes none: mnuFileImportCSV gives
      // DoForm("frmImportCSV", true), while mnuFileImportExcel gives DoForm("frmImportExcel",
      // "Excel", true).
      if (l.argument)
        window.DoForm(form, QString::fromLatin1(l.argument), l.modal);
      else
        window.DoForm(form, l.modal);
    });
  }
}

// Fills hooks that are called later. The archive and workspace hooks are set only where still
// empty, so a hook installed earlier stays; the document tab's set is built new and passed on
// whatever was there. The lambdas look up windows, connections and attachments when they run, not
// when they are installed.
void InstallDocumentHooks() {
  // The archive window's "open the extracted database" starts the root window's database dialog
  // in the folder the archive went to.
  ArchiveDialogHooks archive = SetArchiveDialogHooks({});
  if (!archive.openDatabase)
    archive.openDatabase = [](const QString& folder) {
      if (WorkspaceWindow* w = WorkspaceOf(RootMainForm())) w->OpenDatabaseFrom(folder);
    };
  // The hooks were emptied above to get at the current set, so without this call they would stay
  // empty and any hook installed earlier would be lost.
  SetArchiveDialogHooks(archive);
  // This is a reference, so the assignments below change the shared hooks directly and no call to
  // put them back is needed.
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  if (!hooks.makeAttachments)
    hooks.makeAttachments = [](frmMain& window, const QString& folder) {
      return MakeDocumentAttachments(window.oConn, folder);
    };
  if (!hooks.loadAListView)
    hooks.loadAListView = [](frmMain& window) {
      if (WorkspaceWindow* w = WorkspaceOf(&window)) w->LoadAListView();
    };
  // The document tab's Attach and Detach work on the window's attachments.
  DocumentAttachmentHooks documents;
  documents.isAttachment = [](frmMain& window, const QString& path) {
    // Without attachments on the window the answer is false, and the attach and detach hooks below
    // do nothing.
    return window.Attachments && window.Attachments->IsAttachment(path);
  };
  documents.attach = [](frmMain& window, const QString& path) {
    if (window.Attachments) (void)window.Attachments->Attach(path, false);
  };
  documents.detach = [](frmMain& window, const QString& path) {
    if (window.Attachments) (void)window.Attachments->Detach(path);
  };
  documents.reloadDocuments = [](frmMain& window) {
    if (WorkspaceWindow* w = WorkspaceOf(&window)) w->LoadAListView();
  };
  SetDocumentAttachmentHooks(std::move(documents));
}

}  // namespace tl
