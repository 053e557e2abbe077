/*
 * Exercises the helpers for work tables, table copies, the read-only rule, wildcard translation
 * and sheet names. The fixture gives each test a fresh SQLite database, catches messages in a
 * recording sink and puts a recorder in the global audit trail, so a test can check what changed,
 * what was shown and what was reported. The read-only tests combine a stored setting, a properties
 * file beside the database and an audit table inside it. The wildcard and sheet name tests work on
 * text alone and make no use of the connection.
 */
#include "data/table/WorkTables.h"

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "shared/Log.h"
#include "shared/Settings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tl;

namespace {

// Stands in for the audit trail and keeps the calls in order. A derived table is stored as one
// string so that a whole list compares in a single check; the three Variant arguments are not
// kept.
class WorkTablesAuditTrail : public clsAuditTrail {
 public:
  QStringList removed;
  QStringList derived;  // "new|parent1|parent2|template"
  void RemoveTable(const QString& Table) override { removed << Table; }
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2,
                          const QString& Template, const Variant&, const Variant&, const Variant&) override {
    derived << newTable + QLatin1Char('|') + parent1 + QLatin1Char('|') + parent2 + QLatin1Char('|') + Template;
  }
};

class WorkTables : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tltest::FreshDir(QStringLiteral("work")) + QStringLiteral("/work.db");
    ASSERT_TRUE(ado::CreateSqliteDatabase(path_).ok());
    conn_ = svOpenDB(path_);
    ASSERT_TRUE(conn_);
    previousSink_ = SetMessageSink(&messages_);
    audit_ = std::make_shared<WorkTablesAuditTrail>();
    // The global and audit_ share one object, so what the helpers report through the global can be
    // read from audit_.
    oAuditTrail = audit_;
    // Settings outlive a test, and a leftover OpenDBReadOnly would change the default that the
    // read-only tests start from. The section is cleared again in TearDown for the same reason.
    DeleteSettingSection(QStringLiteral("Settings"));
  }
  void TearDown() override {
    // The global outlives the fixture and would carry this recorder into the next test.
    oAuditTrail.reset();
    SetMessageSink(previousSink_);
    svCloseDB(conn_);
    DeleteSettingSection(QStringLiteral("Settings"));
  }
  void Exec(const QString& sql) { ASSERT_TRUE(svExecSQL(conn_, sql)) << LastErrorText.toStdString(); }
  void Table(const QString& name) { Exec(QStringLiteral("CREATE TABLE [%1] ([X] LONG)").arg(name)); }

  // The properties file is read afresh on every question: writing it is enough.
  void WriteProperties(const QByteArray& lines) {
    // The suffix follows the full file name, extension included: work.db.Properties.txt.
    tltest::WriteFile(path_ + QStringLiteral(".Properties.txt"), lines);
  }
  // Only TableName is filled, because being listed is enough to make a table count as derived;
  // both parents stay Null.
  void MakeAuditTrail(const QStringList& derived) {
    Exec("CREATE TABLE [TallomirAuditTrail] ([TableName] TEXT(255), [Parent1] TEXT(255), [Parent2] TEXT(255))");
    for (const QString& d : derived) {
      QString literal = d;
      // Apostrophes are doubled for the SQL literal, so O'Brien is stored through 'O''Brien'.
      literal.replace(QLatin1Char('\''), QStringLiteral("''"));
      Exec(QStringLiteral("INSERT INTO [TallomirAuditTrail] ([TableName]) VALUES ('%1')").arg(literal));
    }
  }

  QString path_;
  std::shared_ptr<ado::Connection> conn_;
  RecordingMessageSink messages_;
  MessageSink* previousSink_ = nullptr;
  std::shared_ptr<WorkTablesAuditTrail> audit_;
};

