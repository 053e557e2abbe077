// The table combination on a working database and on the MariaDB test server (TL_MARIADB_CONNSTR,
// see scripts/run-tests.sh): every join kind, the view form, the group comparison and the fuzzy
// match, each checked against a result worked out here from the fixtures' rows.
#include "analysis/combine/CombineCommands.h"
#include "analysis/combine/clsJoinKeys.h"
#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include "support/TestEnv.h"
#include "TestText.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>

// Texts print as themselves in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tltest {
namespace {

using tl::Variant;

// The databases the suite runs on: a new SQLite file for each test, or the shared server that
// TL_MARIADB_CONNSTR names.
enum class Store { Sqlite, MariaDB };

// Takes the place of the audit trail and keeps each derivation as one line of text, so a test can
// compare it whole.
class RecordingDerivations : public tl::clsAuditTrail {
 public:
  QStringList recorded;  // "table|parent1|parent2|description|p1,p2,p3"
  void RemoveTable(const QString&) override {}
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2,
                          const QString& Template, const Variant& p1, const Variant& p2, const Variant& p3) override {
    // The three parameters share the last field, joined by commas, so a derivation without
    // parameters ends in "|,,".
    recorded << QStringList{newTable, parent1, parent2, Template,
                            p1.ToString() + QLatin1Char(',') + p2.ToString() + QLatin1Char(',') + p3.ToString()}
                    .join(QLatin1Char('|'));
  }
};

// A row as text: each value's text form, Null written as <null>.
QString RowText(const std::vector<Variant>& values) {
  QStringList cells;
  // Null and Empty both print as <null>, which keeps a missing value apart from an empty text.
  for (const Variant& v : values) cells << (v.IsNull() || v.IsEmpty() ? QStringLiteral("<null>") : v.ToString());
  return cells.join(QLatin1Char('|'));
}

// A table that cannot be opened gives no rows and no failure of its own. The header is appended
// to, so the caller passes an empty list.
std::vector<std::vector<Variant>> ReadRows(const std::shared_ptr<tl::ado::Connection>& conn, const QString& table,
                                           QStringList* header = nullptr) {
  std::vector<std::vector<Variant>> rows;
  std::shared_ptr<tl::ado::Recordset> rs =
      tl::svOpenRs(conn, QStringLiteral("Select * From ") + tl::SqlName(table), QStringLiteral("ReadOnly"));
  if (!rs) return rows;
  if (header)
    for (int f = 0; f < rs->FieldCount(); ++f) *header << rs->Field(f).name;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    std::vector<Variant> row;
    for (int f = 0; f < rs->FieldCount(); ++f) row.push_back(rs->Value(f));
    rows.push_back(row);
  }
  tl::svCloseRS(rs);
  return rows;
}

// A select without an order promises none, so both sides of a comparison are sorted. Duplicates
// stay, so the number of equal rows is compared too.
QStringList Sorted(const std::vector<std::vector<Variant>>& rows) {
  QStringList out;
  for (const auto& r : rows) out << RowText(r);
  out.sort();
  return out;
}

// Key equality as the databases compare these keys: Null never equals anything, texts ignore
// letter case.
bool KeysEqual(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty()) return false;
  // Numbers are compared as doubles, so an integer 1 from one table equals a floating-point 1 from
  // the other.
  if (a.IsNumeric() && b.IsNumeric()) return a.ToDouble() == b.ToDouble();
  return a.ToString().compare(b.ToString(), Qt::CaseInsensitive) == 0;
}

