/*
 * Both entry points lock the manager's controls, show the panel, and hand each set to
 * RunTestSetNow, which opens it, writes its status page, checks that it may run, runs it and
 * stamps it. RunTestSetNow returns only true or false. The reason for a failure travels separately
 * through LastTestSetFailure, and display.bCancel tells a cancelled run from a failed one. Callers
 * must therefore read both before another set runs or the flag is reset. The controls are released
 * before the completion line, because that line waits for the user.
 */
#include "testsets/TestSetBatch.h"

#include "automation/clsTallomirO.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/modTestSets.h"

#include <cmath>

namespace tl {

namespace {

// Serves both as the exact category in which "Begin" and "End" are looked up and as the prefix
// that keeps sets out of a batch.
const QString kControl = QStringLiteral("Control");

QString DataFile(const QString& name) { return JoinPath(ProgramFolder, DataSubFolder + name); }

// The status page of set: the manager's version of the page, description as paragraphs.
QString WriteStatusPage(const ts::clsTestSet& set, const QString& rowTemplate) {
  QString html = ReadTextFile(DataFile(QStringLiteral("TestSetStatus.html")), QString(), false);
  const QString rows = set.RequiresHtml(rowTemplate.isEmpty()
                                            ? ReadTextFile(DataFile(QStringLiteral("TestSetRequires.html")), QString(), false)
                                            : rowTemplate);
  html.replace(QStringLiteral("%TestSetName%"), set.setName.toHtmlEscaped());
  html.replace(QStringLiteral("%TestSetDescription%"), ParagraphsToHtml(set.SetDescription));
  html.replace(QStringLiteral("%TestSetRequires%"), rows);
  html = PointImagesAtDataFolder(FillRequirementMarks(html));
  // The file name is fixed, so each set's page overwrites the one before it, and the path stays
  // the same from set to set.
  const QString path = JoinPath(TempFolder, QStringLiteral("svTempTestSetStatus.html"));
  WriteTextFile(path, html, false);
  return path;
}

// Nobody reads the manager's status panel in an unattended run: a set that failed is said on
// the error stream, with what failed.
void TellFailureUnattended(const QString& name) {
  if (!UnattendedRun()) return;
  const QString failure = LastTestSetFailure();
  ShowMessage(FailedRunLine(name) + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure), vbCritical);
}

// The prefix test comes first, so asking for the category "Control" itself selects nothing, and a
// category such as "Controls 2" is left out too. The match with category is exact and
// case-sensitive.
bool InBatch(const ReadyTestSet& s, const QString& category) {
  if (s.category.startsWith(kControl)) return false;
  return category.isEmpty() || s.category == category;
}

}  // namespace

// Starts with a blank line because RunTestSets appends it to the sentence saying that nothing is
// ready.
QString NoDatabaseForTestSetsText() {
  return QStringLiteral("\n\nNo database is open: test sets read the tables of the open database. Open the database "
                        "(File > Open Database...), then run them again.");
}

QString FailedRunLine(const QString& name) { return QStringLiteral("The test set ") + name + QStringLiteral(" did not complete"); }

QString TestSetCompletionLine(TestSetRunEnd end) {
  switch (end) {
    case TestSetRunEnd::Cancelled:
      return QStringLiteral("Test Sets Cancelled. Click OK to continue...");
    case TestSetRunEnd::Failed:
      return QStringLiteral("Test Sets Failed. Click OK to continue...");
    case TestSetRunEnd::Completed:
      break;
  }
  return QStringLiteral("Test Sets Completed. Click OK to continue...");
}

// With ntr = 8, n = 2 gives 12.5 and so 12, while n = 4 gives 37.5 and so 38. The first set shows
// 0, and n = ntr + 1 gives 100, which is how callers mark the end. The zero test guards the
// division.
int ManagerOverallPercent(int n, int ntr) {
  if (ntr == 0) return 0;
  const double pc = std::nearbyint(100.0 * (n - 1) / ntr);
  if (pc < 0 || pc > 100) return 0;
  return static_cast<int>(pc);
}

QString TestSetNameById(const std::shared_ptr<ado::Connection>& tConn, long long id) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tConn, QStringLiteral("Select [Name] from [TestSets] Where [ID] = ") + QString::number(id), QStringLiteral("ReadOnly"));
  // A query that could not be opened is reported here. An id without a row is not, though both
  // give an empty name.
  if (!rs) {
    ShowLastErrorMessage();
    return QString();
  }
  const QString name = rs->IsEOF() ? QString() : rs->Value(0).ToString();
  svCloseRS(rs);
  return name;
}

