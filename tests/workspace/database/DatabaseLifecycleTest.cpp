/*
 * Follows a main window's database from opening to closing, along with the ways a user gets there:
 * file dialogs, recent entries, new databases, the sample and password prompts. Most tests make a
 * root window, open a reference and then compare what the window shows with what the program
 * stored for reopening. Dialogs are answered by workspace hooks, which must be set before the
 * command that asks, and message boxes are collected so that both their number and their kind can
 * be checked. Opening the reference that is already open does nothing, so tests that need a real
 * second opening close the window first. Password handling runs against a small provider that
 * refuses one log-in after another until the right word is given and then serves an ordinary
 * SQLite file.
 */
#include <QPointer>

#include <deque>
#include <memory>

#include "data/ado/Ado.h"
#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/ConnectionReference.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/Pickers.h"
#include "support/TestEnv.h"
#include "support/OdbcTestEnv.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/database/DatabaseTestSupport.h"
#include "workspace/database/DatabaseReference.h"

namespace {

using dbtest::ItemNamed;
using dbtest::ListKeys;
using dbtest::Q;
using dbtest::Sorted;
using dbtest::TabKeys;
using tl::frmMain;

class Lifecycle : public dbtest::WindowTest {};

// ---- References ----

TEST(DatabaseReference, ConnectionReferencesUnderTheProgramFolderAreKeptRelative) {
  // Ends in a slash, so what remains after the folder is removed is a clean relative path with no
  // leading slash.
  const QString pf = Q("/opt/Tallomir/");
  struct Case {
    const char* given;
    const char* stored;
  } const cases[] = {
      {"/opt/Tallomir/links/Sales.udl", "links/Sales.udl"},
      {"/OPT/tallomir/Sales.UDL", "Sales.UDL"},                     // letter case ignored
      {"/opt/Tallomir/x.db;Provider=Tallomir.SQLite", "x.db;Provider=Tallomir.SQLite"},  // as the rule says
      {"/opt/Tallomir/Sample.db", "/opt/Tallomir/Sample.db"},       // a file stays as given
      {"/elsewhere/Sales.udl", "/elsewhere/Sales.udl"},
      {"DSN=Audit;UID=me", "DSN=Audit;UID=me"},
  };
  // The folder is matched without regard to letter case, but the remainder keeps the spelling
  // given, as with Sales.UDL.
  for (const Case& c : cases)
    EXPECT_EQ(tl::StoredDatabaseReference(Q(c.given), pf), Q(c.stored)) << c.given;
  // With no program folder there is nothing to be relative to, so the reference is kept whole.
  EXPECT_EQ(tl::StoredDatabaseReference(Q("/opt/Tallomir/Sales.udl"), QString()), Q("/opt/Tallomir/Sales.udl"));
}

TEST(DatabaseReference, RelativeDataLinksAreLookedUpInTheProgramFolder) {
  // The folder is process-wide and this plain test has no fixture to restore it, so it is saved
  // and put back by hand.
  const QString saved = tl::ProgramFolder;
  tl::ProgramFolder = Q("/opt/Tallomir/");
  // The reverse of the stored form: a relative data link gets the folder in front, while an
  // absolute path and a connection string pass through unchanged.
  EXPECT_EQ(tl::ConnectionTarget(Q("links/Sales.udl")), Q("/opt/Tallomir/links/Sales.udl"));
  EXPECT_EQ(tl::ConnectionTarget(Q("/abs/Sales.udl")), Q("/abs/Sales.udl"));
  EXPECT_EQ(tl::ConnectionTarget(Q("DSN=Audit")), Q("DSN=Audit"));
  tl::ProgramFolder = saved;
}

TEST(DatabaseReference, NewDatabaseNamesNeedADatabaseExtension) {
  // report.mdb.txt passes although it ends in .txt, so the extension may stand inside the name and
  // need not close it. Letter case does not matter either.
  for (const char* ok : {"a.db", "B.DB", "c.sqlite", "d.sqlite3", "report.mdb.txt", "e.accdb"})
    EXPECT_TRUE(tl::HasDatabaseFileExtension(Q(ok))) << ok;
  for (const char* bad : {"plain", "notes.txt", "x.d"}) EXPECT_FALSE(tl::HasDatabaseFileExtension(Q(bad))) << bad;
}

// ---- Open and close ----

// A connection string that opens a database file is shown without its password: in the title,
// a table's tab and the recent list; the list still opens what was stored,
// and the last database is kept as it was.
TEST_F(Lifecycle, AConnectionStringTakenForAFileShowsNoPassword) {
  // Called before the reference is opened, since a DRIVER= string goes through ODBC and needs its
  // environment.
  tltest::OdbcTestEnv::Get();
  const QString reference = Q("DRIVER=SQLite3;Database=") + db + Q(";PWD=Secret123");
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(reference)) << (messages.calls.empty() ? "" : messages.calls.back().prompt.toStdString());
  // The window keeps the full reference, password included, because it is what reopens the
  // database. The masking applies to the texts made from it.
  EXPECT_EQ(w->dbFullName, reference);
  // The name is what follows the last slash, so the rest of the connection string comes along with
  // the file name and has to be masked too.
  EXPECT_EQ(w->dbName, Q("Audit.db;PWD=***"));
  EXPECT_TRUE(w->windowTitle().startsWith(Q("Audit.db;PWD=*** ("))) << w->windowTitle().toStdString();
  EXPECT_EQ(tl::DescribeTab(Q("Sales"), Q("tbl"), QString(), Q("table"), w->dbFullName, false).toolTip,
            Q("DRIVER=SQLite3;Database=") + db + Q(";PWD=***.Sales"));
  // A recent entry has two halves: the caption is shown and masked, the parameter is opened and
  // complete. The same split holds for the menu action's text and data further down.
  EXPECT_EQ(tl::oMRU->Captions[1], tl::ShownReference(reference));
  EXPECT_EQ(tl::oMRU->Params[1], reference);
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), reference);
  const QAction* recent = w->FindMenuItem(Q("mnuFileRecent"), 0);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->text(), tl::ShownReference(reference));
  EXPECT_EQ(recent->data().toString(), reference);
  // The folder is the part before the file name, so a password at the end of the string must not
  // turn up in it.
  EXPECT_FALSE(tl::FolderPart(reference).contains(Q("Secret123")));
}

