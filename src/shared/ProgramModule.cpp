#include "shared/ProgramModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <utility>

namespace tl {

QString ProgramModulePath(const char* environmentVariable, const QString& fileName, const QString& buildTreePath) {
  const QString given = qEnvironmentVariable(environmentVariable);
  if (!given.isEmpty()) return given;
  const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tallomir/") + fileName;
  if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
  return buildTreePath;
}

const ProgramModuleFunction& LoadProgramModule(const QString& path, const char* symbol, const QString& moduleName) {
  static std::map<std::pair<QString, QString>, ProgramModuleFunction> tried;
  const auto key = std::make_pair(path, QString::fromLatin1(symbol));
  const auto found = tried.find(key);
  if (found != tried.end()) return found->second;
  ProgramModuleFunction& module = tried[key];
  if (path.isEmpty()) {
    module.error = moduleName + QStringLiteral(" was not installed with the program");
    return module;
  }
  // The QLibrary goes out of scope without unloading: the module stays for the rest of the run.
  QLibrary library(path);
  if (!library.load()) {
    module.error = library.errorString();
    return module;
  }
  module.function = library.resolve(symbol);
  // The loader says nothing useful here ("Unknown error"): a library of another kind in the
  // module's place.
  if (!module.function)
    module.error = QStringLiteral("%1 does not export %2").arg(path, QString::fromLatin1(symbol));
  return module;
}

}  // namespace tl
