#include "workspace/tabs/clsBrowseTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "shared/PersonText.h"
#include "audit/clsAuditTrail.h"
#include "data/access/ColumnTypes.h"
#include "data/backends/DBInterface.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/VbFormat.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/WorkspaceWindow.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/clsTableView.h"
#include "workspace/tabs/frmBrowseGridRow.h"

namespace tl {

namespace {

bool StartsWithNoCase(const QString& text, const char* prefix) {
  return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

QString PlainTableQuery(const QString& table) {
  return QStringLiteral("Select * From ") + BracketName(table);
}

void Place(QWidget* w, int left, int top, int width, int height) {
  if (!w) return;
  w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(std::max(0, width)),
                 TwipsToPixels(std::max(0, height)));
}

// Waits, letting events run, until the navigation view started has ended: true when its page
// loaded. A failed or aborted load ends the wait at once (the view marks its tag); one still
// running after kNavigateWaitMs is stopped and reported as failed.
constexpr int kNavigateWaitMs = 30000;
bool WaitForNavigation(WebView& view) {
  QPointer<WebView> guard(&view);
  QElapsedTimer elapsed;
  elapsed.start();
  while (guard && guard->Tag == QLatin1String("svBusy") && elapsed.elapsed() < kNavigateWaitMs) {
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    QObject::connect(guard, &WebView::loadFinished, &loop, &QEventLoop::quit);
    QObject::connect(guard, &WebView::NavigationTakenOver, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!guard) return false;
  if (guard->Tag == QLatin1String("svBusy")) {
    guard->stop();
    guard->Tag = QStringLiteral("svError: ") + guard->requestedUrl().toString();
  }
  return guard->Tag == QLatin1String("svDone");
}

}  // namespace

QString TabDocumentType(const QString& name) {
  if (StartsWithNoCase(name, "its:") || name.compare(QLatin1String("@home"), Qt::CaseInsensitive) == 0 ||
      name.contains(QLatin1String("://")))
    return QStringLiteral("htm");
  if (name.compare(QLatin1String("My Computer"), Qt::CaseInsensitive) == 0) return QStringLiteral("exp");
  // A table name may hold a dot; only an existing file is a document.
  const QString suffix = QFileInfo(name).suffix().toLower();
  // A folder, named by its whole path, is listed in a folder tab.
  if (QDir::isAbsolutePath(name) && QFileInfo(name).isDir()) return QStringLiteral("exp");
  if (suffix.isEmpty() || !FileExists(name)) return QStringLiteral("tbl");
  if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx") || suffix == QLatin1String("rtf") ||
      suffix == QLatin1String("odt"))
    return QStringLiteral("doc");
  if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) return QStringLiteral("xls");
  return QStringLiteral("htm");
}

QString DecimalsFormat(int decimals) {
  if (decimals == 0) return QStringLiteral("###0");
  if (decimals < 0) return QString::fromLatin1(kFloatingFormat);
  return QStringLiteral("#,##0") + QStringLiteral(".00000000000000000000").left(std::min(decimals, 20) + 1);
}

void RenewFloatingFormats(FlexGrid& grid, const clsADOTable& table) {
  for (int c = 0; c < grid.Cols(); ++c) {
    if (grid.ColFormat(c) != QLatin1String("#,##0.00")) continue;
    const Variant name(grid.TextMatrix(0, c));
    if (table.ColumnIndex(name.ToString()) >= 0 && table.ColumnDecimals(name) < 0)
      grid.SetColFormat(c, QString::fromLatin1(kFloatingFormat));
  }
}

clsBrowseTable::clsBrowseTable() = default;

clsBrowseTable::~clsBrowseTable() {
  // Every step passes over failures: the window and its controls may be going already.
  if (frmRowBrowser) {
    frmRowBrowser->Init(nullptr);
    frmRowBrowser->close();
  }
  oRs.reset();
  Ancestors.clear();
  if (std::shared_ptr<TabControlArrays> c = controls_.lock(); c && GridIndex > 0) c->UnloadAll(GridIndex);
  Table1.reset();
}

