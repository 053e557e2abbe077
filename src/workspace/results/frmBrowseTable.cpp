/*
 * Builds a window that binds one recordset to a grid through a data control and a grid model, for
 * a stored table, a statement's result or a file preview. Both open methods go through Bind, which
 * drops the previous recordset, opens the new one and leaves the grid's redraw off for the caller
 * to turn on again. Sorting is another Bind with an Order By, after which the columns' order,
 * formats and widths are put back. Initialize must come before either open, as it supplies the
 * connection, the owner and Table1. The popup menu and the Tab key hand control to the owner main
 * window, when it can take it.
 */
#include "workspace/results/frmBrowseTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/PersonText.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/backends/DBIConnections.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/EditCommands.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsTableView.h"

namespace tl {

namespace {

// Also a marker: OpenTableEX stores this text in Table1->TableName for a query result, and
// PopupOffered and SortByColumn compare with it. Setting and testing must both go through this
// function, or a query result would be taken for a stored table.
QString SqlResultsText() { return GetMessageText(525, QStringLiteral("SQL Results")); }
QString RowsText() { return GetMessageText(523, QStringLiteral(" rows")); }
QString Count(long long n) { return PersonNumber(static_cast<double>(n), 0); }

// The popup menu: the owner's commands by the words its ProcessChildMenuClick answers to, each
// captioned like the owner's menu item of that command.
constexpr GridPopupEntry kPopup[] = {
    {"mnuTabMerge", 534, "Merge", "Merge"},
    {"mnuTabCompare", 535, "Compare", "Compare"},
    {"", -1, "-", ""},
    {"mnuTabQuery", 536, "Query", "Query"},
    {"mnuTabSort", 537, "Sort", "Sort"},
    {"mnuTabSplit", 538, "Split", "Split"},
    {"", -1, "-", ""},
    {"mnuAnalysisSummarize", 539, "Summarize", "Summarize"},
};

// Shows the wait cursor for the life of a local variable. Qt stacks override cursors, so each one
// set needs its own restore; the destructor does that on early returns too.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds the controls and their connections; data comes later with Initialize and an open method.
// Qt::Window keeps this a window of its own even with a parent, and WA_DeleteOnClose makes close()
// also destroy it, so a pointer kept elsewhere must not be used after closing.
frmBrowseTable::frmBrowseTable(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QString::fromLatin1(kFormBrowseTable));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(700, 513);
  frameGrid = new QGroupBox(this);
  Grid = new FlexGrid(frameGrid);
  Grid->setObjectName(QStringLiteral("Grid"));
  Adodc = new AdoDataControl(frameGrid);
  Adodc->setObjectName(QStringLiteral("Adodc"));
  Adodc->SetCaption(QStringLiteral("Adodc1"));
  auto* gridLayout = new QVBoxLayout(frameGrid);
  gridLayout->addWidget(Grid, 1);
  gridLayout->addWidget(Adodc);

