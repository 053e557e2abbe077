#pragma once
// The commands on the open database as a file: Save Database As (a compacted copy under another
// name, which then is the open database) and Compact Database (in place, the old file kept as
// "name-backup.ext"). Both close the database first and always open one again: the new file, or
// the old one when the command failed. A failure is reported and never summarised as done.
//
// User-interface thread only.

namespace tl {

class WorkspaceWindow;

// Save Database As. True when the database was saved under the new name and opened there.
bool SaveDatabaseAs(WorkspaceWindow& window);
// Compact Database. True when the database was compacted (the summary was shown).
bool CompactOpenDatabase(WorkspaceWindow& window);

// Registers the handlers of mnuFileSaveAs and mnuToolsCompact.
void RegisterDatabaseFileCommands();

}  // namespace tl
