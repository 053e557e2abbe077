// Creating and filling the designer's tables on a working database and on the MariaDB test
// server: the rows against what Python's sqlite3 makes of the generation script, the overwrite
// answers, Cancel, an unset parameter, item queries, the script's name, and kills at every moment
// of a run over an old table (each table left as it was or whole).
#include "designer/TableGeneration.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"

#include "support/KillChild.h"
#include "support/TestEnv.h"
#include "support/TestStore.h"

#include <QLocale>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#ifndef TL_TEST_QSTRING_PRINTTO
#define TL_TEST_QSTRING_PRINTTO
// Runs table generation against real databases and checks what is left in them, what the user was
// asked and told, and what the script holds. The fixture puts recording sinks in place of the
// global message and status sinks, opens the store and builds a definition. Run then queues the
// answers, sets the hooks and calls GenerateTables, and the tests compare the outcome with the
// rows read back. The kill test stands outside the fixture, uses SQLite files only and answers
// through a hook. Both hand the previous sinks back at the end.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

namespace tltest {
namespace {

using namespace tl::designer;

TEST(DesignerGeneration, ScriptNamesAndTypes) {
  const QString data = tl::UserDataFolder() + QLatin1Char('/');
  // The script goes to the user data folder, wherever the definition lies. One TableDef ending is
  // dropped, in any letter case, and other endings stay, so a definition called Sales.tlSQL gives
  // Sales.tlSQL.tlSQL.
  struct Name {
    const char* def;
    const char* script;
  } names[] = {{"/x/Sales.TableDef", "Sales.tlSQL"}, {"/x/Sales.tabledef", "Sales.tlSQL"},
               {"/x/Sales", "Sales.tlSQL"},          {"/x/a.TableDef.TableDef", "a.TableDef.tlSQL"},
               {"/x/Sales.tlSQL", "Sales.tlSQL.tlSQL"}};  // never the definition file itself
  for (const Name& n : names) EXPECT_EQ(GenerationScriptPath(QString::fromUtf8(n.def)), data + QString::fromUtf8(n.script)) << n.def;

  const auto mapType = [](const QString& c) { return c == QLatin1String("Date") ? QStringLiteral("DATETIME") : c; };
  struct Type {
    const char* cell;
    const char* created;
  } types[] = {{"Date", "DATETIME"}, {"Integer", "Integer(10)"}, {"Double", "Double(10,0)"}, {"Character(30)", "Character(30)"},
               {"Numeric(12,2)", "Numeric(12,2)"}, {"Text", "Text(10)"}};
  // A type without a size gets one, such as Integer(10) or Double(10,0), while a type that brings
  // its own keeps it. The mapped DATETIME is left without a size.
  for (const Type& t : types) EXPECT_EQ(GeneratedColumnType(QString::fromUtf8(t.cell), mapType), QString::fromUtf8(t.created)) << t.cell;
  // The name is cut at the opening bracket only when the closing one is there as well.
  EXPECT_EQ(GeneratedTableName(QStringLiteral("Orders(x)")), QStringLiteral("Orders"));
  EXPECT_EQ(GeneratedTableName(QStringLiteral("Orders(x")), QStringLiteral("Orders(x"));

  TableDefGrid g;
  g.AddRootRow(1, QString());
  g.AddTableRow(2, QStringLiteral("T"), QString());
  g.AddColumnRow(3, QStringLiteral("A"), QStringLiteral("Date"), QString(), QString());
  g.AddColumnRow(4, QStringLiteral("B"), QStringLiteral("Character(5)"), QString(), QString());
  EXPECT_EQ(CreateTableText(g, 2, mapType), QStringLiteral("CREATE TABLE [T] \r\n(\r\n [A] DATETIME,\r\n [B] Character(5)\r\n);"));
}

class GenerationTest : public ::testing::TestWithParam<Store> {
 protected:
  // The sinks go in before anything that can stop the set-up. After a skip or a failure here the
  // test body does not run but TearDown does, and it then has the previous sinks to restore and
  // may find no connection.
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        // In CI a missing connection string is a failure, so the server tests cannot drop out
        // unnoticed; elsewhere they are skipped.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      conn_ = tl::svOpenDB(QString(), connStr);
      // The server is shared between runs, so table names carry the process id and a counter that
      // rises with each test. Process 4711 gets tlg4711_1_Orders first. SQLite needs no prefix
      // because each test has a new file.
      static int counter = 0;
      prefix_ = QStringLiteral("tlg%1_%2_").arg(QCoreApplication::applicationPid()).arg(++counter);
    } else {
      path_ = FreshDir(QStringLiteral("designer")) + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
      conn_ = tl::svOpenDB(path_);
    }
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
  }
  // On the server the tables outlive the test, so the three names the tests use are dropped. The
  // results are ignored because a test need not have made all of them. The sinks must be put back
  // here: the recording ones are members, and the global pointers would outlive them.
  void TearDown() override {
    if (conn_) {
      if (GetParam() == Store::MariaDB)
        for (const QString& t : {T("Orders"), T("Lines"), T("Names")}) (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table [") + t + QLatin1Char(']'));
      tl::svCloseDB(conn_);
    }
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }
  QString T(const char* name) const { return prefix_ + QString::fromUtf8(name); }

  // Orders: 2500 rows of a sequence, a random number, a random date and a fixed text with an
  // apostrophe; Lines: 5 rows of a random number and a made-up code.
  TableDefGrid Definition(const QString& ordersRows = QStringLiteral("2500")) {
    // Orders is row 2 with its columns in rows 3 to 6, and Lines is row 7 with rows 8 and 9. The
    // unset parameter test changes row 8 by number, so the order matters.
    TableDefGrid g;
    g.AddRootRow(1, QStringLiteral("Sales.TableDef"));
    g.AddTableRow(2, T("Orders"), ordersRows);
    g.AddColumnRow(3, QStringLiteral("Id"), QStringLiteral("Integer"), QString(), QStringLiteral("NumberSequence([From=1],[Increment=1])"));
    g.AddColumnRow(4, QStringLiteral("Amount"), QStringLiteral("Double"), QString(), QStringLiteral("RandomNumber([From=1],[UpTo=100])"));
    g.AddColumnRow(5, QStringLiteral("Placed"), QStringLiteral("Character(10)"), QString(),
                   QStringLiteral("RandomDate([FromDate=2024-01-01],[ToDate=2024-12-31])"));
    g.AddColumnRow(6, QStringLiteral("Note"), QStringLiteral("Character(20)"), QString(), QStringLiteral("FixedValue([Text=O'Brien])"));
    g.AddTableRow(7, T("Lines"), QStringLiteral("5"));
    g.AddColumnRow(8, QStringLiteral("Qty"), QStringLiteral("Integer"), QString(), QStringLiteral("RandomNumber(1,6)"));
    // The two lines of this source are joined into one value: the plain text ID- and then the next
    // number, which gives ID-1 to ID-5.
    g.AddColumnRow(9, QStringLiteral("Code"), QStringLiteral("Character(12)"), QString(), QStringLiteral("ID-<crlf>NumberSequence(1,1)"));
    return g;
  }

  // No ask hook is set, so the overwrite questions reach the message sink, which replies from
  // answers in order. The assignment also drops replies left from an earlier run. The closed list
  // and the refreshed counter are not reset and add up over the runs of one test.
  GenerationOutcome Run(const TableDefGrid& g, std::deque<int> answers = {}) {
    GenerationHooks hooks;
    hooks.closeTable = [this](const QString& t) { closed << t; };
    hooks.tablesChanged = [this]() { ++refreshed; };
    messages_.answers = std::move(answers);
    return GenerateTables(g, conn_, QStringLiteral("/somewhere/Sales.TableDef"), hooks);
  }

  // Gives one string per record, its values joined by bars in column order. The caller names a
  // sort column, since a select without one promises no order. If the table cannot be opened, the
  // test is marked as failed and the list is empty.
  QStringList Rows(const QString& table, const char* order) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + table + QStringLiteral("] Order By ") + QString::fromUtf8(order), QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    if (!rs) return out;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) values << rs->Value(i).ToString();
      out << values.join(QLatin1Char('|'));
    }
    tl::svCloseRS(rs);
    return out;
  }
  long long Count(const QString& table) { return tl::svRecordCount(conn_, table); }
  QStringList Prompts() const {
    QStringList out;
    for (const auto& c : messages_.calls) out << c.prompt;
    return out;
  }

  QString path_, prefix_;
  std::shared_ptr<tl::ado::Connection> conn_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  QStringList closed;
  int refreshed = 0;
};

