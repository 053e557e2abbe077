#include "datasources/DataLinks.h"

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tl {

namespace {
const QString kCompanion = QStringLiteral(".Properties.txt");
}

QString ConnectionStringValue(const QString& key, const QString& text) {
  const QString probe = key + QLatin1Char('=');
  const qsizetype at = text.indexOf(probe, 0, Qt::CaseInsensitive);
  if (at < 0) return {};
  const qsizetype from = at + probe.size();
  const qsizetype semi = text.indexOf(QLatin1Char(';'), from);
  return semi < 0 ? text.mid(from) : text.mid(from, semi - from);
}

QString DefaultLinkDescription(const QString& connection) {
  const QString provider = ConnectionStringValue(QStringLiteral("Provider"), connection);
  if (provider.isEmpty()) return GetMessageText(-1, QStringLiteral("New Datalink"));
  const QString source = ConnectionStringValue(QStringLiteral("Data Source"), connection);
  const QString location = ConnectionStringValue(QStringLiteral("Location"), connection);
  QString out = source.isEmpty() ? provider : source + QStringLiteral(" on ") + provider;
  if (!location.isEmpty()) out += QStringLiteral(" at ") + location;
  return out;
}

NewLinkResult SaveNewLink(const QString& dataFolder, const QString& connection,
                          const std::function<QString(const QString&)>& ask,
                          const std::function<void()>& invalid,
                          const std::function<bool(const QString&)>& overwrite, QString* writtenPath) {
  QString description = DefaultLinkDescription(connection);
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
  const QByteArray bytes = in.readAll();
  const QString target = JoinPath(dataFolder, FileNamePart(source));
  const bool same = QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
  if (!same && FileExists(target) && !overwrite(target)) return {};
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return {};
  return target;
}

RenameResult RenameEntry(const QString& folder, const QString& oldName, const QString& newName,
                         const QString& openDatabase) {
  if (newName == oldName) return RenameResult::Unchanged;
  const QString oldPath = JoinPath(folder, oldName);
  const QString newPath = JoinPath(folder, newName);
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

QString DuplicateEntry(const QString& file) {
  const QString target = UniqueFileName(file);
  if (!CopyFileIfMissing(file, target)) return {};
  if (FileExists(file + kCompanion)) CopyFileIfMissing(file + kCompanion, target + kCompanion);
  return target;
}

}  // namespace tl
