#pragma once
// Where the workspace's report windows (the one-record view, the table properties report) send
// their grids for printing. Printing arrives with its own part of the program, which installs
// the printer; without one the Print buttons say that printing is not available.
//
// User-interface thread only.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QTableView;
class QWidget;

namespace tl {

// Prints grids, each under its title, in one preview over owner.
using GridPrinter = std::function<void(QWidget* owner, const QList<QPair<QTableView*, QString>>& grids)>;

// Installs the printer and returns the previous one.
GridPrinter SetGridPrinter(GridPrinter printer);

// Prints through the installed printer, or tells the user that printing is not available.
void PrintGrids(QWidget* owner, const QList<QPair<QTableView*, QString>>& grids);

// The whole text of grid as the clipboard takes it: heading row first when the grid shows one,
// cells separated by tabs and rows by line feeds.
QString GridText(const QTableView* grid);

// Copies grid, heading row included, into the shared workbook's sheet sheetName (bAppend adds
// the rows below an existing sheet of that name without the heading row).
void CopyGridToWorkbook(const QTableView* grid, const QString& displayName, const QString& sheetName,
                        const QString& comment, bool bAppend);

}  // namespace tl
