/*
 * Translates the grid's own places (row 0 the heading, data rows from 1, columns as seen on
 * screen) into Qt's model indexes and back. LogicalColumn turns a place into the model column that
 * keys the header sections and columns_, and VisualColumn turns it back for results and signals.
 * Painting, TextMatrix and Clip take their cell text from CellText, so they agree on the display
 * format. SetDataSource installs the caller's model or the grid's own, and ResetColumns then
 * starts the column settings anew, so widths, formats and alignments have to be set after binding
 * or SetCols.
 */
#include "shared/ui/FlexGrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

#include "shared/DateOrder.h"
#include "shared/PersonText.h"
#include "shared/VbFormat.h"
#include "shared/ui/WindowPlacement.h"

namespace tl {

namespace {

// The default branch takes flexAlignGeneral and any code outside the nine fixed ones, so numeric
// matters there alone: a number goes right, other values left, both centred vertically.
Qt::Alignment QtAlignment(int code, bool numeric) {
  switch (code) {
    case FlexGrid::flexAlignLeftTop: return Qt::AlignLeft | Qt::AlignTop;
    case FlexGrid::flexAlignLeftCenter: return Qt::AlignLeft | Qt::AlignVCenter;
    case FlexGrid::flexAlignLeftBottom: return Qt::AlignLeft | Qt::AlignBottom;
    case FlexGrid::flexAlignCenterTop: return Qt::AlignHCenter | Qt::AlignTop;
    case FlexGrid::flexAlignCenterCenter: return Qt::AlignCenter;
    case FlexGrid::flexAlignCenterBottom: return Qt::AlignHCenter | Qt::AlignBottom;
    case FlexGrid::flexAlignRightTop: return Qt::AlignRight | Qt::AlignTop;
    case FlexGrid::flexAlignRightCenter: return Qt::AlignRight | Qt::AlignVCenter;
    case FlexGrid::flexAlignRightBottom: return Qt::AlignRight | Qt::AlignBottom;
    default: return (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  }
}

// The value of a cell: the model's value role, else its display value (a double or float the model
// holds is a number, which Qt would write in its shortest exact form, "0.30000000000000004",
// instead of the program's; anything else its text).
Variant CellValue(const QModelIndex& index) {
  const QVariant v = index.data(kGridValueRole);
  // The exact type test keeps out a value that could merely be converted to a Variant. Such a
  // value, or none when the model does not answer the role, falls through to the display value.
  if (v.canConvert<Variant>() && v.userType() == qMetaTypeId<Variant>()) return v.value<Variant>();
  const QVariant shown = index.data(Qt::DisplayRole);
  if (shown.userType() == QMetaType::Float) return Variant(shown.toFloat());
  if (shown.userType() == QMetaType::Double) return Variant(shown.toDouble());
  return Variant(shown.toString());
}

}  // namespace

// Draws each cell with its column's display format and alignment.
class FlexGridDelegate : public QStyledItemDelegate {
 public:
  explicit FlexGridDelegate(FlexGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int logical = index.column();
    // A column with no entry in columns_ keeps the text and alignment the base class gave it.
    if (logical < 0 || logical >= grid_->columns_.size()) return;
    const FlexGrid::ColumnSettings& s = grid_->columns_[logical];
    // Replaces the text the base class took from the model. The base class's sizeHint builds its
    // option through this method too, so FitColumns measures the formatted text and not the raw
    // one.
    option->text = grid_->CellText(index);
    option->displayAlignment = QtAlignment(s.alignment, CellValue(index).IsNumber());
  }

 private:
  FlexGrid* grid_;
};

// Null and empty values give an empty text before any format is looked at, so a format such as
// "0.00" does not turn a missing value into a zero.
QString FormatGridValue(const Variant& value, const QString& format) {
  if (value.IsNull() || value.IsEmpty()) return QString();
  if (format.isEmpty()) return value.IsDate() ? PersonDateText(value.OleValue()) : LocalText(value);
  return FormatLocal(value, format);
}

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new FlexGridDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(verticalHeader()->minimumSectionSize() + 4);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setHighlightSections(false);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  // The own model has to exist before SetDataSource(nullptr), which clears it and installs it.
  own_ = new QStandardItemModel(this);
  SetDataSource(nullptr);

