/*
 * Shows databases, links, ODBC sources and drivers in a two-level tree and opens the one picked.
 * Initialize stores owner and mode, then LoadDataSourceList gathers the inputs and fills the tree
 * from BuildDataSourceList's rows. The tree's cells, some of them hidden, hold each row's data,
 * and CurrentRow reads them back for the commands. OpenStepFor decides what Open does; the owner
 * then opens the text, or in export mode it is opened here into ExportConnection. Signals are
 * blocked during a rebuild, so whoever reloads the list must call UpdateCommandStates afterwards.
 */
#include "datasources/ui/frmOpenDataSource.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "datasources/DataLinks.h"
#include "datasources/ui/DataLinkPrompts.h"
#include "datasources/odbc/modDB.h"
#include "datasources/odbc/modDB_ODBC.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/help/modHelp.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl {

// OpenChosenSource sets this in export mode once the destination has opened: the text that opened
// it, with the answered log-in in it when a password had to be asked for.
QString ExportDataSource;

namespace {

// Positions of the tree's columns. The header labels and the text lists that build rows in
// LoadDataSourceList and cmdDuplicate_Click follow this order, so a change here has to be made
// there too. kTags and kRef are hidden but carry what the commands decide by.
enum Col { kType = 0, kName = 1, kPath = 2, kTags = 3, kRef = 4 };
const QString kSettingsSection = QStringLiteral("Settings");

// The references a recent list opens (its captions are what it shows).
QStringList References(const std::unique_ptr<clsMRU>& list) {
  // The recent lists count from 1. A list that has not been created gives no references.
  QStringList out;
  if (!list) return out;
  for (int i = 1; i <= list->Count; ++i) out << list->Params[static_cast<size_t>(i)];
  return out;
}

// Tied to a scope so that an early return restores the cursor too. Qt stacks override cursors, so
// every set needs its own restore.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Returned by reference so that a caller can install or clear the function. While it is empty the
// real file dialog runs. The arguments are parent, title, filter, folder; QFileDialog takes the
// folder before the filter.
std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& frmOpenDataSource::FileDialogHook() {
  static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> hook;
  return hook;
}

// When installed, this replaces the desktop call in OpenOnDesktop entirely, and its answer becomes
// that function's answer.
std::function<bool(const QString&)>& frmOpenDataSource::DesktopOpenHook() {
  static std::function<bool(const QString&)> hook;
  return hook;
}

namespace {
bool OpenOnDesktop(const QString& path) {
  if (frmOpenDataSource::DesktopOpenHook()) return frmOpenDataSource::DesktopOpenHook()(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

// Builds the widgets and their connections but lists nothing; the tree stays empty until
// Initialize runs.
frmOpenDataSource::frmOpenDataSource(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(GetMessageText(-1, QStringLiteral("Open Database")));
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  resize(786, 526);
  grid_ = new QTreeWidget(this);
  grid_->setObjectName(QStringLiteral("G"));
  grid_->setColumnCount(5);
  grid_->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Tags"), QString()});
  grid_->setColumnHidden(kTags, true);
  grid_->setColumnHidden(kRef, true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);  // editing starts only through Rename
  // itemEntered, which feeds the status bar with the cell under the mouse, is emitted only while
  // mouse tracking is on.
  grid_->setMouseTracking(true);
  // With this policy Qt builds the context menu from the actions added to grid_, in the order they
  // are added below.
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The viewport, not the tree, receives the resize events that eventFilter refits the columns on.
  grid_->viewport()->installEventFilter(this);

  auto* buttons = new QVBoxLayout;
  // Makes a button, adds it to the column and connects it to a member. A null slot leaves the
  // connecting to the lines after the call, for buttons that run a lambda or close the dialog.
  auto button = [&](const char* name, const QString& caption, const QString& tip, void (frmOpenDataSource::*slot)()) {
    auto* b = new QPushButton(GetMessageText(-1, caption), this);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) b->setToolTip(GetMessageText(-1, tip));
    // A QDialog presses an auto-default button on Enter, which would get in the way of Enter meant
    // for the tree or the rename editor.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    if (slot) connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  cmdDone_ = button("cmdDone", QStringLiteral("&Open"), QStringLiteral("Open the selected database"), &frmOpenDataSource::cmdDone_Click);
  cmdProperties_ = button("cmdProperties", QStringLiteral("&Properties..."), QStringLiteral("Show currently selected database properties"),
                          &frmOpenDataSource::cmdProperties_Click);
  cmdRename_ = button("cmdRename", QStringLiteral("&Rename..."), QStringLiteral("Rename the currently selected item"),
                      &frmOpenDataSource::cmdRename_Click);
  cmdDuplicate_ = button("cmdDuplicate", QStringLiteral("D&uplicate"), {}, &frmOpenDataSource::cmdDuplicate_Click);
  cmdExplore_ = button("cmdExplore", QStringLiteral("E&xplore..."),
                       QStringLiteral("Browse the contents of the currently selected  database's folder"), &frmOpenDataSource::cmdExplore_Click);
  cmdDelete_ = button("cmdDelete", QStringLiteral("Re&move..."), QStringLiteral("Remove data link"), &frmOpenDataSource::cmdDelete_Click);
  cmdRefresh_ = button("cmdRefresh", QStringLiteral("Re&fresh"), QStringLiteral("Refresh list of databases"), nullptr);
  connect(cmdRefresh_, &QPushButton::clicked, this, [this] {
    LoadDataSourceList();
    UpdateCommandStates();
  });
  cmdCancel_ = button("cmdCancel", QStringLiteral("&Cancel"), {}, nullptr);
  connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  cmdHelp_ = button("cmdHelp", QStringLiteral("&Help"), {}, nullptr);
  // The page of the command that opened the window (File > Open), as every dialog's Help shows.
  connect(cmdHelp_, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  button("cmdDataSources", QStringLiteral("&Data Sources..."), QStringLiteral("Show where the ODBC data sources are kept"),
         &frmOpenDataSource::ShowOdbcSetup);
  QPushButton* cmdCopyToExcel =
      button("cmdCopyToExcel", QStringLiteral("&To Excel"), QStringLiteral("Copy grid to Excel"), &frmOpenDataSource::cmdCopyToExcel_Click);

  // The grid's context menu: its items run the buttons and are enabled as they are.
  auto item = [&](const char* name, const QString& caption, QPushButton* target) {
    auto* action = new QAction(GetMessageText(-1, caption), grid_);
    action->setObjectName(QLatin1String(name));
    // Going through click() keeps one code path for button and menu, and a disabled button ignores
    // it.
    connect(action, &QAction::triggered, target, &QPushButton::click);
    grid_->addAction(action);
    // The pair is what UpdateCommandStates uses to copy the button's state to the menu item.
    contextItems_.emplace_back(target, action);
  };
  item("mnuGridContextOpen", QStringLiteral("&Open"), cmdDone_);
  item("mnuGridContextRename", QStringLiteral("&Rename"), cmdRename_);
  item("mnuGridContextExplore", QStringLiteral("&Explore..."), cmdExplore_);
  item("mnuGridContextRemove", QStringLiteral("Re&move..."), cmdDelete_);
  item("mnuGridContextRefresh", QStringLiteral("Re&fresh"), cmdRefresh_);
  item("mnuGridContextProperties", QStringLiteral("&Properties..."), cmdProperties_);
  auto* separator = new QAction(grid_);
  separator->setSeparator(true);
  grid_->addAction(separator);
  item("mnuGridContextToExcel", QStringLiteral("To E&xcel"), cmdCopyToExcel);

  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 1);
  top->addLayout(buttons);
  auto* statusBar = new QStatusBar(this);
  statusBar->setObjectName(QStringLiteral("StatusBar1"));
  status1_ = new QLabel(this);
  status2_ = new QLabel(this);
  statusBar->addWidget(status1_, 1);
  statusBar->addWidget(status2_);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top, 1);
  outer->addWidget(statusBar);

  // Follows the current row as the user moves. It does not fire during LoadDataSourceList, which
  // blocks the tree's signals.
  connect(grid_, &QTreeWidget::currentItemChanged, this, [this] {
    const int n = static_cast<int>(grid_->selectedItems().size());
    status2_->setText(n <= 1 ? QString() : PersonNumber(n, 0) + QStringLiteral(" rows, 1 cols"));
    UpdateCommandStates();
  });
  connect(grid_, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item, int column) {
    if (item) status1_->setText(item->text(column));
  });
  connect(grid_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { cmdDone_Click(); });
  // The rename runs when the cell's editor has closed (Enter, focus lost or Escape), so the list
  // it rebuilds no longer holds the editor's row.
  connect(grid_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    QMetaObject::invokeMethod(this, &frmOpenDataSource::AfterRename, Qt::QueuedConnection);
  });
}

// Argument 0 is the owning window and argument 1 the export flag. Missing ones mean no owner and
// ordinary opening.
bool frmOpenDataSource::Initialize(const std::vector<Variant>& args) {
  QWidget* owner = args.empty() ? nullptr : VariantWidget(args[0]);
  const bool exportFlag = args.size() > 1 && args[1].ToBool();
  return Initialize(owner, exportFlag);
}

// The order matters: parentForm_ must be set before the window is placed and the list is loaded,
// since both ask the owner, and fileDsnFolder_ before the command states are worked out.
// ChosenDataSource is emptied first, so after a cancelled dialog it does not hold an earlier
// choice.
bool frmOpenDataSource::Initialize(QWidget* pForm, bool bExportFlag) {
  parentForm_ = pForm;
  bExportFlag_ = bExportFlag;
  ChosenDataSource.clear();
  fileDsnFolder_ = OdbcFileDSNFolder();
  PlaceOverWorkspace();
  LoadDataSourceList();
  UpdateCommandStates();
  if (bExportFlag_) setWindowTitle(GetMessageText(-1, QStringLiteral("Select Destination Database")));
  return true;
}

// A main window is read through its field; another owner can offer the same through a property
// named dbFullName. Without an owner the answer is empty.
QString frmOpenDataSource::OpenDatabaseOfOwner() const {
  if (auto* main = qobject_cast<frmMain*>(parentForm_.data())) return main->dbFullName;
  return parentForm_ ? parentForm_->property("dbFullName").toString() : QString();
}

void frmOpenDataSource::LoadDataSourceList() {
  // UpdateCommandStates returns at once while this is set, so it does not work from a half-filled
  // tree.
  bLoading_ = true;
  const QSignalBlocker block(grid_);
  // A rename still being typed belongs to a row that is about to go.
  editedItem_ = nullptr;
  oldCellText_.clear();
  grid_->clear();
  DataSourceListInput in;
  in.dataFolder = UserDataFolder();
  in.sampleFileName = SampleDBName;
  in.openDatabase = OpenDatabaseOfOwner();
  in.recentFiles = References(oMRUMDB);
  in.recentSources = References(oMRU);
  ListDataSources(true, true);  // the user's own sources too: that is where Linux users keep theirs
  for (int i = 1; i <= DataSourceCount(); ++i) in.dataSources << DataSourceName(i);
  // This refills the program-wide driver list, the same one FindAccessDriver searches.
  ListDrivers();
  for (int i = 1; i <= DriverCount(); ++i) in.drivers << DriverName(i);
  const DataSourceList list = BuildDataSourceList(in);

  QTreeWidgetItem* group = nullptr;
  QTreeWidgetItem* candidate = nullptr;
  // Rows count from 1. Because a group row is followed by its entries, row i of the list is also
  // ItemAt(i) of the finished tree, and the row numbers BuildDataSourceList hands back can be used
  // on the tree directly.
  for (size_t i = 1; i < list.rows.size(); ++i) {
    const DataSourceRow& r = list.rows[i];
    auto* item = new QTreeWidgetItem(QStringList{r.type, r.name, r.path, r.tag, r.reference});
    const QColor back = r.group ? QColor(245, 245, 245) : QColor(255, 255, 255);
    for (int c = 0; c < 4; ++c) item->setBackground(c, back);
    // An entry that comes before the first group would have no parent, so it becomes a top-level
    // row itself.
    if (r.group || !group) {
      // Qt ignores the spanning of an item that is not in a tree yet, so the item is added first.
      grid_->addTopLevelItem(item);
      // The caption runs over the row's empty cells, so the Type column stays narrow.
      item->setFirstColumnSpanned(true);
      group = item;
    } else {
      group->addChild(item);
    }
    if (static_cast<int>(i) == list.candidate) candidate = item;
  }
  grid_->expandAll();
  // These two groups are folded after expandAll, which would open them again. ItemAt answers null
  // for row 0 or a row past the end, and then nothing is folded.
  if (QTreeWidgetItem* d = ItemAt(list.driversGroupRow)) d->setExpanded(false);
  if (QTreeWidgetItem* r = ItemAt(list.recentGroupRow)) r->setExpanded(false);
  FitColumns();
  // Without a candidate the tree is left with no row chosen by this method.
  if (candidate) {
    grid_->setCurrentItem(candidate, kName);
    grid_->scrollToItem(candidate);
  }
  bLoading_ = false;
}

void frmOpenDataSource::FitColumns() {
  // Type: the outline plus 600 twips (its item cells are empty); Name and Path fitted. When the
  // two do not fit side by side, Name gives way (down to a third of the grid) so that the folder
  // of the selected entry can be read whole.
  grid_->setColumnWidth(kType, grid_->indentation() + TwipsToPixels(600));
  grid_->resizeColumnToContents(kName);
  grid_->resizeColumnToContents(kPath);
  const int room = grid_->viewport()->width() - grid_->columnWidth(kType);
  const int name = grid_->columnWidth(kName), path = grid_->columnWidth(kPath);
  // With room 600, Name 300 and Path 350, Name becomes max(200, 250) = 250 and both fit. With Path
  // 500 it becomes max(200, 100) = 200, and the 700 pixels needed are more than the view shows at
  // once.
  if (name + path > room) grid_->setColumnWidth(kName, std::max(room / 3, room - path));
}

bool frmOpenDataSource::eventFilter(QObject* watched, QEvent* event) {
  // The grid's visible width decides how much room Name leaves to Path.
  if (watched == grid_->viewport() && event->type() == QEvent::Resize && grid_->topLevelItemCount() > 0) FitColumns();
  // The event is only observed: the base class's answer decides whether it goes on to the
  // viewport.
  return DialogForm::eventFilter(watched, event);
}

// The reverse of ItemAt, with 0 for an item that is not in the tree. Only addresses are compared
// and the item itself is not read.
int frmOpenDataSource::RowOf(const QTreeWidgetItem* item) const {
  for (int r = 1; QTreeWidgetItem* at = ItemAt(r); ++r)
    if (at == item) return r;
  return 0;
}

// Counts groups and their entries from the top, folded ones included: a group with two entries
// takes rows 1 to 3 and the next group is row 4. The null after the last row is what ends the
// loops that count r upwards.
QTreeWidgetItem* frmOpenDataSource::ItemAt(int row) const {
  int n = 0;
  for (int g = 0; g < grid_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = grid_->topLevelItem(g);
    if (++n == row) return group;
    for (int c = 0; c < group->childCount(); ++c)
      if (++n == row) return group->child(c);
  }
  return nullptr;
}

// The tree's signals are live here, so a change of row also updates the buttons. A row that does
// not exist leaves the selection alone.
bool frmOpenDataSource::SelectListRow(int row) {
  QTreeWidgetItem* item = ItemAt(row);
  if (!item) return false;
  grid_->setCurrentItem(item, kName);
  return true;
}

// Rebuilds the row from the tree's cells; a row without a parent is a group. With no current item
// a default row is returned, so callers that need one test currentItem() first.
DataSourceRow frmOpenDataSource::CurrentRow() const {
  DataSourceRow r;
  const QTreeWidgetItem* item = grid_->currentItem();
  if (!item) return r;
  r.type = item->text(kType);
  r.name = item->text(kName);
  r.path = item->text(kPath);
  r.tag = item->text(kTags);
  r.reference = item->text(kRef);
  r.group = item->parent() == nullptr;
  return r;
}

void frmOpenDataSource::UpdateCommandStates() {
  if (bLoading_) return;
  // The second argument says whether there is a folder for file data sources, which Explore falls
  // back on.
  const RowCommandStates s = CommandStatesFor(CurrentRow(), !fileDsnFolder_.isEmpty());
  cmdProperties_->setEnabled(s.properties);
  cmdRename_->setEnabled(s.rename);
  cmdExplore_->setEnabled(s.explore);
  cmdDelete_->setEnabled(s.remove);
  cmdDuplicate_->setEnabled(s.duplicate);
  // Runs last because it copies the states just given to the buttons.
  for (const auto& [b, action] : contextItems_) action->setEnabled(b->isEnabled());
}

// OpenStepFor turns the current row into an action. Some branches finish the command and return;
// the others leave in text what is to be opened and fall through to OpenChosenSource.
void frmOpenDataSource::cmdDone_Click() {
  if (!grid_->currentItem()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("No item selected")), vbInformation);
    return;
  }
  const OpenStep step = OpenStepFor(CurrentRow(), bExportFlag_, JoinPath(UserDataFolder(), SampleDBName));
  QString text = step.text;
  switch (step.action) {
    case OpenAction::Nothing:
      return;
    case OpenAction::BrowseFile:
      text = BrowseForDatabaseFile(QString());
      if (text.isEmpty()) return;
      break;
    case OpenAction::OpenSample:
      // The main window's own command is not invokable by name: call it directly on a main window.
      if (auto* window = qobject_cast<frmMain*>(parentForm_.data())) window->mnuFileOpenSample_Click();
      else if (parentForm_) QMetaObject::invokeMethod(parentForm_.data(), "mnuFileOpenSample_Click");
      // The owner has been asked to open the sample itself, so the dialog is accepted with
      // ChosenDataSource still empty.
      accept();
      return;
    case OpenAction::ImportLink: {
      const QString f = BrowseForDatabaseFile(QStringLiteral("udl"));
      if (f.isEmpty()) return;
      // ImportLinkFile gets a question to ask about an existing target; anything but Yes answers
      // false. The window stays open after the import so that the link can be picked from the
      // reloaded list.
      ImportLinkFile(f, UserDataFolder(), [](const QString& target) {
        return CurrentMessageSink().Show(
                   GetMessageText(-1, QStringLiteral("The specified datalink file already exists. Would you like to overwrite it?")) +
                       QStringLiteral("\n") + target,
                   vbYesNo + 32, GetMessageText(-1, QStringLiteral("Confirm"))) == vbYes;
      });
      LoadDataSourceList();
      UpdateCommandStates();
      return;
    }
    case OpenAction::NewLink:
      cmdProperties_Click();
      return;
    case OpenAction::ShowOdbcSetup:
      ShowOdbcSetup();
      return;
    case OpenAction::DriverConnect: {
      // A copy, because OpenODBCConnection takes the name by reference and can replace it.
      QString driver = step.text;
      // No database is named and no tables are listed: the connection is made just to have the
      // driver and the prompt complete the connection text.
      const int slot = OpenODBCConnection(driver, QString(), false, this);
      if (slot <= 0) return;
      // Copied out before the slot is given back. When the driver returned no completed text, the
      // one the open was made with serves instead.
      text = ODBCConnectionSlots[static_cast<size_t>(slot)].ConnectStringOut;
      if (text.isEmpty()) text = ODBCConnectionSlots[static_cast<size_t>(slot)].ConnectString;
      // The slot only completed the connection text: give it back at once.
      CloseODBCConnection(slot);
      break;
    }
    case OpenAction::OpenText:
      break;
  }
  // When the opening fails the window stays, so another row can be tried.
  if (OpenChosenSource(text)) accept();
}

