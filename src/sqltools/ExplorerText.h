#pragma once
// The SQL Explorer's text rules, apart from its window so that tests apply the same ones: the
// statements of the editor text, the Like wildcards of the server dialects, whether a statement
// returns rows, where an inserted list entry or operator goes, and the lists of command words and
// functions from the program data file.

#include "sqltools/CriteriaEditing.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

namespace ado {
class Connection;
}

// The statements of the editor text: cut at each ";" outside '...', "..." and [...], the text
// after the last ";" included; every statement keeps its own line breaks (literals spanning lines
// stay whole) and is trimmed; empty pieces are dropped.
QStringList ExplorerStatements(const QString& text);

// The statement as sent to a back-end of that dbType: on the servers the "*" and "?" of quoted
// Like operands become "%" and "_"; other literals and the working database's statements stay.
QString ExplorerStatementFor(const QString& sql, const QString& dbType);

// Whether the statement gives rows. On the working database the prepared statement's column
// count decides (so WITH and PRAGMA queries show their rows, an INSERT after a WITH does not);
// where it cannot be prepared as written, and on the servers, a statement beginning "select",
// "transform", "with", "show", "describe", "explain" or "values" without "into " anywhere does.
bool StatementReturnsRows(const std::shared_ptr<ado::Connection>& conn, const QString& sql);

// Inserts text at the caret of e (over the selection, if any). With bCommaRule and no selection a
// "," or ", " just before the caret becomes one blank first (a field list left open by the field
// list's insertion is closed). Digits and "." go in bare, anything else followed by one blank. When
// the text holds "(", wordPosition is set after the "(" and the word there is selected.
void InsertExplorerText(ExprEdit& e, const QString& text, bool bCommaRule, int& wordPosition);

// Selects the word (letters, digits, "_" and "-") around the 1-based position wordPosition; a word
// of fewer than two characters changes nothing.
void SelectWordAt(ExprEdit& e, int wordPosition);

// The "sqlcommands" section of the data file: every line not beginning with "-", in order.
QStringList SqlCommandList(const QString& dataFile);
// The function list of a back-end: headings as written, functions after four blanks; a function
// whose name begins with "-" is left out.
QStringList ExplorerFunctionList(const QString& dataFile, const QString& dbType);

}  // namespace tl

namespace tl {

// The ODBC data sources (user and system) and the installed drivers, as the driver manager lists
// them, at most 500 of each.
struct OdbcSourceNames {
  QStringList dataSources;
  QStringList drivers;
};
OdbcSourceNames ListOdbcSourceNames();

}  // namespace tl
