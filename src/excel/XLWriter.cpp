/*
 * Collects rows of cell values in memory, hands them to a worksheet in blocks and adds the date
 * format to cells that held dates. BufferRow and BufferCell place values by a row number counted
 * from the writer's first row; FlushWriter moves the block to the sheet and shifts the window on.
 * The output stream sits on top: OpenOutput takes a slot, WriteOutputCell and NextOutputRow fill
 * it, and FlushOutput applies the queued formats once the rows are out. CloseOutput drops formats
 * still queued, so FlushOutput has to come before it.
 */
#include "excel/XLWriter.h"

#include "excel/XLUtils.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

#include <array>
#include <vector>

namespace tl {

namespace {

// nBuffered and nFlushed count the writer's own rows, while nextRow is the sheet row where the
// first buffer row lands. FlushWriter moves nextRow and nFlushed by the same amount, so their
// difference stays constant, and WriteOutputCell relies on that.
struct XLWriterSlot {
  bool bInUse = false;
  int chunkRows = 0;
  int nBuffered = 0;
  long nFlushed = 0;
  int nColumns = 0;
  std::vector<Variant> cellValues;  // chunkRows + 1 rows (the last holds an unfinished row) x nColumns
  std::vector<char> isDate;
  std::shared_ptr<XLWorksheet> targetSheet;
  long nextRow = 1;
  int startCol = 1;
  long rowsCut = 0;
};

// Index 0 is never opened, so OpenSlot(0) gives null and writer calls on slot 0 fall through.
std::array<XLWriterSlot, 5> XLWriters;
bool bRowLimitWarned = false;

XLWriterSlot* OpenSlot(int slot) {
  if (slot < 0 || slot > 4) throw VbError(9, QStringLiteral("Subscript out of range"));
  XLWriterSlot& s = XLWriters[slot];
  return s.bInUse ? &s : nullptr;
}

void ResetBuffer(XLWriterSlot& s) {
  s.cellValues.assign(static_cast<size_t>(s.chunkRows + 1) * s.nColumns, Variant());
  s.isDate.assign(s.cellValues.size(), 0);
}

// Types value into buffer cell (r, c), both from 1.
void TypeCell(XLWriterSlot& s, int r, int c, const Variant& v) {
  const size_t at = static_cast<size_t>(r - 1) * s.nColumns + (c - 1);
  if (v.IsDate()) {
    s.cellValues[at] = ExcelToDouble(v);
    s.isDate[at] = s.cellValues[at].IsEmpty() ? 0 : 1;
  } else {
    s.cellValues[at] = v;
    s.isDate[at] = 0;
  }
}

void WarnRowLimit() {
  if (!bRowLimitWarned) ShowMessage(GetMessageText(1024, QStringLiteral("Warning: Excel row limit exceeded")));
  bRowLimitWarned = true;
}

}  // namespace

int OpenWriter(int chunkRows, int nCols, const std::shared_ptr<XLWorksheet>& sheet, long startRow, int startCol) {
  // The flag is shared by the four slots, so the row-limit message appears once per OpenWriter
  // call, and opening one writer lets another warn again.
  bRowLimitWarned = false;
  if (nCols < 1 || chunkRows < 1 || !sheet || startCol < 1) return 0;
  for (int i = 1; i <= 4; ++i) {
    XLWriterSlot& s = XLWriters[i];
    if (s.bInUse) continue;
    s = XLWriterSlot{};
    s.bInUse = true;
    s.chunkRows = chunkRows;
    s.nColumns = nCols;
    s.targetSheet = sheet;
    s.nextRow = startRow;
    s.startCol = startCol;
    ResetBuffer(s);
    return i;
  }
  return 0;
}

void BufferRow(int slot, long rowNo, const Variant* values, int nCols, bool) {
  XLWriterSlot* s = OpenSlot(slot);
  if (!s) return;
  // A full block goes out before the new row is counted, so the row number is taken against the
  // shifted window. With chunkRows 1000, row 1001 flushes the first 1000 and lands in buffer row
  // 1.
  if (s->nBuffered == s->chunkRows) FlushWriter(slot);
  ++s->nBuffered;
  const long r = rowNo - s->nFlushed;
  // Rows have to come in rising order: one that was already flushed gives r below 1, and its
  // values are dropped.
  if (r < 1 || r > s->chunkRows) return;
  for (int i = 1; i <= nCols && i <= s->nColumns; ++i) TypeCell(*s, static_cast<int>(r), i, values[i - 1]);
}

void BufferRow(int slot, long rowNo, const Variant& rowValues, int nCols, bool format) {
  std::vector<Variant> row(static_cast<size_t>(std::max(0, nCols)));
  if (const VArray* a = rowValues.Array(); a && a->bounds.size() == 1) {
    for (int i = 1; i <= nCols; ++i) {
      // Array indexes are taken as column numbers from 1. An array running from 0 to 3 with nCols
      // 3 gives elements 1, 2 and 3, and columns the array does not reach stay Empty.
      const int idx = i - a->bounds[0].first;
      if (i >= a->bounds[0].first && i <= a->bounds[0].second) row[i - 1] = a->items[static_cast<size_t>(idx)];
    }
  }
  BufferRow(slot, rowNo, row.data(), nCols, format);
}

void BufferCell(int slot, long rowNo, int col, const Variant& value, bool) {
  XLWriterSlot* s = OpenSlot(slot);
  if (!s) return;
  if (s->nBuffered == s->chunkRows) FlushWriter(slot);
  const long r = rowNo - s->nFlushed;
  // One row past the counted ones may be filled before it is counted (the unfinished row).
  if (r < 1 || r > s->chunkRows + 1) return;
  if (col < 1 || col > s->nColumns) throw VbError(9, QStringLiteral("Subscript out of range"));
  TypeCell(*s, static_cast<int>(r), col, value);
}

void CountWriterRow(int slot) {
  if (XLWriterSlot* s = OpenSlot(slot)) ++s->nBuffered;
}

bool FlushWriter(int slot) {
  XLWriterSlot* s = OpenSlot(slot);
  if (!s || s->nBuffered == 0) return true;
  const long maxRows = ExcelMaxRows();
  const long r1 = s->nextRow;
  long r2 = s->nextRow + s->nBuffered - 1;
  bool ok = true;
  long rowsToWrite = s->nBuffered;
  if (r1 > maxRows) {
    // A block that starts beyond the last sheet row writes nothing.
    rowsToWrite = 0;
    WarnRowLimit();
  } else if (r2 > maxRows) {
    // Rows up to the limit are kept: with a limit of 65536, a block of 10 rows starting at 65530
    // writes 7 and adds 3 to rowsCut.
    r2 = maxRows;
    rowsToWrite = r2 - r1 + 1;
    WarnRowLimit();
  }
  s->rowsCut += s->nBuffered - rowsToWrite;
  const int nCols = s->nColumns;
  // Rows counted but beyond the block's window hold nothing; write the counted part of the buffer.
  const long inBuffer = std::min<long>(rowsToWrite, s->chunkRows);
  if (inBuffer > 0) {
    ok = s->targetSheet->SetBlock(static_cast<int>(r1), s->startCol, s->cellValues.data(), static_cast<int>(inBuffer), nCols);
    const QString dateFormat = XLDateFormatText();
    XLStyle dated;
    dated.numberFormat = dateFormat;
    for (int c = 1; c <= nCols; ++c) {
      long runStart = 0;
      // One step past the last row closes a run that reaches the end of the block. Dates in buffer
      // rows 3 to 5 with r1 = 11 set runStart to 3 and are formatted at r = 6 as sheet rows 13 to
      // 15, in one call instead of three.
      for (long r = 1; r <= inBuffer + 1; ++r) {
        const bool d = r <= inBuffer && s->isDate[static_cast<size_t>(r - 1) * nCols + (c - 1)];
        if (d && !runStart) runStart = r;
        if (!d && runStart) {
          const int col = s->startCol + c - 1;
          s->targetSheet->ApplyStyle({static_cast<int>(r1 + runStart - 1), col, static_cast<int>(r1 + r - 2), col}, dated);
          runStart = 0;
        }
      }
    }
  }
  // nextRow, nFlushed and the buffer stay put on failure, so the rows do not count as flushed.
  if (!ok) return false;
  // The row after the counted ones may already hold cells of an unfinished row: it moves to the
  // front of the new block.
  std::vector<Variant> carry;
  std::vector<char> carryDate;
  // The buffer has one spare row: with chunkRows 1000 it holds 1001, and nBuffered 1000 points at
  // the last of them. A higher count has no row left to copy.
  if (s->nBuffered <= s->chunkRows) {
    const size_t at = static_cast<size_t>(s->nBuffered) * nCols;
    carry.assign(s->cellValues.begin() + at, s->cellValues.begin() + at + nCols);
    carryDate.assign(s->isDate.begin() + at, s->isDate.begin() + at + nCols);
  }
  // The counters move by the counted rows, cut ones included, so row numbers keep matching and a
  // later block is recognised as lying beyond the limit.
  s->nextRow += s->nBuffered;
  s->nFlushed += s->nBuffered;
  s->nBuffered = 0;
  ResetBuffer(*s);
  if (!carry.empty()) {
    std::copy(carry.begin(), carry.end(), s->cellValues.begin());
    std::copy(carryDate.begin(), carryDate.end(), s->isDate.begin());
  }
  return true;
}

bool CloseWriter(int slot) {
  XLWriterSlot* s = OpenSlot(slot);
  if (!s) return true;
  const bool ok = FlushWriter(slot);
  AbandonWriter(slot);
  return ok;
}

void AbandonWriter(int slot) {
  XLWriterSlot* s = OpenSlot(slot);
  if (!s) return;
  const long cut = s->rowsCut;
  *s = XLWriterSlot{};
  s->rowsCut = cut;  // readable until the slot is opened again
}

long WriterRowsCut(int slot) {
  if (slot < 0 || slot > 4) return 0;
  return XLWriters[slot].rowsCut;
}

// ---------------------------------------------------------------------------------------------
// Current-output stream

int XLCurrentSlot = 0;
long XLCurrentRow = 0;
bool bOutputTruncated = false;
long nTruncatedRows = 0;

namespace {

struct XLFormatEntry {
  XLRect range;
  bool bBold = false;
  std::optional<int> hAlignment;
  std::optional<QString> numFormat;
  std::optional<int> interiorColorIndex;
  std::optional<int> fontColorIndex;
  long colourRow = 0;
};

std::vector<XLFormatEntry> XLFormatQueue;
long nQueueCapacity = 0;
std::shared_ptr<XLWorksheet> OutputSheet;

// Entries go on in queue order, so a later one for the same cells is laid over an earlier one.
// Bold, alignment and number format cover the entry's own columns, but the colours cover columns 1
// to 7 of the row whatever those columns are.
void ApplyFormatQueue() {
  if (!OutputSheet) return;
  for (const XLFormatEntry& e : XLFormatQueue) {
    XLStyle cells;
    if (e.bBold) cells.bold = true;
    cells.hAlign = e.hAlignment;
    cells.numberFormat = e.numFormat;
    OutputSheet->ApplyStyle(e.range, cells);
    XLStyle band;
    if (e.fontColorIndex) band.fontColorIndex = e.fontColorIndex;
    if (e.interiorColorIndex) {
      band.interiorColorIndex = e.interiorColorIndex;
      band.pattern = 1;
    }
    OutputSheet->ApplyStyle({static_cast<int>(e.colourRow), 1, static_cast<int>(e.colourRow), 7}, band);
  }
}

}  // namespace

// A stream still open must be closed first, because its slot number is overwritten here. When no
// slot is free, XLCurrentSlot is 0 and OutputSheet null, and the stream's cells and formats go
// nowhere.
void OpenOutput(long startRow, const std::shared_ptr<XLWorksheet>& sheet) {
  // The writer starts where the row numbers start, so a start row other than 1 lines up too.
  XLCurrentSlot = OpenWriter(1000, 32, sheet, startRow, 1);
  nTruncatedRows = 0;
  bOutputTruncated = false;
  XLCurrentRow = startRow;
  XLFormatQueue.clear();
  nQueueCapacity = 128;
  XLFormatQueue.reserve(128);
  OutputSheet = XLCurrentSlot ? sheet : nullptr;
}

void WriteOutputCell(int col, const Variant& value, bool format) {
  if (bOutputTruncated) return;  // the frozen row is never written
  // The writer's rows count from the stream's start row.
  const XLWriterSlot* s = XLCurrentSlot ? &XLWriters[XLCurrentSlot] : nullptr;
  if (!s || !s->bInUse) return;
  // The difference gives the start row even after flushes. A stream opened at row 5 has
  // XLCurrentRow 5 for its first cells, which becomes writer row 1.
  const long startRow = s->nextRow - s->nFlushed;
  BufferCell(XLCurrentSlot, XLCurrentRow - startRow + 1, col, value, format);
}

void NextOutputRow() {
  if (bOutputTruncated) {
    ++nTruncatedRows;
    return;
  }
  CountWriterRow(XLCurrentSlot);
  ++XLCurrentRow;
  const long maxRows = ExcelMaxRows();
  // With 1048576 rows the stream freezes when the current row reaches 1048574, so 1048573 is the
  // last row that can be written. Later calls just count the dropped rows.
  if (XLCurrentRow >= maxRows - 2) {
    bOutputTruncated = true;
    ShowMessage(GetMessageText(1027, QStringLiteral("Warning: The number of rows generated exceeds ") + QString::number(maxRows) +
                                         QStringLiteral(". All subsequent output rows will be truncated")));
  }
}

void QueueRowFormat(long row, int col1, int col2, bool bBold, std::optional<int> hAlign, std::optional<QString> numFormat,
                    std::optional<int> fontColorIndex, std::optional<int> interiorColorIndex) {
  // The vector grows by itself; this number is what FormatQueueCapacity reports. The 129th entry
  // raises it from 128 to 256.
  if (static_cast<long>(XLFormatQueue.size()) >= nQueueCapacity) nQueueCapacity += 128;
  XLFormatEntry e;
  e.range = {static_cast<int>(row), col1, static_cast<int>(row), col2};
  e.bBold = bBold;
  e.hAlignment = hAlign;
  e.numFormat = numFormat;
  e.fontColorIndex = fontColorIndex;
  e.interiorColorIndex = interiorColorIndex;
  e.colourRow = row;
  XLFormatQueue.push_back(std::move(e));
}

void FlushOutput() {
  FlushWriter(XLCurrentSlot);
  ApplyFormatQueue();
  XLFormatQueue.clear();
}

void CloseOutput() {
  CloseWriter(XLCurrentSlot);
  if (bOutputTruncated && nTruncatedRows > 0)
    ShowMessage(GetMessageText(1025, QStringLiteral("Warning: ")) + QString::number(nTruncatedRows) +
                GetMessageText(1026, QStringLiteral(" rows truncated")));
  XLFormatQueue.clear();
  OutputSheet.reset();
  XLCurrentSlot = 0;
}

long QueuedFormatCount() { return static_cast<long>(XLFormatQueue.size()); }
long FormatQueueCapacity() { return nQueueCapacity; }

}  // namespace tl
