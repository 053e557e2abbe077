#pragma once
// Creating, copying, renaming and dropping tables on any registered connection, existence tests,
// the program's own system tables, and the names every analysis gives its result tables: a valid
// name for the connection's server that does not exist yet ("Sales(1)", "Sales(2)" ...).
//
// Failures follow the last-error protocol of DataAccess.h; only svRsToTable (a table that cannot
// be created), svDropTable and svCreateDatabase show a message themselves. Name routines never
// fail: they always answer a name. User-interface thread only.
//
// The audit trail (which records the tables the program derived) belongs to a later subsystem; it
// plugs in through clsAuditTrail and the global oAuditTrail. Until it is set, the calls into it
// are skipped.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace tl {

// What the table routines ask of the audit trail.
class clsAuditTrail {
 public:
  virtual ~clsAuditTrail() = default;
  // Forgets Table: its own row goes and it is blanked wherever it is named as a parent. Does
  // nothing while the audit trail is switched off.
  virtual void RemoveTable(const QString& Table) = 0;
  // Records newTable as derived from parent1 (and parent2 when not empty) with a description made
  // from Template (placeholders %0, %1, %2, %p1..%p3, %k1, %k2, %kk, %cr, filled in one pass: a
  // value placed is kept as given, so a path or a name goes in as %p1..%p3, not inside Template).
  virtual void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2,
                                  const QString& Template, const Variant& p1 = Variant(),
                                  const Variant& p2 = Variant(), const Variant& p3 = Variant()) = 0;
  // Whether the trail writes its rows through conn itself (switched on, on that very
  // connection), so that a result's row can go in the same group of statements that puts the
  // result under its name.
  virtual bool WritesTo(const std::shared_ptr<ado::Connection>& conn) const {
    (void)conn;
    return false;
  }
  // Makes the trail's table ready for a row (made when missing). A server commits a new table by
  // itself, so this comes before a group of statements begins. False: no row can be written
  // (the reason as the last error).
  virtual bool PrepareRecord() { return true; }
  // RecordDerivedTable, answering whether the row was written: false writes nothing and shows
  // nothing (the reason as the last error), so that the caller can undo what the row belongs to.
  // True as well when the trail writes no rows (switched off, a read-only database).
  virtual bool RecordResultTable(const QString& newTable, const QString& parent1, const QString& parent2,
                                 const QString& Template, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                                 const Variant& p3 = Variant()) {
    RecordDerivedTable(newTable, parent1, parent2, Template, p1, p2, p3);
    return true;
  }

  // A result's row while its table is still under its work name (the contract is at the top of
  // analysis/common/AnalysisOutput.h). RecordPendingResult writes the row of the result that
  // `work` is to become under finalName, keyed by `work` exactly (one row per key: the caller
  // drops one it wrote before), committed by itself; readers of the trail never see it. MakeResultFinal makes the row keyed
  // by `work` the row of finalName (rows finalName had before go), in one transaction of its own
  // or the caller's. DropPendingResult deletes the row keyed by `work`. Each answers whether it
  // was done (the reason as the last error, nothing shown); true while the trail writes nothing.
  virtual bool RecordPendingResult(const QString& work, const QString& finalName, const QString& parent1,
                                   const QString& parent2, const QString& Template, const Variant& p1 = Variant(),
                                   const Variant& p2 = Variant(), const Variant& p3 = Variant()) {
    (void)work, (void)finalName, (void)parent1, (void)parent2, (void)Template, (void)p1, (void)p2, (void)p3;
    return true;
  }
  virtual bool MakeResultFinal(const QString& work, const QString& finalName) {
    (void)work, (void)finalName;
    return true;
  }
  virtual bool DropPendingResult(const QString& work) {
    (void)work;
    return true;
  }
  // The pending rows: each one's key (the work name) and the name it is to take.
  struct PendingResult {
    QString work;
    QString finalName;
  };
  virtual std::vector<PendingResult> PendingResults() { return {}; }

  // RecordResultTable in the trail of another database, which conn opens (a table an import put
  // there): the row goes into that database's own trail, kept when its own switch says so. True
  // as well when that trail writes no rows.
  virtual bool RecordResultTableIn(const std::shared_ptr<ado::Connection>& conn, const QString& newTable,
                                   const QString& Template, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                                   const Variant& p3 = Variant()) {
    (void)conn, (void)newTable, (void)Template, (void)p1, (void)p2, (void)p3;
    return true;
  }
};

// The program's audit-trail object, set by the first main window; null before (calls skipped).
extern std::shared_ptr<clsAuditTrail> oAuditTrail;

