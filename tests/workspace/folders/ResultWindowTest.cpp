// The stand-alone table and query window.

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolTip>
#include <QTreeWidget>

#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "shared/PersonText.h"
#include "shared/ui/FlexGrid.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "FolderTestSupport.h"
#include "workspace/TableLaunchers.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/results/frmBrowseTable.h"

namespace {

using dbtest::Q;

// Exercises the table and query window against a small SQLite table T. A query window is built in
// two steps, Initialize with the root window's connection and then OpenTableEX with the statement;
// a whole-table window uses Initialize with the table's name and then OpenTable. Prompts land in
// messages.calls, which tests clear when they count the prompts of one step. Windows are held on
// the stack or in a unique_ptr, or are left for TearDown, which finds them among the top-level
// widgets; TableWindow relies on that for its form.
class ResultWindow : public folderstest::WithFoldersAndTrail {
 protected:
  void SetUp() override {
    WithFoldersAndTrail::SetUp();
    // In column a the stored order 2, 1, 3 starts with neither the smallest nor the largest value,
    // so the first row alone tells unsorted, ascending and descending apart.
    OpenWith("Results.db", "CREATE TABLE T (a INTEGER, b TEXT); INSERT INTO T VALUES (2,'x'),(1,'z'),(3,'y');");
  }
  void TearDown() override {
    // Collected first: a window takes its popup menu (a top-level widget too) with it.
    std::vector<QPointer<tl::frmBrowseTable>> forms;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<tl::frmBrowseTable*>(top)) forms.emplace_back(form);
    // A QPointer turns null once its window is gone, and deleting null does nothing, so a window
    // destroyed by an earlier deletion does no harm. The windows go before the base teardown
    // because they were initialized with w and its connection.
    for (const QPointer<tl::frmBrowseTable>& form : forms) delete form.data();
    WithFoldersAndTrail::TearDown();
  }
  // The table name handed to Initialize is empty, so the window is not tied to a table; the
  // statement runs when the caller passes it to OpenTableEX. A failed Initialize is recorded, but
  // the window is still returned.
  std::unique_ptr<tl::frmBrowseTable> Query(const QString& sql, int cType = 0) {
    auto form = std::make_unique<tl::frmBrowseTable>();
    // The unique_ptr owns the window; if Qt also deleted it on close, it would be freed twice.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(form->Initialize(w->oConn, w, QString(), cType));
    return form;
  }

};

// Saving the same result twice must give two tables: the first takes the plain name, the second
// finds it taken and gets the number (1).
TEST_F(ResultWindow, AQueryOpensAndIsSavedAsNumberedTablesWithItsStatementAsLineage) {
  ASSERT_TRUE(w->Folders->NewFolder(Q("Out"), QString()));
  // The save files its table in the current folder, which the FindItemFolder check at the end
  // relies on.
  tl::CurrentFolderName = Q("Out");
  auto form = Query(Q("Select b From T Where a > 1"));
  ASSERT_TRUE(form->OpenTableEX(QString(), Q("Select b From T Where a > 1"), QString(), QString(), false));
  // a > 1 keeps (2,'x') and (3,'y') and drops (1,'z').
  EXPECT_EQ(form->RowCount(), 2);
  // The window is never shown here, so isVisible would be false for any button; isVisibleTo asks
  // whether it would appear together with the form.
  EXPECT_TRUE(form->cmdSaveTable->isVisibleTo(form.get()));
  EXPECT_EQ(form->cmdSaveTable_Click(), Q("SQLResults"));
  EXPECT_EQ(form->cmdSaveTable_Click(), Q("SQLResults(1)"));
  EXPECT_EQ(tl::svRecordCount(w->oConn, Q("SQLResults(1)")), 2);
  const auto row = trail->GetTableRow(Q("SQLResults"), false);
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(row->Description.contains(Q("Select b From T Where a > 1")));
  EXPECT_EQ(w->Folders->FindItemFolder(Q("SQLResults")), Q("Out"));
  EXPECT_TRUE(messages.calls.empty());
}

