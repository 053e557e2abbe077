#pragma once
// The program's modules: shared libraries of its own that it loads when it first needs them
// rather than at start (the web engine, the network), because the libraries they pull in would
// cost every start more than the rest of the program. A module links Qt alone and exports one
// factory function; both sides include the module's interface header.
#include <QString>

namespace tl {

// The file of a module: $<environmentVariable> when set (tests, a packager's own layout), else the
// installed module in lib/tallomir beside the program's folder (../lib/tallomir/<fileName>), else
// buildTreePath (the module the build tree made, BuildTree.h; may be empty).
QString ProgramModulePath(const char* environmentVariable, const QString& fileName, const QString& buildTreePath);

// A module's exported function, or why there is none.
struct ProgramModuleFunction {
  void (*function)() = nullptr;
  QString error;
};

// Loads the module at path and finds its function symbol. A module once loaded stays loaded, and
// each path and symbol is tried once per process: the answer is the same for the rest of the run.
// An empty path fails with "<moduleName> was not installed with the program", a file that does not
// load with the loader's text, a library without the function with "<path> does not export
// <symbol>". GUI thread only.
const ProgramModuleFunction& LoadProgramModule(const QString& path, const char* symbol, const QString& moduleName);

}  // namespace tl
