// The folders of tables: the tree in memory, its write-back into the database and its reload.

#include <QTreeWidget>

#include <sqlite3.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/folders/clsFolders.h"
#include "TestText.h"

namespace {

// Tests the folder model straight on an SQLite file, without a window. Open binds a new clsFolders
// to a connection, and Reopen discards both and loads again, so what is checked after it came from
// stored rows. TallomirFolders holds a row for each folder and TallomirFoldersT one for each filed
// table. A change is normally written as it is made; bDirty stays true while something is
// unwritten, as inside a caller's transaction or after a failed write. Messages go to a recording
// sink, so a test can also require silence.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The earlier sink is kept and put back in TearDown, because messages is destroyed with the
    // fixture.
    previous = tl::SetMessageSink(&messages);
    path = tltest::MakeSqliteDatabase(tltest::FreshDir(Q("folders")) + Q("/f.db"),
                                      "CREATE TABLE Sales (x INTEGER); CREATE TABLE \"O'Brien's\" (x INTEGER);"
                                      "CREATE TABLE \"Br[ack]et\" (x INTEGER); CREATE TABLE Gone (x INTEGER);");
    Open();
    tl::CurrentFolderName.clear();
  }
  void TearDown() override {
    // The folders go before the connection is closed, since they work on it.
    folders.reset();
    // The connection is null when Open failed.
    if (conn) tl::svCloseDB(conn);
    tl::SetMessageSink(previous);
    tl::CurrentFolderName.clear();
  }
  void Open(const QString& reference = QString()) {
    // With a reference the path stays empty, so the connection string alone decides the file and
    // the mode.
    conn = tl::svOpenDB(reference.isEmpty() ? path : QString(), reference);
    ASSERT_NE(conn, nullptr);
    folders = std::make_unique<tl::clsFolders>();
    folders->Initialize(conn);
  }
  void Reopen(const QString& reference = QString()) {
    folders.reset();
    tl::svCloseDB(conn);
    Open(reference);
  }
  long long Rows(const QString& table) { return tl::svRecordCount(conn, table); }
  // Binds tree with its root node "DB=f.db", and makes the folders A and B (below A); the root.
  QTreeWidgetItem* TreeWithAAndB(QTreeWidget& tree) {
    folders->tv = &tree;
    auto* root = new QTreeWidgetItem(&tree, {Q("f.db")});
    // LoadTree is later called with "f.db" and hangs the folders below this node.
    root->setData(0, tl::kItemKeyRole, Q("DB=f.db"));
    // A comes first: a folder whose parent is unknown is kept at level 0 instead of below it.
    folders->NewFolder(Q("A"), QString());
    folders->NewFolder(Q("B"), Q("A"));
    return root;
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previous = nullptr;
  QString path;
  std::shared_ptr<tl::ado::Connection> conn;
  std::unique_ptr<tl::clsFolders> folders;
};

TEST_F(FoldersTest, ADatabaseWithoutFolderTablesStartsEmptyAndMakesNoTable) {
  EXPECT_EQ(folders->FolderCount(), 0);
  // With no folders there is nothing to store, so saving must not add tables to a database that
  // never used folders.
  folders->SaveFolders();
  folders->UpdateFolderTables();
  EXPECT_FALSE(tl::svTableExists(conn, Q("TallomirFolders")));
  EXPECT_FALSE(tl::svTableExists(conn, Q("TallomirFoldersT")));
}

