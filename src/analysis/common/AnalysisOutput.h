#pragma once
// src/analysis/common (tl_analysis_common): what every analysis does with the table it made
// (here, with ResultTableBuild; work tables a killed run left are dropped when the database is
// next opened, svDropLeftoverWorkTables in data/table/WorkTables.h) and Append Tables
// (AppendTables.h). ui/ (tl_analysis_common_ui, AnalysisDialogParts.h) holds the parts the
// analyses' dialogs share, which the column and SQL dialogs use too (BindArgsTable among them).
//
// The ending every analysis shares once its result table is whole: the table kept, put under its
// own name, recorded in the audit trail as derived from its source and filed in the current
// folder, and only then the copy to a workbook when asked; or, when only the workbook is wanted,
// the copy made from the work table and the work table dropped.
//
// A result and its audit row are never seen apart, by any session at any moment, and after any
// stop (Cancel, a signal, the stop watchdog, a kill, a lost connection) neither stays alone once
// the database has been opened again:
//  - A row is final or pending. A pending row is keyed by the exact work name its result is
//    built under (its TableName; the name it is to take in its Comments); every reader of the
//    trail passes over it, so it is never taken for a table's lineage.
//  - On a working database the rename, the final row and the filing are one transaction: no
//    pending row is ever committed there.
//  - On a MariaDB/MySQL server, whose RENAME TABLE commits by itself (and commits an open
//    transaction before it runs, however long it then waits for a lock), the row is written
//    pending and committed, then the RENAME runs, then the row is made final in a transaction of
//    its own that also removes the rows the name had before (a table gone). Before the RENAME no
//    session sees a final row; between the RENAME and the row made final the table is there and
//    its row still pending (a reader then finds no row for it, never a row without its table).
//  - Should another session take the result's name meanwhile, the RENAME fails and the result
//    moves to the next free name after it ("Name(1)"), its pending row written anew first; each
//    session keeps its own table and row, since a row is keyed by its own work name and made
//    final only by its own session (or by the next opening, once that session has ended).
//  - A failure takes the pending row out by its key before the work table goes.
//  - The next opening (svDropLeftoverWorkTables, data/table/WorkTables.h) settles each pending
//    row whose session has ended, by its key alone: the work table still there: the row goes,
//    then the table; the table under the name the row holds: the row is made final; neither: the
//    row goes. Rows are never removed by a name guessed back from a work name.
// Elsewhere the row follows the rename at once.
//
// The workbook copy, the filing in a folder and the name the main window opens afterwards belong
// to subsystems above the engines; they plug in through AnalysisOutputHooks at start-up. A hook
// that is not installed is skipped, so engines run headless in tests and scripts alike. The audit
// trail is reached through oAuditTrail (TableOps.h), skipped while it is not set.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tl {

struct AnalysisOutputHooks {
  // Copies the table to a new worksheet named sheetName (the result's own name; the table is
  // the result itself, or its work table when only the workbook keeps it) and shows the
  // workbook. The hook reports its own failures to the user.
  std::function<void(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& sheetName)>
      copyToWorkbook;
  // A result table the program keeps: filed in the current folder, and named as the table the
  // main window opens once the command is done.
  std::function<void(const QString& table)> keepTable;
  // Appends a time-stamped line to the audit description of a table that was changed in place.
  std::function<void(const QString& table, const QString& text)> noteChange;
};

// Installs the hooks (all at once) and returns the previous set, so tests can put it back.
AnalysisOutputHooks SetAnalysisOutputHooks(AnalysisOutputHooks hooks);
const AnalysisOutputHooks& GetAnalysisOutputHooks();

class ResultTableBuild;

// What a command does with its whole result, built under the work name of `build`, made from
// `parent`: with bTable it is put under its own name and recorded in the audit trail with
// `description` (the trail's template: %1 stands for the parent, %cr for a line break) and
// filed (hooks.keepTable) in one step (see above), then copied to a workbook when bXLS; without,
// the work table is copied when bXLS and dropped. False when the result could not be put in
// place with its row: nothing is kept, copied or recorded then, the work table is gone and the
// reason is the last error (nothing shown).
bool FinishResultTable(ResultTableBuild& build, const QString& parent, const QString& description, bool bXLS, bool bTable);
// The same for a result made from two parents (parent2 may be empty), with the values of the
// template's %p1, %p2 and %p3.
bool FinishResultTable(ResultTableBuild& build, const QString& parent, const QString& parent2, const QString& description,
                       bool bXLS, bool bTable, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                       const Variant& p3 = Variant());