TEST_F(Lifecycle, OpenFillsTheWindowRecentListsAndLastDBAndCloseEmptiesIt) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_TRUE(w->bDBOpen);
  ASSERT_NE(w->oConn, nullptr);
  EXPECT_EQ(w->dbFullName, db);
  EXPECT_EQ(w->dbName, Q("Audit.db"));
  EXPECT_TRUE(w->dbPW.isEmpty());
  EXPECT_TRUE(w->windowTitle().startsWith(Q("Audit.db"))) << w->windowTitle().toStdString();
  EXPECT_NE(ItemNamed(*w, Q("Sales")), nullptr);
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), db);
  // A plain database file goes into both recent lists; a connection reference, tested further
  // down, stays out of the second.
  EXPECT_EQ(tl::oMRU->Captions[1], db);
  EXPECT_EQ(tl::oMRUMDB->Params[1], db);

  // The same reference again: nothing is closed or reconnected.
  const auto conn = w->oConn;
  EXPECT_TRUE(w->OpenDB(db));
  // Comparing the connection object shows that it was kept; a true result alone would also fit a
  // close and a reconnect.
  EXPECT_EQ(w->oConn, conn);

  // Table tabs go with the database; a help page stays.
  const QString help = Q("its:") + dir + Q("/none.chm::/none.html");
  // An its: address opens a help page in a tab of the same strip. It does not depend on the
  // connection, which is why it survives the close.
  w->ShowTable(help, Q("Help"), false, QString());
  w->ShowTable(Q("Sales"), QString(), false, QString());
  ASSERT_EQ(w->TabStrip1->count(), 2);
  w->CloseDB();
  EXPECT_FALSE(w->bDBOpen);
  EXPECT_EQ(w->oConn, nullptr);
  EXPECT_TRUE(w->dbFullName.isEmpty());
  EXPECT_TRUE(w->dbName.isEmpty());
  EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
  // The help page is the one tab left; the tab for Sales went with its connection.
  EXPECT_EQ(TabKeys(*w), std::vector<QString>{help});
  EXPECT_EQ(w->windowTitle(), tl::AppTitle);
  EXPECT_TRUE(messages.calls.empty()) << messages.calls[0].prompt.toStdString();

  // Closing again is harmless, and an empty reference is no open database.
  w->CloseDB();
  // An empty reference returns false quietly and does not disturb the closed window.
  EXPECT_FALSE(w->OpenDB(QString()));
  EXPECT_FALSE(w->bDBOpen);
}

TEST_F(Lifecycle, AFileThatCannotOpenIsReportedAndLeavesTheWindowClosed) {
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  struct Case {
    const char* what;
    QString path;
  } const cases[] = {
      {"not a database", tltest::WriteFile(dir + Q("/notes.db"), "plain text, not a database")},
      {"missing file", dir + Q("/missing.db")},
  };
  for (const Case& c : cases) {
    messages.calls.clear();
    // Opens the good database again for each case, since the failed open before it left the window
    // closed. Without this the second case could not show that an open database is closed first.
    ASSERT_TRUE(w->OpenDB(db)) << c.what;
    EXPECT_FALSE(w->OpenDB(c.path)) << c.what;
    EXPECT_FALSE(w->bDBOpen) << c.what;  // the database open before was closed first
    EXPECT_EQ(w->oConn, nullptr) << c.what;
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0) << c.what;
    // One box for each failure, counted from before the good open, so that open must be silent as
    // well.
    ASSERT_EQ(messages.calls.size(), 1u) << c.what;
    const QString prompt = messages.calls[0].prompt;
    // The database and the reason in words: no routine's name, no driver's prefix.
    EXPECT_TRUE(prompt.startsWith(Q("Could not open the database ") + c.path + Q("\n"))) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(Q("svOpenDB"))) << prompt.toStdString();
    // The prompt must be longer than its fixed first line, which means that a reason follows. Its
    // wording is left open because it comes from the layer below.
    EXPECT_GT(prompt.size(), (Q("Could not open the database ") + c.path + Q("\n")).size()) << prompt.toStdString();
    EXPECT_EQ(messages.calls[0].buttons, tl::vbCritical);
    // The last good database stays remembered, so a failed attempt does not change what is
    // reopened next time.
    EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), db) << c.what;
  }
}

