// The test-set manager driven offscreen on a copy of the stock test-set database and the sample
// database: tree keys and pictures, parameters set through the page's form (by link and by the
// live page), a refused form that runs nothing, a category run to its completion line, renames.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetTree.h"
#include "testsets/modTestSets.h"
#include "testsets/MappingsFile.h"
#include "testsets/ui/EditingAids.h"
#include "testsets/ui/HtmlPreview.h"
#include "testsets/ui/frmTestSetEdit.h"
#include "testsets/ui/frmTestSetDataSource.h"
#include "testsets/ui/frmTestSetMain.h"
#include "testsets/ui/frmTestSets.h"
#include "testsets/ui/frmTextEditor.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

using namespace tl;

namespace {

// Pumps the event loop until done() holds or ms milliseconds have gone by, then asks done() once
// more for the answer, so a condition met during the last pump still counts. done() is called over
// and over, so it has to bear repeated calls. The time is looked at between pumps, which means a
// slow event handler can carry the wait past ms.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

// Three tables drive the free functions of the tree, with no window and no database: a key cut
// into type and value, the picture chosen from two flags, and the text that refuses a new name.
TEST(TestSetTree, KeysPicturesAndRenames) {
  // The first equals sign divides the key and later ones belong to the value, so "TestSets=a=b"
  // gives "TestSets" and "a=b". A key without the sign, such as "Odd", is all type with an empty
  // value.
  struct KeyCase {
    const char *key, *type, *value;
  };
  for (const KeyCase& c : {KeyCase{"TestSets=Invoices", "TestSets", "Invoices"}, KeyCase{"TestSet=17", "TestSet", "17"},
                           KeyCase{"TestSetData=", "TestSetData", ""}, KeyCase{"Odd", "Odd", ""},
                           KeyCase{"TestSets=a=b", "TestSets", "a=b"}}) {
    const TreeKeyParts p = SplitTreeKey(QString::fromUtf8(c.key));
    EXPECT_EQ(p.type, QString::fromUtf8(c.type)) << c.key;
    EXPECT_EQ(p.value, QString::fromUtf8(c.value)) << c.key;
  }
  // A disabled set gets the disabled picture whether or not it is configured. Null counts as true
  // for both flags, and the numbers -1 and 0 stand for true and false, so (-1, 0) gives
  // "testsetunconfigured".
  struct ImageCase {
    Variant enabled, configured;
    const char* image;
  };
  for (const ImageCase& c : {ImageCase{true, true, "testsetconfigured"}, ImageCase{true, false, "testsetunconfigured"},
                             ImageCase{false, true, "testsetdisabled"}, ImageCase{false, false, "testsetdisabled"},
                             ImageCase{Variant::Null(), Variant::Null(), "testsetconfigured"},
                             ImageCase{int16_t(-1), int16_t(0), "testsetunconfigured"}})
    EXPECT_EQ(TestSetTreeImage(c.enabled, c.configured), QString::fromUtf8(c.image));
  // An empty refusal means that the name is accepted. "Control" is reserved for categories in any
  // letter case, yet a set may bear it. Spaces, parentheses, underscores and hyphens pass; a dot,
  // slash, apostrophe, equals sign, tab or accented letter does not.
  struct RenameCase {
    const char *type, *name, *refusal;
  };
  for (const RenameCase& c : {RenameCase{"TestSets", "CONTROL", "Name may not be Control"}, RenameCase{"TestSet", "Control", ""},
                              RenameCase{"TestSets", "  ", "Name may not be blank"},
                              RenameCase{"TestSet", "v1.2", "Name contains illegal characters"}, RenameCase{"TestSets", "Payables", ""},
                              RenameCase{"TestSet", "Big (over 10_000) - v2", ""},
                              RenameCase{"TestSet", "a/b", "Name contains illegal characters"},
                              RenameCase{"TestSets", "O'Neill", "Name contains illegal characters"},
                              RenameCase{"TestSet", "x=1", "Name contains illegal characters"},
                              RenameCase{"TestSet", "caf\u00e9", "Name contains illegal characters"},
                              RenameCase{"TestSet", "tab\there", "Name contains illegal characters"}})
    EXPECT_EQ(TreeRenameRefusal(QString::fromUtf8(c.type), QString::fromUtf8(c.name)), QString::fromUtf8(c.refusal)) << c.name;
}

// Gives each test its own folder with writable copies of the two databases, and swaps the message
// boxes for a recorder. The automation object is made once and shared by the whole suite. A window
// opened by a test is a local of the test body, so it is gone before TearDown closes the
// connection it was given.
struct Manager : ::testing::Test {
  // Tests load answers before the action that asks, and read the questions back from calls. The
  // calls pile up over a test unless it clears them, which matters wherever a full list of prompts
  // is compared.
  RecordingMessageSink sink;
  // Kept so that TearDown can put it back: sink is a member of the fixture and dies with it, so it
  // must not stay installed after the test.
  MessageSink* oldSink = nullptr;
  QString dir, stock;
  // The connection to the sample data. The test-set database at stock is a second database, which
  // the manager opens itself and offers as tConn; SQL about sets, mappings and categories goes
  // there, SQL about invoices goes here.
  std::shared_ptr<ado::Connection> oConn;

  // Runs once, before the first test of the suite, so whatever a test changes in the automation
  // object is still there for the next one.
  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
    // Flags already present in the environment win. The variable has to be set before the web
    // engine starts, because Chromium reads it at its start; without "--no-sandbox" it refuses to
    // run as root, as in many build containers.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  }
  // The registration is cleared before the global reference goes, so the script host is not left
  // registered with an object being released.
  static void TearDownTestSuite() {
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  // A failed ASSERT here makes the test body be skipped, but TearDown still runs, which is why
  // that one checks oConn. The recorder goes in first so that a message raised while the database
  // opens is caught as well.
  void SetUp() override {
    oldSink = SetMessageSink(&sink);
    dir = tltest::FreshDir(QStringLiteral("tsman"));
    stock = JoinPath(dir, kStockTestSetsFile);
    const QString sample = JoinPath(dir, QStringLiteral("Tallomir.db"));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("TestSets/") + kStockTestSetsFile), stock));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("Tallomir.db")), sample));
    // QFile::copy carries the permissions of the source along, and the program folder's files may
    // be read-only. The tests write to both copies, so owner write access is set before either one
    // is opened.
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    oConn = svOpenDB(sample);
    ASSERT_TRUE(oConn);
  }
  // Also runs after a SetUp that stopped halfway, when oConn may be null. The connection is closed
  // while the recorder is still in place, so a message raised by closing does not reach the former
  // sink.
  void TearDown() override {
    if (oConn) svCloseDB(oConn);
    SetMessageSink(oldSink);
  }
  // Opens a manager on this test's two databases without showing it; tests that need the live page
  // call show() themselves. ASSERT cannot be used in a function that returns a value, so a failed
  // Initialize is reported and the window is returned all the same. The caller owns it.
  std::unique_ptr<frmTestSets> Open() {
    auto w = std::make_unique<frmTestSets>();
    w->bConfirmAtOnce = true;
    EXPECT_TRUE(w->Initialize({ObjectVariant(oConn), QString(), stock})) << sink.calls.size();
    return w;
  }
  // The recorded questions in the order they were asked since calls was last cleared.
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
  // Opens set 5, "Large invoices", afresh from the database at each call, so the answer is the
  // stored value and not what the page or the parameter frames hold at the moment. That makes it
  // fit for polling from WaitUntil.
  double Threshold(frmTestSets& w) {
    ts::clsTestSet s;
    EXPECT_TRUE(s.OpenSet(oConn, w.tConn, 5));
    return s.Parameter(QStringLiteral("Threshold")).ToDouble();
  }
};

