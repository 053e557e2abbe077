// The main window's side of the open tabs: the per-tab control arrays in the tab area, opening,
// re-selecting, closing and reopening tabs, and the events of the table grids. The strip's own
// events and the explorer splitter are in frmMainTabStrip.cpp.

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVariant>

#include "audit/ui/LineageOutline.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/ui/IconCache.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/ScriptText.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/WebTabEvents.h"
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

bool IsHelpKey(const QString& key) { return key.contains(QLatin1String("its:"), Qt::CaseInsensitive); }

// The icon key of a document type when the caller names none.
QString DocumentIcon(const QString& type) {
  if (type == QLatin1String("tbl")) return QStringLiteral("table");
  if (type == QLatin1String("exp")) return QStringLiteral("exp");
  if (type == QLatin1String("htm")) return QStringLiteral("htm");
  return QStringLiteral("a");
}

QIcon IconOf(const QString& image) {
  if (image == QLatin1String("table")) return StandardIcon(QStyle::SP_FileDialogDetailedView);
  if (image == QLatin1String("view")) return StandardIcon(QStyle::SP_FileDialogContentsView);
  if (image == QLatin1String("help")) return StandardIcon(QStyle::SP_DialogHelpButton);
  if (image == QLatin1String("exp")) return StandardIcon(QStyle::SP_ComputerIcon);
  if (image == QLatin1String("folder") || image == QLatin1String("mdbfolder") || image == QLatin1String("mydocs") ||
      image == QLatin1String("mynet"))
    return StandardIcon(QStyle::SP_DirIcon);
  return StandardIcon(QStyle::SP_FileIcon);
}

// Runs while recording is switched off and puts the recording flag back afterwards, also when
// the caller returns early.
class RecordingPaused {
 public:
  RecordingPaused() : was_(bMacroRecording) { bMacroRecording = false; }
  ~RecordingPaused() { bMacroRecording = was_; }
  RecordingPaused(const RecordingPaused&) = delete;
  RecordingPaused& operator=(const RecordingPaused&) = delete;

 private:
  bool was_;
};

// A page key as a tooltip: blanks for "%20" and a file's path without its "file://" (the path keeps
// its leading "/").
QString PageText(const QString& key) {
  QString text = key;
  text.replace(QLatin1String("%20"), QLatin1String(" "));
  if (text.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive)) text.remove(0, 7);
  return text;
}

}  // namespace

TabLabels DescribeTab(const QString& key, const QString& type, const QString& caption, const QString& icon,
                      const QString& dbFullName, bool isView) {
  TabLabels l;
  if (type == QLatin1String("tbl")) {
    // A table's tab always shows its name, whatever caption was passed.
    l.caption = key;
    l.image = isView ? QStringLiteral("view") : QStringLiteral("table");
    l.toolTip = ShownReference(dbFullName) + QLatin1Char('.') + key;
    return l;
  }
  l.caption = caption;
  if (type == QLatin1String("htm")) {
    l.image = key.startsWith(QLatin1String("its:"), Qt::CaseInsensitive) ? QStringLiteral("help") : icon;
    // A web address keeps its whole text; a page file shows its file name.
    if (l.caption.isEmpty()) l.caption = key.contains(QLatin1String("://")) ? key : FileNamePart(key);
  } else {
    l.image = icon;
    if (l.caption.isEmpty()) l.caption = FileBaseName(key);
  }
  if (l.caption.isEmpty()) l.caption = key;
  l.toolTip = IsHelpKey(key) ? QStringLiteral("Help Index") : PageText(key);
  return l;
}

QString TabStatusText(const QString& toolTip, const QString& caption) {
  if (IsHelpKey(toolTip)) return caption;
  return PageText(toolTip);
}

