#pragma once
// The back-ends' profiles: what sets them apart where the difference is a value rather than
// code. The interface's own bodies (DBInterface.cpp) answer from the profile of the back-end's
// kind; the tables stand side by side in BackEndProfiles.cpp, so that one server's answer can be
// read against the others'.

#include "data/backends/DBInterface.h"
#include "data/backends/ServerDialect.h"

#include <QString>

namespace tl::backendprofiles {

// How two SQL expressions are concatenated: c1 & c2, or CONCAT(c1,c2).
enum class Concatenation { Ampersand, ConcatCall };

// The conditional expression of tlIIF: none (empty text), IIF(c,a,b), IF(c,a,b) or
// CASE WHEN c THEN a ELSE b END.
enum class Conditional { None, Iif, If, CaseWhen };

// The delimiter written around a literal, by kind of ADO type: dates (adDate, adDBDate), times
// (adDBTime, adDBTimeStamp), texts (adBSTR, adChar and the variable and long texts), fixed-width
// wide text (adWChar) and every other type.
struct LiteralDelimiters {
  const char* dates;
  const char* times;
  const char* texts;
  const char* fixedWide;
  const char* others;
};

// The cursor each recordset kind opens with. The "ReadOnlyClient" row is also the fallback for a
// kind the table does not know.
struct CursorTable {
  const serverdialect::CursorChoice* readOnlyClient;
  const serverdialect::CursorChoice* readOnly;
  const serverdialect::CursorChoice* forwardReadOnly;
  const serverdialect::CursorChoice* readWrite;
  const serverdialect::CursorChoice* batchUpdate;
};

// What recordCount answers when the recordset does not know its count (-1): that, or the count
// of "SELECT Count(*) FROM [Table]" + Where on the server (logged first, or not).
enum class RowCount { FromRecordset, AskServer, AskServerLogged };

struct Profile {
  // The optional members offered (bCanDo), exact names; null ends the list.
  const char* canDo[4];
  Concatenation concatenation;
  Conditional conditional;
  int maxTableNameLength;
  LiteralDelimiters literals;
  // Null: recordsets are not opened (the neutral interface only logs).
  const CursorTable* cursors;
  RowCount rowCount;
  bool viewsFromTables;
  // The catalogue type a listed view / user table has (exact case); null lists every view.
  const char* viewType;
  const char* tableType;
  // DatabaseName is the connection's "Current Catalog" property (else empty).
  bool currentCatalog;
  // The column type given to a column of a type the back-end's table does not list.
  const char* unknownColumnType;
};

const Profile& ProfileOf(BackEndKind kind);

// The cursor-table row for rsType, null for a kind the table does not know.
const serverdialect::CursorChoice* CursorFor(const CursorTable& table, const QString& rsType);

// The server's name for the type name colType (letter case ignored); null when the back-end
// takes the name as it is.
const char* TypeNameFor(BackEndKind kind, const QString& colType);

// The DDL type, with size, of column oCol on this back-end; empty when its table does not list
// the column's type.
QString ColumnTypeFor(BackEndKind kind, const ado::FieldInfo& oCol);

}  // namespace tl::backendprofiles
