#pragma once
// Tables of the open database written out of the program: to files through the program's own
// writers (delimited text, workbook, HTML, dBASE, another working database), and as SQL scripts
// for SQL Server or MySQL.
//
// Every file is written under a work name beside its target and renamed into place only once
// whole (shared/WorkFile.h), so a failure, a Cancel or a stop never leaves a half-written file
// (an older file of that name survives it); a script grows in a copy beside it (what it held, then
// the new table) that takes its place. A full disk or a folder that cannot be written is said in
// those words (FileFailureText).
//
// User-interface thread only; progress and Cancel go through the status window, looked at every
// tenth of a second at least, also while a workbook is saved: that save runs on a thread of its
// own, and a Cancel during it returns at once while the save ends by itself and removes its file.

#include "data/ado/Ado.h"
// The saves a Cancel left behind (WaitForWorkbookSaves, WorkbookSaveRunning) are the workbook
// library's, shared with the workbook model's save.
#include "excel/WorkbookSaves.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

// One export format: the name the engine and macros use, the file-dialog filter, a description,
// and whether each table is a file of its own in a chosen folder (1) or all go into one file (0).
struct ExportFormat {
  QString name;
  QString filter;
  QString description;
  int oneTablePerFile = 0;
};

// The writers, then the two script targets "SQL Server" and "mySQL".
const std::vector<ExportFormat>& ExportFormats();

// The question asked when the target already holds a table of the new name: the answer is the
// name to use instead, empty (or nothing) to skip the table. Without a prompt installed the
// table is skipped.
using ExportNamePrompt = std::function<std::optional<QString>(const QString& prompt, const QString& defaultName)>;
ExportNamePrompt SetExportNamePrompt(ExportNamePrompt prompt);

// Writes TableName of oConn as NewTableName to InPath in the format ISAM (a name of
// ExportFormats(); "SQL Server" and "mySQL" exactly write scripts). For one-table-per-file
// formats InPath is the folder and NewTableName the file name with its extension; otherwise
// InPath is the file and NewTableName the sheet or table in it. True when the table was written.
// Failures are shown as critical messages and left in LastErrorText.
bool ExportTableToISAM(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName, const QString& NewTableName,
                       const QString& InPath, const QString& ISAM);

// Appends the table's script (CREATE TABLE, then one INSERT per row) to the file InPath in the
// dialect of ISAM ("mySQL" or "SQL Server").
bool ExportTableAsSQLScript(const std::shared_ptr<ado::Connection>& oConn, const QString& TableName,
                            const QString& NewTableName, const QString& InPath, const QString& ISAM);

// The file dialog's extension of a filter: "Text Files (*.csv;*.txt)" gives "csv"; empty when
// the filter holds no "(*.".
QString FilterExtension(const QString& filter);
// A table name as an export file or table name: without blanks, ".", "/", "\", "-", "*", "?".
QString CleanExportName(const QString& name);
// The recorded lines of one export.
QStringList ExportTableMacroLines(const QString& table, const QString& newName, const QString& path, const QString& format);

}  // namespace tl
