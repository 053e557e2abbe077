#pragma once
// The quick statistics window: one block per quick statistics command (a heading row with the
// table, the column and the rows, then one row per figure), appended below the earlier blocks
// while the window stays open. It computes nothing; it shows, copies, prints and sends its grid
// to a worksheet. At most one is open; the command reuses it.

#include "analysis/digital/QuickStats.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tl {

// Printing and worksheet output belong to other parts of the program; they plug in here.
struct QuickStatsWindowHooks {
  std::function<void(QWidget* owner, QTableView* grid, const QString& title)> printGrid;
  std::function<void(QTableView* grid, const QString& displayName, const QString& sheetName, const QString& comment,
                     bool append)>
      copyGridToExcel;
};
QuickStatsWindowHooks SetQuickStatsWindowHooks(QuickStatsWindowHooks hooks);

class frmQuickStats : public QDialog {
  Q_OBJECT

 public:
  explicit frmQuickStats(QWidget* owner = nullptr);

  // Appends a block and brings its heading row to the top.
  void AddBlock(const QuickStatsBlock& block);
  // The cells from (row1, col1) to (row2, col2): tabs between cells, line feeds between rows.
  QString GridText(int row1, int col1, int row2, int col2) const;

  QGroupBox* framGrid = nullptr;
  QTableWidget* Grid = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdToExcel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdPrint_Click();
  void cmdCopy_Click();
  void cmdToExcel_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectAllCells();
};

// The open quick statistics window, or a new one centred on the screen.
frmQuickStats* QuickStatsWindow();

}  // namespace tl
