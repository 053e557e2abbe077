// Recordsets, tables and arrays to sheets; headings, formats, comments and the index sheet.
#include "ExcelTestSupport.h"

#include "data/ado/MemoryRecordset.h"
#include "data/ado/SqliteProvider.h"
#include "data/access/ColumnTypes.h"
#include "excel/XLWriter.h"
#include "shared/PersonText.h"

#include <QMap>
#include <QXmlStreamReader>

namespace {

using namespace tl;
using tltest::CellOf;
using tltest::ExcelTest;
using tltest::SheetOf;

// Fixture with a fresh database file for each test. The tests fill it through MakeTable, write
// sheets through the object Started() returns, and then check either the live sheet or the saved
// workbook as SaveAndRead gives it back. The saved form matters because cell types, widths and
// links are judged from the file.
class SheetWriters : public ExcelTest {
 protected:
  // The base class goes first because the database path is built from dir_. The file must exist
  // before svOpenDB opens it.
  void SetUp() override {
    ExcelTest::SetUp();
    ASSERT_TRUE(ado::CreateSqliteDatabase(dir_ + "/w.db").ok());
    conn_ = svOpenDB(dir_ + "/w.db");
    ASSERT_NE(conn_, nullptr) << LastErrorText.toStdString();
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, so conn_ may still be null here. The
    // connection is closed before the base class tears down its own part.
    if (conn_) svCloseDB(conn_);
    ExcelTest::TearDown();
  }
  // Table [name] of n rows: Id, Name, Amount, Booked (a date every row but the third), Flag;
  // made with the sqlite3 shell, which fills big tables quickly.
  void MakeTable(const QString& name, int n) {
    // The WHERE on the first SELECT keeps n = 0 from producing a row; without it the recursion
    // would start at 1 regardless. Record i has Amount i * 1.25 and Booked 40000 + i, with -1 in
    // Flag for odd i and 0 for even. Record 2, for example, is 2, "name 2", 2.5, 40002, 0.
    const QString sql =
        QStringLiteral("CREATE TABLE \"%1\" (\"Id\" LONG, \"Name\" TEXT(40), \"Amount\" DOUBLE, \"Booked\" DATETIME, \"Flag\" BIT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 WHERE %2 > 0 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                       "INSERT INTO \"%1\" SELECT i, 'name ' || i, i * 1.25, CASE WHEN i = 3 THEN NULL ELSE 40000 + i END, "
                       "CASE WHEN i % 2 = 1 THEN -1 ELSE 0 END FROM n;")
            .arg(name)
            .arg(n);
    QProcess p;
    // The shell writes to the same file that conn_ has open, so its end is awaited before the rows
    // are read through conn_.
    p.start(QStringLiteral(TL_SQLITE3_CLI), {dir_ + "/w.db", sql});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  std::shared_ptr<ado::Connection> conn_;
};

TEST_F(SheetWriters, TableToSheetKeepsNumbersDatesAndTextsWithAFrozenBoldHeader) {
  MakeTable("Sales", 20);
  clsExcel& ex = Started();
  auto sheet = ex.TableToSheet(conn_, "Sales", "Sales 2009/10", "Customer Totals|By Region");
  ASSERT_NE(sheet, nullptr) << LastErrorText.toStdString();
  // The blank and the slash are dropped from the wanted name, so callers must look the sheet up by
  // the shortened one.
  EXPECT_EQ(sheet->Name(), "Sales200910");
  EXPECT_EQ(ex.Sheet, sheet);
  EXPECT_FALSE(ex.b64K);
  // HeaderCells counts from 1 in both directions; Booked is the fourth column of the table.
  EXPECT_EQ(Element2D(ex.HeaderCells, 1, 4), Variant("Booked"));
  const QJsonObject s = SheetOf(SaveAndRead(), "Sales200910");
  EXPECT_EQ(s["freeze"].toString(), "A2");
  EXPECT_EQ(CellOf(s, "A1")["v"].toString(), "Id");
  EXPECT_TRUE(CellOf(s, "A1")["bold"].toBool());
  EXPECT_EQ(CellOf(s, "A2")["t"].toString(), "n");
  // The header takes row 1, so record i stands in row i + 1. Row 5 is record 4, and 4 * 1.25 =
  // 5.0.
  EXPECT_EQ(CellOf(s, "C5")["v"].toDouble(), 5.0);
  EXPECT_EQ(CellOf(s, "B21")["v"].toString(), "name 20");
  EXPECT_TRUE(CellOf(s, "D2")["date"].toBool());
  // Record 1 is booked on day 40001, which is 7 July 2009 in spreadsheet day numbers.
  EXPECT_EQ(CellOf(s, "D2")["v"].toString(), "2009-07-07T00:00:00");
  EXPECT_TRUE(CellOf(s, "D4")["v"].isNull()) << "a Null date is an empty cell";
  EXPECT_EQ(s["max_row"].toInt(), 21);
  // The heading comment replaced the header comment on A1 and starts with the heading.
  EXPECT_EQ(CellOf(s, "A1")["comment"].toString(), "Customer Totals\nBy Region\n");
  EXPECT_GT(s["widths"].toObject()["B"].toDouble(), 7.0);
}

TEST_F(SheetWriters, AValueThatIsNoDateInADateColumnIsWrittenAsText) {
  // A UNION that puts texts under a date column: what reads as a date is a date; anything else
  // is written as its text, never dropped.
  MakeTable("U", 2);
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_,
               QStringLiteral("Select [Id], [Booked] From [U] UNION ALL Select 7, 'n/a' From [U] Where [Id] = 1 "
                              "UNION ALL Select 8, '2023-03-31' From [U] Where [Id] = 1 Order By 1"),
               QStringLiteral("ReadOnly"));
  ASSERT_TRUE(rs) << LastErrorText.toStdString();
  // The test rests on the union's second column being classed as a date although two of its values
  // are texts. If this stopped holding, the checks below would no longer exercise the date
  // column's handling of texts.
  ASSERT_EQ(svColumnClass(rs->Field(1).type).ToString(), QStringLiteral("D"));
  clsExcel& ex = Started();
  ASSERT_NE(ex.RsToSheet(conn_, *rs, "U", "U", true), nullptr) << LastErrorText.toStdString();
  svCloseRS(rs);
  const QJsonObject s = SheetOf(SaveAndRead(), "U");
  EXPECT_TRUE(CellOf(s, "B2")["date"].toBool());
  EXPECT_EQ(CellOf(s, "B4")["v"].toString(), "n/a");
  EXPECT_EQ(CellOf(s, "B4")["t"].toString(), "s");
  // The text from the query is stored as a date and reads back with a time part, the same form a
  // true date has.
  EXPECT_EQ(CellOf(s, "B5")["v"].toString(), "2023-03-31T00:00:00");
}

TEST_F(SheetWriters, DatabaseFormatKeepsTheHeaderCommentAndAddsNoHeading) {
  MakeTable("T", 3);
  clsExcel& ex = Started();
  auto sheet = ex.TableToSheet(conn_, "T", "T", "T|sub", true);
  ASSERT_NE(sheet, nullptr);
  // In database format the description stays as given, bar included. In heading format the same
  // bar would split caption and sub-caption into two lines.
  EXPECT_EQ(ex.CellComment(sheet, "A1"), "Tallomir T|sub\n//\n");
  EXPECT_EQ(ex.xlApp->displayCommentIndicator, -1);
}

TEST_F(SheetWriters, AnEmptyRecordsetSaysNoRowsProduced) {
  MakeTable("E", 0);
  clsExcel& ex = Started();
  auto sheet = ex.TableToSheet(conn_, "E", "E", "Empty");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Value(2, 1), Variant("No rows produced"));
  // Column 4 is Booked. With no records, not even the date column gets a number format in the row
  // that holds the message.
  EXPECT_FALSE(sheet->StyleAt(2, 4).numberFormat.has_value());
}

