/*
 * Runs the window that manages a test-set database: a tree of categories and sets, HTML pages with
 * forms, a catalog panel and a run-status panel. OpenTestSetDB supplies tConn, LoadTestSetsTree
 * fills the tree from it, and TreeSelect leads to NodeClick, which shows the page for the selected
 * node. Links and form buttons in those pages come back through HandleCommand, which maps, saves,
 * navigates or runs. Each node carries a key and an image name, and the image name also decides
 * which sets a batch runs. Rebuilding the tree selects nothing, so callers follow LoadTestSetsTree
 * with TreeSelect.
 */
#include "testsets/ui/frmTestSets.h"

#include "data/ado/StatementPoll.h"
#include "shared/ui/WindowPlacement.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"
#include "shared/ui/Pickers.h"
#include "shell/startup/ShellGlobals.h"
#include "shell/startup/Startup.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "testsets/MappingsFile.h"
#include "testsets/ParameterForm.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"
#include "testsets/TestSetStatus.h"
#include "testsets/TestSetTree.h"
#include "testsets/TestSetUtility.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/WizardPages.h"
#include "testsets/ui/frmTestSetEdit.h"
#include "testsets/ui/frmTextEditor.h"
#include "workspace/database/DatabaseFiles.h"

#include <QShortcut>
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl {

namespace {

// Holds the node's key: "TestSets=" plus the category name, "TestSet=" plus the set's ID, or
// "TestSetData=" for the overview node. Selection, menus and drops are decided by the part before
// the equals sign.
constexpr int kKeyRole = Qt::UserRole;
// Holds the image's name beside the icon, because an icon cannot be asked which state it shows.
constexpr int kImageRole = Qt::UserRole + 1;

QPointer<frmTestSets> g_manager;

QString DataFilePath(const QString& name) { return JoinPath(ProgramFolder, DataSubFolder + name); }

// Handles waiting events for at most 50 ms, so the window repaints and a click on Cancel gets
// through during a run. Other handlers can run inside this call, so callers must have their state
// in order first.
void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

// Maps the image names used by the tree to the style's standard icons. A name not listed falls
// through to the last line, so a new state needs its own test here to be told apart.
QIcon ImageIcon(const QString& image) {
  QStyle* s = QApplication::style();
  if (image == QLatin1String("open")) return s->standardIcon(QStyle::SP_DirOpenIcon);
  if (image == QLatin1String("closed")) return s->standardIcon(QStyle::SP_DirClosedIcon);
  if (image == QLatin1String("testsetconfigured")) return s->standardIcon(QStyle::SP_DialogApplyButton);
  if (image == QLatin1String("testsetdisabled")) return s->standardIcon(QStyle::SP_DialogCancelButton);
  if (image == QLatin1String("testsetunconfigured")) return s->standardIcon(QStyle::SP_MessageBoxWarning);
  return s->standardIcon(QStyle::SP_FileDialogDetailedView);  // "prop"
}

// Name and icon are set together and must stay in step: ReadySets and RunTestSetsCommand read the
// name to decide whether a set may run.
void SetImage(QTreeWidgetItem* node, const QString& image) {
  node->setData(0, kImageRole, image);
  node->setIcon(0, ImageIcon(image));
}

// Makes an SQL text literal by doubling the single quotes inside it: O'Brien becomes 'O''Brien'.
// The text is copied first because replace changes the string it is called on.
QString Quote(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The file a test-set database's name means: a path as it is (a relative one in the folder the
// program was started in, as the command line's other names), a bare name in the user's test-set
// folder, else in the folder the program was started in. A command line's "%20" stands for a blank.
QString TestSetDatabaseOfName(const QString& name) {
  // Resolves one spelling of the name. With "/srv/audit" as StartFolder, "sets/Failing.db" becomes
  // "/srv/audit/sets/Failing.db", while a full path is returned unchanged. A name without a slash
  // goes on to the folder search below.
  const auto located = [](const QString& given) {
    if (given.contains(u'/')) {
      return QDir::isRelativePath(given) && !StartFolder.isEmpty() ? QDir::cleanPath(QDir(StartFolder).filePath(given)) : given;
    }
    const QString inUserFolder = JoinPath(EnsureUserTestSets(), given);
    // The user's folder wins when both folders hold the name. When neither does, the path in the
    // user's folder is still returned, so the caller has a path to name in its message.
    if (QFileInfo::exists(inUserFolder) || StartFolder.isEmpty()) return inUserFolder;
    const QString inStartFolder = QDir::cleanPath(QDir(StartFolder).filePath(given));
    return QFileInfo::exists(inStartFolder) ? inStartFolder : inUserFolder;
  };
  const QString path = located(name);
  // The literal spelling comes first, so a file that really has "%20" in its name is still found.
  // Otherwise "Monthly%20TestSets.db" is tried as "Monthly TestSets.db", and if that is missing
  // too, the first path is returned.
  if (QFileInfo::exists(path) || !name.contains(QLatin1String("%20"))) return path;
  const QString blanks = located(QString(name).replace(QLatin1String("%20"), QLatin1String(" ")));
  return QFileInfo::exists(blanks) ? blanks : path;
}

// A link argument: names travel between the dots of the address, so they are percent-encoded.
QString PercentEncoded(const QString& s) { return QString::fromUtf8(QUrl::toPercentEncoding(s)); }

}  // namespace

// Builds the menus, the tree, the stacked pages and the status panel, then connects them. No
// database is opened here: tConn stays null until Initialize, which is why many of the handlers
// below test it before they do anything.
frmTestSets::frmTestSets(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Tallomir Test Sets"));
  setWindowFlags(Qt::Window);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  menuBar = new QMenuBar(this);
  outer->setMenuBar(menuBar);
  mnuFile = menuBar->addMenu(QStringLiteral("&File"));
  mnuFileMappingsDataSource = mnuFile->addAction(QStringLiteral("Test Set &Data Source..."));
  mnuFile->addSeparator();
  mnuFileOpen = mnuFile->addAction(QStringLiteral("&Open Test Sets..."));
  mnuFileCloseTestSets = mnuFile->addAction(QStringLiteral("&Close Test Sets"));
  mnuFile->addSeparator();
  mnuFileSaveAs = mnuFile->addAction(QStringLiteral("&Save Test Sets As..."));
  QMenu* mnuFileMappings = mnuFile->addMenu(QStringLiteral("Table && Field &Mappings"));
  QAction* mnuFileImportMappings = mnuFileMappings->addAction(QStringLiteral("&Import Table && Field Mappings..."));
  QAction* mnuFileExportMappings = mnuFileMappings->addAction(QStringLiteral("&Export Table && Field Mappings..."));
  QAction* mnuTSClearMappings = mnuFileMappings->addAction(QStringLiteral("&Clear Table && Field Mappings..."));
  connect(mnuFileExportMappings, &QAction::triggered, this, [this] {
    if (!tConn) return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Data Mappings To"), DefaultMappingsFile(TestSetDBName),
                                                      QStringLiteral("Text/CSV (*.csv);;All Files (*)"));
    if (path.isEmpty()) return;
    // The mapping functions report failure as a text; an empty one means success.
    const QString error = ExportMappings(tConn, path);
    if (error.isEmpty()) ShowMessage(QStringLiteral("Data mappings saved in ") + path, vbInformation);
    else ShowMessage(error, vbCritical);
  });
  connect(mnuFileImportMappings, &QAction::triggered, this, [this] {
    if (!tConn) return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Data Mappings From"), UserDataFolder(),
                                                      QStringLiteral("Text/CSV (*.csv);;All Files (*)"));
    if (path.isEmpty()) return;
    const QString error = ImportMappings(tConn, path);
    if (!error.isEmpty()) {
      ShowMessage(error, vbCritical);
      return;
    }
    // Imported mappings can change which sets are configured. Reloading the tree recalculates the
    // flags and icons, and selecting the first node then shows a fresh page.
    LoadTestSetsTree();
    TreeSelect(QString());
    ShowMessage(QStringLiteral("Data mappings imported."), vbInformation);
  });
  connect(mnuTSClearMappings, &QAction::triggered, this, [this] {
    if (!tConn) return;
    if (CurrentMessageSink().Show(QStringLiteral("Are you sure that you would like to clear all of the table and field mappings for the ") +
                                      TestSetDBName,
                                  vbYesNo + vbQuestion, QStringLiteral("Confirm")) != vbYes)
      return;
    ClearMappings(tConn);
    // After the clearing, the list of needed tables and fields is built again, so that there are
    // rows for the mapping links to update.
    BuildTableFieldsList(oConn, tConn);
    LoadTestSetsTree();
    TreeSelect(QString());
  });
  mnuFile->addSeparator();
  mnuFileClose = mnuFile->addAction(QStringLiteral("&Close"));
  mnuTS = menuBar->addMenu(QStringLiteral("&Test Sets"));
  mnuTSEdit = mnuTS->addAction(QStringLiteral("&Edit..."));
  mnuTSEdit->setVisible(bInIDE);  // a developer's command
  mnuTSRun = mnuTS->addAction(QStringLiteral("&Run..."));
  mnuTS->addSeparator();
  QMenu* mnuTSNew = mnuTS->addMenu(QStringLiteral("&New"));
  mnuTSNewTS = mnuTSNew->addAction(QStringLiteral("&Test Set..."));
  mnuTSNewCategory = mnuTSNew->addAction(QStringLiteral("Test Set &Category..."));
  mnuTSDuplicate = mnuTS->addAction(QStringLiteral("&Duplicate"));
  mnuTS->addSeparator();
  mnuTSRemove = mnuTS->addAction(QStringLiteral("De&lete..."));
  mnuTSRename = mnuTS->addAction(QStringLiteral("Re&name..."));
  QAction* mnuFileSepStock = mnuTS->addSeparator();
  mnuTSStock = mnuTS->addAction(QStringLiteral("Copy Test Sets To &Catalog..."));
  // The database file opened with the program the desktop has for it.
  mnuTSAccess = mnuTS->addAction(QStringLiteral("Open Test Set Database in &Access"));
  // Developer's commands.
  mnuFileSepStock->setVisible(bInIDE);
  mnuTSStock->setVisible(bInIDE);
  mnuTSAccess->setVisible(bInIDE);

  auto* split = new QSplitter(this);
  TreeView1 = new QTreeWidget(split);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  TreeView1->setDragDropMode(QAbstractItemView::InternalMove);
  // Drops arrive at the viewport and key presses at the tree itself, so eventFilter has to be
  // installed on both.
  TreeView1->viewport()->installEventFilter(this);
  TreeView1->installEventFilter(this);
  // One page shows at a time: WebBrowser2 for overviews, frameBrowser for a set's properties,
  // frameSelectTestSets for the catalog and FrameStatus for a run. reject and CloseCatalogPanel
  // look at the current page to know the window's mode.
  pages = new QStackedWidget(split);
  WebBrowser2 = new WebView(pages);
  frameBrowser = new QWidget(pages);
  {
    auto* v = new QVBoxLayout(frameBrowser);
    v->setContentsMargins(0, 0, 0, 0);
    auto* parts = new QSplitter(Qt::Vertical, frameBrowser);
    WebBrowser1 = new WebView(parts);
    paramFrames = new ParameterFrames(parts);
    parts->addWidget(WebBrowser1);
    parts->addWidget(paramFrames);
    parts->setStretchFactor(0, 3);
    parts->setStretchFactor(1, 2);
    parts->setChildrenCollapsible(false);
    // The page gets most of the height; the frames need only a few lines.
    parts->setSizes({3000, 1400});
    v->addWidget(parts);
  }
  frameSelectTestSets = new QWidget(pages);
  {
    auto* v = new QVBoxLayout(frameSelectTestSets);
    v->setContentsMargins(0, 0, 0, 0);
    tsGrid = new QTreeWidget(frameSelectTestSets);
    tsGrid->setObjectName(QStringLiteral("tsGrid"));
    tsGrid->setHeaderLabels({QStringLiteral("Available Test Sets")});
    v->addWidget(tsGrid, 1);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Tick the test sets to add, or a category to add all of its test sets."), frameSelectTestSets), 1);
    cmdAdd = new QPushButton(QStringLiteral("&Add"), frameSelectTestSets);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), frameSelectTestSets);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    h->addWidget(cmdAdd);
    h->addWidget(cmdCancel);
    v->addLayout(h);
  }
  FrameStatus = new QWidget(pages);
  pages->addWidget(WebBrowser2);
  pages->addWidget(frameBrowser);
  pages->addWidget(frameSelectTestSets);
  pages->addWidget(FrameStatus);
  split->addWidget(TreeView1);
  split->addWidget(pages);
  split->setStretchFactor(1, 1);
  split->setSizes({260, 640});
  outer->addWidget(split);

  auto* sv = new QVBoxLayout(FrameStatus);
  auto* frameOverall = new QGroupBox(QStringLiteral("Overall"), FrameStatus);
  auto* vo = new QVBoxLayout(frameOverall);
  Label1[2] = new QLabel(frameOverall);
  ProgressBar2 = new QProgressBar(frameOverall);
  vo->addWidget(Label1[2]);
  vo->addWidget(ProgressBar2);
  auto* frameCurrent = new QGroupBox(QStringLiteral("Current"), FrameStatus);
  auto* vc = new QVBoxLayout(frameCurrent);
  Label1[0] = new QLabel(frameCurrent);
  Label1[1] = new QLabel(frameCurrent);
  ProgressBar1 = new QProgressBar(frameCurrent);
  vc->addWidget(Label1[0]);
  vc->addWidget(Label1[1]);
  vc->addWidget(ProgressBar1);
  for (QProgressBar* b : {ProgressBar1, ProgressBar2}) {
    b->setRange(0, 100);
    b->setValue(0);
  }
  auto* row = new QHBoxLayout;
  lblComplete = new QLabel(FrameStatus);
  cmdDone = new QPushButton(QStringLiteral("&Cancel"), FrameStatus);
  cmdDone->setObjectName(QStringLiteral("cmdDone"));
  row->addWidget(lblComplete, 1);
  row->addWidget(cmdDone);
  auto* frameBrowserStatus = new QGroupBox(FrameStatus);
  auto* vb = new QVBoxLayout(frameBrowserStatus);
  WebBrowserStatus = new WebView(frameBrowserStatus);
  vb->addWidget(WebBrowserStatus);
  sv->addWidget(frameOverall);
  sv->addWidget(frameCurrent);
  sv->addLayout(row);
  sv->addWidget(frameBrowserStatus, 1);
  resize(960, 640);

  // While a run shows its status panel, Escape reaches the window wherever its focus is, a
  // page's web view included (which would take the key for its page).
  runEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  runEscape_->setContext(Qt::WindowShortcut);
  runEscape_->setEnabled(false);
  connect(runEscape_, &QShortcut::activated, this, &frmTestSets::reject);
  // One button serves two purposes, and its caption says which: "&OK" confirms a finished run,
  // otherwise the click asks the run to stop. reject tests the same captions, so a changed caption
  // must be changed in both places.
  connect(cmdDone, &QPushButton::clicked, this, [this] {
    if (cmdDone->text() == QLatin1String("&OK")) bDone = true;
    else bCancel = true;
  });
  connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { NodeClick(); });
  // The state is stored at once, -1 for expanded, and LoadTestSetsTree reads it back. This also
  // happens when code expands a category, except while the tree's signals are blocked.
  connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) {
    const TreeKeyParts k = SplitTreeKey(n->data(0, kKeyRole).toString());
    if (k.type != QLatin1String("TestSets") || !tConn) return;
    svExecSQL(tConn, QStringLiteral("Update [TestSetCategories] Set [Expanded] = -1 Where [Category] = ") + Quote(k.value));
    SetImage(n, QStringLiteral("open"));
  });
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) {
    const TreeKeyParts k = SplitTreeKey(n->data(0, kKeyRole).toString());
    if (k.type != QLatin1String("TestSets") || !tConn) return;
    svExecSQL(tConn, QStringLiteral("Update [TestSetCategories] Set [Expanded] = 0 Where [Category] = ") + Quote(k.value));
    SetImage(n, QStringLiteral("closed"));
  });
  connect(TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { mnuTS->popup(TreeView1->viewport()->mapToGlobal(p)); });
  // Only these two views deliver commands. WebBrowserStatus is not connected, so its page is for
  // display alone.
  for (WebView* v : {WebBrowser1, WebBrowser2})
    connect(v, &WebView::CommandRequested, this, [this](const QString& address, const FormFields& fields) { HandleCommand(address, fields); });

  connect(mnuFileOpen, &QAction::triggered, this, [this] {
    // The chosen file is opened where it is; the window keeps its database when it cannot.
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Test Set Database To Open"), EnsureUserTestSets(),
        QStringLiteral("Test Set Databases (*TestSets.db);;Databases (*.db *.sqlite);;All Files (*)"));
    // OpenTestSetDB shows its own message when it fails, so nothing more is said here and the tree
    // keeps its present content.
    if (path.isEmpty() || !OpenTestSetDB(path)) return;
    LoadTestSetsTree();
    TreeSelect(QString());
    UpdateTestSetBrowser(DataFilePath(QStringLiteral("TestSetStatusComplete.html")));
  });
  connect(mnuFileSaveAs, &QAction::triggered, this, [this] {
    QString name = TestSetDBName;
    // Asks until the copy succeeds or the user gives up. The refused name is offered again for
    // correction, since name carries over from one round to the next.
    for (;;) {
      bool ok = false;
      name = QInputDialog::getText(this, QStringLiteral("Save Test Sets As"),
                                   QStringLiteral("Enter a new name in which to save a copy of the current set of tests."),
                                   QLineEdit::Normal, name, &ok);
      if (!ok || name.isEmpty()) return;
      const QString refusal = SaveTestSetsAs(name);
      if (refusal.isEmpty()) return;
      ShowMessage(refusal, vbCritical);
    }
  });
  connect(mnuFileCloseTestSets, &QAction::triggered, this, [this] { CloseTestSetDB(); });
  connect(mnuFileMappingsDataSource, &QAction::triggered, this, [this] { ShowDataSourceDialog(); });
  connect(mnuTSAccess, &QAction::triggered, this, [this] {
    if (!TestSetDBPath.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(TestSetDBPath));
  });
  connect(mnuFileClose, &QAction::triggered, this, [this] { close(); });
  // The selected node decides the extent of the run: a category passes its name, a set passes its
  // ID, and the overview passes neither, which means all configured sets.
  connect(mnuTSRun, &QAction::triggered, this, [this] {
    const TreeKeyParts k = SplitTreeKey(SelectedKey());
    if (k.type == QLatin1String("TestSets")) RunTestSetsCommand(k.value, -1, true);
    else if (k.type == QLatin1String("TestSet")) RunTestSetsCommand(QString(), k.value.toLongLong(), true);
    else if (k.type == QLatin1String("TestSetData")) RunTestSetsCommand(QString(), -1, true);
  });
  connect(mnuTSNewCategory, &QAction::triggered, this, [this] {
    if (!tConn) return;
    // The returned name is used from here on, since the category is looked up in the reloaded tree
    // by it.
    const QString name = NewCategory(tConn, QStringLiteral("New Category"));
    LoadTestSetsTree();
    // The user names it at once, through the rename of the selected node.
    if (TreeSelect(QStringLiteral("TestSets=") + name)) RenameSelected();
  });
  connect(mnuTSDuplicate, &QAction::triggered, this, [this] {
    const TreeKeyParts k = SplitTreeKey(SelectedKey());
    if (!tConn || k.type != QLatin1String("TestSet")) return;
    QTreeWidgetItem* node = FindNode(SelectedKey());
    // The copy is looked up by name within a category, so the category is taken from the parent
    // node before the tree is rebuilt and the node is gone.
    const QString category = node && node->parent() ? SplitTreeKey(node->parent()->data(0, kKeyRole).toString()).value : QString();
    const QString copy = DuplicateTestSet(tConn, k.value.toLongLong());
    if (copy.isEmpty()) return;
    LoadTestSetsTree();
    TreeSelect(QStringLiteral("TestSet=") + QString::number(FindTestSetId(tConn, category, copy)));
  });
  connect(mnuTSEdit, &QAction::triggered, this, [this] { EditSelected(); });
  connect(mnuTSNewTS, &QAction::triggered, this, [this] { NewTestSetFromCatalog(); });
  connect(mnuTSStock, &QAction::triggered, this, [this] { CopyToCatalog(); });
  connect(cmdAdd, &QPushButton::clicked, this, [this] { AddCheckedFromCatalog(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { CloseCatalogPanel(); });
  connect(paramFrames, &ParameterFrames::SaveRequested, this, [this] { SaveParameterFrames(); });
  // Saves and runs the set shown in the frames. The ID is fixed before saving, and the run still
  // checks that the set is configured, because the saved values may have changed that.
  connect(paramFrames, &ParameterFrames::RunRequested, this, [this] {
    if (!testSet) return;
    const long long id = testSet->id;
    // Saved first; a frame that refused its text runs nothing.
    if (paramFrames->cmdSave->isEnabled() && !SaveParameterFrames()) return;
    RunTestSetsCommand(QString(), id, true);
  });
  connect(paramFrames, &ParameterFrames::EditRequested, this, [this] { EditTestSet(); });
  pickDate = [this](const QString& current) {
    // A field that holds no date yet opens the picker on today.
    const std::optional<double> start = clsTestSetParameter::ReadDate(current);
    const Variant d = PickDate(start ? Variant::Date(*start) : Variant(QDateTime::currentDateTime()), this);
    return d.IsEmpty() ? QString() : d.ToString();
  };
  connect(mnuTSRename, &QAction::triggered, this, [this] { RenameSelected(); });
  connect(mnuTSRemove, &QAction::triggered, this, [this] { RemoveSelected(); });
  // Stored as a replaceable function, so callers can supply an answer without a dialog. oConn is
  // read at the time of the call, so a data database opened later is the one that gets listed.
  pickTable = [this](const QString& caption, const QString& current) {
    return PickTable(ObjectVariant(oConn), this, caption, current, QString(), true);
  };
  pickField = [this](const QString& table, const QString& caption, const QString& fieldType, const QString& current) {
    return PickField(ObjectVariant(oConn), table, this, caption, fieldType, current, QString(), true);
  };
  g_manager = this;
  // Its Cancel is clicked while the run's statements hold other input back: the click comes to
  // the window object first, judged by the widget it shows.
  ado::SetWindowObjectResolver(&TopLevelWidgetOfWindowObject);
  // From here on this window is the registered display for test-set runs. The destructor withdraws
  // it again.
  SetTestSetsManagerDisplay(this);
}

// Moves a set into a category or behind another set, or a top-level node behind another, then
// stores the new order. It returns false and changes nothing when the drop makes no sense. The
// tree is changed first and the database follows it.
bool frmTestSets::DropTreeNode(QTreeWidgetItem* node, QTreeWidgetItem* target) {
  if (!node || !target || !tConn) return false;
  // Walks up from the target. If the dragged node is met on the way, the move would hang it below
  // itself.
  for (QTreeWidgetItem* p = target; p; p = p->parent())
    if (p == node) return false;  // onto itself or below itself
  const TreeKeyParts moved = SplitTreeKey(node->data(0, kKeyRole).toString());
  const TreeKeyParts onto = SplitTreeKey(target->data(0, kKeyRole).toString());
  // The expanded state belongs to the view and is lost when a node is taken out, so it is noted
  // here and put back after the insertion.
  const bool expandedBefore = node->isExpanded();
  if (moved.type == QLatin1String("TestSet")) {
    QTreeWidgetItem* category = nullptr;
    int at = 0;
    if (onto.type == QLatin1String("TestSets")) {
      category = target;  // the last set of that category (an empty category takes it too)
      at = target->childCount();
    } else if (onto.type == QLatin1String("TestSet") && target->parent()) {
      category = target->parent();
      at = category->indexOfChild(target) + 1;
    } else {
      QApplication::beep();
      return false;
    }
    QTreeWidgetItem* from = node->parent();
    // Taking the node out shifts its later siblings down by one. With A, B, C, dropping A on C
    // gives at = 3; A stood at 0, so at becomes 2, and inserting into B, C yields B, C, A.
    if (from == category && from->indexOfChild(node) < at) --at;
    from->takeChild(from->indexOfChild(node));
    category->insertChild(at, node);
    category->setExpanded(true);
    // Only the category is written here. The set's place within it is stored by RenumberTreeOrder
    // below.
    svExecSQL(tConn, QStringLiteral("Update [TestSets] Set [Category] = ") + Quote(SplitTreeKey(category->data(0, kKeyRole).toString()).value) +
                         QStringLiteral(" Where [ID] = ") + QString::number(moved.value.toLongLong()));
  } else {
    // A top-level node lands after the top-level node the target belongs to.
    QTreeWidgetItem* after = target->parent() ? target->parent() : target;
    if (after == node) return false;
    // The node is taken out before the target's index is read, so that index already fits the
    // shortened list and needs no correction as it did for sets.
    TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(node));
    TreeView1->insertTopLevelItem(TreeView1->indexOfTopLevelItem(after) + 1, node);
    node->setExpanded(expandedBefore);
  }
  // The moved node is made current again, since taking it out may have moved the selection
  // elsewhere.
  TreeView1->setCurrentItem(node);
  RenumberTreeOrder();
  return true;
}

