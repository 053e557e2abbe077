#pragma once
// The reading half of the legacy (.xls, Excel 97-2003) workbook reader. It runs in its own small
// process (xlsread, main.cpp) and never inside the program: the library that reads the format
// has read out of bounds on damaged files, and a fault here must end this process only.
//
// The layout of what it writes is in data/ado/LegacyWorkbookStream.h.

#include "data/ado/LegacyWorkbookStream.h"

#include <QIODevice>
#include <QString>

namespace tl::xlsread {

// Writes the sheet list of the workbook at path to out; false only when out cannot be written.
bool DumpSheetList(const QString& path, QIODevice& out);

// Writes the rows of sheet index (0-based) to out; false only when out cannot be written.
bool DumpSheet(const QString& path, int index, QIODevice& out);

}  // namespace tl::xlsread
