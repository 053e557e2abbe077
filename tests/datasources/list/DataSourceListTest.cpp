// The open-database manager's list built from fixture folders, the row commands' enabling, what
// Open does with each row kind, data-link files and the file commands, the recent-item list and
// the Access stand-ins.
#include "datasources/DataLinks.h"
#include "shared/ConnectionPairs.h"
#include "datasources/DataSourceList.h"
#include "datasources/modAccess.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/Variant.h"
#include "shared/clsMRUTL.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stand in the
// namespace of the Qt types. That is Qt's own namespace in builds that have one, and otherwise
// these macros add nothing. With the overloads a failed comparison prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// One entry to a line, so that two long lists can be compared by eye when a case fails.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral("\n  ")).toStdString(); }
QT_END_NAMESPACE

namespace {

using namespace tl;

// Turns the rows into short texts that can be compared as one list. Entry 0 is skipped, as the
// rows are numbered from 1. A group becomes G|type|tag and an item I|name|P|tag, where P says just
// that a path is set, because the folder differs between runs. "Browse..." has no path and gives
// I|Browse...||Access.
QStringList Render(const DataSourceList& l) {
  QStringList out;
  for (size_t i = 1; i < l.rows.size(); ++i) {
    const auto& r = l.rows[i];
    out << (r.group ? QStringLiteral("G|") + r.type + QLatin1Char('|') + r.tag
                    : QStringLiteral("I|") + r.name + QLatin1Char('|') + (r.path.isEmpty() ? QString() : QStringLiteral("P")) +
                          QLatin1Char('|') + r.tag);
  }
  return out;
}

struct ListCase {
  const char* what;
  QStringList files;
  // The recent files are expected among the rows of the Access group, after the files found in the
  // folder. The recent sources are expected under the Recent Databases group at the end.
  QStringList recentFiles, recentSources;
  QString open;  // a file name in the folder, or a full text
  QStringList expect;
  // The row expected to be selected, counted from 1 as in Render. In the links case the rows are
  // the Access group, the sample, Browse..., the links group, Sales.udl and Stock.UDL, hence 6.
  int candidate;
};

TEST(DataSourceList, BuiltFromFixtureFolders) {
  // These two rows close the Access group whatever files were found, so each case puts its own
  // file rows between the group row and these.
  const QStringList fixed = {QStringLiteral("I|Tallomir Sample Database|P|Access"), QStringLiteral("I|Browse...||Access")};
  // Builds the rows from the links group to the end. A case varies just the links and the recent
  // entries; Payroll and MariaDB Unicode are the one data source and the one driver that every
  // case passes in below.
  auto tail = [](const QStringList& links, const QStringList& recent) {
    QStringList t{QStringLiteral("G|OLE Database Links (*.UDL)|OleDB")};
    t << links << QStringLiteral("I|New...||OleDB") << QStringLiteral("I|Browse...||OleDB")
      << QStringLiteral("G|ODBC Database Sources|OdbcDSN") << QStringLiteral("I|Payroll||OdbcDSN")
      << QStringLiteral("I|Browse...||OdbcDSN") << QStringLiteral("G|ODBC Database Drivers|OdbcDRV")
      << QStringLiteral("I|MariaDB Unicode||OdbcDRV") << QStringLiteral("I|Browse...||OdbcDRV")
      << QStringLiteral("G|Recent Databases|") << recent;
    return t;
  };
  const QString group = QStringLiteral("G|Access Databases (*.MD?;*.ACCD?)|Access");
  const std::vector<ListCase> cases = {
      {"empty folder, nothing open: the group row is selected", {}, {}, {}, {},
       QStringList{group} + fixed + tail({}, {}), 1},
      {"working files first, then the .mdb files, then the .accdb files, any case; sample and other files left out",
       {"b.sqlite3", "A.DB", "c.SQLITE", "old.MDB", "new.accdb", "Tallomir.db", "notes.txt", "x.mde"}, {}, {},
       "c.SQLITE",
       QStringList{group, "I|A.DB|P|Access", "I|b.sqlite3|P|Access", "I|c.SQLITE|P|Access",
                   "I|old.MDB|P|Access", "I|new.accdb|P|Access"} + fixed + tail({}, {}),
       4},
      {"links listed; the open link is the candidate",
       {"Sales.udl", "Stock.UDL"}, {}, {}, "Stock.UDL",
       QStringList{group} + fixed + tail({"I|Sales.udl|P|OleDB", "I|Stock.UDL|P|OleDB"}, {}), 6},
      {"recent files: the sample in any case is left out; the last matching row wins",
       {"A.db"}, {"/x/TALLOMIR.DB", "DATA/A.db"}, {}, "DATA/A.db",
       QStringList{group, "I|A.db|P|Access", "I|A.db|P|Access"} + fixed + tail({}, {}), 3},
      {"recent sources of every kind: DSN, DRV, PROVIDER left out, DRIVER and files as Access",
       {}, {}, {"dsn=Payroll;UID=a", "DRV=Driver={MariaDB};SERVER=h", "Provider=SQLOLEDB;x", "DRIVER={x}", "/d/Tallomir.db"},
       "/d/Tallomir.db",
       QStringList{group} + fixed +
           tail({}, {"I|dsn=Payroll;UID=a||OdbcDSN", "I|DRV=Driver={MariaDB};SERVER=h||OdbcDRV", "I|DRIVER={x}||Access",
                     "I|Tallomir.db|P|Access"}),
       1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = tltest::FreshDir(QStringLiteral("list"));
    for (const QString& f : c.files) tltest::WriteFile(dir + QLatin1Char('/') + f, "x");
    DataSourceListInput in;
    in.dataFolder = dir;
    in.sampleFileName = QStringLiteral("Tallomir.db");
    // The folder is not known when the table of cases is written, so DATA stands for it there and
    // is replaced here.
    auto fix = [&](QString s) { return s.replace(QStringLiteral("DATA"), dir); };
    for (const QString& s : c.recentFiles) in.recentFiles << fix(s);
    in.recentSources = c.recentSources;
    // An empty text, or one with a slash or an equals sign, is taken as complete; anything else is
    // a file in the folder. So "c.SQLITE" gets the folder put in front, while "DATA/A.db" has its
    // first part replaced.
    in.openDatabase = c.open.isEmpty() || c.open.contains(QLatin1Char('/')) || c.open.contains(QLatin1Char('=')) ? fix(c.open)
                                                                                                               : dir + QLatin1Char('/') + c.open;
    in.dataSources = {QStringLiteral("Payroll")};
    in.drivers = {QStringLiteral("MariaDB Unicode")};
    const DataSourceList l = BuildDataSourceList(in);
    EXPECT_EQ(Render(l), c.expect);
    EXPECT_EQ(l.candidate, c.candidate);
    // Both numbers index rows directly. They move with the number of files and links before them,
    // so they are checked in every case.
    EXPECT_EQ(l.rows[l.driversGroupRow].type, QStringLiteral("ODBC Database Drivers"));
    EXPECT_EQ(l.rows[l.recentGroupRow].type, QStringLiteral("Recent Databases"));
  }
}

// A recent connection string is listed with its password masked and opens as it was stored.
TEST(DataSourceList, ARecentConnectionStringShowsItsPasswordMasked) {
  DataSourceListInput in;
  in.dataFolder = tltest::FreshDir(QStringLiteral("masked"));
  const QString stored = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=h;UID=u;PWD=s3cret");
  in.recentSources = {stored};
  const DataSourceList l = BuildDataSourceList(in);
  // The last group sits at recentGroupRow and its single entry right after it, which makes the
  // size that number plus 2. This also makes sure that rows.back() is the recent entry and not a
  // group row.
  ASSERT_EQ(static_cast<int>(l.rows.size()), l.recentGroupRow + 2);
  const DataSourceRow& row = l.rows.back();
  EXPECT_EQ(row.name, QStringLiteral("DRIVER={MariaDB Unicode};SERVER=h;UID=u;PWD=***"));
  // The name is for display, and the reference keeps the stored text with the real password.
  // Opening has to use the reference, since the masked name could not log in.
  EXPECT_EQ(row.reference, stored);
  EXPECT_EQ(OpenStepFor(row, false, QString()).text, stored);
}

TEST(DataSourceList, CommandStatesFollowTagAndRealName) {
  struct C {
    const char* tag;
    const char* name;
    bool dsnFolder;
    RowCommandStates expect;
    // Set for recent rows, which carry the stored text. The default lets the other cases leave it
    // out.
    const char* reference = "";  // recent rows
  };
  // An empty name stands for a group row, and it expects the same empty states as the placeholder
  // entries "New..." and "Browse...". For the ODBC rows dsnFolder decides: Payroll gets its third
  // command with true and expects {} with false. File rows have their commands without it.
  const std::vector<C> cases = {
      {"OleDB", "Sales.udl", false, {true, true, true, true, true}},
      // A recent connection text names no file: nothing to show, rename or explore.
      {"Access", "DRIVER={SQLite3};Database=/d/a.db", true, {}, "DRIVER={SQLite3};Database=/d/a.db"},
      {"Access", "a.db", false, {true, true, true, false, false}, "/d/a.db"},
      {"OleDB", "New...", false, {}},
      {"OleDB", "Browse...", true, {}},
      {"Access", "a.db", false, {true, true, true, false, false}},
      {"Access", "", false, {}},
      {"OdbcDSN", "Payroll", true, {false, false, true, false, false}},
      {"OdbcDSN", "Payroll", false, {}},
      {"OdbcDRV", "MariaDB", true, {false, false, true, false, false}},
      {"OdbcDRV", "Browse...", true, {}},
      {"", "", true, {}},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + "/" + c.name);
    DataSourceRow r;
    r.tag = QLatin1String(c.tag);
    r.name = QLatin1String(c.name);
    r.reference = QLatin1String(c.reference);
    EXPECT_EQ(CommandStatesFor(r, c.dsnFolder), c.expect);
  }
}

TEST(DataSourceList, OpenStepForEachRowKind) {
  struct C {
    const char* tag;
    const char* name;
    const char* path;
    // Not empty for a recent row. Its text is then what gets opened, in place of one put together
    // from path and name.
    const char* ref;
    bool exportMode;
    OpenAction action;
    const char* text;
  };
  // An empty name is a group row: for Access and the drivers it acts like Browse..., while for
  // links it imports a file. The sample has an action of its own but is opened as a plain path in
  // export mode. The recent DRV row shows why the reference is needed: its text was split at the
  // slash into a path and a name, neither of which could be opened alone.
  const std::vector<C> cases = {
      {"Access", "", "", "", false, OpenAction::BrowseFile, ""},
      {"Access", "Browse...", "", "", true, OpenAction::BrowseFile, ""},
      {"Access", "Tallomir Sample Database", "/d", "", false, OpenAction::OpenSample, ""},
      {"Access", "Tallomir Sample Database", "/d", "", true, OpenAction::OpenText, "/d/Tallomir.db"},
      {"Access", "a.db", "/d", "", false, OpenAction::OpenText, "/d/a.db"},
      {"OleDB", "", "", "", false, OpenAction::ImportLink, ""},
      {"OleDB", "New...", "", "", false, OpenAction::NewLink, ""},
      {"OleDB", "S.udl", "/d", "", true, OpenAction::OpenText, "/d/S.udl"},
      {"OdbcDSN", "Payroll", "", "", false, OpenAction::OpenText, "DSN=Payroll"},
      {"OdbcDSN", "Browse...", "", "", false, OpenAction::ShowOdbcSetup, ""},
      {"OdbcDRV", "MariaDB", "", "", false, OpenAction::DriverConnect, "MariaDB"},
      {"OdbcDRV", "", "", "", false, OpenAction::ShowOdbcSetup, ""},
      // recent rows reopen the stored reference whole
      {"OdbcDSN", "DSN=Payroll;UID=a", "", "DSN=Payroll;UID=a", false, OpenAction::OpenText, "DSN=Payroll;UID=a"},
      {"OdbcDRV", "SERVER=h", "DRV=Driver={M}", "DRV=Driver={M}/SERVER=h", false, OpenAction::OpenText,
       "DRV=Driver={M}/SERVER=h"},
      {"Access", "a.db", "/x", "/x/a.db", true, OpenAction::OpenText, "/x/a.db"},
      {"", "", "", "", false, OpenAction::Nothing, ""},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + "/" + c.name);
    DataSourceRow r;
    r.tag = QLatin1String(c.tag);
    r.name = QLatin1String(c.name);
    r.path = QLatin1String(c.path);
    r.reference = QLatin1String(c.ref);
    // The last argument is the full path of the sample file, which becomes the text when the
    // sample is opened in export mode.
    const OpenStep s = OpenStepFor(r, c.exportMode, QStringLiteral("/d/Tallomir.db"));
    EXPECT_EQ(s.action, c.action);
    EXPECT_EQ(s.text, QLatin1String(c.text));
  }
}

