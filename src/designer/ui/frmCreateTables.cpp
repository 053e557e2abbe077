/*
 * Lets the user edit a table definition as an outline, keep it in a file and create the tables
 * from it. The data lives in one TableDefGrid; the outline model holds no text, only the parent
 * and child links it derives from the row levels. Commands change the grid first and then call
 * Rebuild, which reloads the model and puts the current cell back. The bBusy flag keeps the row
 * count box and the grid from answering each other's updates, and grid_.changed decides whether
 * saving is offered. Initialize has to run before the window is used, and closing goes through
 * done(), which asks about unsaved changes.
 */
#include "designer/ui/frmCreateTables.h"

#include "designer/ui/frmCreateTablesColumn.h"

#include "designer/TableDefFile.h"
#include "designer/TableGeneration.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/WorkspaceWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace tl {

using namespace designer;

// ---- the outline model ----

DefinitionOutlineModel::DefinitionOutlineModel(TableDefGrid* grid, QObject* parent) : QAbstractItemModel(parent), grid_(grid) { Reload(); }

// Turns the flat rows into a tree by their levels. Entry 0 of both arrays stands for the invisible
// root, so grid row 0 never becomes a node. It must run after rows are added, removed, moved or
// given another level, since the links are not updated otherwise.
void DefinitionOutlineModel::Reload() {
  beginResetModel();
  const int n = grid_->RowCount();
  parentOf_.assign(static_cast<size_t>(n), 0);
  children_.assign(static_cast<size_t>(n), {});
  // Holds the path from the top to the last row handled. A new row first pops the nodes of its own
  // level or deeper, and what remains on top is its parent. Levels 0, 1, 2, 2, 1 in rows 1 to 5
  // give the parents 0, 1, 2, 2, 1.
  std::vector<int> stack;  // open nodes, by level
  for (int r = 1; r < n; ++r) {
    const int level = grid_->Level(r);
    while (!stack.empty() && grid_->Level(stack.back()) >= level) stack.pop_back();
    const int p = stack.empty() ? 0 : stack.back();
    parentOf_[static_cast<size_t>(r)] = p;
    children_[static_cast<size_t>(p)].push_back(r);
    stack.push_back(r);
  }
  endResetModel();
}

// Finds a grid row's place among its siblings, which is the row number Qt wants. The range check
// uses the grid's present row count but the lookup uses the arrays of the last Reload, so Reload
// must come first when the count has changed.
QModelIndex DefinitionOutlineModel::IndexOfRow(int row, int column) const {
  if (row < 1 || row >= grid_->RowCount()) return QModelIndex();
  const auto& siblings = children_[static_cast<size_t>(parentOf_[static_cast<size_t>(row)])];
  const auto it = std::find(siblings.begin(), siblings.end(), row);
  // The grid row travels in the index as its internal id, so an index leads back to its grid row
  // without a search.
  return createIndex(static_cast<int>(it - siblings.begin()), column, static_cast<quintptr>(row));
}

// An invalid parent means the invisible root, whose children are kept in entry 0. Positions
// outside the list or the columns give an invalid index, as Qt expects.
QModelIndex DefinitionOutlineModel::index(int row, int column, const QModelIndex& parent) const {
  const int p = parent.isValid() ? RowOf(parent) : 0;
  if (p < 0 || static_cast<size_t>(p) >= children_.size() || column < 0 || column >= kGridColumns) return QModelIndex();
  const auto& list = children_[static_cast<size_t>(p)];
  if (row < 0 || row >= static_cast<int>(list.size())) return QModelIndex();
  return createIndex(row, column, static_cast<quintptr>(list[static_cast<size_t>(row)]));
}

QModelIndex DefinitionOutlineModel::parent(const QModelIndex& child) const {
  const int r = RowOf(child);
  if (r < 1 || static_cast<size_t>(r) >= parentOf_.size()) return QModelIndex();
  const int p = parentOf_[static_cast<size_t>(r)];
  // A parent index is given in column 0, the column under which rowCount reports children.
  return p == 0 ? QModelIndex() : IndexOfRow(p, 0);
}

int DefinitionOutlineModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only the first column has children; without this test each cell of a table
  // row would claim the same subtree.
  if (parent.isValid() && parent.column() != 0) return 0;
  const int p = parent.isValid() ? RowOf(parent) : 0;
  if (p < 0 || static_cast<size_t>(p) >= children_.size()) return 0;
  return static_cast<int>(children_[static_cast<size_t>(p)].size());
}

int DefinitionOutlineModel::columnCount(const QModelIndex&) const { return kGridColumns; }

QVariant DefinitionOutlineModel::data(const QModelIndex& index, int role) const {
  const int r = RowOf(index);
  if (r < 1) return QVariant();
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
    QString text = grid_->CellText(r, index.column());
    // Line breaks are kept in the cell as the text <crlf>. Only the display turns them into real
    // ones, so "a<crlf>b" shows on two lines while editing and the tooltip get the stored text.
    if (role == Qt::DisplayRole) text.replace(QStringLiteral("<crlf>"), QStringLiteral("\n"));
    return text;
  }
  if (role == Qt::TextAlignmentRole && index.column() > 0) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
  return QVariant();
}