TEST_F(Lifecycle, AReadOnlyConnectionOpensAndListsItsTables) {
  // A connection reference that opens the file read-only.
  const QString ref = Q("Provider=Tallomir.SQLite;Data Source=") + db + Q(";Mode=Read");
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(ref));
  ASSERT_TRUE(w->oConn);
  // Asks the connection itself, which shows that Mode=Read in the string took effect and was not
  // merely carried along.
  EXPECT_TRUE(w->oConn->IsReadOnly());
  EXPECT_EQ(w->dbFullName, ref);
  EXPECT_NE(ItemNamed(*w, Q("My Table")), nullptr);
  // The reference is stored as given, read-only mode included, so reopening from the list is
  // read-only again.
  EXPECT_EQ(tl::oMRU->Captions[1], ref);
  EXPECT_NE(tl::oMRUMDB->Captions[1], ref);  // connection references are not database files
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), ref);
  w->CloseDB();
  EXPECT_FALSE(w->bDBOpen);
}

TEST_F(Lifecycle, OpeningDropsTheWorkTablesACommandCutShortLeftBehind) {
  // An analysis killed mid-run leaves its result under a work name; the next opening clears it
  // away and leaves the user's tables alone.
  {
    // This block uses a connection of its own and closes it before the window opens the same file,
    // as a command that was cut short would have left things.
    std::shared_ptr<tl::ado::Connection> c = tl::svOpenDB(db);
    ASSERT_TRUE(c) << tl::LastErrorText.toStdString();
    ASSERT_TRUE(tl::svExecSQL(c, Q("Select * Into [svTempTSalesDups] From [Sales]")));
    tl::svCloseDB(c);
  }
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  // Looks in the database and, further down, in the window's list: the work table has to be
  // dropped, not just hidden from view.
  EXPECT_FALSE(tl::svTableExists(w->oConn, Q("svTempTSalesDups")));
  EXPECT_TRUE(tl::svTableExists(w->oConn, Q("Sales")));
  EXPECT_EQ(ItemNamed(*w, Q("svTempTSalesDups")), nullptr);
  EXPECT_TRUE(messages.calls.empty()) << messages.calls[0].prompt.toStdString();
}

TEST_F(Lifecycle, AFileOver1999MegabytesIsWarnedAboutAndStillOpens) {
  struct Case {
    // The limit is 1999 times 1048576, that is 2096103424 bytes. A file of exactly that size is
    // not warned about; one byte more is.
    qint64 bytes;
    bool warned;
  } const cases[] = {{1999LL * 1048576, false}, {1999LL * 1048576 + 1, true}};
  auto* w = NewRoot();
  for (const Case& c : cases) {
    // Each size gets a fresh folder and a new file, so the first case leaves nothing behind for
    // the second.
    const QString big = dbtest::MakeDatabase(tltest::FreshDir(Q("big")) + Q("/Big.db"), "CREATE TABLE T (x INTEGER);");
    QFile file(big);
    ASSERT_TRUE(file.resize(c.bytes));  // sparse: the database itself ignores the tail
    messages.calls.clear();
    ASSERT_TRUE(w->OpenDB(big)) << c.bytes;
    // Looks for the warning among all messages, so the test does not depend on whether others are
    // shown.
    const bool warned = std::any_of(messages.calls.begin(), messages.calls.end(), [](const auto& m) {
      return m.prompt.startsWith(QLatin1String("Warning: The selected database is near or over 2 gigabytes"));
    });
    EXPECT_EQ(warned, c.warned) << c.bytes;
    EXPECT_TRUE(w->bDBOpen);
    // The connection is closed before the file is removed, because some platforms refuse to delete
    // an open file.
    w->CloseDB();
    QFile::remove(big);
  }
}

