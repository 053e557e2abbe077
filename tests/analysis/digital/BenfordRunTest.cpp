// The digital analysis run end to end: a table in a working database (and on the MariaDB test
// server when one runs), the run through RunDigitalAnalysis, the workbook saved and read back
// with openpyxl, and the expected figures worked out apart in Python.
#include "analysis/digital/BenfordRun.h"
#include "analysis/digital/BenfordSheet.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/SqliteProvider.h"
#include "excel/XLModel.h"
#include "excel/XLUtils.h"
#include "excel/XLWriter.h"
#include "data/table/clsADOTable.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TestSet.h"

#include "support/SessionLocale.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using tl::Variant;

// Runs the digital analysis on a small ledger in each kind of database and checks the workbook it
// writes. The fixture opens the store, fills an 18-row table and swaps in recording sinks for
// messages and status; tests then call Run and read the sheet, either from the live workbook or
// through Sheet, which saves it and has a Python script return it as JSON. The running Excel
// model, the sinks and the default version are shared by the whole program, so SetUp resets them
// and TearDown restores them. Table names go through T, which also notes them for dropping.
enum class Store { Sqlite, MariaDB };

// The result becomes part of the test's name, where googletest accepts only letters, digits and
// underscores.
std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Sqlite ? "Sqlite" : "MariaDB";
}