// Edits the description of the database or of one category, depending on the selected node. With
// drive given, the editor is shown without blocking and handed to the callback; otherwise it runs
// as a modal dialog. In both cases the result is fetched from EditorText afterwards.
void frmTestSets::EditDescription(const std::function<void(frmTextEditor&)>& drive) {
  const TreeKeyParts k = SplitTreeKey(SelectedKey());
  if (!tConn || (k.type != QLatin1String("TestSetData") && k.type != QLatin1String("TestSets"))) return;
  const bool database = k.type == QLatin1String("TestSetData");
  frmTextEditor editor(this);
  if (!editor.Initialize(database ? GetTestSetControl(tConn, QStringLiteral("Description"))
                                  : GetCategoryDescription(tConn, k.value),
                         this, false))
    return;
  editor.setWindowTitle(QStringLiteral("Edit ") + (database ? TestSetDBName : k.value) + QStringLiteral(" Description"));
  if (!database) {
    // Next and Previous step to the neighbouring node and edit it, each editor keeping its own text.
    editor.cmdNext->show();
    editor.cmdPrev->show();
    // Stepping opens a further editor through TreeSelect while this one is still active. The key
    // parts k were copied at the start, so this editor's text is still stored under its own
    // category after the selection has moved.
    editor.stepTo = [this](const QString& key) { TreeSelect(key, true, true); };
  }
  if (drive) {
    editor.show();
    drive(editor);
  } else {
    editor.exec();
  }
  // An empty result is nothing to store: the old description stays.
  const QString text = EditorText.ToString();
  if (text.isEmpty()) return;
  if (database) {
    SetTestSetControl(tConn, QStringLiteral("Description"), text);
  } else {
    svExecSQL(tConn, QStringLiteral("Update [TestSetCategories] Set [Description] = ") + Quote(text) +
                         QStringLiteral(" Where [Category] = ") + Quote(k.value));
  }
  // Shows the page of the node that is selected now, which need not be the one this editor began
  // with.
  NodeClick();
}

