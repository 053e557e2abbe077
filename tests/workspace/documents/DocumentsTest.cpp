// Documents attached to a database: the attachments table, the documents list of the window, new
// documents, and the database archive with its extraction.

#include <QRegularExpression>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QTreeWidget>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "TestText.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/DatabaseArchive.h"
#include "shared/Paths.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "automation/ScriptHost.h"
#include "mailmerge/clsTLMailMerge.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/documents/clsDocumentAttachments.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace {

// Takes the desktop's "open this file" requests instead of starting programs.
class OpenedFiles : public QObject {
  Q_OBJECT

 public:
  // QDesktopServices calls the named slot through the meta-object system, so open has to stay a
  // slot and the class needs Q_OBJECT. Web addresses are caught as well as files.
  OpenedFiles() {
    for (const char* s : {"file", "http", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "open");
  }
  // The handlers are registered for the whole process. Left in place, they would still point at
  // this object after it is gone, when a later test opens a file.
  ~OpenedFiles() override {
    for (const char* s : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
  }
  // The requests in the order they came. Tests read the size as the number of documents handed to
  // the desktop so far.
  QStringList urls;

 public slots:
  void open(const QUrl& url) { urls << url.toString(); }
};

// Gives each test a fresh database with one table, one file outside the database's folder (report)
// and one beside it (memo). Paths outside and inside that folder are what the attachment tests
// tell apart. Tests call Open() themselves, after SetUp has turned the documents feature on.
class DocumentsTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // bDocuments is a program-wide setting, so the value found here is kept for TearDown to put
    // back. It is turned on before any window opens, because Open() expects the Attachments object
    // to exist.
    savedDocuments = tl::bDocuments;
    tl::bDocuments = true;
    dir = tltest::FreshDir(Q("docs"));
    db = MakeDatabase(dir + Q("/Work.db"), "CREATE TABLE Sales (Region TEXT, Amount DOUBLE);"
                                           "INSERT INTO Sales VALUES ('North', 10), ('South', 20), ('East', 5);");
    elsewhere = tltest::FreshDir(Q("elsewhere"));
    report = tltest::WriteFile(elsewhere + Q("/Report.txt"), "report");
    memo = tltest::WriteFile(dir + Q("/Memo.txt"), "memo");
  }
  void TearDown() override {
    tl::bDocuments = savedDocuments;
    MainWindowFixture::TearDown();
  }

  // The checks are EXPECT and not ASSERT because googletest's ASSERT macros return without a value
  // and so cannot stand in a function that returns a pointer. A failure here does not stop the
  // test, which then goes on with the window.
  tl::WorkspaceWindow* Open() {
    tl::WorkspaceWindow* w = NewRoot();
    EXPECT_TRUE(w->OpenDB(db));
    EXPECT_TRUE(w->Attachments);
    return w;
  }

  // Joins the first two columns of each top-level row with a bar, so a file that is gone reads
  // "Report.txt|Missing". Callers can look for a whole row or filter on the state alone.
  static QStringList Listed(tl::WorkspaceWindow* w) {
    QStringList items;
    for (int i = 0; i < w->lvAttachments->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = w->lvAttachments->topLevelItem(i);
      items << item->text(0) + Q("|") + item->text(1);
    }
    return items;
  }

  bool savedDocuments = true;
  QString dir, db, elsewhere, report, memo;
  // As a member it is built before SetUp and destroyed after TearDown, so the desktop handlers
  // cover the whole test, including the closing of windows.
  OpenedFiles opened;
};

