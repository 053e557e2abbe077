#pragma once
// Where the innermost running script is, for the line of a member that failed there: the macro's
// file name (a script text's name) and " line " + the line of the statement that runs now
// ("run.tl line 4"); empty outside a run. User-interface thread only.

#include <QString>

namespace tl {

QString RunningScriptPlace();

// A member call of the innermost running script that raised a script error (call: the place and
// the call, "run.tl line 4: tlm.Gaps("Payments")"). When that error stops the script in an
// unattended run, its description is said after the call, as a member's failure is.
void NoteRaisingCall(const QString& call, const QString& description);

}  // namespace tl