// A pure path calculation on made-up folders. An empty name stays empty, a bare one is joined to
// the folder of the test-set database, and a full path is kept, the drive-letter form with
// backslashes included, even where that is not the native form.
TEST(TestSetDataDatabase, ABareNameLiesInTheFolderOfTheTestSetDatabase) {
  struct Case {
    const char* stored;
    const char* path;
  };
  const Case cases[] = {
      {"", ""},
      {"Tallomir.db", "/home/u/TestSets/Tallomir.db"},
      {"/data/Ledger.db", "/data/Ledger.db"},
      {"C:\\Data\\Ledger.mdb", "C:\\Data\\Ledger.mdb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TestSetDataDatabasePath(QString::fromUtf8(c.stored), QStringLiteral("/home/u/TestSets/My TestSets.db")),
              QString::fromUtf8(c.path))
        << c.stored;
}

TEST_F(Manager, TheDataSourceItemEditsTheDatabaseOfTheTestSetFolder) {
  RegisterTestSetWizard();
  auto w = Open();
  // The text of an action includes its mnemonic mark, so the ampersand is part of what is
  // compared. If no item matches, the pointer stays null and the ASSERT ends the test before it is
  // used.
  QAction* item = nullptr;
  for (QAction* a : w->mnuFile->actions())
    if (a->text() == QStringLiteral("Test Set &Data Source...")) item = a;
  ASSERT_NE(item, nullptr);
  // The development-only command is there, hidden outside development mode.
  EXPECT_EQ(w->mnuTSAccess->text(), QStringLiteral("Open Test Set Database in &Access"));
  EXPECT_EQ(w->mnuTSAccess->isVisible(), bInIDE);
  // A bare name is stored before the dialog opens, so that the dialog has something to resolve:
  // what it shows and what it stores back should then differ.
  SetTestSetControl(w->tConn, QStringLiteral("Database"), Variant(QStringLiteral("Tallomir.db")));
  QString shown;
  // Takes the place of running the dialog modally, which would wait for a user. It notes the path
  // shown and presses Done; an empty text from Done() means accepted, any other is a refusal. For
  // a dialog of another class shown stays empty, and the comparison after the trigger fails.
  w->execDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<frmTestSetDataSource*>(&d);
    if (!dialog) return int(QDialog::Rejected);
    shown = dialog->txtMDBPath->text();
    return dialog->Done().isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected);
  };
  item->trigger();
  // A bare name is shown, and kept, as a file of the folder the test-set database lies in.
  EXPECT_EQ(shown, JoinPath(dir, QStringLiteral("Tallomir.db")));
  EXPECT_EQ(GetTestSetControl(w->tConn, QStringLiteral("Database")).ToString(), QStringLiteral("Tallomir.db"));
  EXPECT_EQ(TestSetDataDatabasePath(GetTestSetControl(w->tConn, QStringLiteral("Database")).ToString(), w->TestSetDBPath),
            JoinPath(dir, QStringLiteral("Tallomir.db")));
}

TEST_F(Manager, TreeOfTheStockDatabase) {
  // A false answer ends the body here, before a window is made. The tests that work with the
  // manager's page all start with this gate.
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  QStringList keys;
  // The iterator walks depth first, a category before its sets, so the list also checks the
  // nesting order. The key of a node lies in column 0 under Qt::UserRole, and the name of its
  // picture one role further.
  for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it) keys << (*it)->data(0, Qt::UserRole).toString();
  EXPECT_EQ(keys, (QStringList{"TestSets=Control", "TestSet=1", "TestSet=2", "TestSets=Invoices", "TestSet=3", "TestSet=4",
                               "TestSet=5", "TestSet=6", "TestSetData="}));
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetconfigured"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tallomir Stock TestSets"));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSets=Control"));
  // Control sets never join a batch, but they are ready like the others.
  EXPECT_EQ(w->ReadySets().size(), 6u);
}

// The form is handed to HandleCommand as name and value pairs. nFields says how many parameters
// follow, Field1 and Field1_Type name the first and its type, its value comes under the
// parameter's own name, and x holds a command to carry out once the form is saved.
TEST_F(Manager, ParametersByLinkAndARefusedFormRunsNothing) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  const QString page = QStringLiteral("file:///tmp/tl.UpdateTestSet");
  // With x empty the form is saved and nothing runs. The stock threshold is 9000, so reading 5000
  // back shows a real change.
  w->HandleCommand(page, {{"x", ""}, {"nFields", "1"}, {"Field1", "Threshold"}, {"Field1_Type", "Number"}, {"Threshold", "5000"},
                          {"TestSetEnabled", "on"}});
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(Threshold(*w), 5000.0);
  // Refused: the message, nothing stored, and the Run button of the same form runs nothing.
  w->HandleCommand(page, {{"x", "tl.RunTestSet"}, {"nFields", "1"}, {"Field1", "Threshold"}, {"Field1_Type", "Number"},
                          {"Threshold", "lots"}, {"TestSetEnabled", "on"}});
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Parameter data for Threshold must be numeric")});
  // Still the value of the first form: the check comes before the storing, so "lots" leaves no
  // trace.
  EXPECT_EQ(Threshold(*w), 5000.0);
  // A run stamps LastRun, and the fresh copy has none, so Null shows that the refused form did not
  // go on to its run command.
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select LastRun From TestSets Where ID = 5")).IsNull());
  // Accepted: saved, then run, and the status panel shows the completion line.
  sink.calls.clear();
  w->HandleCommand(page, {{"x", "tl.RunTestSet"}, {"nFields", "1"}, {"Field1", "Threshold"}, {"Field1_Type", "Number"},
                          {"Threshold", "9500"}, {"TestSetEnabled", "on"}});
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(Threshold(*w), 9500.0);
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select LastRun From TestSets Where ID = 5")).IsDate());
  EXPECT_EQ(w->lblComplete->text(), QStringLiteral("Test Sets Completed. Click OK to continue..."));
  // "1 of 1": the button of the page runs the selected set alone, not its whole category.
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("Completed test set #1 of 1"));
  // Disabling through the form changes the tree's picture.
  w->HandleCommand(page, {{"nFields", "0"}});
  // The form just sent has no TestSetEnabled field. A browser leaves an unticked box out of what
  // it sends, so a missing field means disabled; with nFields at 0 there is no parameter to store.
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetdisabled"));
}

