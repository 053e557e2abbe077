// The aging engine on small tables (a working database and the MariaDB test server), its
// worksheet block and chart read back from the written workbook, and its macro lines.
#include "analysis/exceptions/Aging.h"

#include "excel/XLModel.h"
#include "excel/clsExcel.h"
#include "shared/PlatformServices.h"
#include "shared/TestSet.h"
#include "shared/TextChecks.h"

#include "ExceptionsTestSupport.h"
#include "support/SessionLocale.h"
#include "support/ZipPart.h"

namespace tltest {
namespace {

using tl::Variant;

Variant Day(int y, int m, int d, int h = 0) { return Variant::Date(tl::OleDateFromParts(y, m, d, h)); }

class AgingTest : public ExceptionsTest {
 protected:
  void SetUp() override {
    ExceptionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    qputenv("TL_OPEN_WORKBOOKS", "0");
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    // The worked example: aging date 31 March 2023, limits 30, 60, 90.
    MakeRows("Open", "[Region] TEXT(10), [Due] DATETIME, [Amount] DOUBLE",
             {{Variant("North"), Day(2023, 3, 31), Variant(10.0)},
              {Variant("North"), Day(2023, 4, 2), Variant::Null()},
              {Variant("south"), Day(2023, 3, 1), Variant(100.0)},
              {Variant("South"), Day(2023, 2, 28, 12), Variant(-50.0)},
              {Variant("North"), Day(2022, 12, 30), Variant(0.0)},
              {Variant("South"), Variant::Null(), Variant(7.0)}});
    messages_.calls.clear();
  }
  void TearDown() override {
    tl::XLApplication::QuitRunning();
    tl::ExcelObject().reset();
    ExceptionsTest::TearDown();
  }
  // Runs the aging of table Open; the result's rows (or {"failed"}).
  QStringList Age(const std::vector<Variant>& limits, const std::vector<Variant>& keys, const QString& amount,
                  bool bXLS = false, bool bChart = false, const QString& where = QString()) {
    std::vector<Variant> intervals{Variant(0)};
    intervals.insert(intervals.end(), limits.begin(), limits.end());
    kept.clear();
    if (!tl::AgeAnalysis(T("Open"), Day(2023, 3, 31), QStringLiteral("Due"), amount, intervals, keys, where, bXLS,
                         bChart, true, conn_))
      return {QStringLiteral("failed")};
    if (kept.size() != 1) return {QStringLiteral("not kept")};
    Forget(kept[0]);
    return Rows(kept[0]);
  }
  static std::vector<Variant> Limits(std::initializer_list<double> xs) {
    std::vector<Variant> out;
    for (double x : xs) out.emplace_back(x);
    return out;
  }
  // A part of the written workbook file.
  static QString Part(const QString& file, const QString& part) { return QString::fromUtf8(ZipPart(file, part)); }
};

TEST_P(AgingTest, TheWorkedExample) {
  // Ages 0 and -2 in band 0, 30 in band 1, 30.5 in band 2, 91 and no date in the over band.
  EXPECT_EQ(Age(Limits({30, 60, 90}), {}, QString()),
            (QStringList{"<= 0|2|33.33", "<= 30|1|16.67", "<= 60|1|16.67", "<= 90|0|0", "90+|2|33.33"}));
  ASSERT_EQ(audit_->recorded.size(), 1);
  EXPECT_TRUE(audit_->recorded[0].contains(QStringLiteral("|%1 Aged%crIntervals 30, 60, 90%crDue aged from ")));
  // Amounts: 100 in band 1 and -50 in band 2 give a net 67 with the others; Null adds nothing.
  const QStringList amounts = Age(Limits({30, 60, 90}), {}, QStringLiteral("Amount"));
  ASSERT_EQ(amounts.size(), 5);
  EXPECT_EQ(amounts[1], QStringLiteral("<= 30|1|16.67|100|149.25|100|85.47|0|0"));
  EXPECT_EQ(amounts[2], QStringLiteral("<= 60|1|16.67|-50|-74.63|0|0|50|100"));
  EXPECT_EQ(amounts[4], QStringLiteral("90+|2|33.33|7|10.45|7|5.98|0|0"));
}

// The band labels and the audit line are for people: a limit is written as the script language
// writes it in the session. The counts and amounts stay numbers.
TEST_P(AgingTest, LabelsAndTheAuditLineWriteTheSessionsNumbers) {
  struct Session {
    const char* name;
    QStringList labels;
    const char* intervals;
  } sessions[] = {
      {"en_US", {"<= 0", "<= 12.5", "<= 30", "30+"}, "%crIntervals 12.5, 30%cr"},
      {"de_DE", {"<= 0", "<= 12,5", "<= 30", "30+"}, "%crIntervals 12,5, 30%cr"},
      {"fr_FR", {"<= 0", "<= 12,5", "<= 30", "30+"}, "%crIntervals 12,5, 30%cr"},
  };
  for (const Session& session : sessions) {
    SessionLocale locale(session.name);
    ASSERT_TRUE(locale.valid()) << session.name;
    audit_->recorded.clear();
    const QStringList rows = Age(Limits({12.5, 30}), {}, QStringLiteral("Amount"));
    QStringList labels;
    for (const QString& row : rows) labels << row.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(labels, session.labels) << session.name;
    ASSERT_EQ(rows.size(), 4) << session.name;
    EXPECT_EQ(rows[2].section(QLatin1Char('|'), 1, 1), QStringLiteral("1")) << session.name;
    EXPECT_EQ(rows[2].section(QLatin1Char('|'), 3, 3), QStringLiteral("100")) << session.name;
    ASSERT_EQ(audit_->recorded.size(), 1) << session.name;
    EXPECT_TRUE(audit_->recorded[0].contains(QString::fromUtf8(session.intervals)))
        << session.name << ": " << audit_->recorded[0].toStdString();
  }
}

TEST_P(AgingTest, GroupsAreTheRowsSharingTheirValues) {
  // "south" and "South" are one group, as the program's SQL sorts and groups them.
  const QStringList rows = Age(Limits({30}), {Variant(), Variant("Region")}, QString());
  ASSERT_EQ(rows.size(), 6) << rows.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(rows.mid(0, 3), (QStringList{"North|<= 0|2|66.67", "North|<= 30|0|0", "North|30+|1|33.33"}));
  EXPECT_EQ(rows[3].section(QLatin1Char('|'), 1), QStringLiteral("<= 0|0|0"));
  EXPECT_EQ(rows[4].section(QLatin1Char('|'), 1), QStringLiteral("<= 30|1|33.33"));
  EXPECT_EQ(rows[5].section(QLatin1Char('|'), 1), QStringLiteral("30+|2|66.67"));
  EXPECT_TRUE(audit_->recorded.last().contains(QStringLiteral("%1 Aged%crGrouped By [Region]%cr")));
  // With criteria every group's shares are of its own selected rows.
  const QStringList where = Age(Limits({30}), {Variant(), Variant("Region")}, QString(), false, false,
                                QStringLiteral("[Due] Is Not Null"));
  ASSERT_EQ(where.size(), 6);
  EXPECT_EQ(where[5].section(QLatin1Char('|'), 1), QStringLiteral("30+|1|50"));
}

// A DECIMAL(14,2) amount column's totals, debits and credits are written with its two places (the
// grid shows a decimal column's scale); the shares keep four. A Double amount keeps DECIMAL(16,4).
TEST_P(AgingTest, DecimalAmountsKeepTheirColumnsScale) {
  MakeRows("Cents", "[Due] DATETIME, [Amount] DECIMAL(14,2)",
           {{Day(2023, 3, 31), Variant(0.1)}, {Day(2023, 4, 1), Variant(0.2)}, {Day(2023, 3, 1), Variant(-12.34)},
            {Day(2023, 3, 1), Variant(1234567.89)}});
  struct Case {
    const char* table;
    std::vector<int> scales;  // of the amount and share columns, from PercentRecordCount on
    const char* firstBand;
  } cases[] = {
      {"Cents", {4, 2, 4, 2, 4, 2, 4}, "<= 0|2|50|0.3|0|0.3|0|0|0"},
      {"Open", {4, 4, 4, 4, 4, 4, 4}, "<= 0|2|33.33|10|14.93|10|8.55|0|0"},
  };
  for (const Case& c : cases) {
    kept.clear();
    bool bXLS = false, bChart = false;
    ASSERT_TRUE(tl::AgeAnalysis(T(c.table), Day(2023, 3, 31), QStringLiteral("Due"), QStringLiteral("Amount"),
                                {Variant(0), Variant(30.0)}, {}, QString(), bXLS, bChart, true, conn_))
        << c.table << ": " << Messages().join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(kept.size(), 1) << c.table;
    Forget(kept[0]);
    std::shared_ptr<tl::ado::Recordset> rs =
        tl::svOpenRs(conn_, QStringLiteral("Select * From [") + kept[0] + QLatin1Char(']'), QStringLiteral("ReadOnly"));
    ASSERT_TRUE(rs) << c.table;
    ASSERT_EQ(rs->FieldCount(), 9) << c.table;
    std::vector<int> scales;
    for (int f = 2; f < rs->FieldCount(); ++f) scales.push_back(rs->Field(f).numericScale);
    tl::svCloseRS(rs);
    EXPECT_EQ(scales, c.scales) << c.table;
    EXPECT_EQ(Rows(kept[0]).value(0), QString::fromLatin1(c.firstBand)) << c.table;
  }
}

TEST_P(AgingTest, LimitsAndBadValuesAreRefused) {
  struct Case {
    std::vector<Variant> limits;
    const char* outcome;  // the first row's label, or the message
  };
  const Case cases[] = {
      {Limits({30, 0, 90}), "rows:3"},
      {{Variant(30)}, "rows:3"},  // a short list ends where the array does
      {Limits({30, 30}), "Each interval must be greater than the previous interval"},
      {Limits({30, 20}), "Each interval must be greater than the previous interval"},
      {{}, "You must specify at least 1 interval"},
      {Limits({-5, 10}), "The first interval must be > 0"},
      {{Variant("thirty")}, "Interval 1 is not a number: thirty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    messages_.calls.clear();
    const QStringList rows = Age(c.limits, {}, QString());
    const QString outcome = QString::fromLatin1(c.outcome);
    if (outcome.startsWith(QStringLiteral("rows:"))) {
      EXPECT_EQ(rows.size(), outcome.mid(5).toInt());
    } else {
      EXPECT_EQ(rows, QStringList{QStringLiteral("failed")});
      EXPECT_EQ(Messages(), QStringList{outcome});
    }
  }
  // A date column holding a text that is no date: refused, no table left.
  MakeRows("Texts", "[Due] TEXT(20)", {{Variant("2023-01-01")}, {Variant("soon")}});
  messages_.calls.clear();
  std::vector<Variant> limits{Variant(0), Variant(30)};
  bool x = false, c = false;
  EXPECT_FALSE(tl::AgeAnalysis(T("Texts"), Day(2023, 3, 31), QStringLiteral("Due"), QString(), limits, {}, QString(), x,
                               c, true, conn_));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Due holds a value that is no date: soon")});
  EXPECT_FALSE(Exists(T("TextsAge")));
  EXPECT_FALSE(tl::AgeAnalysis(T("Open"), Variant("tomorrow"), QStringLiteral("Due"), QString(), limits, {}, QString(),
                               x, c, true, conn_));
  EXPECT_FALSE(Exists(T("OpenAge(2)")));  // after the two runs above
}

TEST_P(AgingTest, CancelStopsTheWholeRun) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 2500; ++i) rows.push_back({Variant(QStringLiteral("G%1").arg(i / 1000)), Day(2023, 3, 1)});
  MakeRows("Big", "[G] TEXT(5), [Due] DATETIME", rows);
  status_.cancelAtPoll = 1;
  bool x = false, c = false;
  ASSERT_TRUE(tl::AgeAnalysis(T("Big"), Day(2023, 3, 31), QStringLiteral("Due"), QString(),
                              {Variant(0), Variant(30)}, {Variant(), Variant("G")}, QString(), x, c, true, conn_));
  status_.cancelAtPoll = 0;
  ASSERT_EQ(kept.size(), 1);
  Forget(kept[0]);
  // Group G0 was counted in full when the poll at row 1000 stopped the run; no later group ran.
  EXPECT_EQ(Rows(kept[0]), (QStringList{"G0|<= 0|0|0", "G0|<= 30|1000|100", "G0|30+|0|0"}));
  EXPECT_TRUE(audit_->recorded.last().endsWith(QStringLiteral("%crCancelled")));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Operation Cancelled")});
}

TEST_P(AgingTest, TheWorksheetBlockAndItsChart) {
  bool bXLS = true, bChart = true;
  std::vector<Variant> intervals{Variant(0), Variant(30), Variant(60), Variant(90), Variant(120), Variant(150), Variant(180), Variant(0)};
  ASSERT_TRUE(tl::AgeAnalysis(T("Open"), Day(2023, 3, 31), QStringLiteral("Due"), QStringLiteral("Amount"), intervals,
                              {}, QString(), bXLS, bChart, false, conn_));
  EXPECT_TRUE(bXLS);
  EXPECT_TRUE(kept.isEmpty());  // no table wanted: made and dropped
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  const QString file = app->ActiveWorkbook()->FullName();
  ASSERT_FALSE(file.isEmpty());
  // The block's sheet is the one added after the workbook's first.
  QString sheet;
  for (int i = 1; i <= 4 && !sheet.contains(QStringLiteral("<drawing ")); ++i)
    sheet = Part(file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i));
  // Header in row 1, bands in rows 2 to 9, totals in row 10, the chart's row 12 made 372 points high.
  EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"12\" ")) && sheet.contains(QStringLiteral("ht=\"372\"")))
      << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"B10\"")));
  EXPECT_FALSE(sheet.contains(QStringLiteral("<c r=\"A11\"")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("<drawing ")));
  const QString drawing = Part(file, QStringLiteral("xl/drawings/drawing1.xml"));
  EXPECT_TRUE(drawing.contains(QStringLiteral("<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>11</xdr:row>")))
      << drawing.toStdString();
  const QString chart = Part(file, QStringLiteral("xl/charts/chart1.xml"));
  EXPECT_TRUE(chart.contains(QStringLiteral("<c:barDir val=\"col\"/>")));
  EXPECT_TRUE(chart.contains(QStringLiteral("<c:grouping val=\"clustered\"/>")));
  EXPECT_TRUE(chart.contains(QStringLiteral("!$B$2:$B$9</c:f>"))) << chart.toStdString();
  EXPECT_TRUE(chart.contains(QStringLiteral("!$A$2:$A$9</c:f>")));
  EXPECT_TRUE(chart.contains(QStringLiteral("Age Analysis Of ") + T("Open")));
  EXPECT_TRUE(chart.contains(QStringLiteral("# of Items")));
  EXPECT_TRUE(chart.contains(QStringLiteral("<c:dispBlanksAs val=\"zero\"/>")));
  // The block's texts (written in the cells themselves).
  for (const char* t : {"Interval", "# Items", "% Total", "Debits", "Credits", "Totals", "&lt;= 0", "180+"})
    EXPECT_TRUE(sheet.contains(QString::fromUtf8(t))) << t;
}

