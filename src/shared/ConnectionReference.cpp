#include "shared/ConnectionReference.h"

#include <QFileInfo>

namespace tl {

namespace {

// Where a connection string's key stands: at the start of the text or after a ";", blanks allowed
// between. ("/data/dsn=old/w.db" holds "dsn=" inside a folder's name.)
bool StartsAKey(const QString& text, qsizetype at) {
  for (qsizetype i = at - 1; i >= 0; --i) {
    if (text[i] == QLatin1Char(';')) return true;
    if (!text[i].isSpace()) return false;
  }
  return true;
}

bool HoldsAKey(const QString& text) {
  for (const char* key : {"DSN=", "DRIVER=", "Provider="}) {
    const QLatin1String k(key);
    for (qsizetype at = text.indexOf(k, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(k, at + 1, Qt::CaseInsensitive)) {
      if (StartsAKey(text, at)) return true;
    }
  }
  return false;
}

}  // namespace

bool svIsConnectionString(const QString& text, bool bUdlIsFile) {
  if (HoldsAKey(text)) {
    // A file that exists is a file, whatever its folder is called.
    if (QFileInfo(text).isFile()) return false;
    // One key whose value is a path ("dsn=old/w.db", no ";"): a relative path whose first folder
    // is named so. A driver named in braces may hold anything.
    if (!text.contains(QLatin1Char(';'))) {
      const QString value = text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
      if (value.contains(QLatin1Char('/')) && !value.startsWith(QLatin1Char('{'))) return false;
    }
    return true;
  }
  if (text.right(4).toLower() == QLatin1String(".udl")) return !bUdlIsFile;
  return false;
}

}  // namespace tl