bool RunTestSetNow(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                   long long id, TestSetRunDisplay& display) {
  // Its statements see Cancel whether or not the status window shows.
  const ado::CancellableRun run(QStringLiteral("Running test set"));
  std::shared_ptr<clsTallomirO> obj = oTallomirO;
  // The destructor puts parentForm back on every way out, including the early returns below. It
  // holds its own pointer to the object, so the restore reaches the same object even if oTallomirO
  // changes during the run. It must be built before parentForm is cleared, since it captures the
  // old value.
  struct Restore {
    std::shared_ptr<clsTallomirO> obj;
    Variant kept;
    ~Restore() {
      if (obj) obj->parentForm = kept;
    }
  } restore{obj, obj ? obj->parentForm : Variant()};
  if (obj) obj->parentForm = Variant();

  auto set = std::make_shared<ts::clsTestSet>();
  // Clears the text left by an earlier set, so that a failure reported after this run cannot be a
  // stale one.
  SetLastTestSetFailure(QString());
  // A negative id is refused without trying to open anything.
  if (id < 0 || !set->OpenSet(oConn, tConn, id, false))
    return RefuseTestSetRun(GetMessageText(1011, QStringLiteral("Error opening test set: ")) + set->setName);
  // Shown before the refusal check, so a refused set still leaves its requirements on view.
  display.UpdateTestSetBrowser(WriteStatusPage(*set, display.RequiresRowTemplate));
  const QString refusal = TestSetRunRefusal(*set, oConn);
  if (!refusal.isEmpty()) return RefuseTestSetRun(refusal);
  if (!set->RunSet()) return false;
  // Reached only after RunSet succeeded. The stamp goes to the test-set database (tConn), and its
  // outcome does not alter the result.
  svExecSQL(tConn, QStringLiteral("Update [TestSets] Set LastRun = Now() Where ID = ") + QString::number(id));
  return true;
}

std::optional<TestSetRunEnd> RunTestSets(const std::shared_ptr<ado::Connection>& oConn,
                                         const std::shared_ptr<ado::Connection>& tConn,
                                         const std::vector<ReadyTestSet>& treeOrder, const QString& category,
                                         TestSetRunDisplay& display) {
  // The display outlives a batch, so a Cancel or a list left from the previous one must not carry
  // over.
  display.bCancel = false;
  display.NotRun.clear();
  int ntr = 0;
  // Counted before anything runs, because ntr is the total that the overall progress is measured
  // against.
  for (const ReadyTestSet& s : treeOrder) ntr += InBatch(s, category) ? 1 : 0;
  // The sets the batch leaves out are named with what they lack, as the wizard names them; with no
  // database open that is the one thing to say.
  const bool noDatabase = !oConn || (oConn->State() & ado::adStateOpen) == 0;
  const QStringList skipped = noDatabase ? QStringList() : SkippedTestSetReasons(oConn, tConn, category);
  display.NotRun = skipped;
  // The leading blank line lets the note follow the "nothing ready" sentence; the later use strips
  // it.
  const QString skippedNote = skipped.isEmpty() ? QString() : QStringLiteral("\n\nNot run:\n") + skipped.join(QLatin1Char('\n'));
  // Returns before the controls are locked or the panel shown, so there is nothing to undo here.
  if (ntr == 0) {
    const QString none = category.isEmpty() ? QStringLiteral("There are no test sets ready to run")
                                            : QStringLiteral("There are no test sets ready to run for the ") + category +
                                                  QStringLiteral(" category.");
    ShowMessage(none + (noDatabase ? NoDatabaseForTestSetsText() : skippedNote), vbCritical);
    return std::nullopt;
  }
  display.SetBusyCursor(true);
  display.EnableManagerControls(false);
  display.ShowTestSetStatus();

  bool failed = false;
  QString failedName;
  int n = 0;
  // A set stopped by Cancel has not failed: the batch ends as cancelled.
  if (!RunTestSetNow(oConn, tConn, FindTestSetId(tConn, kControl, QStringLiteral("Begin")), display)) {
    failed = !display.bCancel;
    failedName = QStringLiteral("Begin");
  } else {
    for (const ReadyTestSet& s : treeOrder) {
      if (!InBatch(s, category)) continue;
      ++n;
      display.UpdateOverallTestSetProgress(TestSetNameById(tConn, s.id), n, ntr);
      display.UpdateTestSetProgress(-1);
      if (!RunTestSetNow(oConn, tConn, s.id, display)) {
        failed = !display.bCancel;
        failedName = TestSetNameById(tConn, s.id);
        break;
      }
      display.UpdateTestSetProgress(100);
      // Catches a Cancel that came too late to stop the set just finished: that set counts as run,
      // but no further one starts.
      if (display.bCancel) break;
    }
    // Running "End" clears the failure text, so the loop's reason is saved first and put back for
    // the status line below. The result of "End" is not used, so it cannot turn a completed batch
    // into a failed one.
    const QString failure = LastTestSetFailure();
    RunTestSetNow(oConn, tConn, FindTestSetId(tConn, kControl, QStringLiteral("End")), display);
    SetLastTestSetFailure(failure);
  }

  display.SetBusyCursor(false);
  display.EnableManagerControls(true);
  // A failure outranks Cancel: if a set failed and Cancel was pressed later, during "End", the
  // batch still ends as failed.
  const TestSetRunEnd end = failed ? TestSetRunEnd::Failed
                            : display.bCancel ? TestSetRunEnd::Cancelled
                                              : TestSetRunEnd::Completed;
  if (end == TestSetRunEnd::Completed) {
    // One past the last set: with ntr = 5 this is n = 6, which ManagerOverallPercent turns into
    // 100.
    display.UpdateOverallTestSetProgress(QString(), ntr + 1, ntr);
    display.UpdateTestSetProgress(100);
    display.UpdateTestSetBrowser(DataFile(QStringLiteral("TestSetStatusComplete.html")));
  } else if (failed) {
    display.UpdateStatus(FailedRunLine(failedName), LastTestSetFailure(), -1);
    TellFailureUnattended(failedName);
  }
  display.UpdateTestSetStatusComplete(end);
  display.CloseTestSetStatus();
  // mid(2) drops the two line breaks at the start of the note. It is shown after the panel has
  // closed, whichever way the batch ended.
  if (!skipped.isEmpty()) ShowMessage(skippedNote.mid(2), vbOKOnly | vbExclamation);
  return end;
}