TEST_F(FoldersTest, TreeWithAwkwardNamesSurvivesCloseAndReopen) {
  // The write-back of a whole changed tree, as closing makes it (each change alone: below).
  folders->WriteEachChange = false;
  ASSERT_TRUE(folders->NewFolder(Q("Bob's [work]"), QString()));
  ASSERT_TRUE(folders->NewFolder(Q("Sub ] 'x"), Q("Bob's [work]")));
  ASSERT_TRUE(folders->NewFolder(Q("Other"), QString()));
  EXPECT_FALSE(folders->NewFolder(Q("other"), QString()));  // names ignore letter case
  EXPECT_TRUE(folders->AddItemToFolder(Q("O'Brien's"), Q("Table"), Q("Sub ] 'x")));
  EXPECT_TRUE(folders->AddItemToFolder(Q("Br[ack]et"), Q("Table"), Q("Bob's [work]")));
  // Filing ignores letter case, so this counts as the table already there, whereas FindItemFolder
  // further down compares exactly.
  EXPECT_FALSE(folders->AddItemToFolder(Q("br[ACK]et"), Q("Table"), Q("Bob's [work]")));
  // An empty folder name means the root, which holds no filed tables.
  EXPECT_FALSE(folders->AddItemToFolder(Q("Sales"), Q("Table"), QString()));
  EXPECT_TRUE(folders->bDirty);
  folders->SaveFolders();
  EXPECT_FALSE(folders->bDirty);
  EXPECT_TRUE(messages.calls.empty());

  Reopen();
  EXPECT_EQ(folders->FolderCount(), 3);
  ASSERT_NE(folders->Folder(Q("Sub ] 'x")), nullptr);
  EXPECT_EQ(folders->Folder(Q("Sub ] 'x"))->ParentFolder, Q("Bob's [work]"));
  // Levels count from 0 at the top, so a folder directly below a top folder has 1.
  EXPECT_EQ(folders->Folder(Q("Sub ] 'x"))->FolderLevel, 1);
  EXPECT_EQ(folders->FindItemFolder(Q("O'Brien's")), Q("Sub ] 'x"));
  EXPECT_EQ(folders->FindItemFolder(Q("Br[ack]et")), Q("Bob's [work]"));
  EXPECT_EQ(folders->FindItemFolder(Q("br[ack]et")), QString());  // exact comparison
  EXPECT_FALSE(folders->bDirty);
}

TEST_F(FoldersTest, RenameFolderCarriesMembersChildrenAndNodeKey) {
  QTreeWidget tree;
  QTreeWidgetItem* root = TreeWithAAndB(tree);
  folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("A"));
  folders->LoadTree(Q("f.db"));
  ASSERT_EQ(root->childCount(), 1);
  ASSERT_EQ(root->child(0)->childCount(), 1);

  // Refused because B exists and names ignore letter case.
  EXPECT_FALSE(folders->RenameFolder(Q("A"), Q("b")));  // another folder's name
  EXPECT_FALSE(folders->RenameFolder(Q("Nope"), Q("C")));
  // The rename has to reach the node key, the ParentFolder of B and the folder of Sales; one that
  // was missed would cut B or Sales off from the folder.
  ASSERT_TRUE(folders->RenameFolder(Q("A"), Q("A'2")));
  EXPECT_EQ(root->child(0)->data(0, tl::kItemKeyRole).toString(), Q("Folder=A'2"));
  EXPECT_EQ(folders->Folder(Q("B"))->ParentFolder, Q("A'2"));
  EXPECT_EQ(folders->FindItemFolder(Q("Sales")), Q("A'2"));
  folders->SaveFolders();
  Reopen();
  EXPECT_EQ(folders->Folder(Q("B"))->ParentFolder, Q("A'2"));
  EXPECT_EQ(folders->FindItemFolder(Q("Sales")), Q("A'2"));
}

TEST_F(FoldersTest, NoFolderBecomesItsOwnAncestor) {
  EXPECT_FALSE(folders->NewFolder(Q("Loop"), Q("loop")));
  EXPECT_EQ(folders->FolderCount(), 0);
  // Rows written by someone else with a cycle: the load breaks it, and removal ends.
  ASSERT_TRUE(folders->NewFolder(Q("X"), QString()));
  // Saving X creates the folder table that the direct inserts below need.
  folders->SaveFolders();
  ASSERT_TRUE(tl::svExecSQL(conn, Q("Insert Into [TallomirFolders] ([FolderName],[ParentFolder],[FolderLevel]) Values ('P','Q',1)")));
  ASSERT_TRUE(tl::svExecSQL(conn, Q("Insert Into [TallomirFolders] ([FolderName],[ParentFolder],[FolderLevel]) Values ('Q','P',2)")));
  Reopen();
  ASSERT_EQ(folders->FolderCount(), 3);
  // P and Q name each other as parent, so neither would be reachable from the root. Which of the
  // two becomes a top folder is left open here.
  const int tops = folders->SubFolderCount(QString());
  EXPECT_EQ(tops, 2);  // X and one of the cycle
  EXPECT_TRUE(folders->RemoveFolder(Q("P")));
  // If P became the top folder, Q went with it and the second half holds; if Q did, only P went
  // and Q is removed now. Either way X alone remains.
  EXPECT_TRUE(folders->RemoveFolder(Q("Q")) || !folders->FolderExists(Q("Q")));
  EXPECT_EQ(folders->FolderCount(), 1);
}

