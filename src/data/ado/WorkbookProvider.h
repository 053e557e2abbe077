#pragma once
// The workbook provider of the data-access layer: an Excel workbook (.xlsx, .xlsm or .xls) opens
// as a read-only database whose worksheets are its tables, named as the workbook driver names
// them for SQL: the sheet's name followed by "$" ("Sheet1$", queried as [Sheet1$]). The sheets
// are loaded into an SQLite database in memory when the connection opens, and the SQLite provider
// answers the queries in the program's dialect. The connection reports "DBMS Name" "EXCEL", so
// the connection registry gives it the Excel back-end; the catalogue lists the sheets with Type
// "SYSTEM TABLE", which is what that back-end lists.
//
// Connection strings it claims: a Jet or ACE provider string whose Extended Properties name
// Excel ("Excel 8.0;HDR=Yes", "Excel 12.0 Xml;IMEX=1;HDR=YES;"), and a Jet or ACE string or a bare
// path whose data source starts as a workbook file does. HDR=NO in the extended properties reads
// the first row as data.
//
// Loading a sheet: its first used row holds the column names (with HDR=NO, and for blank name
// cells, the names are F1, F2 ... by position); the columns run from the first to the last used
// column, the rows from the one under the names to the last used row, blank rows in between
// kept as rows of Nulls. A column's type comes from its values: numbers only DOUBLE, dates only
// DATETIME, True/False only BIT; anything else (mixed kinds, or no values at all) is text, 255
// characters or MEMO when a value is longer, holding numbers, dates and Booleans in their text
// form. Error values (#N/A ...) are Null.
//
// The workbook is never written: statements and recordset changes that would write are refused
// before they run with error kReadOnly and a text beginning "The workbook is read-only: ".

#include "data/ado/Ado.h"

#include <memory>

namespace tl::ado {

// The provider name Connection::Provider reports for workbook connections.
inline constexpr const char* kWorkbookProviderName = "Tallomir.Workbook";

// The provider for a connection string, or null when the string is not one this provider serves.
std::unique_ptr<ProviderConnection> WorkbookProviderFor(const QString& connectionString);

}  // namespace tl::ado
