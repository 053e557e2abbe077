// Test sets over real databases: the stock test-set database (checked with the sqlite3 shell),
// opening, parsing and saving sets, the database operations with their unique names, runs of
// every stock set on a copy of the sample database compared with the same statements run by
// python's sqlite3, the script file with every placeholder, the tlm members inside a run, the
// refusals of a run by id, [LastRun] and parentForm, and the runs on the MariaDB test server.

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetTestText.h"
#include "testsets/modTestSets.h"
#include "TestEnv.h"
#include "support/EndlessRows.h"
#include "support/KillChild.h"
#include "support/UnloadedClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tl;
using tstest::Text;

namespace {

// Exercises test sets end to end on real database files. Each test gets fresh copies of the stock
// test-set database and the sample database, opens a set or runs it by id, and then checks the
// rows, the script file, the working file and the recorded messages. Results are compared with
// what the sqlite3 shell, python or a second server computes, so a fault shared by writer and
// reader still shows. The automation object is shared by the suite, and SetUp clears its state
// before each test. Some tests kill child processes or cancel a run and check that earlier results
// survive whole.
QString StockSource() { return JoinPath(ProgramFolder, QStringLiteral("TestSets/") + kStockTestSetsFile); }
QString SampleSource() { return JoinPath(ProgramFolder, QStringLiteral("Tallomir.db")); }

// Runs a program; its standard output, or the failure.
QString RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  // Waits up to two minutes. A program that crashed reports -1, and error output is appended to
  // the normal output, so a complaint from the program spoils the comparison and is shown in the
  // failure.
  QProcess p;
  p.start(program, args);
  p.waitForFinished(120000);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// In this fixture tConn is the test-set database and oConn the data the sets work on. Both are
// files in one fresh folder, so a test may change or damage them freely.
struct TestSetDb : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  QString dir, stock, sample;
  std::shared_ptr<ado::Connection> tConn, oConn;

  // The automation object and the test-set support are installed once for all tests of the suite;
  // whatever a test leaves in the object is cleared in SetUp.
  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
  }
  static void TearDownTestSuite() {
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  void SetUp() override {
    // The recording sink goes in first so that a message raised while the databases are being
    // opened is caught as well.
    oldSink = SetMessageSink(&sink);
    dir = tltest::FreshDir(QStringLiteral("ts"));
    stock = JoinPath(dir, kStockTestSetsFile);
    sample = JoinPath(dir, QStringLiteral("Tallomir.db"));
    ASSERT_TRUE(QFile::copy(StockSource(), stock)) << StockSource().toStdString();
    ASSERT_TRUE(QFile::copy(SampleSource(), sample));
    // A copy takes over the permissions of its source, which may be read-only in an installed
    // program folder; the tests write to both files.
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    tConn = svOpenDB(stock);
    oConn = svOpenDB(sample);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use both
    // connections without checking them.
    ASSERT_TRUE(tConn && oConn) << LastErrorText.toStdString();
    oTallomirO->parentForm = Variant();
    oTallomirO->testSet = Variant();
    // The script error number outlives a run, so one left by an earlier test could be taken for an
    // error of this one.
    ScriptErrorNumber = 0;
  }
  void TearDown() override {
    // A pointer is null when SetUp failed early or when a test gave up its connection, as the kill
    // tests do.
    if (tConn) svCloseDB(tConn);
    if (oConn) svCloseDB(oConn);
    SetMessageSink(oldSink);
  }
  // Gives -1 when the category has no set of that name.
  long long Id(const char* category, const char* name) {
    return FindTestSetId(tConn, QString::fromUtf8(category), QString::fromUtf8(name));
  }
  // Adds a set to [TestSets] (through the database operations) and returns its id.
  long long AddSet(const QString& name, const QString& code, bool enabled = true) {
    // The operation makes names unique, so it may store another than the one asked for. The check
    // makes a clash show up here and not as a puzzling lookup later.
    const QString used = AddTestSetFromCatalog(tConn, QStringLiteral("-"), name, QStringLiteral("Tests"), code);
    EXPECT_EQ(used, name);
    const long long id = FindTestSetId(tConn, QStringLiteral("Tests"), used);
    SetTestSetFlags(tConn, id, false, enabled);
    return id;
  }
  Variant Value(const std::shared_ptr<ado::Connection>& c, const QString& sql) { return svExecSQLValue(c, sql); }
  // The message texts in the order in which they were raised; handy for one comparison and for
  // failure output.
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
};

TEST_F(TestSetDb, StockDatabaseAsTheSqliteShellSeesIt) {
  // Reads the shipped file itself with a separate program, so the check does not rest on the
  // provider under test. The fourth statement counts sets whose code has no CR LF at all, which
  // must be none, since the parser splits lines there.
  const QString out = RunProgram(QStringLiteral("sqlite3"),
                          {StockSource(), QStringLiteral("PRAGMA integrity_check; "
                                                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'TestSet%' ORDER BY name; "
                                                         "SELECT Category || '/' || Name FROM TestSets WHERE Category = 'Control' ORDER BY Name; "
                                                         "SELECT count(*) FROM TestSets WHERE instr(Code, char(13) || char(10)) = 0; "
                                                         "SELECT count(*) FROM TestSetCatalog;")});
  // In order: the integrity check, the six tables, the two sets of the Control category, no set
  // without CR LF, and six catalogue rows.
  EXPECT_EQ(out, QStringLiteral("ok\nTestSetCatalog\nTestSetCategories\nTestSetControl\nTestSetFields\nTestSetMappings\nTestSets\n"
                                "Control/Begin\nControl/End\n0\n6\n"));
}

TEST_F(TestSetDb, OpenParseAndState) {
  auto set = std::make_shared<ts::clsTestSet>();
  // Without the last argument a set opens for reading: it gets no working file, and SaveTestSet
  // refuses further down.
  ASSERT_TRUE(set->OpenSet(oConn, tConn, Id("Invoices", "Large invoices")));
  EXPECT_EQ(set->setCategory, QStringLiteral("Invoices"));
  EXPECT_EQ(set->SetDescription, QStringLiteral("Invoices whose amount is at or above a threshold.\r\nResult table: Large Invoices."));
  // A set that has not run yet says "n/a" and not a date; FormatRunDate passes that text through.
  EXPECT_EQ(set->LastRun.ToString(), QStringLiteral("n/a"));
  ASSERT_EQ(set->Requires.size(), 1u);
  EXPECT_EQ(set->Requires[0]->actTableName, QStringLiteral("Invoices"));
  ASSERT_EQ(set->Parameters.size(), 1u);
  // Parameter names are looked up without case, here and for the description.
  EXPECT_EQ(set->Parameter(QStringLiteral("THRESHOLD")).ToDouble(), 9000.0);
  EXPECT_EQ(set->ParameterDescription(QStringLiteral("threshold")), QStringLiteral("Invoices of this amount or more are listed"));
  EXPECT_EQ(set->nCodeLines(), 4);
  EXPECT_TRUE(set->IsMapped());
  EXPECT_TRUE(set->IsConfigured());
  EXPECT_TRUE(set->IsRunnable());
  EXPECT_TRUE(set->SetFileName.isEmpty());
  EXPECT_FALSE(set->SaveTestSet(QStringLiteral("x")));  // read-only

  // The template is filled once for the table and once for each field, with the cells that do not
  // apply left empty. The colours alternate from #eeeeee, so the Amount row is the second one.
  const QString html = set->RequiresHtml(QStringLiteral("<tr bgcolor=%TDBGColor%><td>%Table%</td><td>%Field%</td></tr>"));
  EXPECT_TRUE(html.startsWith(QStringLiteral("<tr bgcolor=#eeeeee><td><a title='Mapped to Invoices. Click to change.' href='tl.MapTestSetTable.Invoices.Invoices'>%fchecked%Invoices</a>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<tr bgcolor=#ffffff><td></td><td><a title='Mapped to Amount. Click to change.' href='tl.MapTestSetField.Invoices.Invoices.N.Amount.Amount'>Amount%fchecked%</a>")));

  // A mapping to a table without rows: mapped no more.
  svExecSQL(oConn, QStringLiteral("CREATE TABLE [Empty Invoices] (InvoiceNo INTEGER, Amount DOUBLE)"));
  svExecSQL(tConn, QStringLiteral("UPDATE [TestSetMappings] SET [ActTableName] = 'Empty Invoices'"));
  // The mappings are read when a set is opened, so the changed row counts only after opening it
  // again.
  ASSERT_TRUE(set->OpenSet(oConn, tConn, set->id));
  EXPECT_FALSE(set->IsMapped());
  EXPECT_FALSE(set->Requires[0]->CheckRequirements(oConn, set->setName, false));
  // The column InvoiceNo does exist in the new table; having no rows is enough for the requirement
  // to fail. The false passed to CheckRequirements lets it show this message.
  EXPECT_EQ(Prompts().last(), QStringLiteral("Unable to run test set 'Large invoices' because it requires the field InvoiceNo from table Empty Invoices"));
  EXPECT_FALSE(set->OpenSet(oConn, tConn, 999));
}

