/*
 * Drives the workspace window's edit commands (copy, paste, filter, go to row, reload, recorded
 * edits, heading tooltips) and checks their results in the grid, the clipboard, the message list
 * and the database. A test usually opens a window, shows a table in a tab and calls a command or
 * sends a key, and the command works on the window's current tab. Settings, the clipboard, the
 * filter formula, the macro flag and the hooks are shared by the whole program, so a test sets the
 * ones it depends on before it acts. Hooks and recorders that a test installs are put back at its
 * end.
 */
#include <QLocale>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <QTest>

#include <sqlite3.h>

#include "data/access/StatementExec.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DbProperties.h"
#include "shared/PersonText.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/EditCommands.h"
#include "workspace/pickers/PickersTestSupport.h"
#include "workspace/tabs/TabsTestSupport.h"
#include "support/SessionLocale.h"
#include "support/TypeInWindow.h"

namespace {

using tabstest::Q;
using tabstest::TabsTest;

// Adds to the tab fixture a switch for the paste setting, a way to read the database past the
// program, and key presses sent straight to a grid.
class EditCommandsTest : public TabsTest {
 protected:
  // The paste cases change this while their tabs are already open, so the commands have to read
  // the setting when they run, not when the tab is made.
  static void SetAllowPaste(int value) { tl::WriteSetting(Q("Settings"), Q("AllowPaste"), value); }

  // Reads through a connection of its own, so the answer is what the database file holds, not what
  // a grid or the program's connection has in memory. The first column of each row is joined with
  // "|", as in "North|South|East". A statement that SQLite cannot prepare gives an empty string.
  static QString Column(const QString& path, const char* sql) {
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &h);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!out.isEmpty()) out += QLatin1Char('|');
        out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      }
    }
    // The statement goes before its connection: sqlite3_close refuses to close while a statement
    // is still open. Finalizing a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
  }

  // sendEvent delivers the press at once and directly to the grid, so the window needs neither
  // focus nor to be on screen, and the key's effect can be checked on the next line.
  static void PressKey(tl::FlexGrid* grid, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(grid, &press);
  }
};

TEST_F(EditCommandsTest, ABlockCopiedFromOneTabPastesIntoAnotherOnlyThroughTheGate) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  ASSERT_TRUE(sales && sales->Grid);
  // The grid's own text: display formats apply, numbers in the session's form ("1,234.50" in an
  // English session, "1.234,50" in a German one).
  sales->Grid->SetSelection(1, 0, 2, 1);
  // The command is given only the window and finds the grid through its current tab, so the
  // ShowTable before it decides which table is copied.
  ASSERT_TRUE(tl::CopyGridSelection(*w));
  EXPECT_EQ(QApplication::clipboard()->text(),
            Q("North\t") + QLocale().toString(1234.5, 'f', 2) + Q("\nSouth\t") + QLocale().toString(99.25, 'f', 2));

  w->ShowTable(Q("Items"), QString(), false, QString());
  tl::clsBrowseTable* items = Tab(w, Q("Items"));
  ASSERT_TRUE(items && items->Grid);
  // This 2 by 2 block, "A\t1\nB\t2", stays on the clipboard and is what each case of the loop
  // below tries to paste.
  items->Grid->SetSelection(1, 0, 2, 1);
  ASSERT_TRUE(tl::CopyGridSelection(*w));
  EXPECT_EQ(QApplication::clipboard()->text(), Q("A\t1\nB\t2"));

  // Brings the Sales tab to the front again, as PasteIntoGrid works on the current tab. The
  // pointer taken earlier still serves for it.
  w->ShowTable(Q("Sales"), QString(), false, QString());
  // One selected cell is enough as the target: the block spreads right and down from row 2, column
  // 0, and so covers rows 2 and 3 in the Region and Amount columns.
  sales->Grid->SetSelection(2, 0, 2, 0);
  struct Case {
    const char* what;
    int allowPaste;
    bool byKey;
    const char* regions;  // the table's Region column afterwards
  };
  // The refused cases come first because they expect the table untouched. The allowed one changes
  // it for good: South and East become A and B, while North in row 1 lies above the target and
  // stays.
  const Case cases[] = {
      {"menu, paste not allowed", 0, false, "North|South|East"},
      {"keys, paste not allowed", 0, true, "North|South|East"},
      {"menu, paste allowed", 1, false, "North|A|B"},
  };
  for (const Case& c : cases) {
    SetAllowPaste(c.allowPaste);
    if (c.byKey)
      PressKey(sales->Grid, Qt::Key_V, Qt::ControlModifier);
    else
      tl::PasteIntoGrid(*w);
    EXPECT_EQ(Column(db, "SELECT Region FROM Sales ORDER BY rowid"), Q(c.regions)) << c.what;
  }
  // The block's second column went into Amount. The column holds real numbers, so SQLite gives the
  // pasted 1 and 2 back as "1.0" and "2.0".
  EXPECT_EQ(Column(db, "SELECT Amount FROM Sales ORDER BY rowid"), Q("1234.5|1.0|2.0"));
  // The grid shows the pasted text too, without the table being opened again.
  EXPECT_EQ(sales->Grid->TextMatrix(3, 0), Q("B"));

  // Shift+Insert pastes through the same gate; Ctrl+X copies and leaves the cells.
  QApplication::clipboard()->setText(Q("Z"));
  // AllowPaste is still 1 from the last case of the loop, so this paste goes through and changes
  // only row 1.
  sales->Grid->SetSelection(1, 0, 1, 0);
  PressKey(sales->Grid, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Column(db, "SELECT Region FROM Sales ORDER BY rowid"), Q("Z|A|B"));
  sales->Grid->SetSelection(1, 0, 2, 0);
  PressKey(sales->Grid, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), Q("Z\nA"));
  EXPECT_EQ(Column(db, "SELECT Region FROM Sales ORDER BY rowid"), Q("Z|A|B"));
}

