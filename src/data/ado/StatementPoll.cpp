#include "data/ado/StatementPoll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QStringList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <optional>
#include <utility>

#include "shared/AppGlobals.h"
#include "shared/StatusShows.h"

namespace tl::ado {
namespace {

StatementPollFn& InstalledPoll() {
  static StatementPollFn poll = StatusWindowPoll;
  return poll;
}

int g_polling = 0;  // polls running (nested statements never poll again)
QObject* g_statusWindow = nullptr;
QList<QObject*>& RunWindows() {
  static QList<QObject*> windows;
  return windows;
}
QObject* (*g_resolveWindowObject)(QObject*) = nullptr;
void (*g_heldCloseHook)(QObject*) = nullptr;
int g_quiet = 0;    // open QuietStatements scopes
int g_runs = 0;     // open CancellableRun scopes
bool g_runsCancelled = false;  // a Cancel was seen while runs were open
QString& RunsStoppedFor() {  // StopRunsFor's reason while the runs it stopped are open
  static QString reason;
  return reason;
}
// Set by a signal's handler on whichever thread the signal came to, read on any thread (a log-in's
// or a statement's wait): a lock-free atomic, safe in a handler.
std::atomic<int> g_stopRequested{0};

// The statement running, from its provider's StatementStarting. A statement that runs for a
// second shows the status window (when nothing shows it yet); shown that way, the window is
// hidden again when the events next run outside a statement, unless a command has shown it for
// itself since.
constexpr long long kShowStatusAfter = 1000;
long long g_statementStart = 0;
bool g_statementDue = false;  // set by PollRunningStatement for the poll it asks
bool g_shownForStatement = false;  // shown by a statement's poll, hidden after it
long long g_shownAtShow = 0;        // StatusShowCount() when the poll showed the window
bool g_hideQueued = false;
bool g_shownForRun = false;  // shown by a statement's poll while runs were open: the runs hide it
QStringList& RunTitles() {
  static QStringList titles;
  return titles;
}
QString CurrentRunTitle() { return RunTitles().isEmpty() ? QString() : RunTitles().constLast(); }

std::function<void()>& RunCancelledHook() {
  static std::function<void()> hook;
  return hook;
}

void MarkRunsCancelled() {
  if (g_runsCancelled) return;
  g_runsCancelled = true;
  if (const std::function<void()>& hook = RunCancelledHook()) hook();
}

long long PollClockMs() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

// The cancel flag of the window the user presses: the test-set manager's while it is loaded,
// else the status window's (read as it stands: a poll is no cancel check of the operation's).
bool PollCancelFlag() {
  if (g_stopRequested) return true;
  if (const std::optional<bool> manager = TestSetManagerCancelled()) {
    if (*manager) return true;
  }
  StatusSink* sink = CurrentStatusSink();
  return sink && sink->bCancel;
}

// Events run with input held back from every window but the status windows'; the cancel answer.
// counted: the window's Cancelled() (a cancel check of the run's own), else its flag as it stands.
// showStatus: the status window is shown first, for a statement that has run for a second.
bool PollEventsAndAnswer(bool counted, bool showStatus = false);

// Holds back user input to every window but the status window while a poll runs events: a click
// elsewhere could start another statement on the connection whose statement is running.
class InputHold : public QObject {
 public:
  explicit InputHold(QObject* statusWindow) : window_(statusWindow) {}

  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Drop:
        return !InsideStatusWindow(target);
      case QEvent::Close:
        if (InsideStatusWindow(target)) return false;
        // The close box of another window while a statement runs stops the statement; the window
        // stays, and may be closed once the command has reported its cancel.
        if (event->spontaneous() && target && (target->isWindowType() || target->isWidgetType())) {
          CancelWhatRuns();
          if (g_heldCloseHook) {
            QObject* window = target->isWindowType() && g_resolveWindowObject ? g_resolveWindowObject(target) : target;
            g_heldCloseHook(window ? window : target);
          }
        }
        return true;
      default:
        return false;
    }
  }

 private:
  bool InsideStatusWindow(QObject* o) const {
    // The window system's events come to the top-level window object first: judged by its widget.
    if (o && o->isWindowType()) o = g_resolveWindowObject ? g_resolveWindowObject(o) : nullptr;
    for (; o; o = o->parent())
      if ((window_ && o == window_) || RunWindows().contains(o)) return true;
    return false;
  }

