// The macro manager (both modes) and the macro editor, driven as a user would on a main window
// with a small database: listing, New, Rename, Delete with built-in items refused, Run with and
// without closing, the SQL-script mode's editor by name, the recording state, indenting and the
// error selection.

#include "automation/MacroRecorder.h"
#include "automation/ScriptHost.h"
#include "automation/ui/frmMacroEdit.h"
#include "automation/ui/frmMacros.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/database/WorkspaceServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <deque>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Drives the macro manager and the macro editor through their own buttons, lists and text, and
// judges the outcome by the files on disk, the tables in the open database and the messages
// recorded. The fixture gives each test an emptied macro folder and a root window on a small
// database; a test then writes macro files, opens a manager or an editor, and clicks. Two queues
// feed the questions the windows ask: `answers` for names and `messages.answers` for message
// boxes, and both must be filled before the click that uses them up. The editor tests build on the
// same fixture, so a macro run from an editor reaches that same database.
QString Q(const char* s) { return QString::fromUtf8(s); }

// `ProgramFolder` and `bMacroRecording` are globals that outlive a test, so the fixture sets them
// on the way in and puts them back on the way out. A new test that changes another global has to
// restore it as well.
class MacroWindowsTest : public tltest::MainWindowFixture {
 protected:
  // The order matters: the old `ProgramFolder` is saved before it is replaced, and the messages
  // are cleared last, so that tests can index `messages.calls` from 0.
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Each test starts with an empty macro folder and program folder.
    QDir(MacroFolder()).removeRecursively();
    // removeRecursively takes the folder itself along with its contents, so it has to be made
    // again before a test writes into it.
    QDir().mkpath(MacroFolder());
    savedProgramFolder = ProgramFolder;
    ProgramFolder = tltest::FreshDir(Q("program"));
    // One column name holds a space and the table has exactly two columns; the editor's column
    // list test relies on both.
    const QString db = MakeDatabase(tltest::FreshDir(Q("macros")) + Q("/m.db"),
                                    "CREATE TABLE Sales (\"Unit Price\" DOUBLE, Region TEXT(20));"
                                    "INSERT INTO Sales VALUES (2.5, 'North');");
    w = NewRoot();
    // A failure here ends SetUp and skips the test body, but TearDown still runs. By then
    // `savedProgramFolder` is filled, so the right value is put back.
    ASSERT_TRUE(w->OpenDB(db));
    bMacroRecording = false;
    messages.calls.clear();  // what opening the window said
  }
  // The recording flag is cleared here too, because a test may turn it on itself or stop at a
  // failed assertion in the middle of a recording.
  void TearDown() override {
    ProgramFolder = savedProgramFolder;
    bMacroRecording = false;
    MainWindowFixture::TearDown();
  }

  // Writes a macro file and returns the path that WriteFile gives, which Editor takes as the file
  // to open. Writing the same name again replaces the text, as the run test does with MakeTable.
  // The extension decides the mode that lists the file: ".tl" for mode 0, ".tlSQL" for mode 1.
  QString Macro(const QString& name, const QString& text, const QString& ext = Q(".tl")) {
    return tltest::WriteFile(JoinPath(MacroFolder(), name + ext), text.toUtf8());
  }
  // A manager as DoForm makes it, with its questions answered from `answers`.
  frmMacros* Manager(int mode) {
    auto* m = new frmMacros;
    // Each question is logged as "prompt | preset" before it is answered, so a test can check what
    // was proposed as well as what was asked. Answers are taken from the front; once the queue is
    // empty the result is an empty string, which the manager takes as Cancel.
    m->askText = [this](const QString& prompt, const QString&, const QString& preset) {
      asked.push_back(prompt + Q(" | ") + preset);
      if (answers.empty()) return QString();
      const QString a = answers.front();
      answers.pop_front();
      return a;
    };
    // The arguments go by position: connection, an empty string, the mode, the owning window.
    // EXPECT is needed here since ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(m->Initialize({ObjectVariant(w->oConn), Variant(QString()), Variant(static_cast<int32_t>(mode)), WidgetVariant(w)}));
    m->show();
    return m;
  }
  QStringList Items(frmMacros* m) const {
    QStringList out;
    for (int i = 0; i < m->lstMacros->count(); ++i) out << m->lstMacros->item(i)->text();
    return out;
  }
  // An empty string stands for "nothing was said", so a comparison with an expected prompt fails
  // cleanly instead of reading past an empty list.
  QString LastPrompt() const { return messages.calls.empty() ? QString() : messages.calls.back().prompt; }
  // Searches the manager's children, so it gives null when no editor was opened from this manager,
  // or after the editor has been detached from it.
  frmMacroEdit* OpenEditor(frmMacros* m) const { return m->findChild<frmMacroEdit*>(); }

  WorkspaceWindow* w = nullptr;
  QString savedProgramFolder;
  std::deque<QString> answers;
  QStringList asked;
};

