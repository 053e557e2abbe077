// The reshaping commands on small fixtures, on a working database and on the MariaDB test server:
// result rows, columns and types, audit descriptions, keep or drop, and the failures.
#include "analysis/reshape/ReshapeCommands.h"

#include "ReshapeTestSupport.h"

#include "data/ado/AdoTypes.h"
#include "data/ado/SqliteProvider.h"
#include "support/EndlessRows.h"
#include "support/UnloadedClock.h"

#include <functional>
#include <string>

namespace tltest {
namespace {

using tl::Variant;

TEST_P(ReshapeTest, SortKeepsTableColumnOrderAndSortsDescendingKeys) {
  ASSERT_TRUE(tl::SortCommand(N("Sales"), List({"Amount DESC", "Customer"}), List({"Qty", "Customer", "Amount", "NoSuch"}),
                              false, true, conn_));
  const QString out = N("SalesSorted");
  EXPECT_EQ(Columns(out).size(), 3);
  EXPECT_TRUE(Columns(out).at(0).startsWith(QStringLiteral("Customer:")));
  EXPECT_EQ(Rows(QStringLiteral("Select * From [%1]").arg(out)),
            (QStringList{"Lee|50|7", "Jones|30|3", "Smith|30|2", "Ames|20|8", "O'Brien|10|1", "Nemo|9|6", "Nobody|7|5",
                         "O'Brien|5|4"}));
  EXPECT_EQ(kept, QStringList{out});
  EXPECT_EQ(audit_->recorded, QStringList{out + "|" + N("Sales") + "|Sort of %1%crSorted By [Amount] DESC,[Customer]"});
  EXPECT_TRUE(status_.calls.contains(QStringLiteral("upper:Sorting ") + N("Sales")));
  EXPECT_FALSE(status_.shown);

  // A second run names its result with the next free number.
  ASSERT_TRUE(tl::SortCommand(N("Sales"), List({"Qty"}), List({"Qty"}), false, true, conn_));
  EXPECT_EQ(kept.last(), out + "(1)");
}

TEST_P(ReshapeTest, SortRefusesNoKeyAndDropsWhenNotKept) {
  EXPECT_FALSE(tl::SortCommand(N("Sales"), List({"", ""}), List({"Qty"}), true, true, conn_));
  EXPECT_EQ(Messages(), QStringList{"You must select at least one column to sort by"});
  // A table that is not there is said so, not passed over in silence.
  EXPECT_FALSE(tl::SortCommand(N("NoSuchTable"), List({"Qty"}), List({"Qty"}), true, true, conn_));
  EXPECT_EQ(messages_.calls.size(), 2u);
  EXPECT_TRUE(copied.isEmpty());

  ASSERT_TRUE(tl::SortCommand(N("Sales"), List({"Qty"}), List({"Qty"}), true, false, conn_));
  EXPECT_EQ(copied, QStringList{N("SalesSorted") + ":1"});
  EXPECT_FALSE(tl::svTableExists(conn_, N("SalesSorted")));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
}

TEST_P(ReshapeTest, SortFailureKeepsNothingAndHidesStatus) {
  // No column to carry over: the statement cannot run.
  EXPECT_FALSE(tl::SortCommand(N("Sales"), List({"Qty"}), List({"NoSuch"}), true, true, conn_));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_FALSE(status_.shown);
  EXPECT_FALSE(tl::svTableExists(conn_, N("SalesSorted")));
}

TEST_P(ReshapeTest, SummaryGroupsNullsCaseAndApostrophes) {
  ASSERT_TRUE(tl::SummarizeCommand(N("Sales"), List({"Region"}), List({"Qty", "Amount"}), false, true, QString(),
                                   QString(), conn_));
  const QString out = N("SalesSummary");
  const QStringList columns = Columns(out);
  ASSERT_EQ(columns.size(), 4);
  EXPECT_TRUE(columns[0].startsWith("Region:"));
  EXPECT_TRUE(columns[1].startsWith("RecordCount:"));
  EXPECT_TRUE(columns[2].startsWith("TotalAmount:"));  // the table's column order
  EXPECT_TRUE(columns[3].startsWith("TotalQty:"));
  // Null keys are a group of their own; "North" and "north" are one group.
  const QStringList rows = Rows(QStringLiteral("Select [RecordCount], [TotalAmount], [TotalQty] From [%1] Order By [RecordCount]").arg(out));
  EXPECT_EQ(rows, (QStringList{"2|16|11", "2|55|11", "4|90|14"}));
  EXPECT_EQ(audit_->recorded, QStringList{out + "|" + N("Sales") + "|Group Summary Of %1%crSummarized By [Region]"});

  ASSERT_TRUE(tl::SummarizeCommand(N("Sales"), List({"Customer"}), List({"Amount"}), false, true, QString(),
                                   QStringLiteral("[Customer] = 'O''Brien'"), conn_));
  EXPECT_EQ(Rows(QStringLiteral("Select * From [%1]").arg(out + "(1)")), QStringList{"O'Brien|2|15"});
  EXPECT_EQ(audit_->recorded.last(), out + "(1)|" + N("Sales") +
                                         "|Group Summary Of %1%crSummarized By [Customer]%crWhere [Customer] = 'O''Brien'");
}

TEST_P(ReshapeTest, SummaryOrdersByCountOrTotalWhateverTheirOrder) {
  // Totals given out of the table's order still order by the named total.
  ASSERT_TRUE(tl::SummarizeCommand(N("Sales"), List({"Customer"}), List({"Qty", "Amount"}), false, true,
                                   QStringLiteral("Qty"), QString(), conn_));
  QStringList rows = Rows(QStringLiteral("Select [Customer], [TotalQty] From [%1]").arg(N("SalesSummary")));
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(rows.first(), "Smith|2");
  EXPECT_EQ(rows.last(), "Ames|8");

  ASSERT_TRUE(tl::SummarizeCommand(N("Sales"), List({"Customer"}), List({}), false, true, QStringLiteral("RecordCount"),
                                   QString(), conn_));
  rows = Rows(QStringLiteral("Select [Customer], [RecordCount] From [%1]").arg(N("SalesSummary(1)")));
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(rows.last(), "O'Brien|2");
}

TEST_P(ReshapeTest, SummaryRefusalsAndFailures) {
  struct Case {
    std::vector<Variant> keys, totals;
    QString orderBy, where;
    QString message;
  };
  const std::vector<Case> cases = {
      {List({""}), List({"Amount"}), "", "", "You must select at least one column to group by"},
      {List({"Region"}), List({"Amount"}), "Qty", "", "The Order Output By column must be one of the total columns"},
      {List({"Region"}), List({"Amount"}), "amount", "", "The Order Output By column must be one of the total columns"},
      {List({"Region"}), List({"NoSuch"}), "NoSuch", "", "The Order Output By column must be one of the total columns"},
  };
  for (const Case& c : cases) {
    messages_.calls.clear();
    EXPECT_FALSE(tl::SummarizeCommand(N("Sales"), c.keys, c.totals, true, true, c.orderBy, c.where, conn_));
    EXPECT_EQ(Messages(), QStringList{c.message}) << c.orderBy.toStdString();
  }
  // A failing statement is a failure, not a success: nothing is copied, kept or recorded.
  messages_.calls.clear();
  EXPECT_FALSE(tl::SummarizeCommand(N("Sales"), List({"Region"}), List({"Amount"}), true, true, QString(),
                                    QStringLiteral("[NoSuch] ="), conn_));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(audit_->recorded.isEmpty());
  EXPECT_FALSE(status_.shown);
}

TEST_P(ReshapeTest, SummaryWithStatisticsAndExtrasAndEmptyTable) {
  tl::GroupSummaryRequest request;
  request.table = N("Sales");
  request.keys = List({"Region DESC"});
  request.totals = List({"Amount", "Qty"});
  request.extras = List({"Customer"});
  request.orderBy = QStringLiteral("Qty");
  request.ascending = false;
  request.stats = true;
  request.bXLS = false;
  ASSERT_TRUE(tl::GroupSummary(request, conn_));
  const QStringList columns = Columns(N("SalesSummary"));
  EXPECT_TRUE(columns.contains(QStringLiteral("MinimumAmount:5")) || columns.join(",").contains("MinimumAmount"));
  EXPECT_TRUE(columns.last().startsWith("Customer:"));
  const QStringList rows = Rows(QStringLiteral("Select [TotalQty] From [%1]").arg(N("SalesSummary")));
  EXPECT_EQ(rows.first(), "14");

  request.table = N("Empty");
  request.totals = List({"Amount"});
  request.extras = List({});
  request.orderBy.clear();
  ASSERT_TRUE(tl::GroupSummary(request, conn_));
  EXPECT_TRUE(Rows(QStringLiteral("Select * From [%1]").arg(N("EmptySummary"))).isEmpty());
}

TEST_P(ReshapeTest, TopItemsPerGroupTakeExactlyNWithRank) {
  ASSERT_TRUE(tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({"Region"}), 2, true, QString(), false,
                                        true, conn_));
  const QString out = N("SalesTopItems");
  const QStringList columns = Columns(out);
  ASSERT_EQ(columns.size(), 5);
  EXPECT_EQ(columns.last(), QStringLiteral("Rank:%1").arg(tl::adInteger));
  // North has 30, 30, 20, 10: the two tied at 30 fill the group; "north" belongs to it. The Null
  // group keeps its own two rows.
  const QStringList rows = Rows(QStringLiteral("Select [Region], [Amount], [Rank] From [%1]").arg(out));
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows.mid(0, 2), (QStringList{"~|9|1", "~|7|2"}));
  EXPECT_EQ(QString(rows[2]).section('|', 1), "30|1");
  EXPECT_EQ(QString(rows[3]).section('|', 1), "30|2");
  EXPECT_EQ(rows.mid(4), (QStringList{"South|50|1", "South|5|2"}));
  EXPECT_EQ(audit_->recorded,
            QStringList{out + "|" + N("Sales") + "|Top 2 Amount analysis of %1%crGrouped By [Region]"});