TestSetRunEnd RunSingleTestSet(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                               long long id, TestSetRunDisplay& display) {
  display.SetBusyCursor(true);
  display.EnableManagerControls(false);
  display.ShowTestSetStatus();
  const QString name = TestSetNameById(tConn, id);
  display.UpdateOverallTestSetProgress(name, 1, 1);
  display.UpdateTestSetProgress(-1);
  const bool ok = RunTestSetNow(oConn, tConn, id, display);
  if (ok) {
    display.UpdateStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")), 100);
    // Set 2 of 1 stands for finished, 100 * (2 - 1) / 1 = 100, where the call before the run gave
    // 0.
    display.UpdateOverallTestSetProgress(name, 2, 1);
    display.UpdateTestSetBrowser(DataFile(QStringLiteral("TestSetStatusComplete.html")));
  } else {
    // The set's own page stays, with what failed: never "Completed test set #1 of 1".
    display.UpdateStatus(FailedRunLine(name), LastTestSetFailure(), -1);
    // A cancelled run is not reported as a failure on the error stream, though the panel still
    // says it did not complete.
    if (!display.bCancel) TellFailureUnattended(name);
  }
  display.SetBusyCursor(false);
  display.EnableManagerControls(true);
  const TestSetRunEnd end = ok ? TestSetRunEnd::Completed : display.bCancel ? TestSetRunEnd::Cancelled : TestSetRunEnd::Failed;
  display.UpdateTestSetStatusComplete(end);
  display.CloseTestSetStatus();
  return end;
}

// An empty end means nothing was ready. Even a Completed batch fails the run if notRun names a
// single set.
void NoteCommandLineTestSetsEnd(const std::optional<TestSetRunEnd>& end, const QStringList& notRun) {
  // Sets left out did not run: a scheduler must learn of them as of a set that failed.
  if (!end || *end != TestSetRunEnd::Completed || !notRun.isEmpty()) NoteExitStatus(kExitRunFailed);
}

void TellCommandLineTestSetsNotRun() {
  NoteExitStatus(kExitRunFailed);
  ShowMessage(QStringLiteral("No test set was run: the command line opens the test-set manager, which nobody uses in an "
                             "unattended run. The stock test sets run with \"frmTestSets=stock!\", those of a test-set database of "
                             "one's own with its file and \"!\" (\"frmTestSets=Monthly TestSets.db!\")."),
              vbCritical);
}

}  // namespace tl
