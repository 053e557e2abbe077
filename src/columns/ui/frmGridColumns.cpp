/*
 * Three dialogs that change how a table's columns appear in its open tab: which are shown, their
 * format, alignment and width, and their order. The base class checks the table, finds the tab's
 * grid and adds one list row per grid column, calling ItemAdded for each and Filled at the end,
 * where the derived dialogs do their own part. A list row number equals the column's place in the
 * grid, and the actions rely on that. busy_ is on during filling so that signals from the controls
 * do not change the grid. Changes go to the grid as they are made; Close only ends the dialog.
 */
#include "columns/ui/frmGridColumns.h"

#include "columns/ui/ColumnTabs.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormControls.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tl {

namespace {

// Whether grid column col (place on screen) lies wholly inside the visible part of the grid, or
// fills it from its left edge when it is wider than the grid.
bool ColumnInView(const FlexGrid& g, int col) {
  // Two numberings meet here: col is a place on screen, while Qt's view functions take the logical
  // index, which stays with a column when it is moved. Passing col straight to them would measure
  // the wrong column after a rearrangement.
  const int logical = g.LogicalColumn(col);
  if (logical < 0 || g.isColumnHidden(logical)) return false;
  const int x = g.columnViewportPosition(logical);
  const int w = g.columnWidth(logical);
  const int view = g.viewport()->width();
  // In a view 300 pixels wide, a 100 pixel column is in view at 200, but not at 250 (it ends at
  // 350) nor at -10. A 400 pixel column counts only when it starts exactly at 0.
  return x >= 0 && (x + w <= view || (x == 0 && w > view));
}

// The place of the leftmost column in view.
int LeftColumn(const FlexGrid& g) { return g.horizontalHeader()->visualIndexAt(0); }

// The stretch keeps the bottom button at the foot of the dialog. The layout has no parent until
// the caller adds it to its own layout, which then owns it.
QVBoxLayout* ButtonColumn(std::initializer_list<QPushButton*> top, QPushButton* bottom) {
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : top) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(bottom);
  return buttons;
}

}  // namespace