TEST_F(WorkTables, DropTempTablesDropsOnlyWorkTables) {
  // The dropped names begin with svTempT or tlTempT in any letter case. The near misses stay:
  // svTemp and svTempView have no T after svTemp, and xsvTempT has a letter in front.
  for (const char* name : {"svTempTSort1", "SVTEMPTX", "tlTempTOld", "svTemp", "Orders", "xsvTempT"}) Table(name);
  Exec("CREATE VIEW [svTempView] AS SELECT * FROM [Orders]");
  svDropTempTables(conn_);
  for (const char* gone : {"svTempTSort1", "SVTEMPTX", "tlTempTOld"}) EXPECT_FALSE(svTableExists(conn_, gone)) << gone;
  for (const char* kept : {"svTemp", "Orders", "xsvTempT", "svTempView"}) EXPECT_TRUE(svTableExists(conn_, kept)) << kept;
  // Three drops give three reports, so the tables that stay are not reported as removed.
  EXPECT_EQ(audit_->removed.size(), 3);
  EXPECT_TRUE(audit_->removed.contains("tlTempTOld"));
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(WorkTables, IsView) {
  Table("Orders");
  Exec("CREATE VIEW [Big Orders] AS SELECT * FROM [Orders] WHERE [X] > 10");
  EXPECT_TRUE(svIsView(conn_, "Big Orders"));
  EXPECT_TRUE(svIsView(conn_, "big orders"));
  EXPECT_FALSE(svIsView(conn_, "Orders"));
  EXPECT_FALSE(svIsView(conn_, "Nowhere"));
  // Without a connection the answer is a plain false.
  EXPECT_FALSE(svIsView(nullptr, "Big Orders"));
}

TEST_F(WorkTables, DuplicateTableNumbersItsCopiesAndRecordsThem) {
  Table("Orders");
  Exec("INSERT INTO [Orders] VALUES (7)");
  EXPECT_EQ(svDuplicateTable(conn_, "Orders"), "Orders(1)");
  // Orders(1) is taken by now, so the same call moves on to the next number.
  EXPECT_EQ(svDuplicateTable(conn_, "Orders"), "Orders(2)");
  // The single row holds 7, so the sum shows that the rows were copied along with the columns, and
  // only once.
  EXPECT_EQ(svExecSQLValue(conn_, "SELECT Sum([X]) FROM [Orders(2)]").ToLong(), 7);
  // A copy has one parent, which leaves the second empty and puts two bars side by side.
  EXPECT_EQ(audit_->derived, (QStringList{"Orders(1)|Orders||Duplicate of Orders", "Orders(2)|Orders||Duplicate of Orders"}));
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(WorkTables, FailedDuplicateIsShownAndAnswersTheTable) {
  // A failed copy answers the name it was given, so a result equal to the source means that no
  // copy was made.
  EXPECT_EQ(svDuplicateTable(conn_, "Nowhere"), "Nowhere");
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_TRUE(messages_.calls[0].prompt.endsWith(QStringLiteral(" (%1)").arg(LastErrorNumber)));
  EXPECT_TRUE(audit_->derived.isEmpty());
}

TEST_F(WorkTables, ReadOnlyRule) {
  Table("Orders");
  Table("Orders Summary");
  MakeAuditTrail({"Orders Summary"});

  // No property line, no setting: read-only by default; derived tables stay writable.
  EXPECT_TRUE(svIsReadOnlyTable(conn_, "Orders"));
  EXPECT_FALSE(svIsReadOnlyTable(conn_, "Orders Summary"));
  // An empty name matches no derived table and so gets the default.
  EXPECT_TRUE(svIsReadOnlyTable(conn_, ""));

  // The setting gives the default; the database's own line outranks it either way.
  WriteSetting("Settings", "OpenDBReadOnly", Variant(0));
  EXPECT_FALSE(svIsReadOnlyTable(conn_, "Orders"));
  EXPECT_FALSE(svIsReadOnlyTable(conn_, ""));
  // File and setting are opposed in both directions, first 1 over 0 and then 0 over 1. One
  // direction alone would also pass if the stricter or the looser value simply won.
  WriteProperties("OpenDBReadOnly=1\r\n");
  EXPECT_TRUE(svIsReadOnlyTable(conn_, "Orders"));
  WriteSetting("Settings", "OpenDBReadOnly", Variant(1));
  WriteProperties("OpenDBReadOnly=0\r\n");
  EXPECT_FALSE(svIsReadOnlyTable(conn_, "Orders"));
  EXPECT_FALSE(svIsReadOnlyTable(conn_, ""));
  // The setting is still 1, so a writable answer shows that the 2 was used and not passed over in
  // favour of the setting.
  WriteProperties("OpenDBReadOnly=2\r\n");  // anything but 1 is writable
  EXPECT_FALSE(svIsReadOnlyTable(conn_, "Orders"));
}

// The recorder is in place as in the other tests; what is absent is the TallomirAuditTrail table,
// and that must not make Orders writable.
TEST_F(WorkTables, ReadOnlyWithoutAnAuditTrailProtectsEverything) {
  Table("Orders");
  EXPECT_TRUE(svIsReadOnlyTable(conn_, "Orders"));
}

TEST_F(WorkTables, ReadOnlyNamesWithApostrophesAreLiterals) {
  Table("O'Brien");
  Table("Plain");
  // The trail needs a row here: against an empty table even a condition that is always true would
  // find nothing, and the second check below could not fail.
  MakeAuditTrail({"O'Brien"});
  EXPECT_FALSE(svIsReadOnlyTable(conn_, "O'Brien"));  // found, not a broken statement
  // A name built to make the condition always true must not unlock a table.
  EXPECT_TRUE(svIsReadOnlyTable(conn_, "x' Or 'a'='a"));
  EXPECT_TRUE(svIsReadOnlyTable(conn_, "Plain"));
}

TEST_F(WorkTables, LikeWildcards) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Star and question mark become % and _ inside a quoted literal. In 'a*' * 'b?' the first star
  // is converted, the one between the literals stays, and the question mark becomes an underscore.
  const Case cases[] = {
      {"[Name] Like 'A*'", "[Name] Like 'A%'"},
      {"[Code] Like 'X?Y'", "[Code] Like 'X_Y'"},
      {"[A] * 2 > 'B*'", "[A] * 2 > 'B%'"},            // multiplication outside a literal stays
      {"[Name] Like \"A*?\"", "[Name] Like \"A%_\""},
      {"[N] Like 'it\"s*'", "[N] Like 'it\"s%'"},       // a double quote inside apostrophes switches too
      {"'a*' * 'b?'", "'a%' * 'b_'"},
      {"no wildcards", "no wildcards"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(svLikeWildcards(c.in), c.out) << c.in;
  // Independent flags: after 'it"s*' the double-quote flag is still on, so a star after the
  // closing apostrophe is converted as well.
  EXPECT_EQ(svLikeWildcards("'it\"s' * 2"), "'it\"s' % 2");
}

TEST_F(WorkTables, SheetName) {
  EXPECT_EQ(svSheetName("Sales 2019 - Q1.final"), "Sales2019Q1final");
  // Dropped characters leave nothing in their place, so different names can come out the same: a/b
  // and ab both give ab.
  EXPECT_EQ(svSheetName("a/b\\c*d?e"), "abcde");
  // At 43 characters the name is past Excel's limit of 31 for a sheet name, so a cut at that limit
  // would show.
  const QString longName = QString(40, QLatin1Char('s')) + QStringLiteral("(x)");
  EXPECT_EQ(svSheetName(longName), longName);  // not shortened; other characters stay
}

}  // namespace