TEST(DataLinks, DescriptionsAndValues) {
  // The description is built as source "on" provider "at" location. Without a source it starts
  // with the provider, and without a provider it falls back to "New Datalink", even when a source
  // is given. DataLocation must not be mistaken for Location, whichever of the two comes first.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=SRV01", "SRV01 on SQLOLEDB.1"},
      {"Provider=SQLOLEDB.1;Data Source=SRV01;Location=Hall", "SRV01 on SQLOLEDB.1 at Hall"},
      {"provider=MSDASQL", "MSDASQL"},
      {"Data Source=x", "New Datalink"},
      // The values as the one reader of connection strings reads them: whole keys, any letter
      // case and blanks around them, quoted values whole, a word without "=" skipped.
      {"Provider=MSDASQL;DataLocation=Cellar;Data Source=SRV01", "SRV01 on MSDASQL"},
      {"Provider=MSDASQL;Data Source=SRV01;DataLocation=Cellar;Location=Hall", "SRV01 on MSDASQL at Hall"},
      {" PROVIDER = MSDASQL ; data source = {SRV;01} ", "SRV;01 on MSDASQL"},
      {"Provider=MSDASQL;Trusted;Location=Hall", "MSDASQL at Hall"},
  };
  for (const auto& [conn, expect] : cases) EXPECT_EQ(DefaultLinkDescription(QLatin1String(conn)), QLatin1String(expect)) << conn;
  EXPECT_EQ(ConnectionValue(QStringLiteral("DSN=a;UID=b"), QStringLiteral("dsn")), QStringLiteral("a"));
  // A key that is not in the text gives an empty value, so a caller cannot tell it from a key with
  // nothing after the equals sign.
  EXPECT_EQ(ConnectionValue(QStringLiteral("DSN=a;UID=b"), QStringLiteral("PWD")), QString());
}

