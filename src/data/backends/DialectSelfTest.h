#pragma once
// A self-test of the program's SQL dialect on a newly connected server: a fixed script of
// statements (create, two inserts, update, read, rename, drop) run on a work table through the
// connection's back-end, with a readable protocol of each statement, its translation and its
// outcome. The Options dialog offers it for the current database.
//
// The work tables are "svTempTTest" and, after the rename step, "svTempTTestRenamed"; both carry
// the work-table prefix, so the work-table clean-up removes what a failed run leaves behind.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>

namespace tl {

// Runs the script on oConn, which must be registered (svOpenDB), and appends the protocol to msg.
// True when every step succeeded; the protocol then ends in CR LF, "All Tests OK", CR LF. At the
// first failing step " *** Error: " and the last error text are appended and no later step runs;
// the work table stays for the next run (which drops "svTempTTest" first, but never the renamed
// table) or the work-table clean-up. An unregistered or missing connection fails the same way
// before any statement runs. The protocol's texts are fixed English, never translated.
bool TestConnection(std::shared_ptr<ado::Connection>& oConn, QString& msg);

}  // namespace tl
