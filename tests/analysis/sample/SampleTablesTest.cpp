// The sampling engines on small tables, on a working database and on the MariaDB test server:
// record samples and monetary-unit selections with injected draws, and the evaluation of an
// audited sample, against figures worked by hand.
#include "analysis/sample/SampleDraws.h"
#include "analysis/sample/SampleOutput.h"
#include "analysis/sample/clsMUS.h"
#include "analysis/sample/modSample.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"

#include "analysis/exceptions/ExceptionsTestSupport.h"

#include "data/ado/SqliteProvider.h"
#include "data/ado/SqliteTypes.h"
#include "shared/PersonText.h"
#include "shared/Variant.h"
#include "support/TestEnv.h"

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include "support/SessionLocale.h"

// Readable failures of text comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tltest {
namespace {

using tl::Variant;

class SampleTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
  }
  void TearDown() override {
    tl::SetInjectedDraws({});
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    ExceptionsTest::TearDown();
  }
  // Ten rows: N 1..10, Amount N * 10, Region alternating.
  void MakeTen() {
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= 10; ++i)
      rows.push_back({Variant(i), Variant(i * 10.0), Variant(i % 2 ? QStringLiteral("N") : QStringLiteral("S"))});
    MakeRows("Ten", "[N] INTEGER, [Amount] DOUBLE, [Region] TEXT(10)", rows);
  }
  // The column values of a table's rows (in the table's order), as doubles where they are numbers.
  std::vector<std::vector<Variant>> Values(const QString& table) {
    std::vector<std::vector<Variant>> out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + table + QLatin1Char(']'), QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      std::vector<Variant> row;
      for (int i = 0; i < rs->FieldCount(); ++i) row.push_back(rs->Value(i));
      out.push_back(row);
    }
    return out;
  }
  std::vector<double> Column(const QString& table, int col) {
    std::vector<double> out;
    for (const auto& row : Values(table)) out.push_back(row[static_cast<size_t>(col)].IsNull() ? -999 : row[static_cast<size_t>(col)].ToDouble());
    return out;
  }
  QStringList Texts(const QString& table, int col) {
    QStringList out;
    for (const auto& row : Values(table)) out << row[static_cast<size_t>(col)].ToString();
    return out;
  }
};

// ---- Record sample ----------------------------------------------------------------------------------

TEST_P(SampleTest, RecordSampleCopiesDrawnRowsInTableOrder) {
  MakeTen();
  // Rows 7, 2 (drawn twice), 10, in that draw order.
  tl::SetInjectedDraws({0.65f, 0.15f, 0.12f, 0.95f});
  ASSERT_TRUE(tl::SampleRecords(T("Ten"), 3, QString(), 1, false, true, conn_));
  const QString result = T("TenSample");
  Forget(result);
  EXPECT_EQ(kept, QStringList{result});
  EXPECT_EQ(Texts(result, 0), (QStringList{"[" + T("Ten") + ":2]", "[" + T("Ten") + ":7]", "[" + T("Ten") + ":10]"}));
  EXPECT_EQ(Column(result, 1), (std::vector<double>{2, 7, 10}));
  EXPECT_EQ(Column(result, 2), (std::vector<double>{20, 70, 100}));
  EXPECT_EQ(Texts(result, 3), (QStringList{"S", "N", "S"}));
  ASSERT_EQ(audit_->recorded.size(), 1);
  EXPECT_EQ(audit_->recorded[0], result + "|" + T("Ten") + "|3 Rows Sampled From %1");

  // A second run with the same draws: the same rows, into a name of its own.
  tl::SetInjectedDraws({0.65f, 0.15f, 0.12f, 0.95f});
  ASSERT_TRUE(tl::SampleRecords(T("Ten"), 3, QString(), 1, false, true, conn_));
  Forget(result + "(1)");
  EXPECT_EQ(kept.last(), result + "(1)");
  EXPECT_EQ(Column(result + "(1)", 1), (std::vector<double>{2, 7, 10}));
}

// A DATE column of the sampled table stays a DATE column in the sample (its days shown without a
// time of day); a DATETIME column stays DATETIME.
TEST_P(SampleTest, ADateColumnStaysADateColumn) {
  const QString days = T("Days");
  const QString create = QStringLiteral("CREATE TABLE `%1` (N INTEGER, Due DATE, Stamp DATETIME)").arg(days);
  if (GetParam() == Store::Sqlite)
    ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*conn_), create.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  else
    ASSERT_TRUE(conn_->Execute(create).ok());
  tables_ << days;
  // The server takes its own date literals.
  const char* quote = GetParam() == Store::Sqlite ? "#" : "'";
  for (const char* row : {"1, %22024-03-05%2, %22024-03-05 10:30:00%2", "2, %22024-12-31%2, %22024-12-31 23:59:00%2"})
    Exec(QStringLiteral("INSERT INTO [%1] VALUES (").arg(days) + QString::fromLatin1(row).replace(QLatin1String("%2"), QLatin1String(quote)) +
         QLatin1Char(')'));
  tl::SetInjectedDraws({0.1f, 0.9f});
  ASSERT_TRUE(tl::SampleRecords(days, 2, QString(), 1, false, true, conn_));
  const QString result = days + QStringLiteral("Sample");
  Forget(result);

  tl::ado::CatalogTable out;
  ASSERT_FALSE(conn_->Table(result, out));
  QStringList kinds;
  for (const tl::ado::FieldInfo& c : out.columns)
    if (tl::IsDateAdoType(c.type)) kinds << c.name + (tl::ado::IsDayDateColumn(c) ? QStringLiteral(" day") : QString());
  EXPECT_EQ(kinds, (QStringList{"Due day", "Stamp"}));
  EXPECT_EQ(Texts(result, 2), Texts(days, 1));
  EXPECT_EQ(Texts(result, 3), Texts(days, 2));
  for (const QString& day : Texts(result, 2)) EXPECT_FALSE(day.contains(QLatin1Char(':'))) << day.toStdString();
}

TEST_P(SampleTest, OneSeedGivesTheSameRowsTwice) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 3000; ++i) rows.push_back({Variant(i)});
  MakeRows("Many", "[N] INTEGER", rows);
  ASSERT_TRUE(tl::SampleRecords(T("Many"), 40, QString(), 4711, false, true, conn_));
  ASSERT_TRUE(tl::SampleRecords(T("Many"), 40, QString(), 4711, false, true, conn_));
  ASSERT_TRUE(tl::SampleRecords(T("Many"), 40, QString(), 4712, false, true, conn_));
  for (const QString& t : kept) Forget(t);
  const auto a = Column(T("ManySample"), 1), b = Column(T("ManySample(1)"), 1), c = Column(T("ManySample(2)"), 1);
  EXPECT_EQ(a.size(), 40u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
}