TEST_F(Lifecycle, ADataLinkUnderTheProgramFolderIsRememberedRelativeAndReopensFromThere) {
  auto* w = NewRoot();
  // A data link is stored relative when it lies under this folder, so the folder has to be set
  // before the link is opened.
  tl::ProgramFolder = tltest::FreshDir(Q("program")) + QLatin1Char('/');
  const QString link = tl::ProgramFolder + Q("links/Audit.udl");
  // A data link is a text file with a section line, a comment line and then the connection string,
  // which here leads to the test database.
  tltest::WriteFile(link, (Q("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") +
                           Q("Provider=Tallomir.SQLite;Data Source=") + db)
                              .toUtf8());
  ASSERT_TRUE(w->OpenDB(link));
  // The window, the last database and the recent list all hold the same relative form, so the
  // program folder can move without breaking them.
  EXPECT_EQ(w->dbFullName, Q("links/Audit.udl"));
  EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), Q("links/Audit.udl"));
  EXPECT_EQ(tl::oMRU->Captions[1], Q("links/Audit.udl"));
  EXPECT_NE(ItemNamed(*w, Q("Sales")), nullptr);
  // The absolute link is brought to its stored form before it is compared with the open database;
  // otherwise it would look like a different one.
  EXPECT_TRUE(w->OpenDB(link));  // the same database: still open, not reopened

  // The remembered relative reference opens again, wherever the program was started from.
  w->CloseDB();
  // Closed first, so this is a real opening: the relative path is resolved against the program
  // folder and not the current directory.
  ASSERT_TRUE(w->OpenDB(Q("links/Audit.udl")));
  EXPECT_TRUE(w->bDBOpen);
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(Lifecycle, StartupSqlRunsAfterTheConnectionAndAFailureIsOnlyTold) {
  // Written before the first open, because the statement is read from the database's properties
  // while it opens.
  WriteProperties(db, "StartupSQL=CREATE TABLE Booted (x INTEGER)\r\n");
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_NE(ItemNamed(*w, Q("Booted")), nullptr);  // made before the list was filled
  EXPECT_TRUE(messages.calls.empty());
  // Without the close the second OpenDB would find the same reference open and never run the
  // statement again.
  w->CloseDB();

  // The table exists now, so the same statement fails: an information box, and the open goes on.
  ASSERT_TRUE(w->OpenDB(db));
  EXPECT_TRUE(w->bDBOpen);
  // The failure gives an information box, not a critical one, and the window stays open with its
  // list filled.
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].buttons, tl::vbInformation);
  EXPECT_NE(ItemNamed(*w, Q("Sales")), nullptr);
}

TEST_F(Lifecycle, OpenRecordsItsMacroLinesAndCloseDatabaseItsOwn) {
  QStringList lines;
  tl::SetScriptLineRecorder([&lines](const QString& line) { lines << line; });
  auto* w = NewRoot();
  // Switched on after the window is made, so nothing that its creation may record gets into the
  // list.
  tl::bMacroRecording = true;
  ASSERT_TRUE(w->OpenDB(db));
  // Selecting the folder is recorded first, then the open with its failure branch, so a replayed
  // script stops when the database cannot be opened.
  const QStringList expected{Q("tlm.SetFolder \"\""), Q("If Not tlm.OpenDB (\"") + db + Q("\") Then"),
                             Q("\tsvMsgBox \"Can't open ") + db + Q("\""), Q("\tEndScript"), Q("End If")};
  EXPECT_EQ(lines, expected);

  lines.clear();
  // Since the call changes nothing, a replay needs no line for it.
  EXPECT_TRUE(w->OpenDB(db));  // already open: nothing recorded
  EXPECT_TRUE(lines.isEmpty());

  // Closing by the command records two lines: tables first, then the database.
  w->mnuFileCloseDatabase_Click();
  EXPECT_EQ(lines, (QStringList{Q("tlm.CloseAllTables"), Q("tlm.CloseDB")}));
}

TEST_F(Lifecycle, RecordedLinesQuoteNamesThatHoldQuotes) {
  // A file or folder name may hold a double quote: the recorded literal doubles it.
  const QString quoted = dbtest::MakeDatabase(dir + Q("/Say \"Hi\".db"), "CREATE TABLE T (x INTEGER);");
  const QString fresh = dir + Q("/New \"One\".db");
  tl::WorkspaceHooks hooks;
  // Answers the save dialog with a name that also holds quotes, so the new-database lines are
  // tested in the same way.
  hooks.askSaveFile = [&](frmMain&, const QString&, const QString&) { return fresh; };
  tl::SetWorkspaceHooks(hooks);
  QStringList lines;
  tl::SetScriptLineRecorder([&lines](const QString& line) { lines << line; });
  auto* w = NewRoot();
  tl::bMacroRecording = true;
  ASSERT_TRUE(w->OpenDB(quoted));
  const QString literal = Q("\"") + dir + Q("/Say \"\"Hi\"\".db\"");
  EXPECT_EQ(lines, (QStringList{Q("tlm.SetFolder \"\""), Q("If Not tlm.OpenDB (") + literal + Q(") Then"),
                                Q("\tsvMsgBox \"Can't open ") + dir + Q("/Say \"\"Hi\"\".db\""), Q("\tEndScript"),
                                Q("End If")}));

  lines.clear();
  // A folder name is quoted by the same rule: Q"1 becomes "Q""1".
  w->LoadListViewForFolder(Q("Q\"1"));
  EXPECT_EQ(lines, QStringList{Q("tlm.SetFolder \"Q\"\"1\"")});

  lines.clear();
  w->mnuFileNewDB_Click();
  // The first two lines carry the file name and are compared. The length is asserted first, so
  // indexing them is in range.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], Q("If Not tlm.NewDB(\"") + dir + Q("/New \"\"One\"\".db\") Then"));
  EXPECT_EQ(lines[1], Q("\tsvMsgBox \"Can't create ") + dir + Q("/New \"\"One\"\".db\""));
  tl::bMacroRecording = false;
  // The recorder refers to the local list, so it is removed before that list goes out of scope.
  tl::SetScriptLineRecorder(nullptr);
  // The window holds the name as it is on disk; doubling belongs to the recorded text alone.
  EXPECT_EQ(w->dbFullName, fresh);
}