TEST_F(SheetWriters, TheRowsLeftOutFlagNeedsAFurtherRecord) {
  // Version 11.0 gives sheets of 65536 rows, which lets the limit be reached with a table of
  // manageable size.
  XLApplication::SetDefaultVersion("11.0");
  struct Case {
    int records;
    bool cut;
    long lastRow;
  };
  // With the header, 65535 records fill the sheet exactly and nothing is cut. Of 65540 records the
  // last five find no room. Both sheets end at row 65536, so only the flag tells them apart.
  for (const Case& c : {Case{65535, false, 65536}, Case{65540, true, 65536}}) {
    const QString name = QStringLiteral("L%1").arg(c.records);
    MakeTable(name, c.records);
    clsExcel& ex = Started("11.0");
    auto sheet = ex.TableToSheet(conn_, name, name, name);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ex.b64K, c.cut) << c.records;
    EXPECT_EQ(sheet->UsedRows(), c.lastRow) << c.records;
    // The last row holds Id 65535 in both cases: the cut falls after the last record that fits.
    EXPECT_EQ(sheet->Value(65536, 1), Variant(65535.0));
    // The header comment starts with "Tallomir" and a heading would replace it, so finding it
    // still there shows that no heading was written.
    EXPECT_EQ(ex.CellComment(sheet, "A1").startsWith("Tallomir"), c.cut) << "a cut sheet gets no heading";
    // Each round quits the application so that the next Started call does not find the previous
    // round's workbook.
    XLApplication::QuitRunning();
  }
  // The cut is reported through b64K alone; telling the user is left to the caller.
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(SheetWriters, RowsGoBelowAGivenSheetAndInTheDisplayOrder) {
  MakeTable("A", 2);
  clsExcel& ex = Started();
  auto target = ex.AddSheet("Target");
  bUseColumnOrder = true;
  // The entries are field numbers counted from 1, in the order they appear on the sheet: Booked,
  // Id, Name, Amount, Flag.
  ColumnOrder = {4, 1, 2, 3, 5};
  auto rs = svOpenRs(conn_, "Select * from [A]", "ReadOnly");
  ASSERT_NE(rs, nullptr);
  ASSERT_EQ(ex.RsToSheet(conn_, *rs, target, "A", true), target);
  EXPECT_EQ(target->Value(2, 1), Variant("Booked")) << "an empty sheet's used range is A1: the header goes to row 2";
  // Row 3 is the first record, and Id now stands in the second column.
  EXPECT_EQ(target->Value(3, 2).ToDouble(), 1.0);
  // The date format has to follow the field: it belongs on sheet column 1, where Booked went, and
  // not on its old place 4.
  EXPECT_TRUE(target->StyleAt(3, 1).numberFormat.has_value());
  svCloseRS(rs);
}

