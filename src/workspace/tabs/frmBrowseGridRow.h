#pragma once
// The one-record view ("Show Row"): the current row of a table tab turned on its side, one line
// per column of the tab's grid (hidden ones too) with the column's heading and the row's value.
// Its buttons move the tab grid's current row, selecting a line moves the tab grid's current
// column, and an edited value goes into the tab grid's current cell (when the tab is editable).
// It reads the tab's grid only, never the database; the last row it can reach is taken from the
// grid's model each time, so rows the tab reads later are reachable too.
//
// A table tab owns at most one view (clsBrowseTable::frmRowBrowser). User-interface thread only.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QGroupBox;
class QPushButton;

namespace tl {

class clsBrowseTable;
class FlexGrid;

class frmBrowseGridRow : public QDialog {
  Q_OBJECT

 public:
  explicit frmBrowseGridRow(QWidget* owner = nullptr);
  ~frmBrowseGridRow() override;

  // Binds the view to its table tab.
  void Init(clsBrowseTable* tab);
  // Shows the tab grid's current row and the window (nothing for the heading row or no row).
  void ShowRow();

  // The last row the buttons reach: the tab grid's last data row, read now.
  int LastRow() const;

  void cmdNextRow_Click();
  void cmdPreviousRow_Click();
  void cmdTopRow_Click();
  void cmdBottomRow_Click();
  void cmdPrint_Click();
  void cmdCopy_Click();
  void cmdToExcel_Click();
  // The double-click on a value: a value that is not a number opens in the long-value dialog,
  // editable when the tab is; a saved text goes into the line and the tab grid's cell.
  void ShowValueText();

  FlexGrid* Grid = nullptr;
  QGroupBox* frameBrowser = nullptr;
  QGroupBox* frameButtons = nullptr;
  QPushButton* cmdNextRow = nullptr;
  QPushButton* cmdPreviousRow = nullptr;
  QPushButton* cmdTopRow = nullptr;
  QPushButton* cmdBottomRow = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdToExcel = nullptr;
  QPushButton* cmdClose = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  FlexGrid* TabGrid() const;
  void RevealTabCell();
  void FollowLine();
  void WriteBack(int line, const QString& text);
  void LayOut();

  clsBrowseTable* tab_ = nullptr;
  QPointer<FlexGrid> tabGrid_;
  QString tableName_;
  bool filling_ = false;
};

// The editor of a long value: caption, text and whether it may be changed in; the saved text
// (empty for a saved empty text), or nothing when cancelled. Without one the comment dialog is
// shown. Tests install their own.
using LongValueEditor = std::function<std::optional<QString>(QWidget* owner, const QString& caption, const QString& text,
                                                             bool editable)>;
LongValueEditor SetLongValueEditor(LongValueEditor editor);

}  // namespace tl