// Where the row addresses run without a gap the drawn rows are read by address: the same rows,
// in the same order and with the same values as the walk over the table gives them (criteria
// that keep every row make the walk), for the same seed. Gaps left by deleted rows go back to
// the walk.
TEST_P(SampleTest, ReadingByAddressGivesTheRowsOfTheWalk) {
  // N: 1 .. 12000; Amount: N / 4; Memo: "x" and N, empty for every third row.
  MakeSeries("Addr", "[N] INTEGER, [Amount] DOUBLE, [Memo] TEXT(10)", 12000,
             "q.i, q.i * 0.25, CASE WHEN q.i % 3 = 0 THEN '' ELSE 'x' || q.i END",
             "q.i, q.i * 0.25, CASE WHEN q.i % 3 = 0 THEN '' ELSE CONCAT('x', q.i) END");
  const bool sqlite = GetParam() == Store::Sqlite;
  // Each column's texts joined, from one read of the table; rows its row count.
  const auto whole = [&](const QString& t, qsizetype* rows) {
    const std::vector<std::vector<Variant>> values = Values(t);
    *rows = static_cast<qsizetype>(values.size());
    QStringList out;
    for (size_t c = 0; c < 4; ++c) {
      QStringList texts;
      for (const auto& row : values) texts << row[c].ToString();
      out << texts.join(QLatin1Char(','));
    }
    return out;
  };
  for (const double n : {1.0, 700.0, 6001.0}) {
    kept.clear();
    ASSERT_TRUE(tl::SampleRecords(T("Addr"), n, QString(), 99, false, true, conn_));
    EXPECT_EQ(tl::LastRecordSampleReadByAddress(), sqlite);
    ASSERT_TRUE(tl::SampleRecords(T("Addr"), n, QStringLiteral("[N] > 0"), 99, false, true, conn_));
    EXPECT_FALSE(tl::LastRecordSampleReadByAddress());
    ASSERT_EQ(kept.size(), 2);
    for (const QString& t : kept) Forget(t);
    qsizetype rows = 0, rowsWalked = 0;
    const QStringList sample = whole(kept[0], &rows);
    EXPECT_EQ(rows, static_cast<qsizetype>(n));
    EXPECT_EQ(sample, whole(kept[1], &rowsWalked)) << n;
    for (const QString& t : kept) (void)tl::svExecSQL(conn_, QStringLiteral("DROP TABLE [") + t + QLatin1Char(']'));
  }
  // A gap inside the addresses (their span is one row more than the rows): the rows counted
  // beside the reading send the run back to the walk, with the draws made again from the count,
  // also when the sample asks for every row that is left.
  ASSERT_TRUE(tl::svExecSQL(conn_, QStringLiteral("DELETE FROM [") + T("Addr") + QStringLiteral("] WHERE [N] = 5")));
  for (const double n : {50.0, 11999.0}) {
    kept.clear();
    ASSERT_TRUE(tl::SampleRecords(T("Addr"), n, QString(), 99, false, true, conn_));
    EXPECT_FALSE(tl::LastRecordSampleReadByAddress());
    ASSERT_TRUE(tl::SampleRecords(T("Addr"), n, QStringLiteral("[N] > 0"), 99, false, true, conn_));
    ASSERT_EQ(kept.size(), 2);
    for (const QString& t : kept) Forget(t);
    qsizetype rows = 0, rowsWalked = 0;
    const QStringList sample = whole(kept[0], &rows);
    EXPECT_EQ(rows, static_cast<qsizetype>(n));
    EXPECT_EQ(sample, whole(kept[1], &rowsWalked)) << n;
    for (const QString& t : kept) (void)tl::svExecSQL(conn_, QStringLiteral("DROP TABLE [") + t + QLatin1Char(']'));
  }
}

// An index leaves the whole-table read in the order of the row addresses, and the drawn rows are
// read by address (counted on the smallest index); where SQLite's statistics make an index that
// holds every column the cheaper read, the read might follow the index, and the sample walks, as
// it walks a virtual table (read in the order of its own tree). Either way the sample holds the
// rows at the drawn positions of the table as it is read.
TEST_P(SampleTest, IndexesAndTheReadByAddress) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "row addresses are a working database's";
  sqlite3* db = tl::ado::SqliteHandle(*conn_);
  ASSERT_TRUE(db);
  const auto exec = [db](const QString& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (error ? error : "");
    sqlite3_free(error);
  };
  struct Case {
    const char* name;
    const char* index;  // made on the table, %1 its name
    const char* stats;  // then, with the statistics read again, %1 the table's and %2 the index's name
    bool byAddress;
  };
  const Case cases[] = {
      {"OneIndex", "CREATE INDEX \"%1Amount\" ON \"%1\" (\"Amount\")", "", true},
      {"Unique", "CREATE UNIQUE INDEX \"%1N\" ON \"%1\" (\"N\")", "", true},
      {"Covering", "CREATE INDEX \"%1All\" ON \"%1\" (\"Memo\", \"N\", \"Amount\")",
       "ANALYZE; UPDATE sqlite_stat1 SET stat = stat || ' sz=1' WHERE idx = '%2'; "
       "INSERT INTO sqlite_stat1 VALUES ('%1', NULL, '3000 sz=300'); ANALYZE sqlite_schema;",
       false},
      {"Boxes", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = T(c.name);
    if (*c.index) {
      std::vector<std::vector<Variant>> rows;
      for (int i = 1; i <= 3000; ++i)
        rows.push_back({Variant(i), Variant(i * 0.25), Variant(i % 3 ? QStringLiteral("x%1").arg(i) : QString())});
      MakeRows(c.name, "[N] INTEGER, [Amount] DOUBLE, [Memo] TEXT(10)", rows);
      exec(QString::fromLatin1(c.index).arg(table));
    } else {
      // A virtual table, read in the order of its own tree: boxes whose order there is not the
      // order of their numbers.
      exec(QStringLiteral("CREATE VIRTUAL TABLE \"%1\" USING rtree(id, x0, x1)").arg(table));
      exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                          "INSERT INTO \"%1\" SELECT i, (i * 7919) % 3001, (i * 7919) % 3001 + 1 FROM n")
               .arg(table));
    }
    if (*c.stats) exec(QString::fromLatin1(c.stats).arg(table, table + QStringLiteral("All")));
    const std::vector<std::vector<Variant>> read = Values(table);
    ASSERT_EQ(read.size(), 3000u);
    kept.clear();
    ASSERT_TRUE(tl::SampleRecords(table, 250, QString(), 17, false, true, conn_));
    EXPECT_EQ(tl::LastRecordSampleReadByAddress(), c.byAddress);
    ASSERT_EQ(kept.size(), 1);
    Forget(kept[0]);
    std::vector<long long> positions = tl::DrawnRecordNumbers();
    std::sort(positions.begin(), positions.end());
    const std::vector<std::vector<Variant>> sample = Values(kept[0]);
    ASSERT_EQ(sample.size(), positions.size());
    for (size_t k = 0; k < sample.size(); ++k) {
      const std::vector<Variant>& want = read[static_cast<size_t>(positions[k] - 1)];
      ASSERT_EQ(sample[k].size(), want.size() + 1);
      EXPECT_EQ(sample[k][0].ToString(), QStringLiteral("[%1:%2]").arg(table).arg(positions[k])) << k;
      for (size_t f = 0; f < want.size(); ++f) EXPECT_EQ(sample[k][f + 1].ToString(), want[f].ToString()) << k << ' ' << f;
    }
  }
}