  frameSQL = new QGroupBox(this);
  txtSQL = new QPlainTextEdit(frameSQL);
  txtSQL->setObjectName(QStringLiteral("txtSQL"));
  cmdSaveSheet = new QPushButton(QStringLiteral("Save As &Sheet..."), frameSQL);
  cmdSaveSheet->setObjectName(QStringLiteral("cmdSaveSheet"));
  cmdSaveTable = new QPushButton(QStringLiteral("Save As &Table..."), frameSQL);
  cmdSaveTable->setObjectName(QStringLiteral("cmdSaveTable"));
  cmdCancel = new QPushButton(QStringLiteral("C&lose"), frameSQL);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdSaveSheet);
  buttons->addWidget(cmdSaveTable);
  buttons->addWidget(cmdCancel);
  buttons->addStretch(1);
  auto* sqlLayout = new QHBoxLayout(frameSQL);
  sqlLayout->addWidget(txtSQL, 1);
  sqlLayout->addLayout(buttons);
  frameSQL->setVisible(false);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frameGrid, 1);
  layout->addWidget(frameSQL);
  layout->addWidget(StatusBar1);

  connect(cmdSaveSheet, &QPushButton::clicked, this, [this] { cmdSaveSheet_Click(); });
  connect(cmdSaveTable, &QPushButton::clicked, this, [this] { cmdSaveTable_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  // The statement box is shown exactly while it holds a statement.
  connect(txtSQL, &QPlainTextEdit::textChanged, this, [this] { frameSQL->setVisible(!txtSQL->toPlainText().isEmpty()); });
  connect(Grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int visual) {
    // A preview stops here, before the status bar announces a sort.
    if (bPreview) return;
    const int col = Grid->LogicalColumn(visual);
    if (col < 0) return;
    WaitCursor wait;
    StatusBar1->showMessage(GetMessageText(532, QStringLiteral("Sorting...")));
    SortByColumn(Grid->TextMatrix(0, visual));
    StatusBar1->clearMessage();
  });
  connect(Grid, &FlexGrid::RowColChanged, this, [this] { UpdateSelectionStatus(); });
  // Three objects are watched because Qt delivers the events to different widgets: key presses to
  // the grid, context menus to its viewport, and tooltips to the viewport of the heading.
  // eventFilter tells them apart by the watched object.
  Grid->installEventFilter(this);
  Grid->viewport()->installEventFilter(this);
  Grid->horizontalHeader()->viewport()->installEventFilter(this);
}

// The child widgets still exist here, since QWidget's own destructor deletes them afterwards.
// After closeEvent this is a second release, which finds oRs empty and closes nothing.
frmBrowseTable::~frmBrowseTable() { ReleaseRecordset(); }

QObject* frmBrowseTable::ParentFormObject() const { return parentForm.data(); }

QString frmBrowseTable::StatusText() const { return StatusBar1->currentMessage(); }

// Ties the window to a connection, an owner and a table. An empty table name is accepted and
// leaves Table1 unbound, which is how a query result starts. parentForm has to be set before
// PreparePopupMenu, which reads its captions from the owner's menu.
bool frmBrowseTable::Initialize(const std::shared_ptr<ado::Connection>& svConn, frmMain* pForm, const QString& table,
                                int cType) {
  LocalizeShellForm(this);
  parentForm = pForm;
  oConn = svConn;
  ConnectionType = cType;
  if (cType != 0) {
    cmdSaveTable->setVisible(false);
    cmdSaveTable->setEnabled(false);
  }
  Table1 = std::make_shared<clsADOTable>();
  // A failed Init ends the call for a named table. For an empty name the object is kept, with
  // connection and name filled in by hand, because later code reads both from Table1.
  if (!Table1->Init(svConn, pForm, table)) {
    if (!table.isEmpty()) {
      Table1.reset();
      return false;
    }
    Table1->oConn = svConn;
    Table1->TableName = table;
  }
  TableName = Table1->TableName;
  PreparePopupMenu();
  RestoreFormPosition(this);
  RestoreFormSize(this);
  return true;
}

// Can be run again: the menu object is kept and its items are rebuilt. QMenu::clear deletes the
// actions the menu owns, so the pointers in mnuPopup must go at the same time.
void frmBrowseTable::PreparePopupMenu() {
  if (!mnuContext) {
    mnuContext = new QMenu(QStringLiteral("Popup"), this);
    mnuContext->setObjectName(QStringLiteral("mnuContext"));
  }
  mnuContext->clear();
  mnuPopup.clear();
  for (const GridPopupEntry& e : kPopup) {
    // The index counts separators too, so it matches the position in both kPopup and mnuPopup:
    // Compare is 1, the first separator 2 and Query 3.
    const auto index = static_cast<int>(mnuPopup.size());
    auto* item = mnuContext->addAction(QString());
    item->setObjectName(QStringLiteral("mnuPopup"));
    item->setProperty("Index", index);
    const QString tag = QString::fromLatin1(e.tag);
    item->setData(tag);
    if (tag.isEmpty()) {
      item->setSeparator(true);
    } else {
      const QString captionItem = QString::fromLatin1(e.captionItem);
      const QAction* menuItem = parentForm ? parentForm->FindMenuItem(captionItem) : nullptr;
      // The caption is taken from the owner's live menu item, else from MenuItemCaption, else from
      // the message text with the table's word as its default.
      QString caption = menuItem && !menuItem->text().isEmpty() ? menuItem->text() : MenuItemCaption(captionItem);
      if (caption.isEmpty()) caption = GetMessageText(e.messageId, QString::fromLatin1(e.caption));
      item->setText(caption);
      // A word the owner has no command for is shown but cannot be chosen.
      item->setEnabled(!ChildMenuItemForTag(tag).isEmpty());
      connect(item, &QAction::triggered, this, [this, index] { mnuPopup_Click(index); });
    }
    mnuPopup.push_back(item);
  }
}

