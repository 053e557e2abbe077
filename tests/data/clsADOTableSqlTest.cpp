// The table object's sorted copies and grouped summaries, run on a working database.
#include "data/table/clsADOTable.h"

#include "data/access/ColumnTypes.h"
#include "data/access/SqlHistory.h"

#include "TableObjectTestSupport.h"

#include <cmath>
#include <functional>

using namespace tl;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A window that shows nothing. Its name is what matters: the Sort test looks for it in the trace.
class Window : public StatusForm {
 public:
  std::optional<QString> Name() const override { return QStringLiteral("frmSort"); }
  void UpdateStatus(const std::optional<QString>&, const std::optional<QString>&, std::optional<int>, bool) override {}
};

// A back-end of a given kind with the neutral behaviour, for the statements other servers get.
class KindBackEnd : public clsDBInterface {
 public:
  // The kind given here becomes the dbType that decides which SQL functions a summary uses.
  explicit KindBackEnd(const QString& kind) : clsDBInterface(kind) {}
  // Enough of a real back-end to bind a table object: the probe query opens.
  std::shared_ptr<ado::Recordset> OpenRecordset(const QString& sSQL, const QString&) override {
    std::shared_ptr<ado::Recordset> rs;
    (void)oConn_->OpenRecordset(sSQL, ado::adOpenStatic, ado::adLockReadOnly, ado::adUseServer, rs);
    // A failed open is not reported from here; the caller gets rs as it stands.
    return rs;
  }
};

// Runs Sort and Summarize against a real working database and checks three things: the SQL text in
// the history, the resulting table, and what the user and the audit were told.
class ResultTables : public tltest::TableObjectTest {
 protected:
  void SetUp() override {
    TableObjectTest::SetUp();
    ASSERT_TRUE(t_.Init(conn_, &window_, QStringLiteral("Sales")));
    // Cleared last, so that the history starts with the statements of the test itself.
    SQLHistoryText().clear();
  }
  // The statements run since the last check, without the history's line ends.
  QString LastStatementInto(const QString& target) const {
    const QString history = SQLHistoryText();
    // Searches from the end, so the latest statement with this target wins. The name is put
    // between brackets as it is, so target should not contain a closing bracket.
    const int into = history.lastIndexOf(QStringLiteral("Into [") + target + QLatin1Char(']'), -1, Qt::CaseInsensitive);
    if (into < 0) return QString();
    const int start = history.lastIndexOf(QStringLiteral("Select"), into);
    // A blank line ends each entry in the history. Adding 2 to its position keeps the statement's
    // own final line end, which the expected texts include; the last entry may lack the blank line
    // and is then taken to the end.
    const int end = history.indexOf(QStringLiteral("\r\n\r\n"), into);
    return history.mid(start, end < 0 ? -1 : end + 2 - start);
  }
  std::vector<ado::FieldInfo> ColumnsOf(const QString& table) {
    ado::CatalogTable t;
    // A failed lookup marks the test as failed but does not stop it, so callers check the number
    // of columns before they index into the result.
    EXPECT_FALSE(conn_->Table(table, t)) << table.toStdString();
    return t.columns;
  }
  // Lists the tables with the prefix of the temporary work tables. After a run, successful or not,
  // the tests expect this to be empty.
  QStringList WorkTables() {
    std::vector<ado::CatalogTable> tables;
    EXPECT_FALSE(conn_->Tables(tables));
    QStringList out;
    for (const auto& t : tables)
      if (t.name.startsWith(QLatin1String("svTempT"), Qt::CaseInsensitive)) out << t.name;
    return out;
  }
  // One-based like the arrays the table object takes: position 0 is unused and the items start at
  // 1.
  static std::vector<Variant> Arr(std::initializer_list<Variant> items) {
    std::vector<Variant> v{Variant()};
    v.insert(v.end(), items);
    return v;
  }

