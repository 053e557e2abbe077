// The stratification engine and its commands on small tables (a working database and the MariaDB
// test server), with figures worked out by hand: bands and their edges, texts and letter case,
// Nulls, the Strata table's columns and rounding, grouped reports, Cancel, the refusals, the
// seeded sample, the macro lines, and the worksheet with its charts read back with openpyxl.
#include "analysis/stratify/StratifyCommands.h"
#include "analysis/stratify/clsStratify.h"

#include "data/ado/SqliteProvider.h"
#include "data/table/clsADOTable.h"
#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/TestSet.h"
#include "shared/VbRandom.h"

#include "analysis/exceptions/ExceptionsTestSupport.h"
#include "support/SessionLocale.h"
#include "support/TestEnv.h"

#include <memory>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>
#include <set>

namespace tltest {
namespace {

using tl::Variant;

// A result grid of text cells that takes at most `capacity` rows.
class TextGrid : public tl::StrataGrid {
 public:
  int capacity = 1000;
  std::vector<std::vector<QString>> cells;
  std::set<std::pair<int, int>> bold;
  int Rows() const override { return static_cast<int>(cells.size()); }
  bool AddItem(const QString& text) override {
    if (Rows() >= capacity) return false;
    cells.emplace_back(15);
    cells.back()[0] = text;
    return true;
  }
  void SetTextMatrix(int row, int col, const QString& text) override {
    cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  }
  void SetCellFontBold(int row, int col, bool b) override {
    if (b) bold.insert({row, col});
  }
  void SetCellBackColor(int, int, uint32_t) override {}
  QString Row(int r) const {
    QStringList parts;
    for (const QString& t : cells[static_cast<size_t>(r)]) parts << t;
    return parts.join(QLatin1Char('|'));
  }
};

class StratifyTest : public ExceptionsTest {
 protected:
  std::unique_ptr<tltest::SessionLocale> session;
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The report grid is written for a person, in the session's form: these cases read an English
    // session's (the dialog's tests type and read the German and French ones).
    session = std::make_unique<tltest::SessionLocale>("en_US");
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    // V: the value to stratify; A: the amount. Worked by hand for the bands [0, 100), [100, 200):
    // below -5 (A 10); band 1 0 and 50 (20, -30); band 2 100, 150, 199.99 (40, Null, 60);
    // above 200 and Null (70, 5).
    MakeRows("Sales", "[Region] TEXT(10), [V] DOUBLE, [A] DOUBLE",
             {{Variant("East"), Variant(-5.0), Variant(10.0)},
              {Variant("East"), Variant(0.0), Variant(20.0)},
              {Variant("west"), Variant(50.0), Variant(-30.0)},
              {Variant::Null(), Variant(100.0), Variant(40.0)},
              {Variant("east"), Variant(150.0), Variant::Null()},
              {Variant("West"), Variant(199.99), Variant(60.0)},
              {Variant::Null(), Variant(200.0), Variant(70.0)},
              {Variant("East"), Variant::Null(), Variant(5.0)}});
    messages_.calls.clear();
  }
  void TearDown() override {
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    ExceptionsTest::TearDown();
    session.reset();
  }

  // The values of a row as text, numbers in their plain form to 2 decimals whatever type the
  // server gives them (DECIMAL may come back as text).
  QStringList Normalised(const QString& table, const QString& orderBy = QStringLiteral("[Stratum]")) {
    QStringList out;
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + table + QStringLiteral("] Order By ") + orderBy,
                     QStringLiteral("ReadOnly"));
    EXPECT_TRUE(rs) << tl::LastErrorText.toStdString();
    for (; rs && !rs->IsEOF(); (void)rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) {
        const Variant v = rs->Value(i);
        std::optional<double> x;
        if (v.IsString()) x = tl::ParseVbNumber(v.ToString());
        else if (!v.IsNull() && !v.IsEmpty()) x = v.TryDouble();
        values << (x ? Variant(tl::RoundHalfEven(*x, 2)).ToString() : v.ToString());
      }
      out << values.join(QLatin1Char('|'));
    }
    return out;
  }

  static std::vector<Variant> Pairs(std::initializer_list<Variant> limits, const Variant& first = Variant(0)) {
    std::vector<Variant> out{first};
    out.insert(out.end(), limits.begin(), limits.end());
    return out;
  }

  // Sets an engine up on the table with the limits given as pairs.
  bool SetUpEngine(tl::clsStratify& engine, tl::clsADOTable& table, const QString& column, const std::vector<Variant>& pairs,
             bool bGroup = false, const QString& totals = QStringLiteral("A"), const char* name = "Sales") {
    if (!table.Init(conn_, nullptr, T(name))) return false;
    std::vector<Variant> lows{Variant()}, highs{Variant()};
    for (size_t i = 1; i + 1 < pairs.size(); i += 2) {
      lows.push_back(pairs[i]);
      highs.push_back(pairs[i + 1]);
    }
    return engine.Init(static_cast<int>(lows.size()) - 1, lows, highs, table.ColumnIndex(column),
                       table.ColumnType(Variant(column)), table.ColumnIndex(totals), table, bGroup);
  }

  static QString Part(const QString& file, const QString& part) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
};

TEST_P(StratifyTest, ValuesFindTheirSlots) {
  struct Case {
    const char* what;
    std::vector<Variant> pairs;
    Variant value;
    int slot;
  };
  const Variant Null = Variant::Null();
  const std::vector<Variant> twoBands = Pairs({Variant(0), Variant(100), Variant(100), Variant(200)});
  const std::vector<Variant> gap = Pairs({Variant(0), Variant(100), Variant(150), Variant(200)});
  const std::vector<Variant> texts = Pairs({Variant("A"), Variant("N"), Variant("N"), Variant("ZZ")}, Variant(""));
  const std::vector<Variant> days = Pairs({Variant::Date(43831), Variant::Date(43862)}, Variant(""));
  const Case cases[] = {
      {"the upper limit belongs to the next band", twoBands, Variant(100.0), 2},
      {"the last upper limit to the above slot", twoBands, Variant(200), 3},
      {"below the first lower limit", twoBands, Variant(-0.01), 0},
      {"the first lower limit to band 1", twoBands, Variant(0), 1},
      {"a Null to the above slot", twoBands, Null, 3},
      {"a value in a gap to the band above it", gap, Variant(120), 2},
      {"small letters after every capital", texts, Variant("apple"), 3},
      {"a capital in band 1", texts, Variant("Apple"), 1},
      {"a text on a band edge", texts, Variant("N"), 2},
      {"a date in its month", days, Variant::Date(43861.5), 1},
      {"a date on the upper limit", days, Variant::Date(43862), 2},
      {"a text against number limits stays out of the bands below it", twoBands, Variant("abc"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tl::clsStratify engine;
    tl::clsADOTable table;
    ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("V"), c.pairs));
    EXPECT_EQ(engine.FindStratum(c.value), c.slot);
  }
  // Overlapping bands: the lowest-numbered band whose upper limit lies above the value.
  tl::clsStratify engine;
  tl::clsADOTable table;
  ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("V"), Pairs({Variant(0), Variant(300), Variant(100), Variant(200)})));
  EXPECT_EQ(engine.FindStratum(Variant(150)), 1);
  EXPECT_EQ(engine.FindStratum(Variant(250)), 1);
  EXPECT_EQ(engine.FindStratum(Variant(300)), 3);
  EXPECT_FALSE(engine.Init(65, std::vector<Variant>(66), std::vector<Variant>(66), 0, "N", 0, table, false));
}

