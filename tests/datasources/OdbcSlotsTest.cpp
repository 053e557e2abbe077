// The ODBC layer on real drivers: SQLite files through libsqliteodbc, and the MariaDB test
// server where one runs.
#include "data/access/DataAccess.h"
#include "datasources/odbc/modDB.h"
#include "datasources/odbc/modDB_ODBC.h"
#include "shared/ConnectionPairs.h"
#include "shared/Settings.h"

#include "support/OdbcTestEnv.h"
#include "support/ServerUser.h"

#include <gtest/gtest.h>

#include "shared/Log.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

using namespace tl;
using tltest::OdbcTestEnv;

// Fixture for tests that open real connections through the shared ODBCConnectionSlots array. The
// data sources are registered once for the suite, while each test gets freshly initialised slots
// and closes its connections at the end. That is what lets a test expect its first open to land in
// slot 1.
class OdbcSlots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OdbcTestEnv& env = OdbcTestEnv::Get();
    // The values serve later tests: the doubled quote stores O'Brien, the NULL and the
    // 5000-character text are read back from Notes, and the bracketed table name has a blank in it
    // so that looking up its columns needs proper handling of names.
    env.AddSqliteSource(QStringLiteral("TlShop"),
                        QStringLiteral("CREATE TABLE Customers (Id INTEGER, Name VARCHAR(40), Notes TEXT);"
                                       "CREATE TABLE [Order Details] (OrderId INTEGER, Qty INTEGER);"
                                       "CREATE TABLE Third (A INTEGER);"
                                       "CREATE VIEW BigCustomers AS SELECT * FROM Customers WHERE Id > 1;"
                                       "INSERT INTO Customers VALUES (1, 'O''Brien', NULL);"
                                       "INSERT INTO Customers VALUES (2, 'Long', '") +
                            QString(5000, QLatin1Char('x')) + QStringLiteral("');"));
    // Registered with false as the last argument, unlike TlShop. DataSourceAndDriverLists expects
    // this to be the single name listed when ListDataSources gets false first, so a second source
    // registered this way would break its exact comparison.
    env.AddDataSource(QStringLiteral("TlSystemOnly"), QStringLiteral("SQLite3"),
                      QStringLiteral("Database=") + env.dir() + QStringLiteral("/none.sqlite"), false);
  }
  void SetUp() override {
    // OpensListsTablesAndCaps ends with this setting at 0, so it is written afresh for each test.
    // It goes in before InitODBCSlots, the same order that test keeps when it changes the cap.
    WriteSetting(QStringLiteral("Settings"), QStringLiteral("MaxODBCTables"), 1000);
    InitODBCSlots();
  }
  void TearDown() override {
    CloseAllODBCConnections();
    // Hooks installed by the tests capture locals by reference. TearDown also runs after a fatal
    // assertion has left the test body early, so clearing the hook here keeps a later log-in from
    // calling into variables that are gone.
    SetODBCPromptHook({});
  }
  // Opens with an empty driver, so that dbq alone supplies the connection text. Returns the slot
  // number from 1 up, or 0 when the open fails. Tests that do not look at the table list pass
  // false for tables.
  static int Open(const QString& dbq, bool tables = true) {
    QString driver;
    return OpenODBCConnection(driver, dbq, tables);
  }
};

