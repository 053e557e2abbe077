// The output-table builder, creating tables on a working database.
#include "data/table/clsNewADOTable.h"

#include "data/table/clsADOTable.h"

#include "TableObjectTestSupport.h"

#include <sqlite3.h>

using namespace tl;

namespace {

// Fixture for the builder tests. ColumnsOf reads a finished table back from the catalogue, so the
// checks see what the database holds, not what the builder's own Definition() says.
class NewTable : public tltest::TableObjectTest {
 protected:
  std::vector<ado::FieldInfo> ColumnsOf(const QString& table) {
    ado::CatalogTable t;
    // Table returns something that tests true on failure. A failure here is recorded but does not
    // stop the caller, so tests check the size of the returned list before indexing into it.
    EXPECT_FALSE(conn_->Table(table, t)) << table.toStdString();
    return t.columns;
  }
};

}  // namespace

TEST_F(NewTable, CopiesEveryColumnOfATableObjectInOrderWithTypesAndWidths) {
  Exec("CREATE TABLE [Source] ([Id] LONG, [Name] TEXT(50), [Amount] CURRENCY, [When] DATETIME, [Notes] MEMO, "
       "[Price] DECIMAL(18,2), [Small] BYTE, [Ratio] DOUBLE)");
  clsADOTable source;
  ASSERT_TRUE(source.Init(conn_, nullptr, QStringLiteral("Source")));
  clsNewADOTable b;
  ASSERT_TRUE(b.Init(conn_));
  // The builder works in a fixed order: Init, then columns, then CreateTable. Adding columns only
  // extends its definition; the table appears in the database at CreateTable.
  b.AddColumnsFromTable(source);
  ASSERT_TRUE(b.CreateTable(QStringLiteral("Copy")));
  EXPECT_TRUE(messages_.calls.empty());

  const auto src = ColumnsOf(QStringLiteral("Source"));
  const auto out = ColumnsOf(QStringLiteral("Copy"));
  ASSERT_EQ(out.size(), src.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].name, src[i].name);
    EXPECT_EQ(out[i].type, src[i].type) << out[i].name.toStdString();
  }
  // Position 1 is Name, declared TEXT(50), and position 5 is Price, declared DECIMAL(18,2). Width,
  // precision and scale must survive the copy as well as the type.
  EXPECT_EQ(out[1].definedSize, 50);
  EXPECT_EQ(out[5].precision, 18);
  EXPECT_EQ(out[5].numericScale, 2);

  // The copy holds what the source holds.
  Exec("INSERT INTO [Copy] VALUES (1, 'O''Brien', 12.3456, #2024-03-05#, 'long text', 1.25, 7, 0.5)");
  // The insert above names no columns, so its eight values land by position and also depend on the
  // order being kept. 12.3456 must come back with all four of its decimals.
  EXPECT_EQ(Rows(QStringLiteral("SELECT [Name], [Amount], [Small] FROM [Copy]")), QStringList{"O'Brien|12.3456|7"});
}

