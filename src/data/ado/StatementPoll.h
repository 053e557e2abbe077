#pragma once
// Keeping long statements cancellable. One SQLite statement of a command (the sort of two million
// rows, a summary's GROUP BY) can run for many seconds inside the database engine, where the row
// loops' yields every 1000 rows never come. The SQLite provider asks PollRunningStatement about
// every 100 ms while a statement runs; the poll answers whether the statement is to stop, and a
// statement stopped that way fails with ado::err::kCancelled, its changes undone.
//
// The installed poll (StatusWindowPoll unless a test installs another) lets the status window's
// Cancel through only while an operation shows that window: it runs pending events with every
// user input held back except the status window's, and answers the window's cancel flag. With no
// operation on the screen it does nothing at all.
//
// Running events inside a statement is delicate: nothing may run another statement on a
// connection whose statement is in progress. Input to other windows is held back for that, and
// readers that may be reached from a paint (the grids) ask StatementPollActive and show nothing
// until the statement is over. Reads that must not be cancelled, or that run from inside such a
// poll, take a QuietStatements scope.
//
// User-interface thread only.
#include <functional>

class QObject;

namespace tl::ado {

using StatementPollFn = std::function<bool()>;

// Installs the poll (empty: statements are never stopped) and returns the previous one.
StatementPollFn SetStatementPoll(StatementPollFn poll);

// Called by providers while a statement runs; true: stop it. Answers false without asking while
// a poll is already running or a QuietStatements scope is open.
bool PollRunningStatement();

// True while a poll runs events inside a statement.
bool StatementPollActive();

// Whether asking the poll now could stop a statement: a poll is installed, none is running, no
// QuietStatements scope is open, and (for the default poll) an operation shows the status
// window. Providers that must do extra work to poll at all (a thread of its own for the server's
// call) ask this first.
bool StatementPollMayStop();

// The default poll (see above).
bool StatusWindowPoll();

// The status window on the screen, whose input StatusWindowPoll lets through (the window sets
// itself when it is made and clears itself when it goes); null: all input is held back.
void SetStatusWindowObject(QObject* window);

// Statements run inside this scope are never polled, so they neither run events nor stop.
class QuietStatements {
 public:
  QuietStatements();
  ~QuietStatements();
  QuietStatements(const QuietStatements&) = delete;
  QuietStatements& operator=(const QuietStatements&) = delete;
};

}  // namespace tl::ado
