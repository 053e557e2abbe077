// The audit trail on a working database and on the MariaDB test server (TL_MARIADB_CONNSTR, see
// scripts/run-tests.sh): the same cases run on both.

#include "audit/clsAuditTrail.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PlatformServices.h"
#include "shared/Settings.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tl::audit {
namespace {

// Runs the audit trail against real databases: the cases record how tables were derived from one
// another, then check the stored rows, the lineages and the reports that come back. The fixture
// opens the store named by the test parameter, switches the trail on before Initialize, and on the
// server moves it to a table of its own. Rows reads that table directly, so a case can compare
// what is stored with what the trail's methods say. RecordChain supplies the derivation used by
// the lineage, report, drop and rename cases. The read-only test stands outside the fixture
// because it opens one file several times in different modes.
enum class Store { Sqlite, MariaDB };

class AuditTrailTest : public ::testing::TestWithParam<Store> {
 protected:
  // The setting has to be written before Initialize, because bAuditTrail follows the setting as it
  // stands at that call. The message sink is replaced first, so messages raised while opening the
  // database are recorded too.
  void SetUp() override {
    previousSink_ = SetMessageSink(&messages_);
    WriteSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), QStringLiteral("1"));
    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        // A missing server fails the run in CI, where a skip could go unnoticed, and only skips
        // elsewhere. Both macros return from SetUp with conn_ still null.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      conn_ = svOpenDB(QString(), connStr);
    } else {
      path_ = tltest::FreshDir(QStringLiteral("audit")) + QStringLiteral("/work.db");
      ASSERT_TRUE(ado::CreateSqliteDatabase(path_).ok());
      conn_ = svOpenDB(path_);
    }
    ASSERT_TRUE(conn_) << LastErrorText.toStdString();
    trail_ = std::make_shared<clsAuditTrail>();
    trail_->Initialize(conn_, QStringLiteral("work"));
    ASSERT_TRUE(bAuditTrail);
    EXPECT_EQ(trail_->AuditTrailTableName, QStringLiteral("TallomirAuditTrail"));
    // Test processes share the server's database: each keeps its trail in a table of its own.
    if (GetParam() == Store::MariaDB) {
      // The process id separates processes and the counter separates tests within one process: the
      // first server test of process 1234 uses tla1234_1_AuditTrail. The drop that follows clears
      // a table left under the same name by an earlier run, since process ids are reused.
      static int counter = 0;
      trail_->AuditTrailTableName =
          QStringLiteral("tla%1_%2_AuditTrail").arg(QCoreApplication::applicationPid()).arg(++counter);
      DropTrail();
    }
  }
  void TearDown() override {
    // One case installs trail_ for the data routines. It is taken out before the connection
    // closes, so that later work in the process does not reach a trail whose connection is gone.
    InstallAuditTrail(nullptr);
    // GoogleTest calls TearDown even after SetUp failed or skipped, so conn_ can be null here. The
    // server table must be dropped while the connection is still open; the SQLite trail lives in
    // the test's own file and needs no drop.
    if (conn_) {
      if (GetParam() == Store::MariaDB) DropTrail();
      svCloseDB(conn_);
    }
    // messages_ is a member of the fixture, so leaving it as the sink would keep a pointer to a
    // destroyed object.
    SetMessageSink(previousSink_);
  }
  // The result is ignored because the table need not exist: SetUp calls this before anything is
  // recorded, and a test may end without writing a row.
  void DropTrail() { (void)svExecSQL(conn_, QStringLiteral("Drop Table [") + trail_->AuditTrailTableName + QLatin1Char(']')); }

  // Reads the trail table with plain SQL, past the trail's own methods, so looking does not add
  // rows. An unopenable table gives an empty list, the same as a table with no rows.
  std::vector<QStringList> Rows() {
    std::vector<QStringList> rows;
    std::shared_ptr<ado::Recordset> rs = svOpenRs(
        conn_, QStringLiteral("Select * From [") + trail_->AuditTrailTableName + QLatin1Char(']'), QStringLiteral("ReadOnly"));
    if (!rs) return rows;
    for (; !rs->IsEOF(); rs->MoveNext()) {
      QStringList r;
      // This order fixes the indexes the tests use: r[0] is TableName, r[1] Parent1, r[2] Parent2,
      // r[3] Comments and r[4] Description. TableDate is left out.
      for (const char* c : {"TableName", "Parent1", "Parent2", "Comments", "Description"})
        r << rs->Value(QString::fromLatin1(c)).ToString();
      rows.push_back(r);
    }
    svCloseRS(rs);
    return rows;
  }

  // sort of a summary of a join of two tables, as the commands record them.
  void RecordChain() {
    clsADOTable sales, vendors, joined, summary;
    sales.TableName = QStringLiteral("Sales");
    sales.nKeys = 1;
    // Keys count from 1 up to nKeys, so slot 0 is a filler in both lists and the first key stands
    // at index 1.
    sales.KeyNames = {Variant(), Variant(QStringLiteral("VendorID"))};
    sales.KeyOrders = {Variant(0), Variant(0)};
    vendors.TableName = QStringLiteral("Vendors");
    vendors.nKeys = 1;
    vendors.KeyNames = {Variant(), Variant(QStringLiteral("ID"))};
    vendors.KeyOrders = {Variant(0), Variant(0)};
    // With these keys the template becomes "Sales Merged With Vendors", a line break, then "Merged
    // On VendorID = ID". Only Joined gets a row here; Sales and Vendors are merely named as its
    // parents.
    trail_->RecordDerivedTable(QStringLiteral("Joined"), &sales, &vendors,
                               QStringLiteral("%1 Merged With %2%crMerged On %kk"));
    joined.TableName = QStringLiteral("Joined");
    joined.nKeys = 1;
    joined.KeyNames = {Variant(), Variant(QStringLiteral("Region"))};
    // Order 1 marks a descending key, which the description shows as [Region] DESC; order 0 adds
    // no word.
    joined.KeyOrders = {Variant(0), Variant(1)};
    trail_->RecordDerivedTable(QStringLiteral("Summary"), &joined, nullptr,
                               QStringLiteral("Group Summary Of %1%crSummarized By %k1"));
    summary.TableName = QStringLiteral("Summary");
    summary.nKeys = 1;
    summary.KeyNames = {Variant(), Variant(QStringLiteral("Total"))};
    summary.KeyOrders = {Variant(0), Variant(0)};
    trail_->RecordDerivedTable(QStringLiteral("Sorted"), &summary, nullptr, QStringLiteral("Sort of %1%crSorted By %k1"));
  }

  QString path_;
  std::shared_ptr<ado::Connection> conn_;
  std::shared_ptr<clsAuditTrail> trail_;
  // Most cases end by checking that this stayed empty, which shows that the trail worked without
  // raising a message.
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
};

