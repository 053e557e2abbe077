// The connection pages of the Options dialog: the live connection's lists and boxes, the
// connection test of the open database, the connection-string editor and its test, the ribbon
// dump, and the Options command that opens the dialog from any main window.

#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <vector>

#include "OptionsFixture.h"
#include "data/ado/Ado.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/backends/DbProperties.h"
#include "shared/Paths.h"
#include "shared/ui/FormRegistry.h"
#include "shell/options/OptionsConnection.h"
#include "shell/options/frmConnectionString.h"

namespace {

using optionstest::OptionsFixture;
using optionstest::Q;

// Stands in for the text editor the connection test reports to; records what it was given and
// declines, so the report goes to a message box.
struct EditorCalls {
  std::vector<QString> reports;
};
// A pointer at namespace scope, because the registered factory captures nothing and FakeTextEditor
// is built without arguments, so this is how the fake reaches the running test's recorder. It is
// null except while an EditorRegistration lives.
EditorCalls* gEditorCalls = nullptr;

class FakeTextEditor : public tl::DialogForm {
 public:
  bool Initialize(const std::vector<tl::Variant>& args) override {
    // Only the first argument is kept, as text. A call without arguments leaves no entry, so the
    // size of reports counts the calls that carried a report.
    if (gEditorCalls && !args.empty()) gEditorCalls->reports.push_back(args[0].ToString());
    return false;
  }
};

class EditorRegistration {
 public:
  // The recorder is held by address and must outlive the registration. The tests declare
  // EditorCalls first, so it is destroyed last.
  explicit EditorRegistration(EditorCalls& calls) {
    gEditorCalls = &calls;
    tl::RegisterFormFactory(Q("frmTextEditor"), [] { return std::make_unique<FakeTextEditor>(); });
  }
  ~EditorRegistration() {
    // Puts an empty factory under the name instead of restoring an earlier one. It goes in before
    // the pointer is cleared, the reverse of the constructor's order.
    tl::RegisterFormFactory(Q("frmTextEditor"), tl::FormFactory());
    gEditorCalls = nullptr;
  }
};

// Whether a tab of the window's strip is filed under key.
bool HasTab(const tl::frmMain& window, const QString& key) {
  for (int i = 0; i < window.TabStrip1->count(); ++i)
    if (window.TabKey(i) == key) return true;
  return false;
}

long long SalesRows(const std::shared_ptr<tl::ado::Connection>& conn) {
  // Counts through the connection passed in, so the caller chooses whose view of the table is
  // read. The value travels as a double, which is exact for whole numbers up to 2^53.
  return static_cast<long long>(tl::svExecSQLValue(conn, Q("SELECT Count(*) FROM Sales")).ToDouble());
}

void DoubleClick(QWidget* w) {
  // Sends the double-click event alone, without the press and release that a real mouse would
  // deliver first. sendEvent is synchronous and does not take ownership, so the event can live on
  // the stack and the handler has finished when this returns.
  QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

// ---- Lists and boxes ----

TEST(OptionsConnectionLists, LineBreaksBecomeCrLf) {
  // Only a line feed without a carriage return before it gains one. In "a\r\nb\nc" the first break
  // stays and the second becomes "\r\n", while "a\r\r\nb" is unchanged because its line feed
  // already follows a carriage return. A carriage return on its own is kept, and the marker is
  // matched by exact case.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a\r\nb\nc", "a\r\nb\r\nc"},
      {"a\n\nb", "a\r\n\r\nb"},
      {"lone\rCR", "lone\rCR"},
      {"a\r\r\nb", "a\r\r\nb"},
      {"marker<vbcrlf>inside", "marker\r\ninside"},
      {"other case<VBCRLF>", "other case<VBCRLF>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tl::UniformLineBreaks(Q(c.in)), Q(c.out)) << c.in;
}

TEST_F(OptionsFixture, ConnectionListsShowPropertiesSortedAndTheLastErrors) {
  // Without a connection both lists still hold something to show: "None" alone for the properties,
  // and "None" below the heading for the errors.
  EXPECT_EQ(tl::ConnectionPropertyEntries(nullptr), QStringList{Q("None")});
  EXPECT_EQ(tl::ConnectionErrorEntries(nullptr), (QStringList{Q("Connection Errors..."), Q("None")}));

  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(SalesDatabase());
  ASSERT_TRUE(conn);
  const QStringList props = tl::ConnectionPropertyEntries(conn);
  // At least one property and the count entry are needed for the checks below to mean anything.
  ASSERT_GE(props.size(), 2);
  QStringList sorted = props;
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(props, sorted);
  // The count entry is part of the sorted list but does not count itself. With 12 properties the
  // list has 13 entries, one of which is "12 items", standing wherever the sort puts it.
  EXPECT_TRUE(props.contains(QString::number(props.size() - 1) + Q(" items")));
  const auto startingWith = [&](const char* prefix) {
    return std::count_if(props.begin(), props.end(), [&](const QString& e) { return e.startsWith(Q(prefix)); });
  };
  EXPECT_EQ(startingWith("Data Source="), 1);
  EXPECT_EQ(startingWith("Provider Name="), 1);

  EXPECT_EQ(tl::ConnectionErrorEntries(conn), (QStringList{Q("Connection Errors..."), Q("None")}));
  // The result tests true although the table does not exist, so the failure has to be looked for
  // in the connection's last error, not in what Execute returns.
  EXPECT_TRUE(conn->Execute(Q("SELECT * FROM NoSuchTable")));
  const QStringList errors = tl::ConnectionErrorEntries(conn);
  // Heading, count and one error make three entries. The error entry closes with the error number
  // and a zero, so number 1 would end in " (1/0)".
  ASSERT_EQ(errors.size(), 3);
  EXPECT_EQ(errors[0], Q("Connection Errors..."));
  EXPECT_EQ(errors[1], Q("1 items"));
  EXPECT_TRUE(errors[2].endsWith(Q(" (") + QString::number(conn->LastError().number) + Q("/0)")))
      << errors[2].toStdString();
  // Ten characters are enough to show that the entry opens with the description, without fixing
  // how the rest of it is laid out.
  EXPECT_TRUE(errors[2].startsWith(conn->LastError().description.left(10)));
  tl::svCloseDB(conn);
}

TEST_F(OptionsFixture, TheConnectionPageAndItsInformationBoxes) {
  tl::frmMain* root = RootWithDatabase();
  auto dialog = LoadedDialog();
  EXPECT_EQ(dialog->txtProgID->text(), root->oConn->Provider());
  EXPECT_EQ(dialog->txtConnectionString->text(), root->oConn->ConnectionString());
  EXPECT_EQ(dialog->lstConnectionErrors->currentText(), Q("Connection Errors..."));
  // The heading and "None", as no statement has failed on this connection yet.
  EXPECT_EQ(dialog->lstConnectionErrors->count(), 2);
  ASSERT_GT(dialog->lstConnectionProperties->count(), 0);
  EXPECT_EQ(dialog->lstConnectionProperties->currentRow(), 0);
  EXPECT_TRUE(messages.calls.empty());  // loading shows nothing

  DoubleClick(dialog->txtConnectionString);
  DoubleClick(dialog->txtCurrentDatabase);
  dialog->lstConnectionErrors->setCurrentIndex(1);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it by
  // hand after moving to "None".
  emit dialog->lstConnectionErrors->activated(1);
  dialog->txtCurrentConnectionString_DblClick();

  // One box for each of the four actions above, in the same order, so the indexes below follow
  // that order.
  ASSERT_EQ(messages.calls.size(), 4u);
  EXPECT_EQ(messages.calls[0].prompt, root->oConn->ConnectionString());
  EXPECT_EQ(messages.calls[0].title, Q("Connection String"));
  EXPECT_EQ(messages.calls[1].prompt, Q("Audit.db"));
  EXPECT_EQ(messages.calls[1].title, Q("Current Database"));
  EXPECT_EQ(messages.calls[2].prompt, Q("None"));
  EXPECT_EQ(messages.calls[2].title, Q("Connection Errors..."));
  EXPECT_EQ(messages.calls[3].title, Q("Current Connection Striong"));
  for (const auto& call : messages.calls) EXPECT_EQ(call.buttons, tl::vbOKOnly | tl::vbInformation);
}

// ---- The connection test of the open database ----

TEST_F(OptionsFixture, TheDatabaseTestRunsOnAConnectionOfItsOwnAndOnlyOKStores) {
  EditorCalls editor;
  EditorRegistration registration(editor);
  tl::frmMain* root = RootWithDatabase();
  ASSERT_EQ(SalesRows(root->oConn), 2);
  root->ShowTable(Q("Sales"), QString(), false, QString());
  ASSERT_TRUE(HasTab(*root, Q("Sales")));
  // Holding a copy keeps the original connection alive for the whole test, so a new one cannot
  // turn up at the same address and pass the comparison below.
  const std::shared_ptr<tl::ado::Connection> windowConnection = root->oConn;
  auto dialog = LoadedDialog(root);
  // An INSERT leaves a trace that can be counted: the table starts with 2 rows, so 3 afterwards
  // means that the statement ran exactly once.
  dialog->txtStartupSQL->setText(Q("INSERT INTO Sales VALUES ('Startup', 1)"));
  dialog->txtDefaultSchema->setText(Q("main"));

  dialog->cmdCurrentDBTest_Click();

  // The start-up SQL ran on the test's connection and reached the file; the window kept its own
  // connection and its tab (whose open read may still show the rows as they were).
  {
    std::shared_ptr<tl::ado::Connection> check = tl::svOpenDB(db);
    ASSERT_TRUE(check);
    EXPECT_EQ(SalesRows(check), 3);
    tl::svCloseDB(check);
  }
  EXPECT_EQ(root->oConn, windowConnection);
  EXPECT_TRUE(root->bDBOpen);
  EXPECT_TRUE(HasTab(*root, Q("Sales")));
  // Nothing stored yet.
  tl::clsDBProperties props;
  props.Init(db);
  EXPECT_EQ(props.GetPropertyValue(Q("StartupSQL"), QString()).ToString(), QString());
  EXPECT_EQ(props.GetPropertyValue(Q("SchemaQualifier"), QString()).ToString(), QString());

  ASSERT_EQ(editor.reports.size(), 1u);
  const QString report = editor.reports[0];
  EXPECT_TRUE(report.contains(Q("All Tests OK"))) << report.toStdString();
  // Taking out every CR LF pair must leave no line feed. "a\r\nb" becomes "ab" and passes, while
  // "a\nb" keeps its line feed and fails. The removal works on a copy because it changes the
  // string in place.
  EXPECT_FALSE(QString(report).remove(Q("\r\n")).contains(QLatin1Char('\n')));
  // The editor declined, so the report went to a message box.
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, report);
  EXPECT_EQ(messages.calls[0].buttons, tl::vbOKOnly | tl::vbInformation);

  // Cancel stores nothing; OK stores what was tested.
  dialog->cmdCancel_Click();
  props.Init(db);
  EXPECT_EQ(props.GetPropertyValue(Q("StartupSQL"), QString()).ToString(), QString());
  // A new dialog, since the first was ended by Cancel. Its test button is never pressed, so OK
  // stores the text without needing a test run first.
  auto again = LoadedDialog(root);
  again->txtStartupSQL->setText(Q("INSERT INTO Sales VALUES ('Startup', 1)"));
  again->cmdOK_Click();
  props.Init(db);
  EXPECT_EQ(props.GetPropertyValue(Q("StartupSQL"), QString()).ToString(), Q("INSERT INTO Sales VALUES ('Startup', 1)"));
}

// With the database open only in the second window, any mix-up of the two windows shows: the root
// has no connection whose string or file name could match.
TEST_F(OptionsFixture, TheDialogActsOnTheWindowThatOpenedIt) {
  EditorCalls editor;
  EditorRegistration registration(editor);
  tl::frmMain* root = NewRoot();  // no database in the root window
  auto* second = tl::NewMainWindow();
  // The second window is tied to the root before Form_Load, so that loading already finds its
  // parent.
  second->parentForm = root;
  second->Form_Load();
  second->show();
  // RootWithDatabase is not used here, so the test fills the fixture's db itself.
  db = SalesDatabase();
  ASSERT_TRUE(second->OpenDB(db));

  auto dialog = LoadedDialog(second);
  EXPECT_EQ(dialog->Window(), second);
  EXPECT_EQ(dialog->txtCurrentDatabase->text(), Q("Audit.db"));
  EXPECT_EQ(dialog->txtConnectionString->text(), second->oConn->ConnectionString());
  dialog->cmdCurrentDBTest_Click();
  ASSERT_EQ(editor.reports.size(), 1u);
  EXPECT_TRUE(editor.reports[0].contains(Q("All Tests OK"))) << editor.reports[0].toStdString();
  EXPECT_TRUE(second->bDBOpen);
  EXPECT_FALSE(root->bDBOpen);

  // Without an owner it is the root window's dialog.
  EXPECT_EQ(LoadedDialog()->Window(), root);
}

TEST_F(OptionsFixture, TheDatabaseTestDoesNothingWithoutADatabase) {
  EditorCalls editor;
  EditorRegistration registration(editor);
  NewRoot();
  auto dialog = LoadedDialog();
  dialog->cmdCurrentDBTest_Click();
  EXPECT_TRUE(editor.reports.empty());
  EXPECT_TRUE(messages.calls.empty());
  // Filled beforehand so that the empty text below proves the report is cleared even when there is
  // no connection to test.
  QString report = Q("left over");
  EXPECT_FALSE(tl::RunDatabaseConnectionTest(nullptr, QString(), QString(), report));
  EXPECT_TRUE(report.isEmpty());
}

TEST_F(OptionsFixture, AFailedTestConnectionIsToldAndTheWindowKeepsItsDatabase) {
  EditorCalls editor;
  EditorRegistration registration(editor);
  tl::frmMain* root = RootWithDatabase();
  auto dialog = LoadedDialog(root);
  // The database file goes away while open: no connection of the test's own can open it.
  ASSERT_TRUE(QFile::remove(db));
  dialog->cmdCurrentDBTest_Click();
  EXPECT_TRUE(root->bDBOpen);
  EXPECT_TRUE(editor.reports.empty());
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("The connection failed: "))) << messages.calls[0].prompt.toStdString();

