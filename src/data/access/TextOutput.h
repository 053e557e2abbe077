#pragma once
// Writing an open recordset to a delimited text file (the test-set manager exports its field
// mappings this way). Output to worksheets belongs to the workbook subsystem and is not here.
//
// The file is UTF-8 without BOM, lines ended by CR LF. It is written to a temporary file beside
// the target and renamed over it only when every row was written, so a failure never leaves a
// half-written file (an older file of that name survives it). Rows are streamed: memory does not
// grow with the row count.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>

namespace tl {

// Writes oRs from its first row on to Path; true when the file was written. The first argument
// is not used. bHeader: a first line of the field names, each in double quotes. bTab: fields
// separated by a tab and written in their plain text form; otherwise separated by "," with the
// values of number fields (class "N") plain and all others in double quotes, inner double quotes
// doubled as in RFC 4180 (a number field holding a text that needs quoting is quoted as well).
// Text forms: numbers as the program writes them ("1.5"), dates "yyyy-mm-dd hh:mm:ss" (the date
// alone at midnight), Booleans "True"/"False", Null as nothing.
//
// Failures answer false with LastErrorText ("svRsToTextFile: " + description) and
// LastErrorNumber, and show the description in a message box: a file that cannot be created
// (before the recordset is touched), a row that cannot be read, a write that fails.
bool svRsToTextFile(const std::shared_ptr<ado::Connection>& notUsed, const std::shared_ptr<ado::Recordset>& oRs,
                    const QString& Path, bool bHeader, bool bTab);

}  // namespace tl