void frmTestSets::EditSelected() {
  const TreeKeyParts k = SplitTreeKey(SelectedKey());
  if (k.type == QLatin1String("TestSet")) EditTestSet();
  else if (k.type == QLatin1String("TestSets") || k.type == QLatin1String("TestSetData")) EditDescription();
}

// Opens the editor for the set shown and returns it, or null when no set is open or the editor
// refuses to start. The window is not modal and deletes itself when closed, so callers must not
// keep the pointer beyond that.
frmTestSetEdit* frmTestSets::EditTestSet() {
  if (!testSet) return nullptr;
  auto* editor = new frmTestSetEdit(this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->MacroFile = testSet->SetFileName;
  if (!editor->Initialize(testSet, this)) {
    // The editor was never shown, so no close will come to trigger the delete-on-close attribute;
    // it has to be deleted here.
    delete editor;
    return nullptr;
  }
  editor->show();
  editor->raise();
  editor->activateWindow();
  return editor;
}

// Takes changes from the frames into the set, stores the set, then updates flags, icons and page
// in that order. False means that nothing may replace the shown set yet: NodeClick then restores
// the selection, and the Run button runs nothing.
bool frmTestSets::SaveParameterFrames() {
  if (!testSet || !tConn) return false;
  // Untouched frames are not read. A frame that refuses its text stops the save before anything is
  // written.
  if (paramFrames->bDirty && !paramFrames->StoreParameterFrame()) return false;
  if (!testSet->SaveParameters()) {
    ShowMessage(QStringLiteral("Unable to save the test set ") + testSet->setName, vbCritical);
    return false;
  }
  // The dirty marks are cleared only after the save has succeeded. Cleared earlier, a failed save
  // would let NodeClick drop the changes without another try.
  testSet->bDirty = false;
  SetTestSetFlags(tConn, testSet->id, testSet->IsConfigured(), testSet->SetEnabled);
  paramFrames->MarkParameterChanged(false);
  RefreshTreeIcons();
  // The page's form shows what was saved.
  WritePropertiesPage();
  return true;
}

void frmTestSets::GetDate(const QString& input, const FormValues& fields) {
  if (input.isEmpty() || !testSet) return;
  // A cancelled picker gives an empty answer, which is passed on as well, because the form's
  // command field has to be emptied either way.
  const QString answer = pickDate(ReadFormField(fields, input));
  // The button wrote its command into the form's "x"; it is emptied so that a later Save of the
  // same form saves instead of asking for the date again.
  AnswerDateButton(WebBrowser1, input, answer);
}

// Settles the category that will receive the new sets, then opens the catalog panel.
// NewSetCategory keeps that choice until AddCheckedFromCatalog uses it.
void frmTestSets::NewTestSetFromCatalog() {
  if (!tConn) return;
  QTreeWidgetItem* n = TreeView1->currentItem();
  // A selected set stands for its category, which is its parent in the tree.
  if (n && n->parent()) n = n->parent();
  NewSetCategory = n ? SplitTreeKey(n->data(0, kKeyRole).toString()).value : QString();
  if (NewSetCategory.isEmpty()) {
    // Every test set lives in a category: the overview node offers the first one that is no control.
    for (int i = 0; i < TreeView1->topLevelItemCount() && NewSetCategory.isEmpty(); ++i) {
      const TreeKeyParts k = SplitTreeKey(TreeView1->topLevelItem(i)->data(0, kKeyRole).toString());
      if (k.type == QLatin1String("TestSets") && !k.value.startsWith(QLatin1String("Control"))) NewSetCategory = k.value;
    }
  }
  if (NewSetCategory.isEmpty()) {
    ShowMessage(QStringLiteral("Add a category first: test sets are kept in categories."), vbInformation);
    return;
  }
  InitializeTestSetSelectGrid();
  tsGrid->setHeaderLabels({QStringLiteral("Available Test Sets (added to ") + NewSetCategory + QStringLiteral(")")});
  pages->setCurrentWidget(frameSelectTestSets);
  tsGrid->setFocus();
  // Tree and menus stay locked while the panel is open, so neither the selection nor the database
  // can be changed from there before the choice is finished. CloseCatalogPanel unlocks them, and
  // each way out of the panel must go through it.
  TreeView1->setEnabled(false);
  mnuFile->setEnabled(false);
  mnuTS->setEnabled(false);
}

// Fills the grid with the categories of this database and, under each, the catalog's sets of the
// same category name. Each fill starts with everything unticked. If the categories cannot be read,
// the grid stays empty after the message.
void frmTestSets::InitializeTestSetSelectGrid() {
  tsGrid->clear();
  std::shared_ptr<ado::Recordset> cats =
      svOpenRs(tConn, QStringLiteral("SELECT [Category] FROM [TestSetCategories] Order By [Order]"), QStringLiteral("ReadOnly"));
  if (!cats) {
    ShowLastErrorMessage(QStringLiteral("Error: "), vbCritical, false);
    return;
  }
  for (; !cats->IsEOF(); cats->MoveNext()) {
    const QString category = cats->Value(0).ToString();
    // Categories whose names begin with "Control" are not offered, just as NewTestSetFromCatalog
    // skips them when it looks for a default.
    if (category.startsWith(QLatin1String("Control"))) continue;
    auto* node = new QTreeWidgetItem(tsGrid, {category});
    // With auto-tristate, Qt passes a tick on the category down to its children and shows a
    // partial tick when only some are chosen. AddCheckedFromCatalog therefore needs to look at the
    // children alone.
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    node->setCheckState(0, Qt::Unchecked);
    std::shared_ptr<ado::Recordset> rs = svOpenRs(
        tConn, QStringLiteral("SELECT [Name] FROM [TestSetCatalog] Where [Category] = ") + Quote(category) + QStringLiteral(" Order By [Order]"),
        QStringLiteral("ReadOnly"));
    // A category whose sets cannot be read stays in the grid without children, so ticking it adds
    // nothing.
    if (!rs) continue;
    QStringList names;
    for (; !rs->IsEOF(); rs->MoveNext()) names << rs->Value(0).ToString();
    svCloseRS(rs);
    // Offered at the end of each category that could be read, also when the catalog holds no sets
    // for it, so there is a choice even with an empty catalog.
    names << QStringLiteral("Blank Test Set");
    for (const QString& name : names) {
      auto* child = new QTreeWidgetItem(node, {name});
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Unchecked);
    }
    node->setExpanded(true);
  }
  svCloseRS(cats);
}

