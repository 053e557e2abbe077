/*
 * Collects quick statistics in a three-column grid, each new block below the earlier ones, and
 * offers them for copying, printing and Excel. QuickStatsWindow returns the loaded window or
 * creates one, so repeated commands add to the same grid. AddBlock fills the rows and then lets
 * FitToGrid widen the window. Printing and worksheet output go through hooks shared by the whole
 * program; until they are installed, the buttons show a message.
 */
#include "analysis/digital/ui/frmQuickStats.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"

#include <QApplication>

#include <algorithm>
#include <QHeaderView>
#include <QGroupBox>
#include <QPushButton>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

namespace tl {

namespace {

// A static inside the function is created at first use, so the hooks can be set or read at any
// time without depending on the order in which source files are initialized.
QuickStatsWindowHooks& Hooks() {
  static QuickStatsWindowHooks hooks;
  return hooks;
}

}  // namespace

// Replaces the whole set and hands back the former one, so a caller can put it back later.
QuickStatsWindowHooks SetQuickStatsWindowHooks(QuickStatsWindowHooks hooks) {
  QuickStatsWindowHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

frmQuickStats::frmQuickStats(QWidget* owner) : GridWindow(owner, QStringLiteral("frmQuickStats")) {
  setWindowTitle(GetMessageText(-1, QStringLiteral("Stats")));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);
  Grid->setColumnCount(3);
  // Each block brings its own heading row, so the grid needs no column header.
  Grid->horizontalHeader()->setVisible(false);

  cmdDone = MakeButton("cmdDone", GetMessageText(-1, QStringLiteral("&Done")), QString());
  cmdPrint = MakeButton("cmdPrint", GetMessageText(-1, QStringLiteral("&Print")), QString());
  cmdCopy = MakeButton("cmdCopy", GetMessageText(-1, QStringLiteral("&Copy")), QStringLiteral("Copy to clipboard"));
  cmdToExcel = MakeButton("cmdToExcel", GetMessageText(-1, QStringLiteral("E&xcel")), QStringLiteral("Copy to Excel"));
  cmdHelp = MakeButton("cmdHelp", GetMessageText(-1, QStringLiteral("&Help")), QString());
  cmdHelp->setVisible(false);

  LayOut({cmdDone, cmdPrint, cmdCopy, cmdToExcel}, {cmdHelp});
  resize(446, 314);

  connect(cmdDone, &QPushButton::clicked, this, &QDialog::close);
  connect(cmdPrint, &QPushButton::clicked, this, &frmQuickStats::cmdPrint_Click);
  connect(cmdCopy, &QPushButton::clicked, this, &frmQuickStats::cmdCopy_Click);
  connect(cmdToExcel, &QPushButton::clicked, this, &frmQuickStats::cmdToExcel_Click);
}

// Appends one heading row plus one row per statistic. With 13 rows present and a block of 10, h is
// 13, the grid grows to 24 rows and the statistics fill rows 14 to 23.
void frmQuickStats::AddBlock(const QuickStatsBlock& block) {
  const int h = Grid->rowCount();
  Grid->setRowCount(h + 1 + static_cast<int>(block.rows.size()));
  // The heading row stands out as the block's outline node.
  const QString heading[] = {block.table, block.column, block.range};
  for (int c = 0; c < 3; ++c) {
    auto* item = new QTableWidgetItem(heading[c]);
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
    Grid->setItem(h, c, item);
  }
  int r = h + 1;
  for (const auto& [label, value] : block.rows) {
    Grid->setItem(r, 0, new QTableWidgetItem(QString()));
    Grid->setItem(r, 1, new QTableWidgetItem(label));
    auto* v = new QTableWidgetItem(value);
    v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Grid->setItem(r, 2, v);
    ++r;
  }
  setWindowTitle(GetMessageText(-1, QStringLiteral("Stats")));
  // Brings the new block's heading to the top, since it may lie far below the visible rows.
  Grid->setCurrentCell(h, 0);
  Grid->scrollToItem(Grid->item(h, 0), QAbstractItemView::PositionAtTop);
  // The first two columns share one width that fits both.
  Grid->resizeColumnToContents(0);
  Grid->resizeColumnToContents(1);
  const int w = std::max(Grid->columnWidth(0), Grid->columnWidth(1));
  Grid->setColumnWidth(0, w);
  Grid->setColumnWidth(1, w);
  FitToGrid();
}

void frmQuickStats::FitToGrid() {
  // The values' column as wide as its widest value, and the window wide enough for all three
  // columns (within the screen): a value cut short reads as another number.
  Grid->resizeColumnToContents(2);
  // Pending layout changes are applied first, otherwise the widths measured below could be out of
  // date.
  if (layout()) layout()->activate();
  const int columns = Grid->horizontalHeader()->length();
  const int around = width() - Grid->viewport()->width();
  const int scrollBar = Grid->verticalScrollBar()->sizeHint().width();
  // Columns of 500, surroundings of 40 and a scroll bar of 17 want 557 pixels; on a screen with
  // 600 available, the limit is 540. The window is never made narrower here.
  int wanted = columns + around + scrollBar;
  const QScreen* screen = this->screen();
  if (screen) wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
  if (wanted <= width()) return;
  resize(wanted, height());
  // Grown to the right: it is moved back on the screen where it would leave it.
  if (screen && isVisible()) {
    const QRect room = screen->availableGeometry();
    // With the frame's right edge at 1980 and the screen's at 1919, over is 61 and the window
    // moves 61 to the left, but not past the screen's left edge.
    const int over = frameGeometry().right() - room.right();
    if (over > 0) move(std::max(room.left(), x() - over), y());
  }
}

void frmQuickStats::cmdCopy_Click() { CopyAll(false); }

void frmQuickStats::cmdPrint_Click() {
  if (!Hooks().printGrid) {
    ShowMessage(QStringLiteral("Printing is not available: no print preview is installed."), vbInformation);
    return;
  }
  Hooks().printGrid(this, Grid, framGrid->title());
}

void frmQuickStats::cmdToExcel_Click() {
  if (!Hooks().copyGridToExcel) {
    ShowMessage(QStringLiteral("Worksheet output is not available: no Excel output is installed."), vbInformation);
    return;
  }
  // Override cursors form a stack in Qt, so this one needs the matching restore after the hook
  // returns.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Hooks().copyGridToExcel(Grid, GetMessageText(-1, QStringLiteral("Stats Grid")), GetMessageText(-1, QStringLiteral("Stats")),
                          GetMessageText(-1, QStringLiteral("Stats")), true);
  QApplication::restoreOverrideCursor();
}

// Only a newly created window is positioned; one already loaded stays where the user put it and
// keeps its blocks.
frmQuickStats* QuickStatsWindow() {
  if (auto* open = qobject_cast<frmQuickStats*>(FindLoadedForm(QStringLiteral("frmQuickStats")))) return open;
  auto* window = new frmQuickStats();
  PositionForm(window, 0);
  return window;
}

}  // namespace tl
