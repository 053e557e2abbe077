/*
 * Cuts the program folder off connection references for storing, puts it back before relative data
 * links for connecting, and screens new file names by extension.
 */
#include "workspace/database/DatabaseReference.h"

#include <QDir>

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Paths.h"

namespace tl {

QString StoredDatabaseReference(const QString& reference, const QString& programFolder) {
  if (programFolder.isEmpty() || !svIsConnectionString(reference, false)) return reference;
  if (!reference.startsWith(programFolder, Qt::CaseInsensitive)) return reference;
  // With programFolder "/opt/app/", "/opt/app/links/a.udl" is kept as "links/a.udl", which
  // ConnectionTarget can join again.
  return reference.mid(programFolder.size());
}

QString ConnectionTarget(const QString& reference) {
  if (!reference.endsWith(QLatin1String(".udl"), Qt::CaseInsensitive)) return reference;
  if (ProgramFolder.isEmpty() || !QDir::isRelativePath(reference)) return reference;
  return JoinPath(ProgramFolder, reference);
}

bool HasDatabaseFileExtension(const QString& fileName) {
  for (const char* ext : {".db", ".sqlite", ".mdb", ".accdb"}) {
    // A match anywhere counts, so "sales.db3" passes through ".db".
    if (fileName.contains(QLatin1String(ext), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace tl