TEST_P(StratifyTest, TheReportOfTheWholeTable) {
  tl::clsStratify engine;
  tl::clsADOTable table;
  ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("V"), Pairs({Variant(0), Variant(100), Variant(100), Variant(200)})));
  TextGrid grid;
  ASSERT_TRUE(engine.StratifyEX(&grid)) << Messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(engine.bCancel);
  EXPECT_EQ(engine.newName, T("SalesStrata"));
  Forget(engine.newName);
  // Null amounts are counted but stay out of the sums; the total shares are of absolute amounts
  // (235 in all); the statistics divide by the amounts taken.
  EXPECT_EQ(Normalised(engine.newName),
            (QStringList{"1|>= 0|<100|2|25|-10|21.28||-30|20|-5|1250|35.36|625|25",
                         "2|>= 100|<200|3|37.5|100|42.55||40|60|50|200|14.14|100|10",
                         "3|< exceptions|< exceptions|1|12.5|10|4.26||10|10|10|0|0|0|0",
                         "4|> exceptions|> exceptions|2|25|75|31.91||5|70|37.5|2112.5|45.96|1056.25|32.5",
                         "5|Totals|Totals|8|100|175|100||-30|70|25|1191.67|34.52|1021.43|31.96"}));
  ASSERT_EQ(grid.Rows(), 6);
  EXPECT_EQ(grid.Row(0), QStringLiteral("Strata #|>=|<|Count|% of Total|A|% of Total|Sample Size|Min Value|Max Value|"
                                        "Avg Value|Sample Var|Sample Std Dev|Pop Var|Pop Std Dev"));
  EXPECT_EQ(grid.Row(1), QStringLiteral("1|0|100|2|25.00%|-10.00|21.28%||-30.00|20.00|-5.00|1,250.00|35.36|625.00|25.00"));
  EXPECT_EQ(grid.Row(3), QStringLiteral("< exceptions|||1|12.50%|10.00|4.26%||10.00|10.00|10.00|0.00|0.00|0.00|0.00"));
  EXPECT_EQ(grid.Row(5).section(QLatin1Char('|'), 0, 6), QStringLiteral("Totals|||8|100.00%|175.00|100.00%"));
  EXPECT_EQ(grid.bold.size(), 15u);  // the headings only
  // The cells of the pass: slot 0 bounded above by the first lower limit, the above slot below
  // by the last upper one; the exception and totals slots keep the range of their amounts.
  EXPECT_EQ(engine.StratifiedCells(2, 2).ToString(), QStringLiteral("0"));
  EXPECT_EQ(engine.StratifiedCells(1, 5).ToString(), QStringLiteral("200"));
  EXPECT_EQ(engine.StratifiedCells(2, 6).ToString(), QStringLiteral("Totals"));
  EXPECT_EQ(engine.Bands(3).vLow.ToDouble(), 5);
  EXPECT_EQ(engine.Bands(3).vHigh.ToDouble(), 70);
}

TEST_P(StratifyTest, TheStrataTableColumnsTypesAndRounding) {
  // Keys first with their own definitions, then the fixed columns; a totals column named like a
  // fixed one gets a name of its own; limits longer than 32 characters are stored whole.
  Make("Odd", "[Stratum] TEXT(10), [K] TEXT(50), [RecordCount] DOUBLE",
       {"'a', 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', 0.125",
        "'a', 'BBB', 0.375", "'b', 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', 2.5"});
  const QString longLimit(46, QLatin1Char('A'));
  tl::clsADOTable table;
  ASSERT_TRUE(table.Init(conn_, nullptr, T("Odd")));
  (void)table.SetKeysFromArray({Variant(), Variant("Stratum")});
  tl::clsStratify engine;
  ASSERT_TRUE(engine.Init(1, {Variant(), Variant(longLimit)}, {Variant(), Variant("BBB")}, 1, "C", 2, table, true));
  ASSERT_TRUE(engine.StratifyKeyEX(nullptr)) << Messages().join(QLatin1Char('\n')).toStdString();
  Forget(engine.newName);
  std::vector<tl::ado::FieldInfo> columns;
  ASSERT_TRUE(conn_->Columns(engine.newName, columns).ok());
  QStringList names;
  for (const auto& c : columns) names << c.name;
  EXPECT_EQ(names.join(QLatin1Char(',')),
            QStringLiteral("Stratum1,Stratum,StratumGE,StratumLT,RecordCount,PercentRecordCount,RecordCount1,"
                           "PercentRecordCount1,SampleSize,MinimumValue,MaximumValue,AverageValue,SampleVariance,"
                           "SampleSTDDEV,PopulationVariance,PopulationSTDDEV"));
  const int types[] = {202, 3, 202, 202, 3, 131, 131, 131, 3, 131, 131, 131, 131, 131, 131, 131};
  for (size_t i = 0; i < columns.size() && i < std::size(types); ++i) {
    const int t = columns[i].type;
    // A text column may come back as its varying or fixed Unicode kind.
    EXPECT_TRUE(t == types[i] || (types[i] == 202 && (t == 203 || t == 200 || t == 201))) << names[static_cast<int>(i)].toStdString() << " " << t;
  }
  const QStringList rows = Normalised(engine.newName, QStringLiteral("[Stratum1], [Stratum]"));
  ASSERT_EQ(rows.size(), 8);
  // Group a: 0.125 (the long limit, in band 1) and 0.375 (on the upper limit: above); halves go
  // to the even neighbour: 0.125 -> 0.12, 0.375 -> 0.38.
  EXPECT_EQ(rows[0], QStringLiteral("a|1|>= ") + longLimit + QStringLiteral("|<BBB|1|50|0.12|25||0.12|0.12|0.12|0|0|0|0"));
  EXPECT_EQ(rows[2], QStringLiteral("a|3|> Exceptions|> Exceptions|1|50|0.38|75||0.38|0.38|0.38|0|0|0|0"));
  EXPECT_EQ(rows[3].section(QLatin1Char('|'), 0, 7), QStringLiteral("a|4|Totals|Totals|2|100|0.5|100"));
  EXPECT_EQ(rows[4].section(QLatin1Char('|'), 0, 4), QStringLiteral("b|1|>= ") + longLimit + QStringLiteral("|<BBB|1"));
}