  QObject* window_;
};

}  // namespace

StatementPollFn SetStatementPoll(StatementPollFn poll) {
  StatementPollFn old = std::move(InstalledPoll());
  InstalledPoll() = std::move(poll);
  return old;
}

bool PollRunningStatement() {
  if (g_polling > 0 || g_quiet > 0) return false;
  const StatementPollFn& poll = InstalledPoll();
  if (!poll) return false;
  ++g_polling;
  g_statementDue = PollClockMs() - g_statementStart >= kShowStatusAfter;
  bool stop = false;
  try {
    stop = poll();
  } catch (...) {
    stop = false;  // a poll that fails never stops the statement
  }
  g_statementDue = false;
  --g_polling;
  return stop;
}

bool StatementPollActive() { return g_polling > 0; }

namespace {

// Whether the statement of this poll has run long enough to show the status window.
bool StatusDueForStatement() {
  return g_statementDue && CurrentStatusSink() && !StatusVisible() && !bTestSetRunning;
}

// Hides the window a statement's poll showed, once events run outside any statement.
void HideStatusAfterStatement() {
  g_hideQueued = false;
  if (!g_shownForStatement) return;
  if (g_polling > 0) return;  // still inside the statement: its next poll queues this again
  g_shownForStatement = false;
  if (StatusShowCount() == g_shownAtShow && StatusVisible()) HideStatus();
}

void QueueHideAfterStatement() {
  if (g_hideQueued || !g_shownForStatement || !QCoreApplication::instance()) return;
  g_hideQueued = true;
  QTimer::singleShot(0, QCoreApplication::instance(), &HideStatusAfterStatement);
}

}  // namespace

bool StatementPollMayStop() {
  if (g_polling > 0 || g_quiet > 0) return false;
  const StatementPollFn& poll = InstalledPoll();
  if (!poll) return false;
  if (const auto* fn = poll.target<bool (*)()>(); fn && *fn == &StatusWindowPoll)
    return StatusVisible() || g_runs > 0 || g_stopRequested;
  return true;
}

namespace {

bool PollEventsAndAnswer(bool counted, bool showStatus) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) {
    InputHold hold(g_statusWindow);
    app->installEventFilter(&hold);
    if (showStatus) {
      // ShowStatus runs the events once itself: under the hold like the poll's own.
      ShowStatus(g_runs > 0 ? CurrentRunTitle() : GetMessageText(853, QStringLiteral("Processing...")));
      if (g_runs > 0) {
        g_shownForRun = true;
      } else {
        g_shownForStatement = true;
        g_shownAtShow = StatusShowCount();
      }
    }
    QCoreApplication::processEvents();
    app->removeEventFilter(&hold);
    QueueHideAfterStatement();
  }
  const bool stop = counted ? g_stopRequested || StatusCancelled() : PollCancelFlag();
  if (stop && g_runs > 0) MarkRunsCancelled();
  return stop || (g_runs > 0 && g_runsCancelled);
}

}  // namespace

void RunEventsWhileWaiting() {
  if (g_polling > 0 || g_quiet > 0) return;
  const StatementPollFn& poll = InstalledPoll();
  const auto* fn = poll ? poll.target<bool (*)()>() : nullptr;
  if (!fn || *fn != &StatusWindowPoll) return;
  if (!StatusVisible() && g_runs == 0 && !g_stopRequested) return;
  ++g_polling;
  (void)PollEventsAndAnswer(false);
  --g_polling;
}

bool StatusWindowPoll() {
  const bool show = StatusDueForStatement();
  if (!show && !StatusVisible() && g_runs == 0 && !g_stopRequested) return false;
  return PollEventsAndAnswer(false, show);
}

void StatementStarting() {
  if (g_polling == 0) g_statementStart = PollClockMs();
}

void SetStatusWindowObject(QObject* window) { g_statusWindow = window; }

void SetWindowObjectResolver(QObject* (*resolve)(QObject*)) { g_resolveWindowObject = resolve; }

void SetHeldCloseHook(void (*hook)(QObject* window)) { g_heldCloseHook = hook; }

void SetRunWindowObject(QObject* window, bool open) {
  if (!window) return;
  RunWindows().removeAll(window);
  if (open) RunWindows().append(window);
}