TEST_P(SampleTest, RecordSampleCasesOfN) {
  MakeTen();
  struct Case {
    double n;
    size_t rows;
    const char* audit;
  };
  // n as asked; the audit text gives the rows written.
  const Case cases[] = {{50, 10, "10 Rows Sampled From %1"}, {2.5, 2, "2 Rows Sampled From %1"},
                        {0, 0, "0 Rows Sampled From %1"}, {-4, 0, "0 Rows Sampled From %1"}};
  for (const Case& c : cases) {
    audit_->recorded.clear();
    kept.clear();
    ASSERT_TRUE(tl::SampleRecords(T("Ten"), c.n, QString(), 3, false, true, conn_)) << c.n;
    ASSERT_EQ(kept.size(), 1);
    Forget(kept[0]);
    EXPECT_EQ(Values(kept[0]).size(), c.rows) << c.n;
    EXPECT_TRUE(audit_->recorded[0].endsWith(QString::fromLatin1(c.audit))) << audit_->recorded[0].toStdString();
  }
  EXPECT_EQ(Column(T("TenSample"), 1), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_P(SampleTest, CriteriaPositionsCountTheSelectedRowsOnly) {
  MakeTen();
  // Region N holds rows 1, 3, 5, 7, 9: positions 1..5 of the selection.
  tl::SetInjectedDraws({0.5f, 0.9f});
  ASSERT_TRUE(tl::SampleRecords(T("Ten"), 2, QStringLiteral("[Region] = 'N'"), 9, false, true, conn_));
  Forget(T("TenSample"));
  EXPECT_EQ(Texts(T("TenSample"), 0), (QStringList{"[" + T("Ten") + ":3]", "[" + T("Ten") + ":5]"}));
  EXPECT_EQ(Column(T("TenSample"), 1), (std::vector<double>{5, 9}));
  EXPECT_TRUE(audit_->recorded[0].endsWith(QStringLiteral("2 Rows Sampled From %1%crWhere [Region] = 'N'")));
}

TEST_P(SampleTest, ASampleOfASampleKeepsBothOriginalRows) {
  MakeTen();
  tl::SetInjectedDraws({0.05f, 0.25f});
  ASSERT_TRUE(tl::SampleRecords(T("Ten"), 2, QString(), 1, false, true, conn_));
  tl::SetInjectedDraws({0.9f});
  ASSERT_TRUE(tl::SampleRecords(T("TenSample"), 1, QString(), 1, false, true, conn_));
  Forget(T("TenSample"));
  Forget(T("TenSampleSample"));
  const auto rows = Values(T("TenSampleSample"));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[0][0].ToString(), "[" + T("TenSample") + ":2]");
  EXPECT_EQ(rows[0][1].ToString(), "[" + T("Ten") + ":3]");
  EXPECT_EQ(rows[0][2].ToDouble(), 3);
}

TEST_P(SampleTest, RecordSampleRefusalsAndCancel) {
  MakeTen();
  Make("Empty", "[N] INTEGER", {});
  messages_.calls.clear();
  EXPECT_FALSE(tl::SampleRecords(T("Nope"), 3, QString(), 1, false, true, conn_));
  EXPECT_FALSE(tl::SampleRecords(T("Empty"), 3, QString(), 1, false, true, conn_));
  EXPECT_FALSE(tl::SampleRecords(T("Ten"), 3, QStringLiteral("[Region] = 'X'"), 1, false, true, conn_));
  EXPECT_FALSE(Exists(T("EmptySample")));
  EXPECT_FALSE(Exists(T("TenSample")));
  EXPECT_EQ(Messages(), (QStringList{"No Records Returned", "No Records Returned"}));

  // Cancel seen at row 1000: the partial table goes and the run answers false.
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 2500; ++i) rows.push_back({Variant(i)});
  MakeRows("Big", "[N] INTEGER", rows);
  status_.cancelAtPoll = 1;
  EXPECT_FALSE(tl::SampleRecords(T("Big"), 2500, QString(), 1, true, true, conn_));
  EXPECT_FALSE(Exists(T("BigSample")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_FALSE(status_.shown);
}

TEST_P(SampleTest, CopyThenDropLeavesNoTable) {
  MakeTen();
  ASSERT_TRUE(tl::SampleRecords(T("Ten"), 4, QString(), 5, true, false, conn_));
  EXPECT_EQ(copied, QStringList{T("TenSample") + ":1"});
  EXPECT_FALSE(Exists(T("TenSample")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->removed.contains(T("TenSample")));
}

TEST_P(SampleTest, ResultRowsKeepTheirOrderAndAFailedRowIsReported) {
  Make("Out", "[N] INTEGER NOT NULL, [Name] TEXT(20)", {});
  struct Case {
    int rows;
    int nullAt;  // 0: none
  };
  for (const Case c : {Case{130, 0}, Case{130, 100}, Case{1000, 1000}}) {
    SCOPED_TRACE(c.nullAt);
    Exec(QStringLiteral("DELETE FROM [") + T("Out") + QLatin1Char(']'));
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + T("Out") + QLatin1Char(']'), QStringLiteral("BatchUpdate"));
    ASSERT_TRUE(rs);
    bool failed = false;
    {
      tl::sample::BatchWriter writer(rs, conn_, T("Out"));
      for (int i = 1; i <= c.rows; ++i)
        failed |= !writer.Add({i == c.nullAt ? Variant::Null() : Variant(i), Variant(QStringLiteral("row %1").arg(i))}).ok();
      failed |= !writer.Finish().ok();
    }
    // The row that cannot be stored fails the run, whenever its batch is sent.
    EXPECT_EQ(failed, c.nullAt != 0);
    if (c.nullAt == 0) {
      std::vector<double> expected;
      for (int i = 1; i <= c.rows; ++i) expected.push_back(i);
      EXPECT_EQ(Column(T("Out"), 0), expected);
      EXPECT_EQ(Texts(T("Out"), 1).last(), QStringLiteral("row %1").arg(c.rows));
    }
  }
}

// ---- Monetary-unit selection ------------------------------------------------------------------------

class MUSampleTest : public SampleTest {
 protected:
  void MakeWorked() {
    MakeRows("Inv", "[Id] INTEGER, [Amount] DOUBLE",
             {{Variant(1), Variant(50.0)}, {Variant(2), Variant(20.0)}, {Variant(3), Variant(250.0)},
              {Variant(4), Variant(-30.0)}, {Variant(5), Variant(90.0)}, {Variant(6), Variant(10.0)}});
  }
  // musOriginalRow, musBookValue, musTargetValue, musAccumulatedValue, musExcessValue,
  // musHitPoint, cell low, cell high and the source Id of each output row.
  QStringList Hits(const QString& table) {
    QStringList out;
    for (const auto& r : Values(table)) {
      QStringList v;
      for (int c : {6, 0, 2, 3, 5, 4, 7, 8, 9}) v << QString::number(r[static_cast<size_t>(c)].ToDouble());
      out << v.join(QLatin1Char(' '));
    }
    return out;
  }
};

TEST_P(MUSampleTest, FixedIntervalWorkedExample) {
  MakeWorked();
  tl::SetInjectedDraws({0.365f});  // first point 37
  ASSERT_TRUE(tl::MonetaryUnitSample(T("Inv"), QStringLiteral("Amount"), 100, 7, true, QString(), false, true, conn_));
  const QString result = T("InvMUSample");
  Forget(result);
  EXPECT_EQ(Hits(result), (QStringList{"1 50 37 50 13 37 1 100 1", "3 250 137 320 183 67 101 200 3",
                                       "3 250 237 320 83 167 201 300 3", "5 90 337 380 43 47 301 400 5"}));
  // Audited value starts as the book value.
  EXPECT_EQ(Column(result, 1), Column(result, 0));
  ASSERT_EQ(audit_->recorded.size(), 1);
  EXPECT_EQ(audit_->recorded[0], result + "|" + T("Inv") +
                                     "|Monetary Unit Sample From %1 on column Amount%crSampling Interval: 100%cr"
                                     "Random # Seed: 7%crSelection Type: Fixed Interval%cr4 rows selected%cr"
                                     "1 negative amount lowered the running total: items as large as the interval may be missed");
}

// Amounts are added as they are: a credit note lowers the running total, and an item as large as
// the interval that follows it can be passed over. The run says so in a warning and in the audit
// trail; the criteria that leave the credit notes out draw that item and say nothing.
TEST_P(MUSampleTest, CreditNotesAreCountedInTheWarningAndTheAuditTrail) {
  MakeRows("Cn", "[Id] INTEGER, [Amount] DOUBLE",
           {{Variant(1), Variant(90.0)}, {Variant(2), Variant(-80.0)}, {Variant(3), Variant(120.0)},
            {Variant(4), Variant(10.0)}, {Variant(5), Variant(-5.0)}, {Variant(6), Variant(40.0)}});
  struct Case {
    const char* where;
    const char* hits;  // musOriginalRow of each output row
    const char* note;  // the audit line's last line, empty for none
    const char* warning;
  };
  const Case cases[] = {
      // Totals 90, 10, 130, 140, 135, 175; points 37, 137: the item of 120 (row 3) is passed over.
      {"", "1 4", "2 negative amounts lowered the running total: items as large as the interval may be missed",
       "Amount holds 2 negative amounts (credit notes). The sample adds the amounts as they are, so a negative "
       "amount lowers the running total and an item of 100 or more may be left out of the sample.\n\nTo sample "
       "debits and credits apart, filter first:\n    the debits: the criteria [Amount] > 0\n    the credits: "
       "[Amount] < 0, into a table of their own with the amounts made positive"},
      // The debits alone: totals 90, 210, 220, 260; points 37, 137, 237.
      {"[Amount] > 0", "1 2 4", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    messages_.calls.clear();
    audit_->recorded.clear();
    tl::SetInjectedDraws({0.365f});  // first point 37
    ASSERT_TRUE(tl::MonetaryUnitSample(T("Cn"), QStringLiteral("Amount"), 100, 7, true, QString::fromLatin1(c.where), false,
                                       true, conn_));
    ASSERT_FALSE(kept.isEmpty());
    const QString result = kept.last();
    Forget(result);
    QStringList rows;
    for (const QString& hit : Hits(result)) rows << hit.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(rows.join(QLatin1Char(' ')), QString::fromLatin1(c.hits));
    ASSERT_EQ(audit_->recorded.size(), 1);
    const QString description = audit_->recorded[0];
    if (*c.note) {
      EXPECT_TRUE(description.endsWith(QStringLiteral(" rows selected%cr") + QString::fromLatin1(c.note))) << description.toStdString();
      ASSERT_EQ(messages_.calls.size(), 1u);
      EXPECT_EQ(messages_.calls[0].prompt, QString::fromLatin1(c.warning));
      EXPECT_EQ(messages_.calls[0].buttons & 0x30, 0x30);  // the warning icon
    } else {
      EXPECT_FALSE(description.contains(QStringLiteral("negative"))) << description.toStdString();
      EXPECT_TRUE(messages_.calls.empty()) << Messages().join(QLatin1Char('|')).toStdString();
    }
  }
}

TEST_P(MUSampleTest, CellSelectionWorkedExample) {
  MakeWorked();
  // Points 37, then 200 (last unit of 101-200), 201 (first of 201-300), 351; the next lies in
  // 401-500, beyond the final total of 390.
  tl::SetInjectedDraws({0.365f, 0.999f, 0.0f, 0.5f, 0.5f});
  ASSERT_TRUE(tl::MonetaryUnitSample(T("Inv"), QStringLiteral("Amount"), 100, 7, false, QString(), false, true, conn_));
  Forget(T("InvMUSample"));
  EXPECT_EQ(Hits(T("InvMUSample")), (QStringList{"1 50 37 50 13 37 1 100 1", "3 250 200 320 120 130 101 200 3",
                                                 "3 250 201 320 119 131 201 300 3", "5 90 351 380 29 61 301 400 5"}));
  EXPECT_TRUE(audit_->recorded[0].contains(QStringLiteral("Selection Type: Cell Selection%cr4 rows selected")));
}

TEST_P(MUSampleTest, EmptyAmountsCountAsZeroAndCriteriaCountSelectedRows) {
  MakeRows("Inv", "[Id] INTEGER, [Amount] DOUBLE, [Region] TEXT(5)",
           {{Variant(1), Variant(60.0), Variant("N")}, {Variant(2), Variant::Null(), Variant("N")},
            {Variant(3), Variant(500.0), Variant("S")}, {Variant(4), Variant(60.0), Variant("N")},
            {Variant(5), Variant(40.0), Variant("N")}});
  tl::SetInjectedDraws({0.99f});  // first point 50
  ASSERT_TRUE(tl::MonetaryUnitSample(T("Inv"), QStringLiteral("Amount"), 50, 1, true, QStringLiteral("[Region] = 'N'"),
                                     false, true, conn_));
  Forget(T("InvMUSample"));
  // Selected rows 1, 2 (empty), 3 and 4 of the selection: totals 60, 60, 120, 160; points 50,
  // 100, 150.
  EXPECT_EQ(Hits(T("InvMUSample")), (QStringList{"1 60 50 60 10 50 1 50 1", "3 60 100 120 20 40 51 100 4",
                                                 "4 40 150 160 10 30 101 150 5"}));
  EXPECT_TRUE(audit_->recorded[0].contains(QStringLiteral("%cr3 rows selected%cr1 empty amounts counted as 0")))
      << audit_->recorded[0].toStdString();
  EXPECT_TRUE(audit_->recorded[0].contains(QStringLiteral("%crWhere [Region] = 'N'%cr")));
}

TEST_P(MUSampleTest, RefusalsMakeNoTable) {
  MakeWorked();
  MakeRows("Txt", "[Amount] TEXT(10)", {{Variant("12")}});
  messages_.calls.clear();
  struct Case {
    const char* table;
    const char* column;
    double si;
    const char* message;
  };
  const Case cases[] = {{"Inv", "Amount", 0.5, "The sampling interval must be at least 1."},
                        {"Inv", "Amount", 0, "The sampling interval must be at least 1."},
                        {"Inv", "Amount", -100, "The sampling interval must be at least 1."},
                        {"Inv", "amount", 100, "Unable to locate the field called amount"},
                        {"Txt", "Amount", 100, "Amount is not a number column: a monetary-unit sample needs amounts."}};
  for (const Case& c : cases) {
    messages_.calls.clear();
    EXPECT_FALSE(tl::MonetaryUnitSample(T(c.table), QString::fromLatin1(c.column), c.si, 1, true, QString(), true, true, conn_));
    EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(c.message)});
    EXPECT_FALSE(Exists(T(c.table) + "MUSample"));
  }
  EXPECT_FALSE(tl::MonetaryUnitSample(T("Nope"), QStringLiteral("Amount"), 100, 1, true, QString(), true, true, conn_));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(copied.isEmpty());
}

TEST_P(MUSampleTest, CancelDropsThePartialTable) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 2500; ++i) rows.push_back({Variant(i), Variant(10.0)});
  MakeRows("Big", "[Id] INTEGER, [Amount] DOUBLE", rows);
  status_.cancelAtPoll = 1;
  EXPECT_FALSE(tl::MonetaryUnitSample(T("Big"), QStringLiteral("Amount"), 25, 1, true, QString(), true, true, conn_));
  EXPECT_FALSE(Exists(T("BigMUSample")));
  EXPECT_TRUE(kept.isEmpty());
  // Said as every command says it, once, and left as the last error.
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Operation Cancelled")});
  EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled);
  // Without Cancel: one hit per 25 units, the same on a second run with the seed.
  status_.cancelAtPoll = 0;
  ASSERT_TRUE(tl::MonetaryUnitSample(T("Big"), QStringLiteral("Amount"), 25, 3, false, QString(), false, true, conn_));
  ASSERT_TRUE(tl::MonetaryUnitSample(T("Big"), QStringLiteral("Amount"), 25, 3, false, QString(), false, true, conn_));
  Forget(T("BigMUSample"));
  Forget(T("BigMUSample(1)"));
  EXPECT_EQ(Values(T("BigMUSample")).size(), 1000u);
  EXPECT_EQ(Column(T("BigMUSample"), 2), Column(T("BigMUSample(1)"), 2));
  for (const auto& r : Values(T("BigMUSample"))) {
    EXPECT_GE(r[2].ToDouble(), r[7].ToDouble());
    EXPECT_LE(r[2].ToDouble(), r[8].ToDouble());
  }
}

