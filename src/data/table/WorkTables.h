#pragma once
// Looking after the tables of an open database: clearing away the work tables commands leave
// behind, telling views from tables, duplicating a table, the read-only rule that guards a
// user's own tables, the wildcards of criteria typed by the user, and worksheet names.
//
// Work tables are those whose first seven characters are "svTempT" (current) or "tlTempT"
// (older versions), letter case ignored. The read-only rule: while the database's property
// "OpenDBReadOnly" (default: the user setting of the same name in section "Settings", itself 1)
// is 1, only tables the program derived and recorded in the audit trail may be changed.
//
// Connections are open and registered (DBIConnections.h). Nothing here throws; failures give the
// neutral answer each routine names. User-interface thread only.

#include "data/ado/Ado.h"

#include <QString>

#include <memory>

namespace tl {

// Drops every work table the back-end lists as a table (views are left alone), each through
// svDropTable with the audit trail; a failed drop shows its own message. Reports nothing itself.
void svDropTempTables(const std::shared_ptr<ado::Connection>& oConn);

// Whether Name is a work name (its first seven characters "svTempT" or "tlTempT", letter case
// ignored).
bool svIsWorkTableName(const QString& Name);

// A name for a table that a command builds before it is complete (a result renamed into place
// once whole, or a work table dropped at the end): "svTempT" + an owner tag + Name, made unique.
// On a MariaDB/MySQL server the tag names the session that builds it ("c" + its connection id +
// "_"), and the session holds the named lock "tallomir_work_" + id until it disconnects, so that
// svDropLeftoverWorkTables can tell a running session's work from what a killed one left.
QString svWorkTableName(const std::shared_ptr<ado::Connection>& oConn, const QString& Name);

// Drops the work tables that no running session owns, as the program does each time it opens a
// database: on a database file every work table (no command runs on it yet); on a MariaDB/MySQL
// server those whose owner tag names a session that no longer holds its lock (a saved query's
// work view among them, dropped as a view); on other servers none. Each drop goes through
// svDropTable; a failed drop shows its message.
// Before the tables, the pending rows of the audit trail that no running session owns are
// settled by their keys (the contract is at the top of analysis/common/AnalysisOutput.h): with
// its work table still there the row goes (and the table with the tables); with the table under
// the name the row holds, the row is made final; with neither, the row goes. Nothing else of the
// trail is touched, and nothing is guessed from a name.
void svDropLeftoverWorkTables(const std::shared_ptr<ado::Connection>& oConn);

// Puts the whole table Work in the place of Table: Table (when it exists) is dropped and Work
// renamed to it, in one transaction on a working database and with one RENAME TABLE on a
// MariaDB/MySQL server (svSwapInTable), so that a kill or a failure leaves Table as it was or the
// new one whole. The dropped table leaves the audit trail. False (the reason as the last error,
// Table as it was) when either step fails.
bool svReplaceTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Work, const QString& Table);

// Puts the whole table Work in the place of the existing Table, which stays the same table for
// the audit trail (a changed copy of it). On a MariaDB/MySQL server one atomic statement,
// RENAME TABLE Table TO <work name>, Work TO Table, then the old table dropped (a kill between
// the two leaves it to svDropLeftoverWorkTables); on a working database the drop and the rename
// in one transaction; elsewhere the drop, then the rename. False (the reason as the last error,
// Table as it was) when the swap fails.
bool svSwapInTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Work, const QString& Table);

// Whether the connection's back-end is a MariaDB/MySQL server, whose DDL commits by itself but
// which renames tables in one atomic statement.
bool svIsMySqlServer(const std::shared_ptr<ado::Connection>& oConn);

// True when Name is a view of the connection's catalogue; false for tables and for anything that
// cannot be looked up.
bool svIsView(const std::shared_ptr<ado::Connection>& oConn, const QString& Name);

// Copies Table to a new table named after it ("Orders" -> "Orders(1)", then "Orders(2)" ...),
// records the copy in the audit trail and answers its name. When the copy fails the error is
// shown (critical icon) and Table itself comes back.
QString svDuplicateTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Table);

// True when the table must not be changed: the database is in read-only mode and the table is
// not one the audit trail lists as derived (an unreadable audit trail protects every table; the
// empty name is always protected in read-only mode).
bool svIsReadOnlyTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Table);

// Criteria wildcards to SQL ones: "*" -> "%" and "?" -> "_" inside '...' or "..." literals; a
// "*" outside any literal (a multiplication) stays. The two quote kinds switch independently.
QString svLikeWildcards(const QString& Text);

// The name without blanks, ".", "/", "\", "-", "*" and "?"; not shortened.
QString svSheetName(const QString& Name);

}  // namespace tl