// Adds each ticked set to NewSetCategory and returns how many were added. The grid's category only
// tells where the set lies in the catalog; it is not where the new set goes.
int frmTestSets::AddCheckedFromCatalog() {
  int added = 0;
  for (int i = 0; i < tsGrid->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = tsGrid->topLevelItem(i);
    for (int j = 0; j < cat->childCount(); ++j) {
      if (cat->child(j)->checkState(0) != Qt::Checked) continue;
      const QString name = AddTestSetFromCatalog(tConn, cat->text(0), cat->child(j)->text(0), NewSetCategory, EmptyTestSetTemplate);
      // An empty name means that this set was not added; the others are still tried.
      if (name.isEmpty()) continue;
      ++added;
      // Added sets come last in their category, in the order they were ticked.
      const long long id = FindTestSetId(tConn, NewSetCategory, name);
      // Gives the new set the highest order of the others plus one: with orders 0, 1, 2 present it
      // gets 3, and in an empty category Coalesce turns the missing maximum into -1, giving 0. The
      // arg call applies to the last literal alone, so a "%1" in a category name stays as it is.
      svExecSQL(tConn, QStringLiteral("Update [TestSets] Set [Order] = (Select Coalesce(Max([Order]), -1) + 1 From [TestSets] Where [Category] = ") +
                           Quote(NewSetCategory) + QStringLiteral(" And [ID] <> %1) Where [ID] = %1").arg(id));
    }
  }
  // With nothing added the panel stays open, so the user can tick a set or cancel.
  if (added == 0) {
    ShowMessage(QStringLiteral("You have not checked any test sets"), vbCritical);
    return 0;
  }
  // New sets can need tables and fields that have no mapping row yet, so the list is rebuilt
  // before the tree is loaded and judges them.
  BuildTableFieldsList(oConn, tConn);
  CloseCatalogPanel();
  LoadTestSetsTree();
  TreeSelect(QStringLiteral("TestSets=") + NewSetCategory, true, false, true);
  return added;
}

// Undoes the locking done by NewTestSetFromCatalog and shows the selected node's page again. Both
// Add and Cancel end here.
void frmTestSets::CloseCatalogPanel() {
  TreeView1->setEnabled(true);
  mnuFile->setEnabled(true);
  mnuTS->setEnabled(true);
  RefreshSelectedNode();
  // Showing a node normally switches the page already. This covers the case where no node is
  // current and the panel would otherwise stay in view.
  if (pages->currentWidget() == frameSelectTestSets) pages->setCurrentWidget(WebBrowser2);
}

void frmTestSets::CopyToCatalog() {
  if (!tConn) return;
  if (CurrentMessageSink().Show(QStringLiteral("Are you sure that you would like to set the stock test set catalog to the current tests sets?"),
                                vbYesNo + vbQuestion, QStringLiteral("Confirm")) != vbYes)
    return;
  SetBusyCursor(true);
  CopyTestSetsToCatalog(tConn);
  SetBusyCursor(false);
}

// Writes the tree's present order back to the database, along with which categories are expanded.
// It must run after each move, because LoadTestSetsTree sorts by the stored [Order].
void frmTestSets::RenumberTreeOrder() {
  int k = 0;
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* c = TreeView1->topLevelItem(i);
    const TreeKeyParts key = SplitTreeKey(c->data(0, kKeyRole).toString());
    // The overview node has no database row and uses up no number: with A, overview, B at the top
    // level, A gets 0 and B gets 1.
    if (key.type != QLatin1String("TestSets")) continue;
    svExecSQL(tConn, QStringLiteral("Update [TestSetCategories] Set [Order] = %1, [Expanded] = %2 Where [Category] = ")
                         .arg(k++)
                         .arg(c->isExpanded() ? -1 : 0) +
                         Quote(key.value));
    for (int j = 0; j < c->childCount(); ++j) {
      const TreeKeyParts child = SplitTreeKey(c->child(j)->data(0, kKeyRole).toString());
      // A set's order is its index in the category, so numbering begins at 0 in each one.
      if (child.type == QLatin1String("TestSet"))
        svExecSQL(tConn, QStringLiteral("Update [TestSets] Set [Order] = %1 Where [ID] = %2").arg(j).arg(child.value.toLongLong()));
    }
  }
}

// An empty answer from the picker means cancelled and leaves the mapping alone. The update names
// no field, so each row of this required table moves to the chosen table together. Redrawing is
// left to HandleCommand.
void frmTestSets::MapRequiredTable(const QString& tableName, const QString& actTableName) {
  QString answer = pickTable(QStringLiteral("Select a table to use as  ") + tableName, actTableName);
  if (answer.isEmpty()) return;
  // The picker's "@@none" is an answer, not a cancel: it removes the mapping by storing
  // "NotMapped".
  if (answer == QLatin1String("@@none")) answer = QStringLiteral("NotMapped");
  svExecSQL(tConn, QStringLiteral("Update [TestSetMappings] Set [ActTableName] = ") + Quote(answer) +
                       QStringLiteral(" Where [TableName] = ") + Quote(tableName));
}

// Picks from the fields of the mapped table, not the required one, while the row to update is
// found by the required table and field names. An empty answer changes nothing.
void frmTestSets::MapRequiredField(const QString& tableName, const QString& actTableName, const QString& fieldName,
                                   const QString& fieldType, const QString& actFieldName) {
  QString answer = pickField(actTableName, QStringLiteral("Select field for ") + fieldName, fieldType, actFieldName);
  if (answer.isEmpty()) return;
  if (answer == QLatin1String("@@none")) answer = QStringLiteral("NotMapped");
  svExecSQL(tConn, QStringLiteral("Update [TestSetMappings] Set [ActFieldName] = ") + Quote(answer) +
                       QStringLiteral(" Where [TableName] = ") + Quote(tableName) + QStringLiteral(" And [FieldName] = ") +
                       Quote(fieldName));
}

// Handles the tree's keys and its drops; everything else goes to the base class. Returning true
// keeps the tree from acting on the event a second time, for example by opening its own editor on
// F2.
bool frmTestSets::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: RefreshSelectedNode(); return true;
      case Qt::Key_Delete: RemoveSelected(); return true;
      case Qt::Key_F2: RenameSelected(); return true;
      case Qt::Key_F5: {
        // Read again from the database; the node shown stays selected when it is still there.
        const QString key = SelectedKey();
        LoadTestSetsTree();
        if (!TreeSelect(key)) TreeSelect(QString());
        return true;
      }
      default: break;
    }
  }
  if (watched == TreeView1->viewport() && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    // The dragged node is the current one, and the target is found from the drop position. A drop
    // on empty space gives a null target, which DropTreeNode turns down.
    DropTreeNode(TreeView1->currentItem(), TreeView1->itemAt(drop->position().toPoint()));
    // The tree's own move is never made: the drop above decided it.
    drop->setDropAction(Qt::IgnoreAction);
    drop->accept();
    return true;
  }
  return DialogForm::eventFilter(watched, event);
}

