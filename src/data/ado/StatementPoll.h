#pragma once
// Keeping long statements cancellable. One SQLite statement of a command (the sort of two million
// rows, a summary's GROUP BY) can run for many seconds inside the database engine, where the row
// loops' yields every 1000 rows never come. The SQLite provider asks PollRunningStatement about
// every 100 ms while a statement runs; the poll answers whether the statement is to stop, and a
// statement stopped that way fails with ado::err::kCancelled, its changes undone.
//
// The installed poll (StatusWindowPoll unless a test installs another) lets the status window's
// Cancel through while an operation shows that window or a run of many statements is in progress
// (a test set, an SQL script, a macro: a CancellableRun): it runs pending events with every user
// input held back except the status window's (and the test-set status window's), and answers the
// cancel flag of the window (or of the test-set manager) and a stop asked for by a signal. A
// statement that runs for a second with a status window installed but nothing showing it (a
// macro's ExecSQL, one statement of a script, SQL Explorer's Execute) shows the window with its
// Cancel itself; shown that way the window goes again once the events next run outside the
// statement (the run's end, for a statement of a CancellableRun). Before that second, with no
// operation showing the window and no run open, it does nothing at all. The close box of any
// other window during a statement is held back and counts as the Cancel (the held-close hook
// tells the program whose it was).
//
// Running events inside a statement is delicate: nothing may run another statement on a
// connection whose statement is in progress. Input to other windows is held back for that, and
// readers that may be reached from a paint (the grids) ask StatementPollActive and show nothing
// until the statement is over. Reads that must not be cancelled, or that run from inside such a
// poll, take a QuietStatements scope.
//
// User-interface thread only.
#include <functional>

#include <QString>

class QObject;

namespace tl::ado {

using StatementPollFn = std::function<bool()>;

// Installs the poll (empty: statements are never stopped) and returns the previous one.
StatementPollFn SetStatementPoll(StatementPollFn poll);

// Called by providers as a statement starts (a statement started from inside a poll is not
// noted): how long it has run decides when its poll shows the status window.
void StatementStarting();

// Called by providers while a statement runs; true: stop it. Answers false without asking while
// a poll is already running or a QuietStatements scope is open.
bool PollRunningStatement();

// While a call on a server is waited for after its cancel was sent: the status window's events
// run (with input held back as in a poll, a press of its Cancel kept in its flag), without asking
// the poll again. Does nothing where the installed poll is not the default one, or where the
// default poll would not run events.
void RunEventsWhileWaiting();

// True while a poll runs events inside a statement.
bool StatementPollActive();

// Whether asking the poll now could stop a statement: a poll is installed, none is running, no
// QuietStatements scope is open, and (for the default poll) an operation shows the status
// window, a run is open or a stop was asked for (a server's statement outside these never shows
// the window by itself). Providers that must do extra work to poll at all (a thread of its own
// for the server's call) ask this first.
bool StatementPollMayStop();

// The default poll (see above).
bool StatusWindowPoll();

// The status window on the screen, whose input StatusWindowPoll lets through (the window sets
// itself when it is made and clears itself when it goes); null: all input is held back.
void SetStatusWindowObject(QObject* window);

// Input from the window system reaches a window's top-level window object (QWindow) before any of
// its widgets, and that object is no child of the widget it shows. The user interface installs
// this answer to "which widget does this window object show" (Qt Core alone cannot tell), so that
// a click or key on the status window gets to its Cancel; without it such input is held back.
void SetWindowObjectResolver(QObject* (*resolve)(QObject* windowObject));

// Called with the window (its widget when the resolver above knows it) whose close box was pressed
// while a poll held the close back; the close still counts as the Cancel. Null: none is called.
void SetHeldCloseHook(void (*hook)(QObject* window));

// Windows whose input the poll lets through besides the status window's (the test-set status
// window and manager, each with its own Cancel): added while they are open, removed when they go.
void SetRunWindowObject(QObject* window, bool open);

// A stop asked for from outside (SIGINT or SIGTERM of a run started from the command line).
// RequestStop only stores a flag, so a signal handler may call it; every poll and every
// CancellableRun answers true from then on.
void RequestStop();
bool StopRequested();

// A run of many statements or script lines that may go on for long (a test set, an SQL script, a
// macro). While one is open the statement poll works even without the status window. Poll(),
// cheap enough for every statement or loop turn, runs the window's events about every 100 ms and
// answers whether the run is to stop; a run that goes on for more than a second without the
// status window on the screen (outside a test set, whose displays have a Cancel of their own)
// shows it with its Cancel, and hides it again at its end. A Cancel
// seen by any poll while runs are open stops all of them (ShowStatus of a later command clears
// the window's flag, not this; the outermost run clears a flag left on a window no operation shows).
class CancellableRun {
 public:
  // title: the status window's first line when the run shows it.
  explicit CancellableRun(QString title);
  ~CancellableRun();
  CancellableRun(const CancellableRun&) = delete;
  CancellableRun& operator=(const CancellableRun&) = delete;