// ODBCConnectionText takes the driver by reference, and driverAfter is what the call leaves in it.
// A plain name stays as it was, while the code SA is replaced by the driver that was looked up.
// When dbq already holds a DSN text, that text is the whole result and the driver's name does not
// enter it.
TEST(OdbcConnectionText, DriverCodesAndDbq) {
  // The two SA rows show that the SystemDB name is made by a case-sensitive replacement of the
  // ending: /books/co.sdb gives /books/co.sdw, but /books/CO.SDB is repeated unchanged.
  struct Case {
    const char* driver;
    const char* dbq;
    const char* text;
    const char* driverAfter;
  } cases[] = {
      {"SQL Server", "", "DRIVER=SQL Server", "SQL Server"},
      {"", "DSN=Sales", "DSN=Sales", ""},
      {"SQL Server", "DSN=Sales", "DSN=Sales", "SQL Server"},
      // No driver list holds an Access driver here: nothing stands between the braces.
      {"SA", "/books/co.sdb", "DRIVER={};UID=sysadmin;DBQ=/books/co.sdb;SystemDB=/books/co.sdw;", ""},
      {"SA", "/books/CO.SDB", "DRIVER={};UID=sysadmin;DBQ=/books/CO.SDB;SystemDB=/books/CO.SDB;", ""},
  };
  for (const Case& c : cases) {
    QString driver = QString::fromUtf8(c.driver);
    EXPECT_EQ(ODBCConnectionText(driver, QString::fromUtf8(c.dbq)), QString::fromUtf8(c.text)) << c.driver << " " << c.dbq;
    EXPECT_EQ(driver, QString::fromUtf8(c.driverAfter));
  }
}

// The log-in prompt is shown what the driver would read from the string, and the answer goes back
// so that the driver reads the typed values whole: braces, doubled closers, ";" and blanks in a
// password or user's name survive both ways, and every other pair stays as written.
TEST(OdbcConnectionText, ThePromptReadsAndWritesTheLogInAsTheDriverDoes) {
  // The shown values are in decoded form. In the first row {old}}pw;x} is read as old}pw;x: the
  // outer braces quote the value, the doubled closer stands for one, and the semicolon does not
  // end the pair. The typed n}e;w needs the same quoting on its way back. The last row has no
  // password pair, so the prompt shows none and has to add one.
  struct Case {
    const char* text;
    const char* shownUser;
    const char* shownPassword;
    const char* typedPassword;
  } cases[] = {
      {"DSN=Sales;UID=audit;PWD={old}}pw;x}", "audit", "old}pw;x", "n}e;w"},
      {"DRIVER={MariaDB Unicode};SERVER=db;User ID = clerk ;Password= 'a;b' ;OPTION=3", "clerk", "a;b", " lead blank"},
      {"DSN=Sales;UID={Ann {Lee}}}", "Ann {Lee}", "", "{x}"},
  };
  for (const Case& c : cases) {
    ODBCPromptFields seen;
    SetODBCPromptHook([&](ODBCPromptFields& f) {
      // Copied before the password is filled in, so that seen holds what the prompt was shown and
      // not what was typed. Returning true means the prompt was answered.
      seen = f;
      f.password = QString::fromUtf8(c.typedPassword);
      return true;
    });
    // PromptODBCLogIn rewrites this string in place, so c.text stays available as the baseline for
    // the comparison below.
    QString text = QString::fromUtf8(c.text);
    ASSERT_TRUE(PromptODBCLogIn(text, QStringLiteral("denied")));
    EXPECT_EQ(seen.user, QString::fromUtf8(c.shownUser)) << c.text;
    EXPECT_EQ(seen.password, QString::fromUtf8(c.shownPassword)) << c.text;
    // Takes a text apart into user, password and the sorted rest. Both the original and the
    // rewritten text go through it, so differences in quoting or order do not count, just keys and
    // values. The references are left untouched when the text has no such pair.
    const auto read = [](const QString& t, QString& user, QString& password) {
      QStringList others;
      for (const ConnectionPair& p : ReadConnectionPairs(t)) {
        if (IsPasswordKey(p.key)) password = p.value.value;
        else if (IsUserKey(p.key)) user = p.value.value;
        else others << p.key + QLatin1Char('=') + p.value.value;
      }
      others.sort();  // the prompt's fields go to the end
      return others;
    };
    QString userBefore, passwordBefore, user, password;
    const QStringList othersBefore = read(QString::fromUtf8(c.text), userBefore, passwordBefore);
    // This call also fills user and password, so it has to come before the two checks that follow.
    EXPECT_EQ(read(text, user, password), othersBefore) << text.toStdString();
    EXPECT_EQ(user, QString::fromUtf8(c.shownUser)) << text.toStdString();
    EXPECT_EQ(password, QString::fromUtf8(c.typedPassword)) << text.toStdString();
  }
  // A plain TEST has no TearDown, so the hook is cleared by hand; it still refers to loop
  // variables that no longer exist.
  SetODBCPromptHook({});
}