// A recordset that fails midway, and one that does not know its size.
class ProbeRecordset : public ado::MemoryRecordset {
 public:
  // Number of reads that succeed before GetValue throws; 0 turns the failure off.
  int throwAfter = 0;
  bool unknownCount = false;
  // Mutable because GetValue is const. It only counts while throwAfter is set, since the test of
  // throwAfter comes first in the condition.
  mutable int reads = 0;
  ado::AdoError GetValue(int index, Variant& out) const override {
    if (throwAfter && ++reads > throwAfter) throw std::runtime_error("read failed");
    return MemoryRecordset::GetValue(index, out);
  }
  // A count of -1 means that the size is not known.
  long long RecordCount() override { return unknownCount ? -1 : MemoryRecordset::RecordCount(); }
};

// Gives the recordset one numeric field N with the values 1 to rows. The field is appended before
// Open, and MoveFirst at the end puts the cursor back on the first record for the writer.
void Fill(ProbeRecordset& rs, int rows) {
  ado::FieldInfo f;
  f.name = "N";
  f.type = adDouble;
  rs.AppendField(f);
  rs.Open();
  for (int i = 1; i <= rows; ++i) {
    rs.AddNew();
    rs.SetValue(0, static_cast<double>(i));
    rs.Update();
  }
  rs.MoveFirst();
}