// Escape must not close the window while the status panel is up. It acts like a click on cmdDone
// instead: it asks a run to stop, or confirms one that has ended. On other pages the dialog closes
// as usual.
void frmTestSets::reject() {
  if (pages->currentWidget() == FrameStatus) {
    if (cmdDone->text() == QLatin1String("&Cancel")) bCancel = true;
    else bDone = true;
    return;
  }
  DialogForm::reject();
}

frmTestSets::~frmTestSets() {
  bDone = true;
  // Withdrawn only if this window is still the registered one, so that a display registered later
  // is left alone.
  if (TestSetsManagerDisplay() == this) SetTestSetsManagerDisplay(nullptr);
  // The set is let go before the connection it was opened with is closed.
  testSet.reset();
  if (tConn) svCloseDB(tConn);
  // A batch run hides the main window. Showing it here brings it back even when this window goes
  // away during the run.
  if (parentForm_) parentForm_->show();
}

// Reads the data connection, the database tag and the main window from args by position; a missing
// tag counts as "Advanced". False means no database could be opened, and the message has then been
// shown. The tree is loaded only after the database is open, and the status page is prepared
// before any run needs it.
bool frmTestSets::Initialize(const std::vector<Variant>& args) {
  oConn = args.size() > 0 ? VariantObject<ado::Connection>(args[0]) : nullptr;
  const QString tag = args.size() > 2 ? args[2].ToString() : QStringLiteral("Advanced");
  // Must be set before OpenTestSetDB is called: opening the test sets also opens their data
  // database, and that goes through the main window.
  if (args.size() > 3) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args[3]));
  EmptyTestSetTemplate = GetHtmlTemplate(ReadTemplateFile(QStringLiteral("TestSets")), QStringLiteral("EmptyTestSet"), true);
  // Blank sets are created from this text, so a missing template falls back to a minimal one with
  // a description and an empty body.
  if (EmptyTestSetTemplate.isEmpty())
    EmptyTestSetTemplate = QStringLiteral("<description>\r\nA new test set.\r\n</description>\r\nStart\r\nEnd\r\n");
  if (!OpenTestSetDB(tag)) return false;
  LoadTestSetsTree();
  TreeSelect(QString());
  UpdateTestSetBrowser(DataFilePath(QStringLiteral("TestSetStatusComplete.html")));
  return true;
}

void frmTestSets::AutoRun() {
  // The sets the command line names (the start-up opens the manager for them): how their batch
  // ends is how the run ends.
  const bool commandLine = StartupRunning();
  // OpenTestSetDB raises this flag for a name that ends in "!". With the flag set, the run over
  // all categories starts without a question, and RunTestSetsCommand lowers it afterwards.
  if (bAutoRun) {
    const std::optional<TestSetRunEnd> end = RunTestSetsCommand(QString(), -1, true);
    if (commandLine) NoteCommandLineTestSetsEnd(end, NotRun);
  } else if (commandLine && UnattendedRun()) {
    TellCommandLineTestSetsNotRun();
  }
}

// Turns a tag, name or path into an open database and makes it the window's own. Everything that
// can fail happens on the local connection c, so on false the old database, tree and title are
// still valid. The caller reloads the tree after true.
bool frmTestSets::OpenTestSetDB(const QString& tDB) {
  QString name = tDB;
  bool autoRun = bAutoRun;
  // The run tag: a database named with "!" after it ("stock!", "Monthly TestSets.db!",
  // "/srv/audit/Failing.db!") runs its sets once it is open.
  if (name.size() > 1 && name.endsWith(u'!') && !QFileInfo::exists(TestSetDatabaseOfName(name))) {
    // "stock!" sets the flag and goes on as "stock". The plain word takes the branch below and
    // switches the flag off, while other names keep the flag's present value. A file whose real
    // name ends in "!" is opened under that name and starts no run.
    autoRun = true;
    name.chop(1);
  } else if (name == QLatin1String("stock")) {
    autoRun = false;
  }
  // A full path (tests, the wizard's own file) opens as it is; names live in the user's folder.
  const QString folder = name.contains(u'/') ? QString() : EnsureUserTestSets();
  // "Advanced" stands for the database used last. If the remembered file is no longer in the
  // user's folder, the stock database is opened instead.
  if (name == QLatin1String("Advanced")) {
    name = ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastTestSetDB"), QStringLiteral("stock"), false).ToString();
    if (!QFileInfo::exists(JoinPath(folder, name))) name = QStringLiteral("stock");
  }
  // Comes after the steps above because each of them may have produced the word "stock".
  if (name == QLatin1String("stock")) name = kStockTestSetsFile;
  const QString path = TestSetDatabaseOfName(name);
  // Open first; the window changes its state only once the new database is open.
  std::shared_ptr<ado::Connection> c = QFileInfo::exists(path) ? svOpenDB(path) : nullptr;
  if (!c) {
    ShowMessage(QStringLiteral("Unable to open the test set database ") + path +
                    (LastErrorText.isEmpty() ? QString() : QStringLiteral("\n") + LastErrorText),
                vbCritical);
    return false;
  }
  // A database without a TestSets table is filled from the catalog. If that fails, c is closed
  // here, since nothing else holds it yet.
  if (!svTableExists(c, QStringLiteral("TestSets")) && !CreateTestSetsFromCatalog(c)) {
    ShowMessage(QStringLiteral("Unable to create test sets table."), vbCritical);
    svCloseDB(c);
    return false;
  }
  // A database without its mappings table gets one, filled from the requirements of its sets.
  const bool hadMappings = svTableExists(c, QStringLiteral("TestSetMappings"));
  if (!hadMappings && !EnsureMappingsTable(c)) {
    ShowMessage(QStringLiteral("Unable to create the table and field mappings table.\n") + LastErrorText, vbCritical);
    svCloseDB(c);
    return false;
  }
  // Only a table created just now needs filling; an existing one keeps the mappings the user has
  // made.
  if (!hadMappings) BuildTableFieldsList(oConn, c);
  // The shown set belongs to the old database, so it is removed from the window and the frames
  // before that connection is closed.
  testSet.reset();
  paramFrames->ShowTestSet(nullptr);
  if (tConn) svCloseDB(tConn);
  tConn = c;
  bAutoRun = autoRun;
  // The next "Advanced" opens this one again: a name, or a file chosen in the user's own folder.
  const QFileInfo opened(path);
  // A name without a slash is remembered as it is. A path is remembered only when it lies in the
  // user's folder, and then by file name alone, because the "Advanced" lookup joins the name to
  // that folder.
  if (!name.contains(u'/')) WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastTestSetDB"), name);
  else if (opened.absolutePath() == QFileInfo(UserTestSetsFolder()).absoluteFilePath())
    WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastTestSetDB"), opened.fileName());
  TestSetDBPath = path;
  // Only the last extension is cut off: "Monthly TestSets.db" gives "Monthly TestSets".
  TestSetDBName = QFileInfo(path).completeBaseName();
  setWindowTitle(TestSetDBName);
  OpenDataDatabase();
  return true;
}

// Switches the main window to the data database recorded with the test sets and takes over its
// connection, so both windows work on the same data. With no database recorded, or without a main
// window, the present oConn stays in use.
void frmTestSets::OpenDataDatabase() {
  // A bare name lies in the test-set folder, where the data-source dialog chose it.
  const QString database =
      TestSetDataDatabasePath(GetTestSetControl(tConn, QStringLiteral("Database")).ToString(), TestSetDBPath);
  if (!database.isEmpty() && parentForm_) {
    parentForm_->OpenDB(database);
    oConn = parentForm_->oConn;
  }
}

// Lets the user choose the data database. A form that cannot be created or initialized ends the
// command without any change.
void frmTestSets::ShowDataSourceDialog() {
  if (!tConn) return;
  std::unique_ptr<DialogForm> dialog = NewFormByName(QStringLiteral("frmTestSetDataSource"));
  if (!dialog || !dialog->Initialize({ObjectVariant(oConn), ObjectVariant(tConn), WidgetVariant(this),
                                      Variant(QFileInfo(TestSetDBPath).absolutePath())}))
    return;
  // Setting a new parent would reset the window flags, so the dialog's own are passed along;
  // otherwise it could lose its frame settings.
  dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
  const int result = execDialog(*dialog);
  // Destroyed here rather than at the end of the scope, so that the dialog is gone before
  // OpenDataDatabase replaces the data connection it was given.
  dialog.reset();
  // The data database chosen is the one the test sets run against from now on.
  if (result == QDialog::Accepted) OpenDataDatabase();
}

// Copies the open database under a new name in the same folder and continues with the copy. The
// return value is the reason for a refusal, and an empty string means success; the Save As loop
// shows the text and asks again. The checks on the name come before anything is closed.
QString frmTestSets::SaveTestSetsAs(const QString& name) {
  if (!tConn) return QStringLiteral("No test set database is open");
  const QString exists = QStringLiteral("That test set catalog already exists");
  if (name == TestSetDBName) return exists;
  if (!IsLegalFileName(name)) return QStringLiteral("Invalid characters detected in name");
  // The suffix is added only when it is missing, whatever its case: "Monthly" becomes "Monthly
  // TestSets.db", and "Monthly testsets" becomes "Monthly testsets.db".
  const QString file = name.right(8).compare(QLatin1String("testsets"), Qt::CaseInsensitive) == 0
                           ? name + QStringLiteral(".db")
                           : name + QStringLiteral(" TestSets.db");
  const QString target = JoinPath(QFileInfo(TestSetDBPath).absolutePath(), file);
  if (QFileInfo::exists(target)) return exists;
  // The copy is made from the closed file and checked before it takes its name; the window moves
  // to it only once it is open, and otherwise goes on with the database it had.
  testSet.reset();
  svCloseDB(tConn);
  tConn.reset();
  const bool copied = CompactDatabaseFile(TestSetDBPath, target);
  // Kept at once, because the later open calls can replace LastErrorText and the reason for the
  // failed copy would be lost.
  const QString copyError = LastErrorText;
  std::shared_ptr<ado::Connection> c = copied ? svOpenDB(target) : nullptr;
  if (!c) {
    const QString error = copied ? LastErrorText : copyError;
    // Goes back to the original file. If even that cannot be opened, the window has nothing left
    // to show and closes.
    tConn = svOpenDB(TestSetDBPath);
    if (!tConn) close();
    return error.isEmpty() ? QStringLiteral("Unable to copy the test set database") : error;
  }
  tConn = c;
  TestSetDBPath = target;
  TestSetDBName = name;
  setWindowTitle(name);
  if (parentForm_) QMetaObject::invokeMethod(parentForm_, "UpdateTestSetMenu");
  TreeSelect(QString());
  return QString();
}