// In ordinary mode the owner's OpenDBForm does the opening and this method only reports the
// outcome. In export mode the connection is opened here, with one more attempt after asking for a
// log-in.
bool frmOpenDataSource::OpenChosenSource(const QString& text) {
  bool ok = false;
  if (!bExportFlag_) {
    {
      // The inner braces end the wait cursor before a message box can appear.
      WaitCursor wait;
      // ok stays false without an owner. The direct connection makes the call run at once, which
      // the return value requires.
      if (parentForm_)
        QMetaObject::invokeMethod(parentForm_.data(), "OpenDBForm", Qt::DirectConnection, Q_RETURN_ARG(bool, ok),
                                  Q_ARG(QString, text));
    }
    if (ok) ChosenDataSource = text;
    else ShowMessage(LastErrorText, vbCritical);
    return ok;
  }
  // Decides which of svOpenDB's first two arguments gets the text: the second for a connection
  // string, the first for a file path.
  const bool isConn = svIsConnectionString(text, false);
  auto open = [&](const QString& user, const QString& password) {
    WaitCursor wait;
    return isConn ? svOpenDB(QString(), text, user, password) : svOpenDB(text, QString(), user, password);
  };
  // Cleared first, so that a log-in failure left by an earlier open is not taken for this one's
  // and answered with a password prompt.
  LastErrorNumber = 0;
  QString opened = text;
  ExportConnection = open(QString(), QString());
  if (!ExportConnection && LastErrorNumber == ado::err::kAuthFailed) {
    if (PasswordUserID.isEmpty()) PasswordUserID = QStringLiteral("Admin");
    // "@cancel" is the prompt's answer for Cancel. The user chose to stop, so no error is shown
    // and the dialog stays open.
    if (AskDatabasePassword(text, PasswordUserID, PasswordText) == QLatin1String("@cancel")) return false;
    // The answer replaces the log-in the string carried; the string that opens is the one kept.
    const QString answered = WithAnsweredLogin(text, PasswordUserID, PasswordText);
    // A connection string is retried with the answers written into it, a file path as before with
    // the answers as arguments.
    ExportConnection = isConn ? svOpenDB(QString(), answered, PasswordUserID, PasswordText) : open(PasswordUserID, PasswordText);
    if (ExportConnection) opened = answered;
  }
  ok = ExportConnection != nullptr;
  if (ok) ExportDataSource = opened;
  else ShowMessage(LastErrorText, vbCritical);
  return ok;
}

