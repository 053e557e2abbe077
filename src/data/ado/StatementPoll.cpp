#include "data/ado/StatementPoll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>

#include <csignal>
#include <optional>
#include <utility>

#include "shared/AppGlobals.h"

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
int g_quiet = 0;    // open QuietStatements scopes
int g_runs = 0;     // open CancellableRun scopes
bool g_runsCancelled = false;  // a Cancel was seen while runs were open
volatile std::sig_atomic_t g_stopRequested = 0;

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
bool PollEventsAndAnswer(bool counted);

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
      case QEvent::Close:
        return !InsideStatusWindow(target);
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
  bool stop = false;
  try {
    stop = poll();
  } catch (...) {
    stop = false;  // a poll that fails never stops the statement
  }
  --g_polling;
  return stop;
}

bool StatementPollActive() { return g_polling > 0; }

bool StatementPollMayStop() {
  if (g_polling > 0 || g_quiet > 0) return false;
  const StatementPollFn& poll = InstalledPoll();
  if (!poll) return false;
  if (const auto* fn = poll.target<bool (*)()>(); fn && *fn == &StatusWindowPoll)
    return StatusVisible() || g_runs > 0 || g_stopRequested;
  return true;
}

namespace {

bool PollEventsAndAnswer(bool counted) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) {
    InputHold hold(g_statusWindow);
    app->installEventFilter(&hold);
    QCoreApplication::processEvents();
    app->removeEventFilter(&hold);
  }
  const bool stop = counted ? g_stopRequested || StatusCancelled() : PollCancelFlag();
  if (stop && g_runs > 0) MarkRunsCancelled();
  return stop || (g_runs > 0 && g_runsCancelled);
}

}  // namespace

bool StatusWindowPoll() {
  if (!StatusVisible() && g_runs == 0 && !g_stopRequested) return false;
  return PollEventsAndAnswer(false);
}

void SetStatusWindowObject(QObject* window) { g_statusWindow = window; }

void SetWindowObjectResolver(QObject* (*resolve)(QObject*)) { g_resolveWindowObject = resolve; }

void SetRunWindowObject(QObject* window, bool open) {
  if (!window) return;
  RunWindows().removeAll(window);
  if (open) RunWindows().append(window);
}

void RequestStop() { g_stopRequested = 1; }

bool StopRequested() { return g_stopRequested != 0; }

CancellableRun::CancellableRun(QString title) : title_(std::move(title)) {
  if (g_runs++ == 0) {
    g_runsCancelled = false;
    // A Cancel left on a window no operation shows belongs to a run that has ended.
    if (StatusSink* sink = CurrentStatusSink(); sink && !StatusVisible()) sink->bCancel = false;
  }
  lastSeen_ = lastPoll_ = PollClockMs();
}

CancellableRun::~CancellableRun() {
  if (shownByRun_ && StatusVisible()) HideStatus();
  if (--g_runs == 0) g_runsCancelled = false;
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

QuietStatements::QuietStatements() { ++g_quiet; }
QuietStatements::~QuietStatements() { --g_quiet; }

}  // namespace tl::ado