// FinishResultTable in its two halves, for a command that has something to do between them (its
// status window to close): the result put in place with its row (with bTable; nothing without),
// then the outputs (the copy when bXLS; the work table dropped without bTable).
bool PutResultInPlace(ResultTableBuild& build, bool bTable, const QString& parent, const QString& parent2,
                      const QString& description, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                      const Variant& p3 = Variant());
// False when the workbook copy failed or was cancelled (its hook left the last error, and said
// it); the table is kept all the same.
bool WriteResultOutputs(ResultTableBuild& build, bool bXLS, bool bTable);

// A Cancel read once the result was made (its statement over, the result in place with its row,
// the workbook copy not begun): what it kept, in words, and left as the last error with the
// cancel's number, so that the run it stops says it once. With bTable the result stays under its
// name: "Operation Cancelled. The sorted table OrdersSorted was kept; the workbook was not
// written." (what names the kind of table: "sorted table"); without, nothing stays and the words
// are "Operation Cancelled". cancelled, when given, stands for "Operation Cancelled" (a command
// with words of its own for its Cancel: "Summary Cancelled").
QString ResultKeptOnCancel(const ResultTableBuild& build, const QString& what, bool bXLS, bool bTable,
                           const QString& cancelled = QString());

// The ending of a result table a command made under its own name (no work table): with bTable it
// is kept (hooks.keepTable) and recorded at once, then copied when bXLS; without, it is moved
// under a work name first (so that a stop during the copy leaves nothing the next opening keeps),
// copied when bXLS, and dropped.
void FinishResultTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& parent,
                       const QString& description, bool bXLS, bool bTable);
// The same for a table made from two parents (parent2 may be empty), with the values of the
// template's %p1, %p2 and %p3.
void FinishResultTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& parent,
                       const QString& parent2, const QString& description, bool bXLS, bool bTable,
                       const Variant& p1 = Variant(), const Variant& p2 = Variant(), const Variant& p3 = Variant());

// Duplicate Table: a copy of `table` under the next free name after it ("Orders" -> "Orders(1)"),
// built under a work name and put in place with its audit row ("Duplicate of <table>") and its
// filing (file, when given) in one step, as a result table is (see the top of this file). The
// copy's name; empty when nothing was made (the reason as the last error, nothing shown, no work
// table left).
QString DuplicateTableRecorded(const std::shared_ptr<ado::Connection>& conn, const QString& table,
                               const std::function<void(const QString& copy)>& file = nullptr);

// A saved query: the view `name` that statement(n) creates under the name n, kept (filed,
// hooks.keepTable) and recorded in the audit trail as derived from `parent` with `description`,
// in one step, then copied to a workbook when bXLS. On a working database the CREATE VIEW, the
// row and the filing are one transaction (a view cannot be renamed there). On a MariaDB/MySQL
// server, whose CREATE VIEW commits by itself, the view is made under a work name and put in
// place with its row as a result table is (the server renames views too): a stop before the
// rename leaves a work view and its pending row, which the next opening both takes out.
// Elsewhere the row follows the view at once. False when no view was made: nothing recorded or
// kept, the reason as the last error (nothing shown). *made (when given) receives the view's name:
// `name`, or the next free name after it when another session took `name` meanwhile.
bool MakeResultView(const std::shared_ptr<ado::Connection>& conn, const QString& name,
                    const std::function<QString(const QString& name)>& statement, const QString& parent,
                    const QString& description, bool bXLS, QString* made = nullptr);