TEST_P(AgingTest, TheDatabaseBandsAsTheRowPassDoes) {
  // The same dates in a date column (banded by the database) and in a text column (read and
  // checked row by row), with limits on and beside the band edges, a fractional limit, times of
  // day, Null dates and amounts, and group values differing in letter case.
  std::vector<std::vector<Variant>> rows;
  const Variant dates[] = {Day(2023, 3, 31), Day(2023, 4, 2), Day(2023, 3, 31, 6), Day(2023, 3, 19, 12),
                           Day(2023, 3, 19), Day(2023, 3, 1), Day(2023, 2, 28, 12), Day(2023, 1, 30),
                           Day(2022, 12, 30), Variant::Null()};
  const double amounts[] = {10, -2.5, 0, 100, -50, 7.25};
  for (int i = 0; i < 60; ++i) {
    const Variant& d = dates[i % 10];
    rows.push_back({Variant(i % 3 == 0 ? QStringLiteral("north") : i % 3 == 1 ? QStringLiteral("North") : QStringLiteral("East")),
                    d, d.IsNull() ? Variant::Null() : Variant(tl::FormatIsoDateTime(d)),
                    i % 7 == 0 ? Variant::Null() : Variant(amounts[i % 6])});
  }
  MakeRows("Both", "[Region] TEXT(10), [Due] DATETIME, [DueText] TEXT(30), [Amount] DOUBLE", rows);
  auto age = [&](const char* dateColumn, const std::vector<Variant>& keys) {
    bool x = false, c = false;
    kept.clear();
    EXPECT_TRUE(tl::AgeAnalysis(T("Both"), Day(2023, 3, 31), QString::fromLatin1(dateColumn), QStringLiteral("Amount"),
                                {Variant(0), Variant(12.5), Variant(30), Variant(60), Variant(90)}, keys, QString(), x, c,
                                true, conn_));
    if (kept.size() != 1) return QStringList{QStringLiteral("not kept")};
    Forget(kept[0]);
    QStringList out = Rows(kept[0]);
    // Group values of one group may differ in letter case between the two passes.
    for (QString& r : out) r = r.toLower();
    return out;
  };
  for (const std::vector<Variant>& keys : {std::vector<Variant>{}, List({"Region"})}) {
    const QStringList banded = age("Due", keys), byRow = age("DueText", keys);
    EXPECT_EQ(banded.size(), keys.empty() ? 6 : 12);
    EXPECT_EQ(banded, byRow);
  }
}