TEST_P(GenerationTest, CreatesAndFillsEveryTableWithItsScript) {
  // Fewer rows on the server, where each INSERT is a round trip.
  const bool server = GetParam() == Store::MariaDB;
  const GenerationOutcome out = Run(Definition(server ? QStringLiteral("1200") : QStringLiteral("2500")));
  ASSERT_TRUE(out.started);
  EXPECT_EQ(out.created, 2);
  EXPECT_EQ(out.filled, 2);
  EXPECT_TRUE(out.cutShort.isEmpty()) << out.cutShort.join(QLatin1Char('\n')).toStdString();
  // The five rows of Lines are added to those of Orders: 1200 + 5 on the server, 2500 + 5 on
  // SQLite.
  EXPECT_EQ(out.rowsInserted, server ? 1205 : 2505);
  EXPECT_EQ(refreshed, 1);
  ASSERT_FALSE(messages_.calls.empty());
  EXPECT_TRUE(messages_.calls.back().prompt.startsWith(QStringLiteral("2 tables created.\r\n2 tables filled."))) << Prompts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Count(T("Orders")), server ? 1200 : 2500);
  // Status every 1000 rows with its share of the table.
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:") + QLocale().toString(1000) + QStringLiteral(" rows processed"))) << status_.calls.join(QLatin1Char(' ')).toStdString();
  // The share is that of the current table: 1000 of 1200 rows is 83 percent with the fraction cut
  // off, and 1000 of 2500 is 40.
  EXPECT_TRUE(status_.calls.contains(server ? QStringLiteral("progress:83") : QStringLiteral("progress:40")));
  if (!server) {
    EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:") + QLocale().toString(2000) + QStringLiteral(" rows processed")));
    EXPECT_TRUE(status_.calls.contains(QStringLiteral("progress:80")));
  }
  EXPECT_FALSE(status_.shown);

  const QStringList lines = Rows(T("Lines"), "[Code]");
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("|ID-1"))) << lines[0].toStdString();
  const QStringList orders = Rows(T("Orders"), "[Id]");
  ASSERT_EQ(orders.size(), server ? 1200 : 2500);
  EXPECT_TRUE(orders[0].startsWith(QStringLiteral("1|"))) << orders[0].toStdString();
  EXPECT_TRUE(orders[0].endsWith(QStringLiteral("|O'Brien"))) << orders[0].toStdString();

  // The script: DROP and CREATE of each table, then one INSERT per row.
  QFile f(out.scriptPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << out.scriptPath.toStdString();
  const QString script = QString::fromUtf8(f.readAll());
  // The script begins with a DROP even though Orders did not exist before this run.
  EXPECT_TRUE(script.startsWith(QStringLiteral("DROP TABLE [") + T("Orders") + QStringLiteral("];\r\nCREATE TABLE [") + T("Orders") +
                                QStringLiteral("] \r\n(\r\n [Id] ")))
      << script.left(200).toStdString();
  EXPECT_EQ(script.count(QStringLiteral("Insert Into [")), server ? 1205 : 2505);
  EXPECT_TRUE(script.contains(QStringLiteral("Insert Into [") + T("Orders") + QStringLiteral("] ([Id],[Amount],[Placed],[Note]) VALUES (1,")));
  // Note is the last column, so its value closes the statement. The apostrophe of O'Brien must be
  // doubled or it would end the SQL text early.
  EXPECT_TRUE(script.contains(QStringLiteral(",'O''Brien');\r\n")));

  if (GetParam() != Store::Sqlite) return;
  // Python's sqlite3 runs the script's CREATE and INSERT lines on an empty database; its tables
  // hold the same rows as ours.
  tl::svCloseDB(conn_);
  // The connection is let go before another process opens the same file.
  conn_.reset();
  // The DROP lines are filtered out because in an empty database they would fail and end the
  // script. Opening the file with an empty newline setting keeps its line ends, which the split
  // relies on. Both sides are read by rowid, so the order of insertion is compared as well as the
  // values.
  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import sqlite3,sys\n"
                           "text=open(sys.argv[1],encoding='utf-8',newline='').read()\n"
                           "body='\\r\\n'.join(l for l in text.split('\\r\\n') if not l.startswith('DROP TABLE'))\n"
                           "m=sqlite3.connect(':memory:')\n"
                           "m.executescript(body)\n"
                           "ours=sqlite3.connect(sys.argv[2])\n"
                           "for t in sys.argv[3:]:\n"
                           "  a=[tuple(r) for r in m.execute('SELECT * FROM \"%s\" ORDER BY rowid' % t)]\n"
                           "  b=[tuple(r) for r in ours.execute('SELECT * FROM \"%s\" ORDER BY rowid' % t)]\n"
                           "  print(t, len(a), 'same' if a==b else 'differ %r %r' % (a[:2], b[:2]))\n"),
            out.scriptPath, path_, T("Orders"), T("Lines")});
  // This is also false when python3 cannot be started, so a machine without it fails here.
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
            T("Orders") + QStringLiteral(" 2500 same\n") + T("Lines") + QStringLiteral(" 5 same\n"));
  conn_ = tl::svOpenDB(path_);
}

