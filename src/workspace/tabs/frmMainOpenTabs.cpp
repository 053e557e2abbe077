// The main window's side of the open tabs: the tab strip, the per-tab control arrays in the tab
// area, opening and closing tabs, and the events of the table grids.

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVariant>

#include "shared/Log.h"
#include "shared/Paths.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/EditCommands.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tl {

namespace {

// Lays the tabs out again whenever the tab area or the strip changes size.
class TabAreaWatcher : public QObject {
 public:
  TabAreaWatcher(WorkspaceWindow* window, QObject* parent) : QObject(parent), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && window_ && window_->BrowserTables) window_->BrowserTables->Resize();
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<WorkspaceWindow> window_;
};

}  // namespace

std::shared_ptr<TabControlArrays> WorkspaceWindow::TabControlsShared() {
  if (!tabControls_) tabControls_ = std::make_shared<TabControlArrays>(frameMain, this);
  return tabControls_;
}

int WorkspaceWindow::NewControlIndex() { return TabControlsShared()->NewControlIndex(); }

void WorkspaceWindow::EnsureBrowserTables() {
  if (!BrowserTables) {
    BrowserTables = std::make_shared<clsBrowseTables>();
    BrowserTables->Initialize(oConn, this);
  } else if (BrowserTables->oConn != oConn) {
    // A database opened or closed since: new tabs bind to the window's connection now.
    BrowserTables->oConn = oConn;
  }
  if (tabStripWired_) return;
  tabStripWired_ = true;
  // The tabs' controls lie in frameMain themselves; the page stack has nothing to show.
  if (tabPages_) tabPages_->hide();
  auto* watcher = new TabAreaWatcher(this, frameMain);
  frameMain->installEventFilter(watcher);
  TabStrip1->installEventFilter(watcher);
  connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) { TabStripChanged(index); });
}

void WorkspaceWindow::TabStripChanged(int index) {
  if (index < 0) {
    bTableOpen = false;
  } else {
    const QString key = TabKey(index);
    CurrentTabKey = key;
    clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(key) : nullptr;
    if (tab) BrowserTables->Show(key);
    bTableOpen = tab && tab->browserType == QLatin1String("tbl");
  }
  // The commands of the current tab and of the open tables follow every change of the tabs,
  // however it came (start-up, the recent list, a macro, a click).
  EnableMenuItems();
}

void WorkspaceWindow::UpdateTablesOpen() {
  bTablesOpen = false;
  if (!BrowserTables) return;
  for (const auto& [k, tab] : BrowserTables->Browsers)
    if (tab->browserType == QLatin1String("tbl")) bTablesOpen = true;
}

clsBrowseTable* WorkspaceWindow::SelectedBrowserTable() {
  if (!BrowserTables || !TabStrip1) return nullptr;
  const int current = TabStrip1->currentIndex();
  return current < 0 ? nullptr : BrowserTables->GetBrowserByKey(TabKey(current));
}

