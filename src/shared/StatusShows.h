#pragma once
// How many times ShowStatus (shared/AppGlobals.h) has prepared the status window since the
// program started: code that showed the window for a while asks whether anybody has shown it
// since before it hides it again.

namespace tl {

long long StatusShowCount();

}  // namespace tl
