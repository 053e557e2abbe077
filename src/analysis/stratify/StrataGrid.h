#pragma once
// The result grid a stratification report writes into, as the engine sees it: a grid of text
// cells that grows one row at a time. The Stratified Analysis dialog implements it over its band
// grid; scripts and the automation commands hand none, and then the report writes no cell.
//
// Rows and columns are zero-based grid positions; a report uses columns 0 to 14.

#include <QString>

#include <cstdint>

namespace tl {

class StrataGrid {
 public:
  virtual ~StrataGrid() = default;
  // Rows the grid has now.
  virtual int Rows() const = 0;
  // Appends one row whose first cell holds text; false when the grid can take no more rows.
  virtual bool AddItem(const QString& text) = 0;
  virtual void SetTextMatrix(int row, int col, const QString& text) = 0;
  virtual void SetCellFontBold(int row, int col, bool bold) = 0;
  // rgb as 0xRRGGBB.
  virtual void SetCellBackColor(int row, int col, uint32_t rgb) = 0;
};

}  // namespace tl