// Copies every row of oRs (from its first row on) into a new table NewName created with the
// column types of svNewTableType, in batches of 1000 rows, showing progress in the status window
// (or the test-set displays) and stopping after the current batch when the user cancels. Between
// working databases (the same one, or two) the engine copies the rows itself; the progress text
// names the total only where it is known without running the source twice. The rows fill a table
// made under a work name (unless NewName is one, or is taken), renamed to NewName once they are
// all in or the copy was cancelled: a kill leaves only the work table, which the next opening
// drops, never an empty or part-filled NewName. A set that reads a whole table of a working
// database goes into another working database with the table's own definition, its stored rows
// moved by the engine in one statement (Recordset::CopyTableInto): the progress shows no row
// count, and a cancel keeps nothing of the table (false, with LastErrorNumber =
// ado::err::kCancelled). Otherwise:
// True when the table was created and filled, also after a cancel; a cancel additionally leaves
// LastErrorNumber = ado::err::kCancelled and a "svRsToTable: " text in LastErrorText, so callers
// that check can tell a partial copy. False when the table cannot be created (message shown) or
// reopened, and when the provider refuses rows or the source fails before its end: the table is
// dropped again, no message is shown, and the provider's message is in LastErrorText. oRs stays
// open, at its end or where it stopped.
bool svRsToTable(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Recordset>& oRs,
                 const QString& NewName);

// Copies Table of SrcConn into DstConn under svUniqueTableName(DstConn, "", NewName); the name
// used is not returned. True when the copy was made.
bool svCopyTableToConnection(const std::shared_ptr<ado::Connection>& SrcConn, const QString& Table,
                             const std::shared_ptr<ado::Connection>& DstConn, const QString& NewName);

// "SELECT * INTO [NewTable] FROM [SourceTable]"; callers read LastErrorNumber for the outcome.
void svSelectInto(const std::shared_ptr<ado::Connection>& oConn, const QString& SourceTable, const QString& NewTable);

// Renames through the back-end; true when LastErrorNumber is 0 afterwards.
bool svRenameTable(const std::shared_ptr<ado::Connection>& oConn, const QString& OldName, const QString& NewName);

// Drops Table ("[My Table]" and "My Table" give the same statement) when it exists; a failed
// drop is shown (critical icon) and answers false. With bAuditTrail the name is also removed from
// the audit trail, even when the table did not exist. True otherwise.
bool svDropTable(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, bool bAuditTrail);

// "CREATE DATABASE [Name];"; a failure is shown (critical icon) and answers false.
bool svCreateDatabase(const std::shared_ptr<ado::Connection>& oConn, const QString& Name);

// Whether the catalogue has a table (or view) of that name; brackets in Table are ignored, letter
// case is compared as the provider compares names.
bool svTableExists(const std::shared_ptr<ado::Connection>& oConn, const QString& Table);

// Whether Table (taken as written: no brackets) has a column Column.
bool svColumnExists(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, const QString& Column);

// One of the program's own tables (audit trail, views, documents and their saved copy, folders
// and folder members), letter case ignored.
bool svIsSystemTable(const QString& Name);

// Zero-based position of the first field named Name (letter case ignored); 0 also when there is
// none, which callers cannot tell from a match on the first field.
int svFieldIndex(const std::shared_ptr<ado::Recordset>& oRs, const QString& Name);

// A valid table name that does not exist yet: Prefix + Name (Name alone when it already starts
// with Prefix), without the characters " /\?*.'$\"[]`", cut to the back-end's longest table name;
// when taken, any "(...)" ending is replaced by the first free "(1)", "(2)" ..., the name before
// the number cut again so that the whole stays within the limit.
QString svUniqueTableName(const std::shared_ptr<ado::Connection>& oConn, const QString& Prefix, const QString& Name);

// Name when Table has no such column (or either is empty); else Name's trailing number counted on
// from its value: Amount -> Amount0, Amount5 -> Amount6, Code007 -> Code7.
QString svUniqueColumnName(const std::shared_ptr<ado::Connection>& oConn, const QString& Table, const QString& Name);

// Name when oRs has no such field; else the first of Name2 .. Name255 it does not have; Name
// again when it has all of them.
QString svUniqueFieldName(const std::shared_ptr<ado::Recordset>& oRs, const QString& Name);

// A new field named Name with the type, size, precision and scale of Model and nothing else of it.
ado::FieldInfo svFieldLike(const QString& Name, const ado::FieldInfo& Model);

// True for an open recordset with a current row. A missing recordset (with bShowMsg: the last
// error shown) or one without rows (with bShowMsg: "No Records Returned" shown; the recordset is
// closed and oRs set to null) answers false.
bool svCheckRecordset(std::shared_ptr<ado::Recordset>& oRs, bool bShowMsg);

// The empty text for Null, else v unchanged.
Variant svNz(const Variant& v);

// The delimiter the connection's back-end writes around a literal of that ADO type ("'", "#",
// or empty for bare numbers).
QString svFieldSeparator(const std::shared_ptr<ado::Connection>& oConn, int ADOType);

}  // namespace tl