TEST_P(AgingTest, IsoDateTextAgesAsTheDatesItNames) {
  SessionLocale english("en_US");  // the labels below are an English session's
  // Imported files often fill a date column with ISO text. A working database keeps the text in
  // the date column itself; a server's date column cannot hold it, so there the text sits in a
  // text column. Both passes (the database's, with a number amount; the row pass, forced by a
  // text amount) must give the bands of the stored dates.
  const bool server = GetParam() == Store::MariaDB;
  const struct {
    const char* region;
    const char* text;
    Variant date;
    double amount;
  } rows[] = {{"North", "2023-03-31", Day(2023, 3, 31), 10},       {"North", "2023-04-02", Day(2023, 4, 2), -2.5},
              {"South", "2023-03-01", Day(2023, 3, 1), 100},       {"South", "2023-02-28 12:00:00", Day(2023, 2, 28, 12), -50},
              {"North", "2022-12-30", Day(2022, 12, 30), 7.25},   {"South", "2023-03-19 12:00:00", Day(2023, 3, 19, 12), 1}};
  std::vector<std::vector<Variant>> storedRows;
  for (const auto& r : rows)
    storedRows.push_back({Variant(r.region), r.date, Variant(r.amount), Variant(QString::number(r.amount))});
  MakeRows("Stored", "[Region] TEXT(10), [Due] DATETIME, [Amount] DOUBLE, [AmountText] TEXT(20)", storedRows);
  if (server) {
    std::vector<std::vector<Variant>> texts;
    for (const auto& r : rows)
      texts.push_back({Variant(r.region), Variant(r.text), Variant(r.amount), Variant(QString::number(r.amount))});
    MakeRows("Iso", "[Region] TEXT(10), [Due] TEXT(30), [Amount] DOUBLE, [AmountText] TEXT(20)", texts);
  } else {
    // Written as literals, so that the text stays text in the date column.
    Exec(QStringLiteral("CREATE TABLE [%1] ([Region] TEXT(10), [Due] DATETIME, [Amount] DOUBLE, [AmountText] TEXT(20))").arg(T("Iso")));
    Forget(T("Iso"));
    for (const auto& r : rows)
      Exec(QStringLiteral("INSERT INTO [%1] VALUES ('%2', '%3', %4, '%4')")
               .arg(T("Iso"), QString::fromLatin1(r.region), QString::fromLatin1(r.text), QString::number(r.amount)));
  }
  auto age = [&](const char* table, const char* amount, const std::vector<Variant>& keys) {
    bool x = false, c = false;
    kept.clear();
    audit_->recorded.clear();
    EXPECT_TRUE(tl::AgeAnalysis(T(table), Day(2023, 3, 31), QStringLiteral("Due"), QString::fromLatin1(amount),
                                {Variant(0), Variant(12.5), Variant(30), Variant(60)}, keys, QString(), x, c, true, conn_))
        << Messages().join(QLatin1Char('\n')).toStdString();
    if (kept.size() != 1) return QStringList{QStringLiteral("not kept")};
    Forget(kept[0]);
    return Rows(kept[0]);
  };
  const QStringList stored = age("Stored", "Amount", {});
  // Ages -2 and 0 in band 0, 11.5 in 12.5, 30 in 30, 30.5 in 60, 91 over.
  ASSERT_EQ(stored.size(), 5);
  EXPECT_EQ(stored[0].section(QLatin1Char('|'), 0, 1), QStringLiteral("<= 0|2"));
  EXPECT_EQ(stored[1].section(QLatin1Char('|'), 0, 1), QStringLiteral("<= 12.5|1"));
  EXPECT_EQ(stored[2].section(QLatin1Char('|'), 0, 1), QStringLiteral("<= 30|1"));
  EXPECT_EQ(stored[3].section(QLatin1Char('|'), 0, 1), QStringLiteral("<= 60|1"));
  EXPECT_EQ(stored[4].section(QLatin1Char('|'), 0, 1), QStringLiteral("60+|1"));
  EXPECT_EQ(age("Iso", "Amount", {}), stored);
  EXPECT_EQ(age("Iso", "AmountText", {}), age("Stored", "AmountText", {}));
  EXPECT_EQ(age("Iso", "Amount", List({"Region"})), age("Stored", "Amount", List({"Region"})));
  // The audit description writes the aging date in the user's order, the time of day after it
  // when it is not midnight.
  struct Order {
    const char* locale;
    const char* day;
    const char* noon;
  } orders[] = {{"en_US", "%crDue aged from 3/31/2023", "%crDue aged from 3/31/2023 12:00:00 PM"},
                {"en_GB", "%crDue aged from 31/03/2023", "%crDue aged from 31/03/2023 12:00:00"}};
  const QLocale previous;
  const QString pattern = tl::ShortDateFormat;
  for (const Order& o : orders) {
    QLocale::setDefault(QLocale(QString::fromLatin1(o.locale)));
    tl::LoadShortDateFormat();
    for (const auto& [when, expected] : {std::pair{Day(2023, 3, 31), o.day}, std::pair{Day(2023, 3, 31, 12), o.noon}}) {
      bool x = false, c = false;
      kept.clear();
      audit_->recorded.clear();
      ASSERT_TRUE(tl::AgeAnalysis(T("Stored"), when, QStringLiteral("Due"), QString(), {Variant(0), Variant(30)}, {},
                                  QString(), x, c, true, conn_));
      ASSERT_EQ(kept.size(), 1);
      Forget(kept[0]);
      ASSERT_EQ(audit_->recorded.size(), 1);
      EXPECT_TRUE(audit_->recorded[0].contains(QString::fromLatin1(expected)))
          << o.locale << ": " << audit_->recorded[0].toStdString();
    }
  }
  QLocale::setDefault(previous);
  tl::ShortDateFormat = pattern;
}

