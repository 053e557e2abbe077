#pragma once
// The audit-trail window: the lineage of one table as an open outline (the table, the tables it
// was made from, theirs, ...) with each table's date, comments and description, where the user
// edits comments and descriptions through the comment dialog and copies the whole grid.
//
// Modeless, at most one per table (ShowAuditTrailWindow brings an open one to the front). The grid
// is filled once; later changes elsewhere show in a window opened afterwards.
//
// User-interface thread only.

#include <QString>
#include <QWidget>

#include <memory>

class QMenu;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

namespace audit {

class LineageGrid;

class frmAuditTrail : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString TableName READ TableName)

 public:
  explicit frmAuditTrail(QWidget* owner = nullptr);
  ~frmAuditTrail() override;

  // Binds the window to table of conn; false when the table cannot be opened. Restores the
  // window's place and size.
  bool Initialize(const std::shared_ptr<ado::Connection>& conn, QWidget* parentForm, const QString& table);
  // The caption and the lineage, every node open. True when done.
  bool OpenTable();
  QString TableName() const;

  // The double-click on the current cell: a comment or description value opens the comment
  // dialog, and its answer goes into the cell and the audit trail.
  void Grid_DblClick();
  // Copy To Clipboard: the whole grid, heading row included.
  void mnuGridPopupCopy_Click();

  LineageGrid* Grid = nullptr;
  QMenu* mnuGridPopup = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<ado::Connection> oConn_;
  std::shared_ptr<clsADOTable> Table1;
  QWidget* parentForm_ = nullptr;
};

// Show In New Window: the open window of table is shown and focused; otherwise a new one is made
// (owned by owner), filled and shown. The window, or null when the table cannot be opened.
frmAuditTrail* ShowAuditTrailWindow(const std::shared_ptr<ado::Connection>& conn, QWidget* owner, const QString& table);

}  // namespace audit
}  // namespace tl
