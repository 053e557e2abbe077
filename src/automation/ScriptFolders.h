#pragma once
// The table folders of the open database as scripts see them, through the automation object's
// `Folders`: the folder object (clsFolders) with its members in their order, under their names
// and with their parameter names; For Each over it gives its folders (clsFolder) in collection
// order, and a folder's `Tables` lists its members (clsFolderTable), by position from 1 or by
// name in any letter case.
//
// The script objects are views: they do not keep the tree alive. Once the database is closed
// (its window released the tree) or a folder has left the tree, using the view raises a script
// error that says so. The properties are read-only to scripts: the tree changes only through the
// folder object's methods, which keep its names unique and mark it changed. `tv` (a window's tree
// view) has no script face and reads as Nothing.
//
// The automation object follows the database a main window opened last: its `Folders` is set
// when a database opens and becomes Nothing when that database closes.
//
// User-interface thread only.

#include "automation/vbscript/Dispatch.h"

#include <memory>

namespace tl {

class clsFolder;
class clsFolders;
struct WorkspaceHooks;

class ScriptFolders : public vbs::ScriptClass, public std::enable_shared_from_this<ScriptFolders> {
 public:
  explicit ScriptFolders(std::weak_ptr<clsFolders> folders);
  // The folder object; null once its database was closed.
  std::shared_ptr<clsFolders> Get() const { return folders_.lock(); }
  bool Enumerate(std::vector<Variant>& items) override;

 private:
  // The folder object, or script error 91 when it is gone.
  clsFolders& Live() const;
  std::weak_ptr<clsFolders> folders_;
};

// A folder object for a script: Nothing for a null pointer.
Variant FoldersToScript(const std::shared_ptr<clsFolders>& folders);
// The folder object a script value wraps; null for Nothing, another object or a closed database.
std::shared_ptr<clsFolders> FoldersOf(const Variant& v);

// Lets the automation object's Folders follow the databases opened and closed in main windows:
// chained after hooks.connectShared and hooks.disconnectShared.
void AddAutomationFolderHooks(WorkspaceHooks& hooks);

}  // namespace tl