  // The heading row tells a double-click on a heading from one on the edge between two (which
  // fits the column instead and raises no section double-click).
  connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int logical) {
    // The header reports a model column, while TextMatrix expects a place on screen, so the number
    // is turned round first. The two differ once a column was moved.
    const int visual = VisualColumn(logical);
    if (visual >= 0) emit HeaderDoubleClicked(TextMatrix(0, visual));
  });
  // Mouse events over the headings go to the header's viewport, not to the header itself, so the
  // filter sits there and eventFilter compares against that viewport.
  horizontalHeader()->viewport()->installEventFilter(this);
  // Moves over the grid arrive without a button held too (the owner clears its resize guard).
  viewport()->setMouseTracking(true);
  horizontalHeader()->viewport()->setMouseTracking(true);
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit CellDoubleClicked(index.row() + 1, VisualColumn(index.column()));
  });
}

FlexGrid::~FlexGrid() = default;

// The grip is a strip at both ends of a heading. With a grip of 4, a heading from 100 to 180
// answers true for 100 to 103 (unless it is at place 0) and for 177 to 179; past the last shown
// heading, 180 to 183 count as well.
bool FlexGrid::IsResizeEdgeAt(int x) const {
  const QHeaderView* h = horizontalHeader();
  const int logical = h->logicalIndexAt(x);
  const int grip = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
  if (logical < 0) {
    // Just right of the last column: its right edge.
    for (int visual = h->count() - 1; visual >= 0; --visual) {
      const int l = h->logicalIndex(visual);
      // A hidden section has no edge to grab, so the walk goes on leftwards to the last heading
      // that is shown.
      if (h->isSectionHidden(l)) continue;
      const int edge = h->sectionViewportPosition(l) + h->sectionSize(l);
      return x >= edge && x < edge + grip;
    }
    return false;
  }
  const int start = h->sectionViewportPosition(logical);
  const int end = start + h->sectionSize(logical);
  // The left edge of the first column moves nothing.
  if (x < start + grip) return h->visualIndex(logical) > 0;
  return x > end - grip;
}

// Watches without consuming: the event goes on to the base class, so the header still does the
// resizing. resizing_ pairs the signals, so a release that follows a press elsewhere on the
// headings does not emit UserResizeEnded.
bool FlexGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && IsResizeEdgeAt(mouse->position().toPoint().x())) {
        resizing_ = true;
        emit UserResizeStarting();
      }
    } else if (event->type() == QEvent::MouseButtonRelease && resizing_) {
      resizing_ = false;
      emit UserResizeEnded();
    }
  }
  return QTableView::eventFilter(watched, event);
}

void FlexGrid::SetDataSource(QAbstractItemModel* model) {
  bound_ = model != nullptr;
  if (!model) {
    own_->clear();
    model = own_;
  }
  setModel(model);
  // The selection model is new with every model.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { emit RowColChanged(); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit RowColChanged(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { ResetColumns(); });
  connect(model, &QAbstractItemModel::columnsInserted, this, [this] { ResetColumns(); });
  connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { ResetColumns(); });
  // Installing a model does not make the model itself signal a reset, so the settings are sized
  // for its columns here. The connections above cover later changes of its columns.
  ResetColumns();
}

void FlexGrid::ResetColumns() {
  const int n = model() ? model()->columnCount() : 0;
  columns_ = QVector<ColumnSettings>(n);
  QHeaderView* h = horizontalHeader();
  h->setSortIndicatorShown(false);
  // Puts the sections back in model order from the left; a move to place n leaves the places
  // before n alone. From the screen order 2, 0, 1, moving 0 gives 0, 2, 1 and moving 1 gives 0, 1,
  // 2.
  for (int logical = 0; logical < n; ++logical) {
    h->setSectionHidden(logical, false);
    const int visual = h->visualIndex(logical);
    if (visual != logical) h->moveSection(visual, logical);
  }
}

