/*
 * Keeps a table of text cells whose items come into being when first written, and edits single
 * cells through a delegate. Writers go through Item, which creates a missing cell; readers look
 * the cell up and fall back to a default, so reading never adds one. Presses and drags in column 0
 * bypass the base class and select whole rows from a shared anchor row. For editing, PrepareText
 * or PrepareDate must run first: createEditor picks the widget by what was prepared, setEditorData
 * fills it and setModelData writes the text back. The event filter ends an edit by key and then
 * tells afterKey.
 */
#include "analysis/stratify/ui/BandGrid.h"

#include "shared/Variant.h"
#include "shared/ui/DateBox.h"
#include "shared/ui/FormControls.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace tl {

namespace {

constexpr int kTwipsPerPixel = 15;

}  // namespace

BandGrid::BandGrid(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(kColumns);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  // With this off, a Tab that keyHook leaves alone moves the focus out of the grid instead of to
  // the next cell.
  setTabKeyNavigation(false);
  setWordWrap(false);
}

// Answers null outside the grid, so the setters built on it silently ignore a bad row or column.
QTableWidgetItem* BandGrid::Item(int row, int col) {
  if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) return nullptr;
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    // Columns 0 and 3 to 14 are never typed into; the dialog opens editors on 1, 2 and 7 itself.
    if (col != 1 && col != 2 && col != 7) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, col, it);
  }
  return it;
}

// Refuses once the grid holds MaxRows rows. A row added with empty text gets no cell items until
// something is written to it.
bool BandGrid::AddItem(const QString& text) {
  if (rowCount() >= MaxRows) return false;
  const int row = rowCount();
  insertRow(row);
  if (!text.isEmpty()) SetTextMatrix(row, 0, text);
  return true;
}

// A row below 0 inserts at the top, and one past the end appends.
void BandGrid::InsertRow(int row) { insertRow(std::clamp(row, 0, rowCount())); }

void BandGrid::SetTextMatrix(int row, int col, const QString& text) {
  QTableWidgetItem* it = Item(row, col);
  if (!it) return;
  it->setText(text);
  // Row 0 is drawn as the headings; the (hidden) header holds them too, so that a screen reader
  // names each column by its heading.
  if (row == 0) {
    if (!horizontalHeaderItem(col)) setHorizontalHeaderItem(col, new QTableWidgetItem);
    horizontalHeaderItem(col)->setText(text);
  }
}

QString BandGrid::TextMatrix(int row, int col) const {
  const QTableWidgetItem* it = row >= 0 && col >= 0 ? item(row, col) : nullptr;
  return it ? it->text() : QString();
}

void BandGrid::SetCellFontBold(int row, int col, bool bold) {
  if (QTableWidgetItem* it = Item(row, col)) {
    QFont f = it->font();
    f.setBold(bold);
    it->setFont(f);
  }
}

bool BandGrid::CellFontBold(int row, int col) const {
  const QTableWidgetItem* it = row >= 0 && col >= 0 ? item(row, col) : nullptr;
  return it && it->font().bold();
}

void BandGrid::SetCellBackColor(int row, int col, uint32_t rgb) {
  if (QTableWidgetItem* it = Item(row, col)) it->setBackground(QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)));
}

// A cell never written or never coloured answers white. The mask drops the alpha byte, so the
// result compares directly with the 0xRRGGBB value given to SetCellBackColor.
uint32_t BandGrid::CellBackColor(int row, int col) const {
  const QTableWidgetItem* it = row >= 0 && col >= 0 ? item(row, col) : nullptr;
  if (!it || it->background().style() == Qt::NoBrush) return 0xFFFFFF;
  return it->background().color().rgb() & 0xFFFFFFu;
}

// Looks for a selected range spanning the current row and answers its opposite end. With rows 3 to
// 7 selected, current row 3 gives 7 and current row 7 gives 3. Without such a range the current
// row itself is the answer.
int BandGrid::RowSel() const {
  for (const QTableWidgetSelectionRange& r : selectedRanges())
    if (currentRow() >= r.topRow() && currentRow() <= r.bottomRow())
      return currentRow() == r.topRow() ? r.bottomRow() : r.topRow();
  return currentRow();
}

