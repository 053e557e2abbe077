/*
 * Keeps the folders as a flat list linked by parent names and mirrors that list to two database
 * tables. LoadFolders fills it from the stored rows and repairs what cannot form a tree. The
 * changing methods edit the list, set bDirty and then call WriteChange, which leads to
 * UpdateFolderTables replacing the stored rows as a whole. Changes that could not be written at
 * once stay marked until a later write or SaveFolders. Initialize comes first, as it supplies the
 * connection and the table names; LoadTree reads the list and needs a tree view that already has
 * its root node.
 */
#include "workspace/folders/clsFolders.h"

#include <QHash>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "data/table/clsNewADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/tabs/clsTableView.h"
#include "workspace/explorer/TableListEntries.h"

namespace tl {

QString PickedFolderKey;

namespace {

// Folds case for containers that compare exactly, such as the set in IsAncestorOrSelf and the
// visiting list in RemoveFolderAt.
QString Key(const QString& name) { return name.toLower(); }

bool SameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void ShowLastError() {
  ShowLastErrorMessage();
}

void KeepAdoError(const QString& where, const ado::AdoError& e) {
  LastErrorNumber = e.number;
  LastErrorText = where + QStringLiteral(": ") + e.description;
}

// Appends one row of values, bound to the columns by name, through an insert-only recordset of the
// table: no value is ever part of a statement's text.
ado::AdoError InsertRow(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                        const std::vector<std::pair<QString, Variant>>& values) {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn, QStringLiteral("Select * From ") + BracketName(table) + QStringLiteral(" Where 1 = 0"),
               QStringLiteral("ReadWrite"));
  // The fallback number keeps a failed open from being returned under the number 0.
  if (!rs) return ado::AdoError::Make(LastErrorNumber ? LastErrorNumber : ado::err::kItemNotFound, LastErrorText);
  ado::AdoError e = rs->AddNew();
  for (const auto& [column, value] : values) {
    // The first column that fails ends the loop, and Update is then skipped, so no partly filled
    // row is stored.
    if (e) break;
    const int field = rs->FieldIndex(column);
    e = field < 0 ? ado::AdoError::Make(ado::err::kItemNotFound, QStringLiteral("No column ") + column)
                  : rs->SetValue(field, value);
  }
  if (!e) e = rs->Update();
  if (e) rs->CancelUpdate();
  svCloseRS(rs);
  return e;
}

// The rows of a whole table, in the order given, as text by column name.
std::vector<QHash<QString, Variant>> ReadRows(const std::shared_ptr<ado::Connection>& conn, const QString& sql,
                                              const QStringList& columns) {
  std::vector<QHash<QString, Variant>> rows;
  // An open that fails gives no rows, the same answer as an empty table.
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn, sql, QStringLiteral("ReadOnly"));
  if (!rs) return rows;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    QHash<QString, Variant> row;
    for (const QString& c : columns) row.insert(c, rs->Value(c));
    rows.push_back(std::move(row));
  }
  svCloseRS(rs);
  return rows;
}

