#pragma once
// Program-wide values that the dialogs opened by name and the main window hand to each other.
// Dialogs report their results through these, never through return values: a dialog that made a
// table leaves its name in ResultTableName, and the window opens it once the dialog is closed.
//
// User-interface thread only.

#include <QString>

#include <memory>

namespace tl {

namespace ado {
class Connection;
}

// The table the last dialog or table command made; emptied by DoForm before each dialog.
extern QString ResultTableName;
// The heading of the current column of the current tab's grid, set by the column commands before
// their dialog opens; "" when the tab has no grid.
extern QString CurrentColumnName;
// The explorer folder new result tables are filed in; "" for the database root.
extern QString CurrentFolderName;
// The destination of an export to another data source: opened by the data-source dialog in
// export mode, read by the export dialog, closed by the export command once the dialog is done.
extern std::shared_ptr<ado::Connection> ExportConnection;

}  // namespace tl
