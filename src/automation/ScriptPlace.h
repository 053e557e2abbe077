#pragma once
// Where the innermost running script is, for the line of a member that failed there: the macro's
// file name (a script text's name) and " line " + the line of the statement that runs now
// ("run.tl line 4"); empty outside a run. User-interface thread only.

#include <QString>

namespace tl {

QString RunningScriptPlace();

}  // namespace tl