QVariant DefinitionOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kGridColumns)
    return GridHeadings()[static_cast<size_t>(section)];
  return QVariant();
}

// Only the name cell of a table row can be edited in place. cmdRenameTable_Click depends on this
// flag, because the view opens no editor on a cell without it.
Qt::ItemFlags DefinitionOutlineModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  if (index.column() == kTableCol && grid_->IsTableRow(RowOf(index))) f |= Qt::ItemIsEditable;
  return f;
}

// Takes the name typed into the in-place editor. acceptName may refuse it, and then the grid keeps
// the old name; an unset acceptName lets any name through.
bool DefinitionOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != kTableCol) return false;
  const int r = RowOf(index);
  const QString name = value.toString();
  if (acceptName && !acceptName(r, name)) return false;
  grid_->SetCell(r, kTableCol, name);
  emit dataChanged(index, index);
  return true;
}

// ---- the window ----

std::function<QString(QWidget*, bool, const QString&, const QString&)> frmCreateTables::fileDialog =
    [](QWidget* owner, bool save, const QString& title, const QString& start) {
      // Both file dialogs return an empty string on Cancel, which the callers take as "do
      // nothing".
      const QString filter = QStringLiteral("Table Definition Files (*.TableDef)");
      return save ? QFileDialog::getSaveFileName(owner, title, start, filter) : QFileDialog::getOpenFileName(owner, title, start, filter);
    };
// Like fileDialog, this is a replaceable static function, so the window can run with something
// other than a modal dialog behind it.
std::function<void(frmCreateTablesColumn&)> frmCreateTables::showColumnDialog = [](frmCreateTablesColumn& d) { d.exec(); };

namespace {
// The object name is set from the member's name, so a button can be found by it. An empty tip sets
// no tooltip, and a null layout leaves the placing to the caller.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* tip, QVBoxLayout* into) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  if (tip && *tip) b->setToolTip(QString::fromUtf8(tip));
  if (into) into->addWidget(b);
  return b;
}
}  // namespace