// Holds two small tables on one connection and swaps the global message sink, status sink, audit
// trail and output hooks for recording ones while a test runs.
class CombineTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    // The sinks and hooks are swapped before anything can skip or fail: TearDown runs in those
    // cases too and puts the previous ones back.
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    audit_ = std::make_shared<RecordingDerivations>();
    tl::oAuditTrail = audit_;
    tl::AnalysisOutputHooks hooks;
    // No workbook is made; only the sheet name of the asked copy is noted.
    hooks.copyToWorkbook = [this](const std::shared_ptr<tl::ado::Connection>&, const QString&, const QString& sheet) {
      copied << sheet;
    };
    hooks.keepTable = [this](const QString& table) { kept << table; };
    previousHooks_ = tl::SetAnalysisOutputHooks(hooks);
    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        // In CI a missing server is a failure, so the MariaDB half cannot drop out unnoticed.
        // Elsewhere the test is skipped.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      conn_ = tl::svOpenDB(QString(), connStr);
      // Test processes share the server's database: each names its tables apart.
      prefix_ = QStringLiteral("c%1 ").arg(QCoreApplication::applicationPid());
    } else {
      // Each test gets its own directory and file, so the prefix stays empty here.
      path_ = FreshDir(QStringLiteral("combine")) + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path_).ok());
      conn_ = tl::svOpenDB(path_);
    }
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    // The blank and the apostrophe in the names make every statement depend on proper quoting of
    // table names.
    t1_ = prefix_ + Q("Cust List");
    t2_ = prefix_ + Q("O'Hara Orders");
    // On the shared server an earlier process with the same number may have left its tables
    // behind.
    DropAll();
    Exec(QStringLiteral("Create Table %1 ([ID] Integer, [Name] Text(20), [Region] Text(10), [Amount] Double)").arg(tl::SqlName(t1_)));
    // The rows hold the hard cases: a row that occurs twice, a Null region, a Null amount, a Null
    // key and a name with an apostrophe.
    for (const char* r : {"1, 'Smith', 'East', 10", "2, 'Jones', NULL, 20", "2, 'Jones', NULL, 20", "3, 'brown', 'West', NULL",
                          "NULL, 'Nokey', 'East', 5", "4, 'O''Neil', 'North', 7"})
      Exec(QStringLiteral("Insert Into %1 Values (%2)").arg(tl::SqlName(t1_), Q(r)));
    // Table 2's first column is Null in a matched row: that must not make the row a non-match.
    Exec(QStringLiteral("Create Table %1 ([Note] Text(10), [ID] Integer, [CustName] Text(20), [Amount] Double)").arg(tl::SqlName(t2_)));
    // ID 1 occurs twice with different letter case, ID 5 twice without a partner in table 1, and
    // one key is Null. ID 2 meets both equal rows of table 1.
    for (const char* r : {"NULL, 1, 'SMITH', 100", "'x', 1, 'Smith', 50", "'y', 5, 'Green', 30", "'y', 5, 'Green', 30",
                          "'z', NULL, 'Nokey', 1", "NULL, 2, 'jones', 20"})
      Exec(QStringLiteral("Insert Into %1 Values (%2)").arg(tl::SqlName(t2_), Q(r)));
    // Messages from preparing the tables must not count in tests that expect none or exactly one.
    messages_.calls.clear();
  }

  void TearDown() override {
    // The connection is null when SetUp skipped or could not open the database; only the global
    // objects are then put back.
    if (conn_) {
      DropAll();
      tl::svCloseDB(conn_);
    }
    tl::oAuditTrail.reset();
    tl::SetAnalysisOutputHooks(previousHooks_);
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
  }

  // A failing assertion returns from this method only. The caller goes on, with the test marked as
  // failed.
  void Exec(const QString& sql) { ASSERT_TRUE(tl::svExecSQL(conn_, sql, false)) << tl::LastErrorText.toStdString(); }

  // A result may be a table or a view under the same name, so a failed table drop is followed by a
  // view drop.
  void DropAll() {
    for (const QString& t : Tables()) {
      if (!tl::svExecSQL(conn_, QStringLiteral("Drop Table ") + tl::SqlName(t), false))
        (void)tl::svExecSQL(conn_, QStringLiteral("Drop View ") + tl::SqlName(t), false);
    }
  }

  QStringList Tables() {
    QStringList names;
    std::vector<tl::ado::CatalogTable> tables;
    // A test that makes a table under a new name must add the name here or drop the table itself;
    // otherwise it stays on the shared server. Only names that exist are answered, so the drops
    // meet real objects.
    for (const QString& n : {Derived(Q("MergedWith")), Derived(Q("ComparedTo")), Derived(Q("MergedWith")) + Q("(1)"), t1_, t2_,
                             t1_ + Q("MergedWith") + t2_, Work(1), Work(2), QStringLiteral("tempMerge"), QStringLiteral("tempMergeL"),
                             QStringLiteral("tempMergeR"), prefix_ + Q("Fz1"), prefix_ + Q("Fz2"),
                             Clean(prefix_ + Q("Fz1Fuzzy") + prefix_ + Q("Fz2"))})
      if (tl::svTableExists(conn_, n)) names << n;
    return names;
  }

  // A result name as the commands make it: blanks and apostrophes left out.
  static QString Clean(QString name) { return name.remove(QLatin1Char(' ')).remove(QLatin1Char('\'')); }
  // With an empty prefix, "Cust List" and "O'Hara Orders" joined by "MergedWith" give
  // "CustListMergedWithOHaraOrders". On the server the prefix is in it twice, once for each table.
  QString Derived(const QString& word) const { return Clean(t1_ + word + t2_); }
  // The comparison's work tables, named after its result.
  QString Work(int i) const { return QStringLiteral("tempCompare%1").arg(i) + Derived(Q("ComparedTo")); }

  // Both tables bound with their keys and every column selected.
  void Bind(tl::clsADOTable& a, tl::clsADOTable& b, const QStringList& keys1, const QStringList& keys2,
            const QStringList& cols1 = {}, const QStringList& cols2 = {}) {
    // An empty column list stands for all four columns, so a test that wants no columns has to set
    // the tags again after this call.
    ASSERT_TRUE(a.Init(conn_, nullptr, t1_)) << tl::LastErrorText.toStdString();
    ASSERT_TRUE(b.Init(conn_, nullptr, t2_)) << tl::LastErrorText.toStdString();
    auto list = [](const QStringList& names) {
      // The lists count from 1: slot 0 is an empty placeholder and the first name sits in slot 1.
      std::vector<Variant> v{Variant()};
      for (const QString& n : names) v.emplace_back(n);
      return v;
    };
    ASSERT_TRUE(a.SetKeysFromArray(list(keys1)).ok());
    ASSERT_TRUE(b.SetKeysFromArray(list(keys2)).ok());
    (void)a.SetTagsFromArray(list(cols1.isEmpty() ? QStringList{Q("ID"), Q("Name"), Q("Region"), Q("Amount")} : cols1));
    (void)b.SetTagsFromArray(list(cols2.isEmpty() ? QStringList{Q("Note"), Q("ID"), Q("CustName"), Q("Amount")} : cols2));
  }

  // The join worked out from the rows: table 1's rows with their partners (matches once per
  // partner), without partners, and table 2's rows without partners.
  QStringList ExpectedJoin(bool bMatches, bool bUnmatched, bool bFullOuter, const std::vector<std::pair<int, int>>& keys) {
    const auto r1 = ReadRows(conn_, t1_);
    const auto r2 = ReadRows(conn_, t2_);
    // Both tables have four columns, so four Nulls fill either missing side. A column added to a
    // table must be added here as well.
    const std::vector<Variant> nulls1(4, Variant::Null());
    const std::vector<Variant> nulls2(4, Variant::Null());
    auto joins = [&](const std::vector<Variant>& a, const std::vector<Variant>& b) {
      // Each pair gives column positions from 0: {0, 1} sets table 1's ID against table 2's ID,
      // its second column. Every pair must agree.
      for (const auto& [i, j] : keys)
        if (!KeysEqual(a[static_cast<size_t>(i)], b[static_cast<size_t>(j)])) return false;
      return true;
    };
    // When neither matches nor non-matches are asked for, the join is expected to give the
    // non-matches, so flags 0 and 2 have the same rows.
    if (!bMatches && !bUnmatched) bUnmatched = true;
    QStringList out;
    for (const auto& a : r1) {
      bool any = false;
      for (const auto& b : r2) {
        if (!joins(a, b)) continue;
        // Set even when matches are not wanted; otherwise a matched row would be listed as a
        // non-match.
        any = true;
        std::vector<Variant> row = a;
        row.insert(row.end(), b.begin(), b.end());
        if (bMatches) out << RowText(row);
      }
      // On the ID pair this gives three rows: ID 3, ID 4 and the row with the Null key, which
      // equals nothing, not even table 2's Null.
      if (!any && bUnmatched) {
        std::vector<Variant> row = a;
        row.insert(row.end(), nulls2.begin(), nulls2.end());
        out << RowText(row);
      }
    }
    // Independent of the other two flags. On the ID pair it adds three rows: both rows of ID 5 and
    // the Null key.
    if (bFullOuter) {
      for (const auto& b : r2) {
        if (std::any_of(r1.begin(), r1.end(), [&](const auto& a) { return joins(a, b); })) continue;
        std::vector<Variant> row = nulls1;
        row.insert(row.end(), b.begin(), b.end());
        out << RowText(row);
      }
    }
    out.sort();
    return out;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  // Its cancelAtPoll and polls members let a test raise a cancel at a chosen poll; 0 lets the
  // command run through.
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
  std::shared_ptr<RecordingDerivations> audit_;
  tl::AnalysisOutputHooks previousHooks_;
  QStringList copied;
  QStringList kept;
  // A second connection to the same database on which nothing can be written: a working
  // database opened read-only, a server session whose transactions are read-only.
  std::shared_ptr<tl::ado::Connection> ReadOnlyConnection() {
    std::shared_ptr<tl::ado::Connection> c;
    if (GetParam() == Store::MariaDB) {
      c = tl::svOpenDB(QString(), qEnvironmentVariable("TL_MARIADB_CONNSTR") + QStringLiteral(";"));
      // The setting holds for all later transactions of the session, single statements included. A
      // session that refuses it is closed at once.
      if (c && !tl::svExecSQL(c, QStringLiteral("SET SESSION TRANSACTION READ ONLY"), false)) tl::svCloseDB(c);
    } else {
      // Opens the file of the running test a second time; the Mode entry asks for reading only.
      c = tl::svOpenDB(QString(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path_ +
                                      QStringLiteral(";Mode=Read;"));
    }
    return c;
  }
  // The work tables this process's connection conn would name (a server's carry its session).
  static QStringList WorkTablesOf(const std::shared_ptr<tl::ado::Connection>& conn) {
    QString head = QStringLiteral("svTempT");
    // SQLite has no such function, so the statement fails there and the plain head is used. On a
    // server, connection 42 gives "svTempTc42_", which leaves out the work tables of other
    // sessions.
    const Variant id = tl::svExecSQLValue(conn, QStringLiteral("Select CONNECTION_ID()"));
    if (tl::LastErrorNumber == 0 && id.ToDouble() > 0) head += QStringLiteral("c") + id.ToString() + QStringLiteral("_");
    QStringList names;
    std::vector<tl::ado::CatalogTable> tables;
    if (conn->Tables(tables).ok())
      for (const auto& t : tables)
        if (t.name.startsWith(head, Qt::CaseInsensitive)) names << t.name;
    return names;
  }

  std::shared_ptr<tl::ado::Connection> conn_;
  // Set for SQLite only, where ReadOnlyConnection opens the same file again.
  QString path_;
  QString prefix_;
  QString t1_;
  QString t2_;
};

TEST_P(CombineTest, InitRefusesKeyPairsThatDoNotFit) {
  struct Case {
    QStringList keys1, keys2;
    const char* message;
  } cases[] = {
      {{}, {Q("ID")}, "You must select at least one set of columns to group on"},
      {{Q("ID"), Q("Name")}, {Q("ID")}, "You did not select a secondary column for group # 2"},
      {{Q("ID")}, {Q("CustName")}, "Group type mismatch: ID is a Number Field. CustName is a Character Field."},
      {{Q("ID")}, {Q("ID"), Q("CustName")}, ""},
  };
  // An empty message stands for a pairing that must be accepted. The last case is one: a surplus
  // key in table 2 is ignored, while a surplus key in table 1 is refused.
  for (const Case& c : cases) {
    tl::clsADOTable a;
    tl::clsADOTable b;
    Bind(a, b, c.keys1, c.keys2);
    tl::clsJoinKeys join;
    EXPECT_EQ(join.Init(&a, &b), QString::fromLatin1(c.message).isEmpty()) << c.message;
    EXPECT_EQ(join.errMessage, QString::fromLatin1(c.message));
  }
  // Init puts its refusal into errMessage and shows nothing; telling the user is left to the
  // command.
  EXPECT_TRUE(messages_.calls.empty());
}

// Every combination of the three row flags, as a table and as a view, against the rows worked
// out from the fixtures: Nulls, duplicate rows and letter case included.
TEST_P(CombineTest, EveryJoinKindGivesTheRowsOfItsDefinition) {
  // The three low bits carry the row flags: 5, for example, is matches plus full outer without
  // table 1's non-matches.
  for (int flags = 0; flags < 8; ++flags) {
    for (const bool view : {false, true}) {
      const bool m = flags & 1;
      const bool u = flags & 2;
      const bool f = flags & 4;
      SCOPED_TRACE(QStringLiteral("matches %1 non-matches %2 full %3 view %4").arg(m).arg(u).arg(f).arg(view).toStdString());
      tl::clsADOTable a;
      tl::clsADOTable b;
      // Each round binds new objects, so nothing a previous join left in them can help the next
      // one.
      Bind(a, b, {Q("ID")}, {Q("ID")});
      tl::clsJoinKeys join;
      ASSERT_TRUE(join.Init(&a, &b));
      const QString name = tl::svUniqueTableName(conn_, QString(), t1_ + Q("MergedWith") + t2_);
      ASSERT_TRUE(join.Join(m, u, name, f, view)) << (messages_.calls.empty() ? std::string() : messages_.calls.back().prompt.toStdString());
      QStringList header;
      // The pair {0, 1} is the ID column of each table. With matches and non-matches the list has
      // 4 + 3 = 7 rows, and 10 with full outer.
      EXPECT_EQ(Sorted(ReadRows(conn_, name, &header)), ExpectedJoin(m, u, f, {{0, 1}}));
      // A column both tables have comes once per table, named after it.
      EXPECT_EQ(header, (QStringList{t1_ + Q("_ID"), Q("Name"), Q("Region"), t1_ + Q("_Amount"), Q("Note"), t2_ + Q("_ID"),
                                     Q("CustName"), t2_ + Q("_Amount")}));
      EXPECT_FALSE(tl::svTableExists(conn_, Q("tempMerge")) || tl::svTableExists(conn_, Q("tempMergeL")) ||
                   tl::svTableExists(conn_, Q("tempMergeR")));
      // Dropped inside the loop, by the statement that fits its kind, so the next round finds the
      // name free. A failed drop is reported and the loop goes on.
      if (!tl::svExecSQL(conn_, (view ? Q("Drop View ") : Q("Drop Table ")) + tl::SqlName(name), false)) ADD_FAILURE() << tl::LastErrorText.toStdString();
    }
  }
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_P(CombineTest, TwoKeyPairsJoinTextsWhateverTheirCase) {
  tl::clsADOTable a;
  tl::clsADOTable b;
  Bind(a, b, {Q("ID"), Q("Name")}, {Q("ID"), Q("CustName")});
  tl::clsJoinKeys join;
  ASSERT_TRUE(join.Init(&a, &b));
  const QString name = t1_ + Q("MergedWith") + t2_;
  // Matches and full outer without table 1's non-matches: the rows of brown, Nokey and O'Neil must
  // not appear.
  ASSERT_TRUE(join.Join(true, false, name, true, false));
  const QStringList rows = Sorted(ReadRows(conn_, name));
  // The second pair sets Name, column 1, against CustName, column 2.
  EXPECT_EQ(rows, ExpectedJoin(true, false, true, {{0, 1}, {1, 2}}));
  // SMITH and Smith both join Smith; jones joins both Jones rows.
  EXPECT_EQ(rows.filter(Q("|Smith|East|10|")).size(), 2);
  // The filter minds letter case and counts rows, so table 2's "jones" in the same row adds
  // nothing.
  EXPECT_EQ(rows.filter(Q("|Jones|")).size(), 2);
}

TEST_P(CombineTest, AFailingJoinIsShownAndLeavesNothing) {
  tl::clsADOTable a;
  tl::clsADOTable b;
  Bind(a, b, {Q("ID")}, {Q("ID")});
  tl::clsJoinKeys join;
  ASSERT_TRUE(join.Init(&a, &b));
  // The key is renamed away under the object's feet: the statement cannot run.
  join.KeyNamesS[1] = Q("NoSuchColumn");
  const QString name = t1_ + Q("MergedWith") + t2_;
  // Matches and non-matches are both asked for, so a half-made result would show up under this
  // name.
  EXPECT_FALSE(join.Join(true, true, name, true, false));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbCritical);
  // The databases word the error differently, so only the closing bracket of the text is checked.
  EXPECT_TRUE(messages_.calls[0].prompt.endsWith(QLatin1Char(')')));
  EXPECT_FALSE(tl::svTableExists(conn_, name));
}

// The groups of both tables side by side, checked against counts and sums worked out here.
TEST_P(CombineTest, TheComparisonHoldsEveryGroupOfEitherTable) {
  tl::clsADOTable a;
  tl::clsADOTable b;
  // Amount is selected in both tables, which is what brings the total columns and their difference
  // into the result.
  Bind(a, b, {Q("ID")}, {Q("ID")}, {Q("Amount")}, {Q("Amount")});
  tl::clsJoinKeys join;
  ASSERT_TRUE(join.Init(&a, &b));
  QString result;
  ASSERT_EQ(tl::RunCompare(join, a, b, true, true, &result), tl::CombineOutcome::Done);
  EXPECT_EQ(result, Derived(Q("ComparedTo")));
  QStringList header;
  const auto rows = ReadRows(conn_, result, &header);
  // Each table's columns carry its number, 1 or 2, even where the names are the same.
  EXPECT_EQ(header, (QStringList{Q("ID1"), Q("ID2"), Q("RecordCount1"), Q("RecordCount2"), Q("CountDifference"),
                                 Q("TotalAmount1"), Q("TotalAmount2"), Q("svTotDifference")}));

  struct Group {
    long long count = 0;
    double total = 0;
    // Tells a sum of 0 from no sum at all: the group of ID 3 has one row with a Null amount, so
    // its total is Null.
    bool anyTotal = false;
  };
  // The key is a column position. The amount is read from position 3, where both tables have it.
  auto groups = [&](const QString& table, int key) {
    std::map<QString, Group> g;
    for (const auto& r : ReadRows(conn_, table)) {
      // All Null keys of one table fall into one group, as a database's grouping puts them.
      Group& x = g[r[static_cast<size_t>(key)].IsNull() ? Q("<null>") : r[static_cast<size_t>(key)].ToString()];
      ++x.count;
      if (!r[3].IsNull()) {
        x.total += r[3].ToDouble();
        x.anyTotal = true;
      }
    }
    return g;
  };
  const auto g1 = groups(t1_, 0);
  const auto g2 = groups(t2_, 1);
  auto num = [](double v) { return Variant(v).ToString(); };
  QStringList expected;
  // Differences are table 2 minus table 1: ID 1 has counts 1 and 2 and totals 10 and 150, so 1 and
  // 140. ID 2 gives -1 and -20. A missing side is Null, not 0, and so is its difference.
  auto line = [&](const QString& k1, const Group* x, const QString& k2, const Group* y) {
    const QString n = Q("<null>");
    expected << QStringList{x ? k1 : n, y ? k2 : n, x ? QString::number(x->count) : n, y ? QString::number(y->count) : n,
                            x && y ? QString::number(y->count - x->count) : n, x && x->anyTotal ? num(x->total) : n,
                            y && y->anyTotal ? num(y->total) : n,
                            x && y && x->anyTotal && y->anyTotal ? num(y->total - x->total) : n}
                    .join(QLatin1Char('|'));
  };
  for (const auto& [k, x] : g1) {
    // The Null groups of the two tables never meet, as Null equals nothing. Each comes on a line
    // of its own.
    const auto it = k == Q("<null>") ? g2.end() : g2.find(k);
    line(k, &x, k, it == g2.end() ? nullptr : &it->second);
  }
  // Adds the groups of table 2 alone, ID 5 and Null, to the five of table 1: seven lines in all.
  for (const auto& [k, y] : g2)
    if (k == Q("<null>") || !g1.count(k)) line(k, nullptr, k, &y);
  expected.sort();
  QStringList got;
  for (const auto& r : rows) {
    std::vector<Variant> cells = r;
    // The databases answer counts and sums in different number types; by way of a double they all
    // print alike.
    for (Variant& v : cells)
      if (v.IsNumeric()) v = Variant(v.ToDouble());
    got << RowText(cells);
  }
  got.sort();
  EXPECT_EQ(got, expected);

  // The read-only form answers the same rows, and leaves the work tables to its caller.
  {
    tl::clsJoinKeys again;
    ASSERT_TRUE(again.Init(&a, &b));
    // The name given here makes no result table. It only ends the names of the work tables, as the
    // check further down shows.
    std::shared_ptr<tl::ado::Recordset> rs = again.CompareRS(Q("Unused"));
    ASSERT_TRUE(rs);
    QStringList same;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      std::vector<Variant> cells;
      for (int f = 0; f < rs->FieldCount(); ++f) cells.push_back(rs->Value(f).IsNumeric() ? Variant(rs->Value(f).ToDouble()) : rs->Value(f));
      same << RowText(cells);
    }
    // Closed before the work tables are dropped, because the open recordset may still be reading
    // them.
    tl::svCloseRS(rs);
    same.sort();
    EXPECT_EQ(same, expected);
    // A work name the next opening of the database clears away if the caller never drops it.
    EXPECT_TRUE(again.WorkTable1.startsWith(Q("svTempT")) && again.WorkTable1.endsWith(Q("tempCompare1Unused")))
        << again.WorkTable1.toStdString();
    EXPECT_TRUE(tl::svTableExists(conn_, again.WorkTable1));
    // CompareRS leaves this call to its user; without it the check for leftover work tables at the
    // end would fail.
    again.DropCompareWork();
  }

  // Copied, kept and recorded with both parents; the work tables are gone.
  EXPECT_EQ(copied, QStringList{result});
  EXPECT_EQ(kept, QStringList{result});
  ASSERT_EQ(audit_->recorded.size(), 1);
  // The description is recorded with its %1 and %cr marks still in place. The comparison has no
  // parameters, hence the two bare commas.
  EXPECT_EQ(audit_->recorded[0], result + Q("|") + t1_ + Q("|") + t2_ + Q("|%1 Compared To ") + t2_ + Q("%crCompared On ID = ID|,,"));
  // Covers both runs: the tables RunCompare dropped itself and those dropped by hand above.
  EXPECT_EQ(WorkTablesOf(conn_), QStringList());
  EXPECT_TRUE(messages_.calls.empty()) << messages_.calls.front().prompt.toStdString();
}