TEST_F(FoldersTest, RemoveFolderTakesTheSubtreeAndOptionallyItsTables) {
  folders->NewFolder(Q("A"), QString());
  folders->NewFolder(Q("B"), Q("A"));
  folders->NewFolder(Q("C"), Q("B"));
  folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("C"));
  folders->AddItemToFolder(Q("Gone"), Q("Table"), Q("A"));
  // Counts only what is filed directly in A, not Sales further down in C.
  EXPECT_EQ(folders->FolderItemCount(Q("A")), 1);
  ASSERT_TRUE(folders->RemoveFolder(Q("B")));
  // C went together with B. The table Sales, filed in C, stays in the database because dropping
  // was not asked for.
  EXPECT_EQ(folders->FolderCount(), 1);
  EXPECT_TRUE(tl::svTableExists(conn, Q("Sales")));
  // The second argument also drops the tables filed in the folder, here Gone.
  ASSERT_TRUE(folders->RemoveFolder(Q("A"), true));
  EXPECT_EQ(folders->FolderCount(), 0);
  EXPECT_FALSE(tl::svTableExists(conn, Q("Gone")));
}

TEST_F(FoldersTest, MembersFollowRenameAndRemoveAndStaleRowsAreCleaned) {
  folders->NewFolder(Q("A"), QString());
  folders->NewFolder(Q("B"), QString());
  folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("A"));
  folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("B"));
  EXPECT_EQ(folders->FindItemFolder(Q("Sales")), Q("B"));  // the later folder wins
  // Removes one filing per call and takes the first folder that has it, ignoring letter case.
  // Lookup answers with the last folder, so afterwards A is empty and B still has Sales.
  EXPECT_TRUE(folders->RemoveItem(Q("SALES")));             // the earlier one loses it
  EXPECT_EQ(folders->FolderItemCount(Q("A")), 0);
  EXPECT_EQ(folders->FolderItemCount(Q("B")), 1);
  EXPECT_TRUE(folders->RenameItem(Q("Sales"), Q("Sales2")));
  EXPECT_TRUE(folders->RemoveItemFromFolder(Q("sales2"), Q("b")));
  EXPECT_FALSE(folders->RemoveItemFromFolder(Q("sales2"), Q("b")));

  tl::CurrentFolderName = Q("A");
  // Update files the table in CurrentFolderName, and leaves it unfiled when that is empty.
  folders->Update(Q("Gone"));
  tl::CurrentFolderName.clear();
  folders->Update(Q("Sales"));
  EXPECT_EQ(folders->FindItemFolder(Q("Gone")), Q("A"));
  EXPECT_EQ(folders->FindItemFolder(Q("Sales")), QString());
  folders->SaveFolders();
  // Dropped by plain SQL behind the folders' back, so the stored row for Gone is stale when the
  // file is loaded again.
  ASSERT_TRUE(tl::svExecSQL(conn, Q("Drop Table [Gone]")));
  Reopen();
  EXPECT_EQ(folders->FolderItemCount(Q("A")), 0);
  EXPECT_EQ(Rows(Q("TallomirFoldersT")), 0);  // rewritten at once
}

// The rows of a table as another reader of the file sees them.
long long StoredRows(const QString& path, const char* table) {
  sqlite3* db = nullptr;
  // Stays -1 when the file cannot be opened or the table is missing, so neither is mistaken for an
  // empty table.
  long long n = -1;
  // A connection of its own sees only committed rows, which shows that a change has reached the
  // file.
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    // Finalizing comes before closing, because SQLite refuses to close a connection with open
    // statements. A null statement is allowed.
    sqlite3_finalize(st);
  }
  // Called after a failed open too, since SQLite usually hands out a handle even then.
  sqlite3_close(db);
  return n;
}

