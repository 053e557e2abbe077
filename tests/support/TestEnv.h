#pragma once
// Every test binary runs in a sandbox: HOME, the XDG folders, the temporary folder and the
// machine-wide settings folder point into one fresh temporary folder, so tests never read or
// write the real user's settings, documents or logs.
#include <QString>
#include <QStringList>

namespace tltest {

// Root of this process's sandbox (created on first use, removed at exit).
QString SandboxRoot();

// A fresh empty folder inside the sandbox, unique per call.
QString FreshDir(const QString& hint = QStringLiteral("t"));

// Writes bytes to a file (creating folders); returns the path.
QString WriteFile(const QString& path, const QByteArray& bytes);

// Reads a whole file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// A file or folder of the project's source tree by its path from the tree's top
// ("tests/findings/x.csv"), and one of the build tree by its path from the build folder
// ("tests/updater/libs"); the program the build made. The absolute folders are compiled into one
// small file (TestPaths.cpp) alone, so that the tests compile the same in a clone in another folder
// and come from the compiler cache there.
QString SourcePath(const QString& relative);
QString BuildPath(const QString& relative);
QString BrivexProgram();

// Runs the distribution's python3 (the one python3-openpyxl installs for) with a script and its
// arguments; its standard output, trimmed. Not finishing within a minute or ending with another
// status than 0 fails the test (with the script's error stream).
QString RunPython(const QString& script, const QStringList& args);

// Removes the sandbox (called by the test mains at exit).
void RemoveSandbox();

// Under the address sanitizer the web engine's own code trips it (a sized delete of the wrong type
// when a page closes, leaks at exit), which would abort the whole test binary: a test that loads
// pages runs in a child process of this binary with those two checks off, one child for it and the
// later tests of its suite. Call first in such a test: true when its body should run here (no
// sanitizer, or this is the child); false when the child ran it, whose outcome is then this test's
// (failed, or skipped when the engine could not run there; a test it never reached gets a child).
bool RunWebTestHereOrIsolated();

}  // namespace tltest