// The steps build on each other: each leaves rows or files that the next one expects, so a step
// moved or removed changes what the later checks see.
TEST_F(DocumentsTest, AttachRenameDetachAndReopen) {
  tl::WorkspaceWindow* w = Open();
  ASSERT_TRUE(w->Attachments);
  tl::clsDocumentAttachments& a = *w->Attachments;
  EXPECT_EQ(a.Count(), 0);
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("TallomirDocuments")));  // counting made no table

  EXPECT_TRUE(a.Attach(report));
  EXPECT_TRUE(a.Attach(Q("https://example.invalid/page")));
  EXPECT_TRUE(a.Attach(report));  // twice: still one row
  // A path with no file behind it is refused, while the web address above was accepted without any
  // file.
  EXPECT_FALSE(a.Attach(elsewhere + Q("/none.txt")));
  // The address comes first although report was attached before it. Attaching report again takes
  // out its earlier row and adds a new one at the end, so the order goes from report, address to
  // address, report.
  EXPECT_EQ(a.Attachments(), (QStringList{Q("https://example.invalid/page"), report}));

  // A file whose name holds an apostrophe is attached and detached like any other.
  const QString quoted = tltest::WriteFile(elsewhere + Q("/O'Brien.txt"), "x");
  EXPECT_TRUE(a.Attach(quoted));
  EXPECT_TRUE(a.IsAttachment(quoted));
  EXPECT_TRUE(a.Detach(quoted));
  EXPECT_FALSE(a.IsAttachment(quoted));

  // Rename: the full-path row follows the new name.
  const QString renamed = elsewhere + Q("/Summary.txt");
  ASSERT_TRUE(QFile::rename(report, renamed));
  // The file already has its new name on disk. This call brings the stored row into line with it.
  a.Rename(report, renamed);
  EXPECT_TRUE(a.IsAttachment(renamed));
  EXPECT_FALSE(a.IsAttachment(report));

  // A copy attached beside the database is kept by its bare name and found by its full path.
  const QString other = tltest::WriteFile(elsewhere + Q("/Other.txt"), "o");
  // With true the file is copied into the database's folder, here to dir/Other.txt. The row holds
  // just "Other.txt", yet Attachments() gives the full path, so the two checks below see the same
  // document in two forms.
  EXPECT_TRUE(a.Attach(other, true));
  EXPECT_TRUE(a.IsAttachment(Q("Other.txt")));
  EXPECT_TRUE(a.Attachments().contains(dir + Q("/Other.txt")));
  // Renaming a bare-name document by its full path keeps it a bare name.
  ASSERT_TRUE(QFile::rename(dir + Q("/Other.txt"), dir + Q("/Other2.txt")));
  a.Rename(dir + Q("/Other.txt"), dir + Q("/Other2.txt"));
  EXPECT_TRUE(a.IsAttachment(Q("Other2.txt")));
  // A second copy onto the existing target changes no row: the earlier one stays.
  tltest::WriteFile(elsewhere + Q("/Other2.txt"), "again");
  // Cleared so that the count of one below covers this attach alone.
  messages.calls.clear();
  EXPECT_FALSE(a.Attach(elsewhere + Q("/Other2.txt"), true));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("File already exists"));
  EXPECT_TRUE(a.IsAttachment(Q("Other2.txt")));

  // Detaching by full path removes the bare-name row; the file stays.
  EXPECT_TRUE(a.Detach(dir + Q("/Other2.txt")));
  EXPECT_FALSE(a.IsAttachment(Q("Other2.txt")));
  EXPECT_TRUE(QFileInfo::exists(dir + Q("/Other2.txt")));

  // Reopened, the database lists the same documents.
  w->CloseDB();
  ASSERT_TRUE(w->OpenDB(db));
  ASSERT_TRUE(w->Attachments);
  // Read through w->Attachments again and not through the reference a, which was taken before the
  // database was closed.
  EXPECT_EQ(w->Attachments->Attachments(), (QStringList{Q("https://example.invalid/page"), renamed}));
  // The test does not reload the list itself; opening the database has to fill it and show it.
  EXPECT_EQ(Listed(w).size(), 2);
  EXPECT_TRUE(w->lvAttachments->isVisible());
}

