// The run status relay: routing of the program's status calls to the open test-set displays, the
// cancel test, the progress arithmetic the displays share, the stand-alone status window and its
// status page.

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetStatus.h"
#include "testsets/ui/frmTestSetStatus.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Writes each call down as one string in the order of arrival, so a test can compare a whole
// sequence at once. An absent text is recorded as "-", which keeps "not given" apart from an empty
// text.
struct FakeDisplay : TestSetStatusDisplay {
  QStringList calls;
  void UpdateStatus(const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) override {
    calls << QStringLiteral("status:%1|%2|%3").arg(m1.value_or(QStringLiteral("-")), m2.value_or(QStringLiteral("-"))).arg(pc);
  }
  void UpdateTestSetProgress(int pc) override { calls << QStringLiteral("progress:%1").arg(pc); }
};

// Clears the global display pointers and the run flag whenever a test ends, also when a failed
// ASSERT returns early. Without it the next test would relay to displays that lived on this test's
// stack.
struct Displays {
  ~Displays() {
    SetTestSetStatusWindow(nullptr);
    SetTestSetsManagerDisplay(nullptr);
    bTestSetRunning = false;
  }
};

TEST(TestSetStatusArithmetic, ProgressSteps) {
  struct Case {
    int current, pc, expected;
  };
  // With -1 the bar moves on by 20 and drops to 0 once that passes 100: 80 gives 100, but 90 would
  // give 110 and so gives 0. A value from 0 to 100 is taken as it is; 101 and -2 leave the bar at
  // 40.
  const Case cases[] = {
      {0, -1, 20},  {80, -1, 100}, {100, -1, 0}, {90, -1, 0},  {0, 55, 55},
      {40, 0, 0},   {40, 100, 100}, {40, 101, 40}, {40, -2, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextProgressValue(c.current, c.pc), c.expected) << c.current << " " << c.pc;
  // Repeated steps wrap: 20 40 60 80 100 0 20.
  int v = 0;
  QList<int> seen;
  for (int i = 0; i < 7; ++i) seen << (v = NextProgressValue(v, -1));
  EXPECT_EQ(seen, (QList<int>{20, 40, 60, 80, 100, 0, 20}));
}

TEST(TestSetStatusArithmetic, OverallPercentAndLine) {
  struct Case {
    int i, n, pc;
    const char* line;
  };
  // The halves tell rounding to even from rounding up, which would turn 12.5 into 13 and 62.5 into
  // 63. When i has passed n the percentage falls to 0 and the line changes to the completed form,
  // which names n.
  const Case cases[] = {
      {1, 4, 25, "Running Dups (#1 of 4)"},
      {1, 8, 12, "Running Dups (#1 of 8)"},   // 12.5 to even
      {3, 8, 38, "Running Dups (#3 of 8)"},   // 37.5 to even
      {5, 8, 62, "Running Dups (#5 of 8)"},   // 62.5 to even
      {2, 3, 67, "Running Dups (#2 of 3)"},
      {2, 2, 100, "Running Dups (#2 of 2)"},
      {3, 2, 0, "Completed test set #2 of 2"},  // 150 is out of range
      {0, 5, 0, "Running Dups (#0 of 5)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverallPercent(c.i, c.n), c.pc) << c.i << "/" << c.n;
    EXPECT_EQ(OverallProgressLine(QStringLiteral("Dups"), c.i, c.n), QString::fromUtf8(c.line));
  }
}

TEST(TestSetStatusRelay, RoutesToTheOpenDisplaysOnly) {
  Displays guard;
  // The pointers are global, so the test sets its own starting state instead of relying on the
  // tests before it.
  SetTestSetStatusWindow(nullptr);
  SetTestSetsManagerDisplay(nullptr);
  // Neither open: nothing happens and nobody has cancelled.
  RelayTestSetStatus(std::nullopt, QStringLiteral("x"), 5);
  RelayTestSetProgress(5);
  EXPECT_FALSE(TestSetCancelRequested());

  FakeDisplay window, manager;
  SetTestSetStatusWindow(&window);
  RelayTestSetStatus(std::nullopt, QStringLiteral("Saving"), -1);
  // The missing first text arrives as missing, not as empty, and -1 is passed on as it is: working
  // out the step is left to the display.
  EXPECT_EQ(window.calls, QStringList{QStringLiteral("status:-|Saving|-1")});

  SetTestSetsManagerDisplay(&manager);
  RelayTestSetStatus(QStringLiteral("a"), QStringLiteral("b"), 40);
  RelayTestSetProgress(100);
  const QStringList both = {QStringLiteral("status:a|b|40"), QStringLiteral("progress:100")};
  // The window was open for the "Saving" call as well, so its first entry is skipped before both
  // lists are compared.
  EXPECT_EQ(window.calls.mid(1), both);
  EXPECT_EQ(manager.calls, both);

  // The program's own status calls go to the displays while a set runs.
  RecordingStatusSink sink;
  // Takes the place of the normal sink to show that nothing reaches it during a run. The old sink
  // goes back before the checks, because this one ends with the test.
  StatusSink* old = SetStatusSink(&sink);
  bTestSetRunning = true;
  // The first text of SetStatus becomes the second text of the relay, so the displays keep their
  // first line.
  SetStatus(QStringLiteral("Copying"), std::nullopt, Variant(), 30);
  // Ending the status takes two calls on a display: the text "Complete." with a step of -1, then
  // the progress set to 100.
  HideStatus(QString(), true);
  bTestSetRunning = false;
  SetStatusSink(old);
  EXPECT_EQ(manager.calls.mid(2), (QStringList{QStringLiteral("status:-|Copying|30"), QStringLiteral("status:-|Complete.|-1"),
                                               QStringLiteral("progress:100")}));
  EXPECT_TRUE(sink.calls.isEmpty()) << sink.calls.join(u',').toStdString();
}

TEST(TestSetStatusRelay, TheManagerDecidesCancel) {
  Displays guard;
  FakeDisplay window, manager;
  SetTestSetStatusWindow(&window);
  // With no manager open, the window's own flag answers the cancel test.
  window.bCancel = true;
  EXPECT_TRUE(TestSetCancelRequested());
  // From here the manager's flag is the only one asked, so the window's request that is still set
  // no longer counts.
  SetTestSetsManagerDisplay(&manager);
  bTestSetRunning = true;
  EXPECT_FALSE(TestSetCancelRequested());  // only the window's button was pressed
  EXPECT_FALSE(StatusCancelled());
  manager.bCancel = true;
  EXPECT_TRUE(TestSetCancelRequested());
  EXPECT_TRUE(StatusCancelled());
  // After the run the manager's leftover request does not cancel the program's own work.
  bTestSetRunning = false;
  // The manager's flag is still true here. With the run flag off, StatusCancelled has to ask the
  // installed sink instead, and this one reports no cancel.
  RecordingStatusSink sink;
  StatusSink* old = SetStatusSink(&sink);
  EXPECT_FALSE(StatusCancelled());
  SetStatusSink(old);
}

TEST(TestSetStatusWindow, BarsLabelsCancelAndPage) {
  Displays guard;
  ShowStatusWindow();
  frmTestSetStatus* w = StatusWindow();
  ASSERT_NE(w, nullptr);
  // Showing the window also registers it as the display, so relayed calls reach it without a
  // further step.
  EXPECT_EQ(TestSetStatusWindow(), w);
  w->Label1[0]->setText(QStringLiteral("kept"));
  RelayTestSetStatus(std::nullopt, QStringLiteral("second"), 60);
  EXPECT_EQ(w->Label1[0]->text(), QStringLiteral("kept"));
  EXPECT_EQ(w->Label1[1]->text(), QStringLiteral("second"));
  EXPECT_EQ(w->ProgressBar1->value(), 60);
  for (int i = 0; i < 3; ++i) RelayTestSetProgress(-1);
  EXPECT_EQ(w->ProgressBar1->value(), 0);  // 80, 100, then 120 wraps to 0

  ShowOverallProgress(QStringLiteral("Dups"), 0, 0);  // n = 0 changes nothing
  EXPECT_EQ(w->Label1[2]->text(), QString());
  // The caption has no ampersand until a set is announced, so this also shows that the call with n
  // = 0 left the button alone.
  EXPECT_EQ(w->cmdDone->text(), QStringLiteral("Cancel"));
  // Left over from an earlier set; announcing the next set must empty it.
  w->lblComplete->setText(QStringLiteral("old"));
  ShowOverallProgress(QStringLiteral("Dups"), 2, 5);
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("Running Dups (#2 of 5)"));
  EXPECT_EQ(w->ProgressBar2->value(), 40);
  EXPECT_EQ(w->lblComplete->text(), QString());
  EXPECT_EQ(w->cmdDone->text(), QStringLiteral("&Cancel"));

  // Goes through the real button. No manager is open, so the relay reads the flag which the click
  // set on the window.
  w->cmdDone->click();
  EXPECT_TRUE(TestSetCancelRequested());
  // A second show keeps the window and its cancel state.
  ShowStatusWindow();
  EXPECT_EQ(StatusWindow(), w);
  EXPECT_TRUE(w->bCancel);
  CloseStatusWindow();
  EXPECT_EQ(StatusWindow(), nullptr);
  EXPECT_EQ(TestSetStatusWindow(), nullptr);
  EXPECT_FALSE(TestSetCancelRequested());
  CloseStatusWindow();  // no window: ignored
  ShowStatusWindow();
  EXPECT_FALSE(StatusWindow()->bCancel);  // a new window starts without a request
  CloseStatusWindow();
}

TEST(TestSetStatusPage, FilledFromTheTemplates) {
  ts::clsTestSet set;
  // The name must come out escaped, while the description below is put in as markup and keeps its
  // bold tags.
  set.setName = QStringLiteral("Tom's <dups> & co");
  set.SetDescription = QStringLiteral("Finds <b>duplicates</b>.");
  const QString html = TestSetStatusPageHtml(set);
  EXPECT_TRUE(html.contains(QStringLiteral("Tom's &lt;dups&gt; &amp; co"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("Finds <b>duplicates</b>.")));
  EXPECT_FALSE(html.contains(QStringLiteral("%TestSet"))) << "a placeholder left";
  // The page is written as a temporary file, so its images need the full path of the data folder;
  // a relative one would be looked up beside that file.
  EXPECT_TRUE(html.contains(QStringLiteral("src=\"") + ProgramFolder + QStringLiteral("/") + DataSubFolder +
                            QStringLiteral("images/testset.png\"")));
  EXPECT_TRUE(QFile::exists(ProgramFolder + QStringLiteral("/") + DataSubFolder + QStringLiteral("images/testset.png")));
  const QString path = WriteTestSetStatusPage(set);
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("svTempT")));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(QFile::exists(TestSetStatusCompletePath()));
  // Only a quoted src is rewritten; the unquoted one in the same text stays as it was.
  EXPECT_EQ(PointImagesAtDataFolder(QStringLiteral("<img src=images/a.png><img src=\"images/b.png\">")),
            QStringLiteral("<img src=images/a.png><img src=\"") + ProgramFolder + QStringLiteral("/") + DataSubFolder +
                QStringLiteral("images/b.png\">"));
}

}  // namespace
