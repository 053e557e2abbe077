// The table folders as scripts reach them through tlm.Folders: walking the tree, its folders and
// their members, changing it through the object, and the object following the databases that
// main windows open and close.

#include "automation/ScriptFolders.h"
#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "shared/Settings.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/DatabaseTestSupport.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"

#include <gtest/gtest.h>

namespace {

using dbtest::Q;

// Stored folders: Archive and Audit at the top, 2026 below Audit; Audit holds Sales and Costs.
constexpr char kDatabase[] =
    "CREATE TABLE Sales (Region TEXT, Amount REAL); CREATE TABLE Costs (x INTEGER);"
    "CREATE TABLE \"O'Brien's\" (x INTEGER);"
    "CREATE TABLE TallomirFolders (FolderName TEXT, ParentFolder TEXT, FolderLevel INTEGER);"
    "INSERT INTO TallomirFolders VALUES ('Audit', '', 0), ('2026', 'Audit', 1), ('Archive', '', 0);"
    "CREATE TABLE TallomirFoldersT (TableName TEXT, TableType TEXT, ParentFolder TEXT);"
    "INSERT INTO TallomirFoldersT VALUES ('Sales', 'Table', 'Audit'), ('Costs', 'Table', 'Audit');";

class FoldersObject : public dbtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The automation object as the program makes it; closing the root window releases it.
    tl::oTallomirO = std::make_shared<tl::clsTallomirO>();
    tl::SetAutomationObject(tl::oTallomirO);
    tl::WorkspaceHooks hooks;
    tl::AddFolderHooks(hooks);
    tl::AddAutomationFolderHooks(hooks);
    tl::SetWorkspaceHooks(hooks);
    tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
    folderDb = MakeDatabase(dir + Q("/Folders.db"), kDatabase);
    w = NewRoot();
    ASSERT_TRUE(w->OpenDB(folderDb));
  }
  void TearDown() override {
    WindowTest::TearDown();
    tl::SetAutomationObject(nullptr);
    tl::oTallomirO.reset();
  }

  // Runs a script and gives the value it leaves in `result`; a script error fails the test.
  QString Run(const QString& text) {
    tl::frmScriptHost host;
    host.Run(text);
    EXPECT_EQ(tl::ScriptErrorNumber, 0) << tl::ScriptErrorDescription.toStdString() << " at line " << tl::ScriptErrorLine;
    return host.GetVar(Q("result")).ToString();
  }

  tl::WorkspaceWindow* w = nullptr;
  QString folderDb;
};

// "Name(param, param)" for each member of a script object, in its order.
QStringList Signatures(const tl::Variant& object) {
  auto* script = dynamic_cast<tl::vbs::ScriptClass*>(object.Object().get());
  if (!script) return {};
  QStringList out;
  for (const QString& name : script->MemberNames())
    out << name + QLatin1Char('(') + script->MemberParameters(script->FindMember(name)).join(Q(", ")) + QLatin1Char(')');
  return out;
}

TEST_F(FoldersObject, AScriptWalksTheFoldersAndTheirMembers) {
  // For Each gives the folders in collection order (level by level, by name), each with its members.
  EXPECT_EQ(Run(Q("Set f = tlm.Folders\r\n"
                  "s = TypeName(f) & \" \" & f.FolderCount & \":\"\r\n"
                  "For Each fo In f\r\n"
                  "  s = s & \" \" & fo.FolderName & \"[\" & fo.FolderLevel & \",\" & fo.ParentFolder & \"]\"\r\n"
                  "  For Each t In fo.Tables\r\n"
                  "    s = s & \" \" & t.TableName & \"/\" & t.TableType\r\n"
                  "  Next\r\n"
                  "Next\r\n"
                  "result = s\r\n")),
            Q("clsFolders 3: Archive[0,] Audit[0,] Costs/Table Sales/Table 2026[1,Audit]"));
  // Members by position and by name in any case; the tree's own questions; the views' identity.
  EXPECT_EQ(Run(Q("Set f = tlm.Folders\r\n"
                  "For Each fo In f\r\n"
                  "  If fo.FolderName = \"Audit\" Then Set audit = fo\r\n"
                  "Next\r\n"
                  "result = audit.Tables.Count & \"|\" & audit.Tables(2).TableName & \"|\" & audit.Tables(\"SALES\").ParentFolder & "
                  "\"|\" & f.SubFolderCount(\"\") & \"|\" & f.SubFolderName(\"Audit\", 1) & \"|\" & f.FolderItemCount(\"Audit\") & "
                  "\"|\" & f.FindItemFolder(\"Sales\") & \"|\" & (audit.FolderCollection Is f) & \"|\" & (tlm.Folders Is f) & "
                  "\"|\" & f.FolderTableName & \"|\" & f.TableTableName & \"|\" & (f.tv Is Nothing) & \"|\" & f.oConn.State & "
                  "\"|\" & f.bDirty\r\n")),
            Q("2|Sales|Audit|2|2026|2|Audit|True|True|TallomirFolders|TallomirFoldersT|True|1|False"));
}