TEST_F(Manager, MapATableAndAFieldByLink) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  // Bills gets the columns of Invoices under the same names, so mapping the table can find a match
  // for each required field by name.
  svExecSQL(oConn, QStringLiteral("Select * Into [Bills] From [Invoices]"));
  auto w = Open();
  QStringList asked;
  // "@@none" is the picker's answer for leaving the field unmapped, and is stored as NotMapped. An
  // empty answer means that the picker was cancelled. Both variables are captured by reference, so
  // the answer can be changed later in the test.
  QString tableAnswer = QStringLiteral("Bills"), fieldAnswer = QStringLiteral("@@none");
  // The pickers are replaced by functions that note what they were asked and answer at once, so no
  // dialog waits for a user and the wording of the questions can be compared.
  w->pickTable = [&](const QString& caption, const QString& current) {
    asked << caption + QLatin1Char('|') + current;
    return tableAnswer;
  };
  w->pickField = [&](const QString& table, const QString& caption, const QString& type, const QString& current) {
    asked << table + QLatin1Char('|') + caption + QLatin1Char('|') + type + QLatin1Char('|') + current;
    return fieldAnswer;
  };
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  // Gives the stored mapping as "table.field" for one field of the set's own table name Invoices.
  // It reads the database each time, so it sees what a command really saved.
  const auto mapping = [&](const char* field) {
    return svExecSQLValue(w->tConn, QStringLiteral("Select ActTableName & '.' & ActFieldName From TestSetMappings Where TableName = 'Invoices' "
                                                   "And FieldName = '%1'").arg(QString::fromUtf8(field))).ToString();
  };
  // The arguments of a link follow the command, divided by dots. Mapping the table brings its
  // fields along: afterwards Amount and InvoiceNo both point into Bills although no field was
  // picked.
  w->HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetTable.Invoices.Invoices"), {});
  EXPECT_EQ(mapping("Amount"), QStringLiteral("Bills.Amount"));
  EXPECT_EQ(mapping("InvoiceNo"), QStringLiteral("Bills.InvoiceNo"));
  // After the command come the set's table, the actual table, the field type, the set's field and
  // its present mapping. The picker gets the actual table, so it is asked about Bills and not
  // Invoices.
  w->HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetField.Invoices.Bills.N.Amount.Amount"), {});
  EXPECT_EQ(mapping("Amount"), QStringLiteral("Bills.NotMapped"));
  EXPECT_EQ(asked, (QStringList{"Select a table to use as  Invoices|Invoices", "Bills|Select field for Amount|N|Amount"}));
  // One unmapped field is enough to take the set out of the configured ones, though its table and
  // InvoiceNo are still mapped.
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetunconfigured"));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=5"));
  // The page marks the mapped table and the unmapped field, with no placeholder left.
  QFile page(JoinPath(TempFolder, QStringLiteral("svTempTestSetProperties.html")));
  // The page is written to a file in the temporary folder before it is shown, so its text can be
  // read from there without waiting for the browser.
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  // The two entities are a check mark and a cross, for the mapped and the unmapped.
  EXPECT_TRUE(html.contains(QLatin1String("&#10004;")));
  EXPECT_TRUE(html.contains(QLatin1String("&#10008;")));
  EXPECT_FALSE(html.contains(QLatin1String("checked%"))) << html.toStdString();
  // A cancelled picker changes nothing.
  fieldAnswer.clear();
  w->HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetField.Invoices.Bills.N.Amount.NotMapped"), {});
  // The empty answer is not taken for "no field": the mapping is what it was before the command.
  EXPECT_EQ(mapping("Amount"), QStringLiteral("Bills.NotMapped"));
}

TEST_F(Manager, DropsReorderTheTreeAndTheDatabase) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  // A category without sets is needed as a drop target. It is given the place after Invoices
  // directly in the database, so the tree has to be loaded again to show it.
  NewCategory(w->tConn, QStringLiteral("Empty"));
  svExecSQL(w->tConn, QStringLiteral("Update TestSetCategories Set [Order] = 2 Where Category = 'Empty'"));
  w->LoadTestSetsTree();
  // What the tree shows, against stored() below, which reads what the database holds. Both are
  // compared after every drop, so a move made in just one of the two is caught.
  const auto order = [&]() {
    QStringList keys;
    for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it) keys << (*it)->data(0, Qt::UserRole).toString();
    return keys.join(u' ');
  };
  const auto stored = [&]() {
    QStringList l;
    // The left join keeps a category that has no sets. Its ID is Null and reads as an empty text,
    // which is why the empty category appears as "Empty:" in the expected lists.
    auto rs = svOpenRs(w->tConn, QStringLiteral("Select c.Category, t.ID From TestSetCategories c Left Join TestSets t On t.Category = c.Category "
                                                "Order By c.[Order], t.[Order]"),
                       QStringLiteral("ReadOnly"));
    for (; rs && !rs->IsEOF(); rs->MoveNext()) l << rs->Value(0).ToString() + QLatin1Char(':') + rs->Value(1).ToString();
    if (rs) svCloseRS(rs);
    return l.join(u' ');
  };
  // The cases below build on this starting order, so the test stops here if it is different.
  ASSERT_EQ(order(), QStringLiteral("TestSets=Control TestSet=1 TestSet=2 TestSets=Invoices TestSet=3 TestSet=4 TestSet=5 TestSet=6 "
                                    "TestSets=Empty TestSetData="))
      << order().toStdString();
  // For a refused drop tree and stored are null; they are read only when ok is true, and otherwise
  // the state noted just before the drop is expected.
  struct Case {
    const char *node, *target;
    bool ok;
    const char* tree;    // keys in tree order after the drop
    const char* stored;  // category:id in stored order
  };
  // The cases run on one tree, each starting from what the one before it left, so their order
  // matters. Set 6, moved behind set 3 by the first case, is therefore the first of Invoices once
  // the second has taken set 3 away.
  const Case cases[] = {
      // A set onto another set: right after it, in that set's category.
      {"TestSet=6", "TestSet=3", true, "TestSets=Control TestSet=1 TestSet=2 TestSets=Invoices TestSet=3 TestSet=6 TestSet=4 TestSet=5 TestSets=Empty TestSetData=",
       "Control:1 Control:2 Invoices:3 Invoices:6 Invoices:4 Invoices:5 Empty:"},
      // A set onto a category: its last set, the set's category changed.
      {"TestSet=3", "TestSets=Control", true, "TestSets=Control TestSet=1 TestSet=2 TestSet=3 TestSets=Invoices TestSet=6 TestSet=4 TestSet=5 TestSets=Empty TestSetData=",
       "Control:1 Control:2 Control:3 Invoices:6 Invoices:4 Invoices:5 Empty:"},
      // A category onto a set of another category: after that category, never inside it.
      {"TestSets=Control", "TestSet=4", true, "TestSets=Invoices TestSet=6 TestSet=4 TestSet=5 TestSets=Control TestSet=1 TestSet=2 TestSet=3 TestSets=Empty TestSetData=",
       "Invoices:6 Invoices:4 Invoices:5 Control:1 Control:2 Control:3 Empty:"},
      // Onto itself or below itself: nothing.
      {"TestSets=Invoices", "TestSet=5", false, nullptr, nullptr},
      {"TestSet=5", "TestSet=5", false, nullptr, nullptr},
      // A set onto the overview node: refused.
      {"TestSet=5", "TestSetData=", false, nullptr, nullptr},
      // A set into the empty category.
      {"TestSet=5", "TestSets=Empty", true, "TestSets=Invoices TestSet=6 TestSet=4 TestSets=Control TestSet=1 TestSet=2 TestSet=3 TestSets=Empty TestSet=5 TestSetData=",
       "Invoices:6 Invoices:4 Control:1 Control:2 Control:3 Empty:5"},
  };
  for (const Case& c : cases) {
    // Noted before the drop, because a refused one has to leave both the tree and the database
    // exactly as they were.
    const QString beforeTree = order(), beforeStored = stored();
    // Both nodes are looked up again by key for each case, so no item pointer is held over a drop
    // that may have moved or rebuilt it.
    EXPECT_EQ(w->DropTreeNode(w->FindNode(QString::fromUtf8(c.node)), w->FindNode(QString::fromUtf8(c.target))), c.ok) << c.node << " " << c.target;
    EXPECT_EQ(order(), c.ok ? QString::fromUtf8(c.tree) : beforeTree) << c.node << " " << c.target << " " << order().toStdString();
    EXPECT_EQ(stored(), c.ok ? QString::fromUtf8(c.stored) : beforeStored) << c.node << " " << c.target << " " << stored().toStdString();
  }
  // The next load shows the stored order.
  const QString now = order();
  // Rebuilds the tree from the database, which shows that the drops left nothing in the tree
  // alone.
  w->LoadTestSetsTree();
  EXPECT_EQ(order(), now);
}

