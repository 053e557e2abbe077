#pragma once
// Where a running test set reports to: the stand-alone status window (the wizard's runs) and the
// manager window. The program's long operations and its own status calls reach both through the
// relays of shared/AppGlobals.h (RelayTestSetStatus, RelayTestSetProgress) while bTestSetRunning is
// set; this module routes them to whichever displays are open, answers the cancel test, and holds
// the arithmetic both displays share.
//
// Status values: m1 and m2 are two texts, either left out (its label keeps its text); pc is a
// percentage 0..100, or -1 for "one more step" where the operation cannot tell its progress.

#include <QString>

#include <optional>

namespace tl {

namespace ts {
class clsTestSet;
}

class TestSetStatusDisplay {
 public:
  virtual ~TestSetStatusDisplay() = default;
  virtual void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) = 0;
  virtual void UpdateTestSetProgress(int pc) = 0;
  // The status page of the set about to run by its id (the status window shows it; others need not).
  virtual void ShowStatusPage(const ts::clsTestSet& /*set*/) {}
  // True once the user asked to cancel; stays set until the display closes.
  bool bCancel = false;
};

// The displays register themselves while they exist (nullptr when they close). Registering
// installs the relays into the program's status calls.
void SetTestSetStatusWindow(TestSetStatusDisplay* window);
void SetTestSetsManagerDisplay(TestSetStatusDisplay* manager);
TestSetStatusDisplay* TestSetStatusWindow();
TestSetStatusDisplay* TestSetsManagerDisplay();

// False when no display is open; else the status window's flag, replaced by the manager's when the
// manager is open (the manager decides when both exist).
bool TestSetCancelRequested();

// ---- Arithmetic shared by the displays ----

// The bar after pc: -1 adds 20 and starts again at 0 after 100 (20, 40 ... 100, 0, 20); 0..100
// is taken as it is; any other value leaves the bar where it was.
int NextProgressValue(int current, int pc);
// Set i of n as a whole percentage, rounded half to even (1 of 8 is 12, 3 of 8 is 38); outside
// 0..100 (i > n) gives 0. n must not be 0.
int OverallPercent(int i, int n);
// "Running NAME (#i of n)", or "Completed test set #n of n" once i > n.
QString OverallProgressLine(const QString& name, int i, int n);

// ---- The status page ----

// The status page of set from the templates "TestSetStatus.html" and "TestSetRequires.html" of
// the data folder, pictures pointed at the data folder's "images". The set's name is escaped; its
// description is the author's HTML and goes in as it is.
QString TestSetStatusPageHtml(const ts::clsTestSet& set);
// Writes the page to "svTempTestSetStatus.html" in the temporary folder; the file's path.
QString WriteTestSetStatusPage(const ts::clsTestSet& set);
// The page shown when a batch has ended, unchanged, from the data folder.
QString TestSetStatusCompletePath();
// Every `="images/` of html made to point into the program's data folder.
QString PointImagesAtDataFolder(const QString& html);
// The marks of the requirement rows: "%fchecked%" becomes a green tick, "%funchecked%" a red
// cross, so a page never shows the placeholders themselves.
QString FillRequirementMarks(const QString& html);

}  // namespace tl
