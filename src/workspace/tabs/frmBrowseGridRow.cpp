/*
 * Shows one row of a table tab's grid as a vertical list and keeps the two grids in step. Init
 * ties the window to a tab, then ShowRow copies headings and values from the tab's grid into the
 * window's own. The buttons and the selected line move the tab grid's current cell, and the main
 * window answers that grid's RowColChanged by calling the tab's BrowseRow(false). Edits travel
 * back through the own grid's model signal into the tab grid's model. The filling_ flag separates
 * the window's own filling from changes made by the person.
 */
#include "workspace/tabs/frmBrowseGridRow.h"

#include <QLocale>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TextChecks.h"
#include "shared/VbFormat.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/frmAuditTrailComment.h"
#include "workspace/tabs/GridOutput.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "shared/PersonText.h"

namespace tl {

namespace {

// One editor for the whole program, created on first use; SetLongValueEditor replaces it and
// ShowValueText calls it.
LongValueEditor& Editor() {
  static LongValueEditor editor;
  return editor;
}

// Runs the comment dialog as the default editor. The result keeps two cases apart: nothing means
// cancelled or read-only, while an empty text means the value was erased.
std::optional<QString> ShowCommentDialog(QWidget* owner, const QString& caption, const QString& text, bool editable) {
  frmAuditTrailComment dialog(owner);
  dialog.setWindowTitle(caption);
  dialog.Frame1->setTitle(caption);
  dialog.txtComment->setPlainText(text);
  dialog.txtComment->setReadOnly(!editable);
  dialog.cmdSave->setVisible(editable);
  dialog.cmdClear->setVisible(editable);
  dialog.cmdShowSpecial->setVisible(!editable);
  // Save and Clear are hidden in this mode, so the two remaining buttons move up or down to their
  // heights.
  if (!editable) {
    dialog.cmdCancel->move(dialog.cmdCancel->x(), dialog.cmdSave->y());
    dialog.cmdCancel->setText(QStringLiteral("&Close"));
    dialog.cmdShowSpecial->move(dialog.cmdShowSpecial->x(), dialog.cmdClear->y());
  }
  PositionForm(&dialog, 0, nullptr);
  dialog.exec();
  if (!editable || CommentDialogResult.isEmpty()) return std::nullopt;
  // The dialog's marker for a cleared text is turned into an empty text here, because an empty
  // CommentDialogResult already means cancelled.
  return CommentDialogResult == QLatin1String("@erasecomment") ? QString() : CommentDialogResult;
}

QString RowText(int r) { return FormatLocal(Variant(static_cast<double>(r)), QStringLiteral("#,###")); }

QPushButton* Button(QWidget* parent, const char* caption, const char* tip) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  if (tip) b->setToolTip(QString::fromUtf8(tip));
  b->setFixedSize(TwipsToPixels(1515), TwipsToPixels(435));
  return b;
}

}  // namespace

// Hands back the editor that was installed before, so the caller can put it back afterwards.
LongValueEditor SetLongValueEditor(LongValueEditor editor) { return std::exchange(Editor(), std::move(editor)); }

