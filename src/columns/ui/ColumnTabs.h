#pragma once
// The open tab of a table as the column dialogs use it around a change of the table: its layout
// saved and its rows let go before (so that the change can move or drop the saved layout rows of
// the changed column, and nothing holds the table open), and reloaded with its saved layout after.
// owner: the main window the dialog was opened from (null: the program's first main window).

#include <QString>

class QWidget;

namespace tl {

class clsBrowseTable;

// The tab of table in owner's tabs; null when it has none.
clsBrowseTable* TableTab(QWidget* owner, const QString& table);
// Saves the tab's layout and closes its recordset; nothing without a tab.
void ReleaseTableTab(QWidget* owner, const QString& table);
// Reloads the tab with the layout saved now; nothing without a tab.
void ReloadTableTab(QWidget* owner, const QString& table);

}  // namespace tl