TEST_F(TestSetDb, SavedBlocksReadBackAndEmptyTextsAreNeverStored) {
  // Begins with a comment line, mixes given and missing values and spreads a check list over
  // continuation lines, so the save below has to keep the parts it does not own.
  const QString code = Text({"; a set to save", "<description>", "Saving", "</description>", "<requires>", "Invoices,InvoiceNo:N,?Amount:N",
                             "</requires>", "<parameters>", "Limit Number 5", "The limit", "Span Period \"2024-01-01 00:00:00\" \"\"",
                             "A period", "Pick CheckList \\\\", "\t\"1=One\" \\\\", "\t\"0=Two two\"", "Which items", "</parameters>",
                             "Start", "x = 1", "End"});
  const long long id = AddSet(QStringLiteral("Save me"), code);
  auto set = std::make_shared<ts::clsTestSet>();
  // Opening with true writes the code to a working file of the object's own, and the edits go
  // there before they reach the database.
  ASSERT_TRUE(set->OpenSet(oConn, tConn, id, true));
  const QString workFile = set->SetFileName;
  ASSERT_TRUE(QFile::exists(workFile));
  EXPECT_TRUE(QFileInfo(workFile).fileName().startsWith(QStringLiteral("svTempTTestSet-")));
  // Nobody but the owner may read the working file: both bits must be clear.
  EXPECT_EQ(QFile::permissions(workFile) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

  set->FindParameter(QStringLiteral("limit"))->SetValue(7.5);
  // OLE dates count days, so 45350.5 is noon on 28 February 2024. Index 2 is the end of the
  // period, which the line had left to its default.
  set->FindParameter(QStringLiteral("span"))->SetValue(Variant::Date(45350.5), 2);
  clsTestSetParameter* pick = set->FindParameter(QStringLiteral("Pick"));
  pick->ClearChecked();
  pick->SetChecked(2);
  ASSERT_TRUE(set->SaveParameters());
  // Saving the parameters leaves the [Configured] column at 0, although the set opened again
  // reports itself as configured from its values.
  EXPECT_EQ(Value(tConn, QStringLiteral("SELECT [Configured] FROM [TestSets] WHERE [ID] = %1").arg(id)).ToLong(), 0);

  auto again = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(again->OpenSet(oConn, tConn, id, false));
  EXPECT_EQ(again->Parameter(QStringLiteral("Limit")).ToDouble(), 7.5);
  EXPECT_EQ(again->Parameter(QStringLiteral("Span"), 2).OleValue(), 45350.5);
  // Index 0 of a check list gives the number of checked items: one, because the first was cleared
  // and the second checked. The lookup by text after it ignores case and the flag.
  EXPECT_EQ(again->ListParameter(QStringLiteral("Pick"), 0).ToLong(), 1);
  EXPECT_TRUE(again->ListParameterChecked(QStringLiteral("Pick"), QStringLiteral("two two")));
  EXPECT_EQ(again->Requires[0]->RequiresLine(), QStringLiteral("Invoices,InvoiceNo:N,?Amount:N"));
  EXPECT_EQ(again->ParameterDescription(QStringLiteral("pick")), QStringLiteral("Which items"));
  EXPECT_TRUE(again->IsConfigured());
  const QString stored = Value(tConn, QStringLiteral("SELECT [Code] FROM [TestSets] WHERE [ID] = %1").arg(id)).ToString();
  EXPECT_TRUE(stored.startsWith(QStringLiteral("; a set to save\r\n")));
  // The saved list has its flags swapped, each item on its own continuation line, and the
  // description straight after the last item.
  EXPECT_TRUE(stored.contains(QStringLiteral("Pick CheckList \\\\\r\n\t\"0=One\" \\\\\r\n\t\"1=Two two\"\r\nWhich items\r\n</parameters>\r\n")));

  // An empty text is refused; so is a text read back from a working file that is gone.
  EXPECT_FALSE(set->SaveTestSet(QString()));
  // With the working file gone, the text read back is empty. Saving it would wipe the set's code,
  // so SaveParameters has to fail and the stored row has to stay as it was.
  QFile::remove(workFile);
  EXPECT_FALSE(set->SaveParameters());
  EXPECT_EQ(Value(tConn, QStringLiteral("SELECT [Code] FROM [TestSets] WHERE [ID] = %1").arg(id)).ToString(), stored);

  // The working file is its owner's to delete.
  auto other = std::make_shared<ts::clsTestSet>();
  // Opens the same set a second time: each object gets a working file of its own, so two open sets
  // do not overwrite each other's edits.
  ASSERT_TRUE(other->OpenSet(oConn, tConn, id, true));
  const QString otherFile = other->SetFileName;
  EXPECT_NE(otherFile, workFile);
  // Destroying the first object must not touch the other's file, and destroying the second removes
  // its own.
  set.reset();
  EXPECT_TRUE(QFile::exists(otherFile));
  other.reset();
  EXPECT_FALSE(QFile::exists(otherFile));
}

TEST_F(TestSetDb, SaveAsAddsARowAndTheObjectBecomesIt) {
  const long long original = Id("Invoices", "Large invoices");
  const QString before = Value(tConn, QStringLiteral("SELECT [Code] FROM [TestSets] WHERE [ID] = %1").arg(original)).ToString();
  struct Case {
    bool readWrite;
    const char* name;
    QString text;
    bool runnable;
  };
  // The second text leaves its Number without a value, so the new row is stored with [Configured]
  // 0; the first gets -1, the true value of these columns. The flag thus comes from the new text
  // and not from the row copied.
  const std::vector<Case> cases = {
      {true, "Copy one", Text({"<parameters>", "Limit Number 3", "l", "</parameters>", "Start", "x = $Limit$", "End"}), true},
      {false, "Copy two", Text({"<parameters>", "Limit Number", "l", "</parameters>", "Start", "x = 1", "End"}), false},
  };
  for (const Case& c : cases) {
    auto set = std::make_shared<ts::clsTestSet>();
    ASSERT_TRUE(set->OpenSet(oConn, tConn, original, c.readWrite));
    // Taken before the save: the object keeps its working file, and that file must then hold the
    // new text under the same path.
    const QString file = set->SetFileName;
    ASSERT_TRUE(set->SaveTestSetAs(QString::fromUtf8(c.name), c.text));
    EXPECT_NE(set->id, original);
    EXPECT_EQ(set->setName, QString::fromUtf8(c.name));
    EXPECT_EQ(FindTestSetId(tConn, QStringLiteral("Invoices"), QString::fromUtf8(c.name)), set->id);
    EXPECT_EQ(Value(tConn, QStringLiteral("SELECT [Configured] FROM [TestSets] WHERE [ID] = %1").arg(set->id)).ToLong(), c.runnable ? -1 : 0);
    EXPECT_EQ(set->SetFileName.isEmpty(), !c.readWrite);
    if (c.readWrite) {
      EXPECT_EQ(tltest::ReadFile(file), c.text.toUtf8());
    }
    EXPECT_FALSE(set->SaveTestSetAs(QStringLiteral("Empty"), QString()));
  }
  // Saving under a new name must leave the original row exactly as it was.
  EXPECT_EQ(Value(tConn, QStringLiteral("SELECT [Code] FROM [TestSets] WHERE [ID] = %1").arg(original)).ToString(), before);
}

TEST_F(TestSetDb, WriteTagMatchesWholeLinesOnly) {
  const long long id = AddSet(QStringLiteral("Tags"), Text({"<parameters>", "A Number 1", "a", "</parameters>", "  <requires>",
                                                            "T", "</requires>", "Start", "x = 1", "End"}));
  auto set = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(set->OpenSet(oConn, tConn, id, true));
  ASSERT_TRUE(set->WriteTag(QStringLiteral("PARAMETERS"), QStringLiteral("B Number 2\r\nb"), true));
  // The opening tag is indented in the stored text, so it is not a whole-line match and nothing is
  // replaced. The call still reports success, so a caller can't tell from the result whether a
  // block was found.
  ASSERT_TRUE(set->WriteTag(QStringLiteral("requires"), QStringLiteral("U")));
  QFile f(set->SetFileName);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            Text({"<parameters>", "B Number 2", "b", "</parameters>", "  <requires>", "T", "</requires>", "Start", "x = 1", "End"}));
  // The third argument of the first WriteTag asked for a backup, which sits beside the working
  // file under the same name with .bak and holds the text from before that write.
  QFile bak(QString(set->SetFileName).replace(QStringLiteral(".tlm"), QStringLiteral(".bak")));
  ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(bak.readAll()).startsWith(QStringLiteral("<parameters>\r\nA Number 1\r\n")));
  bak.remove();
}