std::shared_ptr<TabControlArrays> WorkspaceWindow::TabControlsShared() {
  if (!tabControls_) {
    tabControls_ = std::make_shared<TabControlArrays>(frameMain, this);
    tabControls_->WebBrowser1.OnLoad = [this](WebView* view, int index) { WireWebBrowser(*this, view, index); };
    tabControls_->cmbAddress.OnLoad = [this](QComboBox* box, int index) { WireAddressBox(*this, box, index); };
    tabControls_->tbBrowser.OnLoad = [this](QToolBar* bar, int index) { WireBrowserToolbar(*this, bar, index); };
  }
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
  WireTabStrip();
}

void WorkspaceWindow::UpdateTablesOpen() { bTablesOpen = AnyTableTabOpen(); }

bool WorkspaceWindow::IsTableTab(const QString& key) const {
  if (!key.contains(QLatin1Char('.'))) return true;
  // A table name may hold a dot: such a tab is still a table of the open database.
  const clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(key) : nullptr;
  return tab && tab->browserType == QLatin1String("tbl");
}

bool WorkspaceWindow::AnyTableTabOpen() const {
  for (int i = 0; i < TabStrip1->count(); ++i)
    if (IsTableTab(TabKey(i))) return true;
  return false;
}

QString WorkspaceWindow::TabImage(const QString& key) const { return tabImages_.value(key.toLower()); }

clsBrowseTable* WorkspaceWindow::SelectedBrowserTable() {
  if (!BrowserTables || !TabStrip1) return nullptr;
  const int current = TabStrip1->currentIndex();
  return current < 0 ? nullptr : BrowserTables->GetBrowserByKey(TabKey(current));
}

void WorkspaceWindow::SetCurrentTabKey() {
  const int current = TabStrip1->currentIndex();
  if (current >= 0 && !TabKey(current).isEmpty()) CurrentTabKey = TabKey(current);
}

void WorkspaceWindow::SetCurrentColumnName() {
  CurrentColumnName.clear();
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(CurrentTabKey) : nullptr;
  if (!tab || !tab->Grid) return;
  CurrentColumnName = tab->Grid->TextMatrix(0, tab->Grid->Col());
}

void WorkspaceWindow::HideBrowsersForPage(const QString& page) {
  Q_UNUSED(page);
  if (BrowserTables) BrowserTables->Hide(QString());
}