TEST_F(SheetWriters, AWriterThatFailsMidwayPutsEverythingBack) {
  clsExcel& ex = Started();
  ProbeRecordset rs;
  Fill(rs, 3000);
  // One field in 3000 records takes at least 3000 reads, so the exception comes while rows are
  // being written and not before or after.
  rs.throwAfter = 2500;
  EXPECT_THROW(ex.RsToSheet(nullptr, rs, "Broken", "B"), std::runtime_error);
  EXPECT_TRUE(ex.xlApp->screenUpdating);
  EXPECT_FALSE(status_.shown);
  // OpenWriter returns the number of the slot it took. Getting 1, 2, 3 and 4 in turn shows that
  // the failed call kept none. The loop also leaves all four taken, which the next part needs.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(OpenWriter(1, 1, ex.AddSheet("S"), 1, 1), i) << "every slot is free again";
  // No writer to be had: a failure, and the new sheet is taken out again.
  const int sheets = ex.xlApp->ActiveWorkbook()->Count();
  // The read failure is switched off and the cursor reset, so the lack of a slot is the only thing
  // left that can fail.
  rs.throwAfter = 0;
  rs.MoveFirst();
  EXPECT_EQ(ex.RsToSheet(nullptr, rs, "NoSlot", "B"), nullptr);
  EXPECT_EQ(LastErrorNumber, 108650);
  EXPECT_EQ(ex.xlApp->ActiveWorkbook()->Count(), sheets);
  // The four slots taken by the loop above are handed back by number.
  for (int i = 1; i <= 4; ++i) AbandonWriter(i);
}

TEST_F(SheetWriters, NamesWithCharactersASheetCannotHoldStillGetASheet) {
  clsExcel& ex = Started();
  // Blanks, brackets, slashes, colons, dots, hyphens, stars and question marks are dropped without
  // a substitute. An apostrophe inside the name stays, while a pair around it goes: 'Q1: 2009/10'
  // in apostrophes becomes Q1200910.
  for (const auto& [given, made] : std::vector<std::pair<QString, QString>>{
           {"Vendor's [Main] List", "Vendor'sMainList"}, {"'Q1: 2009/10'", "Q1200910"}, {"a.b-c*d?e\\f", "abcdef"}}) {
    ProbeRecordset rs;
    Fill(rs, 1);
    auto sheet = ex.RsToSheet(nullptr, rs, given, "d", true);
    ASSERT_NE(sheet, nullptr) << given.toStdString();
    EXPECT_EQ(sheet->Name(), made);
  }
  // The name is changed without asking or telling the user.
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(SheetWriters, ProgressWithoutARecordCountShowsNoPercentage) {
  clsExcel& ex = Started();
  ProbeRecordset rs;
  // 2500 records are enough to pass row 2000, where a progress text is expected.
  Fill(rs, 2500);
  rs.unknownCount = true;
  ASSERT_NE(ex.RsToSheet(nullptr, rs, "P", "P"), nullptr);
  // The row count in the session's form ("2,000", German "2.000").
  EXPECT_TRUE(status_.calls.contains("lower:Processing Row " + tl::PersonNumber(2000, 0))) << status_.calls.join(' ').toStdString();
  // A percentage needs a total. Without one, the row number is the only progress shown until the
  // closing 100.
  for (const QString& c : status_.calls) {
    if (c.startsWith("progress:")) {
      EXPECT_EQ(c, "progress:100") << "only the final 100 %";
    }
  }
  EXPECT_FALSE(status_.shown);
}

TEST_F(SheetWriters, LargeBlocksStreamAndStillReadBack) {
  clsExcel& ex = Started();
  ProbeRecordset rs;
  Fill(rs, 10000);
  auto sheet = ex.RsToSheet(nullptr, rs, "Big", "Big", true);
  ASSERT_NE(sheet, nullptr);
  EXPECT_GT(sheet->Store().Rows(), 7000) << "rows past the kept ones went to the row store";
  // The sheet keeps only a small part of the 10000 rows as cells in memory; the bound of 2100
  // would be broken if streamed rows were also held there.
  EXPECT_LT(sheet->Cells().size(), 2100u);
  // Value must reach rows that have left memory. Row 9001 holds record 9000 because of the header.
  EXPECT_EQ(sheet->Value(9001, 1), Variant(9000.0));
  // Two changes to rows already streamed out: one overwrites a value and one empties the cell.
  // Both must win over the stored row, in memory and in the saved file.
  sheet->SetValue(9001, 1, "over");
  sheet->SetValue(9002, 1, Variant());
  EXPECT_EQ(sheet->Value(9001, 1), Variant("over"));
  const QJsonObject s = SheetOf(SaveAndRead(), "Big");
  EXPECT_EQ(s["max_row"].toInt(), 10001);
  EXPECT_EQ(CellOf(s, "A10001")["v"].toDouble(), 10000);
  EXPECT_EQ(CellOf(s, "A9001")["v"].toString(), "over");
  // The emptied cell must be missing from the file, not come back with its old 9001.
  EXPECT_TRUE(CellOf(s, "A9002").isEmpty());
  EXPECT_EQ(CellOf(s, "A2500")["v"].toDouble(), 2499);
}

TEST_F(SheetWriters, ArraysGoToNewSheetsOrBelowAndAreCutAtTheLimit) {
  clsExcel& ex = Started("11.0");
  Variant a = Make2DArray(5, 2);
  // Row 1 holds H1 and H2, and the rows below hold r * 10 + c, so each value names its own place:
  // 21 is row 2, column 1.
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 2; ++c) SetElement2D(a, r, c, r == 1 ? Variant("H" + QString::number(c)) : Variant(r * 10 + c));
  ASSERT_TRUE(ex.ArrayToSheet("Stats", a, "Tallomir Stats", true, false));
  EXPECT_EQ(ex.Sheet->Name(), "Stats");
  EXPECT_EQ(ex.Sheet->frozenRows, 0);
  // The padding moves the end of the sheet from row 5 to row 10, so the next copy has to look at
  // what is used now and not at where the last copy ended.
  for (int r = 6; r <= 10; ++r) ex.Sheet->SetValue(r, 1, "pad");
  ASSERT_TRUE(ex.ArrayToSheet("Stats", a, "Tallomir Stats", true, false));
  // The second copy leaves out the array's heading row. Array rows 2 to 5 land in sheet rows 11 to
  // 14, which puts 52 in row 14, column 2.
  EXPECT_EQ(ex.Sheet->Value(11, 1), Variant(21));
  EXPECT_EQ(ex.Sheet->Value(14, 2), Variant(52));
  EXPECT_EQ(ex.Sheet->UsedRows(), 14);
  EXPECT_FALSE(ex.b64K);
  // 70000 rows exceed the 65536 of this version even on a new sheet; the call still succeeds and
  // sets b64K.
  Variant big = Make2DArray(70000, 1);
  ASSERT_TRUE(ex.ArrayToSheet("Huge", big));
  EXPECT_TRUE(ex.b64K);
  SetElement2D(big, 70000, 1, "last");
  ASSERT_TRUE(ex.ArrayToSheet("Huge", big, QString(), true));
  EXPECT_TRUE(ex.b64K) << "rows that do not fit below the sheet are reported";
}