// Gives the sheet as a JSON object. A script that fails is reported through its exit code, and
// output that is not JSON gives an empty object, so the caller's checks then fail rather than
// crash.
QJsonObject ReadSheet(const QString& path, const QString& sheet) {
  QProcess p;
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  p.start(python, {tltest::SourcePath(QStringLiteral("tests/analysis/digital/read_digital.py")), path, sheet});
  p.waitForFinished(300000);
  // EXPECT rather than ASSERT, because a fatal check cannot return from a function that has a
  // result.
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// One fixture for both stores; the test bodies don't need to know which one is behind conn_, apart
// from the bulk insert in the cancel test.
class BenfordRunTest : public ::testing::TestWithParam<Store> {
 protected:
  // State of an earlier test is cleared first, and the sinks go in before any point at which the
  // set-up can fail or skip, so TearDown has true previous values to put back.
  void SetUp() override {
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::XLApplication::SetStartRefused(false);
    tl::XLApplication::SetDefaultVersion(QStringLiteral("16.0"));
    tl::ExcelVersion.clear();
    tl::ExcelObject().reset();
    previousSink_ = tl::SetMessageSink(&messages_);
    previousStatus_ = tl::SetStatusSink(&status_);
    dir_ = tltest::FreshDir(QStringLiteral("benford"));
    if (GetParam() == Store::MariaDB) {
      const QString connStr = qEnvironmentVariable("TL_MARIADB_CONNSTR");
      if (connStr.isEmpty()) {
        // In CI a lacking server counts as a failure, so the MariaDB half cannot drop out
        // unnoticed; elsewhere it is a skip.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "TL_MARIADB_CONNSTR is not set in CI";
        GTEST_SKIP() << "TL_MARIADB_CONNSTR is not set: no MariaDB test server";
      }
      conn_ = tl::svOpenDB(QString(), connStr);
      static int counter = 0;
      // The server's database may be shared, so process id and counter keep table names apart
      // between runs and tests: process 812's first test gets tlb812_1_Ledger. The SQLite file is
      // new for each test and needs no prefix.
      prefix_ = QStringLiteral("tlb%1_%2_").arg(QCoreApplication::applicationPid()).arg(++counter);
    } else {
      const QString path = dir_ + QStringLiteral("/work.db");
      ASSERT_TRUE(tl::ado::CreateSqliteDatabase(path).ok());
      conn_ = tl::svOpenDB(path);
    }
    ASSERT_TRUE(conn_) << tl::LastErrorText.toStdString();
    Exec(QStringLiteral("CREATE TABLE [%1] ([Region] TEXT(20), [Amount] DOUBLE)").arg(T("Ledger")));
    // Eight rows for North in three spellings, five for O'Brien, four with a Null region (one of
    // them with a Null amount) and one for South. The mix covers case, a quote in a key, repeated
    // amounts, a negative one, one below 1 and one that rounds up to 10.
    const char* rows[] = {"'North', 123.45", "'North', 10",     "'north', 10",     "'North', 20",     "'North', 30",
                          "'NORTH', 30",     "'North', 30",     "'North', -4321",  "'O''Brien', 0.5", "'O''Brien', 9.99996",
                          "'O''Brien', 15.05", "'O''Brien', 250", "'O''Brien', 250", "NULL, 1000000",  "NULL, 7.25",
                          "NULL, 99.5",      "NULL, NULL",      "'South', 12.5"};
    for (const char* r : rows) Exec(QStringLiteral("INSERT INTO [%1] VALUES (%2)").arg(T("Ledger"), QString::fromUtf8(r)));
    // Tests check the whole list of prompts, so it starts empty after the set-up.
    messages_.calls.clear();
  }
  // Also runs after a skipped or failed SetUp, when conn_ may be null.
  void TearDown() override {
    if (conn_) {
      // The result is not checked: a noted table may never have been made, or the test may have
      // dropped it already.
      for (const QString& t : created_) tl::svExecSQL(conn_, QStringLiteral("DROP TABLE [%1]").arg(t));
      tl::svCloseDB(conn_);
    }
    // The sinks are members of this object, so the program must stop pointing at them before it is
    // destroyed. They stay in place during the drops above.
    tl::SetStatusSink(previousStatus_);
    tl::SetMessageSink(previousSink_);
    tl::XLApplication::QuitRunning();
    tl::XLApplication::SetDefaultVersion(QStringLiteral("16.0"));
    tl::ExcelObject().reset();
  }

  // Adds the store's prefix and notes the name once for TearDown. A table created under a name
  // that bypasses this would stay behind on the server.
  QString T(const QString& name) {
    const QString t = prefix_ + name;
    if (!created_.contains(t)) created_ << t;
    return t;
  }
  QString T(const char* name) { return T(QString::fromUtf8(name)); }
  // A failure ends only this helper; the calling test goes on and fails at its own checks.
  void Exec(const QString& sql) { ASSERT_TRUE(tl::svExecSQL(conn_, sql)) << sql.toStdString() << ": " << tl::LastErrorText.toStdString(); }

  static std::vector<Variant> Flags(std::initializer_list<int> v) {
    std::vector<Variant> out;
    for (int i : v) out.emplace_back(i);
    return out;
  }
  // Key names count from 1, so the list opens with an empty entry; Keys({}) therefore means no
  // grouping at all.
  static std::vector<Variant> Keys(std::initializer_list<const char*> names) {
    std::vector<Variant> out{Variant(QString())};
    for (const char* n : names) out.emplace_back(QString::fromUtf8(n));
    return out;
  }
  // Six flags choose the tests on the whole set or its digits and six the subset tests; minimum is
  // the smallest group that is reported.
  bool Run(const QString& table, std::vector<Variant> keys, std::vector<Variant> digital, std::vector<Variant> subset,
           double minimum = 1) {
    return tl::RunDigitalAnalysis(table, QStringLiteral("Amount"), keys, digital, subset, Variant(minimum), conn_);
  }
  // The run's sheet as openpyxl reads it back.
  QJsonObject Sheet(const QString& name) {
    // Tests the live application for null before use, since a failed run may have left none.
    auto app = tl::XLApplication::Running();
    EXPECT_TRUE(app);
    if (!app) return {};
    const QString path = dir_ + QStringLiteral("/out.xlsx");
    QString error;
    EXPECT_TRUE(app->ActiveWorkbook()->SaveAs(path, &error)) << error.toStdString();
    return ReadSheet(path, name);
  }
  // A cell that is missing comes back as an empty object, so checks on it fail without a special
  // case.
  static QJsonObject Cell(const QJsonObject& s, const QString& a1) {
    return s[QStringLiteral("cells")].toObject()[a1].toObject();
  }
  static QJsonValue V(const QJsonObject& s, const QString& a1) { return Cell(s, a1)[QStringLiteral("v")]; }
  // Rows whose column A text starts with prefix, in row order.
  static std::vector<int> RowsStarting(const QJsonObject& s, const QString& prefix) {
    std::vector<int> rows;
    const QJsonObject cells = s[QStringLiteral("cells")].toObject();
    // JSON keys come in text order, A10 before A2, hence the sort at the end. The number test
    // drops columns such as AB, because B12 does not read as a number.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      if (!it.key().startsWith(QLatin1Char('A')) || !it.key().mid(1).toInt()) continue;
      if (it.value().toObject()[QStringLiteral("v")].toString().startsWith(prefix)) rows.push_back(it.key().mid(1).toInt());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  QStringList Prompts() const {
    QStringList p;
    for (const auto& c : messages_.calls) p << c.prompt;
    return p;
  }

  std::shared_ptr<tl::ado::Connection> conn_;
  QString prefix_, dir_;
  QStringList created_;
  tl::RecordingMessageSink messages_;
  tl::MessageSink* previousSink_ = nullptr;
  tl::RecordingStatusSink status_;
  tl::StatusSink* previousStatus_ = nullptr;
};

// Pins the layout cell by cell with all six digit and duplication tests on and no keys.
TEST_P(BenfordRunTest, WholeColumnSectionsChartsAndHiddenRows) {
  ASSERT_TRUE(Run(T("Ledger"), Keys({}), Flags({1, 1, 1, 1, 1, 1}), Flags({1, 1, 1, 1, 0, 0})));
  const QString name = T("Ledger") + QStringLiteral("DigitalAnalysis");
  // Sheet names are cut at 30 characters, which matters for the longer prefixed names on the
  // server.
  const QJsonObject s = Sheet(name.left(30));
  EXPECT_EQ(s[QStringLiteral("active")].toString(), name.left(30));
  // First digit section: title, headings, nine digit rows, MAD, empty row, chart row.
  EXPECT_EQ(V(s, QStringLiteral("A1")).toString(), QStringLiteral("First Digit Test for Amount (16 items, 2 left out)"));
  EXPECT_TRUE(Cell(s, QStringLiteral("A1"))[QStringLiteral("bold")].toBool());
  EXPECT_FALSE(Cell(s, QStringLiteral("A1"))[QStringLiteral("fill")].isNull());
  const char* heads[][2] = {{"B3", "Digit"}, {"C3", "Actual"}, {"D3", "Benford"}, {"E3", "Difference"}, {"D13", "MAD:"}};
  for (const auto& h : heads) EXPECT_EQ(V(s, QString::fromUtf8(h[0])).toString(), QString::fromUtf8(h[1])) << h[0];
  EXPECT_EQ(Cell(s, QStringLiteral("C3"))[QStringLiteral("align")].toString(), QStringLiteral("right"));
  // Of the 16 rows with a first digit (the Null and 0.5 have none).
  double actual[9] = {7, 3, 3, 1, 0, 0, 1, 0, 1};
  double mad = 0;
  for (int d = 1; d <= 9; ++d) {
    // Shares, not counts: digit 1 gives 7 / 16 = 0.4375 against an expected 0.30103, a difference
    // of about 0.1365. The mean of the nine differences is the MAD.
    actual[d - 1] /= 16;
    mad += std::fabs(actual[d - 1] - std::log10(1.0 + 1.0 / d)) / 9;
  }
  for (int d = 1; d <= 9; ++d) {
    // Title in row 1 and headings in row 3 put digit d in row 3 + d, so the nine digits end in row
    // 12 and the MAD stands in row 13.
    const QString r = QString::number(3 + d);
    EXPECT_EQ(V(s, QStringLiteral("B") + r).toInt(), d);
    EXPECT_NEAR(V(s, QStringLiteral("C") + r).toDouble(), actual[d - 1], 1e-12) << d;
    EXPECT_NEAR(V(s, QStringLiteral("D") + r).toDouble(), std::log10(1.0 + 1.0 / d), 1e-12) << d;
    EXPECT_NEAR(V(s, QStringLiteral("E") + r).toDouble(), std::fabs(actual[d - 1] - std::log10(1.0 + 1.0 / d)), 1e-12);
  }
  EXPECT_EQ(Cell(s, QStringLiteral("C4"))[QStringLiteral("fmt")].toString(), QStringLiteral("#.00000"));
  EXPECT_NEAR(V(s, QStringLiteral("E13")).toDouble(), mad, 1e-12);
  EXPECT_EQ(s[QStringLiteral("heights")].toObject()[QStringLiteral("15")].toDouble(), 252);
  // The next sections follow at rows 16 (second digit), 32 (first two digits), 128, 1034.
  EXPECT_EQ(V(s, QStringLiteral("A16")).toString(), QStringLiteral("Second Digit Test for Amount (17 items, 1 left out)"));
  // Left out are the Null, 0.5, 7.25 and 9.99996, which counts as 1 for the first digit but has no
  // second place before the point.
  EXPECT_EQ(V(s, QStringLiteral("A32")).toString(), QStringLiteral("First Two Digits Test for Amount (14 items, 4 left out)"));
  EXPECT_EQ(V(s, QStringLiteral("B35")).toInt(), 10);
  EXPECT_EQ(V(s, QStringLiteral("A38")).toString(), QStringLiteral("[hidden rows]"));
  EXPECT_EQ(V(s, QStringLiteral("A121")).toString(), QStringLiteral("[hidden rows]"));
  EXPECT_EQ(V(s, QStringLiteral("A128")).toString(), QStringLiteral("First Three Digits Test for Amount (5 items, 13 left out)"));
  EXPECT_EQ(V(s, QStringLiteral("A1034")).toString(), QStringLiteral("Last Two Digits Test for Amount (17 items, 1 left out)"));
  // Hidden: 39..120, 135..1026 and the last-two block 1041..1132.
  std::vector<int> hidden;
  for (const auto& v : s[QStringLiteral("hidden")].toArray()) hidden.push_back(v.toInt());
  std::vector<int> expectedHidden;
  // In a long section the first and last four digit rows stay visible, the innermost of them
  // marked [hidden rows]. For the first two digits the rows are 35 to 124, so 39 to 120 are
  // hidden.
  for (auto [a, b] : {std::pair{39, 120}, std::pair{135, 1026}, std::pair{1041, 1132}})
    for (int r = a; r <= b; ++r) expectedHidden.push_back(r);
  EXPECT_EQ(hidden, expectedHidden);
  // One chart per digit test, each with Actual and Benford, bars of the MAD on Benford.
  const QJsonArray charts = s[QStringLiteral("charts")].toArray();
  // Six tests are on but only five draw a chart; the duplication list has none.
  ASSERT_EQ(charts.size(), 5);
  const QJsonObject c1 = charts[0].toObject();
  EXPECT_EQ(c1[QStringLiteral("anchor")].toString(), QStringLiteral("A15"));
  EXPECT_EQ(c1[QStringLiteral("title")].toString(), QStringLiteral("First Digit Test for Amount"));
  EXPECT_EQ(c1[QStringLiteral("x_title")].toString(), QStringLiteral("Digit"));
  EXPECT_EQ(c1[QStringLiteral("y_title")].toString(), QStringLiteral("Proportion"));
  const QJsonArray series = c1[QStringLiteral("series")].toArray();
  ASSERT_EQ(series.size(), 2);
  EXPECT_EQ(series[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Actual"));
  // The ranges must cover exactly the digit rows 4 to 12, without the headings or the MAD.
  EXPECT_TRUE(series[0].toObject()[QStringLiteral("values")].toString().endsWith(QStringLiteral("!$C$4:$C$12")));
  EXPECT_TRUE(series[0].toObject()[QStringLiteral("categories")].toString().endsWith(QStringLiteral("!$B$4:$B$12")));
  EXPECT_TRUE(series[0].toObject()[QStringLiteral("err_type")].isNull());
  const QJsonObject benford = series[1].toObject();
  EXPECT_EQ(benford[QStringLiteral("name")].toString(), QStringLiteral("Benford"));
  EXPECT_TRUE(benford[QStringLiteral("values")].toString().endsWith(QStringLiteral("!$D$4:$D$12")));
  // A fixed error of the same size in both directions draws the MAD as a band around each expected
  // value.
  EXPECT_EQ(benford[QStringLiteral("err_type")].toString(), QStringLiteral("fixedVal"));
  EXPECT_EQ(benford[QStringLiteral("err_dir")].toString(), QStringLiteral("both"));
  EXPECT_NEAR(benford[QStringLiteral("err_val")].toDouble(), mad, 1e-9);
  EXPECT_EQ(charts[4].toObject()[QStringLiteral("title")].toString(), QStringLiteral("Last 2 Digit Test for Amount"));
  // Each chart is drawn at its size inside its own 252-pt row: its lower edge 240 pt down that row.
  for (const auto& c : charts) {
    const QJsonObject chart = c.toObject();
    const QString anchor = chart[QStringLiteral("anchor")].toString();
    SCOPED_TRACE(anchor.toStdString());
    const int row = anchor.mid(1).toInt();
    EXPECT_EQ(s[QStringLiteral("heights")].toObject()[QString::number(row)].toDouble(), 252);
    EXPECT_EQ(chart[QStringLiteral("to_row")].toInt(), row);
    EXPECT_NEAR(chart[QStringLiteral("to_offset_pt")].toDouble(), 240, 1);
  }
  // The duplication list: most frequent first, ties ascending; no subset sections without keys.
  const std::vector<int> dup = RowsStarting(s, QStringLiteral("Number Duplication Test for Amount"));
  ASSERT_EQ(dup.size(), 1u);
  // Title, an empty row, then the headings; the list itself starts one row further down.
  const int h = dup[0] + 2;
  EXPECT_EQ(V(s, QStringLiteral("B%1").arg(h)).toString(), QStringLiteral("Rank"));
  // 30 occurs three times, 10 and 250 twice. The single amounts follow in ascending order, so the
  // negative one comes first.
  const double amounts[] = {30, 10, 250, -4321, 0.5};
  const int counts[] = {3, 2, 2, 1, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(V(s, QStringLiteral("B%1").arg(h + 1 + i)).toInt(), i + 1);
    EXPECT_EQ(V(s, QStringLiteral("C%1").arg(h + 1 + i)).toDouble(), amounts[i]) << i;
    EXPECT_EQ(V(s, QStringLiteral("D%1").arg(h + 1 + i)).toInt(), counts[i]) << i;
  }
  // The ledger has 13 different amounts, so the list ends at h + 13.
  EXPECT_EQ(V(s, QStringLiteral("B%1").arg(h + 14)), QJsonValue());
  // Four subset flags were set, but without keys there are no groups for them to report on.
  EXPECT_TRUE(RowsStarting(s, QStringLiteral("Number Frequency Factor")).empty());
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(QLatin1Char('|')).toStdString();
}

// Groups by Region with a minimum of 4 rows, so the Null group is kept with exactly four.
TEST_P(BenfordRunTest, SubsetsWithNullAndQuotedKeys) {
  ASSERT_TRUE(Run(T("Ledger"), Keys({"Region"}), Flags({1, 0, 0, 0, 0, 0}), Flags({1, 1, 1, 1, 0, 0}), 4));
  const QJsonObject s = Sheet((T("Ledger") + QStringLiteral("DigitalAnalysis")).left(30));
  // The title's opening words pick out the subset sections alone.
  const std::vector<int> titles = RowsStarting(s, QStringLiteral("First Digit Test for Amount (Subset #"));
  ASSERT_EQ(titles.size(), 3u);  // South has 1 row, below the minimum of 4
  // A group with rows that give no first digit says how many of its rows were counted.
  EXPECT_EQ(V(s, QStringLiteral("A%1").arg(titles[0])).toString().toStdString(), "First Digit Test for Amount (Subset #1: Region=, 3 items, 1 left out)");
  // The group joins North, north and NORTH, and either store may show any of the spellings, so the
  // comparison ignores case.
  EXPECT_EQ(V(s, QStringLiteral("A%1").arg(titles[1])).toString().toLower(),
            QStringLiteral("first digit test for amount (subset #2: region=north)"));
  EXPECT_EQ(V(s, QStringLiteral("A%1").arg(titles[2])).toString().toStdString(), "First Digit Test for Amount (Subset #3: Region=O'Brien, 4 items, 1 left out)");
  // Per group, as Python worked them out: NFF, round rows, RSF and its amounts, twice-only list.
  struct Expect {
    double nff;
    int duplications, rounded;
    double rsf, largest, second;
    std::vector<double> twice;
  };
  // For North, 10 occurs twice and 30 three times in 8 rows: NFF is 1 - (4 + 9) / 64 = 0.796875.
  // Its RSF is 123.45 / 30 = 4.115, since -4321 is the smallest amount by value, and only 10
  // occurs exactly twice.
  const Expect e[3] = {{1.0, 0, 2, 10050.251256281406, 1000000, 99.5, {}},
                       {0.796875, 2, 6, 4.115, 123.45, 30, {10}},
                       {0.84, 1, 5, 16.611295681063122, 250, 15.05, {250}}};
  const std::vector<int> nff = RowsStarting(s, QStringLiteral("Number Frequency Factor for Amount"));
  const std::vector<int> twice = RowsStarting(s, QStringLiteral("Subset Number Duplication (Items occuring twice and only twice)"));
  const std::vector<int> round = RowsStarting(s, QStringLiteral("Round Number Test for Amount"));
  const std::vector<int> rsf = RowsStarting(s, QStringLiteral("Relative Size Factor for Amount"));
  // Fatal size checks, as the loop reads three entries of each list.
  ASSERT_EQ(nff.size(), 3u);
  ASSERT_EQ(twice.size(), 3u);
  ASSERT_EQ(round.size(), 3u);
  ASSERT_EQ(rsf.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const int n = nff[i] + 2;
    EXPECT_EQ(V(s, QStringLiteral("B%1").arg(n)).toString(), QStringLiteral("NFF"));
    EXPECT_NEAR(V(s, QStringLiteral("C%1").arg(n)).toDouble(), e[i].nff, 1e-12) << i;
    EXPECT_EQ(V(s, QStringLiteral("D%1").arg(n)).toString(), QStringLiteral("%1 duplications").arg(e[i].duplications));
    const int t = twice[i] + 2;
    // The section appears even when nothing occurs exactly twice, and then says so in place of a
    // list.
    if (e[i].twice.empty()) {
      EXPECT_EQ(V(s, QStringLiteral("B%1").arg(t)).toString(), QStringLiteral("No Duplicated Amounts"));
    } else {
      EXPECT_EQ(V(s, QStringLiteral("B%1").arg(t)).toString(), QStringLiteral("Duplicated Amount(s)"));
      EXPECT_EQ(V(s, QStringLiteral("B%1").arg(t + 1)).toDouble(), e[i].twice[0]);
    }
    const int r = round[i] + 2;
    // The multiples looked for are written out in one cell, each followed by a space.
    EXPECT_EQ(V(s, QStringLiteral("C%1").arg(r)).toString(), QStringLiteral("5 10 "));
    EXPECT_EQ(V(s, QStringLiteral("C%1").arg(r + 1)).toInt(), e[i].rounded) << i;
    const int f = rsf[i] + 2;
    EXPECT_NEAR(V(s, QStringLiteral("C%1").arg(f)).toDouble(), e[i].rsf, 1e-9) << i;
    EXPECT_EQ(V(s, QStringLiteral("C%1").arg(f + 1)).toDouble(), e[i].largest);
    EXPECT_EQ(V(s, QStringLiteral("C%1").arg(f + 2)).toDouble(), e[i].second);
  }
  EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(QLatin1Char('|')).toStdString();
}

// Covers the ways a run can end without a figure: two of them are refused with false, the others
// answer true with a sheet that shows no test.
TEST_P(BenfordRunTest, RefusalsAndEmptySets) {
  // No group reaches the minimum: the sheet goes again and the message names table and minimum.
  EXPECT_FALSE(Run(T("Ledger"), Keys({"Region"}), Flags({1, 0, 0, 0, 0, 0}), Flags({0, 0, 0, 0, 0, 0}), 100));
  EXPECT_EQ(Prompts().value(0), T("Ledger") + QStringLiteral(" does not contain any groups with 100 or more rows."));
  EXPECT_EQ(tl::XLApplication::Running()->ActiveWorkbook()->Sheet((T("Ledger") + QStringLiteral("DigitalAnalysis")).left(30)), nullptr);
  // A column that is not there.
  messages_.calls.clear();
  // Called directly because Run always analyses Amount.
  EXPECT_FALSE(tl::RunDigitalAnalysis(T("Ledger"), QStringLiteral("Nope"), Keys({}), Flags({1, 0, 0, 0, 0, 0}),
                                      Flags({0, 0, 0, 0, 0, 0}), Variant(1), conn_));
  EXPECT_TRUE(Prompts().value(0).startsWith(QStringLiteral("Nope is not a column of "))) << Prompts().value(0).toStdString();
  // An empty table: no made-up count, no test, and the sheet says why.
  Exec(QStringLiteral("CREATE TABLE [%1] ([Amount] DOUBLE)").arg(T("Empty")));
  // The prompts of the refused runs above go first, so later checks see only their own.
  messages_.calls.clear();
  EXPECT_TRUE(Run(T("Empty"), Keys({}), Flags({1, 1, 1, 1, 1, 1}), Flags({1, 1, 1, 1, 0, 0})));
  const QJsonObject s = Sheet((T("Empty") + QStringLiteral("DigitalAnalysis")).left(30));
  EXPECT_TRUE(V(s, QStringLiteral("A1")).toString().endsWith(QStringLiteral("the table has no rows, so no test was run.")));
  EXPECT_TRUE(s[QStringLiteral("charts")].toArray().isEmpty());
  // Selections other than the number 1 choose nothing.
  EXPECT_TRUE(tl::RunDigitalAnalysis(T("Ledger"), QStringLiteral("Amount"), Keys({}),
                                     {Variant(true), Variant(2), Variant(), Variant(-1), Variant(QStringLiteral("1")), Variant(0)},
                                     Flags({1, 1, 1, 1, 0, 0}), Variant(1), conn_));
  auto app = tl::XLApplication::Running();
  auto sheet = app->ActiveWorkbook()->ActiveSheet();
  EXPECT_TRUE(sheet->Charts().empty());
  EXPECT_TRUE(sheet->Value(1, 1).IsEmpty()) << sheet->Value(1, 1).ToString().toStdString();
}

// A cancelled run keeps what it has counted: its proportions must be shares of the rows read so
// far, not of the whole table.
TEST_P(BenfordRunTest, CancelDividesByTheRowsRead) {
  tltest::SessionLocale english("en_US");  // the heading below is an English session's
  Exec(QStringLiteral("CREATE TABLE [%1] ([Amount] DOUBLE)").arg(T("Many")));
  // 1 .. 3000 in that order: the dialect takes one row per INSERT, a round trip per row on the
  // server, so the rows go in the back-end's own multi-row INSERTs (both take `quoted` names), a
  // thousand a statement, in one transaction.
  sqlite3* db = GetParam() == Store::Sqlite ? tl::ado::SqliteHandle(*conn_) : nullptr;
  const auto native = [&](const QString& sql) {
    if (!db) return conn_->Execute(sql).ok();
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  ASSERT_TRUE(native(QStringLiteral("BEGIN")));
  for (int first = 1; first <= 3000; first += 1000) {
    QString sql = QStringLiteral("INSERT INTO `%1` (Amount) VALUES ").arg(T("Many"));
    // The first row of a statement opens with a bracket, later ones with a comma as well, giving
    // (1),(2),(3).
    for (int i = first; i < first + 1000; ++i) sql += QLatin1String(i == first ? "(" : ",(") + QString::number(i) + QLatin1Char(')');
    ASSERT_TRUE(native(sql)) << sql.left(200).toStdString() << ": " << (db ? sqlite3_errmsg(db) : "") << tl::LastErrorText.toStdString();
  }
  ASSERT_TRUE(native(QStringLiteral("COMMIT")));
  // The first time the run asks, it is told to cancel. The heading below shows that 1,000 of the
  // 3,000 rows had been read by then.
  status_.cancelAtPoll = 1;
  // Cancelling is not a failure, so the run still answers true.
  EXPECT_TRUE(Run(T("Many"), Keys({}), Flags({1, 0, 0, 0, 0, 0}), Flags({0, 0, 0, 0, 0, 0})));
  auto sheet = tl::XLApplication::Running()->ActiveWorkbook()->ActiveSheet();
  EXPECT_EQ(sheet->Value(1, 1).ToString(), QStringLiteral("First Digit Test for Amount (1,000 items)"));
  // 1 to 1000: 1 and 10-19, 100-199 and 1000 start with 1: 112 rows of 1000.
  EXPECT_NEAR(sheet->Value(4, 3).ToDouble(), 0.112, 1e-12);
  // The section takes 15 rows, chart row included, so the notice stands right after it.
  EXPECT_TRUE(sheet->Value(16, 1).ToString().startsWith(QStringLiteral("Cancelled:"))) << sheet->Value(16, 1).ToString().toStdString();
}


// While a test set is active, progress goes to its hooks instead of the status sink, and the sheet
// takes its name from the analysis alone.
TEST_P(BenfordRunTest, ATestSetNamesTheSheetHeadsItAndTakesTheStatus) {
  auto testSet = std::make_shared<tl::clsTestSet>();
  testSet->SetDescription = QStringLiteral("Ledger amounts");
  // The source and the hooks are program-wide, so the earlier ones are kept and put back after the
  // run.
  const tl::TestSetSource previous =
      tl::SetTestSetSource([testSet] { return Variant(std::shared_ptr<tl::DispatchObject>(testSet)); });
  QStringList relayed;
  tl::TestSetRelayHooks hooks;
  hooks.status = [&relayed](const std::optional<QString>&, const std::optional<QString>& m2, int pc) {
    // A missing second message is recorded as a dash, so it can be told from an empty one.
    relayed << (m2 ? *m2 : QStringLiteral("-")) + QLatin1Char('|') + QString::number(pc);
  };
  hooks.progress = [&relayed](int pc) { relayed << QStringLiteral("progress:%1").arg(pc); };
  const tl::TestSetRelayHooks previousHooks = tl::SetTestSetRelayHooks(hooks);
  // The result is held back until hooks and source are restored. A fatal check before that would
  // leave hooks behind that refer to the local list.
  const bool ok = Run(T("Ledger"), Keys({}), Flags({1, 0, 0, 0, 0, 0}), Flags({0, 0, 0, 0, 0, 0}));
  tl::SetTestSetRelayHooks(previousHooks);
  tl::SetTestSetSource(previous);
  ASSERT_TRUE(ok);
  EXPECT_EQ(relayed.value(0), QStringLiteral("Processing...|-1"));
  // The status counts all 18 rows, before any is read, while the heading further down counts the
  // 16 that gave a digit.
  EXPECT_TRUE(relayed.contains(QStringLiteral("First Digit. 18 items|-1"))) << relayed.join(QLatin1Char(',')).toStdString();
  // The closing message comes just before the final progress of 100.
  EXPECT_EQ(relayed.value(relayed.size() - 2), QStringLiteral("Complete.|-1"));
  EXPECT_EQ(relayed.last(), QStringLiteral("progress:100"));
  // Nothing may reach the ordinary status display.
  EXPECT_FALSE(status_.shown);
  // The sheet is named for the test set and carries its heading and description on A1.
  auto sheet = tl::XLApplication::Running()->ActiveWorkbook()->Sheet(QStringLiteral("DigitalAnalysis"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Value(1, 1).ToString(), QStringLiteral("First Digit Test for Amount (16 items, 2 left out)"));
  const tl::XLComment* heading = sheet->Comment(1, 1);
  // Fatal, because the text is read through the pointer next.
  ASSERT_NE(heading, nullptr);
  EXPECT_TRUE(heading->text.startsWith(QStringLiteral("Digital Analysis"))) << heading->text.toStdString();
  EXPECT_TRUE(heading->text.contains(QStringLiteral("Ledger amounts")));
  ASSERT_EQ(sheet->Charts().size(), 1u);
  EXPECT_EQ(sheet->Charts()[0].row, 15);
}

// Calls BenfordReport directly, so that the table can vanish between binding and reading.
TEST_P(BenfordRunTest, AFailedReadIsNotedAndAnswersFalse) {
  // The table goes after it was bound: the count fails, the sheet says so, the run answers False
  // and the output is closed (a second report can open it again).
  Exec(QStringLiteral("CREATE TABLE [%1] ([Amount] DOUBLE)").arg(T("Gone")));
  tl::clsExcel& excel = tl::SharedExcel();
  ASSERT_TRUE(excel.Start(false, false));
  tl::clsADOTable table;
  // Init needs the table to exist; only after it has succeeded may the table be dropped.
  ASSERT_TRUE(table.Init(conn_, nullptr, T("Gone")));
  Exec(QStringLiteral("DROP TABLE [%1]").arg(T("Gone")));
  std::array<Variant, 6> first{Variant(1), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0)};
  // Default Variants are Empty, and Empty selects no test.
  std::array<Variant, 6> none{};
  EXPECT_FALSE(tl::BenfordReport(table, excel, QStringLiteral("Amount"), first, none, 1, false));
  auto sheet = excel.xlApp->ActiveWorkbook()->ActiveSheet();
  EXPECT_TRUE(sheet->Value(1, 1).ToString().startsWith(QStringLiteral("The rows of ") + T("Gone") + QStringLiteral(" could not be counted")))
      << sheet->Value(1, 1).ToString().toStdString();
  EXPECT_FALSE(Prompts().isEmpty());
  // Slot 0 means the failed report left no output open.
  EXPECT_EQ(tl::XLCurrentSlot, 0);
  tl::clsADOTable ledger;
  ASSERT_TRUE(ledger.Init(conn_, nullptr, T("Ledger")));
  // A second report on the same Excel object proves that the output can be opened again.
  EXPECT_TRUE(tl::BenfordReport(ledger, excel, QStringLiteral("Amount"), first, none, 1, false));
}

// Each test above runs once per store; the MariaDB runs skip themselves where no server is set.
INSTANTIATE_TEST_SUITE_P(Stores, BenfordRunTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

// Near the row limit of an old workbook (65,536 rows) every section that cannot fit whole is
// skipped with a line, and the output never runs into the limit.
class BenfordRowLimitTest : public BenfordRunTest {};

TEST_P(BenfordRowLimitTest, SectionsStopShortOfTheLimit) {
  // Must come after SetUp, which sets 16.0, and before the run starts the application. TearDown
  // puts 16.0 back for later tests.
  tl::XLApplication::SetDefaultVersion(QStringLiteral("11.0"));
  Exec(QStringLiteral("CREATE TABLE [%1] ([G] LONG, [Amount] DOUBLE)").arg(T("Groups")));
  // Eighty groups of one row each, with a minimum of 1, ask for 80 sections, more than the sheet
  // can hold.
  for (int g = 1; g <= 80; ++g) Exec(QStringLiteral("INSERT INTO [%1] VALUES (%2, %3)").arg(T("Groups")).arg(g).arg(g * 7.5));
  // The fourth flag is the first three digits test, at 906 rows the longest section.
  EXPECT_TRUE(Run(T("Groups"), Keys({"G"}), Flags({0, 0, 0, 1, 0, 0}), Flags({0, 0, 0, 0, 0, 0}), 1));
  // The run must stop by its own reckoning, before any warning about the limit appears.
  EXPECT_FALSE(Prompts().join(QLatin1Char('|')).contains(QStringLiteral("Warning"))) << Prompts().join(QLatin1Char('|')).toStdString();
  auto sheet = tl::XLApplication::Running()->ActiveWorkbook()->ActiveSheet();
  EXPECT_LE(sheet->UsedRows(), 65533);
  // 72 sections of 906 rows fit (65,232 rows); the 73rd would not.
  EXPECT_EQ(sheet->Value(72 * 906 + 1, 1).ToString().left(12), QStringLiteral("The workshee"));
  EXPECT_LE(*sheet->HiddenRows().rbegin(), 65533);
  // One chart per section written shows that no section was cut off before its chart.
  EXPECT_EQ(sheet->Charts().size(), 72u);
}

// The row limit belongs to the workbook, so one store is enough. Deriving from the other fixture
// brings in its set-up but not its tests.
INSTANTIATE_TEST_SUITE_P(Sqlite, BenfordRowLimitTest, ::testing::Values(Store::Sqlite), StoreName);

}  // namespace

// A digit test's heading counts its items in the session's form, as a person reads them.
TEST(BenfordSheetTitle, CountsItemsInTheSessionsForm) {
  // Only the two counts are set, since the label is built from nothing else here.
  tl::DigitTestResult r;
  r.counted = 135051;
  r.leftOut = 1234;
  // The grouping sign differs by session: a comma, a point, or in French the narrow no-break space
  // U+202F.
  for (const auto& [session, whole] : {std::pair{"en_US", "135,051 items, 1,234 left out"},
                                       std::pair{"de_DE", "135.051 items, 1.234 left out"},
                                       std::pair{"fr_FR", "135\u202f051 items, 1\u202f234 left out"}}) {
    // Declared inside the loop, so each session's locale ends before the next one begins.
    tltest::SessionLocale locale(session);
    // Without the locale on the machine the comparison would mean nothing, so the test stops here.
    ASSERT_TRUE(locale.valid()) << session;
    // For a whole set with rows left out, the counts replace the label passed in, which is why an
    // empty one will do.
    EXPECT_EQ(tl::DigitTestSetLabel(QString(), true, r), QString::fromUtf8(whole)) << session;
  }
}