  // After the failed test the dialog must still be usable: a changed box and OK close it as
  // accepted.
  dialog->chkCurrentViewTLTables->setChecked(true);
  dialog->cmdOK_Click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// ---- The connection-string editor ----

TEST_F(OptionsFixture, ConnectionStringTestSucceedsOnAWorkingDatabaseAndReportsAFailure) {
  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(SalesDatabase());
  ASSERT_TRUE(conn);
  // The string is taken from a live connection which is then closed, so the test below has to
  // connect from the text alone.
  const QString good = conn->ConnectionString();
  tl::svCloseDB(conn);

  QString report;
  EXPECT_TRUE(tl::TestConnectionString(good, report));
  EXPECT_TRUE(report.startsWith(Q("The connection succeeded."))) << report.toStdString();

  // Blank text counts as no string at all and gets its own message. For the other two only the
  // opening words are compared, since what follows depends on the driver manager.
  const struct {
    const char* text;
    const char* expected;
  } bad[] = {
      {"", "There is no connection string to test."},
      {"   ", "There is no connection string to test."},
      {"Driver={No Such Driver};Server=nowhere;Database=x", "The connection failed: "},
      {"DSN=NoSuchDataSourceAnywhere", "The connection failed: "},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    // Cleared so that the text of the previous case cannot satisfy this one.
    report.clear();
    EXPECT_FALSE(tl::TestConnectionString(Q(c.text), report));
    EXPECT_TRUE(report.startsWith(Q(c.expected))) << report.toStdString();
    // Only a real connection attempt ends its report with a closing bracket; the message for a
    // blank string ends with a full stop.
    if (QByteArray(c.expected).startsWith("The connection failed")) {
      EXPECT_TRUE(report.endsWith(Q(")")));
    }
  }
  // The failed tries leave no connection registered: the good one still opens and closes.
  EXPECT_TRUE(tl::TestConnectionString(good, report));
}

TEST_F(OptionsFixture, TheEditorTestsWhatIsTypedAndShowsTheOutcome) {
  std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(SalesDatabase());
  ASSERT_TRUE(conn);
  const QString good = conn->ConnectionString();
  tl::svCloseDB(conn);

  tl::frmConnectionString editor;
  editor.SetConnectionString(Q("DSN=NoSuchDataSourceAnywhere"));
  // click() goes through the button's signal, so the wiring to the handler is tested as well.
  editor.cmdTest->click();
  EXPECT_FALSE(editor.LastTestOK);
  EXPECT_EQ(editor.lblResult->text(), editor.LastTestReport);

  // A line break pasted into the box is not part of the string.
  editor.SetConnectionString(good + Q("\n"));
  EXPECT_EQ(editor.ConnectionString(), good);
  editor.cmdTest->click();
  EXPECT_TRUE(editor.LastTestOK);

  ASSERT_EQ(messages.calls.size(), 2u);
  // The box style is a combination of flags, so the icon is picked out with a mask. The failed try
  // comes first with the critical icon, the good one second with the information icon.
  EXPECT_EQ(messages.calls[0].buttons & tl::vbCritical, tl::vbCritical);
  EXPECT_EQ(messages.calls[1].buttons & tl::vbInformation, tl::vbInformation);
  EXPECT_EQ(messages.calls[1].prompt, editor.LastTestReport);
}

TEST_F(OptionsFixture, DoubleClickingThePropertiesOpensTheEditorOnTheConnection) {
  tl::frmMain* root = RootWithDatabase();
  auto dialog = LoadedDialog();
  QString shown;
  // Has to be queued before the double-click handler is called, because that call blocks in the
  // editor's own event loop, and the timer fires there. The locals captured by reference are still
  // alive at that point.
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<tl::frmConnectionString*>(QApplication::activeModalWidget());
    if (!editor) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<tl::frmConnectionString*>(w); e && e->isVisible()) editor = e;
    }
    ASSERT_NE(editor, nullptr);
    shown = editor->ConnectionString();
    // Closing the editor is what lets the blocked call below return.
    editor->cmdCancel->click();
  });
  dialog->lstConnectionProperties_DblClick();
  EXPECT_EQ(shown, root->oConn->ConnectionString());
  EXPECT_TRUE(root->bDBOpen);
}