TEST_F(OdbcSlots, OpensListsTablesAndCaps) {
  const int slot = Open(QStringLiteral("DSN=TlShop"));
  // A failed open returns 0 and leaves its diagnostics in slot 0, which is why the message printed
  // here is not taken from slot 1.
  ASSERT_EQ(slot, 1) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
  // Held as a reference, so that the bBusy checks after each reload below see the slot as it is
  // then and not as it was after the open.
  const ODBCConnectionSlot& s = ODBCConnectionSlots[1];
  EXPECT_TRUE(s.bConnected);
  EXPECT_FALSE(s.bBusy);
  EXPECT_TRUE(s.ConnectStringOut.contains(QLatin1String("TlShop"))) << s.ConnectStringOut.toStdString();
  QStringList names;
  // Tables are numbered from 1 up to and including the count. Name and type are joined so that one
  // lookup checks both, as in BigCustomers/VIEW.
  for (int i = 1; i <= ODBCTableCount(slot); ++i) names << ODBCTableName(slot, i) + QLatin1Char('/') + ODBCTableType(slot, i);
  EXPECT_TRUE(names.contains(QStringLiteral("Customers/TABLE"))) << names.join(u',').toStdString();
  EXPECT_TRUE(names.contains(QStringLiteral("Order Details/TABLE")));
  EXPECT_TRUE(names.contains(QStringLiteral("BigCustomers/VIEW")));
  // 0 and count + 1 are the nearest numbers outside the valid range; both give an empty name and
  // do not read past the list.
  EXPECT_EQ(ODBCTableName(slot, 0), QString());
  EXPECT_EQ(ODBCTableName(slot, ODBCTableCount(slot) + 1), QString());

  // The cap stops the listing in the driver's order; 0 lists nothing.
  for (int cap : {2, 0}) {
    // The source holds three tables and a view, so a cap of 2 really cuts the list. InitODBCSlots
    // runs after the setting has changed and leaves the open connection usable: LoadODBCTables
    // then fills the same slot again.
    WriteSetting(QStringLiteral("Settings"), QStringLiteral("MaxODBCTables"), cap);
    InitODBCSlots();
    LoadODBCTables(slot);
    EXPECT_EQ(ODBCTableCount(slot), cap);
    EXPECT_FALSE(s.bBusy);
  }
}

TEST_F(OdbcSlots, AllSlotsTakenThenLowestFreeSlotReused) {
  // The opens must hand out slots 1 to kODBCSlotCount in order. One more open then finds none free
  // and answers 0, with the reason in slot 0.
  for (int i = 1; i <= kODBCSlotCount; ++i) ASSERT_EQ(Open(QStringLiteral("DSN=TlShop"), false), i);
  EXPECT_EQ(Open(QStringLiteral("DSN=TlShop"), false), 0);
  EXPECT_TRUE(ODBCConnectionSlots[0].ErrorMessage.contains(QLatin1String("in use"))) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
  // The two are closed in the order 7, 3. If the slot closed first were reused first, the next
  // open would give 7; the expected 3 and then 7 show that the lowest number is taken. This needs
  // kODBCSlotCount to be at least 7.
  CloseODBCConnection(7);
  CloseODBCConnection(3);
  EXPECT_EQ(Open(QStringLiteral("DSN=TlShop"), false), 3);
  EXPECT_EQ(Open(QStringLiteral("DSN=TlShop"), false), 7);
}

