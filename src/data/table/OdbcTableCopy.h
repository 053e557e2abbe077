#pragma once
// Copying the rows of a query on an ODBC source straight into a new table of a working database:
// the driver's buffers are bound to one prepared INSERT, all rows in one transaction, without a
// recordset on either side. Values are stored as svRsToTable stores them.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>

namespace tl {

enum class OdbcCopyOutcome {
  NotApplicable,  // the source is no ODBC connection or the destination no working database
  NotOpened,      // the source refused the statement (its message in LastErrorText); no table made
  Copied,         // every row is in the new table
  Failed,         // the table could not be made, a row was refused or the source failed: no table
  Cancelled,      // the user cancelled (LastErrorNumber = ado::err::kCancelled): no table
};

// Runs sql (already in the source's own dialect) on source and copies its rows into a new table
// NewName of oConn, with the columns svRsToTable would make, showing progress in the status window
// and looking at Cancel every 1000 rows. A failed or cancelled copy leaves no table behind.
// *rows: the rows copied.
OdbcCopyOutcome svOdbcQueryToTable(const std::shared_ptr<ado::Connection>& oConn,
                                   const std::shared_ptr<ado::Connection>& source, const QString& sql,
                                   const QString& NewName, long long* rows);

}  // namespace tl