// Pasting is allowed by the setting here, so a refusal can only come from the tab being read-only.
TEST_F(EditCommandsTest, AReadOnlyTabTakesNoPaste) {
  // Written before the window is made and the table is shown, so that it is in force when the tab
  // opens.
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 1);
  SetAllowPaste(1);
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Items"), QString(), true, QString());
  tl::clsBrowseTable* items = Tab(w, Q("Items"));
  ASSERT_TRUE(items && items->Grid);
  EXPECT_FALSE(tl::PasteAllowed(*w, items));
  QApplication::clipboard()->setText(Q("Q"));
  items->Grid->SetSelection(1, 0, 1, 0);
  // The return value 0 says that nothing was pasted. The database is read as well, to show that
  // "Q" did not reach the first row.
  EXPECT_EQ(tl::PasteIntoGrid(*w), 0);
  EXPECT_EQ(Column(db, "SELECT Code FROM Items ORDER BY rowid"), Q("A|B"));
}

// Paste needs both the setting and some text on the clipboard. Each of the first two cases lacks
// one of them, and the third has both.
TEST_F(EditCommandsTest, PasteIsOfferedByTheEditMenuOnlyWhenAllowedOnATableWithText) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Items"), QString(), false, QString());
  tl::EnsureMenuHandlersRegistered();
  struct Case {
    int allowPaste;
    const char* clipboard;
    bool enabled;
  };
  for (const Case& c : {Case{0, "x", false}, Case{1, "", false}, Case{1, "x", true}}) {
    SetAllowPaste(c.allowPaste);
    QApplication::clipboard()->clear();
    // An empty text is not set at all, so that case runs with a clipboard that was cleared and
    // holds nothing.
    if (*c.clipboard) QApplication::clipboard()->setText(Q(c.clipboard));
    // The Edit menu's own handler brings the state of its items up to date, so it has to run after
    // the setting and the clipboard change and before the Paste item is looked at.
    ASSERT_TRUE(tl::RunMenuHandler(*w, Q("mnuEdit")));
    EXPECT_EQ(w->MenuItem(Q("mnuEditPaste"))->isEnabled(), c.enabled) << c.allowPaste << c.clipboard;
  }
}

