#pragma once
// The drive and folder enumerator that outside scripts create by name
// (CreateObject("Tallomir.clsFileSystem")): the machine's drives, which here are its mounted
// volumes (QStorageInfo), each mount point standing for a drive letter, and a list of folders
// that grows by the immediate sub-folders of folders the caller names.
//
// Members: fso (the file-system object it works on; assigning Nothing makes it take a new one at
// its next use), nDrives, Drive(i), DriveName(i), nFolders, Folder(i), BuildSubFolderList(Base).
// A drive reads "<mount point>: (<type> <name>)": the type "Removable", "Fixed", "Network",
// "CD-ROM" or "RAM Disk"; the name the share of a network volume, else the volume's label when
// it is ready, else "Not Ready". DriveName of a drive that is not there is the empty text;
// Drive(i) and Folder(i) out of range raise error 9; BuildSubFolderList of a path that is no
// folder raises error 76 and appends nothing.

#include "automation/vbscript/Dispatch.h"

#include <QStorageInfo>

#include <vector>

namespace tl {

class clsFileSystem : public vbs::ScriptClass {
 public:
  clsFileSystem();

  int nDrives() const { return static_cast<int>(drives_.size()); }
  // The display text of drive i (1-based); empty when there is none.
  QString DriveName(int i) const;
  int nFolders() const { return static_cast<int>(folders_.size()); }
  // Appends the immediate sub-folders of base in name order; their number. Throws VbError 76 when
  // base is no folder.
  int BuildSubFolderList(const QString& base);
  const QString& FolderPath(int i) const { return folders_.at(static_cast<size_t>(i - 1)); }

  // The type code of a volume: 1 removable, 2 fixed, 3 network, 4 CD-ROM, 5 RAM disk.
  static int DriveTypeOf(const QStorageInfo& volume);
  static QString DriveText(const QString& letter, int typeCode, bool ready, const QString& volumeName,
                           const QString& shareName);
  // The drives from the mounted volumes: the valid ones, the root folder always among them and
  // first (in a chroot or a container the root folder is often no mount point of its own, and a
  // drive list without it would be empty).
  static std::vector<QStorageInfo> DrivesOf(const QList<QStorageInfo>& mounted);
  // The folder a drive stands for.
  static QString RootOf(const QStorageInfo& volume);

 private:
  void EnsureFso();
  std::vector<QStorageInfo> drives_;
  std::vector<QString> folders_;
  Variant fso_;
};

// Registers the class for CreateObject under "Tallomir.clsFileSystem" and "clsFileSystem".
void RegisterFileSystemClass();

}  // namespace tl
