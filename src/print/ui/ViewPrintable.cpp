/*
 * Gives the program's grid, a tree or a table view the PrintableGrid form that the page writer
 * reads. PrintableView chooses the adapter, whose constructor fixes the visible columns and, for a
 * tree, the open rows; cell texts are fetched only when asked for. A column number passed to Cell
 * is a place in that fixed list, not a column of the widget. The adapters do not own the widget,
 * and once it is gone they report no columns and no rows.
 */
#include "print/ui/ViewPrintable.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include "shared/ui/FlexGrid.h"
#include "shared/ui/WindowPlacement.h"

namespace tl::print {

namespace {

// The role holds combined flags, so the right-hand bit is tested alone: AlignRight with
// AlignVCenter is 2 + 128 = 130, and 130 & 2 is not zero. A header without the role counts as not
// right-aligned.
bool RightAligned(const QVariant& alignment) {
  return alignment.isValid() && (alignment.toInt() & Qt::AlignRight);
}

// The program's grid: visible columns by place on screen, texts as TextMatrix shows them.
class FlexGridPrintable : public PrintableGrid {
 public:
  explicit FlexGridPrintable(FlexGrid* grid) : grid_(grid) {
    if (!grid) return;
    // With four columns and column 1 hidden, places_ becomes {0, 2, 3}, so printed column 1 reads
    // grid column 2.
    for (int c = 0; c < grid->Cols(); ++c)
      if (!grid->ColHidden(c)) places_.push_back(c);
  }
  std::vector<GridColumn> Columns() const override {
    std::vector<GridColumn> columns;
    if (!grid_) return columns;
    for (int c : places_) {
      const int align = grid_->ColAlignment(c);
      const bool right = align >= FlexGrid::flexAlignRightTop && align <= FlexGrid::flexAlignRightBottom;
      columns.push_back({grid_->TextMatrix(0, c), grid_->ColWidth(c), right});
    }
    return columns;
  }
  // Grid row 0 holds the headings, so 11 grid rows give 10 data rows, and Cell adds 1 to reach
  // them; the two must change together.
  int RowCount() const override { return grid_ ? std::max(0, grid_->Rows() - 1) : 0; }
  QString Cell(int row, int column) const override {
    if (!grid_ || column < 0 || column >= static_cast<int>(places_.size())) return QString();
    return grid_->TextMatrix(row + 1, places_[column]);
  }

 private:
  QPointer<FlexGrid> grid_;
  std::vector<int> places_;
};

// Columns of any item view: the visible sections of its header in screen order.
std::vector<int> VisibleSections(const QHeaderView* header, int count) {
  std::vector<int> sections;
  for (int v = 0; v < count; ++v) {
    // Goes by place on screen: if logical column 2 was dragged to the front, place 0 gives 2.
    // Without a header the model's own order is used.
    const int logical = header ? header->logicalIndex(v) : v;
    if (logical >= 0 && !(header && header->isSectionHidden(logical))) sections.push_back(logical);
  }
  return sections;
}

// A tree or a plain table view: the rows the view shows, through its model.
class ItemViewPrintable : public PrintableGrid {
 public:
  explicit ItemViewPrintable(QAbstractItemView* view) : view_(view) {
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return;
    const QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
      header = tree->header();
      // The open rows from the top, each with its depth.
      for (QModelIndex i = model->index(0, 0); i.isValid(); i = tree->indexBelow(i)) {
        int level = 0;
        // The level is the number of ancestors: a top row has 0, its grandchild 2. The page writer
        // indents the first cell by it.
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) ++level;
        rows_.push_back({QPersistentModelIndex(i), level});
      }
    } else if (auto* table = qobject_cast<QTableView*>(view)) {
      header = table->horizontalHeader();
      flat_ = true;
    }
    sections_ = VisibleSections(header, model->columnCount());
  }
  std::vector<GridColumn> Columns() const override {
    std::vector<GridColumn> columns;
    QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    if (!model) return columns;
    for (int s : sections_) {
      int width = 1440;
      if (auto* tree = qobject_cast<QTreeView*>(view_.data())) width = PixelsToTwips(tree->columnWidth(s));
      if (auto* table = qobject_cast<QTableView*>(view_.data())) width = PixelsToTwips(table->columnWidth(s));
      columns.push_back({model->headerData(s, Qt::Horizontal).toString(), width,
                         RightAligned(model->headerData(s, Qt::Horizontal, Qt::TextAlignmentRole))});
    }
    return columns;
  }
  int RowCount() const override {
    if (!view_ || !view_->model()) return 0;
    // A table's rows are counted in the model at each call and never collected, while a tree's are
    // those gathered by the constructor.
    return flat_ ? view_->model()->rowCount() : static_cast<int>(rows_.size());
  }
  QString Cell(int row, int column) const override {
    QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    if (!model || column < 0 || column >= static_cast<int>(sections_.size())) return QString();
    QModelIndex at;
    if (flat_) {
      at = model->index(row, sections_[column]);
    } else if (row >= 0 && row < static_cast<int>(rows_.size())) {
      const QModelIndex first = rows_[row].index;
      // The stored index stands for the whole row, and its sibling gives the wanted column. If the
      // model has since removed the row, the persistent index is invalid and the cell prints
      // empty.
      at = first.sibling(first.row(), sections_[column]);
    }
    return at.isValid() ? at.data().toString() : QString();
  }
  int RowLevel(int row) const override {
    return flat_ || row < 0 || row >= static_cast<int>(rows_.size()) ? 0 : rows_[row].level;
  }

 private:
  struct Row {
    QPersistentModelIndex index;
    int level;
  };
  QPointer<QAbstractItemView> view_;
  std::vector<int> sections_;
  std::vector<Row> rows_;
  bool flat_ = false;
};

}  // namespace

// FlexGrid is tested first because it is an item view too and would otherwise get the general
// adapter. A null view also ends there, as a grid without columns or rows.
std::shared_ptr<PrintableGrid> PrintableView(QAbstractItemView* view) {
  if (auto* grid = qobject_cast<FlexGrid*>(view)) return std::make_shared<FlexGridPrintable>(grid);
  return std::make_shared<ItemViewPrintable>(view);
}

}  // namespace tl::print
