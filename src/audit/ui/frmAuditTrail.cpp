/*
 * Shows the lineage of one table in a window of its own, with a copy command and editing by
 * double-click. ShowAuditTrailWindow brings forward a window already open for the table or makes a
 * new one. For a new one it runs Initialize, which loads the table and restores the saved
 * placement, and then OpenTable, which needs that table's name to read the lineage and fill the
 * grid. Closing the window saves its placement.
 */
#include "audit/ui/frmAuditTrail.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include "audit/clsAuditTrail.h"
#include "audit/ui/LineageOutline.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/frmAuditTrailComment.h"

namespace tl::audit {

frmAuditTrail::frmAuditTrail(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("frmAuditTrail"));
  setWindowTitle(QStringLiteral("AuditTrail"));
  // Qt deletes the window once it is closed, so a pointer got from ShowAuditTrailWindow must not
  // be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  Grid = new LineageGrid(this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, TwipsToPixels(60));
  layout->addWidget(Grid);

  mnuGridPopup = new QMenu(this);
  QAction* copy = mnuGridPopup->addAction(QStringLiteral("&Copy To Clipboard"));
  copy->setObjectName(QStringLiteral("mnuGridPopupCopy"));
  connect(copy, &QAction::triggered, this, [this] { mnuGridPopupCopy_Click(); });
  // For a scroll area this signal reports viewport coordinates, hence the mapping through the
  // viewport and not the grid.
  connect(Grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { mnuGridPopup->popup(Grid->viewport()->mapToGlobal(at)); });
  connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { Grid_DblClick(); });
  // Wide enough for a lineage of a few levels and its descriptions; a saved size replaces it.
  resize(TwipsToPixels(9600), TwipsToPixels(6300));
}

frmAuditTrail::~frmAuditTrail() = default;

bool frmAuditTrail::Initialize(const std::shared_ptr<ado::Connection>& conn, QWidget* parentForm, const QString& table) {
  parentForm_ = parentForm;
  oConn_ = conn;
  auto t = std::make_shared<clsADOTable>();
  // On failure Table1 stays unset and TableName answers an empty text.
  if (!t->Init(conn, nullptr, table)) return false;
  Table1 = t;
  RestoreFormPosition(this);
  RestoreFormSize(this);
  Grid->Outline()->SetHeaders({GetMessageText(484, QStringLiteral("Audit Trail For ")) + table,
                               GetMessageText(485, QStringLiteral("Details"))});
  return true;
}

QString frmAuditTrail::TableName() const { return Table1 ? Table1->TableName : QString(); }

bool frmAuditTrail::OpenTable() {
  const QString table = TableName();
  setWindowTitle(GetMessageText(480, QStringLiteral("AuditTrail: ")) + table);
  const std::shared_ptr<clsAuditTrail> trail = AuditTrail();
  // With no trail installed the lineage is passed as missing, which leaves just the headers.
  FillLineageOutline(*Grid->Outline(), table, trail ? trail->GetLineage(table) : std::nullopt);
  // In the window every node is open.
  Grid->expandAll();
  Grid->resizeColumnToContents(0);
  return true;
}

// Descriptions may be edited here as well as comments; the answer is not needed, as the grid
// updates its own cell.
void frmAuditTrail::Grid_DblClick() { (void)Grid->EditCurrentDetail(this, true); }

void frmAuditTrail::mnuGridPopupCopy_Click() { QApplication::clipboard()->setText(Grid->Outline()->ToText(true)); }

void frmAuditTrail::closeEvent(QCloseEvent* event) {
  // A minimized or maximized window does not have its normal size, so the placement saved earlier
  // is kept.
  if (!isMinimized() && !isMaximized()) {
    SaveFormPosition(this);
    SaveFormSize(this);
  }
  QWidget::closeEvent(event);
}

frmAuditTrail* ShowAuditTrailWindow(const std::shared_ptr<ado::Connection>& conn, QWidget* owner, const QString& table) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* open = qobject_cast<frmAuditTrail*>(w);
    // A window found here is not filled again: it shows the lineage as its last OpenTable read it.
    if (open && open->TableName() == table) {
      open->show();
      open->raise();
      open->activateWindow();
      return open;
    }
  }
  // The owner's top-level window becomes the Qt parent, so this window is destroyed along with it.
  auto* window = new frmAuditTrail(owner ? owner->window() : nullptr);
  if (!window->Initialize(conn, owner, table) || !window->OpenTable()) {
    // The window was never shown or closed, so it is deleted by hand.
    delete window;
    return nullptr;
  }
  window->show();
  window->activateWindow();
  return window;
}

}  // namespace tl::audit