TEST_P(StratifyTest, GroupedReportsFollowTheSortAndKeepNullsAndLetterCaseTogether) {
  tl::clsStratify engine;
  tl::clsADOTable table;
  ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("V"), Pairs({Variant(0), Variant(100), Variant(100), Variant(200)}), true));
  (void)table.SetKeysFromArray({Variant(), Variant("Region DESC")});
  TextGrid grid;
  ASSERT_TRUE(engine.StratifyKeyEX(&grid)) << Messages().join(QLatin1Char('\n')).toStdString();
  Forget(engine.newName);
  // West/west, then East/east, then the Null keys (sorted last when descending): three groups.
  EXPECT_EQ(engine.nUniqueKeys, 3);
  const QStringList rows = Normalised(engine.newName, QStringLiteral("[Stratum]"));
  ASSERT_EQ(rows.size(), 15);
  QStringList totals;
  for (const QString& r : Rows(engine.newName))
    if (r.section(QLatin1Char('|'), 2, 2) == QLatin1String("Totals"))
      totals << r.section(QLatin1Char('|'), 0, 0).toLower() + QLatin1Char(':') + r.section(QLatin1Char('|'), 4, 4);
  EXPECT_EQ(totals, (QStringList{"west:2", "east:4", ":2"}));
  // Each group's block: headings with the key, the bands, the exceptions, the totals, a blank row.
  EXPECT_EQ(grid.Rows(), 3 * 6 + 2);
  EXPECT_EQ(grid.cells[0][0].toLower(), QStringLiteral("region=west"));
  EXPECT_EQ(grid.cells[0][1], QStringLiteral(">="));
  EXPECT_EQ(grid.cells[3][0], QStringLiteral("< Exceptions"));
  EXPECT_EQ(grid.cells[6][0], QStringLiteral(""));
  EXPECT_EQ(grid.cells[7][0].toLower(), QStringLiteral("region=east"));
  EXPECT_EQ(grid.cells[14][0], QStringLiteral("Region="));
  // Group east: -5 below, 0 in band 1, 150 (Null amount) in band 2, Null above; shares of its
  // own rows and of its own absolute amounts (10 + 20 + 5 = 35).
  EXPECT_EQ(grid.Row(8).section(QLatin1Char('|'), 0, 6), QStringLiteral("1|0|100|1|25.00%|20.00|57.14%"));
  EXPECT_EQ(grid.Row(9).section(QLatin1Char('|'), 0, 6), QStringLiteral("2|100|200|1|25.00%|0.00|0.00%"));
}

TEST_P(StratifyTest, CancelAndAFullGridLeaveNoTable) {
  MakeNumbers("Many", 5000, [](int i) { return i % 300; });
  struct Case {
    const char* what;
    bool grouped;
    int cancelAtPoll;
    int gridRows;
  };
  const Case cases[] = {{"cancel in the pass", false, 2, 1000},
                        {"cancel in a group", true, 2, 1000},
                        {"a grid full after the first group", true, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.calls.clear();
    tl::clsADOTable table;
    ASSERT_TRUE(table.Init(conn_, nullptr, T("Many")));
    if (c.grouped) (void)table.SetKeysFromArray({Variant(), Variant("N")});
    tl::clsStratify engine;
    ASSERT_TRUE(engine.Init(1, {Variant(), Variant(0)}, {Variant(), Variant(100)}, 0, "N", 0, table, c.grouped));
    tl::ShowStatus(QStringLiteral("Stratifying"));
    status_.cancelAtPoll = c.cancelAtPoll;
    status_.polls = 0;
    TextGrid grid;
    grid.capacity = c.gridRows;
    const bool ok = c.grouped ? engine.StratifyKeyEX(&grid) : engine.StratifyEX(&grid);
    status_.cancelAtPoll = 0;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(engine.bCancel);
    EXPECT_FALSE(Exists(T("ManyStrata")));
    if (c.gridRows < 100) {
      EXPECT_EQ(Messages(), QStringList{QStringLiteral("Error: There are too many different groups to process.")});
    } else {
      EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
    }
  }
}

TEST_P(StratifyTest, TheCommandsRefuseBeforeAnythingIsMade) {
  std::vector<Variant> tooMany{Variant(0)};
  for (int i = 0; i < 65; ++i) {
    tooMany.emplace_back(i);
    tooMany.emplace_back(i + 1);
  }
  const Variant none;
  struct Case {
    const char* what;
    bool sample;
    const char* column;
    std::vector<Variant> keys;
    std::vector<Variant> strata;
    std::vector<Variant> sizes;
    const char* message;  // the start of the message shown
  };
  const std::vector<Variant> two = Pairs({Variant(0), Variant(100), Variant(100), Variant(200)});
  const Case cases[] = {
      {"no bands", false, "V", {none}, {Variant(0)}, {}, "The strata must be given as 1 to 64 pairs"},
      {"65 bands", false, "V", {none}, tooMany, {}, "The strata must be given as 1 to 64 pairs"},
      {"an unpaired limit", false, "V", {none}, Pairs({Variant(0), Variant(100), Variant(200)}), {},
       "The strata must be given as 1 to 64 pairs"},
      {"a band upside down", false, "V", {none}, Pairs({Variant(0), Variant(100), Variant(100), Variant(100)}), {},
       "For strata #2, the lower limit must be less than the upper limit"},
      {"an unknown column", false, "Nope", {none}, two, {}, "Invalid stratification field: Nope"},
      {"an unknown group column", false, "V", {none, Variant("Nope")}, two, {}, "Invalid group column: Nope"},
      {"a fourth group column", false, "V", {none, Variant("Region"), Variant("V"), Variant("A"), Variant("Region")},
       two, {}, "You must select from 1 to 3 group columns"},
      {"a negative sample size", true, "V", {}, two, {none, Variant(1), Variant(-1)}, "Sample size 2 must be"},
      {"a sample size above its band", true, "V", {}, two, {none, Variant(3)},
       "The sample size of stratum #1 (3) is larger than its number of rows (2)."},
      {"more rows than below the bands", true, "V", {}, two, {none, Variant(0), Variant(0), Variant(2)},
       "The sample size of the rows below the first stratum (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.calls.clear();
    const bool ok = c.sample ? tl::RunStratifiedSampleCommand(T("Sales"), QString::fromUtf8(c.column), QStringLiteral("A"),
                                                             c.strata, c.sizes, Variant(7), false, true, conn_)
                             : tl::RunStratifyCommand(T("Sales"), QString::fromUtf8(c.column), QStringLiteral("A"), c.keys,
                                                      c.strata, false, false, true, conn_);
    EXPECT_FALSE(ok);
    ASSERT_EQ(Messages().size(), 1) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Messages()[0].startsWith(QString::fromUtf8(c.message))) << Messages()[0].toStdString();
    EXPECT_FALSE(Exists(T("SalesStrata")));
    EXPECT_FALSE(Exists(T("SalesSample")));
  }
  // A date column's limits must read as dates.
  MakeRows("Days", "[D] DATETIME, [A] DOUBLE", {{Variant::Date(43831), Variant(1.0)}});
  messages_.calls.clear();
  EXPECT_FALSE(tl::RunStratifyCommand(T("Days"), QStringLiteral("D"), QStringLiteral("A"), {none},
                                      Pairs({Variant("2020-01-01"), Variant("the first of March")}, Variant("")), false,
                                      false, true, conn_));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("For strata #1, the limit cannot be read as a date: the first of March")});
  EXPECT_FALSE(Exists(T("DaysStrata")));
  // Both date forms read, and the band holds January 2020.
  messages_.calls.clear();
  ASSERT_TRUE(tl::RunStratifyCommand(T("Days"), QStringLiteral("D"), QStringLiteral("A"), {none},
                                     Pairs({Variant("2020-Jan-01"), Variant("2020-02-01")}, Variant("")), false, false,
                                     true, conn_))
      << Messages().join(QLatin1Char('\n')).toStdString();
  Forget(T("DaysStrata"));
  EXPECT_EQ(Normalised(T("DaysStrata"))[0].section(QLatin1Char('|'), 3, 3), QStringLiteral("1"));
}