// With 2500 rows the copy passes two full thousands, so a message is expected at 1000 and at 2000,
// each naming the total the grid shows.
TEST_F(ResultWindow, SavingAResultShowsItsProgressAgainstTheRowsTheGridShows) {
  MakeDatabase(db, "CREATE TABLE Many (n INTEGER); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2500) "
                         "INSERT INTO Many SELECT i FROM c;");
  tl::RecordingStatusSink status;
  tl::StatusSink* previous = tl::SetStatusSink(&status);
  for (const char* sql : {"Select * From Many", "Select n From Many Where n > 0 Order By n Desc"}) {
    // Without this the second statement could pass on messages left by the first.
    status.calls.clear();
    auto form = Query(Q(sql));
    ASSERT_TRUE(form->OpenTableEX(QString(), Q(sql), QString(), QString(), false)) << sql;
    EXPECT_EQ(form->RowCount(), 2500) << sql;
    EXPECT_FALSE(form->cmdSaveTable_Click().isEmpty()) << sql;
    // The numbers go through PersonNumber here too, so the test does not fix how 1000 and 2500 are
    // written.
    EXPECT_TRUE(status.calls.contains(Q("lower:Processing Row ") + tl::PersonNumber(1000, 0) + Q(" of ") + tl::PersonNumber(2500, 0)))
        << sql << "\n"
                                                                               << status.calls.join(Q("\n")).toStdString();
    EXPECT_TRUE(status.calls.contains(Q("lower:Processing Row ") + tl::PersonNumber(2000, 0) + Q(" of ") + tl::PersonNumber(2500, 0)))
        << sql;
  }
  // The global sink must not go on pointing at status, a local that ends with this test.
  tl::SetStatusSink(previous);
}

TEST_F(ResultWindow, FailuresAreReported) {
  auto form = Query(Q("Select nope From T"));
  // T has no column nope, so the statement fails, and the user must get exactly one message about
  // it.
  EXPECT_FALSE(form->OpenTableEX(QString(), Q("Select nope From T"), QString(), QString(), false));
  ASSERT_EQ(messages.calls.size(), 1u);
  // A whole table that cannot be bound does not open.
  tl::frmBrowseTable missing;
  EXPECT_FALSE(missing.Initialize(w->oConn, w, Q("NoSuchTable"), 0));
  // Save As Table reports its failure on any kind of connection: here the database went read-only.
  w->CloseDB();
  // Reopening the same file with Mode=Read still lets the query run but makes creating the result
  // table fail.
  ASSERT_TRUE(w->OpenDB(Q("Provider=Tallomir.SQLite;Data Source=") + db + Q(";Mode=Read")));
  auto other = Query(Q("Select * From T"), 1);
  ASSERT_TRUE(other->OpenTableEX(QString(), Q("Select * From T"), QString(), QString(), false));
  // Cleared so that the last message looked at below comes from the save.
  messages.calls.clear();
  // An empty name is the answer of a failed save; a successful one answers with the new table's
  // name.
  EXPECT_EQ(other->cmdSaveTable_Click(), QString());
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_TRUE(messages.calls.back().prompt.startsWith(Q("Unable to create table")));
}

// Each column keeps its own direction. Sorting by a gives 1 first, then b gives x, and the second
// sort by a gives 3 because b in between did not reset a's turn; the third goes back to 1.
TEST_F(ResultWindow, HeadingsSortAscendingFirstThenAlternatePerColumn) {
  tl::frmBrowseTable form;
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  ASSERT_TRUE(form.Initialize(w->oConn, w, Q("T"), 0));
  ASSERT_TRUE(form.OpenTable());
  EXPECT_EQ(form.RowCount(), 3);
  EXPECT_FALSE(form.frameSQL->isVisibleTo(&form));
  // Grid row 0 holds the headings, so the first record is row 1, and the count at the end takes
  // one off Rows().
  const auto first = [&](int col) { return form.Grid->TextMatrix(1, col); };
  form.SortByColumn(Q("a"));
  EXPECT_EQ(first(0), Q("1"));
  form.SortByColumn(Q("b"));
  EXPECT_EQ(first(1), Q("x"));
  form.SortByColumn(Q("a"));
  EXPECT_EQ(first(0), Q("3"));
  form.SortByColumn(Q("a"));
  EXPECT_EQ(first(0), Q("1"));
  EXPECT_EQ(form.Grid->Rows() - 1, 3);  // every row, also after the re-reads
}

TEST_F(ResultWindow, OpeningATableTwiceBringsTheFirstWindowForward) {
  // The launcher hands back no window; the loop below has to find it among the top-level widgets,
  // and TearDown deletes it.
  ASSERT_TRUE(tl::OpenTableInNewWindow(*w, Q("T")));
  ASSERT_TRUE(tl::OpenTableInNewWindow(*w, Q("T")));
  int windows = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<tl::frmBrowseTable*>(top);
    if (!form) continue;
    ++windows;
    EXPECT_EQ(form->property("TableName").toString(), Q("T"));
    EXPECT_EQ(form->property("parentForm").value<QObject*>(), w);
  }
  EXPECT_EQ(windows, 1);
}