TEST_F(SheetWriters, WriteRowReturnsItsAddress) {
  clsExcel& ex = Started();
  ex.AttachSheet(ex.AddSheet("R"));
  // Element 0 of the list is passed over and the values count from 1, so three cells are written
  // from a list of four. The address covers just those: A5:C5.
  EXPECT_EQ(ex.WriteRow(5, 3, Variant::FromList({0, "a", 2, Variant::Date(40000)}), true), "A5:C5");
  EXPECT_EQ(ex.Sheet->Value(5, 1), Variant("a"));
  EXPECT_TRUE(ex.Sheet->StyleAt(5, 3).bold.value_or(false));
}

TEST_F(SheetWriters, HeadingsCommentsAndFormats) {
  clsExcel& ex = Started();
  ex.AttachSheet(ex.AddSheet("H"));
  for (int c = 1; c <= 5; ++c) ex.Sheet->SetValue(1, c, "col" + QString::number(c));
  // A text of 150 characters would ask for a very wide column; the width check after FormatSheet
  // shows that it stops at 100.
  ex.Sheet->SetValue(2, 1, QString(150, QLatin1Char('w')));
  ex.InsertHeading(-1, "Open: Items", "Sub", "a\r\nb\n\nc<p>d");
  const XLComment* c = ex.Sheet->Comment(1, 1);
  ASSERT_NE(c, nullptr);
  // The caption and sub-caption get a line each, then a blank line and the body. In the body a
  // single line break becomes a blank, while an empty line and a <p> both become a paragraph
  // break.
  EXPECT_EQ(c->text, "Open: Items\nSub\n\na b\n\nc\n\nd");
  // The sheet uses five columns, so the comment box is placed just right of them, 2 past the left
  // edge of column 6, and level with row 2 so that it does not cover the data.
  EXPECT_DOUBLE_EQ(c->left, ex.Sheet->LeftOf(6) + 2);
  EXPECT_DOUBLE_EQ(c->top, ex.Sheet->TopOf(2));
  // The first line of the comment is taken as the caption, without its colon. A text with no line
  // feed has no caption to give.
  EXPECT_EQ(ex.ParseCellComment(c->text), "Open Items");
  EXPECT_EQ(ex.ParseCellComment("no line feed"), "");
  EXPECT_TRUE(ex.Sheet->Value(1, 6).IsEmpty()) << "no navigation cells outside a test-set run";
  ex.FormatSheet(true, QString(), true, true, true, 1);
  EXPECT_EQ(ex.Sheet->ColumnWidth(1).value_or(0), 100.0);
  ex.AddComment(ex.Sheet, "B2", "first");
  // The second call passes true and so adds to the comment instead of replacing it; %cr in the
  // text turns into a line feed.
  ex.AddComment(ex.Sheet, "B2", "second%crline", true);
  EXPECT_TRUE(ex.CellComment(ex.Sheet, "B2").startsWith("first"));
  EXPECT_TRUE(ex.CellComment(ex.Sheet, "B2").endsWith("\nsecond\nline"));
  EXPECT_EQ(ex.CellComment(ex.Sheet, "C9"), "");
  const QJsonObject s = SheetOf(SaveAndRead(), "H");
  EXPECT_EQ(s["orientation"].toString(), "landscape");
  EXPECT_EQ(s["footer_center"].toString(), "Prepared with Tallomir &D");
  EXPECT_EQ(s["footer_right"].toString(), "Page &P");
  EXPECT_TRUE(s["center_h"].toBool());
  EXPECT_EQ(CellOf(s, "A1")["comment"].toString(), "Open: Items\nSub\n\na b\n\nc\n\nd");
  EXPECT_NEAR(s["widths"].toObject()["A"].toDouble(), 100.0, 1.0);
}

