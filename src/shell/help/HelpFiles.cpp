// Where help pages are read from: the folder "help" beside the help file, or the compiled help
// file itself, unpacked with chmlib into the temporary folder.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shell/help/HTMLHelp.h"

#if __has_include(<chm_lib.h>)
#include <chm_lib.h>
#define TL_HAVE_CHMLIB 1
#else
#define TL_HAVE_CHMLIB 0
#endif

namespace tl {

namespace {

// A page name from a link or a caller: "/", "::/" and an anchor taken off, "\" read as "/".
// Empty when the name would leave its folder.
QString CleanPageName(const QString& page) {
  QString name = page;
  const qsizetype anchor = name.indexOf(QLatin1Char('#'));
  if (anchor >= 0) name.truncate(anchor);
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.startsWith(QLatin1String("::/"))) name = name.mid(3);
  while (name.startsWith(QLatin1Char('/'))) name = name.mid(1);
  const QStringList parts = name.split(QLatin1Char('/'));
  for (const QString& part : parts) {
    if (part == QLatin1String("..")) return QString();
  }
  return name;
}

// The file of name inside folder; a name that differs only in letter case counts too, as page
// names inside a compiled help file ignore case.
QString FileInFolder(const QString& folder, const QString& name) {
  if (name.isEmpty() || !FolderExists(folder)) return QString();
  const QString exact = JoinPath(folder, name);
  if (FileExists(exact)) return exact;
  QString current = folder;
  const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    const QStringList entries =
        QDir(current).entryList(last ? QDir::Files : QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QString match;
    for (const QString& entry : entries) {
      if (entry.compare(parts[i], Qt::CaseInsensitive) == 0) {
        match = entry;
        break;
      }
    }
    if (match.isEmpty()) return QString();
    current = JoinPath(current, match);
  }
  return current;
}

// Size and time of the compiled file when it was last unpacked; a changed file is unpacked anew.
QString StampOf(const QString& chmFile) {
  const QFileInfo info(chmFile);
  return QString::number(info.size()) + QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
}

const QLatin1String kStampFile(".unpacked");

#if TL_HAVE_CHMLIB

// Entries larger than this are not unpacked: no page of a help file comes near it, and a damaged
// file must not make the program allocate or write gigabytes.
constexpr LONGUINT64 kMaxEntryBytes = 64ull * 1024 * 1024;

struct ExtractContext {
  QString folder;
  bool failed = false;
};

// An entry name of the archive as a relative path inside the target folder; empty for the
// archive's own entries and for names that would leave the folder.
QString SafeEntryPath(const char* path) {
  const QString name = QString::fromUtf8(path);
  if (!name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/'))) return QString();
  const QString rel = name.mid(1);
  if (rel.isEmpty() || rel.startsWith(QLatin1Char('#')) || rel.startsWith(QLatin1Char('$'))) return QString();
  const QStringList parts = rel.split(QLatin1Char('/'));
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('\\')))
      return QString();
  }
  return rel;
}

int ExtractEntry(struct chmFile* h, struct chmUnitInfo* ui, void* context) {
  auto* ctx = static_cast<ExtractContext*>(context);
  const QString rel = SafeEntryPath(ui->path);
  if (rel.isEmpty() || ui->length > kMaxEntryBytes) return CHM_ENUMERATOR_CONTINUE;
  const QString target = JoinPath(ctx->folder, rel);
  if (!QDir().mkpath(FolderPart(target))) {
    ctx->failed = true;
    return CHM_ENUMERATOR_CONTINUE;
  }
  std::vector<unsigned char> buffer(static_cast<std::size_t>(ui->length));
  LONGINT64 got = 0;
  if (ui->length > 0) got = chm_retrieve_object(h, ui, buffer.data(), 0, static_cast<LONGINT64>(ui->length));
  if (got < 0 || static_cast<LONGUINT64>(got) != ui->length) {
    ctx->failed = true;
    return CHM_ENUMERATOR_CONTINUE;
  }
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(buffer.data()), static_cast<qint64>(buffer.size())) != static_cast<qint64>(buffer.size()) ||
      !file.commit())
    ctx->failed = true;
  return CHM_ENUMERATOR_CONTINUE;
}

#endif

}  // namespace

bool HelpFileReaderAvailable() { return TL_HAVE_CHMLIB != 0; }

QString UnpackedHelpFile(const QString& chmFile) {
  // One folder per compiled file, so two help files of the same name in different folders do not
  // mix; it mirrors the program folder (the pages in its folder "help"), so the unpacked pages are
  // found the way shipped ones are.
  const QByteArray key = QCryptographicHash::hash(QFileInfo(chmFile).absoluteFilePath().toUtf8(),
                                                  QCryptographicHash::Sha1).toHex().left(10);
  QString base = QFileInfo(chmFile).completeBaseName();
  if (base.isEmpty()) base = QStringLiteral("help");
  const QString folder = JoinPath(TempFolder.isEmpty() ? QDir::tempPath() : TempFolder,
                                  QStringLiteral("help/") + base + QLatin1Char('-') + QString::fromLatin1(key));
  return JoinPath(folder, FileNamePart(chmFile));
}

QString HelpPagesFolder(const QString& helpFile) { return FolderPart(helpFile) + QStringLiteral("help"); }

bool HelpFilePresent(const QString& helpFile) {
  if (helpFile.isEmpty()) return false;
  return FileExists(helpFile) || FolderExists(HelpPagesFolder(helpFile));
}

bool ExtractHelpFile(const QString& chmFile, const QString& folder) {
#if TL_HAVE_CHMLIB
  if (!FileExists(chmFile)) return false;
  struct chmFile* h = chm_open(QFile::encodeName(chmFile).constData());
  if (!h) return false;
  ExtractContext ctx;
  ctx.folder = folder;
  bool ok = QDir().mkpath(folder);
  if (ok) ok = chm_enumerate(h, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, ExtractEntry, &ctx) != 0;
  chm_close(h);
  return ok && !ctx.failed;
#else
  Q_UNUSED(chmFile);
  Q_UNUSED(folder);
  return false;
#endif
}

QString LocateHelpPage(const QString& helpFile, const QString& page) {
  const QString name = CleanPageName(page);
  if (name.isEmpty()) return QString();
  const QString shipped = FileInFolder(HelpPagesFolder(helpFile), name);
  if (!shipped.isEmpty()) return shipped;
  if (!HelpFileReaderAvailable() || !FileExists(helpFile)) return QString();

  const QString unpacked = UnpackedHelpFile(helpFile);
  const QString folder = HelpPagesFolder(unpacked);
  const QString stampFile = JoinPath(FolderPart(unpacked), kStampFile);
  const QString stamp = StampOf(helpFile);
  QFile existing(stampFile);
  const bool current = existing.open(QIODevice::ReadOnly) && QString::fromUtf8(existing.readAll()) == stamp;
  existing.close();
  if (!current) {
    // A stale or half-written copy goes first; the stamp is written only after a complete unpack,
    // so a failed one is tried again on the next request.
    QDir(folder).removeRecursively();
    QFile::remove(stampFile);
    if (!ExtractHelpFile(helpFile, folder)) return FileInFolder(folder, name);
    QSaveFile out(stampFile);
    if (out.open(QIODevice::WriteOnly)) {
      out.write(stamp.toUtf8());
      out.commit();
    }
  }
  return FileInFolder(folder, name);
}

}  // namespace tl
