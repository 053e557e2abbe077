#pragma once
// The quick statistics window: one block per quick statistics command (a heading row with the
// table, the column and the rows, then one row per figure), appended below the earlier blocks
// while the window stays open. It computes nothing; it shows, copies, prints and sends its grid
// to a worksheet. At most one is open; the command reuses it.

#include "analysis/digital/QuickStats.h"

#include "shared/ui/GridWindow.h"

#include <functional>

class QPushButton;
class QTableView;

namespace tl {

// Printing and worksheet output belong to other parts of the program; they plug in here.
struct QuickStatsWindowHooks {
  std::function<void(QWidget* owner, QTableView* grid, const QString& title)> printGrid;
  std::function<void(QTableView* grid, const QString& displayName, const QString& sheetName, const QString& comment,
                     bool append)>
      copyGridToExcel;
};
QuickStatsWindowHooks SetQuickStatsWindowHooks(QuickStatsWindowHooks hooks);

class frmQuickStats : public GridWindow {
  Q_OBJECT

 public:
  explicit frmQuickStats(QWidget* owner = nullptr);

  // Appends a block and brings its heading row to the top.
  void AddBlock(const QuickStatsBlock& block);
  // Widens the window (within the screen) until every column shows its values whole.
  void FitToGrid();

  QPushButton* cmdDone = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdToExcel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdPrint_Click();
  void cmdCopy_Click();
  void cmdToExcel_Click();
};

// The open quick statistics window, or a new one centred on the screen.
frmQuickStats* QuickStatsWindow();

}  // namespace tl
