// The explorer's folder tree: commands, drag and drop, and what survives closing the database.

#include <QTimer>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/ui/Pickers.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/DatabaseTestSupport.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/folders/frmSelectFolder.h"
#include "workspace/explorer/PaneBars.h"
#include "shared/Settings.h"

namespace {

using dbtest::ItemNamed;
using dbtest::ListKeys;
using dbtest::Q;
using dbtest::Sorted;

// Drives the folder tree of a workspace window through its handlers, then checks the folder model,
// the table list and the stored rows. The name prompt is answered from the queue answers, so a
// name has to be queued before the command that asks for it. A typical test makes a folder current
// with ClickNode, marks tables in the list with SelectTables, drops them on a node with DropOn and
// may use Reopen to see what was stored. The pane bar tests at the end check the limits of a drag
// and the double click that shrinks the tree.
class FolderTree : public dbtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    db = MakeDatabase(dir + Q("/Folders.db"),
                      "CREATE TABLE Sales (x INTEGER); CREATE TABLE \"O'Brien's\" (x INTEGER);"
                      "CREATE TABLE \"Br[ack]et\" (x INTEGER);");
    tl::WorkspaceHooks hooks;
    tl::AddFolderHooks(hooks);
    hooks.askText = [this](tl::frmMain&, const QString&, const QString&, const QString&) {
      // An unexpected prompt gets an empty answer; calling front() on an empty deque would be
      // undefined.
      if (answers.empty()) return QString();
      QString a = answers.front();
      answers.pop_front();
      return a;
    };
    tl::SetWorkspaceHooks(hooks);
    // Both settings are written before the window is made, because the tree is expected to be
    // showing before any database is opened.
    tl::WriteSetting(Q("Settings"), Q("ShowFolderTree"), 1);
    tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
    w = NewRoot();
    ASSERT_TRUE(w->bShowTreeView);
    ASSERT_TRUE(w->OpenDB(db));
  }

  // Finds a node by its stored key, such as "DB=Folders.db" for the root or "Folder=A" for a
  // folder, and gives null when there is none.
  QTreeWidgetItem* Node(const QString& key) {
    for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it)
      if ((*it)->data(0, tl::kItemKeyRole).toString() == key) return *it;
    return nullptr;
  }
  void ClickNode(const QString& key) {
    QTreeWidgetItem* node = Node(key);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(node, nullptr) << key.toStdString();
    w->TreeView1->setCurrentItem(node);
    // Changing the current item in code sends no click, so the handler is called directly.
    w->TreeView1_NodeClick(w->TreeView1->indexFromItem(node));
  }
  void NewFolder(const QString& name, const QString& underKey) {
    ClickNode(underKey);
    // Queued first, since the hook takes the answer while the click handler is still running.
    answers.push_back(name);
    w->mnuFolderNew_Click();
  }
  // Looks only among the rows the list shows now, so the folder that holds the tables must have
  // been clicked before.
  void SelectTables(const QStringList& names) {
    w->ListView1->clearSelection();
    for (const QString& n : names) {
      QTreeWidgetItem* item = ItemNamed(*w, n);
      ASSERT_NE(item, nullptr) << n.toStdString();
      item->setSelected(true);
    }
  }
  void DropOn(const QString& key, Qt::KeyboardModifiers modifiers) {
    QTreeWidgetItem* node = Node(key);
    ASSERT_NE(node, nullptr);
    // visualItemRect gives no usable rectangle for an item that is out of view, and the drop finds
    // its target by position.
    w->TreeView1->scrollToItem(node);
    w->TreeView1_OLEDragDrop(w->TreeView1->visualItemRect(node).center(), modifiers);
  }
  void Reopen() {
    w->CloseDB();
    ASSERT_TRUE(w->OpenDB(db));
  }

  std::deque<QString> answers;
  tl::WorkspaceWindow* w = nullptr;
};

