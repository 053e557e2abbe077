#pragma once
// The program's grid: a QTableView with the members the table tabs, saved layouts and dialogs
// read and write, in the grid's own vocabulary.
//
// Indexes: row 0 is the heading row (the model's horizontal header), data rows start at 1 (model
// row r - 1). Columns are counted by their place on screen, from 0: after a column was moved,
// TextMatrix(0, i) is the heading now shown at place i. Per-column settings (width, alignment,
// display format, hidden) travel with the column when it moves.
//
// Units: widths in twips (15 per pixel), as saved layouts keep them.
//
// Content: bound to a model handed in with SetDataSource (a table model that pages its rows),
// or, unbound, an own list model whose size Rows/Cols set and whose cells SetTextMatrix fills.
// Rebinding resets the columns: order, widths, alignments, formats and hidden flags start anew.
//
// A setter given a column or row out of range does nothing and answers false, so callers that
// ignore a failure of the grid simply carry on.
//
// A hidden column keeps its width: ColWidth reports it and SetColWidth changes it, and showing
// the column again brings it back (saved layouts store hidden columns with their widths).
//
// Frozen column and row counts are kept and reported (saved layouts round-trip them); the view
// does not pin those columns while scrolling.

#include <QString>
#include <QTableView>
#include <QVector>

#include <optional>

#include "shared/Variant.h"

class QStandardItemModel;

namespace tl {

// Roles a bound model answers besides the display text: the cell's value as a tl::Variant, so
// display formats apply to numbers and dates rather than to their texts.
constexpr int kGridValueRole = Qt::UserRole + 41;

class FlexGrid : public QTableView {
  Q_OBJECT

 public:
  // Alignment codes as saved layouts store them.
  enum Alignment {
    flexAlignLeftTop = 0,
    flexAlignLeftCenter = 1,
    flexAlignLeftBottom = 2,
    flexAlignCenterTop = 3,
    flexAlignCenterCenter = 4,
    flexAlignCenterBottom = 5,
    flexAlignRightTop = 6,
    flexAlignRightCenter = 7,
    flexAlignRightBottom = 8,
    flexAlignGeneral = 9,  // numbers right, everything else left
  };

  explicit FlexGrid(QWidget* parent = nullptr);
  ~FlexGrid() override;

  // Free text the owner keeps with the grid (a table tab: its table name).
  QString Tag;

  // ---- Content ----
  // Binds the grid to model (not owned; it must outlive the binding); null unbinds to an empty
  // unbound grid.
  void SetDataSource(QAbstractItemModel* model);
  bool IsBound() const { return bound_; }
  int Cols() const;
  bool SetCols(int n);  // unbound grids only
  // Rows including the heading row.
  int Rows() const;
  bool SetRows(int n);  // unbound grids only
  // The text shown in a cell (display format applied); row 0 the heading.
  QString TextMatrix(int row, int col) const;
  bool SetTextMatrix(int row, int col, const QString& text);  // unbound grids only
  // A text a script writes into a number cell of the column at place col, read as one number, so
  // that a cell's TextMatrix written back into a cell gives its number in every session. Where one
  // of the session's form and the machine form reads it, that one; where both read it to
  // different numbers (German "1.465"), the session's when the text is exactly how the column
  // shows that number (a cell's text: "1.465" under "#,##0"), else the machine form's (a recorded
  // line, a script's own text: "1.465" under "#,##0.00" is 1.465). Nothing when neither reads it.
  std::optional<double> ReadCellNumber(int col, const QString& text) const;

