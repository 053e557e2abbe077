/*
 * Turns a table's lineage into outline rows and lets the user edit the stored texts from the tree
 * that shows them. Each lineage entry becomes a node row followed by three detail rows one level
 * deeper, and EditCurrentDetail relies on that nesting to get from a chosen value back to its
 * table's name. Detail rows are told apart by their label text, so filling and editing must ask
 * for the same messages. An edited text goes into the model first and then to the program's audit
 * trail.
 */
#include "audit/ui/LineageOutline.h"

#include "shared/AppGlobals.h"
#include "shared/ui/frmAuditTrailComment.h"

#include <QHeaderView>

namespace tl::audit {

void SetupAuditTrailGrid(OutlineModel& model, const QString& table) {
  model.Clear();
  model.SetHeaders({GetMessageText(484, QStringLiteral("Audit Trail For ")) + table, GetMessageText(485, QStringLiteral("Details"))});
}

void FillLineageOutline(OutlineModel& model, const QString& table, const std::optional<std::vector<LineageEntry>>& lineage) {
  SetupAuditTrailGrid(model, table);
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
    // Lineage levels count from 1, outline levels from 0. The table asked for (level 1) lands at 0
    // and its details at 1; a parent (level 2) also lands at 1, so it hangs under the table's
    // node, after the details.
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
  // With uniform heights the view would size every row like the first one, and descriptions of
  // several lines would be cut off.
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
  // Has to follow collapseAll, which would close the first row again.
  if (model_->RowCount() >= 1) expand(model_->IndexOfRow(1));
  resizeColumnToContents(0);
}

bool LineageGrid::EditCurrentDetail(QWidget* owner, bool bDescriptions) {
  const QModelIndex at = currentIndex();
  const int row = model_->RowOf(at);
  if (!at.isValid() || at.column() != 1 || row < 1) return false;
  const QString label = model_->Text(row, 0);
  const bool comments = label == GetMessageText(482, QStringLiteral("Comments"));
  const bool description = bDescriptions && label == GetMessageText(483, QStringLiteral("Description"));
  if (!comments && !description) return false;
  // The owner of a detail row is its node row, whose column 0 holds the table name: rows 2 to 4
  // all lead to row 1.
  const QString table = model_->Text(model_->FindOutlineRow(row), 0);
  const QString caption = comments ? GetMessageText(486, QStringLiteral("Comments For ")) + table
                                   : GetMessageText(487, QStringLiteral("AuditTrail Details For ")) + table;
  // An empty comment is shown as one blank, so that its row keeps its height; the blank is no
  // part of the comment and must not come back into it.
  QString current = model_->Text(row, 1);
  if (comments && current == QLatin1String(" ")) current.clear();
  const std::optional<QString> text = EditCommentText(owner, caption, current);
  if (!text) return false;
  model_->SetText(row, 1, *text);
  // The dialog started from the whole description, so false is passed to replace the stored one;
  // true would append the text as a new stamped entry.
  if (const std::shared_ptr<clsAuditTrail> trail = AuditTrail()) {
    if (comments)
      trail->UpdateComments(table, *text);
    else
      trail->UpdateDescription(table, *text, false);
  }
  doItemsLayout();
  return true;
}

}  // namespace tl::audit