TEST_P(CombineTest, ComparisonWithoutTotalsEndsWithTheCountDifference) {
  tl::clsADOTable a;
  tl::clsADOTable b;
  // The column lists given here are only fillers, since an empty list would select everything. The
  // two calls below replace them with a list that holds nothing but slot 0.
  Bind(a, b, {Q("Name")}, {Q("CustName")}, {Q("Region")}, {Q("Amount")});
  (void)a.SetTagsFromArray({Variant()});
  (void)b.SetTagsFromArray({Variant()});
  tl::clsJoinKeys join;
  ASSERT_TRUE(join.Init(&a, &b));
  QString result;
  ASSERT_EQ(tl::RunCompare(join, a, b, false, true, &result), tl::CombineOutcome::Done);
  QStringList header;
  const auto rows = ReadRows(conn_, result, &header);
  EXPECT_EQ(header, (QStringList{Q("Name1"), Q("CustName2"), Q("RecordCount1"), Q("RecordCount2"), Q("CountDifference")}));
  // Smith / SMITH: one group per table, lined up whatever the case.
  const QStringList text = Sorted(rows);
  // One row in table 1 against two in table 2 gives a difference of 1. Which spelling names table
  // 2's group is up to the database, so both are accepted.
  EXPECT_EQ(text.filter(QRegularExpression(Q("^Smith\\|(SMITH|Smith)\\|1\\|2\\|1$"))).size(), 1) << text.join(Q("\n")).toStdString();
  // The fourth argument of RunCompare was false, so no copy may have been asked for.
  EXPECT_TRUE(copied.isEmpty());
}

