#pragma once
// The block writer and the current-output stream.
//
// A writer is a numbered slot (1 to 4) bound to one worksheet: rows of values are buffered and
// reach the sheet a block at a time, cut at the row limit (ExcelMaxRows). Slot 0 means "no
// writer"; every operation on it does nothing. Dates become serial numbers, and each cell that
// held a date gets the date format (cell by cell, so a text in a date column keeps its own
// format).
//
// The current-output stream writes a report row by row through one slot, queues formats for its
// rows and applies them after the rows are on the sheet; it stops three rows short of the limit
// with a warning and reports the rows it dropped. There is one stream at a time.
//
// User-interface thread only; module-wide state.

#include "excel/XLModel.h"
#include "shared/Variant.h"

#include <memory>
#include <optional>

namespace tl {

// Opens a slot; 0 when nCols is below 1, chunkRows below 1, there is no sheet, or all four slots
// are open.
int OpenWriter(int chunkRows, int nCols, const std::shared_ptr<XLWorksheet>& sheet, long startRow, int startCol);
// Stores row rowNo (values(1 .. nCols) of a one-dimensional array, or the first nCols elements of
// values) and counts it.
void BufferRow(int slot, long rowNo, const Variant* values, int nCols, bool format = false);
void BufferRow(int slot, long rowNo, const Variant& rowValues, int nCols, bool format = false);
// Stores one cell of row rowNo without counting the row. Raises VbError 9 for a column outside
// the slot's columns.
void BufferCell(int slot, long rowNo, int col, const Variant& value, bool format = false);
// Counts one finished row made of single cells.
void CountWriterRow(int slot);
// Writes the counted rows of the current block; cells of a row not yet counted are kept for the
// next block. False when the sheet could not take them.
bool FlushWriter(int slot);
// Writes what is left and frees the slot.
bool CloseWriter(int slot);
// Frees the slot without writing (a writer that failed midway).
void AbandonWriter(int slot);
// Rows the slot could not write because they fell beyond the row limit.
long WriterRowsCut(int slot);

// ---- Current-output stream ----
extern int XLCurrentSlot;
extern long XLCurrentRow;
extern bool bOutputTruncated;
extern long nTruncatedRows;

void OpenOutput(long startRow, const std::shared_ptr<XLWorksheet>& sheet);
void WriteOutputCell(int col, const Variant& value, bool format = false);
void NextOutputRow();
void QueueRowFormat(long row, int col1, int col2, bool bBold, std::optional<int> hAlign = std::nullopt,
                    std::optional<QString> numFormat = std::nullopt, std::optional<int> fontColorIndex = std::nullopt,
                    std::optional<int> interiorColorIndex = std::nullopt);
void FlushOutput();
void CloseOutput();
// Formats waiting for the next FlushOutput, and the queue's capacity (grows by 128).
long QueuedFormatCount();
long FormatQueueCapacity();

}  // namespace tl