TEST_F(Manager, DuplicateKeepsTheCategory) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  w->mnuTSDuplicate->trigger();
  // The copy takes the old name with a number, "Large invoices" becoming "Large invoices(1)".
  // FindTestSetId gives an id above zero when the set is found.
  const long long copy = FindTestSetId(w->tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices(1)"));
  ASSERT_GT(copy, 0);
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=") + QString::number(copy));
  EXPECT_EQ(w->TreeView1->currentItem()->parent()->text(0), QStringLiteral("Invoices"));
}

TEST_F(Manager, DescriptionEditors) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  // Read from the database at each call, so it shows what was stored and not what an editor holds.
  const auto category = [&] {
    return svExecSQLValue(w->tConn, QStringLiteral("Select Description From TestSetCategories Where Category = 'Invoices'")).ToString();
  };
  const QString before = category();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Invoices")));
  // Erased and closed: nothing stored.
  w->EditDescription([](frmTextEditor& e) {
    // The function given to EditDescription is called with the open editor and plays the user;
    // once it has pressed Done, the call returns and the result can be checked.
    e.txt->clear();
    e.cmdDone->click();
  });
  EXPECT_EQ(category(), before);
  // The apostrophe is there on purpose: it would end an SQL text that was put together without
  // doubling it.
  w->EditDescription([](frmTextEditor& e) {
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Edit Invoices Description"));
    e.txt->setPlainText(QStringLiteral("Tom's checks"));
    e.cmdDone->click();
  });
  EXPECT_EQ(category(), QStringLiteral("Tom's checks"));
  // The same command now edits the description of the whole database, because the selected node
  // decides. That one is kept as a control value named Description, not in a category's row.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSetData=")));
  w->EditDescription([](frmTextEditor& e) {
    e.txt->setPlainText(QStringLiteral("All of it"));
    e.cmdDone->click();
  });
  EXPECT_EQ(GetTestSetControl(w->tConn, QStringLiteral("Description")).ToString(), QStringLiteral("All of it"));
}

TEST_F(Manager, RunACategoryFromTheMenu) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Invoices")));
  // One answer for the one question. It has to be loaded before the trigger, since the run happens
  // inside it and is over when it returns.
  sink.answers = {vbYes};
  w->mnuTSRun->trigger();
  ASSERT_GE(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Run all configured test sets for Invoices?"));
  EXPECT_EQ(w->lblComplete->text(), QStringLiteral("Test Sets Completed. Click OK to continue...")) << Prompts().join(u'|').toStdString();
  // The panel counts the four sets of Invoices and leaves the Control sets out.
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("Completed test set #4 of 4"));
  // Six and not four: the two Control sets get a LastRun as well, although they are not counted in
  // the panel's line.
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets Where LastRun Is Not Null")).ToLong(), 6);
  // Zero rows would do: what matters is that the result table can be counted, not how many
  // invoices are large.
  EXPECT_GE(svRecordCount(oConn, QStringLiteral("Large Invoices")), 0);
  // A "No" runs nothing.
  sink.calls.clear();
  // The stamps of the first run are cleared before the second try, so a count of zero can only
  // mean that the "No" kept the sets from running.
  sink.answers = {vbNo};
  svExecSQL(w->tConn, QStringLiteral("Update TestSets Set LastRun = Null"));
  w->mnuTSRun->trigger();
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets Where LastRun Is Not Null")).ToLong(), 0);
}

TEST_F(Manager, SaveAsCopiesFirstAndContinuesOnTheCopy) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  struct Case {
    const char* name;
    const char* refusal;
    const char* file;  // made in the folder on success
  };
  // The cases build on one another, as each success makes a file and moves the manager to it.
  // "Audit" gets " TestSets" added for its file name, while "Year EndTestSets" already ends in
  // TestSets and is taken as it is.
  const Case cases[] = {
      {"Tallomir Stock TestSets", "That test set catalog already exists", nullptr},
      {"Audit/x", "Invalid characters detected in name", nullptr},
      {"Audit", "", "Audit TestSets.db"},
      {"Audit", "That test set catalog already exists", nullptr},  // the current name now
      {"Year EndTestSets", "", "Year EndTestSets.db"},
      {"Audit", "That test set catalog already exists", nullptr},  // its file exists
  };
  for (const Case& c : cases) {
    EXPECT_EQ(w->SaveTestSetsAs(QString::fromUtf8(c.name)), QString::fromUtf8(c.refusal)) << c.name;
    // After a refusal there is no new file to compare, so the checks on path, title and connection
    // are made for successes alone.
    if (!c.file) continue;
    EXPECT_EQ(w->TestSetDBPath, JoinPath(dir, QString::fromUtf8(c.file)));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.name));
    ASSERT_TRUE(w->tConn);
  }
  // Work now goes to the copy: the original keeps its rows.
  svExecSQL(w->tConn, QStringLiteral("Delete From TestSets Where ID = 6"));
  // tConn now belongs to the last copy, so the deletion leaves five of its six sets.
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong(), 5);
  // The original is opened by its path on a connection of its own. Six sets there show that the
  // deletion above went to the copy.
  auto original = svOpenDB(stock);
  EXPECT_EQ(svExecSQLValue(original, QStringLiteral("Select Count(*) From TestSets")).ToLong(), 6);
  svCloseDB(original);
}

TEST_F(Manager, TheLivePageFormSavesItsFields) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  w->show();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  // The page loads asynchronously, and no events are handled between choosing the node and the
  // connection below, so the end of the load cannot slip by unseen.
  bool loaded = false;
  QObject::connect(w->WebBrowser1, &tl::WebView::loadFinished, [&loaded](bool ok) { loaded = ok; });
  ASSERT_TRUE(WaitUntil([&] { return loaded; }, 60000)) << "the properties page did not load";
  // The script takes the no-break space out again, so the field gets 7250.5. It then clicks the
  // page's own button, so the values travel the whole way from the browser to HandleCommand.
  w->WebBrowser1->runJavaScript(QStringLiteral(
      "document.getElementsByName('Threshold')[0].value = '7\u00a0250.5'.replace('\u00a0',''); document.getElementById('save').click();"));
  // Running the script and sending the form both go through the event loop, so the sign of success
  // is the stored value turning up, asked for again at each round.
  ASSERT_TRUE(WaitUntil([&] { return Threshold(*w) == 7250.5; }, 60000)) << Prompts().join(u'|').toStdString();
  EXPECT_TRUE(Prompts().isEmpty());
}

// Keys of the tree: the sent key reaches the tree as a user's would.
void Key(frmTestSets& w, int key) {
  // sendEvent delivers at once and takes no ownership, so the event can live on the stack and its
  // handler has finished on return. It goes straight to the tree and needs no keyboard focus,
  // which an offscreen window may lack.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w.TreeView1, &press);
}

TEST_F(Manager, FramesSaveAndTheTreeSavesBeforeMoving) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  // The reference is used across several changes of selection, so it relies on the manager
  // refilling one frames object instead of making a new one for each set.
  ParameterFrames& f = *w->paramFrames;
  ASSERT_EQ(f.lstParams->count(), 1);
  EXPECT_EQ(f.txtNumber->text(), QStringLiteral("9000"));
  // Save from the frames: stored in the database.
  f.txtNumber->setText(QStringLiteral("1234.5"));
  // Editing the text turns Save on, and a successful save turns it off again, so the button shows
  // whether something is unsaved.
  ASSERT_TRUE(f.cmdSave->isEnabled());
  f.cmdSave->click();
  EXPECT_EQ(Threshold(*w), 1234.5);
  EXPECT_FALSE(f.cmdSave->isEnabled());
  // A change left unsaved is saved when another node is chosen.
  f.txtNumber->setText(QStringLiteral("4321"));
  // No Save is pressed here. TreeSelect stores the pending 4321 before it moves on.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=6")));
  EXPECT_EQ(Threshold(*w), 4321.0);
  // A text that is no number keeps the set selected, with the message, and stores nothing.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  f.txtNumber->setText(QStringLiteral("a lot"));
  // TreeSelect answers false when the pending change cannot be saved. The selection has to stay on
  // the set, or the text the user typed would be lost.
  EXPECT_FALSE(w->TreeSelect(QStringLiteral("TestSet=6")));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=5"));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Parameter data for Threshold must be numeric")});
  EXPECT_EQ(Threshold(*w), 4321.0);
  // Disabling through the switch shows in the tree once saved.
  f.txtNumber->setText(QStringLiteral("10"));
  // The number put in just before replaces the refused text, so this save has nothing but good
  // values to store.
  f.chkEnabled->setChecked(false);
  f.cmdSave->click();
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetdisabled"));
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Enabled From TestSets Where ID = 5")).ToLong(), 0);
}