// ---- Ribbon dump ----

TEST_F(OptionsFixture, TheMenuDumpReplacesMenuDumpTxt) {
  tl::frmMain* root = NewRoot();
  // The old content is there to be replaced: if the dump were appended, or written over it without
  // cutting the file, leftover bytes would break the comparison.
  tltest::WriteFile(tl::MenuDumpFile(), "an older dump that is longer than anything\r\n");
  auto dialog = LoadedDialog();
  dialog->cmdDumpMenu_Click();
  const QString dump = root->DumpMenu();
  EXPECT_EQ(QString::fromUtf8(tltest::ReadFile(tl::MenuDumpFile())), dump);
  // A plain text edit returns its line breaks as single line feeds, so the expected text is
  // converted on a copy before comparing.
  EXPECT_EQ(dialog->txtMenus->toPlainText(), QString(dump).replace(Q("\r\n"), Q("\n")));
  EXPECT_EQ(tl::MenuDumpFile(), tl::JoinPath(tl::UserDataFolder(), Q("MenuDump.txt")));
}

// ---- The Options command ----

TEST_F(OptionsFixture, TheCommandFromASecondWindowChangesTheRootWindow) {
  tl::frmMain* root = NewRoot();
  auto* second = tl::NewMainWindow();
  second->parentForm = root;
  second->Form_Load();
  second->show();
  QCoreApplication::processEvents();

  bool sawDialog = false;
  // Queued ahead of the command, which does not return until the dialog is closed; the click on OK
  // inside the lambda closes it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<tl::frmOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    sawDialog = true;
    // The dialog belongs to the window that ran the command, yet the toolbar setting is expected
    // on the root window and in the store, not on the second window.
    EXPECT_EQ(dialog->parentWidget(), second);
    dialog->chkShowMacroToolbar->setChecked(true);
    dialog->cmdOK->click();
  });
  EXPECT_TRUE(tl::RunMenuHandler(*second, Q("mnuToolsOptions")));
  // Without this flag the test could not tell a dialog that was operated from a command that
  // returned without opening one.
  EXPECT_TRUE(sawDialog);
  EXPECT_TRUE(root->bShowMacroToolbar);
  EXPECT_FALSE(second->bShowMacroToolbar);
  EXPECT_EQ(optionstest::Stored("ShowMacroToolbar"), Q("1"));
  // The dialog is gone once the command returns.
  EXPECT_TRUE(root->findChildren<tl::frmOptions*>().isEmpty());
  EXPECT_TRUE(second->findChildren<tl::frmOptions*>().isEmpty());
}

}  // namespace