// Whether the database holds a table, view or procedure of that name, taken as written (brackets
// are part of a name here).
bool ItemExists(const std::shared_ptr<ado::Connection>& conn, const QString& name) {
  ado::CatalogTable found;
  // The catalog calls return an error object that tests false on success, so a negated result here
  // means that the name was found.
  if (!conn->Table(name, found)) return true;
  std::vector<ado::CatalogTable> procedures;
  if (conn->Procedures(procedures)) return false;
  return std::any_of(procedures.begin(), procedures.end(),
                     [&](const ado::CatalogTable& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QTreeWidgetItem* FindNodeByKey(QTreeWidget* tree, const QString& key) {
  if (!tree) return nullptr;
  // Depth first, a node before its children, and the first hit wins. The key is compared with its
  // letter case, unlike in SameKey, so callers must pass a name spelled as the tree holds it.
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) -> QTreeWidgetItem* {
    if (node->data(0, kItemKeyRole).toString() == key) return node;
    for (int i = 0; i < node->childCount(); ++i)
      if (QTreeWidgetItem* hit = walk(node->child(i))) return hit;
    return nullptr;
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* hit = walk(tree->topLevelItem(i))) return hit;
  return nullptr;
}

}  // namespace

// ---- clsFolder ----

clsFolderTable* clsFolder::Member(const QString& name) {
  // The pointer returned leads into the Tables vector, so it must not be used after a member is
  // added or erased.
  for (clsFolderTable& t : Tables)
    if (SameKey(t.TableName, name)) return &t;
  return nullptr;
}

bool clsFolder::PopulateTables() {
  Tables.clear();
  if (!FolderCollection || !FolderCollection->oConn) return true;
  const std::shared_ptr<ado::Connection>& conn = FolderCollection->oConn;
  const QString table = FolderCollection->TableTableName;
  // No member table means no members and nothing to repair, hence true.
  if (!svTableExists(conn, table)) return true;
  // False asks LoadFolders for a rewrite. It does not mean that loading stopped: the usable
  // members are kept in either case.
  bool ok = true;
  // Each folder reads the whole member table and picks its own rows below, so the folder name
  // never enters the statement and is matched exactly, letter case included.
  const auto rows = ReadRows(conn, QStringLiteral("Select * From ") + BracketName(table) + QStringLiteral(" Order By [TableName]"),
                             {QStringLiteral("TableName"), QStringLiteral("TableType"), QStringLiteral("ParentFolder")});
  for (const auto& row : rows) {
    if (row.value(QStringLiteral("ParentFolder")).ToString() != FolderName) continue;
    clsFolderTable t{row.value(QStringLiteral("TableName")).ToString(), row.value(QStringLiteral("TableType")).ToString(),
                     row.value(QStringLiteral("ParentFolder")).ToString()};
    // A member whose table was dropped or renamed outside the program, or a second row of one
    // member, is not kept; the stored rows are then written again.
    if (t.TableName.isEmpty() || !ItemExists(conn, t.TableName) || Member(t.TableName)) {
      ok = false;
      continue;
    }
    Tables.push_back(std::move(t));
  }
  return ok;
}

// ---- clsFolders ----

bool clsFolders::Initialize(const std::shared_ptr<ado::Connection>& objConn) {
  bDirty = false;
  oConn = objConn;
  FolderTableName = QStringLiteral("TallomirFolders");
  TableTableName = FolderTableName + QLatin1Char('T');
  // Both table names must be set before this, since the check and LoadFolders use them. Without a
  // folder table nothing is loaded and a fresh object stays empty.
  if (AnyFoldersExist()) LoadFolders();
  return true;
}

// The list holds shared pointers, so the raw pointer stays good when the list grows or is
// reordered, but not once the folder has been removed and nobody else holds it.
clsFolder* clsFolders::Folder(const QString& FolderName) const {
  for (const auto& f : folders_)
    if (SameKey(f->FolderName, FolderName)) return f.get();
  return nullptr;
}

bool clsFolders::FolderExists(const QString& FolderName) const { return Folder(FolderName) != nullptr; }

QString clsFolders::FindItemFolder(const QString& itemName) const {
  // The search runs on after a hit: a table filed in A and then in B, in list order, gives B.
  QString found;
  for (const auto& f : folders_)
    for (const clsFolderTable& t : f->Tables)
      if (t.TableName == itemName) found = t.ParentFolder;
  return found;
}

bool clsFolders::AnyFoldersExist() const { return oConn && svTableExists(oConn, FolderTableName); }

void clsFolders::LoadFolders() {
  bRepairNeeded = false;
  folders_.clear();
  // Ordering by level decides which of two rows with one name survives: with levels 0 and 2, the
  // row at level 0 comes first and is kept.
  const auto rows = ReadRows(oConn,
                             QStringLiteral("Select * From ") + BracketName(FolderTableName) +
                                 QStringLiteral(" Order By [FolderLevel], [FolderName]"),
                             {QStringLiteral("FolderName"), QStringLiteral("ParentFolder"), QStringLiteral("FolderLevel")});
  for (const auto& row : rows) {
    auto folder = std::make_shared<clsFolder>();
    folder->FolderName = row.value(QStringLiteral("FolderName")).ToString();
    folder->ParentFolder = row.value(QStringLiteral("ParentFolder")).ToString();
    folder->FolderLevel = row.value(QStringLiteral("FolderLevel")).ToLong();
    // PopulateTables reaches the connection and the member table through this pointer and matches
    // rows by FolderName, so both must be set before it runs; without an owner it would report
    // success with no members.
    folder->FolderCollection = this;
    // A folder without a name or a second folder of one name cannot be a key of the tree.
    if (folder->FolderName.isEmpty() || FolderExists(folder->FolderName)) {
      bRepairNeeded = true;
      continue;
    }
    if (!folder->PopulateTables()) bRepairNeeded = true;
    folders_.push_back(std::move(folder));
  }
  // Stored rows that make a folder its own ancestor: the folder moves to the top of the tree.
  for (const auto& f : folders_) {
    if (!f->ParentFolder.isEmpty() && IsAncestorOrSelf(f->FolderName, f->ParentFolder)) {
      f->ParentFolder.clear();
      f->FolderLevel = 0;
      bRepairNeeded = true;
    }
  }
  // On a read-only connection the repair stays in memory.
  if (bRepairNeeded && oConn && !oConn->IsReadOnly()) UpdateFolderTables();
}

bool clsFolders::IsAncestorOrSelf(const QString& candidate, const QString& of) const {
  // Walks up from `of`; a chain that comes back to a folder already seen ends the walk.
  QSet<QString> seen;
  QString at = of;
  while (!at.isEmpty() && !seen.contains(Key(at))) {
    if (SameKey(at, candidate)) return true;
    seen.insert(Key(at));
    const clsFolder* f = Folder(at);
    // A parent name without a folder ends the chain, so no cycle can run through it.
    if (!f) return false;
    at = f->ParentFolder;
  }
  return false;
}

void clsFolders::LoadTree(const QString& dbName) {
  // Starting at -1 makes the level loop run zero times for an empty list.
  int deepest = -1;
  for (const auto& f : folders_) deepest = std::max(deepest, f->FolderLevel);
  WriteTraceLog(QStringLiteral("LoadTree: MaxFolderLevel = ") + QString::number(deepest));
  if (!tv) return;
  // Shallow levels go first because a node can be hung only below one that exists: "Folder=A",
  // made at level 0, is what a child of A looks up at level 1.
  for (int level = 0; level <= deepest; ++level) {
    WriteTraceLog(QStringLiteral("LoadTreeLevel: lvl=") + QString::number(level) + QStringLiteral(" dbName=") + dbName);
    for (const auto& f : folders_) {
      if (f->FolderLevel != level) continue;
      const QString parentKey = f->ParentFolder.isEmpty() ? QStringLiteral("DB=") + dbName
                                                          : QStringLiteral("Folder=") + f->ParentFolder;
      const QString key = QStringLiteral("Folder=") + f->FolderName;
      QTreeWidgetItem* parent = FindNodeByKey(tv, parentKey);
      // Skipping taken keys means that a second run on the same tree adds no duplicates.
      if (!parent || FindNodeByKey(tv, key)) continue;
      auto* node = new QTreeWidgetItem(parent, {f->FolderName});
      node->setData(0, kItemKeyRole, key);
      node->setData(0, kItemImageKeyRole, QStringLiteral("closed"));
      // Opens every node from the parent up to the root, so that the new one is not hidden in a
      // closed branch.
      for (QTreeWidgetItem* up = parent; up; up = up->parent()) up->setExpanded(true);
    }
  }
}

bool clsFolders::CreateFolderTables() {
  // This refusal shows no message, unlike a creation that fails further down.
  if (!oConn || oConn->IsReadOnly()) return false;
  struct Column {
    const char* name;
    int type;
    int size;
  };
  // An existing table counts as success and is left as it is, so the whole method can be run
  // before every new folder and creates just what is absent.
  const auto make = [this](const QString& name, std::initializer_list<Column> columns) {
    if (svTableExists(oConn, name)) return true;
    clsNewADOTable builder;
    if (!builder.Init(oConn)) return false;
    for (const Column& c : columns) builder.AddColumn(QString::fromLatin1(c.name), c.type, c.size);
    return builder.CreateTable(name);
  };
  const bool ok =
      make(FolderTableName, {{"FolderName", adVarWChar, 128}, {"ParentFolder", adVarWChar, 128}, {"FolderLevel", adInteger, 0}}) &&
      make(TableTableName, {{"TableName", adVarWChar, 128}, {"TableType", adVarWChar, 16}, {"ParentFolder", adVarWChar, 128}});
  if (!ok) ShowLastError();
  return ok;
}

bool clsFolders::NewFolder(const QString& NewFolderName, const QString& ParentFolderName) {
  if (NewFolderName.isEmpty() || FolderExists(NewFolderName) || SameKey(NewFolderName, ParentFolderName)) return false;
  CreateFolderTables();
  auto folder = std::make_shared<clsFolder>();
  folder->FolderName = NewFolderName;
  folder->ParentFolder = ParentFolderName;
  // A parent at level 1 gives the new folder level 2; an empty or unknown parent name gives level
  // 0.
  const clsFolder* parent = ParentFolderName.isEmpty() ? nullptr : Folder(ParentFolderName);
  folder->FolderLevel = parent ? parent->FolderLevel + 1 : 0;
  folder->FolderCollection = this;
  folders_.push_back(std::move(folder));
  // The mark must be set before WriteChange, which returns at once for an unchanged tree.
  bDirty = true;
  WriteChange();
  return true;
}

// The parent name is compared exactly, and an empty FolderName counts the folders at the top.
int clsFolders::SubFolderCount(const QString& FolderName) const {
  return static_cast<int>(std::count_if(folders_.begin(), folders_.end(),
                                        [&](const auto& f) { return f->ParentFolder == FolderName; }));
}

QString clsFolders::SubFolderName(const QString& FolderName, int n) const {
  // n counts from 1. An n of 0 or one past the last subfolder gives an empty string, which works
  // as an end mark because loading, NewFolder and RenameFolder all refuse empty folder names.
  int seen = 0;
  for (const auto& f : folders_)
    if (f->ParentFolder == FolderName && ++seen == n) return f->FolderName;
  return QString();
}

bool clsFolders::RemoveFolder(const QString& FolderName, bool bDeleteTables) {
  if (!FolderExists(FolderName)) return false;
  std::vector<QString> visiting;
  const bool removed = RemoveFolderAt(FolderName, bDeleteTables, visiting);
  // Written once for the whole removal, and after a partial failure too, since some subfolders or
  // tables may already be gone.
  WriteChange();
  return removed;
}

bool clsFolders::RemoveFolderAt(const QString& FolderName, bool bDeleteTables, std::vector<QString>& visiting) {
  clsFolder* folder = Folder(FolderName);
  if (!folder) return false;
  visiting.push_back(Key(folder->FolderName));
  bool ok = true;
  // The subfolders first, deepest first; a folder met again on the way down is not descended
  // into twice.
  const QString exactName = folder->FolderName;
  // n moves on only past a child that stays, because removing one shifts the others down. With
  // children X, Y and Z where X cannot go, n becomes 2, Y is removed at 2, Z then stands at 2 and
  // is removed, and the next lookup at 2 is empty.
  for (int n = 1;;) {
    const QString child = SubFolderName(exactName, n);
    if (child.isEmpty()) break;
    if (std::find(visiting.begin(), visiting.end(), Key(child)) != visiting.end() ||
        !RemoveFolderAt(child, bDeleteTables, visiting)) {
      ok = false;
      ++n;  // that one stays: look past it
    }
  }
  // Looked up afresh, as the recursive calls have changed the list.
  folder = Folder(exactName);
  if (!folder) return ok;
  if (bDeleteTables) {
    for (auto it = folder->Tables.begin(); it != folder->Tables.end();) {
      if (svDropTable(oConn, it->TableName, true)) {
        it = folder->Tables.erase(it);
        // Marked for each dropped table, so that its row disappears from the stored members even
        // if the folder itself has to stay.
        bDirty = true;
      } else {
        ++it;
        ok = false;
      }
    }
  }
  // A folder that still has a child or an undropped table must remain, or what is left would have
  // no parent. The false answer travels upwards and keeps each ancestor as well; siblings already
  // removed are not brought back.
  if (!ok) return false;
  // Searched by address. The erase can free the folder, so the pointer is not used afterwards.
  folders_.erase(std::find_if(folders_.begin(), folders_.end(), [&](const auto& f) { return f.get() == folder; }));
  bDirty = true;
  return true;
}

int clsFolders::FolderItemCount(const QString& FolderName) const {
  const clsFolder* f = Folder(FolderName);
  return f ? static_cast<int>(f->Tables.size()) : 0;
}

bool clsFolders::RenameFolder(const QString& OriginalFolderName, const QString& NewFolderName) {
  auto it = std::find_if(folders_.begin(), folders_.end(), [&](const auto& f) { return SameKey(f->FolderName, OriginalFolderName); });
  if (it == folders_.end() || NewFolderName.isEmpty()) return false;
  // Finding the folder itself is allowed, which lets a rename change just the letter case, as from
  // "sales" to "Sales".
  const clsFolder* other = Folder(NewFolderName);
  if (other && other != it->get()) return false;
  // The folder is taken out and appended again below, so a rename moves it to the end of the
  // collection order that SubFolderName and FindItemFolder follow.
  std::shared_ptr<clsFolder> folder = std::move(*it);
  folders_.erase(it);
  const QString oldName = folder->FolderName;
  folder->FolderName = NewFolderName;
  // Only the node's key is changed here, not its text. Without the new key, later lookups by the
  // new name would miss the node.
  if (QTreeWidgetItem* node = FindNodeByKey(tv, QStringLiteral("Folder=") + oldName))
    node->setData(0, kItemKeyRole, QStringLiteral("Folder=") + NewFolderName);
  for (clsFolderTable& t : folder->Tables) t.ParentFolder = NewFolderName;
  // Children refer to their parent by name, so they must follow the rename. Their levels stay
  // valid because the folder keeps its place in the tree.
  for (const auto& f : folders_)
    if (f->ParentFolder == oldName) f->ParentFolder = NewFolderName;
  folders_.push_back(std::move(folder));
  bDirty = true;
  WriteChange();
  return true;
}

void clsFolders::Update(const QString& itemName) {
  if (!CurrentFolderName.isEmpty()) AddItemToFolder(itemName, QStringLiteral("Table"), CurrentFolderName);
}

bool clsFolders::AddItemToFolder(const QString& itemName, const QString& itemType, const QString& FolderName) {
  if (FolderName.isEmpty() || itemName.isEmpty()) return false;
  clsFolder* folder = Folder(FolderName);
  // Only this folder is checked, so one table can be filed in several folders.
  if (!folder || folder->Member(itemName)) return false;
  folder->Tables.push_back({itemName, itemType, FolderName});
  bDirty = true;
  WriteChange();
  return true;
}

bool clsFolders::RemoveItem(const QString& itemName) {
  for (const auto& f : folders_) {
    auto it = std::find_if(f->Tables.begin(), f->Tables.end(), [&](const clsFolderTable& t) { return SameKey(t.TableName, itemName); });
    if (it == f->Tables.end()) continue;
    f->Tables.erase(it);
    bDirty = true;
    WriteChange();
    // The search ends at the first folder that holds the item; the same name filed in a later
    // folder stays there.
    return true;
  }
  return false;
}

bool clsFolders::RenameItem(const QString& OriginalItemName, const QString& NewItemName) {
  for (const auto& f : folders_) {
    clsFolderTable* t = f->Member(OriginalItemName);
    if (!t) continue;
    const clsFolderTable* clash = f->Member(NewItemName);
    // A clash with the member itself is just a change of letter case, and takes the plain rename
    // below.
    if (clash && clash != t) {
      // The folder already holds the new name: the old member goes, the other stays.
      f->Tables.erase(f->Tables.begin() + (t - f->Tables.data()));
    } else {
      t->TableName = NewItemName;
    }
    bDirty = true;
    WriteChange();
    // The erase above may have left t invalid, and the rename is applied to the first folder
    // holding the item, so the loop ends here.
    break;
  }
  return true;
}

bool clsFolders::RemoveItemFromFolder(const QString& itemName, const QString& FolderName) {
  clsFolder* folder = Folder(FolderName);
  if (!folder) return false;
  clsFolderTable* t = folder->Member(itemName);
  if (!t) return false;
  // Pointer difference gives the index: the third member is at offset 2 from data(), and erase
  // needs that position as an iterator.
  folder->Tables.erase(folder->Tables.begin() + (t - folder->Tables.data()));
  bDirty = true;
  WriteChange();
  return true;
}

void clsFolders::WriteChange() {
  // A change held back by an open transaction leaves bDirty set. The next write stores the whole
  // list, so it picks up the earlier change as well.
  if (!WriteEachChange || !bDirty || !oConn || oConn->TransactionLevel() > 0) return;
  UpdateFolderTables();
}

void clsFolders::SaveFolders() {
  if (bDirty) UpdateFolderTables();
}

bool clsFolders::UpdateFolderTables() {
  if (!oConn || oConn->IsReadOnly()) return false;
  const bool haveFolders = svTableExists(oConn, FolderTableName);
  const bool haveMembers = svTableExists(oConn, TableTableName);
  // Nothing stored and nothing to store: no tables are made for an empty tree.
  if (!haveFolders && !haveMembers && folders_.empty()) {
    bDirty = false;
    return true;
  }
  if ((!haveFolders || !haveMembers) && !CreateFolderTables()) return false;

  // Cleared so that a number left by earlier work is not taken up by InsertRow as the reason for a
  // failed open.
  LastErrorNumber = 0;
  // The tables are created before this point, so a rollback undoes the row changes and not their
  // creation.
  ado::AdoError e = oConn->BeginTrans();
  if (e) {
    KeepAdoError(QStringLiteral("UpdateFolderTables"), e);
    ShowLastError();
    return false;
  }
  // Emptying both tables and inserting the full list means that renames, moves and removals need
  // no tracking of their own.
  bool ok = svExecSQL(oConn, QStringLiteral("Delete From ") + BracketName(FolderTableName)) &&
            svExecSQL(oConn, QStringLiteral("Delete From ") + BracketName(TableTableName));
  for (const auto& f : folders_) {
    if (!ok) break;
    e = InsertRow(oConn, FolderTableName,
                  {{QStringLiteral("FolderName"), Variant(f->FolderName)},
                   {QStringLiteral("ParentFolder"), Variant(f->ParentFolder)},
                   {QStringLiteral("FolderLevel"), Variant(static_cast<int32_t>(f->FolderLevel))}});
    for (const clsFolderTable& t : f->Tables) {
      if (e) break;
      // The parent is written from the folder and not from t.ParentFolder, which may be spelled as
      // a caller typed it. A table filed under "sales" in folder "Sales" is stored with "Sales";
      // otherwise the exact match in PopulateTables would not find it on the next load.
      e = InsertRow(oConn, TableTableName,
                    {{QStringLiteral("TableName"), Variant(t.TableName)},
                     {QStringLiteral("ParentFolder"), Variant(f->FolderName)},
                     {QStringLiteral("TableType"), Variant(t.TableType)}});
    }
    if (e) {
      KeepAdoError(QStringLiteral("UpdateFolderTables"), e);
      ok = false;
    }
  }
  // The rollback comes before the message, so the transaction has been ended by the time the error
  // is shown.
  if (!ok) {
    {
      const LastErrorKept kept;
      oConn->RollbackTrans();
    }
    ShowLastError();
    return false;
  }
  e = oConn->CommitTrans();
  if (e) {
    KeepAdoError(QStringLiteral("UpdateFolderTables"), e);
    oConn->RollbackTrans();
    ShowLastError();
    return false;
  }
  // Cleared only after the commit: the failing paths return earlier and leave the mark as it was,
  // so a changed tree is tried again by the next write.
  bDirty = false;
  return true;
}

QString clsFolders::CurrentTreeFolder() const {
  // The answer is the text of the parent node: for a table below "Sales" it is "Sales", but for
  // the folder node itself it is the text of the node above. A top-level node or no selection
  // gives an empty string.
  const QTreeWidgetItem* node = tv ? tv->currentItem() : nullptr;
  return node && node->parent() ? node->parent()->text(0) : QString();
}

QString clsFolders::DestinationTreeFolder() const {
  const QTreeWidgetItem* node = tv ? tv->currentItem() : nullptr;
  if (!node) return QString();
  const QString key = node->data(0, kItemKeyRole).toString();
  // A selected folder is itself the destination, unlike in CurrentTreeFolder. The prefix "Folder="
  // has 7 characters, so "Folder=Sales" gives "Sales".
  if (key.startsWith(QLatin1String("Folder="))) return key.mid(7);
  return node->parent() ? node->parent()->text(0) : QString();
}

}  // namespace tl