TEST_F(Manager, TreeKeysAndNeighbours) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  // @next and @prev walk the tree's order; at either end nothing happens.
  struct Step {
    // from is selected first, key is then given to TreeSelect, and to is the node expected
    // afterwards; ok is what TreeSelect answers.
    const char *from, *key, *to;
    bool ok;
  };
  // The walk crosses levels: after set 2, the last of Control, comes the category Invoices, and
  // going back from there leads to set 2 again. At the first and the last node the answer is false
  // and the selection stays.
  for (const Step& c : {Step{"TestSets=Control", "@prev", "TestSets=Control", false}, Step{"TestSet=2", "@next", "TestSets=Invoices", true},
                        Step{"TestSets=Invoices", "@prev", "TestSet=2", true}, Step{"TestSet=6", "@next", "TestSetData=", true},
                        Step{"TestSetData=", "@next", "TestSetData=", false}}) {
    ASSERT_TRUE(w->TreeSelect(QString::fromUtf8(c.from)));
    EXPECT_EQ(w->TreeSelect(QString::fromUtf8(c.key)), c.ok) << c.from << c.key;
    EXPECT_EQ(w->SelectedKey(), QString::fromUtf8(c.to)) << c.from << c.key;
  }
  // Delete asks, removes and selects the neighbour before it; No keeps the set.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=6")));
  sink.answers = {vbNo};
  Key(*w, Qt::Key_Delete);
  EXPECT_TRUE(w->FindNode(QStringLiteral("TestSet=6")));
  sink.answers = {vbYes};
  Key(*w, Qt::Key_Delete);
  // The same question twice, once for the "No" and once for the "Yes", because calls was not
  // cleared in between.
  EXPECT_EQ(Prompts(), (QStringList{"Are you sure that you would like to remove the 'Totals by customer' test set?",
                                    "Are you sure that you would like to remove the 'Totals by customer' test set?"}))
      << Prompts().join(u'|').toStdString();
  EXPECT_FALSE(w->FindNode(QStringLiteral("TestSet=6")));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=5"));
  // The row has gone from the database too, not just the node from the tree.
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets Where ID = 6")).ToLong(), 0);
  // F5 reads the tree again from the database and keeps the selection.
  svExecSQL(w->tConn, QStringLiteral("Update TestSets Set Name = 'Renamed elsewhere' Where ID = 5"));
  // The name was changed behind the manager's back, so the tree can learn of it only by reading
  // the database again.
  Key(*w, Qt::Key_F5);
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->text(0), QStringLiteral("Renamed elsewhere"));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=5"));
  // A category goes with its sets, after its own question; the category before it is selected.
  sink.calls.clear();
  sink.answers = {vbYes};
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Invoices")));
  Key(*w, Qt::Key_Delete);
  EXPECT_EQ(Prompts(), QStringList{"Are you sure that you would like to remove all of the 'Invoices' test sets?"});
  // The node directly above Invoices is set 2, but for a deleted category the selection goes to
  // the category before it.
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSets=Control"));
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets Where Category = 'Invoices'")).ToLong(), 0);
}

TEST_F(Manager, NewTestSetsFromTheCatalog) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=4")));
  w->mnuTSNewTS->trigger();
  // A set was selected and not a category; the new sets go to the category that set belongs to.
  EXPECT_EQ(w->NewSetCategory, QStringLiteral("Invoices"));
  EXPECT_EQ(w->pages->currentWidget(), w->frameSelectTestSets);
  // The tree and the menu stay off while the panel is open, so the target category cannot change
  // under it. Both Add and Cancel turn them on again.
  EXPECT_FALSE(w->TreeView1->isEnabled());
  EXPECT_FALSE(w->mnuTS->isEnabled());
  // Control categories are not offered; each category ends with a blank set.
  ASSERT_EQ(w->tsGrid->topLevelItemCount(), 1);
  QTreeWidgetItem* cat = w->tsGrid->topLevelItem(0);
  EXPECT_EQ(cat->text(0), QStringLiteral("Invoices"));
  ASSERT_GE(cat->childCount(), 2);
  EXPECT_EQ(cat->child(cat->childCount() - 1)->text(0), QStringLiteral("Blank Test Set"));
  // Nothing ticked: the message, and the panel stays.
  w->cmdAdd->click();
  EXPECT_EQ(Prompts(), QStringList{"You have not checked any test sets"});
  EXPECT_EQ(w->pages->currentWidget(), w->frameSelectTestSets);
  QTreeWidgetItem* large = nullptr;
  for (int i = 0; i < cat->childCount(); ++i)
    if (cat->child(i)->text(0) == QLatin1String("Large invoices")) large = cat->child(i);
  ASSERT_TRUE(large);
  large->setCheckState(0, Qt::Checked);
  cat->child(cat->childCount() - 1)->setCheckState(0, Qt::Checked);
  w->cmdAdd->click();
  EXPECT_TRUE(w->TreeView1->isEnabled());
  EXPECT_TRUE(w->mnuTS->isEnabled());
  // The category already has a set of this name, so the new one is numbered, while "Blank Test
  // Set" is free and keeps its name.
  const long long copy = FindTestSetId(w->tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices(1)"));
  const long long blank = FindTestSetId(w->tConn, QStringLiteral("Invoices"), QStringLiteral("Blank Test Set"));
  ASSERT_GT(copy, 0);
  ASSERT_GT(blank, 0);
  EXPECT_TRUE(w->FindNode(QStringLiteral("TestSet=") + QString::number(copy)));
  // They come last in the category, in the order of the catalog.
  QTreeWidgetItem* invoices = w->FindNode(QStringLiteral("TestSets=Invoices"));
  // The four sets that were there and the two added ones, so the new ones are children 4 and 5.
  ASSERT_EQ(invoices->childCount(), 6);
  EXPECT_EQ(invoices->child(4)->text(0), QStringLiteral("Large invoices(1)"));
  EXPECT_EQ(invoices->child(5)->text(0), QStringLiteral("Blank Test Set"));
  // A blank set is not an empty text: it starts with the sections of a script, so it can be opened
  // and filled in.
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select Code From TestSets Where ID = %1").arg(blank)).ToString().contains(
      QLatin1String("<description>")));
  // A blank set opens, and a category tick takes all of its sets; Cancel adds nothing.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=") + QString::number(blank)));
  EXPECT_TRUE(w->testSet);
  const long long before = svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong();
  w->mnuTSNewTS->trigger();
  w->tsGrid->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // Every set is now ticked, so the unchanged count after Cancel shows that the ticks were thrown
  // away and not that there was nothing to add.
  EXPECT_EQ(w->tsGrid->topLevelItem(0)->child(0)->checkState(0), Qt::Checked) << "a category tick takes its sets";
  w->cmdCancel->click();
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong(), before);
  EXPECT_TRUE(w->TreeView1->isEnabled());
}