// Makes only the shared controls and sets no layout; each derived constructor adds its own
// controls and arranges them all.
frmGridColumnsBase::frmGridColumnsBase(const QString& caption, QWidget* parent) : DialogForm(parent) {
  setWindowTitle(caption);
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  lstColumns = new QListWidget(this);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Close"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

bool frmGridColumnsBase::Initialize(const std::vector<Variant>& args) {
  // Done here and not in the base constructor, where the controls of the derived dialog would not
  // exist yet.
  LocalizeShellForm(this);
  const std::shared_ptr<ado::Connection> conn = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  const QString table = args.size() > 1 ? args[1].ToString() : QString();
  {
    // Bound only to test that the table can be opened. The inner block ends this object before the
    // tab is looked up.
    clsADOTable check;
    if (!check.Init(conn, nullptr, table)) return false;
  }
  // The owner is taken from the end of the arguments, so an optional one before it does not
  // matter.
  QWidget* owner = args.size() > 2 ? VariantWidget(args.back()) : nullptr;
  clsBrowseTable* tab = TableTab(owner, table);
  // Without an open tab or grid the list stays empty and the dialog still opens, which is why the
  // actions test grid_ first.
  grid_ = tab ? tab->Grid.data() : nullptr;
  busy_ = true;
  int preselected = 0;
  lstColumns->clear();
  if (grid_) {
    for (int c = 0; c < grid_->Cols(); ++c) {
      const QString heading = grid_->TextMatrix(0, c);
      auto* item = new QListWidgetItem(heading, lstColumns);
      // The item is already in the list at this point, so setting its check box raises
      // itemChanged; busy_ keeps that from reaching the grid.
      ItemAdded(item, c);
      if (heading == CurrentColumnName) preselected = c;  // the last match wins
    }
  }
  Filled(preselected);
  busy_ = false;
  return true;
}

// ---- Hide/UnHide ----

frmHideColumns::frmHideColumns(QWidget* parent) : frmGridColumnsBase(QStringLiteral("Hide/UnHide Columns"), parent) {
  cmdAll = MakeFormButton(this, "cmdAll", QStringLiteral("Show &All"));
  cmdNone = MakeFormButton(this, "cmdNone", QStringLiteral("Show &None"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lstColumns, 1);
  layout->addLayout(ButtonColumn({cmdAll, cmdNone, cmdClose}, cmdHelp));
  connect(cmdAll, &QPushButton::clicked, this, [this] { ShowAll(true); });
  connect(cmdNone, &QPushButton::clicked, this, [this] { ShowAll(false); });
  connect(lstColumns, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // The handler serves single clicks and ShowAll alike. The row is used directly as the grid
    // column, and a ticked box means shown, the opposite of the hidden flag that is passed on.
    if (busy_ || !grid_) return;
    grid_->SetColHidden(lstColumns->row(item), item->checkState() != Qt::Checked);
  });
}

void frmHideColumns::ItemAdded(QListWidgetItem* item, int col) {
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(grid_->ColHidden(col) ? Qt::Unchecked : Qt::Checked);
}

void frmHideColumns::Filled(int preselected) {
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(preselected);
}

// Has no grid code of its own: each check box that changes raises itemChanged, whose handler shows
// or hides that column. Boxes already in the wanted state raise nothing.
void frmHideColumns::ShowAll(bool shown) {
  for (int i = 0; i < lstColumns->count(); ++i) lstColumns->item(i)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

// ---- Format ----

frmFormatColumns::frmFormatColumns(QWidget* parent) : frmGridColumnsBase(QStringLiteral("Format Columns"), parent) {
  lstColumns->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cmbFormats = MakeFormCombo(this, "cmbFormats");
  cmbFormats->setEditable(true);
  cmbFormats->setToolTip(QStringLiteral("Choose the format for the selected column(s)"));
  cmbAlign = MakeFormCombo(this, "cmbAlign", QStringLiteral("Choose the alignment for the selected column(s)"));
  txtWidth = MakeFormLineEdit(this, "txtWidth");
  txtWidth->setToolTip(QStringLiteral("Set the width of the selected column(s)"));
  cmdAutoSize = MakeFormButton(this, "cmdAutoSize", QStringLiteral("&Auto Size Column(s)"), QStringLiteral("Autosize the selected column(s)"));
  cmdClose->setToolTip(QStringLiteral("Finished formatting columns"));
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(new QLabel(QStringLiteral("Column Width:"), this));
  widthRow->addWidget(txtWidth);
  auto* middle = new QVBoxLayout;
  middle->addWidget(cmbFormats);
  middle->addWidget(cmbAlign);
  middle->addLayout(widthRow);
  middle->addWidget(cmdAutoSize);
  middle->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lstColumns, 1);
  layout->addLayout(middle);
  layout->addLayout(ButtonColumn({cmdClose}, cmdHelp));
  // Applies the format with each keystroke. The textActivated connection below is still needed:
  // picking the entry already shown changes no text, yet it must be applied to columns selected
  // since.
  connect(cmbFormats, &QComboBox::editTextChanged, this, [this](const QString& t) { ApplyFormat(t); });
  connect(cmbFormats, &QComboBox::textActivated, this, [this](const QString& t) { ApplyFormat(t); });
  connect(cmbAlign, &QComboBox::textActivated, this, [this](const QString& t) { ApplyAlignment(t); });
  // textEdited reports typing only, so a width written by ShowWidth is not sent back to the grid.
  connect(txtWidth, &QLineEdit::textEdited, this, [this](const QString& t) { ApplyWidth(t); });
  connect(cmdAutoSize, &QPushButton::clicked, this, &frmFormatColumns::AutoSize);
  connect(lstColumns, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ColumnClicked(lstColumns->row(item)); });
}