frmCreateTables::frmCreateTables(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Create Table(s)"));
  // The integer divisions give a starting size of 791 by 474; Initialize then restores the stored
  // size.
  resize(11865 / 15, 7110 / 15);
  setSizeGripEnabled(true);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  outer->addLayout(top, 1);
  auto* left = new QVBoxLayout;
  top->addLayout(left, 1);
  auto* grpG = new QGroupBox(this);
  grpG->setObjectName(QStringLiteral("grpG"));
  auto* gl = new QVBoxLayout(grpG);
  G = new QTreeView(grpG);
  G->setObjectName(QStringLiteral("G"));
  G->setAccessibleName(QStringLiteral("Table Definitions"));
  model_ = new DefinitionOutlineModel(&grid_, this);
  G->setModel(model_);
  G->setSelectionMode(QAbstractItemView::ExtendedSelection);
  G->setSelectionBehavior(QAbstractItemView::SelectItems);
  // A double click must not open the in-place editor by itself, because the doubleClicked handler
  // below chooses between renaming and the column dialog.
  G->setEditTriggers(QAbstractItemView::EditKeyPressed);
  G->setAllColumnsShowFocus(true);
  G->setUniformRowHeights(false);
  G->setWordWrap(true);
  // The view sends entered only while the mouse is tracked, and the status bar text depends on
  // that signal.
  G->setMouseTracking(true);
  // Each heading shows whole.
  for (int c = 0; c < model_->columnCount(); ++c)
    G->header()->resizeSection(c, std::max(G->header()->sectionSize(c), G->header()->sectionSizeHint(c)));
  // The filter sees Enter before the tree does; see eventFilter.
  G->installEventFilter(this);
  gl->addWidget(G);
  left->addWidget(grpG, 1);
  auto* grpOptions = new QGroupBox(QStringLiteral("Options"), this);
  grpOptions->setObjectName(QStringLiteral("grpOptions"));
  auto* ol = new QHBoxLayout(grpOptions);
  cmdUp = new QPushButton(QStringLiteral("\u2191"), grpOptions);
  cmdUp->setObjectName(QStringLiteral("cmdUp"));
  cmdUp->setToolTip(QStringLiteral("Move Row Up"));
  cmdDown = new QPushButton(QStringLiteral("\u2193"), grpOptions);
  cmdDown->setObjectName(QStringLiteral("cmdDown"));
  cmdDown->setToolTip(QStringLiteral("Move Row Down"));
  lblGenerateRows = new QLabel(QStringLiteral("Sample Rows To Generate:"), grpOptions);
  lblGenerateRows->setObjectName(QStringLiteral("lblGenerateRows"));
  txtRows = MakeFormLineEdit(grpOptions, "txtRows");
  txtRows->setToolTip(QStringLiteral("# of sample rows to generate... Table must contain one or more columns with a specified source."));
  ol->addWidget(cmdUp);
  ol->addWidget(cmdDown);
  ol->addStretch(1);
  ol->addWidget(lblGenerateRows);
  ol->addWidget(txtRows);
  left->addWidget(grpOptions);

  auto* grpButtons = new QGroupBox(this);
  grpButtons->setObjectName(QStringLiteral("grpButtons"));
  auto* bl = new QVBoxLayout(grpButtons);
  cmdGenerate = Button(grpButtons, "cmdGenerate", "&Create Table(s)", "Create tables", bl);
  cmdClose = Button(grpButtons, "cmdClose", "&Done", "", bl);
  bl->addSpacing(12);
  cmdNewColumn = Button(grpButtons, "cmdNewColumn", "&New Column", "Add a new column to the currently selected table", bl);
  cmdEdit = Button(grpButtons, "cmdEdit", "&Edit Column...", "Edit Selected Column", bl);
  cmdDuplicate = Button(grpButtons, "cmdDuplicate", "&Duplicate Column", "Duplicate Selected Column", bl);
  cmdDeleteColumn = Button(grpButtons, "cmdDeleteColumn", "&Remove Column...", "Remove Selected Column", bl);
  bl->addSpacing(12);
  cmdNewTable = Button(grpButtons, "cmdNewTable", "New &Table", "Define a New Table", bl);
  cmdRenameTable = Button(grpButtons, "cmdRenameTable", "Rename Ta&ble...", "Rename Selected Table", bl);
  cmdDeleteTable = Button(grpButtons, "cmdDeleteTable", "Re&move Table...", "Remove Selected Table", bl);
  bl->addSpacing(12);
  cmdNewTableDef = Button(grpButtons, "cmdNewTableDef", "Ne&w TableDef...", "Create a new Table Definition", bl);
  cmdOpen = Button(grpButtons, "cmdOpen", "&Open TableDef...", "Open a Table Definition File (*.TableDef)", bl);
  cmdSave = Button(grpButtons, "cmdSave", "&Save TableDef", "Save Table Definition File (*.TableDef)", bl);
  cmdSaveAs = Button(grpButtons, "cmdSaveAs", "Save &As...", "Save to a new Table Definition File (*.TableDef)", bl);
  bl->addSpacing(12);
  cmdTables = Button(grpButtons, "cmdTables", "&Tables", "", bl);
  cmdColumns = Button(grpButtons, "cmdColumns", "Colu&mns", "", bl);
  bl->addStretch(1);
  top->addWidget(grpButtons);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  outer->addWidget(StatusBar1);

  // The menu entries call the same methods as the buttons, but UpdateCommandStates switches only
  // the buttons. The methods therefore check the current row again themselves.
  mnuTablePopup = new QMenu(this);
  mnuTablePopup->setObjectName(QStringLiteral("mnuTablePopup"));
  mnuTablePopup->addAction(QStringLiteral("&New Table"), this, &frmCreateTables::cmdNewTable_Click)->setObjectName(QStringLiteral("mnuTablePopupNew"));
  mnuTablePopup->addAction(QStringLiteral("Rena&me Table..."), this, &frmCreateTables::cmdRenameTable_Click)->setObjectName(QStringLiteral("mnuTablePopupRename"));
  mnuTablePopup->addAction(QStringLiteral("&Remove Table..."), this, &frmCreateTables::cmdDeleteTable_Click)->setObjectName(QStringLiteral("mnuTablePopupRemove"));
  mnuColPopup = new QMenu(this);
  mnuColPopup->setObjectName(QStringLiteral("mnuColPopup"));
  mnuColPopup->addAction(QStringLiteral("&New Column"), this, &frmCreateTables::cmdNewColumn_Click)->setObjectName(QStringLiteral("mnuColPopupNew"));
  mnuColPopup->addAction(QStringLiteral("&Edit Column..."), this, &frmCreateTables::cmdEdit_Click)->setObjectName(QStringLiteral("mnuColPopupEdit"));
  mnuColPopup->addAction(QStringLiteral("&Duplicate Column"), this, &frmCreateTables::cmdDuplicate_Click)->setObjectName(QStringLiteral("mnuColPopupDuplicate"));
  mnuColPopup->addAction(QStringLiteral("&Remove Column..."), this, &frmCreateTables::cmdDeleteColumn_Click)->setObjectName(QStringLiteral("mnuColPopupRemove"));
  cmdTables->setMenu(mnuTablePopup);
  cmdColumns->setMenu(mnuColPopup);

  connect(cmdUp, &QPushButton::clicked, this, &frmCreateTables::cmdUp_Click);
  connect(cmdDown, &QPushButton::clicked, this, &frmCreateTables::cmdDown_Click);
  connect(cmdGenerate, &QPushButton::clicked, this, &frmCreateTables::cmdGenerate_Click);
  // reject() ends in done(), so this button also passes the question about unsaved changes.
  connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(cmdNewColumn, &QPushButton::clicked, this, &frmCreateTables::cmdNewColumn_Click);
  connect(cmdEdit, &QPushButton::clicked, this, &frmCreateTables::cmdEdit_Click);
  connect(cmdDuplicate, &QPushButton::clicked, this, &frmCreateTables::cmdDuplicate_Click);
  connect(cmdDeleteColumn, &QPushButton::clicked, this, &frmCreateTables::cmdDeleteColumn_Click);
  connect(cmdNewTable, &QPushButton::clicked, this, &frmCreateTables::cmdNewTable_Click);
  connect(cmdRenameTable, &QPushButton::clicked, this, &frmCreateTables::cmdRenameTable_Click);
  connect(cmdDeleteTable, &QPushButton::clicked, this, &frmCreateTables::cmdDeleteTable_Click);
  connect(cmdNewTableDef, &QPushButton::clicked, this, &frmCreateTables::cmdNewTableDef_Click);
  connect(cmdOpen, &QPushButton::clicked, this, &frmCreateTables::cmdOpen_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmCreateTables::cmdSave_Click);
  connect(cmdSaveAs, &QPushButton::clicked, this, &frmCreateTables::cmdSaveAs_Click);
  connect(txtRows, &QLineEdit::textChanged, this, [this](const QString& text) {
    // CurrentChanged sets bBusy while it shows another row's count; without this test that display
    // would be written back as if it had been typed.
    if (bBusy) return;
    const int t = grid_.TableRowOf(CurrentRow());
    if (!grid_.IsTableRow(t)) return;
    // The count belongs to the table even when one of its columns is current. Text that yields an
    // empty cell is passed on as 0, which UpdateTableRow stores as an empty cell again.
    const QString cell = TableDefGrid::RowCountCell(text);
    UpdateTableRow(t, QString(), cell.isEmpty() ? 0 : cell.toInt());
  });
  connect(G, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    // A double click in the first column is ignored here, which leaves it to the tree's own
    // handling of the outline.
    if (index.column() == 0 && !bFromKeyboard) return;
    // On a column row cmdRenameTable is disabled, so a double click in the table name column falls
    // through to editing the column.
    if (index.column() == kTableCol && cmdRenameTable->isEnabled()) cmdRenameTable_Click();
    else if (cmdEdit->isEnabled()) cmdEdit_Click();
  });
  connect(G, &QTreeView::entered, this, [this](const QModelIndex& index) {
    StatusBar1->showMessage(grid_.CellText(DefinitionOutlineModel::RowOf(index), index.column()));
  });
  connect(G, &QTreeView::clicked, this, [this] {
    StatusBar1->clearMessage();
    UpdateCommandStates();
  });
  // The model calls this before it writes a new name, and false leaves the cell as it was. The
  // character test comes first and answers with a beep and the status bar, while a blank or
  // repeated name brings up a message box.
  model_->acceptName = [this](int row, const QString& name) {
    if (!IsValidName(name) || name.contains(QLatin1Char('|'))) {
      StatusBar1->showMessage(GetMessageText(-1, QStringLiteral("Invalid character")));
      QApplication::beep();
      return false;
    }
    if (name.isEmpty()) {
      ShowMessage(GetMessageText(-1, QStringLiteral("Name may not be blank.")), vbCritical);
      return false;
    }
    if (grid_.TableNameExists(name, row)) {
      ShowMessage(GetMessageText(-1, QStringLiteral("A table with that name already exists.")), vbCritical);
      return false;
    }
    return true;
  };
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] { UpdateCommandStates(); });
  connect(G->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CurrentChanged(); });
  // Both signals are needed: extending a selection can change which commands apply while the
  // current cell stays the same, and the other way round.
  connect(G->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { CurrentChanged(); });
}