TEST_P(GenerationTest, TheOverwriteAnswers) {
  // The old table has the same four columns as the definition, so after a No the generated rows
  // fit into it. The three runs below build on one another.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("CREATE TABLE [") + T("Orders") + QStringLiteral("] ([Id] INTEGER, [Amount] DOUBLE, [Placed] VARCHAR(10), [Note] VARCHAR(20))")));
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("INSERT INTO [") + T("Orders") + QStringLiteral("] VALUES (0, 0, 'x', 'kept')")));
  // No: the table stays and gets the new rows as well.
  GenerationOutcome out = Run(Definition(QStringLiteral("3")), {tl::vbNo});
  // Orders is kept and only Lines is created. The one old row and three new ones make 4.
  EXPECT_EQ(out.kept, 1);
  EXPECT_EQ(out.created, 1);
  EXPECT_EQ(Count(T("Orders")), 4);
  ASSERT_FALSE(messages_.calls.empty());
  EXPECT_EQ(messages_.calls[0].prompt, T("Orders") + QStringLiteral(" already exists. Overwrite?"));
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbYesNoCancel);
  EXPECT_TRUE(closed.isEmpty());
  // Cancel: nothing further is created or filled, and no closing message.
  messages_.calls.clear();
  // Both tables exist by now, and Cancel at the question about Orders also ends the run for Lines,
  // which is not asked about.
  out = Run(Definition(QStringLiteral("3")), {tl::vbCancel});
  EXPECT_TRUE(out.stoppedInCreate);
  EXPECT_EQ(Count(T("Orders")), 4);
  EXPECT_EQ(messages_.calls.size(), 1u);
  // Yes, twice: its tab is closed, it is made anew and filled.
  messages_.calls.clear();
  // Two answers are needed because the first run made Lines. Orders then holds 3 rows, not 7,
  // since the old ones went with the old table. The closed list names just these two tables, as
  // neither No nor Cancel closed one.
  out = Run(Definition(QStringLiteral("3")), {tl::vbYes, tl::vbYes});
  EXPECT_EQ(out.created, 2);
  EXPECT_EQ(closed, (QStringList{T("Orders"), T("Lines")}));
  EXPECT_EQ(Count(T("Orders")), 3);
  EXPECT_EQ(Count(T("Lines")), 5);
}