TEST_F(TestSetDb, ASaveKilledHalfWayLeavesTheTextWhole) {
  const QString before = Text({"<parameters>", "A Text \"old\"", "a", "</parameters>", "Start", "x = 1", "End"});
  const long long id = AddSet(QStringLiteral("Killed"), before);
  auto set = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(set->OpenSet(oConn, tConn, id, true));
  // Four million characters make each write long enough for a kill to land in the middle of it.
  const QString big = QStringLiteral("A Text \"") + QString(4 * 1024 * 1024, QLatin1Char('n')) + QStringLiteral("\"\r\na");
  const QString after = Text({"<parameters>"}) + big + QStringLiteral("\r\n") + Text({"</parameters>", "Start", "x = 1", "End"});
  // Microseconds: the kill comes at once, after 2 ms and after 20 ms, to hit the first write at
  // different points or a later one.
  for (int delayUs : {0, 2000, 20000}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes until it is killed and never leaves the loop, so it can't go on into the
      // test framework as a second copy of the run.
      for (;;) set->WriteTag(QStringLiteral("parameters"), big);
    }
    usleep(static_cast<useconds_t>(delayUs));
    kill(child, SIGKILL);
    int status = 0;
    // Waits for the child to be gone, so that no write is still under way when the file is read.
    waitpid(child, &status, 0);
    QFile f(set->SetFileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString now = QString::fromUtf8(f.readAll());
    // The child writes the same block each time, so only two whole texts are possible: the one
    // before the first write and the one after it. Anything else is a torn file.
    EXPECT_TRUE(now == before || now == after) << "a torn file of " << now.size() << " characters after " << delayUs;
  }
  // Companions a killed rewrite left behind are no test sets: nothing reads them.
}