TEST_F(Manager, ADatabaseWithoutMappingsGetsThemBuilt) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  {
    // The table is dropped over a connection of its own, which is closed before the manager opens
    // the file, so the manager meets a database that never had mappings.
    auto t = svOpenDB(stock);
    svExecSQL(t, QStringLiteral("Drop Table TestSetMappings"));
    svCloseDB(t);
  }
  auto w = Open();
  ASSERT_TRUE(w->tConn);
  auto rs = svOpenRs(w->tConn, QStringLiteral("Select TableName, FieldName, ActTableName, ActFieldName, FieldType From TestSetMappings "
                                              "Order By TableName, FieldName"),
                     QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  QStringList rows;
  for (; !rs->IsEOF(); rs->MoveNext())
    rows << QStringList{rs->Value(0).ToString(), rs->Value(1).ToString(), rs->Value(2).ToString(), rs->Value(3).ToString(),
                        rs->Value(4).ToString()}
                .join(u',');
  svCloseRS(rs);
  // The rows come from what the sets require. Set 5 asks for InvoiceNo and Amount, so CustomerID
  // shows that the needs of other sets are gathered as well. Nothing is guessed from the sample
  // database: although it has an Invoices table, all three start as NotMapped.
  EXPECT_EQ(rows, (QStringList{"Invoices,Amount,NotMapped,NotMapped,N", "Invoices,CustomerID,NotMapped,NotMapped,N",
                               "Invoices,InvoiceNo,NotMapped,NotMapped,N"}))
      << rows.join(u'|').toStdString();
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetunconfigured"));
}

TEST_F(Manager, TheEditorSavesStepsAndAsksBeforeDroppingChanges) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  // The editor can delete itself after it closes. The QPointer turns null when that happens, so
  // later checks can tell an open editor from one that is gone.
  QPointer<frmTestSetEdit> e = w->EditTestSet();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->windowTitle(), QStringLiteral("Invoices:Large invoices"));
  EXPECT_TRUE(e->txt->toPlainText().contains(QLatin1String("Threshold Number")));
  QStringList schema;
  for (int i = 0; i < e->lstSchema->count(); ++i) schema << e->lstSchema->item(i)->text();
  // The indentation carries the level: none for a heading, two spaces for a table, four for a
  // field. The fields come in the order the set declares them, InvoiceNo before Amount, not by the
  // alphabet.
  EXPECT_EQ(schema.mid(0, 4), (QStringList{"TestSet Tables & Fields", "  Invoices", "    InvoiceNo", "    Amount"}));
  EXPECT_TRUE(schema.contains(QStringLiteral("TestSet Parameters")));
  EXPECT_TRUE(schema.contains(QStringLiteral("Other Tables & Fields")));
  // Run: the set runs in the manager's panel and the editor says how it went.
  e->Run();
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("OK"));
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select LastRun From TestSets Where ID = 5")).IsDate());
  EXPECT_TRUE(e->isVisible());
  // Cleared here so that the refused run further down can be recognised by a LastRun that is still
  // Null.
  svExecSQL(w->tConn, QStringLiteral("Update TestSets Set LastRun = Null"));
  // A double-click on a name puts its placeholder in; on a heading it does nothing.
  e->txt->moveCursor(QTextCursor::End);
  // Item 0 is a heading. The name below it is found by its exact text, the two leading spaces of
  // the indentation included; the placeholder goes in at the cursor, which was moved to the end
  // for that.
  emit e->lstSchema->itemDoubleClicked(e->lstSchema->item(0));
  emit e->lstSchema->itemDoubleClicked(e->lstSchema->findItems(QStringLiteral("  Threshold"), Qt::MatchExactly).value(0));
  EXPECT_TRUE(e->txt->toPlainText().endsWith(QLatin1String("$Threshold$")));
  EXPECT_FALSE(e->txt->toPlainText().contains(QLatin1String("$TestSet")));
  // Save: the text in the database, its new requirement among the mappings.
  QString text = e->txt->toPlainText();
  // Takes the placeholder just added off the end again, so the saved script differs from the stock
  // one by the new requirement alone.
  text.chop(QStringLiteral("$Threshold$").size());
  text.replace(QStringLiteral("Invoices,InvoiceNo:N,Amount:N"), QStringLiteral("Invoices,InvoiceNo:N,Amount:N\nCustomers,Region:C"));
  e->txt->setPlainText(text);
  // Replacing the text by program counts as a change too, and without it Save would have nothing
  // to store.
  ASSERT_TRUE(e->bDirty);
  e->cmdSave->click();
  EXPECT_FALSE(e->bDirty);
  // The text box divides lines with a bare line feed, while the database keeps carriage return and
  // line feed, so saving converts the ends.
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select Code From TestSets Where ID = 5")).ToString().contains(
      QLatin1String("Customers,Region:C\r\n")));
  // Saving adds a mapping row for a field not known before, and it starts unmapped.
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select ActFieldName From TestSetMappings Where TableName = 'Customers' And FieldName = 'Region'"))
                .ToString(),
            QStringLiteral("NotMapped"));
  // Now it needs a table the database lacks: Run refuses it and the editor says it did not run.
  sink.calls.clear();
  e->Run();
  EXPECT_FALSE(Prompts().isEmpty());
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("The test set did not run to its end"));
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select LastRun From TestSets Where ID = 5")).IsNull());
  EXPECT_TRUE(e->isVisible());
  // Closing with changes asks; Cancel keeps the editor open.
  e->txt->appendPlainText(QStringLiteral("' more"));
  sink.calls.clear();
  sink.answers = {vbCancel};
  e->close();
  // The QPointer is checked before it is used: had Cancel been ignored, the editor might be
  // deleted by now.
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(Prompts(), QStringList{"Save changes?"});
  // Save As makes a new set of the category and shows it in the tree.
  ASSERT_TRUE(e->SaveAs(QStringLiteral("Large invoices, by region")));
  const long long copy = FindTestSetId(w->tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices, by region"));
  ASSERT_GT(copy, 0);
  EXPECT_TRUE(w->FindNode(QStringLiteral("TestSet=") + QString::number(copy)));
  // The editor goes on with the new set, not with set 5. That is why set 5 gets another editor
  // below.
  EXPECT_EQ(e->windowTitle(), QStringLiteral("Invoices:Large invoices, by region"));
  // Next: this editor goes, the next node is selected and opened in an editor of its own.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  QPointer<frmTestSetEdit> e5 = w->EditTestSet();
  ASSERT_TRUE(e5);
  e5->cmdNext->click();
  // The old editor is deleted through the event loop and not inside the click, so events have to
  // run until the pointer turns null.
  ASSERT_TRUE(WaitUntil([&] { return !e5; }, 5000));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=6"));
  // Several editors are children of the manager at this point, the one from Save As among them, so
  // the first child found need not be the right one. The loop picks the visible one whose set is
  // 6.
  frmTestSetEdit* e6 = w->findChild<frmTestSetEdit*>();
  for (frmTestSetEdit* x : w->findChildren<frmTestSetEdit*>())
    if (x->isVisible() && x->testSet && x->testSet->id == 6) e6 = x;
  ASSERT_TRUE(e6);
  EXPECT_EQ(e6->windowTitle(), QStringLiteral("Invoices:Totals by customer"));
}

