#pragma once
// src/audit (tl_audit, on tl_data, no widgets): the audit trail of derived tables and their
// lineage (here). ui/ (tl_audit_ui) holds the lineage outline model (OutlineModel.h), its tree view
// (LineageOutline.h) and the audit-trail window (frmAuditTrail.h).
//
// The audit trail: one row per table the program derived, in the table "TallomirAuditTrail" of
// the user's own database (columns TableName, TableDate, Description, Comments, Parent1,
// Parent2; no key, no index). Following the parent columns from row to row gives a table's
// lineage back to the tables that were imported or made by hand. A table an import puts into
// another database file gets its row in that database's own trail (RecordResultTableIn).
//
// Values never travel inside statement text: rows are read with fixed statements and written
// through the recordset layer, which hands every value to the database as a bound parameter, so
// names, comments and descriptions are stored exactly as given, apostrophes, quotes and
// backslashes included. Names are compared as the databases compare them (letter case ignored),
// and the rows of one name are taken in the order they were added.
//
// A row whose TableName is a work name (data/table/WorkTables.h) is pending: the row of a result
// still under that work name, the name it is to take in Comments (the contract is at the top of
// analysis/common/AnalysisOutput.h). Every reader here passes over pending rows; only the
// members for pending rows (RecordPendingResult, MakeResultFinal, DropPendingResult,
// PendingResults) touch them, each by its exact key.
//
// The program-wide switch bAuditTrail (shared/AppGlobals.h) governs everything: while it is off
// no member reads or writes the table and none creates it. On a read-only connection rows are
// read but nothing is created or written; a table without a row then reads as missing.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "data/table/TableOps.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tl {
class clsADOTable;
}

namespace tl::audit {

// One row of the audit-trail table; Null values read as empty texts (the date stays as read).
struct AuditRow {
  QString TableName;
  Variant TableDate;
  QString Description;
  QString Comments;
  QString Parent1;
  QString Parent2;
};

// One table of a lineage, in the readers' order (the table itself first, then its second
// parent's lineage, then its first parent's, each table before its own parents). Level 1 is the
// table asked for; row is empty when the table's row cannot be read.
struct LineageEntry {
  int level = 1;
  QString table;
  std::optional<AuditRow> row;
};

// "level,table" as the lineage lists it, and back: the level is the number before the first
// comma, the name everything after it (names may hold commas).
QString AncestorItem(int level, const QString& table);
void SplitAncestorItem(const QString& item, int& level, QString& table);

class clsAuditTrail : public tl::clsAuditTrail {
 public:
  QString AuditTrailTableName;
  std::shared_ptr<ado::Connection> oConn;
  QString mdb;

  // Working results of the last GetAuditTrail: the number of rows written plus one, the rows as
  // "TEXT" and "CSV" lines (row 1 first), the cells (rows of seven values), and the joined texts.
  int nItems = 0;
  QStringList TextItems;
  QStringList CSVItems;
  std::vector<std::vector<Variant>> CellItems;
  QString TextText;
  QString CSVText;

  // Keeps the connection and the database's name, names the table, and sets the switch: the
  // database's property AuditTrail, defaulting to the setting AuditTrail (default 1), must be 1.
  // Always true.
  bool Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& db);

  // Records Table with its parents (empty for none) and a description stamped with the user and
  // the time. A row the name already had describes a table that no longer exists (the name is
  // being made anew) and is replaced. A failed insert is shown (critical icon).
  void AddTable(const QString& Table, const QString& Parent1, const QString& Parent2, const QString& desc);
  // Deletes the table's rows and blanks it wherever it is a parent, so the lineage of every table
  // made from it ends there.
  void RemoveTable(const QString& Table) override;
  // The table's rows and every parent reference carry newName. Rows that newName already had
  // belonged to a table that is gone and are removed.
  void RenameTable(const QString& oldName, const QString& newName);
  // The table's row (the first added). A table without one gets one ("Table", no parents) when
  // bCreate and the database can be written. Empty while the switch is off and on failures.
  std::optional<AuditRow> GetTableRow(const QString& Table, bool bCreate = true);
  // The same row as a one-row recordset of the six columns, for scripts; null when none.
  std::shared_ptr<ado::Recordset> GetTableRS(const QString& Table, bool bCreate = true);
  // Sets the comment of the table's rows; an empty text clears it.
  void UpdateComments(const QString& Table, const QString& Comments);
  // With bTimeStamp appends CR LF and a stamped entry to the description of the table's first
  // row (nothing when it has none); without, replaces the description of its rows by desc.
  void UpdateDescription(const QString& Table, const QString& desc, bool bTimeStamp = true);
  // The rows of the table's parents as a recordset; null when it has none or on failure.
  std::shared_ptr<ado::Recordset> GetParentTablesRS(const QString& Table);

