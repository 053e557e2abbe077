/*
 * Checks the functions that open and close databases and recordsets, the log lines and last-error
 * values they leave, and the list of OLE DB providers. The DataAccess tests work on a small SQLite
 * database made anew for each test, and a log capture helper reads back what was written. The
 * ProviderList tests replace the stored registry text and then build a list from it. Error number,
 * error text, logging switches and the connection registry are global, so the tests plant values
 * before a call and restore what they switch.
 */
#include "data/access/DataAccess.h"
#include "data/ado/ConnectionStrings.h"
#include "data/backends/DBIConnections.h"
#include "data/ado/OleDbProviders.h"
#include "data/ado/SqliteProvider.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Registry.h"
#include "shared/TaggedFile.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Switches both logs on for one test and reads back what reached them. SQL.log lines lose their
// "[hh:mm:ss] " stamp.
class LogCapture {
 public:
  // The initialisers save the three globals before the body changes them. The old SQL.log is
  // deleted, so SqlLines() returns only what was written since this object was made. Create it
  // before the call whose lines are wanted.
  LogCapture() : logging_(bLogging), debug_(bSQLDebugMode), trace_(TraceLogFile) {
    QDir().mkpath(UserDataFolder());
    QFile::remove(SqlLogPath());
    TraceLogFile = tltest::FreshDir(QStringLiteral("trace")) + QStringLiteral("/trace.txt");
    bLogging = true;
    bSQLDebugMode = true;
  }
  ~LogCapture() {
    bLogging = logging_;
    bSQLDebugMode = debug_;
    TraceLogFile = trace_;
  }
  static QString SqlLogPath() { return JoinPath(UserDataFolder(), QStringLiteral("SQL.log")); }
  // The stamp "[hh:mm:ss] " is 11 characters long, which is what mid(11) cuts off. Skipping empty
  // parts drops the piece after the last CRLF, so an expected list needs no empty entry at its
  // end.
  QStringList SqlLines() const {
    QStringList out;
    for (const QString& l : QString::fromUtf8(tltest::ReadFile(SqlLogPath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      out << l.mid(11);
    return out;
  }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(TraceLogFile)); }
  // Lets a test discard the lines of its preparation and look at one call alone. Only the file
  // goes, the switches stay on.
  void Clear() const { QFile::remove(SqlLogPath()); }

 private:
  bool logging_;
  bool debug_;
  QString trace_;
};

// Each test gets its own database file: T with two rows and Sales with the numbers 1 to 10. The
// connection that fills it is closed again, so a test opens the file itself through the functions
// under test.
class DataAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = SetMessageSink(&messages_);
    path_ = tltest::FreshDir(QStringLiteral("da")) + QStringLiteral("/work.db");
    ASSERT_TRUE(ado::CreateSqliteDatabase(path_).ok());
    auto c = ado::Connection::Create();
    ASSERT_TRUE(c->Open(path_).ok());
    ASSERT_TRUE(c->Execute(QStringLiteral("CREATE TABLE [T] ([a] LONG, [b] TEXT(20))")).ok());
    ASSERT_TRUE(c->Execute(QStringLiteral("INSERT INTO [T] VALUES (1, 'x')")).ok());
    ASSERT_TRUE(c->Execute(QStringLiteral("INSERT INTO [T] VALUES (2, 'y')")).ok());
    ASSERT_TRUE(c->Execute(QStringLiteral("CREATE TABLE [Sales] ([n] LONG)")).ok());
    // Ten rows, so that a limit of 5 visibly leaves some out.
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(c->Execute(QStringLiteral("INSERT INTO [Sales] VALUES (%1)").arg(i)).ok());
    c->Close();
  }
  void TearDown() override {
    // Takes out connections that a test left registered, always the front one until none remain.
    // The break ends the loop when Remove fails, since the front entry would then stay and the
    // loop would never finish.
    while (!clsDBIConnections::DBIConnections().empty())
      if (!clsDBIConnections::Remove(clsDBIConnections::DBIConnections().front()->oConn)) break;
    SetMessageSink(previousSink_);
  }
  QString path_;
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
};

}  // namespace