frmCreateTables::~frmCreateTables() = default;

// The first argument is the connection; the last one is taken as the owning window only when there
// are more than two. Either may be absent, and the grid can still be edited.
bool frmCreateTables::Initialize(const std::vector<Variant>& args) {
  if (!args.empty()) conn_ = VariantObject<ado::Connection>(args[0]);
  if (args.size() > 2) parentForm_ = VariantWidget(args.back());
  // Loading moves the current cell, and bBusy keeps CurrentChanged from acting on a half-built
  // window. The single call at the end then fills the row count box.
  bBusy = true;
  grid_.changed = false;
  RestoreFormPosition(this);
  RestoreFormSize(this);
  tableDefFileName_ = ReadSetting(QStringLiteral("CreateTable"), QStringLiteral("LastTddFile"), Variant(UntitledTableDefPath()), false).ToString();
  // When the last definition file has gone, the window starts with an untitled definition holding
  // one new table. The changed flag is cleared after NewTable, so closing at once asks nothing.
  if (FileExists(tableDefFileName_)) {
    LoadTableDefFile();
  } else {
    tableDefFileName_ = UntitledTableDefPath();
    grid_.ClearGrid();
    grid_.NewTable(FileNamePart(tableDefFileName_));
    grid_.changed = false;
    Rebuild(2);
    // Autosizing shows the source column again in order to measure it, so hiding has to come
    // second.
    AutosizeGridWidths();
    HideSourceColumn();
  }
  UpdateCommandStates();
  UpdateCaption();
  bBusy = false;
  CurrentChanged();
  return true;
}

// ---- rows, selection and state ----

