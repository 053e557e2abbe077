#include "analysis/digital/ui/frmQuickStats.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl {

namespace {

QuickStatsWindowHooks& Hooks() {
  static QuickStatsWindowHooks hooks;
  return hooks;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

QuickStatsWindowHooks SetQuickStatsWindowHooks(QuickStatsWindowHooks hooks) {
  QuickStatsWindowHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

frmQuickStats::frmQuickStats(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmQuickStats"));
  setWindowTitle(GetMessageText(-1, QStringLiteral("Stats")));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);

  framGrid = new QGroupBox(this);
  framGrid->setObjectName(QStringLiteral("framGrid"));
  Grid = new QTableWidget(framGrid);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setColumnCount(3);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Grid->verticalHeader()->setVisible(false);
  Grid->horizontalHeader()->setVisible(false);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->installEventFilter(this);
  auto* gridLayout = new QVBoxLayout(framGrid);
  gridLayout->addWidget(Grid);

  cmdDone = MakeButton(this, "cmdDone", GetMessageText(-1, QStringLiteral("&Done")), QString());
  cmdPrint = MakeButton(this, "cmdPrint", GetMessageText(-1, QStringLiteral("&Print")), QString());
  cmdCopy = MakeButton(this, "cmdCopy", GetMessageText(-1, QStringLiteral("&Copy")), QStringLiteral("Copy to clipboard"));
  cmdToExcel = MakeButton(this, "cmdToExcel", GetMessageText(-1, QStringLiteral("E&xcel")), QStringLiteral("Copy to Excel"));
  cmdHelp = MakeButton(this, "cmdHelp", GetMessageText(-1, QStringLiteral("&Help")), QString());
  cmdHelp->setVisible(false);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {cmdDone, cmdPrint, cmdCopy, cmdToExcel}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(cmdHelp);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(framGrid, 1);
  layout->addLayout(buttons);
  resize(446, 314);

  connect(cmdDone, &QPushButton::clicked, this, &QDialog::close);
  connect(cmdPrint, &QPushButton::clicked, this, &frmQuickStats::cmdPrint_Click);
  connect(cmdCopy, &QPushButton::clicked, this, &frmQuickStats::cmdCopy_Click);
  connect(cmdToExcel, &QPushButton::clicked, this, &frmQuickStats::cmdToExcel_Click);
}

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
  Grid->setCurrentCell(h, 0);
  Grid->scrollToItem(Grid->item(h, 0), QAbstractItemView::PositionAtTop);
  // The first two columns share one width that fits both.
  Grid->resizeColumnToContents(0);
  Grid->resizeColumnToContents(1);
  const int w = std::max(Grid->columnWidth(0), Grid->columnWidth(1));
  Grid->setColumnWidth(0, w);
  Grid->setColumnWidth(1, w);
}

QString frmQuickStats::GridText(int row1, int col1, int row2, int col2) const {
  QStringList lines;
  for (int r = row1; r <= row2; ++r) {
    QStringList cells;
    for (int c = col1; c <= col2; ++c) {
      const QTableWidgetItem* item = Grid->item(r, c);
      cells << (item ? item->text() : QString());
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

void frmQuickStats::SelectAllCells() {
  Grid->clearSelection();
  if (Grid->rowCount() == 0) return;
  Grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1), true);
}

void frmQuickStats::cmdCopy_Click() {
  SelectAllCells();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(GridText(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1));
  ShowMessage(GetMessageText(475, QStringLiteral("Contents of grid copied to clipboard.")), vbInformation);
}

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
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Hooks().copyGridToExcel(Grid, GetMessageText(-1, QStringLiteral("Stats Grid")), GetMessageText(-1, QStringLiteral("Stats")),
                          GetMessageText(-1, QStringLiteral("Stats")), true);
  QApplication::restoreOverrideCursor();
}

bool frmQuickStats::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::SelectAll)) {
      SelectAllCells();
      return true;
    }
    if (key->matches(QKeySequence::Copy)) {
      const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      if (!ranges.isEmpty()) {
        const QTableWidgetSelectionRange& r = ranges.first();
        clipboard->setText(GridText(r.topRow(), r.leftColumn(), r.bottomRow(), r.rightColumn()));
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

frmQuickStats* QuickStatsWindow() {
  if (auto* open = qobject_cast<frmQuickStats*>(FindLoadedForm(QStringLiteral("frmQuickStats")))) return open;
  auto* window = new frmQuickStats();
  PositionForm(window, 0);
  return window;
}

}  // namespace tl