TEST_P(StratifyTest, TheStratifyCommandKeepsOrDropsItsTable) {
  const std::vector<Variant> two = Pairs({Variant(0), Variant(100), Variant(100), Variant(200)});
  ASSERT_TRUE(tl::RunStratifyCommand(T("Sales"), QStringLiteral("V"), QStringLiteral("A"), {Variant()}, two, false, false,
                                     true, conn_));
  Forget(T("SalesStrata"));
  EXPECT_EQ(kept, QStringList{T("SalesStrata")});
  ASSERT_EQ(audit_->recorded.size(), 1);
  EXPECT_EQ(audit_->recorded[0], T("SalesStrata") + QLatin1Char('|') + T("Sales") + QStringLiteral("|Strata Analysis Of %1"));
  // A second run names its table apart; without bTable the table goes again.
  ASSERT_TRUE(tl::RunStratifyCommand(T("Sales"), QStringLiteral("V"), QStringLiteral("A"),
                                     {Variant(), Variant("Region DESC")}, two, false, false, false, conn_));
  EXPECT_FALSE(Exists(T("SalesStrata(1)")));
  EXPECT_EQ(audit_->removed, QStringList{T("SalesStrata(1)")});
}

TEST_P(StratifyTest, OneSeedGivesTheSameSampleAsTheDrawsOfTheProcedure) {
  const std::vector<Variant> two = Pairs({Variant(0), Variant(100), Variant(100), Variant(200)});
  // Two of band 2's three rows, one below, one above.
  const std::vector<Variant> sizes{Variant(), Variant(0), Variant(2), Variant(1), Variant(1)};
  auto sample = [&](const Variant& seed) {
    kept.clear();
    EXPECT_TRUE(tl::RunStratifiedSampleCommand(T("Sales"), QStringLiteral("V"), QStringLiteral("A"), two, sizes, seed,
                                               false, true, conn_))
        << Messages().join(QLatin1Char('\n')).toStdString();
    if (kept.size() != 1) return QStringList{QStringLiteral("not kept")};
    Forget(kept[0]);
    return Normalised(kept[0], QStringLiteral("[V]"));
  };
  const QStringList first = sample(Variant(12345));
  EXPECT_EQ(first, sample(Variant(12345)));
  ASSERT_EQ(first.size(), 4);
  // The rows the published generator picks: reset, seeded, then Int(1 + Rnd * count) per slot in
  // the order band 1, band 2, below, above, repeats drawn again.
  tl::VbRandom r;
  r.Rnd(-1);
  r.Randomize(12345);
  std::vector<long long> band2;
  while (band2.size() < 2) {
    const long long o = static_cast<long long>(std::floor(1.0 + static_cast<double>(r.Rnd()) * 3));
    if (std::find(band2.begin(), band2.end(), o) == band2.end()) band2.push_back(o);
  }
  (void)r.Rnd();  // below: one of one row
  const long long above = static_cast<long long>(std::floor(1.0 + static_cast<double>(r.Rnd()) * 2));
  std::sort(band2.begin(), band2.end());
  const QStringList band2Rows{"Null|100|40", "east|150|", "West|199.99|60"};
  const QStringList aboveRows{"Null|200|70", "East||5"};  // in the table's read order
  QStringList expected{QStringLiteral("East|-5|10")};
  for (long long o : band2) expected << band2Rows[static_cast<int>(o - 1)];
  expected << aboveRows[static_cast<int>(above - 1)];
  for (QString& e : expected) e.replace(QStringLiteral("Null|"), QStringLiteral("|"));
  QStringList sortedFirst = first, sortedExpected = expected;
  std::sort(sortedFirst.begin(), sortedFirst.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedFirst, sortedExpected);
  // The audit lines name the exception slots by the bands' limits.
  ASSERT_FALSE(audit_->recorded.isEmpty());
  EXPECT_TRUE(audit_->recorded.last().endsWith(
      QStringLiteral("|Strata Sample From %1%cr0 rows from Stratum 0 - 100%cr2 rows from Stratum 100 - 200%cr"
                     "1 row from Stratum < 0%cr1 row from Stratum >= 200%cr")))
      << audit_->recorded.last().toStdString();
}