TEST_P(AgingTest, ManyGroupsAreWrittenInBatches) {
  // 450 groups of three bands: more result rows than one batch holds.
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 450; ++i) rows.push_back({Variant(i), Day(2023, 3, 1 + i % 28)});
  MakeRows("Many", "[K] INTEGER, [Due] DATETIME", rows);
  bool x = false, c = false;
  kept.clear();
  ASSERT_TRUE(tl::AgeAnalysis(T("Many"), Day(2023, 3, 31), QStringLiteral("Due"), QString(), {Variant(0), Variant(20)},
                              List({"K"}), QString(), x, c, true, conn_));
  ASSERT_EQ(kept.size(), 1);
  Forget(kept[0]);
  const QStringList out = Rows(kept[0], QStringLiteral("[K], [Interval]"));
  ASSERT_EQ(out.size(), 1350);
  // K 449 is dated 2 March (29 days): the over band.
  EXPECT_EQ(out.mid(1347), (QStringList{"449|20+|1|100", "449|<= 0|0|0", "449|<= 20|0|0"}));
}

TEST_P(AgingTest, ATestSetNamesTheSheetAndTakesTheStatus) {
  auto testSet = std::make_shared<tl::clsTestSet>();
  testSet->setCategory = QStringLiteral("Receivables");
  testSet->SetDescription = QStringLiteral("Open items\r\nof the year");
  const tl::TestSetSource previous =
      tl::SetTestSetSource([testSet] { return Variant(std::shared_ptr<tl::DispatchObject>(testSet)); });
  QStringList relayed;
  tl::TestSetRelayHooks hooks;
  hooks.status = [&relayed](const std::optional<QString>& m1, const std::optional<QString>& m2, int pc) {
    relayed << (m1 ? *m1 : QStringLiteral("-")) + QLatin1Char('|') + (m2 ? *m2 : QStringLiteral("-")) +
                   QLatin1Char('|') + QString::number(pc);
  };
  hooks.progress = [&relayed](int pc) { relayed << QStringLiteral("progress:%1").arg(pc); };
  const tl::TestSetRelayHooks previousHooks = tl::SetTestSetRelayHooks(hooks);
  bool bXLS = true, bChart = true;
  const bool ok = tl::AgeAnalysis(T("Open"), Day(2023, 3, 31), QStringLiteral("Due"), QStringLiteral("Amount"),
                                  {Variant(0), Variant(30), Variant(60)}, {}, QString(), bXLS, bChart, false, conn_);
  tl::SetTestSetRelayHooks(previousHooks);
  tl::SetTestSetSource(previous);
  ASSERT_TRUE(ok);
  // The status went to the test-set displays, not to the status window.
  EXPECT_EQ(relayed.first(), QStringLiteral("-|Analyzing age of Due items in ") + T("Open") + QStringLiteral("|-1"));
  EXPECT_TRUE(relayed.contains(QStringLiteral("-|Writing Results To Worksheet|-1")));
  EXPECT_TRUE(relayed.contains(QStringLiteral("-|Charting Results|-1")));
  EXPECT_EQ(relayed.mid(relayed.size() - 2), (QStringList{"-|Complete.|-1", "progress:-1"}));
  for (const QString& call : status_.calls) EXPECT_FALSE(call.startsWith(QStringLiteral("upper:"))) << call.toStdString();
  EXPECT_TRUE(Messages().isEmpty());
  // Excel stays attached for the test set's later steps; showing it here writes the workbook.
  tl::clsExcel& excel = tl::SharedExcel();
  ASSERT_TRUE(excel.xlApp);
  excel.Disconnect(true);
  auto app = tl::XLApplication::Running();
  ASSERT_TRUE(app && app->ActiveWorkbook());
  const QString file = app->ActiveWorkbook()->FullName();
  EXPECT_TRUE(Part(file, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral("name=\"Receivables\"")));
  const QString chart = Part(file, QStringLiteral("xl/charts/chart1.xml"));
  EXPECT_TRUE(chart.contains(QStringLiteral("Open Invoice Age Analysis"))) << chart.toStdString();
  EXPECT_FALSE(chart.contains(QStringLiteral("Age Analysis Of")));
  // The heading with the test set's description (its carriage returns removed).
  QString comments;
  for (int i = 1; i <= 4 && !comments.contains(QStringLiteral("of the year")); ++i)
    comments = Part(file, QStringLiteral("xl/comments%1.xml").arg(i));
  EXPECT_TRUE(comments.contains(QStringLiteral("Open Invoice Age Analysis"))) << comments.toStdString();
  // (the comment joins the description's single line breaks into one paragraph)
  EXPECT_TRUE(comments.contains(QStringLiteral("Open items of the year"))) << comments.toStdString();
  EXPECT_FALSE(comments.contains(QLatin1Char('\r')));
}

