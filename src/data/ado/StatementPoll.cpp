#include "data/ado/StatementPoll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "shared/AppGlobals.h"

namespace tl::ado {
namespace {

StatementPollFn& InstalledPoll() {
  static StatementPollFn poll = StatusWindowPoll;
  return poll;
}

int g_polling = 0;  // polls running (nested statements never poll again)
QObject* g_statusWindow = nullptr;
int g_quiet = 0;    // open QuietStatements scopes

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
  bool InsideStatusWindow(const QObject* o) const {
    if (!window_) return false;
    for (; o; o = o->parent())
      if (o == window_) return true;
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
  if (const auto* fn = poll.target<bool (*)()>(); fn && *fn == &StatusWindowPoll) return StatusVisible();
  return true;
}

bool StatusWindowPoll() {
  if (!StatusVisible()) return false;
  QCoreApplication* app = QCoreApplication::instance();
  if (app) {
    InputHold hold(g_statusWindow);
    app->installEventFilter(&hold);
    QCoreApplication::processEvents();
    app->removeEventFilter(&hold);
  }
  // The window's own flag: the poll does not count as one of the operation's cancel checks.
  StatusSink* sink = CurrentStatusSink();
  return sink && sink->bCancel;
}

void SetStatusWindowObject(QObject* window) { g_statusWindow = window; }

QuietStatements::QuietStatements() { ++g_quiet; }
QuietStatements::~QuietStatements() { --g_quiet; }

}  // namespace tl::ado
