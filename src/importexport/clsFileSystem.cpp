/*
 * Gives scripts a numbered list of the machine's mounted volumes and a list of folder paths that
 * they build up call by call. The constructor reads the volumes once into drives_ and binds the
 * script names to lambdas that work on the object itself, so volumes mounted later do not show in
 * it. An index from a script is cut to a whole number and checked against a 1-based range before a
 * Drive or Folder object is made for it. Folder paths enter only through BuildSubFolderList, so a
 * new object has none.
 */
#include "importexport/clsFileSystem.h"

#include "automation/vbscript/CreatableObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tl {

namespace {

// The file-system object as scripts see it: it holds nothing of its own here (the volumes and
// folders are read directly), but it is an object, and scripts may replace it or set it to
// Nothing.
class FileSystemObject : public vbs::ScriptClass {
 public:
  FileSystemObject() : ScriptClass(QStringLiteral("FileSystemObject")) {}
};

// Copies what it needs from the volume while it is built, so its answers, free space and readiness
// included, stay as they were at that moment.
class DriveObject : public vbs::ScriptClass {
 public:
  explicit DriveObject(const QStorageInfo& v) : ScriptClass(QStringLiteral("Drive")) {
    const QString root = clsFileSystem::RootOf(v);
    const int type = clsFileSystem::DriveTypeOf(v);
    const bool ready = v.isReady();
    const QString volume = v.name();
    const QString share = QString::fromLocal8Bit(v.device());
    AddProperty(QStringLiteral("DriveLetter"), [root](auto&) { return Variant(root); });
    AddProperty(QStringLiteral("Path"), [root](auto&) { return Variant(root); });
    AddProperty(QStringLiteral("DriveType"), [type](auto&) { return Variant(type); });
    AddProperty(QStringLiteral("IsReady"), [ready](auto&) { return Variant(ready); });
    AddProperty(QStringLiteral("VolumeName"), [volume](auto&) { return Variant(volume); });
    AddProperty(QStringLiteral("ShareName"), [share](auto&) { return Variant(share); });
    AddProperty(QStringLiteral("FileSystem"), [fs = QString::fromLatin1(v.fileSystemType())](auto&) { return Variant(fs); });
    AddProperty(QStringLiteral("TotalSize"), [n = static_cast<double>(v.bytesTotal())](auto&) { return Variant(n); });
    AddProperty(QStringLiteral("FreeSpace"), [n = static_cast<double>(v.bytesFree())](auto&) { return Variant(n); });
    SetDefaultMember(QStringLiteral("Path"));
  }
};

class FolderObject : public vbs::ScriptClass {
 public:
  explicit FolderObject(const QString& path) : ScriptClass(QStringLiteral("Folder")) {
    AddProperty(QStringLiteral("Path"), [path](auto&) { return Variant(path); });
    AddProperty(QStringLiteral("Name"), [path](auto&) { return Variant(QFileInfo(path).fileName()); });
    SetDefaultMember(QStringLiteral("Path"));
  }
};

[[noreturn]] void OutOfRange() { throw VbError(9, QStringLiteral("Subscript out of range")); }

}  // namespace

clsFileSystem::clsFileSystem() : ScriptClass(QStringLiteral("clsFileSystem")) {
  EnsureFso();
  drives_ = DrivesOf(QStorageInfo::mountedVolumes());
  AddProperty(
      QStringLiteral("fso"),
      [this](auto&) {
        EnsureFso();
        return fso_;
      },
      [this](const Variant& value) { fso_ = value; });
  AddMethod(QStringLiteral("nDrives"), 0, 0, [this](auto&) { return Variant(nDrives()); });
  AddMethod(QStringLiteral("Drive"), 1, 1, [this](std::vector<Variant>& a) {
    EnsureFso();
    const int i = static_cast<int>(vbs::DefaultValue(a[0]).ToDouble());
    // The cast has already cut off any fraction: 1.9 asks for drive 1, while 0.5 becomes 0 and
    // raises the error.
    if (i < 1 || i > nDrives()) OutOfRange();
    return Variant(std::shared_ptr<DispatchObject>(std::make_shared<DriveObject>(drives_[static_cast<size_t>(i - 1)])));
  });
  AddMethod(QStringLiteral("DriveName"), 1, 1, [this](std::vector<Variant>& a) {
    return Variant(DriveName(static_cast<int>(vbs::DefaultValue(a[0]).ToDouble())));
  });
  AddMethod(QStringLiteral("nFolders"), 0, 0, [this](auto&) { return Variant(nFolders()); });
  AddMethod(QStringLiteral("Folder"), 1, 1, [this](std::vector<Variant>& a) {
    const int i = static_cast<int>(vbs::DefaultValue(a[0]).ToDouble());
    // This check has to come before FolderPath, whose vector access would throw std::out_of_range
    // instead of the script error 9.
    if (i < 1 || i > nFolders()) OutOfRange();
    return Variant(std::shared_ptr<DispatchObject>(std::make_shared<FolderObject>(FolderPath(i))));
  });
  AddMethod(QStringLiteral("BuildSubFolderList"), 1, 1, [this](std::vector<Variant>& a) {
    return Variant(BuildSubFolderList(vbs::DefaultValue(a[0]).ToString()));
  });
}

