/*
 * Drives the status functions in tl (ShowStatus, SetStatus, HideStatus, ReshowStatus and the two
 * queries) and checks what they do to a real frmStatus. The functions take no window argument:
 * they reach it through the sink installed by SetStatusSink, so what a test calls and what it
 * inspects meet only in that global. The fixture therefore swaps the global sinks in before a test
 * and back after it. Two plain tests at the end need no window: one runs the functions with a null
 * sink, the other checks the arithmetic of PercentDone.
 */
#include "shell/windows/frmStatus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/WindowPlacement.h"
#include "TestText.h"

namespace {

using tl::frmStatus;

// One status window installed as the protocol's sink, owned by a main window, with messages
// recorded; everything is put back afterwards.
class StatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<QMainWindow>();
    owner->resize(400, 300);
    owner->show();
    status = std::make_unique<frmStatus>();
    status->parentForm = owner.get();
    status->bVisible = false;
    previousSink = tl::SetStatusSink(status.get());
    previousMessages = tl::SetMessageSink(&messages);
  }
  // The sinks go back first, so the globals no longer point at the window when it is destroyed.
  // The window goes before its owner because parentForm refers to that owner.
  void TearDown() override {
    tl::SetMessageSink(previousMessages);
    tl::SetStatusSink(previousSink);
    status.reset();
    owner.reset();
  }

  std::unique_ptr<QMainWindow> owner;
  std::unique_ptr<frmStatus> status;
  tl::RecordingMessageSink messages;
  tl::StatusSink* previousSink = nullptr;
  tl::MessageSink* previousMessages = nullptr;
};

TEST_F(StatusWindowTest, IsNotLoadedUntilFirstUsedAndThenShowsItsOperation) {
  EXPECT_FALSE(status->IsLoaded());
  EXPECT_FALSE(status->isVisible());

  // The empty Variant only fills the third place so that a progress value can be passed. Zero
  // counts as a given value, so the bar is shown at 0, unlike a call that leaves progress out.
  tl::ShowStatus(Q("Sorting Sales"), std::nullopt, tl::Variant(), 0);
  EXPECT_TRUE(status->IsLoaded());
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->bVisible);
  EXPECT_TRUE(tl::StatusVisible());
  EXPECT_EQ(status->lblStatus1->text(), Q("Sorting Sales"));
  EXPECT_EQ(status->lblStatus2->text(), QString());  // the design text "Label1" is cleared
  EXPECT_TRUE(status->pbar->isVisible());
  EXPECT_EQ(status->pbar->value(), 0);
  EXPECT_TRUE(status->cmdCancel->isVisible());
  EXPECT_EQ(status->cmdCancel->pos(), QPoint(0, 0));
  EXPECT_EQ(status->cursor().shape(), Qt::WaitCursor);

  // Without a progress value the bar is hidden.
  tl::ShowStatus(Q("Copying"), Q("Orders"));
  EXPECT_FALSE(status->pbar->isVisible());
  EXPECT_EQ(status->lblStatus2->text(), Q("Orders"));
}

TEST_F(StatusWindowTest, SetStatusChangesOnlyWhatItIsGiven) {
  tl::ShowStatus(Q("Title"), Q("Message"), tl::Variant(), 30);
  tl::SetStatus(std::nullopt, Q("Second line"));
  EXPECT_EQ(status->lblStatus1->text(), Q("Title"));
  EXPECT_EQ(status->lblStatus2->text(), Q("Second line"));
  EXPECT_EQ(status->pbar->value(), 30);

  // A value outside 0..100 leaves the bar where it was but still shows it.
  status->pbar->setVisible(false);
  // The bar was hidden just above, so finding it visible afterwards proves that this call showed
  // it, even though 150 is rejected and the value stays 30.
  tl::SetStatus(Q("New title"), std::nullopt, tl::Variant(), 150);
  EXPECT_EQ(status->lblStatus1->text(), Q("New title"));
  EXPECT_EQ(status->lblStatus2->text(), Q("Second line"));
  EXPECT_EQ(status->pbar->value(), 30);
  EXPECT_TRUE(status->pbar->isVisible());

  // An empty QString is a given text and clears the line, whereas std::nullopt leaves a line
  // alone. 100 is still inside the accepted range.
  tl::SetStatus(std::nullopt, QString(), tl::Variant(), 100);
  EXPECT_EQ(status->lblStatus2->text(), QString());
  EXPECT_EQ(status->pbar->value(), 100);
}

TEST_F(StatusWindowTest, CancelStaysRaisedThroughHideUntilTheNextShow) {
  tl::ShowStatus(Q("Long work"), std::nullopt, tl::Variant(), 0);
  EXPECT_FALSE(tl::StatusCancelled());
  status->cmdCancel->click();
  EXPECT_TRUE(tl::StatusCancelled());
  EXPECT_TRUE(status->isVisible());  // Cancel only raises the flag; the operation decides

  // Hiding must not reset the flag, so an operation can still ask whether it was cancelled after
  // its window has gone. The next ShowStatus clears it.
  tl::HideStatus();
  EXPECT_FALSE(status->isVisible());
  EXPECT_FALSE(tl::StatusVisible());
  EXPECT_TRUE(tl::StatusCancelled());

  tl::ShowStatus(Q("Next work"));
  EXPECT_FALSE(tl::StatusCancelled());
}