// Null when the owner is gone, has no table list, or is blocked by a modal window. A modal window
// that is the owner itself, or contains it, does not block it.
frmMain* frmBrowseTable::AvailableOwner() const {
  if (!parentForm || !parentForm->ListView1) return nullptr;
  const QWidget* modal = QApplication::activeModalWidget();
  return !modal || modal == parentForm.data() || modal->isAncestorOf(parentForm.data()) ? parentForm.data() : nullptr;
}

// closeEvent empties TableName, so a window being closed offers no menu either. Table1 is tested
// before its name is read, as it is null after a failed Initialize.
bool frmBrowseTable::PopupOffered() const {
  return mnuContext && AvailableOwner() && !bPreview && !TableName.isEmpty() && Table1 && Table1->TableName != SqlResultsText();
}

void frmBrowseTable::mnuPopup_Click(int Index) {
  // The offer is tested again because the owner, or a modal window over it, may have changed since
  // the menu was shown. It also guarantees that AvailableOwner, called below, gives a window.
  if (Index < 0 || Index >= static_cast<int>(mnuPopup.size()) || !PopupOffered()) return;
  const QString tag = mnuPopup[static_cast<size_t>(Index)]->data().toString();
  if (tag.isEmpty() || ChildMenuItemForTag(tag).isEmpty()) return;
  frmMain* owner = AvailableOwner();
  // The owner's commands work on its current tab: that becomes this window's table first. A
  // table the owner cannot show (it said why) gets no command.
  owner->ShowTable(TableName, QString(), false, QString());
  // Compares the owner's current tab with this window's table, ignoring case, so a command cannot
  // run on whichever other tab was current when ShowTable did not bring the table up.
  const int current = owner->TabStrip1 ? owner->TabStrip1->currentIndex() : -1;
  if (current < 0 || owner->TabKey(current).compare(TableName, Qt::CaseInsensitive) != 0) return;
  owner->activateWindow();
  owner->ProcessChildMenuClick(tag);
}

QString frmBrowseTable::HeadingToolTip(int col) const {
  if (!oRs || col < 0 || col >= Grid->Cols()) return QString();
  // The field is looked up by the heading's text in row 0, not by column number, because columns
  // can stand in another order than the recordset's fields.
  const int field = oRs->FieldIndex(Grid->TextMatrix(0, col));
  if (field < 0) return QString();
  const ado::FieldInfo& info = oRs->Field(field);
  return HeadingTypeTooltip(Variant(static_cast<int32_t>(info.type)), info, Grid->ColFormat(col));
}

// Answering true swallows the event; false lets the watched widget handle it as usual.
bool frmBrowseTable::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      if (watched != Grid->horizontalHeader()->viewport()) return false;
      auto* help = static_cast<QHelpEvent*>(event);
      const int logical = Grid->horizontalHeader()->logicalIndexAt(help->pos());
      // The header reports a logical section, while HeadingToolTip expects the column as seen on
      // screen, hence the conversion.
      const QString tip = logical >= 0 ? HeadingToolTip(Grid->VisualColumn(logical)) : QString();
      if (tip.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), tip, Grid);
      return true;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Takes a plain Tab in the grid. The keypad flag is masked out and ignored; Tab with Shift,
      // Ctrl or Alt stays with the grid.
      if (watched != Grid || key->key() != Qt::Key_Tab || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
      frmMain* owner = AvailableOwner();
      if (!owner) return false;
      owner->activateWindow();
      owner->ListView1->setFocus(Qt::TabFocusReason);
      return true;
    }
    case QEvent::ContextMenu: {
      if (watched != Grid->viewport() || !PopupOffered()) return false;
      mnuContext->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    default:
      return false;
  }
}