TEST_P(MUSampleTest, ProgressStaysWithinTheWholeAfterDeletedRows) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 2500; ++i) rows.push_back({Variant(i), Variant(10.0)});
  MakeRows("Big", "[Id] INTEGER, [Amount] DOUBLE", rows);
  Exec(QStringLiteral("DELETE FROM [") + T("Big") + QStringLiteral("] WHERE [Id] <= 1000"));
  status_.calls.clear();
  ASSERT_TRUE(tl::MonetaryUnitSample(T("Big"), QStringLiteral("Amount"), 25, 3, true, QString(), false, true, conn_));
  Forget(T("BigMUSample"));
  // 1,500 rows of 10 units: one hit per 25 units, numbered by their rows in the selection.
  const std::vector<double> original = Column(T("BigMUSample"), 6);
  ASSERT_EQ(original.size(), 600u);
  EXPECT_LE(original.front(), 3);
  EXPECT_GE(original.back(), 1498);
  // The progress counts the rows read; on a working database its whole is the largest row
  // address (2,500 here), elsewhere the rows counted; a percentage never passes 100.
  // The counts are in the session's form ("1,000" in English, "1.000" in German).
  const QString whole = tl::PersonNumber(GetParam() == Store::Sqlite ? 2500 : 1500, 0);
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("lower:Processing Row ") + tl::PersonNumber(1000, 0) + QStringLiteral(" of ") + whole)) << status_.calls.join(QLatin1Char('|')).toStdString();
  for (const QString& c : status_.calls) {
    if (c.startsWith(QStringLiteral("progress:"))) {
      EXPECT_LE(c.mid(9).toInt(), 100) << c.toStdString();
    }
  }
}

