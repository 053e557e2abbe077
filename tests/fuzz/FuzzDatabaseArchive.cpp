// Database archives: the input is an archive's cabinet, listed and unpacked into an empty folder
// beside a file that must not change. The listing counts what it lists; an unpacking that fails
// leaves the folder empty, one that succeeds writes only inside it and leaves no manifest there.
// What was unpacked, packed again, lists as many files.

#include "FuzzSupport.h"

#include "shared/DatabaseArchive.h"

#include <QDirIterator>
#include <QFileInfo>

#include <vector>

namespace {

std::vector<QString> FilesIn(const QString& folder) {
  std::vector<QString> files;
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
    files.push_back(it.next());
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString root = tlfuzz::ScratchFolder() + QStringLiteral("/archive");
  QDir(root).removeRecursively();
  const QString into = root + QStringLiteral("/a/b/into");
  QDir().mkpath(into);
  const QString cab = root + QStringLiteral("/in.cab");
  const QString keep = root + QStringLiteral("/a/keep.db");
  {
    QFile f(cab);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(tlfuzz::Bytes(data, size));
    QFile k(keep);
    if (!k.open(QIODevice::WriteOnly)) return 0;
    k.write("keep");
  }

  const tl::CountFirstArray listing = tl::ListArchive(cab);
  if (listing.empty()) tlfuzz::Broken("a listing without its count");
  const long long n = listing.front().ToLongLong();
  if (n < 0 || static_cast<long long>(listing.size()) < n + 1) tlfuzz::Broken("a listing shorter than its count");

  const bool unpacked = tl::ExtractArchive(cab, into);
  const std::vector<QString> files = FilesIn(into);
  if (!unpacked && !files.empty()) tlfuzz::Broken("a failed unpacking left files");
  // Nothing beside the folder: the cabinet, the kept file and the folders down to the target.
  const std::vector<QString> all = FilesIn(root);
  for (const QString& f : all)
    if (f != cab && f != keep && !f.startsWith(into + QLatin1Char('/'))) tlfuzz::Broken("a file landed outside the folder");
  {
    QFile k(keep);
    if (!k.open(QIODevice::ReadOnly) || k.readAll() != "keep") tlfuzz::Broken("a file outside the folder changed");
  }
  if (!unpacked) return 0;
  if (QFileInfo::exists(into + QLatin1Char('/') + tl::ArchiveManifestName())) tlfuzz::Broken("the manifest stayed");
  if (files.empty() || files.size() > 50) return 0;

  std::vector<QString> pack{QString()};
  pack.insert(pack.end(), files.begin(), files.end());
  const QString again = root + QStringLiteral("/again.cab");
  tl::MakeArchive(again, pack);
  if (!QFileInfo::exists(again)) return 0;  // too much data, said in a message
  const tl::CountFirstArray relisted = tl::ListArchive(again);
  if (relisted.empty() || relisted.front().ToLongLong() != static_cast<long long>(files.size()))
    tlfuzz::Broken("a packed archive lists another number of files");
  return 0;
}