TEST_F(DataAccess, OpenRegistersUnderTheReferenceItWasGiven) {
  const QString cs = svAccessConnectionString(Variant(path_));
  const QString udl = QFileInfo(path_).absolutePath() + QStringLiteral("/Link.UDL");
  WriteConnectionFile(udl, cs);
  struct Case {
    QString mdbPath;
    QString connStr;
    QString key;
  };
  // The key is the reference the caller gave: the path when no connection string is passed,
  // otherwise the second argument, in which case the first is not used. For the data-link file the
  // key is the name of the file and not the string stored in it.
  const Case cases[] = {
      {path_, QString(), path_},  // a database file: the string of svAccessConnectionString
      {QString(), udl, udl},      // a data-link file, extension in capitals
      {QStringLiteral("ignored"), cs, cs},  // a connection string is its own key
  };
  for (const Case& k : cases) {
    std::shared_ptr<ado::Connection> c = svOpenDB(k.mdbPath, k.connStr);
    ASSERT_TRUE(c) << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0);
    ASSERT_TRUE(clsDBIConnections::Connection(c));
    EXPECT_EQ(clsDBIConnections::Connection(c)->mdb, k.key);
    EXPECT_EQ(clsDBIConnections::DBMS(c), QStringLiteral("Jet"));
    EXPECT_EQ(clsDBIConnections::o(c)->dbType, QStringLiteral("JET"));

    // svCloseDB sets the caller's variable to null, so a second pointer is needed to see that the
    // connection is closed and no longer registered.
    const auto held = c;
    svCloseDB(c);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_EQ(held->State(), ado::adStateClosed);
    EXPECT_EQ(clsDBIConnections::o(held), nullptr);
  }
}

TEST_F(DataAccess, OpenAndCloseWriteTheirLogLinesWithThePasswordMasked) {
  // Must exist before the open, because most of the expected lines are written while opening.
  LogCapture log;
  std::shared_ptr<ado::Connection> c = svOpenDB(path_, QString(), QStringLiteral("admin"), QStringLiteral("s3cret"));
  ASSERT_TRUE(c) << LastErrorText.toStdString();
  const QString cs = c->ConnectionString();
  // The connection keeps the real password; masking concerns only what is logged. This also makes
  // sure there is a password to mask, without which the checks below would prove nothing.
  EXPECT_TRUE(cs.contains(QStringLiteral("Database Password=s3cret;")));
  svCloseDB(c);

  QString masked = cs;
  masked.replace(QStringLiteral("s3cret"), QStringLiteral("***"));
  // The whole log in order: four lines for the open, starting with ++++, and two for the close,
  // starting with ----. Comparing complete lists also catches an extra line.
  const QStringList expected = {
      QStringLiteral("++++"),
      QStringLiteral("svOpenDB(") + masked + QLatin1Char(')'),
      QString::fromLatin1(ado::kSqliteProviderName) + QLatin1Char(' ') +
          oOLEDB().GetProviderFromProgID(QString::fromLatin1(ado::kSqliteProviderName)),
      masked,
      QStringLiteral("----"),
      QStringLiteral("svCloseDB(") + masked + QLatin1Char(')'),
  };
  EXPECT_EQ(log.SqlLines(), expected);
  // Guards the third expected line, which is built with the same lookup: were the provider name
  // empty on both sides, the lists would still agree.
  EXPECT_FALSE(oOLEDB().GetProviderFromProgID(QString::fromLatin1(ado::kSqliteProviderName)).isEmpty());
  EXPECT_FALSE(tltest::ReadFile(LogCapture::SqlLogPath()).contains("s3cret"));
  EXPECT_FALSE(log.Trace().contains(QStringLiteral("s3cret")));
}

TEST_F(DataAccess, FailedOpenReportsAndRegistersNothing) {
  LogCapture log;
  // A planted text, so that the check on the prefix proves the failure replaced it.
  LastErrorText = QStringLiteral("older");
  const size_t before = clsDBIConnections::DBIConnections().size();
  EXPECT_EQ(svOpenDB(path_ + QStringLiteral(".missing")), nullptr);
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svOpenDB: "))) << LastErrorText.toStdString();
  EXPECT_EQ(clsDBIConnections::DBIConnections().size(), before);
  // The failure goes to the log with the same wording as the last error, as its final line.
  EXPECT_EQ(log.SqlLines().last(), LastErrorText);

  // Success afterwards clears the number but leaves the text.
  const QString failure = LastErrorText;
  auto c = svOpenDB(path_);
  ASSERT_TRUE(c);
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(LastErrorText, failure);
  svCloseDB(c);
}

