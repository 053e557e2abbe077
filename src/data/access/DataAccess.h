#pragma once
// Opening and closing database connections and recordsets, and the last-error protocol that
// every data-access routine, back-end and automation command follows.
//
// The protocol: a routine never throws or shows a message for a failure of its own work; it
// answers null, false or -1 and leaves the failure in LastErrorText (its own name, ": ", the
// provider's description, and for a statement LF LF "SQL: " + the statement) and LastErrorNumber
// (the provider's number: negative HRESULTs from providers, small positive numbers such as 3021,
// 3251, 3704, 91 from the layer itself). Routines that reset the number on entry leave the text
// alone, so LastErrorNumber 0 after a call means that call succeeded while LastErrorText may
// still hold an older failure. Callers read both right after the failing call and show them.
//
// Every routine writes what it does to the SQL log (WriteSqlLog); statements naming the program's
// bookkeeping tables are kept out of those lines (svIsLoggableSQL). User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Log.h"

#include <QString>

#include <memory>

namespace tl {

// Text and number of the most recent data-access failure; empty and 0 at start.
extern QString LastErrorText;
extern long LastErrorNumber;

// Keeps the last failure across a clean-up: the failure is put back when the object goes, so the
// caller reports what failed, not what the clean-up did.
class LastErrorKept {
 public:
  LastErrorKept() : text_(LastErrorText), number_(LastErrorNumber) {}
  ~LastErrorKept() {
    LastErrorText = text_;
    LastErrorNumber = number_;
  }
  LastErrorKept(const LastErrorKept&) = delete;
  LastErrorKept& operator=(const LastErrorKept&) = delete;

 private:
  QString text_;
  long number_;
};

// The last failure as the user reads it: "Operation Cancelled" after a Cancel, the provider's
// words alone after a cancel the server has not confirmed (LastErrorCancelUnconfirmed), else the
// text with its number in brackets (the text alone for number 0).
QString LastErrorMessage();

// The last failure in words, for a person who wrote the statement: the description alone,
// without the routine names in front ("svExecCmdWE0: ", "JET OpenRecordSet(ReadOnly): "), the
// statement after it and the number; "Operation Cancelled" after a Cancel.
QString LastErrorInWords();

// Whether the last failure is a statement whose cancel the server has not confirmed (it may still
// complete there): its words are the provider's (ado::CancelUnconfirmedWords), said once, as they
// are, without a routine's name, the statement or a number.
bool LastErrorCancelUnconfirmed();

// Whether the last failure is a Cancel (the user's, or a stop asked for by a signal).
bool LastErrorCancelled();

// Whether a failure is a full disk: the working database's "database or disk is full", or a
// server's full disk or table.
bool IsDiskFull(const ado::AdoError& e);
// What a user reads when the disk filled while `what` was written (a run that undoes itself):
// "The disk is full: " + what + " could not be written; nothing was changed."
QString DiskFullText(const QString& what);

// Shows the last failure the one way every command shows it: after a Cancel an information box
// that says "Operation Cancelled" and nothing else (no lead, no driver text, no number); after a
// cancel the server has not confirmed, a box of the given kind with its words alone; else a
// box of the given kind with lead + LastErrorMessage(), or lead + LastErrorText alone when
// withNumber is false.
void ShowLastErrorMessage(const QString& lead = QString(), int buttons = vbCritical, bool withNumber = true);

// Why the last svOpenDB failed, as a person reads it: LastErrorText without the routine's name
// ("svOpenDB: ") and the bracketed prefixes of the driver and driver manager ("[ma-3.1.15]",
// "[unixODBC][Driver Manager]"), passwords masked (MaskPasswords); "Operation Cancelled" after a
// Cancel.
QString OpenFailureReason();

// Opens a database and registers the connection (DBIConnections.h). With connStr empty, mdbPath
// is a working-database file opened through svAccessConnectionString (the password travels in
// the string; the SQL log masks it) and registered under mdbPath. Otherwise connStr is a ".udl"
// data-link file (any letter case) whose string is read, or a connection string, opened with
// UserID and Password and registered under connStr. Null on failure ("svOpenDB: " + description).
std::shared_ptr<ado::Connection> svOpenDB(const QString& mdbPath, const QString& connStr = QString(),
                                          const QString& UserID = QString(), const QString& Password = QString());

// Removes the connection from the registry, closes it and sets oConn to null, also when closing
// fails ("svCloseDB: " + description; a missing or closed connection is such a failure).
void svCloseDB(std::shared_ptr<ado::Connection>& oConn);

// svOpenRs for a table tab: a statement that starts with "select " (any case) and holds no
// "select top" becomes "Select Top " + BrowseRowLimit + the rest.
std::shared_ptr<ado::Recordset> svBrowseOpenRs(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL,
                                               const QString& rsType);

// Opens a statement of the program's dialect through the connection's back-end with the cursor
// of the recordset kind rsType ("ReadOnlyClient", "ReadOnly", "ForwardReadOnly", "ReadWrite",
// "BatchUpdate"). Null on failure with the back-end's last error, which is also logged. Does not
// reset LastErrorNumber itself (the back-end does).
std::shared_ptr<ado::Recordset> svOpenRs(const std::shared_ptr<ado::Connection>& oConn, const QString& sSQL,
                                         const QString& rsType);

// Opens "Select [Top TopN ]Fields from [Table]" (translated) as a static read-only recordset
// without going through the back-end's OpenRecordset. TopN 0: all rows. Null on failure
// ("svOpenRsSelect: " + description + LF LF "SQL: " + the translated statement).
std::shared_ptr<ado::Recordset> svOpenRsSelect(const std::shared_ptr<ado::Connection>& oConn, const QString& Fields,
                                               const QString& Table, long TopN);

// Closes the recordset and sets oRs to null, also when closing fails ("svCloseRS: " + description).
void svCloseRS(std::shared_ptr<ado::Recordset>& oRs);

}  // namespace tl
