#include "audit/ui/LineageOutline.h"

#include "shared/AppGlobals.h"

#include <QHeaderView>

namespace tl::audit {

void FillLineageOutline(OutlineModel& model, const QString& table, const std::optional<std::vector<LineageEntry>>& lineage) {
  model.Clear();
  model.SetHeaders({GetMessageText(484, QStringLiteral("Audit Trail For ")) + table, GetMessageText(485, QStringLiteral("Details"))});
  if (!lineage) return;
  const QString notAvailable = GetMessageText(481, QStringLiteral("Not available"));
  const QColor detailBackground(0xF0, 0xF0, 0xF0);
  for (const LineageEntry& e : *lineage) {
    QString date = notAvailable, comment = notAvailable, description = notAvailable;
    if (e.row) {
      date = e.row->TableDate.ToString();
      comment = e.row->Comments.isEmpty() ? QStringLiteral(" ") : e.row->Comments;
      description = e.row->Description;
    }
    model.AddRow(e.level - 1, {e.table, QString()});
    const std::pair<QString, QString> details[] = {{GetMessageText(446, QStringLiteral("Date")), date},
                                                   {GetMessageText(482, QStringLiteral("Comments")), comment},
                                                   {GetMessageText(483, QStringLiteral("Description")), description}};
    for (const auto& [label, value] : details) {
      const int row = model.AddRow(e.level, {label, value});
      model.SetBackground(row, 1, detailBackground);
    }
  }
}

LineageGrid::LineageGrid(QWidget* parent) : QTreeView(parent), model_(new OutlineModel(2, this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setWordWrap(true);
  setUniformRowHeights(false);
  setAlternatingRowColors(false);
  setAllColumnsShowFocus(false);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
}

void LineageGrid::ShowLineage(const QString& table, const std::optional<std::vector<LineageEntry>>& lineage) {
  FillLineageOutline(*model_, table, lineage);
  ApplyOutlineState();
}

void LineageGrid::ApplyOutlineState() {
  collapseAll();
  if (model_->RowCount() >= 1) expand(model_->IndexOfRow(1));
  resizeColumnToContents(0);
}

}  // namespace tl::audit