int frmCreateTables::CurrentRow() const { return DefinitionOutlineModel::RowOf(G->currentIndex()); }

void frmCreateTables::SetCurrentRow(int r, int column) {
  const QModelIndex index = model_->IndexOfRow(r, column);
  if (!index.isValid()) return;
  G->setCurrentIndex(index);
  // Qt sends no currentChanged when the cell is already current, so the refresh is asked for
  // directly.
  CurrentChanged();
}

// Selects whole rows from top on. The current cell does not move, so CurrentRow() may lie outside
// the block until it is set as well.
void frmCreateTables::SelectRows(int top, int count) {
  QItemSelection sel;
  for (int r = top; r < top + count; ++r) sel.select(model_->IndexOfRow(r, 0), model_->IndexOfRow(r, kGridColumns - 1));
  G->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  CurrentChanged();
}

// Reports the current row and the block from the lowest to the highest selected row, with the
// current row counted in and gaps filled. Current row 5 with cells selected in rows 3 and 7 gives
// top 3 and 5 rows.
void frmCreateTables::GetSelection(int& row, int& blockTop, int& blockRows) const {
  row = CurrentRow();
  int lo = row, hi = row;
  for (const QModelIndex& i : G->selectionModel()->selectedIndexes()) {
    const int r = DefinitionOutlineModel::RowOf(i);
    if (r < 1) continue;
    // With no current row lo starts below 1, so the first selected row replaces it rather than
    // being compared with it. If nothing is selected either, the block has 0 rows.
    lo = lo < 1 ? r : std::min(lo, r);
    hi = std::max(hi, r);
  }
  blockTop = lo;
  blockRows = lo < 1 ? 0 : hi - lo + 1;
}

// Call this after a change to the grid's rows. The reset drops the selection and the expanded
// state without a signal from the selection model, so both are restored here and CurrentChanged is
// called directly.
void frmCreateTables::Rebuild(int currentRow, int column) {
  model_->Reload();
  G->expandAll();
  if (currentRow >= 1) {
    // A row past the end is drawn back to the last one, so callers may pass the old position after
    // removing rows.
    const QModelIndex index = model_->IndexOfRow(std::min(currentRow, grid_.LastRow()), column);
    G->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  CurrentChanged();
}

void frmCreateTables::CurrentChanged() {
  if (bBusy) return;
  UpdateCommandStates();
  bBusy = true;
  const int r = CurrentRow();
  // A column row shows the count of its table; any other row empties the box. bBusy is set around
  // this line because setText fires textChanged, whose handler would write to the grid.
  txtRows->setText(grid_.IsTableRow(r) || grid_.IsColumnRow(r) ? grid_.CellText(grid_.TableRowOf(r), kRowsCol) : QString());
  bBusy = false;
}

// Derives the buttons' states from the selection and the grid alone, so it may be called at any
// time, even while bBusy is set. Code that sets or clears grid_.changed has to call it afterwards,
// or cmdSave keeps its old state.
void frmCreateTables::UpdateCommandStates() {
  int r = 0, top = 0, rows = 0;
  GetSelection(r, top, rows);
  const bool one = rows == 1;
  const bool isTable = grid_.IsTableRow(r), isColumn = grid_.IsColumnRow(r);
  bool blockHasTable = false;
  for (int i = top; i < top + rows; ++i) blockHasTable = blockHasTable || grid_.IsTableRow(i);
  // A column moves only within its table. With a table in row 2 and its columns in rows 3 and 4,
  // only row 4 can go up and only row 3 can go down.
  cmdUp->setEnabled(one && isColumn && !grid_.IsTableRow(r - 1) && r > 2);
  cmdDown->setEnabled(one && isColumn && !grid_.IsTableRow(r + 1) && top < grid_.LastRow());
  // Row 0 is no outline row and row 1 alone is no table, so at least row 2 has to exist.
  cmdGenerate->setEnabled(grid_.RowCount() > 2);
  cmdNewTable->setEnabled(isTable || (one && r == 1));
  cmdDeleteTable->setEnabled(isTable);
  cmdRenameTable->setEnabled(one && isTable);
  cmdNewColumn->setEnabled(isTable || (one && isColumn));
  // A block that reaches across a table row would take that table's heading with it, so it is
  // refused.
  cmdDeleteColumn->setEnabled(isColumn && !blockHasTable);
  cmdEdit->setEnabled(one && isColumn);
  cmdDuplicate->setEnabled(one && isColumn);
  cmdSave->setEnabled(grid_.changed);
  cmdSaveAs->setEnabled(!grid_.GridIsEmpty());
  // Sample rows need at least one column with a source; otherwise the count box is disabled.
  const bool rowsOn = (isTable || isColumn) && grid_.TableHasSourcedColumn(r);
  txtRows->setEnabled(rowsOn);
  lblGenerateRows->setEnabled(rowsOn);
}

void frmCreateTables::UpdateCaption() {
  setWindowTitle(GetMessageText(-1, QStringLiteral("Create Tables: ")) + FileNamePart(tableDefFileName_));
}

void frmCreateTables::HideSourceColumn() {
  // The stored width is zeroed along with the view, and LoadTableDefFile skips widths of 0 when it
  // sizes the columns.
  grid_.widths[kSourceCol] = 0;
  G->setColumnHidden(kSourceCol, true);
}

// Fits the columns to their contents and leaves the source column visible; callers that want it
// hidden call HideSourceColumn next.
void frmCreateTables::AutosizeGridWidths() {
  G->setColumnHidden(kSourceCol, false);
  for (int c = 0; c < kGridColumns; ++c) {
    G->resizeColumnToContents(c);
    // Stored widths are 15 times the view's: 80 becomes 1200, and LoadTableDefFile divides by 15
    // again.
    grid_.widths[static_cast<size_t>(c)] = G->columnWidth(c) * 15;
  }
}

void frmCreateTables::UpdateColumnRow(int r, const QString& colName, const QString& colType, const QString& colDesc,
                                      const QString& colSource) {
  grid_.SetCell(r, kColNameCol, colName);
  grid_.SetCell(r, kTypeCol, colType);
  grid_.SetCell(r, kDescCol, colDesc);
  grid_.SetCell(r, kSourceCol, colSource);
  // Level 2 is what hangs the row below its level 1 table row when Rebuild reloads the model.
  grid_.SetLevel(r, 2);
  grid_.changed = true;
  Rebuild(r, 2);
}

// Stores a table's sample row count, with 0 or less kept as an empty cell; the name argument is
// not used. Only the one cell is redrawn, because a Rebuild would run CurrentChanged and reset the
// text of txtRows while the user is typing in it.
void frmCreateTables::UpdateTableRow(int r, const QString& tableName, int nRows) {
  (void)tableName;
  grid_.SetLevel(r, 1);
  grid_.SetCell(r, kRowsCol, nRows > 0 ? QString::number(nRows) : QString());
  const QModelIndex index = model_->IndexOfRow(r, kRowsCol);
  emit model_->dataChanged(index, index);
  UpdateCommandStates();
}

// ---- grid commands ----

void frmCreateTables::cmdNewTable_Click() {
  if (!grid_.NewTable(FileNamePart(tableDefFileName_))) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Every new table name is in use. Rename a table called NewTable first.")), vbCritical);
    return;
  }
  Rebuild(2, kTableCol);
  G->setFocus();
}