void RequestStop() { g_stopRequested = 1; }

bool StopRequested() { return g_stopRequested != 0; }

QString& UnconfirmedWords() {
  static QString words;
  return words;
}

void NoteCancelUnconfirmed(const QString& words) { UnconfirmedWords() = words; }

QString CancelUnconfirmedWords() { return UnconfirmedWords(); }

namespace {
// The runs' side of the status protocol (shared/StatusShows.h): a Cancel up on the status window
// stops the open runs, and stays on the window while they stand cancelled.
bool CarryCancelToRuns(bool raised) {
  if (g_runs == 0) return false;
  if (raised) MarkRunsCancelled();
  return g_runsCancelled;
}
}  // namespace

CancellableRun::CancellableRun(QString title) : title_(std::move(title)) {
  if (g_runs++ == 0) {
    SetRunCancelCarry(&CarryCancelToRuns);
    g_runsCancelled = false;
    UnconfirmedWords().clear();
    RunsStoppedFor().clear();
    // A Cancel left on a window no operation shows belongs to a run that has ended.
    if (StatusSink* sink = CurrentStatusSink(); sink && !StatusVisible()) sink->bCancel = false;
  }
  RunTitles().append(title_);
  lastSeen_ = lastPoll_ = PollClockMs();
}

CancellableRun::~CancellableRun() {
  if (!RunTitles().isEmpty()) RunTitles().removeLast();
  if (--g_runs == 0 && g_shownForRun) shownByRun_ = true;
  if (shownByRun_ && StatusVisible()) HideStatus();
  if (g_runs == 0) {
    g_runsCancelled = false;
    RunsStoppedFor().clear();
    g_shownForRun = false;
    SetRunCancelCarry(nullptr);
  }
}

bool CancellableRun::Poll() {
  if (g_stopRequested) return true;
  const long long now = PollClockMs();
  if (now - lastPoll_ < 100) return g_runsCancelled;
  lastPoll_ = now;
  // Inside a statement's own poll (a script run from a poll) the outer poll answers.
  if (g_polling > 0 || g_quiet > 0) return g_runsCancelled;
  // A test set's own displays carry its Cancel.
  if (StatusVisible() || bTestSetRunning) lastSeen_ = now;
  if (now - lastSeen_ >= 1000 && CurrentStatusSink()) {
    ShowStatus(title_);
    shownByRun_ = true;
    lastSeen_ = now;
  }
  ++g_polling;
  const bool stop = PollEventsAndAnswer(true);
  --g_polling;
  return stop;
}

bool CancellableRun::Cancelled() const { return g_runsCancelled || g_stopRequested; }

bool CancellableRunOpen() { return g_runs > 0; }

std::function<void()> SetRunCancelledHook(std::function<void()> hook) {
  std::function<void()> old = std::move(RunCancelledHook());
  RunCancelledHook() = std::move(hook);
  return old;
}

void CancelWhatRuns() {
  if (StatusSink* sink = CurrentStatusSink()) sink->bCancel = true;
  if (g_runs > 0) MarkRunsCancelled();
}

bool StopRunsFor(const QString& reason) {
  if (g_runs == 0 || g_runsCancelled || !RunCancelledHook()) return false;
  RunsStoppedFor() = reason;
  MarkRunsCancelled();
  return true;
}

QString RunStopReason() { return g_runs > 0 ? RunsStoppedFor() : QString(); }

KeptCancel::KeptCancel() {
  if (StatusSink* sink = CurrentStatusSink()) statusFlag_ = std::exchange(sink->bCancel, false);
  runsFlag_ = std::exchange(g_runsCancelled, false);
}

KeptCancel::~KeptCancel() {
  if (StatusSink* sink = CurrentStatusSink(); sink && statusFlag_) sink->bCancel = true;
  if (runsFlag_) g_runsCancelled = g_runs > 0;
}

bool KeptCancel::CancelledAgain() const {
  if (g_stopRequested) return true;
  const StatusSink* sink = CurrentStatusSink();
  return (sink && sink->bCancel) || g_runsCancelled;
}

QuietStatements::QuietStatements() { ++g_quiet; }
QuietStatements::~QuietStatements() { --g_quiet; }

}  // namespace tl::ado