TEST_F(Manager, TheDateButtonFillsItsFieldOnTheLivePage) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ts::clsTestSet s;
  ASSERT_TRUE(s.OpenSet(oConn, w->tConn, 5, true));
  QString code = svExecSQLValue(w->tConn, QStringLiteral("Select Code From TestSets Where ID = 5")).ToString();
  // Adds a parameter From of type Date, with a default and a description line, ahead of Threshold.
  // As the first parameter its date button is the first on the form, which the script below counts
  // on.
  code.replace(QStringLiteral("<parameters>\r\n"), QStringLiteral("<parameters>\r\nFrom Date \"2024-01-31\"\r\nFirst day\r\n"));
  ASSERT_TRUE(s.SaveTestSet(code));
  w->show();
  QStringList asked;
  // Stands in for the calendar dialog and notes the date it was offered, so the test can tell that
  // the button was pressed and how often.
  w->pickDate = [&](const QString& current) {
    asked << current;
    return QStringLiteral("2025-02-14");
  };
  bool loaded = false;
  QObject::connect(w->WebBrowser1, &tl::WebView::loadFinished, [&loaded](bool ok) { loaded = ok; });
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  ASSERT_TRUE(WaitUntil([&] { return loaded; }, 60000)) << "the properties page did not load";
  // Two parameters prove that the replacement above found its place in the code; had the text not
  // matched, there would be one, and no date button to click.
  ASSERT_EQ(w->paramFrames->lstParams->count(), 2);
  // The date button beside the field (the first "..." of the form).
  w->WebBrowser1->runJavaScript(QStringLiteral("document.querySelector('input[value=\"...\"]').click();"));
  ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, 60000));
  // The picker is offered the date the field has now, not an empty one.
  EXPECT_FALSE(asked[0].isEmpty());
  // Then Save saves, the chosen date with it (the button's command does not stick).
  ASSERT_TRUE(WaitUntil(
      [&] {
        // The value comes back through a callback that needs the event loop, so an inner wait runs
        // until it has come. The outer wait then repeats the question until the picked date has
        // reached the field.
        QString value;
        bool done = false;
        w->WebBrowser1->runJavaScript(QStringLiteral("document.getElementsByName('From')[0].value"), [&](const QVariant& v) {
          value = v.toString();
          done = true;
        });
        WaitUntil([&] { return done; }, 5000);
        return value == QLatin1String("2025-02-14");
      },
      30000));
  // Clicked only once the date is in the field, since the form sends what the fields hold at that
  // moment.
  w->WebBrowser1->runJavaScript(QStringLiteral("document.getElementById('save').click();"));
  ASSERT_TRUE(WaitUntil(
      [&] {
        // The set is opened again from the database at each round, so the wait ends when the date
        // is stored and reads back as 14 February 2025, whatever text form it was kept in.
        ts::clsTestSet r;
        return r.OpenSet(oConn, w->tConn, 5) && r.Parameter(QStringLiteral("From")).ToDateTime().date() == QDate(2025, 2, 14);
      },
      60000))
      << Prompts().join(u'|').toStdString();
  EXPECT_EQ(asked.size(), 1);
}

TEST_F(Manager, AFileOpenedFromTheUsersFolderIsTheNextAdvanced) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  const QString mine = JoinPath(EnsureUserTestSets(), QStringLiteral("Year End TestSets.db"));
  // This folder is the user's and not the test's, so a file left by an earlier run may be there,
  // and QFile::copy does not overwrite.
  QFile::remove(mine);
  ASSERT_TRUE(QFile::copy(stock, mine));
  QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner);
  // A file elsewhere opens but is not remembered; one in the user's folder is.
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastTestSetDB"), QStringLiteral("stock"));
  ASSERT_TRUE(w->OpenTestSetDB(stock));
  // The setting was given a known word before the file was opened, so finding that word again
  // shows that opening a file outside the user's folder did not write it.
  EXPECT_EQ(ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastTestSetDB"), QString(), false).ToString(), QStringLiteral("stock"));
  ASSERT_TRUE(w->OpenTestSetDB(mine));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Year End TestSets"));
  // The first manager goes before the second is made, so the second can know the file only from
  // the setting.
  w.reset();
  auto again = std::make_unique<frmTestSets>();
  // "Advanced" in place of a path makes the manager look up the last remembered database, so
  // Open(), which passes the stock path, cannot be used here.
  ASSERT_TRUE(again->Initialize({ObjectVariant(oConn), QString(), QStringLiteral("Advanced")}));
  EXPECT_EQ(again->TestSetDBPath, mine);
  again.reset();
  // The settings and the user's folder outlive the test, so the setting gets its neutral word back
  // and the file is removed, after the window that had it open is gone.
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastTestSetDB"), QStringLiteral("stock"));
  QFile::remove(mine);
}

