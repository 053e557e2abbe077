/*
 * Shows the report of one table in a window with two grids, the properties above and the audit
 * trail lineage below, beside a column of buttons. ShowTablePropertiesWindows opens one window per
 * table name; Initialize then restores the window's placement, reads the report, fills the grids
 * and shows the window. Print takes both grids, while Copy and To Excel work on the properties
 * grid alone. Positions are given in twips and worked out again on every resize. Closing saves the
 * placement for the next window and deletes this one.
 */
#include "workspace/properties/frmTableProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/tabs/GridOutput.h"

namespace tl {

namespace {

// Position and size are in twips and relative to the button group; the buttons share left edge and
// size, and only the top differs.
QPushButton* Button(QWidget* parent, const char* caption, int top) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setGeometry(TwipsToPixels(240), TwipsToPixels(top), TwipsToPixels(1335), TwipsToPixels(435));
  return b;
}

QTableWidget* NewGrid(QWidget* parent) {
  auto* g = new QTableWidget(parent);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setAlternatingRowColors(true);
  g->verticalHeader()->hide();
  g->setWordWrap(true);
  return g;
}

}  // namespace

frmTableProperties::frmTableProperties(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTableProperties"));
  // The window frees itself when closed, so it must be created with new, and no pointer to it may
  // be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Table Properties"));
  setWindowFlag(Qt::Window);
  // A hidden widget gets its resize event only when it is shown, so resizeEvent does not reach
  // LayOut before the grids below exist.
  resize(TwipsToPixels(9825), TwipsToPixels(5730));
  grpGrid = new QGroupBox(this);
  grpButtons = new QGroupBox(this);
  Grid = NewGrid(grpGrid);
  Grid->setObjectName(QStringLiteral("Grid"));
  QPalette shaded = Grid->palette();
  shaded.setColor(QPalette::AlternateBase, QColor(249, 249, 249));
  Grid->setPalette(shaded);
  aGrid = NewGrid(grpGrid);
  aGrid->setObjectName(QStringLiteral("aGrid"));
  // The tops are 540 twips apart and a button is 435 high, which leaves a gap of 105 between them.
  cmdClose = Button(grpButtons, "&Close", 300);
  cmdPrint = Button(grpButtons, "&Print", 840);
  cmdCopy = Button(grpButtons, "C&opy", 1380);
  cmdExcel = Button(grpButtons, "&To Excel", 1920);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
  connect(cmdPrint, &QPushButton::clicked, this, &frmTableProperties::cmdPrint_Click);
  connect(cmdCopy, &QPushButton::clicked, this, &frmTableProperties::cmdCopy_Click);
  connect(cmdExcel, &QPushButton::clicked, this, &frmTableProperties::cmdExcel_Click);
  LayOut();
}

bool frmTableProperties::Initialize(const QString& sDBFullName, const std::shared_ptr<ado::Connection>& oConn,
                                    const QString& tbl) {
  // Size and position are set before show(), so the window appears at once where it belongs.
  RestoreFormSize(this);
  RestoreFormPosition(this);
  FillReport(ReadTableProperties(oConn, sDBFullName, tbl));
  setWindowTitle(GetMessageText(-1, QStringLiteral("Properties For ")) + tbl);
  show();
  return true;
}