// The limit is put in only when the text starts with the word select, in any case, followed by a
// blank, and holds no Top. A Top in a subquery is enough to leave the statement alone, and so is a
// blank before select or a line break after it. Otherwise "sElEcT [a] FROM [T]" opens as "Select
// Top 100000 [a] FROM [T]".
TEST_F(DataAccess, BrowseOpenLimitsPlainSelects) {
  auto c = svOpenDB(path_);
  ASSERT_TRUE(c);
  // The limit is a global, so it is saved here and put back after the loop.
  const int32_t savedLimit = BrowseRowLimit;
  BrowseRowLimit = 100000;
  struct Case {
    const char* given;
    const char* opened;
  };
  const Case cases[] = {
      {"SELECT * FROM [T]", "Select Top 100000 * FROM [T]"},
      {"sElEcT [a] FROM [T]", "Select Top 100000 [a] FROM [T]"},
      {"select top 1 * from [T]", "select top 1 * from [T]"},
      {"SELECT * FROM [T] WHERE [a] IN (SELECT TOP 1 [a] FROM [T])", "SELECT * FROM [T] WHERE [a] IN (SELECT TOP 1 [a] FROM [T])"},
      {" select * from [T]", " select * from [T]"},
      {"SELECT\r\n* FROM [T]", "SELECT\r\n* FROM [T]"},
  };
  for (const Case& k : cases) {
    LogCapture log;
    auto rs = svBrowseOpenRs(c, QString::fromUtf8(k.given), QStringLiteral("ReadOnly"));
    ASSERT_TRUE(rs) << k.given << ": " << LastErrorText.toStdString();
    // The log holds one entry per line, so a CRLF inside a statement is written as <crlf>, and the
    // expected text is changed the same way.
    QString line = QStringLiteral("svOpenRs(") + QString::fromUtf8(k.opened) + QStringLiteral(",ReadOnly)");
    line.replace(QStringLiteral("\r\n"), QStringLiteral("<crlf>"));
    // value(0) gives an empty string when nothing was logged, so the comparison fails with a
    // message where an index would be out of range.
    EXPECT_EQ(log.SqlLines().value(0), line) << k.given;
    svCloseRS(rs);
  }
  BrowseRowLimit = savedLimit;
  svCloseDB(c);
}

TEST_F(DataAccess, OpenRsLogsAndKeepsBookkeepingStatementsOutOfTheLog) {
  auto c = svOpenDB(path_);
  ASSERT_TRUE(c);
  {
    LogCapture log;
    auto rs = svOpenRs(c, QStringLiteral("SELECT * FROM [T]"), QStringLiteral("ReadOnlyClient"));
    ASSERT_TRUE(rs);
    const QStringList lines = log.SqlLines();
    EXPECT_EQ(lines.value(0), QStringLiteral("svOpenRs(SELECT * FROM [T],ReadOnlyClient)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  RecordCount: 2")));
    // A pass-through translation writes no translated line of svOpenRs's own.
    EXPECT_FALSE(lines.contains(QStringLiteral("  Translated SQL: SELECT * FROM [T]")));
    svCloseRS(rs);
  }
  {
    LogCapture log;
    LastErrorNumber = 0;
    // The table does not exist in this database, so the open fails. The one line left comes from
    // the back end's own report, which shows that svOpenRs wrote no line for a statement on this
    // table.
    EXPECT_EQ(svOpenRs(c, QStringLiteral("SELECT * FROM [TallomirAuditTrail]"), QStringLiteral("ReadOnly")), nullptr);
    EXPECT_NE(LastErrorNumber, 0);
    const QStringList lines = log.SqlLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("JET OpenRecordSet(ReadOnly): "))) << lines[0].toStdString();
  }
  svCloseDB(c);

  // A connection the registry does not know opens nothing.
  auto loose = ado::Connection::Create();
  // The connection is open and working, so the failure that follows can only come from its absence
  // in the registry.
  ASSERT_TRUE(loose->Open(path_).ok());
  EXPECT_EQ(svOpenRs(loose, QStringLiteral("SELECT * FROM [T]"), QStringLiteral("ReadOnly")), nullptr);
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svOpenRs: ")));
}