TEST_F(FoldersObject, AFolderAddedThroughTheObjectIsKeptAcrossACloseAndReopen) {
  EXPECT_EQ(Run(Q("Set f = tlm.Folders\r\n"
                  "a = f.NewFolder(\"Q1 'x' [y]\", \"2026\")\r\n"
                  "b = f.NewFolder(\"q1 'X' [Y]\", \"\")\r\n"
                  "c = f.AddItemToFolder(\"O'Brien's\", \"Table\", \"Q1 'x' [y]\")\r\n"
                  "d = f.RemoveFolder(\"Nowhere\")\r\n"
                  "result = a & b & c & d & \"|\" & f.FolderCount & \"|\" & f.bDirty & \"|\" & f.FindItemFolder(\"O'Brien's\")\r\n")),
            Q("TrueFalseTrueFalse|4|False|Q1 'x' [y]"));  // written as made: nothing left unsaved
  // The window's tree is the one the script changed.
  ASSERT_NE(w->Folders->Folder(Q("Q1 'x' [y]")), nullptr);
  EXPECT_EQ(w->Folders->Folder(Q("Q1 'x' [y]"))->FolderLevel, 2);

  // Closing the database: Folders is Nothing, and a view kept from before says the tree is gone.
  EXPECT_EQ(Run(Q("tlm.CloseDB\r\nresult = tlm.Folders Is Nothing\r\n")), Q("True"));
  ASSERT_TRUE(w->OpenDB(folderDb));
  tl::frmScriptHost kept;
  kept.Run(Q("Set f = tlm.Folders\r\ntlm.CloseDB\r\nresult = f.FolderCount\r\n"));
  EXPECT_EQ(tl::ScriptErrorNumber, 91);
  EXPECT_TRUE(tl::ScriptErrorDescription.contains(Q("closed"))) << tl::ScriptErrorDescription.toStdString();
  tl::ScriptErrorNumber = 0;

  // Reopened by a script: the folder and its member were written to the database when made.
  EXPECT_EQ(Run(Q("ok = tlm.OpenDB(\"") + folderDb + Q("\")\r\n"
                  "Set f = tlm.Folders\r\n"
                  "For Each fo In f\r\n"
                  "  If fo.Tables.Count > 0 Then s = s & fo.FolderName & \":\" & fo.Tables(1).TableName & \";\"\r\n"
                  "Next\r\n"
                  "result = ok & \"|\" & f.FolderCount & \"|\" & f.bDirty & \"|\" & s\r\n")),
            Q("True|4|False|Audit:Costs;Q1 'x' [y]:O'Brien's;"));
}

TEST_F(FoldersObject, ViewsOfChangedFoldersAndWrongCalls) {
  // A folder view whose folder was removed says so; a renamed folder is still the same folder.
  tl::frmScriptHost host;
  host.Run(Q("Set f = tlm.Folders\r\n"
             "For Each fo In f\r\n"
             "  If fo.FolderName = \"Audit\" Then Set audit = fo\r\n"
             "  If fo.FolderName = \"Archive\" Then Set archive = fo\r\n"
             "Next\r\n"
             "f.RenameFolder \"Audit\", \"Audit 2026\"\r\n"
             "renamed = audit.FolderName & \"|\" & audit.Tables(1).ParentFolder\r\n"
             "f.RemoveFolder \"Archive\", False\r\n"
             "x = archive.FolderName\r\n"));
  EXPECT_EQ(tl::ScriptErrorNumber, 91);
  EXPECT_EQ(tl::ScriptErrorLine, 9);
  EXPECT_EQ(host.GetVar(Q("renamed")).ToString(), Q("Audit 2026|Audit 2026"));

  struct Case {
    const char* script;
    int error;
  };
  const Case cases[] = {
      {"tlm.Folders.NewFolder \"only a name\"", 450},              // both parameters are needed
      {"x = tlm.Folders.FolderCount(1)", 450},                      // FolderCount takes none
      {"x = tlm.Folders.RemoveFolder(\"a\", False, 1)", 450},       // two at most
      {"For Each fo In tlm.Folders : x = fo.Tables(9) : Next", 9},   // no ninth member
      {"For Each fo In tlm.Folders : x = fo.Tables(\"none\") : Next", 5},
      {"tlm.Folders.bDirty = True", 450},                           // the properties are read-only
  };
  for (const Case& c : cases) {
    tl::frmScriptHost one;
    one.Run(QString::fromUtf8(c.script));
    EXPECT_EQ(tl::ScriptErrorNumber, c.error) << c.script;
  }
  tl::ScriptErrorNumber = 0;
}