// A sample that a full disk stops says so in its box, in words and without a number, and the last
// error a macro reads (tlm.LastErrorMessage) is the box's text, its number (tlm.LastError) set.
TEST_P(StratifyTest, AFullDiskLeavesTheBoxesTextAsTheLastError) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "the page limit is the working database's";
  MakeSeries("Wide", "[V] DOUBLE, [A] DOUBLE, [Memo] TEXT(10)", 30000, "q.i * 0.25, q.i * 0.25, 'x' || q.i",
             "q.i * 0.25, q.i * 0.25, CONCAT('x', q.i)");
  sqlite3* db = tl::ado::SqliteHandle(*conn_);
  ASSERT_TRUE(db);
  const long long pages = tl::svExecSQLValue(conn_, QStringLiteral("PRAGMA page_count")).ToLongLong();
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA max_page_count = " + QByteArray::number(pages + 4)).constData(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  tl::LastErrorText.clear();
  EXPECT_FALSE(tl::RunStratifiedSampleCommand(T("Wide"), QStringLiteral("V"), QStringLiteral("A"),
                                              Pairs({Variant(0), Variant(100000)}), {Variant(), Variant(20000), Variant(0), Variant(0)},
                                              Variant(7), false, true, conn_));
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1073741823", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_FALSE(messages_.calls.empty());
  const QString box = messages_.calls.back().prompt;
  EXPECT_TRUE(box.contains(QStringLiteral("full"))) << box.toStdString();
  EXPECT_EQ(box, QStringLiteral("The disk is full: the sample table could not be written; nothing was changed."));
  EXPECT_EQ(tl::LastErrorText, box);
  EXPECT_NE(tl::LastErrorNumber, 0);
}

TEST_P(StratifyTest, InjectedDrawsPickTheirOrdinalsInReadOrder) {
  tl::clsStratify engine;
  tl::clsADOTable table;
  ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("V"), Pairs({Variant(0), Variant(100), Variant(100), Variant(200)})));
  ASSERT_TRUE(engine.Stratify(true));
  engine.Bands(2).vSampleSize = 2;  // of 3: draws 0.9 -> 3, 0.9 again -> 3 (drawn again), 0.0 -> 1
  engine.Bands(3).vSampleSize = 2;  // all of the above slot
  std::vector<float> draws{0.9f, 0.9f, 0.0f, 0.5f, 0.0f};
  size_t at = 0;
  const QString name = engine.Sample([&] { return draws[at++ % draws.size()]; });
  ASSERT_FALSE(name.isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
  Forget(name);
  EXPECT_EQ(at, 5u);
  EXPECT_EQ(engine.Bands(2).SampleRec(1), 3);
  EXPECT_EQ(engine.Bands(2).SampleRec(2), 1);
  // In the table's read order, not the order drawn.
  QStringList values;
  for (const QString& r : Rows(name)) values << r.section(QLatin1Char('|'), 1, 1);
  EXPECT_EQ(values, (QStringList{"100", "199.99", "200", ""}));
  // A size above its slot's count is refused by the draw itself.
  engine.Bands(1).vSampleSize = 3;
  EXPECT_TRUE(engine.Sample([] { return 0.5f; }).isEmpty());
}

// On a working database the counting pass tests the rows inside the statement and keeps each
// row's slot; the sample then fetches its rows by address when the table has no index and its
// addresses run without a gap, and otherwise tests the rows inside its own statement; elsewhere
// (or while another such test runs on the connection) every row is read. All ways must count the
// same slots and draw the same rows: numbers (also Currency and Single values stored with more
// digits than the field reads, and values that are Null), dates, and texts in any letter case.
TEST_P(StratifyTest, TheInStatementPassesAgreeWithTheRowByRowPasses) {
  auto date = [](const char* text) { return Variant(tl::OleDate{*tl::ParseDateText(QString::fromLatin1(text))}); };
  MakeRows("Lanes",
           GetParam() == Store::Sqlite ? "[C] CURRENCY, [S] SINGLE, [D] DATETIME, [Pad] TEXT(10)"
                                       : "[C] DECIMAL(19,4), [S] FLOAT, [D] DATETIME, [Pad] VARCHAR(10)",
           {{Variant(1), Variant(1), date("2019-12-31"), Variant("a")},
            {Variant(50), Variant(50.5), date("2020-01-31 23:59:59"), Variant("b")},
            {Variant(2), Variant(250), date("2020-02-01"), Variant("c")},
            {Variant(3), Variant(-1), date("2020-03-01"), Variant("d")},
            {Variant::Null(), Variant::Null(), Variant::Null(), Variant("e")}});
  if (HasFatalFailure()) return;
  // Values the fields read rounded: 100, 100, 0 as Currency and 100 as a Single (a server stores
  // them rounded already).
  Exec(QStringLiteral("UPDATE [%1] SET [C] = 99.99996 WHERE [C] = 1").arg(T("Lanes")));
  Exec(QStringLiteral("UPDATE [%1] SET [C] = 100.00004 WHERE [C] = 2").arg(T("Lanes")));
  Exec(QStringLiteral("UPDATE [%1] SET [C] = -0.00004 WHERE [C] = 3").arg(T("Lanes")));
  Exec(QStringLiteral("UPDATE [%1] SET [S] = 99.999999999 WHERE [S] = 1").arg(T("Lanes")));
  struct Case {
    const char* table;
    const char* column;
    std::vector<Variant> pairs;
    std::vector<long long> counts;  // below, band 1, band 2, above, all
  };
  const std::vector<Variant> hundreds = Pairs({Variant(0), Variant(100), Variant(100), Variant(200)});
  const Case cases[] = {
      {"Sales", "V", hundreds, {1, 2, 3, 2, 8}},
      // East x3 in band 1, West in band 2; west, east (small letters sort after Z) and the Nulls above.
      {"Sales", "Region", Pairs({Variant("A"), Variant("F"), Variant("F"), Variant("Z")}, Variant("")), {0, 3, 1, 4, 8}},
      {"Lanes", "C", hundreds, {0, 2, 2, 1, 5}},
      {"Lanes", "S", hundreds, {1, 1, 1, 2, 5}},
      {"Lanes", "D",
       Pairs({date("2020-01-01"), date("2020-02-01"), date("2020-02-01"), date("2020-03-01")}, Variant("")),
       {1, 1, 1, 2, 5}},
  };
  enum class Way { ByAddress, InStatement, RowByRow };
  const bool sqlite = GetParam() == Store::Sqlite;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    auto run = [&](Way way, std::vector<long long>& counts, QStringList& rows) {
      // A pick held on the connection keeps the engine from installing its own; an index keeps
      // the sample from fetching by address.
      std::optional<tl::ado::ScopedRowPick> hold;
      if (way == Way::RowByRow) hold.emplace(*conn_, tl::adDouble, [](std::optional<double>) { return false; });
      if (way == Way::InStatement)
        Exec(QStringLiteral("CREATE INDEX [%1] ON [%2] ([%3])").arg(T("ByLane"), T(c.table), QString::fromLatin1(c.column)));
      tl::clsStratify engine;
      tl::clsADOTable table;
      ASSERT_TRUE(SetUpEngine(engine, table, QString::fromLatin1(c.column), c.pairs, false, QString::fromLatin1(c.column), c.table));
      ASSERT_TRUE(engine.CountRows());
      for (int slot = 0; slot <= engine.nBands + 2; ++slot) counts.push_back(engine.Bands(slot).vCount);
      for (int slot = 0; slot <= engine.nBands + 1; ++slot) {
        const long long rows = engine.Bands(slot).vCount;
        engine.Bands(slot).vSampleSize = rows > 0 ? rows / 2 + 1 : 0;
      }
      std::vector<float> draws{0.7f, 0.1f, 0.4f, 0.95f, 0.3f};
      size_t at = 0;
      const QString name = engine.Sample([&] { return draws[at++ % draws.size()]; });
      if (way == Way::InStatement) Exec(QStringLiteral("DROP INDEX [%1] ON [%2]").arg(T("ByLane"), T(c.table)));
      ASSERT_FALSE(name.isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
      const auto expected = !sqlite || way == Way::RowByRow  ? tl::clsStratify::SampleRoute::RowByRow
                            : way == Way::InStatement        ? tl::clsStratify::SampleRoute::InStatement
                                                             : tl::clsStratify::SampleRoute::ByAddress;
      EXPECT_EQ(engine.LastSampleRoute, expected);
      rows = Rows(name);
      Forget(name);
      (void)tl::svDropTable(conn_, name, false);
    };
    std::vector<long long> byAddress, inStatement, rowByRow;
    QStringList byAddressRows, inStatementRows, rowByRowRows;
    run(Way::ByAddress, byAddress, byAddressRows);
    run(Way::InStatement, inStatement, inStatementRows);
    run(Way::RowByRow, rowByRow, rowByRowRows);
    EXPECT_EQ(byAddress, c.counts);
    EXPECT_EQ(inStatement, c.counts);
    EXPECT_EQ(rowByRow, c.counts);
    // The same rows (their last column tells them apart); on a working database copied as they
    // are stored, so the two ways that copy inside the database give the same values too.
    auto identities = [](const QStringList& rows) {
      QStringList out;
      for (const QString& r : rows) out << r.section(QLatin1Char('|'), -1);
      return out;
    };
    EXPECT_EQ(identities(byAddressRows), identities(rowByRowRows));
    EXPECT_EQ(identities(inStatementRows), identities(rowByRowRows));
    EXPECT_EQ(byAddressRows, inStatementRows);
    EXPECT_FALSE(rowByRowRows.isEmpty());
  }
}