void clsBrowseTable::BrowseRow(bool bCreate) {
  if (!IsTable() || !Grid) return;
  if (!frmRowBrowser) {
    if (!bCreate) return;
    frmRowBrowser = new frmBrowseGridRow(parentForm.data());
    frmRowBrowser->Init(this);
  }
  frmRowBrowser->ShowRow();
}

bool clsBrowseTable::Initialize(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, WorkspaceWindow* pForm,
                                const QString& inKey) {
  Table1 = std::make_shared<clsADOTable>();
  browserType = TabDocumentType(Table);
  if (IsTable()) {
    if (!oConn || !Table1->Init(oConn, pForm, Table)) {
      Table1.reset();
      return false;
    }
  } else {
    Table1->TableName = Table;
  }
  parentForm = pForm;
  key = inKey;
  bRO = false;
  return true;
}

RecordsetGridModel* clsBrowseTable::GridModel() const { return Adodc ? Adodc->Model() : nullptr; }

QString clsBrowseTable::ReadOnlyDecision(bool bSetDataControl) {
  bRO = bAskedRO || svIsReadOnlyTable(Table1->oConn, Table1->TableName);
  // An edit must name exactly one row: a working-database table whose rows have no address of
  // their own (no rowid under any free name, no key without Null) is never edited.
  bNoRowAddress = false;
  if (!bRO && Table1->oConn) {
    if (sqlite3* db = ado::SqliteHandle(*Table1->oConn)) {
      bNoRowAddress = ado::SqliteRowKey(db, Table1->TableName).isEmpty();
      bRO = bNoRowAddress;
    }
  }
  if (Grid) Grid->SetEditable(!bRO);
  if (Adodc && (bSetDataControl || !bRO)) Adodc->Mode = bRO ? 1 : 3;
  return bRO ? QStringLiteral("ReadOnly") : QStringLiteral("ReadWrite");
}

void clsBrowseTable::CloseRecordset() {
  if (RecordsetGridModel* m = GridModel()) m->Freeze();
  if (oRs) oRs->Close();
  oRs.reset();
}

void clsBrowseTable::BindGrid(const std::shared_ptr<ado::Recordset>& rs, bool bKeyset) {
  if (!Grid || !Adodc) return;
  Grid->SetDataSource(nullptr);
  Adodc->SetRecordset(rs, 0);
  RecordsetGridModel* model = Adodc->Model();
  if (!model) return;
  if (bKeyset) model->UseKeysetPaging(Table1->oConn, Table1->TableName);
  model->SetReadOnly(bRO);
  Grid->SetDataSource(model);
  if (bNoRowAddress && parentForm)
    parentForm->SetStatusBarPanes(std::nullopt, Table1->TableName + QStringLiteral(
                                                    " is read-only: its rows have no unique address to edit them by."));
}

void clsBrowseTable::ApplyDefaultLayout() {
  if (!Grid || !oRs) return;
  const int n = std::min(Grid->Cols(), oRs->FieldCount());
  for (int i = 0; i < n; ++i) {
    const QString cls = svColumnClass(Variant(static_cast<int>(oRs->Field(i).type))).ToString();
    if (cls == QLatin1String("N")) {
      Grid->SetColAlignment(i, FlexGrid::flexAlignRightTop);
      Grid->SetColFormat(i, DecimalsFormat(Table1->ColumnDecimals(Variant(i))));
    } else if (cls == QLatin1String("D")) {
      Grid->SetColAlignment(i, FlexGrid::flexAlignRightTop);
    } else {
      Grid->SetColAlignment(i, FlexGrid::flexAlignLeftTop);
    }
  }
  // Headings and the first page's values, as formatted above, show whole.
  Grid->FitColumns();
}