  // Bottom items with a descending key and a condition; an empty selection gives an empty table.
  ASSERT_TRUE(tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({"Region DESC"}), 1, false,
                                        QStringLiteral("[Qty] > 1"), false, true, conn_));
  EXPECT_EQ(Rows(QStringLiteral("Select [Region], [Amount] From [%1]").arg(N("SalesBottomItems"))),
            (QStringList{"South|5", "North|20", "~|7"}));
  EXPECT_TRUE(audit_->recorded.last().endsWith("|Bottom 1 Amount analysis of %1%crGrouped By [Region] DESC%crWhere [Qty] > 1"));
  ASSERT_TRUE(tl::TopBottomItemsCommand(N("Empty"), QStringLiteral("Amount"), List({"Region"}), 3, true, QString(), false,
                                        true, conn_));
  EXPECT_TRUE(tl::svTableExists(conn_, N("EmptyTopItems")));
  EXPECT_TRUE(Rows(QStringLiteral("Select * From [%1]").arg(N("EmptyTopItems"))).isEmpty());
  EXPECT_FALSE(status_.shown);
}

TEST_P(ReshapeTest, TopItemsWithoutGroupsKeepTiesAndRefuseBadCounts) {
  // One statement: the rows tied with the n-th value come along, and there is no Rank column.
  ASSERT_TRUE(tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({}), 2.7, true, QString(), true, false,
                                        conn_));
  EXPECT_EQ(copied, QStringList{N("SalesTopItems") + ":1"});
  EXPECT_FALSE(tl::svTableExists(conn_, N("SalesTopItems")));
  ASSERT_TRUE(tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({}), 2, true, QString(), false, true,
                                        conn_));
  const QStringList rows = Rows(QStringLiteral("Select [Amount] From [%1] Order By [Amount] DESC").arg(N("SalesTopItems")));
  EXPECT_GE(rows.size(), 2);
  EXPECT_EQ(rows.mid(0, 2), (QStringList{"50", "30"}));
  EXPECT_EQ(Columns(N("SalesTopItems")).size(), 4);

  for (double n : {0.0, 0.5, -3.0}) {
    messages_.calls.clear();
    EXPECT_FALSE(tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({}), n, true, QString(), false, true,
                                           conn_));
    EXPECT_EQ(Messages(), QStringList{"The # of items must be > 0"});
  }
  messages_.calls.clear();
  EXPECT_FALSE(tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("NoSuch"), List({"Region"}), 2, true, QString(), true,
                                         true, conn_));
  EXPECT_EQ(messages_.calls.size(), 1u);
  EXPECT_TRUE(copied.size() == 1);
  EXPECT_FALSE(status_.shown);
}