TEST_F(FolderTree, FoldersAndDroppedTablesSurviveCloseAndReopen) {
  const QString db0 = Q("DB=Folders.db");
  NewFolder(Q("Bob's [work]"), db0);
  // The quote and the brackets go through the node keys and the database, so a name that is not
  // quoted correctly on the way would show up here.
  NewFolder(Q("Sub ] 'x"), Q("Folder=Bob's [work]"));
  ASSERT_NE(Node(Q("Folder=Sub ] 'x")), nullptr);
  EXPECT_EQ(Node(Q("Folder=Sub ] 'x"))->parent(), Node(Q("Folder=Bob's [work]")));
  EXPECT_EQ(tl::CurrentFolderName, Q("Sub ] 'x"));

  // Making a folder also makes it current, so the root has to be clicked again before its tables
  // can be selected.
  ClickNode(db0);
  SelectTables({Q("O'Brien's"), Q("Br[ack]et")});
  DropOn(Q("Folder=Sub ] 'x"), Qt::NoModifier);
  ClickNode(db0);
  EXPECT_EQ(Sorted(ListKeys(*w)), std::vector<QString>({Q("Table=Sales")}));

  Reopen();
  ClickNode(Q("Folder=Sub ] 'x"));
  EXPECT_EQ(Sorted(ListKeys(*w)), std::vector<QString>({Q("Table=Br[ack]et"), Q("Table=O'Brien's")}));
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(messages.calls.empty()) << messages.calls.front().prompt.toStdString();
}

TEST_F(FolderTree, CtrlDropCopiesAndAMoveIntoTheSameFolderStops) {
  NewFolder(Q("A"), Q("DB=Folders.db"));
  ClickNode(Q("DB=Folders.db"));
  SelectTables({Q("Sales")});
  DropOn(Q("Folder=A"), Qt::ControlModifier);
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("Sales(1)")));
  // The copy is filed in A, while the table it came from stays at the root, for which
  // FindItemFolder gives an empty string.
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales(1)")), Q("A"));
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales")), QString());
  ClickNode(Q("Folder=A"));
  SelectTables({Q("Sales(1)")});
  DropOn(Q("Folder=A"), Qt::NoModifier);  // already there: nothing changes
  EXPECT_EQ(w->Folders->FolderItemCount(Q("A")), 1);
}

TEST_F(FolderTree, CopyStopsAtTheFirstCopyThatFails) {
  w->CloseDB();
  // On this read-only connection copying a table fails, but a folder can still be made in memory
  // as the target.
  ASSERT_TRUE(w->OpenDB(Q("Provider=Tallomir.SQLite;Data Source=") + db + Q(";Mode=Read")));
  ASSERT_TRUE(w->Folders->NewFolder(Q("A"), QString()));
  w->LoadListView(QString());
  // Two tables are selected so that a loop that went on after the first failure would give a
  // second message.
  SelectTables({Q("Sales"), Q("O'Brien's")});
  DropOn(Q("Folder=A"), Qt::ControlModifier);
  EXPECT_EQ(w->Folders->FolderItemCount(Q("A")), 0);
  EXPECT_EQ(messages.calls.size(), 1u);  // one failure, then the loop ended
}

TEST_F(FolderTree, RenamingTheCurrentFolderUpdatesItAndTheListCaption) {
  NewFolder(Q("Old"), Q("DB=Folders.db"));
  ASSERT_EQ(tl::CurrentFolderName, Q("Old"));
  tl::bMacroRecording = true;
  QStringList lines;
  tl::SetScriptLineRecorder([&](const QString& l) { lines << l; });
  ASSERT_TRUE(w->TreeView1_BeforeLabelEdit());
  EXPECT_TRUE(w->TreeView1_AfterLabelEdit(Q("New 'one'")));
  EXPECT_EQ(tl::CurrentFolderName, Q("New 'one'"));
  EXPECT_TRUE(w->ListView1->headerItem()->text(0).endsWith(Q("New 'one'")));
  EXPECT_NE(Node(Q("Folder=New 'one'")), nullptr);
  // The recorded line puts the names in double quotes; the single quotes inside the new name stay
  // as they are.
  EXPECT_EQ(lines.join(Q("|")), Q("tlm.RenameFolder \"Old\", \"New 'one'\""));

  // The root cannot be renamed; a clash and an empty name are refused.
  NewFolder(Q("Other"), Q("DB=Folders.db"));
  ClickNode(Q("DB=Folders.db"));
  EXPECT_FALSE(w->TreeView1_BeforeLabelEdit());
  ClickNode(Q("Folder=Other"));
  ASSERT_TRUE(w->TreeView1_BeforeLabelEdit());
  // Differs from the renamed folder only in letter case, which still counts as a clash.
  EXPECT_FALSE(w->TreeView1_AfterLabelEdit(Q("new 'ONE'")));
  EXPECT_FALSE(w->TreeView1_AfterLabelEdit(QString()));
  EXPECT_TRUE(w->Folders->FolderExists(Q("Other")));
}