// An empty kind asks for a database file and "udl" for a link file. Both start in the folder last
// browsed, the user data folder at first, and share that one setting. Cancel answers an empty text
// and leaves the setting as it was.
QString frmOpenDataSource::BrowseForDatabaseFile(const QString& kind) {
  const QString folder = ReadSetting(kSettingsSection, QStringLiteral("LastOpenDatabaseBrowseFolder"), Variant(UserDataFolder()), false).ToString();
  const QString title = GetMessageText(1205, QStringLiteral("Select Database File To Open"));
  QString filter;
  if (kind.isEmpty())
    filter = GetMessageText(-1, QStringLiteral("Databases (*.db *.sqlite *.sqlite3 *.mdb *.accdb);;All Files (*)"));
  else if (kind == QLatin1String("udl"))
    filter = GetMessageText(-1, QStringLiteral("OleDB Database Links (*.udl)"));
  const QString result = FileDialogHook() ? FileDialogHook()(this, title, filter, folder)
                                          : QFileDialog::getOpenFileName(this, title, folder, filter);
  if (result.isEmpty()) return {};
  WriteSetting(kSettingsSection, QStringLiteral("LastOpenDatabaseBrowseFolder"), Variant(FolderPart(result)));
  return result;
}

void frmOpenDataSource::ShowOdbcSetup() {
  QProcess p;
  p.start(QStringLiteral("odbcinst"), {QStringLiteral("-j")});
  QString where;
  // Holds the window for at most five seconds; a process that has not ended by then is killed.
  if (p.waitForFinished(5000)) where = QString::fromLocal8Bit(p.readAllStandardOutput());
  else p.kill();
  if (where.isEmpty()) where = GetMessageText(-1, QStringLiteral("unixODBC's odbcinst was not found."));
  ShowMessage(GetMessageText(-1, QStringLiteral("ODBC data sources and drivers are read from:")) + QStringLiteral("\n\n") + where,
              vbInformation);
  // The user's own sources are edited in their file; an empty one is made so that it opens.
  const QString ini = UserOdbcIniFile();
  MakeUserOdbcIni(ini);
  // The user is sent to the file: one that others can read while it holds a password is said.
  if (const QString open = OpenPasswordFileText(ini); !open.isEmpty()) ShowMessage(open, vbExclamation);
  OpenOnDesktop(ini);
}

