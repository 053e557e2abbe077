// Cell addresses, column letters, serial dates and identifier checks.
#include "ExcelTestSupport.h"

namespace {

using namespace tl;

// Letters count in base 26 without a zero digit: 52 is 1*26+26, hence AZ, and 53 rolls over to BA;
// 702 is the last two-letter column and 703 the first with three. Zero has no letter and gives an
// empty string.
TEST(ExcelAddresses, ColumnLetters) {
  const std::vector<std::pair<int, QString>> cases = {{1, "A"},   {26, "Z"},   {28, "AB"}, {52, "AZ"}, {53, "BA"},
                                                      {256, "IV"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""}};
  clsExcel ex;
  for (const auto& [n, letters] : cases) {
    EXPECT_EQ(ExcelColumnLetter(n), letters) << n;
    EXPECT_EQ(ex.ColumnLetter(n), letters) << n;
  }
}

// Argument order differs between the builders: those for ranges and cells take the row before the
// column, those for a column range take the column, then its first and last row. MakeColumnRange
// shortens a single row to one cell, C5, while MakeRange keeps both corners, A7:A7.
TEST(ExcelAddresses, BuiltAddressesAgreeBetweenClassAndModule) {
  clsExcel ex;
  EXPECT_EQ(ex.MakeRange(1, 1, 10, 28), "A1:AB10");
  EXPECT_EQ(ExcelRangeA1(1, 1, 10, 28), "A1:AB10");
  EXPECT_EQ(ex.MakeColumnRange(3, 5, 5), "C5");
  EXPECT_EQ(ex.MakeColumnRange(1, 7, 7), "A7");
  EXPECT_EQ(ex.MakeRange(7, 1, 7, 1), "A7:A7");
  EXPECT_EQ(ExcelColumnRangeA1(2, 3, 9), "B3:B9");
  EXPECT_EQ(ex.MakeEntireColumnRange(28), "AB:AB");
  EXPECT_EQ(ex.MakeRCColumnRange(2, 2, 13), "R2C2:R13C2");
  EXPECT_EQ(ExcelColumnRangeRC(2, 2, 13), "R2C2:R13C2");
  EXPECT_EQ(ex.MakeRCCellRange(4, 5), "R4C5");
  EXPECT_EQ(ex.MakeRCRange(1, 2, 3, 4), "R1C2:R3C4");
  EXPECT_EQ(ex.MakeCellRange(12, 3), "C12");
}

TEST(ExcelAddresses, RowAndColumnFromRC) {
  clsExcel ex;
  for (const QString& rc : {QStringLiteral("R12C4"), QStringLiteral("R12,C4"), QStringLiteral("r12c4")}) {
    EXPECT_EQ(ex.GetRowFromRC(rc), 12) << rc.toStdString();
    EXPECT_EQ(ex.GetColFromRC(rc), 4) << rc.toStdString();
  }
  // Of a range, the corner before the colon is read: R1C1:R5C5 gives 1 and 1, not 5.
  EXPECT_EQ(ex.GetRowFromRC("R1C1:R5C5"), 1);
  EXPECT_EQ(ex.GetColFromRC("R1C1:R5C5"), 1);
}

TEST(ExcelAddresses, SerialDatesAndNumbers) {
  clsExcel ex;
  EXPECT_EQ(ex.FormatDate(Variant::Date(40179.5)), Variant(40179.5));
  EXPECT_EQ(ExcelToDouble(Variant(12)), Variant(12.0));
  EXPECT_EQ(ExcelToDouble(Variant("3.5")), Variant(3.5));
  // What cannot be converted comes back as Empty, without an exception and without a zero that
  // could pass for a value.
  EXPECT_TRUE(ex.FormatDate(Variant("not a number")).IsEmpty());
  EXPECT_TRUE(ExcelToDouble(Variant::Null()).IsEmpty());
}

TEST(ExcelAddresses, Identifiers) {
  const std::vector<std::pair<QString, bool>> cases = {{"Amount_2", true}, {"x9", true},        {"2Amount", false},
                                                       {"Net Amount", false}, {"Amount-2", false}, {"", false},
                                                       {QString::fromUtf8("Caf\xc3\xa9"), false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsValidIdentifier(text), ok) << text.toStdString();
}

TEST(ExcelAddresses, ParseA1) {
  XLRect r;
  ASSERT_TRUE(ParseA1Range("B3", r));
  EXPECT_EQ(r.r1, 3);
  EXPECT_EQ(r.c1, 2);
  // Dollar signs are ignored and the corners sorted: $C$4:A1 gives rows 1 to 4 and 3 as the last
  // column.
  ASSERT_TRUE(ParseA1Range("$C$4:A1", r));
  EXPECT_EQ(r.r1, 1);
  EXPECT_EQ(r.c2, 3);
  EXPECT_EQ(r.r2, 4);
  ASSERT_TRUE(ParseA1Range("C:C", r));
  EXPECT_EQ(r.r2, 1048576);
  ASSERT_TRUE(ParseA1Range("1:1", r));
  EXPECT_EQ(r.c2, kXLMaxColumns);
  EXPECT_FALSE(ParseA1Range("hello world", r));
  EXPECT_FALSE(ParseA1Range("A0", r));
}

}  // namespace