bool clsBrowseTable::OpenTable(bool bReadOnly, const QString& sSQL) {
  if (!Table1) return false;
  WriteTraceLog(QStringLiteral("clsBrowseTable: OpenTable(") + Table1->TableName + QLatin1Char(',') +
                (bReadOnly ? QStringLiteral("ReadOnly") : QStringLiteral("ReadWrite")) + QLatin1Char(',') + sSQL +
                QLatin1Char(')'));
  if (IsDocument()) {
    if (wBrowser) wBrowser->show();
    if (!Navigate(Table1->TableName)) {
      if (wBrowser) wBrowser->hide();
      ShowMessage(GetMessageText(1038, QStringLiteral("Unable to open ")) + Table1->TableName + QStringLiteral(".\n\n") +
                      GetMessageText(1039, QStringLiteral("The document may be in use by another process or is not available ")) +
                      GetMessageText(1040, QStringLiteral("due to a permissions issue or a network issue.")),
                  vbCritical);
      WriteTraceLog(QStringLiteral("clsBrowseTable: Unable to open table"));
      return false;
    }
    bRO = bReadOnly;
    return true;
  }

  // A caller that asked for a read-only tab keeps it read-only through every later reload.
  if (bReadOnly) bAskedRO = true;
  nRows = -1;
  if (Grid) {
    Grid->SetRedraw(0);
    Grid->SetDataSource(nullptr);
  }
  if (Adodc) Adodc->SetRecordset(nullptr, 0);
  if (oRs) oRs->Close();
  oRs.reset();
  if (Adodc && Table1->oConn) Adodc->ConnectionString = Table1->oConn->ConnectionString();

  const QString kind = ReadOnlyDecision(true);
  const QString plain = PlainTableQuery(Table1->TableName);
  const QString query = sSQL.isEmpty() ? plain : sSQL;
  oRs = svBrowseOpenRs(Table1->oConn, query, kind);
  if (!oRs) return false;

  UpdateRowCount();
  // The whole table in its stored order pages by rowid; any other query through its cursor.
  BindGrid(oRs, query == plain);
  ColumnSortOrders.assign(static_cast<size_t>(oRs->FieldCount()), 0);

  clsTableView view;
  view.Init(Table1->oConn);
  view.Grid = Grid;
  // Every column starts with its type's layout; a saved view then sets the columns it knows (a
  // column added since, such as a calculated one, keeps its type's format and width).
  ApplyDefaultLayout();
  if (view.LoadView(Table1->TableName) && !view.FormatsAsLeft() && Grid) RenewFloatingFormats(*Grid, *Table1);

  FillAuditTrailGrid();

  if (Grid) {
    Grid->SetRedraw(2);
    Grid->SetRow(1);
  }
  return true;
}

std::optional<std::vector<audit::LineageEntry>> ReadTableLineage(const std::shared_ptr<ado::Connection>& conn,
                                                                  const QString& table) {
  if (!bAuditTrail || !conn) return std::nullopt;
  const std::shared_ptr<audit::clsAuditTrail> trail = audit::AuditTrail();
  if (!trail) return std::nullopt;
  if (trail->oConn == conn) return trail->GetLineage(table);
  // The program's trail follows the database opened last; a tab of another window reads the
  // trail of its own database.
  audit::clsAuditTrail own;
  own.oConn = conn;
  own.mdb = trail->mdb;
  own.AuditTrailTableName = trail->AuditTrailTableName;
  if (own.AuditTrailTableName.isEmpty()) return std::nullopt;
  return own.GetLineage(table);
}

void clsBrowseTable::FillAuditTrailGrid() {
  Ancestors.clear();
  if (!IsTable() || !Table1) return;
  const std::optional<std::vector<audit::LineageEntry>> lineage = ReadTableLineage(Table1->oConn, Table1->TableName);
  // Ancestors lists the walk's order: the reverse of the readers' order the grid shows.
  if (lineage)
    for (auto it = lineage->crbegin(); it != lineage->crend(); ++it) Ancestors << audit::AncestorItem(it->level, it->table);
  if (aGrid) aGrid->ShowLineage(Table1->TableName, lineage);
}

