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
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetTree.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/frmTestSets.h"
#include "testsets/ui/frmTextEditor.h"
#include "TestEnv.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tl;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The web engine's own code trips the address sanitizer when a page closes, which would abort the
// whole binary; a test that loads pages runs alone in a child process with those checks off.
// True when the caller should go on here (not under the sanitizer, or already the child).
bool RunHereOrIsolated() {
  if (!kAddressSanitizer || !qEnvironmentVariableIsEmpty("TL_WEBVIEW_ISOLATED")) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TL_WEBVIEW_ISOLATED"), QStringLiteral("1"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":new_delete_type_mismatch=0:detect_leaks=0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
  const bool finished = child.waitForFinished(240000);
  if (!finished) child.kill();
  const QString out = QString::fromLocal8Bit(child.readAll());
  EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
  return false;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

TEST(TestSetTree, KeysPicturesAndRenames) {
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
  struct ImageCase {
    Variant enabled, configured;
    const char* image;
  };
  for (const ImageCase& c : {ImageCase{true, true, "testsetconfigured"}, ImageCase{true, false, "testsetunconfigured"},
                             ImageCase{false, true, "testsetdisabled"}, ImageCase{false, false, "testsetdisabled"},
                             ImageCase{Variant::Null(), Variant::Null(), "testsetconfigured"},
                             ImageCase{int16_t(-1), int16_t(0), "testsetunconfigured"}})
    EXPECT_EQ(TestSetTreeImage(c.enabled, c.configured), QString::fromUtf8(c.image));
  struct RenameCase {
    const char *type, *name, *refusal;
  };
  for (const RenameCase& c : {RenameCase{"TestSets", "CONTROL", "Name may not be Control"}, RenameCase{"TestSet", "Control", ""},
                              RenameCase{"TestSets", "  ", "Name may not be blank"},
                              RenameCase{"TestSet", "v1.2", "Name may not contain a period"}, RenameCase{"TestSets", "Payables", ""}})
    EXPECT_EQ(TreeRenameRefusal(QString::fromUtf8(c.type), QString::fromUtf8(c.name)), QString::fromUtf8(c.refusal)) << c.name;
}

struct Manager : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  QString dir, stock;
  std::shared_ptr<ado::Connection> oConn;

  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  }
  static void TearDownTestSuite() {
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  void SetUp() override {
    oldSink = SetMessageSink(&sink);
    dir = tltest::FreshDir(QStringLiteral("tsman"));
    stock = JoinPath(dir, kStockTestSetsFile);
    const QString sample = JoinPath(dir, QStringLiteral("Tallomir.db"));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("TestSets/") + kStockTestSetsFile), stock));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("Tallomir.db")), sample));
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    oConn = svOpenDB(sample);
    ASSERT_TRUE(oConn);
  }
  void TearDown() override {
    if (oConn) svCloseDB(oConn);
    SetMessageSink(oldSink);
  }
  std::unique_ptr<frmTestSets> Open() {
    auto w = std::make_unique<frmTestSets>();
    w->bConfirmAtOnce = true;
    EXPECT_TRUE(w->Initialize({ObjectVariant(oConn), QString(), stock})) << sink.calls.size();
    return w;
  }
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
  double Threshold(frmTestSets& w) {
    ts::clsTestSet s;
    EXPECT_TRUE(s.OpenSet(oConn, w.tConn, 5));
    return s.Parameter(QStringLiteral("Threshold")).ToDouble();
  }
};

TEST_F(Manager, TreeOfTheStockDatabase) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  QStringList keys;
  for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it) keys << (*it)->data(0, Qt::UserRole).toString();
  EXPECT_EQ(keys, (QStringList{"TestSets=Control", "TestSet=1", "TestSet=2", "TestSets=Invoices", "TestSet=3", "TestSet=4",
                               "TestSet=5", "TestSet=6", "TestSetData="}));
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetconfigured"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tallomir Stock TestSets"));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSets=Control"));
  // Control sets never join a batch, but they are ready like the others.
  EXPECT_EQ(w->ReadySets().size(), 6u);
}