// A cancel at any point of the comparison leaves neither the result nor a work table behind.
TEST_P(CombineTest, ACancelledComparisonLeavesNothing) {
  bool sawCancel = false;
  // Each round cancels one poll later than the one before, until the comparison ends before its
  // cancel comes and the loop breaks. The bound of 40 only keeps the loop finite.
  for (int poll = 1; poll < 40; ++poll) {
    tl::clsADOTable a;
    tl::clsADOTable b;
    Bind(a, b, {Q("ID")}, {Q("ID")}, {Q("Amount")}, {Q("Amount")});
    tl::clsJoinKeys join;
    ASSERT_TRUE(join.Init(&a, &b));
    status_.cancelAtPoll = poll;
    status_.polls = 0;
    QString result;
    const tl::CombineOutcome outcome = tl::RunCompare(join, a, b, false, true, &result);
    // Both are reset: a cancel flag left standing would also stop the next round.
    status_.cancelAtPoll = 0;
    status_.bCancel = false;
    // Checked before the outcome, so a finished comparison must have cleared its work tables too.
    EXPECT_EQ(WorkTablesOf(conn_), QStringList());
    if (outcome == tl::CombineOutcome::Done) {
      ASSERT_TRUE(tl::svTableExists(conn_, result));
      // The finished result stays for TearDown, which knows its name.
      break;
    }
    EXPECT_EQ(outcome, tl::CombineOutcome::Cancelled);
    sawCancel = true;
    EXPECT_FALSE(tl::svTableExists(conn_, Derived(Q("ComparedTo")))) << poll;
    EXPECT_TRUE(kept.isEmpty());
  }
  // Without this the test would pass even if the comparison never looked at the cancel flag.
  EXPECT_TRUE(sawCancel);
}

