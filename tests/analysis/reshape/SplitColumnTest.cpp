// Columns derived in place: parts of texts and dates with their types, audit notes and macro
// lines, the column removed again after a failed fill, and the words of a text with their
// placement, reruns, words too long for the column and Cancel.
#include "SplitTestSupport.h"

#include "analysis/reshape/SplitColumn.h"
#include "TestText.h"
#include "support/ServerUser.h"
#include "support/SessionLocale.h"

#include <QRegularExpression>

namespace tltest {
namespace {

using tl::Variant;

TEST(PlaceWordsTest, PartsGoToTheFrontAndTheLastPartToTheLastColumn) {
  struct Case {
    const char* text;
    int nCols;
    const char* delimiter;
    const char* alt;
    std::vector<const char*> columns;  // nullptr: not written
  };
  const Case cases[] = {
      {"a b c d", 3, " ", "", {"a", "b", "c d"}},
      {"John  Smith", 3, " ", "", {"John", "", "Smith"}},
      {"John  Smith", 2, " ", "", {"John", " Smith"}},
      {"John Smith", 3, " ", "", {"John", nullptr, "Smith"}},
      {"Smith,John", 2, " ", ",", {"Smith", "John"}},
      {"one", 3, " ", "", {"one", nullptr, nullptr}},
      {"", 3, " ", "", {nullptr, nullptr, nullptr}},
      {"AxbXc", 3, "x", "", {"A", "b", "c"}},
      {"AxbXc", 3, " ", "X", {"Axb", nullptr, "c"}},
      {"a--b", 2, "--", "", {"a", "b"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::optional<QString>> placed = tl::PlaceWords(Q(c.text), c.nCols, Q(c.delimiter), Q(c.alt));
    ASSERT_EQ(placed.size(), c.columns.size()) << c.text;
    for (size_t k = 0; k < placed.size(); ++k) {
      if (!c.columns[k]) {
        EXPECT_FALSE(placed[k].has_value()) << c.text << " column " << k + 1;
      }
      else EXPECT_EQ(placed[k].value_or(Q("<none>")), Q(c.columns[k])) << c.text << " column " << k + 1;
    }
  }
}

class SplitColumnTest : public SplitTest {
 protected:
  void SetUp() override {
    SplitTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    people = T("People");
    Create(people, {Q("ID LONG"), Q("Name TEXT(20)"), Q("Posted DATETIME")},
           {Q("1, 'a b c d', ") + D("2007-03-05"), Q("2, 'John  Smith', ") + D("2008-12-24"), Q("3, 'Smith,John', Null"),
            Q("4, Null, ") + D("2008-03-01"), Q("5, '', ") + D("2008-03-01"), Q("6, 'O''Brien', ") + D("2008-03-01")});
    messages_.calls.clear();
  }
  QStringList Column(const char* column) {
    return Rows(QStringLiteral("Select [%1] From [%2] Order By [ID]").arg(Q(column), people));
  }
  std::optional<tl::ado::FieldInfo> Field(const char* column) {
    tl::ado::CatalogTable table;
    if (!conn_->Table(people, table).ok()) return std::nullopt;
    for (const auto& f : table.columns)
      if (f.name.compare(Q(column), Qt::CaseInsensitive) == 0) return f;
    return std::nullopt;
  }
  QString people;
};

TEST_P(SplitColumnTest, TextAndDatePartsBecomeColumnsOfTheirType) {
  tl::SplitColumnStatements made;
  ASSERT_TRUE(tl::AddSplitColumn(conn_, people, Q("Name"), tl::ColumnPart::Left, Q("Left"), 3, 0, &made));
  EXPECT_EQ(made.column, Q("Name_Left"));
  EXPECT_EQ(Column("Name_Left"), (QStringList{Q("a b"), Q("Joh"), Q("Smi"), QString(), QString(), Q("O'B")}));
  ASSERT_TRUE(Field("Name_Left"));
  EXPECT_EQ(Field("Name_Left")->type, tl::adVarWChar);
  EXPECT_EQ(Field("Name_Left")->definedSize, 3);
  ASSERT_TRUE(tl::AddSplitColumn(conn_, people, Q("Name"), tl::ColumnPart::Right, Q("Right"), 4));
  EXPECT_EQ(Column("Name_Right")[1], Q("mith"));
  ASSERT_TRUE(tl::AddSplitColumn(conn_, people, Q("Name"), tl::ColumnPart::Mid, Q("Middle"), 2, 3));
  EXPECT_EQ(Column("Name_Middle")[0], Q("b "));
  EXPECT_EQ(notes.first(), people + Q("|Add Column Name_Left Formula=Left([Name],3)"));
  EXPECT_EQ(notes.last(), people + Q("|Add Column Name_Middle Formula=Mid([Name],3,2)"));

  for (auto [part, suffix] : {std::pair{tl::ColumnPart::Year, "Year"}, std::pair{tl::ColumnPart::Month, "Month"},
                              std::pair{tl::ColumnPart::Day, "Day"}, std::pair{tl::ColumnPart::WeekDay, "DOW"}})
    ASSERT_TRUE(tl::AddSplitColumn(conn_, people, Q("Posted"), part, Q(suffix)));
  EXPECT_EQ(Rows(QStringLiteral("Select [Posted_Year], [Posted_Month], [Posted_Day], [Posted_DOW] From [%1] Where [ID] < 4 "
                                "Order By [ID]")
                     .arg(people)),
            (QStringList{Q("2007|3|5|2"), Q("2008|12|24|4"), Q("|||")}));
  ASSERT_TRUE(Field("Posted_Year"));
  EXPECT_EQ(Field("Posted_Year")->type, tl::adInteger);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(SplitColumnTest, AFailedAddOrFillIsShownAndLeavesTheTableAsItWas) {
  ASSERT_TRUE(tl::AddSplitColumn(conn_, people, Q("Name"), tl::ColumnPart::Left, Q("Left"), 3));
  // The same name again: the add fails and is shown.
  EXPECT_FALSE(tl::AddSplitColumn(conn_, people, Q("Name"), tl::ColumnPart::Left, Q("Left"), 3));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbCritical);
  // A fill that fails (no such source column): shown, and the added column goes again.
  EXPECT_FALSE(tl::AddSplitColumn(conn_, people, Q("Nope"), tl::ColumnPart::Left, Q("Left"), 3));
  EXPECT_EQ(messages_.calls.size(), 2u);
  EXPECT_FALSE(tl::svColumnExists(conn_, people, Q("Nope_Left")));
  EXPECT_EQ(notes.size(), 1);

  // Removing: a column that is not there is no failure.
  EXPECT_TRUE(tl::RemoveTableColumn(conn_, people, Q("Name_Left")));
  EXPECT_FALSE(tl::svColumnExists(conn_, people, Q("Name_Left")));
  EXPECT_EQ(notes.last(), people + Q("|Removed Column Name_Left"));
  EXPECT_TRUE(tl::RemoveTableColumn(conn_, people, Q("Name_Left")));
  EXPECT_EQ(notes.size(), 2);
}

TEST(SplitColumnScriptTest, RecordedLines) {
  const tl::SplitColumnStatements made{Q("Name_Left"), Q("Alter Table [Sales] Add Column [Name_Left] TEXT(3)"),
                                       Q("Update [Sales] Set [Name_Left] = Left([Name],3)")};
  EXPECT_EQ(tl::AddSplitColumnScriptLines(Q("Sales"), made),
            (QStringList{Q("tlm.RemoveColumn \"Sales\", \"Name_Left\""),
                         Q("If Not tlm.ExecSQL(\"Alter Table [Sales] Add Column [Name_Left] TEXT(3)\") Then"),
                         Q("\tEndScript"), Q("End If"),
                         Q("If Not tlm.ExecSQL(\"Update [Sales] Set [Name_Left] = Left([Name],3)\") Then"),
                         Q("\tEndScript"), Q("End If")}));
  // Double quotes in a statement travel as #034, which ExecSQL turns back.
  const tl::SplitColumnStatements quoted{Q("A\"B_Left"), Q("Alter Table [T] Add Column [A\"B_Left] TEXT(3)"), Q("x")};
  EXPECT_EQ(tl::AddSplitColumnScriptLines(Q("T"), quoted)[1],
            Q("If Not tlm.ExecSQL(\"Alter Table [T] Add Column [A#034B_Left] TEXT(3)\") Then"));
  EXPECT_EQ(tl::SplitColumnWordsScriptLine(Q("Sales"), Q("Name"), 50, 2.5, Q("Word"), Q(" "), QString()),
            Q("tlm.SplitColumnIntoWords \"Sales\",\"Name\",50,2.5,\"Word\",\" \",\"\""));
}

TEST_P(SplitColumnTest, WordsFillTheirColumnsAndARerunClearsEarlierWords) {
  // The window an earlier command showed (a database's opening) keeps no line of its own here:
  // the split says what it splits, as the dialog does, also when a macro calls it.
  tl::ShowStatus(Q("Opening Earlier.db"));
  tl::HideStatus();
  status_.calls.clear();
  ASSERT_TRUE(tl::SplitColumnWords(conn_, people, Q("Name"), 20, 3, Q("Word"), Q(" "), Q(",")));
  const QStringList uppers = status_.calls.filter(QRegularExpression(Q("^upper:")));
  ASSERT_FALSE(uppers.isEmpty()) << status_.calls.join(Q(" | ")).toStdString();
  EXPECT_EQ(uppers.first(), Q("upper:Splitting Name")) << status_.calls.join(Q(" | ")).toStdString();
  EXPECT_EQ(Rows(QStringLiteral("Select [Word_1], [Word_2], [Word_3] From [%1] Order By [ID]").arg(people)),
            (QStringList{Q("a|b|c d"), Q("John||Smith"), Q("Smith||John"), Q("||"), Q("||"), Q("O'Brien||")}));
  EXPECT_EQ(notes.size(), 3);
  EXPECT_EQ(notes[1], people + Q("|Add Column Word_2 Split 2 from Name"));
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_FALSE(status_.shown);

  // Again with other texts: the adds fail silently, and no word of the first run stays.
  Exec(QStringLiteral("Update [%1] Set [Name] = 'x' Where [ID] = 1").arg(people));
  ASSERT_TRUE(tl::SplitColumnWords(conn_, people, Q("Name"), 20, 3, Q("Word"), Q(" "), QString()));
  EXPECT_EQ(Rows(QStringLiteral("Select [Word_1], [Word_2], [Word_3] From [%1] Where [ID] < 4 Order By [ID]").arg(people)),
            (QStringList{Q("x||"), Q("John||Smith"), Q("Smith,John||")}));
  EXPECT_EQ(notes.size(), 3);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(SplitColumnTest, WordsTooLongForTheColumnAreCountedAndReported) {
  ASSERT_TRUE(tl::SplitColumnWords(conn_, people, Q("Name"), 4, 2, Q("W"), Q(" "), QString()));
  // "a b c d": a | b c d (5 > 4); "John  Smith": John | " Smith" (6); "Smith,John" (10);
  // "O'Brien" (7).
  EXPECT_EQ(Rows(QStringLiteral("Select [W_1], [W_2] From [%1] Order By [ID]").arg(people)),
            (QStringList{Q("a|"), Q("John|"), Q("|"), Q("|"), Q("|"), Q("|")}));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt,
            Q("4 words were longer than the 4 characters of the new columns and were not written."));
}

TEST_P(SplitColumnTest, AColumnThatCannotBeReadIsShownAndTheStatusWindowHidden) {
  tl::ShowStatus(Q("Splitting Nope"));
  EXPECT_FALSE(tl::SplitColumnWords(conn_, people, Q("Nope"), 10, 2, Q("W"), Q(" "), QString()));
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].buttons, tl::vbCritical);
  EXPECT_FALSE(status_.shown);
}

// A table without a key whose rows are alike (an imported table): every row gets its words, and a
// split that fails leaves the table as it was, without new columns.
TEST_P(SplitColumnTest, RowsAlikeOfATableWithoutAKeyGetTheirWordsAndAFailureAddsNoColumn) {
  const QString vendors = T("Vendors");
  Create(vendors, {Q("Vendor TEXT(40)"), Q("Amount DOUBLE")}, {});
  for (int i = 0; i < 5; ++i)
    for (const char* row : {"'Acme Tools Ltd', 10", "'Acme Tools Ltd', 10", "'Émile Zoë GmbH', 2.5", "Null, 1", "'', 1"})
      Raw(QStringLiteral("INSERT INTO %1 VALUES (%2)")
              .arg(GetParam() == Store::MariaDB ? QLatin1Char('`') + vendors + QLatin1Char('`') : QLatin1Char('[') + vendors + QLatin1Char(']'),
                   QString::fromUtf8(row)));
  const QStringList before = Rows(QStringLiteral("Select * From [%1] Order By [Vendor], [Amount]").arg(vendors));
  EXPECT_FALSE(tl::SplitColumnWords(conn_, vendors, Q("Nope"), 20, 3, Q("W"), Q(" "), QString()));
  EXPECT_EQ(Rows(QStringLiteral("Select * From [%1] Order By [Vendor], [Amount]").arg(vendors)), before);
  messages_.calls.clear();

  ASSERT_TRUE(tl::SplitColumnWords(conn_, vendors, Q("Vendor"), 20, 3, Q("W"), Q(" "), QString())) << Messages().join(Q("\n")).toStdString();
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(Q("\n")).toStdString();
  const QStringList rows =
      Rows(QStringLiteral("Select [Vendor], [Amount], [W_1], [W_2], [W_3] From [%1] Order By [Vendor], [Amount]").arg(vendors));
  ASSERT_EQ(rows.size(), 25);
  EXPECT_EQ(rows.count(Q("Acme Tools Ltd|10|Acme|Tools|Ltd")), 10);
  EXPECT_EQ(rows.count(QString::fromUtf8("Émile Zoë GmbH|2.5|Émile|Zoë|GmbH")), 5);
  EXPECT_EQ(rows.count(Q("|1|||")), 10);
  EXPECT_FALSE(status_.shown);
}

// A Cancel stops the split and says once what it kept, as the last error with the cancel's number
// (the run it stops says it no second time), and the answer is false: read before the first row,
// the table is as it was; read part-way, the words of the rows done are kept and the other rows
// have none; read once every row was written, all is kept.
TEST_P(SplitColumnTest, ACancelSaysOnceWhatItKeptAndAnswersFalse) {
  tltest::SessionLocale english("en_US");  // the texts below are written in an English session's form
  const bool server = GetParam() == Store::MariaDB;
  const QString many = T("Many");
  Create(many, {Q("ID LONG"), Q("Name TEXT(20)")}, {});
  ASSERT_TRUE(conn_->BeginTrans().ok());
  for (int i = 1; i <= 2500; ++i) Exec(QStringLiteral("Insert Into [%1] Values (%2, 'a b')").arg(many).arg(i));
  ASSERT_TRUE(conn_->CommitTrans().ok());
  const struct {
    const char* moment;
    int nCols;
    // The Cancel is read before the first row, after 1,000 and 2,000 rows, and at the end; on a
    // server before every row.
    int cancelAtPoll;
    int serverPoll;
    QString said;
    int rowsWithWords;  // -1: the new columns are not there
  } cases[] = {
      {"before the first row", 2, 1, 1, Q("Operation Cancelled"), -1},
      {"after 2,000 rows", 2, 3, 2001,
       Q("Operation Cancelled. The new columns W_1 to W_2 of ") + many +
           Q(" were kept with the words of the first 2,000 rows; the other rows have none."),
       2000},
      {"after 1,000 rows, one column", 1, 2, 1001,
       Q("Operation Cancelled. The new column W_1 of ") + many +
           Q(" was kept with the words of the first 1,000 rows; the other rows have none."),
       1000},
      {"once every row was written", 2, 4, 2501,
       Q("Operation Cancelled. The new columns W_1 to W_2 of ") + many + Q(" were kept with the words of every row."), 2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    for (const char* column : {"W_1", "W_2"}) ASSERT_TRUE(tl::RemoveTableColumn(conn_, many, Q(column)));
    messages_.calls.clear();
    status_.calls.clear();
    status_.polls = 0;
    status_.cancelAtPoll = server ? c.serverPoll : c.cancelAtPoll;
    tl::ShowStatus(Q("Splitting Name"));
    EXPECT_FALSE(tl::SplitColumnWords(conn_, many, Q("Name"), 20, c.nCols, Q("W"), Q(" "), QString()));
    status_.cancelAtPoll = 0;
    EXPECT_EQ(tl::LastErrorNumber, tl::ado::err::kCancelled);
    EXPECT_EQ(tl::LastErrorText, c.said);
    EXPECT_EQ(Messages(), QStringList{c.said});
    EXPECT_FALSE(status_.shown);
    if (c.rowsWithWords < 0) {
      EXPECT_FALSE(tl::svColumnExists(conn_, many, Q("W_1")));
      continue;
    }
    const QString last = c.nCols == 1 ? Q("W_1") : Q("W_2");
    const QString word = c.nCols == 1 ? Q("a b") : Q("b");
    EXPECT_EQ(Rows(QStringLiteral("Select Count(*) From [%1] Where [%2] = '%3'").arg(many, last, word)),
              QStringList{QString::number(c.rowsWithWords)});
    EXPECT_EQ(Rows(QStringLiteral("Select Count(*) From [%1] Where [%2] Is Null").arg(many, last)),
              QStringList{QString::number(2500 - c.rowsWithWords)});
  }
  EXPECT_TRUE(status_.calls.contains(Q("lower:1,000 rows processed")));
}

// A server user without CREATE TEMPORARY TABLES (every other right on the database) is told
// which right splitting into words needs and that the table is unchanged: no new columns.
TEST_P(SplitColumnTest, AServerUserWithoutTemporaryTablesIsToldWhichRightIsNeeded) {
  if (GetParam() != Store::MariaDB) GTEST_SKIP() << "a server user's rights";
  ServerUser user(qEnvironmentVariable("TL_MARIADB_CONNSTR"), Q("CREATE TEMPORARY TABLES"));
  ASSERT_TRUE(user.Made()) << user.Problem().toStdString();
  std::shared_ptr<tl::ado::Connection> limited = tl::svOpenDB(QString(), user.ConnStr());
  ASSERT_TRUE(limited) << tl::LastErrorText.toStdString();
  EXPECT_FALSE(tl::SplitColumnWords(limited, people, Q("Name"), 20, 3, Q("Word"), Q(" "), QString()));
  const long errorNumber = tl::LastErrorNumber;
  tl::svCloseDB(limited);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages().first(), Q("The server user has no right to create temporary tables on the database tallomir_test: this "
                                  "command needs the CREATE TEMPORARY TABLES right there. The table ") +
                                    people + Q(" is unchanged."));
  EXPECT_NE(errorNumber, 0);
  EXPECT_FALSE(Field("Word_1"));
}

INSTANTIATE_TEST_SUITE_P(Stores, SplitColumnTest, ::testing::Values(Store::Sqlite, Store::MariaDB),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return info.param == Store::Sqlite ? "Sqlite" : "MariaDB";
                         });

}  // namespace
}  // namespace tltest