TEST_F(Manager, ParametersByLinkAndARefusedFormRunsNothing) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  const QString page = QStringLiteral("file:///tmp/tl.UpdateTestSet");
  w->HandleCommand(page, {{"x", ""}, {"nFields", "1"}, {"Field1", "Threshold"}, {"Field1_Type", "Number"}, {"Threshold", "5000"},
                          {"TestSetEnabled", "on"}});
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(Threshold(*w), 5000.0);
  // Refused: the message, nothing stored, and the Run button of the same form runs nothing.
  w->HandleCommand(page, {{"x", "tl.RunTestSet"}, {"nFields", "1"}, {"Field1", "Threshold"}, {"Field1_Type", "Number"},
                          {"Threshold", "lots"}, {"TestSetEnabled", "on"}});
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Parameter data for Threshold must be numeric")});
  EXPECT_EQ(Threshold(*w), 5000.0);
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select LastRun From TestSets Where ID = 5")).IsNull());
  // Accepted: saved, then run, and the status panel shows the completion line.
  sink.calls.clear();
  w->HandleCommand(page, {{"x", "tl.RunTestSet"}, {"nFields", "1"}, {"Field1", "Threshold"}, {"Field1_Type", "Number"},
                          {"Threshold", "9500"}, {"TestSetEnabled", "on"}});
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(Threshold(*w), 9500.0);
  EXPECT_TRUE(svExecSQLValue(w->tConn, QStringLiteral("Select LastRun From TestSets Where ID = 5")).IsDate());
  EXPECT_EQ(w->lblComplete->text(), QStringLiteral("Test Sets Completed. Click OK to continue..."));
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("Completed test set #1 of 1"));
  // Disabling through the form changes the tree's picture.
  w->HandleCommand(page, {{"nFields", "0"}});
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetdisabled"));
}

TEST_F(Manager, MapATableAndAFieldByLink) {
  if (!RunHereOrIsolated()) return;
  svExecSQL(oConn, QStringLiteral("Select * Into [Bills] From [Invoices]"));
  auto w = Open();
  QStringList asked;
  QString tableAnswer = QStringLiteral("Bills"), fieldAnswer = QStringLiteral("@@none");
  w->pickTable = [&](const QString& caption, const QString& current) {
    asked << caption + QLatin1Char('|') + current;
    return tableAnswer;
  };
  w->pickField = [&](const QString& table, const QString& caption, const QString& type, const QString& current) {
    asked << table + QLatin1Char('|') + caption + QLatin1Char('|') + type + QLatin1Char('|') + current;
    return fieldAnswer;
  };
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  const auto mapping = [&](const char* field) {
    return svExecSQLValue(w->tConn, QStringLiteral("Select ActTableName & '.' & ActFieldName From TestSetMappings Where TableName = 'Invoices' "
                                                   "And FieldName = '%1'").arg(QString::fromUtf8(field))).ToString();
  };
  w->HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetTable.Invoices.Invoices"), {});
  EXPECT_EQ(mapping("Amount"), QStringLiteral("Bills.Amount"));
  EXPECT_EQ(mapping("InvoiceNo"), QStringLiteral("Bills.InvoiceNo"));
  w->HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetField.Invoices.Bills.N.Amount.Amount"), {});
  EXPECT_EQ(mapping("Amount"), QStringLiteral("Bills.NotMapped"));
  EXPECT_EQ(asked, (QStringList{"Select a table to use as  Invoices|Invoices", "Bills|Select field for Amount|N|Amount"}));
  EXPECT_EQ(w->FindNode(QStringLiteral("TestSet=5"))->data(0, Qt::UserRole + 1).toString(), QStringLiteral("testsetunconfigured"));
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=5"));
  // A cancelled picker changes nothing.
  fieldAnswer.clear();
  w->HandleCommand(QStringLiteral("file:///tmp/tl.MapTestSetField.Invoices.Bills.N.Amount.NotMapped"), {});
  EXPECT_EQ(mapping("Amount"), QStringLiteral("Bills.NotMapped"));
}

TEST_F(Manager, DropsReorderTheTreeAndTheDatabase) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  NewCategory(w->tConn, QStringLiteral("Empty"));
  svExecSQL(w->tConn, QStringLiteral("Update TestSetCategories Set [Order] = 2 Where Category = 'Empty'"));
  w->LoadTestSetsTree();
  const auto order = [&]() {
    QStringList keys;
    for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it) keys << (*it)->data(0, Qt::UserRole).toString();
    return keys.join(u' ');
  };
  const auto stored = [&]() {
    QStringList l;
    auto rs = svOpenRs(w->tConn, QStringLiteral("Select c.Category, t.ID From TestSetCategories c Left Join TestSets t On t.Category = c.Category "
                                                "Order By c.[Order], t.[Order]"),
                       QStringLiteral("ReadOnly"));
    for (; rs && !rs->IsEOF(); rs->MoveNext()) l << rs->Value(0).ToString() + QLatin1Char(':') + rs->Value(1).ToString();
    if (rs) svCloseRS(rs);
    return l.join(u' ');
  };
  ASSERT_EQ(order(), QStringLiteral("TestSets=Control TestSet=1 TestSet=2 TestSets=Invoices TestSet=3 TestSet=4 TestSet=5 TestSet=6 "
                                    "TestSets=Empty TestSetData="))
      << order().toStdString();
  struct Case {
    const char *node, *target;
    bool ok;
    const char* tree;    // keys in tree order after the drop
    const char* stored;  // category:id in stored order
  };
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
    const QString beforeTree = order(), beforeStored = stored();
    EXPECT_EQ(w->DropTreeNode(w->FindNode(QString::fromUtf8(c.node)), w->FindNode(QString::fromUtf8(c.target))), c.ok) << c.node << " " << c.target;
    EXPECT_EQ(order(), c.ok ? QString::fromUtf8(c.tree) : beforeTree) << c.node << " " << c.target << " " << order().toStdString();
    EXPECT_EQ(stored(), c.ok ? QString::fromUtf8(c.stored) : beforeStored) << c.node << " " << c.target << " " << stored().toStdString();
  }
  // The next load shows the stored order.
  const QString now = order();
  w->LoadTestSetsTree();
  EXPECT_EQ(order(), now);
}