TEST_F(MacroWindowsTest, AnEmptyFolderListsNothingAndEveryItemCommandSaysSo) {
  frmMacros* m = Manager(0);
  EXPECT_EQ(m->windowTitle(), Q("Tallomir Macros"));
  EXPECT_EQ(m->lstMacros->count(), 0);
  EXPECT_EQ(m->lstMacros->currentRow(), -1);
  for (QPushButton* b : {m->cmdRun, m->cmdEdit, m->cmdRename, m->cmdDelete}) {
    // Cleared for each button, so that the count of 1 below belongs to this click alone.
    messages.calls.clear();
    b->click();
    ASSERT_EQ(messages.calls.size(), 1u) << b->objectName().toStdString();
    EXPECT_EQ(LastPrompt(), Q("You have not selected an item."));
  }
  m->close();
}

// "One" exists with both extensions, so the same visible name stands for a different file in each
// mode. That is what makes the delete at the end a real check.
TEST_F(MacroWindowsTest, ListsOnlyFilesOfTheModesExtensionAndActsOnThoseFiles) {
  Macro(Q("One"), Q("x = 1"));
  Macro(Q("One"), Q("Select 1"), Q(".tlSQL"));
  Macro(Q("Two"), Q("x = 2"));
  Macro(Q("Old"), Q("x = 3"), Q(".TL"));  // another extension on a file system that tells case apart
  frmMacros* macros = Manager(0);
  EXPECT_EQ(Items(macros), (QStringList{Q("One"), Q("Two")}));
  EXPECT_EQ(macros->lstMacros->currentRow(), 1);  // the last item is current
  macros->close();

  frmMacros* scripts = Manager(1);
  EXPECT_EQ(scripts->windowTitle(), Q("Tallomir SQL Scripts"));
  EXPECT_EQ(Items(scripts), QStringList{Q("One")});
  EXPECT_FALSE(scripts->cmdRecord->isEnabled());
  EXPECT_FALSE(scripts->cmdStopRecording->isEnabled());
  // Delete in script mode removes the script, never the macro of the same name.
  messages.answers.push_back(vbYes);
  // Nothing was checked or selected by the test: Delete acts on the item that is current when the
  // list opens.
  scripts->cmdDelete->click();
  EXPECT_FALSE(FileExists(JoinPath(MacroFolder(), Q("One.tlSQL"))));
  EXPECT_TRUE(FileExists(JoinPath(MacroFolder(), Q("One.tl"))));
  EXPECT_EQ(scripts->lstMacros->count(), 0);
  scripts->close();
}