void frmOpenDataSource::cmdExplore_Click() {
  if (!grid_->currentItem()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("No item selected")), vbInformation);
    return;
  }
  const DataSourceRow row = CurrentRow();
  // Asks the same rule the button's state came from, so the command does not depend on the button
  // having been updated.
  if (!CommandStatesFor(row, !fileDsnFolder_.isEmpty()).explore) return;
  QString folder;
  // A database opens the folder it lies in, a link the user data folder where links are kept, and
  // other rows the folder of the file data sources.
  if (row.tag == QLatin1String(kTagAccess)) folder = row.path;
  else if (row.tag == QLatin1String(kTagOleDB)) folder = UserDataFolder();
  else folder = fileDsnFolder_;
  if (!folder.isEmpty()) OpenOnDesktop(folder);
}

// Only starts the editing; AfterRename does the renaming once the editor has closed. The old text
// and the item are noted first because by then the cell holds the new text.
void frmOpenDataSource::cmdRename_Click() {
  QTreeWidgetItem* item = grid_->currentItem();
  if (!item || !cmdRename_->isEnabled()) return;
  oldCellText_ = item->text(kName);
  editedItem_ = item;
  // editItem opens no editor on an item without this flag. AfterRename takes the flag off again.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  grid_->setCurrentItem(item, kName);
  grid_->editItem(item, kName);
}

