#include "shell/startup/WaitingDialogs.h"

#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/StopWatchdog.h"
#include "shared/ui/FormRegistry.h"

namespace tl {

namespace {

// How deeply event deliveries nest right now on this thread (ProgramApplication::notify); the
// windows live on the user-interface thread.
thread_local int g_eventDepth = 0;

// The properties that hold the depth at which a modal window showed (its own loop's) and the
// number of event loops running then (QThread::loopLevel): a dialog's own loop (exec) runs one
// level deeper, and while it does, the dialog is still in the wait it showed for.
constexpr char kWaitDepth[] = "tlWaitDepth";
constexpr char kWaitLevel[] = "tlWaitLevel";
constexpr char kWaitWatched[] = "tlWaitWatched";

int LoopLevel() { return QThread::currentThread()->loopLevel(); }

// Whether the window is hidden inside the loop it showed for (deeper than where it showed), as a
// dialog's command hides it from its handler, to show it again when it is over.
bool HiddenInItsWait(const QWidget* w) {
  bool known = false;
  const int level = w->property(kWaitLevel).toInt(&known);
  return known && w->property(kWaitDepth).isValid() && LoopLevel() > level;
}

void ForgetWait(QWidget* w) {
  w->setProperty(kWaitDepth, QVariant());
  w->setProperty(kWaitLevel, QVariant());
}

// A window that waits for an answer: on the screen, modal, and not the status window (which only
// shows how a command goes).
bool WaitsForAnswer(const QWidget* w) {
  if (!w || !w->isWindow() || !w->isVisible() || w->windowType() == Qt::Desktop) return false;
  if (dynamic_cast<const StatusSink*>(w)) return false;
  return w->isModal() || qobject_cast<const QMessageBox*>(w);
}

// Closes the window as its Cancel does. A dialog ends its loop through done(), which also closes
// a prompt that refuses Escape and the close box.
void CloseAsCancel(QWidget* w) {
  if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
  else w->close();
}

// What an unattended run says about a window nobody will answer (the macro that opened it, or
// the guard itself, says what follows).
QString NobodyAnswersText(const QWidget* w) {
  QString text = QStringLiteral("\"") + w->windowTitle() + QStringLiteral("\" waits for an answer");
  if (const auto* box = qobject_cast<const QMessageBox*>(w); box && !box->text().isEmpty())
    text += QStringLiteral(" (") + box->text() + QLatin1Char(')');
  return text + QStringLiteral(", and nobody answers in an unattended run");
}

class WaitingDialogGuard : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event first: objects being made or destroyed get events too.
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && WaitsForAnswer(w)) {
      // Shown again after its command (out of sight meanwhile, or hidden and shown again by the
      // command's handler): the loop is the one it had.
      if (!w->property(kWaitDepth).isValid()) {
        w->setProperty(kWaitDepth, g_eventDepth);
        w->setProperty(kWaitLevel, LoopLevel());
        // A dialog's loop ends with its answer: the wait is over then, whatever shows it later.
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && !w->property(kWaitWatched).toBool()) {
          w->setProperty(kWaitWatched, true);
          QObject::connect(dialog, &QDialog::finished, dialog, [dialog] { ForgetWait(dialog); });
        }
      }
      if (UnattendedRun()) {
        NoteExitStatus(kExitRunFailed);
        // A running macro stops at once, as at a question nobody answers, and says so itself
        // with its line; elsewhere the window is said here.
        const QString text = NobodyAnswersText(w);
        if (!ado::StopRunsFor(text))
          StderrMessageSinkInstance().Show(text + QStringLiteral(": it was cancelled."), vbCritical, AppTitle);
        // Closed once its loop runs, so that the caller gets the Cancel's answer.
        const QPointer<QWidget> window(w);
        QMetaObject::invokeMethod(
            w, [window] { if (window && window->isVisible()) CloseAsCancel(window); }, Qt::QueuedConnection);
      }
    } else if (event->type() == QEvent::Hide && w->isWindow()) {
      // Hidden for its command (OutOfSight, or by the command's handler inside its loop), it comes
      // back to the same wait; hidden where it showed, its wait is over.
      const auto* form = qobject_cast<const DialogForm*>(w);
      if (!(form && form->IsOutOfSight()) && !HiddenInItsWait(w)) ForgetWait(w);
    }
    return false;
  }
};

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  // Every event delivered shows the stop's watchdog that this thread comes back.
  NoteMainThreadAlive();
  struct Nested {
    Nested() { ++g_eventDepth; }
    ~Nested() { --g_eventDepth; }
  } nested;
  return QApplication::notify(receiver, event);
}

void InstallWaitingDialogGuard() {
  static WaitingDialogGuard guard;
  static bool installed = false;
  if (installed || !qApp) return;
  qApp->installEventFilter(&guard);
  installed = true;
}

void CloseWaitingWindows() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (!WaitsForAnswer(w)) continue;
    // A message box runs no command; another window only while its own loop serves it.
    if (!qobject_cast<QMessageBox*>(w)) {
      bool known = false;
      const int depth = w->property(kWaitDepth).toInt(&known);
      if (known && depth != g_eventDepth) continue;
    }
    CloseAsCancel(w);
  }
}

}  // namespace tl