TEST_F(DataAccess, OpenRsSelectBuildsItsStatement) {
  auto c = svOpenDB(path_);
  ASSERT_TRUE(c);
  // A topN of 0 means no limit and adds no Top. With 5 the statement gets Top 5 and five of the
  // ten rows come back.
  for (const auto& [topN, statement, rows] :
       {std::tuple<long, const char*, int>{0, "Select * from [Sales]", 10}, {5, "Select Top 5 * from [Sales]", 5}}) {
    LogCapture log;
    // Planted so that the 0 expected below shows a successful open resets it.
    LastErrorNumber = 3;
    auto rs = svOpenRsSelect(c, QStringLiteral("*"), QStringLiteral("Sales"), topN);
    ASSERT_TRUE(rs) << LastErrorText.toStdString();
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_EQ(rs->CursorType(), ado::adOpenStatic);
    EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
    EXPECT_EQ(rs->RecordCount(), rows);
    // Exactly two lines, so the function logs under its own name and adds no svOpenRs line.
    EXPECT_EQ(log.SqlLines(), (QStringList{QStringLiteral("svOpenRsSelect(") + QString::fromUtf8(statement) + QLatin1Char(')'),
                                           QStringLiteral("  RecordCount: %1").arg(rows)}));
    svCloseRS(rs);
  }
  EXPECT_EQ(svOpenRsSelect(c, QStringLiteral("*"), QStringLiteral("Nope"), 0), nullptr);
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svOpenRsSelect: ")));
  EXPECT_TRUE(LastErrorText.endsWith(QStringLiteral("\n\nSQL: Select * from [Nope]")));
  svCloseDB(c);
}

TEST_F(DataAccess, ClosingTwiceOrClosingNothingIsReportedAndStillClearsTheVariable) {
  auto c = svOpenDB(path_);
  ASSERT_TRUE(c);
  {
    LogCapture log;
    auto rs = svOpenRs(c, QStringLiteral("SELECT * FROM [T]"), QStringLiteral("ReadOnly"));
    ASSERT_TRUE(rs);
    // Removes the lines of the open, leaving the close line as the only one to compare.
    log.Clear();
    svCloseRS(rs);
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(LastErrorNumber, 0);
    EXPECT_EQ(log.SqlLines(), QStringList{QStringLiteral("svCloseRS(SELECT * FROM [T])")});
  }
  auto rs = svOpenRs(c, QStringLiteral("SELECT * FROM [T]"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  // Closed behind the back of svCloseRS, which then reports a closed object but still sets the
  // variable to null.
  rs->Close();
  svCloseRS(rs);
  EXPECT_EQ(rs, nullptr);
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectClosed);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svCloseRS: ")));

  svCloseRS(rs);  // nothing at all
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);

  // A connection opened without svOpenDB still closes; one closed already is reported.
  auto loose = ado::Connection::Create();
  ASSERT_TRUE(loose->Open(path_).ok());
  // Keeps the connection reachable after svCloseDB has cleared loose. It is used to check the
  // state and then, through a copy, to close the same connection a second time.
  const auto held = loose;
  svCloseDB(loose);
  EXPECT_EQ(loose, nullptr);
  EXPECT_EQ(LastErrorNumber, 0);
  EXPECT_EQ(held->State(), ado::adStateClosed);

  auto again = held;
  svCloseDB(again);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectClosed);
  EXPECT_TRUE(LastErrorText.startsWith(QStringLiteral("svCloseDB: ")));

  std::shared_ptr<ado::Connection> none;
  svCloseDB(none);
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
  svCloseDB(c);
}

// ---------------------------------------------------------------------------------------------
// The provider list

namespace {

// Supplies the registry content as a text file at the place where HKEY_CLASSES_ROOT is stored. A
// list is filled when it is constructed, so WriteStore has to come before the list is declared.
class ProviderList : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = RegistryStoreFile(HKEY_CLASSES_ROOT);
    QDir().mkpath(QFileInfo(store_).absolutePath());
    previousSink_ = SetMessageSink(&messages_);
  }
  void TearDown() override {
    // Removed so that lists built by later tests do not pick up these entries.
    QFile::remove(store_);
    SetMessageSink(previousSink_);
  }
  void WriteStore(const QByteArray& text) { tltest::WriteFile(store_, text); }

  QString store_;
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
};

// The built-in entries come first and the arrays count from 1, so they fill slots 1 to 4 and the
// first registered provider is in slot 5.
constexpr int kBuiltInProviders = 4;

}  // namespace