void frmFormatColumns::Filled(int preselected) {
  cmbFormats->clear();
  cmbFormats->addItems({GetMessageText(556, QStringLiteral("General")), GetMessageText(560, QStringLiteral("Currency")),
                        QStringLiteral("#,###"), QStringLiteral("#,###.00"), QStringLiteral("(#,###.00)"), QStringLiteral("#"),
                        QStringLiteral("$"), QStringLiteral("%"), QStringLiteral("YY/MM/DD"), QStringLiteral("MMM DD, YYYY")});
  cmbFormats->setCurrentIndex(-1);
  // "Format" is only a prompt in the edit field. busy_ is still on here, or editTextChanged would
  // apply it to the selected columns as a format.
  cmbFormats->setEditText(QStringLiteral("Format"));
  cmbAlign->clear();
  cmbAlign->addItems({GetMessageText(557, QStringLiteral("Left")), GetMessageText(558, QStringLiteral("Center")),
                      GetMessageText(559, QStringLiteral("Right"))});
  cmbAlign->setPlaceholderText(QStringLiteral("Alignment"));
  cmbAlign->setCurrentIndex(-1);
  if (lstColumns->count() > 0) {
    lstColumns->setCurrentRow(preselected);
    // setCurrentRow does not raise itemClicked, so the click's work, moving the grid to the column
    // and showing its width, is called by hand.
    ColumnClicked(preselected);
  }
}

QList<int> frmFormatColumns::SelectedColumns() const {
  QList<int> out;
  for (int i = 0; i < lstColumns->count(); ++i)
    if (lstColumns->item(i)->isSelected()) out << i;
  return out;
}

void frmFormatColumns::ApplyFormat(const QString& text) {
  if (busy_ || !grid_) return;
  // "General", in the session's language, stands for no format and is sent as an empty string;
  // other texts go to the grid as typed.
  const QString format = text == GetMessageText(556, QStringLiteral("General")) ? QString() : text;
  for (int c : SelectedColumns()) grid_->SetColFormat(c, format);
}

void frmFormatColumns::ApplyAlignment(const QString& text) {
  if (busy_ || !grid_) return;
  int code = -1;
  if (text == GetMessageText(557, QStringLiteral("Left"))) code = FlexGrid::flexAlignLeftTop;
  else if (text == GetMessageText(558, QStringLiteral("Center"))) code = FlexGrid::flexAlignCenterTop;
  else if (text == GetMessageText(559, QStringLiteral("Right"))) code = FlexGrid::flexAlignRightTop;
  // A text that matches none of the three looked-up names leaves the alignment alone.
  if (code < 0) return;
  for (int c : SelectedColumns()) grid_->SetColAlignment(c, code);
}

void frmFormatColumns::ApplyWidth(const QString& text) {
  if (busy_ || !grid_) return;
  // A box being emptied or holding no number yet is no width: the columns stay as they are
  // rather than collapse to nothing between two keystrokes.
  // The width is typed in the session's form (a German "3.000" is 3000 twips).
  const std::optional<double> typed = ReadPersonNumber(text);
  if (!typed) return;
  const double value = *typed;
  // Zero and one million are still accepted. The upper limit also keeps the rounded value well
  // inside an int; 1500.5 becomes 1501, as halves round away from zero.
  if (value < 0 || value > 1.0e6) return;
  const int twips = static_cast<int>(std::lround(value));
  for (int c : SelectedColumns()) grid_->SetColWidth(c, twips);
}

void frmFormatColumns::AutoSize() {
  if (!grid_) return;
  const QList<int> cols = SelectedColumns();
  for (int c : cols) {
    // Qt's own resize call takes a logical index, unlike the grid's Set functions used above, so
    // the place is translated first.
    const int logical = grid_->LogicalColumn(c);
    if (logical >= 0) grid_->resizeColumnToContents(logical);
  }
  // Several columns may now differ in width; the box shows that of the first selected one.
  if (!cols.isEmpty()) ShowWidth(cols.first());
}

void frmFormatColumns::ShowWidth(int col) {
  // The former state is put back rather than false, because Initialize reaches this through Filled
  // and ColumnClicked while busy_ has to stay on.
  const bool was = busy_;
  busy_ = true;
  txtWidth->setText(grid_ ? QString::number(grid_->ColWidth(col)) : QString());
  busy_ = was;
}

void frmFormatColumns::ColumnClicked(int row) {
  if (!grid_ || row < 0) return;
  grid_->SetCol(row);
  ShowWidth(row);
}

// ---- Arrange ----