TEST_F(SheetWriters, AHeadingIsTextEvenWhenItLooksLikeAFormula) {
  clsExcel& ex = Started();
  ex.AttachSheet(ex.AddSheet("F"));
  // The cell value is set directly, not through a heading, so row 5 below also covers ordinary
  // data that begins with an equals sign.
  ex.Sheet->SetValue(1, 1, "=cmd|' /C calc'!A0");
  ex.InsertHeadingEX(3, "=1+1", "=HYPERLINK(\"x\")", "");
  EXPECT_EQ(ex.Sheet->Value(5, 1), Variant("=cmd|' /C calc'!A0")) << "4 rows went in above the data";
  const QJsonObject s = SheetOf(SaveAndRead(), "F");
  // The type in the file is what counts: "s" is a text, so a spreadsheet program shows these cells
  // and does not calculate them.
  for (const char* a1 : {"A1", "A2", "A5"}) EXPECT_EQ(CellOf(s, a1)["t"].toString(), "s") << a1;
  EXPECT_EQ(CellOf(s, "A1")["v"].toString(), "=1+1");
  EXPECT_EQ(CellOf(s, "A1")["font"].toString(), "Arial");
  EXPECT_EQ(CellOf(s, "A1")["size"].toDouble(), 14);
  EXPECT_EQ(s["merged"].toArray().size(), 2);
}

