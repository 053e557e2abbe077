#pragma once
// One open tab of a main window. A table tab shows a table or view of the window's database in a
// grid bound to a recordset (through the tab's data control, which pages the rows: a table of any
// size opens at once, and at most the browse row limit of rows is shown), with the data control's
// caption bar under it and, while the audit trail is on, a splitter bar and the lineage grid. A
// document tab shows a help page, a web page or a local page in the tab's web view (wBrowser); a
// folder tab ("exp": a folder path, or "My Computer" for the whole file system) lists its folder
// in the tab's folder view (fView). Other documents (workbooks, word-processor files, pictures)
// get no tab: the window hands them to the desktop's own application.
//
// The tab's controls are elements of the main window's control arrays (TabControls.h), loaded
// by the tab collection (clsBrowseTables) and unloaded when the tab ends.
//
// Grid places: columns are counted on screen from 0, rows from 1 (row 0 the headings); grid
// column i shows recordset field i as opened until columns are moved.
//
// Commands that change a table shown in a tab call Detach before the change and Refresh(true)
// after it. Failures of single steps are passed over as the tab's callers expect: OpenTable
// answers false only when the recordset cannot be opened (the reason is in LastErrorText).
//
// Sizes in twips. User-interface thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/ado/Ado.h"
#include "data/table/clsADOTable.h"
#include "workspace/tabs/TabControls.h"

namespace tl {

class WorkspaceWindow;
class RecordsetGridModel;
class frmBrowseGridRow;

// The kind of tab a name opens: "tbl" for a table or view, "htm" for help pages ("its:"), web
// addresses, local HTML files and the start page "@home", "exp" for "My Computer", "doc" and
// "xls" for Word and Excel documents.
QString TabDocumentType(const QString& name);

// The lineage of table in the audit trail of conn: the program's audit trail when it keeps
// conn, else one over conn with the same table name. Nothing while the audit trail is off or
// without an installed audit trail.
std::optional<std::vector<audit::LineageEntry>> ReadTableLineage(const std::shared_ptr<ado::Connection>& conn,
                                                                  const QString& table);

// What a strip tab shows of the key it is opened under (type from TabDocumentType, icon the
// caller's or the type's icon key): a table or view tab its name (caption ignored), the icon
// "view" or "table" and the tooltip dbFullName + "." + name; a help tab ("its:...") the icon
// "help" and the tooltip "Help Index"; another page its caption or file name and the key as
// tooltip, with blanks for "%20" and without "file:///".
struct TabLabels {
  QString caption;
  QString image;
  QString toolTip;
};
TabLabels DescribeTab(const QString& key, const QString& type, const QString& caption, const QString& icon,
                      const QString& dbFullName, bool isView);

// The status line of a selected tab: its tooltip with blanks for "%20" and without "file:///",
// or its caption when the tooltip names a help page ("its:").
QString TabStatusText(const QString& toolTip, const QString& caption);

// The display format of a number column by its decimals: 0 "###0", -1 (no fixed number, a Double)
// at least two decimals and every further significant one (kFloatingFormat), n from 1 "#,##0." and
// n zeros (at most 20).
QString DecimalsFormat(int decimals);
inline constexpr char kFloatingFormat[] = "#,##0.00##################";

// A saved layout keeps each column's format; the layouts saved while a floating column showed two
// decimals by default hold "#,##0.00" for it. Such a column gets today's default again, so an
// exchange rate of 0.006214 saved as 0.01 shows whole. Columns are found by their headings. Only
// for such older layouts (clsTableView::FormatsAsLeft false): "#,##0.00" a person gave a column
// since stays.
void RenewFloatingFormats(FlexGrid& grid, const clsADOTable& table);

class clsBrowseTable {
 public:
  // Heights of the parts of a table tab that keep their own size.
  static constexpr int kDataControlHeight = 330;
  static constexpr int kSplitterHeight = 120;
  // A web tab's address box: its width, and the gap between it and the browser toolbar.
  static constexpr int kAddressBoxWidth = 7620;
  static constexpr int kAddressToolbarGap = 60;

  clsBrowseTable();
  ~clsBrowseTable();  // unloads the tab's controls
  clsBrowseTable(const clsBrowseTable&) = delete;
  clsBrowseTable& operator=(const clsBrowseTable&) = delete;

  QString key;
  QString browserType;
  std::shared_ptr<clsADOTable> Table1;
  QPointer<WorkspaceWindow> parentForm;
  QPointer<FlexGrid> Grid;
  QPointer<audit::LineageGrid> aGrid;
  QPointer<QFrame> picSplitter;
  QPointer<AdoDataControl> Adodc;
  QPointer<QComboBox> cmbAddress;
  QPointer<QLabel> lblAddress;
  QPointer<QToolBar> tbBrowser;
  QString filter;
  int GridIndex = 0;
  QPointer<WebView> wBrowser;
  QPointer<FolderView> fView;
  // The load state of the web view: "svBusy" while Navigate waits for a web page, "svDone" once
  // it has loaded, "svError: " + the address when it could not be loaded.
  QString LoadState;
  bool bRO = false;
  // The tab was opened read-only on request (ShowTable's bReadOnly): its reloads stay read-only
  // whatever the table allows.
  bool bAskedRO = false;
  // The table has no unique row address (see SqliteRowKey): shown read-only, and said so.
  bool bNoRowAddress = false;
  int32_t nRows = 0;
  // The lineage of the tab's table as "level,table" items in the walk's order (the table itself
  // last); empty while the audit trail is off. Read anew, with the lineage grid, whenever the
  // table is opened or reloaded.
  QStringList Ancestors;
  std::vector<int> ColumnSortOrders;
  std::shared_ptr<ado::Recordset> oRs;