TEST_F(FolderTree, NewFolderAsksAgainForTooLongOrTakenNames) {
  NewFolder(Q("A"), Q("DB=Folders.db"));
  messages.calls.clear();
  // Taken in order: 121 characters are too many, "a" clashes with A because letter case is
  // ignored, and "B" is accepted. That makes two messages and one folder.
  answers = {QString(121, QLatin1Char('x')), Q("a"), Q("B")};
  ClickNode(Q("Folder=A"));
  w->mnuFolderNew_Click();
  ASSERT_EQ(messages.calls.size(), 2u);
  EXPECT_TRUE(messages.calls[0].prompt.contains(Q("121")));
  EXPECT_EQ(messages.calls[1].prompt, Q("That folder already exists."));
  EXPECT_EQ(w->Folders->Folder(Q("B"))->ParentFolder, Q("A"));
}

TEST_F(FolderTree, RemoveFolderAsksAndPutsItsTablesAtTheRoot) {
  NewFolder(Q("A"), Q("DB=Folders.db"));
  NewFolder(Q("B"), Q("Folder=A"));
  ClickNode(Q("DB=Folders.db"));
  SelectTables({Q("Sales")});
  DropOn(Q("Folder=B"), Qt::NoModifier);
  ClickNode(Q("Folder=A"));
  messages.calls.clear();
  // The first answer refuses the removal and the second allows it, so the folder must survive the
  // first click.
  messages.answers = {tl::vbNo};
  w->mnuFolderRemove_Click();
  EXPECT_TRUE(w->Folders->FolderExists(Q("A")));
  messages.answers = {tl::vbYes};
  w->mnuFolderRemove_Click();
  // B lies below A and goes with it. Sales was filed in B and is back at the root, where all three
  // tables are listed again.
  EXPECT_EQ(w->Folders->FolderCount(), 0);
  EXPECT_EQ(tl::CurrentFolderName, QString());
  EXPECT_EQ(ListKeys(*w).size(), 3u);
}

TEST_F(FolderTree, KeptResultTablesAreFiledInTheCurrentFolder) {
  NewFolder(Q("Results"), Q("DB=Folders.db"));
  // The folder is taken from CurrentFolderName: Results right after it was made, and none once the
  // root has been clicked.
  tl::FileInCurrentFolder(Q("Sales"));
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales")), Q("Results"));
  ClickNode(Q("DB=Folders.db"));
  tl::FileInCurrentFolder(Q("O'Brien's"));
  EXPECT_EQ(w->Folders->FindItemFolder(Q("O'Brien's")), QString());
}

TEST_F(FolderTree, MoveAndCopyToFolderAskForTheFolderOrSayWhatIsMissing) {
  const QString db0 = Q("DB=Folders.db");
  ClickNode(db0);
  SelectTables({Q("Sales")});
  w->EnableMenuItems();
  ASSERT_TRUE(w->oCmdBars);
  EXPECT_TRUE(w->oCmdBars->ControlEnabled(20380));
  EXPECT_TRUE(w->oCmdBars->ControlEnabled(20385));

  // No folder yet: the command says how to make one.
  messages.calls.clear();
  w->mnuFolderMove_Click();
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.contains(Q("New Folder"))) << messages.calls[0].prompt.toStdString();

  NewFolder(Q("A"), db0);
  ClickNode(db0);
  w->EnableMenuItems();
  EXPECT_FALSE(w->oCmdBars->ControlEnabled(20370));  // the root is no folder to rename

  // Nothing selected: the command says so.
  w->ListView1->clearSelection();
  messages.calls.clear();
  w->mnuFolderCopy_Click();
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.contains(Q("Select the tables"))) << messages.calls[0].prompt.toStdString();

  // A table selected: the folder picker asks where to, and the move is stored at once.
  SelectTables({Q("Sales")});
  messages.calls.clear();
  bool asked = false;
  // The picker is modal and blocks the command that opens it. The timer is therefore armed first
  // and fires in the picker's own event loop.
  QTimer::singleShot(0, [&] {
    auto* picker = qobject_cast<tl::frmSelectFolder*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    // Shows that the picker really appeared; a failed ASSERT in the lambda would leave only the
    // lambda.
    asked = true;
    for (QTreeWidgetItemIterator it(picker->TreeView1); *it; ++it)
      if ((*it)->text(0) == Q("A")) picker->TreeView1->setCurrentItem(*it);
    picker->cmdSelect_Click();
  });
  w->oCmdBars->GotoID(20380);
  EXPECT_TRUE(asked);
  EXPECT_EQ(w->Folders->FindItemFolder(Q("Sales")), Q("A"));
  EXPECT_FALSE(w->Folders->bDirty);
  // One stored row and a clean bDirty show that the move did not wait for the database to be
  // closed.
  EXPECT_EQ(tl::svRecordCount(w->oConn, Q("TallomirFoldersT")), 1);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(FolderTree, ThePickerAnswersTheChosenFolderAndClosingItIsCancel) {
  NewFolder(Q("A"), Q("DB=Folders.db"));
  // The root and both ways of cancelling give an empty string, so only bDialogCancelled tells them
  // apart.
  struct Case {
    const char* what;
    std::function<void(tl::frmSelectFolder&)> act;
    QString result;
    bool cancelled;
  };
  const std::vector<Case> cases{
      {"folder", [&](tl::frmSelectFolder& f) {
         for (QTreeWidgetItemIterator it(f.TreeView1); *it; ++it)
           if ((*it)->text(0) == Q("A")) f.TreeView1->setCurrentItem(*it);
         f.cmdSelect_Click();
       }, Q("A"), false},
      {"root", [](tl::frmSelectFolder& f) { f.cmdSelect_Click(); }, QString(), false},
      {"cancel", [](tl::frmSelectFolder& f) { f.cmdCancel_Click(); }, QString(), true},
      {"frame", [](tl::frmSelectFolder& f) { f.close(); }, QString(), true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a picker that never sets the flag fails the
    // check.
    tl::bDialogCancelled = !c.cancelled;
    QTimer::singleShot(0, [&] {
      auto* picker = qobject_cast<tl::frmSelectFolder*>(QApplication::activeModalWidget());
      ASSERT_NE(picker, nullptr);
      c.act(*picker);
    });
    EXPECT_EQ(w->Folders->SelectFolder(), c.result) << c.what;
    EXPECT_EQ(tl::bDialogCancelled, c.cancelled) << c.what;
  }
}

}  // namespace