TEST_F(DocumentsTest, AFailedAttachKeepsTheEarlierRow) {
  tl::WorkspaceWindow* w = Open();
  tl::clsDocumentAttachments& a = *w->Attachments;
  // These two attaches must come before the trigger is made. They create the TallomirDocuments
  // table, which a newly opened database does not have, and SQLite refuses a trigger on a table
  // that does not exist.
  ASSERT_TRUE(a.Attach(report));
  ASSERT_TRUE(a.Attach(memo));
  // From now on the database refuses every new row.
  MakeDatabase(db,
               "CREATE TABLE RefuseAttach (x INTEGER);"
               "CREATE TRIGGER RefuseDocuments BEFORE INSERT ON TallomirDocuments "
               "WHEN EXISTS (SELECT 1 FROM RefuseAttach) BEGIN SELECT RAISE(ABORT, 'refused'); END;"
               "INSERT INTO RefuseAttach VALUES (1);");
  // Attaching again detaches the earlier row first: that must not stick when the insert fails.
  EXPECT_FALSE(a.Attach(report));
  EXPECT_FALSE(a.Attach(memo, true));
  // RAISE(ABORT) takes back just the failed insert, not a delete made earlier in the same
  // transaction. Both rows, in their old order, therefore show that the attach undid its own
  // delete too.
  EXPECT_EQ(a.Attachments(), (QStringList{report, memo}));
  EXPECT_TRUE(a.IsAttachment(report));
}

TEST_F(DocumentsTest, AMissingDocumentStaysListedUntilDetached) {
  tl::WorkspaceWindow* w = Open();
  ASSERT_TRUE(w->Attachments->Attach(report));
  ASSERT_TRUE(w->Attachments->Attach(memo));
  // The test attaches through the object and not through a window command, so it reloads the list
  // itself before reading it.
  w->LoadAListView();
  EXPECT_EQ(Listed(w).size(), 2);

  // The file goes away for a moment: it stays attached and is listed as missing.
  ASSERT_TRUE(QFile::rename(report, report + Q(".away")));
  w->LoadAListView();
  EXPECT_TRUE(Listed(w).contains(Q("Report.txt|Missing")));
  EXPECT_TRUE(w->Attachments->IsAttachment(report));
  ASSERT_TRUE(QFile::rename(report + Q(".away"), report));
  w->LoadAListView();
  EXPECT_FALSE(Listed(w).contains(Q("Report.txt|Missing")));

  // Only a request detaches it: select it and detach (confirmed).
  ASSERT_TRUE(QFile::remove(report));
  w->LoadAListView();
  // The detach command works on the selected rows. Starting from an empty selection means
  // Report.txt alone is detached, and the single row left at the end is the memo.
  w->lvAttachments->clearSelection();
  for (int i = 0; i < w->lvAttachments->topLevelItemCount(); ++i)
    if (w->lvAttachments->topLevelItem(i)->text(0) == Q("Report.txt")) w->lvAttachments->topLevelItem(i)->setSelected(true);
  // The answer has to be waiting before the click, since the command asks its question and goes on
  // within the same call.
  messages.answers = {tl::vbYes};
  w->mnuFileDocDetach_Click();
  EXPECT_FALSE(w->Attachments->IsAttachment(report));
  EXPECT_EQ(Listed(w).size(), 1);
}

TEST_F(DocumentsTest, RenameInTheListRenamesFileAndAttachment) {
  tl::WorkspaceWindow* w = Open();
  ASSERT_TRUE(w->Attachments->Attach(memo));
  w->LoadAListView();
  // The same item is edited three times. The two refused edits must leave the file and its row as
  // they were, or the third could not succeed.
  QTreeWidgetItem* item = w->lvAttachments->topLevelItem(0);
  ASSERT_TRUE(item);
  // Another file type, or the name of a file that exists, is refused.
  EXPECT_FALSE(w->lvAttachments_AfterLabelEdit(item, Q("Memo.doc")));
  // Memo.txt is the document's own present name, so an unchanged label also counts as the name of
  // an existing file and returns false.
  EXPECT_FALSE(w->lvAttachments_AfterLabelEdit(item, Q("Memo.txt")));
  EXPECT_TRUE(QFileInfo::exists(memo));
  EXPECT_TRUE(w->lvAttachments_AfterLabelEdit(item, Q("Notes.txt")));
  EXPECT_TRUE(QFileInfo::exists(dir + Q("/Notes.txt")));
  EXPECT_TRUE(w->Attachments->IsAttachment(dir + Q("/Notes.txt")));
  EXPECT_FALSE(w->Attachments->IsAttachment(memo));
}