// A column declared DATE holds days: its copy is declared DATE as well and shows the same days
// (no time of day), while a DATETIME column and a date column whose declaration is unknown stay
// DATETIME.
TEST_F(NewTable, ADayColumnIsCopiedAsADayColumn) {
  // The table is created straight through the SQLite handle, so the declarations DATE and DATETIME
  // are stored exactly as written.
  ASSERT_EQ(sqlite3_exec(ado::SqliteHandle(*conn_), "CREATE TABLE Days (Due DATE, Stamp DATETIME)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  Exec("INSERT INTO [Days] VALUES (#2024-03-05#, #2024-03-05 10:30:00#)");
  clsADOTable source;
  ASSERT_TRUE(source.Init(conn_, nullptr, QStringLiteral("Days")));
  clsNewADOTable b;
  ASSERT_TRUE(b.Init(conn_));
  b.AddColumnsFromTable(source);
  // This column has no source to take a declaration from, only the type number adDate, so it must
  // come out as DATETIME.
  EXPECT_TRUE(b.AddColumn(QStringLiteral("Made"), adDate));
  ASSERT_TRUE(b.CreateTable(QStringLiteral("Copy")));
  EXPECT_TRUE(messages_.calls.empty());

  const auto out = ColumnsOf(QStringLiteral("Copy"));
  ASSERT_EQ(out.size(), 3u);
  const char* declared[] = {"DATE", "DATETIME", "DATETIME"};
  for (size_t i = 0; i < out.size(); ++i) {
    // All three columns report the same type, adDate. Only declaredType separates a day column
    // from one with a time of day, so copying the type alone would lose the difference.
    EXPECT_EQ(out[i].type, adDate) << out[i].name.toStdString();
    EXPECT_EQ(out[i].declaredType, QString::fromLatin1(declared[i])) << out[i].name.toStdString();
  }
  EXPECT_TRUE(ado::IsDayDateColumn(out[0]));
  EXPECT_FALSE(ado::IsDayDateColumn(out[1]));

  // Stamp is selected twice to fill both Stamp and Made, as the copy has one column more than
  // Days.
  Exec("INSERT INTO [Copy] SELECT [Due], [Stamp], [Stamp] FROM [Days]");
  const QStringList shown = Rows(QStringLiteral("SELECT [Due], [Stamp] FROM [Copy]"));
  EXPECT_EQ(shown, Rows(QStringLiteral("SELECT [Due], [Stamp] FROM [Days]")));
  ASSERT_EQ(shown.size(), 1);
  // Rows joins the fields with a bar. The first part, Due, may hold no colon and so no time of
  // day; the second, Stamp, must still show 10:30.
  EXPECT_FALSE(shown[0].section(QLatin1Char('|'), 0, 0).contains(QLatin1Char(':'))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].section(QLatin1Char('|'), 1, 1).contains(QStringLiteral("10:30"))) << shown[0].toStdString();
}

TEST_F(NewTable, ColumnsByNameAndTypeNumber) {
  clsNewADOTable b;
  b.Init(conn_);
  // After name and type come width, precision, scale and whether the column may be null;
  // std::nullopt leaves one of them unset.
  EXPECT_TRUE(b.AddColumn(QStringLiteral("Stratum"), adInteger, std::nullopt, std::nullopt, std::nullopt, true));
  EXPECT_TRUE(b.AddColumn(QStringLiteral("StratumGE"), adVarWChar, 32, std::nullopt, std::nullopt, true));
  // With type and width left out the column becomes text of 255 characters, as the catalogue
  // confirms below.
  EXPECT_TRUE(b.AddColumn(QStringLiteral("Label")));  // type and width left out
  EXPECT_TRUE(b.AddColumn(QStringLiteral("Rate"), adNumeric, std::nullopt, 10, 4, false));
  // A scale of 300 does not reject the column: the call still returns true and Odd is created as a
  // plain double.
  EXPECT_TRUE(b.AddColumn(QStringLiteral("Odd"), adDouble, std::nullopt, std::nullopt, 300, true));  // scale refused
  ASSERT_TRUE(b.CreateTable(QStringLiteral("Strata")));

  const auto cols = ColumnsOf(QStringLiteral("Strata"));
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[0].type, adInteger);
  EXPECT_EQ(cols[1].type, adVarWChar);
  EXPECT_EQ(cols[1].definedSize, 32);
  EXPECT_EQ(cols[2].type, adVarWChar);
  EXPECT_EQ(cols[2].definedSize, 255);
  EXPECT_EQ(cols[3].precision, 10);
  EXPECT_EQ(cols[3].numericScale, 4);
  EXPECT_EQ(cols[4].type, adDouble);
  // Column 3 is Rate, added with false as its last argument, so the nullable bit must be clear in
  // the definition.
  EXPECT_EQ(b.Definition().columns[3].attributes & ado::adColNullable, 0);
  // The text is exactly 32 characters long, the full width given to StratumGE, and must come back
  // uncut. The null in Stratum shows as nothing before the bar.
  Exec("INSERT INTO [Strata] ([Stratum], [StratumGE]) VALUES (Null, '12345678901234567890123456789012')");
  EXPECT_EQ(Rows(QStringLiteral("SELECT [Stratum], [StratumGE] FROM [Strata]")),
            QStringList{"|12345678901234567890123456789012"});
}

TEST_F(NewTable, ASecondColumnOfTheSameNameIsLeftOut) {
  clsADOTable sales;
  ASSERT_TRUE(sales.Init(conn_, nullptr, QStringLiteral("Sales")));
  clsNewADOTable b;
  b.Init(conn_);
  EXPECT_TRUE(b.AddColumn(QStringLiteral("Amount"), adDouble));
  // True here does not mean the column was added: the call returns true for a repeated name as
  // well. Definition() shows what was kept.
  EXPECT_TRUE(b.AddColumn(QStringLiteral("AMOUNT"), adInteger));
  b.AddColumnFromTable(QStringLiteral("amount"), sales);
  b.AddColumnFromTable(QStringLiteral("Region"), sales);
  // The number counts the source's columns from 0, so 4 is the fifth column of Sales.
  b.AddColumnFromTable(4, sales);  // Qty
  b.AddColumnFromTable(QStringLiteral("NoSuchColumn"), sales);
  EXPECT_TRUE(b.AddColumn(QString(), adInteger));  // no name: left out
  // Seven calls leave three columns: the two repeats of Amount, the unknown name and the empty
  // name add nothing.
  ASSERT_EQ(b.Definition().columns.size(), 3u);
  // The first Amount wins and keeps adDouble; neither the later adInteger nor the currency type of
  // Sales replaces it.
  EXPECT_EQ(b.Definition().columns[0].type, adDouble);
  EXPECT_EQ(b.Definition().columns[1].name, "Region");
  EXPECT_EQ(b.Definition().columns[1].definedSize, 20);
  EXPECT_EQ(b.Definition().columns[2].name, "Qty");
  ASSERT_TRUE(b.CreateTable(QStringLiteral("Mixed")));
  EXPECT_EQ(ColumnsOf(QStringLiteral("Mixed")).size(), 3u);
}

TEST_F(NewTable, CreatingAnExistingTableFailsWithTheBackEndsError) {
  clsNewADOTable b;
  b.Init(conn_);
  b.AddColumn(QStringLiteral("x"), adInteger);
  EXPECT_FALSE(b.CreateTable(QStringLiteral("Sales")));
  EXPECT_NE(LastErrorNumber, 0);
  EXPECT_TRUE(LastErrorText.startsWith("svExecSQL: ")) << LastErrorText.toStdString();
  // Sales keeps its 8 columns, so the failed call neither replaced it with the builder's single
  // column x nor altered it.
  EXPECT_EQ(ColumnsOf(QStringLiteral("Sales")).size(), 8u);
}

TEST_F(NewTable, AConnectionThatCannotBeUsedShowsOnlyAtCreateTable) {
  auto unregistered = ado::Connection::Create();  // never opened, never registered
  clsNewADOTable b;
  // Init and AddColumn return true without a usable connection, so callers cannot take either
  // result as proof that the table can be created.
  EXPECT_TRUE(b.Init(unregistered));
  EXPECT_TRUE(b.AddColumn(QStringLiteral("x"), adInteger));
  EXPECT_FALSE(b.CreateTable(QStringLiteral("Nowhere")));
  EXPECT_EQ(LastErrorNumber, ado::err::kObjectNotSet);

  clsNewADOTable none;
  EXPECT_TRUE(none.Init(nullptr));
  EXPECT_FALSE(none.CreateTable(QStringLiteral("Nowhere")));
}

TEST_F(NewTable, IndexDefinitions) {
  clsNewADOTable b;
  b.Init(conn_);
  b.AddColumn(QStringLiteral("svTableName"), adVarWChar, 64);
  b.AddColumn(QStringLiteral("svView"), adLongVarWChar);
  ASSERT_TRUE(b.CreateTable(QStringLiteral("Views")));
  // An index may be added after the table exists, and its fields are looked up among the columns
  // of the definition.
  EXPECT_TRUE(b.CreateIndex(QStringLiteral("svIndex"), {QStringLiteral("svTableName")}));
  ASSERT_EQ(b.Indexes().size(), 1u);
  EXPECT_EQ(b.Indexes()[0].columns, QStringList{"svTableName"});

  struct Case {
    QString name;
    QStringList fields;
  };
  const Case refused[] = {
      {QStringLiteral("svIndex"), {QStringLiteral("svView")}},      // a name the definition holds
      {QStringLiteral("other"), {QStringLiteral("NoSuchColumn")}},  // a column it does not have
      {QString(), {QStringLiteral("svView")}},
      {QStringLiteral("empty"), {}},
  };
  for (const Case& c : refused) {
    // The number is cleared for each case, so an error left by the previous refusal cannot make
    // this one pass.
    LastErrorNumber = 0;
    EXPECT_FALSE(b.CreateIndex(c.name, c.fields)) << c.name.toStdString();
    // All four refusals give the same number and text, so a caller cannot tell from the error
    // which rule was broken.
    EXPECT_EQ(LastErrorNumber, 108651);
    EXPECT_EQ(LastErrorText, "Can't create view table index");
  }
  // A refused index leaves the list as it was, with svIndex still its only entry.
  EXPECT_EQ(b.Indexes().size(), 1u);
}