namespace {

TEST(PaneBars, DragsMoveOnlyBeyondTheDeadZoneAndInsideTheBand) {
  struct Case {
    int down, to, top, min, max;
    std::optional<int> expected;
  };
  // The new top is top + to - down, taken only from min to max inclusive. From 100 to 1900 gives
  // 1200 + 1800 = 3000, the bound itself; from 100 to 2000 gives 3100 and is dropped; from 1000 to
  // 0 gives 200, below 315.
  const Case cases[] = {
      {100, 129, 1200, 315, 3000, std::nullopt},  // 29 twips: nothing
      {100, 130, 1200, 315, 3000, 1230},          // 30 twips: moves
      {100, 70, 1200, 315, 3000, 1170},           // upwards too
      {100, 2000, 1200, 315, 3000, std::nullopt}, // below the band: stays, not clamped
      {1000, 0, 1200, 315, 3000, std::nullopt},   // above the band
      {100, 1900, 1200, 315, 3000, 3000},         // the bound itself is inside
  };
  for (const Case& c : cases) {
    tl::PaneBarDrag drag;
    EXPECT_EQ(drag.MouseMove(c.to, c.top, c.min, c.max), std::nullopt);  // no press, no move
    drag.MouseDown(c.down);
    EXPECT_EQ(drag.MouseMove(c.to, c.top, c.min, c.max), c.expected) << c.down << "->" << c.to;
  }
  EXPECT_EQ(tl::PaneBarDrag::TreeBarMax(5000), 3000);
  EXPECT_EQ(tl::PaneBarDrag::DocumentsBarMax(5000), 4000);
}

TEST_F(FolderTree, DoubleClickOnTheTreeBarShrinksTheTreeAndListsTheRoot) {
  NewFolder(Q("A"), Q("DB=Folders.db"));
  ASSERT_EQ(tl::CurrentFolderName, Q("A"));
  w->vSplitter_DblClick();
  // The bar stops 315 below the top of the tree, the same figure the drag cases use as their lower
  // bound.
  EXPECT_EQ(w->Layout().vSplitter.Top, w->Layout().TreeView1.Top + 315);
  // The new position is stored at once, not when the window closes.
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("vSplitter"), 0, false).ToLong(), w->Layout().vSplitter.Top);
  EXPECT_EQ(tl::CurrentFolderName, QString());
  const int before = w->Layout().vSplitter.Top;
  w->vSplitter_MouseDown(50);
  w->vSplitter_MouseMove(250);
  // From 50 to 250 is 200 down, well past the dead zone of 30, so the whole distance is added to
  // the top.
  EXPECT_EQ(w->Layout().vSplitter.Top, before + 200);
}

}  // namespace
