// Batch and single runs of the manager on a copy of the stock test-set database and the sample
// database: the order Begin, sets, End; a failing set or a failing "Begin"; Cancel; the overall
// line and the completion line; [LastRun].

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetBatch.h"
#include "testsets/TestSetStatus.h"
#include "testsets/TestSetTestText.h"
#include "testsets/modTestSets.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tl;
using tstest::Text;

namespace {

// Records what the manager's status panel is asked to show. Status texts that scripts send arrive
// through the relays, as the panel registers as the manager's display.
struct RecordingRunDisplay : TestSetRunDisplay {
  QStringList log;       // "status:<m2>", "overall:<line>", "page:<file name>", "end:<line>"
  int cancelAfterStatus = -1;  // press Cancel when this many status texts have arrived
  // Counts each UpdateStatus call, including one that brings no m2, so it can run ahead of the
  // number of "status:" entries in log.
  int statuses = 0;
  // Net count of switch-offs over switch-ons; a run that hands the controls back leaves it at 0.
  int controlsOff = 0;
  // Registers on construction and clears the registration on destruction, so no pointer to a dead
  // display remains. Two of these must not overlap: the end of the first would unregister the
  // second. That is why the tests below put each display in its own block or loop pass.
  RecordingRunDisplay() { SetTestSetsManagerDisplay(this); }
  ~RecordingRunDisplay() override { SetTestSetsManagerDisplay(nullptr); }
  int bar = 0;  // the current step's bar as the panel sets it
  QString lastStatus;
  // Logs the text first and presses Cancel last, so the status that triggers the cancel is still
  // found in the log.
  void UpdateStatus(const std::optional<QString>& /*m1*/, const std::optional<QString>& m2, int pc) override {
    if (m2) log << QStringLiteral("status:") + *m2;
    if (m2) lastStatus = *m2;
    // The bar goes through NextProgressValue with its previous value, so pc is not simply taken as
    // the new position. The bar tests read the result of the whole sequence of calls.
    bar = NextProgressValue(bar, pc);
    // The count is raised before the comparison and so starts at 1; the default of -1 therefore
    // never presses Cancel.
    if (++statuses == cancelAfterStatus) bCancel = true;
  }
  void UpdateTestSetProgress(int pc) override { bar = NextProgressValue(bar, pc); }
  void ShowTestSetStatus() override {
    // Clears a Cancel left over from an earlier run. The run must show the panel before its first
    // status text, or a cancel asked for by cancelAfterStatus would be wiped here.
    bCancel = false;
    log << QStringLiteral("show");
  }
  void CloseTestSetStatus() override { log << QStringLiteral("close"); }
  // Keeps the file name alone, since the folder of a page depends on where the tests run.
  void UpdateTestSetBrowser(const QString& htmlfile) override { log << QStringLiteral("page:") + QFileInfo(htmlfile).fileName(); }
  void UpdateOverallTestSetProgress(const QString& tsName, int n, int ntr) override {
    // A total of 0 leaves no entry, so an "overall:" line in the log stands for a run with at
    // least one set.
    if (ntr == 0) return;
    // Logs line and percentage together: n = 2 of ntr = 3 for a1 gives "overall:Running a1 (#2 of
    // 3):33".
    log << QStringLiteral("overall:%1:%2").arg(OverallProgressLine(tsName, n, ntr)).arg(ManagerOverallPercent(n, ntr));
  }
  void UpdateTestSetStatusComplete(TestSetRunEnd end) override { log << QStringLiteral("end:") + TestSetCompletionLine(end); }
  void EnableManagerControls(bool enabled) override { controlsOff += enabled ? -1 : 1; }
  // Drops the entries that start with prefix and keeps the order of the rest. The tests use it to
  // leave out the page entries when they compare a sequence.
  QStringList Without(const QString& prefix) const {
    QStringList l;
    for (const QString& s : log)
      if (!s.startsWith(prefix)) l << s;
    return l;
  }
};

// Each test works on its own fresh copies of both databases, so sets added, mappings deleted or
// tables created in one test do not reach the next. The automation object is shared by the whole
// suite.
struct TestSetBatch : ::testing::Test {
  RecordingMessageSink sink;
  MessageSink* oldSink = nullptr;
  QString dir;
  std::shared_ptr<ado::Connection> tConn, oConn;