TEST_F(OdbcSlots, FailedOpensAnswerZeroAndSaySoInSlotZero) {
  struct Case {
    const char* driver;
    const char* dbq;
    const char* state;    // expected SQLSTATE (prefix)
    const char* message;  // a word of the message
  } cases[] = {
      {"QB", "", "IM002", "not supported"},
      {"SIMPLY", "", "IM002", "not supported"},
      {"PEACH", "DSN=TlShop", "IM002", "not supported"},
      {"", "DSN=NoSuchSource", "IM002", "not found"},
      {"No Such Driver", "", "01000", "No Such Driver"},
  };
  for (const Case& c : cases) {
    QString driver = QString::fromUtf8(c.driver);
    // Slot 0 is wiped for each row. Otherwise the state and message left by the previous failure
    // could satisfy the checks for an open that reported nothing.
    ODBCConnectionSlots[0] = ODBCConnectionSlot{};
    EXPECT_EQ(OpenODBCConnection(driver, QString::fromUtf8(c.dbq), true), 0) << c.driver << c.dbq;
    const ODBCConnectionSlot& zero = ODBCConnectionSlots[0];
    // Passes with the row's own state or with any state starting with IM. For the "No Such Driver"
    // row that admits 01000 as well as, for example, IM002.
    EXPECT_TRUE(zero.SQLState.startsWith(QLatin1String(c.state)) || zero.SQLState.startsWith(QLatin1String("IM")))
        << c.driver << c.dbq << ": " << zero.SQLState.toStdString();
    EXPECT_FALSE(zero.ErrorMessage.isEmpty()) << c.driver << c.dbq;
    // Slot 1 is the lowest free one, so it is the slot a failing open would have been working in.
    // Flags or handles that it did not give back would show here.
    EXPECT_FALSE(ODBCConnectionSlots[1].bConnected);
    EXPECT_FALSE(ODBCConnectionSlots[1].bBusy);
    EXPECT_EQ(ODBCConnectionSlots[1].hDbc, nullptr);
    EXPECT_EQ(ODBCConnectionSlots[1].hEnv, nullptr);
  }
  // The next open takes slot 1: no failure held a slot.
  EXPECT_EQ(Open(QStringLiteral("DSN=TlShop"), false), 1);
}

TEST_F(OdbcSlots, ClosingWhatIsNotOpenChangesNothing) {
  const int slot = Open(QStringLiteral("DSN=TlShop"), false);
  ASSERT_EQ(slot, 1);
  // 0 is the error slot, 2 has not been opened and -1 cannot be an index, so CloseODBCConnection
  // has to turn such numbers away before it touches a handle. Slot 1 must still be connected
  // afterwards.
  for (int n : {0, 2, 33, -1}) CloseODBCConnection(n);
  EXPECT_TRUE(IsODBCSlotOpen(1));
  CloseODBCConnection(1);
  EXPECT_FALSE(IsODBCSlotOpen(1));
  // Closing resets the slot, with -1 as the native error of a slot that has none. A statement sent
  // to the closed slot gives a null handle.
  EXPECT_EQ(ODBCConnectionSlots[1].NativeError, -1);
  EXPECT_EQ(ExecODBCStatement(1, QStringLiteral("SELECT 1")), nullptr);
}

TEST_F(OdbcSlots, ColumnsOfTablesAndQuotedNames) {
  const int slot = Open(QStringLiteral("DSN=TlShop"), false);
  ASSERT_GT(slot, 0);
  // One list is reused for all the calls below, and its columns are numbered from 1.
  // GetODBCColumns therefore has to clear the entries beyond the new count as well as overwrite
  // those within it.
  ODBCColumnList list;
  // Something an earlier, wider list left must not survive.
  list.Columns[5].ColumnName = QStringLiteral("stale");
  ASSERT_TRUE(GetODBCColumns(slot, QStringLiteral("Customers"), list));
  ASSERT_EQ(list.nColumns, 3);
  EXPECT_EQ(list.Columns[1].ColumnName, QStringLiteral("Id"));
  EXPECT_EQ(list.Columns[2].ColumnName, QStringLiteral("Name"));
  EXPECT_EQ(list.Columns[2].ColumnSize, 40);
  EXPECT_EQ(list.Columns[5].ColumnName, QString());
  ASSERT_TRUE(GetODBCColumns(slot, QStringLiteral("Order Details"), list));
  EXPECT_EQ(list.nColumns, 2);
  // An unknown table is not an error: the call succeeds with 0 columns. False is the answer for a
  // slot without a connection, such as 9 below, so callers must check nColumns as well as the
  // result.
  EXPECT_TRUE(GetODBCColumns(slot, QStringLiteral("NoSuchTable"), list));
  EXPECT_EQ(list.nColumns, 0);
  EXPECT_FALSE(GetODBCColumns(9, QStringLiteral("Customers"), list));
}

