#include "shared/InternetShortcut.h"

#include <QFile>

namespace tl {

QString InternetShortcutAddress(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  // Both kinds hold the address on a line "URL=..." (any letter case); the first one counts.
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive)) return line.mid(4).trimmed();
  }
  return {};
}

}  // namespace tl
