#include "shell/mainwindow/frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/options/clsMRU.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/startup/Startup.h"
#include "shell/windows/frmStatus.h"

namespace tl {

namespace {

std::function<void(frmMain*)>& AutoUpdateCheckBody() {
  static std::function<void(frmMain*)> body;
  return body;
}

// A stored number as a control position in twips: settings hold free text, so a value beyond
// the 32-bit range is cut to it rather than wrapping round.
int32_t TwipSetting(const QString& section, const QString& key, int32_t defaultValue) {
  const double v = ReadSetting(section, key, defaultValue, true).ToDouble();
  if (!std::isfinite(v)) return defaultValue;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::lround(v));
}

bool SettingIsOne(const QString& key, int defaultValue) {
  return ReadSetting(QStringLiteral("Settings"), key, defaultValue, true).ToDouble() == 1;
}

void EnsureList(std::unique_ptr<clsMRU>& list, const QString& section) {
  if (list) return;
  list = std::make_unique<clsMRU>();
  list->Init(section);
}

QTreeWidget* NewListView(QWidget* parent, const QString& name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setColumnCount(1);
  list->setHeaderHidden(true);
  // The first column keeps the width it is given (the remembered one), not the view's.
  list->header()->setStretchLastSection(false);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

// Set while FitListFirstColumn sizes the names column: that size is lent by the pane, not given
// by the user.
bool g_fittingList = false;

void FitListFirstColumn(QTreeWidget* list, int32_t userTwips) {
  // A list not filled yet (one column, nothing in it) shows the remembered width as it is.
  if (g_fittingList || list->columnCount() < 2) return;
  int others = 0;
  for (int c = 1; c < list->columnCount(); ++c)
    if (!list->isColumnHidden(c)) others += list->columnWidth(c);
  const int width = std::max(TwipsToPixels(userTwips), list->viewport()->width() - others);
  if (width == list->columnWidth(0)) return;
  g_fittingList = true;
  list->setColumnWidth(0, width);
  g_fittingList = false;
}

QFrame* NewBar(QWidget* parent, const QString& name, QFrame::Shape shape) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(name);
  bar->setFrameShape(shape);
  bar->setFrameShadow(QFrame::Raised);
  return bar;
}

void Place(QWidget* w, const TwipRect& r) {
  w->setGeometry(TwipsToPixels(r.Left), TwipsToPixels(r.Top), TwipsToPixels(r.Width), TwipsToPixels(r.Height));
}

// Another main window that is still up (one already closed waits only for its deletion), or null.
frmMain* NextMainWindow(const frmMain* leaving) {
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    auto* m = qobject_cast<frmMain*>(w);
    if (m && m != leaving && m->isVisible()) return m;
  }
  return nullptr;
}

// Makes heir the root window: the other main windows point at it, and so do the objects that
// belonged to the root window.
void HandRootTo(frmMain* heir) {
  const QPointer<QWidget> previous = oMainForm;
  oMainForm = heir;
  heir->parentForm = nullptr;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    auto* m = qobject_cast<frmMain*>(w);
    if (m && m != heir && (m->parentForm.isNull() || m->parentForm.data() == previous.data())) m->parentForm = heir;
  }
  clsADOTable::SetDefaultParentForm(heir);
  clsADOTable::SetDefaultConnection(heir->oConn);
  if (oStatusForm && oStatusForm->parentForm.data() == previous.data()) oStatusForm->parentForm = heir;
}