TEST_F(OdbcSlots, StatementsDescribeAndFetchLongAndNullValuesWhole) {
  const int slot = Open(QStringLiteral("DSN=TlShop"), false);
  ASSERT_GT(slot, 0);
  // The calls have a fixed order: execute, describe the result, fetch until 0 comes back, then
  // free the statement. ORDER BY makes the row with the NULL come first and the long one second,
  // as the checks expect.
  SQLHSTMT st = ExecODBCStatement(slot, QStringLiteral("SELECT Id, Name, Notes FROM Customers ORDER BY Id"));
  ASSERT_NE(st, nullptr) << ODBCConnectionSlots[static_cast<size_t>(slot)].ErrorMessage.toStdString();
  ODBCColumnList list;
  list.Columns[4].Value = QStringLiteral("stale");
  // Returns the number of result columns and puts their names into the list. It also empties
  // values beyond that number, so the text planted in column 4 must be gone.
  ASSERT_EQ(DescribeODBCResult(slot, st, list), 3);
  EXPECT_EQ(list.Columns[3].ColumnName, QStringLiteral("Notes"));
  EXPECT_TRUE(list.Columns[4].Value.IsEmpty());
  // Each successful fetch returns the column count and replaces the values in the same list, so a
  // row has to be read before the next fetch.
  ASSERT_EQ(FetchODBCRow(slot, st, list), 3);
  EXPECT_EQ(list.Columns[2].Value.ToString(), QStringLiteral("O'Brien"));
  EXPECT_TRUE(list.Columns[3].Value.IsNull());
  ASSERT_EQ(FetchODBCRow(slot, st, list), 3);
  EXPECT_EQ(list.Columns[3].Value.ToString(), QString(5000, QLatin1Char('x')));
  // The table has two rows, so the third fetch reports the end with 0. A null statement gives the
  // same answer, and a caller's loop ends in both cases.
  EXPECT_EQ(FetchODBCRow(slot, st, list), 0);
  FreeODBCStatement(slot, st);
  EXPECT_EQ(FetchODBCRow(slot, nullptr, list), 0);
}

TEST_F(OdbcSlots, DiagnosticsOfAFailedStatement) {
  const int slot = Open(QStringLiteral("DSN=TlShop"), false);
  ASSERT_GT(slot, 0);
  EXPECT_EQ(ExecODBCStatement(slot, QStringLiteral("SELECT * FROM NoSuchTable")), nullptr);
  // Unlike a failed open, a failed statement leaves its diagnostics in the connection's own slot.
  // The connection itself stays open and can run further statements.
  const ODBCConnectionSlot& s = ODBCConnectionSlots[static_cast<size_t>(slot)];
  // An SQLSTATE is five characters long, so this catches a state that was cut short or has a
  // terminator counted in.
  EXPECT_EQ(s.SQLState.size(), 5);
  EXPECT_TRUE(s.ErrorMessage.contains(QLatin1String("NoSuchTable"))) << s.ErrorMessage.toStdString();
  EXPECT_TRUE(IsODBCSlotOpen(slot));
}

