#pragma once
// Where a running script is: a host member called from a script reads the line it was called
// from (a failed member's line names it).

namespace tl::vbs {

// The line of the statement the innermost run of an engine on this thread is at; 0 outside a run.
int RunningLine();

}  // namespace tl::vbs