// Leaves the window open without a database. tConn becomes null, which the other commands take as
// their sign to do nothing.
void frmTestSets::CloseTestSetDB() {
  // Must come before the tree is cleared: if the clearing changes the selection, NodeClick finds
  // no set and does not try to save into the closed connection.
  testSet.reset();
  if (tConn) svCloseDB(tConn);
  tConn.reset();
  TestSetDBPath.clear();
  TreeView1->clear();
  paramFrames->ShowTestSet(nullptr);
  mnuTSNewTS->setEnabled(false);
  WebBrowser2->setHtml(QString());
  pages->setCurrentWidget(WebBrowser2);
}

// Rebuilds the whole tree from the database: categories in stored order, their sets below, the
// overview node last. Node pointers held by a caller are invalid afterwards, so callers keep a key
// and find the node again with it.
void frmTestSets::LoadTestSetsTree() {
  if (!tConn) return;
  // The icons come from the stored flags, so these are brought up to date first. Without a data
  // connection the flags are used as last stored.
  if (oConn) RefreshConfiguredFlags(oConn, tConn);
  std::shared_ptr<ado::Recordset> cats =
      svOpenRs(tConn, QStringLiteral("SELECT [Category], [Expanded] FROM [TestSetCategories] Order By [Order]"), QStringLiteral("ReadOnly"));
  if (!cats) {
    ShowLastErrorMessage(QStringLiteral("Error: "), vbCritical, false);
    return;
  }
  // Clearing and expanding would otherwise run NodeClick and write the expanded states back while
  // the tree is only half built. Since the expand handler is silent as well, the folder icons are
  // set directly here.
  const QSignalBlocker block(TreeView1);
  TreeView1->clear();
  for (; !cats->IsEOF(); cats->MoveNext()) {
    const QString category = cats->Value(0).ToString();
    const bool expanded = cats->Value(1).ToLong() == -1;
    auto* node = new QTreeWidgetItem(TreeView1, {category});
    node->setData(0, kKeyRole, QStringLiteral("TestSets=") + category);
    SetImage(node, expanded ? QStringLiteral("open") : QStringLiteral("closed"));
    std::shared_ptr<ado::Recordset> rs = svOpenRs(
        tConn, QStringLiteral("SELECT [ID], [Name], [Configured], [Enabled] FROM [TestSets] Where [Category] = ") + Quote(category) +
                   QStringLiteral(" Order By [Order]"),
        QStringLiteral("ReadOnly"));
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
      auto* child = new QTreeWidgetItem(node, {rs->Value(1).ToString()});
      child->setData(0, kKeyRole, QStringLiteral("TestSet=") + rs->Value(0).ToString());
      SetImage(child, TestSetTreeImage(rs->Value(3), rs->Value(2)));
    }
    if (rs) svCloseRS(rs);
    node->setExpanded(expanded);
  }
  svCloseRS(cats);
  auto* data = new QTreeWidgetItem(TreeView1, {QStringLiteral("Test Set Overview")});
  data->setData(0, kKeyRole, QStringLiteral("TestSetData="));
  SetImage(data, QStringLiteral("prop"));
}

// Updates the icons in place and keeps the nodes and the selection, unlike a full reload. The
// image names change too, and with them the choice of sets that a batch will run.
void frmTestSets::RefreshTreeIcons() {
  if (!tConn) return;
  if (oConn) RefreshConfiguredFlags(oConn, tConn);
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT [ID], [Configured], [Enabled] FROM [TestSets]"), QStringLiteral("ReadOnly"));
  for (; rs && !rs->IsEOF(); rs->MoveNext())
    if (QTreeWidgetItem* n = FindNode(QStringLiteral("TestSet=") + rs->Value(0).ToString()))
      SetImage(n, TestSetTreeImage(rs->Value(2), rs->Value(1)));
  if (rs) svCloseRS(rs);
}

// Compares the full key, which is case-sensitive, in each node, also below collapsed categories.
// Null means there is no such node; callers rely on that to detect removed or renamed entries.
QTreeWidgetItem* frmTestSets::FindNode(const QString& key) const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if ((*it)->data(0, kKeyRole).toString() == key) return *it;
  return nullptr;
}

QString frmTestSets::SelectedKey() const {
  QTreeWidgetItem* n = TreeView1->currentItem();
  return n ? n->data(0, kKeyRole).toString() : QString();
}

// Finds a node by key, by "@next" or "@prev", or takes the first node for an empty key. With
// bSelect false it only scrolls to the node and perhaps expands it. True means that the node was
// found and, if asked for, is now the current one; bEdit then opens its editor.
bool frmTestSets::TreeSelect(const QString& key, bool bSelect, bool bEdit, bool bExpand) {
  QTreeWidgetItem* n = nullptr;
  if (key == QLatin1String("@next") || key == QLatin1String("@prev")) {
    // Neighbours in the order the tree lists its nodes: a category, its test sets, the next one.
    std::vector<QTreeWidgetItem*> all;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) all.push_back(*it);
    const auto at = std::find(all.begin(), all.end(), TreeView1->currentItem());
    // Without a current node there is no neighbour to go to. At either end of the list n stays
    // null, so stepping stops there instead of wrapping round.
    if (at == all.end()) return false;
    if (key == QLatin1String("@next")) n = at + 1 == all.end() ? nullptr : *(at + 1);
    else n = at == all.begin() ? nullptr : *(at - 1);
  } else {
    n = key.isEmpty() ? TreeView1->topLevelItem(0) : FindNode(key);
  }
  if (!n) return false;
  TreeView1->scrollToItem(n);
  if (bExpand) n->setExpanded(true);
  if (!bSelect) return true;
  // Qt reports no change when the current node is selected again, so NodeClick would not run. The
  // refresh is called by hand to show the page anew.
  if (TreeView1->currentItem() == n) RefreshSelectedNode();
  else TreeView1->setCurrentItem(n);
  if (TreeView1->currentItem() != n) return false;  // the frames kept the set they could not store
  if (bEdit) EditSelected();
  return true;
}

// Collects the sets a batch may run, in tree order, each with its category. Readiness is read from
// the image name, so the result is as fresh as the last LoadTestSetsTree or RefreshTreeIcons.
std::vector<ReadyTestSet> frmTestSets::ReadySets() const {
  std::vector<ReadyTestSet> sets;
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    const TreeKeyParts k = SplitTreeKey((*it)->data(0, kKeyRole).toString());
    if (k.type != QLatin1String("TestSet") || (*it)->data(0, kImageRole).toString() != QLatin1String("testsetconfigured")) continue;
    const QString category = (*it)->parent() ? SplitTreeKey((*it)->parent()->data(0, kKeyRole).toString()).value : QString();
    sets.push_back({k.value.toLongLong(), category});
  }
  return sets;
}

// Brings menus, frames and page in line with the selected node. It first saves pending changes of
// the set being left, which it recognises by the selected key differing from lastKey_. That key
// may only move on once the save has succeeded.
void frmTestSets::NodeClick() {
  // Changes made in the frames of the set shown are saved before another page replaces it; when
  // the frames refuse what they hold, the set stays selected so nothing typed is lost.
  if (testSet && (testSet->bDirty || paramFrames->bDirty) && SelectedKey() != lastKey_) {
    if (!SaveParameterFrames()) {
      if (QTreeWidgetItem* back = FindNode(lastKey_)) {
        // Without the blocker, putting the selection back would call NodeClick again from inside
        // itself.
        const QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(back);
      }
      return;
    }
  }
  lastKey_ = SelectedKey();
  const TreeKeyParts k = SplitTreeKey(lastKey_);
  mnuTSRemove->setEnabled(k.type == QLatin1String("TestSet") || k.type == QLatin1String("TestSets"));
  mnuTSDuplicate->setEnabled(k.type == QLatin1String("TestSet"));
  mnuTSRename->setEnabled(k.type == QLatin1String("TestSet") || k.type == QLatin1String("TestSets"));
  mnuTSNewTS->setEnabled(TreeView1->topLevelItemCount() > 0);
  if (k.type == QLatin1String("TestSet")) ShowProperties(k.value.toLongLong());
  else if (k.type == QLatin1String("TestSets")) ShowOverview(k.value);
  else if (k.type == QLatin1String("TestSetData")) ShowOverview(QString());
  // Only a set has parameters, so the frames are emptied for other nodes. ShowProperties fills
  // them in the remaining case.
  if (k.type != QLatin1String("TestSet")) paramFrames->ShowTestSet(nullptr);
}

// With lastKey_ empty, the selected node counts as newly chosen. Pending changes are therefore
// saved first, and then the page is built again from the database.
void frmTestSets::RefreshSelectedNode() {
  lastKey_.clear();
  NodeClick();
}

// Pages are loaded from a file in the temp folder, and a new page overwrites the earlier one of
// the same name. The returned path is what the web view loads, so links in the page are relative
// to it.
QString frmTestSets::WritePage(const QString& fileName, const QString& html) {
  const QString path = JoinPath(TempFolder, fileName);
  WriteTextFile(path, PointImagesAtDataFolder(html), false);
  return path;
}