void frmCreateTables::cmdNewColumn_Click() {
  if (grid_.GridIsEmpty()) return;
  const int row = grid_.NewColumn(CurrentRow());
  if (row < 0) return;
  // The new row must be current before cmdEdit_Click runs, since that method edits whatever
  // CurrentRow() returns.
  Rebuild(row, kColNameCol);
  cmdEdit_Click();
}

void frmCreateTables::cmdDuplicate_Click() {
  const int row = grid_.DuplicateColumn(CurrentRow());
  if (row < 0) return;
  Rebuild(row, kColNameCol);
  cmdEdit_Click();
}

// Fills the column dialog from the grid row and runs it. Init comes first, as it gives the dialog
// this window, the row and the connection.
void frmCreateTables::cmdEdit_Click() {
  if (grid_.GridIsEmpty()) return;
  const int r = CurrentRow();
  if (!grid_.IsColumnRow(r)) return;
  frmCreateTablesColumn dialog(this);
  dialog.Init(this, r, conn_, parentForm_);
  dialog.txtColName->setText(grid_.CellText(r, kColNameCol));
  dialog.txtColDesc->setText(grid_.CellText(r, kDescCol));
  QString typeName, width, scale;
  ParseColumnSpec(grid_.CellText(r, kTypeCol), typeName, width, scale, QStringLiteral("10"));
  // ParseColumnSpec names its parts name, type, size: for "Character(30)" that is the type name,
  // the width and the scale.
  dialog.cmbColType->setCurrentText(typeName);
  // Date and time types, matched anywhere in the name and in any letter case, get no width or
  // decimals in the dialog.
  if (!typeName.contains(QLatin1String("date"), Qt::CaseInsensitive) && !typeName.contains(QLatin1String("time"), Qt::CaseInsensitive)) {
    dialog.txtColWidth->setText(width);
    // A scale of 0 is shown only when the type text holds a comma: Numeric(8,0) shows 0, while a 0
    // parsed from Character(30) leaves the box empty.
    dialog.txtColDecimals->setText(scale == QLatin1String("0") && !grid_.CellText(r, kTypeCol).contains(QLatin1Char(',')) ? QString() : scale);
  }
  const QString source = grid_.CellText(r, kSourceCol);
  if (!source.isEmpty()) {
    QStringList entries;
    QString s = source;
    // One cell holds all source entries, joined by <crlf>. Blank ones are dropped, so
    // "a<crlf><crlf>b" gives the two entries a and b.
    s.replace(QStringLiteral("<crlf>"), QStringLiteral("\r\n"));
    for (const QString& line : s.split(QStringLiteral("\r\n")))
      if (!line.isEmpty()) entries << line;
    dialog.SetEntries(entries);
  }
  if (G->currentIndex().column() == kColNameCol) dialog.txtColName->selectAll();
  // Cleared after the fields are filled, so that the prefilled values do not count as the user's
  // changes.
  dialog.bDirty = false;
  showColumnDialog(dialog);
  AutosizeGridWidths();
  // After Enter the next row becomes current, so columns can be edited one after another.
  // eventFilter clears bFromKeyboard only once this method has returned.
  if (bFromKeyboard) SetCurrentRow(std::min(r + 1, grid_.LastRow()));
}