TEST_F(SheetWriters, IndexSheetListsAndLinksTheOutputSheets) {
  // Must be set before InsertHeading is called, which only then writes the navigation cells. They
  // follow the last used column: with A1 and B1 filled they are C1, D1 and E1.
  bTestSetRunning = true;
  clsExcel& ex = Started();
  // Sheet B is given no caption, and the third name holds both an apostrophe and double quotes,
  // the two characters that need doubling inside links and formulas.
  for (const QString name : {"A", "B", "It's \"C\""}) {
    ex.AttachSheet(ex.AddSheet(name));
    ex.Sheet->SetValue(1, 1, "x");
    ex.Sheet->SetValue(1, 2, "y");
    ex.InsertHeading(2, name == "B" ? QString() : "Test " + name, QString(), QString());
  }
  // Without a line feed no caption can be read from the comment, so B is listed with an empty
  // first column and only its name as a link.
  ex.xlApp->ActiveWorkbook()->Sheet("B")->AddComment(1, 1).text = "no line feed";
  ex.KillDefaultSheets();
  ex.CreateIndexSheet(QString(), "Run", QString());
  ex.CreateIndexSheet(QString(), "Run", QString());  // a second run gives the same index
  auto idx = ex.xlApp->ActiveWorkbook()->Sheet(1);
  EXPECT_EQ(idx->Name(), "Index");
  // Saved under a name of its own: the links must not depend on the workbook's name.
  const QJsonObject wb = SaveAndRead("index.xlsx");
  EXPECT_EQ(tltest::SheetNames(wb), QStringList({"Index", "A", "B", "It's \"C\""}));
  const QJsonObject is = SheetOf(wb, "Index");
  EXPECT_EQ(CellOf(is, "A1")["v"].toString(), "Run");
  EXPECT_EQ(CellOf(is, "A3")["v"].toString(), "Test Set");
  // The title is in row 1 and the column headings in row 3, so the sheets are listed from row 4 in
  // workbook order.
  EXPECT_EQ(CellOf(is, "B4")["v"].toString(), "=HYPERLINK(\"#'A'!A1\",\"A\")");
  EXPECT_EQ(CellOf(is, "A4")["cached"].toString(), "Test A");
  EXPECT_EQ(CellOf(is, "A5")["cached"].toString(), "");
  // Two layers of quoting: the apostrophe is doubled within the quoted sheet name, and then each
  // double quote is doubled for the formula's string. The cached value is the plain name.
  EXPECT_EQ(CellOf(is, "B6")["v"].toString(), "=HYPERLINK(\"#'It''s \"\"C\"\"'!A1\",\"It's \"\"C\"\"\")");
  EXPECT_EQ(CellOf(is, "B6")["cached"].toString(), "It's \"C\"");
  // Six rows for three sheets show that the second run added nothing and that the index does not
  // list itself.
  EXPECT_EQ(is["max_row"].toInt(), 6);
  // Every listed cell carries the format's own hyperlink to A1 of its sheet.
  const struct {
    const char* cell;
    const char* link;
  } links[] = {{"A4", "'A'!A1"}, {"B4", "'A'!A1"}, {"A5", nullptr} /* no caption */, {"B5", "'B'!A1"},
               {"B6", "'It''s \"C\"'!A1"}, {"A3", nullptr}};
  for (const auto& l : links)
    EXPECT_EQ(CellOf(is, l.cell)["link"].toString(), l.link ? QString::fromUtf8(l.link) : QString()) << l.cell;
  const QJsonObject a = SheetOf(wb, "A");
  // The first sheet has no sheet before it, so its "<" leads to the index, while on the third
  // sheet it leads back to B.
  EXPECT_EQ(CellOf(a, "C1")["v"].toString(), "=HYPERLINK(\"#'Index'!A1\",\"<\")");
  EXPECT_EQ(CellOf(a, "D1")["v"].toString(), "=HYPERLINK(\"#'Index'!A1\",\"Index\")");
  EXPECT_EQ(CellOf(a, "E1")["v"].toString(), "=HYPERLINK(\"#'B'!A1\",\">\")");
  EXPECT_EQ(CellOf(a, "C1")["link"].toString(), "'Index'!A1");
  EXPECT_EQ(CellOf(a, "E1")["link"].toString(), "'B'!A1");
  const QJsonObject c = SheetOf(wb, "It's \"C\"");
  EXPECT_EQ(CellOf(c, "C1")["v"].toString(), "=HYPERLINK(\"#'B'!A1\",\"<\")");
  EXPECT_EQ(CellOf(c, "D1")["link"].toString(), "'Index'!A1");
  // The last sheet's ">" is emptied, link and all.
  EXPECT_TRUE(CellOf(c, "E1")["link"].isNull() || CellOf(c, "E1")["link"].toString().isEmpty());
  EXPECT_TRUE(CellOf(c, "E1")["v"].isNull() || CellOf(c, "E1")["v"].toString().isEmpty());
}