QString clsBrowseTable::RowsShownText(int32_t shown) const {
  auto number = [](long long n) { return PersonNumber(static_cast<double>(n), 0); };
  // The grid reads at most BrowseRowLimit rows: a table holding more says how many it holds.
  if (shown >= BrowseRowLimit && IsTable() && Table1) {
    const int32_t total = svRecordCount(Table1->oConn, Table1->TableName);
    if (total > shown)
      return number(shown) + GetMessageText(-1, QStringLiteral(" of ")) + number(total) +
             GetMessageText(-1, QStringLiteral(" rows shown"));
  }
  return number(shown) + RowsAfterCount(shown, GetMessageText(523, QStringLiteral(" Rows")));
}

void clsBrowseTable::UpdateRowCount() {
  if (!oRs) return;
  long long n = -1;
  if (Table1 && Table1->oDBI)
    n = Table1->oDBI->recordCount(oRs, Table1->TableName, QString());
  else
    n = oRs->RecordCount();
  nRows = static_cast<int32_t>(std::clamp<long long>(n, -1, INT32_MAX));
  const QString count = PersonNumber(static_cast<double>(nRows), 0);
  if (parentForm) {
    // The table's own item: the current one may be another table (a tab opened by a command or a
    // macro, not from the list).
    if (QTreeWidgetItem* item = parentForm->TableListItem(Table1->TableName))
      item->setToolTip(0, count + RowsAfterCount(nRows, GetMessageText(523, QStringLiteral(" rows"))));
    parentForm->UpdateStatus(QString(), QString(), std::nullopt, true);
  }
  if (Adodc) Adodc->SetCaption(Table1->TableName + QStringLiteral(" - ") + RowsShownText(nRows));
  if (parentForm) parentForm->UpdateGridStatus(GridIndex);
  if (picSplitter) picSplitter->setEnabled(true);
}

void clsBrowseTable::Refresh(bool bSaveView) {
  if (parentForm)
    parentForm->UpdateStatus(GetMessageText(1036, QStringLiteral("Reloading...")),
                             GetMessageText(1037, QStringLiteral("Loading...")), std::nullopt, true);
  if (IsDocument()) {
    OpenTable(false, QString());
    return;
  }
  const int top = Grid ? Grid->TopRow() : 0;
  QString query = PlainTableQuery(Table1->TableName);
  if (!SortColumn.isEmpty()) query += QStringLiteral(" Order By ") + BracketName(SortColumn) + QLatin1Char(' ') + SortOrder;
  if (bSaveView && Grid && Grid->IsBound()) {
    clsTableView view;
    view.Init(Table1->oConn);
    view.Grid = Grid;
    view.SaveView(Table1->TableName);
  }
  // The table's columns are read again first: a column whose type changed (Convert to Number) takes
  // the layout of its new type, with every decimal of its scale, not that of the type it had.
  Table1->Refresh();
  OpenTable(false, query);
  if (Grid && !SortColumn.isEmpty()) {
    // The reloaded rows keep their sort order: so does the mark on the sorted column's heading.
    for (int c = 0; c < Grid->Cols(); ++c)
      if (Grid->TextMatrix(0, c) == SortColumn) Grid->SetSortIndicator(c, SortOrder == QLatin1String("DESC"));
  }
  if (Grid && top > 0) Grid->SetTopRow(top);
}

void clsBrowseTable::Detach() { CloseRecordset(); }