TEST_F(Lifecycle, SharedObjectsFollowTheWindowThatOpenedLastAndLoseAnyClosedConnection) {
  QStringList events;
  // The hooks log their calls in order, which shows when the shared objects are attached and
  // released in relation to the connection.
  tl::WorkspaceHooks hooks;
  hooks.connectShared = [&events](frmMain&, const QString& ref) { events << Q("connect ") + tl::FileNamePart(ref); };
  hooks.disconnectShared = [&events](frmMain&) { events << Q("disconnect"); };
  // Hands back no folder object, which sets up the case checked at the end.
  hooks.makeFolders = [&events](frmMain&) -> std::shared_ptr<tl::clsFolders> {
    events << Q("folders");
    return nullptr;
  };
  // Notes whether the connection is still there. Saving folders writes to the database, so it
  // would have to happen before the disconnect.
  hooks.saveFolders = [&events](frmMain& w) { events << (w.oConn ? Q("save while connected") : Q("save too late")); };
  tl::SetWorkspaceHooks(hooks);
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  w->CloseDB();
  // No folder object was made, so there is nothing to write back.
  EXPECT_EQ(events, (QStringList{Q("folders"), Q("connect Audit.db"), Q("disconnect")}));
}

// ---- Password ----

// A provider that refuses the log-in unless the password is "s3cret", and otherwise serves the
// SQLite file named by its Data Source. The string's own PWD wins over the one given with the
// open, as with the ODBC provider.
class LockedProvider : public tl::ado::ProviderConnection {
 public:
  using AdoError = tl::ado::AdoError;
  AdoError Open(const QString& cs, const QString& user, const QString& given) override {
    // The string's own password is looked at first. With PWD=wrong in it, a correct password given
    // beside it is still refused, so the caller has to change the string itself.
    const QString own = tl::ado::ConnectionStringValue(cs, Q("PWD"));
    const QString password = own.isEmpty() ? given : own;
    if (password != QLatin1String("s3cret"))
      return AdoError::Make(tl::ado::err::kAuthFailed, Q("Not a valid password."));
    // Takes the text between "Data Source=" and the next semicolon, so user and password entries
    // after it do not end up in the path.
    const QString path = cs.section(Q("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
    inner_ = tl::ado::SqliteProviderFor(Q("Provider=Tallomir.SQLite;Data Source=") + path);
    // The inner string holds just the provider and the path, so the SQLite provider never sees the
    // outer PWD entry.
    return inner_->Open(Q("Provider=Tallomir.SQLite;Data Source=") + path, user, password);
  }
  // A refused log-in leaves no inner provider. Closing then has nothing to do and reports no
  // error, and the connection counts as not open.
  AdoError Close() override { return inner_ ? inner_->Close() : AdoError{}; }
  bool IsOpen() const override { return inner_ && inner_->IsOpen(); }
  // From here on calls go straight to the inner provider, so they may be made only after Open has
  // got past the password check.
  bool IsReadOnly() const override { return inner_->IsReadOnly(); }
  QString ProviderName() const override { return inner_->ProviderName(); }
  tl::Variant Property(const QString& name) const override { return inner_->Property(name); }
  AdoError SetProperty(const QString& name, const tl::Variant& value) override { return inner_->SetProperty(name, value); }
  AdoError Execute(const QString& sql, long long* n) override { return inner_->Execute(sql, n); }
  AdoError OpenRecordset(const std::shared_ptr<tl::ado::Connection>& owner, const QString& sql,
                         tl::ado::CursorTypeEnum cursor, tl::ado::LockTypeEnum lock, tl::ado::CursorLocationEnum location,
                         std::shared_ptr<tl::ado::Recordset>& out) override {
    return inner_->OpenRecordset(owner, sql, cursor, lock, location, out);
  }
  AdoError BeginTrans() override { return inner_->BeginTrans(); }
  AdoError CommitTrans() override { return inner_->CommitTrans(); }
  AdoError RollbackTrans() override { return inner_->RollbackTrans(); }
  int TransactionLevel() const override { return inner_->TransactionLevel(); }
  AdoError Tables(std::vector<tl::ado::CatalogTable>& out) override { return inner_->Tables(out); }
  AdoError Procedures(std::vector<tl::ado::CatalogTable>& out) override { return inner_->Procedures(out); }
  AdoError Columns(const QString& t, std::vector<tl::ado::FieldInfo>& out) override { return inner_->Columns(t, out); }
  AdoError Indexes(const QString& t, std::vector<tl::ado::CatalogIndex>& out) override { return inner_->Indexes(t, out); }
  AdoError RenameTable(const QString& a, const QString& b) override { return inner_->RenameTable(a, b); }

 private:
  // Null until a correct password arrives. It is owned here, so the file's provider goes away
  // together with the wrapper.
  std::unique_ptr<tl::ado::ProviderConnection> inner_;
};

void RegisterLockedProvider() {
  // A local static is initialized once per process, so several tests can call this without
  // registering the provider again.
  static const bool registered = [] {
    tl::ado::Connection::RegisterProvider([](const QString& cs) -> std::unique_ptr<tl::ado::ProviderConnection> {
      // Null declines a string that is not for this provider, so registering it does not affect
      // the other tests' references.
      if (!cs.startsWith(QLatin1String("Provider=LockedTest;"))) return nullptr;
      return std::make_unique<LockedProvider>();
    });
    return true;
  }();
  (void)registered;
}

TEST_F(Lifecycle, ARefusedLogInAsksForThePasswordOnceAndACancelShowsNothing) {
  RegisterLockedProvider();
  const QString ref = Q("Provider=LockedTest;Data Source=") + db;
  // The hook takes the front answer each time, so the queue must hold one for every prompt. Each
  // case below supplies one.
  std::deque<QString> answers;
  QStringList asked;
  tl::WorkspaceHooks hooks;
  hooks.askPassword = [&](frmMain&, const QString& database) {
    asked << database;
    const QString a = answers.front();
    answers.pop_front();
    return a;
  };
  tl::SetWorkspaceHooks(hooks);
  // Emptied so that the user name checked at the end of the loop must have been set by the open.
  tl::PasswordUserID.clear();
  auto* w = NewRoot();

  struct Case {
    const char* what;
    QString answer;
    bool opens;
    int messageBoxes;
  } const cases[] = {
      {"right password", Q("s3cret"), true, 0},
      {"cancelled", Q("@cancel"), false, 0},
      {"wrong password", Q("guess"), false, 1},
  };
  for (const Case& c : cases) {
    // After the first case the database is open under the same reference; without the close the
    // next open would succeed without asking.
    w->CloseDB();
    messages.calls.clear();
    asked.clear();
    answers = {c.answer};
    EXPECT_EQ(w->OpenDB(ref), c.opens) << c.what;
    EXPECT_EQ(asked, QStringList{ref}) << c.what;  // asked once, not again after a second refusal
    EXPECT_EQ(w->bDBOpen, c.opens) << c.what;
    // A failed attempt must not leave the typed password behind in the window.
    EXPECT_EQ(w->dbPW, c.opens ? c.answer : QString()) << c.what;
    EXPECT_EQ(static_cast<int>(messages.calls.size()), c.messageBoxes) << c.what;
    EXPECT_EQ(tl::PasswordUserID, Q("Admin")) << c.what;
  }
}

// The answer to the prompt replaces the password the string carries (which the provider would
// otherwise take over it), and the string that opened is the database the window keeps.
TEST_F(Lifecycle, ThePromptsAnswerReplacesTheStringsOwnPassword) {
  RegisterLockedProvider();
  // The string already carries a wrong password. It is tried first and refused, which brings up
  // the prompt.
  const QString ref = Q("Provider=LockedTest;Data Source=") + db + Q(";UID=ann;PWD=wrong");
  tl::WorkspaceHooks hooks;
  QStringList asked;
  hooks.askPassword = [&](frmMain&, const QString& database) {
    asked << database;
    // The user name travels back through a global, while the password is the hook's return value.
    tl::PasswordUserID = Q("ann");
    return Q("s3cret");
  };
  tl::SetWorkspaceHooks(hooks);
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(ref));
  EXPECT_EQ(asked, QStringList{ref});
  // PWD is replaced in place and the rest of the string is kept. Had it stayed wrong, the provider
  // would have preferred it to the answer and refused again.
  EXPECT_EQ(w->dbFullName, Q("Provider=LockedTest;Data Source=") + db + Q(";UID=ann;PWD=s3cret"));
  EXPECT_EQ(w->dbPW, Q("s3cret"));
}

// What reopens the database (the last database, the recent list) keeps the password typed at the
// prompt only while "Save Password" is ticked; unticked, the string with the user typed and no
// password, which asks again.
TEST_F(Lifecycle, ThePasswordTypedIsRememberedOnlyWhenSavePasswordIsTicked) {
  RegisterLockedProvider();
  const QString ref = Q("Provider=LockedTest;Data Source=") + db + Q(";UID=ann;PWD=wrong");
  // Captured by reference, so each pass of the loop changes what the hook reports as ticked.
  bool save = false;
  int asked = 0;
  tl::WorkspaceHooks hooks;
  hooks.askPassword = [&](frmMain&, const QString&) {
    ++asked;
    tl::PasswordUserID = Q("ann");
    tl::PasswordSaved = save;
    return Q("s3cret");
  };
  tl::SetWorkspaceHooks(hooks);
  auto* w = NewRoot();
  // The unticked pass comes first: the ticked one writes the password into the settings file,
  // where it would then be found.
  for (const bool ticked : {false, true}) {
    save = ticked;
    w->CloseDB();
    ASSERT_TRUE(w->OpenDB(ref)) << ticked;
    // Unticked, the PWD entry is gone altogether and not left empty, while the user stays.
    const QString remembered = Q("Provider=LockedTest;Data Source=") + db + (ticked ? Q(";UID=ann;PWD=s3cret") : Q(";UID=ann"));
    EXPECT_EQ(tl::ReadSetting(Q("MRU"), Q("LastDB"), QString(), false).ToString(), remembered) << ticked;
    // Reads the whole settings file as text, so a password kept under any entry is found, not just
    // one in the last database.
    const QString settings = QString::fromUtf8(tltest::ReadFile(tl::SettingsFile()));
    EXPECT_EQ(settings.contains(Q("s3cret")), ticked) << settings.toStdString();
    EXPECT_FALSE(settings.contains(Q("wrong"))) << settings.toStdString();
    // The remembered string opens again: unticked, only after the prompt asked.
    w->CloseDB();
    // Reset after the first opening, which had asked in both passes because of the wrong password
    // in its string.
    asked = 0;
    ASSERT_TRUE(w->OpenDB(remembered)) << ticked;
    // With the password in the remembered string the provider accepts it at once. Without it the
    // first try is refused and the prompt appears one time.
    EXPECT_EQ(asked, ticked ? 0 : 1) << ticked;
  }
}

// ---- Further windows ----

TEST_F(Lifecycle, FurtherWindowsOpenOnlyWhileOneIsOpenAndAllPointAtTheRoot) {
  const QString other = dbtest::MakeDatabase(dir + Q("/Other.db"), "CREATE TABLE T (x INTEGER);");
  const QString third = dbtest::MakeDatabase(dir + Q("/Third.db"), "CREATE TABLE U (x INTEGER);");
  // Set before the first open; with this setting a second database gets a window of its own and
  // does not replace the first.
  tl::WriteSetting(Q("Settings"), Q("OpenDBInNewWindows"), 1);
  auto* root = NewRoot();
  ASSERT_TRUE(root->OpenDBForm(db));  // nothing open here yet: this window takes it
  EXPECT_EQ(root->dbFullName, db);

  // Finds another main window by its reference. The root is left out, so a database opened there
  // by mistake is not taken for a further window.
  auto further = [root](const QString& ref) -> frmMain* {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<frmMain*>(w); m && m != root && m->dbFullName == ref) return m;
    }
    return nullptr;
  };
  ASSERT_TRUE(root->OpenDBForm(other));
  // The root must keep its own database when a further one is opened from it.
  EXPECT_EQ(root->dbFullName, db);
  frmMain* second = further(other);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->parentForm.data(), root);
  EXPECT_TRUE(second->isVisible());
  // A further window is shifted right and down from the root so that it does not cover it. 720
  // twips are half an inch, turned into pixels by the program's own conversion.
  EXPECT_EQ(second->pos(), root->pos() + QPoint(tl::TwipsToPixels(720), tl::TwipsToPixels(720)));

  // Opened from the second window on purpose, to show that parents do not form a chain.
  ASSERT_TRUE(second->OpenDBForm(third));
  frmMain* thirdWindow = further(third);
  ASSERT_NE(thirdWindow, nullptr);
  EXPECT_EQ(thirdWindow->parentForm.data(), root);  // the root, not the window it came from

  // A further window that cannot open its database is unloaded again.
  const int windows = QApplication::topLevelWidgets().size();
  EXPECT_FALSE(root->OpenDBForm(tltest::WriteFile(dir + Q("/bad.db"), "not a database")));
  // A window is deleted later by the event loop, so pending deletions are delivered before the
  // windows are counted again.
  dbtest::DeliverDeletions();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  EXPECT_EQ(root->dbFullName, db);
}