TEST_F(DocumentsTest, NewDocumentsAreMadeBesideTheDatabaseAndAttached) {
  tl::WorkspaceWindow* w = Open();
  // The first document takes the plain name and the second, finding it in use, gets "(1)" before
  // the suffix. Workbooks are numbered from the start, so the first is Book1.
  const QString doc1 = w->mnuFileDocNewWord_Click();
  const QString doc2 = w->mnuFileDocNewWord_Click();
  EXPECT_EQ(doc1, dir + Q("/Document.rtf"));
  EXPECT_EQ(doc2, dir + Q("/Document(1).rtf"));
  const QString book = w->mnuFileDocNewExcel_Click();
  EXPECT_EQ(book, dir + Q("/Book1.xlsx"));
  // An .xlsx file is a zip package, so an empty file would not be a workbook that a program could
  // open.
  EXPECT_GT(QFileInfo(book).size(), 0);
  for (const QString& f : {doc1, doc2, book}) EXPECT_TRUE(w->Attachments->IsAttachment(f)) << f.toStdString();
  // Opened by the desktop's own programs.
  EXPECT_EQ(opened.urls.size(), 3);
  // A mail-merge kind without its template makes, attaches and records nothing.
  QStringList recorded;
  // The recorder holds a reference to the local list above, so the previous one must be put back
  // before this test returns.
  const tl::ScriptLineRecorder previous = tl::SetScriptLineRecorder([&recorded](const QString& line) { recorded << line; });
  tl::bMacroRecording = true;
  EXPECT_FALSE(w->NewWordMailMergeDocument(Q("NoSuchKind")));
  EXPECT_TRUE(recorded.isEmpty()) << recorded.join(Q("; ")).toStdString();
  // A template beside the program is copied, attached and recorded.
  const QString savedProgramFolder = tl::ProgramFolder;
  // Templates are looked for in the program folder. Pointing it at elsewhere lets the test supply
  // its own: the kind "Letter" is found as MailMergeLetterTemplate.odt and becomes Letter.odt
  // beside the database.
  tl::ProgramFolder = elsewhere;
  tltest::WriteFile(elsewhere + Q("/MailMergeLetterTemplate.odt"), "template");
  EXPECT_TRUE(w->NewWordMailMergeDocument(Q("Letter")));
  tl::ProgramFolder = savedProgramFolder;
  tl::bMacroRecording = false;
  tl::SetScriptLineRecorder(previous);
  EXPECT_TRUE(w->Attachments->IsAttachment(dir + Q("/Letter.odt")));
  // Comparing the whole list shows that one attach gives exactly one script line, with the kind as
  // its quoted argument.
  EXPECT_EQ(recorded, QStringList{Q("tlm.AttachMailMergeDocument \"Letter\"")});
}

