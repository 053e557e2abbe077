#pragma once
// The table list's commands on its selected items: delete, duplicate, rename in place, a new
// empty table and the Create Tables dialog. Each takes the window whose list it works on, so the
// menu handlers, keys and tests call them the same way.
//
// A delete whose DROP fails leaves that table as it was: its layout, folder entry and list item
// stay, and nothing is recorded for it. A rename checks the item's own table for read-only mode,
// moves the table's saved grid layout with it, and after a refused rename shows the open tab on
// the unchanged table again.
//
// User-interface thread only.

#include <QString>

namespace tl {

class WorkspaceWindow;

// Delete Selected Table(s): asks first. The number of tables dropped.
int DeleteSelectedTables(WorkspaceWindow& window);
// Duplicate Selected Tables(s): asks first for several. The number of copies made.
int DuplicateSelectedTables(WorkspaceWindow& window);
// Rename Selected Table: starts the in-place edit of the selected item when it may be renamed.
// False when it was refused (with a message).
bool RenameSelectedTable(WorkspaceWindow& window);
// The end of the in-place edit: renames table oldName to newName. False when refused (the item
// keeps its old text).
bool RenameListTable(WorkspaceWindow& window, const QString& oldName, const QString& newName);
// New Table: an empty table NewTable (NewTable(1) ...) with one counter column ID, opened. Its
// name, or "" when it could not be made (the failure is shown).
QString NewEmptyTable(WorkspaceWindow& window);

// Registers the handlers of these commands.
void RegisterExplorerTableCommands();

}  // namespace tl