// The progress bar of a grouped run counts against the rows that meet the condition: 2,400 of
// 3,000 here, so the reports after 1,000 and 2,000 rows say 41% and 83%.
TEST_P(ReshapeTest, TopItemsPerGroupShowProgressAgainstTheRowsTheyRead) {
  Exec("CREATE TABLE " + T("Ranked") + " ([G] LONG, [V] LONG)");
  ASSERT_TRUE(conn_->BeginTrans().ok());
  for (int i = 0; i < 3000; ++i) Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(T("Ranked")).arg(i / 10).arg(i));
  ASSERT_TRUE(conn_->CommitTrans().ok());
  ASSERT_TRUE(tl::TopBottomItemsCommand(N("Ranked"), QStringLiteral("V"), List({"G"}), 2, true, QStringLiteral("[V] >= 600"),
                                        false, true, conn_));
  EXPECT_EQ(Rows(QStringLiteral("Select Count(*) From [%1]").arg(N("RankedTopItems"))), QStringList{"480"});
  QStringList progress = status_.calls.filter(QStringLiteral("progress:"));
  progress.removeAll(QStringLiteral("progress:0"));
  EXPECT_EQ(progress, (QStringList{"progress:41", "progress:83", "progress:100"})) << status_.calls.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, ReshapeTest, ::testing::Values(Store::Sqlite, Store::MariaDB), StoreName);

