/*
 * Lays subtotals over a browse grid by swapping the grid's model. Initialize has to succeed first:
 * it binds the table, fills both lists from the table's columns and takes the grid from the
 * current tab. Total then looks the chosen names up among the grid's headings, takes off an
 * earlier SubtotalsModel and puts a new one over the model beneath. The lists come from the table
 * but the headings from the grid, so a listed column may not be found there.
 */
#include "analysis/reshape/ui/frmSubtotals.h"

#include "analysis/reshape/ui/ReshapeForm.h"
#include "analysis/reshape/ui/SubtotalsModel.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace tl {

namespace {

// Row 0 of both lists, which is why cmdTotal_Click takes index 0 as nothing chosen.
const QString kSelectColumn = QStringLiteral("Select Column");

}  // namespace

frmSubtotals::frmSubtotals(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Subtotals"));
  // Qt::Tool keeps the window above its parent, so it stays in view while the user works in the
  // grid.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  cmbGroupBy = MakeFormCombo(this, "cmbGroupBy");
  cmbTotalOn = MakeFormCombo(this, "cmbTotalOn");
  cmdTotal = new QPushButton(QStringLiteral("&Total"), this);
  cmdTotal->setObjectName(QStringLiteral("cmdTotal"));
  cmdClose = new QPushButton(QStringLiteral("&Close"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Group By"), this), 0, 0);
  layout->addWidget(cmbGroupBy, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Total On"), this), 1, 0);
  layout->addWidget(cmbTotalOn, 1, 1);
  layout->addWidget(cmdTotal, 2, 0);
  layout->addWidget(cmdClose, 2, 1);
  connect(cmdTotal, &QPushButton::clicked, this, &frmSubtotals::cmdTotal_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frmSubtotals::cmdClose_Click);
}

frmSubtotals::~frmSubtotals() = default;

bool frmSubtotals::Initialize(const std::vector<Variant>& args) {
  table_ = ReshapeForm::BindTable(args, conn_);
  if (!table_) return false;
  // The root main window's current tab, kept for the window's life, weakly.
  auto* root = qobject_cast<WorkspaceWindow*>(oMainForm.data());
  clsBrowseTable* tab = root ? root->CurrentBrowserTable() : nullptr;
  grid_ = tab ? tab->Grid : nullptr;
  // The button is the connection's context object: if the window goes before the grid, the
  // connection goes too and the lambda cannot reach a deleted button.
  if (grid_) connect(grid_.data(), &QObject::destroyed, cmdTotal, [this] { cmdTotal->setEnabled(false); });
  cmdTotal->setEnabled(grid_ != nullptr);

  for (QComboBox* list : {cmbGroupBy, cmbTotalOn}) {
    list->clear();
    list->addItem(GetMessageText(-1, kSelectColumn));
  }
  // With Region (text) and Amount ("N"), Group By offers both and Total On just Amount. The index
  // i is not kept, so list positions must not be used as column numbers.
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i));
    if (!col) continue;
    cmbGroupBy->addItem(col->name);
    if (table_->ColumnType(Variant(i)) == QLatin1String("N")) cmbTotalOn->addItem(col->name);
  }
  cmbGroupBy->setCurrentIndex(0);
  cmbTotalOn->setCurrentIndex(0);
  RestoreFormPosition(this);
  return true;
}

// The grid gets its source model back before the subtotal model is given up, and deleteLater puts
// the deletion off to the event loop. A grid that shows another kind of model is left as it is.
void frmSubtotals::RemoveSubtotals() {
  if (!grid_) return;
  if (auto* shown = qobject_cast<SubtotalsModel*>(grid_->model())) {
    grid_->SetDataSource(shown->sourceModel());
    shown->deleteLater();
  }
}

void frmSubtotals::cmdTotal_Click() {
  if (cmbGroupBy->currentIndex() <= 0 || cmbTotalOn->currentIndex() <= 0) {
    QApplication::beep();
    return;
  }
  // The tab closed since the window opened: there is no grid to total.
  if (!grid_) {
    cmdTotal->setEnabled(false);
    return;
  }
  const QString group = cmbGroupBy->currentText();
  const QString total = cmbTotalOn->currentText();
  if (group == total) {
    CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("The Group By and Total On columns must be different")),
                              vbCritical, AppTitle);
    return;
  }
  // The headings as the grid shows them, exactly; the rightmost of two equal headings counts.
  int groupAt = -1, totalAt = -1;
  auto findColumns = [&] {
    // Reset on each call, so a position from the first search cannot pass for a hit in the second.
    groupAt = totalAt = -1;
    // No early exit: with the headings Region, Amount, Region, groupAt is first 0 and ends as 2.
    for (int c = 0; c < grid_->Cols(); ++c) {
      const QString heading = grid_->TextMatrix(0, c);
      if (heading == group) groupAt = c;
      if (heading == total) totalAt = c;
    }
    return groupAt >= 0 && totalAt >= 0;
  };
  // Checked before the earlier subtotals go: a Total that cannot be made leaves them in place.
  if (!findColumns()) {
    CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("Can't find the Group By or Total On column.")), vbCritical,
                              AppTitle);
    return;
  }
  RemoveSubtotals();
  // Found again on the grid without subtotal rows: its columns may stand elsewhere there.
  if (!findColumns()) return;
  // Read after RemoveSubtotals, so a new SubtotalsModel never sits on top of an older one and sums
  // its subtotal rows.
  QAbstractItemModel* source = grid_->model();
  if (!source) return;
  auto* subtotals = new SubtotalsModel(source, grid_->LogicalColumn(groupAt), grid_->LogicalColumn(totalAt), grid_);
  grid_->SetDataSource(subtotals);
}

void frmSubtotals::cmdClose_Click() {
  SaveFormPosition(this);
  close();
}

}  // namespace tl