// Windows that are forms: popups, tool tips and the like are parts of other windows.
bool IsFormWindow(const QWidget* w) {
  if (!w || !w->isWindow()) return false;
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

// Room for the frame a window manager draws around the main window (borders and title bar) on
// either side of the window centred on the screen's free area when it is first sized.
constexpr int kFrameAllowanceWidth = 16;
constexpr int kFrameAllowanceHeight = 56;

// The size of a window that remembers none: the free area of its screen (the desktop's panels and
// the window's frame left out), so the ribbon shows its labels on a screen that has room for them.
QSize StartingSize(const QWidget* w) {
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  if (area.isEmpty()) return QSize(1024, 700);
  return QSize(std::max(320, area.width() - kFrameAllowanceWidth), std::max(240, area.height() - kFrameAllowanceHeight));
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setAttribute(Qt::WA_DeleteOnClose);
  StampFormOrder(this);
  BuildControls();
}

frmMain::~frmMain() {
  // A window deleted without its unload still gives its connection back to the registry.
  if (oConn) svCloseDB(oConn);
  if (IsRootWindow()) clsADOTable::SetDefaultParentForm(nullptr);
}

bool frmMain::IsRootWindow() const { return oMainForm.data() == this; }

void frmMain::BuildControls() {
  setWindowTitle(AppTitle);
  // A size remembered from an earlier run replaces this when the bars are made (RestoreFormSize),
  // kept within the screen (KeepFormOnScreen).
  resize(StartingSize(this));

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client_);
  client_->installEventFilter(this);

  frameLV = new QGroupBox(client_);
  frameLV->setObjectName(QStringLiteral("frameLV"));
  frameLV->setFlat(true);
  TreeView1 = new QTreeWidget(frameLV);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  vSplitter = NewBar(frameLV, QStringLiteral("vSplitter"), QFrame::HLine);
  ListView1 = NewListView(frameLV, QStringLiteral("ListView1"));
  // The names of the table list take the room the pane has; the width the user drags the column
  // to is the one kept.
  ListView1->viewport()->installEventFilter(this);
  connect(ListView1->header(), &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
    if (logical == 0 && !g_fittingList && newSize != TwipsToPixels(SavedListWidth)) SavedListWidth = PixelsToTwips(newSize);
  });
  vSplit = NewBar(frameLV, QStringLiteral("vSplit"), QFrame::HLine);
  lvAttachments = NewListView(frameLV, QStringLiteral("lvAttachments"));

  hSplitter = NewBar(client_, QStringLiteral("hSplitter"), QFrame::VLine);

  frameMain = new QGroupBox(client_);
  frameMain->setObjectName(QStringLiteral("frameMain"));
  frameMain->setFlat(true);
  TabStrip1 = new QTabBar(frameMain);
  TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
  TabStrip1->setExpanding(false);
  tabPages_ = new QStackedWidget(frameMain);
  tabPages_->setObjectName(QStringLiteral("TabPages"));
  connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < tabPages_->count()) tabPages_->setCurrentIndex(index);
    const QWidget* page = tabPages_->currentWidget();
    bTableOpen = page && page->property("tabKind").toString() == QLatin1String("tbl");
  });

  lblFontSize = new QLabel(QStringLiteral("FontSize"), frameMain);
  lblFontSize->setObjectName(QStringLiteral("lblFontSize"));
  lblFontSize->adjustSize();
  lblFontSize->hide();

  pane1_ = new QLabel(this);
  pane1_->setObjectName(QStringLiteral("StatusPane1"));
  pane2_ = new QLabel(this);
  pane2_->setObjectName(QStringLiteral("StatusPane2"));
  statusBar()->addWidget(pane1_, 1);
  statusBar()->addWidget(pane2_, 1);
}

// ---- Load ----

