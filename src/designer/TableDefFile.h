#pragma once
// ".TableDef" files: the designer's rows as text. Line 1 "TableDef", line 2 the six column widths
// in twips (" w |" ... " w "), line 3 the root row, then one line per table or column row with its
// six cells separated by "|" and every CR LF inside a cell written as "<crlf>". Every line ends
// with CR LF; the text is UTF-8. There is no escape for "|", so the editors keep it out of cells.

#include "designer/TableDefGrid.h"

#include <QByteArray>
#include <QString>

namespace tl::designer {

// The default definition file in the user's data folder.
QString UntitledTableDefPath();
// Whether a definition is still untitled (its file name holds "Untitled." in any letter case):
// such a definition is saved only under a name the user chooses.
bool IsUntitledTableDef(const QString& path);

// The file's bytes for the grid.
QByteArray TableDefBytes(const TableDefGrid& grid);

// Writes the file (through a temporary file, so a failed write leaves the old file whole); on
// success the root row shows the file's name and the grid counts as unchanged. False with
// "Unable to write to " + path in *message.
bool WriteTableDefFile(TableDefGrid& grid, const QString& path, QString* message);

// Replaces the grid with the file's rows. False, the grid untouched, with "Unable to read from "
// + path or "The selected file is not a Table Definition." in *message.
bool ReadTableDefFile(TableDefGrid& grid, const QString& path, QString* message);

}  // namespace tl::designer
