#pragma once
// The back-end for Oracle servers: statements of the program's dialect become Oracle SQL
// (double-quoted names, a ROWNUM limit for TOP n, TO_NUMBER, the TRIM forms, UPPER/LOWER,
// MODIFY), "ReadOnly" recordsets stream through forward-only server cursors (their row counts
// are asked of the server), column types map to NUMBER, VARCHAR2, CLOB and DATE, and the table
// lists keep to the connected user's own tables and views.
//
// The rewrites run on the masked statement of ServerDialect.h, so a literal or a quoted name that
// happens to read "top 5" or "Trim(" reaches the server as written.

#include "data/backends/DBInterface.h"

#include <QString>

#include <memory>

namespace tl {

// Pieces of the translation that the Oracle and DB2 back-ends share.

// Each [name] becomes "name" (a double quote inside the name doubled so that it stays part of
// the name); a "[" without its "]" and a stray "]" become a double quote each. '...' and "..."
// literals go through as they stand.
QString BracketsToDoubleQuotes(const QString& sql);

// A name as these servers quote it: between double quotes, a double quote inside doubled.
QString DoubleQuotedName(const QString& name);

// Takes the row limit " TOP n " out of a masked statement (MaskedStatement): the first " top "
// (any case) and the count up to the next blank or line break. One blank stays at index `at`
// where " TOP n " stood; a line break that ended the count stays there in its place. False,
// with nothing changed, when there is no " top " or nothing follows its count.
bool TakeRowLimit(QString& masked, QString& count, qsizetype& at);

// The query of a masked statement whose select list holds index `at`: from its SELECT (or just
// after the "(" that opens its level) to the ")" that closes its level, a ";" of its level or
// the end.
void QueryAround(const QString& masked, qsizetype at, qsizetype& start, qsizetype& end);

class clsDBInterfaceOracle : public clsDBInterface {
 public:
  clsDBInterfaceOracle();

  // The new name is not schema-qualified: the server refuses a qualified target.
  void RenameTable(const QString& oldName, const QString& newName) override;

  // Always one statement.
  CountFirstArray TranslateSQL(const QString& sSQL) override;

  // Type "VIEW" / "TABLE" (exact case) and found in USER_VIEWS / USER_TABLES: one lookup on the
  // server per object of the right type, every time; nothing is remembered. A failed lookup
  // leaves its failure in the last error.
  bool FilterViewType(const ado::CatalogTable* vw) const override;
  bool FilterTableType(const ado::CatalogTable* tbl) const override;

 private:
  bool IsOwnObject(const QString& sql) const;
};

// Installs the factory of this back-end for the label "ORACLE" (done once at start-up as well).
void RegisterOracleBackEnd();

}  // namespace tl