TEST_F(FoldersTest, EachChangeReachesTheFileAsItIsMadeOutsideACallersTransaction) {
  struct Step {
    const char* what;
    std::function<void()> change;
    long long folders, members;
  };
  // The steps build on each other and the two numbers are totals after each step. Removing A2 at
  // the end takes B along, so the folders fall from 2 to 0.
  const Step steps[] = {
      {"new folder", [&] { folders->NewFolder(Q("A"), QString()); }, 1, 0},
      {"sub folder", [&] { folders->NewFolder(Q("B"), Q("A")); }, 2, 0},
      {"filed", [&] { folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("B")); }, 2, 1},
      {"kept table", [&] { folders->AddItemToFolder(Q("O'Brien's"), Q("Table"), Q("A")); }, 2, 2},
      {"renamed member", [&] { folders->RenameItem(Q("Sales"), Q("Gone")); }, 2, 2},
      {"taken out", [&] { folders->RemoveItemFromFolder(Q("Gone"), Q("B")); }, 2, 1},
      {"renamed folder", [&] { folders->RenameFolder(Q("A"), Q("A2")); }, 2, 1},
      {"removed member", [&] { folders->RemoveItem(Q("O'Brien's")); }, 2, 0},
      {"removed folder", [&] { folders->RemoveFolder(Q("A2")); }, 0, 0},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_FALSE(folders->bDirty) << s.what;
    EXPECT_EQ(StoredRows(path, "TallomirFolders"), s.folders) << s.what;
    EXPECT_EQ(StoredRows(path, "TallomirFoldersT"), s.members) << s.what;
  }
  // Inside the caller's transaction the change waits, and goes with the next write.
  ASSERT_FALSE(conn->BeginTrans());
  folders->NewFolder(Q("C"), QString());
  EXPECT_TRUE(folders->bDirty);
  // The commit does not write C, as the folders are not told of it. The write for D carries both,
  // which gives the 2 rows counted below.
  ASSERT_FALSE(conn->CommitTrans());
  folders->NewFolder(Q("D"), QString());
  EXPECT_FALSE(folders->bDirty);
  EXPECT_EQ(StoredRows(path, "TallomirFolders"), 2);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(FoldersTest, AFailedWriteBackLeavesTheStoredRowsAsTheyWere) {
  folders->NewFolder(Q("A"), QString());
  folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("A"));
  folders->SaveFolders();
  // A member table that refuses new rows: the delete already ran inside the transaction.
  tltest::MakeSqliteDatabase(path, "CREATE TRIGGER NoMore BEFORE INSERT ON TallomirFoldersT BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Making B already tries to write and is refused by the trigger; the explicit call after it
  // tries again and reports the failure.
  folders->NewFolder(Q("B"), QString());
  EXPECT_FALSE(folders->UpdateFolderTables());
  EXPECT_TRUE(folders->bDirty);
  EXPECT_FALSE(messages.calls.empty());
  // Still one row here too, although only the member table refuses inserts: both tables are
  // rewritten in one transaction.
  EXPECT_EQ(Rows(Q("TallomirFolders")), 1);
  EXPECT_EQ(Rows(Q("TallomirFoldersT")), 1);
}

TEST_F(FoldersTest, NothingIsWrittenOnAReadOnlyConnection) {
  folders->NewFolder(Q("A"), QString());
  folders->SaveFolders();
  Reopen(Q("Provider=Tallomir.SQLite;Data Source=") + path + Q(";Mode=Read"));
  ASSERT_TRUE(conn->IsReadOnly());
  EXPECT_EQ(folders->FolderCount(), 1);
  folders->NewFolder(Q("B"), QString());
  // Returns false without a message, unlike a write that was tried and failed.
  EXPECT_FALSE(folders->UpdateFolderTables());
  EXPECT_TRUE(messages.calls.empty());
  // Back on a writable connection, only A is found: B existed in memory alone.
  Reopen();
  EXPECT_EQ(folders->FolderCount(), 1);
}

TEST_F(FoldersTest, DestinationAndCurrentTreeFolderReadTheSelectedNode) {
  QTreeWidget tree;
  QTreeWidgetItem* root = TreeWithAAndB(tree);
  folders->NewFolder(Q("Orphan"), Q("NoSuch"));  // kept at level 0, not drawn
  folders->LoadTree(Q("f.db"));
  EXPECT_EQ(root->childCount(), 1);
  // No node is current yet, which gives the same empty answer as the root.
  EXPECT_EQ(folders->DestinationTreeFolder(), QString());
  tree.setCurrentItem(root);
  EXPECT_EQ(folders->DestinationTreeFolder(), QString());
  EXPECT_EQ(folders->CurrentTreeFolder(), QString());
  // This is B, below A. The destination is the selected folder itself, while CurrentTreeFolder
  // answers with its parent.
  tree.setCurrentItem(root->child(0)->child(0));
  EXPECT_EQ(folders->DestinationTreeFolder(), Q("B"));
  EXPECT_EQ(folders->CurrentTreeFolder(), Q("A"));
}

}  // namespace