void FlexGrid::SetSortIndicator(int col, bool descending) {
  QHeaderView* h = horizontalHeader();
  const int logical = LogicalColumn(col);
  if (logical < 0) {
    h->setSortIndicatorShown(false);
    return;
  }
  // The mark is kept by model column, so it stays with its column when that is moved;
  // SortIndicatorColumn turns it back into the present place.
  h->setSortIndicator(logical, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  h->setSortIndicatorShown(true);
}

int FlexGrid::SortIndicatorColumn() const {
  const QHeaderView* h = horizontalHeader();
  return h->isSortIndicatorShown() ? VisualColumn(h->sortIndicatorSection()) : -1;
}

// Gives the header's stored order even while no mark is shown, so ask SortIndicatorColumn first
// whether there is one.
bool FlexGrid::SortIndicatorDescending() const { return horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder; }

int FlexGrid::Cols() const { return model() ? model()->columnCount() : 0; }

// Resets the settings of all columns, also when n is the present count, so call it before setting
// formats, alignments or hidden columns.
bool FlexGrid::SetCols(int n) {
  if (bound_ || n < 0) return false;
  own_->setColumnCount(n);
  ResetColumns();
  return true;
}

int FlexGrid::Rows() const { return (model() ? model()->rowCount() : 0) + 1; }

// The heading counts as a row: SetRows(11) makes 10 model rows, and SetRows(1) leaves the heading
// alone. Column settings stay as they are.
bool FlexGrid::SetRows(int n) {
  if (bound_ || n < 1) return false;
  own_->setRowCount(n - 1);
  return true;
}

int FlexGrid::VisualColumn(int logical) const {
  if (logical < 0 || logical >= Cols()) return -1;
  return horizontalHeader()->visualIndex(logical);
}

int FlexGrid::LogicalColumn(int visual) const {
  if (visual < 0 || visual >= Cols()) return -1;
  return horizontalHeader()->logicalIndex(visual);
}

// The pointer leads into columns_, which ResetColumns replaces, so do not keep it across a
// rebinding or a change of the column count. Null stands for a place out of range.
FlexGrid::ColumnSettings* FlexGrid::Settings(int col) {
  const int logical = LogicalColumn(col);
  return logical < 0 || logical >= columns_.size() ? nullptr : &columns_[logical];
}

const FlexGrid::ColumnSettings* FlexGrid::Settings(int col) const {
  const int logical = LogicalColumn(col);
  return logical < 0 || logical >= columns_.size() ? nullptr : &columns_[logical];
}

QString FlexGrid::CellText(const QModelIndex& index) const {
  const int logical = index.column();
  const QString format = logical >= 0 && logical < columns_.size() ? columns_[logical].format : QString();
  if (format.isEmpty()) {
    // A number shows as the script language writes it in the session: every digit (15
    // significant ones for a double), the session's decimal separator. A date shows in the
    // user's short date form, with its time where it has one. Other values show the model's text.
    const Variant value = CellValue(index);
    if (value.IsNumber() || value.IsDate()) return FormatGridValue(value, QString());
    return index.data(Qt::DisplayRole).toString();
  }
  return FormatGridValue(CellValue(index), format);
}

// The block runs over places on screen, so moved columns come out in the order seen; a hidden
// column inside it is included. Without a current cell Row() is 0 and the text is empty.
QString FlexGrid::Clip() const {
  if (Row() < 1 || Col() < 0) return QString();
  const int r1 = std::min(Row(), RowSel()), r2 = std::max(Row(), RowSel());
  const int c1 = std::min(Col(), ColSel()), c2 = std::max(Col(), ColSel());
  QString text;
  for (int r = r1; r <= r2; ++r) {
    if (r > r1) text += QLatin1Char('\n');
    for (int c = c1; c <= c2; ++c) {
      if (c > c1) text += QLatin1Char('\t');
      text += TextMatrix(r, c);
    }
  }
  return text;
}

// "a\tb\r\nc\r\n" becomes the lines "a\tb" and "c", so up to three cells are written. An empty
// text still splits into one empty cell, which is written to the top left place.
int FlexGrid::SetClip(const QString& text) {
  if (!model() || Row() < 1 || Col() < 0) return 0;
  const int top = std::min(Row(), RowSel());
  const int left = std::min(Col(), ColSel());
  QString body = text;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  const QStringList lines = body.split(QLatin1Char('\n'));
  int written = 0;
  // Rows() counts the heading and top is a grid row, so with Rows() at 11 the last row written is
  // grid row 10, model row 9.
  for (int i = 0; i < lines.size() && top + i < Rows(); ++i) {
    const QStringList cells = lines[i].split(QLatin1Char('\t'));
    for (int j = 0; j < cells.size() && left + j < Cols(); ++j) {
      const int logical = LogicalColumn(left + j);
      QAbstractItemModel* m = bound_ ? model() : own_;
      // A cell the model refuses is left out of the count, and the writing goes on with the next
      // one.
      if (m->setData(m->index(top + i - 1, logical), cells[j], Qt::EditRole)) ++written;
    }
  }
  return written;
}

QString FlexGrid::TextMatrix(int row, int col) const {
  const int logical = LogicalColumn(col);
  if (logical < 0 || row < 0 || row >= Rows()) return QString();
  if (row == 0) return model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
  return CellText(model()->index(row - 1, logical));
}

std::optional<double> FlexGrid::ReadCellNumber(int col, const QString& text) const {
  const std::optional<double> session = ReadSessionFormNumber(text);
  const std::optional<double> machine = ParseVbNumber(text);
  // Covers three cases at once: one form alone reads the text, both read the same number, or
  // neither reads it, which returns the empty machine result.
  if (!session || !machine || *session == *machine) return session ? session : machine;
  const ColumnSettings* s = Settings(col);
  // The test formats the session's reading back and compares texts. For German "1.465" that
  // reading is 1465: "#,##0" shows it as "1.465", a match, while "#,##0.00" shows "1.465,00", so
  // the machine's 1.465 is taken.
  return FormatGridValue(Variant(*session), s ? s->format : QString()) == text ? session : machine;
}

bool FlexGrid::SetTextMatrix(int row, int col, const QString& text) {
  const int logical = LogicalColumn(col);
  if (bound_ || logical < 0 || row < 0 || row >= Rows()) return false;
  if (row == 0) return own_->setHeaderData(logical, Qt::Horizontal, text);
  return own_->setData(own_->index(row - 1, logical), text);
}

int FlexGrid::ColWidth(int col) const {
  const int logical = LogicalColumn(col);
  if (logical < 0) return -1;
  const ColumnSettings* s = Settings(col);
  // The header reports 0 for a hidden section, so the width comes from the settings, where
  // SetColHidden put it.
  if (s && horizontalHeader()->isSectionHidden(logical) && s->hiddenWidth >= 0) return PixelsToTwips(s->hiddenWidth);
  return PixelsToTwips(horizontalHeader()->sectionSize(logical));
}

bool FlexGrid::SetColWidth(int col, int twips) {
  const int logical = LogicalColumn(col);
  if (logical < 0 || twips < 0) return false;
  ColumnSettings* s = Settings(col);
  if (s && horizontalHeader()->isSectionHidden(logical)) {
    // The header applies the size when the column is shown again.
    s->hiddenWidth = TwipsToPixels(twips);
  }
  horizontalHeader()->resizeSection(logical, TwipsToPixels(twips));
  return true;
}

// Numbers and dates widen whole, strings widen text, and only text is capped. With the cap at 360,
// a heading of 60 and a string of 500 give 360; a number of 400 in the same column gives 400.
void FlexGrid::FitColumns(int maxTextPixels) {
  QAbstractItemModel* m = model();
  if (!m) return;
  QHeaderView* h = horizontalHeader();
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  // rowAt answers -1 when no row lies at the top, as in an empty grid; the measuring then starts
  // at model row 0.
  const int top = std::max(0, rowAt(0));
  // A view 600 pixels high with rows of 20 holds 31 rows, so kFitRows wins and 50 are measured; at
  // 1200 pixels it is 61. The limit keeps a long table from being read through to its end.
  const int last = std::min(m->rowCount(), top + std::max(kFitRows, viewport()->height() / rowHeight + 1));
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // A little room beyond the text, so that a number does not touch the next column's edge.
  const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 4;
  for (int logical = 0; logical < m->columnCount(); ++logical) {
    if (h->isSectionHidden(logical)) continue;
    int whole = h->sectionSizeHint(logical);
    int text = 0;
    for (int r = top; r < last; ++r) {
      const QModelIndex index = m->index(r, logical);
      const int w = itemDelegateForIndex(index)->sizeHint(option, index).width() + pad;
      if (CellValue(index).IsString())
        text = std::max(text, w);
      else
        whole = std::max(whole, w);
    }
    h->resizeSection(logical, std::max({whole, std::min(text, maxTextPixels), h->minimumSectionSize()}));
  }
}

int FlexGrid::ColAlignment(int col) const {
  const ColumnSettings* s = Settings(col);
  return s ? s->alignment : -1;
}

bool FlexGrid::SetColAlignment(int col, int code) {
  ColumnSettings* s = Settings(col);
  if (!s || code < flexAlignLeftTop || code > flexAlignGeneral) return false;
  s->alignment = code;
  // The setting lives in the grid and not in the model, so no data change is signalled and the
  // repaint has to be asked for.
  viewport()->update();
  return true;
}

QString FlexGrid::ColFormat(int col) const {
  const ColumnSettings* s = Settings(col);
  return s ? s->format : QString();
}

bool FlexGrid::SetColFormat(int col, const QString& format) {
  ColumnSettings* s = Settings(col);
  if (!s) return false;
  s->format = format;
  viewport()->update();
  return true;
}

bool FlexGrid::SetColPosition(int col, int position) {
  if (col < 0 || col >= Cols() || position < 0 || position >= Cols()) return false;
  // moveSection takes places on screen, so neither number goes through LogicalColumn. columns_ is
  // keyed by model column and needs no change.
  horizontalHeader()->moveSection(col, position);
  return true;
}

bool FlexGrid::ColHidden(int col) const {
  const int logical = LogicalColumn(col);
  return logical >= 0 && horizontalHeader()->isSectionHidden(logical);
}

bool FlexGrid::SetColHidden(int col, bool hidden) {
  const int logical = LogicalColumn(col);
  if (logical < 0) return false;
  QHeaderView* h = horizontalHeader();
  ColumnSettings* s = Settings(col);
  // The width has to be read before the section is hidden, since it reads 0 afterwards. Hiding a
  // column that is already hidden skips this, or that 0 would replace the kept width.
  if (hidden && !h->isSectionHidden(logical) && s) s->hiddenWidth = h->sectionSize(logical);
  h->setSectionHidden(logical, hidden);
  if (!hidden && s) {
    if (s->hiddenWidth >= 0) h->resizeSection(logical, s->hiddenWidth);
    // Back to -1, meaning no width is kept; ColWidth then reads the header again.
    s->hiddenWidth = -1;
  }
  return true;
}

bool FlexGrid::SetFrozenCols(int n) {
  if (n < 0 || n > Cols()) return false;
  frozenCols_ = n;
  return true;
}

bool FlexGrid::SetFrozenRows(int n) {
  if (n < 0 || n >= Rows()) return false;
  frozenRows_ = n;
  return true;
}

void FlexGrid::SetRedraw(int value) {
  redraw_ = value;
  setUpdatesEnabled(value != 0);
}

int FlexGrid::Row() const {
  const QModelIndex c = currentIndex();
  return c.isValid() ? c.row() + 1 : 0;
}

// Gives 0 both for the first column and without a current cell; Row() tells the two apart, being 0
// only without one.
int FlexGrid::Col() const {
  const QModelIndex c = currentIndex();
  return c.isValid() ? std::max(0, VisualColumn(c.column())) : 0;
}

namespace {
// The selected block that holds the current cell; an empty range without one.
QItemSelectionRange CurrentRange(const QItemSelectionModel* sm) {
  if (!sm) return {};
  const QModelIndex c = sm->currentIndex();
  const QItemSelection selection = sm->selection();
  for (const QItemSelectionRange& r : selection)
    if (r.contains(c)) return r;
  return {};
}
}  // namespace

int FlexGrid::RowSel() const {
  const QItemSelectionRange r = CurrentRange(selectionModel());
  if (!r.isValid()) return Row();
  const int current = currentIndex().row();
  // The range is in model rows from 0, hence the + 1. With model rows 2 to 4 selected and the
  // current cell in row 4, the far corner is grid row 3.
  return (current == r.top() ? r.bottom() : r.top()) + 1;
}

// Looks for the selected column farthest on screen from the current one, because the edges of a
// model range need not be its outer places. If model columns 0 to 2 stand at places 0, 3 and 1 and
// the current place is 0, the answer is 3.
int FlexGrid::ColSel() const {
  const QItemSelectionRange r = CurrentRange(selectionModel());
  if (!r.isValid()) return Col();
  // Selection ranges are in model columns; the far corner is told as a place on screen.
  const int current = Col();
  int farthest = current;
  for (int logical = r.left(); logical <= r.right(); ++logical) {
    const int visual = VisualColumn(logical);
    if (std::abs(visual - current) > std::abs(farthest - current)) farthest = visual;
  }
  return farthest;
}

bool FlexGrid::SetRow(int row) {
  if (row < 1 || row >= Rows() || Cols() == 0) return false;
  // Without a current cell Col() is 0, so the cursor lands in the column shown first.
  const int logical = std::max(0, LogicalColumn(Col()));
  setCurrentIndex(model()->index(row - 1, logical));
  return true;
}

bool FlexGrid::SetCol(int col) {
  const int logical = LogicalColumn(col);
  if (logical < 0 || Rows() < 2) return false;
  // Without a current cell Row() - 1 is -1, which is raised to 0, the first data row.
  setCurrentIndex(model()->index(std::max(0, Row() - 1), logical));
  return true;
}

// All four places are checked before anything changes, so a refused call leaves cursor and
// selection alone. With no column moved, (5, 2, 3, 0) makes row 5, column 2 current and selects
// model rows 2 to 4, columns 0 to 2; RowSel then answers 3 and ColSel 0.
bool FlexGrid::SetSelection(int row, int col, int rowSel, int colSel) {
  const int a = LogicalColumn(col), b = LogicalColumn(colSel);
  if (a < 0 || b < 0 || row < 1 || rowSel < 1 || row >= Rows() || rowSel >= Rows()) return false;
  const QModelIndex current = model()->index(row - 1, a);
  // NoUpdate moves the cursor without touching the selection, which the select call below then
  // replaces. Each step can emit RowColChanged, so a listener may first see the new cursor with
  // the old selection.
  selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  const QItemSelection block(model()->index(std::min(row, rowSel) - 1, std::min(a, b)),
                             model()->index(std::max(row, rowSel) - 1, std::max(a, b)));
  selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
  return true;
}

// The answer is 0 when no data row lies at the top of the view, as in an empty grid.
int FlexGrid::TopRow() const {
  const int r = rowAt(0);
  return r < 0 ? 0 : r + 1;
}

bool FlexGrid::SetTopRow(int row) {
  if (row < 1 || row >= Rows() || Cols() == 0) return false;
  scrollTo(model()->index(row - 1, std::max(0, LogicalColumn(0))), QAbstractItemView::PositionAtTop);
  return true;
}

void FlexGrid::SetEditable(bool editable) {
  editable_ = editable;
  // A double-click on a cell belongs to the one-record view, so editing starts by key or by a
  // second click on the selected cell.
  setEditTriggers(editable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::SelectedClicked
                           : QAbstractItemView::NoEditTriggers);
}

}  // namespace tl