void frmOpenDataSource::AfterRename() {
  // Taking both fields and emptying them makes a second closing signal for the same edit harmless:
  // it finds no item and returns.
  QTreeWidgetItem* item = std::exchange(editedItem_, nullptr);
  const QString old = std::exchange(oldCellText_, QString());
  if (!item || RowOf(item) == 0) return;
  // Changing flags and text would otherwise emit change signals for a row still being worked on.
  const QSignalBlocker block(grid_);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  const QString path = item->text(kPath);
  const QString typed = item->text(kName);
  // After Escape the cell still has its old text, so typed equals old here. The two refusals put
  // the old name back, since the editor has already written the new one into the cell.
  switch (RenameEntry(path, old, typed, OpenDatabaseOfOwner())) {
    case RenameResult::Unchanged:
      return;
    case RenameResult::IsOpenDatabase:
      item->setText(kName, old);
      ShowMessage(GetMessageText(-1, QStringLiteral("You may not rename the currently open database")), vbInformation);
      return;
    case RenameResult::Failed:
      item->setText(kName, old);
      ShowMessage(GetMessageText(-1, QStringLiteral("Error renaming ")) + JoinPath(path, old), vbCritical);
      return;
    case RenameResult::Renamed:
      break;
  }
  // The same row and column are current again after the rebuild (by index, as the list stands).
  const int row = RowOf(item);
  const int column = grid_->currentColumn();
  // The rebuild deletes item, so row and column are read before it and the row is found again by
  // number.
  LoadDataSourceList();
  if (QTreeWidgetItem* again = ItemAt(row)) grid_->setCurrentItem(again, column < 0 ? kName : column);
  // Signals are still blocked, so selecting the row above did not update the buttons.
  UpdateCommandStates();
}