TEST_F(TestSetDb, DatabaseOperationsWithApostrophesAndUniqueNames) {
  // The apostrophe would end an SQL text literal if a name were pasted in unescaped, so names with
  // one go through each operation here.
  const QString cat = NewCategory(tConn, QStringLiteral("O'Neill checks"));
  EXPECT_EQ(cat, QStringLiteral("O'Neill checks"));
  EXPECT_EQ(NewCategory(tConn, QStringLiteral("O'Neill checks")), QStringLiteral("O'Neill checks(1)"));
  // The target category is new and empty, yet the copy is called "(1)": names are unique across
  // the categories, and the original in Invoices counts.
  EXPECT_EQ(AddTestSetFromCatalog(tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices"), cat, QString()),
            QStringLiteral("Large invoices(1)"));
  EXPECT_EQ(AddTestSetFromCatalog(tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices"), cat, QString()),
            QStringLiteral("Large invoices(2)"));
  const long long second = FindTestSetId(tConn, cat, QStringLiteral("Large invoices(2)"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(DuplicateTestSet(tConn, second), QStringLiteral("Large invoices(3)"));
  // An id that does not exist yields an empty name.
  EXPECT_EQ(DuplicateTestSet(tConn, 12345), QString());
  RenameTestSet(tConn, second, QStringLiteral("Bob's set"));
  EXPECT_EQ(FindTestSetId(tConn, cat, QStringLiteral("Bob's set")), second);
  EXPECT_EQ(FindTestSetId(tConn, QStringLiteral("Control"), QStringLiteral("Nope")), -1);

  SetTestSetControl(tConn, QStringLiteral("It's a key"), QStringLiteral("one"));
  // Writing a key a second time replaces its value: the count below must be one row and not two.
  SetTestSetControl(tConn, QStringLiteral("It's a key"), QStringLiteral("two"));
  EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("It's a key")).ToString(), QStringLiteral("two"));
  EXPECT_EQ(Value(tConn, QStringLiteral("SELECT Count(*) FROM [TestSetControl] WHERE [Key] = 'It''s a key'")).ToLong(), 1);
  EXPECT_EQ(GetTestSetControl(tConn, QStringLiteral("missing")).ToString(), QString());
  EXPECT_EQ(GetCategoryDescription(tConn, QStringLiteral("Control")).ToString(), QStringLiteral("The sets that begin and end every batch run."));

  RenameCategory(tConn, cat, QStringLiteral("Ann's"));
  // Renaming a category takes its sets along: the same id is found under the new name. Deleting
  // the category then deletes the sets in it.
  EXPECT_EQ(FindTestSetId(tConn, QStringLiteral("Ann's"), QStringLiteral("Bob's set")), second);
  DeleteCategory(tConn, QStringLiteral("Ann's"));
  EXPECT_EQ(Value(tConn, QStringLiteral("SELECT Count(*) FROM [TestSets] WHERE [Category] = 'Ann''s'")).ToLong(), 0);
  DeleteTestSet(tConn, Id("Invoices", "Large invoices"));
  EXPECT_EQ(Id("Invoices", "Large invoices"), -1);
  EXPECT_TRUE(sink.calls.empty()) << Prompts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(TestSetDb, CatalogRoundTripAndFlags) {
  // Gives one set flags unlike the others, so the next check shows that the copy resets them: all
  // six catalogue rows are enabled and not configured.
  SetTestSetFlags(tConn, Id("Invoices", "Totals by customer"), true, false);
  CopyTestSetsToCatalog(tConn);
  EXPECT_EQ(Value(tConn, QStringLiteral("SELECT Count(*) FROM [TestSetCatalog] WHERE [Enabled] = -1 AND [Configured] = 0")).ToLong(), 6);
  ASSERT_TRUE(CreateTestSetsFromCatalog(tConn));
  // Element 0 holds the count and the entries follow from 1, each as id, category and name with
  // bars between.
  CountFirstArray unconfigured = ListTestSetsByState(tConn, false);
  ASSERT_EQ(unconfigured[0].ToLong(), 6);
  EXPECT_EQ(unconfigured[1].ToString(), QStringLiteral("1|Control|Begin"));
  EXPECT_EQ(ListTestSetsByState(tConn, true)[0].ToLong(), 0);
  // Works the flags out again from the sets themselves; all six stock sets count as configured
  // then.
  RefreshConfiguredFlags(oConn, tConn);
  EXPECT_EQ(ListTestSetsByState(tConn, true)[0].ToLong(), 6);
  // New sets go on numbering after the copied ones.
  EXPECT_EQ(AddTestSetFromCatalog(tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices"), QStringLiteral("Invoices"), QString()),
            QStringLiteral("Large invoices(1)"));
  // The six copied sets have the ids 1 to 6, so the next one gets 7.
  EXPECT_EQ(FindTestSetId(tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices(1)")), 7);
}

// The catalogue is emptied and refilled from the test sets (and they from it) in one transaction:
// a run killed at any of its commits or rows (support/KillChild.h) leaves both tables as they
// were or as a whole copy leaves them, never emptied.
TEST_F(TestSetDb, AKilledCatalogCopyLeavesBothTablesWhole) {
  // The changed flag and the extra set make the two tables differ. If they held the same rows, a
  // half-done copy could look like a whole one.
  SetTestSetFlags(tConn, Id("Invoices", "Totals by customer"), true, false);
  ASSERT_FALSE(AddTestSetFromCatalog(tConn, QStringLiteral("Invoices"), QStringLiteral("Large invoices"), QStringLiteral("Invoices"),
                                     QString())
                   .isEmpty());
  // The parent gives up its connection before other processes open and lock the file; the null
  // pointer tells TearDown to leave it alone.
  svCloseDB(tConn);
  tConn.reset();
  const int toCatalog = tltest::killchild::KillAtEveryMoment(stock, [](const std::shared_ptr<ado::Connection>& c) {
    CopyTestSetsToCatalog(c);
    // CopyTestSetsToCatalog is judged by the global error number, while CreateTestSetsFromCatalog
    // below returns its own success.
    return LastErrorNumber == 0;
  });
  EXPECT_GE(toCatalog, 1);
  const int fromCatalog = tltest::killchild::KillAtEveryMoment(stock, [](const std::shared_ptr<ado::Connection>& c) {
    return CreateTestSetsFromCatalog(c);
  });
  EXPECT_GE(fromCatalog, 1);
}

// Every stock set run by id on the sample, its result tables compared with python's sqlite3.
TEST_F(TestSetDb, StockSetsRunOnTheSampleAsPythonComputesThem) {
  std::vector<long long> ids;
  // The ids are gathered first and the recordset is closed, because each run writes [LastRun] into
  // the table that is being read.
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("SELECT [ID] FROM [TestSets] ORDER BY [ID]"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  for (; !rs->IsEOF(); rs->MoveNext()) ids.push_back(rs->Value(0).ToLongLong());
  svCloseRS(rs);
  ASSERT_EQ(ids.size(), 6u);
  for (const long long id : ids) {
    EXPECT_TRUE(RunTestSetById(oConn, tConn, id, Variant())) << id << " " << ScriptErrorDescription.toStdString();
    // The run date is stored as an OLE day number. 40000 is a day in July 2009, so any real clock
    // lies above it, and an empty value reads as less.
    EXPECT_TRUE(Value(tConn, QStringLiteral("SELECT [LastRun] FROM [TestSets] WHERE [ID] = %1").arg(id)).ToDouble() > 40000) << id;
  }
  EXPECT_TRUE(sink.calls.empty()) << Prompts().join(QStringLiteral(" | ")).toStdString();
  // The script file is written into the folder of the data database when that database is a file.
  EXPECT_TRUE(QFile::exists(JoinPath(dir, QStringLiteral("brivex.vbs"))));
  svCloseDB(oConn);

  // The first argument is the copy the sets ran on, the second the untouched sample from which the
  // expected rows are computed. Rows are sorted, and floats rounded to two places, so neither
  // order nor the last bits of a sum matter. An empty expected result counts as a difference,
  // because it would prove nothing. The exit code is the number of tables that differ.
  const QString script = QStringLiteral(R"PY(
import sqlite3, sys
run = sqlite3.connect(sys.argv[1]); ref = sqlite3.connect(sys.argv[2])
checks = {
 "Duplicate Invoices": "SELECT InvoiceNo, count(*), sum(Amount) FROM Invoices GROUP BY InvoiceNo HAVING count(*) > 1",
 "Invoice Gaps": "SELECT DISTINCT a.InvoiceNo + 1, (SELECT min(b.InvoiceNo) FROM Invoices b WHERE b.InvoiceNo > a.InvoiceNo) - 1 FROM Invoices a WHERE a.InvoiceNo < (SELECT max(InvoiceNo) FROM Invoices) AND NOT EXISTS (SELECT 1 FROM Invoices c WHERE c.InvoiceNo = a.InvoiceNo + 1)",
 "Large Invoices": "SELECT * FROM Invoices WHERE Amount >= 9000",
 "Customer Totals": "SELECT CustomerID, count(*), sum(Amount) FROM Invoices GROUP BY CustomerID",
}
def norm(rows): return sorted(tuple(round(v, 2) if isinstance(v, float) else v for v in r) for r in rows)
bad = 0
for t, q in checks.items():
  got = norm(run.execute('SELECT * FROM "%s"' % t).fetchall()); exp = norm(ref.execute(q).fetchall())
  if got != exp or not exp:
    print("DIFF", t, len(got), len(exp), got[:2], exp[:2]); bad += 1
  else:
    print("OK", t, len(got))
sys.exit(bad)
)PY");
  int code = -1;
  const QString out = RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, sample, SampleSource()}, &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  // One "OK" line for each of the four tables makes sure that all were compared and the script did
  // not end early.
  EXPECT_EQ(out.count(QStringLiteral("OK ")), 4) << out.toStdString();
}

// The stock sets make their results under work names and swap them in: a run killed at any of its
// commits or rows (support/KillChild.h) leaves each result as the last run made it or whole.
TEST_F(TestSetDb, AKilledStockRunKeepsEachResultWhole) {
  const char* names[] = {"Duplicate invoice numbers", "Gaps in invoice numbers", "Large invoices", "Totals by customer"};
  std::vector<long long> ids;
  for (const char* name : names) ids.push_back(Id("Invoices", name));
  // A full run first, so that there are earlier results that a killed run could damage.
  for (const long long id : ids) ASSERT_TRUE(RunTestSetById(oConn, tConn, id, Variant())) << id;
  // New gaps and totals, so that the next results differ from the last.
  ASSERT_TRUE(svExecSQL(oConn, QStringLiteral("DELETE FROM [Invoices] WHERE [InvoiceNo] Mod 7 = 0")));
  svCloseDB(oConn);
  oConn.reset();
  // Each run opens the test-set database for itself, since the helper supplies only the connection
  // to the data. The chain of "ok &&" stops at the first set that fails.
  const int killed = tltest::killchild::KillAtEveryMoment(sample, [this, &ids](const std::shared_ptr<ado::Connection>& c) {
    std::shared_ptr<ado::Connection> sets = svOpenDB(stock);
    bool ok = sets != nullptr;
    for (const long long id : ids) ok = ok && RunTestSetById(c, sets, id, Variant());
    if (sets) svCloseDB(sets);
    return ok;
  });
  // Four sets ran, so more than four kills means that at least one of them was hit at more than
  // one point.
  EXPECT_GT(killed, 4);
}

// The stock gaps set writes invoice numbers as whole numbers, as the invoice column holds them:
// the next number after an invoice is a number of the same kind, never a real such as 100810.0.
TEST_F(TestSetDb, TheStockGapsSetKeepsTheInvoiceNumbersWhole) {
  ASSERT_TRUE(RunTestSetById(oConn, tConn, Id("Invoices", "Gaps in invoice numbers"), Variant())) << ScriptErrorDescription.toStdString();
  // With no gaps, the DISTINCT query below would print no types at all, so the table must have
  // rows first.
  ASSERT_GT(Value(oConn, QStringLiteral("SELECT Count(*) FROM [Invoice Gaps]")).ToLongLong(), 0);
  const QString types = RunProgram(QStringLiteral("sqlite3"), {sample, QStringLiteral("SELECT DISTINCT typeof(\"Gap Start\") || ' ' || typeof(\"Gap End\") "
                                                                                     "FROM \"Invoice Gaps\"; "
                                                                                     "SELECT type FROM pragma_table_info('Invoice Gaps');")});
  // The first line shows one pair of value types for all rows; the other two are the declared
  // types of the two columns. Both matter, as SQLite lets a value's type differ from its column's.
  EXPECT_EQ(types, QStringLiteral("integer integer\nINTEGER\nINTEGER\n"));
}

// A stock set on invoices without end runs until it is stopped; the status window's Cancel, pressed
// a second into the run, stops it within a second. The result of the run before stays whole and unchanged,
// nothing of the stopped run is left, and the user reads "Operation Cancelled" and nothing else.
TEST_F(TestSetDb, CancelStopsAStockSetOnALargeTableWithinASecond) {
  const long long id = Id("Invoices", "Gaps in invoice numbers");
  // This run makes the earlier result that must outlive the cancelled one.
  ASSERT_TRUE(RunTestSetById(oConn, tConn, id, Variant())) << ScriptErrorDescription.toStdString();
  // Count and both sums in one text: a cheap fingerprint that changes if rows are lost, added or
  // altered.
  const QString summary = QStringLiteral("SELECT Count(*) || '|' || Sum([Gap Start]) || '|' || Sum([Gap End]) FROM [Invoice Gaps]");
  const QString before = Value(oConn, summary).ToString();
  ASSERT_FALSE(before.isEmpty());
  // From here the set reads the invoices and then more of them without end, behind the name it is
  // mapped to.
  tltest::EndlessRows endless(ado::SqliteHandle(*oConn), QStringLiteral("Endless"), 30000);
  ASSERT_TRUE(endless.Ok());
  sqlite3* db = ado::SqliteHandle(*oConn);
  // The view gives the real invoices first and then generated ones. Their numbers rise by 2 with
  // X, so the odd numbers between them are missing and the gaps query keeps finding work.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE VIEW \"Endless Invoices\" AS SELECT * FROM Invoices UNION ALL "
                         "SELECT 200000 + X * 2, X % 500, NULL, (X * 7919) % 10000, NULL, 0 FROM Endless",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_TRUE(svExecSQL(tConn, QStringLiteral("UPDATE [TestSetMappings] SET [ActTableName] = 'Endless Invoices'")));
  sink.calls.clear();

  RecordingStatusSink status;
  StatusSink* oldStatus = SetStatusSink(&status);
  tltest::UnloadedClock clock;
  clock.start();
  long long pressedAt = -1;
  QTimer press;
  press.setSingleShot(true);
  // The timer stands for the user's click. It can fire only if the run handles events while it
  // works; if it does not, pressedAt stays at -1 and the check below says so.
  QObject::connect(&press, &QTimer::timeout, [&] {
    status.bCancel = true;
    pressedAt = clock.elapsed();
  });
  press.start(1000);
  const bool ran = RunTestSetById(oConn, tConn, id, Variant());
  const long long endedAt = clock.elapsed();
  // Taken back before any ASSERT can leave the test, because the status object lives on this
  // stack.
  SetStatusSink(oldStatus);

  std::printf("Cancel pressed %lld ms into the run; the run ended %lld ms later\n", pressedAt, endedAt - pressedAt);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(endless.GuardPassed()) << "the run was not stopped";
  // Without this check a run that ended by itself would give a meaningless difference from -1.
  ASSERT_GE(pressedAt, 0) << "the run ended before Cancel was pressed, after " << endedAt << " ms";
  EXPECT_LT(endedAt - pressedAt, 1000) << "Cancel pressed at " << pressedAt << " ms, the run ended at " << endedAt << " ms";
  EXPECT_EQ(Value(oConn, summary).ToString(), before);
  // The set builds its result under this work name before the swap; after a cancel the work table
  // has to be gone.
  EXPECT_FALSE(svTableExists(oConn, QStringLiteral("svTempTInvoice Gaps")));
  EXPECT_EQ(Value(oConn, QStringLiteral("PRAGMA integrity_check")).ToString(), QStringLiteral("ok"));
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Operation Cancelled")});
}

TEST_F(TestSetDb, TheScriptFileHoldsEveryPlaceholderAndTlmAnswersInsideTheRun) {
  svExecSQL(oConn, QStringLiteral("CREATE TABLE [Out] ([v] LONGTEXT)"));
  // One parameter shares its name with the required table, and both tables require a field
  // InvoiceNo, to fix which meaning a placeholder takes. The Who text holds an apostrophe that
  // must pass through the script and into the INSERT; the script doubles it with Replace before
  // the SQL is built.
  const QString code = Text({
      "<requires>", "Invoices,InvoiceNo:N,Amount:N", "Other,InvoiceNo:C", "</requires>",
      "<parameters>",
      "Limit Number 1000.5", "lim",
      "Cut Date \"2024-03-05 14:07:00\"", "cut",
      "Span Period \"2024-01-01 00:00:00\" \"2024-12-31 23:59:59\"", "span",
      "Band Range 10 500", "band",
      "Who Text \"it's me\"", "who",
      "Flag YesNo 1", "flag",
      "Codes List \"a\" \"b\" \"c\"", "codes",
      "Pick CheckList \"1=One\" \"0=Two\"", "pick",
      "Invoices Text \"param wins\"", "a parameter named like the table",
      "</parameters>",
      "Start",
      "Option Explicit",
      "Dim r, s, a, b",
      "r = \"$Limit$|$Cut$|$Span.Start$|$Span.End$|$Band.Start$|$Band.End$|$Flag$|$Codes(?)$|$Codes(1)$|$Codes(3)$|$Codes$\"",
      "r = r & \"|$Pick(1)$|$InvoiceNo$|$Amount$|$Invoices$|$Missing$|x.csv.bak|sv.Kept\"",
      "s = tl.TestSetName & \"|\" & sv.IsTestSet & \"|\" & sv.TestSetParameter(\"LIMIT\") & \"|\" & sv.TestSetParameter(\"span\", 0)",
      "s = s & \"|\" & sv.TestSetParameterDescription(\"who\") & \"|\" & sv.TestSetListParameter(\"Pick\", 0)",
      "s = s & \"|\" & sv.TestSetListParameter(\"Codes\", \"B\") & \"|\" & sv.TestSetListParameterChecked(\"Pick\", 1)",
      "a = sv.CheckListToArray(\"Pick\", 1)",
      "b = sv.ListToArray(\"Codes\", 3)",
      "s = s & \"|\" & a(1) & \"|\" & b(3) & \"|\" & sv.TestSetParameter(\"Who\")",
      "<svSQL>", "INSERT INTO [Out] ([v]) VALUES ('`& Replace(s, Chr(39), Chr(39) & Chr(39)) &`')", "</svSQL>",
      "End"});
  const long long id = AddSet(QStringLiteral("Placeholders"), code);
  // Maps the second table's InvoiceNo to PaymentID. If that table won the lookup, $InvoiceNo$
  // would come out as PaymentID in the script file.
  svExecSQL(tConn, QStringLiteral("INSERT INTO [TestSetMappings] VALUES ('Other', 'Payments', 'InvoiceNo', 'PaymentID', 'C')"));
  auto set = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(set->OpenSet(oConn, tConn, id));
  // A value left from before the run: RunSet puts the set in its place and has to restore it
  // afterwards, so runs can be nested.
  oTallomirO->testSet = QStringLiteral("outer");
  bTestSetRunning = false;
  ASSERT_TRUE(set->RunSet()) << ScriptErrorDescription.toStdString() << " / " << ScriptErrorText.toStdString();
  EXPECT_EQ(oTallomirO->testSet.ToString(), QStringLiteral("outer"));
  EXPECT_FALSE(bTestSetRunning);

  QFile f(JoinPath(dir, QStringLiteral("brivex.vbs")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(f.readAll());
  // $Codes(?)$ gives the number of items, 3, and $Codes(1)$ an item. $Codes$ without an index
  // stays as it is, as does a name that nothing defines.
  EXPECT_TRUE(written.contains(QStringLiteral(
      "r = \"1000.5|2024-03-05 14:07:00|2024-01-01 00:00:00|2024-12-31 23:59:59|10|500|1|3|a|c|$Codes$\"\r\n")))
      << written.toStdString();
  // Parameters come before tables; the first table's field wins; unknown placeholders stay; only
  // object prefixes change.
  EXPECT_TRUE(written.contains(QStringLiteral("r = r & \"|1=One|InvoiceNo|Amount|param wins|$Missing$|x.csv.bak|sv.Kept\"\r\n")));
  EXPECT_TRUE(written.contains(QStringLiteral("s = tlm.TestSetName & ")));
  EXPECT_TRUE(written.contains(QStringLiteral("tlm.ExecSQL \"INSERT INTO [Out] ([v]) VALUES (#039\"& Replace(s, Chr(39), Chr(39) & Chr(39)) &\"#039)\"")));

  // CheckListToArray counts from 0, so a(1) is the second item, Two, whose flag is 0. ListToArray
  // counts from 1, so b(3) is the third code, c. Looking up "B" finds "b" and returns it as
  // stored, and index 0 of the span gives its number of values, 2.
  EXPECT_EQ(Value(oConn, QStringLiteral("SELECT [v] FROM [Out]")).ToString(),
            // The script joins the numeric parameter with & as its language does: in the session's form.
            QStringLiteral("Placeholders|True|%1|2|who|1|b|True|0|c|it's me").arg(tl::FormatVbDoubleLocal(1000.5)));
  EXPECT_TRUE(sink.calls.empty());

  // Debug mode pauses once, right after the set's Option Explicit.
  set->bDebug = true;
  ASSERT_TRUE(set->RunSet());
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Stop"));
  // Option Explicit has to come before any other statement of a script, so the pause can't be put
  // on the first line.
  EXPECT_TRUE(set->BuildScript().startsWith(QStringLiteral("Option Explicit\r\nMsgBox \"Stop\", 0, \"Placeholders\"\r\nDim r")));
}

TEST_F(TestSetDb, ScriptsReachTheRunningSetItsFieldsAndItsRequiredTables) {
  svExecSQL(oConn, QStringLiteral("CREATE TABLE [Out] ([v] LONGTEXT)"));
  // Collections count from 1 and can be walked with For Each. The script changes one actual field
  // name to a wrong one, checks that the requirement then fails, and clears the mappings, all on
  // the live object of the set that is running.
  const QString code = Text({
      "<description>", "Reads itself", "</description>",
      "<requires>", "Invoices,InvoiceNo:N,?Amount:N", "</requires>",
      "<parameters>", "Limit Number 1000.5", "lim", "</parameters>",
      "Start",
      "Dim t, rq, s, n, item",
      "Set t = tlm.testSet",
      "s = t.setName & \"|\" & t.setCategory & \"|\" & t.SetDescription & \"|\" & t.Requires.Count & \"|\" & t.Parameters.Count",
      "Set rq = t.Requires(1)",
      "s = s & \"|\" & rq.TableName & \"|\" & rq.actTableName & \"|\" & rq.nFields & \"|\" & rq.FieldNames(2) & \"|\" & rq.FieldOptional(2)",
      "s = s & \"|\" & rq.GetFieldName(1) & \"|\" & rq.GetActualFieldName(1) & \"|\" & rq.CheckRequirements(t.svConn, \"x\", True)",
      "rq.SetActualFieldName 1, \"NoSuchField\"",
      "s = s & \"|\" & rq.actFieldNames(1) & \"|\" & rq.CheckRequirements(t.svConn, \"x\", True)",
      "rq.ClearMappings",
      "s = s & \"|\" & rq.actTableName & \"|\" & t.Parameter(\"LIMIT\") & \"|\" & t.IsConfigured() & \"|\" & t.Parameters(1).ParamType",
      "n = 0",
      "For Each item In t.Requires",
      "n = n + item.nFields",
      "Next",
      "s = s & \"|\" & n & \"|\" & TypeName(t)",
      "<svSQL>", "INSERT INTO [Out] ([v]) VALUES ('`& s &`')", "</svSQL>",
      "End"});
  const long long id = AddSet(QStringLiteral("Self"), code);
  auto set = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(set->OpenSet(oConn, tConn, id));
  ASSERT_TRUE(set->RunSet()) << ScriptErrorDescription.toStdString() << " / " << ScriptErrorText.toStdString();
  // The two checks read True and then False around the change to NoSuchField. After ClearMappings
  // the table is NotMapped, while the parameter is unaffected. The sum of the fields is 2, as
  // there is a single table.
  EXPECT_EQ(Value(oConn, QStringLiteral("SELECT [v] FROM [Out]")).ToString(),
            QStringLiteral("Self|Tests|Reads itself|1|1|Invoices|Invoices|2|Amount|True|InvoiceNo|InvoiceNo|True|NoSuchField|False|"
                           "NotMapped|%1|True|Number|2|clsTestSet")
                .arg(tl::FormatVbDoubleLocal(1000.5)));
  // The changes a script makes are the running set's own.
  EXPECT_EQ(set->Requires[0]->actTableName, kNotMapped);
  // A view assigned back to testSet stands for the set it shows.
  oTallomirO->testSet = Variant(std::shared_ptr<DispatchObject>(set));
  std::vector<Variant> none;
  const int member = oTallomirO->FindMember(QStringLiteral("testSet"));
  // What a script reads from testSet is a view around the set and not the set itself. Assigning
  // the view back must unwrap it, so that RunningFullTestSet yields the same object.
  const Variant view = oTallomirO->Invoke(member, vbs::InvokeKind::Get, none);
  std::vector<Variant> assign{view};
  oTallomirO->Invoke(member, vbs::InvokeKind::PutRef, assign);
  EXPECT_EQ(ts::RunningFullTestSet(), set);
  // Lets go of the set so that the shared automation object does not keep it alive after the test.
  oTallomirO->testSet = Variant();
}

TEST_F(TestSetDb, ARunningSetsScriptSavesReopensAndReadsItsParserAndMappings) {
  svExecSQL(oConn, QStringLiteral("CREATE TABLE [Out] ([v] LONGTEXT)"));
  // With no mapping rows the recordset handed to the script is at its end at once, which gives a
  // fixed True for EOF.
  svExecSQL(tConn, QStringLiteral("DELETE FROM [TestSetMappings]"));
  // $ID$ is filled in by the test and not by the run: the script has to reopen its own row, whose
  // number is known only once the row exists.
  const QString code = Text({
      "<description>", "Before", "</description>",
      "<parameters>", "Limit Number 5", "lim", "</parameters>",
      "Start",
      "Dim t, s, rs",
      "Set t = tlm.testSet",
      "t.bDirty = True",
      "s = t.WriteTag(\"description\", \"After\") & \"|\" & t.SaveParameters() & \"|\" & t.bDirty",
      "Set rs = t.oRsFieldMap",
      "s = s & \"|\" & rs.EOF & \"|\" & TypeName(t.Parser) & \"|\" & t.Parser.ConvertToVBStatement(\"x = 1\")",
      "s = s & \"|\" & t.SaveTestSetAs(\"Self copy\", \"Start\" & vbCrLf & \"x = 2\" & vbCrLf & \"End\") & \"|\" & t.setName",
      "s = s & \"|\" & t.OpenSet(t.svConn, t.tsConn, $ID$) & \"|\" & t.setName & \"|\" & t.SaveTestSet(\"\")",
      "<svSQL>", "INSERT INTO [Out] ([v]) VALUES ('`& s &`')", "</svSQL>",
      "End"});
  const long long first = AddSet(QStringLiteral("Saver"), QStringLiteral("Start\r\nx = 0\r\nEnd"));
  auto set = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(set->OpenSet(oConn, tConn, first, true));
  // The row was created with a short text and receives the real one here, now that its id can be
  // written into it.
  ASSERT_TRUE(set->SaveTestSet(QString(code).replace(QStringLiteral("$ID$"), QString::number(first))));
  ASSERT_TRUE(set->RunSet()) << ScriptErrorDescription.toStdString() << " / " << ScriptErrorText.toStdString();
  // Asks the set's own parser for the expected text, so this test checks that the script reaches
  // the same function and not what the conversion yields.
  const QString converted = set->Parser.ConvertToVBStatement(QStringLiteral("x = 1"));
  // The working file's description block was rewritten and the parameters saved (bDirty cleared);
  // Save As made a new row that the object became; re-opened, it is the first set again, and an
  // empty text is never saved.
  EXPECT_EQ(Value(oConn, QStringLiteral("SELECT [v] FROM [Out]")).ToString(),
            QStringLiteral("True|True|False|True|clsTestSetParser|") + converted + QStringLiteral("|True|Self copy|True|Saver|False"));
  // The script turned the object into the copy and back, so the set must end the run as the row it
  // started from.
  EXPECT_EQ(set->setName, QStringLiteral("Saver"));
  EXPECT_GT(FindTestSetId(tConn, QStringLiteral("Tests"), QStringLiteral("Self copy")), 0);
}

TEST_F(TestSetDb, ARunningSetsScriptReadsTextsWithItsParsersLineAndTagReaders) {
  svExecSQL(oConn, QStringLiteral("CREATE TABLE [Out] ([v] LONGTEXT)"));
  // The readers hand back positions, counts and the tag's parts through the script's variables
  // and array elements; a position in parentheses is a value and stays.
  const QString code = Text({
      "Start",
      "Dim ps, p, q, s, ln, txt, sql, blk, n, tg, parms, items, a(2)",
      "Set ps = tlm.testSet.Parser",
      "txt = \"one\" & vbCrLf & vbTab & \"two \\\\\" & vbCrLf & \"  three\" & vbCrLf & \"<Block Name x>\" & vbCrLf",
      "txt = txt & \"c1\" & vbCrLf & \"c2\" & vbCrLf & \"</block>\" & vbCrLf & \"last\" & vbCrLf",
      "p = 1",
      "For n = 1 To 10",
      "  ln = ps.GetNextLine(p, txt)",
      "  If p = -1 Then Exit For",
      "  s = s & Replace(ln, vbCrLf, \"/\") & \"@\" & p & \"|\"",
      "Next",
      "q = 6 : ln = ps.GetNextLine1(q, txt) : s = s & ln & \"@\" & q & \"|\"",
      "q = 6 : ln = ps.GetNextLine2(q, txt) : s = s & ln & \"@\" & q & \"|\"",
      "q = 6 : ln = ps.GetNextLine2((q), txt) : s = s & ln & \"@\" & q & \"|\"",
      "sql = \"select 1;\" & vbCrLf & \"select  2 #038  x; rest\" & vbCrLf & \"no end\"",
      "p = 1",
      "For n = 1 To 3 : ln = ps.GetNextDelimitedLine(p, sql, \";\") : s = s & ln & \"@\" & p & \"|\" : Next",
      "blk = \"<Block Name x>\" & vbCrLf & \"c1\" & vbCrLf & \"c2\" & vbCrLf & \"</block>\" & vbCrLf",
      "items = ps.GetTagContents(blk, n, tg, parms)",
      "s = s & n & \",\" & tg & \",\" & parms & \",\" & LBound(items) & \"-\" & UBound(items) & \",\" & items(1) & items(2) & IsEmpty(items(3)) & \"|\"",
      "tg = \"kept\" : parms = \"too\"",
      "items = ps.GetTagContents(\"plain\", n, tg, parms)",
      "s = s & n & \",\" & tg & \",\" & parms & \",\" & IsEmpty(items) & \"|\"",
      "ps.GetTagContents blk, a(0), a(1), a(2)",
      "s = s & a(0) & \",\" & a(1) & \",\" & a(2)",
      "<svSQL>", "INSERT INTO [Out] ([v]) VALUES ('`& s &`')", "</svSQL>",
      "End"});
  const long long id = AddSet(QStringLiteral("Reader"), code);
  auto set = std::make_shared<ts::clsTestSet>();
  ASSERT_TRUE(set->OpenSet(oConn, tConn, id, false));
  ASSERT_TRUE(set->RunSet()) << ScriptErrorDescription.toStdString() << " / " << ScriptErrorText.toStdString();
  const QStringList parts = Value(oConn, QStringLiteral("SELECT [v] FROM [Out]")).ToString().split(QLatin1Char('|'));
  // The positions follow from the lengths. "one" and its CR LF take 5, so 6 is next; the continued
  // line takes 9, giving 15, and "three" another 9, giving 24. The block's lines take 16, 4, 4 and
  // 10, which leads to 58, and "last" takes 6, giving 64. In the SQL text the first line has 11
  // characters and the second 25, so the positions are 12 and 37.
  const QStringList expected = {
      // GetNextLine to the end: the position after each line, a continuation joined, a block whole.
      QStringLiteral("one@6"), QStringLiteral("two three@24"), QStringLiteral("<Block Name x>/c1/c2/</block>/@58"),
      QStringLiteral("last@64"),
      // GetNextLine1 joins the continuation, GetNextLine2 reads one physical line; (q) stays.
      QStringLiteral("two three@24"), QStringLiteral("two \\\\@15"), QStringLiteral("two \\\\@6"),
      // GetNextDelimitedLine: up to each ";", then "" and -1.
      QStringLiteral("select 1@12"), QStringLiteral("select 2 ; x@37"), QStringLiteral("@-1"),
      // GetTagContents: count, tag as written, its parameters, the list 1 to 64; no tag: nothing.
      QStringLiteral("2,Block,Name x,1-64,c1c2True"), QStringLiteral("0,kept,too,True"),
      // ... and into array elements.
      QStringLiteral("2,Block,Name x")};
  // Compared as one text with a part on each line, so that a failure shows which parts differ.
  EXPECT_EQ(parts.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(TestSetDb, RunByIdRefusesInOrderAndRestoresParentForm) {
  // Lacks both a mapping and a value, so the message shows which check comes first. Disabled as
  // well, it must be refused for that; enabled, for the mapping; and only a set whose tables are
  // in order is asked about its parameters.
  const QString unmappedCode = Text({"<requires>", "Nowhere,x:N", "</requires>", "<parameters>", "Limit Number", "l", "</parameters>",
                                     "Start", "x = 1", "End"});
  const QString unsetCode = Text({"<parameters>", "Limit Number", "l", "</parameters>", "Start", "x = 1", "End"});
  const long long disabledUnmapped = AddSet(QStringLiteral("Daily totals"), unmappedCode, false);
  const long long unmapped = AddSet(QStringLiteral("Unmapped"), unmappedCode);
  const long long unset = AddSet(QStringLiteral("Unset"), unsetCode);
  const long long failing = AddSet(QStringLiteral("Failing"), Text({"Start", "x = 1 / 0", "End"}));
  // EndScript leaves the script as a normal end, so the division after it is not reached and the
  // run counts as a success.
  const long long ending = AddSet(QStringLiteral("Ending"), Text({"Start", "EndScript", "x = 1 / 0", "End"}));

  struct Case {
    long long id;
    bool ok;
    QString message;  // "" for none
  };
  const std::vector<Case> cases = {
      {12345, false, QStringLiteral("Error opening test set: ")},
      {disabledUnmapped, false, QStringLiteral("'Daily totals' is disabled")},
      {unmapped, false, QStringLiteral("'Unmapped' requires tables and/or fields that have not been mapped")},
      {unset, false, QStringLiteral("'Unset' has parameters that have not been set")},
      {failing, false, QStringLiteral("Description: Division by zero")},
      {ending, true, QString()},
  };
  const Variant form = Variant(std::make_shared<DispatchObject>());
  for (const Case& c : cases) {
    sink.calls.clear();
    // The form passed to the run replaces this value only while the run lasts; it has to be back
    // after a refusal, a script error and a success alike.
    oTallomirO->parentForm = QStringLiteral("previous");
    EXPECT_EQ(RunTestSetById(oConn, tConn, c.id, form), c.ok) << c.id;
    EXPECT_EQ(oTallomirO->parentForm.ToString(), QStringLiteral("previous"));
    if (c.message.isEmpty()) {
      EXPECT_TRUE(sink.calls.empty()) << Prompts().join(QStringLiteral("|")).toStdString();
    } else {
      ASSERT_EQ(sink.calls.size(), 1u) << c.id;
      EXPECT_TRUE(sink.calls[0].prompt.startsWith(c.message)) << sink.calls[0].prompt.toStdString();
    }
    const Variant lastRun = Value(tConn, QStringLiteral("SELECT [LastRun] FROM [TestSets] WHERE [ID] = %1").arg(c.id));
    // Only a successful run stamps [LastRun]; a refused or failed one leaves it null. The id 12345
    // has no row to read, so it is treated as not stamped.
    EXPECT_EQ(lastRun.IsNull() || c.id == 12345, !c.ok) << c.id;
    // The text of the last failure must be emptied by a success, or the next caller would report
    // an old error.
    EXPECT_EQ(LastTestSetFailure().isEmpty(), c.ok) << c.id;
  }
  // The refusal names the table that is not mapped.
  sink.calls.clear();
  EXPECT_FALSE(RunTestSetById(oConn, tConn, unmapped, form));
  EXPECT_EQ(Prompts().value(0),
            QStringLiteral("'Unmapped' requires tables and/or fields that have not been mapped: the table Nowhere is not mapped"));
  // Without a data database a set that needs tables says so, not that its tables are unmapped;
  // a set that needs none still runs.
  sink.calls.clear();
  // A null data connection is allowed. The check for it comes before the one for mappings, since
  // mappings can't be judged without a database.
  EXPECT_FALSE(RunTestSetById(nullptr, tConn, unmapped, form));
  EXPECT_EQ(Prompts().value(0), QStringLiteral("'Unmapped' cannot run: no data database is open. Open the database its tables are in first."));
  EXPECT_EQ(LastTestSetFailure(), Prompts().value(0));
}

// The stock sets mapped onto the sample's invoices copied to the MariaDB test server.
TEST_F(TestSetDb, StockSetsRunOnMariaDB) {
  const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
  // Without a server the test is skipped on a developer's machine, but in CI a missing setting is
  // a failure, so the test can't drop out unnoticed.
  if (connStr.isEmpty()) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
    GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
  }
  // First the reference run on SQLite.
  for (const char* name : {"Duplicate invoice numbers", "Gaps in invoice numbers", "Large invoices", "Totals by customer"})
    ASSERT_TRUE(RunTestSetById(oConn, tConn, Id("Invoices", name), Variant())) << name;

  std::shared_ptr<ado::Connection> server = svOpenDB(QString(), connStr);
  ASSERT_TRUE(server) << LastErrorText.toStdString();
  // The process id keeps the source table apart from that of another run on the same server.
  const QString table = QStringLiteral("tlts%1_Invoices").arg(QCoreApplication::applicationPid());
  const QStringList results = {QStringLiteral("Duplicate Invoices"), QStringLiteral("Invoice Gaps"), QStringLiteral("Large Invoices"),
                               QStringLiteral("Customer Totals")};
  // Results are ignored on purpose: before the first run these tables need not exist, and a failed
  // DROP raises no message that would upset the check on the sink.
  const auto dropAll = [&] {
    svExecSQL(server, QStringLiteral("DROP TABLE [%1]").arg(table));
    for (const QString& r : results) svExecSQL(server, QStringLiteral("DROP TABLE [%1]").arg(r));
  };
  dropAll();
  ASSERT_TRUE(svExecSQL(server, QStringLiteral("CREATE TABLE [%1] ([InvoiceNo] INTEGER, [CustomerID] INTEGER, [Amount] DOUBLE)").arg(table)));
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(oConn, QStringLiteral("SELECT [InvoiceNo], [CustomerID], [Amount] FROM [Invoices]"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  QStringList values;
  for (; !rs->IsEOF(); rs->MoveNext())
    values << QStringLiteral("(%1, %2, %3)").arg(rs->Value(0).ToString(), rs->Value(1).ToString(),
                                                  QString::number(rs->Value(2).ToDouble(), 'f', 2));
  svCloseRS(rs);
  // Five hundred rows go into one INSERT to save round trips; mid returns fewer for the last
  // batch.
  for (qsizetype i = 0; i < values.size(); i += 500)
    ASSERT_TRUE(svExecSQL(server, QStringLiteral("INSERT INTO [%1] ([InvoiceNo], [CustomerID], [Amount]) VALUES ").arg(table) +
                                      values.mid(i, 500).join(QStringLiteral(", "))))
        << LastErrorText.toStdString();
  // Points all mapping rows at the copied table, so the stock sets run unchanged on the server.
  svExecSQL(tConn, QStringLiteral("UPDATE [TestSetMappings] SET [ActTableName] = '%1'").arg(table));

  EXPECT_TRUE(RunTestSetById(server, tConn, Id("Control", "Begin"), Variant()));
  for (const char* name : {"Duplicate invoice numbers", "Gaps in invoice numbers", "Large invoices", "Totals by customer"})
    EXPECT_TRUE(RunTestSetById(server, tConn, Id("Invoices", name), Variant())) << name << " " << ScriptErrorDescription.toStdString();
  EXPECT_TRUE(RunTestSetById(server, tConn, Id("Control", "End"), Variant()));
  // A server database is no file: the script file goes to the user's data folder.
  EXPECT_TRUE(QFile::exists(JoinPath(UserDataFolder(), QStringLiteral("brivex.vbs"))));
  EXPECT_TRUE(sink.calls.empty()) << Prompts().join(QStringLiteral(" | ")).toStdString();
  // Brings both databases to one form: each value as a number with two decimals, and the rows
  // sorted as text. That way neither column types nor row order make a difference. A table that
  // can't be opened gives one telling entry, which is not mistaken for an empty result.
  const auto rows = [](const std::shared_ptr<ado::Connection>& c, const QString& t, const QString& cols) {
    QStringList out;
    std::shared_ptr<ado::Recordset> r = svOpenRs(c, QStringLiteral("SELECT %1 FROM [%2]").arg(cols, t), QStringLiteral("ReadOnly"));
    if (!r) return QStringList{QStringLiteral("cannot open ") + t};
    for (; !r->IsEOF(); r->MoveNext()) {
      QStringList row;
      for (int k = 0; k < r->FieldCount(); ++k) row << QString::number(r->Value(k).ToDouble(), 'f', 2);
      out << row.join(QLatin1Char('|'));
    }
    svCloseRS(r);
    out.sort();
    return out;
  };
  EXPECT_EQ(rows(server, results[0], QStringLiteral("*")), rows(oConn, results[0], QStringLiteral("*")));
  EXPECT_EQ(rows(server, results[1], QStringLiteral("*")), rows(oConn, results[1], QStringLiteral("*")));
  // Only three columns were copied to the server, while the sample's invoices have more, so SELECT
  // * would differ here.
  EXPECT_EQ(rows(server, results[2], QStringLiteral("[InvoiceNo], [CustomerID], [Amount]")),
            rows(oConn, results[2], QStringLiteral("[InvoiceNo], [CustomerID], [Amount]")));
  EXPECT_EQ(rows(server, results[3], QStringLiteral("*")), rows(oConn, results[3], QStringLiteral("*")));
  // Two empty lists would also be equal, so at least this result must have rows.
  EXPECT_FALSE(rows(server, results[1], QStringLiteral("*")).isEmpty());
  dropAll();
  svCloseDB(server);
}

TEST_F(TestSetDb, StockDatabaseIsCopiedForTheUserOnce) {
  const QString folder = EnsureUserTestSets();
  const QString copy = JoinPath(folder, kStockTestSetsFile);
  ASSERT_TRUE(QFile::exists(copy));
  EXPECT_TRUE(QFile::permissions(copy) & QFile::WriteOwner);
  // Puts a recognisable text in place of the database; if the second call copied the stock file
  // again, the text would be gone.
  tltest::WriteFile(copy, "the user's own");
  EnsureUserTestSets();
  EXPECT_EQ(tltest::ReadFile(copy), QByteArray("the user's own"));
  // The file is no database any more and has to go, or a later caller would take it for the user's
  // copy.
  QFile::remove(copy);
}

}  // namespace
