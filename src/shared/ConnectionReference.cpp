#include "shared/ConnectionReference.h"

namespace tl {

bool svIsConnectionString(const QString& text, bool bUdlIsFile) {
  for (const char* key : {"DSN=", "DRIVER=", "Provider="}) {
    if (text.contains(QLatin1String(key), Qt::CaseInsensitive)) return true;
  }
  if (text.right(4).toLower() == QLatin1String(".udl")) return !bUdlIsFile;
  return false;
}

}  // namespace tl
