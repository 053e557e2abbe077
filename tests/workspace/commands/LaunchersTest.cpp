/*
 * Drives the table commands through their menu handlers against a real test database and checks
 * what reaches the user: the dialog opened, the message shown, the table written or the script
 * line recorded. The launcher tests swap real dialogs for fakes that log their arguments and
 * refuse to show, so a command runs to its end without blocking. Where a command does open a modal
 * window, the answer is queued before the command is run, because the call does not return until
 * that window closes. The fixtures replace process-wide state such as form factories, output hooks
 * and the audit trail, and teardown puts it back. The append tests build on the same fixture with
 * small tables whose columns differ in order and letter case, and the last tests follow lineage to
 * the clipboard, its window, its comments and a workbook.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "audit/ui/LineageOutline.h"
#include "audit/ui/frmAuditTrail.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/ui/frmAuditTrailComment.h"
#include "analysis/common/AppendTables.h"
#include "data/table/TableOps.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/TableLaunchers.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/pickers/PickersTestSupport.h"
#include "workspace/tabs/TabsTestSupport.h"

namespace {

using tabstest::Q;
using tabstest::TabsTest;

// What a dialog opened by a launcher was handed; it answers false so that it is never shown.
struct Opened {
  QString form;
  std::vector<tl::Variant> args;
  // Copies of process-wide values, taken while the dialog is being initialized. They are not
  // arguments, so this is how a test sees what the launcher had set by that moment.
  QString columnName, criteria;
  // Starts at -1 because 0 is a mode the tests expect; a record that was never filled cannot pass
  // for one.
  int queryMode = -1;
};

class FakeDialog : public tl::DialogForm {
 public:
  // The log belongs to the fixture and must outlive the dialog, which keeps a bare pointer to it.
  FakeDialog(QString name, std::vector<Opened>* log) : name_(std::move(name)), log_(log) {}
  bool Initialize(const std::vector<tl::Variant>& args) override {
    // The globals are read here and not after the command returns, so the test sees them as the
    // dialog would have.
    log_->push_back({name_, args, tl::CurrentColumnName, tl::CriteriaText, tl::QueryMode});
    return false;
  }

 private:
  QString name_;
  std::vector<Opened>* log_;
};

class LaunchersTest : public TabsTest {
 protected:
  void TearDown() override {
    // The fake factories capture this fixture and point at its log. Leaving one registered would
    // let a later test write through a dead pointer, so every launcher's factory is replaced with
    // null before the fixture goes.
    for (const tl::TableLauncher& l : tl::TableLaunchers()) tl::RegisterFormFactory(QString::fromLatin1(l.form), nullptr);
    tl::SetAnalysisOutputHooks(previousOutput);
    // The hooks and the trail go back before the base teardown, since a derived fixture may have
    // installed ones that capture it.
    tl::oAuditTrail = previousTrail;
    TabsTest::TearDown();
  }
  void RegisterFakes() {
    // Covers the whole launcher table, so a test that expects nothing to open would notice any
    // launcher's dialog. Two launchers naming the same form are harmless: the later registration
    // makes the same fake.
    for (const tl::TableLauncher& l : tl::TableLaunchers()) {
      const QString form = QString::fromLatin1(l.form);
      // The name is captured by value because the loop's string is gone by the time a launcher
      // asks for the form.
      tl::RegisterFormFactory(form, [this, form] { return std::make_unique<FakeDialog>(form, &opened); });
    }
  }
  // An audit trail on the database of w, installed as the program's, that knows Items
  // (imported) and Sales (made from Items).
  std::shared_ptr<tl::audit::clsAuditTrail> InstallTrail(tl::WorkspaceWindow* w) {
    // Needs a window that is already connected, as the trail works on w->oConn. Items is added
    // before Sales because Sales names it as its parent. The tests that call this finish by
    // installing a null trail, so none stays bound to the window's connection.
    auto trail = std::make_shared<tl::audit::clsAuditTrail>();
    trail->Initialize(w->oConn, db);
    tl::audit::InstallAuditTrail(trail);
    trail->AddTable(Q("Items"), QString(), QString(), Q("imported"));
    trail->AddTable(Q("Sales"), Q("Items"), QString(), Q("made"));
    return trail;
  }
  std::vector<Opened> opened;
  // This and the trail below are read when the fixture is constructed, before any SetUp runs. That
  // is why AppendTest can replace both in its SetUp and still have the originals restored.
  tl::AnalysisOutputHooks previousOutput = tl::GetAnalysisOutputHooks();
  std::shared_ptr<tl::clsAuditTrail> previousTrail = tl::oAuditTrail;
};

// Walks the launcher table itself, so a launcher added there is tested without a change here. The
// flags in its entry decide which checks apply.
TEST_F(LaunchersTest, EveryLauncherReachesItsDialogByName) {
  RegisterFakes();
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  // Puts the selection in the column that launchers with rememberColumn must report, expected
  // below as Units.
  sales->Grid->SetSelection(1, 2, 1, 2);
  // The tab's filter is the source of the criteria that launchers with presetQuery hand over.
  sales->filter = Q("Units > 5");
  tl::EnsureMenuHandlersRegistered();

  for (const tl::TableLauncher& l : tl::TableLaunchers()) {
    opened.clear();
    QStringList offered;
    if (l.pickMessageId) {
      // Queued before the command runs, since the picker blocks inside RunMenuHandler. The names
      // offered are gathered here because the list goes away with the dialog.
      pickerstest::WhenModal([&](QWidget* d) {
        auto* list = d->findChild<QTreeWidget*>(Q("ListView1"));
        for (int i = 0; i < list->topLevelItemCount(); ++i) offered << list->topLevelItem(i)->text(0);
        // Takes the first table offered, which the check on args[2] expects to be Items.
        list->topLevelItem(0)->setSelected(true);
        d->findChild<QPushButton*>(Q("cmdSelect"))->click();
      });
    }
    ASSERT_TRUE(tl::RunMenuHandler(*w, Q(l.item))) << l.item;
    ASSERT_EQ(opened.size(), 1u) << l.item;
    const Opened& o = opened[0];
    EXPECT_EQ(o.form, Q(l.form));
    // The size is asserted before indexing. Index 1 holds the table acted on; a launcher with a
    // picker adds the picked table at index 2, making four arguments in place of three.
    ASSERT_GE(o.args.size(), 3u) << l.item;
    EXPECT_EQ(o.args[1].ToString(), Q("Sales")) << l.item;
    if (l.pickMessageId) {
      ASSERT_EQ(o.args.size(), 4u) << l.item;
      EXPECT_EQ(o.args[2].ToString(), Q("Items")) << l.item;
      // A table cannot be picked as its own partner, so the current one must be absent from the
      // list.
      EXPECT_FALSE(offered.contains(Q("Sales"))) << l.item;
    } else {
      EXPECT_EQ(o.args.size(), 3u) << l.item;
    }
    // Checked just for launchers that claim it: the global is not cleared between passes, so for
    // others it may still hold an earlier launcher's column.
    if (l.rememberColumn) {
      EXPECT_EQ(o.columnName, Q("Units")) << l.item;
    }
    if (l.presetQuery) {
      EXPECT_EQ(o.criteria, Q("Units > 5"));
      EXPECT_EQ(o.queryMode, 0);
    }
  }
}

// A dialog that is shown, with the caption its form gives it.
class CaptionedDialog : public tl::DialogForm {
 public:
  CaptionedDialog() { setWindowTitle(Q("Sort To New Table")); }
  bool Initialize(const std::vector<tl::Variant>&) override { return true; }
};

// Two tables are tried in turn to show that the caption follows the tab in front and that the
// first name does not linger in the second dialog.
TEST_F(LaunchersTest, TheDialogNamesTheTableItActsOnInItsCaption) {
  tl::WorkspaceWindow* w = NewWindow();
  tl::EnsureMenuHandlersRegistered();
  // Unlike the logging fake, this dialog accepts its arguments, so the launcher goes on to show it
  // and the caption can be read as the user would see it.
  tl::RegisterFormFactory(Q("frmSort"), [] { return std::make_unique<CaptionedDialog>(); });
  for (const QString& table : {Q("Sales"), Q("Items")}) {
    w->ShowTable(table, QString(), false, QString());
    QString caption;
    // The caption must be copied while the dialog is up. Rejecting it then ends the modal loop;
    // without that RunMenuHandler would never return.
    pickerstest::WhenModal([&](QWidget* d) {
      caption = d->windowTitle();
      static_cast<QDialog*>(d)->reject();
    });
    ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuTabSort")));
    EXPECT_EQ(caption, Q("Sort To New Table - ") + table);
  }
  // Two edges of the caption rule: with no table name the title stays bare, and a title that
  // already ends in the table's name does not get it a second time.
  EXPECT_EQ(tl::TableCaptionText(Q("Gap Analysis"), QString()), Q("Gap Analysis"));
  EXPECT_EQ(tl::TableCaptionText(Q("Gap Analysis - Sales"), Q("Sales")), Q("Gap Analysis - Sales"));
}

TEST_F(LaunchersTest, ADialogNotInThisBuildIsSaidAndACancelledPickOpensNothing) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();
  for (const tl::TableLauncher& l : tl::TableLaunchers()) {
    // A launcher with a picker would open that modal window first, and nothing is queued here to
    // close it.
    if (l.pickMessageId) continue;
    // Dialogs that later parts of the program register may be here already; the others say so.
    if (tl::NewFormByName(Q(l.form))) continue;
    // Clears the pane so that the text checked below comes from this launcher and not from the one
    // before.
    w->SetStatusBarPanes(QString(), std::nullopt);
    tl::RunMenuHandler(*w, Q(l.item));
    EXPECT_TRUE(w->StatusBarPane(1).endsWith(Q(": not available in this version"))) << l.item;
  }
  // With the fakes in place an opened dialog would leave a record, which gives the empty log after
  // the cancelled pick its meaning.
  RegisterFakes();
  pickerstest::WhenModal([](QWidget* d) { d->findChild<QPushButton*>(Q("cmdCancel"))->click(); });
  tl::RunMenuHandler(*w, Q("mnuTabMerge"));
  EXPECT_TRUE(opened.empty());
}

// With a help page in front, a command that works on the table in front opens nothing and says
// which table it wants; with the table's tab in front again it opens its dialog.
TEST_F(LaunchersTest, AHelpTabInFrontIsNoTableAndTheCommandSaysWhatItWants) {
  RegisterFakes();
  tl::WorkspaceWindow* w = NewWindow();
  tl::EnsureMenuHandlersRegistered();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  // The help page goes in front of Sales. Its caption equals the first command's name, so that
  // case also shows the message is built from the command and the tab caption as two separate
  // values.
  w->ShowTable(Q("its:") + dir + Q("/brivex.chm::/20670.html"), Q("Digital Analysis"), false, QString());
  // mnuTabMerge normally starts with a picker. No answer is queued for one, so the refusal has to
  // come before the picker opens.
  const struct {
    const char* item;
    const char* command;
  } cases[] = {{"mnuAnalysisDigital", "Digital Analysis"}, {"mnuTabMerge", "Merge (Join) Tables"}, {"mnuTabSort", "Sort Table"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    opened.clear();
    messages.calls.clear();
    // The handler reports true although the command was refused: the result tells that the menu
    // item was handled, not that a dialog opened.
    ASSERT_TRUE(tl::RunMenuHandler(*w, Q(c.item)));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_EQ(messages.calls[0].prompt, tl::NotATableTabText(Q(c.command), Q("Digital Analysis")));
    EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q(c.command) + Q(" works on the table in front")))
        << messages.calls[0].prompt.toStdString();
  }
  // Sales already has a tab, so this brings it back in front of the help page.
  w->ShowTable(Q("Sales"), QString(), false, QString());
  opened.clear();
  messages.calls.clear();
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuAnalysisDigital")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].args[1].ToString(), Q("Sales"));
  EXPECT_TRUE(messages.calls.empty());
}

// The database is opened under the read-only setting. Four column commands must be stopped before
// their dialog, while the other four still reach theirs, so the refusal is decided per command and
// not for the menu as a whole.
TEST_F(LaunchersTest, ColumnCommandsAreRefusedOnProtectedTablesOnly) {
  RegisterFakes();
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 1);
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();
  struct Case {
    const char* item;
    bool opens;
  };
  for (const Case& c : {Case{"mnuColsRename", false}, Case{"mnuColsRemove", false}, Case{"mnuColsSplit", false},
                        Case{"mnuColsAdjust", false}, Case{"mnuColsAdd", true}, Case{"mnuColsHide", true},
                        Case{"mnuColsFormat", true}, Case{"mnuColsArrange", true}}) {
    opened.clear();
    messages.calls.clear();
    tl::RunMenuHandler(*w, Q(c.item));
    // The count is checked in both directions: a refused command must not open its dialog after
    // the message, and an allowed one must open it once.
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.item;
    if (!c.opens) {
      ASSERT_EQ(messages.calls.size(), 1u) << c.item;
      EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("Operation not allowed. Database is open in read-only mode.")));
      EXPECT_EQ(messages.calls[0].buttons, tl::vbCritical);
    }
  }
}

// ---- Append Tables ----

class RecordingTrail : public tl::clsAuditTrail {
 public:
  // Overridden to do nothing, as this trail has no database behind it and the tests look at what
  // is recorded, not at what is dropped.
  void RemoveTable(const QString&) override {}
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2, const QString& Template,
                          const tl::Variant&, const tl::Variant&, const tl::Variant&) override {
    // Joins the four names with colons; empty parents stay visible as adjacent colons, as in
    // "AppendedTables(1):::Rows Appended From A".
    lines << newTable + Q(":") + parent1 + Q(":") + parent2 + Q(":") + Template;
  }
  QStringList lines;
};

class AppendTest : public LaunchersTest {
 protected:
  void SetUp() override {
    LaunchersTest::SetUp();
    // B holds A's columns in reverse order and other letter case, plus Extra, and C lacks Y. An
    // append by position would put text into X; one that demanded equal columns would fail. The
    // starting row counts are A 1, B 2 and C 1, on which the totals below rest.
    tabstest::Exec(db,
                   "CREATE TABLE A (X INTEGER, Y VARCHAR(10));"
                   "INSERT INTO A VALUES (1, 'a1');"
                   "CREATE TABLE B (y VARCHAR(10), x INTEGER, Extra INTEGER);"
                   "INSERT INTO B VALUES ('b1', 2, 99), ('b2', 3, 98);"
                   "CREATE TABLE C (X INTEGER);"
                   "INSERT INTO C VALUES (4);");
    trail = std::make_shared<RecordingTrail>();
    tl::oAuditTrail = trail;
    // Sets two hooks and leaves the rest at their defaults. Both write to members of this fixture,
    // so they must not outlast it; the inherited teardown restores the earlier set.
    tl::AnalysisOutputHooks hooks;
    hooks.noteChange = [this](const QString& table, const QString& text) { notes << table + Q(":") + text; };
    hooks.keepTable = [this](const QString& table) { kept << table; };
    tl::SetAnalysisOutputHooks(hooks);
  }
  // Builds the array form the command takes: element 0 is the number of names and the names start
  // at 1, so List({"A", "B"}) gives 2, A, B.
  static tl::CountFirstArray List(std::initializer_list<const char*> names) {
    tl::CountFirstArray a{tl::Variant(static_cast<int32_t>(names.size()))};
    for (const char* n : names) a.emplace_back(Q(n));
    return a;
  }
  // Counts through a connection of its own, so the number is what the file holds and not what the
  // window's connection may see before a commit. Returns -1 when the table is missing or the query
  // fails, which keeps a failure apart from an empty table.
  int RowCount(const QString& table) const {
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    sqlite3_stmt* st = nullptr;
    int n = -1;
    // The brackets are needed for result names such as AppendedTables(1).
    const QByteArray sql = ("SELECT COUNT(*) FROM [" + table + "]").toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
  }
  std::shared_ptr<RecordingTrail> trail;
  QStringList notes, kept;
};

TEST(AppendLines, NamesAreScriptLiterals) {
  // The first element is the count. In the recorded script that place is an empty string, so the
  // names keep their positions from 1 on.
  const tl::CountFirstArray tables{tl::Variant(2), Q("O\"Brien"), Q("Plain")};
  EXPECT_EQ(tl::AppendScriptLines(tables, Q("T\"x")),
            QStringList({Q("If Not tlm.Append( _"), Q("\tArray(\"\",\"O\"\"Brien\",\"Plain\"), \"T\"\"x\") Then"),
                         Q("\tEndScript"), Q("End If")}));
}

TEST_F(AppendTest, ColumnsMatchByNameIgnoringCaseInTheSourcesSpelling) {
  tl::WorkspaceWindow* w = NewWindow();
  // The order comes from A and the spelling from B: A has X, Y and B has y, x, Extra, which gives
  // [x],[y]. Extra has no partner in A and is left out.
  EXPECT_EQ(tl::CommonColumnList(w->oConn, Q("A"), Q("B")), Q("[x],[y]"));
  EXPECT_EQ(tl::CommonColumnList(w->oConn, Q("A"), Q("C")), Q("[X]"));
  // A table that does not exist has no columns in common, so the result is empty and not an error.
  EXPECT_EQ(tl::CommonColumnList(w->oConn, Q("A"), Q("NoSuch")), Q(""));
}

TEST_F(AppendTest, ThreeTablesIntoANewAndIntoAnExistingTable) {
  tl::WorkspaceWindow* w = NewWindow();
  QString result;
  // Too short: one table without a target, none with one.
  EXPECT_FALSE(tl::AppendTablesCommand(w->oConn, List({"A"}), QString(), result));
  EXPECT_FALSE(tl::AppendTablesCommand(w->oConn, List({}), Q("A"), result));
  // A list that is too short is turned down without a message; the caller sees just the false
  // result.
  EXPECT_TRUE(messages.calls.empty());

  // Occupies the default result name, so the command must move on to AppendedTables(1) and leave
  // this table alone.
  tabstest::Exec(db, "CREATE TABLE AppendedTables (Z INTEGER);");
  ASSERT_TRUE(tl::AppendTablesCommand(w->oConn, List({"A", "B", "C"}), QString(), result));
  EXPECT_EQ(result, Q("AppendedTables(1)"));
  // One row from A, two from B and one from C.
  EXPECT_EQ(RowCount(result), 4);
  // The first table creates the result and is entered in the trail as a derived table; the later
  // ones are noted as changes to it.
  EXPECT_EQ(trail->lines, QStringList({Q("AppendedTables(1):::Rows Appended From A")}));
  EXPECT_EQ(notes, QStringList({Q("AppendedTables(1):Rows Appended From B"), Q("AppendedTables(1):Rows Appended From C")}));
  EXPECT_EQ(kept, QStringList({Q("AppendedTables(1)")}));

  notes.clear();
  // With a target given, all three tables are appended, so all three show up as notes. A goes from
  // 1 row to 3 after B and to 4 after C, then doubles to 8.
  ASSERT_TRUE(tl::AppendTablesCommand(w->oConn, List({"B", "C", "A"}), Q("A"), result));
  EXPECT_EQ(result, Q("A"));
  // A appended to itself last takes the four rows it had by then.
  EXPECT_EQ(RowCount(Q("A")), 8);
  EXPECT_EQ(notes, QStringList({Q("A:Rows Appended From B"), Q("A:Rows Appended From C"), Q("A:Rows Appended From A")}));
}

TEST_F(AppendTest, TheStatusWindowShowsHowManyOfTheTablesAreIn) {
  tl::WorkspaceWindow* w = NewWindow();
  tl::RecordingStatusSink status;
  tl::StatusSink* previous = tl::SetStatusSink(&status);
  // The sink is a local object and a failed assertion leaves the function early. The guard is
  // declared after the sink, so it runs before the sink is destroyed.
  const auto restore = qScopeGuard([previous] { tl::SetStatusSink(previous); });
  QString result;
  // Four tables make steps of 25 percent, and 0 is reported before the first. Naming A twice is
  // allowed and counts as two steps.
  ASSERT_TRUE(tl::AppendTablesCommand(w->oConn, List({"A", "B", "C", "A"}), QString(), result));
  QStringList progress;
  for (const QString& call : status.calls)
    if (call.startsWith(Q("progress:"))) progress << call.mid(9);
  EXPECT_EQ(progress, QStringList({Q("0"), Q("25"), Q("50"), Q("75"), Q("100")}));
}

TEST_F(AppendTest, ALaterFailureAsksAndNoStops) {
  tl::WorkspaceWindow* w = NewWindow();
  QString result = Q("unchanged");
  messages.answers = {tl::vbNo};
  // C starts with one row and gains A's one row. NoSuch then fails, the answer is No, and C is not
  // appended to itself, which would have made four. The result name stays as the caller passed it.
  EXPECT_FALSE(tl::AppendTablesCommand(w->oConn, List({"A", "NoSuch", "C"}), Q("C"), result));
  EXPECT_EQ(result, Q("unchanged"));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.endsWith(Q("Continue?")));
  EXPECT_EQ(messages.calls[0].buttons, tl::vbYesNo | tl::vbQuestion);
  // The first table went in before the failure, and stays.
  EXPECT_EQ(RowCount(Q("C")), 2);

  messages.calls.clear();
  messages.answers = {tl::vbYes};
  // Yes skips the failed table and goes on: two rows plus A's row twice makes four, and the
  // command counts as done in spite of the failure.
  EXPECT_TRUE(tl::AppendTablesCommand(w->oConn, List({"A", "NoSuch", "A"}), Q("C"), result));
  EXPECT_EQ(RowCount(Q("C")), 4);

  // A failing first statement is shown and ends the command.
  messages.calls.clear();
  // With no target the first table has to create the result, so there is nothing to continue with.
  // One critical box is shown and no question is asked.
  EXPECT_FALSE(tl::AppendTablesCommand(w->oConn, List({"NoSuch", "A"}), QString(), result));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].buttons, tl::vbCritical);
}

TEST_F(AppendTest, TheCommandRecordsItsLinesAndOpensTheResult) {
  QStringList recorded;
  // The recorder holds a reference to the local list, so the previous one is kept and put back at
  // the end.
  const tl::ScriptLineRecorder previous = tl::SetScriptLineRecorder([&](const QString& line) { recorded << line; });
  tl::bMacroRecording = true;
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("A"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();

  struct Case {
    const char* what;
    bool tick;
    const char* result;
    const char* line2;
  };
  const Case cases[] = {
      {"new table", false, "AppendedTables", "\tArray(\"\",\"B\",\"C\"), \"\") Then"},
      {"current table", true, "A", "\tArray(\"\",\"B\",\"C\"), \"A\") Then"},
  };
  for (const Case& c : cases) {
    // Showing the table records its own line; only the command's lines are checked here.
    w->ShowTable(Q("A"), QString(), false, QString());
    // Cleared after the table is shown and before the command, so that index 0 is the command's
    // first line.
    recorded.clear();
    pickerstest::WhenModal([&](QWidget* d) {
      auto* list = d->findChild<QTreeWidget*>(Q("ListView1"));
      // Sorted so that the picks come in a fixed order, as the recorded array is compared with B
      // before C.
      list->sortItems(0, Qt::AscendingOrder);
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString name = list->topLevelItem(i)->text(0);
        // Sets the state of every row, since the list also holds other tables, among them the
        // result of the first pass by the second.
        list->topLevelItem(i)->setSelected(name == Q("B") || name == Q("C"));
      }
      // The tick chooses the target: ticked appends to the current table, unticked makes a new one
      // and records an empty target name.
      d->findChild<QCheckBox*>(Q("Check1"))->setChecked(c.tick);
      d->findChild<QPushButton*>(Q("cmdSelect"))->click();
    });
    ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuTabAppend"))) << c.what;
    // Compares the first four lines only, because opening the result may record more after them.
    EXPECT_EQ(recorded.mid(0, 4), QStringList({Q("If Not tlm.Append( _"), Q(c.line2), Q("\tEndScript"), Q("End If")})) << c.what;
    EXPECT_EQ(tl::ResultTableName, Q(c.result)) << c.what;
    EXPECT_NE(Tab(w, Q(c.result)), nullptr) << c.what;
  }
  // Just the ticked pass wrote to A: its own row, two from B and one from C. Had the first pass
  // touched it too, the count would be higher.
  EXPECT_EQ(RowCount(Q("A")), 4);
  tl::bMacroRecording = false;
  tl::SetScriptLineRecorder(previous);
}

}  // namespace

namespace {

TEST_F(LaunchersTest, TheLineageCommandsActOnTheCurrentTabsTable) {
  tl::WorkspaceWindow* w = NewWindow();
  InstallTrail(w);
  w->ShowTable(Q("Items"), QString(), false, QString());
  // Shown last, so Sales is in front. With Items open as well, a command that took the first tab
  // would be caught.
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();

  QApplication::clipboard()->clear();
  tl::RunMenuHandler(*w, Q("mnuaGridContextCopy"));
  EXPECT_TRUE(QApplication::clipboard()->text().contains(Q("Sales"))) << QApplication::clipboard()->text().toStdString();

  // Finds lineage windows by the table they show. Guarded pointers are used because such a window
  // can be destroyed while the result is held.
  auto windowsOf = [](const QString& table) {
    std::vector<QPointer<tl::audit::frmAuditTrail>> found;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* a = qobject_cast<tl::audit::frmAuditTrail*>(top); a && a->TableName() == table) found.emplace_back(a);
    return found;
  };
  tl::RunMenuHandler(*w, Q("mnuaGridContextShow"));
  // The second run must reuse the window of the first, so one window is expected and not two.
  tl::RunMenuHandler(*w, Q("mnuaGridContextShow"));
  const auto windows = windowsOf(Q("Sales"));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->Grid->Outline()->Text(1, 0), Q("Sales"));
  // Removes the trail that works on this window's connection before the fixture takes the window
  // down.
  tl::audit::InstallAuditTrail(nullptr);
}

}  // namespace

namespace {

// The row of the lineage grid whose column 0 reads label under the node of table; 0 for none.
int LineageRow(tl::audit::OutlineModel* m, const QString& table, const QString& label) {
  // The same labels appear under the node of each table, so the label alone is not enough and the
  // parent row's text is compared as well. Rows count from 1, which leaves 0 free to mean not
  // found.
  for (int r = 1; r <= m->RowCount(); ++r)
    if (m->Text(r, 0) == label && m->Text(m->FindOutlineRow(r), 0) == table) return r;
  return 0;
}

TEST_F(LaunchersTest, ATabsLineageGridEditsCommentsOnADoubleClickAndNothingElse) {
  tl::WorkspaceWindow* w = NewWindow();
  const std::shared_ptr<tl::audit::clsAuditTrail> trail = InstallTrail(w);
  // Set before the table is shown, so that the tab is made with the trail switched on.
  tl::bAuditTrail = true;
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, Q("Sales"));
  ASSERT_NE(tab, nullptr);
  ASSERT_NE(tab->aGrid, nullptr);
  tl::audit::OutlineModel* m = tab->aGrid->Outline();
  // Both rows lie under Items while the tab shows Sales, so the edit must reach the table of the
  // node and not that of the tab.
  const int comment = LineageRow(m, Q("Items"), Q("Comments"));
  const int description = LineageRow(m, Q("Items"), Q("Description"));
  ASSERT_GT(comment, 0);
  ASSERT_GT(description, 0);

  // Answers the next comment dialog (true: saves text; false: cancels) and notes its caption.
  QString caption;
  auto answer = [&](bool save, const QString& text) {
    // The timer fires inside the dialog's own event loop, as the double click blocks until the
    // dialog closes. The flag and the text are copied because the call that queued them has
    // returned by then.
    QTimer::singleShot(0, [&caption, save, text] {
      auto* d = qobject_cast<tl::frmAuditTrailComment*>(QApplication::activeModalWidget());
      // Leaves the caption untouched when no comment dialog is up, which is how the cases below
      // tell that nothing opened.
      if (!d) return;
      caption = d->Frame1->title();
      d->txtComment->setPlainText(text);
      (save ? d->cmdSave : d->cmdCancel)->click();
    });
  };
  auto doubleClick = [&](int row, int col) {
    // The handler takes its cell from the grid's current index, so that is set first and the
    // handler is then called directly.
    tab->aGrid->setCurrentIndex(m->IndexOfRow(row, col));
    w->aGrid_DblClick(tab->GridIndex);
  };

  answer(true, Q("checked twice"));
  doubleClick(comment, 1);
  EXPECT_EQ(caption, Q("Comments For Items"));
  // A save must reach both the grid and the stored lineage; checking one would miss an edit that
  // is shown but not kept.
  EXPECT_EQ(m->Text(comment, 1), Q("checked twice"));
  EXPECT_EQ(trail->GetLineage(Q("Items"))->back().row->Comments, Q("checked twice"));

  // The dialog does receive the new text before it is cancelled, so this shows that typed text is
  // dropped, not that none was typed.
  answer(false, Q("dropped"));
  doubleClick(comment, 1);
  EXPECT_EQ(m->Text(comment, 1), Q("checked twice"));
  EXPECT_EQ(trail->GetLineage(Q("Items"))->back().row->Comments, Q("checked twice"));

  // A description value, a label and a table row open nothing here.
  for (const auto& [row, col] : {std::pair{description, 1}, std::pair{comment, 0}, std::pair{1, 1}}) {
    caption.clear();
    answer(true, Q("wrong"));
    doubleClick(row, col);
    // No dialog ran an event loop, so the queued answer is still waiting. It must fire now, or it
    // would act during a later case.
    QCoreApplication::processEvents();
    EXPECT_TRUE(caption.isEmpty()) << row << "," << col;
  }
  EXPECT_NE(m->Text(description, 1), Q("wrong"));

  // The context menu holds the three lineage commands.
  QStringList items;
  for (QAction* a : w->mnuaGridContext()->actions()) items << a->objectName();
  EXPECT_EQ(items, QStringList({Q("mnuaGridContextCopy"), Q("mnuaGridContextCopy2Excel"), Q("mnuaGridContextShow")}));
  tl::audit::InstallAuditTrail(nullptr);
}

TEST_F(LaunchersTest, CopyToExcelWritesTheLineageReportBelowEarlierCopies) {
  qputenv("TL_OPEN_WORKBOOKS", "0");
  // Starts without a running application or a held object, so the sheet begins empty and the row
  // counts below are exact.
  tl::XLApplication::QuitRunning();
  tl::ExcelObject().reset();
  // Hides the fixture's member of the same name. The sink points at this local object until it is
  // put back near the end.
  tl::RecordingMessageSink messages;
  tl::MessageSink* previousSink = tl::SetMessageSink(&messages);
  tl::WorkspaceWindow* w = NewWindow();
  const std::shared_ptr<tl::audit::clsAuditTrail> trail = InstallTrail(w);
  w->ShowTable(Q("Items"), QString(), false, QString());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();

  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuaGridContextCopy2Excel")));
  EXPECT_TRUE(messages.calls.empty());
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  std::shared_ptr<tl::XLWorksheet> sheet = app->ActiveWorkbook()->Sheet(Q("AuditTrails"));
  ASSERT_NE(sheet, nullptr);
  // The report of the current tab's table: a heading row and one row per table of its lineage.
  const tl::Variant report = trail->GetAuditTrail(Q("Sales"), Q("ARRAY"), true);
  const int rows = report.UBound(1);
  // One heading row plus Items and Sales.
  ASSERT_EQ(rows, 3);
  EXPECT_EQ(sheet->UsedRows(), rows);
  for (int c = 1; c <= report.UBound(2); ++c)
    for (int r = 1; r <= rows; ++r)
      EXPECT_EQ(sheet->Value(r, c).ToString(), tl::Element2D(report, r, c).ToString()) << r << "," << c;
  // A cell may have no comment; the empty string then fails the comparison where a null pointer
  // would end the test run.
  EXPECT_EQ(sheet->Comment(1, 1) ? sheet->Comment(1, 1)->text : QString(), Q("Tallomir AuditTrails"));

  // A second copy goes below the first, without its heading row.
  ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuaGridContextCopy2Excel")));
  sheet = tl::XLApplication::Running()->ActiveWorkbook()->Sheet(Q("AuditTrails"));
  ASSERT_NE(sheet, nullptr);
  // Three rows from the first copy and two from the second, whose heading is left out, make five.
  EXPECT_EQ(sheet->UsedRows(), 2 * rows - 1);
  EXPECT_TRUE(messages.calls.empty());
  tl::SetMessageSink(previousSink);
  tl::XLApplication::QuitRunning();
  tl::ExcelObject().reset();
  tl::audit::InstallAuditTrail(nullptr);
}

}  // namespace