  // Declared before t_ so that it is destroyed after it, since t_ was given its address in Init.
  Window window_;
  clsADOTable t_;
};

}  // namespace

TEST_F(ResultTables, SortWritesTheSelectedColumnsInKeyOrder) {
  ASSERT_FALSE(t_.SetKeysFromArray(Arr({Variant("Region"), Variant("Date DESC")})));
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Region"), Variant("Date"), Variant("Amount")})));
  ASSERT_TRUE(t_.Sort(QStringLiteral("SalesSorted")));

  // The selected fields share one line while each sort key has its own. The texts are compared
  // exactly, so a change of line breaks in the builder shows up here.
  const QString statement = QStringLiteral("Select [Region],[Date],[Amount]\r\nInto [SalesSorted] From [Sales]\r\n"
                                           "Order By\r\n[Region],\r\n[Date] DESC\r\n");
  EXPECT_TRUE(SQLHistoryText().contains(statement)) << SQLHistoryText().toStdString();
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsTable.Sort SQL: \r\n") + statement));
  EXPECT_TRUE(Trace().contains(QStringLiteral(",frmSort)")));  // the window reached the statement runner
  // Read back without an Order By, so this checks the order in which the rows were stored. Within
  // North the amounts 5, 30, 10 follow the dates, latest first, and South and south sort as one
  // region.
  EXPECT_EQ(Rows(QStringLiteral("SELECT [Region], [Amount] FROM [SalesSorted]")),
            QStringList({"East|7", "North|5", "North|30", "North|10", "south|40", "South|20"}));
  const auto cols = ColumnsOf(QStringLiteral("SalesSorted"));
  ASSERT_EQ(cols.size(), 3u);
  // The new table must keep the column types of the source: dates and currency may not turn into
  // text or plain numbers.
  EXPECT_EQ(cols[1].type, adDate);
  EXPECT_EQ(cols[2].type, adCurrency);
  EXPECT_TRUE(messages_.calls.empty());
  // The audit is told to forget the history of the target name even though no such table existed
  // before.
  EXPECT_EQ(audit_->removed, QStringList{"SalesSorted"});
}

TEST_F(ResultTables, SortReplacesAnExistingTargetOnlyWhenTheNewOneIsComplete) {
  // The old table has a different column from the sorted copy, so a replacement that merely
  // refilled it would be noticed.
  Exec("CREATE TABLE [Result] ([Old] LONG)");
  Exec("INSERT INTO [Result] VALUES (99)");
  t_.SetKeys(QStringLiteral("Nope"));  // no such column: the statement fails
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Amount")})));
  EXPECT_FALSE(t_.Sort(QStringLiteral("Result")));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  // The message closes with the error number in parentheses, and LastErrorNumber still holds the
  // same number after the message was shown.
  EXPECT_TRUE(messages_.calls[0].prompt.endsWith(QStringLiteral(" (") + QString::number(LastErrorNumber) + QLatin1Char(')')));
  EXPECT_NE(LastErrorNumber, 0);
  // The old row survives, so the target cannot have been dropped before the new content was
  // complete.
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [Result]")), QStringList{"99"});
  EXPECT_TRUE(WorkTables().isEmpty());
  EXPECT_TRUE(audit_->removed.isEmpty());  // the old table, and its history, stay

  t_.SetKeys(QStringLiteral("Amount"));
  // The other spelling must find the existing Result table and replace it. The audit below
  // receives the name as the caller wrote it.
  ASSERT_TRUE(t_.Sort(QStringLiteral("result")));
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [Result]")), QStringList({"5", "7", "10", "20", "30", "40"}));
  EXPECT_TRUE(WorkTables().isEmpty());
  EXPECT_EQ(audit_->removed, QStringList{"result"});
}