frmBrowseGridRow::frmBrowseGridRow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmBrowseGridRow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Show Row"));
  setModal(false);
  resize(TwipsToPixels(10905), TwipsToPixels(6405));
  frameBrowser = new QGroupBox(this);
  frameButtons = new QGroupBox(this);
  Grid = new FlexGrid(frameBrowser);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->SetCols(3);
  Grid->SetRows(1);
  Grid->setAlternatingRowColors(true);
  QPalette shaded = Grid->palette();
  shaded.setColor(QPalette::AlternateBase, QColor(243, 243, 243));
  Grid->setPalette(shaded);
  Grid->verticalHeader()->hide();
  Grid->setWordWrap(false);
  cmdNextRow = Button(frameButtons, "&Next Row", "Show next row");
  cmdPreviousRow = Button(frameButtons, "P&revious Row", "Show previous row");
  cmdTopRow = Button(frameButtons, "&Top Row", "Show top row");
  cmdBottomRow = Button(frameButtons, "&Bottom Row", "Show bottom row");
  cmdPrint = Button(frameButtons, "&Print...", "Print this grid");
  cmdCopy = Button(frameButtons, "&Copy", "Copy this grid to the clipboard");
  cmdToExcel = Button(frameButtons, "To &Excel", "Copy this grid to a new sheet in Excel");
  cmdClose = Button(frameButtons, "C&lose", nullptr);
  // Each step of 540 twips holds a button of 435 and a gap of 105; the eighth button starts at
  // 4020.
  int top = 240;
  for (QPushButton* b : {cmdNextRow, cmdPreviousRow, cmdTopRow, cmdBottomRow, cmdPrint, cmdCopy, cmdToExcel, cmdClose}) {
    b->move(TwipsToPixels(180), TwipsToPixels(top));
    top += 540;
  }
  connect(cmdNextRow, &QPushButton::clicked, this, &frmBrowseGridRow::cmdNextRow_Click);
  connect(cmdPreviousRow, &QPushButton::clicked, this, &frmBrowseGridRow::cmdPreviousRow_Click);
  connect(cmdTopRow, &QPushButton::clicked, this, &frmBrowseGridRow::cmdTopRow_Click);
  connect(cmdBottomRow, &QPushButton::clicked, this, &frmBrowseGridRow::cmdBottomRow_Click);
  connect(cmdPrint, &QPushButton::clicked, this, &frmBrowseGridRow::cmdPrint_Click);
  connect(cmdCopy, &QPushButton::clicked, this, &frmBrowseGridRow::cmdCopy_Click);
  connect(cmdToExcel, &QPushButton::clicked, this, &frmBrowseGridRow::cmdToExcel_Click);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
  connect(Grid, &FlexGrid::RowColChanged, this, [this] { FollowLine(); });
  connect(Grid, &FlexGrid::CellDoubleClicked, this, [this](int, int) { ShowValueText(); });
  connect(Grid->model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex&) {
    // An edit of a value (column 2) goes to the tab grid; the view's own fill does not.
    if (filling_ || from.column() != 2) return;
    WriteBack(from.row() + 1, Grid->TextMatrix(from.row() + 1, 2));
  });
  RestoreFormPosition(this);
  RestoreFormSize(this);
  // A hidden widget gets its resize event only when it is shown, so the first layout is done here,
  // after the saved size is restored.
  LayOut();
}

frmBrowseGridRow::~frmBrowseGridRow() {
  // Clears the tab's link only if it still points here, so a newer view of the same tab keeps its
  // own. After a close, tab_ is already null and nothing happens.
  if (tab_ && tab_->frmRowBrowser == this) tab_->frmRowBrowser = nullptr;
}

FlexGrid* frmBrowseGridRow::TabGrid() const { return tabGrid_.data(); }

// Must run before ShowRow. Table name and editability are read once here; a later change of either
// needs another Init. The tab's grid is held by a QPointer, so the other methods find null once it
// is destroyed.
void frmBrowseGridRow::Init(clsBrowseTable* tab) {
  tab_ = tab;
  tabGrid_ = tab ? tab->Grid.data() : nullptr;
  tableName_ = tab && tab->Table1 ? tab->Table1->TableName : QString();
  Grid->SetEditable(tabGrid_ && tabGrid_->Editable());
}

// Row 0 is the heading, so a grid of 11 rows gives 10, and 0 means there is no data row to go to.
int frmBrowseGridRow::LastRow() const {
  FlexGrid* g = TabGrid();
  return g ? g->Rows() - 1 : 0;
}