TEST_F(DocumentsTest, ArchiveWithTwoDocumentsExtractsIntoANewFolder) {
  tl::WorkspaceWindow* w = Open();
  ASSERT_TRUE(w->Attachments->Attach(report));                  // a full path elsewhere
  ASSERT_TRUE(w->Attachments->Attach(memo));                    // a file beside the database
  ASSERT_TRUE(w->Attachments->Attach(Q("https://example.invalid/x")));  // stays an address
  // Kept to compare after archiving. The archived copy has to list its documents at new places,
  // and none of that may show in the live database.
  const QStringList before = w->Attachments->Attachments();

  // Never over the database or one of its documents.
  EXPECT_FALSE(w->ArchiveDatabase(db));
  EXPECT_FALSE(w->ArchiveDatabase(report));
  // The return value alone would not show whether the refused archive had already overwritten the
  // document, so its content is read as well.
  EXPECT_EQ(tltest::ReadFile(report), QByteArray("report"));

  const QString cab = tltest::FreshDir(Q("archives")) + Q("/Work.cab");
  ASSERT_TRUE(w->ArchiveDatabase(cab));
  // The live database is as it was, and still open.
  EXPECT_TRUE(w->bDBOpen);
  EXPECT_EQ(w->Attachments->Attachments(), before);
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("TallomirDocumentsSave")));

  const tl::CountFirstArray listing = tl::ListArchive(cab);
  ASSERT_FALSE(listing.empty());
  // The first element of the array is the number of entries: 1 database + 2 documents + 1 marker =
  // 4. The web address adds none, as it has no file to pack.
  EXPECT_EQ(listing[0].ToDouble(), 4);  // the database, two documents, the marker

  const QString target = tltest::FreshDir(Q("restored"));
  ASSERT_TRUE(tl::ExtractArchive(cab, target));
  EXPECT_FALSE(QFileInfo::exists(target + Q("/TallomirArchive.txt")));
  // The original is closed first, so that the same window can open the extracted database and its
  // own list of attachments.
  w->CloseDB();
  ASSERT_TRUE(w->OpenDB(target + Q("/Work.db")));
  ASSERT_TRUE(w->Attachments);
  const QStringList restored = w->Attachments->Attachments();
  EXPECT_EQ(restored.size(), 3);
  // Report.txt was attached from elsewhere, but here it must be listed in the target folder. The
  // extracted database thus points at the extracted copy and not at the original, which still
  // exists.
  EXPECT_TRUE(restored.contains(target + Q("/Report.txt")));
  EXPECT_TRUE(restored.contains(target + Q("/Memo.txt")));
  EXPECT_TRUE(restored.contains(Q("https://example.invalid/x")));
  EXPECT_EQ(tltest::ReadFile(target + Q("/Report.txt")), QByteArray("report"));
  EXPECT_EQ(Listed(w).filter(Q("Missing")).size(), 0);
}

TEST_F(DocumentsTest, ArchiveCommandsGoThroughTheFileDialogs) {
  tl::WorkspaceWindow* w = Open();
  ASSERT_TRUE(w->Attachments->Attach(memo));
  const QString cab = tltest::FreshDir(Q("archives2")) + Q("/Work.cab");
  QString proposed;
  tl::WorkspaceHooks hooks = tl::GetWorkspaceHooks();
  // A second copy of the hooks, kept unchanged. Only chooseFiles is replaced in the first, so the
  // other hooks go on working, and the command under test runs with no real file dialog.
  const tl::WorkspaceHooks previous = hooks;
  hooks.chooseFiles = [&](tl::frmMain&, const QString&, const QString&, const QString& preset,
                          tl::WorkspaceHooks::FileChoice) {
    proposed = preset;
    return QStringList{cab};
  };
  tl::SetWorkspaceHooks(hooks);
  // Queued for the question the command asks while it runs.
  messages.answers = {tl::vbNo};
  w->mnuToolsArchiveDB_Click();
  tl::SetWorkspaceHooks(previous);
  EXPECT_EQ(proposed, dir + Q("/Work.cab"));  // the database's name with ".cab", never itself
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_TRUE(messages.calls.back().prompt.startsWith(Q("Database Archived To:"))) << messages.calls.back().prompt.toStdString();
  EXPECT_TRUE(QFileInfo::exists(cab));

  // A cabinet that cannot be made is said so, and never reported as archived.
  const QString nowhere = dir + Q("/no/such/folder/Work.cab");
  hooks.chooseFiles = [&](tl::frmMain&, const QString&, const QString&, const QString&, tl::WorkspaceHooks::FileChoice) {
    return QStringList{nowhere};
  };
  tl::SetWorkspaceHooks(hooks);
  messages.calls.clear();
  w->mnuToolsArchiveDB_Click();
  tl::SetWorkspaceHooks(previous);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  ASSERT_FALSE(messages.calls.empty());
  // Looks through all the messages and not just the last, since a false report of success could be
  // followed by another message.
  for (const auto& call : messages.calls) EXPECT_FALSE(call.prompt.startsWith(Q("Database Archived To:")));
}