void frmCreateTables::cmdDeleteColumn_Click() {
  int r = 0, top = 0, rows = 0;
  GetSelection(r, top, rows);
  // The grid judges the whole block, not just the current row, before the user is asked anything.
  const RemoveColumnsCheck check = grid_.CheckRemoveColumns(r, top, rows);
  if (check == RemoveColumnsCheck::Nothing) return;
  if (check == RemoveColumnsCheck::OnlyColumn) {
    ShowMessage(GetMessageText(-1, QStringLiteral("You may not remove the only column from a table.")), vbCritical);
    return;
  }
  const QString prompt = rows > 1 ? GetMessageText(-1, QStringLiteral("Are you sure you would like to remove the selected columns?"))
                                  : GetMessageText(-1, QStringLiteral("Are you sure you would like to remove ")) + grid_.CellText(r, kColNameCol) + QLatin1Char('?');
  if (CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(-1, QStringLiteral("Confirm"))) != vbYes) return;
  grid_.RemoveColumns(top, rows);
  // The row that moved up into the gap becomes current, or the last row when the block stood at
  // the end.
  Rebuild(std::min(top, grid_.LastRow()), kColNameCol);
}

void frmCreateTables::cmdDeleteTable_Click() {
  if (grid_.GridIsEmpty()) return;
  // Starting from a column row removes the whole table it belongs to, and the question names that
  // table.
  const int t = grid_.TableRowOf(CurrentRow());
  if (!grid_.IsTableRow(t)) return;
  const QString prompt = GetMessageText(-1, QStringLiteral("Are you sure you would like to remove ")) + grid_.CellText(t, kTableCol) + QLatin1Char('?');
  if (CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(-1, QStringLiteral("Confirm"))) != vbYes) return;
  grid_.RemoveTable(t);
  Rebuild(std::min(t, grid_.LastRow()));
}

void frmCreateTables::cmdRenameTable_Click() {
  const int t = grid_.TableRowOf(CurrentRow());
  if (!grid_.IsTableRow(t)) return;
  SetCurrentRow(t, kTableCol);
  previousName_ = grid_.CellText(t, kTableCol);
  // The editor only opens here; the typed name arrives later through setData, which has acceptName
  // check it.
  G->edit(model_->IndexOfRow(t, kTableCol));
}

void frmCreateTables::cmdUp_Click() {
  int r = 0, top = 0, rows = 0;
  GetSelection(r, top, rows);
  // The current cell follows the moved row, so repeated clicks carry the same column further up. A
  // refused move leaves everything as it is.
  if (grid_.MoveUp(r, rows)) Rebuild(r - 1, G->currentIndex().column());
}

void frmCreateTables::cmdDown_Click() {
  int r = 0, top = 0, rows = 0;
  GetSelection(r, top, rows);
  if (grid_.MoveDown(r, rows)) Rebuild(r + 1, G->currentIndex().column());
}

// ---- files ----

int frmCreateTables::ConfirmSaveChanges(bool bAllowCancel) {
  // With nothing to save the answer is Yes, so callers need to test only for vbCancel.
  if (!grid_.changed) return vbYes;
  const int answer = CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("Save changes?")),
                                               (bAllowCancel ? vbYesNoCancel : vbYesNo) | vbQuestion, GetMessageText(-1, QStringLiteral("Confirm")));
  if (answer == vbYes) cmdSave_Click();
  return answer;
}

void frmCreateTables::LoadTableDefFile() {
  QString message;
  if (!ReadTableDefFile(grid_, tableDefFileName_, &message)) {
    ShowMessage(message, vbCritical);
    return;
  }
  // The tree is rebuilt first and the file's column widths are applied to it after that.
  Rebuild(2);
  for (int c = 0; c < kGridColumns; ++c) {
    const int w = grid_.widths[static_cast<size_t>(c)];
    if (w > 0) G->setColumnWidth(c, w / 15);
  }
  HideSourceColumn();
  grid_.changed = false;
}

bool frmCreateTables::saveFile() {
  QString message;
  if (!WriteTableDefFile(grid_, tableDefFileName_, &message)) {
    ShowMessage(message, vbCritical);
    return false;
  }
  // The column is -1 when there is no current cell, so it is raised to 0.
  Rebuild(CurrentRow(), std::max(0, G->currentIndex().column()));
  return true;
}

// Proposes the present file as the starting point, or the untitled path when there is none. An
// empty result means that the user cancelled or that no dialog function is set.
QString frmCreateTables::AskFile(bool save) {
  const QString title = save ? QStringLiteral("Select Table Definition File To Save") : QStringLiteral("Select Table Definition File To Open");
  const QString start = tableDefFileName_.isEmpty() ? UntitledTableDefPath() : tableDefFileName_;
  return fileDialog ? fileDialog(this, save, title, start) : QString();
}