TEST(DataLinks, FilesByteForByteAndFileCommands) {
  const QString dir = tltest::FreshDir(QStringLiteral("links"));
  const QString conn = QStringLiteral("Provider=MSDASQL.1;Data Source=Payroll");
  // New link: an illegal description is converted and asked again; an existing file asks first.
  std::deque<QString> answers = {QStringLiteral("Pay, roll"), QStringLiteral("Payroll link")};
  QStringList asked;
  int invalid = 0;
  // Plays the user at the description prompt: it notes the default that was offered and returns
  // the next prepared answer. Once the answers run out it returns an empty text, which SaveNewLink
  // takes as Cancel.
  auto ask = [&](const QString& def) {
    asked << def;
    if (answers.empty()) return QString();
    QString a = answers.front();
    answers.pop_front();
    return a;
  };
  QString written;
  // The callbacks are, in order, the prompt, the notice about an invalid description and the
  // question before overwriting. The folder is still empty here, so the last one plays no part
  // yet.
  ASSERT_EQ(SaveNewLink(dir, conn, ask, [&] { ++invalid; }, [](const QString&) { return false; }, &written),
            NewLinkResult::Written);
  // The first default is the one DefaultLinkDescription would make from the connection text. The
  // comma makes the first answer invalid, so there is one notice and one more question.
  EXPECT_EQ(asked, (QStringList{QStringLiteral("Payroll on MSDASQL.1"), QStringLiteral("Pay, roll")}));
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(written, dir + QStringLiteral("/Payroll link.udl"));
  // Compared as raw bytes: both header lines end with a carriage return and a line feed, and the
  // connection text follows in UTF-8 without a line end.
  const QByteArray expect = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + conn.toUtf8();
  EXPECT_EQ(tltest::ReadFile(written), expect);
  EXPECT_TRUE(DatabaseFileProperties(written).contains(QStringLiteral("\nKind: Database link\n")));
  EXPECT_EQ(DatabaseFileProperties(dir + QStringLiteral("/missing.db")), QString());
  // The same name again: No asks again, Cancel then writes nothing.
  answers = {QStringLiteral("Payroll link")};
  int overwriteAsked = 0;
  EXPECT_EQ(SaveNewLink(dir, QStringLiteral("Provider=X"), ask, [] {}, [&](const QString&) { ++overwriteAsked; return false; }),
            NewLinkResult::Cancelled);
  EXPECT_EQ(overwriteAsked, 1);
  EXPECT_EQ(tltest::ReadFile(written), expect);

  // Import from elsewhere: byte for byte, and asks before replacing a link of the same name.
  const QString other = tltest::FreshDir(QStringLiteral("elsewhere"));
  // The comment line differs from the one SaveNewLink writes, and the last two bytes are a
  // non-ASCII character in UTF-8. An import that parsed and rewrote the file, or changed its
  // encoding, would not match.
  const QByteArray foreign = "[oledb]\r\n; c\r\nProvider=Y;\xc3\xa9";
  tltest::WriteFile(other + QStringLiteral("/Payroll link.udl"), foreign);
  // A refused replacement returns an empty path and leaves the old file as it was; an accepted one
  // returns the path of the file in the target folder.
  EXPECT_EQ(ImportLinkFile(other + QStringLiteral("/Payroll link.udl"), dir, [](const QString&) { return false; }), QString());
  EXPECT_EQ(tltest::ReadFile(written), expect);
  EXPECT_EQ(ImportLinkFile(other + QStringLiteral("/Payroll link.udl"), dir, [](const QString&) { return true; }), written);
  EXPECT_EQ(tltest::ReadFile(written), foreign);

  // Duplicate twice with the companion, rename with it, remove with it.
  tltest::WriteFile(written + QStringLiteral(".Properties.txt"), "notes");
  // The first free number goes in front of the extension. The first copy takes (1), so the second,
  // made from the same original, has to move on to (2).
  const QString d1 = DuplicateEntry(written), d2 = DuplicateEntry(written);
  EXPECT_EQ(d1, dir + QStringLiteral("/Payroll link(1).udl"));
  EXPECT_EQ(d2, dir + QStringLiteral("/Payroll link(2).udl"));
  EXPECT_EQ(tltest::ReadFile(d2), foreign);
  EXPECT_EQ(tltest::ReadFile(d2 + QStringLiteral(".Properties.txt")), "notes");
  // A rename onto an existing file must fail without replacing it, and the bytes of the target are
  // read again to prove that.
  EXPECT_EQ(RenameEntry(dir, QStringLiteral("Payroll link(1).udl"), QStringLiteral("Payroll link(2).udl"), {}),
            RenameResult::Failed);
  EXPECT_EQ(tltest::ReadFile(d2), foreign);
  EXPECT_EQ(RenameEntry(dir, QStringLiteral("Payroll link(1).udl"), QStringLiteral("Two.udl"), {}), RenameResult::Renamed);
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Two.udl.Properties.txt")));
  EXPECT_FALSE(QFile::exists(d1 + QStringLiteral(".Properties.txt")));
  // The last argument is the path of the database that is open now. A match refuses the rename, so
  // Two.udl must still be there for the next calls.
  EXPECT_EQ(RenameEntry(dir, QStringLiteral("Two.udl"), QStringLiteral("Three.udl"), dir + QStringLiteral("/Two.udl")),
            RenameResult::IsOpenDatabase);
  // The target exists here too, being the file itself, so the equal name has to be recognised
  // before the check that makes a rename fail on an existing file.
  EXPECT_EQ(RenameEntry(dir, QStringLiteral("Two.udl"), QStringLiteral("Two.udl"), {}), RenameResult::Unchanged);
  RemoveEntry(dir + QStringLiteral("/Two.udl"));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/Two.udl")));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/Two.udl.Properties.txt")));
}