// The sample fetches by address only when the addresses run without a gap in read order and
// the list of them stays short: after a row in the middle is deleted, or for more than 10,000
// rows, it tests the rows inside its statement, and draws the rows the row-by-row reading draws.
TEST_P(StratifyTest, ALargeSampleReadsTheTable) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "row addresses are the working database's";
  MakeNumbers("Many", 10002, [](int i) { return (i * 7919LL) % 10002; });
  if (HasFatalFailure()) return;
  QStringList samples[2];
  for (int held = 0; held < 2; ++held) {
    std::optional<tl::ado::ScopedRowPick> hold;
    if (held) hold.emplace(*conn_, tl::adDouble, [](std::optional<double>) { return false; });
    tl::clsStratify engine;
    tl::clsADOTable table;
    ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("N"), Pairs({Variant(0), Variant(5001), Variant(5001), Variant(20000)}),
                      false, QStringLiteral("N"), "Many"));
    status_.calls.clear();
    ASSERT_TRUE(engine.CountRows());
    ASSERT_EQ(engine.Bands(1).vCount, 5001);
    // The counting inside the statement shows its progress as a share of the table.
    if (!held) {
      EXPECT_TRUE(status_.calls.contains(QStringLiteral("progress:49"))) << status_.calls.join(QLatin1Char(' ')).toStdString();
    }
    engine.Bands(1).vSampleSize = 5001;  // all of band 1 and all but one of band 2
    engine.Bands(2).vSampleSize = 5000;
    tl::VbRandom r;
    r.Rnd(-1);
    r.Randomize(7);
    const QString name = engine.Sample([&r] { return r.Rnd(); });
    ASSERT_FALSE(name.isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(engine.LastSampleRoute,
              held ? tl::clsStratify::SampleRoute::RowByRow : tl::clsStratify::SampleRoute::InStatement);
    samples[held] = Rows(name);
    Forget(name);
    (void)tl::svDropTable(conn_, name, false);
  }
  EXPECT_EQ(samples[0].size(), 10001);
  EXPECT_EQ(samples[0], samples[1]);
  // Cancel half-way through the reading leaves no table and no message, either way.
  for (int held = 0; held < 2; ++held) {
    SCOPED_TRACE(held ? "row by row" : "in the statement");
    messages_.calls.clear();
    std::optional<tl::ado::ScopedRowPick> hold;
    if (held) hold.emplace(*conn_, tl::adDouble, [](std::optional<double>) { return false; });
    tl::clsStratify engine;
    tl::clsADOTable table;
    ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("N"), Pairs({Variant(0), Variant(5001), Variant(5001), Variant(20000)}),
                      false, QStringLiteral("N"), "Many"));
    tl::ShowStatus(QStringLiteral("Sampling"));
    ASSERT_TRUE(engine.CountRows());
    ASSERT_FALSE(engine.bCancel);
    engine.Bands(1).vSampleSize = 5001;
    engine.Bands(2).vSampleSize = 5000;
    status_.polls = 0;
    status_.cancelAtPoll = 3;
    tl::VbRandom r;
    r.Rnd(-1);
    r.Randomize(7);
    const QString name = engine.Sample([&r] { return r.Rnd(); });
    status_.cancelAtPoll = 0;
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(Exists(T("ManySample")));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
  }
}