void frmCreateTables::cmdNewTableDef_Click() {
  // The question has to come before ClearGrid, since the present definition is gone afterwards.
  if (ConfirmSaveChanges(true) == vbCancel) return;
  tableDefFileName_ = UntitledTableDefPath();
  grid_.ClearGrid();
  grid_.NewTable(FileNamePart(tableDefFileName_));
  Rebuild(2);
  AutosizeGridWidths();
  HideSourceColumn();
  grid_.changed = false;
  UpdateCaption();
  UpdateCommandStates();
}

void frmCreateTables::cmdOpen_Click() {
  // No Cancel is offered here; the user can still back out in the file dialog, which leaves the
  // grid loaded as it is.
  ConfirmSaveChanges(false);
  const QString path = AskFile(false);
  if (path.isEmpty()) return;
  tableDefFileName_ = path;
  LoadTableDefFile();
  grid_.changed = false;
  UpdateCommandStates();
  UpdateCaption();
}

void frmCreateTables::cmdSave_Click() {
  if (grid_.GridIsEmpty() || !grid_.changed) return;
  // An untitled definition has no file of its own yet, so the user is asked for a name.
  if (IsUntitledTableDef(tableDefFileName_)) {
    cmdSaveAs_Click();
    return;
  }
  saveFile();
  UpdateCommandStates();
}

void frmCreateTables::cmdSaveAs_Click() {
  if (grid_.GridIsEmpty()) return;
  QString path;
  for (;;) {
    path = AskFile(true);
    if (path.isEmpty()) return;
    // The ending is added before the untitled test, so the test sees the name that would be
    // written. "Orders" becomes "Orders.TableDef", while "orders.tabledef" stays as it is.
    if (!path.endsWith(QStringLiteral(".TableDef"), Qt::CaseInsensitive)) path += QStringLiteral(".TableDef");
    // One rule for both Save and Save As: an untitled name is never written.
    if (!IsUntitledTableDef(path)) break;
    ShowMessage(GetMessageText(-1, QStringLiteral("Please choose a name other than 'Untitled'")), vbCritical);
  }
  // saveFile writes to tableDefFileName_, so the new path goes in first and the old one returns if
  // the write fails.
  const QString previous = tableDefFileName_;
  tableDefFileName_ = path;
  if (!saveFile()) tableDefFileName_ = previous;
  UpdateCommandStates();
  UpdateCaption();
}

// ---- generation ----

void frmCreateTables::cmdGenerate_Click() {
  if (grid_.GridIsEmpty()) return;
  GenerationHooks hooks;
  // The cast gives null when there is no owner or it is another kind of window; both hooks then do
  // nothing and the tables are still generated.
  auto* w = qobject_cast<WorkspaceWindow*>(parentForm_.data());
  hooks.closeTable = [w](const QString& t) {
    if (w) w->CloseTable(t, true);
  };
  hooks.tablesChanged = [w] {
    if (w && w->oConn) w->LoadListView(CurrentFolderName);
  };
  const GenerationOutcome out = GenerateTables(grid_, conn_, tableDefFileName_, hooks);
  // When an unset parameter stopped the run, the cursor goes to the source cell of that row.
  if (out.unsetRow > 0) SetCurrentRow(out.unsetRow, kSourceCol);
  UpdateCommandStates();
}

// ---- closing and keys ----

void frmCreateTables::done(int result) {
  if (!closing_) {
    // Returning without the base call keeps the window open. closing_ is still false then, so the
    // next attempt asks again.
    if (ConfirmSaveChanges(true) == vbCancel) return;
    WriteSetting(QStringLiteral("CreateTable"), QStringLiteral("LastTddFile"), tableDefFileName_);
    SaveFormPosition(this);
    SaveFormSize(this);
    closing_ = true;
  }
  DialogForm::done(result);
}

// Makes Enter in the tree rename a table or edit a column, by the same choice as a double click.
bool frmCreateTables::eventFilter(QObject* watched, QEvent* event) {
  if (watched == G && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      bFromKeyboard = true;
      const QModelIndex index = G->currentIndex();
      if (index.column() == kTableCol && cmdRenameTable->isEnabled()) cmdRenameTable_Click();
      else if (cmdEdit->isEnabled()) cmdEdit_Click();
      bFromKeyboard = false;
      // Enter is used up here even when neither command is enabled, so it does not reach the tree
      // or a default button.
      return true;
    }
  }
  // The focus event is only watched and passes on to the tree.
  if (watched == G && event->type() == QEvent::FocusIn) UpdateCommandStates();
  return DialogForm::eventFilter(watched, event);
}

// The factory makes a new window on each call, and the caller receives ownership of it.
void RegisterCreateTablesForm() {
  RegisterFormFactory(QStringLiteral("frmCreateTables"), [] { return std::make_unique<frmCreateTables>(); });
}

}  // namespace tl