  bool Poll();
  // Whether a Cancel (or a signal) stopped the run.
  bool Cancelled() const;

 private:
  QString title_;
  long long lastSeen_ = 0;  // the run's start, or the last poll that saw a status window
  long long lastPoll_ = 0;
  bool shownByRun_ = false;
};

// Whether a CancellableRun is open.
bool CancellableRunOpen();

// Called when a Cancel (or a signal) is first seen while runs are open, from inside the poll of
// the statement it stopped, so that a script stops before its next statement instead of going on
// with what the stopped statement should have made. Empty: nothing is called. Returns the
// previous hook.
std::function<void()> SetRunCancelledHook(std::function<void()> hook);

// A Cancel that comes from outside the polls: the root main window closed during the command
// line's run, seen by a command's own loop (an import's rows) rather than a statement's poll, or
// held back by a poll. The status window's flag is set as its Cancel sets it (every row loop reads
// it), and the open runs stop as when a poll sees a Cancel (the run-cancelled hook is called, so
// that a script stops before its next statement). The close box held back by a poll takes the
// same route.
void CancelWhatRuns();

// Stops the open runs as a Cancel does (the run-cancelled hook is called), for a reason that is
// nobody's Cancel: a window of an unattended run that waits for an answer nobody can give. The
// reason stays readable (RunStopReason) until the outermost run ends, so that the run ends with
// it in words instead of a Cancel's message. False, and nothing done, when no run is open, no
// hook is installed to stop it, or the runs were stopped already.
bool StopRunsFor(const QString& reason);
// The reason the open runs were stopped for; empty when they were not, or by a Cancel.
QString RunStopReason();

// A Cancel that a command keeps (a Cancel that keeps the rows done, whose last statements then
// keep them): inside this scope the polls pass over the Cancel seen before it, so that those
// statements run through the same cancellable path, and answer only a new press of Cancel (or of
// the close box) and a signal's stop. The Cancel seen before stays for the command to see after
// the scope; a new one stays too.
class KeptCancel {
 public:
  KeptCancel();
  ~KeptCancel();
  KeptCancel(const KeptCancel&) = delete;
  KeptCancel& operator=(const KeptCancel&) = delete;
  // Whether a new Cancel (or a signal's stop) came inside the scope.
  bool CancelledAgain() const;

 private:
  bool statusFlag_ = false;
  bool runsFlag_ = false;
};

// A Cancel whose statement the server has not confirmed as stopped (it may still complete there):
// the provider notes its words, so that a run the Cancel stopped ends with them instead of
// "Operation Cancelled". Cleared as the outermost CancellableRun opens; empty when none was noted.
void NoteCancelUnconfirmed(const QString& words);
QString CancelUnconfirmedWords();

// Statements run inside this scope are never polled, so they neither run events nor stop.
class QuietStatements {
 public:
  QuietStatements();
  ~QuietStatements();
  QuietStatements(const QuietStatements&) = delete;
  QuietStatements& operator=(const QuietStatements&) = delete;
};

}  // namespace tl::ado