// Lists the sets of one category, or of the whole database when category is empty, with links to
// open and run them. No single set is shown here, so testSet is dropped; NodeClick has saved its
// changes before.
void frmTestSets::ShowOverview(const QString& category) {
  testSet.reset();
  QString html = RemoveTemplatesBlock(ReadTextFile(DataFilePath(QStringLiteral("TestSets.html")), QString(), false));
  QString body;
  const QString where = category.isEmpty() ? QString() : QStringLiteral(" Where [Category] = ") + Quote(category);
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      tConn, QStringLiteral("SELECT [ID], [Category], [Name], [Enabled], [Configured] FROM [TestSets]") + where +
                 QStringLiteral(" Order By [Category], [Order]"),
      QStringLiteral("ReadOnly"));
  QString current;
  ResetRowColor();
  for (; rs && !rs->IsEOF(); rs->MoveNext()) {
    const QString id = rs->Value(0).ToString(), cat = rs->Value(1).ToString(), name = rs->Value(2).ToString();
    // The rows are sorted by category, so a change of name marks the start of a new group. A null
    // current means that no table is open yet, so the first group closes none.
    if (cat != current) {
      if (!current.isNull()) body += QStringLiteral("</table>\r\n");
      body += QStringLiteral("<h2><a href=\"tl.DisplayTestSetCategory.%1\">%2</a></h2>\r\n<table>\r\n")
                  .arg(PercentEncoded(cat), cat.toHtmlEscaped());
      current = cat;
    }
    const QString state = TestSetTreeImage(rs->Value(3), rs->Value(4));
    // Both links carry the ID last: Sales, Gaps and 12 give "tl.DisplayTestSet.Sales.12" and
    // "tl.RunTestSet.Sales.Gaps.12". HandleCommand takes it from position 2 in the first and 3 in
    // the second. All texts go into one arg call, which replaces in a single pass, so a "%3"
    // inside a name is left alone.
    body += QStringLiteral("<tr bgcolor=\"%1\"><td><a href=\"tl.DisplayTestSet.%2.%3\">%4</a></td><td>%5</td>"
                           "<td><a href=\"tl.RunTestSet.%2.%6.%3\">Run</a></td></tr>\r\n")
                .arg(NextRowColor(), PercentEncoded(cat), id, name.toHtmlEscaped(),
                     state == QLatin1String("testsetconfigured")     ? QStringLiteral("Ready")
                     : state == QLatin1String("testsetdisabled") ? QStringLiteral("Disabled")
                                                                     : QStringLiteral("Not configured"),
                     PercentEncoded(name));
  }
  if (rs) svCloseRS(rs);
  // Closes the last group; with no rows at all there is no table to close.
  if (!current.isNull()) body += QStringLiteral("</table>\r\n");
  const Variant description = category.isEmpty() ? GetTestSetControl(tConn, QStringLiteral("Description"))
                                                 : GetCategoryDescription(tConn, category);
  html.replace(QStringLiteral("%TestSetDBName%"), (category.isEmpty() ? TestSetDBName : category).toHtmlEscaped());
  html.replace(QStringLiteral("%Description%"), ParagraphsToHtml(description.ToString().toHtmlEscaped()));
  html.replace(QStringLiteral("%Categories%"), body);
  pageShown_ = WritePage(QStringLiteral("svTempTestSetOverview.html"), html);
  WebBrowser2->load(QUrl::fromLocalFile(pageShown_));
  pages->setCurrentWidget(WebBrowser2);
}

void frmTestSets::ShowProperties(long long id) {
  // A change pending on the page of another set is dropped with it, never stored into this one.
  testSet = std::make_shared<ts::clsTestSet>();
  // On failure the half-opened set is discarded and the frames are emptied, so later commands see
  // no set rather than an unusable one.
  if (!testSet->OpenSet(oConn, tConn, id, true)) {
    testSet.reset();
    paramFrames->ShowTestSet(nullptr);
    ShowMessage(GetMessageText(1011, QStringLiteral("Error opening test set: ")) + QString::number(id), vbCritical);
    return;
  }
  paramFrames->ShowTestSet(testSet);
  WritePropertiesPage();
}

// Builds the properties page from the set in memory, without reading it from the database again.
// That lets SaveParameterFrames show the saved values while the frames stay as they are.
void frmTestSets::WritePropertiesPage() {
  if (!testSet) return;
  QString html = ReadTextFile(DataFilePath(QStringLiteral("TestSetProperties.html")), QString(), false);
  const QString params = ParameterFormHtml(*testSet, QStringLiteral("TestSetForm"), QStringLiteral("&#10004;"),
                                           QStringLiteral("&#9888;"), QStringLiteral("<div class=param>%ParamName%</div>"),
                                           QStringLiteral("<div class=desc>%ParamDescription%</div><div>%ParamHtml%</div>"),
                                           QString(), QString());
  html.replace(QStringLiteral("%TestSetName%"), testSet->setName.toHtmlEscaped());
  html.replace(QStringLiteral("%TestSetDescription%"), ParagraphsToHtml(testSet->SetDescription));
  html.replace(QStringLiteral("%TestSetRequires%"),
               testSet->RequiresHtml(ReadTextFile(DataFilePath(QStringLiteral("TestSetRequires.html")), QString(), false)));
  // A set without parameters gives an empty form text, and the page then says "None." in its
  // place.
  html.replace(QStringLiteral("%TestSetParameters%"), params.isEmpty() ? QStringLiteral("<p>None.</p>") : params);
  html.replace(QStringLiteral("%TestSetEnabled%"), testSet->SetEnabled ? QStringLiteral("checked") : QString());
  pageShown_ = WritePage(QStringLiteral("svTempTestSetProperties.html"), FillRequirementMarks(html));
  WebBrowser1->load(QUrl::fromLocalFile(pageShown_));
  pages->setCurrentWidget(frameBrowser);
}

// Takes the page's form into the set and stores it. False means that the form could not be read or
// the save failed, and callers then neither run nor reload the set. The flags are written after
// the parameters because they are judged from the new values.
bool frmTestSets::UpdateTestSet(const FormValues& fields) {
  if (!testSet || !ReadParameterForm(fields, *testSet)) return false;
  if (!testSet->SaveParameters()) {
    ShowMessage(QStringLiteral("Unable to save the test set ") + testSet->setName, vbCritical);
    return false;
  }
  SetTestSetFlags(tConn, testSet->id, testSet->IsConfigured(), testSet->SetEnabled);
  RefreshTreeIcons();
  return true;
}

// Dispatches a command from either page. An address ending in "/tl.DisplayTestSet.Sales.12" is
// split into the word DisplayTestSet and the arguments Sales and 12, each percent-decoded. An
// address without "tl." in its last segment and an unknown word are both ignored.
void frmTestSets::HandleCommand(const QString& address, const FormValues& fields) {
  // The command is the text after the first "tl." of the address, or of the form's field "x" when a
  // button wrote its command there.
  QString command = address;
  const QString x = ReadFormField(fields, QStringLiteral("x"));
  if (x.startsWith(QLatin1String("tl."), Qt::CaseInsensitive)) command = x;
  // The link is relative to the page's file, so the command begins its last path segment; a
  // folder of the page's own address that happens to hold "tl." is never taken for one.
  const qsizetype slash = command.lastIndexOf(u'/');
  const qsizetype at = command.indexOf(QLatin1String("tl."), slash + 1, Qt::CaseInsensitive);
  if (at < 0) return;
  QStringList parts = command.mid(at + 3).split(u'.');
  for (QString& p : parts) p = QUrl::fromPercentEncoding(p.toUtf8());
  const QString word = parts.value(0);
  if (word == QLatin1String("UpdateTestSet")) {
    // The ID is taken first to build the key for the reselection, which then reads the stored set
    // back and shows it.
    const long long id = testSet ? testSet->id : -1;
    if (UpdateTestSet(fields)) TreeSelect(QStringLiteral("TestSet=") + QString::number(id));
  } else if (word == QLatin1String("RunTestSet")) {
    // A plain link brings the ID as its third argument. A missing one leaves -1, which ends the
    // command below instead of being taken for a batch run.
    long long id = parts.size() > 3 ? parts.value(3).toLongLong() : -1;
    if (!fields.isEmpty()) {
      // From the properties page: the form is read and saved first; a refused form runs nothing.
      if (!testSet || !UpdateTestSet(fields)) return;
      id = testSet->id;
    }
    if (id < 0) return;
    // A run from a page skips the check for the configured icon, unlike the Run menu command,
    // which passes true.
    RunTestSetsCommand(QString(), id, false);
    TreeSelect(QStringLiteral("TestSet=") + QString::number(id));
  } else if (word == QLatin1String("MapTestSetTable") || word == QLatin1String("MapTestSetField")) {
    if (!tConn) return;
    if (word == QLatin1String("MapTestSetTable")) MapRequiredTable(parts.value(1), parts.value(2));
    else MapRequiredField(parts.value(1), parts.value(2), parts.value(4), parts.value(3), parts.value(5));
    // The set shown reads its mappings again; the tree shows what is now ready.
    const QString key = SelectedKey();
    RefreshTreeIcons();
    // The node is already current, so this leads to a refresh, and the set is opened again with
    // its new mapping.
    TreeSelect(key);
  } else if (word == QLatin1String("GetDate")) {
    GetDate(parts.value(1), fields);
  } else if (word == QLatin1String("EditTestSet")) {
    EditTestSet();
  } else if (word == QLatin1String("DisplayTestSet")) {
    TreeSelect(QStringLiteral("TestSet=") + parts.value(2));
  } else if (word == QLatin1String("DisplayTestSetCategory")) {
    if (QTreeWidgetItem* n = FindNode(QStringLiteral("TestSets=") + parts.value(1))) n->setExpanded(true);
    TreeSelect(QStringLiteral("TestSets=") + parts.value(1));
  }
}