// Takes the chain apart from the viewer down: the grid lets go of the model, the data control of
// the recordset, and then the recordset is closed. Closing it first would leave the grid attached
// to a closed source. Calling it again does no harm, as each step tests its pointer.
void frmBrowseTable::ReleaseRecordset() {
  if (Grid) Grid->SetDataSource(nullptr);
  if (Adodc) Adodc->SetRecordset(nullptr, 0);
  if (oRs) svCloseRS(oRs);
  oRs.reset();
}

// Opens sql and attaches the result to the grid. On success redraw is still off, and the caller
// must call SetRedraw(2) once formats and columns are set. On failure it is turned on here, the
// error is shown and the window is left without a recordset.
bool frmBrowseTable::Bind(const QString& sql, bool readOnly) {
  Grid->SetRedraw(0);
  ReleaseRecordset();
  Adodc->Mode = readOnly ? 1 : 3;
  Grid->SetEditable(!readOnly);
  // Reset before the open, so that an earlier error is not taken for the outcome of this one.
  LastErrorNumber = 0;
  oRs = svOpenRs(oConn, sql, readOnly ? QStringLiteral("ReadOnly") : QStringLiteral("ReadWrite"));
  if (!oRs) {
    Grid->SetRedraw(2);
    // The status window a long statement showed goes before the user hears why nothing opened.
    if (LastErrorCancelled()) HideStatus(QString(), false);
    ShowLastErrorMessage();
    return false;
  }
  Adodc->SetRecordset(oRs, rowLimit_);
  if (RecordsetGridModel* model = Adodc->Model()) {
    model->SetReadOnly(readOnly);
    Grid->SetDataSource(model);
  }
  // One entry for each field, by field number and not by screen position; 0 means the next sort is
  // ascending. SortByColumn has to save its own copy, since this line wipes them.
  ColumnSortOrders.assign(static_cast<size_t>(oRs->FieldCount()), 0);
  return true;
}

// Pairs grid column i with field i, so it must run while the columns are still in field order,
// before LoadView is called. The smaller of the two counts bounds the loop.
void frmBrowseTable::ApplyDefaultFormats() {
  if (!oRs) return;
  const int n = std::min(Grid->Cols(), oRs->FieldCount());
  for (int i = 0; i < n; ++i) {
    const QString cls = svColumnClass(Variant(static_cast<int>(oRs->Field(i).type))).ToString();
    if (cls == QLatin1String("N")) {
      Grid->SetColAlignment(i, FlexGrid::flexAlignRightCenter);
      // Whole numbers are grouped here, unlike in a table tab.
      const int decimals = Table1 ? Table1->ColumnDecimals(Variant(i)) : 0;
      // With no decimals 1234567 is shown as 1,234,567; otherwise DecimalsFormat supplies the
      // pattern. Without a Table1 the column counts as having no decimals.
      Grid->SetColFormat(i, decimals == 0 ? QStringLiteral("#,##0") : DecimalsFormat(decimals));
    } else if (cls == QLatin1String("D")) {
      Grid->SetColAlignment(i, FlexGrid::flexAlignRightCenter);
    } else {
      Grid->SetColAlignment(i, FlexGrid::flexAlignLeftCenter);
    }
  }
  Grid->FitColumns();
}