TEST_P(CombineTest, TheMergeCommandsRunFromNamesAndLists) {
  auto list = [](const QStringList& names) {
    std::vector<Variant> v{Variant()};
    for (const QString& n : names) v.emplace_back(n);
    return v;
  };
  tl::MergeOptions o;
  o.bXLS = false;
  EXPECT_TRUE(tl::MergeCommand(conn_, t1_, list({Q("ID")}), list({Q("Name")}), t2_, list({Q("ID")}), list({Q("CustName")}), o));
  const QString merged = Derived(Q("MergedWith"));
  EXPECT_EQ(kept, QStringList{merged});
  // Four matches and three rows without a partner; table 2's rows of ID 5 and Null are not in it.
  EXPECT_EQ(ReadRows(conn_, merged).size(), 7u);  // 1 x2, 2 x2 (two rows), 3, Null, 4
  ASSERT_EQ(audit_->recorded.size(), 1);
  // Sections count from 0, so section 3 is the description.
  EXPECT_EQ(audit_->recorded[0].section(QLatin1Char('|'), 3, 3), Q("%1 Merged With ") + t2_ + Q("%crMerged On ID = ID"));

  // Key pairs that do not fit: shown, false, nothing made.
  EXPECT_FALSE(tl::MergeCommand(conn_, t1_, list({Q("ID")}), list({Q("Name")}), t2_, list({Q("CustName")}), list({Q("CustName")}), o));
  ASSERT_FALSE(messages_.calls.empty());
  // The text is the one Init leaves in errMessage; here the command has to show it.
  EXPECT_TRUE(messages_.calls.back().prompt.startsWith(Q("Group type mismatch: ")));
  EXPECT_FALSE(tl::MergeCommand(conn_, Q("No Such Table"), list({Q("ID")}), list({Q("Name")}), t2_, list({Q("ID")}), list({Q("ID")}), o));

  // Table 2's list has only slot 0, so totals are asked for on one side alone. With the last
  // argument false no result table may remain.
  EXPECT_TRUE(tl::CompareCommand(conn_, t1_, list({Q("ID")}), list({Q("Amount")}), t2_, list({Q("ID")}), {Variant()}, false, false));
  EXPECT_FALSE(tl::svTableExists(conn_, Derived(Q("ComparedTo"))));
  EXPECT_EQ(WorkTablesOf(conn_), QStringList());
}

