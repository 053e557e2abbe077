#pragma once
// What the small grid windows (the archive listing, quick statistics) share: a grid in a frame,
// buttons stacked on the right, the whole grid copied to the clipboard with a confirmation, and
// in the grid Ctrl+A selecting everything and Ctrl+C copying the selection without one.
// Subclasses add their buttons and fill the grid.

#include <QDialog>
#include <QString>

#include <initializer_list>

class QEvent;
class QGroupBox;
class QPushButton;
class QTableWidget;

namespace tl {

class GridWindow : public QDialog {
  Q_OBJECT

 public:
  // A modeless window that deletes itself on close, named objectName.
  GridWindow(QWidget* owner, const QString& objectName);

  // The cells from (row1, col1) to (row2, col2): tabs between cells, line feeds between rows;
  // with withHeadings the column headings come first as a row of their own.
  QString GridText(int row1, int col1, int row2, int col2, bool withHeadings) const;

  QGroupBox* framGrid = nullptr;
  QTableWidget* Grid = nullptr;

 protected:
  // A button named name, not a default button.
  QPushButton* MakeButton(const char* name, const QString& caption, const QString& tip);
  // Lays out the frame on the left and the buttons top down on the right; the buttons after the
  // stretch sit at the bottom.
  void LayOut(std::initializer_list<QPushButton*> top, std::initializer_list<QPushButton*> bottom = {});
  // Copies the whole grid (headings along when withHeadings) and confirms with message 475.
  void CopyAll(bool withHeadings);

  bool eventFilter(QObject* watched, QEvent* event) override;
  // Whether a copy of the whole grid by the keys takes the headings along.
  bool copyHeadings_ = false;

  void SelectAllCells();
  void CopySelection();
};

}  // namespace tl