TEST_F(MacroWindowsTest, NewProposesTheFirstFreeNumberRefusesBadNamesAndOpensTheEditor) {
  Macro(Q("Macro1"), Q(""));
  Macro(Q("Macro2"), Q(""));
  Macro(Q("Taken"), Q(""));
  frmMacros* m = Manager(0);
  // A single click on New uses up all three: "a.b" is refused for its dot, "Taken" because the
  // file exists, and the third is accepted, blanks and parentheses included. Macro1 and Macro2
  // exist, so the first proposal is Macro3.
  answers = {Q("a.b"), Q("Taken"), Q("My Macro (2)")};
  m->cmdNew->click();
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0], Q("Enter a name for the new item | Macro3"));
  EXPECT_EQ(asked[1], Q("Enter a name for the new item | a.b"));  // asked again with the refused text
  EXPECT_EQ(asked[2], Q("Enter a name for the new item | Taken"));
  ASSERT_GE(messages.calls.size(), 2u);
  EXPECT_EQ(messages.calls[0].prompt, Q("The name may not contain special characters like . / ? *"));
  EXPECT_EQ(messages.calls[1].prompt, Q("That item already exists"));
  const QString made = JoinPath(MacroFolder(), Q("My Macro (2).tl"));
  EXPECT_TRUE(FileExists(made));
  EXPECT_EQ(m->lstMacros->currentItem()->text(), Q("My Macro (2)"));
  frmMacroEdit* editor = OpenEditor(m);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->MacroFile, made);
  EXPECT_EQ(editor->txt->toPlainText(), QString());
  EXPECT_TRUE(editor->isVisible());

  // Cancel creates nothing.
  const int before = m->lstMacros->count();
  // With no answers left, `askText` returns an empty string, which is how Cancel looks to the
  // manager.
  answers.clear();
  m->cmdNew->click();
  EXPECT_EQ(m->lstMacros->count(), before);

  // The editor outlives the manager, and its unsaved text is still asked about.
  QPointer<frmMacroEdit> kept(editor);
  editor->txt->setPlainText(Q("x = 1"));
  m->close();
  // Closing only schedules the manager's deletion. It has to be carried out here, or the check
  // that the editor survives its manager would prove nothing.
  tltest::DeliverDeletions();
  ASSERT_FALSE(kept.isNull());
  EXPECT_TRUE(kept->isVisible());
  messages.answers.push_back(vbYes);
  kept->close();
  EXPECT_EQ(tltest::ReadFile(made), QByteArray("x = 1"));
}

TEST_F(MacroWindowsTest, RenameChecksTheNameAndAFailedRenameShowsWhatTheFolderHolds) {
  Macro(Q("Alpha"), Q("x = 1"));
  Macro(Q("Beta"), Q("x = 2"));
  frmMacros* m = Manager(0);
  m->lstMacros->setCurrentRow(0);
  // Again one click goes through the list: Alpha is the name it already has, Beta belongs to
  // another file, Gamma is free and ends the questions.
  answers = {Q("Alpha"), Q("Beta"), Q("Gamma")};
  m->cmdRename->click();
  EXPECT_EQ(messages.calls[0].prompt, Q("You have not changed the name"));
  EXPECT_EQ(messages.calls[1].prompt, Q("That item already exists"));
  EXPECT_FALSE(FileExists(JoinPath(MacroFolder(), Q("Alpha.tl"))));
  // The text must travel with the name: this is what Alpha held.
  EXPECT_EQ(tltest::ReadFile(JoinPath(MacroFolder(), Q("Gamma.tl"))), QByteArray("x = 1"));
  EXPECT_EQ(m->lstMacros->currentItem()->text(), Q("Gamma"));

  // The file went away behind the manager's back: the rename fails and the list is refilled.
  QFile::remove(JoinPath(MacroFolder(), Q("Gamma.tl")));
  answers = {Q("Delta")};
  m->cmdRename->click();
  EXPECT_EQ(Items(m), QStringList{Q("Beta")});
  EXPECT_FALSE(FileExists(JoinPath(MacroFolder(), Q("Delta.tl"))));
  m->close();
}

