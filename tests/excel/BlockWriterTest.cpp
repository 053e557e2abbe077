// The block writer's slots, blocks, row limit and date typing, and the current-output stream.
#include "ExcelTestSupport.h"

#include "excel/XLWriter.h"

namespace {

using namespace tl;
using tltest::CellOf;
using tltest::ExcelTest;
using tltest::SheetOf;

// The returned vector dies at the end of the calling statement, so its data() pointer is good only
// inside the BufferRow call it is passed to.
std::vector<Variant> Row(std::initializer_list<Variant> v) { return v; }

TEST_F(ExcelTest, WriterSlotsAreHandedOutAndReturned) {
  clsExcel& ex = Started();
  auto s = ex.AddSheet("W");
  // A writer of no columns is refused with slot 0, the same answer a fifth open gets while all
  // four slots are taken.
  EXPECT_EQ(OpenWriter(1000, 0, s, 1, 1), 0);
  int opened[4];
  for (int i = 0; i < 4; ++i) opened[i] = OpenWriter(10, 2, s, 1, 1);
  EXPECT_EQ(opened[0], 1);
  EXPECT_EQ(opened[3], 4);
  EXPECT_EQ(OpenWriter(10, 2, s, 1, 1), 0);
  CloseWriter(opened[2]);
  EXPECT_EQ(OpenWriter(10, 2, s, 1, 1), 3);
  for (int i = 1; i <= 4; ++i) CloseWriter(i);
  BufferRow(0, 1, Row({1, 2}).data(), 2);  // slot 0 ignores everything
  EXPECT_TRUE(FlushWriter(0));
  // Slot 0 is accepted quietly, so a refused open can be used like any other; a number above the
  // four slots throws.
  EXPECT_THROW(FlushWriter(5), VbError);
}

TEST_F(ExcelTest, RowsReachTheSheetInBlocksAndDatesAreFormattedCellByCell) {
  clsExcel& ex = Started();
  auto s = ex.AddSheet("W");
  const int slot = OpenWriter(1000, 3, s, 1, 1);
  for (long r = 1; r <= 2500; ++r) {
    // Column 2 holds dates, except row 3 which holds a text; column 3 a text, then a date last.
    const Variant second = r == 3 ? Variant("n/a") : Variant::Date(40000 + r);
    const Variant third = r == 2500 ? Variant::Date(41000) : Variant("t" + QString::number(r));
    BufferRow(slot, r, Row({static_cast<double>(r), second, third}).data(), 3);
    // Nothing has been written yet: a sheet without rows still reports one used row.
    if (r == 1000) {
      EXPECT_EQ(s->UsedRows(), 1) << "a full block waits for the next row";
    }
    // Row 1001 pushes out the 1000 rows before it and itself stays in the buffer until a later
    // write or the close.
    if (r == 1001) {
      EXPECT_EQ(s->UsedRows(), 1000);
    }
  }
  ASSERT_TRUE(CloseWriter(slot));
  EXPECT_EQ(s->UsedRows(), 2500);
  const QJsonObject sheet = SheetOf(SaveAndRead(), "W");
  EXPECT_EQ(CellOf(sheet, "A2500")["v"].toDouble(), 2500);
  EXPECT_TRUE(CellOf(sheet, "B2")["date"].toBool());
  EXPECT_EQ(CellOf(sheet, "B2")["v"].toString(), "2009-07-08T00:00:00");
  EXPECT_EQ(CellOf(sheet, "B3")["t"].toString(), "s");
  EXPECT_EQ(CellOf(sheet, "B3")["fmt"].toString(), "General");
  EXPECT_TRUE(CellOf(sheet, "B4")["date"].toBool());
  EXPECT_EQ(CellOf(sheet, "C2499")["fmt"].toString(), "General") << "texts before a date keep their format";
  EXPECT_TRUE(CellOf(sheet, "C2500")["date"].toBool());
}

// Buffered row r lands on sheet row 65000 + r - 1, so row 537 is the last to fit, on 65536. The
// first block loses 463 rows and the second all 1000, which makes 1463 cut, yet the user is warned
// once.
TEST_F(ExcelTest, RowsBeyondTheLimitAreCutWithOneWarning) {
  clsExcel& ex = Started("11.0");
  auto s = ex.AddSheet("W");
  int slot = OpenWriter(1000, 1, s, 65000, 1);
  for (long r = 1; r <= 2000; ++r) BufferRow(slot, r, Row({static_cast<double>(r)}).data(), 1);
  CloseWriter(slot);
  EXPECT_EQ(s->UsedRows(), 65536);
  EXPECT_EQ(s->Value(65536, 1), Variant(537.0));
  EXPECT_EQ(WriterRowsCut(slot), 2000 - 537);
  EXPECT_EQ(Prompts(), QStringList({"Warning: Excel row limit exceeded"}));
  // A block that starts past the last row writes nothing at all.
  slot = OpenWriter(10, 1, s, 70000, 1);
  BufferRow(slot, 1, Row({"late"}).data(), 1);
  CloseWriter(slot);
  EXPECT_EQ(s->Value(65536, 1), Variant(537.0));
  // The warning is given once per writer: the second writer adds its own to the first one's.
  EXPECT_EQ(messages_.calls.size(), 2u);
}

// A flush writes only the rows passed to CountWriterRow. Cells of the row still being filled stay
// buffered, and that row keeps its number afterwards, so column 2 of row 2 joins the text buffered
// before the flush.
TEST_F(ExcelTest, FlushKeepsTheCellsOfAnUnfinishedRow) {
  clsExcel& ex = Started();
  auto s = ex.AddSheet("W");
  const int slot = OpenWriter(1000, 2, s, 1, 1);
  BufferCell(slot, 1, 1, "first");
  CountWriterRow(slot);
  BufferCell(slot, 2, 1, "second");  // not counted yet
  FlushWriter(slot);
  EXPECT_EQ(s->Value(1, 1), Variant("first"));
  EXPECT_TRUE(s->Value(2, 1).IsEmpty());
  BufferCell(slot, 2, 2, "more");
  CountWriterRow(slot);
  CloseWriter(slot);
  EXPECT_EQ(s->Value(2, 1), Variant("second"));
  EXPECT_EQ(s->Value(2, 2), Variant("more"));
  EXPECT_THROW(BufferCell(OpenWriter(5, 2, s, 1, 1), 1, 3, 1), VbError);
  // The writer opened in the throwing statement is never closed there, and slots outlive a test,
  // so all four are given back; numbers that were not open are accepted too.
  for (int i = 1; i <= 4; ++i) AbandonWriter(i);
}

TEST_F(ExcelTest, OutputStreamWritesRowsThenAppliesQueuedFormats) {
  clsExcel& ex = Started();
  auto s = ex.AddSheet("Report");
  OpenOutput(1, s);
  WriteOutputCell(1, "Title");
  QueueRowFormat(XLCurrentRow, 1, 1, true, std::nullopt, std::nullopt, 2, 55);
  NextOutputRow();
  // With the title's format this makes 130 queued entries, more than 128, and the capacity then
  // stands at 256. The formats are queued before row 2 has any cells, since they are applied only
  // at the flush.
  for (int i = 0; i < 129; ++i) QueueRowFormat(2, 1, 2, false, -4152, QStringLiteral("0.00"));
  EXPECT_EQ(FormatQueueCapacity(), 256);
  WriteOutputCell(1, 1.5);
  WriteOutputCell(2, Variant::Date(40000));
  NextOutputRow();
  WriteOutputCell(1, "unfinished");
  FlushOutput();
  EXPECT_EQ(QueuedFormatCount(), 0);
  EXPECT_EQ(s->Value(2, 1), Variant(1.5));
  QueueRowFormat(3, 1, 1, true);  // queued after the last flush: dropped by the close
  // Completes row 3, so that the close writes it; the flush had left it in the buffer.
  NextOutputRow();
  CloseOutput();
  EXPECT_EQ(s->Value(3, 1), Variant("unfinished")) << "the unfinished row survived the flush";
  const QJsonObject sheet = SheetOf(SaveAndRead(), "Report");
  EXPECT_TRUE(CellOf(sheet, "A1")["bold"].toBool());
  EXPECT_EQ(CellOf(sheet, "A1")["fill"].toString(), "FF333399");
  EXPECT_EQ(CellOf(sheet, "G1")["fill"].toString(), "FF333399") << "the colour band runs to column G";
  EXPECT_FALSE(CellOf(sheet, "G1")["bold"].toBool());
  EXPECT_EQ(CellOf(sheet, "A2")["fmt"].toString(), "0.00");
  EXPECT_FALSE(CellOf(sheet, "A3")["bold"].toBool());
}

// The stream takes 65536 - 3 = 65533 rows. After the last of them the current row is 65534, the
// truncated flag is up and the first warning has been shown. Rows finished from then on are only
// counted, and the close reports their number.
TEST_F(ExcelTest, OutputStreamStopsThreeRowsShortOfTheLimit) {
  clsExcel& ex = Started("11.0");
  auto s = ex.AddSheet("Report");
  OpenOutput(1, s);
  for (long r = 1; r <= 65533; ++r) {
    WriteOutputCell(1, static_cast<double>(r));
    NextOutputRow();
  }
  EXPECT_TRUE(bOutputTruncated);
  EXPECT_EQ(XLCurrentRow, 65534);
  ASSERT_EQ(messages_.calls.size(), 1u);
  EXPECT_EQ(messages_.calls[0].prompt,
            "Warning: The number of rows generated exceeds 65536. All subsequent output rows will be truncated");
  for (int i = 0; i < 10; ++i) {
    WriteOutputCell(1, "dropped");
    NextOutputRow();
  }
  // The current row stands still while rows are dropped, so it cannot serve to count them.
  EXPECT_EQ(XLCurrentRow, 65534);
  CloseOutput();
  EXPECT_EQ(messages_.calls.back().prompt, "Warning: 10 rows truncated");
  EXPECT_EQ(s->Value(65533, 1), Variant(65533.0));
  EXPECT_TRUE(s->Value(65534, 1).IsEmpty());
}

}  // namespace