// ---- Evaluation -------------------------------------------------------------------------------------

class EvaluationTest : public SampleTest {
 protected:
  void MakeWorked(const char* name = "Audit") {
    MakeRows(name, "[BV] DOUBLE, [AV] DOUBLE",
             {{Variant(25000.0), Variant(20000.0)}, {Variant(2000.0), Variant(1500.0)}, {Variant(5000.0), Variant(4000.0)},
              {Variant(800.0), Variant(800.0)}, {Variant(3000.0), Variant(3300.0)}});
  }
  // Each row's ten cells as text, a number with two decimals, Null as "-".
  QStringList Table(const QString& table) {
    QStringList out;
    for (const auto& r : Values(table)) {
      QStringList v;
      for (const Variant& x : r) v << (x.IsNull() ? QStringLiteral("-") : QString::number(x.ToDouble(), 'f', 2));
      out << v.join(QLatin1Char(' '));
    }
    return out;
  }
};

TEST_P(EvaluationTest, WorkedExample) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  MakeWorked();
  ASSERT_TRUE(tl::EvaluateMonetarySample(T("Audit"), QStringLiteral("BV"), QStringLiteral("AV"), 10000, 5, false, true, conn_));
  const QString result = T("AuditMUSEvaluation");
  Forget(result);
  EXPECT_EQ(Table(result),
            (QStringList{"0.00 - - - - - - 3.00 - -",
                         "1.00 25000.00 20000.00 5000.00 0.20 5000.00 10000.00 4.75 0.75 -",
                         "1.00 2000.00 1500.00 500.00 0.25 2500.00 10000.00 4.75 0.75 1875.00",
                         "2.00 5000.00 4000.00 1000.00 0.20 2000.00 10000.00 6.30 0.55 1100.00",
                         "- - - - - 9500.00 - - - 2975.00"}));
  const tl::MUSEvaluationReport& report = tl::LastEvaluationReport();
  EXPECT_EQ(report.basicPrecision, 30000);
  EXPECT_EQ(report.allowanceForSamplingRisk, 32975);
  EXPECT_EQ(report.upperLimit, 42475);
  EXPECT_EQ(report.text,
            QStringLiteral("Monetary Unit Sample Evaluation Of %1%crBook Value: BV%crAudited Value: AV%crSampling Interval: "
                           "10000%crRisk: 5%%cr  BasicPrecision: 30,000.00%cr+ Total Incremental Allowance For Projected "
                           "Misstatement: 2,975.00%cr= Allowance For Sampling Risk: 32,975.00%cr+ Total Projected "
                           "Misstatement: 9,500.00%cr= Upper Limit On Misstatement: 42,475.00%cr"));
  ASSERT_EQ(audit_->recorded.size(), 1);
  EXPECT_EQ(audit_->recorded[0], result + "|" + T("Audit") + "|" + report.text);
  // The column names keep their spelling.
  std::shared_ptr<tl::ado::Recordset> rs = tl::svOpenRs(conn_, "Select * From [" + result + "]", "ReadOnly");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Field(7).name, "ReliabiltyFactor");
  EXPECT_EQ(rs->Field(8).name, "ReliabiltyFactorIncrement");
  tl::svCloseRS(rs);
}