TEST_F(MacroWindowsTest, DeleteRemovesCheckedItemsAndRefusesBuiltInOnes) {
  Macro(Q("A"), Q(""));
  Macro(Q("B"), Q(""));
  Macro(Q("Shipped"), Q(""));
  frmMacros* m = Manager(0);
  // Shipped becomes a built-in item: the program folder holds it and the macro folder no longer does.
  tltest::WriteFile(JoinPath(ProgramFolder, Q("Shipped.tl")), "x = 1");
  // The manager filled its list before this removal and doesn't watch the folder, so the row stays
  // while its file is now found only in the program folder.
  QFile::remove(JoinPath(MacroFolder(), Q("Shipped.tl")));
  ASSERT_EQ(Items(m), (QStringList{Q("A"), Q("B"), Q("Shipped")}));

  m->lstMacros->setCurrentRow(2);
  m->cmdEdit->click();
  EXPECT_EQ(LastPrompt(), Q("You may not edit a built-in macro."));
  m->cmdRename->click();
  EXPECT_EQ(LastPrompt(), Q("You may not rename a built-in macro."));

  // No: nothing deleted, but the list is refilled (the built-in item is no longer listed) and the
  // check marks are gone.
  m->cmdCheckAll->click();
  messages.answers.push_back(vbNo);
  m->cmdDelete->click();
  ASSERT_EQ(Items(m), (QStringList{Q("A"), Q("B")}));
  EXPECT_EQ(m->lstMacros->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(FileExists(JoinPath(MacroFolder(), Q("A.tl"))));
  m->close();

  // The previous answer refilled the list without Shipped. The file is written again so that a new
  // manager lists it, then removed once more to make the row a built-in one.
  Macro(Q("Shipped"), Q(""));
  m = Manager(0);
  QFile::remove(JoinPath(MacroFolder(), Q("Shipped.tl")));
  ASSERT_EQ(Items(m), (QStringList{Q("A"), Q("B"), Q("Shipped")}));
  // The three checked: A and B go, the built-in one is reported once and stays.
  m->cmdCheckAll->click();
  messages.calls.clear();
  messages.answers.push_back(vbYes);
  m->cmdDelete->click();
  // One confirmation covers all three items, and one refusal follows for Shipped. A and B are
  // still deleted, so a refused item doesn't stop the rest.
  ASSERT_EQ(messages.calls.size(), 2u);
  EXPECT_EQ(messages.calls[0].prompt, Q("Are you sure?"));
  EXPECT_EQ(messages.calls[1].prompt, Q("You may not delete a built-in macro."));
  EXPECT_FALSE(FileExists(JoinPath(MacroFolder(), Q("A.tl"))));
  EXPECT_FALSE(FileExists(JoinPath(MacroFolder(), Q("B.tl"))));
  EXPECT_TRUE(FileExists(JoinPath(ProgramFolder, Q("Shipped.tl"))));
  // The remembered position 2 is past the shorter list: nothing is current.
  EXPECT_EQ(m->lstMacros->count(), 0);
  EXPECT_EQ(m->lstMacros->currentRow(), -1);
  m->close();
}

TEST_F(MacroWindowsTest, RunComesBackOrClosesAsTheCheckBoxSays) {
  Macro(Q("MakeTable"), Q("tlm.ExecSQL \"CREATE TABLE Ran1 (x INTEGER)\"\r\n"));
  frmMacros* m = Manager(0);
  m->cmdRun->click();
  EXPECT_TRUE(svTableExists(w->oConn, Q("Ran1")));
  EXPECT_TRUE(m->isVisible());

  // The open manager isn't refreshed after this rewrite. Ran2 appears only if the run reads the
  // file anew instead of keeping the earlier text.
  Macro(Q("MakeTable"), Q("tlm.ExecSQL \"CREATE TABLE Ran2 (x INTEGER)\"\r\n"));
  m->chkCloseOnRun->setChecked(true);
  QPointer<frmMacros> guard(m);
  m->cmdRun->click();
  tltest::DeliverDeletions();
  EXPECT_TRUE(svTableExists(w->oConn, Q("Ran2")));
  EXPECT_TRUE(guard.isNull());
  // The default passed is 0, so a 1 can only come from a stored setting.
  EXPECT_EQ(ReadSetting(Q("Macros"), Q("CloseOnRun"), Variant(0), true).ToLong(), 1);
  // The next manager opens with the box ticked.
  frmMacros* again = Manager(0);
  EXPECT_TRUE(again->chkCloseOnRun->isChecked());
  // The tick is taken back before closing, because managers opened later start from the stored
  // setting and the modal one below must stay open after its run.
  again->chkCloseOnRun->setChecked(false);
  again->close();

  // Opened modally (a dialog named on the command line), a run must not end the manager's own
  // loop, which would unload it: the window is still in its loop after the run.
  Macro(Q("MakeTable"), Q("tlm.ExecSQL \"CREATE TABLE Ran3 (x INTEGER)\"\r\n"));
  QPointer<frmMacros> modal(Manager(0));
  // `inLoop` turns false as soon as exec returns, so its value at the time of the later check
  // tells whether the manager's loop was still running.
  bool inLoop = true, stillInLoopAfterRun = false, checked = false;
  // Queued before exec, this fires once the modal loop is turning, so the click happens inside
  // that loop.
  QTimer::singleShot(0, modal, [&] {
    modal->lstMacros->setCurrentRow(0);
    modal->cmdRun->click();
    // Tied to the root window and not to the manager, so the check still fires if the run
    // destroyed the manager. If the loop has ended by then, it reads `inLoop` as false and the
    // test fails.
    QTimer::singleShot(0, w, [&] {
      stillInLoopAfterRun = inLoop;
      checked = true;
      if (modal) modal->close();
    });
  });
  modal->exec();
  inLoop = false;
  // If the loop ended early, the check is still waiting in the queue. Up to 50 passes let it fire,
  // and the bound keeps a lost timer from hanging the test.
  for (int i = 0; i < 50 && !checked; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(stillInLoopAfterRun);
  EXPECT_TRUE(svTableExists(w->oConn, Q("Ran3")));
  if (modal) modal->close();
}

// The SQL script editor of the other issue, stood in for by a form registered under its name.
class StandInSqlScript : public DialogForm {
 public:
  // Static because the factory creates the form out of the test's reach; the arguments are read
  // back through the class, not an instance.
  static inline std::vector<Variant> lastArgs;
  bool Initialize(const std::vector<Variant>& args) override {
    lastArgs = args;
    return true;
  }
};

TEST_F(MacroWindowsTest, EditInScriptModeOpensTheSqlScriptEditorByName) {
  Macro(Q("Totals"), Q("Select 1"), Q(".tlSQL"));
  frmMacros* m = Manager(1);
  RegisterFormFactory(Q("frmSQLScript"), [] { return std::make_unique<StandInSqlScript>(); });
  m->lstMacros->setCurrentRow(0);
  m->cmdEdit->click();
  RegisterFormFactory(Q("frmSQLScript"), nullptr);
  ASSERT_EQ(StandInSqlScript::lastArgs.size(), 3u);
  EXPECT_EQ(VariantObject<ado::Connection>(StandInSqlScript::lastArgs[0]), w->oConn);
  EXPECT_EQ(StandInSqlScript::lastArgs[1].ToString(), JoinPath(MacroFolder(), Q("Totals.tlSQL")));
  EXPECT_EQ(VariantWidget(StandInSqlScript::lastArgs[2]), m);
  auto* shown = m->findChild<StandInSqlScript*>();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  m->close();
}

TEST_F(MacroWindowsTest, WhileRecordingOnlyStopIsOffered) {
  // Set before the manager is made, so this tests the button states it opens with.
  bMacroRecording = true;
  frmMacros* m = Manager(0);
  for (QPushButton* b : {m->cmdRun, m->cmdEdit, m->cmdNew, m->cmdCancel, m->cmdDelete, m->cmdRename, m->cmdRecord})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(m->cmdStopRecording->isEnabled());
  EXPECT_TRUE(m->cmdCheckAll->isEnabled());
  m->close();
  // In script mode even Stop is disabled during a recording; the macro mode manager is the one
  // that offers it.
  frmMacros* s = Manager(1);
  EXPECT_FALSE(s->cmdStopRecording->isEnabled());
  EXPECT_FALSE(s->cmdRun->isEnabled());
  s->close();
}

TEST_F(MacroWindowsTest, TheMacrosCommandOpensOneManagerInMacroMode) {
  Macro(Q("One"), Q("x = 1"));
  w->CmdBars_Execute(20755, QString());
  // The manager is looked for among the root window's children first and then among the top-level
  // windows, so the test holds whether or not it was given a parent.
  auto* m = w->findChild<frmMacros*>();
  if (!m)
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((m = qobject_cast<frmMacros*>(top))) break;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->MacroTypes, 0);
  EXPECT_EQ(Items(m), QStringList{Q("One")});
  // The SQL Scripts command while it is open brings the same window forward unchanged.
  w->CmdBars_Execute(20765, QString());
  int managers = 0;
  // Hidden windows are left out, because a closed window waiting for its deletion is still among
  // the top-level widgets.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<frmMacros*>(top) && top->isVisible()) ++managers;
  EXPECT_EQ(managers, 1);
  EXPECT_EQ(m->MacroTypes, 0);
  m->close();
}

TEST_F(MacroWindowsTest, RecordAndStopFromTheManagerAndTheRecordingRunsFromIt) {
  macro::InstallMacroRecorder();
  auto previousAsk = GetWorkspaceHooks().askText;
  // Recording asks for its name through this workspace hook and not through the manager's own
  // `askText`. The hook is global, so the previous one is put back after the stop.
  GetWorkspaceHooks().askText = [](frmMain&, const QString&, const QString&, const QString&) { return Q("Recorded One"); };
  frmMacros* m = Manager(0);
  QPointer<frmMacros> guard(m);
  m->cmdRecord->click();
  tltest::DeliverDeletions();
  ASSERT_TRUE(bMacroRecording);
  EXPECT_TRUE(guard.isNull());  // a recording that started closes the manager
  // What a dialog records while the recording is on.
  RecordScriptLine(Q("tlm.ExecSQL \"CREATE TABLE Replayed (x INTEGER)\""));

  // The first manager is gone, so stopping needs a second one. Its buttons must change in place
  // when the recording ends, without being reopened.
  frmMacros* during = Manager(0);
  EXPECT_TRUE(during->cmdStopRecording->isEnabled());
  during->cmdStopRecording->click();
  EXPECT_FALSE(bMacroRecording);
  EXPECT_TRUE(during->cmdRun->isEnabled());
  EXPECT_FALSE(during->cmdStopRecording->isEnabled());
  GetWorkspaceHooks().askText = previousAsk;
  const QByteArray file = tltest::ReadFile(JoinPath(MacroFolder(), Q("Recorded One.tl")));
  EXPECT_TRUE(file.startsWith("' ----- Tallomir Macro\r\n")) << file.constData();
  EXPECT_TRUE(file.contains("CREATE TABLE Replayed")) << file.constData();

  // The recording is listed and runs from the manager.
  during->LoadMacroList();
  ASSERT_TRUE(Items(during).contains(Q("Recorded One")));
  during->lstMacros->setCurrentRow(static_cast<int>(Items(during).indexOf(Q("Recorded One"))));
  during->cmdRun->click();
  EXPECT_EQ(ScriptErrorNumber, 0) << ScriptErrorDescription.toStdString();
  EXPECT_TRUE(svTableExists(w->oConn, Q("Replayed")));
  during->close();
}

// ---- The editor ----

struct BlockCase {
  // Both results are worked out from `text` itself; outdenting is not applied to the indented
  // form.
  const char* text;
  const char* indented;
  const char* outdented;
};

TEST(MacroEditBlocks, IndentAndOutdentWorkLineByLine) {
  // Outdenting takes at most one leading blank or tab from a line: in the second case " ab" and
  // "\tcd" each lose one character and "ef" is left alone. Indenting puts a tab before each line
  // but none after a final line break, and both keep the kind of break the text came with, "\r\n"
  // or "\n".
  const BlockCase cases[] = {
      {"ab\r\ncd\r\nef\r\n", "\tab\r\n\tcd\r\n\tef\r\n", "ab\r\ncd\r\nef\r\n"},
      {" ab\r\n\tcd\r\nef", "\t ab\r\n\t\tcd\r\n\tef", "ab\r\ncd\r\nef"},
      // A literal marker in the text stays as it is.
      {"x = \"%13;\"\r\ny", "\tx = \"%13;\"\r\n\ty", "x = \"%13;\"\r\ny"},
      {"a\nb\n", "\ta\n\tb\n", "a\nb\n"},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(frmMacroEdit::IndentBlock(Q(c.text)), Q(c.indented)) << c.text;
    EXPECT_EQ(frmMacroEdit::OutdentBlock(Q(c.text)), Q(c.outdented)) << c.text;
  }
}

class MacroEditTest : public MacroWindowsTest {
 protected:
  // Opens an editor with no manager behind it. The name and the file are set before Initialize, as
  // the arguments are empty and the editor has no other source for them.
  frmMacroEdit* Editor(const QString& name, const QString& text) {
    auto* e = new frmMacroEdit;
    e->MacroName = name;
    e->MacroFile = Macro(name, text);
    e->Initialize({});
    e->show();
    return e;
  }
  static QString Selected(frmMacroEdit* e) {
    // Qt gives the line breaks of a selection as U+2029, so they are turned into "\n" to compare
    // with plain text.
    return e->txt->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
  }
};

TEST_F(MacroEditTest, ListsTablesAndInsertsNamesAtTheCaret) {
  frmMacroEdit* e = Editor(Q("Names"), Q(""));
  EXPECT_EQ(e->windowTitle(), Q("Edit Tallomir Macro - ") + JoinPath(MacroFolder(), Q("Names.tl")));
  QStringList tables;
  for (int i = 0; i < e->lstTables->count(); ++i) tables << e->lstTables->item(i)->text();
  EXPECT_TRUE(tables.contains(Q("Sales")));
  EXPECT_FALSE(tables.contains(Q("TallomirAuditTrail")));
  e->lstTables->setCurrentRow(static_cast<int>(tables.indexOf(Q("Sales"))));
  EXPECT_EQ(e->frameColumns->title(), Q("Sales columns"));
  ASSERT_EQ(e->lstSchema->count(), 2);
  // The list shows the column name followed by an opening parenthesis, yet a double click must
  // insert the bare name, as the text check below shows.
  EXPECT_TRUE(e->lstSchema->item(0)->text().startsWith(Q("Unit Price (")));
  e->lstSchema->setCurrentRow(0);
  // The caret is left after each inserted piece, so "Unit Price", " in " and "Sales" join up in
  // that order.
  e->lstSchema_DblClick();
  e->txt->insertPlainText(Q(" in "));
  e->lstTables_DblClick();
  EXPECT_EQ(e->txt->toPlainText(), Q("Unit Price in Sales"));
  messages.answers.push_back(vbNo);
  e->close();
}

TEST_F(MacroEditTest, TabIndentsASelectedBlockShiftTabOutdentsAndTabAloneTypesATab) {
  frmMacroEdit* e = Editor(Q("Tabs"), Q("ab\r\ncd\r\nef\r\n"));
  e->txt->setFocus();
  QTextCursor all = e->txt->textCursor();
  all.setPosition(0);
  // Each line counts two letters and one break, so 3 x 3 = 9. The selection ends at the start of
  // the empty last line, which must not get a tab.
  all.setPosition(9, QTextCursor::KeepAnchor);  // three whole lines with their breaks
  e->txt->setTextCursor(all);
  QTest::keyClick(e->txt, Qt::Key_Tab);
  EXPECT_EQ(e->txt->toPlainText(), Q("\tab\n\tcd\n\tef\n"));
  // The selection has to grow with the tabs and still cover the whole block, or the Shift+Tab that
  // follows would work on less than the three lines.
  EXPECT_EQ(Selected(e), Q("\tab\n\tcd\n\tef\n"));
  QTest::keyClick(e->txt, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(e->txt->toPlainText(), Q("ab\ncd\nef\n"));
  QTextCursor caret = e->txt->textCursor();
  // Moving the caret without KeepAnchor drops the selection, so the next Tab is typed as a
  // character.
  caret.setPosition(0);
  e->txt->setTextCursor(caret);
  QTest::keyClick(e->txt, Qt::Key_Tab);
  EXPECT_EQ(e->txt->toPlainText(), Q("\tab\ncd\nef\n"));
  EXPECT_TRUE(e->Changed());
  e->cmdSave->click();
  EXPECT_FALSE(e->Changed());
  // The edit box holds "\n" breaks, but the file is written with "\r\n".
  EXPECT_EQ(tltest::ReadFile(e->MacroFile), QByteArray("\tab\r\ncd\r\nef\r\n"));
  e->close();
}

TEST_F(MacroEditTest, RunSelectsTheFailingLineWholeAndSaysOkOtherwise) {
  frmMacroEdit* e = Editor(Q("Fails"), Q("x = 1\r\ny = 2\r\nz = x / 0\r\nw = 3\r\n"));
  e->cmdRun->click();
  // The whole third line is selected, without its line break, and the status text names the same
  // line.
  EXPECT_EQ(Selected(e), Q("z = x / 0"));
  EXPECT_EQ(e->txtStatus->text(), Q("Division by zero near z = x / 0 line 3"));
  EXPECT_TRUE(e->isVisible());

  e->txt->setPlainText(Q("x = 1\r\n"));
  e->cmdRun->click();
  EXPECT_EQ(e->txtStatus->text(), Q("Ok"));
  // Run saves the text before it runs it, so nothing is left unsaved.
  EXPECT_FALSE(e->Changed());

  // An empty text runs nothing and writes nothing.
  e->txt->setPlainText(QString());
  e->cmdRun->click();
  EXPECT_EQ(tltest::ReadFile(e->MacroFile), QByteArray("x = 1\r\n"));
  messages.answers.push_back(vbNo);
  e->close();
}

TEST_F(MacroEditTest, AfterSaveAsRunWritesAndRunsTheNewFile) {
  frmMacroEdit* e = Editor(Q("First"), Q("x = 1\r\n"));
  const QString second = JoinPath(MacroFolder(), Q("Second.tl"));
  e->askSaveAs = [&](const QString& proposed) {
    EXPECT_EQ(proposed, JoinPath(MacroFolder(), Q("First.tl")));
    return second;
  };
  e->cmdSaveAs->click();
  EXPECT_EQ(e->MacroFile, second);
  EXPECT_TRUE(e->windowTitle().endsWith(second));
  e->txt->setPlainText(Q("tlm.ExecSQL \"CREATE TABLE FromSecond (x INTEGER)\"\r\n"));
  // Run saves first, so this also shows where the save goes: to Second.tl, while First.tl keeps
  // its old text.
  e->cmdRun->click();
  EXPECT_EQ(tltest::ReadFile(JoinPath(MacroFolder(), Q("First.tl"))), QByteArray("x = 1\r\n"));
  EXPECT_TRUE(svTableExists(w->oConn, Q("FromSecond")));
  EXPECT_EQ(e->txtStatus->text(), Q("Ok"));
  e->close();
}

TEST_F(MacroEditTest, AFailedSaveKeepsTheTextChangedAndRunsNothing) {
  frmMacroEdit* e = Editor(Q("Kept"), Q("x = 1\r\n"));
  const QString kept = e->MacroFile;
  // A folder (not empty) where the file would go: the write cannot take its place.
  const QString blocked = tltest::FreshDir(Q("blocked")) + Q("/Blocked.tl");
  // mkpath makes a folder whose own name is Blocked.tl, and the file put inside keeps it from
  // being removed as an empty one.
  QDir().mkpath(blocked);
  tltest::WriteFile(blocked + Q("/inside"), QByteArray("x"));
  e->askSaveAs = [&](const QString&) { return blocked; };
  e->txt->setPlainText(Q("tlm.ExecSQL \"CREATE TABLE NotRun (x INTEGER)\"\r\n"));
  e->cmdSaveAs->click();
  EXPECT_EQ(LastPrompt(), Q("Error writing ") + blocked);
  EXPECT_EQ(e->MacroFile, kept);  // the editor stays on the file it has
  EXPECT_TRUE(e->Changed());

  // Save As left the editor on its old file, so the path is forced here to make the plain Save,
  // Run and the save on closing fail too.
  e->MacroFile = blocked;
  messages.calls.clear();
  e->cmdSave->click();
  EXPECT_EQ(LastPrompt(), Q("Error writing ") + blocked);
  EXPECT_TRUE(e->Changed());
  // Run does not run the old file in place of the text it could not save.
  e->cmdRun->click();
  EXPECT_FALSE(svTableExists(w->oConn, Q("NotRun")));
  EXPECT_TRUE(e->isVisible());
  // Closing asks; a Yes whose save fails keeps the window and the text.
  messages.answers.push_back(vbYes);
  e->close();
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(e->txt->toPlainText(), Q("tlm.ExecSQL \"CREATE TABLE NotRun (x INTEGER)\"\n"));
  // No drops the text, and the original file must still hold what it had before the failed saves.
  messages.answers.push_back(vbNo);
  e->close();
  EXPECT_EQ(tltest::ReadFile(kept), QByteArray("x = 1\r\n"));
}

TEST_F(MacroEditTest, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
  frmMacroEdit* e = Editor(Q("Ask"), Q("x = 1\r\n"));
  QPointer<frmMacroEdit> guard(e);
  e->txt->setPlainText(Q("x = 2\r\n"));
  // Cancel must leave both the window and its changes, so the second close asks again and its Yes
  // has something to save.
  messages.answers.push_back(vbCancel);
  e->close();
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(LastPrompt(), Q("Save changes?"));
  messages.answers.push_back(vbYes);
  e->close();
  tltest::DeliverDeletions();
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(tltest::ReadFile(JoinPath(MacroFolder(), Q("Ask.tl"))), QByteArray("x = 2\r\n"));
}

}  // namespace
