#pragma once
// How many times ShowStatus (shared/AppGlobals.h) has prepared the status window since the
// program started: code that showed the window for a while asks whether anybody has shown it
// since before it hides it again.
//
// The Cancel of a run (a macro, a test set, an SQL script: the data layer's CancellableRun) lives
// longer than the command it was pressed in. The data layer installs the run's side of the status
// protocol here: it is told of a Cancel found raised on the status window (read by a command's
// StatusCancelled, or left on the window as a step of the command shows or hides it) and answers
// whether the open runs stand cancelled. ShowStatus then leaves that Cancel on the window, so that
// every later step of a command (a copy to a workbook after its table) and of the run stops at
// once instead of starting afresh.

namespace tl {

long long StatusShowCount();

// raised: the window's Cancel is up. Answers whether a Cancel holds for the open runs (false when
// none is open). Null: no run's Cancel is kept.
using RunCancelCarry = bool (*)(bool raised);
void SetRunCancelCarry(RunCancelCarry carry);

}  // namespace tl
