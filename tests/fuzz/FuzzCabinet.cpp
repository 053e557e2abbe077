// Cabinet files: listed and unpacked into a fresh folder. Whatever the names inside say, nothing
// may be written outside that folder.

#include "FuzzSupport.h"

#include "shared/cab/CabArchive.h"

#include <QDirIterator>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  const QString root = tlfuzz::ScratchFolder() + QStringLiteral("/cab");
  QDir(root).removeRecursively();
  const QString target = root + QStringLiteral("/into");
  QDir().mkpath(target);
  const QString cab = root + QStringLiteral("/in.cab");
  {
    QFile f(cab);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(tlfuzz::Bytes(data, size));
  }
  std::vector<tl::CabEntry> entries;
  const tl::CabResult listed = tl::ListCabinet(cab.toStdString(), entries);
  if (!listed.ok() && listed.message.empty()) tlfuzz::Broken("a cabinet refused without a reason");
  const tl::CabResult unpacked = tl::ExtractCabinet(cab.toStdString(), target.toStdString());
  if (!unpacked.ok() && unpacked.message.empty()) tlfuzz::Broken("an unpacking failed without a reason");
  if (!entries.empty()) (void)tl::ExtractCabinetEntry(cab.toStdString(), entries.front().name, target.toStdString());

  // Only the cabinet and the target folder may stand beside each other; links are not followed.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString found = it.next();
    if (found == cab || found == target) continue;
    if (!found.startsWith(target + QLatin1Char('/'))) tlfuzz::Broken("a file was written outside the target folder");
    if (QFileInfo(found).isSymLink()) tlfuzz::Broken("unpacking made a link");
  }
  return 0;
}