// A whole-table window of T owned by the root window, shown.
class TableWindow : public ResultWindow {
 protected:
  void SetUp() override {
    ResultWindow::SetUp();
    form = new tl::frmBrowseTable();
    ASSERT_TRUE(form->Initialize(w->oConn, w, Q("T"), 0));
    ASSERT_TRUE(form->OpenTable());
  }
  // The grid needs the focus in an active window before the Tab tests mean anything; processEvents
  // lets the show and focus changes take effect first.
  void Show() {
    form->show();
    form->activateWindow();
    form->Grid->setFocus();
    QApplication::processEvents();
  }
  // Tab pressed in the grid; whether the window took it for itself.
  bool PressTab() {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(form->Grid, &tab);
    QApplication::processEvents();
    // An accepted event is not proof enough, because the grid accepts Tab too when it moves to the
    // next column. Only with the column still at 0 did the window take the key.
    return tab.isAccepted() && form->Grid->Col() == 0;
  }
  tl::frmBrowseTable* form = nullptr;  // deleted with the other result windows
};

TEST_F(ResultWindow, HeadingTooltipsNameTheFieldTypeSizeAndFormat) {
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("CREATE TABLE Typed (n INTEGER, amount DECIMAL(10,2), name VARCHAR(30), born DATETIME)")));
  tl::frmBrowseTable form;
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  ASSERT_TRUE(form.Initialize(w->oConn, w, Q("Typed"), 0));
  ASSERT_TRUE(form.OpenTable());
  struct Case {
    int col;
    const char* tip;
  };
  // The text is the type, the size in brackets, a blank and the number format. Numbers show
  // precision and scale, as in 10.2, text shows its length, and dates have no size. Text and dates
  // have no format either, so their tips end in the blank.
  const Case cases[] = {
      {0, "adInteger(10.0) #,##0"},
      {1, "adNumeric(10.2) #,##0.00"},
      {2, "adVarWChar(30) "},
      {3, "adDate "},
      {4, ""},   // no such column
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(form.HeadingToolTip(c.col), Q(c.tip)) << c.col;
  // The tooltip follows a column that moved.
  form.Grid->SetColPosition(2, 0);
  // The columns now read name, n, amount, born, so column 0 describes VARCHAR(30) and column 1
  // describes n.
  EXPECT_EQ(form.HeadingToolTip(0), Q("adVarWChar(30) "));

  // The pointer resting on a heading shows it.
  form.resize(600, 300);
  form.show();
  QApplication::processEvents();
  QWidget* headings = form.Grid->horizontalHeader()->viewport();
  // The header wants its own section number, which differs from the grid's column number once a
  // column has moved; 3 pixels further in lies inside the heading.
  const int logical = form.Grid->LogicalColumn(1);
  const QPoint at(form.Grid->horizontalHeader()->sectionViewportPosition(logical) + 3, 3);
  // Sending the help event directly avoids waiting for the hover delay.
  QHelpEvent help(QEvent::ToolTip, at, headings->mapToGlobal(at));
  QApplication::sendEvent(headings, &help);
  EXPECT_EQ(QToolTip::text(), form.HeadingToolTip(1));
  EXPECT_FALSE(QToolTip::text().isEmpty());
  // The tooltip belongs to the whole application, so it would otherwise stay up after this window
  // is gone.
  QToolTip::hideText();
}