// ---- Commands ----

TEST_F(Lifecycle, OpenDatabaseWithTheFileDialogOpensTheChosenFileAndACancelNothing) {
  // Turns off the data link way, so the command asks through the file dialog that the hook
  // answers.
  tl::WriteSetting(Q("Settings"), Q("UseOLEDB"), 0);
  // An empty name stands for a cancelled dialog, so the first click opens nothing and the second
  // takes the real file.
  std::deque<QString> answers{QString(), db};
  QStringList titles;
  tl::WorkspaceHooks hooks;
  hooks.askOpenFile = [&](frmMain&, const QString& title, const QString&) {
    titles << title;
    const QString a = answers.front();
    answers.pop_front();
    return a;
  };
  tl::SetWorkspaceHooks(hooks);
  auto* w = NewRoot();
  w->mnuFileOpen_Click();  // cancelled
  EXPECT_FALSE(w->bDBOpen);
  w->mnuFileOpen_Click();
  EXPECT_EQ(w->dbFullName, db);
  EXPECT_EQ(tl::ChosenDataSource, db);
  EXPECT_EQ(titles, (QStringList{Q("Select Database File To Open"), Q("Select Database File To Open")}));
  // A cancel is the user's choice and not an error, so neither click shows a message.
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(Lifecycle, NewDatabaseRefusesExistingAndUnnamedFilesThenOpensTheNewOne) {
  const QString fresh = dir + Q("/Fresh.db");
  // One click uses up all three answers: a file that exists, a name without a database extension
  // and finally a usable one. The command asks again after each refusal.
  std::deque<QString> answers{db, dir + Q("/noextension"), fresh};
  tl::WorkspaceHooks hooks;
  hooks.askSaveFile = [&](frmMain&, const QString&, const QString&) {
    const QString a = answers.front();
    answers.pop_front();
    return a;
  };
  tl::SetWorkspaceHooks(hooks);
  auto* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(db));
  // Another database is open at this point, so the command must also replace it once a good name
  // is given.
  w->mnuFileNewDB_Click();
  ASSERT_EQ(messages.calls.size(), 2u);
  EXPECT_EQ(messages.calls[0].prompt, Q("That file already exists"));
  EXPECT_EQ(messages.calls[1].buttons, tl::vbCritical);
  // A refused name must not leave an empty file behind.
  EXPECT_FALSE(QFileInfo::exists(dir + Q("/noextension")));
  EXPECT_TRUE(QFileInfo::exists(fresh));
  EXPECT_EQ(w->dbFullName, fresh);
  // The new database has no tables, and the old one's entries must be gone from the list.
  EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);

  // Called directly, NewDB makes a free name beside an existing file and hands it back.
  QString again = fresh;
  // The argument is both input and output. Fresh.db exists, so a number is put before the
  // extension and the name really used is handed back as Fresh(1).db.
  ASSERT_TRUE(w->NewDB(again));
  EXPECT_EQ(again, dir + Q("/Fresh(1).db"));
  EXPECT_TRUE(tl::ado::IsSqliteFile(again));
}

