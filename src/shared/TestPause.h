#pragma once
// The one pause point the program offers its own tests of a moment (a Cancel clicked, a window
// closed, a signal sent while a step runs): a test names the step, and the program stops there
// until the test has done what it does at that moment. Off unless both variables are set, which
// no user's run sets:
//   TL_TEST_PAUSE_AT    text that names the step: the first trace line (WriteTraceLog, written
//                       or not) or pause point whose text contains it, once per run;
//   TL_TEST_PAUSE_FILE  a file the program creates as it stops there and waits, without running
//                       any event, until the test removes it; the program then goes on. A stop
//                       the program takes meanwhile (a signal) adds the line "Stop taken" to it.
// A click or a close request made meanwhile waits in the window system's queue as it does for a
// program busy in that step; a signal's stop is noted at once (its handler only notes it).
#include <QString>

namespace tl {

// Stops here when the step's text contains TL_TEST_PAUSE_AT (see above); returns at once
// otherwise. Any thread may call it.
void TestPausePoint(const QString& step);

}  // namespace tl