TEST_F(OdbcSlots, DataSourceAndDriverLists) {
  ListDataSources(true, true);
  QStringList all;
  // ListDataSources fills one shared list, read through DataSourceCount and DataSourceName with
  // numbers from 1. The names are copied out here because the calls below fill that list anew.
  for (int i = 1; i <= DataSourceCount(); ++i) all << DataSourceName(i);
  EXPECT_TRUE(all.contains(QStringLiteral("TlShop"))) << all.join(u',').toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("TlSystemOnly")));
  // With false as the first argument the second one must make no difference: both rounds expect
  // exactly the one source.
  for (bool bAll : {false, true}) {
    ListDataSources(false, bAll);
    QStringList sys;
    for (int i = 1; i <= DataSourceCount(); ++i) sys << DataSourceName(i);
    EXPECT_EQ(sys, QStringList{QStringLiteral("TlSystemOnly")});
  }
  ListDataSources(true, false);
  EXPECT_EQ(DataSourceName(1), QStringLiteral("TlShop"));

  ListDrivers();
  QStringList drivers;
  for (int i = 1; i <= DriverCount(); ++i) drivers << DriverName(i);
  EXPECT_TRUE(drivers.contains(QStringLiteral("SQLite3")));
  EXPECT_TRUE(drivers.contains(QStringLiteral("MariaDB Unicode")));
  // indexOf counts from 0 and gives -1 when the name is missing. Adding 1 turns that into the
  // list's own numbering, with 0 for a missing driver, which the assertion below catches before
  // the number is used.
  const int at = static_cast<int>(drivers.indexOf(QStringLiteral("MDBTools"))) + 1;
  ASSERT_GT(at, 0);
  EXPECT_TRUE(DriverAttributes(at).contains(QLatin1String(" : "))) << DriverAttributes(at).toStdString();
  // The driver manager hands out attributes as strings separated by null characters. None of these
  // may be left in the text meant for display.
  EXPECT_FALSE(DriverAttributes(at).contains(QChar(0)));
  EXPECT_EQ(FindAccessDriver(), QString());
  EXPECT_EQ(ListEntryName(QString()), QString());
}

// ---------------------------------------------------------------------------------------------
// The MariaDB server: the log-in prompt, quoted names, long values.

class OdbcMariaSlots : public OdbcSlots {
 protected:
  // The base SetUp runs first, so the slots are initialised even when the test is skipped and
  // TearDown then closes connections. GTEST_SKIP in SetUp keeps the test body from running.
  void SetUp() override {
    OdbcSlots::SetUp();
    conn_ = OdbcTestEnv::MariaDbConnStr();
    if (conn_.isEmpty()) GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set (scripts/mariadb-test-server.sh start)";
  }
  // The server's connection text without its password, and the password.
  QString withoutPassword(QString* password) const {
    // For UID=u;PWD=p;SERVER=h this gives UID=u;SERVER=h and the password p. The value is taken to
    // end at the first semicolon, so the server's own password must not contain one. Without a PWD
    // pair the text stays as it is and the password comes back empty.
    QString text = conn_;
    const QRegularExpression pwd(QStringLiteral("PWD=([^;]*);?"), QRegularExpression::CaseInsensitiveOption);
    const auto m = pwd.match(text);
    if (password) *password = m.captured(1);
    text.remove(pwd);
    return text;
  }
  QString conn_;
};

