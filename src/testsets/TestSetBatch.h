#pragma once
// Runs of test sets from the manager window: one set, or a batch of the ready sets of a category
// (or of all categories) framed by the control sets "Begin" and "End" of the category "Control".
// The window supplies the ready sets in its tree's order and shows the progress; the run itself
// needs no widgets, so it lives here.

#include "testsets/TestSetStatus.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

namespace ado {
class Connection;
}

// How a batch or a single run ended, for the completion line.
enum class TestSetRunEnd { Completed, Cancelled, Failed };

// "The test set NAME did not complete": the status line of a run that failed, above its reason.
QString FailedRunLine(const QString& name);

// "Test Sets Completed. Click OK to continue..." and its cancelled and failed forms.
QString TestSetCompletionLine(TestSetRunEnd end);

// The manager's overall bar: set n of ntr has started, so 100 * (n - 1) / ntr, halves to even;
// outside 0..100 gives 0.
int ManagerOverallPercent(int n, int ntr);

// The manager's run display (its status panel). Besides the two status members it shows the panel,
// the status page of the set that runs, the overall line, and the completion line that waits for OK.
class TestSetRunDisplay : public TestSetStatusDisplay {
 public:
  virtual void ShowTestSetStatus() = 0;
  virtual void CloseTestSetStatus() = 0;
  virtual void UpdateTestSetBrowser(const QString& htmlfile) = 0;
  virtual void UpdateOverallTestSetProgress(const QString& tsName, int n, int ntr) = 0;
  // Shows the completion line and waits until the user confirms it.
  virtual void UpdateTestSetStatusComplete(TestSetRunEnd end) = 0;
  virtual void EnableManagerControls(bool /*enabled*/) {}
  virtual void SetBusyCursor(bool /*busy*/) {}
  // The row pattern of the requirements list on the status page.
  QString RequiresRowTemplate;
  // The sets the last batch (RunTestSets) left out, each with the table or field it lacks.
  QStringList NotRun;
};

// A test set the tree marks ready to run (enabled, mapped, configured), in tree order.
struct ReadyTestSet {
  long long id = -1;
  QString category;
};

// The [Name] of set id, "" when there is none.
QString TestSetNameById(const std::shared_ptr<ado::Connection>& tConn, long long id);

// Opens and runs set id, showing its status page; refuses a set that does not open, is disabled,
// unmapped or not configured (with the message saying so). Stamps [LastRun] on success. The
// automation object's parentForm is cleared for the run (status calls then reach the open
// displays through the relays) and restored afterwards.
bool RunTestSetNow(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                   long long id, TestSetRunDisplay& display);

// What "There are no test sets ready to run" goes on to say when no database is open.
QString NoDatabaseForTestSetsText();

// A batch over category (empty: all categories) of the ready sets, leaving out every category
// whose name begins with "Control". nullopt when there is nothing to run (after saying so: with
// no database open, that none is; else each set left out with the table or field it lacks, as
// SkippedTestSetReasons names them). Sets left out of a batch that runs are named after it.
// "Begin" runs first: when it fails or is missing, nothing else runs and the batch has failed.
// The first set that fails ends the loop (the batch has failed); Cancel stops the set that runs
// (its statement cancelled, its result not kept) and ends the loop, the batch cancelled, not
// failed. "End" runs after the loop however it ended. The completion line waits for OK. The sets
// left out are kept in display.NotRun.
std::optional<TestSetRunEnd> RunTestSets(const std::shared_ptr<ado::Connection>& oConn,
                                         const std::shared_ptr<ado::Connection>& tConn,
                                         const std::vector<ReadyTestSet>& treeOrder, const QString& category,
                                         TestSetRunDisplay& display);

// One set from the Run command or a run link: the panel, its run, the completion line. In an
// unattended run (either run here) a set that failed is also said on the error stream, the set's
// name with what failed.
TestSetRunEnd RunSingleTestSet(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                               long long id, TestSetRunDisplay& display);

// The end of the test sets the command line runs ("frmTestSets=stock!"), for the program's exit
// status (README.md, "Exit status"): a batch that did not run all its enabled sets through (none
// was ready, a set failed, Cancel stopped it, or sets were left out as not ready: notRun, each
// already said with what it lacks) fails the run (kExitRunFailed).
void NoteCommandLineTestSetsEnd(const std::optional<TestSetRunEnd>& end, const QStringList& notRun = {});

// Test sets named on the command line of an unattended run without the tag that runs them
// ("frmTestSets=stock"): nothing runs them and nobody uses the manager, so this is said on the
// error stream and fails the run.
void TellCommandLineTestSetsNotRun();

}  // namespace tl