// Column 0 stays blank as a margin, and text1 to text4 go to columns 1 to 4. Both grids are
// emptied first, so the method can fill the window again.
void frmTableProperties::FillReport(const TablePropertiesReport& report) {
  // clear() also removes the header labels but keeps the row and column counts, so counts and
  // labels are set anew after it.
  Grid->clear();
  Grid->setColumnCount(5);
  Grid->setRowCount(static_cast<int>(report.rows.size()));
  Grid->setHorizontalHeaderLabels({QString(), GetMessageText(-1, QStringLiteral("Properties")), QString(), QString(), QString()});
  const QColor heading(230, 230, 230);
  int r = 0;
  for (const TablePropertiesRow& row : report.rows) {
    const QString texts[] = {QString(), row.text1, row.text2, row.text3, row.text4};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Level 0 marks a section heading, shown bold on grey across all five columns.
      if (row.level == 0) {
        item->setBackground(heading);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      }
      // The grid takes ownership of the item and deletes it when it is cleared or destroyed.
      Grid->setItem(r, c, item);
    }
    ++r;
  }
  Grid->resizeColumnToContents(0);
  Grid->resizeColumnToContents(1);
  // Columns 2 and 3 have a fixed width, because a view's statement in column 3 would otherwise
  // stretch the grid far beyond the window.
  Grid->setColumnWidth(2, TwipsToPixels(2800));
  Grid->setColumnWidth(3, TwipsToPixels(2800));
  Grid->resizeColumnToContents(4);
  // Row heights come last: the texts wrap, so their height depends on the widths set above.
  Grid->resizeRowsToContents();

  aGrid->clear();
  // An empty lineage has no header row, so front() below must not be reached.
  if (report.lineage.empty()) {
    aGrid->setColumnCount(0);
    aGrid->setRowCount(0);
    return;
  }
  const std::vector<QString>& head = report.lineage.front();
  aGrid->setColumnCount(static_cast<int>(head.size()));
  QStringList labels;
  for (const QString& h : head) labels << h;
  aGrid->setHorizontalHeaderLabels(labels);
  // The first lineage row became the headings: four rows give three grid rows, and lineage[1]
  // lands in row 0.
  aGrid->setRowCount(static_cast<int>(report.lineage.size()) - 1);
  for (size_t i = 1; i < report.lineage.size(); ++i)
    for (size_t c = 0; c < report.lineage[i].size(); ++c)
      aGrid->setItem(static_cast<int>(i - 1), static_cast<int>(c), new QTableWidgetItem(report.lineage[i][c]));
  aGrid->resizeColumnsToContents();
  // Column 3 holds the description, which can be long; the test skips this when there are fewer
  // than four columns.
  if (aGrid->columnCount() > 3) aGrid->setColumnWidth(3, TwipsToPixels(2800));
}

void frmTableProperties::cmdPrint_Click() {
  PrintGrids(this, {{Grid, windowTitle()}, {aGrid, GetMessageText(-1, QStringLiteral("Audit Trail"))}});
}

void frmTableProperties::cmdCopy_Click() {
  QApplication::clipboard()->setText(GridText(Grid));
  // This only marks the grid for the user; the text was already put on the clipboard by the line
  // before.
  Grid->selectAll();
  ShowMessage(GetMessageText(475, QStringLiteral("Contents of grid copied to clipboard.")), vbInformation);
}

void frmTableProperties::cmdExcel_Click() {
  // Override cursors are stacked, so this call needs its matching restore after the export.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CopyGridToWorkbook(Grid, QStringLiteral("Stats Grid"), QStringLiteral("Stats"), QStringLiteral("Stats"), true);
  QApplication::restoreOverrideCursor();
}

void frmTableProperties::closeEvent(QCloseEvent* event) {
  // The placement is saved while the window still exists; Initialize reads it back for the next
  // one.
  SaveFormSize(this);
  SaveFormPosition(this);
  QDialog::closeEvent(event);
}

void frmTableProperties::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

void frmTableProperties::LayOut() {
  const int left = TwipsToPixels(60), top = TwipsToPixels(60);
  const int buttonsWidth = TwipsToPixels(1815);
  // Three margins are taken off: left of the grids, between the groups and right of the buttons.
  // The lower limit of 0 keeps a very small window from giving negative sizes.
  const int w = std::max(0, width() - buttonsWidth - 3 * left);
  const int h = std::max(0, height() - 2 * top);
  grpGrid->setGeometry(left, top, w, h);
  const int gl = TwipsToPixels(120), t = TwipsToPixels(240);
  // The upper grid gets about three quarters of the height. With h = 374 and t = 16 that is 280 -
  // 24 = 256. The lower grid then starts at 16 + 256 + 8 = 280 and is 374 - 256 - 32 = 86 high,
  // which leaves 8 below it.
  const int gridHeight = std::max(0, h * 3 / 4 - 3 * t / 2);
  Grid->setGeometry(gl, t, std::max(0, w - 2 * gl), gridHeight);
  aGrid->setGeometry(gl, t + gridHeight + t / 2, std::max(0, w - 2 * gl), std::max(0, h - gridHeight - 2 * t));
  grpButtons->setGeometry(left + w + left, top, buttonsWidth, h);
}

void ShowTablePropertiesWindows(const QString& dbFullName, const std::shared_ptr<ado::Connection>& conn,
                                const QStringList& tables) {
  for (const QString& t : tables) {
    if (t.isEmpty()) continue;
    // No parent and no kept pointer: the windows stand on their own, several can be open at once,
    // and each is deleted when it closes.
    auto* report = new frmTableProperties();
    report->Initialize(dbFullName, conn, t);
  }
}

}  // namespace tl