// The attach command's first (default) filter lets the files auditors attach most through.
TEST_F(DocumentsTest, TheAttachDialogsDefaultFilterShowsTextAndPdfFiles) {
  tl::WorkspaceWindow* w = Open();
  QString filter;
  tl::WorkspaceHooks hooks = tl::GetWorkspaceHooks();
  const tl::WorkspaceHooks previous = hooks;
  hooks.chooseFiles = [&](tl::frmMain&, const QString&, const QString& f, const QString&, tl::WorkspaceHooks::FileChoice) {
    filter = f;
    // An empty list is what a cancelled dialog gives, so the test sees the filter without
    // attaching anything.
    return QStringList{};
  };
  tl::SetWorkspaceHooks(hooks);
  w->mnuFileDocAttach_Click();
  tl::SetWorkspaceHooks(previous);
  // The filter alternates descriptions and patterns between bars, so part 1 holds the patterns of
  // the first entry. For example, "Texts|*.txt;*.rtf|All|*.*" would give "*.txt" and "*.rtf". If
  // there is no bar, value(1) is an empty string and the checks below fail instead of reading past
  // the end.
  const QStringList patterns = filter.split(Q("|")).value(1).split(Q(";"));
  for (const char* file : {"Report.txt", "Scan.pdf", "Book.xlsx", "Letter.odt", "Notes.rtf"}) {
    bool shown = false;
    for (const QString& p : patterns)
      shown = shown || QRegularExpression::fromWildcard(p, Qt::CaseInsensitive).match(Q(file)).hasMatch();
    EXPECT_TRUE(shown) << file << " in " << filter.toStdString();
  }
}

TEST_F(DocumentsTest, FolderTabsListTheirFolder) {
  tl::WorkspaceWindow* w = Open();
  EXPECT_EQ(tl::TabDocumentType(dir), Q("exp"));
  EXPECT_EQ(tl::TabDocumentType(Q("Sales")), Q("tbl"));
  w->mnuToolsExploreDB_Click();
  // A folder's tab is registered under the folder part of the database path, so the key is worked
  // out the same way here.
  const QString key = tl::FolderPart(db);
  // BrowserTables can be null, so it is tested first; a missing tab then fails the ASSERT below
  // instead of crashing.
  tl::clsBrowseTable* tab = w->BrowserTables ? w->BrowserTables->GetBrowserByKey(key) : nullptr;
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->fView);
  EXPECT_EQ(tab->fView->Folder(), QDir::cleanPath(dir));
  // A folder is shown by the folder view, and such a tab has no web view.
  EXPECT_FALSE(tab->wBrowser);
}

TEST_F(DocumentsTest, AWebPageThatCannotLoadSaysSoQuickly) {
  auto* view = new tl::WebView();
  // The tab is put together by hand, without a window: its type says it is a web page, and the
  // address travels in the table name, where OpenTable finds it.
  tl::clsBrowseTable tab;
  tab.browserType = Q("htm");
  tab.wBrowser = view;
  tab.Table1 = std::make_shared<tl::clsADOTable>();
  tab.Table1->TableName = Q("http://127.0.0.1:9/");
  QElapsedTimer timer;
  timer.start();
  // Port 9 on the loopback address refuses the connection at once.
  EXPECT_FALSE(tab.OpenTable(false, QString()));
  // A generous upper limit in milliseconds. It catches a load that waits for a long timeout,
  // without failing on a slow machine.
  EXPECT_LT(timer.elapsed(), 20000);
  // The failure shows in three places: the tab's load state, a message to the user naming the
  // address, and the view being hidden.
  EXPECT_TRUE(tab.LoadState.startsWith(Q("svError: "))) << tab.LoadState.toStdString();
  ASSERT_FALSE(messages.calls.empty());
  EXPECT_TRUE(messages.calls.back().prompt.startsWith(Q("Unable to open http://127.0.0.1:9/.")))
      << messages.calls.back().prompt.toStdString();
  EXPECT_TRUE(view->isHidden());
  delete view;
}