TEST_P(EvaluationTest, SameFiguresForEveryNumberType) {
  // Binary numbers are evaluated by the working database's own statements, Currency and decimals
  // by the program's dialect: the table and the report are the same.
  std::vector<const char*> types{"DOUBLE", "LONG", "DECIMAL(19,4)"};
  if (GetParam() == Store::Sqlite) types.push_back("CURRENCY");
  for (const char* type : types) {
    SCOPED_TRACE(type);
    const QString name = QStringLiteral("Typed") + QString::fromLatin1(type).left(3);
    const QByteArray n = name.toUtf8();
    MakeRows(n.constData(), QStringLiteral("[BV] %1, [AV] %1").arg(QString::fromLatin1(type)).toUtf8().constData(),
             {{Variant(25000.0), Variant(20000.0)}, {Variant(2000.0), Variant(1500.0)}, {Variant(5000.0), Variant(4000.0)},
              {Variant(800.0), Variant(800.0)}, {Variant(3000.0), Variant(3300.0)}, {Variant(0.0), Variant(-5.0)}});
    ASSERT_TRUE(tl::EvaluateMonetarySample(T(n.constData()), QStringLiteral("BV"), QStringLiteral("AV"), 10000, 5, false, true, conn_));
    const QString result = T(n.constData()) + QStringLiteral("MUSEvaluation");
    Forget(result);
    EXPECT_EQ(Table(result),
              (QStringList{"0.00 - - - - - - 3.00 - -",
                           "1.00 25000.00 20000.00 5000.00 0.20 5000.00 10000.00 4.75 0.75 -",
                           "1.00 2000.00 1500.00 500.00 0.25 2500.00 10000.00 4.75 0.75 1875.00",
                           "2.00 5000.00 4000.00 1000.00 0.20 2000.00 10000.00 6.30 0.55 1100.00",
                           "- - - - - 9500.00 - - - 2975.00"}));
    EXPECT_EQ(tl::LastEvaluationReport().upperLimit, 42475);
    EXPECT_EQ(tl::LastEvaluationReport().zeroBookValues, 1);
  }
}

TEST_P(EvaluationTest, EveryTwoDecimalColumnHoldsTwoDecimals) {
  // At 1 % risk the first increment is 6.64 - 4.61 - 1 = 1.03, which binary arithmetic makes
  // 1.0299999999999998; 10.1 - 10 makes 0.09999999999999964. Each figure is stored with its two
  // decimals on every back-end, exactly as the value the column shows.
  MakeRows("Cents", "[BV] DOUBLE, [AV] DOUBLE", {{Variant(10.1), Variant(10.0)}, {Variant(0.3), Variant(0.1)}});
  ASSERT_TRUE(tl::EvaluateMonetarySample(T("Cents"), "BV", "AV", 1000, 1, false, true, conn_));
  const QString result = T("CentsMUSEvaluation");
  Forget(result);
  const auto rows = Values(result);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1][8].ToDouble(), 1.03);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 1; c < rows[r].size(); ++c) {
      if (rows[r][c].IsNull()) continue;
      const double x = rows[r][c].ToDouble();
      EXPECT_EQ(x, QString::number(x, 'f', 2).toDouble()) << "row " << r << " column " << c << ": "
                                                          << QString::number(x, 'g', 17).toStdString();
    }
  }
  EXPECT_EQ(rows[1][3].ToDouble(), 0.2);
  EXPECT_EQ(rows[2][3].ToDouble(), 0.1);
}

