#include "shared/ConnectionReference.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "shared/ConnectionPairs.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"

namespace tl {

namespace {

// The keys that tell which database a connection string opens, each with the spellings the
// readers of the data-access layer accept, in the order they make up a folder's name.
struct IdentityKey {
  const char* shown;
  std::initializer_list<const char*> spellings;
};
const IdentityKey kIdentityKeys[] = {
    {"DSN", {"DSN", "FILEDSN"}},
    {"SERVER", {"SERVER", "HOST", "DATA SOURCE", "ADDRESS", "ADDR", "NETWORK ADDRESS"}},
    {"PORT", {"PORT"}},
    {"DATABASE", {"DATABASE", "DB", "INITIAL CATALOG", "DBQ"}},
    {"UID", {"UID", "USER ID", "USER", "USERNAME"}},
};

QString IdentityText(const QString& connectionString) {
  const auto pairs = ConnectionStringPairs(connectionString);
  QString out;
  for (const IdentityKey& key : kIdentityKeys) {
    for (const char* spelling : key.spellings) {
      const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) {
        return p.first == QLatin1String(spelling) && !p.second.isEmpty();
      });
      if (it == pairs.end()) continue;
      if (!out.isEmpty()) out += QLatin1Char(';');
      out += QLatin1String(key.shown) + QLatin1Char('=') + it->second;
      break;
    }
  }
  return out;
}

// Names compared as LegalFileName leaves them after any number of passes: a run of "_" counts
// as one, so that an old folder's name read again names the same database.
QString SameNameForm(QString name) {
  while (name.contains(QLatin1String("__"))) name.replace(QLatin1String("__"), QLatin1String("_"));
  return name.toCaseFolded();
}

// Moves every entry of from into to, one whose name is taken there under the first free name
// ("Properties(1).txt"); removes from when emptied.
void MoveEntries(const QString& from, const QString& to) {
  QDir source(from);
  const QStringList names = source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    QString target = JoinPath(to, name);
    if (QFileInfo::exists(target)) target = UniqueFileName(target);
    if (!QDir().rename(JoinPath(from, name), target))
      WriteTraceLog(QStringLiteral("Data folder: could not move ") + name);
  }
  if (source.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) QDir().rmdir(from);
}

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

std::vector<std::pair<QString, QString>> ConnectionStringPairs(const QString& s) {
  // The one reading the password mask shares (ConnectionPairs.h): what is read here as a password
  // is exactly what the mask hides.
  std::vector<std::pair<QString, QString>> out;
  for (ConnectionPair& p : ReadConnectionPairs(s)) out.emplace_back(std::move(p.key), std::move(p.value.value));
  return out;
}

QString ShownReference(const QString& reference) { return MaskPasswords(reference); }

QString ShownDatabaseName(const QString& reference) { return FileNamePart(ShownReference(reference)); }

QString DataFolderName(const QString& connectionString) {
  // Made from the shown text: a password inside another value (one whose brace is never closed)
  // is masked before the value is taken.
  const QString shown = ShownReference(connectionString);
  const QString identity = IdentityText(shown);
  return LegalFileName(identity.isEmpty() ? shown : identity);
}

int AdoptOldDataFolders(const QString& connectionString) {
  const QString dataFolder = UserDataFolder();
  const QString name = DataFolderName(connectionString);
  const QString target = JoinPath(dataFolder, name);
  const QString same = SameNameForm(name);
  // The folder of this very string first, then any other folder named after a string of the
  // same database with a password in it (one typed wrong, or changed since).
  QStringList old;
  const QString exact = LegalFileName(connectionString);
  if (exact != name && QFileInfo(JoinPath(dataFolder, exact)).isDir()) old << exact;
  const QStringList folders = QDir(dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& folder : folders) {
    if (folder == name || old.contains(folder) || !svIsConnectionString(folder, true)) continue;
    if (ShownReference(folder) == folder) continue;  // no password in its name
    if (SameNameForm(DataFolderName(folder)) == same) old << folder;
  }
  int adopted = 0;
  for (const QString& folder : old) {
    const QString from = JoinPath(dataFolder, folder);
    if (!QFileInfo(target).isDir()) {
      if (!QDir().rename(from, target)) {
        WriteTraceLog(QStringLiteral("Data folder: could not rename an older folder to ") + name);
        continue;
      }
    } else {
      MoveEntries(from, target);
    }
    WriteTraceLog(QStringLiteral("Data folder: took in an older folder as ") + name);
    ++adopted;
  }
  return adopted;
}

}  // namespace tl