  static void SetUpTestSuite() {
    oTallomirO = std::make_shared<clsTallomirO>();
    SetAutomationObject(oTallomirO);
    InstallTestSets();
  }
  static void TearDownTestSuite() {
    // The host lets go of the object before the shared pointer is reset.
    SetAutomationObject(nullptr);
    oTallomirO.reset();
  }
  void SetUp() override {
    oldSink = SetMessageSink(&sink);
    dir = tltest::FreshDir(QStringLiteral("tsbatch"));
    const QString stock = JoinPath(dir, kStockTestSetsFile), sample = JoinPath(dir, QStringLiteral("Tallomir.db"));
    // An ASSERT here leaves SetUp and skips the test body, but TearDown still runs; that is why
    // the connections are tested for null there.
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("TestSets/") + kStockTestSetsFile), stock));
    ASSERT_TRUE(QFile::copy(JoinPath(ProgramFolder, QStringLiteral("Tallomir.db")), sample));
    // QFile::copy takes over the permissions of the source, so a read-only installed database
    // would give a copy that the tests could not write to.
    QFile::setPermissions(stock, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    tConn = svOpenDB(stock);
    oConn = svOpenDB(sample);
    ASSERT_TRUE(tConn && oConn) << LastErrorText.toStdString();
    // A marker value that TearDown looks for again: whatever a run does with parentForm, it has to
    // be back to this value when the test is over, also after a failed or cancelled run.
    oTallomirO->parentForm = QStringLiteral("kept");
  }
  void TearDown() override {
    EXPECT_EQ(oTallomirO->parentForm.ToString(), QStringLiteral("kept"));
    if (tConn) svCloseDB(tConn);
    if (oConn) svCloseDB(oConn);
    SetMessageSink(oldSink);
  }
  // A set of category that reports its name as a status text; failing: divides by zero after.
  ReadyTestSet Add(const QString& category, const QString& name, bool failing = false) {
    // The status text is sent before the division, so a failing set still logs its name. The tests
    // can thus tell a set that started and failed from one that was not started.
    const QString code = Text({"Start"}) + QStringLiteral("sv.StatusUpdate \"run\", \"%1\"\r\n").arg(name) +
                         (failing ? Text({"x = 1 / 0"}) : QString()) + Text({"End"});
    const QString used = AddTestSetFromCatalog(tConn, QStringLiteral("-"), name, category, code);
    // The catalog call returns the name it really used. The lookup below goes by name, so a
    // different one would lead to the wrong id or none.
    EXPECT_EQ(used, name);
    const long long id = FindTestSetId(tConn, category, name);
    // Both flags on makes the set ready to run. SingleRuns switches the last one off to get a
    // disabled set, and the "Unmapped" test the one before it.
    SetTestSetFlags(tConn, id, true, true);
    return {id, category};
  }
  QStringList Prompts() const {
    QStringList l;
    for (const auto& c : sink.calls) l << c.prompt;
    return l;
  }
  // Null for a set that has not run to a good end, a date once it has; the tests use this to see
  // which sets really completed.
  Variant LastRun(long long id) {
    return svExecSQLValue(tConn, QStringLiteral("Select LastRun From TestSets Where ID = ") + QString::number(id));
  }
};

