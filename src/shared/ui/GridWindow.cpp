/*
 * Builds a dialog around a read-only table and turns blocks of its cells into tab-separated text
 * for the clipboard. The constructor makes the frame and the table; a subclass then creates its
 * buttons and hands them to the layout step. Key presses reach the dialog through an event filter
 * on the table, which routes them to selecting or copying. Both copy paths build their text from
 * the same cell-range routine, but only the one for the whole grid shows a message afterwards.
 */
#include "shared/ui/GridWindow.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

GridWindow::GridWindow(QWidget* owner, const QString& objectName) : QDialog(owner) {
  setObjectName(objectName);
  setModal(false);
  // Closing destroys the object, so it must be created with new, and a plain pointer to it dangles
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);

  framGrid = new QGroupBox(this);
  framGrid->setObjectName(QStringLiteral("framGrid"));
  Grid = new QTableWidget(framGrid);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // CopySelection relies on this mode: it copies one range and ignores further ones.
  Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Grid->verticalHeader()->setVisible(false);
  Grid->horizontalHeader()->setStretchLastSection(true);
  // The table has the focus when its keys are pressed, so the dialog has to see them before the
  // table does.
  Grid->installEventFilter(this);
  auto* gridLayout = new QVBoxLayout(framGrid);
  gridLayout->addWidget(Grid);
}

QPushButton* GridWindow::MakeButton(const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  // Qt makes push buttons in a dialog auto-default, so without this Enter could press one.
  b->setAutoDefault(false);
  return b;
}

void GridWindow::LayOut(std::initializer_list<QPushButton*> top, std::initializer_list<QPushButton*> bottom) {
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : top) buttons->addWidget(b);
  buttons->addStretch();
  for (QPushButton* b : bottom) buttons->addWidget(b);
  // This becomes the dialog's own layout, and a widget takes just one, so call this once, after
  // the buttons exist.
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(framGrid, 1);
  layout->addLayout(buttons);
}

// Both corners are inclusive, and no line feed follows the last row: a 2 by 2 block with headings
// gives "A\tB\n1\t2\n3\t4". An end row below the start row yields no data lines.
QString GridWindow::GridText(int row1, int col1, int row2, int col2, bool withHeadings) const {
  QStringList lines;
  if (withHeadings) {
    QStringList cells;
    for (int c = col1; c <= col2; ++c) {
      const QTableWidgetItem* h = Grid->horizontalHeaderItem(c);
      cells << (h ? h->text() : QString());
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  for (int r = row1; r <= row2; ++r) {
    QStringList cells;
    for (int c = col1; c <= col2; ++c) {
      const QTableWidgetItem* item = Grid->item(r, c);
      // A cell that was never filled has no item; an empty text in its place keeps the later
      // columns aligned.
      cells << (item ? item->text() : QString());
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

void GridWindow::CopyAll(bool withHeadings) {
  SelectAllCells();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  // The text comes from the grid's bounds, not from the selection made above. With no rows the
  // last row is -1, so just the headings, if asked for, are copied.
  clipboard->setText(GridText(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1, withHeadings));
  ShowMessage(GetMessageText(475, QStringLiteral("Contents of grid copied to clipboard.")), vbInformation);
}

void GridWindow::SelectAllCells() {
  Grid->clearSelection();
  // Without rows or columns the last index would be -1, which is no valid range; the old selection
  // is already cleared by then.
  if (Grid->rowCount() == 0 || Grid->columnCount() == 0) return;
  Grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1), true);
}

// The selection is one block (contiguous selection). When it is the whole grid the headings go
// along where the window's Copy button takes them.
void GridWindow::CopySelection() {
  const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Cleared before the selection is checked, so copying with nothing selected leaves the clipboard
  // empty.
  clipboard->clear();
  if (ranges.isEmpty()) return;
  const QTableWidgetSelectionRange& r = ranges.first();
  // In a grid of 5 rows and 3 columns, whole means from (0, 0) to (4, 2); one row less and the
  // headings stay out.
  const bool whole = r.topRow() == 0 && r.leftColumn() == 0 && r.bottomRow() == Grid->rowCount() - 1 &&
                     r.rightColumn() == Grid->columnCount() - 1;
  clipboard->setText(GridText(r.topRow(), r.leftColumn(), r.bottomRow(), r.rightColumn(), whole && copyHeadings_));
}

bool GridWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Ctrl+A arrives as control character 1 and Ctrl+C as 3; the platform's standard shortcuts are
    // accepted as well.
    const bool ctrlA = text == QString(QChar(1)) || key->matches(QKeySequence::SelectAll);
    const bool ctrlC = text == QString(QChar(3)) || key->matches(QKeySequence::Copy);
    if (ctrlA) {
      SelectAllCells();
      // Returning true keeps the key from the table, whose own handling would otherwise follow.
      return true;
    }
    if (ctrlC) {
      CopySelection();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tl