// What Properties means depends on the row: the New row of the links makes one, an existing link
// is edited, a database shows facts about its file. Groups, browse rows and other kinds of source
// do nothing.
void frmOpenDataSource::cmdProperties_Click() {
  if (!grid_->currentItem()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("No item selected")), vbInformation);
    return;
  }
  const DataSourceRow row = CurrentRow();
  if (row.name.isEmpty() || row.name == BrowseRowName()) return;
  if (row.tag == QLatin1String(kTagOleDB)) {
    DataLinks links(this);
    if (row.name == NewRowName()) {
      // Nothing is saved when the prompt was cancelled or left empty.
      if (const std::optional<QString> connection = links.PromptNew()) SaveLink(*connection);
      return;
    }
    // An existing link: edited in place; the list stays as it is.
    const QString file = JoinPath(row.path, row.name);
    QString text = ReadConnectionFile(file);
    if (!links.PromptEdit(text)) return;
    WriteConnectionFile(file, text);
    return;
  }
  if (row.tag != QLatin1String(kTagAccess) || !IsRealEntry(row.name)) return;
  QString file;
  // The sample row carries no reference of its own, so its path is put together here. Without an
  // owner to restore the file, ok stays false and the command ends.
  if (row.name == SampleRowName() && row.reference.isEmpty()) {
    // The main window restores a missing sample first and reports its own failure.
    bool ok = false;
    if (parentForm_)
      QMetaObject::invokeMethod(parentForm_.data(), "MakeSureSampleDBExists", Qt::DirectConnection, Q_RETURN_ARG(bool, ok));
    if (!ok) return;
    file = JoinPath(UserDataFolder(), SampleDBName);
  } else {
    // A reference already names the whole file; other rows are joined from folder and name.
    file = row.reference.isEmpty() ? JoinPath(row.path, row.name) : row.reference;
  }
  const QString facts = DatabaseFileProperties(file);
  if (facts.isEmpty()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("The file was not found: ")) + file, vbExclamation);
    return;
  }
  ShowMessage(facts, vbInformation, GetMessageText(-1, QStringLiteral("Properties")) + QStringLiteral(" - ") + FileNamePart(file));
}