TEST_F(TestSetBatch, BeginSetsEndInTreeOrderForOneCategory) {
  // The names are deliberately out of alphabetical order and b1 stands between the A sets: the run
  // must keep the order a2, a1, a3 of the tree and number them 1 to 3 without counting b1 or c1.
  const std::vector<ReadyTestSet> tree = {Add("A", "a2"), Add("B", "b1"), Add("A", "a1"), Add("A", "a3"),
                                          Add("ControlTests", "c1")};
  RecordingRunDisplay d;
  ASSERT_EQ(RunTestSets(oConn, tConn, tree, QStringLiteral("A"), d), TestSetRunEnd::Completed) << Prompts().join(u'|').toStdString();
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(u'|').toStdString();
  // The percentage counts the sets already finished: 0 of 3 is 0, 1 of 3 is 33, 2 of 3 is 67, and
  // the closing line gives 100.
  EXPECT_EQ(d.Without(QStringLiteral("page:")),
            (QStringList{"show", "status:Starting", "overall:Running a2 (#1 of 3):0", "status:a2", "overall:Running a1 (#2 of 3):33",
                         "status:a1", "overall:Running a3 (#3 of 3):67", "status:a3", "status:Finished",
                         "overall:Completed test set #3 of 3:100", "end:Test Sets Completed. Click OK to continue...", "close"}));
  EXPECT_TRUE(d.log.contains(QStringLiteral("page:svTempTestSetStatus.html")));
  // The last two entries are "end:" and "close", so the completion page is shown just before the
  // completion line.
  EXPECT_EQ(d.log[d.log.size() - 3], QStringLiteral("page:TestSetStatusComplete.html"));
  EXPECT_EQ(d.controlsOff, 0);
  EXPECT_TRUE(LastRun(tree[0].id).IsDate());
  EXPECT_TRUE(LastRun(tree[1].id).IsNull()) << "b1 was not in the batch";
}

TEST_F(TestSetBatch, AFailingSetStopsTheRestAndEndStillRuns) {
  const std::vector<ReadyTestSet> tree = {Add("A", "a1"), Add("A", "a2", true), Add("A", "a3")};
  RecordingRunDisplay d;
  // An empty category means that the sets of all ordinary categories are run.
  EXPECT_EQ(RunTestSets(oConn, tConn, tree, QString(), d), TestSetRunEnd::Failed);
  const QStringList l = d.Without(QStringLiteral("page:"));
  EXPECT_TRUE(l.contains(QStringLiteral("status:a2")));
  EXPECT_FALSE(l.contains(QStringLiteral("status:a3")));
  EXPECT_TRUE(l.contains(QStringLiteral("status:Finished")));
  // Looks at the whole log, so neither the overall line nor the completion line may claim success.
  EXPECT_FALSE(l.join(u'|').contains(QStringLiteral("Completed")));
  // The panel says what failed, not what "End" did after it.
  EXPECT_TRUE(l.join(u'|').contains(QStringLiteral("status:Division by zero near x = 1 / 0 line "))) << l.join(u'|').toStdString();
  EXPECT_EQ(l[l.size() - 2], QStringLiteral("end:Test Sets Failed. Click OK to continue..."));
  // A failure does not undo what ran before it: a1 keeps its date, while the failed a2 gets none.
  EXPECT_TRUE(LastRun(tree[0].id).IsDate());
  EXPECT_TRUE(LastRun(tree[1].id).IsNull());
}

TEST_F(TestSetBatch, AMissingBeginRunsNothingAndFails) {
  const std::vector<ReadyTestSet> tree = {Add("A", "a1")};
  // Only the copy of this test loses its "Begin"; the sets in the tree themselves stay ready.
  svExecSQL(tConn, QStringLiteral("Delete From TestSets Where Category = 'Control' And Name = 'Begin'"));
  RecordingRunDisplay d;
  EXPECT_EQ(RunTestSets(oConn, tConn, tree, QString(), d), TestSetRunEnd::Failed);
  EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Error opening test set: ")});
  // The panel says what failed.
  EXPECT_EQ(d.log, (QStringList{"show", "status:Error opening test set: ", "end:Test Sets Failed. Click OK to continue...", "close"}));
}