TEST_P(EvaluationTest, EdgesOfTheRanking) {
  // A book value equal to the interval is ranked; a cent above is not; a book value of 0 with a
  // negative audited value is left out and reported; nulls are not read.
  MakeRows("Edge", "[BV] DOUBLE, [AV] DOUBLE",
           {{Variant(1000.0), Variant(500.0)}, {Variant(1000.01), Variant(0.01)}, {Variant(0.0), Variant(-50.0)},
            {Variant::Null(), Variant(3.0)}, {Variant(40.0), Variant::Null()}});
  ASSERT_TRUE(tl::EvaluateMonetarySample(T("Edge"), "BV", "AV", 1000, 10, false, true, conn_));
  Forget(T("EdgeMUSEvaluation"));
  EXPECT_EQ(Table(T("EdgeMUSEvaluation")),
            (QStringList{"0.00 - - - - - - 2.31 - -", "1.00 1000.01 0.01 1000.00 1.00 1000.00 1000.00 3.89 0.58 -",
                         "1.00 1000.00 500.00 500.00 0.50 500.00 1000.00 3.89 0.58 290.00",
                         "- - - - - 1500.00 - - - 290.00"}));
  EXPECT_EQ(tl::LastEvaluationReport().zeroBookValues, 1);
  EXPECT_TRUE(tl::LastEvaluationReport().text.endsWith(QStringLiteral("%cr1 overstated items with a book value of 0 left out%cr")));

  // Nothing overstated: the first row and a totals row of zeros; the limit is the precision.
  MakeRows("Clean", "[BV] DOUBLE, [AV] DOUBLE", {{Variant(10.0), Variant(10.0)}});
  ASSERT_TRUE(tl::EvaluateMonetarySample(T("Clean"), "BV", "AV", 333.33, 20, false, true, conn_));
  Forget(T("CleanMUSEvaluation"));
  EXPECT_EQ(Table(T("CleanMUSEvaluation")), (QStringList{"0.00 - - - - - - 1.61 - -", "- - - - - 0.00 - - - 0.00"}));
  EXPECT_DOUBLE_EQ(tl::LastEvaluationReport().upperLimit, 536.66);
}

TEST_P(EvaluationTest, MoreThanTwentyRankedItemsAreRefused) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 21; ++i) rows.push_back({Variant(100.0), Variant(90.0)});
  MakeRows("Many", "[BV] DOUBLE, [AV] DOUBLE", rows);
  messages_.calls.clear();
  EXPECT_FALSE(tl::EvaluateMonetarySample(T("Many"), "BV", "AV", 1000, 5, true, true, conn_));
  EXPECT_FALSE(Exists(T("ManyMUSEvaluation")));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("21 misstatements")));
  // Twenty ranked items and one above the interval after them: the last row has no next factor.
  rows.assign(20, {Variant(100.0), Variant(90.0)});
  rows.push_back({Variant(5000.0), Variant(4999.0)});
  MakeRows("Twenty", "[BV] DOUBLE, [AV] DOUBLE", rows);
  ASSERT_TRUE(tl::EvaluateMonetarySample(T("Twenty"), "BV", "AV", 1000, 5, false, true, conn_));
  Forget(T("TwentyMUSEvaluation"));
  const QStringList table = Table(T("TwentyMUSEvaluation"));
  ASSERT_EQ(table.size(), 23);
  EXPECT_EQ(table[20], QStringLiteral("20.00 100.00 90.00 10.00 0.10 100.00 1000.00 29.07 0.19 19.00"));
  EXPECT_EQ(table[21], QStringLiteral("21.00 5000.00 4999.00 1.00 0.00 1.00 1000.00 - - -"));
  EXPECT_EQ(table[1], QStringLiteral("1.00 100.00 90.00 10.00 0.10 100.00 1000.00 4.75 0.75 75.00"));

  // The interval is refused below 1.
  messages_.calls.clear();
  EXPECT_FALSE(tl::EvaluateMonetarySample(T("Twenty"), "BV", "AV", 0, 5, true, true, conn_));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("The sampling interval must be at least 1.")});
}