TEST_F(StatusWindowTest, EscapeIsTheCancelButtonAndNeverHidesTheWindow) {
  tl::ShowStatus(Q("Long work"));
  ASSERT_TRUE(status->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers synchronously and does not take ownership, so the event can live on the
  // stack and its effect can be checked at once.
  QCoreApplication::sendEvent(status.get(), &escape);
  EXPECT_TRUE(tl::StatusCancelled());
  EXPECT_TRUE(status->isVisible());
  tl::HideStatus();
}

TEST_F(StatusWindowTest, ManagerWindowsCancelFlagWinsOverTheStatusWindow) {
  // The third hook answers false, and that answer is used although the button was clicked. The
  // click is not lost: once the previous hooks are back, the same query returns true.
  const tl::TestSetRelayHooks previous =
      tl::SetTestSetRelayHooks({nullptr, nullptr, []() -> std::optional<bool> { return false; }});
  tl::ShowStatus(Q("Step"));
  status->cmdCancel->click();
  EXPECT_FALSE(tl::StatusCancelled());
  tl::SetTestSetRelayHooks(previous);
  EXPECT_TRUE(tl::StatusCancelled());
}

TEST_F(StatusWindowTest, HideWithCompletionHidesFirstThenReports) {
  // Starts true so that the final check also fails if Show is never reached.
  bool visibleAtMessage = true;
  struct Probe : tl::RecordingMessageSink {
    frmStatus* window = nullptr;
    bool* visible = nullptr;
    // Samples the window's visibility at the moment the message is requested, then lets the base
    // class record the call.
    int Show(const QString& prompt, int buttons, const QString& title) override {
      *visible = window->isVisible();
      return RecordingMessageSink::Show(prompt, buttons, title);
    }
  } probe;
  probe.window = status.get();
  probe.visible = &visibleAtMessage;
  tl::SetMessageSink(&probe);

  tl::ShowStatus(Q("Exporting"));
  tl::HideStatus(Q("12 rows written."), true);
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_EQ(probe.calls[0].prompt, Q("12 rows written."));
  EXPECT_EQ(probe.calls[0].buttons, tl::vbInformation);
  EXPECT_EQ(probe.calls[0].title, Q("Processing Complete."));
  EXPECT_FALSE(visibleAtMessage);
  EXPECT_EQ(status->cursor().shape(), Qt::ArrowCursor);
  // The probe is a local object, so the global must stop pointing at it before the test returns.
  tl::SetMessageSink(&messages);

  tl::HideStatus(Q("not shown"), false);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(StatusWindowTest, OwnedByItsMainWindowWhileShownAndGivenBackAfterwards) {
  tl::ShowStatus(Q("Owned"));
  // windowHandle() is null until Qt has created the native window, so both asserts guard the
  // dereference below.
  ASSERT_NE(status->windowHandle(), nullptr);
  ASSERT_NE(owner->windowHandle(), nullptr);
  EXPECT_EQ(status->windowHandle()->transientParent(), owner->windowHandle());

  tl::HideStatus();
  EXPECT_EQ(status->windowHandle()->transientParent(), nullptr);
}

TEST_F(StatusWindowTest, UserCannotCloseItWhileAnOperationShowsIt) {
  tl::ShowStatus(Q("Busy"));
  ASSERT_TRUE(status->isVisible());
  bool cancel = false;
  // The handler reports through its reference argument: true refuses the close.
  status->Form_QueryUnload(cancel, frmStatus::vbFormControlMenu);  // the close box
  EXPECT_TRUE(cancel);
  // The close box of the window an operation shows is that operation's Cancel.
  EXPECT_TRUE(tl::StatusCancelled());

  // Left on the screen after its operation ended (bVisible false), the user may close it.
  status->bVisible = false;
  // Reset, or the true left by the first call could pass for a fresh answer.
  cancel = false;
  status->Form_QueryUnload(cancel, frmStatus::vbFormControlMenu);
  EXPECT_FALSE(cancel);
  // Raised again so that the program's close is tried in the very state that refused the user's.
  status->bVisible = true;

  // A close by the program always goes through and unloads the window; its next use loads it
  // again from its design state.
  status->close();
  EXPECT_FALSE(status->IsLoaded());
  EXPECT_FALSE(status->isVisible());
  // SetStatus alone is enough to load the window. The first line is not given, so it keeps its
  // design text, which ShowStatus would have replaced.
  tl::SetStatus(std::nullopt, Q("after reload"));
  EXPECT_TRUE(status->IsLoaded());
  EXPECT_EQ(status->lblStatus1->text(), Q("Label1"));
  EXPECT_EQ(status->lblStatus2->text(), Q("after reload"));
}

TEST_F(StatusWindowTest, ReshowShowsTheWindowAgain) {
  tl::ShowStatus(Q("Split"), Q("part 1"));
  tl::HideStatus();
  // Takes no texts, so the second line has to survive the hide.
  tl::ReshowStatus();
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(tl::StatusVisible());
  EXPECT_EQ(status->lblStatus2->text(), Q("part 1"));
}

TEST(StatusProtocolWithoutWindow, EveryCallIsHarmless) {
  tl::StatusSink* previous = tl::SetStatusSink(nullptr);
  tl::ShowStatus(Q("x"));
  tl::ReshowStatus();
  tl::HideStatus(Q("y"), false);
  EXPECT_FALSE(tl::StatusVisible());
  EXPECT_FALSE(tl::StatusCancelled());
  tl::SetStatusSink(previous);
}

TEST(PercentDone, Cases) {
  struct Case {
    double done, total, expected;
  };
  // A zero or negative total, or a negative count, gives 0, and a count above the total is capped:
  // 12 of 10 would be 120 but yields 100. In between it is the plain ratio, so 1 of 4 gives 25.
  const Case cases[] = {
      {5, 0, 0}, {0, 10, 0}, {-1, 10, 0}, {5, -3, 0}, {12, 10, 100}, {10, 10, 100}, {1, 4, 25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(tl::PercentDone(c.done, c.total), c.expected) << c.done << "/" << c.total;
  EXPECT_NEAR(tl::PercentDone(1, 3), 33.3333333333, 1e-9);  // not rounded
}

}  // namespace
