#pragma once
// Cell addresses, column letters, serial date numbers and identifier checks that every worksheet
// writer uses without an instance of clsExcel, and the row limit of the connected workbook
// application. Apart from ExcelBottomBorder, ExcelMaxRows and StartExcelVisible none of them
// touches a workbook.

#include "excel/XLModel.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>

namespace tl {

// Column letters: 1 -> A, 26 -> Z, 27 -> AA ... 702 -> ZZ, and on to XFD (16384) by the same
// rule; empty outside 1 to 16384.
QString ExcelColumnLetter(const Variant& Col);
// "B3"
QString ExcelCellA1(const Variant& row, const Variant& col);
// "A1:C4"
QString ExcelRangeA1(const Variant& r1, const Variant& c1, const Variant& r2, const Variant& c2);
// "C5" when the rows are equal, else "C5:C9".
QString ExcelColumnRangeA1(const Variant& col, const Variant& r1, const Variant& r2);
// "R2C2:R13C2"
QString ExcelColumnRangeRC(const Variant& col, const Variant& r1, const Variant& r2);
// The value as a Double (a date as its serial number, numeric text read as a number); Empty when
// it cannot be converted. Never raises.
Variant ExcelToDouble(const Variant& v);
// A letter first, then letters, digits or "_" only (ASCII letters; no blank).
bool IsValidIdentifier(const QString& text);
// A medium bottom border on the range of sheet.
void ExcelBottomBorder(const std::shared_ptr<XLWorksheet>& sheet, const QString& rng);

// Rows of a worksheet in the connected version: 65536 below version 12 (or before any start),
// 1048576 from 12 on.
long ExcelMaxRows();
// The version text the last successful start reported (empty before one).
extern QString ExcelVersion;

// Starts or attaches to the workbook application through oExcel and shows it; message 521 with
// the critical icon when that fails.
void StartExcelVisible();
// Brings the workbook application to the front: shows the workbooks that changed.
void ActivateExcelWindow();

// The number format dates are written with: the user's short-date pattern, "yyyy/mm/dd" when
// there is none.
QString XLDateFormatText();

}  // namespace tl