TEST_P(StratifyTest, ASampleOfATableWithAGapInItsAddressesReadsTheTable) {
  if (GetParam() != Store::Sqlite) GTEST_SKIP() << "row addresses are the working database's";
  Exec(QStringLiteral("DELETE FROM [%1] WHERE [V] = 50").arg(T("Sales")));
  const std::vector<Variant> hundreds = Pairs({Variant(0), Variant(100), Variant(100), Variant(200)});
  QStringList samples[2];
  for (int held = 0; held < 2; ++held) {
    std::optional<tl::ado::ScopedRowPick> hold;
    if (held) hold.emplace(*conn_, tl::adDouble, [](std::optional<double>) { return false; });
    tl::clsStratify engine;
    tl::clsADOTable table;
    ASSERT_TRUE(SetUpEngine(engine, table, QStringLiteral("V"), hundreds));
    ASSERT_TRUE(engine.CountRows());
    EXPECT_EQ(engine.Bands(1).vCount, 1);
    EXPECT_EQ(engine.Bands(2).vCount, 3);
    engine.Bands(2).vSampleSize = 2;
    engine.Bands(3).vSampleSize = 1;
    std::vector<float> draws{0.9f, 0.2f, 0.6f};
    size_t at = 0;
    const QString name = engine.Sample([&] { return draws[at++ % draws.size()]; });
    ASSERT_FALSE(name.isEmpty()) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(engine.LastSampleRoute,
              held ? tl::clsStratify::SampleRoute::RowByRow : tl::clsStratify::SampleRoute::InStatement);
    samples[held] = Rows(name);
    Forget(name);
    (void)tl::svDropTable(conn_, name, false);
  }
  EXPECT_EQ(samples[0], samples[1]);
  // Band 2's third and first rows and the above slot's second, in read order.
  QStringList values;
  for (const QString& r : samples[0]) values << r.section(QLatin1Char('|'), 1, 1);
  EXPECT_EQ(values, (QStringList{"100", "199.99", ""}));
}

TEST(StratifyMacroTest, RecordedLinesReadBackUnderAnyLocale) {
  const QStringList numbers = tl::StratifyMacroLines(
      QStringLiteral("My \"Big\" Sales"), QStringLiteral("Amount"), QStringLiteral("Net"), QStringLiteral("N"),
      {QStringLiteral("Region"), QStringLiteral("Branch DESC")}, {Variant(), Variant(0), Variant(100.5)},
      {Variant(), Variant(100.5), Variant(1e20)}, true, false, true);
  EXPECT_EQ(numbers.join(QLatin1Char('\n')),
            QStringLiteral("If Not tlm.Stratify(\"My \"\"Big\"\" Sales\", _\n\t\"Amount\", _\n\t\"Net\", _\n"
                           "\tArray(\"\",\"Region\",\"Branch DESC\"), _\n\tArray(0,0,100.5,100.5,1E+20), _\n"
                           "\tTrue, _\n\tFalse, _\n\tTrue) Then\n\tEndScript\nEnd If"));
  const QStringList dates = tl::StratifiedSampleMacroLines(
      QStringLiteral("Sales"), QStringLiteral("When"), QStringLiteral("Net"), QStringLiteral("D"),
      {Variant(), Variant::Date(43831), Variant::Date(43862.5)}, {Variant(), Variant::Date(43862.5), Variant::Date(43891)},
      {5, 10, 2, 3}, QStringLiteral("1,5"), false, true);
  EXPECT_EQ(dates[3], QStringLiteral("\tArray(\"\",\"2020-01-01\",\"2020-02-01 12:00:00\",\"2020-02-01 12:00:00\",\"2020-03-01\"), _"));
  EXPECT_EQ(dates[4], QStringLiteral("\tArray(0,5,10,2,3), _"));
  EXPECT_EQ(dates[5], QStringLiteral("\t1.5, _"));
  const QStringList texts = tl::StratifyMacroLines(QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("N"),
                                                   QStringLiteral("C"), {}, {Variant(), Variant("A"), Variant("M")},
                                                   {Variant(), Variant("M"), Variant("Z\"")}, true, true, true);
  EXPECT_EQ(texts[3], QStringLiteral("\tArray(\"\"), _"));
  EXPECT_EQ(texts[4], QStringLiteral("\tArray(\"\",\"A\",\"M\",\"M\",\"Z\"\"\"), _"));
}

// The macros that the command-line replay test runs (replay/*.tl) are what the recorder writes
// for a grouped report and a sample of the fixture's table.
TEST(StratifyMacroTest, TheReplayedMacrosAreTheRecordedLines) {
  auto file = [](const char* name) {
    QFile f(tltest::SourcePath(QStringLiteral("tests/analysis/stratify/replay/")) + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("' ----- Tallomir Macro"));
    return lines.mid(1);
  };
  const std::vector<Variant> lows{Variant(), Variant(0), Variant(100)}, highs{Variant(), Variant(100), Variant(200)};
  EXPECT_EQ(file("stratify.tl"),
            tl::StratifyMacroLines(QStringLiteral("Sales"), QStringLiteral("V"), QStringLiteral("A"), QStringLiteral("N"),
                                   {QStringLiteral("Region DESC")}, lows, highs, false, false, true));
  EXPECT_EQ(file("sample.tl"),
            tl::StratifiedSampleMacroLines(QStringLiteral("Sales"), QStringLiteral("V"), QStringLiteral("A"),
                                           QStringLiteral("N"), lows, highs, {0, 2, 1, 1}, QStringLiteral("12345"), false,
                                           true));
}