// Asks the connection's own interface for the count first. When there is none, or it answers with
// a negative number, the recordset's count is used.
void frmBrowseTable::UpdateRowCount() {
  if (!oRs) return;
  long long n = -1;
  if (const auto dbi = clsDBIConnections::o(oConn)) n = dbi->recordCount(oRs, Table1 ? Table1->TableName : QString(), QString());
  if (n < 0) n = oRs->RecordCount();
  rowCount_ = static_cast<int>(n);
  Adodc->SetCaption(TableName + QStringLiteral(" - ") + Count(n) + RowsAfterCount(n, GetMessageText(523, QStringLiteral(" Rows"))));
  StatusBar1->showMessage(Count(n) + RowsAfterCount(n, GetMessageText(523, QStringLiteral(" Rows"))));
}

void frmBrowseTable::UpdateSelectionStatus() {
  const int row = Grid->Row(), col = Grid->Col();
  QString text = QStringLiteral("R:") + QString::number(row) + QStringLiteral(" C:") + QString::number(col);
  // A selection can run up or left from the current cell, hence the absolute difference, plus one
  // for the cell itself. From row 3 to row 5 in column 2 gives 3 and 1, shown as 3x1; a single
  // cell gives no size.
  const int r = std::abs(Grid->RowSel() - row) + 1, c = std::abs(Grid->ColSel() - col) + 1;
  if (r > 1 || c > 1)
    text += GetMessageText(533, QStringLiteral(" Selected: ")) + QString::number(r) + QLatin1Char('x') + QString::number(c);
  StatusBar1->showMessage(text);
}

bool frmBrowseTable::OpenTable() {
  if (!Table1 || Table1->TableName.isEmpty()) return false;
  bPreview = false;
  rowCount_ = -1;
  const bool readOnly = svIsReadOnlyTable(Table1->oConn, Table1->TableName);
  if (!Bind(QStringLiteral("Select * From ") + BracketName(Table1->TableName), readOnly)) return false;
  QCoreApplication::processEvents();
  UpdateRowCount();
  clsTableView view;
  view.Init(Table1->oConn);
  view.Grid = Grid;
  // The defaults go first so that the saved view, loaded next, is laid over them.
  ApplyDefaultFormats();
  if (view.LoadView(Table1->TableName) && !view.FormatsAsLeft()) RenewFloatingFormats(*Grid, *Table1);
  // Ends the redraw stop that Bind began.
  Grid->SetRedraw(2);
  Grid->SetRow(1);
  setWindowTitle(Table1->TableName);
  return true;
}

bool frmBrowseTable::OpenTableEX(const QString& tbl, const QString& sql, const QString& previewFile, const QString& delimiter,
                                 bool bHeader) {
  (void)delimiter;
  (void)bHeader;
  bPreview = false;
  TableName = tbl;
  if (!previewFile.isEmpty()) {
    setWindowTitle(GetMessageText(524, QStringLiteral("Previewing ")) + previewFile);
    bPreview = true;
  } else if (tbl.isEmpty()) {
    setWindowTitle(SqlResultsText());
    // Marks the window as a query result, which turns off its popup menu and sorting.
    if (Table1) Table1->TableName = SqlResultsText();
  } else {
    setWindowTitle(tbl);
  }
  const QString statement = sql.isEmpty() ? QStringLiteral("Select * from ") + BracketName(tbl) : sql;
  // Filling the box also makes it visible, through the textChanged connection. An opening without
  // a statement leaves it as it was.
  if (!sql.isEmpty()) txtSQL->setPlainText(sql);
  Adodc->ConnectionString = oConn ? oConn->ConnectionString() : QString();
  rowCount_ = -1;
  if (!Bind(statement, svIsReadOnlyTable(oConn, QString()))) return false;
  Grid->SetRow(1);
  long long n = oRs->RecordCount();
  // The model's row count takes precedence over the recordset's, so the caption states the rows
  // the grid offers, within the row limit.
  if (RecordsetGridModel* model = Adodc->Model()) n = model->rowCount();
  rowCount_ = static_cast<int>(n);
  const QString what = bPreview ? GetMessageText(526, QStringLiteral("Preview of ")) + previewFile : (!tbl.isEmpty() ? tbl : sql);
  Adodc->SetCaption(what + QStringLiteral(" - ") + Count(n) + RowsAfterCount(n, RowsText()));
  if (!tbl.isEmpty() && !bPreview) {
    clsTableView view;
    view.Init(oConn);
    view.Grid = Grid;
    ApplyDefaultFormats();
    if (view.LoadView(tbl) && !view.FormatsAsLeft() && Table1) RenewFloatingFormats(*Grid, *Table1);
  } else {
    // A query's rows and a preview show each value as its own text, whole.
    Grid->FitColumns();
  }
  Grid->SetRedraw(2);
  return true;
}