TEST_F(ResultTables, AFailedSortIntoANewNameLeavesNoTable) {
  t_.SetKeys(QStringLiteral("Nope"));
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Amount")})));
  EXPECT_FALSE(t_.Sort(QStringLiteral("Fresh")));
  // Nothing half-built may remain under the new name, or a later run would find a table that was
  // never completed.
  EXPECT_FALSE(svTableExists(conn_, QStringLiteral("Fresh")));
  EXPECT_EQ(messages_.calls.size(), 1u);
}

TEST_F(ResultTables, SummaryStatementAndTable) {
  t_.SetKeys(QStringLiteral("Region"), QStringLiteral("Product"));
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Amount"), Variant("Qty")})));
  ASSERT_TRUE(t_.Summarize(QStringLiteral("SalesSummary")));
  // Each measure is named by a prefix and its column, as in TotalAmount. The keys appear three
  // times: as output, as groups and, when no order is given, as the sort.
  EXPECT_EQ(LastStatementInto(QStringLiteral("SalesSummary")),
            QStringLiteral("Select [Region],[Product], Count(*) as [RecordCount],\r\n"
                           "SUM([Amount]) as [TotalAmount],\r\n"
                           "SUM([Qty]) as [TotalQty] Into [SalesSummary] From [Sales]\r\n"
                           "Group By [Region],[Product]\r\n"
                           "Order By [Region],[Product]\r\n"));
  EXPECT_TRUE(Trace().contains(QStringLiteral("clsTable.Summarize SQL: \r\nSelect [Region],[Product]")));
  // North has two Apples rows with amounts 10 and 30, hence the count 2 and the total 40. South
  // and south stay apart here because their products differ.
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [SalesSummary]")),
            QStringList({"East|Plums|1|7|1", "North|Apples|2|40|4", "North|Pears|1|5|2", "South|Apples|1|20|4",
                         "south|Pears|1|40|6"}));
  const auto cols = ColumnsOf(QStringLiteral("SalesSummary"));
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[0].type, adVarWChar);
  EXPECT_EQ(cols[2].name, "RecordCount");
  EXPECT_EQ(cols[2].type, adInteger);
  EXPECT_EQ(cols[3].type, adCurrency);
  // For the sum of Qty the column class is checked and not one exact type.
  EXPECT_EQ(svColumnClass(Variant(cols[4].type)), Variant("N"));
  EXPECT_EQ(audit_->removed, QStringList{"SalesSummary"});
}

TEST_F(ResultTables, SummaryWithStatisticsGivesEveryMeasureWithItsType) {
  t_.SetKeys(QStringLiteral("Region"));
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Amount")})));
  // The arguments after the target are order, ascending, limit, condition and statistics. The
  // condition leaves one region, so the table has a single row whose values can be worked out by
  // hand.
  ASSERT_TRUE(t_.Summarize(QStringLiteral("Stats"), QString(), true, 0, QStringLiteral("[Region] = 'North'"), true));
  const auto cols = ColumnsOf(QStringLiteral("Stats"));
  QStringList names;
  for (const auto& c : cols) names << c.name;
  EXPECT_EQ(names, QStringList({"Region", "RecordCount", "TotalAmount", "MinimumAmount", "MaximumAmount", "AverageAmount",
                                "StdAmount", "VarAmount", "StdPAmount", "VarPAmount"}));
  // Total, minimum and maximum keep the currency type of Amount. The average and the spread
  // measures are doubles, because they need more decimals than currency holds.
  EXPECT_EQ(cols[2].type, adCurrency);
  EXPECT_EQ(cols[3].type, adCurrency);
  EXPECT_EQ(cols[4].type, adCurrency);
  for (size_t i = 5; i < cols.size(); ++i) EXPECT_EQ(cols[i].type, adDouble) << cols[i].name.toStdString();

  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn_, QStringLiteral("SELECT * FROM [Stats]"), QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs);
  ASSERT_FALSE(rs->IsEOF());
  // North: 10, 30 and 5.
  const double expected[] = {3, 45, 5, 30, 15, std::sqrt(175.0), 175, std::sqrt(350.0 / 3), 350.0 / 3};
  // Field 0 is the region, so field i belongs to expected[i - 1]. The mean is 15 and the squared
  // deviations 25, 225 and 100 add up to 350: divided by 2 this gives the sample variance 175,
  // divided by 3 the population variance, and the deviations are their roots.
  for (int i = 1; i < rs->FieldCount(); ++i)
    EXPECT_NEAR(rs->Value(i).ToDouble(), expected[i - 1], 1e-9) << rs->Field(i).name.toStdString();
  ASSERT_FALSE(rs->MoveNext());
  EXPECT_TRUE(rs->IsEOF());
}