// Runs one set for an ID of 0 or more, and otherwise the ready sets of a category or of all
// categories. An empty result means that nothing was started, because the user declined or the set
// was not configured. bCheckConfigured matters for a single set only, since ReadySets has already
// filtered a batch.
std::optional<TestSetRunEnd> frmTestSets::RunTestSetsCommand(const QString& category, long long id, bool bCheckConfigured) {
  if (id < 0) {
    // Only the automatic run over all categories goes without a question; a single category is
    // confirmed even while bAutoRun is set.
    if (!bAutoRun || !category.isEmpty()) {
      const QString q = category.isEmpty() ? QStringLiteral("Run all configured test sets for all categories?")
                                           : QStringLiteral("Run all configured test sets for ") + category + QStringLiteral("?");
      if (CurrentMessageSink().Show(q, vbYesNo + vbQuestion, QStringLiteral("Confirm")) != vbYes) return std::nullopt;
    }
    if (parentForm_) parentForm_->hide();
    // The list of ready sets is collected before the run begins, so icon changes during the run do
    // not affect it. This window is passed as the display that the run reports to.
    const std::optional<TestSetRunEnd> end = RunTestSets(oConn, tConn, ReadySets(), category, *this);
    if (parentForm_) parentForm_->show();
    RefreshMainTableList();
    // The automatic run happens once; a later run of all sets asks again.
    if (category.isEmpty()) bAutoRun = false;
    activateWindow();
    RefreshTreeIcons();
    return end;
  }
  QTreeWidgetItem* n = FindNode(QStringLiteral("TestSet=") + QString::number(id));
  // A set that is missing from the tree is refused in the same way as one without the configured
  // icon.
  if (bCheckConfigured && !(n && n->data(0, kImageRole).toString() == QLatin1String("testsetconfigured"))) {
    ShowMessage(QStringLiteral("Test Set not configured"), vbCritical);
    return std::nullopt;
  }
  const TestSetRunEnd end = RunSingleTestSet(oConn, tConn, id, *this);
  RefreshMainTableList();
  return end;
}

void frmTestSets::RefreshMainTableList() {
  // The sets made their result tables behind the main window's back: its list shows them now.
  if (parentForm_ && parentForm_->oConn) parentForm_->LoadListView(CurrentFolderName);
}

// Asks for a new name for the selected set or category, stores it and reloads the tree. An
// unchanged name ends the command quietly, while a refused one is explained and nothing is stored.
void frmTestSets::RenameSelected() {
  QTreeWidgetItem* n = TreeView1->currentItem();
  if (!n || !tConn) return;
  const TreeKeyParts k = SplitTreeKey(n->data(0, kKeyRole).toString());
  if (k.type != QLatin1String("TestSet") && k.type != QLatin1String("TestSets")) return;
  bool ok = false;
  const QString name = QInputDialog::getText(this, QStringLiteral("Rename"), QStringLiteral("New name:"), QLineEdit::Normal, n->text(0), &ok);
  if (!ok || name == n->text(0)) return;
  const QString refusal = TreeRenameRefusal(k.type, name);
  if (!refusal.isEmpty()) {
    ShowMessage(refusal, vbCritical);
    return;
  }
  if (k.type == QLatin1String("TestSet")) {
    RenameTestSet(tConn, k.value.toLongLong(), name.trimmed());
  } else {
    RenameCategory(tConn, k.value, name.trimmed());
  }
  // A set's key holds its ID and survives the renaming, but a category's key holds its name and
  // must be built from the new one. This has to happen before the reload, which destroys n.
  const QString key = k.type == QLatin1String("TestSet") ? n->data(0, kKeyRole).toString() : QStringLiteral("TestSets=") + name.trimmed();
  LoadTestSetsTree();
  TreeSelect(key);
}

// Deletes the selected set, or a category with its sets, after a confirmation. The database is
// changed first, then the single node is taken out, so the rest of the tree keeps its state.
void frmTestSets::RemoveSelected() {
  QTreeWidgetItem* n = TreeView1->currentItem();
  if (!n || !tConn) return;
  const TreeKeyParts k = SplitTreeKey(n->data(0, kKeyRole).toString());
  if (k.type != QLatin1String("TestSet") && k.type != QLatin1String("TestSets")) {
    QApplication::beep();  // the overview node cannot go
    return;
  }
  const QString question = k.type == QLatin1String("TestSets")
                               ? QStringLiteral("Are you sure that you would like to remove all of the '") + k.value + QStringLiteral("' test sets?")
                               : QStringLiteral("Are you sure that you would like to remove the '") + n->text(0) + QStringLiteral("' test set?");
  if (CurrentMessageSink().Show(question, vbYesNo + vbQuestion, QStringLiteral("Confirm")) != vbYes) return;
  // The set goes without its pending changes: there is nothing left to save them into.
  testSet.reset();
  paramFrames->ShowTestSet(nullptr);
  if (k.type == QLatin1String("TestSet")) DeleteTestSet(tConn, k.value.toLongLong());
  else DeleteCategory(tConn, k.value);
  RemoveFromTree(n->data(0, kKeyRole).toString());
}

// Removes one node and moves the selection to a neighbour. Among A, B, C, removing B selects A and
// removing A selects B. The last set of a category hands over to the category itself.
void frmTestSets::RemoveFromTree(const QString& key) {
  QTreeWidgetItem* n = FindNode(key);
  if (!n) return;
  QTreeWidgetItem* parent = n->parent();
  const int index = parent ? parent->indexOfChild(n) : TreeView1->indexOfTopLevelItem(n);
  // Gives the child of the same parent or the top-level node at that index, and null outside the
  // range, so the lines below can simply try one place after another.
  const auto sibling = [&](int i) -> QTreeWidgetItem* {
    if (i < 0) return nullptr;
    return parent ? parent->child(i) : TreeView1->topLevelItem(i);
  };
  QTreeWidgetItem* next = sibling(index - 1);
  if (!next) next = sibling(index + 1);
  if (!next) next = parent;
  {
    // Deleting the current node makes Qt choose another one. The blocker keeps NodeClick quiet
    // until the wanted neighbour is current, so just one page is built, by the refresh below.
    const QSignalBlocker block(TreeView1);
    delete n;
    lastKey_.clear();
    if (next) TreeView1->setCurrentItem(next);
  }
  if (next) RefreshSelectedNode();
}

// ---- Run display ----

void frmTestSets::UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
  // A missing text leaves its label as it is, which differs from an empty text, which clears it.
  if (m1) Label1[0]->setText(*m1);
  if (m2) Label1[1]->setText(*m2);
  UpdateTestSetProgress(pc);
}

// The new value is worked out from the present one and pc. Events are handled afterwards so that
// the bar is repainted and Cancel stays responsive while the run holds the thread.
void frmTestSets::UpdateTestSetProgress(int pc) {
  ProgressBar1->setValue(NextProgressValue(ProgressBar1->value(), pc));
  ProcessPendingEvents();
}

// Switches to the status panel and resets the marks of the previous run. This is done before
// events are handled, so that a Cancel clicked during that call is not wiped out.
void frmTestSets::ShowTestSetStatus() {
  pages->setCurrentWidget(FrameStatus);
  runEscape_->setEnabled(true);
  bCancel = false;
  bDone = false;
  cmdDone->setText(QStringLiteral("&Cancel"));
  lblComplete->clear();
  ProcessPendingEvents();
}

// Goes back to the page that fits: the properties if a set is open, the overview otherwise. The
// Escape shortcut is switched off so that the key closes the window again.
void frmTestSets::CloseTestSetStatus() {
  runEscape_->setEnabled(false);
  pages->setCurrentWidget(testSet ? frameBrowser : static_cast<QWidget*>(WebBrowser2));
}

void frmTestSets::UpdateTestSetBrowser(const QString& htmlfile) { WebBrowserStatus->load(QUrl::fromLocalFile(htmlfile)); }

void frmTestSets::UpdateOverallTestSetProgress(const QString& tsName, int n, int ntr) {
  // Without any sets to run there is no share to show, so the bar and texts stay as they are.
  if (ntr == 0) return;
  ProgressBar2->setValue(ManagerOverallPercent(n, ntr));
  lblComplete->clear();
  // The caption is put back because it decides what a click and Escape mean: during a run they
  // must cancel, not confirm.
  cmdDone->setText(QStringLiteral("&Cancel"));
  Label1[2]->setText(OverallProgressLine(tsName, n, ntr));
  ProcessPendingEvents();
}

// Shows how the run ended and waits here until the user confirms. The wait is a local event loop,
// so the window stays alive while the caller is held up. Tree and menus are locked for that time,
// which keeps a new command from starting inside the wait.
void frmTestSets::UpdateTestSetStatusComplete(TestSetRunEnd end) {
  lblComplete->setText(TestSetCompletionLine(end));
  EnableManagerControls(false);
  cmdDone->setText(QStringLiteral("&OK"));
  show();
  activateWindow();
  // Handling events can destroy this window. The guarded pointer turns null then, and it is tested
  // before each use of a member after such a call.
  const QPointer<frmTestSets> self(this);
  // A run stopped by a signal ends the program, and an unattended run goes on to its end: nobody
  // is there to confirm.
  if (bConfirmAtOnce || ado::StopRequested() || UnattendedRun()) bDone = true;
  // Each round handles events for up to 100 ms and then sleeps 50 ms, so waiting does not load the
  // processor. It ends on a confirmation, a stop request or the loss of the window.
  while (self && !bDone && !ado::StopRequested()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (self && !bDone) QThread::msleep(50);
  }
  if (self) EnableManagerControls(true);
}

void frmTestSets::EnableManagerControls(bool enabled) {
  TreeView1->setEnabled(enabled);
  mnuFile->setEnabled(enabled);
  mnuTS->setEnabled(enabled);
  ProcessPendingEvents();
}

// Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
// cursor stays.
void frmTestSets::SetBusyCursor(bool busy) {
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

// Lets the manager be created by its form name. The factory only constructs the window; Initialize
// must follow to open a database and fill the tree.
void RegisterTestSetManager() {
  RegisterFormFactory(QStringLiteral("frmTestSets"), []() -> std::unique_ptr<DialogForm> {
    // One manager at a time: DoForm brings a loaded one to the front before it asks for a new one.
    auto form = std::make_unique<frmTestSets>();
    form->setAttribute(Qt::WA_DeleteOnClose);
    return form;
  });
}

}  // namespace tl