int BandGrid::ColSel() const {
  for (const QTableWidgetSelectionRange& r : selectedRanges())
    if (currentColumn() >= r.leftColumn() && currentColumn() <= r.rightColumn())
      return currentColumn() == r.leftColumn() ? r.rightColumn() : r.leftColumn();
  return currentColumn();
}

void BandGrid::SetCurrentCell(int row, int col) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  setCurrentCell(row, col);
}

// r1 is the fixed end and becomes the current row, so RowSel then answers the other end:
// SelectRows(7, 3) selects 3 to 7 with row 7 current and RowSel 3. Rows beyond the grid are cut
// off, and an empty grid is left alone.
void BandGrid::SelectRows(int r1, int r2) {
  const int top = std::max(0, std::min(r1, r2)), bottom = std::min(rowCount() - 1, std::max(r1, r2));
  if (bottom < top) return;
  // NoUpdate moves the current cell without touching the selection, which the next two lines
  // rebuild. Column 1 is the left edge of that range, so ColSel answers the last column.
  setCurrentCell(r1 == top ? top : bottom, 1, QItemSelectionModel::NoUpdate);
  clearSelection();
  setRangeSelected(QTableWidgetSelectionRange(top, 1, bottom, kColumns - 1), true);
}

int BandGrid::ColWidth(int col) const {
  if (col < 0 || col >= columnCount()) return -1;
  return isColumnHidden(col) ? 0 : columnWidth(col) * kTwipsPerPixel;
}

void BandGrid::SetColWidth(int col, int twips) {
  if (col < 0 || col >= columnCount()) return;
  if (twips <= 0) {
    setColumnHidden(col, true);
    return;
  }
  setColumnHidden(col, false);
  // Rounds up to whole pixels, so a small positive width never becomes 0: 100 twips give 114 / 15
  // = 7 pixels, which ColWidth reads back as 105.
  setColumnWidth(col, (twips + kTwipsPerPixel - 1) / kTwipsPerPixel);
}

QRect BandGrid::CellRect(int row, int col) const { return visualRect(model()->index(row, col)); }

void BandGrid::keyPressEvent(QKeyEvent* e) {
  if (keyHook && keyHook(e)) return;
  QTableWidget::keyPressEvent(e);
}

// The base class does not see a press in column 0, so the focus and the cellClicked signal, which
// it would otherwise provide, are handled here.
void BandGrid::mousePressEvent(QMouseEvent* e) {
  const QModelIndex at = indexAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton && at.isValid() && at.column() == 0) {
    // The band numbers select whole rows; Shift extends from the row pressed before.
    if (!(e->modifiers() & Qt::ShiftModifier) || anchorRow_ < 0) anchorRow_ = at.row();
    setFocus(Qt::MouseFocusReason);
    SelectRows(anchorRow_, at.row());
    draggingRows_ = true;
    emit cellClicked(at.row(), 0);
    return;
  }
  // A press elsewhere moves the anchor too, so a later Shift press on a band number extends from
  // this row. A press off the cells clears it.
  anchorRow_ = at.isValid() ? at.row() : -1;
  QTableWidget::mousePressEvent(e);
}

void BandGrid::mouseMoveEvent(QMouseEvent* e) {
  if (draggingRows_ && (e->buttons() & Qt::LeftButton)) {
    const QModelIndex at = indexAt(e->position().toPoint());
    // While the pointer is off the cells the last selection stays.
    if (at.isValid()) SelectRows(anchorRow_, at.row());
    return;
  }
  QTableWidget::mouseMoveEvent(e);
}

void BandGrid::mouseReleaseEvent(QMouseEvent* e) {
  // The base class never saw the press that began this drag, so it is not given the release
  // either.
  if (draggingRows_) {
    draggingRows_ = false;
    return;
  }
  QTableWidget::mouseReleaseEvent(e);
}