// Cancel half-way through a grouped run keeps the groups read so far as the result, says so, and
// stops the command before its workbook copy.
class ReshapeCancelTest : public ReshapeTest {};

TEST_P(ReshapeCancelTest, TopItemsCancelledHalfWayKeepTheRowsSoFar) {
  Exec("CREATE TABLE " + T("Big") + " ([G] LONG, [V] LONG)");
  ASSERT_TRUE(conn_->BeginTrans().ok());
  for (int i = 0; i < 3000; ++i) Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(T("Big")).arg(i / 10).arg(i));
  ASSERT_TRUE(conn_->CommitTrans().ok());
  status_.cancelAtPoll = 1;
  EXPECT_FALSE(tl::TopBottomItemsCommand(N("Big"), QStringLiteral("V"), List({"G"}), 3, true, QString(), true, true, conn_));
  const QStringList rows = Rows(QStringLiteral("Select Count(*), Max([G]) From [%1]").arg(N("BigTopItems")));
  EXPECT_EQ(rows, QStringList{"300|99"});
  EXPECT_EQ(Messages(), QStringList{"Operation Cancelled. The top items table " + N("BigTopItems") +
                                    " was kept; the workbook was not written."});
  EXPECT_FALSE(status_.shown);
  EXPECT_EQ(kept, QStringList{N("BigTopItems")});
  EXPECT_TRUE(copied.isEmpty());
}