TEST_F(Lifecycle, TheSampleIsCopiedIntoTheUserFolderOnceAndOpened) {
  const QString programFolder = tltest::FreshDir(Q("program")) + QLatin1Char('/');
  // Stands in the program folder as the source of the copy. Its Vendors table is not in the other
  // test database, so finding it proves which file was opened.
  dbtest::MakeDatabase(programFolder + tl::SampleDBName, "CREATE TABLE Vendors (Name TEXT);");
  auto* w = NewRoot();
  tl::ProgramFolder = programFolder;
  const QString target = tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName);
  // A copy left in the user folder would be opened as it is, and the copying would go untested.
  QFile::remove(target);
  QDir().mkpath(tl::UserDataFolder());
  w->mnuFileOpenSample_Click();
  EXPECT_EQ(w->dbFullName, target);
  EXPECT_NE(ItemNamed(*w, Q("Vendors")), nullptr);
  EXPECT_TRUE(w->MakeSureSampleDBExists());  // there already: nothing copied, no message
  EXPECT_TRUE(messages.calls.empty()) << messages.calls[0].prompt.toStdString();
  // Closed before the file is removed, so that the user folder is left without a sample for other
  // tests.
  w->CloseDB();
  QFile::remove(target);
}

TEST_F(Lifecycle, AMissingSampleIsToldOnceAndNothingOpens) {
  frmMain* w = NewRoot();
  // A program folder with nothing in it leaves no source to copy from.
  tl::ProgramFolder = tltest::FreshDir(Q("emptyprogram")) + QLatin1Char('/');
  // The target is removed as well, since a sample already in the user folder would be enough for
  // the command to succeed.
  QFile::remove(tl::JoinPath(tl::UserDataFolder(), tl::SampleDBName));
  w->mnuFileOpenSample_Click();
  // The failed copy gives one message, and the command stops there; going on to open the missing
  // file would add a second.
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("Could not copy the sample database to ")));
  EXPECT_TRUE(w->dbFullName.isEmpty());
}

}  // namespace