// On a working database the overstated items are read in the table's order and ranked by the
// program; the rows must be what SQLite's own statement gives, value for value and in the same
// order: whole numbers subtracted as whole numbers (past 2^53 too), negative figures, ties of
// the projection (kept in the table's order), and a figure stored as text, which the dialect
// evaluates instead.
TEST_P(EvaluationTest, RanksAsTheDatabaseOrdersTheItems) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "the working database's own reading";
  sqlite3* db = tl::ado::SqliteHandle(*conn_);
  ASSERT_TRUE(db);
  // A figure's exact value, whole number or double.
  auto exact = [](sqlite3_stmt* st, int c) {
    return sqlite3_column_type(st, c) == SQLITE_INTEGER ? static_cast<long double>(sqlite3_column_int64(st, c))
                                                        : static_cast<long double>(sqlite3_column_double(st, c));
  };
  struct Case {
    const char* table;
    const char* columns;
    const char* fill;  // rows of n(i), i = 1..300
  };
  const Case cases[] = {
      // 18 ranked items of one taint (0.3: one projection, ties) and two negative ones; items above
      // the interval whose differences repeat (ties), some not overstated; a book value of 0.
      {"Mixed", "[BV] DOUBLE, [AV] DOUBLE",
       "SELECT CASE WHEN i IN (7, 8) THEN -100 WHEN i = 9 THEN 0 WHEN i % 15 = 0 AND i <= 270 THEN 100 + (i * 37) % 900 "
       "ELSE 1000 + (i * 7919) % 5000 + (i % 3) * 0.25 END, "
       "CASE WHEN i IN (7, 8) THEN -300 WHEN i = 9 THEN -5 WHEN i % 15 = 0 AND i <= 270 THEN (100 + (i * 37) % 900) * 0.7 "
       "ELSE 1000 + (i * 7919) % 5000 + (i % 3) * 0.25 - (i % 11) * 10 END FROM n"},
      // Whole numbers, some past 2^53, where a double would lose the difference.
      {"Whole", "[BV] LONG, [AV] LONG",
       "SELECT CASE WHEN i % 15 = 0 THEN 100 + i ELSE 9007199254740993 + i * (i % 4) END, "
       "CASE WHEN i % 15 = 0 THEN 90 + i % 7 ELSE 9007199254740992 + i * (i % 4) - i % 5 END FROM n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    MakeRows(c.table, c.columns, {});
    const QByteArray name = T(c.table).toUtf8();
    const QByteArray fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO \"" +
                            name + "\" " + c.fill;
    ASSERT_EQ(sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_TRUE(tl::EvaluateMonetarySample(T(c.table), "BV", "AV", 1000, 5, false, true, conn_)) << Messages().join(' ').toStdString();
    const QByteArray result = name + "MUSEvaluation";
    Forget(QString::fromUtf8(result));

    sqlite3_stmt* want = nullptr;
    const QByteArray ordered = "SELECT \"BV\", \"AV\", \"BV\" - \"AV\", CASE WHEN \"BV\" > 1000.0 THEN \"BV\" - \"AV\" ELSE "
                               "(\"BV\" - \"AV\") * 1e0 / \"BV\" * 1000.0 END FROM \"" +
                               name + "\" WHERE \"BV\" > \"AV\" AND \"BV\" <> 0 ORDER BY 4 DESC";
    ASSERT_EQ(sqlite3_prepare_v2(db, ordered.constData(), -1, &want, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* got = nullptr;
    const QByteArray made = "SELECT \"BookValue\", \"AuditedValue\", \"Difference\", \"ProjectedMisstatement\" FROM \"" +
                            result + "\" WHERE \"BookValue\" IS NOT NULL ORDER BY rowid";
    ASSERT_EQ(sqlite3_prepare_v2(db, made.constData(), -1, &got, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int rows = 0;
    for (;; ++rows) {
      const int w = sqlite3_step(want), g = sqlite3_step(got);
      ASSERT_EQ(w, g) << "row " << rows;
      if (w != SQLITE_ROW) break;
      // The figures as read, a double with the two decimals of its column.
      for (int col = 0; col < 3; ++col) {
        const long double figure = sqlite3_column_type(want, col) == SQLITE_FLOAT
                                       ? static_cast<long double>(tl::RoundHalfEven(sqlite3_column_double(want, col), 2))
                                       : exact(want, col);
        EXPECT_EQ(figure, exact(got, col)) << "row " << rows << " column " << col;
      }
      EXPECT_EQ(tl::RoundHalfEven(sqlite3_column_double(want, 3), 2), sqlite3_column_double(got, 3)) << "row " << rows;
    }
    sqlite3_finalize(want);
    sqlite3_finalize(got);
    EXPECT_GT(rows, 200);
  }

  // A book value stored as text in a Double column: the dialect reads the items, and refuses
  // the text as the query's arithmetic does; nothing is made.
  MakeRows("Texty", "[BV] DOUBLE, [AV] DOUBLE", {{Variant(25000.0), Variant(20000.0)}, {Variant(2000.0), Variant(1500.0)}});
  const QByteArray texty = "INSERT INTO \"" + T("Texty").toUtf8() + "\" VALUES ('n/a', 5)";
  ASSERT_EQ(sqlite3_exec(db, texty.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  messages_.calls.clear();
  EXPECT_FALSE(tl::EvaluateMonetarySample(T("Texty"), "BV", "AV", 10000, 5, false, true, conn_));
  EXPECT_FALSE(Exists(T("TextyMUSEvaluation")));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Type mismatch"))) << Messages()[0].toStdString();
}

TEST_P(EvaluationTest, WorkbookHoldsTheTableAndTheBlock) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  MakeWorked();
  ASSERT_TRUE(tl::EvaluateMonetarySample(T("Audit"), QStringLiteral("BV"), QStringLiteral("AV"), 10000, 5, true, false, conn_));
  EXPECT_FALSE(Exists(T("AuditMUSEvaluation")));
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  const QString file = app->ActiveWorkbook()->FullName();
  ASSERT_FALSE(file.isEmpty());
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {tltest::SourcePath(QStringLiteral("tests/excel/read_workbook.py")), file});
  p.waitForFinished(600000);
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QJsonObject book = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  QJsonObject sheet;
  for (const auto& s : book[QStringLiteral("sheets")].toArray())
    if (s.toObject()[QStringLiteral("name")].toString().startsWith(T("AuditMUS").left(20))) sheet = s.toObject();
  ASSERT_FALSE(sheet.isEmpty()) << QJsonDocument(book).toJson().toStdString();
  const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
  auto cell = [&](const char* a1) { return cells[QString::fromLatin1(a1)].toObject(); };
  // Header row, five table rows, then the block from row 7.
  EXPECT_EQ(cell("H1")[QStringLiteral("v")].toString(), QStringLiteral("ReliabiltyFactor"));
  EXPECT_EQ(cell("A7")[QStringLiteral("v")].toString(), QStringLiteral("Book Value"));
  EXPECT_EQ(cell("B7")[QStringLiteral("v")].toString(), QStringLiteral("BV"));
  EXPECT_EQ(cell("A10")[QStringLiteral("v")].toString(), QStringLiteral("Sampling Interval"));
  EXPECT_EQ(cell("B10")[QStringLiteral("v")].toDouble(), 10000);
  EXPECT_EQ(cell("B11")[QStringLiteral("v")].toDouble(), 0.05);
  EXPECT_EQ(cell("B11")[QStringLiteral("fmt")].toString(), QStringLiteral("0.00%"));
  EXPECT_EQ(cell("B13")[QStringLiteral("v")].toDouble(), 30000);
  EXPECT_EQ(cell("B14")[QStringLiteral("v")].toDouble(), 2975);
  EXPECT_EQ(cell("C14")[QStringLiteral("v")].toString(), QStringLiteral("+"));
  EXPECT_EQ(cell("B17")[QStringLiteral("v")].toDouble(), 42475);
  EXPECT_EQ(cell("A17")[QStringLiteral("v")].toString(), QStringLiteral("Upper Limit On Misstatement"));
  EXPECT_TRUE(cell("B17")[QStringLiteral("bold")].toBool());
  EXPECT_TRUE(cell("A1")[QStringLiteral("comment")].toString().contains(QStringLiteral("= Upper Limit On Misstatement: 42,475.00")));
}

INSTANTIATE_TEST_SUITE_P(Stores, SampleTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);
INSTANTIATE_TEST_SUITE_P(Stores, MUSampleTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);
INSTANTIATE_TEST_SUITE_P(Stores, EvaluationTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