// Run as their dialogs run them (no macro, so no run keeps the Cancel for the steps after): a
// Cancel that the summary or the top or bottom items read only once their result was in place
// stops the command before its workbook copy, says what it kept, and no workbook copy begins.
TEST_P(ReshapeCancelTest, ACancelReadAsTheResultIsInPlaceStopsBeforeTheWorkbookCopy) {
  struct Case {
    const char* command;
    std::function<bool(bool bTable)> run;
    QString result;
    QString words;  // with bTable; without, the first sentence alone and nothing kept
  };
  const Case cases[] = {
      {"the summary",
       [this](bool bTable) {
         tl::GroupSummaryRequest request;
         request.table = N("Sales");
         request.keys = List({"Region"});
         request.totals = List({"Amount"});
         request.bXLS = true;
         request.bTable = bTable;
         return tl::GroupSummary(request, conn_);
       },
       N("SalesSummary"), "Summary Cancelled. The summary table " + N("SalesSummary") + " was kept; the workbook was not written."},
      {"the top items, one statement",
       [this](bool bTable) {
         return tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({}), 3, true, QString(), true, bTable, conn_);
       },
       N("SalesTopItems"), "Operation Cancelled. The top items table " + N("SalesTopItems") + " was kept; the workbook was not written."},
      {"the bottom items per group",
       [this](bool bTable) {
         return tl::TopBottomItemsCommand(N("Sales"), QStringLiteral("Amount"), List({"Region"}), 1, false, QString(), true, bTable,
                                          conn_);
       },
       N("SalesBottomItems"),
       "Operation Cancelled. The bottom items table " + N("SalesBottomItems") + " was kept; the workbook was not written."},
  };
  for (const Case& c : cases) {
    for (const bool bTable : {true, false}) {
      SCOPED_TRACE(std::string(c.command) + (bTable ? ", kept as a table" : ", for the workbook alone"));
      messages_.calls.clear();
      copied.clear();
      kept.clear();
      audit_->recorded.clear();
      // The table is small: the command's first look at the Cancel comes with its result in place.
      status_.polls = 0;
      status_.cancelAtPoll = 1;
      EXPECT_FALSE(c.run(bTable));
      status_.cancelAtPoll = 0;
      // Left as the last error, so that a run the command belongs to says it once.
      EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled);
      EXPECT_TRUE(copied.isEmpty()) << "the workbook copy began: " << copied.join(' ').toStdString();
      EXPECT_FALSE(status_.shown);
      if (bTable) {
        EXPECT_EQ(Messages(), QStringList{c.words});
        EXPECT_TRUE(tl::svTableExists(conn_, c.result));
        EXPECT_EQ(kept, QStringList{c.result});
        EXPECT_EQ(audit_->recorded.size(), 1u);
        Exec(QStringLiteral("DROP TABLE [%1]").arg(c.result));
      } else {
        EXPECT_EQ(Messages(), QStringList{c.words.section(QLatin1Char('.'), 0, 0)});
        EXPECT_FALSE(tl::svTableExists(conn_, c.result));
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_TRUE(audit_->recorded.isEmpty());
      }
    }
  }
}

// A top items statement that its Cancel stops inside the database says "Operation Cancelled" in
// its own words (not the statement), leaves no table and begins no workbook copy.
TEST_P(ReshapeCancelTest, ATopItemsStatementStopsOnCancel) {
  tltest::EndlessRows endless(tl::ado::SqliteHandle(*conn_), QStringLiteral("Endless"), 30000);
  ASSERT_TRUE(endless.Ok());
  const QByteArray view = "CREATE VIEW \"" + N("Big").toUtf8() + "\" AS SELECT X % 1500 AS A, X / 1500 AS B FROM Endless";
  ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*conn_), view.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  {
    const CancelAtStatementPoll cancel(status_, 2);
    EXPECT_FALSE(tl::TopBottomItemsCommand(N("Big"), QStringLiteral("B"), List({}), 5, true, QString(), true, true, conn_));
  }
  EXPECT_FALSE(endless.GuardPassed());
  EXPECT_EQ(Messages(), QStringList{"Operation Cancelled"});
  EXPECT_FALSE(tl::svTableExists(conn_, N("BigTopItems")));
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_FALSE(status_.shown);
}

// A sort is one statement inside the database engine: Cancel in the status window stops it there
// within a second, leaves no table and no workbook copy, and says "Operation Cancelled".
TEST_P(ReshapeCancelTest, ASortStatementStopsOnCancel) {
  // Rows without end to sort: the sort's statement runs until it is stopped.
  tltest::EndlessRows endless(tl::ado::SqliteHandle(*conn_), QStringLiteral("Endless"), 30000);
  ASSERT_TRUE(endless.Ok());
  const QByteArray view = "CREATE VIEW \"" + N("Big").toUtf8() + "\" AS SELECT X % 1500 AS A, X / 1500 AS B FROM Endless";
  ASSERT_EQ(sqlite3_exec(tl::ado::SqliteHandle(*conn_), view.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  // The user clicks Cancel while the sort runs: the click arrives during the statement's poll.
  tltest::UnloadedClock clock;
  {
    const CancelAtStatementPoll cancel(status_, 2);
    clock.start();
    EXPECT_FALSE(tl::SortCommand(N("Big"), List({"B DESC", "A"}), List({"A", "B"}), true, true, conn_));
  }
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_FALSE(endless.GuardPassed());
  EXPECT_EQ(Messages(), QStringList{"Operation Cancelled"});
  EXPECT_FALSE(tl::svTableExists(conn_, N("BigSorted")));
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_FALSE(status_.shown);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReshapeCancelTest, ::testing::Values(Store::Sqlite), StoreName);

}  // namespace
}  // namespace tltest
