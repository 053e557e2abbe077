#include "shared/DatabaseArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/cab/CabArchive.h"

namespace tl {

namespace {

std::string LocalBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Cabinets from elsewhere may store 8-bit names without the UTF-8 mark; such a name is read as
// Latin-1 when it is not valid UTF-8.
QString EntryName(const CabEntry& e) {
  const QByteArray raw = QByteArray::fromStdString(e.name);
  if (e.nameIsUtf8) return QString::fromUtf8(raw);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(raw);
  if (decoder.hasError()) return QString::fromLatin1(raw);
  return text;
}

// The cabinet listing's 20-character date and time: "mm-dd-yyyy hh:mm:ssa".
QString EntryDateText(const CabEntry& e) {
  const int hour12 = e.hour % 12 == 0 ? 12 : e.hour % 12;
  const char half = e.hour < 12 ? 'a' : 'p';
  return QString::asprintf("%02d-%02d-%04d %2d:%02d:%02d%c", e.month, e.day, e.year, hour12, e.minute, e.second,
                           half);
}

// name with "(n)" put before its extension: "Doc 1.doc" -> "Doc 1(2).doc".
QString NumberedName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString number = QStringLiteral("(%1)").arg(n);
  if (dot <= 0) return name + number;
  return name.left(dot) + number + name.mid(dot);
}

}  // namespace

QString ArchiveManifestName() { return QStringLiteral("Tallomir") + QStringLiteral("Archive.txt"); }

void MakeArchive(const QString& cabPath, const std::vector<QString>& files) {
  std::vector<CabSource> sources;
  QSet<QString> seenFiles;
  QSet<QString> usedNames;  // letter case folded: the cabinet is also unpacked where case is ignored
  for (size_t i = 1; i < files.size(); ++i) {
    const QString& path = files[i];
    if (!FileExists(path)) continue;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (seenFiles.contains(canonical)) continue;
    seenFiles.insert(canonical);
    const QString baseName = FileNamePart(path);
    QString name = baseName;
    for (int n = 1; usedNames.contains(name.toLower()); ++n) name = NumberedName(baseName, n);
    usedNames.insert(name.toLower());
    sources.push_back(CabSource{LocalBytes(path), name.toUtf8().toStdString()});
  }

  const CabResult result = CreateCabinet(LocalBytes(cabPath), sources);
  if (result.ok()) return;
  if (result.status == CabStatus::CannotCreate) {
    ShowMessage(GetMessageText(925, QStringLiteral("Unable to create temporary file")), vbCritical);
    return;
  }
  ShowMessage(QStringLiteral("The archive was not made.\n\n") + QString::fromStdString(result.message), vbCritical);
}

CountFirstArray ListArchive(const QString& cabPath) {
  std::vector<CabEntry> entries;
  const CabResult result = ListCabinet(LocalBytes(cabPath), entries);
  if (!result.ok()) {
    ShowMessage(QString::fromStdString(result.message), vbCritical);
    return CountFirstArray{Variant(0), Variant(QString())};
  }
  CountFirstArray listing;
  listing.reserve(entries.size() + 2);
  listing.push_back(Variant(static_cast<int>(entries.size())));
  uint64_t total = 0;
  for (const CabEntry& e : entries) {
    listing.push_back(Variant(EntryDateText(e) + QLatin1Char('|') + QString::number(e.size) + QLatin1Char('|') +
                              EntryName(e)));
    total += e.size;
  }
  listing.push_back(Variant(QString::number(total)));
  return listing;
}

bool ExtractArchive(const QString& cabPath, const QString& destinationFolder) {
  const std::string cab = LocalBytes(cabPath);
  const std::string folder = LocalBytes(destinationFolder);
  std::vector<CabEntry> entries;
  if (const CabResult listed = ListCabinet(cab, entries); !listed.ok()) {
    ShowMessage(QString::fromStdString(listed.message), vbCritical);
    return false;
  }

  // Files already in the folder under an entry's name would be replaced: ask first, since one of
  // them may be the database the user works on now. The manifest does not count; it is removed
  // afterwards in any case. A cabinet with an unsafe name is refused whole by the unpacker below,
  // so there is nothing to ask.
  const bool anyUnsafe =
      std::any_of(entries.begin(), entries.end(), [](const CabEntry& e) { return !IsSafeCabName(e.name); });
  QStringList clashes;
  for (const CabEntry& e : entries) {
    if (anyUnsafe) break;
    const QString name = EntryName(e);
    if (name.compare(ArchiveManifestName(), Qt::CaseInsensitive) == 0) continue;
    std::string local = e.name;
    for (char& c : local)
      if (c == '\\') c = '/';
    struct stat st {};
    if (::lstat((folder + "/" + local).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) clashes << name;
  }
  if (!clashes.isEmpty()) {
    const QString prompt = QStringLiteral("These files are already in ") + destinationFolder + QStringLiteral(":\n\n") +
                           clashes.join(QLatin1Char('\n')) +
                           QStringLiteral("\n\nReplace them with the files from the archive?");
    const int answer = CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm")));
    if (answer != vbYes) return false;
  }

  if (const CabResult extracted = ExtractCabinet(cab, folder); !extracted.ok()) {
    ShowMessage(QString::fromStdString(extracted.message), vbCritical);
    return false;
  }
  DeleteFile(JoinPath(destinationFolder, ArchiveManifestName()));
  return true;
}

}  // namespace tl