// Works on stored tables: an empty name or the query result marker ends it at once.
void frmBrowseTable::SortByColumn(const QString& colName) {
  if (!Table1 || !oRs || Table1->TableName == SqlResultsText() || TableName.isEmpty()) return;
  const int k = oRs->FieldIndex(colName);
  // The name found must equal the heading exactly, case included, otherwise nothing is sorted.
  if (k < 0 || oRs->Field(k).name != colName) return;
  struct Kept {
    int width;
    QString format;
    QString heading;
  };
  std::vector<Kept> kept;
  for (int i = 0; i < Grid->Cols(); ++i) kept.push_back({Grid->ColWidth(i), Grid->ColFormat(i), Grid->TextMatrix(0, i)});
  QString keyword;
  // 0 asks for ascending and becomes 1; 1 asks for DESC and becomes 0. Double-clicks on one
  // heading thus give ascending, descending, ascending, while the other columns keep their own
  // state.
  int& order = ColumnSortOrders[static_cast<size_t>(k)];
  if (order == 0) {
    order = 1;
  } else {
    keyword = QStringLiteral("DESC");
    order = 0;
  }
  // Copied because Bind sets the orders back to 0; they are put back after it.
  const std::vector<int> orders = ColumnSortOrders;
  // A copy of the name, as Bind releases the recordset that holds the original.
  const QString field = oRs->Field(k).name;
  // The status window appears from 1001 rows on. An unknown count, -1, shows none.
  if (rowCount_ > 1000)
    ShowStatus(GetMessageText(530, QStringLiteral("Sorting on ")) + field + QLatin1Char(' ') + keyword,
               GetMessageText(531, QStringLiteral("Please Wait...")));
  const bool readOnly = svIsReadOnlyTable(Table1->oConn, Table1->TableName);
  // The re-read keeps the window's row limit (Bind binds with it) and its columns' look.
  const bool ok = Bind(QStringLiteral("Select * From ") + BracketName(Table1->TableName) + QStringLiteral(" Order By ") +
                           BracketName(field) + QLatin1Char(' ') + keyword,
                       readOnly);
  ColumnSortOrders = orders;
  if (ok) {
    // Rebuilds the screen order from left to right, matching by heading. If B, A was shown and the
    // re-read gives A, B, the first pass moves B to position 0 and the second finds A already at
    // 1. Positions before i are settled and not disturbed.
    for (size_t i = 0; i < kept.size(); ++i) {
      for (int c = 0; c < Grid->Cols(); ++c) {
        if (Grid->TextMatrix(0, c) != kept[i].heading) continue;
        Grid->SetColPosition(c, static_cast<int>(i));
        break;
      }
    }
    // Formats and widths were kept by screen position, so they can be applied once the columns
    // stand in their old order.
    for (size_t i = 0; i < kept.size() && static_cast<int>(i) < Grid->Cols(); ++i)
      Grid->SetColFormat(static_cast<int>(i), kept[i].format);
    for (size_t i = 0; i < kept.size() && static_cast<int>(i) < Grid->Cols(); ++i)
      Grid->SetColWidth(static_cast<int>(i), kept[i].width);
    // k is a field number; after the moves it must be translated to the column's present place on
    // screen.
    Grid->SetSortIndicator(Grid->VisualColumn(k), !keyword.isEmpty());
    Grid->SetRow(1);
  }
  HideStatus(QString(), false);
  Grid->SetRedraw(2);
}