void clsBrowseTable::SortGrid(const QString& colName) {
  if (IsDocument() || !Grid) return;
  // A name that is no field of the recordset (or a detached tab) leaves the tab as it is.
  const int p = GetColPos(colName, oRs) - 1;
  if (p < 0) return;
  const int top = Grid->TopRow();
  const int n = Grid->Cols();
  // The whole column state, by place: the rebinding below starts the columns anew.
  struct ColumnState {
    QString heading;
    int width;
    int alignment;
    QString format;
    bool hidden;
  };
  std::vector<ColumnState> columns;
  columns.reserve(static_cast<size_t>(n));
  int sortCol = 0;
  for (int i = 0; i < n; ++i) {
    columns.push_back({Grid->TextMatrix(0, i), Grid->ColWidth(i), Grid->ColAlignment(i), Grid->ColFormat(i), Grid->ColHidden(i)});
    if (columns.back().heading == colName && sortCol == 0) sortCol = i;
  }
  const int frozenCols = Grid->FrozenCols();
  const int frozenRows = Grid->FrozenRows();
  if (p >= static_cast<int>(ColumnSortOrders.size())) ColumnSortOrders.resize(static_cast<size_t>(p) + 1, 0);
  if (ColumnSortOrders[static_cast<size_t>(p)] == 0) {
    SortOrder.clear();
    ColumnSortOrders[static_cast<size_t>(p)] = 1;
  } else {
    SortOrder = QStringLiteral("DESC");
    ColumnSortOrders[static_cast<size_t>(p)] = 0;
  }
  SortColumn = oRs->Field(p).name;

  Grid->SetDataSource(nullptr);
  if (oRs) oRs->Close();
  if (Adodc) Adodc->SetRecordset(nullptr, 0);
  oRs.reset();
  Grid->SetRedraw(0);

  const QString query = PlainTableQuery(Table1->TableName) + QStringLiteral(" Order By ") + BracketName(SortColumn) +
                        QLatin1Char(' ') + SortOrder;
  if (nRows > 1000)
    ShowStatus(GetMessageText(530, QStringLiteral("Sorting on ")) + SortColumn + QLatin1Char(' ') + SortOrder,
               GetMessageText(531, QStringLiteral("Please Wait...")));
  const QString kind = ReadOnlyDecision(false);
  oRs = svOpenRs(Table1->oConn, query, kind);
  if (oRs) {
    BindGrid(oRs, false);
    for (int i = 1; i <= n; ++i) MoveColumnByHeader(columns[static_cast<size_t>(i - 1)].heading, i);
    for (int i = 0; i < n; ++i) {
      const ColumnState& c = columns[static_cast<size_t>(i)];
      Grid->SetColFormat(i, c.format);
      Grid->SetColWidth(i, c.width);
      Grid->SetColAlignment(i, c.alignment);
      Grid->SetColHidden(i, c.hidden);
    }
    Grid->SetFrozenCols(frozenCols);
    Grid->SetFrozenRows(frozenRows);
    Grid->SetSortIndicator(sortCol, SortOrder == QLatin1String("DESC"));
    if (top > 0) Grid->SetTopRow(top);
    Grid->SetRow(1);
    Grid->SetCol(sortCol);
  }
  HideStatus(QString(), false);
  Grid->SetRedraw(2);
}

void clsBrowseTable::Show() {
  shown_ = true;
  if (IsDocument()) {
    if (wBrowser) wBrowser->show();
    if (fView) fView->show();
    // The address box and its toolbar belong to web pages; the label stays hidden (the box
    // starts at the tab's left edge).
    if (IsWebTab()) {
      if (cmbAddress) cmbAddress->show();
      if (tbBrowser) tbBrowser->show();
    }
    return;
  }
  if (Grid) Grid->show();
  if (Adodc) Adodc->show();
  if (bAuditTrail) {
    if (aGrid) aGrid->show();
    if (picSplitter) picSplitter->show();
  }
}

void clsBrowseTable::Hide() {
  shown_ = false;
  for (QWidget* w :
       std::initializer_list<QWidget*>{Grid, Adodc, aGrid, picSplitter, wBrowser, cmbAddress, lblAddress, tbBrowser, fView})
    if (w) w->hide();
}

void clsBrowseTable::SetFocus() {
  if (IsDocument()) {
    if (wBrowser) wBrowser->setFocus();
    if (fView) fView->setFocus();
    return;
  }
  if (Grid) Grid->setFocus();
}