void frmOpenDataSource::SaveLink(const QString& connection) {
  // Three ways to ask, tried in order: this form's own function, the workspace's hook when the
  // owner is a main window, and Qt's input box, which answers an empty text on Cancel.
  auto ask = [this](const QString& preset) {
    const QString prompt = GetMessageText(-1, QStringLiteral("Enter a description for this database link."));
    const QString title = GetMessageText(-1, QStringLiteral("New Database Link"));
    if (askText) return askText(prompt, title, preset);
    auto* window = qobject_cast<frmMain*>(parentForm_.data());
    if (window && GetWorkspaceHooks().askText) return GetWorkspaceHooks().askText(*window, prompt, title, preset);
    return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, preset);
  };
  auto invalid = [] {
    ShowMessage(GetMessageText(-1, QStringLiteral("Invalid characters detected in description. Description must use legal filename characters.")),
                vbCritical);
  };
  auto overwrite = [](const QString&) {
    return CurrentMessageSink().Show(
               GetMessageText(-1, QStringLiteral("The specified datalink file already exists. Would you like to overwrite it?")),
               vbYesNo + vbQuestion, AppTitle) == vbYes;
  };
  QString written;
  // A cancelled, refused or failed save leaves the list as it is. On success written receives the
  // new file's full path, which the search below needs.
  if (SaveNewLink(UserDataFolder(), connection, ask, invalid, overwrite, &written) != NewLinkResult::Written) return;
  LoadDataSourceList();
  // The new link becomes the current row, so Open and Properties act on it next.
  for (int r = 1; QTreeWidgetItem* at = ItemAt(r); ++r) {
    // Tag and full path are compared, not the name alone, because the same name can stand in
    // another group or folder.
    if (at->text(kTags) == QLatin1String(kTagOleDB) && JoinPath(at->text(kPath), at->text(kName)) == written) {
      grid_->setCurrentItem(at, kName);
      break;
    }
  }
  UpdateCommandStates();
}

