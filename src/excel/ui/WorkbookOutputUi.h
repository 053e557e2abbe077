#pragma once
// The workbook output's side in the windows: the main window's Convert Table To Worksheet command
// and the Copy-to-Excel of the small result grids. Both only gather what the window shows and
// hand it to the engine (excel/WorksheetOutput.h); InstallWorkbookOutput puts them in place at
// start-up.

#include <QString>

class QAbstractItemView;

namespace tl {

class frmMain;

// Copies every row and column the grid shows, its header row first, into a worksheet (the
// caller sets the hourglass).
void CopyGridToExcel(QAbstractItemView* grid, const QString& displayName, const QString& sheetName,
                     const QString& comment, bool bAppend);

// Convert Table To Worksheet: the current tab's table into a new sheet, then the workbook shown.
void ConvertCurrentTableToWorksheet(frmMain& window);

// Registers the command handler and the grid copy hook, and makes the shell's workbook object
// the engine's.
void InstallWorkbookOutput();

}  // namespace tl