// A result table built under a work name (svWorkTableName) and renamed to its own name only once
// it is whole, so that a run cut short (a failure, a crash, a kill) never leaves an empty or
// partial table under a result's name: a work table that outlives its run is dropped the next
// time the database is opened (svDropLeftoverWorkTables). The work table goes with the object
// unless Complete renamed it.
class ResultTableBuild {
 public:
  ResultTableBuild(std::shared_ptr<ado::Connection> conn, QString finalName);
  ~ResultTableBuild();
  ResultTableBuild(const ResultTableBuild&) = delete;
  ResultTableBuild& operator=(const ResultTableBuild&) = delete;

  // The name to create and fill.
  const QString& WorkName() const { return work_; }
  const QString& FinalName() const { return final_; }
  // Renames the work table to the final name. False when there is no work table or the rename
  // failed (the last error tells why; the work table is dropped). A result the program keeps
  // goes through FinishResultTable instead, which records it in the same step.
  bool Complete();
  // Renames the work table to the final name, records it in the audit trail (parents, template
  // and its values as RecordDerivedTable takes them) and files it (hooks.keepTable), as one step
  // (see the top of this file). False: neither the result nor its row (the work table dropped,
  // the reason as the last error, nothing shown).
  bool CompleteRecorded(const QString& parent, const QString& parent2, const QString& description,
                        const Variant& p1 = Variant(), const Variant& p2 = Variant(), const Variant& p3 = Variant());
  // What the audit trail records of a result: its parents, the template and its values.
  struct Lineage {
    QString parent;
    QString parent2;
    QString description;
    Variant p1, p2, p3;
  };
  // CompleteRecorded for several results of one connection at once (the tables of a split): all
  // put in place with their rows in the one step, or none.
  static bool CompleteRecorded(const std::vector<std::pair<ResultTableBuild*, Lineage>>& results);
  // Whether CompleteRecorded files the result (hooks.keepTable); a command that files it itself
  // later (or not at all) clears it.
  bool fileWhenKept = true;
  // How CompleteRecorded files the result in place of hooks.keepTable, when set.
  std::function<void(const QString& table)> fileAs;
  // Whether the work table is there to be put in place.
  bool WorkTableExists() const;
  const std::shared_ptr<ado::Connection>& Connection() const { return conn_; }
  // Drops the work table (when it exists).
  void Discard();

 private:
  std::shared_ptr<ado::Connection> conn_;
  QString final_;
  QString work_;
  bool done_ = false;

  bool Missing();
  bool Failed();
  void File();
};

// The audit note of a command that changed `table` in place; skipped without the hook.
void NoteTableChange(const QString& table, const QString& text);

// A date as audit descriptions write it: in the user's order (tl::UserDateText: "31/03/2023" in a
// day-first session, "3/31/2023" in a month-first one), the time of day after it when it is not
// midnight.
QString AuditDateText(double oleDate);

// A number as the program's SQL reads it, whatever the user's locale: a point as decimal
// separator, up to 15 significant digits, and always a decimal point or an exponent, so the
// server computes in floating point even where the other operand is a whole number.
QString SqlDoubleLiteral(double value);

// "[name]" with any "]" inside doubled, as the program's SQL reads a bracketed name.
QString SqlName(const QString& name);

// The criterion text as a recorded macro writes it between double quotes: every double quote
// becomes an apostrophe.
QString ScriptCriteriaText(const QString& criteria);

// A list as a recorded call writes it: Array("","a","b"), element 0 empty, no blanks; an empty
// list is Array("").
QString ScriptNameArray(const QStringList& names);

// The literals of a recorded call's other arguments, so that a replay reads back exactly what the
// command used: "True" or "False"; a number in the shortest form that reads back as the same
// number, with a point whatever the locale (a value the user typed goes in as the number the
// command took from it, never as the typed text); the criteria as ScriptCriteriaText makes them,
// as a string literal.
QString ScriptFlag(bool b);
QString ScriptNumber(double value);
QString ScriptCriteriaLiteral(const QString& criteria);

// The lines of a recorded command call that ends the macro when the command answers False:
//   If Not tlm.<member>("<table>", _
//   <TAB><argument>, _            (each further argument but the last)
//   <TAB><last argument>) Then
//   <TAB>EndScript
//   End If
// Texts go in as given (the table between double quotes, the arguments as written).
QStringList CheckedScriptCall(const QString& member, const QString& table, const QStringList& arguments);

}  // namespace tl
