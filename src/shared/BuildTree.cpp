/*
 * Each function returns a path macro fixed at compile time, or a null QString when the build
 * leaves that macro undefined.
 */
#include "BuildTree.h"

namespace tl {

QString BuildTreeDataFolder() {
#ifdef TL_SOURCE_DATA_DIR
  return QStringLiteral(TL_SOURCE_DATA_DIR);
#else
  return QString();
#endif
}

QString BuildTreeLegacyReader() {
#ifdef TL_XLSREAD_PATH
  return QStringLiteral(TL_XLSREAD_PATH);
#else
  return QString();
#endif
}

QString BuildTreeWebEngineModule() {
#ifdef TL_WEB_ENGINE_MODULE
  return QStringLiteral(TL_WEB_ENGINE_MODULE);
#else
  return QString();
#endif
}

QString BuildTreeNetworkModule() {
#ifdef TL_NETWORK_MODULE
  // The macro must expand to a quoted literal, because QStringLiteral does not accept a runtime
  // string.
  return QStringLiteral(TL_NETWORK_MODULE);
#else
  return QString();
#endif
}

}  // namespace tl