TEST(clsMRUTL, ReAddingKeepsAFullListFull) {
  // Joins the entries from 1 to Count, the most recent first.
  auto items = [](const clsMRUTL& l) {
    QStringList out;
    for (int i = 1; i <= l.Count(); ++i) out << l.Item(i);
    return out.join(QLatin1Char(','));
  };
  struct C {
    int cap;
    QStringList adds;
    const char* expect;
  };
  // With room for three, A, B, C are held as C,B,A. Adding D drops A, the oldest. Adding B again
  // moves it to the front without dropping anything, which gives B,C,A. Names are compared with
  // regard to case, so A and a are two entries.
  const std::vector<C> cases = {
      {3, {"A", "B", "C", "D"}, "D,C,B"},
      {3, {"A", "B", "C", "B"}, "B,C,A"},
      {3, {"A", "B", "C", "A"}, "A,C,B"},
      {3, {"A", "a"}, "a,A"},
      {1, {"A", "A", "B"}, "B"},
  };
  for (const C& c : cases) {
    clsMRUTL l;
    l.Init(c.cap);
    for (const QString& s : c.adds) l.Add(s);
    EXPECT_EQ(items(l), QLatin1String(c.expect)) << c.adds.join(QLatin1Char(',')).toStdString();
  }
  // Restore: saved duplicates keep the copy nearer the front; the capacity holds.
  const QString section = QStringLiteral("DsMRU%1").arg(QCoreApplication::applicationPid());
  // This is the stored form that Restore reads: Count, then Item1 up to that number with the front
  // entry first. The section carries the process number so that test runs do not read each other's
  // entries.
  WriteSetting(section, QStringLiteral("Count"), Variant(4));
  const char* saved[] = {"x", "y", "x", "z"};
  for (int i = 0; i < 4; ++i) WriteSetting(section, QStringLiteral("Item%1").arg(i + 1), Variant(QLatin1String(saved[i])));
  clsMRUTL r;
  // Of the saved x, y, x, z the second x is a duplicate and is passed over. With room for two the
  // list is full after x and y. With room for five z follows them, and the earlier content of r is
  // not listed twice.
  r.Init(2);
  r.Restore(section);
  EXPECT_EQ(items(r), QStringLiteral("x,y"));
  r.Init(5);
  r.Restore(section);
  EXPECT_EQ(items(r), QStringLiteral("x,y,z"));
  r.Reset();
  EXPECT_EQ(r.Count(), 0);
}

TEST(modAccess, NoAccessOnThisPlatform) {
  // Collects the messages, so that the test can check for silence as well as for text.
  RecordingMessageSink sink;
  MessageSink* old = SetMessageSink(&sink);
  EXPECT_FALSE(AccessInstalled());
  EXPECT_EQ(AccessVersion(), 0);
  EXPECT_FALSE(AccessExecuteSQL(QStringLiteral("UPDATE t SET a=1"), QStringLiteral("/x.db"), {}));
  // Checked before the import wizard calls, because those do report a message. The installed
  // check, the version and the SQL call must fail quietly.
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_FALSE(RunAccessImportWizard(QStringLiteral("/x.db")));
  EXPECT_FALSE(clsAccess().AccessImportWizard(QStringLiteral("/x.db")));
  // One message from each of the two wizard calls, the free function and the class method. The
  // count is asserted first because the next line reads the first entry.
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0].prompt, QStringLiteral("Unable to load MS Access"));
  SetMessageSink(old);
}

}  // namespace
