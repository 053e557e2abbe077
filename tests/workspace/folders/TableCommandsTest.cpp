// The table list's delete, duplicate, rename and new-table commands, with the saved layouts,
// folders and audit trail they must keep in step.

#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "FolderTestSupport.h"
#include "workspace/explorer/ExplorerTableCommands.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace {

using dbtest::ItemNamed;
using dbtest::ListKeys;
using dbtest::Q;
using dbtest::SelectOnly;
using dbtest::Sorted;

// Runs the table list's commands on a database whose Sales table has a saved layout row, an entry
// in folder F and a record in the audit trail, and checks that these follow the table or, when a
// command fails, stay as they were. A test selects an item in the list, queues an answer if the
// command will ask a question, runs the command and then looks at the database, the list and the
// folders. Macro recording is on throughout, so lines holds the script lines that the commands
// recorded.
class TableCommands : public folderstest::WithFoldersAndTrail {
 protected:
  void SetUp() override {
    WithFoldersAndTrail::SetUp();
    OpenWith("Cmds.db",
             "CREATE TABLE Sales (x INTEGER); INSERT INTO Sales VALUES (1); CREATE TABLE Other (x INTEGER);"
             "CREATE TABLE TallomirViews (svTableName TEXT, svFieldName TEXT, svVisible INTEGER, svWidth INTEGER,"
             " svAlign INTEGER, svFormat TEXT, svPosition INTEGER);"
             "INSERT INTO TallomirViews VALUES ('Sales', 'x', -1, 900, 0, '', 0);");
    // A fatal assertion inside a helper ends just that helper, so SetUp has to stop itself before
    // it uses folders and a trail whose database may not be open.
    if (HasFatalFailure()) return;
    trail->AddTable(Q("Sales"), QString(), QString(), Q("loaded"));
    // The folder must exist before Sales can be filed in it.
    ASSERT_TRUE(w->Folders->NewFolder(Q("F"), QString()));
    ASSERT_TRUE(w->Folders->AddItemToFolder(Q("Sales"), Q("Table"), Q("F")));
    // The flag is set along with the recorder, so that the commands' script lines reach lines.
    tl::bMacroRecording = true;
    tl::SetScriptLineRecorder([this](const QString& l) { lines << l; });
  }
  // The name goes into the statement between single quotes as it is, so it must not contain one
  // itself.
  long long LayoutRows(const QString& table) {
    return tl::svExecSQLValue(w->oConn, Q("Select Count(*) From [TallomirViews] Where [svTableName] = '") + table + Q("'")).ToLongLong();
  }
  bool InTrail(const QString& table) { return trail->GetTableRow(table, false).has_value(); }

  QStringList lines;
};

TEST_F(TableCommands, DeleteDropsTheTableWithItsLayoutFolderEntryAndLineage) {
  SelectOnly(*w, Q("Sales"));
  // Queued before the command, which asks its question while it runs.
  messages.answers = {tl::vbYes};
  // The answer is the number of tables dropped: 1 here, 0 when the drop fails in the next test.
  EXPECT_EQ(tl::DeleteSelectedTables(*w), 1);
  EXPECT_EQ(messages.calls.front().prompt, Q("Are you sure that you would like to delete table Sales?"));
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("Sales")));
  EXPECT_EQ(LayoutRows(Q("Sales")), 0);
  EXPECT_EQ(w->Folders->FolderItemCount(Q("F")), 0);
  EXPECT_FALSE(InTrail(Q("Sales")));
  EXPECT_EQ(ItemNamed(*w, Q("Sales")), nullptr);
  EXPECT_TRUE(lines.contains(Q("tlm.DropTable \"Sales\"")));
}

TEST_F(TableCommands, ADeleteWhoseDropFailsChangesNothingElse) {
  // Another connection holds a write lock on the file: the DROP cannot run.
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &blocker), SQLITE_OK);
  // An exclusive transaction keeps other connections from writing, so the window's own DROP fails
  // although the user said Yes.
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  SelectOnly(*w, Q("Sales"));
  messages.answers = {tl::vbYes};
  EXPECT_EQ(tl::DeleteSelectedTables(*w), 0);
  // The lock has to go before the checks below, since they read the same file.
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("Sales")));
  // The layout row, folder entry and trail record may go only after the drop has succeeded;
  // removing them first would leave Sales without them here.
  EXPECT_EQ(LayoutRows(Q("Sales")), 1);
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales")), Q("F"));
  EXPECT_TRUE(InTrail(Q("Sales")));
  EXPECT_NE(ItemNamed(*w, Q("Sales")), nullptr);
  // A line for a drop that did not happen would make a replayed macro delete the table.
  EXPECT_FALSE(lines.contains(Q("tlm.DropTable \"Sales\"")));
}