// The limit is 2500 rows. The tables sit on either side of it: Just has exactly 2500 rows and Big
// has 2501.
TEST_F(EditCommandsTest, CopyRefusesMoreThanTheLimitOnlyWhenEveryRowIsSelected) {
  tabstest::Exec(db,
                 "CREATE TABLE Big (N INTEGER);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2501) "
                 "INSERT INTO Big SELECT i FROM c;"
                 "CREATE TABLE Just (N INTEGER);"
                 "INSERT INTO Just SELECT N FROM Big WHERE N <= 2500;");
  tl::WorkspaceWindow* w = NewWindow();
  struct Case {
    const char* table;
    int lastRow;  // selected rows 1 .. lastRow
    bool copied;
  };
  // All 2500 rows of Just may be copied, all 2501 of Big may not, and 2500 of Big's 2501 may. The
  // last case shows that the size of the table alone does not cause the refusal.
  const Case cases[] = {{"Just", 2500, true}, {"Big", 2501, false}, {"Big", 2500, true}};
  for (const Case& c : cases) {
    messages.calls.clear();
    // A known text goes on the clipboard first, so that a refused copy can be seen to leave the
    // clipboard as it was.
    QApplication::clipboard()->setText(Q("before"));
    w->ShowTable(Q(c.table), QString(), false, QString());
    tl::clsBrowseTable* tab = Tab(w, Q(c.table));
    ASSERT_TRUE(tab && tab->Grid);
    tab->Grid->SetSelection(1, 0, c.lastRow, 0);
    EXPECT_EQ(tl::CopyGridSelection(*w), c.copied) << c.table << c.lastRow;
    if (c.copied) {
      // Line breaks stand between rows and none follows the last, so 2500 copied rows hold 2499 of
      // them.
      EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), c.lastRow - 1);
      EXPECT_TRUE(messages.calls.empty());
    } else {
      EXPECT_EQ(QApplication::clipboard()->text(), Q("before"));
      ASSERT_EQ(messages.calls.size(), 1u);
      // The numbers in the expected message go through PersonNumber, so the check does not fix one
      // session's way of grouping digits.
      EXPECT_EQ(messages.calls[0].prompt,
                Q("The maximum number of rows that can be copied to the clipboard is ") + tl::PersonNumber(2500, 0) +
                    Q(". You selected ") + tl::PersonNumber(2501, 0) + Q(" rows."));
    }
  }
}

// The cases run in order on one tab, and each filter replaces the one before it. LIKE '%o%' finds
// North and South right after LIKE 'N%' had left only North, which it could not do if filters
// added up.
TEST_F(EditCommandsTest, FilterWithRowsWithNoneAndCleared) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  ASSERT_TRUE(sales && sales->Grid);

  struct Case {
    const char* criteria;
    int rows;
    const char* caption;
    const char* filter;
    bool noRowsMessage;
  };
  const Case cases[] = {
      {"Amount > 100", 2, "Sales - 2 Rows - Filter: Amount > 100", "Amount > 100", false},
      // No row found: all rows again, and everything says so.
      {"Amount > 99999", 3, "Sales - 3 Rows", "", true},
      {"Region LIKE 'N%'", 1, "Sales - 1 Row - Filter: Region LIKE 'N%'", "Region LIKE 'N%'", false},
      {"Region LIKE '%o%'", 2, "Sales - 2 Rows - Filter: Region LIKE '%o%'", "Region LIKE '%o%'", false},
      // A filter the database refuses is no "No rows found" (it says why instead).
      {"NoSuchColumn = 1", 3, "Sales - 3 Rows", "", false},
      {"", 3, "Sales - 3 Rows", "", false},
  };
  // The returned count, the grid, the caption and the stored filter must agree. When nothing
  // matches or the database refuses the formula, the tab goes back to all 3 rows and an empty
  // filter, not to the filter of the previous case.
  for (const Case& c : cases) {
    messages.calls.clear();
    EXPECT_EQ(tl::ApplyTableFilter(*w, *sales, Q(c.criteria)), c.rows) << c.criteria;
    // Rows() counts the heading row, which is row 0, so the data rows are one fewer.
    EXPECT_EQ(sales->Grid->Rows() - 1, c.rows) << c.criteria;
    EXPECT_EQ(sales->Adodc->Caption(), Q(c.caption)) << c.criteria;
    EXPECT_EQ(sales->filter, Q(c.filter)) << c.criteria;
    bool noRows = false;
    // Looks through all the messages, since a refused formula brings a message of its own that
    // must not be taken for "No rows found".
    for (const auto& call : messages.calls) noRows = noRows || call.prompt == Q("No rows found");
    EXPECT_EQ(noRows, c.noRowsMessage) << c.criteria;
  }
}