TEST_F(ProviderList, BuiltInProvidersAreListedWithoutAnyRegistry) {
  QFile::remove(store_);
  clsOLEDB list;
  EXPECT_EQ(list.nProviderNames, kBuiltInProviders);
  EXPECT_FALSE(list.GetProviderFromProgID(QStringLiteral("Microsoft.Jet.OLEDB.4.0")).isEmpty());
  EXPECT_FALSE(list.GetProviderFromProgID(QStringLiteral("Microsoft.ACE.OLEDB.12.0")).isEmpty());
  EXPECT_FALSE(list.GetProviderFromProgID(QStringLiteral("MSDASQL")).isEmpty());
  // The lookup minds case, and a ProgID it does not find gives an empty string.
  EXPECT_EQ(list.GetProviderFromProgID(QStringLiteral("microsoft.jet.oledb.4.0")), QString());
  EXPECT_EQ(list.GetProviderFromProgID(QString()), QString());
  EXPECT_TRUE(list.LoadProviders());
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(ProviderList, RegisteredClassesWithAnOleDbProviderKeyAreAdded) {
  // Three of the five classes count. BBB has no OLE DB Provider key and NoBrace is not a braced
  // class id, so both are passed over. CCC repeats the ProgID of AAA and is still listed, and so
  // is DDD, which has no ProgID.
  WriteStore("[CLSID\\{AAA}\\OLE DB Provider]\r\n@=\"Acme Provider\"\r\n"
             "[CLSID\\{AAA}\\ProgID]\r\n@=\"Acme.OLEDB.1\"\r\n"
             "[CLSID\\{BBB}\\ProgID]\r\n@=\"NotAProvider.1\"\r\n"
             "[CLSID\\NoBrace\\OLE DB Provider]\r\n@=\"No Brace\"\r\n"
             "[CLSID\\NoBrace\\ProgID]\r\n@=\"NoBrace.1\"\r\n"
             "[CLSID\\{CCC}\\OLE DB Provider]\r\n@=\"Acme Twin\"\r\n"
             "[CLSID\\{CCC}\\ProgID]\r\n@=\"Acme.OLEDB.1\"\r\n"
             "[CLSID\\{DDD}\\OLE DB Provider]\r\n@=\"No ProgID\"\r\n");
  clsOLEDB list;
  ASSERT_EQ(list.nProviderNames, kBuiltInProviders + 3);
  EXPECT_EQ(list.ProviderNames[kBuiltInProviders + 1], QStringLiteral("Acme Provider"));
  EXPECT_EQ(list.ProviderNames[kBuiltInProviders + 2], QStringLiteral("Acme Twin"));
  EXPECT_EQ(list.ProviderNames[kBuiltInProviders + 3], QStringLiteral("No ProgID"));
  // The missing ProgID is kept as an empty entry, so names and ProgIDs stay aligned under one
  // index.
  EXPECT_EQ(list.ProviderProgIDs[kBuiltInProviders + 3], QString());
  // Two entries share this ProgID, and the earlier one wins.
  EXPECT_EQ(list.GetProviderFromProgID(QStringLiteral("Acme.OLEDB.1")), QStringLiteral("Acme Provider"));
  EXPECT_EQ(list.GetProviderFromProgID(QStringLiteral("ACME.OLEDB.1")), QString());
  EXPECT_EQ(list.GetProviderFromProgID(QStringLiteral("NotAProvider.1")), QString());
  EXPECT_EQ(list.GetProviderFromProgID(QStringLiteral("NoBrace.1")), QString());

  EXPECT_TRUE(list.LoadProviders());
  // Loading again starts the list over; appending would give ten entries instead of seven.
  EXPECT_EQ(list.nProviderNames, kBuiltInProviders + 3);
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(ProviderList, MoreThanAHundredProvidersEndTheWalkWithAMessage) {
  QByteArray text;
  // The numbers are padded to three digits, P000 to P119, so sorting by name and order of writing
  // agree, and the last provider taken can be foretold.
  for (int i = 0; i < 120; ++i)
    text += QStringLiteral("[CLSID\\{%1}\\OLE DB Provider]\r\n@=\"P%1\"\r\n").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
  WriteStore(text);
  clsOLEDB list;
  EXPECT_EQ(list.nProviderNames, clsOLEDB::kMaxProviders);
  // P000 sits in the slot after the four built-in ones, slot 5, so slot n holds number n - 5. With
  // a maximum of 100, for example, the last slot would hold P095.
  EXPECT_EQ(list.ProviderNames[clsOLEDB::kMaxProviders], QStringLiteral("P%1").arg(clsOLEDB::kMaxProviders - kBuiltInProviders - 1, 3, 10, QLatin1Char('0')));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_EQ(messages_.calls[0].title, QStringLiteral("Proc: basOLEDB::GetOLEDBProviders()"));
  // Loading again meets the same limit and says so by returning false, while the list stays filled
  // up to the maximum.
  EXPECT_FALSE(list.LoadProviders());
  EXPECT_EQ(list.nProviderNames, clsOLEDB::kMaxProviders);
}