INSTANTIATE_TEST_SUITE_P(Stores, AgingTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

TEST(AgingBands, BandsAndLabels) {
  const std::vector<double> limits{30, 60, 90};
  EXPECT_EQ(tl::AgeBand(0, limits), 0);
  EXPECT_EQ(tl::AgeBand(-2, limits), 0);
  EXPECT_EQ(tl::AgeBand(30, limits), 1);
  EXPECT_EQ(tl::AgeBand(30.5, limits), 2);
  EXPECT_EQ(tl::AgeBand(91, limits), tl::clsAgeBand::kOverBand);
  EXPECT_EQ(tl::AgeBandLabel(0, limits), QStringLiteral("<= 0"));
  EXPECT_EQ(tl::AgeBandLabel(3, limits), QStringLiteral("<= 90"));
  EXPECT_EQ(tl::AgeBandLabel(7, limits), QStringLiteral("90+"));
  for (const auto& [session, label] : {std::pair{"en_US", "<= 7.5"}, std::pair{"de_DE", "<= 7,5"}, std::pair{"fr_FR", "<= 7,5"}}) {
    SessionLocale locale(session);
    EXPECT_EQ(tl::AgeBandLabel(1, {7.5, 30}), QString::fromUtf8(label)) << session;
    EXPECT_EQ(tl::AgeBandLabel(2, {7.5, 30}), QStringLiteral("<= 30")) << session;
    EXPECT_EQ(tl::AgeBandLabel(7, {0.25}), QString::fromUtf8(session == std::string("en_US") ? "0.25+" : "0,25+")) << session;
  }
  tl::clsAgeBand band;
  band.Init(4);
  band.AddToTotal(1, Variant::Null());
  band.AddToTotal(1, Variant(5.5));
  band.IncrementCount(9);  // outside the slots: nothing
  EXPECT_EQ(band.Total(1), 5.5);
  EXPECT_EQ(band.mGrandTotals, 5.5);
  EXPECT_EQ(band.Count(9), 0);
}

TEST(AgingScript, LinesAreLocaleFree) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QStringList lines =
      tl::AgeScriptLines(QStringLiteral("Open"), tl::OleDateFromParts(2023, 3, 31), QStringLiteral("Due"), QString(),
                         {12.5, 60, 0, 0, 0, 0}, {QStringLiteral("Region")}, QStringLiteral("[A] = \"x\""), true, false,
                         true);
  QLocale::setDefault(previous);
  EXPECT_EQ(lines, (QStringList{"If Not tlm.Age(\"Open\", _", "\t#2023-03-31#, _", "\t\"Due\", _", "\t\"\", _",
                                "\tArray(0,12.5,60,0,0,0,0), _", "\tArray(\"\",\"Region\"), _", "\t\"[A] = 'x'\", _",
                                "\tTrue, _", "\tFalse, _", "\tTrue) Then", "\tEndScript", "End If"}));
}

}  // namespace
}  // namespace tltest