TEST_P(StratifyTest, TheWorksheetHasABlockAndAChartPerGroup) {
  const std::vector<Variant> bands = Pairs({Variant(0), Variant(100), Variant(100), Variant(150), Variant(150), Variant(200)});
  ASSERT_TRUE(tl::RunStratifyCommand(T("Sales"), QStringLiteral("V"), QStringLiteral("A"),
                                     {Variant(), Variant("Region")}, bands, true, true, false, conn_))
      << Messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(Exists(T("SalesStrata")));
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  const QString file = app->ActiveWorkbook()->FullName();
  ASSERT_FALSE(file.isEmpty());
  QProcess p;
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  p.start(python, {tltest::SourcePath(QStringLiteral("tests/analysis/stratify/read_strata_sheet.py")), file});
  p.waitForFinished(120000);
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QJsonArray sheets = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
  QJsonObject sheet;
  for (const auto& s : sheets)
    if (s.toObject()[QStringLiteral("name")].toString().startsWith(T("SalesStrata").left(20))) sheet = s.toObject();
  ASSERT_FALSE(sheet.isEmpty()) << QJsonDocument(sheets).toJson().toStdString();
  // Three groups (Null first, East, West) of 3 + 3 rows, each followed by its chart's row:
  // blocks at rows 2-7, 9-14, 16-21; charts in rows 8, 15 and 22.
  const QJsonObject rows = sheet[QStringLiteral("rows")].toObject();
  EXPECT_EQ(rows[QStringLiteral("1")].toArray()[0].toString(), QStringLiteral("Region"));
  EXPECT_EQ(rows[QStringLiteral("7")].toArray()[3].toString(), QStringLiteral("Totals"));
  EXPECT_FALSE(rows.contains(QStringLiteral("8")));
  EXPECT_EQ(rows[QStringLiteral("9")].toArray()[2].toString(), QStringLiteral(">= 0"));
  EXPECT_EQ(rows[QStringLiteral("21")].toArray()[3].toString(), QStringLiteral("Totals"));
  const QJsonObject heights = sheet[QStringLiteral("heights")].toObject();
  for (const char* r : {"8", "15", "22"}) EXPECT_EQ(heights[QString::fromLatin1(r)].toDouble(), 292) << r;
  const QJsonArray charts = sheet[QStringLiteral("charts")].toArray();
  ASSERT_EQ(charts.size(), 3);
  const int chartRows[] = {8, 15, 22};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject c = charts[i].toObject();
    EXPECT_EQ(c[QStringLiteral("row")].toInt(), chartRows[i]);
    // Drawn in its own row at its size: its lower edge 280 pt down that 292-pt row, over none of
    // the rows of the next block.
    EXPECT_EQ(c[QStringLiteral("to_row")].toInt(), chartRows[i]);
    EXPECT_NEAR(c[QStringLiteral("to_offset_pt")].toDouble(), 280, 1);
    EXPECT_EQ(c[QStringLiteral("col")].toInt(), 1);
    EXPECT_EQ(c[QStringLiteral("x_title")].toString(), QStringLiteral("Strata"));
    EXPECT_TRUE(c[QStringLiteral("title")].toString().startsWith(QStringLiteral("Strata Analysis Of V")));
    const QJsonObject s = c[QStringLiteral("series")].toArray()[0].toObject();
    const int f = chartRows[i] - 6;
    EXPECT_TRUE(s[QStringLiteral("values")].toString().endsWith(QStringLiteral("!$E$%1:$E$%2").arg(f).arg(f + 4)))
        << s[QStringLiteral("values")].toString().toStdString();
    EXPECT_TRUE(s[QStringLiteral("categories")].toString().endsWith(QStringLiteral("!$C$%1:$C$%2").arg(f).arg(f + 4)));
  }
  EXPECT_TRUE(charts[2].toObject()[QStringLiteral("title")].toString().toLower().endsWith(QStringLiteral("region=west")));
}

TEST_P(StratifyTest, TheChartOfAWholeTableReportInAndOutsideATestSet) {
  // Four bands, no groups: bands in rows 2 to 5, the exceptions in 6 and 7, totals in 8; the chart
  // in row 9, or (inside a test set) three rows further down in row 12 of the category's sheet.
  const std::vector<Variant> bands =
      Pairs({Variant(0), Variant(50), Variant(50), Variant(100), Variant(100), Variant(150), Variant(150), Variant(200)});
  struct Case {
    bool inTestSet;
    int chartRow;
  };
  for (const Case& c : {Case{false, 9}, Case{true, 12}}) {
    SCOPED_TRACE(c.inTestSet);
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    auto testSet = std::make_shared<tl::clsTestSet>();
    testSet->setCategory = QStringLiteral("StrataTests");
    testSet->SetDescription = QStringLiteral("Sales\r\nby value");
    tl::TestSetSource previous;
    QStringList relayed;
    tl::TestSetRelayHooks relay;
    relay.status = [&relayed](const std::optional<QString>&, const std::optional<QString>& m2, int) {
      relayed << m2.value_or(QString());
    };
    const tl::TestSetRelayHooks previousRelay = tl::SetTestSetRelayHooks(relay);
    if (c.inTestSet) previous = tl::SetTestSetSource([testSet] { return Variant(std::shared_ptr<tl::DispatchObject>(testSet)); });
    const bool ok = tl::RunStratifyCommand(T("Sales"), QStringLiteral("V"), QStringLiteral("A"), {Variant()}, bands, true,
                                           true, false, conn_);
    if (c.inTestSet) tl::SetTestSetSource(previous);
    tl::SetTestSetRelayHooks(previousRelay);
    ASSERT_TRUE(ok) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tl::StrataTestSetMode(), c.inTestSet);
    EXPECT_EQ(relayed.contains(QStringLiteral("Analyzing strata from ") + T("Sales")), c.inTestSet);
    auto app = tl::XLApplication::Running();
    ASSERT_TRUE(app && app->ActiveWorkbook());
    QString file = app->ActiveWorkbook()->FullName();
    if (c.inTestSet) {
      // The workbook stays attached for the test set's later steps: saved here to read it back.
      EXPECT_TRUE(file.isEmpty());
      file = FreshDir(QStringLiteral("strata")) + QStringLiteral("/testset.xlsx");
      ASSERT_TRUE(app->ActiveWorkbook()->SaveAs(file));
    }
    QProcess p;
    p.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"),
            {tltest::SourcePath(QStringLiteral("tests/analysis/stratify/read_strata_sheet.py")), file});
    p.waitForFinished(120000);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QJsonObject sheet;
    for (const auto& s : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
      if (!s.toObject()[QStringLiteral("charts")].toArray().isEmpty()) sheet = s.toObject();
    ASSERT_FALSE(sheet.isEmpty());
    if (c.inTestSet) {
      EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QStringLiteral("StrataTests"));
    }
    const QJsonArray charts = sheet[QStringLiteral("charts")].toArray();
    ASSERT_EQ(charts.size(), 1);
    const QJsonObject chart = charts[0].toObject();
    EXPECT_EQ(chart[QStringLiteral("row")].toInt(), c.chartRow);
    EXPECT_EQ(chart[QStringLiteral("to_row")].toInt(), c.chartRow);
    EXPECT_NEAR(chart[QStringLiteral("to_offset_pt")].toDouble(), 280, 1);
    EXPECT_EQ(chart[QStringLiteral("title")].toString(), QStringLiteral("Strata Analysis Of V"));
    EXPECT_EQ(chart[QStringLiteral("x_title")].toString(), QStringLiteral("Strata"));
    const QJsonObject series = chart[QStringLiteral("series")].toArray()[0].toObject();
    EXPECT_TRUE(series[QStringLiteral("values")].toString().endsWith(QStringLiteral("!$D$2:$D$7")))
        << series[QStringLiteral("values")].toString().toStdString();
    EXPECT_TRUE(series[QStringLiteral("categories")].toString().endsWith(QStringLiteral("!$B$2:$B$7")));
    EXPECT_EQ(sheet[QStringLiteral("heights")].toObject()[QString::number(c.chartRow)].toDouble(), 292);
    EXPECT_EQ(sheet[QStringLiteral("rows")].toObject()[QStringLiteral("8")].toArray()[1].toString(), QStringLiteral("Totals"));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StratifyTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

}  // namespace
}  // namespace tltest