void frmMain::Form_Load() {
  WriteTraceLog(QStringLiteral("vbCrLf"));
  WriteTraceLog(QStringLiteral("frmMain: Form_Load()"));
  // What the bars and lists store as they are made reaches the settings file in one write.
  std::optional<SettingsWriteBatch> settingsBatch;
  settingsBatch.emplace();

  bSaveRibbonState = SettingIsOne(QStringLiteral("SaveRibbonState"), 0);
  // The command bars from the layout file (with the saved state when asked); they also restore
  // the window's remembered place and size.
  CreateCommandBars();
  ShowGridLines(false);
  SetFont(-1);

  Initializing = true;
  CurrentTabKey.clear();
  bDBOpen = false;
  bTablesOpen = false;
  bTableOpen = false;

  WriteTraceLog(QStringLiteral("frmMain: new mru class"));
  EnsureList(oMRU, QStringLiteral("MRU"));
  EnsureList(oMRUMDB, QStringLiteral("MRUMDB"));
  WriteTraceLog(QStringLiteral("frmMain: new mru class (docs)"));
  EnsureList(oMRUDOCS, QStringLiteral("MRUDOCS"));
  WriteTraceLog(QStringLiteral("frmMain: new mru class (web)"));
  EnsureList(oMRUWEB, QStringLiteral("MRUWEB"));
  // The automation object and the audit trail are made here once their classes exist.
  WriteTraceLog(QStringLiteral("frmMain: new clsTallomirO class"));
  WriteTraceLog(QStringLiteral("frmMain: new clsAuditTrail class"));
  WriteTraceLog(QStringLiteral("frmMain: UpdateMRUs"));
  UpdateAllMRUs();
  WriteTraceLog(QStringLiteral("frmMain: UpdateTestSetMenu"));
  UpdateTestSetMenu();

  const QString pos = QString::fromLatin1(kWindowPosSection);
  layout_.hSplitter.Left = TwipSetting(pos, QStringLiteral("hSplitter"), 3015);
  layout_.vSplitter.Top = TwipSetting(pos, QStringLiteral("vSplitter"), 1200);
  layout_.vSplit.Top = TwipSetting(pos, QStringLiteral("vSplit"), layout_.vSplit.Top);
  SavedListWidth = TwipSetting(pos, QStringLiteral("LVWidth0"), 2600);
  SavedAttachmentsWidth = TwipSetting(pos, QStringLiteral("LVAWidth0"), 2600);
  // The first columns keep these widths until the lists are filled, so that an unload before
  // any database was open writes back what was read.
  ListView1->setColumnWidth(0, TwipsToPixels(SavedListWidth));
  lvAttachments->setColumnWidth(0, TwipsToPixels(SavedAttachmentsWidth));

  bShowTreeView = SettingIsOne(QStringLiteral("ShowFolderTree"), 0);
  // Both controls of the Show Folders command.
  if (oCmdBars) {
    oCmdBars->ControlChecked(20480, bShowTreeView);
    oCmdBars->ControlChecked(1047, bShowTreeView);
  }
  PasswordUserID = ReadSetting(QStringLiteral("Settings"), QStringLiteral("DBUser"), QStringLiteral("Admin"), false).ToString();

  while (TabStrip1->count() > 0) RemoveTab(TabStrip1->count() - 1);

  WriteTraceLog(QStringLiteral("frmMain: InitializeToolbar"));
  bShowMacroToolbar = SettingIsOne(QStringLiteral("ShowMacroToolbar"), 0);
  WriteTraceLog(QStringLiteral("frmMain: InitBrowserTables"));
  WriteTraceLog(QStringLiteral("frmMain: InitializeMenus"));
  InitializeMenus();
  WriteTraceLog(QStringLiteral("frmMain: InitializeMenusDone"));
  settingsBatch.reset();

  if (SettingIsOne(QStringLiteral("FirstRun"), 1)) {
    // Written before the sample opens, so a failing open does not repeat at every start.
    WriteSetting(QStringLiteral("Settings"), QStringLiteral("FirstRun"), 0);
    WriteTraceLog(QStringLiteral("frmMain: Processing FirstRun"));
    // A database named on the command line opens next; the sample would only be listed.
    if (!bStartupOpensDatabase) mnuFileOpenSample_Click();
  }

  SetStatusBarPanes(QStringLiteral("Ready"), QString());
  WriteTraceLog(QStringLiteral("frmMain: Form_Load complete"));
  Initializing = false;
}

void frmMain::InitializeMenus() {
  BuildGridPopupMenu();
  EnableMenuItems();
}

// ---- Unload ----

void frmMain::closeEvent(QCloseEvent* event) {
  // Closed during the run the command line named: the run stops and the program ends after it,
  // not under it.
  if (event->spontaneous() && CommandLineRunRunning() && this == RootMainForm()) {
    EndCommandLineRunByClose();
    event->ignore();
    return;
  }
  // The dialogs go first: unloading the window under a dialog whose loop still runs would close
  // its database and delete it under that loop.
  if (AfterModalDialogs(&frmMain::CloseAgain)) {
    event->ignore();
    return;
  }
  bool cancel = false;
  Form_QueryUnload(cancel);
  if (cancel) {
    event->ignore();
    return;
  }
  event->accept();
}