TEST_P(CombineTest, TheCommandsAnswerFalseWhenTheResultCannotBeMade) {
  // A macro's "If Not tlm.Merge(...) Then EndScript" must stop when the join, the comparison or
  // the copy fails: on a connection that can write nothing each command shows why and answers
  // False, and leaves no table.
  auto list = [](const QStringList& names) {
    std::vector<Variant> v{Variant()};
    for (const QString& n : names) v.emplace_back(n);
    return v;
  };
  std::shared_ptr<tl::ado::Connection> reader = ReadOnlyConnection();
  ASSERT_TRUE(reader) << tl::LastErrorText.toStdString();
  // The three fuzzy numbers keep their defaults here, which makes this an exact merge; setting
  // them in the copy below turns it into a fuzzy one.
  tl::MergeOptions exact;
  exact.bXLS = false;
  tl::MergeOptions fuzzy = exact;
  fuzzy.SensyLower = 0;
  fuzzy.SensyUpper = 2;
  fuzzy.MaxMatches = 3;
  const struct {
    const char* what;
    std::function<bool()> run;
  } cases[] = {
      {"exact merge", [&] { return tl::MergeCommand(reader, t1_, list({Q("ID")}), list({Q("Name")}), t2_, list({Q("ID")}), list({Q("CustName")}), exact); }},
      {"fuzzy merge", [&] { return tl::MergeCommand(reader, t1_, list({Q("Name")}), list({Q("ID")}), t2_, list({Q("CustName")}), list({Q("ID")}), fuzzy); }},
      {"comparison", [&] { return tl::CompareCommand(reader, t1_, list({Q("ID")}), list({Q("Amount")}), t2_, list({Q("ID")}), list({Q("Amount")}), false, true); }},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so a message of the previous command cannot pass for this one's.
    messages_.calls.clear();
    EXPECT_FALSE(c.run()) << c.what;
    // The failure is told (after the fuzzy match's closing box, where there is one).
    QStringList told;
    // The wording differs between the databases, but the refusal of a write on a read-only
    // connection has "read" in it on both.
    for (const auto& m : messages_.calls)
      if (m.prompt.contains(Q("read"), Qt::CaseInsensitive)) told << m.prompt;
    EXPECT_FALSE(told.isEmpty()) << c.what;
  }
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
  // Looked up on the writable connection, which sees the same database as the refused one.
  for (const char* word : {"MergedWith", "Fuzzy", "ComparedTo"}) EXPECT_FALSE(tl::svTableExists(conn_, Derived(Q(word)))) << word;
  // Asked through the reader because on a server the work table names carry the session that made
  // them.
  EXPECT_EQ(WorkTablesOf(reader), QStringList());
  tl::svCloseDB(reader);
}