bool clsBrowseTable::IsWebTab() const {
  return browserType == QLatin1String("htm") &&
         (StartsWithNoCase(key, "http") || key.compare(QLatin1String("@home"), Qt::CaseInsensitive) == 0);
}

void clsBrowseTable::Resize(int w, int h, std::optional<int> Left, std::optional<int> top) {
  if (IsDocument()) {
    if (lblAddress) lblAddress->hide();
    if (top) gridTop_ = *top;
    if (Left) gridLeft_ = *Left;
    if (IsWebTab() && cmbAddress && tbBrowser) {
      PlaceWebTab(w, h);
      return;
    }
    Place(wBrowser, gridLeft_, gridTop_, w, h);
    Place(fView, gridLeft_, gridTop_, w, h);
    return;
  }
  PlaceTable(w, h, Left, top);
}

void clsBrowseTable::PlaceWebTab(int w, int h) {
  // One row above the page: the address box at the tab's left edge, the toolbar kGap to its
  // right. The box keeps its width unless the tab is too narrow for both.
  const int toolbarWidth = PixelsToTwips(tbBrowser->sizeHint().width());
  const int rowHeight =
      PixelsToTwips(std::max(cmbAddress->sizeHint().height(), tbBrowser->sizeHint().height()));
  const int boxWidth = std::clamp(w - kAddressToolbarGap - toolbarWidth, 0, kAddressBoxWidth);
  Place(cmbAddress, gridLeft_, gridTop_, boxWidth, rowHeight);
  Place(tbBrowser, gridLeft_ + boxWidth + kAddressToolbarGap, gridTop_, toolbarWidth, rowHeight);
  Place(wBrowser, gridLeft_, gridTop_ + rowHeight, w, h - rowHeight);
  // Only the tab shown shows them: every tab is laid out, the hidden ones too.
  cmbAddress->setVisible(shown_);
  tbBrowser->setVisible(shown_);
}

void clsBrowseTable::PlaceTable(int w, int h, std::optional<int> Left, std::optional<int> top) {
  if (!Grid || !Adodc) return;
  const int dataHeight = kDataControlHeight;
  int lineage = 0, splitter = 0;
  if (bAuditTrail) {
    lineage = aGridHeight_;
    splitter = kSplitterHeight;
  }
  areaHeight_ = h;
  gridHeight_ = std::max(0, h - dataHeight - lineage - splitter);
  if (top) gridTop_ = *top;
  if (Left) gridLeft_ = *Left;
  Place(Grid, gridLeft_, gridTop_, w, gridHeight_);
  const int dataTop = gridTop_ + gridHeight_;
  Place(Adodc, gridLeft_, dataTop, w, dataHeight);
  if (bAuditTrail) {
    Place(picSplitter, gridLeft_, dataTop + dataHeight, w, splitter);
    Place(aGrid, gridLeft_, dataTop + dataHeight + splitter, w, lineage);
  } else {
    Place(picSplitter, gridLeft_, dataTop + dataHeight, w, 0);
    Place(aGrid, gridLeft_, dataTop + dataHeight, w, 0);
  }
}

std::optional<int> clsBrowseTable::LineageGridRoom() const {
  if (areaHeight_ < 0) return std::nullopt;
  return std::max(0, areaHeight_ - kDataControlHeight - kSplitterHeight);
}