TEST_F(TableWindow, ThePopupOffersTheOwnersTableCommandsAndRunsThemOnThisTable) {
  ASSERT_NE(form->mnuContext, nullptr);
  ASSERT_EQ(form->mnuPopup.size(), 8u);
  struct Item {
    const char* tag;
    const char* menuItem;  // "" for a separator
    bool enabled;
  };
  // Positions here match those in mnuPopup, separators included; the triggers below count on 4
  // being Sort and 5 being Split.
  const Item items[] = {
      {"Merge", "mnuTabMerge", true},     {"Compare", "mnuTabCompare", true}, {"", "", false},
      {"Query", "mnuTabQuery", true},     {"Sort", "mnuTabSort", true},
      {"Split", "mnuTabSplit", false},  // the owner has no command for it
      {"", "", false},                    {"Summarize", "mnuAnalysisSummarize", true},
  };
  for (size_t i = 0; i < std::size(items); ++i) {
    const QAction* item = form->mnuPopup[i];
    const QString tag = Q(items[i].tag);
    EXPECT_EQ(item->data().toString(), tag) << i;
    EXPECT_EQ(item->isSeparator(), tag.isEmpty()) << i;
    if (tag.isEmpty()) continue;
    EXPECT_EQ(item->isEnabled(), items[i].enabled) << i;
    const QAction* owners = w->FindMenuItem(Q(items[i].menuItem));
    // The expected caption is the text of the owner's own menu item, then the one from
    // MenuItemCaption, and failing both the plain tag.
    const QString caption = owners && !owners->text().isEmpty() ? owners->text() : tl::MenuItemCaption(Q(items[i].menuItem));
    EXPECT_EQ(item->text(), caption.isEmpty() ? tag : caption) << i;
  }

  // The owner shows another table; Sort chosen here sorts this window's table there.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("CREATE TABLE Other (x INTEGER)")));
  // With Other in front at the owner, the handler sees T only if the popup brings T up there
  // before it runs the command.
  w->ShowTable(Q("Other"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();
  QStringList ran;
  // Takes the place of the normal Sort command and notes which table the owner's current tab shows
  // when it runs. It has to come after the normal handlers are registered, or they would replace
  // it.
  tl::RegisterMenuHandler(Q("mnuTabSort"), [&ran](tl::frmMain& window, int) {
    ran << window.TabKey(window.TabStrip1->currentIndex());
  });
  form->mnuPopup[4]->trigger();
  form->mnuPopup[5]->trigger();  // Split: nothing
  // An owner that cannot show the table (no database open there) runs no command.
  const QPointer<tl::frmMain> owner = form->parentForm;
  form->parentForm = tltest::LoadMainWindow(false);
  form->mnuPopup[4]->trigger();
  form->parentForm = owner;
  // Puts the normal handlers back, since the one above refers to the local ran.
  tl::RegisterLauncherMenuHandlers();
  // Three triggers, one entry: the disabled Split and the owner without a database add nothing.
  EXPECT_EQ(ran, QStringList({Q("T")}));
  EXPECT_TRUE(messages.calls.empty());

  // The right button over the grid opens the menu.
  Show();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), form->Grid->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(form->Grid->viewport(), &menu);
  EXPECT_TRUE(form->mnuContext->isVisible());
  form->mnuContext->hide();
}

TEST_F(ResultWindow, QueryResultsAndPreviewsOfferNoPopup) {
  auto query = Query(Q("Select * From T"));
  ASSERT_TRUE(query->OpenTableEX(QString(), Q("Select * From T"), QString(), QString(), false));
  EXPECT_FALSE(query->PopupOffered());
  auto preview = Query(Q("Select * From T"));
  // Compared with the query above, just the last three arguments differ; they make this window a
  // preview.
  ASSERT_TRUE(preview->OpenTableEX(QString(), Q("Select * From T"), Q("t.txt"), Q(","), true));
  EXPECT_FALSE(preview->PopupOffered());
  // The window is shown so that the menu staying hidden is due to the refusal and not to a hidden
  // window.
  query->show();
  QApplication::processEvents();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), query->Grid->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(query->Grid->viewport(), &menu);
  EXPECT_FALSE(query->mnuContext->isVisible());
}

TEST_F(TableWindow, TabMovesTheFocusToTheOwnersTableList) {
  Show();
  EXPECT_TRUE(PressTab());
  EXPECT_EQ(QApplication::focusWidget(), w->ListView1);
}

TEST_F(TableWindow, TabStaysInTheGridWhileAModalWindowKeepsTheOwnerBusy) {
  // Qt applies a modality when a window is shown, so it must be set before Show.
  form->setWindowModality(Qt::ApplicationModal);
  Show();
  ASSERT_EQ(QApplication::activeModalWidget(), form);
  EXPECT_FALSE(form->PopupOffered());
  EXPECT_FALSE(PressTab());
  EXPECT_EQ(form->Grid->Col(), 1);  // the grid's own Tab: the next column
  EXPECT_NE(QApplication::focusWidget(), w->ListView1);
  // Ends the modal state that would keep input from the other windows.
  form->hide();
}

}  // namespace