// Fuzzy matching against every pair compared here with a plain edit distance.
TEST_P(CombineTest, FuzzyMatchesAreThoseOfAllPairs) {
  const QString f1 = prefix_ + Q("Fz1");
  const QString f2 = prefix_ + Q("Fz2");
  Exec(QStringLiteral("Create Table %1 ([Name] Text(20), [Val] Integer)").arg(tl::SqlName(f1)));
  Exec(QStringLiteral("Create Table %1 ([Name] Text(20), [Code] Text(5))").arg(tl::SqlName(f2)));
  // A null pointer becomes a Null key, which matches nothing. The empty text is a real key and is
  // compared like any other.
  const char* keys1[] = {"SMITH", "smith", nullptr, "", "FLAW", "Jon", "O'Neil"};
  const char* keys2[] = {"SMYTH", "SMITH", "LAWN", "", "Jo", nullptr, "ONeil", "Smith"};
  // Runs on through both loops: table 1's Val goes from 1 to 7 and table 2's Code from c8 to c15.
  int i = 0;
  for (const char* k : keys1)
    Exec(QStringLiteral("Insert Into %1 Values (%2, %3)").arg(tl::SqlName(f1), k ? QStringLiteral("'%1'").arg(Q(k).replace(Q("'"), Q("''"))) : Q("NULL")).arg(++i));
  for (const char* k : keys2)
    Exec(QStringLiteral("Insert Into %1 Values (%2, 'c%3')").arg(tl::SqlName(f2), k ? QStringLiteral("'%1'").arg(Q(k).replace(Q("'"), Q("''"))) : Q("NULL")).arg(++i));

  // Edit distance in a single row: before step a, d[j] is the distance from the first a-1 letters
  // of s to the first j of t. Case counts, so SMITH is 1 from SMYTH but 4 from Smith, and FLAW is
  // 2 from LAWN.
  auto reference = [](const QString& s, const QString& t) {
    std::vector<int> d(static_cast<size_t>(t.size()) + 1);
    // From an empty text to j letters takes j insertions.
    for (int j = 0; j <= t.size(); ++j) d[static_cast<size_t>(j)] = j;
    for (int a = 1; a <= s.size(); ++a) {
      // Keeps the previous row's left neighbour, which the next line overwrites but the
      // replacement step still needs.
      int diag = d[0];
      d[0] = a;
      for (int j = 1; j <= t.size(); ++j) {
        const int up = d[static_cast<size_t>(j)];
        // The cheapest of leaving out a letter of s, adding one of t, or replacing one, which is
        // free when the letters are equal.
        d[static_cast<size_t>(j)] = std::min({up + 1, d[static_cast<size_t>(j) - 1] + 1, diag + (s[a - 1] == t[j - 1] ? 0 : 1)});
        diag = up;
      }
    }
    return d[static_cast<size_t>(t.size())];
  };
  struct Case {
    int low, high, max;
  } cases[] = {{0, 0, 10}, {0, 2, 10}, {1, 3, 10}, {0, 5, 1}, {0, 3, 0}};
  // The cases cover exact matches only, a wide range, a lower limit that shuts out equal keys, one
  // match for each row, and a limit of 0 that must give an empty result.
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1..%2 max %3").arg(c.low).arg(c.high).arg(c.max).toStdString());
    tl::clsADOTable a;
    tl::clsADOTable b;
    ASSERT_TRUE(a.Init(conn_, nullptr, f1));
    ASSERT_TRUE(b.Init(conn_, nullptr, f2));
    a.SetKeys(Q("Name"));
    b.SetKeys(Q("Name"));
    (void)a.SetTagsFromArray({Variant(), Variant(Q("Val"))});
    (void)b.SetTagsFromArray({Variant(), Variant(Q("Code")), Variant(Q("Name"))});
    tl::clsJoinKeys join;
    ASSERT_TRUE(join.Init(&a, &b));
    std::shared_ptr<tl::ado::Recordset> rs = join.FuzzyMatch(c.low, c.high, c.max, false);
    ASSERT_TRUE(rs);
    // Table 2's columns are selected as Code, Name but are expected back as Name, Code, the order
    // they have in the table.
    QStringList names;
    for (int f = 0; f < rs->FieldCount(); ++f) names << rs->Field(f).name;
    // The key of table 2 is also selected: it comes again, numbered.
    EXPECT_EQ(names, (QStringList{Q("MatchRank"), Q("Name"), Q("Name2"), Q("Val"), Q("Name3"), Q("Code")}));
    // Not sorted, unlike the join tests: the order by rank is part of what is checked.
    QStringList got;
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList cells;
      for (int f = 0; f < rs->FieldCount(); ++f) cells << rs->Value(f).ToString();
      got << cells.join(QLatin1Char('|'));
    }
    // Worked out here: for each row of table 1, the first rows of table 2 in range, then ranked
    // (a stable ranking keeps table order among equal distances).
    std::vector<std::pair<int, QString>> expected;
    int val = 0;
    // Starts at 7, the number of table 1's keys, so the first code is c8 as inserted above.
    int code = static_cast<int>(std::size(keys1));
    for (const char* k1 : keys1) {
      ++val;
      // Skipped only after the count went up, so the following rows keep the Val they were stored
      // with.
      if (!k1) continue;
      int count = 0;
      int cc = code;
      for (const char* k2 : keys2) {
        ++cc;
        // The limit takes the first rows in range, not the nearest. With 0..5 and a limit of 1,
        // SMITH gets SMYTH at distance 1, although SMITH itself stands one row further down.
        if (!k2 || count >= c.max) continue;
        const int d = reference(Q(k1), Q(k2));
        if (d < c.low || d > c.high) continue;
        ++count;
        expected.emplace_back(d, QStringList{QString::number(d), Q(k1), Q(k2), QString::number(val), Q(k2), QStringLiteral("c%1").arg(cc)}.join(QLatin1Char('|')));
      }
    }
    // Ranks over the whole result, not within each row of table 1, so a distance of 0 for a late
    // row comes before a 1 for the first.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    QStringList want;
    for (const auto& e : expected) want << e.second;
    EXPECT_EQ(got, want);
  }

  // A cancel keeps what was found so far and says so.
  {
    tl::clsADOTable a;
    tl::clsADOTable b;
    ASSERT_TRUE(a.Init(conn_, nullptr, f1));
    ASSERT_TRUE(b.Init(conn_, nullptr, f2));
    a.SetKeys(Q("Name"));
    b.SetKeys(Q("Name"));
    tl::clsJoinKeys join;
    ASSERT_TRUE(join.Init(&a, &b));
    status_.cancelAtPoll = 1;
    status_.polls = 0;
    std::shared_ptr<tl::ado::Recordset> rs = join.FuzzyMatch(0, 2, 10, false);
    status_.cancelAtPoll = 0;
    status_.bCancel = false;
    // Unlike a comparison, a cancelled fuzzy match still gives a recordset; bCancelled tells the
    // two endings apart.
    ASSERT_TRUE(rs);
    EXPECT_TRUE(join.bCancelled);
    ASSERT_FALSE(messages_.calls.empty());
    EXPECT_TRUE(messages_.calls.back().prompt.startsWith(Q("Fuzzy Match Cancelled"))) << messages_.calls.back().prompt.toStdString();
    // The cancel message is expected and must not count in the checks that follow.
    messages_.calls.clear();
  }

  // Cancel is looked at on every row of table 1: a cancel stops after the row it came in, and
  // keeps exactly the matches of the rows before.
  {
    auto run = [&](int poll, bool* cancelled) {
      tl::clsADOTable a;
      tl::clsADOTable b;
      // EXPECT instead of ASSERT, because ASSERT can only leave a function that returns nothing
      // and this one returns its keys.
      EXPECT_TRUE(a.Init(conn_, nullptr, f1));
      EXPECT_TRUE(b.Init(conn_, nullptr, f2));
      a.SetKeys(Q("Name"));
      b.SetKeys(Q("Name"));
      tl::clsJoinKeys join;
      EXPECT_TRUE(join.Init(&a, &b));
      status_.cancelAtPoll = poll;
      status_.polls = 0;
      std::shared_ptr<tl::ado::Recordset> rs = join.FuzzyMatch(0, 2, 10, false);
      status_.cancelAtPoll = 0;
      status_.bCancel = false;
      *cancelled = join.bCancelled;
      QStringList firstKeys;
      // Field 0 is the rank and field 1 the key of table 1, which shows the row each match belongs
      // to.
      for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) firstKeys << rs->Value(1).ToString();
      return firstKeys;
    };
    bool cancelled = false;
    // Poll 0 never cancels, so this is the full result the cancelled runs are measured against.
    const QStringList whole = run(0, &cancelled);
    ASSERT_FALSE(cancelled);
    // The matches of the first row (SMITH) and of the first two (SMITH, smith).
    const int first = static_cast<int>(whole.filter(QRegularExpression(Q("^SMITH$"))).size());
    // The patterns mind letter case, so the two rows are told apart. SMITH matches SMYTH and SMITH
    // and smith matches only Smith, which gives 2 and then 3.
    const int firstTwo = first + static_cast<int>(whole.filter(QRegularExpression(Q("^smith$"))).size());
    ASSERT_GT(first, 0);
    ASSERT_GT(firstTwo, first);
    // Collects the result sizes of the cancelled runs. Within this block the name hides the
    // fixture's list, which stays untouched for the check at the end.
    std::set<int> kept;
    // Which poll falls on which row is not assumed: the cancel is tried at twelve polls, and the
    // two sizes must turn up somewhere among them.
    for (int poll = 1; poll <= 12; ++poll) {
      const QStringList got = run(poll, &cancelled);
      if (cancelled) kept.insert(static_cast<int>(got.size()));
    }
    EXPECT_TRUE(kept.count(first)) << "no cancel after the first row";
    EXPECT_TRUE(kept.count(firstTwo)) << "no cancel after the second row";
    EXPECT_TRUE(status_.calls.filter(Q("Processing Row ")).size() > 0);
    messages_.calls.clear();
  }

  // Not exactly one key pair: no result.
  tl::clsADOTable a;
  tl::clsADOTable b;
  ASSERT_TRUE(a.Init(conn_, nullptr, f1));
  ASSERT_TRUE(b.Init(conn_, nullptr, f2));
  // Two names make two key pairs, while a fuzzy match works on exactly one.
  a.SetKeys(Q("Name"), Q("Val"));
  b.SetKeys(Q("Name"), Q("Code"));
  tl::clsJoinKeys join;
  join.Init(&a, &b);
  EXPECT_FALSE(join.FuzzyMatch(0, 2, 10, false));

  // Through the command: saved, recorded with the three numbers.
  tl::MergeOptions o;
  o.SensyLower = 0;
  o.SensyUpper = 1;
  o.MaxMatches = 10;
  o.bXLS = false;
  EXPECT_TRUE(tl::MergeCommand(conn_, f1, {Variant(), Variant(Q("Name"))}, {Variant(), Variant(Q("Val"))}, f2,
                               {Variant(), Variant(Q("Name"))}, {Variant(), Variant(Q("Code"))}, o));
  const QString fuzzy = Clean(f1 + Q("Fuzzy") + f2);
  // Holds this one name because the direct FuzzyMatch calls above saved nothing; only the command
  // keeps a table.
  EXPECT_EQ(kept, QStringList{fuzzy});
  EXPECT_FALSE(ReadRows(conn_, fuzzy).empty());
  ASSERT_EQ(audit_->recorded.size(), 1);
  // The parameters are recorded in the order lower limit, upper limit, most matches.
  EXPECT_TRUE(audit_->recorded[0].endsWith(Q("Max Matches %p3|0,1,10")));
  (void)tl::svExecSQL(conn_, QStringLiteral("Drop Table ") + tl::SqlName(fuzzy), false);
}