int WorkspaceWindow::FindTab(const QString& key) const {
  for (int i = 0; i < TabStrip1->count(); ++i)
    if (TabKey(i).compare(key, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void WorkspaceWindow::SelectTab(int index) {
  {
    const QSignalBlocker block(TabStrip1);
    TabStrip1->setCurrentIndex(index);
  }
  TabStrip1_Click();
}

void WorkspaceWindow::WireTabGrid(int index) {
  FlexGrid* grid = TabControlsShared()->Grid.Item(index);
  if (!grid) return;
  connect(grid, &FlexGrid::HeaderDoubleClicked, this,
          [this, index](const QString& heading) { Grid_HeaderDblClick(index, heading); });
  connect(grid, &FlexGrid::CellDoubleClicked, this, [this, index](int, int) { Grid_CellDblClick(index); });
  connect(grid, &FlexGrid::UserResizeStarting, this, [this] { bSuppressGridDblClick = true; });
  connect(grid, &FlexGrid::UserResizeEnded, this, [this] { bSuppressGridDblClick = false; });
  connect(grid, &FlexGrid::RowColChanged, this, [this, index] { UpdateGridStatus(index); });
  WireGridEvents(*this, index);
  WireLineageBar(index);
  if (audit::LineageGrid* lineage = TabControlsShared()->aGrid.Item(index)) {
    connect(lineage, &QAbstractItemView::doubleClicked, this, [this, index] { aGrid_DblClick(index); });
    lineage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lineage, &QWidget::customContextMenuRequested, this, [this, lineage](const QPoint& at) {
      mnuaGridContext()->popup(lineage->viewport()->mapToGlobal(at));
    });
  }
}

void WorkspaceWindow::aGrid_DblClick(int index) {
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr;
  if (tab && tab->aGrid) (void)tab->aGrid->EditCurrentDetail(this, false);
}

QMenu* WorkspaceWindow::mnuaGridContext() {
  if (aGridContext_) return aGridContext_;
  aGridContext_ = new QMenu(QStringLiteral("aGridContextMenu"), this);
  aGridContext_->setObjectName(QStringLiteral("mnuaGridContext"));
  const std::pair<const char*, const char*> entries[] = {{"mnuaGridContextCopy", "&Copy To Clipboard"},
                                                         {"mnuaGridContextCopy2Excel", "Copy to &Excel"},
                                                         {"mnuaGridContextShow", "&Show In New Window"}};
  for (const auto& [item, caption] : entries) {
    QAction* action = MenuItem(QString::fromLatin1(item));
    if (action->text().isEmpty()) action->setText(QString::fromLatin1(caption));
    aGridContext_->addAction(action);
  }
  return aGridContext_;
}

namespace {
// The tab of a grid that can take a double-click: found, a table, and not busy.
clsBrowseTable* IdleTableOfGrid(const std::shared_ptr<clsBrowseTables>& tabs, int index) {
  clsBrowseTable* tab = tabs ? tabs->GetBrowserByGridIndex(index) : nullptr;
  if (!tab || tab->browserType != QLatin1String("tbl") || !tab->Grid) return nullptr;
  if (QApplication::overrideCursor() || tab->Grid->cursor().shape() != Qt::ArrowCursor) return nullptr;
  return tab;
}
}  // namespace

void WorkspaceWindow::Grid_HeaderDblClick(int index, const QString& heading) {
  if (bSuppressGridDblClick) return;
  clsBrowseTable* tab = IdleTableOfGrid(BrowserTables, index);
  if (!tab) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  tab->SortGrid(heading);
  QApplication::restoreOverrideCursor();
}

void WorkspaceWindow::Grid_CellDblClick(int index) {
  if (bSuppressGridDblClick) return;
  if (clsBrowseTable* tab = IdleTableOfGrid(BrowserTables, index)) tab->BrowseRow(true);
}

void WorkspaceWindow::UpdateGridStatus(int index) {
  clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByGridIndex(index) : nullptr;
  if (!tab || !tab->Grid || tab->Grid->Redraw() == 0 || tab->nRows == -1) return;
  tab->BrowseRow(false);
  QString text = QStringLiteral("R:") + QString::number(tab->Row()) + QStringLiteral(" C:") + QString::number(tab->Col());
  if (tab->RowsSelected() > 1 || tab->ColsSelected() > 1)
    text += GetMessageText(533, QStringLiteral(" Selected: ")) + QString::number(tab->RowsSelected()) + QLatin1Char('x') +
            QString::number(tab->ColsSelected());
  UpdateStatus(text, std::nullopt, std::nullopt, true);
}

// ---- Opening and re-selecting ----

void WorkspaceWindow::ShowTable(const QString& tblName, const QString& caption, bool bReadOnly, const QString& useIcon) {
  if (tblName.isEmpty()) return;
  const QString type = TabDocumentType(tblName);
  const QString icon = useIcon.isEmpty() ? DocumentIcon(type) : useIcon;
  WriteTraceLog(QStringLiteral("ShowTable: ") + tblName);

  // Recorded before anything is decided: re-selecting a tab and handing a document to the
  // desktop are recorded as well.
  if (bMacroRecording) {
    if (bShowResultPending) {
      bShowResultPending = false;
      RecordScriptLine(QStringLiteral("tlm.ShowTable tlm.NewTableName"));
    } else {
      RecordScriptLine(QStringLiteral("tlm.ShowTable ") + ScriptStringLiteral(tblName));
    }
  }

  if (type != QLatin1String("tbl") && type != QLatin1String("htm") && type != QLatin1String("exp") && !IsHelpKey(tblName)) {
    ShellOpen(tblName);
    if (type == QLatin1String("doc")) ShowMM(tblName);
    return;
  }

  EnsureBrowserTables();
  if (BrowserTables->KeyExists(tblName)) {
    WriteTraceLog(QStringLiteral("Re-ShowTable: ") + tblName);
    BrowserTables->Show(tblName);
    TabStrip1->show();
    const int at = FindTab(tblName);
    if (at >= 0) {
      // The view is shown already: selecting the strip tab raises no click of its own.
      const QSignalBlocker block(TabStrip1);
      TabStrip1->setCurrentIndex(at);
      CurrentTabKey = TabKey(at);
    }
    bTableOpen = type == QLatin1String("tbl");
    WriteTraceLog(QStringLiteral("Re-ShowTable: Enabling Menu Items"));
    EnableMenuItems();
    WriteTraceLog(QStringLiteral("Re-ShowTable: Finished"));
    UpdateAllWindowMenus();
    return;
  }
  // A table needs the window's database.
  if (type == QLatin1String("tbl") && (!bDBOpen || !oConn)) return;
  AddTab(tblName, type, caption, bReadOnly, icon);
}

void WorkspaceWindow::AddTab(const QString& tblName, const QString& type, const QString& caption, bool bReadOnly,
                             const QString& icon) {
  WriteTraceLog(QStringLiteral("ShowTable: Adding tab"));
  const bool wasInitializing = Initializing;
  Initializing = true;
  const bool table = type == QLatin1String("tbl");
  const TabLabels labels = DescribeTab(tblName, type, caption, icon, dbFullName, table && svIsView(oConn, tblName));
  bTableOpen = table;
  if (table) bTablesOpen = true;
  {
    // The strip tab goes in first, as the tab's own key, at the left; selecting it raises no click.
    const QSignalBlocker block(TabStrip1);
    TabStrip1->insertTab(0, IconOf(labels.image), labels.caption);
    TabStrip1->setTabData(0, tblName);
    TabStrip1->setTabToolTip(0, labels.toolTip);
    TabStrip1->setCurrentIndex(0);
  }
  tabImages_.insert(tblName.toLower(), labels.image);
  TabStrip1->show();
  Initializing = wasInitializing;
  QApplication::setOverrideCursor(Qt::WaitCursor);

  if (type == QLatin1String("tbl"))
    UpdateStatus(GetMessageText(1207, QStringLiteral("Loading rows from ")) + tblName + QStringLiteral("..."),
                 GetMessageText(1037, QStringLiteral("Loading...")), std::nullopt, true);

  WriteTraceLog(QStringLiteral("ShowTable: Creating New Controls"));
  const int index = NewControlIndex();
  WriteTraceLog(QStringLiteral("ShowTable: New control index = ") + QString::number(index));
  WriteTraceLog(QStringLiteral("ShowTable: AddBrowserTable"));
  const bool ok = BrowserTables->Add(index, tblName, QString(), bReadOnly);
  if (!ok) {
    // No trace of the tab stays; Add has said why.
    BrowserTables->Remove(tblName);
    tabImages_.remove(tblName.toLower());
    const int at = FindTab(tblName);
    if (at >= 0) {
      const QSignalBlocker block(TabStrip1);
      TabStrip1->removeTab(at);
    }
    UpdateTablesOpen();
    if (TabStrip1->count() > 0) SelectTab(TabStrip1->currentIndex());
    else bTableOpen = false;
  } else {
    WireTabGrid(index);
    // A file chosen in a folder tab opens as any other document does.
    if (FolderView* view = TabControlsShared()->FolderView1.Item(index))
      connect(view, &FolderView::FileActivated, this,
              [this](const QString& path) { ShowTable(path, QString(), false, QString()); });
    // A page's status line names it, as a click on its tab does (a table's says its rows).
    if (!table) UpdateStatus(TabStatusText(labels.toolTip, labels.caption), std::nullopt, std::nullopt, true);
    CurrentTabKey = tblName;
  }

  WriteTraceLog(QStringLiteral("ShowTable: Enabling Menu Items"));
  ShowGridLines(false);
  EnableMenuItems();
  UpdateAllWindowMenus();
  QApplication::restoreOverrideCursor();
  WriteTraceLog(QStringLiteral("ShowTable: Finished"));
  frameMain->show();
}

void WorkspaceWindow::ReopenTable(const QString& tblName) {
  CloseTable(tblName, true);
  ShowTable(tblName, QString(), false, QString());
}

// ---- Closing ----

void WorkspaceWindow::CloseTable(const QString& name, bool bReselect) {
  WriteTraceLog(QStringLiteral("Closing table: ") + name);
  if (TabStrip1->count() == 0) {
    bTablesOpen = false;
    bTableOpen = false;
    EnableMenuItems();
    WriteTraceLog(QStringLiteral("Closing table: Done"));
    return;
  }
  int at = FindTab(name);
  if (at < 0) return;
  const QString key = TabKey(at);
  {
    const QSignalBlocker block(TabStrip1);
    TabStrip1->removeTab(at);
  }
  tabImages_.remove(key.toLower());
  if (BrowserTables) BrowserTables->Remove(key);
  if (bReselect && TabStrip1->count() > 0) {
    // The tab that took the closed one's place, or the new last tab.
    at = std::min(at, TabStrip1->count() - 1);
    SelectTab(at);
  } else if (TabStrip1->count() == 0) {
    bTableOpen = false;
  }
  UpdateTablesOpen();
  UpdateStatus(QString(), QString(), std::nullopt, true);
  EnableMenuItems();
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.CloseTable ") + ScriptStringLiteral(name));
  WriteTraceLog(QStringLiteral("Closing table: Done"));
}

void WorkspaceWindow::CloseTabAt(int index) {
  if (index < 0 || index >= TabStrip1->count()) return;
  CloseTable(TabKey(index), true);
}

void WorkspaceWindow::RemoveTab(int index) {
  if (index < 0 || index >= TabStrip1->count()) return;
  const QString key = TabKey(index);
  {
    // The strip's own change handling waits until the tab is gone.
    const QSignalBlocker block(TabStrip1);
    TabStrip1->removeTab(index);
  }
  tabImages_.remove(key.toLower());
  if (BrowserTables) BrowserTables->Remove(key);
  UpdateTablesOpen();
  if (TabStrip1->count() > 0)
    SelectTab(TabStrip1->currentIndex());
  else
    bTableOpen = false;
}

void WorkspaceWindow::CloseAllTables() {
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.CloseAllTables"));
  const RecordingPaused paused;
  for (;;) {
    int found = -1;
    for (int i = 0; i < TabStrip1->count() && found < 0; ++i)
      if (IsTableTab(TabKey(i))) found = i;
    if (found < 0) break;
    CloseTable(TabKey(found), false);
  }
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (FormName(w) != QLatin1String("frmBrowseTable")) continue;
    if (w->property("parentForm").value<QObject*>() == this) w->close();
  }
  // The last tab that remains is the one shown.
  if (TabStrip1->count() > 0) SelectTab(TabStrip1->count() - 1);
}

bool WorkspaceWindow::CloseAllDocuments(bool bCloseHelpIndex, const QString& DocType) {
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.CloseAllDocuments"));
  const RecordingPaused paused;
  if (!DocType.isEmpty()) {
    for (;;) {
      int found = -1;
      for (int i = 0; i < TabStrip1->count() && found < 0; ++i) {
        const clsBrowseTable* tab = BrowserTables ? BrowserTables->GetBrowserByKey(TabKey(i)) : nullptr;
        if (tab && tab->browserType == DocType) found = i;
      }
      if (found < 0) break;
      CloseTable(TabKey(found), true);
    }
    return true;
  }
  // Documents are not hosted in place here, so no tab holds unsaved changes to ask about.
  while (TabStrip1->count() > 0) {
    const QString key = TabKey(0);
    if (!bCloseHelpIndex && IsHelpKey(key)) {
      SelectTab(0);
      break;
    }
    const int before = TabStrip1->count();
    CloseTable(key, false);
    // A strip tab without a tab browser of its own still goes.
    if (TabStrip1->count() == before) RemoveTab(0);
  }
  return true;
}

}  // namespace tl