TEST_F(TableCommands, DuplicateRecordsTheCopyAndFilesItInTheCurrentFolder) {
  // The copy goes to the current folder, so this decides the F expected below.
  tl::CurrentFolderName = Q("F");
  w->LoadListViewForFolder(Q("F"));
  SelectOnly(*w, Q("Sales"));
  EXPECT_EQ(tl::DuplicateSelectedTables(*w), 1);
  EXPECT_TRUE(messages.calls.empty());
  // Sales itself is taken, so the copy gets the first number, (1).
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("Sales(1)")));
  const auto row = trail->GetTableRow(Q("Sales(1)"), false);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->Parent1, Q("Sales"));
  EXPECT_TRUE(row->Description.contains(Q("Duplicate of Sales")));
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales(1)")), Q("F"));
  EXPECT_NE(ItemNamed(*w, Q("Sales(1)")), nullptr);
  // The command's one line: its replay files the copy as the command did.
  EXPECT_EQ(lines.count(Q("tlm.DuplicateTable \"Sales\"")), 1);
  // A separate line for the folder would file the copy a second time on replay.
  EXPECT_FALSE(lines.join(Q("\n")).contains(Q("AddItemToFolder")));
}

TEST_F(TableCommands, RenameMovesLayoutFolderEntryLineageAndTab) {
  w->ShowTable(Q("Sales"), QString(), false, QString());
  SelectOnly(*w, Q("Sales"));
  ASSERT_TRUE(tl::RenameSelectedTable(*w));
  // Closes the item's editor, because the new names go straight to RenameListTable instead of
  // being typed.
  w->ListView1->closePersistentEditor(w->ListView1->currentItem());
  // The dot makes this name invalid, while the blank in Sales 2024 below is accepted.
  EXPECT_FALSE(tl::RenameListTable(*w, Q("Sales"), Q("Bad.Name")));
  EXPECT_FALSE(tl::RenameListTable(*w, Q("Sales"), Q("Other")));  // taken: refused, tab still open
  // A refused rename must leave the tab under its old key; closing it before the name is checked
  // would lose it.
  EXPECT_TRUE(w->BrowserTables->GetBrowserByKey(Q("Sales")) != nullptr);
  ASSERT_TRUE(tl::RenameListTable(*w, Q("Sales"), Q("Sales 2024")));
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("Sales 2024")));
  EXPECT_EQ(LayoutRows(Q("Sales")), 0);
  EXPECT_GE(LayoutRows(Q("Sales 2024")), 1);
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales 2024")), Q("F"));
  EXPECT_TRUE(InTrail(Q("Sales 2024")));
  EXPECT_FALSE(InTrail(Q("Sales")));
  // The tab and its browser are both looked up by table name, so both must take the new key.
  EXPECT_EQ(w->TabKey(0), Q("Sales 2024"));
  EXPECT_NE(w->BrowserTables->GetBrowserByKey(Q("Sales 2024")), nullptr);
  EXPECT_TRUE(lines.contains(Q("tlm.RenameTable \"Sales\", \"Sales 2024\"")));
}

// The open tab shows Sales, which is in the trail, while the selected Other is not. A check that
// looked at the tab instead of the selected item would ask about the wrong table and let the
// rename through.
TEST_F(TableCommands, RenameChecksTheItemsOwnTableForReadOnlyMode) {
  // The shared trail is let go before its database closes, and is put back once it has been
  // initialized on the new connection.
  tl::oAuditTrail.reset();
  w->CloseDB();
  // Written before OpenDB, so that the reopened database comes up in read-only mode.
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 1);
  ASSERT_TRUE(w->OpenDB(db));
  trail->Initialize(w->oConn, db);
  tl::oAuditTrail = trail;
  w->ShowTable(Q("Sales"), QString(), false, QString());  // a tab of a table in the audit trail
  SelectOnly(*w, Q("Other"));                              // ... but the item is not in it
  // Drops messages from the reopening, so that the one counted below is the refusal.
  messages.calls.clear();
  EXPECT_FALSE(tl::RenameSelectedTable(*w));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("Operation not allowed.")));
}

TEST_F(TableCommands, NewTableMakesNumberedEmptyTables) {
  // The plain name is used while it is free; the second call finds it taken and adds (1).
  EXPECT_EQ(tl::NewEmptyTable(*w), Q("NewTable"));
  EXPECT_EQ(tl::NewEmptyTable(*w), Q("NewTable(1)"));
  EXPECT_TRUE(tl::svColumnExists(w->oConn, Q("NewTable(1)"), Q("ID")));
}

}  // namespace