TEST_F(OdbcMariaSlots, AnUnattendedLogInThatTheServerRefusedKeepsTheDriversMessage) {
  QString password;
  QString wrong = withoutPassword(&password);
  // Cutting out the password may leave the text with or without a closing semicolon, depending on
  // where the pair stood, so one is added just when it is missing.
  wrong += (wrong.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + QStringLiteral("PWD=wrong-password;");
  // The program's prompt refuses to ask in an unattended run: nobody cancelled anything.
  SetODBCPromptHook([](ODBCPromptFields&) { return false; });
  // The flag is global, so it is set for this one open and taken back before anything is checked.
  tl::SetUnattendedRun(true);
  EXPECT_EQ(Open(wrong, false), 0);
  tl::SetUnattendedRun(false);
  EXPECT_NE(ODBCConnectionSlots[0].SQLState, QStringLiteral("Cancl"));
  EXPECT_FALSE(ODBCConnectionSlots[0].ErrorMessage.isEmpty());
  EXPECT_NE(ODBCConnectionSlots[0].ErrorMessage, QStringLiteral("Cancelled by user"));
  // The word comes from the server's refusal, which shows that the driver's own message got
  // through and was not replaced by a cancel text.
  EXPECT_TRUE(ODBCConnectionSlots[0].ErrorMessage.contains(QStringLiteral("denied"), Qt::CaseInsensitive))
      << ODBCConnectionSlots[0].ErrorMessage.toStdString();
}

TEST_F(OdbcMariaSlots, PromptHookAnswersOrCancelsTheLogIn) {
  QString password;
  const QString bare = withoutPassword(&password);
  // With an empty password the bare text would be complete already, and there would be no refusal
  // for the prompt to answer.
  ASSERT_FALSE(password.isEmpty());
  // Without a prompt the refusal is the error.
  EXPECT_EQ(Open(bare, false), 0);
  EXPECT_FALSE(ODBCConnectionSlots[0].ErrorMessage.isEmpty());

  int asked = 0;
  // The hook is called after a first attempt has failed, so lastError must already hold the
  // refusal. The database and user are compared with fixed names, which the server's connection
  // text has to use.
  SetODBCPromptHook([&](ODBCPromptFields& f) {
    ++asked;
    EXPECT_EQ(f.database, QStringLiteral("tallomir_test"));
    EXPECT_EQ(f.user, QStringLiteral("tallomir"));
    EXPECT_TRUE(f.password.isEmpty());
    EXPECT_FALSE(f.lastError.isEmpty());
    return false;
  });
  EXPECT_EQ(Open(bare, false), 0);
  // Returning false ends the log-in at once: no second question, the state and text of a cancel in
  // slot 0, and slot 1 free again.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ODBCConnectionSlots[0].SQLState, QStringLiteral("Cancl"));
  EXPECT_EQ(ODBCConnectionSlots[0].ErrorMessage, QStringLiteral("Cancelled by user"));
  EXPECT_FALSE(ODBCConnectionSlots[1].bBusy);

  // A wrong answer is asked again; the right one connects.
  asked = 0;
  SetODBCPromptHook([&](ODBCPromptFields& f) {
    // The first answer is wrong and also holds a semicolon and braces, so it must be quoted in the
    // string and then replaced whole by the second answer. A remnant of it would spoil the next
    // attempt.
    f.password = ++asked == 1 ? QStringLiteral("wrong;{pw}") : password;
    return true;
  });
  const int slot = Open(bare, true);
  ASSERT_GT(slot, 0) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
  EXPECT_EQ(asked, 2);
  EXPECT_GT(ODBCTableCount(slot), -1);
}

// The log-in typed at the prompt reaches the server as typed: a user whose password holds "}",
// ";", "{", "=" (a leading one too) or blanks inside logs in through the string the prompt wrote,
// in a connection slot and through the data layer's open alike; the same string with a password
// one character short is refused.
TEST_F(OdbcMariaSlots, AwkwardPasswordsTypedAtThePromptLogInOnTheServer) {
  const char* const passwords[] = {"close}brace", "semi;colon", "{open", "key=value", "=leading", "blanks in side",
                                   "}{;= all }} of ;{ them="};
  for (const char* typed : passwords) {
    const QString password = QString::fromUtf8(typed);
    SCOPED_TRACE(typed);
    tltest::ServerUser user(conn_, QString(), password);
    ASSERT_TRUE(user.Made()) << user.Problem().toStdString();
    // The server's string for this user, without any password: the prompt supplies it.
    const QString bare = WithConnectionLogin(withoutPassword(nullptr), user.Name(), QString());
    // A password left in the text would let the log-in succeed without asking, and the test would
    // prove nothing about the prompt.
    ASSERT_FALSE(bare.contains(QStringLiteral("PWD="), Qt::CaseInsensitive)) << bare.toStdString();
    for (const bool right : {true, false}) {
      // The wrong answer is the password without its last character, for example "=leadin" for
      // "=leading". Its refusal shows that the server compares the full text and that a value cut
      // short would be noticed.
      const QString answer = right ? password : password.chopped(1);
      int asked = 0;
      SetODBCPromptHook([&](ODBCPromptFields& f) {
        EXPECT_EQ(f.user, user.Name());
        f.password = answer;
        // True for the first question and false for any later one. A refused password would
        // otherwise be asked for again with the same answer, without end.
        return ++asked == 1;
      });
      const int slot = Open(bare, false);
      EXPECT_EQ(slot > 0, right) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
      if (slot > 0) CloseODBCConnection(slot);
      // The "Password Required" prompt's answer, put into the string the data layer opens.
      const QString answered = WithAnsweredLogin(bare, user.Name(), answer);
      // The second route has no hook: the answer is already in the string. It must agree with the
      // slot's result for the right and for the wrong password.
      std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), answered);
      EXPECT_EQ(conn != nullptr, right) << LastErrorText.toStdString();
      if (conn) svCloseDB(conn);
    }
  }
  SetODBCPromptHook({});
}