// Removes "user - yyyy-mm-dd hh:mm:ss: " stamps so descriptions compare.
QString Unstamped(QString text) {
  // The leading part cannot cross a line end, so in a description of several entries each stamped
  // line gets its own <stamp> and unstamped lines stay as they are.
  static const QRegularExpression stamp(QStringLiteral("[^\\r\\n]* - \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
  return text.replace(stamp, QStringLiteral("<stamp>"));
}

TEST_P(AuditTrailTest, TheFirstRecordCreatesTheTableWithItsSixColumns) {
  // Initialize alone creates nothing; the table appears with the first row that is written.
  EXPECT_FALSE(svTableExists(conn_, trail_->AuditTrailTableName));
  trail_->AddTable(QStringLiteral("T1"), QString(), QString(), QStringLiteral("Made"));
  ASSERT_TRUE(svTableExists(conn_, trail_->AuditTrailTableName));
  std::vector<ado::FieldInfo> cols;
  ASSERT_TRUE(conn_->Columns(trail_->AuditTrailTableName, cols).ok());
  QStringList names;
  for (const auto& c : cols) names << c.name;
  EXPECT_EQ(names, QStringList({"TableName", "TableDate", "Description", "Comments", "Parent1", "Parent2"}));
  ASSERT_EQ(Rows().size(), 1u);
  const QString desc = Rows()[0][4];
  // Unstamped would accept any text before the date, so the user name is checked here on the raw
  // description.
  EXPECT_TRUE(desc.startsWith(GetWindowsUserName() + QStringLiteral(" - "))) << desc.toStdString();
  EXPECT_EQ(Unstamped(desc), QStringLiteral("<stamp>Made"));
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_P(AuditTrailTest, AChainGivesItsLineageAndReport) {
  RecordChain();
  const std::optional<QStringList> items = trail_->GetAncestors(QStringLiteral("Sorted"));
  ASSERT_TRUE(items);
  // Each item is "level,name", farthest ancestors first. The table asked about is level 1 and
  // every step to a parent adds one: Summary is 2, Joined 3, and both of its parents 4.
  EXPECT_EQ(*items, QStringList({"4,Sales", "4,Vendors", "3,Joined", "2,Summary", "1,Sorted"}));
  // Opening the lineage gave the two base tables rows of their own.
  EXPECT_EQ(Rows().size(), 5u);

  const std::optional<AuditRow> joined = trail_->GetTableRow(QStringLiteral("Joined"));
  ASSERT_TRUE(joined);
  EXPECT_EQ(Unstamped(joined->Description), QStringLiteral("<stamp>Sales Merged With Vendors\r\nMerged On VendorID = ID"));
  EXPECT_EQ(joined->Parent1, QStringLiteral("Sales"));
  EXPECT_EQ(joined->Parent2, QStringLiteral("Vendors"));
  EXPECT_EQ(Unstamped(trail_->GetTableRow(QStringLiteral("Summary"))->Description),
            QStringLiteral("<stamp>Group Summary Of Joined\r\nSummarized By [Region] DESC"));

  // TEXT: header, an empty line, then one line per description line, each ending in a blank.
  const QString text = trail_->GetAuditTrail(QStringLiteral("Sorted")).ToString();
  QStringList lines = text.split(QStringLiteral("\r\n"));
  // Header and empty line make 2. Sorted, Summary and Joined have two description lines each,
  // Vendors and Sales one each, which makes 8. The line end after the last one leaves an empty
  // piece, so 2 + 8 + 1 = 11.
  ASSERT_EQ(lines.size(), 11) << text.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Table\tDate\tComment\tDescription\tParentTable\tOtherParent\tLevel"));
  EXPECT_EQ(lines[1], QString());
  EXPECT_EQ(lines[10], QString());
  const QStringList first = lines[2].split(QLatin1Char('\t'));
  ASSERT_EQ(first.size(), 7);
  EXPECT_EQ(first[0], QStringLiteral("Sorted"));
  EXPECT_FALSE(first[1].isEmpty());
  EXPECT_EQ(Unstamped(first[3]), QStringLiteral("<stamp>Sort of Summary"));
  EXPECT_EQ(first[4], QStringLiteral("Summary"));
  EXPECT_EQ(first[6], QStringLiteral("1 "));
  // A further description line repeats only the table name; the date, comment, parent and level
  // columns stay empty so that a table's facts appear once.
  EXPECT_EQ(lines[3], QStringLiteral("Sorted\t\t\tSorted By [Total]\t\t\t "));
  QStringList order;
  for (int i = 2; i < 10; ++i) order << lines[i].section(QLatin1Char('\t'), 0, 0);
  // The table first, then its second parent's lineage before its first parent's.
  EXPECT_EQ(order, QStringList({"Sorted", "Sorted", "Summary", "Summary", "Joined", "Joined", "Vendors", "Sales"}));

  const QString csv = trail_->GetAuditTrail(QStringLiteral("Sorted"), QStringLiteral("CSV"), false).ToString();
  lines = csv.split(QStringLiteral("\r\n"));
  // Passing false leaves out the header, and no empty line precedes the rows: 8 lines plus the
  // empty piece after the last line end. lines[1] is therefore the second line of Sorted.
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[1], QStringLiteral("\"Sorted\",\"\",\"\",\"Sorted By [Total]\",\"\",\"\",\"\" "));
  EXPECT_EQ(trail_->nItems, 9);

  const Variant array = trail_->GetAuditTrail(QStringLiteral("Sorted"), QStringLiteral("ARRAY"));
  ASSERT_TRUE(array.IsArray());
  EXPECT_EQ(array.UBound(1), 9);
  EXPECT_EQ(array.UBound(2), 7);
  // CellItems holds the same cells counted from 0, with the header in row 0. Rows 1 and 2 are the
  // two lines of Sorted, and row 8 is Sales, the last table of the walk.
  ASSERT_EQ(trail_->CellItems.size(), 9u);
  EXPECT_EQ(trail_->CellItems[0][6].ToString(), QStringLiteral("Level"));
  EXPECT_EQ(trail_->CellItems[1][6].ToString(), QStringLiteral("1"));
  // The date stands on every line of a table in the array, the level only on its first.
  EXPECT_FALSE(trail_->CellItems[2][1].ToString().isEmpty());
  EXPECT_TRUE(trail_->CellItems[2][6].IsEmpty());
  EXPECT_EQ(trail_->CellItems[8][0].ToString(), QStringLiteral("Sales"));
  EXPECT_EQ(trail_->CellItems[8][6].ToString(), QStringLiteral("4"));

  // A lower-case type gives the text form with the rows' own line ends kept.
  const QString lower = trail_->GetAuditTrail(QStringLiteral("Sales"), QStringLiteral("csv"), false).ToString();
  EXPECT_TRUE(lower.startsWith(QStringLiteral("Sales\t"))) << lower.toStdString();
  // Sales is the table asked about here, so its level is 1 and not the 4 it had in the lineage of
  // Sorted. Unlike TEXT, no blank follows the level.
  EXPECT_TRUE(lower.endsWith(QStringLiteral("\t1\r\n\r\n"))) << lower.toStdString();
}

TEST_P(AuditTrailTest, DropAndRenameKeepTheTrailRight) {
  RecordChain();
  // Renaming must change the row's own name and also every row naming it as a parent. Otherwise
  // Sorted would still point to Summary and its lineage would break off there.
  trail_->RenameTable(QStringLiteral("Summary"), QStringLiteral("Totals"));
  EXPECT_EQ(*trail_->GetAncestors(QStringLiteral("Sorted")),
            QStringList({"4,Sales", "4,Vendors", "3,Joined", "2,Totals", "1,Sorted"}));
  EXPECT_EQ(trail_->GetTableRow(QStringLiteral("Sorted"))->Parent1, QStringLiteral("Totals"));

  // Dropping through the data routines reaches the installed trail.
  InstallAuditTrail(trail_);
  ASSERT_TRUE(svDropTable(conn_, QStringLiteral("[Joined]"), true));
  // The drop also clears Joined from the parent columns of Totals. If only the row went, the walk
  // would still list "3,Joined".
  EXPECT_EQ(*trail_->GetAncestors(QStringLiteral("Sorted")), QStringList({"2,Totals", "1,Sorted"}));
  for (const QStringList& r : Rows()) EXPECT_NE(r[0], QStringLiteral("Joined"));

  // A table made anew under a dropped name's row describes the new table only.
  trail_->RecordDerivedTable(QStringLiteral("Totals"), QStringLiteral("Vendors"), QString(), QStringLiteral("Copy of %1"));
  // The new record replaces the parents as well as the description, so Vendors now stands one step
  // above Totals, at level 3.
  EXPECT_EQ(*trail_->GetAncestors(QStringLiteral("Sorted")), QStringList({"3,Vendors", "2,Totals", "1,Sorted"}));
  int totals = 0;
  for (const QStringList& r : Rows()) totals += r[0] == QStringLiteral("Totals");
  EXPECT_EQ(totals, 1);

  // A rename onto a name whose row outlived its table replaces that row.
  trail_->AddTable(QStringLiteral("Old"), QStringLiteral("Sales"), QString(), QStringLiteral("stale"));
  trail_->RenameTable(QStringLiteral("Sorted"), QStringLiteral("Old"));
  // Parent1 tells the two rows apart: the stale row had Sales, the renamed one has Totals.
  EXPECT_EQ(trail_->GetTableRow(QStringLiteral("Old"))->Parent1, QStringLiteral("Totals"));
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_P(AuditTrailTest, QuotesAndBreaksSurviveExactly) {
  // These values mix what can end or alter an SQL string: apostrophes, double quotes, a semicolon,
  // a comment mark and backslashes. By default MariaDB reads a backslash in a string literal as an
  // escape and SQLite does not, so one way of quoting does not suit both. The comment ends in a
  // backslash, which could otherwise swallow the closing quote.
  const QString name = QStringLiteral("O'Brien \"Q\" \\ Sales");
  const QString parent = QStringLiteral("It's; Drop Table x; --");
  const QString comment = QStringLiteral("Checked ' by \"me\"\r\nline two \\' end\\");
  // The last argument fills %p1. It holds a lone percent sign and a backslash followed by the
  // letter n, not a line break, and both must arrive unchanged.
  trail_->RecordDerivedTable(name, parent, QString(), QStringLiteral("From %1 %p1"), QStringLiteral("'%' \\n"));
  trail_->UpdateComments(name, comment);
  const std::optional<AuditRow> row = trail_->GetTableRow(name);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->TableName, name);
  EXPECT_EQ(row->Parent1, parent);
  EXPECT_EQ(row->Comments, comment);
  EXPECT_EQ(Unstamped(row->Description), QStringLiteral("<stamp>From ") + parent + QStringLiteral(" '%' \\n"));
  // A command's own words and criterion keep their apostrophes, in the template and in the values.
  trail_->RecordDerivedTable(QStringLiteral("Unmatched"), parent, QString(),
                             QStringLiteral("%1 Merged%crRows in Table1 that don't match%crWhere [Who] = 'O''Hara' And %p1"),
                             QStringLiteral("[Note] Like '*it''s*'"));
  EXPECT_EQ(Unstamped(trail_->GetTableRow(QStringLiteral("Unmatched"))->Description),
            QStringLiteral("<stamp>") + parent +
                QStringLiteral(" Merged\r\nRows in Table1 that don't match\r\nWhere [Who] = 'O''Hara' And [Note] Like '*it''s*'"));
  // This row is taken out so that the count at the end covers only the main table and its parent.
  trail_->RemoveTable(QStringLiteral("Unmatched"));

  // With false the text replaces the whole description and gets no stamp; without that argument an
  // entry is stamped and appended.
  trail_->UpdateDescription(name, QStringLiteral("Edited 'by' \"hand\" \\"), false);
  EXPECT_EQ(trail_->GetTableRow(name)->Description, QStringLiteral("Edited 'by' \"hand\" \\"));

  // CSV doubles inner quotes; TEXT and CSV put a comment's line break on one line.
  const QString csv = trail_->GetAuditTrail(name, QStringLiteral("CSV"), false).ToString();
  EXPECT_TRUE(csv.startsWith(QStringLiteral("\"O'Brien \"\"Q\"\" \\ Sales\",\""))) << csv.toStdString();
  EXPECT_TRUE(csv.contains(QStringLiteral("\"Checked ' by \"\"me\"\" line two \\' end\\\""))) << csv.toStdString();
  // The cells keep the comment's line break, which only the text forms flatten. No header was
  // asked for, so row 0 is already the table itself.
  EXPECT_EQ(trail_->CellItems[0][2].ToString(), comment);
  EXPECT_EQ(Rows().size(), 2u);  // the table and its parent, nothing else touched
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_P(AuditTrailTest, ACycleEndsTheWalk) {
  trail_->AddTable(QStringLiteral("A"), QStringLiteral("B"), QString(), QStringLiteral("x"));
  trail_->AddTable(QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("x"));
  trail_->AddTable(QStringLiteral("C"), QString(), QString(), QStringLiteral("x"));
  // B names "a" as its second parent, which matches A regardless of letter case. It is still
  // listed at level 3, but its parents are not followed again, and that ends the walk.
  EXPECT_EQ(*trail_->GetAncestors(QStringLiteral("A")), QStringList({"3,C", "3,a", "2,B", "1,A"}));
  // A table that is its own parent.
  trail_->AddTable(QStringLiteral("Self"), QStringLiteral("Self"), QStringLiteral("Self"), QStringLiteral("x"));
  // Both parent columns name the table itself, so it is listed twice at level 2 and followed
  // neither time.
  EXPECT_EQ(*trail_->GetAncestors(QStringLiteral("Self")), QStringList({"2,Self", "2,Self", "1,Self"}));
  const QString text = trail_->GetAuditTrail(QStringLiteral("A")).ToString();
  // The header and the empty line give two line ends, and the four entries of the walk, with one
  // description line each, give four more.
  EXPECT_EQ(text.count(QStringLiteral("\r\n")), 6);
}

TEST_P(AuditTrailTest, DescriptionsCommentsAndRowsOfOneName) {
  trail_->AddTable(QStringLiteral("T"), QString(), QString(), QStringLiteral("Made"));
  trail_->UpdateDescription(QStringLiteral("T"), QStringLiteral("Column added"));
  // The lower-case name finds the row of T, so table names are matched without regard to case,
  // unlike the keys of pending rows.
  trail_->UpdateDescription(QStringLiteral("t"), QStringLiteral("Column removed"));
  EXPECT_EQ(Unstamped(trail_->GetTableRow(QStringLiteral("T"))->Description),
            QStringLiteral("<stamp>Made\r\n<stamp>Column added\r\n<stamp>Column removed"));
  trail_->UpdateComments(QStringLiteral("T"), QStringLiteral("ok"));
  EXPECT_EQ(trail_->GetTableRow(QStringLiteral("T"))->Comments, QStringLiteral("ok"));
  trail_->UpdateComments(QStringLiteral("T"), QString());
  EXPECT_EQ(trail_->GetTableRow(QStringLiteral("T"))->Comments, QString());

  // A stamped entry for a table without a row adds nothing.
  trail_->UpdateDescription(QStringLiteral("None"), QStringLiteral("x"));
  EXPECT_EQ(Rows().size(), 1u);

  // A missing row is added once, then found.
  ASSERT_TRUE(trail_->GetTableRS(QStringLiteral("New")));
  ASSERT_TRUE(trail_->GetTableRS(QStringLiteral("New")));
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Unstamped(trail_->GetTableRow(QStringLiteral("New"))->Description), QStringLiteral("<stamp>Table"));
  // Passing false looks without adding, so Absent gets no row and the later count stays right.
  EXPECT_FALSE(trail_->GetTableRow(QStringLiteral("Absent"), false));

  // Two rows of one name written by hand: the first added is read, both go on removal.
  const QString t = trail_->AuditTrailTableName;
  // The rows are inserted with plain SQL because the trail replaces a name's row rather than
  // adding a second. Columns not named here stay Null.
  ASSERT_TRUE(svExecSQL(conn_, QStringLiteral("Insert Into [") + t + QStringLiteral("] ([TableName], [Parent1]) Values ('Twice', 'First')")));
  ASSERT_TRUE(svExecSQL(conn_, QStringLiteral("Insert Into [") + t + QStringLiteral("] ([TableName], [Parent1]) Values ('Twice', 'Second')")));
  EXPECT_EQ(trail_->GetTableRow(QStringLiteral("Twice"))->Parent1, QStringLiteral("First"));
  EXPECT_EQ(trail_->GetTableRow(QStringLiteral("Twice"))->Comments, QString());  // Null reads as empty
  trail_->RemoveTable(QStringLiteral("Twice"));
  EXPECT_FALSE(trail_->GetTableRow(QStringLiteral("Twice"), false));
  EXPECT_EQ(Rows().size(), 2u);  // T and New

  // T was recorded with two empty parents, so there is no recordset to return.
  const std::shared_ptr<ado::Recordset> parents = trail_->GetParentTablesRS(QStringLiteral("T"));
  EXPECT_FALSE(parents);
}

TEST_P(AuditTrailTest, TheSwitchOffReadsAndWritesNothing) {
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), QStringLiteral("0"));
  const QString name = trail_->AuditTrailTableName;
  // The changed setting takes effect only through another Initialize. The table name is kept and
  // put back around the call, because Initialize is what supplies the default name and the final
  // check must look at this test's own table.
  trail_->Initialize(conn_, QStringLiteral("work"));
  trail_->AuditTrailTableName = name;
  EXPECT_FALSE(bAuditTrail);
  trail_->AddTable(QStringLiteral("T"), QString(), QString(), QStringLiteral("x"));
  EXPECT_FALSE(trail_->GetTableRS(QStringLiteral("T")));
  EXPECT_FALSE(trail_->GetAncestors(QStringLiteral("T")));
  // Even the ARRAY form gives an empty value while the switch is off.
  EXPECT_EQ(trail_->GetAuditTrail(QStringLiteral("T"), QStringLiteral("ARRAY")).ToString(), QString());
  EXPECT_FALSE(svTableExists(conn_, name));
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), QStringLiteral("1"));
}