TEST_F(DocumentsTest, ScriptsAttachAndDetachDocuments) {
  tl::WorkspaceWindow* w = Open();
  const QString path = report;
  // The script shows the message "no" if the call returns false. The check at the end of the
  // detach step looks for that text among the recorded messages, which is how the script's result
  // reaches the test.
  tl::RunScriptText(Q("attach"), Q("If Not tlm.AttachDocument(\"") + path + Q("\") Then svMsgBox \"no\""));
  EXPECT_TRUE(w->Attachments->IsAttachment(path));
  EXPECT_EQ(Listed(w).size(), 1);  // the list follows
  tl::RunScriptText(Q("detach"), Q("If Not tlm.DetachDocument(\"") + path + Q("\") Then svMsgBox \"no\""));
  EXPECT_FALSE(w->Attachments->IsAttachment(path));
  for (const auto& call : messages.calls) EXPECT_NE(call.prompt, Q("no"));
  // Called as a statement, with no result to test, so the attachment itself is checked.
  tl::RunScriptText(Q("new"), Q("tlm.AttachNewExcelDocument"));
  EXPECT_TRUE(w->Attachments->IsAttachment(dir + Q("/Book1.xlsx")));
}

}  // namespace

TEST_F(DocumentsTest, AMailMergeDocumentOpensWithItsMailMergeWindow) {
  tl::WorkspaceWindow* w = Open();
  // The shipped letter template of the program folder.
  ASSERT_TRUE(QFile::exists(tl::ProgramFolder + Q("/MailMergeLetterTemplate.odt"))) << tl::ProgramFolder.toStdString();
  ASSERT_TRUE(w->NewWordMailMergeDocument(Q("Letter")));
  const QString letter = dir + Q("/Letter.odt");
  ASSERT_TRUE(w->Attachments->IsAttachment(letter));
  EXPECT_TRUE(tl::mm::IsMailMergeDocumentFile(letter));
  // It has the right suffix but is not a zip package, so the check must look inside the file and
  // not just at its name.
  const QString plain = tltest::WriteFile(dir + Q("/Plain.odt"), "not an archive");
  EXPECT_FALSE(tl::mm::IsMailMergeDocumentFile(plain));
  EXPECT_FALSE(tl::mm::IsMailMergeDocumentFile(memo));

  // Counts the visible mail-merge windows that belong to this letter. BrowserKey holds the
  // document's path, so windows of other documents do not count.
  auto windows = [&letter]() {
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == Q("frmMergeMail") && top->property("BrowserKey").toString() == letter && top->isVisible()) ++n;
    return n;
  };
  w->ShowTable(letter, QString(), false, QString());
  EXPECT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(windows(), 1);
  w->ShowTable(letter, QString(), false, QString());
  EXPECT_EQ(windows(), 1) << "the open window is brought forward, not made again";
  w->ShowTable(plain, QString(), false, QString());
  // The count rises from 1 to 3 over the last two calls: the letter goes to the desktop again even
  // though its window is reused, and the plain file goes there too.
  EXPECT_EQ(opened.urls.size(), 3);
  // Top-level windows would otherwise outlive this test and could be found by a later one that
  // searches the same way.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == Q("frmMergeMail")) top->close();
}

// Runs `drive` on the next modal dialog while the code under test waits in it.
void OnNextModal(std::function<void(QDialog*)> drive) {
  // Call this before the code that opens the dialog, because that code does not return until the
  // dialog closes. The dialog's own event loop keeps the timer running, and each 10 ms tick looks
  // for a modal dialog until there is one.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, drive] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before drive runs, since drive may open an event loop of its own, in which another
    // tick would call it a second time. The timer owns the running lambda and its copy of drive,
    // so it is deleted later and not here.
    timer->stop();
    timer->deleteLater();
    drive(dialog);
  });
  timer->start();
}

