#pragma once
// Copying the rows of a query on an ODBC source straight into a new table of a working database:
// the driver's buffers are bound to one prepared INSERT, all rows in one transaction, without a
// recordset on either side. Values are stored as svRsToTable stores them.

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

enum class OdbcCopyOutcome {
  NotApplicable,  // the source is no ODBC connection or the destination no working database
  NotOpened,      // the source refused the statement (its message in LastErrorText); no table made
  Copied,         // every row is in the new table
  Failed,         // the table could not be made, a row was refused or the source failed: no table
  Cancelled,      // the user cancelled (LastErrorNumber = ado::err::kCancelled): no table
};

// What a copy met that the user should know of.
struct OdbcCopyNotes {
  QStringList textColumns;  // date columns whose values are not all dates: copied as text
};

// Runs sql (already in the source's own dialect) on source and copies its rows into a new table
// NewName of oConn, with the columns svRsToTable would make, showing progress in the status window
// and looking at Cancel every 1000 rows. A failed or cancelled copy leaves no table behind.
// *rows: the rows copied. The date columns of an SQLite source are read through first
// (OdbcRowReader::SurveyDates): one whose values are not all dates becomes a text column, named
// in notes.
OdbcCopyOutcome svOdbcQueryToTable(const std::shared_ptr<ado::Connection>& oConn,
                                   const std::shared_ptr<ado::Connection>& source, const QString& sql,
                                   const QString& NewName, long long* rows, OdbcCopyNotes* notes = nullptr);

}  // namespace tl