// A pending row (keyed by a work name, the name it is to take in Comments) is no row of any
// table to a reader: not the table's row, not in a lineage or a report, not a parent's row. Made
// final, it is the table's one row (a row the name had before gives way) and reads as any row;
// its key is exact, so a key differing in letter case touches nothing.
TEST_P(AuditTrailTest, APendingRowIsReadOnlyOnceItIsMadeFinalByItsExactKey) {
  const QString work = QStringLiteral("svTempTc7_SalesSorted");
  const QString result = QStringLiteral("Sales. Sorted by region");
  // The result's name already has a row with parent Old, and Child names the result as its parent.
  // Together they show which row a reader gets before and after the pending one is made final.
  trail_->RecordDerivedTable(result, QStringLiteral("Old"), QString(), QStringLiteral("An earlier table of the name"));
  trail_->RecordDerivedTable(QStringLiteral("Child"), result, QString(), QStringLiteral("Made from %1"));
  ASSERT_TRUE(trail_->RecordPendingResult(work, result, QStringLiteral("Sales"), QString(), QStringLiteral("Sort of %1 into %0")));
  ASSERT_TRUE(trail_->RecordPendingResult(QStringLiteral("svTempTc8_Other"), QStringLiteral("Other"), QStringLiteral("Sales"),
                                          QString(), QStringLiteral("Other of %1")));
  EXPECT_FALSE(trail_->GetTableRow(work, false));
  EXPECT_FALSE(trail_->GetTableRow(QStringLiteral("Other"), false));
  std::optional<AuditRow> row = trail_->GetTableRow(result, false);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Parent1, QStringLiteral("Old"));
  // The walk from Child passes through the result's name, so the report would show the pending
  // description if that row were taken for the table's own.
  const QString report = trail_->GetAuditTrail(QStringLiteral("Child")).ToString();
  EXPECT_FALSE(report.contains(QStringLiteral("svTempT"))) << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("Sort of Sales"))) << report.toStdString();
  ASSERT_EQ(trail_->PendingResults().size(), 2u);
  EXPECT_EQ(trail_->PendingResults().front().work, work);
  EXPECT_EQ(trail_->PendingResults().front().finalName, result);
  // Keys compare exactly.
  EXPECT_TRUE(trail_->DropPendingResult(work.toLower()));
  // Making an unmatched key final fails, while dropping one returned true just above. The count
  // that follows shows that neither call touched a row.
  EXPECT_FALSE(trail_->MakeResultFinal(work.toUpper(), result));
  ASSERT_EQ(trail_->PendingResults().size(), 2u);

  ASSERT_TRUE(trail_->MakeResultFinal(work, result));
  row = trail_->GetTableRow(result, false);
  ASSERT_TRUE(row);
  // The parent changes from Old to Sales, so the earlier row has given way. Comments held the
  // final name while the row was pending and has to be emptied, or a reader would take that name
  // for a user's comment.
  EXPECT_EQ(row->Parent1, QStringLiteral("Sales"));
  EXPECT_TRUE(row->Comments.isEmpty());
  // %0 was filled with the final name, not the work name, so the description needs no change when
  // the row is made final.
  EXPECT_EQ(Unstamped(row->Description), QStringLiteral("<stamp>Sort of Sales into ") + result);
  int rowsOfResult = 0;
  for (const QStringList& r : Rows()) rowsOfResult += r[0] == result ? 1 : 0;
  EXPECT_EQ(rowsOfResult, 1);
  EXPECT_TRUE(trail_->GetAuditTrail(QStringLiteral("Child")).ToString().contains(QStringLiteral("Sort of Sales")));
  ASSERT_EQ(trail_->PendingResults().size(), 1u);
  EXPECT_TRUE(trail_->DropPendingResult(QStringLiteral("svTempTc8_Other")));
  EXPECT_TRUE(trail_->PendingResults().empty());
  for (const QStringList& r : Rows()) EXPECT_FALSE(r[0].startsWith(QStringLiteral("svTempT"))) << r[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, AuditTrailTest, ::testing::Values(Store::Sqlite, Store::MariaDB),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           // The name ends each test's full name, as in
                           // Stores/AuditTrailTest.ACycleEndsTheWalk/Sqlite, which lets a filter
                           // pick one store. GoogleTest allows only letters, digits and
                           // underscores here.
                           return info.param == Store::Sqlite ? std::string("Sqlite") : std::string("MariaDB");
                         });

