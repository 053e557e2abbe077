#pragma once
// The session's runtime folder (XDG_RUNTIME_DIR: sockets, locks) for a run whose environment has
// none, as a scheduler's (cron) has not. Qt then falls back on a folder of its own in the
// temporary folder and says so on the error stream on every start ("XDG_RUNTIME_DIR not set,
// defaulting to ..."); the program takes the same folder itself, quietly, before the application
// object is made, so that its child processes (the web engine's) find it too.
//
// The folder is <temporary folder>/runtime-<user>, the user's alone (0700) and no link; one that
// another user made or that is a link is not taken: a fresh private folder (mkdtemp) is made
// instead. A folder that cannot be made leaves the variable unset (Qt says why then).

#include <QString>

namespace tl {

// Sets XDG_RUNTIME_DIR when it is unset or empty; answers the folder it names afterwards (empty
// when none could be made). Main thread, before the application object is made.
QString EnsureRuntimeFolder();

}  // namespace tl