TEST_F(ResultTables, SummaryClausesAsTheCallerAsks) {
  struct Case {
    const char* what;
    std::function<void(clsADOTable&)> setup;
    QString orderBy;
    bool ascending;
    int32_t limit;
    QString where;
    QString expected;
  };
  // The DESC in the key name is remembered as the key's order, so it reappears in Order By when
  // the case gives no order of its own.
  auto regionDesc = [](clsADOTable& t) {
    (void)t.SetKeysFromArray({Variant(), Variant("Region DESC")});
    (void)t.SetTagsFromArray({Variant(), Variant("Qty")});
  };
  const QString itemQty = QStringLiteral(",\r\nSUM([Qty]) as [TotalQty]");
  // An empty order and "None" both fall back to the keys with their own directions. Any other text
  // is used as it stands, without brackets, so an alias such as RecordCount or a column position
  // such as 2 works; DESC follows it when ascending is false. A limit of 0 writes no Top clause.
  const std::vector<Case> cases = {
      {"limit", regionDesc, QString(), true, 10, QString(),
       "Select Top 10 [Region], Count(*) as [RecordCount]" + itemQty + " Into [S] From [Sales]\r\nGroup By [Region]\r\n"
       "Order By [Region] DESC\r\n"},
      {"no selected column",
       [](clsADOTable& t) {
         t.SetKeys(QStringLiteral("Region"));
         (void)t.SetTagsFromArray({Variant()});
       },
       QStringLiteral("None"), true, 0, QString(),
       "Select [Region], Count(*) as [RecordCount]\r\n Into [S] From [Sales]\r\nGroup By [Region]\r\nOrder By [Region]\r\n"},
      {"explicit order descending", regionDesc, QStringLiteral("RecordCount"), false, 0, QString(),
       "Select [Region], Count(*) as [RecordCount]" + itemQty + " Into [S] From [Sales]\r\nGroup By [Region]\r\n"
       "Order By RecordCount DESC\r\n"},
      {"condition", regionDesc, QStringLiteral("2"), true, 0, QStringLiteral("[Qty] > 1"),
       "Select [Region], Count(*) as [RecordCount]" + itemQty + " Into [S] From [Sales]\r\nWhere [Qty] > 1\r\n"
       "Group By [Region]\r\nOrder By 2\r\n"},
      {"carried along on Jet",
       [](clsADOTable& t) {
         t.SetKeys(QStringLiteral("Region"));
         (void)t.SetTagsFromArray({Variant()});
         // This case sets the carried-along column by hand, so the flag and its count both have to
         // be written. On Jet such a column is wrapped in First(), because a field outside Group
         // By needs an aggregate.
         t.nTags = 0;
         t.ColumnTagsEx[7] = Variant(true);
         t.nTagsEx = 1;
       },
       QString(), true, 0, QString(),
       "Select [Region], Count(*) as [RecordCount],First([Customer]) as [Customer]\r\n Into [S] From [Sales]\r\n"
       "Group By [Region]\r\nOrder By [Region]\r\n"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case. SetKeys leaves the key orders alone, so a reused one would
    // carry the DESC of an earlier case into the next.
    clsADOTable t;
    ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Sales")));
    c.setup(t);
    SQLHistoryText().clear();
    EXPECT_TRUE(t.Summarize(QStringLiteral("S"), c.orderBy, c.ascending, c.limit, c.where)) << c.what;
    EXPECT_EQ(LastStatementInto(QStringLiteral("S")), c.expected) << c.what;
    // Frees the name, so each case creates S anew instead of replacing it.
    ASSERT_TRUE(svDropTable(conn_, QStringLiteral("S"), false));
  }
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(ResultTables, SummaryLimitKeepsTheFirstGroupsInTheStatementsOrder) {
  t_.SetKeys(QStringLiteral("Region"));
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Amount")})));
  // Sorted by the count downwards, North has 3 rows, South 2 and East 1, so a limit of 2 drops
  // East. The names are read through UCase because the test does not depend on which spelling
  // represents the merged South group.
  ASSERT_TRUE(t_.Summarize(QStringLiteral("Top2"), QStringLiteral("RecordCount"), false, 2));
  // Region groups ignore letter case, as on Jet: South and south are one group of two.
  EXPECT_EQ(Rows(QStringLiteral("SELECT UCase([Region]), [RecordCount], [TotalAmount] FROM [Top2]")),
            QStringList({"NORTH|3|45", "SOUTH|2|60"}));
}

TEST_F(ResultTables, SpreadFunctionsFollowTheServerKind) {
  struct Case {
    const char* dbms;
    const char* version;
    const char* kind;
    QStringList items;  // after Total, Minimum, Maximum and Average
    const char* carried;
  };
  // The version counts as well as the kind: MySQL gives four spread measures at 5.0, two at 4.1
  // and one at 3.23. Where a server has no function for a measure the column is left out, down to
  // none for EXCEL.
  const std::vector<Case> cases = {
      {"Microsoft SQL Server", "09.00", "MSSQL",
       {"STDEV([Qty]) as [StdQty]", "VAR([Qty]) as [VarQty]", "STDEVP([Qty]) as [StdPQty]", "VARP([Qty]) as [VarPQty]"},
       ",[Customer] as [Customer]"},
      {"Oracle", "10.2", "ORACLE",
       {"STDEV_SAMP([Qty]) as [StdQty]", "VAR_SAMP([Qty]) as [VarQty]", "STDEV_POP([Qty]) as [StdPQty]",
        "VAR_POP([Qty]) as [VarPQty]"},
       ",[Customer] as [Customer]"},
      {"DB2/NT", "08.02", "DB2", {"STDDEV([Qty]) as [StdQty]", "VAR([Qty]) as [VarQty]"}, ",[Customer] as [Customer]"},
      {"MySQL", "5.0.45", "MySQL",
       {"STDDEV_SAMP([Qty]) as [StdQty]", "VAR_SAMP([Qty]) as [VarQty]", "STD([Qty]) as [StdPQty]",
        "VARIANCE([Qty]) as [VarPQty]"},
       ",[Customer] as [Customer]"},
      {"MySQL", "4.1.22", "MySQL", {"STD([Qty]) as [StdPQty]", "VARIANCE([Qty]) as [VarPQty]"}, ",[Customer] as [Customer]"},
      {"MySQL", "3.23", "MySQL", {"STD([Qty]) as [StdPQty]"}, ",[Customer] as [Customer]"},
      {"EXCEL", "", "EXCEL", {}, ",[Customer] as [Customer]"},
      {"MS Jet", "04.00.0000", "JET",
       {"STDEV([Qty]) as [StdQty]", "VAR([Qty]) as [VarQty]", "STDEVP([Qty]) as [StdPQty]", "VARP([Qty]) as [VarPQty]"},
       ",First([Customer]) as [Customer]"},
  };
  // The registry outlives this test, so the factories it replaces are kept here and put back at
  // the end.
  std::vector<std::pair<QString, clsDBIConnections::BackEndFactory>> previous;
  for (const char* kind : {"MSSQL", "ORACLE", "DB2", "MySQL", "EXCEL"}) {
    const QString k = QString::fromLatin1(kind);
    // RegisterBackEnd hands back the factory that was registered before. JET is not in the list
    // and keeps its own back-end.
    previous.emplace_back(k, clsDBIConnections::RegisterBackEnd(k, [k] { return std::make_unique<KindBackEnd>(k); }));
  }
  for (const Case& c : cases) {
    auto conn = OpenTestCatalog(QString::fromLatin1(c.dbms), QString::fromLatin1(c.version));
    ASSERT_TRUE(conn);
    // Confirms that the reported server name led to the intended kind, for example "Microsoft SQL
    // Server" to MSSQL. Otherwise a wrong function list below would be hard to explain.
    ASSERT_EQ(clsDBIConnections::o(conn)->dbType, QString::fromLatin1(c.kind));
    clsADOTable t;
    ASSERT_TRUE(t.Init(conn, nullptr, QStringLiteral("Sales")));
    t.SetKeys(QStringLiteral("Region"));
    ASSERT_FALSE(t.SetTagsFromArray(Arr({Variant("Qty")})));
    t.ColumnTagsEx[7] = Variant(true);
    t.nTagsEx = 1;
    // Just the text of the next statement matters. Its result is ignored, because the working
    // database need not know the functions of the other servers.
    SQLHistoryText().clear();
    (void)t.Summarize(QStringLiteral("Spread"), QString(), true, 0, QString(), true);
    QStringList items = {"SUM([Qty]) as [TotalQty]", "MIN([Qty]) as [MinimumQty]", "MAX([Qty]) as [MaximumQty]",
                         "AVG([Qty]) as [AverageQty]"};
    // The measures are joined by a comma and a line end, while the carried column follows on the
    // same line.
    items << c.items;
    const QString expected = "Select [Region], Count(*) as [RecordCount],\r\n" + items.join(",\r\n") + c.carried +
                             " Into [Spread] From [Sales]\r\nGroup By [Region]\r\nOrder By [Region]\r\n";
    EXPECT_EQ(LastStatementInto(QStringLiteral("Spread")), expected) << c.dbms << " " << c.version;
    // Removes what a case may have created, so the next one again writes to a free name.
    ASSERT_TRUE(svDropTable(conn_, QStringLiteral("Spread"), false));
  }
  // Later tests would otherwise get KindBackEnd for these kinds.
  for (auto& [kind, factory] : previous) clsDBIConnections::RegisterBackEnd(kind, factory);
}

TEST_F(ResultTables, ASummaryThatCannotBeBuiltRunsNothing) {
  Exec("CREATE TABLE [Kept] ([x] LONG)");
  auto unregistered = ado::Connection::Create();
  // Opened directly on the same database file, so the connection itself works but the registry has
  // no back-end for it.
  ASSERT_FALSE(unregistered->Open(path_));
  clsADOTable t;
  // Init runs on the registered connection; the swap below comes after it, so that the failure
  // arises in Summarize and not here.
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Sales")));
  t.SetKeys(QStringLiteral("Region"));
  ASSERT_FALSE(t.SetTagsFromArray(Arr({Variant("Qty")})));
  t.oConn = unregistered;  // statistics need the back-end kind, which the registry cannot tell
  EXPECT_FALSE(t.Summarize(QStringLiteral("Kept"), QString(), true, 0, QString(), true));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);
  // The failure comes while the statement is still being built, so nothing reaches the database
  // and the target of the same name stays.
  EXPECT_TRUE(SQLHistoryText().isEmpty());
  EXPECT_TRUE(svTableExists(conn_, QStringLiteral("Kept")));
}

TEST_F(ResultTables, AFailingSummaryLeavesTheOldTargetInPlace) {
  t_.SetKeys(QStringLiteral("Region"));
  ASSERT_FALSE(t_.SetTagsFromArray(Arr({Variant("Amount")})));
  ASSERT_TRUE(t_.Summarize(QStringLiteral("ByRegion")));
  const QStringList before = Rows(QStringLiteral("SELECT * FROM [ByRegion]"));
  // Grouped by region alone, East, North and South remain, with both spellings of South in one
  // group.
  ASSERT_EQ(before.size(), 3);
  // Forgets the entry of the first, successful run, so the check after the failure sees that run
  // alone.
  audit_->removed.clear();

  EXPECT_FALSE(t_.Summarize(QStringLiteral("ByRegion"), QString(), true, 0, QStringLiteral("[NoColumn] > 1")));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, vbCritical);
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [ByRegion]")), before);
  EXPECT_TRUE(WorkTables().isEmpty());
  EXPECT_TRUE(audit_->removed.isEmpty());

  ASSERT_TRUE(t_.Summarize(QStringLiteral("ByRegion"), QString(), true, 0, QStringLiteral("[Qty] > 1")));
  // The new condition shows that the content was really replaced: East's one row has Qty 1 and
  // disappears, and North falls from 3 rows to 2.
  EXPECT_EQ(Rows(QStringLiteral("SELECT UCase([Region]), [RecordCount] FROM [ByRegion]")),
            QStringList({"NORTH|2", "SOUTH|2"}));
  EXPECT_EQ(audit_->removed, QStringList{"ByRegion"});
  EXPECT_TRUE(WorkTables().isEmpty());
}