void frmBrowseGridRow::ShowRow() {
  FlexGrid* g = TabGrid();
  if (!g) return;
  const int r = g->Row();
  if (r < 1) return;
  // Scrolls the tab grid only when the row lies outside the visible part. With top row 1 and a
  // height of 15 rows, rows 1 to 16 stay put and row 17 scrolls. The max keeps a row height of 0
  // from dividing by zero.
  if (g->TopRow() > r || r >= g->TopRow() + 1 + g->viewport()->height() / std::max(1, g->rowHeight(0))) g->SetTopRow(r);
  const QString from = QStringLiteral(" ") + GetMessageText(-1, QStringLiteral("From")) + QStringLiteral(" ") + tableName_;
  setWindowTitle(GetMessageText(-1, QStringLiteral("Showing Row # ")) + RowText(r) + from);
  const int n = g->Cols();
  // From here to the reset below, cell changes are not written back to the tab grid and line
  // changes do not move its column.
  filling_ = true;
  Grid->SetRedraw(0);
  Grid->SetRows(n + 1);
  Grid->SetTextMatrix(0, 0, QStringLiteral("#"));
  Grid->SetTextMatrix(0, 1, GetMessageText(-1, QStringLiteral("Field Name")));
  Grid->SetTextMatrix(0, 2, GetMessageText(-1, QStringLiteral("Values For Row # ")) + RowText(r) + from);
  for (int c = 0; c < 3; ++c) Grid->SetColAlignment(c, FlexGrid::flexAlignLeftTop);
  for (int i = 1; i <= n; ++i) {
    Grid->SetTextMatrix(i, 0, RowText(i));
    Grid->SetTextMatrix(i, 1, g->TextMatrix(0, i - 1));
    Grid->SetTextMatrix(i, 2, g->TextMatrix(r, i - 1));
  }
  Grid->resizeColumnsToContents();
  if (n > 0) {
    Grid->SetRow(std::clamp(g->Col() + 1, 1, n));
    Grid->SetCol(2);
  }
  Grid->SetRedraw(2);
  // Reset only after redrawing is on again, so signals raised by that step still count as filling.
  filling_ = false;
  show();
}

// Scrolls the tab grid to its current cell, then returns the focus to this window's grid so the
// keyboard stays here.
void frmBrowseGridRow::RevealTabCell() {
  FlexGrid* g = TabGrid();
  if (!g) return;
  const QModelIndex cell = g->currentIndex();
  if (cell.isValid()) g->scrollTo(cell);
  Grid->setFocus();
}

void frmBrowseGridRow::cmdNextRow_Click() {
  FlexGrid* g = TabGrid();
  // The last row is asked for at each click, so rows that have been added to the grid meanwhile
  // can be reached.
  if (!g || g->Row() >= LastRow()) return;
  g->SetRow(g->Row() + 1);
  RevealTabCell();
}

void frmBrowseGridRow::cmdPreviousRow_Click() {
  FlexGrid* g = TabGrid();
  // Row 1 is the first data row; stopping there keeps the heading row from becoming current.
  if (!g || g->Row() < 2) return;
  g->SetRow(g->Row() - 1);
  RevealTabCell();
}

void frmBrowseGridRow::cmdTopRow_Click() {
  FlexGrid* g = TabGrid();
  if (!g || LastRow() < 1) return;
  g->SetRow(1);
  RevealTabCell();
}

void frmBrowseGridRow::cmdBottomRow_Click() {
  FlexGrid* g = TabGrid();
  // With no data rows the last row is 0, the heading, so nothing moves.
  if (!g || LastRow() < 1) return;
  g->SetRow(LastRow());
  RevealTabCell();
}

void frmBrowseGridRow::FollowLine() {
  FlexGrid* g = TabGrid();
  if (filling_ || !g || Grid->Redraw() == 0) return;
  const int line = Grid->Row();
  if (line < 1 || line - 1 >= g->Cols() || g->Col() == line - 1) return;
  g->SetCol(line - 1);
  RevealTabCell();
}