void frmOpenDataSource::PlaceOverWorkspace() {
  auto* window = qobject_cast<frmMain*>(parentForm_.data());
  // Falls back on the program's main window when the owner is not one. With neither, or with the
  // workspace hidden, the window keeps the size the constructor gave it.
  if (!window) window = qobject_cast<frmMain*>(oMainForm.data());
  if (!window || !window->frameMain || !window->frameMain->isVisible()) return;
  // 60 twips in from the workspace's top-left corner, as large as the workspace; never smaller
  // than the buttons and a readable list need.
  const int inset = TwipsToPixels(60);
  const QPoint corner = window->frameMain->mapToGlobal(QPoint(0, 0)) + QPoint(inset, inset);
  const QSize least = minimumSizeHint();
  // Width and height are judged separately: a workspace 500 wide with a least width of 620 gives
  // 620, while the height can still follow the workspace.
  resize(std::max(window->frameMain->width(), least.width()), std::max(window->frameMain->height(), least.height()));
  move(corner);
  // Last, so that it works on the final size and position.
  KeepFormOnScreen(this);
}

void frmOpenDataSource::cmdDelete_Click() {
  QTreeWidgetItem* item = grid_->currentItem();
  if (!item || !cmdDelete_->isEnabled()) return;
  const QString name = item->text(kName);
  const int answer = CurrentMessageSink().Show(
      GetMessageText(-1, QStringLiteral("Are you sure that you would like to remove ")) + name + QStringLiteral("?\n\n") +
          GetMessageText(-1, QStringLiteral("The underlying data will not be affected.")),
      vbYesNo + 32, GetMessageText(-1, QStringLiteral("Confirm")));
  if (answer != vbYes) return;
  RemoveEntry(JoinPath(item->text(kPath), name));
  // The destructor takes the item out of the tree. The rows below move up by one, and groups stay
  // folded as they were because nothing is rebuilt.
  delete item;
}

void frmOpenDataSource::cmdDuplicate_Click() {
  QTreeWidgetItem* item = grid_->currentItem();
  // A top-level row has no parent to insert a sibling under, so it is refused as well.
  if (!item || !cmdDuplicate_->isEnabled() || !item->parent()) return;
  const QString target = DuplicateEntry(JoinPath(item->text(kPath), item->text(kName)));
  // An empty target means no copy was made, and the tree stays as it is.
  if (target.isEmpty()) return;
  auto* copy = new QTreeWidgetItem(QStringList{QString(), FileNamePart(target), UserDataFolder(), QLatin1String(kTagOleDB), QString()});
  // The copy takes the original's index, so it appears directly above it. The tree is not rebuilt,
  // so this place holds until the next refresh.
  item->parent()->insertChild(item->parent()->indexOfChild(item), copy);
}

void frmOpenDataSource::cmdCopyToExcel_Click() {
  WaitCursor wait;
  // The Excel connection is shared by the program and made on first use.
  if (!oExcel) oExcel = std::make_shared<clsExcel>();
  if (!oExcel->Start(false, false)) {
    ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")), vbCritical);
    return;
  }
  std::vector<QStringList> rows;
  rows.push_back({QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Tags")});
  // Walks the tree as a list, so folded rows and group captions are exported too. The hidden
  // reference column is left out.
  for (int r = 1; QTreeWidgetItem* item = ItemAt(r); ++r)
    rows.push_back({item->text(kType), item->text(kName), item->text(kPath), item->text(kTags)});
  // The array counts from 1 and the vectors from 0, so rows[0], the headings, goes to row 1. Three
  // list rows give an array of 4 by 4.
  Variant a = Make2DArray(static_cast<int>(rows.size()), 4);
  for (size_t i = 0; i < rows.size(); ++i)
    for (int j = 0; j < 4; ++j) SetElement2D(a, static_cast<int>(i) + 1, j + 1, Variant(rows[i][j]));
  const QString sheet = GetMessageText(-1, QStringLiteral("Databases"));
  if (!oExcel->ArrayToSheet(sheet, a, QStringLiteral("Tallomir ") + sheet, true, true))
    ShowMessage(GetMessageText(528, QStringLiteral("Unable to write sheet")), vbCritical);
  oExcel->Disconnect(true);
}

void RegisterOpenDataSourceForm() {
  // Other code can create the window by this name without knowing its class.
  RegisterFormFactory(QStringLiteral("frmOpenDataSource"), [] { return std::make_unique<frmOpenDataSource>(); });
  GetWorkspaceHooks().showDataSourceManager = [](frmMain& window) {
    std::unique_ptr<DialogForm> form = NewFormByName(QStringLiteral("frmOpenDataSource"));
    if (!form) return false;
    // The arguments stand in the order Initialize reads them: the owner, then the export flag,
    // here off for ordinary opening.
    form->Initialize({WidgetVariant(&window), Variant(false)});
    // setParent without flags would turn the form into a child widget inside the main window;
    // passing Qt::Dialog keeps it a window of its own.
    form->setParent(&window, form->windowFlags() | Qt::Dialog);
    form->exec();
    // True says the manager was shown, not that something was opened; the dialog's own result is
    // not passed on.
    return true;
  };
}

}  // namespace tl