TEST_F(FoldersObject, MembersKeepTheirNamesOrderAndParameterNames) {
  const tl::Variant folders = tl::FoldersToScript(w->Folders);
  EXPECT_EQ(Signatures(folders),
            QStringList({Q("FolderTableName()"), Q("TableTableName()"), Q("bDirty()"), Q("oConn()"), Q("tv()"),
                         Q("Initialize(objConn)"), Q("FolderExists(FolderName)"), Q("FindItemFolder(itemName)"),
                         Q("LoadTree(dbName)"), Q("LoadFolders()"), Q("AnyFoldersExist()"),
                         Q("NewFolder(NewFolderName, ParentFolderName)"), Q("SubFolderCount(FolderName)"),
                         Q("SubFolderName(FolderName, n)"), Q("RemoveFolder(FolderName, bDeleteTables)"),
                         Q("FolderItemCount(FolderName)"), Q("RenameFolder(OriginalFolderName, NewFolderName)"),
                         Q("Update(itemName)"), Q("AddItemToFolder(itemName, itemType, FolderName)"), Q("RemoveItem(itemName)"),
                         Q("RenameItem(OriginalItemName, NewItemName)"), Q("RemoveItemFromFolder(itemName, FolderName)"),
                         Q("SaveFolders()"), Q("UpdateFolderTables()"), Q("CurrentTreeFolder()"), Q("DestinationTreeFolder()"),
                         Q("SelectFolder(StartFolder)"), Q("FolderCount()")}));
  std::vector<tl::Variant> items;
  ASSERT_TRUE(dynamic_cast<tl::ScriptFolders*>(folders.Object().get())->Enumerate(items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(Signatures(items[1]), QStringList({Q("FolderName()"), Q("ParentFolder()"), Q("FolderLevel()"), Q("FolderCollection()"),
                                               Q("Tables()"), Q("PopulateTables()")}));
  std::vector<tl::Variant> members;
  std::vector<tl::Variant> none;
  auto* audit = dynamic_cast<tl::vbs::ScriptClass*>(items[1].Object().get());
  const tl::Variant tables = audit->Invoke(audit->FindMember(Q("Tables")), tl::vbs::InvokeKind::Get, none);
  ASSERT_TRUE(dynamic_cast<tl::vbs::ScriptObject*>(tables.Object().get())->Enumerate(members));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(Signatures(members[0]), QStringList({Q("TableName()"), Q("TableType()"), Q("ParentFolder()")}));
}

TEST_F(FoldersObject, FoldersFollowTheWindowThatOpenedADatabaseLast) {
  const auto held = [] { return tl::FoldersOf(tl::oTallomirO->Folders); };
  EXPECT_EQ(held(), w->Folders);
  tl::WorkspaceWindow* second = tltest::LoadMainWindow(false);
  ASSERT_TRUE(second->OpenDB(MakeDatabase(dir + Q("/Second.db"), "CREATE TABLE T (x INTEGER);")));
  ASSERT_TRUE(second->Folders);
  EXPECT_EQ(held(), second->Folders);
  // Closing the first window's database leaves the second one's folders; closing that one clears them.
  w->CloseDB();
  EXPECT_EQ(held(), second->Folders);
  second->CloseDB();
  EXPECT_TRUE(tl::oTallomirO->Folders.IsObject());
  EXPECT_EQ(tl::oTallomirO->Folders.Object(), nullptr);
}

TEST_F(FoldersObject, RenamedAndDuplicatedTablesKeepTheirPlaceInTheFolders) {
  const std::shared_ptr<tl::clsFolders> folders = tl::ActiveFolders();
  ASSERT_NE(folders, nullptr);
  // A renamed table stays in its folder under the new name; the old name is filed nowhere.
  Run(Q("tlm.RenameTable \"Sales\", \"Sales 2026\""));
  EXPECT_EQ(folders->FindItemFolder(Q("Sales 2026")), Q("Audit"));
  EXPECT_EQ(folders->FindItemFolder(Q("Sales")), QString());
  // A duplicate goes into the current folder, as the explorer's Duplicate files it.
  EXPECT_EQ(Run(Q("tlm.SetFolder \"2026\"\r\ntlm.DuplicateTable \"Costs\"\r\nresult = tlm.NewTableName")), Q("Costs(1)"));
  EXPECT_EQ(folders->FindItemFolder(Q("Costs(1)")), Q("2026"));
  EXPECT_EQ(folders->FindItemFolder(Q("Costs")), Q("Audit"));
  tl::CurrentFolderName.clear();
  // Both survive a close and reopen: the tree was written back with the database.
  w->CloseDB();
  ASSERT_TRUE(w->OpenDB(folderDb));
  const std::shared_ptr<tl::clsFolders> reopened = tl::ActiveFolders();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->FindItemFolder(Q("Sales 2026")), Q("Audit"));
  EXPECT_EQ(reopened->FindItemFolder(Q("Costs(1)")), Q("2026"));
}

}  // namespace