void frmBrowseGridRow::WriteBack(int line, const QString& text) {
  FlexGrid* g = TabGrid();
  if (!g || !g->Editable() || line < 1 || g->Row() < 1) return;
  QAbstractItemModel* m = g->model();
  // The line gives the column's place on screen, while the model counts columns in their own
  // order; after a column has been moved the two differ. The row needs only the heading taken off.
  const int logical = g->LogicalColumn(line - 1);
  if (!m || logical < 0) return;
  m->setData(m->index(g->Row() - 1, logical), text, Qt::EditRole);
}

void frmBrowseGridRow::ShowValueText() {
  const int line = Grid->Row();
  if (line < 1 || Grid->Col() != 2) return;
  QString value = Grid->TextMatrix(line, 2);
  // A number opens no editor, whether its text is the machine form or the session's (the grid shows
  // "1.234,50" in a German session).
  bool sessionNumber = false;
  QLocale().toDouble(value, &sessionNumber);
  if (IsNumericText(value) || sessionNumber) return;
  const QString field = Grid->TextMatrix(line, 1);
  // Every line break shows as one in the dialog: lone line feeds become CR LF pairs.
  value.replace(QLatin1String("\r\n"), QLatin1String("<vbcrlf>"));
  value.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  value.replace(QLatin1String("<vbcrlf>"), QLatin1String("\r\n"));
  const bool editable = Grid->Editable();
  const std::optional<QString> result =
      Editor() ? Editor()(this, field, value, editable) : ShowCommentDialog(this, field, value, editable);
  // Tests whether there is a result, not whether it is empty: a saved empty text must still clear
  // the cell.
  if (!editable || !result) return;
  Grid->SetTextMatrix(line, 2, *result);  // the model's change writes it back
}

// The heading of the value column, which ShowRow fills with row number and table name, serves as
// the title.
void frmBrowseGridRow::cmdPrint_Click() { PrintGrids(this, {{Grid, Grid->TextMatrix(0, 2)}}); }

void frmBrowseGridRow::cmdCopy_Click() {
  QApplication::clipboard()->setText(GridText(Grid));
  Grid->selectAll();
  ShowMessage(GetMessageText(475, QStringLiteral("Contents of grid copied to clipboard.")), vbInformation);
}

void frmBrowseGridRow::cmdToExcel_Click() {
  // Qt stacks override cursors, so this needs its matching restore below; while one is set, the
  // main window ignores double-clicks on table grids.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString title = Grid->TextMatrix(0, 2);
  CopyGridToWorkbook(Grid, title, GetMessageText(-1, QStringLiteral("Row Values")), title, true);
  QApplication::restoreOverrideCursor();
}

void frmBrowseGridRow::closeEvent(QCloseEvent* event) {
  // The link is dropped at once because the window itself is deleted later; clearing tab_ as well
  // keeps the destructor from touching a tab that may be gone by then.
  if (tab_ && tab_->frmRowBrowser == this) tab_->frmRowBrowser = nullptr;
  tab_ = nullptr;
  SaveFormPosition(this);
  SaveFormSize(this);
  QDialog::closeEvent(event);
}

void frmBrowseGridRow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

void frmBrowseGridRow::LayOut() {
  const int left = TwipsToPixels(120), top = TwipsToPixels(120);
  const int buttonsWidth = TwipsToPixels(1875);
  // The three margins are left, between the frames, and right. At the initial width of 10905 twips
  // the grid's frame gets 8670; in a very small window the max keeps it from going negative.
  const int w = std::max(0, width() - buttonsWidth - 3 * left);
  const int h = std::max(0, height() - 2 * top);
  frameBrowser->setGeometry(left, top, w, h);
  const int gl = TwipsToPixels(180), gt = TwipsToPixels(240);
  Grid->setGeometry(gl, gt, std::max(0, w - 2 * gl), std::max(0, h - gt * 3 / 2));
  frameButtons->setGeometry(left + w + left, top, buttonsWidth, h);
}

}  // namespace tl