// The links as LibreOffice reads them: converted (headless) to its flat document format, every
// link of the index names, in its own notation ("#'Sheet'.A1"), a sheet the document has.
TEST_F(SheetWriters, LibreOfficeFollowsTheIndexLinksToTheirSheets) {
  const QString soffice = tltest::SpreadsheetProgram();
  if (soffice.isEmpty()) {
    // A missing program skips the test on a developer's machine but fails it under CI, where a
    // skip could go unnoticed.
    if (qgetenv("CI") == "true") FAIL() << "soffice is required under CI";
    GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  }
  bTestSetRunning = true;
  clsExcel& ex = Started();
  const QStringList names{"Sales 2026", "It's B"};
  for (const QString& name : names) {
    ex.AttachSheet(ex.AddSheet(name));
    ex.Sheet->SetValue(1, 1, "x");
    ex.InsertHeading(1, "Test " + name, QString(), QString());
  }
  ex.KillDefaultSheets();
  ex.CreateIndexSheet(QString(), "Run", QString());
  const QString file = dir_ + "/links.xlsx";
  QString error;
  ASSERT_TRUE(ex.xlApp->ActiveWorkbook()->SaveAs(file, &error)) << error.toStdString();

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The home folder and the profile both lie in the test's folder, so the conversion neither
  // depends on the user's own settings nor gets handed to an office instance already running on
  // them.
  env.insert("HOME", dir_);
  p.setProcessEnvironment(env);
  p.start(soffice, {"--headless", "-env:UserInstallation=file://" + dir_ + "/lo-profile", "--convert-to", "fods",
                    "--outdir", dir_ + "/converted", file});
  // The program has to build a new profile on this first start, hence the long wait.
  ASSERT_TRUE(p.waitForFinished(180000));
  QFile converted(dir_ + "/converted/links.fods");
  ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();

  // Sheet by sheet, the in-document links it holds: a text cell's link is a link in its text, a
  // formula cell's is a link of the cell's style.
  QMap<QString, QStringList> links;
  QMap<QString, QString> styleLinks;
  // The name of the style and table last opened. Child elements follow their parent in the stream,
  // so a link or cell belongs to the name held here.
  QString table, style;
  QXmlStreamReader xml(&converted);
  // One pass is enough because the flat format puts the styles before the sheets: styleLinks is
  // filled by the time the first cell asks for it.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = xml.qualifiedName();
    const QXmlStreamAttributes at = xml.attributes();
    if (name == QLatin1String("style:style")) style = at.value("style:name").toString();
    if (name == QLatin1String("style:hyperlink")) styleLinks[style] = at.value("xlink:href").toString();
    if (name == QLatin1String("table:table")) table = at.value("table:name").toString();
    if (name == QLatin1String("table:table-cell") && styleLinks.contains(at.value("table:style-name").toString()))
      links[table] << styleLinks[at.value("table:style-name").toString()];
    if (name == QLatin1String("text:a") && at.value("xlink:href").startsWith('#')) links[table] << at.value("xlink:href").toString();
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  auto sheetOf = [](const QString& href) {  // "#'It''s B'.A1" -> "It's B"
    // Only the part after the last dot is cut off, so a dot within a sheet name would survive. The
    // outer apostrophes go first, then the doubled ones inside become single.
    QString inner = href.mid(1).section('.', 0, -2);
    if (inner.startsWith('\'') && inner.endsWith('\'')) inner = inner.mid(1, inner.size() - 2).replace("''", "'");
    return inner;
  };
  QStringList targets;
  for (const QString& href : links.value("Index")) targets << sheetOf(href);
  // Each listed sheet twice (the test-set caption and the sheet's name).
  EXPECT_EQ(targets, QStringList({names[0], names[0], names[1], names[1]}));
  for (const QString& href : links.value("Index")) EXPECT_TRUE(href.endsWith(".A1")) << href.toStdString();
  // The navigation cells lead to the index and to the neighbouring sheet.
  QStringList first;
  // The first of the two sheets: its "<" and "Index" cells both lead to the index and its ">" to
  // the second sheet.
  for (const QString& href : links.value(names[0])) first << sheetOf(href);
  EXPECT_TRUE(first.contains("Index"));
  EXPECT_TRUE(first.contains(names[1]));
  // No link may lead to a sheet the document lacks. The index's own links are let through here
  // because their targets were compared exactly above.
  for (const QString& sheet : links.keys())
    for (const QString& href : links.value(sheet))
      EXPECT_TRUE(sheet == "Index" || sheetOf(href) == "Index" || names.contains(sheetOf(href))) << href.toStdString();
}

}  // namespace