TEST_P(GenerationTest, CancelLeavesEveryTableAsItWas) {
  // Cancel in the middle of Orders: its rows go, an old Orders it would replace stays as it was,
  // and the tables after it are not touched. No work table is left.
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old table" : "a new table");
    (void)tl::svExecSQL(conn_, QStringLiteral("DROP TABLE [") + T("Orders") + QLatin1Char(']'));
    (void)tl::svExecSQL(conn_, QStringLiteral("DROP TABLE [") + T("Lines") + QLatin1Char(']'));
    if (old) {
      // The old table has two columns where the definition has four, so a replaced table would
      // show in its shape as well as in its rows.
      ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("CREATE TABLE [") + T("Orders") + QStringLiteral("] ([Id] INTEGER, [Note] VARCHAR(20))")));
      ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("INSERT INTO [") + T("Orders") + QStringLiteral("] VALUES (7, 'old')")));
    }
    messages_.calls.clear();
    // The poll counter runs on from one pass to the next, so it starts over here and both passes
    // are cancelled at the same poll.
    status_.polls = 0;
    status_.cancelAtPoll = 300;
    // The Yes is used only in the pass with an old Orders; in the other pass there is nothing to
    // ask about.
    const GenerationOutcome out = Run(Definition(QStringLiteral("5000")), {tl::vbYes});
    status_.cancelAtPoll = 0;
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.created, 0);
    EXPECT_EQ(out.rowsInserted, 0);
    ASSERT_EQ(out.cutShort.size(), 1);
    // The report gives 0 rows although some had been inserted by then, because a cancel takes them
    // back. Lines was not begun and so has no entry.
    EXPECT_EQ(out.cutShort[0], T("Orders") + QStringLiteral(": 0 rows, stopped: cancelled"));
    EXPECT_EQ(tl::svTableExists(conn_, T("Orders")), old);
    if (old) {
      EXPECT_EQ(Rows(T("Orders"), "[Id]"), QStringList{QStringLiteral("7|old")});
    }
    EXPECT_FALSE(tl::svTableExists(conn_, T("Lines")));
    std::vector<tl::ado::CatalogTable> tables;
    ASSERT_TRUE(conn_->Tables(tables).ok());
    // The catalogue of the server may also list work tables of other runs. A name counts only if
    // it contains this test's Orders with its prefix, so those do not disturb the check.
    for (const auto& t : tables)
      EXPECT_FALSE(t.name.startsWith(QStringLiteral("svTempT"), Qt::CaseInsensitive) && t.name.contains(T("Orders")))
          << t.name.toStdString();
  }
}

