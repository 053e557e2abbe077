#include "workspace/tabs/clsBrowseTables.h"

#include "mailmerge/clsTLMailMerge.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QTabBar>
#include <QTimer>

#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/Startup.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsTableView.h"

namespace tl {

clsBrowseTables::~clsBrowseTables() {
  // One by one from the first, as a collection is emptied; each tab unloads its controls.
  while (!Browsers.empty()) Browsers.erase(Browsers.begin());
}

bool clsBrowseTables::Initialize(const std::shared_ptr<ado::Connection>& objConn, WorkspaceWindow* pForm) {
  oConn = objConn;
  parentForm = pForm;
  return true;
}

int clsBrowseTables::IndexOfKey(const QString& key) const {
  for (size_t i = 0; i < Browsers.size(); ++i)
    if (Browsers[i].first.compare(key, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

clsBrowseTable* clsBrowseTables::GetBrowserByGridIndex(int Index) const {
  for (const auto& [k, tab] : Browsers)
    if (tab->GridIndex == Index) return tab.get();
  return nullptr;
}

clsBrowseTable* clsBrowseTables::GetBrowserByTableName(const QString& TableName) const {
  for (const auto& [k, tab] : Browsers)
    if (tab->Table1 && tab->Table1->TableName == TableName) return tab.get();
  return nullptr;
}

clsBrowseTable* clsBrowseTables::GetBrowserByKey(const QString& key) const {
  const int i = IndexOfKey(key);
  return i < 0 ? nullptr : Browsers[static_cast<size_t>(i)].second.get();
}

bool clsBrowseTables::KeyExists(const QString& key) const { return IndexOfKey(key) >= 0; }

bool clsBrowseTables::Add(int newI, const QString& Table, const QString& key, bool bReadOnly) {
  const QString k = key.isEmpty() ? Table : key;
  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: ") + k);
  if (KeyExists(k)) {
    WriteTraceLog(QStringLiteral("clsBrowserTables: ") + k + QStringLiteral(" already exists. exiting"));
    return false;
  }
  if (!parentForm || newI <= 0) return false;
  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: Creating TableBrowser"));
  auto tab = std::make_shared<clsBrowseTable>();
  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: TableBrowser.Initialize"));
  if (!tab->Initialize(oConn, Table, parentForm, k)) {
    WriteTraceLog(QStringLiteral("clsBrowserTables.Add: TableBrowser.Initialize failed"));
    return false;
  }

  std::shared_ptr<TabControlArrays> arrays = parentForm->TabControlsShared();
  const QString n = QString::number(newI) + QLatin1Char(')');
  auto load = [&](auto& array, const char* name) {
    WriteTraceLog(QStringLiteral("clsBrowserTables.Add: Load ") + QLatin1String(name) + QLatin1Char('(') + n);
    array.Load(newI);
  };
  load(arrays->Grid, "Grid");
  if (FlexGrid* g = arrays->Grid.Item(newI)) g->Tag = Table;
  load(arrays->aGrid, "aGrid");
  load(arrays->picSplitter, "picSplitter");
  load(arrays->AdoDC, "AdoDC");
  // A web engine per tab costs much: only a document tab with something to show gets one (a
  // help page whose file is missing shows an empty tab).
  const bool helpMissing = Table.startsWith(QLatin1String("its:"), Qt::CaseInsensitive) && !FileExists(HelpPageFile(Table));
  // A folder tab lists its folder instead.
  const bool folder = tab->browserType == QLatin1String("exp");
  if (folder) load(arrays->FolderView1, "FolderView1");
  // The help page shown at start-up gets its web engine once the start-up is over: starting the
  // engine takes about half a second and 40 MB, which a macro run from the command line never
  // needs before its first statement (and mostly not at all).
  const bool helpLater = !helpMissing && StartupRunning() && Table.startsWith(QLatin1String("its:"), Qt::CaseInsensitive);
  if (tab->browserType != QLatin1String("tbl") && !helpMissing && !folder && !helpLater)
    load(arrays->WebBrowser1, "WebBrowser1");
  load(arrays->cmbAddress, "cmbAddress");
  load(arrays->lblAddress, "lblAddress");
  load(arrays->tbBrowser, "tbBrowser");
  if (arrays->Grid.Item(newI) == nullptr) {
    ShowMessage(QStringLiteral("Error adding browser for table ") + Table + QLatin1Char('\n') +
                    QStringLiteral("Control index ") + QString::number(newI) + QStringLiteral(" is in use."),
                vbOKOnly);
    return false;
  }
  parentForm->SetFont(static_cast<int16_t>(newI));

  tab->controls_ = arrays;
  tab->Grid = arrays->Grid.Item(newI);
  tab->aGrid = arrays->aGrid.Item(newI);
  tab->wBrowser = arrays->WebBrowser1.Item(newI);
  tab->fView = arrays->FolderView1.Item(newI);
  tab->cmbAddress = arrays->cmbAddress.Item(newI);
  tab->lblAddress = arrays->lblAddress.Item(newI);
  tab->tbBrowser = arrays->tbBrowser.Item(newI);
  tab->SetLineageGridHeight(ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("aGridHeight"), 1755, true).ToLong());
  tab->Adodc = arrays->AdoDC.Item(newI);
  tab->picSplitter = arrays->picSplitter.Item(newI);
  // The lineage grid shows its header until the table is open.
  if (tab->aGrid) tab->aGrid->ShowLineage(Table, std::nullopt);
  tab->GridIndex = newI;

  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: Adding browser to collection"));
  Browsers.emplace_back(k, tab);
  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: Resize"));
  Resize();
  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: OpenTable"));
  bool result = false;
  if (tab->OpenTable(bReadOnly, QString())) {
    WriteTraceLog(QStringLiteral("clsBrowserTables.Add: Show"));
    Show(k);
    result = true;
    if (helpLater) LoadBrowserAfterStartup(k);
  }
  QCoreApplication::processEvents();
  WriteTraceLog(QStringLiteral("clsBrowserTables.Add: finished"));
  return result;
}

void clsBrowseTables::LoadBrowserAfterStartup(const QString& key) {
  QPointer<WorkspaceWindow> window = parentForm;
  if (!window) return;
  QTimer::singleShot(StartupRunning() ? 100 : 0, window.data(), [window, key] {
    if (!window || !window->BrowserTables) return;
    clsBrowseTables& tables = *window->BrowserTables;
    if (StartupRunning()) {
      tables.LoadBrowserAfterStartup(key);
      return;
    }
    const int i = tables.IndexOfKey(key);
    if (i < 0) return;  // the tab was closed in the meantime
    std::shared_ptr<clsBrowseTable> tab = tables.Browsers[static_cast<size_t>(i)].second;
    std::shared_ptr<TabControlArrays> arrays = window->TabControlsShared();
    if (tab->wBrowser || !arrays || tab->GridIndex <= 0) return;
    arrays->WebBrowser1.Load(tab->GridIndex);
    tab->wBrowser = arrays->WebBrowser1.Item(tab->GridIndex);
    if (!tab->wBrowser) return;
    tables.Resize();
    if (tab->IsShown()) tab->Show();
    (void)tab->Navigate(tab->key);
  });
}

void clsBrowseTables::Remove(const QString& key) {
  const int i = IndexOfKey(key);
  if (i < 0) return;
  std::shared_ptr<clsBrowseTable> tab = Browsers[static_cast<size_t>(i)].second;
  // Only a grid that shows the table holds its layout: the empty grid of a tab whose open failed
  // would overwrite the saved one.
  if (tab->browserType == QLatin1String("tbl") && tab->Grid && tab->Grid->IsBound()) {
    clsTableView view;
    view.Init(oConn ? oConn : (tab->Table1 ? tab->Table1->oConn : nullptr));
    view.Grid = tab->Grid;
    view.SaveView(tab->key);
  }
  Browsers.erase(Browsers.begin() + i);
  tab.reset();  // the last reference: the tab unloads its controls
  RenumberGridIndexes();
}

void clsBrowseTables::RenumberGridIndexes() {
  if (!parentForm) return;
  std::shared_ptr<TabControlArrays> arrays = parentForm->TabControlsShared();
  for (auto& [k, tab] : Browsers) {
    const int index = tab->Grid ? arrays->Grid.IndexOf(tab->Grid.data()) : -1;
    if (index > 0) tab->GridIndex = index;
  }
}

void clsBrowseTables::SetFocus(const QString& key) {
  if (clsBrowseTable* tab = GetBrowserByKey(key)) tab->SetFocus();
}

bool clsBrowseTables::IsMailMergeDocument(const QString& key) const {
  // Word-processor documents open in the desktop's own program, not in a tab: the file itself
  // tells whether it is a mail-merge document.
  return mm::IsMailMergeDocumentFile(key);
}

void clsBrowseTables::Show(const QString& key) {
  clsBrowseTable* shown = GetBrowserByKey(key);
  if (!shown) return;
  CurrentDocument = key;
  CurrentDocumentType = shown->browserType;
  shown->Show();
  for (auto& [k, tab] : Browsers)
    if (tab.get() != shown && tab->key != key) tab->Hide();
  shown->SetFocus();
}

void clsBrowseTables::Hide(const QString& key) {
  if (key.isEmpty()) {
    for (auto& [k, tab] : Browsers) tab->Hide();
    return;
  }
  if (clsBrowseTable* tab = GetBrowserByKey(key)) tab->Hide();
}

void clsBrowseTables::Resize(const QString& Index) {
  if (!parentForm || !parentForm->TabStrip1 || !parentForm->frameMain) return;
  const QTabBar* strip = parentForm->TabStrip1;
  const int top = PixelsToTwips(strip->height());
  const int width = PixelsToTwips(strip->width());
  const int height = PixelsToTwips(parentForm->frameMain->height()) - top - PixelsToTwips(strip->y());
  if (Index.isEmpty()) {
    for (auto& [k, tab] : Browsers) tab->Resize(width, height, 0, top);
    return;
  }
  if (clsBrowseTable* tab = GetBrowserByKey(Index)) tab->Resize(width, height, 0, top);
}

void clsBrowseTables::ResizeAGrid(const QString& Table, int Delta, int absHeight) {
  clsBrowseTable* tab = GetBrowserByKey(Table);
  if (!tab || !tab->aGrid) return;
  tab->aGrid->setUpdatesEnabled(false);
  int height = absHeight == -1 ? tab->LineageGridHeight() + Delta : absHeight;
  // The grid takes no height below nothing, and none above what the tab has room for: a bar
  // dragged past either end stays there and follows the pointer as soon as it comes back.
  if (height < 0) height = 0;
  if (const std::optional<int> room = tab->LineageGridRoom(); room && height > *room) height = *room;
  tab->SetLineageGridHeight(height);
  Resize(Table);
  tab->aGrid->setUpdatesEnabled(true);
  WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("aGridHeight"), height);
}

void clsBrowseTables::RenameKey(const QString& oldKey, const QString& newKey) {
  const int i = IndexOfKey(oldKey);
  if (i < 0) return;
  std::shared_ptr<clsBrowseTable> tab = Browsers[static_cast<size_t>(i)].second;
  Browsers.erase(Browsers.begin() + i);
  tab->key = newKey;
  Browsers.emplace_back(newKey, tab);
  RenumberGridIndexes();
}

}  // namespace tl