TEST_F(EditCommandsTest, FilterCommandAppliesTheDialogsAnswerAndNothingOnCancel) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  // The formula is a global of the program, so one left from earlier is removed before the dialog
  // opens.
  tl::FilterCriteria.clear();
  // The answer is arranged before FilterTable is called, because that call returns only when the
  // dialog has been closed.
  pickerstest::WhenModal([](QWidget* d) {
    auto* f = pickerstest::As<tl::DialogForm>(d);
    f->findChild<QPlainTextEdit*>(Q("txtExpr"))->setPlainText(Q("Units < 8"));
    f->findChild<QPushButton*>(Q("cmdDone"))->click();
  });
  tl::FilterTable(*w);
  EXPECT_EQ(sales->filter, Q("Units < 8"));
  EXPECT_EQ(sales->Grid->Rows() - 1, 2);

  // The second dialog is cancelled while a filter is in force, so the check shows that Cancel
  // keeps the old filter and does not clear it.
  pickerstest::WhenModal([](QWidget* d) { d->findChild<QPushButton*>(Q("cmdCancel"))->click(); });
  tl::FilterTable(*w);
  EXPECT_EQ(sales->filter, Q("Units < 8"));
}

// Filter Table as a user types and presses it: a formula the database refuses is said in words
// (no routine name, no statement) and stays in the dialog as typed; "No rows found" only for a
// formula that ran and matched nothing. A date between # signs and a decimal point work in every
// session.
TEST_F(EditCommandsTest, TheFilterDialogKeepsARefusedFormulaAndSaysWhy) {
  tabstest::Exec(db,
                 "CREATE TABLE Ledger (date_piece DATETIME, debit DOUBLE);"
                 "INSERT INTO Ledger VALUES (46022, 199000.5), (46023, 12.25), (46000, 199000.75);");  // 2025-12-31, 2026-01-01, 2025-12-09
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Ledger"), QString(), false, QString());
  tl::clsBrowseTable* ledger = Tab(w, Q("Ledger"));
  ASSERT_TRUE(ledger && ledger->Grid);
  const char* const kDateHelp = " Write a date between # signs: #2025-12-31# or, month first, #12/31/2025#.";
  const struct {
    const char* formula;
    // With rows at -1, nullptr stands instead for the longer message about a date compared with
    // text, which is put together below with kDateHelp.
    const char* said;  // nullptr: nothing said
    int rows;          // rows shown afterwards; -1: the dialog stayed open
  } cases[] = {
      {"date_piece > \"31/12/2025\"", nullptr, -1},
      {"debit >= 199000,50", "Unexpected \",\" after the end of the statement: a number is written with a point before its decimals, as 199000.50", -1},
      {"debit >= (((", "Unexpected end of the statement", -1},
      {"debit > 999999", "No rows found", 3},
      {"date_piece > #2025-12-30#", nullptr, 2},
      {"date_piece >= #12/31/2025# And debit >= 199000.50", nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    tl::FilterCriteria.clear();
    // This empties only the stored formula, and the grid keeps the rows it shows. That is why the
    // refused formulas, which expect all 3 rows, come before the ones that narrow the grid.
    ledger->filter.clear();
    messages.calls.clear();
    QString typed, shown;
    bool open = false;
    QStringList saidInDialog;
    // Runs while FilterTable waits in its dialog. It types and clicks through the dialog's window
    // and stores what it sees in the variables outside, since the dialog may be gone when the
    // checks below are made.
    pickerstest::WhenModal([&](QWidget* d) {
      auto* expr = d->findChild<QPlainTextEdit*>(Q("txtExpr"));
      auto* done = d->findChild<QPushButton*>(Q("cmdDone"));
      QWindow* window = d->windowHandle();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      QTest::mouseClick(window, Qt::LeftButton, {}, expr->mapTo(d, expr->rect().center()));
      for (const char* ch = c.formula; *ch; ++ch) QTest::keyClick(window, *ch);
      typed = expr->toPlainText();
      QTest::mouseClick(window, Qt::LeftButton, {}, done->mapTo(d, done->rect().center()));
      QCoreApplication::processEvents();
      open = d->isVisible();
      shown = expr->toPlainText();
      // Copied before the dialog is cancelled, so these are the messages that came while it was
      // still open.
      for (const auto& call : messages.calls) saidInDialog << call.prompt;
      // After a refusal the dialog stays open, and FilterTable would not return without this
      // Cancel.
      if (open) {
        auto* cancel = d->findChild<QPushButton*>(Q("cmdCancel"));
        QTest::mouseClick(window, Qt::LeftButton, {}, cancel->mapTo(d, cancel->rect().center()));
      }
    });
    tl::FilterTable(*w);
    EXPECT_EQ(typed, Q(c.formula));
    QStringList said;
    for (const auto& call : messages.calls) said << call.prompt;
    if (c.rows < 0) {
      // Refused: said while the dialog still shows the formula as typed; the tab unfiltered.
      EXPECT_TRUE(open);
      EXPECT_EQ(shown, Q(c.formula));
      ASSERT_EQ(saidInDialog.size(), 1) << saidInDialog.join(Q("\n")).toStdString();
      if (c.said)
        EXPECT_EQ(saidInDialog[0], Q(c.said));
      else
        EXPECT_EQ(saidInDialog[0], Q("Data type mismatch in criteria expression: a date compared with the text \"31/12/2025\".") +
                                       Q(kDateHelp));
      EXPECT_EQ(messages.calls[0].buttons & tl::vbCritical, tl::vbCritical);
      // Nothing more was said once the dialog had been cancelled.
      EXPECT_EQ(said, saidInDialog);
      EXPECT_TRUE(ledger->filter.isEmpty());
      EXPECT_EQ(ledger->Grid->Rows() - 1, 3);
    } else {
      EXPECT_FALSE(open);
      EXPECT_EQ(said, c.said ? QStringList{Q(c.said)} : QStringList());
      EXPECT_EQ(ledger->Grid->Rows() - 1, c.rows);
      // In these cases a message means that no row matched, so no filter is kept. Otherwise the
      // tab stores the formula just as it was typed.
      EXPECT_EQ(ledger->filter, c.said ? QString() : Q(c.formula));
    }
  }
}

// A half goes to the even neighbour: 12.5 gives row 12 and 13.5 gives row 14. Text without a
// leading number gives 0, which is no row, as data rows start at 1.
TEST_F(EditCommandsTest, GotoRowTakesTheLeadingNumberRoundedHalfToEven) {
  struct Case {
    const char* answer;
    int row;
  };
  for (const Case& c : {Case{"12", 12}, Case{"12abc", 12}, Case{"12.5", 12}, Case{"13.5", 14}, Case{" 3", 3},
                        Case{"abc", 0}, Case{"", 0}}) {
    EXPECT_EQ(tl::GotoRowNumber(Q(c.answer)), c.row) << c.answer;
  }
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  ASSERT_TRUE(tl::GotoRow(*sales, Q("3rd")));
  EXPECT_EQ(sales->Grid->Row(), 3);
  // Sales has 3 rows, so 4 is past the end and 0 is before the start. Both are refused, and the
  // grid stays on row 3.
  EXPECT_FALSE(tl::GotoRow(*sales, Q("4")));
  EXPECT_FALSE(tl::GotoRow(*sales, Q("0")));
  EXPECT_EQ(sales->Grid->Row(), 3);

  // Through the menu, with the answer typed in the input box.
  tl::WorkspaceHooks hooks = tl::GetWorkspaceHooks();
  // Stands in for the input box, so no dialog opens. It also checks the prompt and title that the
  // menu command passes.
  hooks.askText = [](tl::frmMain&, const QString& prompt, const QString& title, const QString&) {
    EXPECT_EQ(prompt, Q("Goto Row #:"));
    EXPECT_EQ(title, Q("Enter Row #"));
    return Q("2");
  };
  // SetWorkspaceHooks hands back the hooks it replaces, and these are restored as soon as the
  // command has run.
  const tl::WorkspaceHooks previous = tl::SetWorkspaceHooks(hooks);
  tl::EnsureMenuHandlersRegistered();
  tl::RunMenuHandler(*w, Q("mnuEditGoto"));
  tl::SetWorkspaceHooks(previous);
  EXPECT_EQ(sales->Grid->Row(), 2);
}

// Go To Row reads the row number typed in its input box in the session's form, as the status line
// writes counts: a German "1.000" and a French "1 000" are row 1000, never row 1.
TEST_F(EditCommandsTest, GotoRowReadsTheSessionsForm) {
  // The same typed text means different rows: "1.000" is 1000 in a German session, where the point
  // groups digits, and 1 in an American one, where it starts the decimals. "1.200,5" is 1200.5,
  // and the half goes to the even 1200.
  struct Case {
    const char* session;
    const char* typed;
    int row;
  } cases[] = {{"de_DE", "1.000", 1000}, {"de_DE", "1.200,5", 1200}, {"de_DE", "12,5", 12},
               {"fr_FR", "1\u202f000", 1000}, {"fr_FR", "1 100", 1100}, {"fr_FR", "13,5", 14},
               {"en_US", "1,000", 1000}, {"en_US", "1.000", 1}};
  tl::WorkspaceWindow* w = NewWindow();
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("CREATE TABLE Lines (N INTEGER)")));
  // 1500 rows, so that the highest row asked for, 1200, exists.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) "
                                        "INSERT INTO Lines SELECT x FROM c")));
  w->ShowTable(Q("Lines"), QString(), false, QString());
  tl::clsBrowseTable* lines = Tab(w, Q("Lines"));
  ASSERT_TRUE(lines);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  tl::WorkspaceHooks hooks = tl::GetWorkspaceHooks();
  hooks.askText = nullptr;  // the program's own input box
  const tl::WorkspaceHooks previous = tl::SetWorkspaceHooks(hooks);
  tl::EnsureMenuHandlersRegistered();
  for (const Case& c : cases) {
    tltest::SessionLocale locale(c.session);
    EXPECT_EQ(tl::GotoRowNumber(QString::fromUtf8(c.typed)), c.row) << c.session << " " << c.typed;
    // Each case starts from row 1, so a row reached by the case before cannot pass for this one's
    // result.
    lines->Grid->SetRow(1);
    // The typing is arranged first, because the menu command waits in the input box until it is
    // answered.
    tltest::TypeIntoNextPrompt(QString::fromUtf8(c.typed));
    tl::RunMenuHandler(*w, Q("mnuEditGoto"));
    EXPECT_EQ(lines->Grid->Row(), c.row) << c.session << " " << c.typed;
  }
  tl::SetWorkspaceHooks(previous);
}

