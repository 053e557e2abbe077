#pragma once
// The workbook output's side in the windows: the main window's Convert Table To Worksheet command
// and the Copy-to-Excel of the small result grids. Both only gather what the window shows and
// hand it to the engine (excel/WorksheetOutput.h); InstallWorkbookOutput puts them in place when
// the program is wired.

#include <QString>

class QTableView;

namespace tl {

class frmMain;

// Copies every row and column the grid shows into a worksheet (the caller sets the hourglass).
// A grid whose column headings are shown gives them as its first row; a grid without them starts
// with its first row of cells, and appended below an existing sheet keeps every row.
void CopyGridToExcel(const QTableView* grid, const QString& displayName, const QString& sheetName,
                     const QString& comment, bool bAppend);

// Convert Table To Worksheet: the table of the current table tab into a new sheet, then the
// workbook shown. Nothing without a table tab.
void ConvertCurrentTableToWorksheet(frmMain& window);

// Registers the command's handler and the result grids' copy hooks (the archive listing, quick
// statistics), and makes the shell's workbook object (oExcel) the engine's.
void InstallWorkbookOutput();

// What the program does at its end: workbooks the output left unshown are saved and shown.
void ShowUnshownWorkbooks();

}  // namespace tl
