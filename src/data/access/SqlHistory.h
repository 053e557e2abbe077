#pragma once
// The record of executed statements that the SQL debug command shows, and the filter that keeps
// statements about the program's own bookkeeping tables out of the SQL log.
//
// Both are used from the user-interface thread only; the history has no lock.

#include <QString>

namespace tl {

// The process-wide history: executed statements, oldest first, each followed by CR LF. Empty at
// start. Bounded: before each addition it is cut to its last 20000 characters, so it never holds
// more than that plus the newest statement and its line break.
QString& SQLHistoryText();

// Adds a statement to the history. Statement routines call it with the untranslated text before
// running it, whether or not it then succeeds.
void svSQLHistory(const QString& sSQL);

// False when the statement names one of the view, document or audit-trail tables (letter case
// ignored; the names also match inside longer names such as the documents' save table). Only
// decides logging: such statements still run and still enter the history.
bool svIsLoggableSQL(const QString& sSQL);

}  // namespace tl