frmArrangeColumns::frmArrangeColumns(QWidget* parent) : frmGridColumnsBase(QStringLiteral("Arrange Columns"), parent) {
  cmdUp = MakeFormButton(this, "cmdUp", QStringLiteral("Move &Up"), QStringLiteral("Move column up (left)"));
  cmdDown = MakeFormButton(this, "cmdDown", QStringLiteral("Move &Down"), QStringLiteral("Move column down (right)"));
  cmdTop = MakeFormButton(this, "cmdTop", QStringLiteral("Move &Top"), QStringLiteral("Move column to top (leftmost)"));
  cmdBottom =
      MakeFormButton(this, "cmdBottom", QStringLiteral("Move &Bottom"), QStringLiteral("Move column to bottom (rightmost)"));
  cmdClose->setToolTip(QStringLiteral("Finished arranging columns"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lstColumns, 1);
  layout->addLayout(ButtonColumn({cmdUp, cmdDown, cmdTop, cmdBottom, cmdClose}, cmdHelp));
  connect(cmdUp, &QPushButton::clicked, this, [this] { (void)Move(-1); });
  connect(cmdDown, &QPushButton::clicked, this, [this] { (void)Move(1); });
  connect(cmdTop, &QPushButton::clicked, this, [this] { (void)Move(-2); });
  connect(cmdBottom, &QPushButton::clicked, this, [this] { (void)Move(2); });
}

void frmArrangeColumns::Filled(int preselected) {
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(preselected);
}

// The argument is a code, not a distance: -1 and 1 move by one place, -2 and 2 go to the first and
// last place. The list and the grid are moved together so that row and column place stay equal.
bool frmArrangeColumns::Move(int to) {
  const int from = lstColumns->currentRow();
  if (from < 0) {
    ShowMessage(GetMessageText(479, QStringLiteral("Please select a column.")), vbCritical);
    return false;
  }
  const int last = lstColumns->count() - 1;
  int target = from;
  switch (to) {
    case -2: target = 0; break;
    case -1: target = from - 1; break;
    case 1: target = from + 1; break;
    case 2: target = last; break;
    default: break;
  }
  // With 5 columns, moving the last one down gives target 5 against a last of 4 and is refused
  // with a beep. So is a move to the top of a column already there, since target equals from.
  if (target < 0 || target > last || target == from) {
    QApplication::beep();
    return false;
  }
  // takeItem hands the item over to this code and insertItem gives it back to the list; a return
  // between the two would leak it.
  QListWidgetItem* item = lstColumns->takeItem(from);
  // The target counts places after the removal, so it is the final row: moving row 1 of 5 to 3
  // leaves four items, and inserting at 3 makes it the fourth of five.
  lstColumns->insertItem(target, item);
  lstColumns->setCurrentRow(target);
  if (grid_) {
    grid_->SetColPosition(from, target);
    grid_->SetCol(target);
    BringIntoView(target);
  }
  return true;
}

// Needs a grid; Move calls it only after testing grid_.
void frmArrangeColumns::BringIntoView(int col) {
  QScrollBar* bar = grid_->horizontalScrollBar();
  // One column's step at a time towards it, until it is in view or the grid stops moving (a
  // hidden column, or one wider than a narrow grid, never comes wholly into view).
  for (int guard = 0; guard < 10000 && !ColumnInView(*grid_, col); ++guard) {
    const int left = LeftColumn(*grid_);
    const int before = bar->value();
    const int step = std::max(1, bar->singleStep());
    // A column that is itself the leftmost but partly cut off is not greater than left, so the bar
    // steps back and uncovers its start.
    bar->setValue(col > left ? before + step : before - step);
    // A scroll bar keeps its value within its range, so an unchanged value means the end is
    // reached and further steps would do nothing.
    if (bar->value() == before) break;
  }
}

// The names are the keys under which the dialogs are filed; each factory makes a fresh one without
// a parent.
void RegisterGridColumnForms() {
  RegisterFormFactory(QStringLiteral("frmHideColumns"), [] { return std::make_unique<frmHideColumns>(); });
  RegisterFormFactory(QStringLiteral("frmFormatColumns"), [] { return std::make_unique<frmFormatColumns>(); });
  RegisterFormFactory(QStringLiteral("frmArrangeColumns"), [] { return std::make_unique<frmArrangeColumns>(); });
}

}  // namespace tl
