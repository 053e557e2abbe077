#pragma once
// The band grid of the Stratified Analysis dialog: band limits while the user enters them, the
// report after a run. Row 0 is an ordinary row holding the headings (a grouped report writes its
// group rows the same way), column 0 the band numbers; cells hold text.
//
// It is the engine's result grid (StrataGrid): a report appends rows one at a time until the
// grid holds MaxRows rows, after which AddItem refuses and the engine stops the run.
//
// Widths are in twips (15 per pixel), as the dialog's layout states them.

#include "analysis/stratify/StrataGrid.h"

#include <QStyledItemDelegate>
#include <QTableWidget>

#include <functional>

namespace tl {

class BandGrid : public QTableWidget, public StrataGrid {
  Q_OBJECT

 public:
  static constexpr int kColumns = 15;
  // Enough for a grouped report of over a thousand groups of ten bands, few enough that the
  // widget stays quick.
  static constexpr int kDefaultMaxRows = 20000;

  explicit BandGrid(QWidget* parent = nullptr);

  // StrataGrid
  int Rows() const override { return rowCount(); }
  bool AddItem(const QString& text) override;
  void SetTextMatrix(int row, int col, const QString& text) override;
  void SetCellFontBold(int row, int col, bool bold) override;
  void SetCellBackColor(int row, int col, uint32_t rgb) override;

  QString TextMatrix(int row, int col) const;
  uint32_t CellBackColor(int row, int col) const;
  bool CellFontBold(int row, int col) const;
  // Inserts an empty row at row (0 .. Rows()).
  void InsertRow(int row);

  // The current cell (-1 without one) and the far corner of the selection around it.
  int Row() const { return currentRow(); }
  int Col() const { return currentColumn(); }
  int RowSel() const;
  int ColSel() const;
  void SetCurrentCell(int row, int col);
  // Selects rows r1 to r2 across all columns, as a click on the band numbers does.
  void SelectRows(int r1, int r2);

  int ColWidth(int col) const;
  void SetColWidth(int col, int twips);
  // Cell rectangle in the grid's viewport (pixels).
  QRect CellRect(int row, int col) const;

  int MaxRows = kDefaultMaxRows;
  // The keys the dialog takes first: answers true when it dealt with the key.
  std::function<bool(QKeyEvent*)> keyHook;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QTableWidgetItem* Item(int row, int col);
  int anchorRow_ = -1;  // a press on the band numbers selects rows from here
  bool draggingRows_ = false;
};

// The in-cell editor of the band grid: a line edit for numbers, texts and sample sizes, a date
// edit with a calendar popup for date limits. The dialog says what to open (Prepare) and then
// asks the grid to edit the cell; the editor starts with that text and caret.
class BandCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit BandCellDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // The next editor: a date edit on date (an OLE date) when asDate, else a line edit with text
  // and the caret at caret characters from the start (clamped to the text).
  void PrepareText(const QString& text, int caret);
  void PrepareDate(double date);

  // The keys the editor hands to the dialog after it has committed (Enter, Tab, Up, Down) or
  // dropped (Escape) its value: Qt key codes.
  std::function<void(int key)> afterKey;
  // The text a date shows in a cell.
  std::function<QString(double)> dateText;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

  // The editor open now, or null.
  QWidget* OpenEditor() const { return open_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  bool asDate_ = false;
  QString text_;
  int caret_ = 0;
  double date_ = 0;
  mutable QWidget* open_ = nullptr;
};

}  // namespace tl