// ---- The in-cell editor ---------------------------------------------------------------------

void BandCellDelegate::PrepareText(const QString& text, int caret) {
  asDate_ = false;
  text_ = text;
  caret_ = std::clamp(caret, 0, static_cast<int>(text.size()));
}

void BandCellDelegate::PrepareDate(double date) {
  asDate_ = true;
  date_ = date;
}

QWidget* BandCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex&) const {
  QWidget* editor = nullptr;
  if (asDate_) {
    auto* dtp = new DateBox(parent);
    dtp->setObjectName(QStringLiteral("dtp"));
    // As the grid writes dates.
    dtp->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Dates as far back as the date numbering goes.
    dtp->setMinimumDate(QDate(100, 1, 1));
    editor = dtp;
  } else {
    auto* edit = MakeFormLineEdit(parent, "Text1");
    edit->setFrame(false);
    edit->setFont(option.font);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor = edit;
  }
  open_ = editor;
  // Compares before clearing, because an old editor may be destroyed after a new one has opened,
  // and open_ must then keep the new one.
  QObject::connect(editor, &QObject::destroyed, this, [this, editor] {
    if (open_ == editor) open_ = nullptr;
  });
  return editor;
}

// Fills the editor from the prepared values, not from the cell, so the caller decides what the
// edit starts with.
void BandCellDelegate::setEditorData(QWidget* editor, const QModelIndex&) const {
  if (auto* dtp = qobject_cast<QDateEdit*>(editor)) {
    dtp->setDate(DateTimeFromOleDate(date_).date());
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->setText(text_);
    edit->setCursorPosition(caret_);
  }
}

void BandCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  const QString now = model->data(index, Qt::DisplayRole).toString();
  QString text;
  if (auto* dtp = qobject_cast<QDateEdit*>(editor)) {
    const QDate d = dtp->date();
    const double ole = OleDateFromParts(d.year(), d.month(), d.day());
    // Without a dateText hook the date takes Variant's default text form.
    text = dateText ? dateText(ole) : Variant::Date(ole).ToString();
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    text = edit->text();
  } else {
    return;
  }
  // As typed, no trimming: only a change is written.
  if (text != now) model->setData(index, text, Qt::DisplayRole);
}

// A line edit covers the cell exactly. A date edit may grow to the right and downwards over
// neighbouring cells, its top left corner staying put.
void BandCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  QRect r = option.rect;
  // The date edit keeps a height it can be read at.
  if (qobject_cast<QDateEdit*>(editor)) r.setHeight(std::max(r.height(), editor->sizeHint().height()));
  if (qobject_cast<QDateEdit*>(editor)) r.setWidth(std::max(r.width(), editor->sizeHint().width()));
  editor->setGeometry(r);
}

void BandCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  // The base class only schedules the deletion, so open_ is cleared now and not when the widget
  // finally goes.
  if (open_ == editor) open_ = nullptr;
  QStyledItemDelegate::destroyEditor(editor, index);
}

bool BandCellDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  // An editor already closed (Enter, Escape ...) loses the focus on its way out: nothing more to
  // commit or close.
  if (editor && editor != open_) return false;
  if (editor && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
      case Qt::Key_Escape:
        // No commitData here, so the cell keeps its old text.
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        if (afterKey) afterKey(key);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      // Taken before the editor sees them, so Up and Down leave the cell even in a date edit,
      // where they would otherwise step the date.
      case Qt::Key_Up:
      case Qt::Key_Down:
        // The order matters: the text is in the model and the editor closed before afterKey runs,
        // so the callback can read the cell and open another editor. NoHint keeps the view from
        // moving to another cell by itself.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (afterKey) afterKey(key);
        return true;
      default:
        break;
    }
  }
  // Other keys and events, such as a loss of focus, get the standard delegate handling.
  return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace tl
