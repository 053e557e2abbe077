/*
 * Creates, imports, renames, copies, deletes and describes files in the data folder. Questions to
 * the user go through callbacks passed in by the caller, so the logic runs without widgets and
 * keeps no state between calls. Rename and duplicate act on the main file first and touch the
 * companion only once that succeeded; what happens to the companion never changes the result
 * returned.
 */
#include "datasources/DataLinks.h"

#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace tl {

namespace {
const QString kCompanion = QStringLiteral(".Properties.txt");
}

QString DefaultLinkDescription(const QString& connection) {
  const QString provider = ConnectionValue(connection, QStringLiteral("Provider"));
  if (provider.isEmpty()) return GetMessageText(-1, QStringLiteral("New Datalink"));
  const QString source = ConnectionValue(connection, QStringLiteral("Data Source"));
  const QString location = ConnectionValue(connection, QStringLiteral("Location"));
  // "Provider=P;Data Source=S;Location=L" gives "S on P at L"; without the source it is "P at L".
  QString out = source.isEmpty() ? provider : source + QStringLiteral(" on ") + provider;
  if (!location.isEmpty()) out += QStringLiteral(" at ") + location;
  return out;
}

NewLinkResult SaveNewLink(const QString& dataFolder, const QString& connection,
                          const std::function<QString(const QString&)>& ask,
                          const std::function<void()>& invalid,
                          const std::function<bool(const QString&)>& overwrite, QString* writtenPath) {
  QString description = DefaultLinkDescription(connection);
  // Each round proposes the last cleaned answer instead of the default, so the user corrects a
  // refused name rather than typing it again.
  for (;;) {
    const QString answer = ask(description);
    if (answer.isEmpty()) return NewLinkResult::Cancelled;
    description = LegalFileName(answer);
    if (!IsLegalFileName(description)) {
      invalid();
      continue;
    }
    const QString file = JoinPath(dataFolder, description + QStringLiteral(".udl"));
    if (FileExists(file) && !overwrite(file)) continue;
    WriteConnectionFile(file, connection);
    if (writtenPath) *writtenPath = file;
    return NewLinkResult::Written;
  }
}

QString ImportLinkFile(const QString& source, const QString& dataFolder,
                       const std::function<bool(const QString&)>& overwrite) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return {};
  // The source is read whole before the target is opened, so importing a file onto itself works.
  const QByteArray bytes = in.readAll();
  const QString target = JoinPath(dataFolder, FileNamePart(source));
  // Canonical paths resolve symbolic links and "..", so one file reached by two spellings needs no
  // overwrite question. A missing target has an empty canonical path and counts as different.
  const bool same = QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
  if (!same && FileExists(target) && !overwrite(target)) return {};
  // QSaveFile replaces the target only at commit, so a failed or short write leaves an existing
  // link as it was.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return {};
  return target;
}

RenameResult RenameEntry(const QString& folder, const QString& oldName, const QString& newName,
                         const QString& openDatabase) {
  // Tested before the open database, so confirming its unchanged name is no refusal.
  if (newName == oldName) return RenameResult::Unchanged;
  const QString oldPath = JoinPath(folder, oldName);
  const QString newPath = JoinPath(folder, newName);
  // This compares path texts, so openDatabase must be spelled the way JoinPath builds oldPath.
  if (!openDatabase.isEmpty() && openDatabase == oldPath) return RenameResult::IsOpenDatabase;
  // QFile::rename refuses an existing target, so nothing is overwritten.
  if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || !QFile::rename(oldPath, newPath))
    return RenameResult::Failed;
  QFile::rename(oldPath + kCompanion, newPath + kCompanion);  // usually there is none
  return RenameResult::Renamed;
}

void RemoveEntry(const QString& file) {
  QFile::remove(file);
  QFile::remove(file + kCompanion);
}

namespace {
// The kind of database a file holds, read from its first bytes (never from its name).
QString DatabaseKind(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return GetMessageText(-1, QStringLiteral("Unreadable"));
  // The tests below look at 19 bytes at most (offset 4 plus 15). A shorter file yields a shorter
  // head, matches nothing and ends as "Not a database file".
  const QByteArray head = f.read(32);
  // The explicit length 16 takes the closing zero byte into the comparison; a plain C string would
  // stop before it.
  if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
    return GetMessageText(-1, QStringLiteral("Working database (SQLite)"));
  if (head.mid(4, 15) == "Standard Jet DB")
    return GetMessageText(-1, QStringLiteral("Access database (Jet), opened read-only"));
  if (head.mid(4, 15) == "Standard ACE DB")
    return GetMessageText(-1, QStringLiteral("Access database (ACE), opened read-only"));
  if (head.startsWith("[oledb]")) return GetMessageText(-1, QStringLiteral("Database link"));
  return GetMessageText(-1, QStringLiteral("Not a database file"));
}
}  // namespace

QString DatabaseFileProperties(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists() || !info.isFile()) return {};
  const QLocale c = QLocale::c();
  // An invalid time becomes an empty text, so its line still appears, with nothing after the
  // label.
  const auto stamp = [](const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(); };
  const auto line = [](const char* label, const QString& value) {
    return GetMessageText(-1, QLatin1String(label)) + QStringLiteral(": ") + value + QLatin1Char('\n');
  };
  QString out;
  out += line("Name", info.fileName());
  out += line("Folder", info.absolutePath());
  out += line("Kind", DatabaseKind(file));
  out += line("Size", c.toString(info.size()) + QStringLiteral(" bytes"));
  out += line("Modified", stamp(info.lastModified()));
  // Not every file system records a creation time; the line is left out then.
  if (info.birthTime().isValid()) out += line("Created", stamp(info.birthTime()));
  out += line("Read-only", GetMessageText(-1, info.isWritable() ? QStringLiteral("No") : QStringLiteral("Yes")));
  out += line("Properties file",
              FileExists(file + kCompanion) ? info.fileName() + kCompanion : GetMessageText(-1, QStringLiteral("(none)")));
  return out;
}

QString DuplicateEntry(const QString& file) {
  const QString target = UniqueFileName(file);
  if (!CopyFileIfMissing(file, target)) return {};
  if (FileExists(file + kCompanion)) CopyFileIfMissing(file + kCompanion, target + kCompanion);
  return target;
}

}  // namespace tl
