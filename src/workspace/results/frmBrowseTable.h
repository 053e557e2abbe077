#pragma once
// The stand-alone table and query window: one recordset in a grid, apart from the main window's
// tabs. Three faces: a whole table (OpenTable), a query result (OpenTableEX with a statement) and
// a file preview (OpenTableEX with a preview file). A query result can be saved as a new table
// (SQLResults, SQLResults(1) ...) or as a worksheet; a whole table can be sorted by a double-click
// on a heading (ascending first, then alternating per column), re-reading it in that order.
//
// Callers: create, Initialize, OpenTable or OpenTableEX, then show when both answered true. The
// main window finds these windows by the form name "frmBrowseTable" and reads the properties
// TableName and parentForm.
//
// The grid's headings show the field's type, size and display format as a tooltip. A whole-table
// window offers the table commands of its owner main window in a popup menu (Merge, Compare,
// Query, Sort, Split, Summarize); a chosen command brings the table up in the owner's tab strip
// and runs there, so that it works on this window's table. Tab in the grid moves the focus to the
// owner's table list, unless a modal window keeps the owner from taking it (the grid then moves
// on as usual).
//
// A recordset that cannot be opened is reported and the open answers false; a failed save is
// always reported. User-interface thread only.

#include "data/ado/AdoFwd.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tl {

class AdoDataControl;
class FlexGrid;
class clsADOTable;
class frmMain;

inline constexpr char kFormBrowseTable[] = "frmBrowseTable";

class frmBrowseTable : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString TableName MEMBER TableName)
  Q_PROPERTY(QObject* parentForm READ ParentFormObject)

 public:
  explicit frmBrowseTable(QWidget* parent = nullptr);
  ~frmBrowseTable() override;

  QPointer<frmMain> parentForm;
  QString TableName;
  std::shared_ptr<ado::Connection> oConn;
  std::shared_ptr<clsADOTable> Table1;
  // 0 the program's ordinary use; any other value: no Save As Table.
  int ConnectionType = 0;

  // False when table is not empty and cannot be bound.
  bool Initialize(const std::shared_ptr<ado::Connection>& svConn, frmMain* pForm, const QString& table, int cType);
  // The whole table; false (reported) when it cannot be read.
  bool OpenTable();
  // The result of sql ("Select * from [tbl]" when empty); previewFile makes it a file preview.
  // delimiter and bHeader were applied by the caller's connection already.
  bool OpenTableEX(const QString& tbl, const QString& sql, const QString& previewFile, const QString& delimiter,
                   bool bHeader);
  // Re-reads a whole table ordered by colName; ascending the first time, then alternating.
  // Nothing for query results and previews.
  void SortByColumn(const QString& colName);
  // The rows shown into a new table; its name, or "" after a failure (always reported).
  QString cmdSaveTable_Click();
  // The rows shown into a new worksheet; false after a failure.
  bool cmdSaveSheet_Click();
  void cmdCancel_Click();

  // The tooltip of the heading of grid column col (on screen): the field's type name, its
  // precision and scale or its size, and the column's display format; "" when no field has that
  // heading.
  QString HeadingToolTip(int col) const;
  // Runs popup item Index: its tag goes to the owner's ProcessChildMenuClick once the owner shows
  // this window's table in its current tab.
  void mnuPopup_Click(int Index);
  // Whether the popup menu is offered: a whole table, an owner that can take commands now.
  bool PopupOffered() const;

  int RowCount() const { return rowCount_; }
  // The text of status-bar panel 1.
  QString StatusText() const;

  FlexGrid* Grid = nullptr;
  AdoDataControl* Adodc = nullptr;
  QGroupBox* frameGrid = nullptr;
  QGroupBox* frameSQL = nullptr;
  QPlainTextEdit* txtSQL = nullptr;
  QPushButton* cmdSaveSheet = nullptr;
  QPushButton* cmdSaveTable = nullptr;
  QPushButton* cmdCancel = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QMenu* mnuContext = nullptr;        // the popup menu, "Popup"
  std::vector<QAction*> mnuPopup;     // its items, by index; separators included

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QObject* ParentFormObject() const;
  bool Bind(const QString& sql, bool readOnly);
  void ApplyDefaultFormats();
  void UpdateRowCount();
  void UpdateSelectionStatus();
  void ReleaseRecordset();
  void PreparePopupMenu();
  // The owner main window, when no modal window keeps it from taking the focus and commands.
  frmMain* AvailableOwner() const;

  std::shared_ptr<ado::Recordset> oRs;
  int rowCount_ = -1;
  bool bPreview = false;
  long long rowLimit_ = 0;  // rows shown at most (0: all); a sort keeps it
  std::vector<int> ColumnSortOrders;
};

// Shows table of window's database in a stand-alone window: an open window of that table is
// brought forward, else a new one is opened. False when the table cannot be shown.
bool OpenTableInNewWindow(frmMain& window, const QString& table);

}  // namespace tl
