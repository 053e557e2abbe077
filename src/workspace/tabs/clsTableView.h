#pragma once
// Saved grid layouts: which columns of a table's grid are hidden, their widths (twips),
// alignments, display formats and order, and the frozen column and row counts, kept per table in
// the system table TallomirViews of the user's database so a table opens again as it was left.
//
// Callers make one instance per use: Init(connection), set Grid, then LoadView / SaveView /
// Remove. Init creates TallomirViews when a writable database lacks it; on a read-only
// connection the layouts that are there are read, and saving and removing do nothing.
//
// Rows of a layout of n columns: one per grid column (svPosition 0..n-1, in screen order), then
// "_tlFrozenCols" and "_tlFrozenRows" (svWidth holds the count). Headings are matched exactly,
// letter case included; a saved column that no longer exists is passed over. The svAlign of
// "_tlFrozenCols" is 1 in a layout whose formats are as the person left them; layouts saved before
// hold 0 and may carry "#,##0.00", the two-decimal default a Double column had then (FormatsAsLeft).
//
// Texts are written as SQL literals with apostrophes doubled, so table names, headings and
// formats holding "'" are stored and found like any other. SaveView replaces a layout in one
// transaction: when any of its statements fails (a server refusing a heading over 64 or a format
// over 32 characters) the layout saved before stays whole.
//
// User-interface thread only.

#include <QPointer>
#include <QString>

#include <memory>

#include "data/ado/Ado.h"
#include "shared/ui/FlexGrid.h"

namespace tl {

class clsTableView {
 public:
  clsTableView() = default;
  clsTableView(const clsTableView&) = delete;
  clsTableView& operator=(const clsTableView&) = delete;

  // The grid to save from or apply to; set after Init.
  QPointer<FlexGrid> Grid;

  // Keeps the connection and, on a writable one, creates TallomirViews when missing; a failure is
  // shown as the last error text and number (critical icon).
  void Init(const std::shared_ptr<ado::Connection>& svConn);
  // Forgets the layout of Table, or with Column only that column's row.
  void Remove(const QString& Table, const QString& Column = QString());
  // Moves the saved layout of OldName to NewName (a table that got a new name), in one statement;
  // false when it could not be moved (the layout then stays under the old name).
  bool RenameTable(const QString& OldName, const QString& NewName);
  // Applies the saved layout of Table to Grid; true when rows were found and applied.
  bool LoadView(const QString& Table);
  // After LoadView: the layout's formats are the ones the person left (a layout saved by today's
  // grid), not an older default to be renewed.
  bool FormatsAsLeft() const { return formatsAsLeft_; }
  // Replaces the saved layout of Table by the layout of Grid, all or nothing.
  void SaveView(const QString& Table);

  static const QString& TableName();

 private:
  int FindGridColumn(const QString& name) const;

  std::shared_ptr<ado::Connection> conn_;
  bool writable_ = false;  // the connection may be written
  bool exists_ = false;    // TallomirViews is there
  bool formatsAsLeft_ = false;
};

// The text as an SQL literal body: apostrophes doubled.
QString SqlText(const QString& text);
// "[name]" with any "]" in the name doubled.
QString BracketName(const QString& name);

}  // namespace tl
