#pragma once
// Joins the subsystems above the shell into the program, once, before the first window is made:
// each installs what it implements of the shell's interfaces (the kind of main window, menu
// handlers, forms) and of the other subsystems' hooks.

namespace tl {

// What a main window is made of: the workspace's window, and the commands and forms of every
// subsystem. The tests of a main window run with this much (their test main calls it).
void WireWindows();

// The whole program: WireWindows, then the process-wide services that follow the databases
// opened in the windows (the audit trail). The program runs it first thing.
void WireProgram();

// What the subsystems do once the windows are gone, before the process objects are released:
// workbooks the output left unshown are saved and shown.
void FinishProgram();

}  // namespace tl
