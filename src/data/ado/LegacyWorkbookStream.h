#pragma once
// What the legacy workbook reader program (apps/xlsread) writes for WorkbookReader: a QDataStream
// (Qt 6.0 format) that begins with kDumpMagic and kDumpVersion, then
//  - for the sheet list: qint8 1, quint32 count and each sheet's name as UTF-8 bytes; or qint8 0
//    and the reason (UTF-8, English) when the workbook cannot be read;
//  - for one sheet: its rows, each quint8 'R', quint32 row (1-based), quint16 cell count, then
//    per cell quint8 kind (kCellEmpty; kCellNumber + double; kCellText or kCellDateText + UTF-8
//    bytes), trailing blank cells and blank rows left out; then quint8 'E' and qint8 1, or qint8 0
//    and the reason. A stream without its 'E' was cut short by a fault.

#include <QtGlobal>

namespace tl::xlsread {

inline constexpr quint32 kDumpMagic = 0x544C5842;  // "TLXB"
inline constexpr quint32 kDumpVersion = 1;

enum CellKind : quint8 { kCellEmpty = 0, kCellNumber = 1, kCellText = 2, kCellDateText = 3 };

}  // namespace tl::xlsread