TEST_P(GenerationTest, AnUnsetParameterStopsBeforeAnythingIsMade) {
  TableDefGrid g = Definition();
  // A question mark is a parameter without a value. It sits in Lines, the second table, so the
  // missing Orders below shows that the whole definition is checked before the first table is
  // made.
  g.SetCell(8, kSourceCol, QStringLiteral("RandomNumber([From=?],[UpTo=6])"));
  const GenerationOutcome out = Run(g);
  EXPECT_FALSE(out.started);
  EXPECT_EQ(out.unsetRow, 8);
  EXPECT_FALSE(tl::svTableExists(conn_, T("Orders")));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Qty: Column has one or more missing source parameters"));
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbCritical);
}

TEST_P(GenerationTest, ItemQueriesAndTheirEnd) {
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("CREATE TABLE [") + T("Names") + QStringLiteral("] ([Name] VARCHAR(10), [City] VARCHAR(10))")));
  for (const char* v : {"('Ann','Oslo')", "('Bob','Rome')", "('Cy','Lima')"})
    ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("INSERT INTO [") + T("Names") + QStringLiteral("] VALUES ") + QString::fromUtf8(v)));
  TableDefGrid g;
  g.AddRootRow(1, QString());
  g.AddTableRow(2, T("Orders"), QStringLiteral("5"));
  const QString query = QStringLiteral("Select [Columns=Name, City] From [Table=") + T("Names") + QStringLiteral("] Where [Where=1 = 1] Order By Name");
  // Items takes the records of the query in order, and its first column fills Name. ItemFrom in
  // the next column reads City from the record that Name is on, so Ann stays with Oslo.
  // RandomItems picks a record of its own for each row.
  g.AddColumnRow(3, QStringLiteral("Name"), QStringLiteral("Character(10)"), QString(), QStringLiteral("Items(") + query + QLatin1Char(')'));
  g.AddColumnRow(4, QStringLiteral("City"), QStringLiteral("Character(10)"), QString(), QStringLiteral("ItemFrom(Name,City)"));
  g.AddColumnRow(5, QStringLiteral("Any"), QStringLiteral("Character(10)"), QString(), QStringLiteral("RandomItems(") + query + QLatin1Char(')'));
  const GenerationOutcome out = Run(g);
  // Three records for five rows: the fourth row ends the fill, which is reported.
  EXPECT_EQ(out.filled, 0);
  // A source that runs out is handled differently from a cancel: the table does not count as
  // filled, but the three rows made so far stay in it.
  ASSERT_EQ(out.cutShort.size(), 1);
  const QStringList rows = Rows(T("Orders"), "[Name]");
  ASSERT_EQ(rows.size(), 3) << Prompts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Ann|Oslo|"))) << rows[0].toStdString();
  EXPECT_TRUE(rows[2].startsWith(QStringLiteral("Cy|Lima|"))) << rows[2].toStdString();
  // Section 2 counts from 0 and is the third value, Any. It is random, so the check is only that
  // it is one of the three names.
  for (const QString& r : rows) EXPECT_TRUE(QStringList({QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")}).contains(r.section(QLatin1Char('|'), 2))) << r.toStdString();
  EXPECT_TRUE(messages_.calls.back().prompt.contains(QStringLiteral("3 rows, stopped: Items: no record 4"))) << messages_.calls.back().prompt.toStdString();
}

// A run killed at its commits and rows (support/KillChild.h): the old Orders stays as it was until
// its new table is whole, whether it is overwritten (Yes) or gets the new rows (No).
TEST(DesignerGenerationKill, AKillLeavesEveryTableAsItWasOrWhole) {
  // This test has no fixture, so it installs the recording sinks itself and restores them at its
  // end.
  tl::RecordingMessageSink messages;
  tl::MessageSink* previous = tl::SetMessageSink(&messages);
  tl::RecordingStatusSink status;
  tl::StatusSink* previousStatus = tl::SetStatusSink(&status);
  for (const int answer : {tl::vbYes, tl::vbNo}) {
    SCOPED_TRACE(answer == tl::vbYes ? "overwritten" : "kept");
    const QString base = FreshDir(QStringLiteral("designerkill")) + QStringLiteral("/base.db");
    ASSERT_TRUE(tl::ado::CreateSqliteDatabase(base).ok());
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(base);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(tl::svExecSQL(conn, QStringLiteral("CREATE TABLE [Orders] ([Id] INTEGER, [Amount] DOUBLE, [Placed] VARCHAR(10), [Note] VARCHAR(20))")));
    ASSERT_TRUE(tl::svExecSQL(conn, QStringLiteral("INSERT INTO [Orders] VALUES (0, 1.5, '2020-01-01', 'old')")));
    tl::svCloseDB(conn);
    TableDefGrid g;
    g.AddRootRow(1, QStringLiteral("Sales.TableDef"));
    g.AddTableRow(2, QStringLiteral("Orders"), QStringLiteral("3000"));
    g.AddColumnRow(3, QStringLiteral("Id"), QStringLiteral("Integer"), QString(), QStringLiteral("NumberSequence([From=1],[Increment=1])"));
    g.AddColumnRow(4, QStringLiteral("Amount"), QStringLiteral("Double"), QString(), QStringLiteral("RandomNumber([From=1],[UpTo=100])"));
    g.AddColumnRow(5, QStringLiteral("Placed"), QStringLiteral("Character(10)"), QString(),
                   QStringLiteral("RandomDate([FromDate=2024-01-01],[ToDate=2024-12-31])"));
    g.AddColumnRow(6, QStringLiteral("Note"), QStringLiteral("Character(20)"), QString(), QStringLiteral("FixedValue([Text=new])"));
    g.AddTableRow(7, QStringLiteral("Lines"), QStringLiteral("1500"));
    g.AddColumnRow(8, QStringLiteral("Qty"), QStringLiteral("Integer"), QString(), QStringLiteral("NumberSequence(1,1)"));
    // The function runs the generation on the connection it is given and returns true only when
    // both Orders and Lines were filled, so a run that stopped early does not pass for a whole
    // one. The definition is held by reference and must outlive the call.
    const int killed = killchild::KillAtEveryMoment(base, [&g, answer](const std::shared_ptr<tl::ado::Connection>& c) {
      GenerationHooks hooks;
      // The hook answers the overwrite question directly, so no reply has to be queued in the
      // message sink.
      hooks.ask = [answer](const QString&, const QString&) { return answer; };
      const GenerationOutcome out = GenerateTables(g, c, QStringLiteral("/somewhere/Sales.TableDef"), hooks);
      return out.filled == 2;
    });
    // Without this check the test could pass although hardly a run had been killed.
    EXPECT_GT(killed, 2);
  }
  tl::SetStatusSink(previousStatus);
  tl::SetMessageSink(previous);
}

// Runs each fixture test once per store, with the store's name at the end of the test name, so one
// store can be picked by a filter.
INSTANTIATE_TEST_SUITE_P(Stores, GenerationTest, ::testing::Values(Store::Sqlite, Store::MariaDB),
                         [](const ::testing::TestParamInfo<Store>& info) { return info.param == Store::Sqlite ? "Sqlite" : "MariaDB"; });

}  // namespace
}  // namespace tltest