bool clsBrowseTable::Navigate(const QString& URL) {
  if (browserType == QLatin1String("exp")) {
    if (!fView) return false;
    const QString folder = URL.compare(QLatin1String("My Computer"), Qt::CaseInsensitive) == 0 ? QStringLiteral("/") : URL;
    return fView->SetFolder(folder);
  }
  if (StartsWithNoCase(URL, "its:")) {
    // A help page whose file is missing leaves the tab empty (and without a web view).
    const QString file = HelpPageFile(URL);
    if (wBrowser && FileExists(file)) wBrowser->load(QUrl::fromLocalFile(file));
    return true;
  }
  if (!wBrowser) return false;
  // The address box shows where the tab is going until the page says where it has arrived.
  if (IsWebTab() && cmbAddress)
    cmbAddress->setEditText(URL.compare(QLatin1String("@home"), Qt::CaseInsensitive) == 0 ? QString() : URL);
  if (URL.compare(QLatin1String("@home"), Qt::CaseInsensitive) == 0) {
    wBrowser->setHtml(QString());
    return true;
  }
  QUrl url;
  if (URL.contains(QLatin1String("://"))) {
    url = QUrl(URL);
    if (!url.isValid()) return false;
  } else {
    if (!FileExists(URL)) return false;
    url = QUrl::fromLocalFile(URL);
  }
  // A page that cannot be loaded is said so by the tab's own message, not by an error page.
  wBrowser->setErrorPageEnabled(false);
  wBrowser->Tag = QStringLiteral("svBusy");
  LoadState = wBrowser->Tag;
  wBrowser->load(url);
  // A local page is there (it was checked above) and loads as it is shown; an address on the
  // network is waited for, so that one that cannot be reached fails the tab.
  if (url.isLocalFile()) return true;
  const bool loaded = WaitForNavigation(*wBrowser);
  if (wBrowser) LoadState = wBrowser->Tag;
  return loaded;
}

void clsBrowseTable::FormatCol(int Col, const QString& Fmt) {
  if (IsTable() && Grid) Grid->SetColFormat(Col, Fmt);
}

void clsBrowseTable::HideCol(int Col) {
  if (IsTable() && Grid) Grid->SetColHidden(Col, true);
}

void clsBrowseTable::ShowCol(int Col) {
  if (IsTable() && Grid) Grid->SetColHidden(Col, false);
}

void clsBrowseTable::ShowCols() {
  if (!IsTable() || !Grid) return;
  for (int c = 0; c < Grid->Cols(); ++c) Grid->SetColHidden(c, false);
}

void clsBrowseTable::MoveColumnByHeader(const QString& header, int position) {
  if (!IsTable() || !Grid) return;
  for (int c = 0; c < Grid->Cols(); ++c) {
    if (Grid->TextMatrix(0, c) == header) {
      Grid->SetColPosition(c, position - 1);
      return;
    }
  }
}

int clsBrowseTable::GetColPos(const QString& colName, const std::shared_ptr<ado::Recordset>& rs) const {
  if (colName.isEmpty() || !rs) return 0;
  for (int i = 0; i < rs->FieldCount(); ++i)
    if (rs->Field(i).name == colName) return i + 1;
  return 0;
}

int clsBrowseTable::GetGridColPos(const QString& colName) const {
  if (colName.isEmpty() || !Grid) return 0;
  for (int c = 0; c < Grid->Cols(); ++c)
    if (Grid->TextMatrix(0, c).compare(colName, Qt::CaseInsensitive) == 0) return c;
  return 0;
}

int clsBrowseTable::Row() const { return Grid ? Grid->Row() : 0; }
int clsBrowseTable::Col() const { return Grid ? Grid->Col() : 0; }
int clsBrowseTable::RowSel() const { return Grid ? Grid->RowSel() : 0; }
int clsBrowseTable::ColSel() const { return Grid ? Grid->ColSel() : 0; }
int clsBrowseTable::RowsSelected() const { return std::abs(RowSel() - Row()) + 1; }
int clsBrowseTable::ColsSelected() const { return std::abs(ColSel() - Col()) + 1; }
int clsBrowseTable::FirstSelectedRow() const { return std::min(Row(), RowSel()); }
int clsBrowseTable::LastSelectedRow() const { return std::max(Row(), RowSel()); }
int clsBrowseTable::FirstSelectedCol() const { return std::min(Col(), ColSel()); }
int clsBrowseTable::LastSelectedCol() const { return std::max(Col(), ColSel()); }
bool clsBrowseTable::AllRowsSelected() const { return Grid && RowsSelected() + 1 == Grid->Rows(); }

}  // namespace tl