// A database opened read-only: rows are read, nothing is created or written, and a table whose
// row cannot be had reads as not available.
TEST(AuditTrailReadOnly, WritesNothing) {
  RecordingMessageSink messages;
  MessageSink* previous = SetMessageSink(&messages);
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("AuditTrail"), QStringLiteral("1"));
  const QString path = tltest::FreshDir(QStringLiteral("ro")) + QStringLiteral("/ro.db");
  ASSERT_TRUE(ado::CreateSqliteDatabase(path).ok());
  // Mode=Read makes the connection read-only, although the file itself can be written; the middle
  // block opens the same file by its path and writes to it.
  const QString readOnly = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path + QStringLiteral(";Mode=Read");

  {
    std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), readOnly);
    ASSERT_TRUE(conn && conn->IsReadOnly());
    clsAuditTrail trail;
    trail.Initialize(conn, path);
    // There is no trail table and none can be created, yet the lineage still holds the table
    // itself at level 1.
    EXPECT_EQ(*trail.GetAncestors(QStringLiteral("T")), QStringList({"1,T"}));
    const auto lineage = trail.GetLineage(QStringLiteral("T"));
    ASSERT_TRUE(lineage && lineage->size() == 1);
    // The entry is present but its row is empty, and the report then puts "Not available" in the
    // date and comment columns.
    EXPECT_FALSE((*lineage)[0].row);
    EXPECT_TRUE(trail.GetAuditTrail(QStringLiteral("T")).ToString().contains(QStringLiteral("T\tNot available\tNot available")));
    trail.AddTable(QStringLiteral("T"), QString(), QString(), QStringLiteral("x"));
    EXPECT_FALSE(svTableExists(conn, QStringLiteral("TallomirAuditTrail")));
    svCloseDB(conn);
  }
  // With a trail written beforehand, it is read but left as it was.
  {
    std::shared_ptr<ado::Connection> conn = svOpenDB(path);
    clsAuditTrail trail;
    trail.Initialize(conn, path);
    // Only T gets a row. P is just named as its parent, since no lineage is opened on this
    // writable connection.
    trail.AddTable(QStringLiteral("T"), QStringLiteral("P"), QString(), QStringLiteral("x"));
    svCloseDB(conn);
  }
  {
    std::shared_ptr<ado::Connection> conn = svOpenDB(QString(), readOnly);
    clsAuditTrail trail;
    trail.Initialize(conn, path);
    EXPECT_EQ(*trail.GetAncestors(QStringLiteral("T")), QStringList({"2,P", "1,T"}));
    trail.UpdateComments(QStringLiteral("T"), QStringLiteral("c"));
    trail.RemoveTable(QStringLiteral("T"));
    // One check covers both calls above: the row is still there, so it was not removed, and its
    // comment is still empty, so it was not updated.
    EXPECT_EQ(trail.GetTableRow(QStringLiteral("T"))->Comments, QString());
    // By default a missing row would be added, but this connection cannot write, so the result is
    // empty.
    EXPECT_FALSE(trail.GetTableRow(QStringLiteral("P")));
    svCloseDB(conn);
  }
  EXPECT_TRUE(messages.calls.empty());
  SetMessageSink(previous);
}

}  // namespace
}  // namespace tl::audit