// The editor's commands with their input boxes answered, what it would open recorded, and keys
// sent to its text box: View Script and View Log, F5, the status of a failing script, Preview,
// F10 and Save, Save As.
TEST_F(Manager, TheEditorsCommandsKeysAndWhatTheyOpen) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  QPointer<frmTestSetEdit> e = w->EditTestSet();
  ASSERT_TRUE(e);
  QStringList opened, asked;
  int beeps = 0;
  // The replies of the input box in the order they will be needed. An entry without a value is a
  // Cancel, and so is an empty queue, which keeps an unexpected question from being answered by
  // accident.
  std::deque<std::optional<QString>> answers;
  // The editor's ways out to the desktop are replaced: files to open are noted, beeps counted and
  // input boxes answered from the queue, so the test can check what would have happened without
  // anything appearing.
  e->shellOpen = [&opened](const QString& file) { opened << file; };
  e->aids->beep = [&beeps] { ++beeps; };
  e->aids->askText = [&](const QString& prompt, const QString& title, const QString& preset) -> std::optional<QString> {
    asked << title + QLatin1Char('|') + prompt + QLatin1Char('|') + preset;
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  };
  struct Shown {
    QWidget* owner;
    QString file, caption;
  };
  std::vector<Shown> shown;
  // The preview function is set for the whole program and this one holds a reference to a local,
  // so the former one is kept and put back before the test ends.
  const HtmlPreviewFunction before = SetHtmlPreview(
      [&shown](QWidget* owner, const QString& file, const QString& caption) { shown.push_back({owner, file, caption}); });
  // Keys go to the text box and not to the editor window, because that is where they arrive while
  // someone is typing.
  const auto key = [&e](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(e->txt, &press);
  };
  const auto code = [&] { return svExecSQLValue(w->tConn, QStringLiteral("Select Code From TestSets Where ID = 5")).ToString(); };

  // Before any run there is no script to look at, and no log beside the database.
  const QString script = JoinPath(dir, QStringLiteral("brivex.vbs"));
  const QString log = JoinPath(dir, QStringLiteral("TallomirLog.txt"));
  // The first two clicks below depend on neither file being there.
  QFile::remove(script);
  // Each says why in the status box as well: a beep alone goes unheard on a silent desktop.
  e->cmdViewScript->click();
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("There is no script yet: Run (F5) writes it."));
  e->cmdLog->click();
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("There is no log yet: ") + QDir::toNativeSeparators(log));
  EXPECT_TRUE(opened.isEmpty());
  // One beep for each missing file. The count is compared again after the files exist, to show
  // that a successful open is silent.
  EXPECT_EQ(beeps, 2);
  // F5 runs the set; its script is then there, and so is a log once someone writes one.
  key(Qt::Key_F5);
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("OK"));
  e->cmdViewScript->click();
  {
    // An empty file is enough, as the button asks only whether the log is there. The braces close
    // it before the click.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  e->cmdLog->click();
  EXPECT_EQ(opened, (QStringList{script, log}));
  EXPECT_EQ(beeps, 2);

  // Preview: the set's status page, owned by the editor and captioned with the set's name.
  e->cmdPreview->click();
  // Checked before the first entry is read, which would not exist had the preview not been called.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].owner, e.data());
  EXPECT_EQ(shown[0].caption, QStringLiteral("Large invoices"));
  EXPECT_TRUE(ReadTextFile(shown[0].file, QString(), false).contains(QLatin1String("Large invoices")));

  // F10 marks a name in the code, not in the declarations nor in the result table's name; Save
  // stores it as typed.
  const QString original = e->txt->toPlainText();
  // original was taken before this change, so it is the clean script that the failing version and
  // the Save As part start from.
  e->txt->moveCursor(QTextCursor::End);
  e->txt->insertPlainText(QStringLiteral("' from invoices\n"));
  key(Qt::Key_F10);
  // The word was typed in small letters; the placeholder takes the spelling of the declared table,
  // Invoices.
  EXPECT_TRUE(e->txt->toPlainText().endsWith(QLatin1String("' from $Invoices$\n")));
  e->cmdSave->click();
  EXPECT_FALSE(e->bDirty);
  EXPECT_TRUE(code().contains(QLatin1String("' from $Invoices$\r\n")));
  // The declaration has to keep the bare name, since it is what the placeholder refers to. In the
  // two checks below Invoices is just part of the name Large Invoices, which must not be split by
  // a placeholder.
  EXPECT_TRUE(code().contains(QLatin1String("<requires>\r\nInvoices,InvoiceNo:N,Amount:N\r\n")));
  EXPECT_TRUE(code().contains(QLatin1String("INTO [svTempTLarge Invoices]")));
  EXPECT_TRUE(code().contains(QLatin1String("sv.ReplaceTable \"svTempTLarge Invoices\", \"Large Invoices\"")));

  // A script that fails says where, and is never "OK".
  QString failing = original;
  // Puts a division by zero before a line that begins with End, so the script is well formed and
  // fails while it runs.
  failing.replace(QStringLiteral("\nEnd"), QStringLiteral("\nsv.StatusUpdate 1 / 0, \"\"\nEnd"));
  e->txt->setPlainText(failing);
  e->Run();
  const QString status = e->txtStatus->toPlainText();
  // The status names the place of the failure, so it must hold both a position and a line.
  EXPECT_TRUE(status.contains(QLatin1String(" near ")) && status.contains(QLatin1String(" line "))) << status.toStdString();
  EXPECT_NE(status, QStringLiteral("OK"));
  // Empty: Run and Preview beep and say so; nothing runs, nothing is shown.
  e->txt->setPlainText(QString());
  e->Run();
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("The test set is empty: there is nothing to run."));
  e->cmdPreview->click();
  // Two beeps from the missing files and two more here, one from Run and one from Preview. The
  // number of previews stays at one.
  EXPECT_EQ(beeps, 4);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(e->txtStatus->toPlainText(), QStringLiteral("The test set is empty: there is nothing to preview."));

  // Save As: Cancel and the unchanged name do nothing; the name in other letter case is a new set.
  e->txt->setPlainText(original);
  e->cmdSave->click();
  const long long before5 = svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong();
  // One reply for each of the three clicks: a Cancel, the present name, and that name in other
  // letter case. The first two leave the number of sets as it was and the third adds one, so names
  // are compared with regard to case.
  answers = {std::nullopt, QStringLiteral("Large invoices"), QStringLiteral("LARGE invoices")};
  e->cmdSaveAs->click();
  e->cmdSaveAs->click();
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong(), before5);
  e->cmdSaveAs->click();
  EXPECT_EQ(asked.value(0), QStringLiteral("Save As|Please enter a new name for this test set.|Large invoices"));
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong(), before5 + 1);
  EXPECT_EQ(e->windowTitle(), QStringLiteral("Invoices:LARGE invoices"));
  // testSet already belongs to the new set, so its id leads to the new node in the tree.
  EXPECT_TRUE(w->FindNode(QStringLiteral("TestSet=") + QString::number(e->testSet->id)));
  SetHtmlPreview(before);
  // Escape with unsaved changes asks as the close box does; Cancel keeps the editor and its text.
  e->txt->appendPlainText(QStringLiteral("' more"));
  sink.calls.clear();
  sink.answers = {vbCancel};
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the editor window itself, unlike the earlier keys, which went to its text box.
  QApplication::sendEvent(e, &escape);
  EXPECT_EQ(Prompts(), QStringList{"Save changes?"});
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->isVisible());
  EXPECT_TRUE(e->bDirty);
  // Answers the question that closing will ask about the unsaved line, so the editor can go
  // without storing it.
  sink.answers = {vbNo};
  e->close();
}

// Next from one description editor opens the neighbour's editor inside it; each hands its own text
// to its own category.
TEST_F(Manager, NestedDescriptionEditorsKeepTheirOwnText) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  {
    // Without the control sets, the two categories are neighbours in the tree.
    std::shared_ptr<ado::Connection> t = svOpenDB(stock);
    ASSERT_TRUE(t);
    // Removes the sets and leaves the category's own row, so Control is still a node that can be
    // selected, with Invoices right after it.
    ASSERT_TRUE(svExecSQL(t, QStringLiteral("Delete From TestSets Where Category = 'Control'")));
    svCloseDB(t);
  }
  auto w = Open();
  const auto description = [&](const char* category) {
    return svExecSQLValue(w->tConn, QStringLiteral("Select Description From TestSetCategories Where Category = '") +
                                        QString::fromLatin1(category) + QLatin1Char('\''))
        .ToString();
  };
  const QString invoicesBefore = description("Invoices");
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Control")));
  // Tells the test that the inner editor really appeared, and keeps the timer, which fires every
  // 20 milliseconds, from driving it twice.
  bool innerSeen = false;
  // The inner editor is modal: it is driven from the event loop it runs.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (frmTextEditor* x : w->findChildren<frmTextEditor*>()) {
      if (!x->isVisible() || !x->cmdNext->isVisible() || innerSeen) continue;
      // The outer editor is visible as well and a child of the same manager. Its title names
      // Control, so the title tells the two apart.
      if (!x->windowTitle().contains(QLatin1String("Invoices"))) continue;
      innerSeen = true;
      // Checked before the new text goes in: the inner editor has to start with the text of
      // Invoices, not with what was typed in the outer one.
      EXPECT_EQ(x->txt->toPlainText(), invoicesBefore);
      x->txt->setPlainText(QStringLiteral("inner text"));
      x->cmdDone->click();
    }
  });
  poll.start(20);
  // The click on Next opens the inner editor and does not return until that one is closed, so when
  // EditDescription comes back both have finished and both texts can be read.
  w->EditDescription([&](frmTextEditor& e) {
    e.txt->setPlainText(QStringLiteral("outer text"));
    e.cmdNext->click();
  });
  poll.stop();
  EXPECT_TRUE(innerSeen);
  EXPECT_EQ(description("Control"), QStringLiteral("outer text"));
  EXPECT_EQ(description("Invoices"), QStringLiteral("inner text"));
  // Unchanged and moved on: the inner one keeps nothing of the outer one's text.
  innerSeen = false;
  // The first handler would type "inner text" again, so it is taken off the timer before the
  // second, which merely closes the inner editor, is connected.
  QObject::disconnect(&poll, nullptr, nullptr, nullptr);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (frmTextEditor* x : w->findChildren<frmTextEditor*>()) {
      if (!x->isVisible() || innerSeen || !x->windowTitle().contains(QLatin1String("Invoices"))) continue;
      innerSeen = true;
      x->cmdClose->click();
    }
  });
  // The first round moved the selection on to Invoices, so Control is chosen again to have Next
  // lead to the same neighbour.
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Control")));
  poll.start(20);
  w->EditDescription([&](frmTextEditor& e) { e.cmdNext->click(); });
  poll.stop();
  EXPECT_TRUE(innerSeen);
  // Neither editor was changed in this round, so both categories still have the texts of the first
  // one.
  EXPECT_EQ(description("Control"), QStringLiteral("outer text"));
  EXPECT_EQ(description("Invoices"), QStringLiteral("inner text"));
}

}  // namespace