TEST_F(OdbcMariaSlots, LongNullAndQuotedNames) {
  const int slot = Open(conn_, false);
  ASSERT_GT(slot, 0) << ODBCConnectionSlots[0].ErrorMessage.toStdString();
  // The process number keeps runs that share the server apart, as in "tl1234 odbc slots". The
  // blanks force the name to be quoted with backquotes in the SQL below.
  const QString table = QStringLiteral("tl%1 odbc slots").arg(QCoreApplication::applicationPid());
  auto exec = [&](const QString& sql) {
    SQLHSTMT h = ExecODBCStatement(slot, sql);
    EXPECT_NE(h, nullptr) << sql.toStdString() << ": " << ODBCConnectionSlots[static_cast<size_t>(slot)].ErrorMessage.toStdString();
    FreeODBCStatement(slot, h);
  };
  // Process numbers come round again, so a table left by an earlier run that stopped halfway may
  // have the same name.
  exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(table));
  exec(QStringLiteral("CREATE TABLE `%1` (id INT, body LONGTEXT, note VARCHAR(10))").arg(table));
  // REPEAT makes 20000 copies of two characters, which is the length of 40000 checked after the
  // fetch.
  exec(QStringLiteral("INSERT INTO `%1` VALUES (1, REPEAT('ab', 20000), NULL)").arg(table));
  // The connection was opened without its table list, and the table was created after that, so the
  // list has to be loaded here before it can be searched.
  LoadODBCTables(slot);
  bool listed = false;
  for (int i = 1; i <= ODBCTableCount(slot); ++i) {
    listed = listed || ODBCTableName(slot, i) == table;
    // The connection's own database only: no table of the server's system schemas.
    for (const char* other : {"global_status", "session_status", "TABLES", "COLUMNS", "user"})
      EXPECT_NE(ODBCTableName(slot, i), QString::fromLatin1(other));
  }
  EXPECT_TRUE(listed);
  ODBCColumnList list;
  ASSERT_TRUE(GetODBCColumns(slot, table, list));
  ASSERT_EQ(list.nColumns, 3);
  EXPECT_EQ(list.Columns[2].ColumnName, QStringLiteral("body"));
  SQLHSTMT st = ExecODBCStatement(slot, QStringLiteral("SELECT id, body, note FROM `%1`").arg(table));
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(DescribeODBCResult(slot, st, list), 3);
  // A long text's size does not fit 16 bits: kept whole (or -1 when unlimited), never wrapped.
  EXPECT_TRUE(list.Columns[2].ColumnSize == -1 || list.Columns[2].ColumnSize > 65535) << list.Columns[2].ColumnSize;
  ASSERT_EQ(FetchODBCRow(slot, st, list), 3);
  EXPECT_EQ(list.Columns[2].Value.ToString().size(), 40000);
  EXPECT_TRUE(list.Columns[3].Value.IsNull());
  FreeODBCStatement(slot, st);
  exec(QStringLiteral("DROP TABLE `%1`").arg(table));
}

}  // namespace