  // The lineage as ancestor items in the walk's order (each table after its parents' lineages,
  // Parent1's first; the table asked for last). Empty while the switch is off. The walk never
  // descends into a table already on its path, so rows that make a table its own ancestor end
  // it: such a table is listed where it recurs, without its parents.
  std::optional<QStringList> GetAncestors(const QString& Table);
  // The lineage with each table's row, in the readers' order, from one reading of the table.
  std::optional<std::vector<LineageEntry>> GetLineage(const QString& Table);

  // The lineage report: retType "CSV" gives CSVText, "ARRAY" a two-dimensional array (rows from
  // 1, columns 1 to 7) of CellItems, any other value TextText (exact, case-sensitive
  // comparisons). The empty text while the switch is off. Inside the CSV form a double quote in
  // a value is doubled.
  Variant GetAuditTrail(const QString& Table, const QString& retType = QStringLiteral("TEXT"),
                        bool bIncludeHeader = true);

  // The trail writes through conn while it is switched on and conn is its own connection.
  bool WritesTo(const std::shared_ptr<ado::Connection>& conn) const override;
  // Makes the table when missing; true as well while nothing is to be written.
  bool PrepareRecord() override;
  // AddTable's row for a derived table (as RecordDerivedTable fills it), answering whether it
  // was written; a failure is not shown (the reason as the last error). True while nothing is to
  // be written (switched off, a read-only database).
  bool RecordResultTable(const QString& newTable, const QString& parent1, const QString& parent2,
                         const QString& Template, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                         const Variant& p3 = Variant()) override;

  bool RecordPendingResult(const QString& work, const QString& finalName, const QString& parent1, const QString& parent2,
                           const QString& Template, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                           const Variant& p3 = Variant()) override;
  bool MakeResultFinal(const QString& work, const QString& finalName) override;
  bool DropPendingResult(const QString& work) override;
  std::vector<PendingResult> PendingResults() override;

  // The row of a table put into another database (conn), written to that database's own trail:
  // its own property AuditTrail (defaulting to the setting) decides, and the program's switch is
  // neither read nor changed. A failure is not shown (the reason as the last error).
  bool RecordResultTableIn(const std::shared_ptr<ado::Connection>& conn, const QString& newTable, const QString& Template,
                           const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                           const Variant& p3 = Variant()) override;

  // Records newTable with parents given by name (parent2 stored as given).
  void RecordDerivedTable(const QString& newTable, const QString& parent1, const QString& parent2,
                          const QString& Template, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                          const Variant& p3 = Variant()) override;
  // Records newTable with parents given as table objects (null for none), which also fill the
  // key placeholders.
  void RecordDerivedTable(const QString& newTable, const clsADOTable* parent1, const clsADOTable* parent2,
                          const QString& Template, const Variant& p1 = Variant(), const Variant& p2 = Variant(),
                          const Variant& p3 = Variant());

 private:
  class Snapshot;
  friend class Snapshot;

  bool On() const;
  bool CanWrite() const;
  bool TableExists() const;
  bool EnsureAuditTrailTable();
  // The rows, pending ones left out unless withPending.
  std::vector<AuditRow> ReadRows(bool* ok = nullptr, bool withPending = false) const;
  // AddTable's work: false when the row could not be written (nothing shown).
  bool WriteTableRow(const QString& Table, const QString& Parent1, const QString& Parent2, const QString& desc);
  bool InsertRow(const AuditRow& row);
  enum class Change { Keep, Update, Delete };
  // Visits every row; decide may edit the row it is given and answers what becomes of it.
  // False when the table could not be read or a change failed (the reason as the last error).
  bool ChangeRows(const std::function<Change(AuditRow& row)>& decide);
  void WalkAncestors(Snapshot& rows, const QString& table, int level, QStringList& path, QStringList& items);

  QStringList ancestors_;
  // A trail of another database than the open one follows that database's own switch.
  std::optional<bool> ownSwitch_;
};

// The description a template gives: the placeholders %p1..%p3, %cr, %0, %1, %2, %k1, %k2, %kk of
// the template itself are filled in one pass, and what a placeholder puts in is never read again,
// so a value (a path, a name, a criterion) is kept exactly as given, "%1" and apostrophes
// included; the template's own apostrophes stay too (rows are stored through bound parameters).
// A value that must come through whole goes in through %p1..%p3, never appended to the template.
// Placeholders without a value stay as written: %2 and the key placeholders when the parents are
// given by name, each parent's placeholders when that parent is missing. %kk pairs the keys up to
// the shorter list.
QString FillDescriptionTemplate(const QString& Template, const QString& newTable, const QString& parent1Name,
                                const clsADOTable* parent1, const clsADOTable* parent2, bool byObject,
                                const QString& p1, const QString& p2, const QString& p3);

// The program's audit-trail object (null before one is installed), and its installation as the
// object the data routines record through.
std::shared_ptr<clsAuditTrail> AuditTrail();
void InstallAuditTrail(std::shared_ptr<clsAuditTrail> trail);

}  // namespace tl::audit
