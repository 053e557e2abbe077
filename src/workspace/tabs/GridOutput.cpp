/*
 * Turns a table view's model into text, workbook cells or a print job. The text and workbook paths
 * read through one cell function that places the column headings, when shown, above the data as
 * row 0; printing is handed to an installed callback.
 */
#include "workspace/tabs/GridOutput.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include "excel/WorksheetOutput.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

// Built on first call, so a printer can be installed even during static initialisation; it starts
// empty, which PrintGrids tests.
GridPrinter& Printer() {
  static GridPrinter printer;
  return printer;
}

// isHidden() is true only for a header hidden explicitly, so a grid whose window is not yet shown
// still counts its heading.
int HeadingRows(const QTableView* grid) { return grid->horizontalHeader()->isHidden() ? 0 : 1; }

// With headingRows 1, r = 0 gives the heading and r = 3 model row 2; with 0, r is the model row.
QString Cell(const QAbstractItemModel* m, int headingRows, int r, int c) {
  if (r < headingRows) return m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return m->data(m->index(r - headingRows, c), Qt::DisplayRole).toString();
}

}  // namespace

// Passing an empty function uninstalls the printer.
GridPrinter SetGridPrinter(GridPrinter printer) { return std::exchange(Printer(), std::move(printer)); }

void PrintGrids(QWidget* owner, const QList<QPair<QTableView*, QString>>& grids) {
  if (Printer()) {
    Printer()(owner, grids);
    return;
  }
  ShowMessage(GetMessageText(-1, QStringLiteral("Printing is not available in this version.")), vbInformation);
}

QString GridText(const QTableView* grid) {
  const QAbstractItemModel* m = grid ? grid->model() : nullptr;
  if (!m) return QString();
  const int h = HeadingRows(grid);
  QStringList lines;
  for (int r = 0; r < m->rowCount() + h; ++r) {
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c) cells << Cell(m, h, r, c);
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

void CopyGridToWorkbook(const QTableView* grid, const QString& displayName, const QString& sheetName,
                        const QString& comment, bool bAppend) {
  const QAbstractItemModel* m = grid ? grid->model() : nullptr;
  if (!m) return;
  const int h = HeadingRows(grid);
  // The heading is counted even when bAppend is set.
  CopyGridToExcel(m->rowCount() + h, m->columnCount(), [m, h](int r, int c) { return Cell(m, h, r, c); }, displayName,
                  sheetName, comment, bAppend);
}

}  // namespace tl
