/*
 * Ties the folder tree to the life of a workspace window and to the keeping of result tables.
 * makeFolders builds and loads a tree and remembers it, the keepTable hook later finds that tree
 * through ActiveFolders and files the new table in it, and saveFolders writes the tree back and
 * forgets it.
 */
#include "workspace/folders/FolderHooks.h"

#include "analysis/common/AnalysisOutput.h"
#include "data/ado/Ado.h"
#include "shared/ScriptText.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/folders/clsFolders.h"

namespace tl {

namespace {

// Held weakly, so that remembering the tree does not keep it alive: once its last owner lets go,
// lock() gives null and filing does nothing.
std::weak_ptr<clsFolders>& Active() {
  static std::weak_ptr<clsFolders> active;
  return active;
}

}  // namespace

std::shared_ptr<clsFolders> ActiveFolders() { return Active().lock(); }

void AddFolderHooks(WorkspaceHooks& hooks) {
  hooks.makeFolders = [](frmMain& window) -> std::shared_ptr<clsFolders> {
    if (!window.oConn) return nullptr;
    auto folders = std::make_shared<clsFolders>();
    folders->tv = window.TreeView1;
    folders->Initialize(window.oConn);
    Active() = folders;
    return folders;
  };
  hooks.saveFolders = [](frmMain& window) {
    if (!window.Folders) return;
    window.Folders->SaveFolders();
    // With windows A and B opened in that order, closing A must leave B's tree in place as the
    // target for filing.
    if (ActiveFolders() == window.Folders) Active().reset();
  };
  hooks.findItemFolder = [](frmMain& window, const QString& name) -> std::optional<QString> {
    if (!window.Folders) return QString();
    return window.Folders->FindItemFolder(name);
  };
  hooks.loadTreeView = [](frmMain& window) {
    if (WorkspaceWindow* workspace = WorkspaceOf(&window)) workspace->LoadTreeView();
  };
}

bool FileInFolder(const std::shared_ptr<clsFolders>& folders, const QString& table) {
  if (!folders || CurrentFolderName.isEmpty()) return false;
  // Also false when the folder already holds the table, so FileInCurrentFolder records no line for
  // a repeated filing.
  if (!folders->AddItemToFolder(table, QStringLiteral("Table"), CurrentFolderName)) return false;
  // Filed while the result is put in place and recorded, in their transaction: the filing is
  // written there too, so that it lands with them (the folders otherwise wait for their next
  // write when a transaction is open).
  if (folders->WriteEachChange && folders->bDirty && folders->oConn && folders->oConn->TransactionLevel() > 0)
    (void)folders->UpdateFolderTables();
  return true;
}

void FileInCurrentFolder(const QString& table) {
  if (!FileInFolder(ActiveFolders(), table)) return;
  if (bMacroRecording)
    RecordScriptLine(QStringLiteral("tlm.AddItemToFolder tlm.NewTableName(), \"Table\", ") + ScriptStringLiteral(CurrentFolderName));
}

void WireTableFolders() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  WorkspaceHooks hooks = GetWorkspaceHooks();
  AddFolderHooks(hooks);
  SetWorkspaceHooks(hooks);
  AnalysisOutputHooks output = GetAnalysisOutputHooks();
  // Captured by value below; a second wiring would chain the hook onto itself.
  auto previous = output.keepTable;
  output.keepTable = [previous](const QString& table) {
    if (previous)
      previous(table);
    else
      ResultTableName = table;
    FileInCurrentFolder(table);
  };
  SetAnalysisOutputHooks(output);
}

}  // namespace tl