TEST_F(DocumentsTest, NewMailMergeDocumentFromTheDialogsChoices) {
  tl::WorkspaceWindow* w = Open();
  // Names with a comma in them show whether the choices are stored whole or cut apart at the
  // comma.
  ASSERT_TRUE(tl::svExecSQL(w->oConn, Q("CREATE TABLE [Lines, 2026] ([Region, Code] TEXT, Amount DOUBLE)")));
  auto choose = [](QDialog* d, const char* list, const QString& text) {
    auto* c = d->findChild<QComboBox*>(QString::fromLatin1(list));
    ASSERT_TRUE(c) << list;
    c->setCurrentIndex(c->findText(text));
    // An index of -1 means the text is not in the list. Index 0, the first entry, is not accepted
    // as a choice either.
    ASSERT_GT(c->currentIndex(), 0) << list << " " << text.toStdString();
  };
  QString seen;
  OnNextModal([&](QDialog* d) {
    seen = d->objectName();
    choose(d, "lstTemplates", Q("Letter"));
    // Each table is chosen before its column, because the column's name must already be in its
    // list when choose looks for it.
    choose(d, "cmbRecipientTable", Q("Sales"));
    choose(d, "cmbRecipientID", Q("Region"));
    choose(d, "cmbMergeTable", Q("Lines, 2026"));
    choose(d, "cmbMergeID", Q("Region, Code"));
    d->findChild<QPushButton*>(Q("cmdDone"))->click();
  });
  const QString made = w->mnuFileDocNewMM_Click();
  EXPECT_EQ(seen, Q("frmMergeNew"));
  ASSERT_EQ(made, dir + Q("/Mail Merge Document.odt"));
  EXPECT_TRUE(w->Attachments->IsAttachment(made));
  EXPECT_TRUE(tl::mm::IsMailMergeDocumentFile(made));
  // The choices are in the document itself, names with "," whole.
  tl::mm::clsTLMailMerge block;
  // The document is opened afresh from disk, so the values below come from the saved file and not
  // from the dialog or the open window.
  auto doc = std::make_shared<tl::mm::OdtDocument>();
  ASSERT_TRUE(doc->Open(made));
  ASSERT_TRUE(block.Init(w->oConn, doc)) << block.txtError.toStdString();
  EXPECT_EQ(block.RecipientTable, Q("Sales"));
  EXPECT_EQ(block.RecipientTableLinkColumn, Q("Region"));
  EXPECT_EQ(block.DataTable, Q("Lines, 2026"));
  EXPECT_EQ(block.DataTableLinkColumn, Q("Region, Code"));
  // Opened in the word processor, with its mail-merge window showing the choices.
  EXPECT_EQ(opened.urls.size(), 1);
  QWidget* window = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == Q("frmMergeMail") && top->property("BrowserKey").toString() == made) window = top;
  ASSERT_TRUE(window);
  EXPECT_EQ(window->findChild<QComboBox*>(Q("cmbMergeTable"))->currentText(), Q("Lines, 2026"));
  window->close();

  // Cancel makes nothing; Templates opens the template manager instead of making a document.
  OnNextModal([](QDialog* d) { d->findChild<QPushButton*>(Q("cmdCancel"))->click(); });
  // With no document made, the command returns an empty string, both after Cancel and after
  // Templates.
  EXPECT_EQ(w->mnuFileDocNewMM_Click(), QString());
  QString manager;
  // The second wait is set up after the click, inside the first dialog's handler, so that it meets
  // the template manager and not the dialog being left. The manager is closed again there, or the
  // command would never return.
  OnNextModal([&](QDialog* d) {
    d->findChild<QPushButton*>(Q("cmdTemplates"))->click();
    OnNextModal([&](QDialog* next) {
      manager = next->objectName();
      next->close();
    });
  });
  EXPECT_EQ(w->mnuFileDocNewMM_Click(), QString());
  EXPECT_EQ(manager, Q("frmMergeTemplates"));
  EXPECT_FALSE(QFile::exists(dir + Q("/Mail Merge Document(1).odt")));
  // The one attachment is the document made at the start; neither Cancel nor Templates added a
  // row.
  EXPECT_EQ(w->Attachments->Count(), 1);
}

#include "DocumentsTest.moc"