void frmMain::Form_QueryUnload(bool& cancel) {
  WriteTraceLog(QStringLiteral("frmMain_QueryUnload"));

  // The save questions come first: a window kept by Cancel must not have saved its state or
  // closed its database already.
  if (!CloseAllDocuments(true, QString())) {
    WriteTraceLog(QStringLiteral("frmMain_QueryUnload Cancelled on CloseAllDocuments"));
    cancel = true;
    return;
  }

  // What the window stores as it closes reaches the settings file in one write.
  std::optional<SettingsWriteBatch> settingsBatch;
  settingsBatch.emplace();
  const bool root = IsRootWindow();
  if (root && !isMinimized()) {
    const QString pos = QString::fromLatin1(kWindowPosSection);
    // The width the user gave the names, not the one the pane lent them.
    WriteSetting(pos, QStringLiteral("LVWidth0"), PixelsToTwips(TwipsToPixels(SavedListWidth)));
    WriteSetting(pos, QStringLiteral("LVAWidth0"), PixelsToTwips(lvAttachments->columnWidth(0)));
    SaveFormPosition(this);
    SaveFormSize(this);
    if (oCmdBars) oCmdBars->Finit(bSaveRibbonState);
  }
  // Written before the database closes, which may take long.
  settingsBatch.reset();

  WriteTraceLog(QStringLiteral("frmMain_QueryUnload: CloseDB"));
  CloseDB();
  settingsBatch.emplace();
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("DBUser"), PasswordUserID);

  WriteTraceLog(QStringLiteral("frmMain_QueryUnload Unloading Forms"));
  UnloadForms(false);
  CurrentForm = nullptr;

  if (root) {
    if (frmMain* heir = NextMainWindow(this)) {
      // Other main windows stay: the first of them becomes the root window and keeps the shared
      // lists and objects, which they go on using.
      HandRootTo(heir);
    } else {
      // The last main window: releasing a list writes it to the settings store. oMRUMDB lives
      // to the end of the program.
      oTallomirO.reset();
      oAuditTrail.reset();
      oMRU.reset();
      oMRUDOCS.reset();
      oMRUWEB.reset();
      clsADOTable::SetDefaultParentForm(nullptr);
    }
  }
  WriteTraceLog(QStringLiteral("frmMain_QueryUnload: Done"));
}

// ---- Layout ----

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // Without command bars the client area's size changes stand for their report of a new client
  // area; with them the bars report it (clsTLCmdBars).
  if (watched == client_ && event->type() == QEvent::Resize && !oCmdBars) Form_ResizeEX();
  // The table list's names take the room its other columns leave in the pane, never less than the
  // width the user gave them (SavedListWidth); asked as the pane changes size and, by a resize
  // event the list sends itself, once it is filled.
  if (ListView1 && watched == ListView1->viewport() && event->type() == QEvent::Resize) FitListFirstColumn(ListView1, SavedListWidth);
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::Form_ResizeEX() {
  bInResizeEX = true;
  if (!Initializing && !isMinimized()) {
    if (oCmdBars && oCmdBars->oCmdBars) {
      // The area the command bars leave free, in the window's twips, moved to the client area's
      // own coordinates, where the panes are placed.
      const int32_t x = PixelsToTwips(client_->x());
      const int32_t y = PixelsToTwips(client_->y());
      layout_.barsLeft = oCmdBars->clLeft - x;
      layout_.barsTop = oCmdBars->clTop - y;
      layout_.barsRight = oCmdBars->clRight - x;
      layout_.barsBot = oCmdBars->clBot - y;
    } else {
      layout_.barsLeft = 0;
      layout_.barsTop = 0;
      layout_.barsRight = PixelsToTwips(client_->width());
      layout_.barsBot = PixelsToTwips(client_->height());
    }
    layout_.bShowTreeView = bShowTreeView;
    // The documents pane shows while documents are allowed and the open database has some listed.
    layout_.bShowAttachments = bDocuments && Attachments && lvAttachments->topLevelItemCount() > 0;
    layout_.lblFontSizeHeight = PixelsToTwips(lblFontSize->sizeHint().height());
    LayOutMainWindow(layout_);
    clLeft = layout_.clLeft;
    clTop = layout_.clTop;
    clRight = layout_.clRight;
    clBot = layout_.clBot;
    clHeight = layout_.clHeight;
    clWidth = layout_.clWidth;
    ApplyLayout();
  }
  bInResizeEX = false;
}

void frmMain::MoveHSplitter(int32_t position) {
  layout_.hSplitter.Left = position;
  Form_ResizeEX();
}

void frmMain::MoveVSplitter(int32_t top) {
  layout_.vSplitter.Top = top;
  Form_ResizeEX();
}

void frmMain::MoveVSplit(int32_t top) {
  layout_.vSplit.Top = top;
  Form_ResizeEX();
}

void frmMain::ApplyLayout() {
  const std::pair<QWidget*, const TwipRect*> placed[] = {
      {frameLV, &layout_.frameLV},     {TreeView1, &layout_.TreeView1},   {vSplitter, &layout_.vSplitter},
      {ListView1, &layout_.ListView1}, {vSplit, &layout_.vSplit},         {lvAttachments, &layout_.lvAttachments},
      {hSplitter, &layout_.hSplitter}, {frameMain, &layout_.frameMain},   {TabStrip1, &layout_.TabStrip1},
  };
  for (const auto& [widget, rect] : placed) {
    Place(widget, *rect);
    widget->setVisible(rect->Visible);
  }
  // The tab pages fill the tab area below the strip, where the tab browsers will lay them out.
  const TwipRect& strip = layout_.TabStrip1;
  const int32_t pagesTop = strip.Top + strip.Height;
  const int32_t pagesHeight = layout_.frameMain.Height - pagesTop;
  if (pagesHeight >= 0)
    tabPages_->setGeometry(TwipsToPixels(strip.Left), TwipsToPixels(pagesTop), TwipsToPixels(strip.Width),
                           TwipsToPixels(pagesHeight));
}