  // The tab's one-record view, while it is open.
  QPointer<frmBrowseGridRow> frmRowBrowser;
  // Shows the grid's current row in the tab's one-record view: bCreate makes the view when the
  // tab has none; without it only an open view follows the row.
  void BrowseRow(bool bCreate);
  // Binds the tab to its table (false when the table cannot be read) or document.
  bool Initialize(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, WorkspaceWindow* pForm,
                  const QString& inKey);
  // Reloads the tab in its current sort order; with bSaveView the layout is saved first.
  void Refresh(bool bSaveView);
  // Closes and releases the recordset; the grid keeps what it shows until the next open.
  void Detach();
  // Opens the tab's content: for a table sSQL, or the whole table when empty. bReadOnly makes
  // the tab read-only from now on; without it the table's own read-only rule decides.
  bool OpenTable(bool bReadOnly, const QString& sSQL);
  // Reads the table's lineage from the audit trail of the tab's database into Ancestors and the
  // lineage grid (only the grid's header while the audit trail is off). Nothing is written to a
  // read-only database: tables without a row there show "Not available".
  void FillAuditTrailGrid();
  // Re-queries the whole table ordered by the field colName (exact name), alternating ascending
  // and descending per column, keeping column order, formats and widths.
  void SortGrid(const QString& colName);
  // A web tab (a web address, or the web start page "@home") shows the address box and the
  // browser toolbar above its page while it is the tab shown; no other tab shows them.
  bool IsWebTab() const;
  void Show();
  void Hide();
  void SetFocus();
  void Resize(int w, int h, std::optional<int> Left = std::nullopt, std::optional<int> top = std::nullopt);
  // Loads URL into the tab's web view. A help page, the start page and a local file: true once
  // the load has started (false for a local file that is not there); a help page whose file is
  // missing shows a short notice instead (the help start page opens with every window). A
  // network address is waited for, letting events run: true once its page has loaded, false at
  // once when it fails or is aborted, and false (the load stopped) when it has not completed in
  // 30 seconds. The web view's Tag holds the outcome ("svDone" or "svError: " + address).
  bool Navigate(const QString& URL);

  void FormatCol(int Col, const QString& Fmt);
  void HideCol(int Col);
  void ShowCol(int Col);
  void ShowCols();
  // 1-based position of the field named exactly colName; 0 when empty or missing.
  int GetColPos(const QString& colName, const std::shared_ptr<ado::Recordset>& rs) const;
  // Grid column whose heading equals colName ignoring case (first from the left); 0 when empty
  // or missing.
  int GetGridColPos(const QString& colName) const;

  int Row() const;
  int Col() const;
  int RowSel() const;
  int ColSel() const;
  int RowsSelected() const;
  int ColsSelected() const;
  int FirstSelectedRow() const;
  int LastSelectedRow() const;
  int FirstSelectedCol() const;
  int LastSelectedCol() const;
  bool AllRowsSelected() const;

  // Documents hosted in a tab have no unsaved state here: true, and Save does nothing.
  bool Saved() const { return true; }
  void Save() {}

  // The paging model behind the grid; null while no recordset is bound.
  RecordsetGridModel* GridModel() const;
  // Height of the lineage grid in twips (it keeps its height across layouts).
  int LineageGridHeight() const { return aGridHeight_; }
  void SetLineageGridHeight(int twips) { aGridHeight_ = twips; }
  // The tallest lineage grid the tab's last layout has room for (the whole tab but the data
  // control and the bar); nothing before the tab was laid out.
  std::optional<int> LineageGridRoom() const;
  // The last layout's top of the grid and its height, in twips.
  int GridTop() const { return gridTop_; }
  int GridHeight() const { return gridHeight_; }

 private:
  bool IsTable() const { return browserType == QLatin1String("tbl"); }
  bool IsDocument() const { return !IsTable(); }
  // Show came after the last Hide.
  bool IsShown() const { return shown_; }
  void PlaceTable(int w, int h, std::optional<int> Left, std::optional<int> top);
  void PlaceWebTab(int w, int h);
  // The caption's row count: "<shown> Rows", or "<shown> of <total> rows shown" when the table
  // holds more rows than the grid's row limit lets it read.
  QString RowsShownText(int32_t shown) const;
  void UpdateRowCount();
  void MoveColumnByHeader(const QString& header, int position);
  // Hands rs to the data control and binds the grid to its model; bKeyset lets the model page
  // by rowid (the recordset shows the whole table in its stored order).
  void BindGrid(const std::shared_ptr<ado::Recordset>& rs, bool bKeyset);
  void ApplyDefaultLayout();
  // The read-only decision of an open or a sort: bRO, grid editing, the data control's mode;
  // answers the recordset kind.
  QString ReadOnlyDecision(bool bSetDataControl);
  // Closes the recordset; the grid keeps the rows it has read.
  void CloseRecordset();
  // The window's control arrays, kept apart from the window: a tab may end while its window is
  // being destroyed, after the arrays have gone.
  std::weak_ptr<TabControlArrays> controls_;

  friend class clsBrowseTables;

  QString SortOrder;
  QString SortColumn;
  int aGridHeight_ = 1755;
  int gridLeft_ = 0;
  int gridTop_ = 0;
  int gridHeight_ = 0;
  int areaHeight_ = -1;  // the height of the tab's last layout
  bool shown_ = false;    // Show came after the last Hide
};

}  // namespace tl