// The key goes to the Items grid, but the table to reload is taken from the list's selection.
// Sales is the one checked, although its tab is not the current one.
TEST_F(EditCommandsTest, CtrlRReloadsTheTabOfTheTableSelectedInTheList) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  w->ShowTable(Q("Items"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  tl::clsBrowseTable* items = Tab(w, Q("Items"));
  // The row goes in by a plain statement, which no grid notices: the Sales tab still shows 3 rows
  // until it is reloaded.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("INSERT INTO Sales VALUES ('West', 1, 1)"), false));
  EXPECT_EQ(sales->Grid->Rows() - 1, 3);
  // Nothing selected in the list: nothing happens.
  w->ListView1->clearSelection();
  PressKey(items->Grid, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(sales->Grid->Rows() - 1, 3);
  // The selected table reloads even though another tab is current.
  for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = w->ListView1->topLevelItem(i);
    if (item->text(0) == Q("Sales")) {
      w->ListView1->setCurrentItem(item);
      item->setSelected(true);
    }
  }
  // Makes sure that Sales was found in the list and is selected. Otherwise the key would do
  // nothing, as above, and the row count below would fail without showing why.
  ASSERT_NE(w->ListView1->currentItem(), nullptr);
  ASSERT_TRUE(w->ListView1->currentItem()->isSelected());
  PressKey(items->Grid, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(sales->Grid->Rows() - 1, 4);
}

// A value that reads as a number is written bare, and other text goes in quotes with each inner
// quote doubled, so say "hi" becomes "say ""hi""". An empty value becomes a pair of quotes, so the
// line still has something to assign.
TEST_F(EditCommandsTest, EditsAreRecordedAsScriptLinesWithLiterals) {
  EXPECT_EQ(tl::GridEditScriptLine(3, 2, Q("12.5")), Q("tlm.Grid.TextMatrix(3, 2) = 12.5"));
  EXPECT_EQ(tl::GridEditScriptLine(3, 2, Q("abc")), Q("tlm.Grid.TextMatrix(3, 2) = \"abc\""));
  EXPECT_EQ(tl::GridEditScriptLine(1, 0, Q("say \"hi\"")), Q("tlm.Grid.TextMatrix(1, 0) = \"say \"\"hi\"\"\""));
  // Texts that only look like numbers stay texts when replayed.
  EXPECT_EQ(tl::GridEditScriptLine(1, 0, Q("1.2.3")), Q("tlm.Grid.TextMatrix(1, 0) = \"1.2.3\""));
  EXPECT_EQ(tl::GridEditScriptLine(1, 0, Q("")), Q("tlm.Grid.TextMatrix(1, 0) = \"\""));
}

TEST_F(EditCommandsTest, AnEditInTheGridIsRecordedOnlyWhileRecording) {
  QStringList recorded;
  // The recorder writes into the local list above, so it has to be replaced before the test ends
  // and the list is gone.
  const tl::ScriptLineRecorder previous = tl::SetScriptLineRecorder([&](const QString& line) { recorded << line; });
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::FlexGrid* grid = Tab(w, Q("Sales"))->Grid;
  // Edits a cell as a person would: opens the editor, sets its text, then sends the delegate's two
  // signals that store the text and close the editor.
  auto editCell = [grid](int row, int col, const QString& text) {
    // The model has no heading row, so grid row 2 is model row 1. The column goes through
    // LogicalColumn because the model numbers columns on its own, apart from the grid's.
    const QModelIndex at = grid->model()->index(row - 1, grid->LogicalColumn(col));
    grid->setCurrentIndex(at);
    grid->edit(at);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    emit grid->itemDelegate()->commitData(editor);
    emit grid->itemDelegate()->closeEditor(editor);
    // The closed editor goes now, so that the next edit finds its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  struct Case {
    bool recording;
    int row, col;
    const char* value;
    const char* line;  // nullptr: nothing recorded
  };
  const Case cases[] = {
      {true, 2, 0, "abc", "tlm.Grid.TextMatrix(2, 0) = \"abc\""},
      {true, 3, 2, "12", "tlm.Grid.TextMatrix(3, 2) = 12"},
      {false, 1, 0, "xyz", nullptr},
  };
  for (const Case& c : cases) {
    recorded.clear();
    tl::bMacroRecording = c.recording;
    editCell(c.row, c.col, Q(c.value));
    // The cell takes the new value whether recording is on or off; only the script line depends on
    // the flag.
    EXPECT_EQ(grid->TextMatrix(c.row, c.col), Q(c.value));
    EXPECT_EQ(recorded, c.line ? QStringList{Q(c.line)} : QStringList{}) << c.value;
  }
  // The flag is a global of the program, and left on it would carry over into later tests.
  tl::bMacroRecording = false;
  tl::SetScriptLineRecorder(previous);
}

// The tooltip is made of the type, the size in brackets, a space and the format. A column without
// a format therefore ends in "(50) ", with the space left at the end.
TEST_F(EditCommandsTest, HeadingTooltipShowsTypeSizeAndFormat) {
  tl::WorkspaceWindow* w = NewWindow();
  w->ShowTable(Q("Sales"), QString(), false, QString());
  tl::clsBrowseTable* sales = Tab(w, Q("Sales"));
  ASSERT_TRUE(sales && sales->Grid);
  const QString text = tl::ColumnHeadingTooltip(*sales, 0);
  EXPECT_TRUE(text.startsWith(Q("ad"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(Q("(50) "))) << text.toStdString();
  sales->Grid->SetColFormat(1, Q("#,##0.00"));
  EXPECT_TRUE(tl::ColumnHeadingTooltip(*sales, 1).endsWith(Q(") #,##0.00")));
  // With a row count of -1 the tooltip is empty, even for the column that had one above.
  sales->nRows = -1;
  EXPECT_EQ(tl::ColumnHeadingTooltip(*sales, 0), Q(""));
}

}  // namespace