// ---- Status ----

std::optional<QString> frmMain::Name() const { return QStringLiteral("frmMain"); }

void frmMain::UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, std::optional<int> pc,
                           bool bSB) {
  SetStatusBarPanes(m1, m2);
  if (bSB) return;
  if (!m2)
    SetStatus(m1);
  else
    SetStatus(m1, m2, Variant(), pc);
}

void frmMain::SetStatusBarPanes(const std::optional<QString>& pane1, const std::optional<QString>& pane2) {
  if (oCmdBars) {
    if (pane1) oCmdBars->SetStatusBar(1, *pane1);
    if (pane2) oCmdBars->SetStatusBar(2, *pane2);
    return;
  }
  if (pane1) pane1_->setText(*pane1);
  if (pane2) pane2_->setText(*pane2);
}

QString frmMain::StatusBarPane(int pane) const {
  if (oCmdBars) return oCmdBars->StatusBarText(pane);
  if (pane == 1) return pane1_->text();
  if (pane == 2) return pane2_->text();
  return QString();
}

// ---- Commands ----

void frmMain::mnuFileClose_Click() {
  if (AfterModalDialogs(&frmMain::mnuFileClose_Click)) return;
  WriteTraceLog(QStringLiteral("Exiting"));
  mnuEditCloseTable_Click();
  WriteTraceLog(QStringLiteral("Unloading forms"));
  UnloadForms(true);
}

bool frmMain::AfterModalDialogs(void (frmMain::*again)()) {
  QList<QPointer<QWidget>> shown;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (w != this && w->isVisible() && w->isModal()) shown.append(w);
  }
  if (shown.isEmpty() && ModalFormLoops() == 0) return false;
  WriteTraceLog(QStringLiteral("frmMain: closing the modal dialogs first"));
  bool refused = false;
  for (const QPointer<QWidget>& w : shown) {
    if (w && !w->close() && w && w->isVisible()) refused = true;
  }
  // No call of a main window is showing a dialog: nothing below this event waits for them.
  if (!refused && ModalFormLoops() == 0) return false;
  // Their loops end when the event that got here has been handled; this window waits for them.
  QTimer::singleShot(20, this, again);
  return true;
}

void frmMain::AutoUpdateCheck() {
  if (AutoUpdateCheckBody()) AutoUpdateCheckBody()(this);
}

// ---- Free functions ----

frmMain* RootMainForm() { return qobject_cast<frmMain*>(oMainForm.data()); }

void RefreshMainTableList() {
  if (frmMain* root = RootMainForm(); root && root->oConn && root->bDBOpen) root->LoadListView(CurrentFolderName);
}

namespace {

std::function<frmMain*()>& MainWindowFactory() {
  static std::function<frmMain*()> factory;
  return factory;
}

}  // namespace

frmMain* NewMainWindow() {
  const std::function<frmMain*()>& factory = MainWindowFactory();
  return factory ? factory() : new frmMain();
}

void SetMainWindowFactory(std::function<frmMain*()> factory) { MainWindowFactory() = std::move(factory); }

void EnsureRecentLists() {
  EnsureList(oMRU, QStringLiteral("MRU"));
  EnsureList(oMRUMDB, QStringLiteral("MRUMDB"));
  EnsureList(oMRUDOCS, QStringLiteral("MRUDOCS"));
  EnsureList(oMRUWEB, QStringLiteral("MRUWEB"));
}

void UnloadForms(bool bMainWindowsToo) {
  QList<QPointer<QWidget>> forms;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (IsFormWindow(w)) forms.append(w);
  }
  for (const QPointer<QWidget>& form : forms) {
    if (!form) continue;
    if (!bMainWindowsToo && FormName(form) == QLatin1String("frmMain")) continue;
    // The status window stays an object when unloaded; unloading it again would run its unload
    // handler for a window that is not there.
    if (const auto* status = qobject_cast<const frmStatus*>(form.data()); status && !status->IsLoaded()) continue;
    form->close();
  }
}

void SetAutoUpdateCheck(std::function<void(frmMain* window)> check) { AutoUpdateCheckBody() = std::move(check); }

}  // namespace tl
