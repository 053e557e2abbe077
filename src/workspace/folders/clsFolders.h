#pragma once
// The folders of tables of one open database: a tree of named folders, each holding members
// (tables, views, procedures by name), kept in memory and stored in two of the program's own
// tables in the user's database, TallomirFolders (one row per folder) and TallomirFoldersT (one
// row per member). The explorer's folder tree, the table picker and the folder picker draw it;
// every command that keeps a new table files it in the current folder through Update.
//
// Names of folders are unique over the whole tree and names of members unique within a folder,
// both without regard to letter case. Lookups by key ignore case; names held in properties
// (a member's TableName, a folder's ParentFolder) are compared exactly.
//
// Writing: the stored rows are a copy of the tree. A write-back replaces both tables' rows in one
// transaction (rolled back as a whole when any statement fails), with every value bound rather
// than pasted into the statement, so names with apostrophes and brackets are stored as typed.
// Nothing is written on a read-only connection; SaveFolders writes only a changed tree. Each
// change (a folder made, renamed or removed, a member filed, renamed or taken out) is written as
// it is made, so that an archive made meanwhile holds the folders and a crash loses none; only a
// change made inside a transaction of the caller waits for the next write.
//
// A folder never becomes its own ancestor: NewFolder refuses a parent that is the folder itself,
// and loading breaks a cycle found in stored rows by moving the folder to the top.
//
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTreeWidget;

namespace tl {

namespace ado {
class Connection;
}

class clsFolders;

// One member of one folder.
struct clsFolderTable {
  QString TableName;
  QString TableType;
  QString ParentFolder;  // the folder name as passed when filed, or as read from its row
};

// One folder.
class clsFolder {
 public:
  QString FolderName;
  QString ParentFolder;  // "" at the top of the tree
  int FolderLevel = 0;
  clsFolders* FolderCollection = nullptr;  // the owner; not kept alive by this
  std::vector<clsFolderTable> Tables;      // in load order, then in filing order

  // The member named name (letter case ignored), or null.
  clsFolderTable* Member(const QString& name);
  // Reads the folder's members from the owner's member table; a member whose table no longer
  // exists is dropped and the answer is false.
  bool PopulateTables();
};

class clsFolders {
 public:
  QString FolderTableName = QStringLiteral("TallomirFolders");
  QString TableTableName = QStringLiteral("TallomirFoldersT");
  bool bDirty = false;
  // Whether each change is written as it is made (see above).
  bool WriteEachChange = true;
  std::shared_ptr<ado::Connection> oConn;
  // The tree view LoadTree fills, RenameFolder re-keys, and whose selection CurrentTreeFolder and
  // DestinationTreeFolder read; may be pointed at another tree for one drawing. Nodes carry their
  // key in the role kItemKeyRole.
  QTreeWidget* tv = nullptr;

  // Keeps the connection and loads the tree when the folder table exists. Always true.
  bool Initialize(const std::shared_ptr<ado::Connection>& objConn);
  bool FolderExists(const QString& FolderName) const;
  // The ParentFolder of the last member (in collection order) whose TableName equals itemName
  // exactly; "" when no folder holds it.
  QString FindItemFolder(const QString& itemName) const;
  // Adds the folder nodes, level by level, below the root node "DB=" + dbName of tv. A node whose
  // parent node is missing (or whose key is taken) is passed over.
  void LoadTree(const QString& dbName);
  void LoadFolders();
  bool AnyFoldersExist() const;
  // Creates the folder tables when missing (a failure is shown; the folder is still made in
  // memory). False when a folder of that name exists or when the parent is the folder itself.
  bool NewFolder(const QString& NewFolderName, const QString& ParentFolderName);
  int SubFolderCount(const QString& FolderName) const;
  QString SubFolderName(const QString& FolderName, int n) const;
  // Removes the folder and every folder below it; with bDeleteTables their member tables are
  // dropped too (and leave the audit trail). A folder whose tables could not all be dropped is
  // kept, with the members that remain, and the answer is false.
  bool RemoveFolder(const QString& FolderName, bool bDeleteTables = false);
  int FolderItemCount(const QString& FolderName) const;
  // False when there is no folder of the old name, when another folder already has the new name,
  // or when the new name is empty.
  bool RenameFolder(const QString& OriginalFolderName, const QString& NewFolderName);
  // Files itemName in CurrentFolderName (when not empty) as a "Table".
  void Update(const QString& itemName);
  bool AddItemToFolder(const QString& itemName, const QString& itemType, const QString& FolderName);
  bool RemoveItem(const QString& itemName);
  // Always true. A rename onto a name the folder already holds keeps one member of that name.
  bool RenameItem(const QString& OriginalItemName, const QString& NewItemName);
  bool RemoveItemFromFolder(const QString& itemName, const QString& FolderName);
  void SaveFolders();
  // The write-back. False when it failed (the stored rows are then as before, the failure shown
  // and the tree still marked changed) or the connection is read-only.
  bool UpdateFolderTables();
  QString CurrentTreeFolder() const;
  QString DestinationTreeFolder() const;
  // The folder picker: the chosen folder's name ("" for the root, and for a cancel, which sets
  // bDialogCancelled).
  QString SelectFolder(const QString& StartFolder = QString());
  int FolderCount() const { return static_cast<int>(folders_.size()); }

  // The folders in collection order. Shared, so that a script's view of one folder can tell when
  // the folder left the tree (the tree stays the only owner that keeps it there).
  const std::vector<std::shared_ptr<clsFolder>>& Folders() const { return folders_; }
  clsFolder* Folder(const QString& FolderName) const;

 private:
  bool CreateFolderTables();
  // Writes the tree after a change, unless the caller has a transaction open on the connection.
  void WriteChange();
  bool IsAncestorOrSelf(const QString& candidate, const QString& of) const;
  bool RemoveFolderAt(const QString& FolderName, bool bDeleteTables, std::vector<QString>& visiting);

  std::vector<std::shared_ptr<clsFolder>> folders_;
  bool bRepairNeeded = false;
};

// The key of the node chosen in the folder picker; its Initialize empties it.
extern QString PickedFolderKey;

}  // namespace tl