TEST_F(Manager, DuplicateKeepsTheCategory) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  w->mnuTSDuplicate->trigger();
  const long long copy = FindTestSetId(w->tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices(1)"));
  ASSERT_GT(copy, 0);
  EXPECT_EQ(w->SelectedKey(), QStringLiteral("TestSet=") + QString::number(copy));
  EXPECT_EQ(w->TreeView1->currentItem()->parent()->text(0), QStringLiteral("Invoices"));
}

TEST_F(Manager, DescriptionEditors) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  const auto category = [&] {
    return svExecSQLValue(w->tConn, QStringLiteral("Select Description From TestSetCategories Where Category = 'Invoices'")).ToString();
  };
  const QString before = category();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Invoices")));
  // Erased and closed: nothing stored.
  w->EditDescription([](frmTextEditor& e) {
    e.txt->clear();
    e.cmdDone->click();
  });
  EXPECT_EQ(category(), before);
  w->EditDescription([](frmTextEditor& e) {
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Edit Invoices Description"));
    e.txt->setPlainText(QStringLiteral("Tom's checks"));
    e.cmdDone->click();
  });
  EXPECT_EQ(category(), QStringLiteral("Tom's checks"));
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSetData=")));
  w->EditDescription([](frmTextEditor& e) {
    e.txt->setPlainText(QStringLiteral("All of it"));
    e.cmdDone->click();
  });
  EXPECT_EQ(GetTestSetControl(w->tConn, QStringLiteral("Description")).ToString(), QStringLiteral("All of it"));
}

TEST_F(Manager, RunACategoryFromTheMenu) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSets=Invoices")));
  sink.answers = {vbYes};
  w->mnuTSRun->trigger();
  ASSERT_GE(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Run all configured test sets for Invoices?"));
  EXPECT_EQ(w->lblComplete->text(), QStringLiteral("Test Sets Completed. Click OK to continue...")) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("Completed test set #4 of 4"));
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets Where LastRun Is Not Null")).ToLong(), 6);
  EXPECT_GE(svRecordCount(oConn, QStringLiteral("Large Invoices")), 0);
  // A "No" runs nothing.
  sink.calls.clear();
  sink.answers = {vbNo};
  svExecSQL(w->tConn, QStringLiteral("Update TestSets Set LastRun = Null"));
  w->mnuTSRun->trigger();
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets Where LastRun Is Not Null")).ToLong(), 0);
}

TEST_F(Manager, SaveAsCopiesFirstAndContinuesOnTheCopy) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  struct Case {
    const char* name;
    const char* refusal;
    const char* file;  // made in the folder on success
  };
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
    if (!c.file) continue;
    EXPECT_EQ(w->TestSetDBPath, JoinPath(dir, QString::fromUtf8(c.file)));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.name));
    ASSERT_TRUE(w->tConn);
  }
  // Work now goes to the copy: the original keeps its rows.
  svExecSQL(w->tConn, QStringLiteral("Delete From TestSets Where ID = 6"));
  EXPECT_EQ(svExecSQLValue(w->tConn, QStringLiteral("Select Count(*) From TestSets")).ToLong(), 5);
  auto original = svOpenDB(stock);
  EXPECT_EQ(svExecSQLValue(original, QStringLiteral("Select Count(*) From TestSets")).ToLong(), 6);
  svCloseDB(original);
}

TEST_F(Manager, TheLivePageFormSavesItsFields) {
  if (!RunHereOrIsolated()) return;
  auto w = Open();
  w->show();
  ASSERT_TRUE(w->TreeSelect(QStringLiteral("TestSet=5")));
  bool loaded = false;
  QObject::connect(w->WebBrowser1, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
  ASSERT_TRUE(WaitUntil([&] { return loaded; }, 60000)) << "the properties page did not load";
  w->WebBrowser1->page()->runJavaScript(QStringLiteral(
      "document.getElementsByName('Threshold')[0].value = '7\u00a0250.5'.replace('\u00a0',''); document.getElementById('save').click();"));
  ASSERT_TRUE(WaitUntil([&] { return Threshold(*w) == 7250.5; }, 60000)) << Prompts().join(u'|').toStdString();
  EXPECT_TRUE(Prompts().isEmpty());
}

}  // namespace
