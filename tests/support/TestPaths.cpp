// The folders of the source and build trees (given to this file alone; see TestEnv.h).
#include "TestEnv.h"

namespace tltest {

QString SourcePath(const QString& relative) {
  return QStringLiteral(TL_TEST_SOURCE_ROOT "/") + relative;
}

QString BuildPath(const QString& relative) {
  return QStringLiteral(TL_TEST_BUILD_ROOT "/") + relative;
}

QString BrivexProgram() {
  return QStringLiteral(TL_TEST_BRIVEX);
}

}  // namespace tltest
