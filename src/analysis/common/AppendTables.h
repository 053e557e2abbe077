#pragma once
// Appending the rows of tables of a database to one of its tables, or to a new table, matching
// columns by name (letter case ignored; the source's spelling is used). The engine of the main
// window's Append Tables command and of the automation object's Append; it records no macro line.
//
// With a target every listed table is inserted into it; without one a new table named from
// "AppendedTables" (numbered while the name is taken) is made as a copy of the first table and
// the others are inserted into it. The first failing statement ends the command with a message;
// a later one asks whether to go on. Rows appended before a failure stay.
//
// A Cancel (of the status window, read in a statement or after one) stops the command at once,
// nobody asked, and is said once, in an information box, and left as the last error with the
// cancel's number so that the run it stops (a macro's) does not say it again: "Operation
// Cancelled. The rows of A, B were appended to T and kept." for an existing target that took rows
// (a statement the Cancel did not stop counts), else "Operation Cancelled" (a new target is then
// dropped). A statement whose cancel the server has not confirmed is said in the provider's words
// alone (ShowLastErrorMessage), without a number or the statement. Each table whose rows
// went in is noted in the target's audit description (NoteTableChange; a table whose statement
// failed is not), a new target is recorded as derived (oAuditTrail), and a kept target is filed
// through AnalysisOutputHooks::keepTable. A new target is filled under a work name and appears
// under its own name only after the last table (or the user's stop).
//
// User-interface thread only.

#include <QString>

#include <memory>

#include "shared/Variant.h"

namespace tl {

namespace ado {
class Connection;
}

// The bracketed names of the columns of target that source has too, in target's order and in
// source's spelling, joined by commas; empty when either table cannot be read or none is shared.
QString CommonColumnList(const std::shared_ptr<ado::Connection>& conn, const QString& target, const QString& source);

// tableList: element 0 unused (a count or an empty text), the tables from element 1 on.
// appendToTable: the receiving table, or empty for a new one. True when every table was appended
// (or the user went on after a failure); resultTable then names the receiving table. False when
// the list is too short (one table with a target, two without, at least), the first statement
// failed, the user stopped after a failure or a Cancel stopped the command.
bool AppendTablesCommand(const std::shared_ptr<ado::Connection>& conn, const CountFirstArray& tableList,
                         const QString& appendToTable, QString& resultTable);

}  // namespace tl