int WorkspaceWindow::FindTab(const QString& key) const {
  for (int i = 0; i < TabStrip1->count(); ++i)
    if (TabKey(i).compare(key, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void WorkspaceWindow::WireTabGrid(int index) {
  FlexGrid* grid = TabControlsShared()->Grid.Item(index);
  if (!grid) return;
  connect(grid, &FlexGrid::HeaderClicked, this, [this, index](const QString& heading) {
    clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr;
    if (!tab || tab->browserType != QLatin1String("tbl")) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tab->SortGrid(heading);
    QApplication::restoreOverrideCursor();
  });
  connect(grid, &FlexGrid::CellDoubleClicked, this, [this, index](int, int) {
    if (clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr) tab->BrowseRow(true);
  });
  connect(grid, &FlexGrid::RowColChanged, this, [this, index] { UpdateGridStatus(index); });
  WireGridEvents(*this, index);
}

void WorkspaceWindow::UpdateGridStatus(int index) {
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr;
  if (!tab || !tab->Grid || tab->Grid->Redraw() == 0 || tab->nRows == -1) return;
  tab->BrowseRow(false);
  QString text = QStringLiteral("R:") + QString::number(tab->Row()) + QStringLiteral(" C:") + QString::number(tab->Col());
  if (tab->RowsSelected() > 1 || tab->ColsSelected() > 1)
    text += QStringLiteral(" (") + QString::number(tab->RowsSelected()) + QStringLiteral("x") +
            QString::number(tab->ColsSelected()) + QLatin1Char(')');
  SetStatusBarPanes(text, std::nullopt);
}

void WorkspaceWindow::ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon) {
  Q_UNUSED(useIcon);
  if (tblName.isEmpty()) return;
  const int existing = FindTab(tblName);
  if (existing >= 0) {
    TabStrip1->setCurrentIndex(existing);
    TabStripChanged(existing);
    return;
  }
  EnsureBrowserTables();
  const QString type = TabDocumentType(tblName);
  if (type == QLatin1String("tbl") && (!bDBOpen || !oConn)) return;

  const int index = NewControlIndex();
  QString text = caption;
  if (text.isEmpty()) text = type == QLatin1String("tbl") || tblName.contains(QLatin1String("://")) ? tblName : FileNamePart(tblName);
  if (text.isEmpty()) text = tblName;
  // The strip tab goes in first, as the tab's own key; selecting it waits until the tab is made.
  const QSignalBlocker block(TabStrip1);
  const int stripIndex = TabStrip1->count();
  TabStrip1->insertTab(stripIndex, text);
  TabStrip1->setTabData(stripIndex, tblName);
  if (!BrowserTables->Add(index, tblName, QString(), bReadOnly)) {
    BrowserTables->Remove(tblName);
    const int at = FindTab(tblName);
    if (at >= 0) TabStrip1->removeTab(at);
    UpdateTablesOpen();
    TabStripChanged(TabStrip1->currentIndex());
    return;
  }
  WireTabGrid(index);
  UpdateTablesOpen();
  TabStrip1->setCurrentIndex(FindTab(tblName));
  TabStripChanged(TabStrip1->currentIndex());
}

void WorkspaceWindow::CloseTable(const QString& name, bool bReselect) {
  WriteTraceLog(QStringLiteral("Closing table: ") + name);
  const int at = FindTab(name);
  if (at < 0) return;
  RemoveTab(at);
  if (bReselect && TabStrip1->count() > 0) {
    const int next = std::min(at, TabStrip1->count() - 1);
    TabStrip1->setCurrentIndex(next);
    TabStripChanged(next);
  }
  SetStatusBarPanes(QString(), QString());
}

void WorkspaceWindow::RemoveTab(int index) {
  if (index < 0 || index >= TabStrip1->count()) return;
  const QString key = TabKey(index);
  {
    // The strip's own change handling waits until the tab is gone.
    const QSignalBlocker block(TabStrip1);
    TabStrip1->removeTab(index);
  }
  if (BrowserTables) BrowserTables->Remove(key);
  UpdateTablesOpen();
  TabStripChanged(TabStrip1->currentIndex());
}

void WorkspaceWindow::ClearTableTabs() {
  for (int i = TabStrip1->count() - 1; i >= 0; --i) {
    clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(TabKey(i)) : nullptr;
    if (!tab || tab->browserType == QLatin1String("tbl")) RemoveTab(i);
  }
}

bool WorkspaceWindow::CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType) {
  if (!DocType.isEmpty()) {
    for (int i = TabStrip1->count() - 1; i >= 0; --i) {
      clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(TabKey(i)) : nullptr;
      if (tab && tab->browserType == DocType) CloseTable(TabKey(i), true);
    }
    return true;
  }
  // Documents are not hosted in place here, so no tab holds unsaved changes to ask about.
  while (TabStrip1->count() > 0) {
    if (!bCloseHelpIndex && TabKey(0).contains(QLatin1String("its:"), Qt::CaseInsensitive)) {
      TabStrip1->setCurrentIndex(0);
      TabStripChanged(0);
      break;
    }
    RemoveTab(0);
  }
  return true;
}

}  // namespace tl