TEST_F(ResultTables, NamesWithBlanksApostrophesAndBracketsSortAndSummarise) {
  // Inside brackets a closing bracket is written twice, so this table is called Bob's [x] Sales.
  // The opening bracket and the apostrophe need no doubling.
  Exec("CREATE TABLE [Bob's [x]] Sales] ([It's] TEXT(10), [a [b]] c] LONG, [two words] DOUBLE)");
  Exec("INSERT INTO [Bob's [x]] Sales] VALUES ('y', 2, 1.5)");
  Exec("INSERT INTO [Bob's [x]] Sales] VALUES ('x', 1, 2.5)");
  Exec("INSERT INTO [Bob's [x]] Sales] VALUES ('y', 3, 4)");
  clsADOTable t;
  // The table object takes names in plain form, without brackets or doubling, and must quote them
  // itself in each statement it builds.
  ASSERT_TRUE(t.Init(conn_, nullptr, QStringLiteral("Bob's [x] Sales")));
  t.SetKeys(QStringLiteral("It's"), QStringLiteral("a [b] c"));
  ASSERT_FALSE(t.SetTagsFromArray(Arr({Variant("two words"), Variant("a [b] c")})));
  const QString sorted = QStringLiteral("O'Neil [sorted] copy");
  ASSERT_TRUE(t.Sort(sorted));
  // The rows follow the keys, x before y and then 2 before 3. The columns follow the table, so a
  // [b] c comes first although it was selected second.
  EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM [O'Neil [sorted]] copy]")), QStringList({"1|2.5", "2|1.5", "3|4"}));
  ASSERT_TRUE(t.Sort(sorted));  // replacing a table whose name holds brackets
  EXPECT_EQ(Rows(QStringLiteral("SELECT Count(*) FROM [O'Neil [sorted]] copy]")), QStringList{"3"});

  t.SetKeys(QStringLiteral("It's"));
  ASSERT_FALSE(t.SetTagsFromArray(Arr({Variant("two words")})));
  // The first run creates the table and the second replaces it, so the quoting is tested on both
  // paths.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(t.Summarize(QStringLiteral("Sum's [2]"), QString(), true, 0, QString(), true)) << run;
    // The alias is the prefix joined to the raw column name, blank included. The two y rows add up
    // to 1.5 + 4 = 5.5.
    EXPECT_EQ(Rows(QStringLiteral("SELECT [It's], [RecordCount], [Totaltwo words] FROM [Sum's [2]]]")),
              QStringList({"x|1|2.5", "y|2|5.5"}));
  }
  EXPECT_TRUE(WorkTables().isEmpty());
  EXPECT_TRUE(messages_.calls.empty());
}