  // ---- Columns ----
  int ColWidth(int col) const;  // twips; -1 out of range
  bool SetColWidth(int col, int twips);
  // Sizes every shown column to the wider of its heading and the texts, as shown, of the rows on
  // the page in view (at least kFitRows rows from the top row). A number or date always shows
  // whole; only a text wider than maxTextPixels is cut, at that width.
  static constexpr int kFitRows = 50;
  void FitColumns(int maxTextPixels = 360);
  int ColAlignment(int col) const;  // -1 out of range
  bool SetColAlignment(int col, int code);
  QString ColFormat(int col) const;
  bool SetColFormat(int col, const QString& format);
  // Moves the column at place col to place position (both on screen, from 0).
  bool SetColPosition(int col, int position);
  bool ColHidden(int col) const;
  bool SetColHidden(int col, bool hidden);
  // Marks the heading of the column at place col as the one the rows are sorted on (descending
  // or ascending); -1 takes the mark away. A rebinding takes it away too.
  void SetSortIndicator(int col, bool descending);
  // The place of the marked column; -1 without one.
  int SortIndicatorColumn() const;
  bool SortIndicatorDescending() const;

  int FrozenCols() const { return frozenCols_; }
  bool SetFrozenCols(int n);
  int FrozenRows() const { return frozenRows_; }
  bool SetFrozenRows(int n);

  // ---- Drawing ----
  // 0 suspends drawing (the program is filling the grid); 1 and 2 (buffered) resume it.
  int Redraw() const { return redraw_; }
  void SetRedraw(int value);

  // ---- Cursor and selection (grid rows: 1 is the first data row; 0 without a current cell) ----
  int Row() const;
  int Col() const;
  // The far corner of the selection: the row and column opposite the current cell.
  int RowSel() const;
  int ColSel() const;
  bool SetRow(int row);
  bool SetCol(int col);
  // Selects the block between the current cell and (rowSel, colSel).
  bool SetSelection(int row, int col, int rowSel, int colSel);
  int TopRow() const;

  // ---- Clipboard form of the selection ----
  // The text of the selected block as shown: cells separated by tabs, rows by line feeds, no
  // heading row and nothing after the last row.
  QString Clip() const;
  // Writes text into the grid from the selected block's top left cell on: tabs separate columns,
  // line ends (LF or CR LF) rows; cells past the grid's last row or column are dropped, and one
  // line end at the very end adds no row. A bound grid writes through its model (which may refuse
  // a cell); an unbound one into its own cells. The number of cells written.
  int SetClip(const QString& text);
  bool SetTopRow(int row);

  // Whether the user may edit cells (keyboard and mouse).
  bool Editable() const { return editable_; }
  void SetEditable(bool editable);

  // Whether x (pixels in the heading row) lies on the edge between two headings, where a press
  // starts resizing a column.
  bool IsResizeEdgeAt(int x) const;

  // The place on screen of a model column and back; -1 out of range.
  int VisualColumn(int logical) const;
  int LogicalColumn(int visual) const;

 signals:
  // A double-click on a heading cell, with its text (not one on the edge between two headings,
  // which fits the column to its contents).
  void HeaderDoubleClicked(const QString& heading);
  // A double-click on a data cell (grid row from 1, place on screen).
  void CellDoubleClicked(int row, int col);
  // The current cell or the selection changed.
  void RowColChanged();
  // The user pressed the mouse on the edge between two headings (a column resize begins), and
  // released it again (the resize ends).
  void UserResizeStarting();
  void UserResizeEnded();

 private:
  struct ColumnSettings {
    int alignment = flexAlignGeneral;
    QString format;
    int hiddenWidth = -1;  // pixels; the width a hidden column keeps (the view reports 0)
  };
  friend class FlexGridDelegate;

  bool eventFilter(QObject* watched, QEvent* event) override;
  ColumnSettings* Settings(int col);
  const ColumnSettings* Settings(int col) const;
  QString CellText(const QModelIndex& index) const;
  void ResetColumns();

  QStandardItemModel* own_ = nullptr;  // the unbound content
  bool bound_ = false;
  QVector<ColumnSettings> columns_;    // by model column
  int frozenCols_ = 0;
  int frozenRows_ = 0;
  int redraw_ = 1;
  bool editable_ = false;
  bool resizing_ = false;  // a press on a heading edge has not been released yet
};

// The display text of a value under a display format. Without a format a number is in the
// session's form with every digit (LocalText) and a date in the user's short date form with its
// time where it has one (PersonDateText); other values are their own text.
QString FormatGridValue(const Variant& value, const QString& format);

}  // namespace tl

Q_DECLARE_METATYPE(tl::Variant)