void clsFileSystem::EnsureFso() {
  if (!fso_.Object()) fso_ = Variant(std::shared_ptr<DispatchObject>(std::make_shared<FileSystemObject>()));
}

// The file-system type settles network, disc and memory volumes; only the rest are looked up in
// sysfs. Discs must be tested before the removable flag, which the kernel commonly sets for
// optical drives too. A device that sysfs does not know counts as fixed.
int clsFileSystem::DriveTypeOf(const QStorageInfo& v) {
  const QByteArray fs = v.fileSystemType().toLower();
  static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs", "ncpfs"};
  for (const char* n : kNetwork)
    if (fs == n) return 3;
  if (fs == "iso9660" || fs == "udf") return 4;
  if (fs == "tmpfs" || fs == "ramfs") return 5;
  // A block device the kernel marks removable (a USB stick, a card).
  const QString device = QFileInfo(QString::fromLocal8Bit(v.device())).fileName();
  if (!device.isEmpty()) {
    // A partition has no entry directly in /sys/block, so characters are cut from the end until a
    // disk matches: sdb1 becomes sdb, nvme0n1p2 becomes nvme0n1. A name that matches nothing ends
    // up empty, and the test below passes it over.
    QString block = device;
    while (!block.isEmpty() && !QFileInfo::exists(QStringLiteral("/sys/block/") + block)) block.chop(1);
    QFile removable(QStringLiteral("/sys/block/") + block + QStringLiteral("/removable"));
    if (!block.isEmpty() && removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1") return 1;
  }
  return 2;
}

// Root is put in first and skipped in the loop, so it appears once whatever the mount order:
// /home, /, /boot gives /, /home, /boot.
std::vector<QStorageInfo> clsFileSystem::DrivesOf(const QList<QStorageInfo>& mounted) {
  std::vector<QStorageInfo> drives{QStorageInfo::root()};
  for (const QStorageInfo& v : mounted)
    if (v.isValid() && RootOf(v) != QStringLiteral("/")) drives.push_back(v);
  return drives;
}

QString clsFileSystem::RootOf(const QStorageInfo& v) {
  // The root folder where no mount entry covers it (a chroot without its mount table) has none.
  return v.rootPath().isEmpty() ? QStringLiteral("/") : v.rootPath();
}

// A ready fixed volume labelled data on /mnt/d reads /mnt/d: (Fixed data). A network volume shows
// its share even when it is not ready. A code outside 0 to 5 leaves the type text empty instead of
// reading past the table.
QString clsFileSystem::DriveText(const QString& letter, int typeCode, bool ready, const QString& volumeName,
                                 const QString& shareName) {
  static const char* const kTypes[] = {"Unknown", "Removable", "Fixed", "Network", "CD-ROM", "RAM Disk"};
  const QString type = typeCode >= 0 && typeCode <= 5 ? QString::fromLatin1(kTypes[typeCode]) : QString();
  const QString name = typeCode == 3 ? shareName : (ready ? volumeName : QStringLiteral("Not Ready"));
  return letter + QStringLiteral(": (") + type + QLatin1Char(' ') + name + QLatin1Char(')');
}

QString clsFileSystem::DriveName(int i) const {
  if (i < 1 || i > nDrives()) return QString();
  const QStorageInfo& v = drives_[static_cast<size_t>(i - 1)];
  return DriveText(RootOf(v), DriveTypeOf(v), v.isReady(), v.name(), QString::fromLocal8Bit(v.device()));
}

// Each call adds to folders_ and returns only its own number: with 3 folders listed and 2 found,
// it returns 2 and they become Folder(4) and Folder(5). Naming the same base twice lists its
// sub-folders twice.
int clsFileSystem::BuildSubFolderList(const QString& base) {
  const QFileInfo fi(base);
  if (base.isEmpty() || !fi.isDir()) throw VbError(76, QStringLiteral("Path not found"));
  const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  // The root folder already ends in a slash, and a second one would give //etc instead of /etc.
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  for (const QString& n : names) folders_.push_back(prefix + n);
  return static_cast<int>(names.size());
}

void RegisterFileSystemClass() {
  // Both names share one maker, which builds a new object at each call, with a folder list of its
  // own.
  auto make = [] { return std::shared_ptr<DispatchObject>(std::make_shared<clsFileSystem>()); };
  vbs::RegisterCreatableObject(QStringLiteral("Tallomir.clsFileSystem"), make);
  vbs::RegisterCreatableObject(QStringLiteral("clsFileSystem"), make);
}

}  // namespace tl
