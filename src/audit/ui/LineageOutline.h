#pragma once
// The lineage of a table as an outline: a node row per table of the lineage (the table itself
// first, then its second parent's lineage, then its first parent's, each table before its own
// parents) with the table's date, comment and description in three detail rows under it, and
// each table's parents nested under its node. The tree view that shows it under every table tab.

#include "audit/clsAuditTrail.h"
#include "audit/ui/OutlineModel.h"

#include <QTreeView>

#include <optional>
#include <vector>

namespace tl::audit {

// Empties model (two columns) and sets its headers "Audit Trail For " + table and "Details".
void SetupAuditTrailGrid(OutlineModel& model, const QString& table);

// Fills model (two columns) anew: the headers (SetupAuditTrailGrid), then the lineage. Without a lineage (the audit trail is off) only the headers are set. A table whose row
// cannot be read shows "Not available" in its details; an empty comment shows as one blank.
void FillLineageOutline(OutlineModel& model, const QString& table, const std::optional<std::vector<LineageEntry>>& lineage);

// The rows of detail labels, in their order under a node row.
enum class LineageDetail { Date = 1, Comment = 2, Description = 3 };

// A read-only tree over an outline model: the first row is open and every other row closed,
// column 0 fits its texts and rows grow to show descriptions of several lines.
class LineageGrid : public QTreeView {
  Q_OBJECT

 public:
  explicit LineageGrid(QWidget* parent = nullptr);

  OutlineModel* Outline() const { return model_; }
  // Shows the lineage of table (nothing but the headers without one).
  void ShowLineage(const QString& table, const std::optional<std::vector<LineageEntry>>& lineage);
  // Opens the first row and closes the others, and fits column 0.
  void ApplyOutlineState();
  // The double-click on the current cell: a comment value (and, with bDescriptions, a
  // description value) of a table opens the comment dialog over owner; a saved answer goes into
  // the cell and into the audit trail, and the rows fit their texts again. Any other cell, or a
  // cancelled dialog, changes nothing. True when something was stored.
  bool EditCurrentDetail(QWidget* owner, bool bDescriptions);

 private:
  OutlineModel* model_;
};

}  // namespace tl::audit