// Needs no database, so it is a plain test outside the fixture and runs once.
TEST(CombineScript, MacroLinesFollowTheMembersArgumentOrder) {
  tl::MergeOptions o;
  o.bTable1NonMatched = false;
  o.bFullOuter = true;
  o.bXLS = false;
  // The expected lines show the rules: a quote inside a name is doubled, each array starts with an
  // empty text for slot 0, an empty list is still an array, and an exact merge writes -1 three
  // times.
  EXPECT_EQ(tl::MergeScriptLines(Q("Cust List"), {Q("ID"), Q("Name")}, {Q("ID")}, Q("O'Hara \"Q\""), {Q("ID"), Q("CustName")}, {}, o, false),
            (QStringList{Q("If Not tlm.Merge(\"Cust List\", _"), Q("\tArray(\"\",\"ID\",\"Name\"), _"), Q("\tArray(\"\",\"ID\"), _"),
                         Q("\t\"O'Hara \"\"Q\"\"\", _"), Q("\tArray(\"\",\"ID\",\"CustName\"), _"), Q("\tArray(\"\"), _"),
                         Q("\tTrue, _"), Q("\tFalse, _"), Q("\tTrue, _"), Q("\t-1, -1, -1, _"), Q("\tFalse, _"), Q("\tTrue, _"),
                         Q("\tFalse) Then"), Q("\tEndScript"), Q("End If")}));
  o.SensyLower = 0;
  o.SensyUpper = 3;
  o.MaxMatches = 10;
  EXPECT_EQ(tl::MergeScriptLines(Q("a"), {Q("k")}, {Q("c")}, Q("b"), {Q("k")}, {Q("c")}, o, true)[9], Q("\t0, 3, 10, _"));
  EXPECT_EQ(tl::CompareScriptLines(Q("a"), {Q("k")}, {}, Q("b"), {Q("k2")}, {Q("t")}, true, false),
            (QStringList{Q("If Not tlm.Compare(\"a\", _"), Q("\tArray(\"\",\"k\"), _"), Q("\tArray(\"\"), _"), Q("\t\"b\", _"),
                         Q("\tArray(\"\",\"k2\"), _"), Q("\tArray(\"\",\"t\"), _"), Q("\tTrue, _"), Q("\tFalse) Then"),
                         Q("\tEndScript"), Q("End If")}));
}

// Runs each TEST_P once per store. The function gives the ending of the test's name, for which
// GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, CombineTest, ::testing::Values(Store::Sqlite, Store::MariaDB),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return info.param == Store::Sqlite ? std::string("Sqlite") : std::string("MariaDB");
                         });

}  // namespace
}  // namespace tltest
