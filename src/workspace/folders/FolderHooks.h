#pragma once
// Joins the table folders to the workspace and to the commands that keep result tables: each
// opened database gets its folder object (bound to its window's tree), closing writes a changed
// tree back, the explorer asks it where a table is filed and draws the tree from it, and every
// kept result table is filed in the current folder.
//
// User-interface thread only.

#include <QString>

#include <memory>

namespace tl {

class clsFolders;
struct WorkspaceHooks;

// Fills the folder hooks of hooks (makeFolders, saveFolders, findItemFolder, loadTreeView).
void AddFolderHooks(WorkspaceHooks& hooks);

// Installs AddFolderHooks into the program's workspace hooks and the filing of kept result tables
// (AnalysisOutputHooks::keepTable, after the hook installed before it). Run once at start-up.
void WireTableFolders();

// The folder object of the window that opened a database last; null when that database closed.
std::shared_ptr<clsFolders> ActiveFolders();

// Files table in the current folder of ActiveFolders (nothing without a current folder); while a
// macro is recorded, the filing is recorded too.
void FileInCurrentFolder(const QString& table);

// Files table in the current folder of folders (nothing without folders or a current folder),
// recording nothing; inside an open transaction the filing is written there, so that it lands
// with the table and its audit row. True when it was filed.
bool FileInFolder(const std::shared_ptr<clsFolders>& folders, const QString& table);

}  // namespace tl