TEST_F(TestSetBatch, CancelEndsAfterTheRunningSet) {
  const std::vector<ReadyTestSet> tree = {Add("A", "a1"), Add("A", "a2"), Add("A", "a3")};
  RecordingRunDisplay d;
  d.cancelAfterStatus = 3;  // Starting, a1, then a2 presses Cancel
  // Cancel comes from inside the script of a2. The run still carries out "End", as
  // "status:Finished" shows, but does not start a3.
  EXPECT_EQ(RunTestSets(oConn, tConn, tree, QString(), d), TestSetRunEnd::Cancelled);
  const QStringList l = d.Without(QStringLiteral("page:"));
  EXPECT_TRUE(l.contains(QStringLiteral("status:a2")));
  EXPECT_FALSE(l.contains(QStringLiteral("status:a3")));
  EXPECT_TRUE(l.contains(QStringLiteral("status:Finished")));
  EXPECT_EQ(l[l.size() - 2], QStringLiteral("end:Test Sets Cancelled. Click OK to continue..."));
}

TEST_F(TestSetBatch, NothingReadyIsSaid) {
  struct Case {
    std::vector<ReadyTestSet> tree;
    const char* category;
    const char* message;
  };
  // With no category given, the sets of Control and ControlTests do not count as ready, so a tree
  // holding nothing else is as good as empty. In the second case the tree has a set, but of
  // another category.
  const std::vector<Case> cases = {
      {{{1, "Control"}, {2, "Control"}, {7, "ControlTests"}}, "", "There are no test sets ready to run"},
      {{{3, "Invoices"}}, "Other", "There are no test sets ready to run for the Other category."},
  };
  for (const Case& c : cases) {
    sink.calls.clear();
    RecordingRunDisplay d;
    // An empty result means that no run took place, which is different from a run that failed.
    EXPECT_EQ(RunTestSets(oConn, tConn, c.tree, QString::fromUtf8(c.category), d), std::nullopt);
    // (Sets of the stock database that are not ready are named after the message.)
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(Prompts()[0] == QString::fromUtf8(c.message) || Prompts()[0].startsWith(QString::fromUtf8(c.message) + QStringLiteral("\n\nNot run:\n")))
        << Prompts()[0].toStdString();
    // Not even "show" or "close" is logged: the panel stays shut and the message box is the only
    // answer.
    EXPECT_TRUE(d.log.isEmpty());
  }
}

// Sets left out of Run All are named with the table or field they lack, before nothing runs or
// after the batch; with no database open the message says that none is.
TEST_F(TestSetBatch, SetsLeftOutAreNamedWithWhatTheyLack) {
  AddTestSetFromCatalog(tConn, QStringLiteral("-"), QStringLiteral("Unmapped"), QStringLiteral("Odd"),
                        Text({"<requires>", "Nowhere,x:N", "</requires>", "Start", "x = 1", "End"}));
  // Flagged as lacking its tables yet enabled, which is the state that gets a set named under "Not
  // run:".
  SetTestSetFlags(tConn, FindTestSetId(tConn, QStringLiteral("Odd"), QStringLiteral("Unmapped")), false, true);
  const QString lacks = QStringLiteral("'Unmapped' requires tables and/or fields that have not been mapped: the table Nowhere is not mapped");
  {
    RecordingRunDisplay d;
    EXPECT_EQ(RunTestSets(oConn, tConn, {}, QStringLiteral("Odd"), d), std::nullopt);
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("There are no test sets ready to run for the Odd category.\n\nNot run:\n") + lacks});
  }
  sink.calls.clear();
  {
    RecordingRunDisplay d;
    const std::vector<ReadyTestSet> tree = {Add("Odd", "ready")};
    EXPECT_EQ(RunTestSets(oConn, tConn, tree, QStringLiteral("Odd"), d), TestSetRunEnd::Completed) << Prompts().join(u'|').toStdString();
    // Once something did run, the line that nothing was ready is dropped and the note holds only
    // the list.
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Not run:\n") + lacks});
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].buttons, vbOKOnly | vbExclamation);
    EXPECT_EQ(d.log.last(), QStringLiteral("close"));  // named once the batch is over
  }
  sink.calls.clear();
  // No connection object at all and one that was created but not opened must be treated alike.
  // "Unmapped" is still in the test-set database, yet the exact comparison shows that it is not
  // listed: without a database, what a set lacks cannot be judged.
  for (const std::shared_ptr<ado::Connection>& none : {std::shared_ptr<ado::Connection>(), ado::Connection::Create()}) {
    RecordingRunDisplay d;
    EXPECT_EQ(RunTestSets(none, tConn, {}, QString(), d), std::nullopt);
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("There are no test sets ready to run") + NoDatabaseForTestSetsText()});
    EXPECT_TRUE(Prompts().value(0).contains(QStringLiteral("No database is open")));
    sink.calls.clear();
  }
}

