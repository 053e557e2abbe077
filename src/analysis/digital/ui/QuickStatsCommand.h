#pragma once
// The quick statistics command of a table tab (the grid's context-menu word "QuickStats"): the
// statistics of the column of the current cell, over the whole table when every row is selected,
// else over the selected rows as the grid holds them, shown in the quick statistics window.

namespace tl {

class frmMain;

// Runs the command on the window's current tab; does nothing while the tab is still fetching
// rows or when there is no table tab. False when nothing was shown (no tab, failure, cancel).
bool QuickStats(frmMain& window);

// Installs everything of the column statistics on the program: the dialog by name, the quick
// statistics command, and where the analyses' result tables go.
void InstallDigitalAnalysis();

}  // namespace tl