QString frmBrowseTable::cmdSaveTable_Click() {
  WaitCursor wait;
  std::shared_ptr<ado::Recordset> rs = Adodc->Recordset();
  QString name;
  if (rs && oConn) {
    // The copy reads the recordset from its first row, so the grid is detached meanwhile and
    // attached again whether or not the copy succeeded.
    Grid->SetDataSource(nullptr);
    rs->MoveFirst();
    name = svUniqueTableName(oConn, QString(), QStringLiteral("SQLResults"));
    // An empty name is the sign of failure for the rest of the method.
    if (!svRsToTable(oConn, rs, name)) name.clear();
    HideStatus(QString(), false);
    if (RecordsetGridModel* model = Adodc->Model()) Grid->SetDataSource(model);
  }
  // A failure is always reported, whatever the kind of connection.
  if (name.isEmpty()) {
    ShowMessage(GetMessageText(529, QStringLiteral("Unable to create table")) +
                    (LastErrorText.isEmpty() ? QString() : QStringLiteral(": ") + LastErrorText),
                vbCritical);
    return QString();
  }
  if (ConnectionType == 0) {
    // The new table is entered in the active folder before the main window's list is loaded again
    // for the current folder.
    if (const std::shared_ptr<clsFolders> folders = ActiveFolders()) folders->Update(name);
    if (oAuditTrail) oAuditTrail->RecordDerivedTable(name, QString(), QString(), txtSQL->toPlainText());
    if (frmMain* root = RootMainForm()) root->LoadListView(CurrentFolderName);
  }
  return name;
}

bool frmBrowseTable::cmdSaveSheet_Click() {
  WaitCursor wait;
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  std::shared_ptr<ado::Recordset> rs = Adodc->Recordset();
  if (!hooks.recordsetToSheet) {
    ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")), vbCritical);
    return false;
  }
  if (!rs) return false;
  // The export reads the same recordset, so the grid is detached until it has finished, and
  // attached again after a failure too.
  Grid->SetDataSource(nullptr);
  rs->MoveFirst();
  QString heading = txtSQL->toPlainText();
  // The statement becomes the sheet's heading, with its line ends reduced to a single line feed.
  heading.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const bool ok = hooks.recordsetToSheet(oConn, *rs, SqlResultsText(), heading);
  if (!ok) ShowMessage(GetMessageText(528, QStringLiteral("Unable to write sheet")), vbCritical);
  if (RecordsetGridModel* model = Adodc->Model()) Grid->SetDataSource(model);
  return ok;
}

void frmBrowseTable::cmdCancel_Click() { close(); }

void frmBrowseTable::closeEvent(QCloseEvent* event) {
  ReleaseRecordset();
  // Position and size are saved from the normal state alone; a maximized or minimized window would
  // otherwise pass its temporary geometry on to the next one opened.
  if (windowState() == Qt::WindowNoState) {
    SaveFormPosition(this);
    SaveFormSize(this);
  }
  // The name is copied first because the owner needs it for its menu update after TableName has
  // been emptied.
  const QString table = TableName;
  TableName.clear();  // the window list no longer shows this window
  if (parentForm) parentForm->UpdateWindowMenu(table);
  event->accept();
}

// Looks for a visible window with exactly this table name, case included, before creating one.
bool OpenTableInNewWindow(frmMain& window, const QString& table) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* open = qobject_cast<frmBrowseTable*>(w);
    if (!open || open->TableName != table || !open->isVisible()) continue;
    open->show();
    open->raise();
    open->activateWindow();
    return true;
  }
  // Created without a parent, so no other object deletes it. Once shown it deletes itself on
  // closing; if either step fails it was not shown and is deleted here.
  auto* form = new frmBrowseTable();
  if (!form->Initialize(window.oConn, &window, table, 0) || !form->OpenTable()) {
    delete form;
    return false;
  }
  window.UpdateAllWindowMenus();
  form->show();
  form->activateWindow();
  return true;
}

}  // namespace tl