// The stock invoice sets on the sample database with what one of them needs taken away: the sets
// left out name the table and the field they lack (a mapped column renamed says both names), in
// the batch's note and in the list the command line's exit status is judged by.
TEST_F(TestSetBatch, SetsLeftOutNameTheMappedTableAndFieldTheyLack) {
  const QString lacking = QStringLiteral("' requires tables and/or fields that have not been mapped: ");
  // Each change breaks one thing, and the list holds the sets that depend on it. Renaming the
  // column for Amount spares "Gaps in invoice numbers", which stays ready; a changed table name
  // hits all four sets and leaves the tree empty.
  const struct Case {
    const char* label;
    const char* change;  // on the test-set database
    QStringList sets;    // left out, in the batch's order
    QString lacks;
  } cases[] = {
      {"a mapped column renamed", "UPDATE TestSetMappings SET ActFieldName = 'Net Amount' WHERE FieldName = 'Amount'",
       {QStringLiteral("Duplicate invoice numbers"), QStringLiteral("Large invoices"), QStringLiteral("Totals by customer")},
       QStringLiteral("the field Invoices.Amount is mapped to Net Amount, which the table Invoices lacks")},
      {"a mapped table without rows", "UPDATE TestSetMappings SET ActTableName = 'No Invoices'",
       {QStringLiteral("Duplicate invoice numbers"), QStringLiteral("Gaps in invoice numbers"), QStringLiteral("Large invoices"),
        QStringLiteral("Totals by customer")},
       QStringLiteral("the table No Invoices (for Invoices) has no rows")},
      {"a mapped table that is gone", "UPDATE TestSetMappings SET ActTableName = 'Old Invoices'",
       {QStringLiteral("Duplicate invoice numbers"), QStringLiteral("Gaps in invoice numbers"), QStringLiteral("Large invoices"),
        QStringLiteral("Totals by customer")},
       QStringLiteral("the table Old Invoices (for Invoices) cannot be read")},
      {"a field not mapped", "DELETE FROM TestSetMappings WHERE FieldName = 'CustomerID'",
       {QStringLiteral("Totals by customer")}, QStringLiteral("the field Invoices.CustomerID is not mapped")},
  };
  // The table has the three mapped columns, so having no rows is the only thing wrong with it.
  // "Old Invoices" is never created, which gives the case of a table that is gone.
  ASSERT_TRUE(svExecSQL(oConn, QStringLiteral("CREATE TABLE [No Invoices] ([InvoiceNo] LONG, [CustomerID] LONG, [Amount] DOUBLE)")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sink.calls.clear();
    // The change of the previous case is still in the database, so the mappings are rebuilt from
    // nothing before the next change is made.
    svExecSQL(tConn, QStringLiteral("DELETE FROM TestSetMappings"));
    svExecSQL(tConn, QStringLiteral("INSERT INTO TestSetMappings VALUES ('Invoices', 'Invoices', 'Amount', 'Amount', 'N')"));
    svExecSQL(tConn, QStringLiteral("INSERT INTO TestSetMappings VALUES ('Invoices', 'Invoices', 'CustomerID', 'CustomerID', 'N')"));
    svExecSQL(tConn, QStringLiteral("INSERT INTO TestSetMappings VALUES ('Invoices', 'Invoices', 'InvoiceNo', 'InvoiceNo', 'N')"));
    ASSERT_TRUE(svExecSQL(tConn, QString::fromUtf8(c.change)));
    // Has to follow the change: the flags stored with the sets would otherwise still reflect the
    // earlier mappings.
    RefreshConfiguredFlags(oConn, tConn);
    std::vector<ReadyTestSet> tree;
    // Ids 3 to 6 are the four stock invoice sets. Those not expected to be left out form the tree,
    // as a caller would pass only ready sets.
    for (long long id : {3, 4, 5, 6})
      if (!c.sets.contains(TestSetNameById(tConn, id))) tree.push_back({id, QStringLiteral("Invoices")});
    QStringList expected;
    for (const QString& set : c.sets) expected << QLatin1Char('\'') + set + lacking + c.lacks;
    RecordingRunDisplay d;
    const std::optional<TestSetRunEnd> end = RunTestSets(oConn, tConn, tree, QStringLiteral("Invoices"), d);
    EXPECT_EQ(d.NotRun, expected);
    // Said once: after the batch, or with the line that nothing was ready.
    ASSERT_EQ(sink.calls.size(), 1u) << Prompts().join(u'|').toStdString();
    // Comparing the end of the text fits both wordings, with and without the sentence that nothing
    // was ready before the list.
    EXPECT_TRUE(Prompts()[0].endsWith(QStringLiteral("Not run:\n") + expected.join(u'\n'))) << Prompts()[0].toStdString();
    // With an empty tree nothing runs and there is no end state; with one ready set or more there
    // must be one.
    EXPECT_EQ(end.has_value(), !tree.empty());
  }
}

TEST_F(TestSetBatch, StockInvoicesOnTheSampleDatabase) {
  std::vector<ReadyTestSet> tree;
  for (long long id : {3, 4, 5}) tree.push_back({id, QStringLiteral("Invoices")});
  RecordingRunDisplay d;
  ASSERT_EQ(RunTestSets(oConn, tConn, tree, QStringLiteral("Invoices"), d), TestSetRunEnd::Completed) << Prompts().join(u'|').toStdString();
  // Zero rows would do: the check is that each result table can be counted after the run, not what
  // the sets found.
  for (const char* table : {"Duplicate Invoices", "Invoice Gaps", "Large Invoices"})
    EXPECT_GE(svRecordCount(oConn, QString::fromUtf8(table)), 0) << table;
  // Third of three with two finished, hence 67.
  EXPECT_TRUE(d.log.contains(QStringLiteral("overall:Running Large invoices (#3 of 3):67")));
}

// A run that ends well leaves the current step's bar full under its last words, in a batch and
// alone: never at 0 % under "Complete.".
TEST_F(TestSetBatch, TheStepBarEndsFullWhenTheRunCompletes) {
  {
    RecordingRunDisplay d;
    ASSERT_EQ(RunTestSets(oConn, tConn, {{4, QStringLiteral("Invoices")}}, QStringLiteral("Invoices"), d), TestSetRunEnd::Completed)
        << Prompts().join(u'|').toStdString();
    EXPECT_EQ(d.bar, 100) << d.lastStatus.toStdString();
  }
  RecordingRunDisplay d;
  // A single run goes without "Begin" and "End", so the last status text is the run's own
  // "Complete."; in the batch above other texts may come last, and only the bar is checked.
  ASSERT_EQ(RunSingleTestSet(oConn, tConn, 4, d), TestSetRunEnd::Completed) << Prompts().join(u'|').toStdString();
  EXPECT_EQ(d.lastStatus, QStringLiteral("Complete."));
  EXPECT_EQ(d.bar, 100);
}

TEST_F(TestSetBatch, SingleRuns) {
  const ReadyTestSet ok = Add("A", "one"), bad = Add("A", "bad", true);
  // Add leaves the set enabled, so the flag has to be taken away afterwards.
  SetTestSetFlags(tConn, Add("A", "off").id, true, false);
  const long long off = FindTestSetId(tConn, QStringLiteral("A"), QStringLiteral("off"));
  {
    RecordingRunDisplay d;
    EXPECT_EQ(RunSingleTestSet(oConn, tConn, ok.id, d), TestSetRunEnd::Completed);
    // Unlike in a batch there is no "Starting" or "Finished" around the set, but the overall lines
    // are the same as for a batch of one.
    EXPECT_EQ(d.Without(QStringLiteral("page:")),
              (QStringList{"show", "overall:Running one (#1 of 1):0", "status:one", "status:Complete.",
                           "overall:Completed test set #1 of 1:100", "end:Test Sets Completed. Click OK to continue...", "close"}));
  }
  // A run that failed never says it completed: the set's page stays, with what failed under it.
  struct FailCase {
    long long id;
    const char* reason;
  };
  // One set fails while its script runs, the other is refused because it is disabled; both must
  // end in the same way on the panel.
  for (const FailCase& c : {FailCase{bad.id, "Division by zero near x = 1 / 0 line "}, FailCase{off, "'off' is disabled"}}) {
    RecordingRunDisplay d;
    EXPECT_EQ(RunSingleTestSet(oConn, tConn, c.id, d), TestSetRunEnd::Failed);
    EXPECT_FALSE(d.log.contains(QStringLiteral("overall:Completed test set #1 of 1:100")));
    EXPECT_FALSE(d.log.contains(QStringLiteral("page:TestSetStatusComplete.html")));
    EXPECT_FALSE(d.log.contains(QStringLiteral("status:Complete.")));
    // Only the start is compared, because the script error goes on with a line number.
    EXPECT_TRUE(LastTestSetFailure().startsWith(QString::fromUtf8(c.reason))) << LastTestSetFailure().toStdString();
    EXPECT_TRUE(d.log.contains(QStringLiteral("status:") + LastTestSetFailure())) << d.log.join(u'|').toStdString();
    EXPECT_EQ(d.log.value(d.log.size() - 2), QStringLiteral("end:Test Sets Failed. Click OK to continue..."));
  }
  // Counted over all the single runs of this test: the refusal is reported in one message box, not
  // repeated.
  EXPECT_EQ(Prompts().filter(QStringLiteral("'off' is disabled")).size(), 1);
  EXPECT_TRUE(LastRun(ok.id).IsDate());
  EXPECT_TRUE(LastRun(bad.id).IsNull());
}

TEST(TestSetBatchArithmetic, ManagerOverallPercent) {
  struct Case {
    int n, ntr, pc;
  };
  // n is the number of the set about to start, so n - 1 are done: 3 of 8 gives 2/8 = 25, and 5 of
  // 4 means all four are done, 100. Halves go to the even number: 12.5 becomes 12 and 37.5 becomes
  // 38. A number further past the end (6 of 4) and a total of 0 both give 0.
  for (const Case& c : {Case{1, 4, 0}, Case{3, 8, 25}, Case{5, 4, 100}, Case{2, 8, 12}, Case{4, 8, 38}, Case{6, 4, 0}, Case{1, 0, 0}})
    EXPECT_EQ(ManagerOverallPercent(c.n, c.ntr), c.pc) << c.n << "/" << c.ntr;
}

}  // namespace
