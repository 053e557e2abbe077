#pragma once
// The program's handle on one table (or stored procedure) of an open connection. Dialogs, engines
// and the automation commands each make their own, bind it with Init, read its columns, set keys
// and selected columns from the user's choices, and then either scan recordsets with it
// (LoadKeys / LoadRec / CompareKeys / WriteRec) or have it write its sort or grouped-summary
// table in one SQL statement (Sort / Summarize).
//
// Conventions callers rely on:
//  - Column numbers are zero-based and follow the fields of the probe query "Select Top 1 *",
//    never the catalogue's own listing order; a column is always fetched through its name.
//  - The member arrays (KeyNames, ColumnTags ...) and the arrays callers pass in are used from
//    position 1: element 0 is there but unused, so KeyNames[i] is key i as the engines count.
//  - Failures: Init and the Sort/Summarize members report through their result and
//    LastErrorText / LastErrorNumber (DataAccess.h); the catalogue readers (Columns, ColumnType
//    ...) never fail and answer a neutral value; the operations whose failure belongs to the
//    caller (LoadKeys, SetKeysFromArray ...) return it as an ado::AdoError. Nothing throws.
//  - The object refers to its connection and window; it never closes or replaces either.
//
// The windows the object works for are StatusForm objects (StatementExec.h). Until the main
// window exists, the connection and window Init falls back on are set with SetDefaultConnection
// and SetDefaultParentForm.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "data/backends/DBInterface.h"
#include "data/access/StatementExec.h"
#include "shared/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

// Column names in column order, each stored under its own name as key. Keys ignore letter case,
// so a second name that differs only in case is refused.
class ColumnNameCollection {
 public:
  int Count() const { return static_cast<int>(names_.size()); }
  // The name at position 1..Count; nullopt outside.
  std::optional<QString> Item(int position) const;
  // The name stored under key (letter case ignored); nullopt when there is none.
  std::optional<QString> Item(const QString& key) const;
  // False, and nothing added, when a name of that key is present already.
  bool Add(const QString& name);
  void Clear();
  const QStringList& Names() const { return names_; }

 private:
  QStringList names_;
  QHash<QString, int> positions_;  // case-folded name -> zero-based position
};

// What SetTagsFromListBox reads of a list box: its entries and which of them are selected.
// List windows implement it; engines and tests can hand in any list.
class ListBoxItems {
 public:
  virtual ~ListBoxItems() = default;
  virtual int ListCount() const = 0;
  virtual QString List(int index) const = 0;  // entry 0..ListCount-1
  virtual bool Selected(int index) const = 0;
};

// A window that works on behalf of another one (a second main window works for the root main
// window) names that window here; GetParentForm follows the link once.
class ParentFormLink {
 public:
  virtual ~ParentFormLink() = default;
  virtual StatusForm* parentForm() const = 0;
};

class clsADOTable {
 public:
  clsADOTable();
  // Closes a procedure's result recordset; never closes the connection.
  ~clsADOTable();
  clsADOTable(const clsADOTable&) = delete;
  clsADOTable& operator=(const clsADOTable&) = delete;

  // ---- Catalogue -------------------------------------------------------------------------
  // The connection the catalogue reads from (null until Init) and what was read from it.
  std::shared_ptr<ado::Connection> Catalog;
  std::vector<ado::CatalogTable> Tables;
  std::shared_ptr<ado::CatalogTable> Table;                 // the bound table; null for a procedure
  std::shared_ptr<std::vector<ado::FieldInfo>> ColumnsX;    // Table's columns (shares Table's storage)

  // ---- Selections (positions 1..ColumnsCount; element 0 unused) ---------------------------
  std::vector<Variant> ColumnTags;     // true: the column (column number + 1) is selected
  std::vector<Variant> ColumnTagsEx;   // true: the column is carried along unchanged
  ColumnNameCollection ColumnNames;
  int nTags = 0;
  int nTagsEx = 0;
  QString FirstSelectedFieldName;            // set by SelectedFieldList
  std::vector<Variant> SelectedFieldNames;   // names as the caller gave them, in tagging order
  Variant FirstSelectedFieldNameEx;          // a public slot nothing here sets
  std::vector<Variant> SelectedFieldNamesEx;

  QString TableName;                 // unbracketed; callers may assign it directly
  StatusForm* parentForm = nullptr;  // not owned

  // ---- Keys (positions 1..6; element 0 unused) --------------------------------------------
  int nKeys = 0;
  std::vector<Variant> KeyNames;
  std::vector<Variant> KeyColumnNos;  // zero-based column number, -1 when the name is no column
  std::vector<Variant> KeyOrders;     // 0 ascending, 1 descending; SetKeys and ResetKeys leave them

  Variant ExecComplete;  // a public flag nothing here reads or writes

  bool bProc = false;
  std::vector<ado::CatalogTable> Procs;
  std::shared_ptr<ado::CatalogTable> proc;  // the bound procedure when bProc

  std::shared_ptr<clsDBInterface> oDBI;     // the connection's back-end, from the registry
  std::shared_ptr<ado::Connection> oConn;

  // ---- Binding and catalogue ---------------------------------------------------------------

  // Binds a fresh object to a connection (the default connection when null), a window (the
  // default window when null) and a table, view or procedure. False with LastErrorText /
  // LastErrorNumber when the name is neither (error 3265, "The table "<name>" does not exist in
  // <database>.", the database as a person reads its name) or the catalogue cannot be read; once the table is
  // found, a failing probe query is shown to the user but Init still answers true.
  bool Init(std::shared_ptr<ado::Connection> objConn = nullptr, StatusForm* pForm = nullptr,
            const QString& tblName = QString());

  // Re-reads the catalogue and the columns of TableName after columns were added or removed.
  // The tag arrays are re-made empty at the new size; keys and counts keep their values. A
  // failure before the table lookup (no usable connection) is returned; later ones are ignored.
  ado::AdoError Refresh();

  // The column of a zero-based number or of a name (letter case ignored); nullopt when there is
  // none. For a procedure each call builds the column from the result field.
  std::optional<ado::FieldInfo> Columns(const Variant& Index) const;
  // The catalogue's column count (the procedure result's field count); 0 when it cannot be read.
  int ColumnsCount() const;
  // Zero-based number of the column whose name equals ColumnName exactly (letter case counts),
  // -1 when there is none.
  int ColumnIndex(const QString& ColumnName) const;
  // "N", "D" or "C"; empty when the column is not found.
  QString ColumnType(const Variant& Index) const;
  // The ADO type number as a Long; Empty when the column is not found.
  Variant ADOColumnType(const Variant& Index) const;
  // "Number Field", "Date Field", otherwise "Character Field".
  QString ColumnTypeDescription(const Variant& Index) const;
  // The character around literals of the column: "" numbers, "'" text, "#" dates.
  QString ColumnEncapsulator(const Variant& Index) const;
  // v as an SQL literal for the column: numbers as they are, texts quoted (apostrophes doubled),
  // dates as #yyyy-mm-dd#; the empty text when the column is not found.
  Variant ColumnLiteralValue(const Variant& Index, const Variant& v) const;
  // Decimals to show for the column: -1 for no fixed number (a Double or Single without a declared
  // display scale); 0 when the column is not found.
  int ColumnDecimals(const Variant& Index) const;
  // The scale of a fixed-point column with decimals (DECIMAL(p,s), s from 1): what its totals and
  // averages are rounded to when written. -1 for every other column and when it is not found.
  int ColumnScale(const Variant& Index) const;
  // The window statement execution is told about: parentForm's own parent window when it has
  // one, else parentForm.
  StatusForm* GetParentForm() const;

  // Stand-ins for the root main window's connection and window, used by Init when none is
  // given. The connection is held weakly: a closed-down main connection is not kept alive.
  static void SetDefaultConnection(const std::shared_ptr<ado::Connection>& conn);
  static void SetDefaultParentForm(StatusForm* form);

  // ---- Keys ----------------------------------------------------------------------------------

  // Keys from names in order; the first empty argument or the word for no choice (message 464,
  // "None") ends the list. KeyOrders are not touched.
  void SetKeys(const QString& k1 = QString(), const QString& k2 = QString(), const QString& k3 = QString(),
               const QString& k4 = QString(), const QString& k5 = QString(), const QString& k6 = QString());
  // Keys from Keys[1..]: empty elements skipped, " DESC" anywhere (any case) marks descending and
  // cuts the name. More than six non-empty names is an error (nothing beyond the sixth is set).
  ado::AdoError SetKeysFromArray(const std::vector<Variant>& Keys);
  // No keys; names empty, numbers 0; KeyOrders kept for a later SetKeys.
  void ResetKeys();
  ado::AdoError SetKeyColumnNo(int i, const Variant& v);
  // The orders from a dialog's option buttons: two per key row, index 2k-2 ascending and 2k-1
  // descending; optSort holds the buttons' values by index. Missing buttons read as ascending.
  void SetKeyOrdersFromOptionArray(const std::vector<bool>& optSort);

  // ---- Selected columns --------------------------------------------------------------------

  // Selects the columns named by the list's selected entries (the carried-along set with
  // bUseEx); entries that are no column are skipped.
  ado::AdoError SetTagsFromListBox(const ListBoxItems& lstBox, bool bUseEx = false);
  // Selects the columns named in Tags[1..].
  ado::AdoError SetTagsFromArray(const std::vector<Variant>& Tags);
  // Number of true ColumnTags flags.
  int SelectedFieldListCount() const;

  // ---- Lists for SQL -------------------------------------------------------------------------

  // "[a],[b]" of the selected columns in column order, each after prefix and, with
  // bIncludeTable, "[TableName].". Sets FirstSelectedFieldName. A selected position without a
  // catalogue column stops the list and is reported through error.
  QString SelectedFieldList(bool bIncludeTable = false, const QString& prefix = QString(),
                            ado::AdoError* error = nullptr);
  // "[k1],[k2] DESC" of the keys (orders only with bIncludeOrder).
  QString KeyFieldList(bool bIncludeTable = false, bool bIncludeOrder = false, const QString& prefix = QString()) const;
  // Positions 0..nKeys, position 0 empty: the key names, with " DESC" for descending keys when
  // bIncludeOrder.
  std::vector<Variant> KeyNameArray(bool bIncludeOrder = false) const;
  // The values of the recordset's first nKeys fields as text (Null as ""), joined by Separator.
  QString KeyFieldValueList(const std::shared_ptr<ado::Recordset>& oRs, const QString& Separator = QStringLiteral(","),
                            ado::AdoError* error = nullptr) const;

  // ---- Rows (once per row of whole-table scans: no allocation here) ----------------------

  // KeyValues[1..nKeys] = the current row's key fields, by KeyColumnNos (fields in table order)
  // or by KeyColumns[i] (a position or a field name) when given.
  ado::AdoError LoadKeys(const std::shared_ptr<ado::Recordset>& oRs, std::vector<Variant>& KeyValues,
                         const std::vector<Variant>* KeyColumns = nullptr) const;
  // RecValues[offset + 1 ..] = the current row's fields in order.
  ado::AdoError LoadRec(const std::shared_ptr<ado::Recordset>& oRs, std::vector<Variant>& RecValues, int offset = 0) const;
  // 1 as soon as a key does not fit its pattern aSSD[i] (0: equal, else: different), else 0.
  // A Null on either side fits both patterns.
  int16_t CompareKeysEX(const std::vector<Variant>& Key1, const std::vector<Variant>& Key2,
                        const std::vector<Variant>& aSSD) const;
  // -1, 0 or 1 comparing the keys in order, all ascending; Nulls never decide. With bSSD: 0 when
  // keys 1 and 2 are equal and key 3 differs, else 1.
  int16_t CompareKeys(const std::vector<Variant>& Key1, const std::vector<Variant>& Key2, bool bSSD = false) const;
  void CopyKeys(const std::vector<Variant>& Key1, std::vector<Variant>& Key2) const;
  // Rec2[1..n] = Rec1[1..n], n the catalogue table's column count; sets the last error on failure.
  void CopyRec(const std::vector<Variant>& Rec1, std::vector<Variant>& Rec2) const;
  // Appends Rec[1..] as a new row of oRs, saved at once with bUpdate, else left pending (a batch
  // recordset saves it with its batch). Sets the last error on failure.
  void WriteRec(const std::shared_ptr<ado::Recordset>& oRs, const std::vector<Variant>& Rec, bool bUpdate = false) const;

  // ---- Result tables -----------------------------------------------------------------------

  // The selected columns sorted by the keys into the table newName, in one statement. An
  // existing table of that name is replaced only once the new one is complete.
  bool Sort(const QString& newName);
  // One row per group of equal keys into newName: the keys, RecordCount, Total<col> of each
  // selected column (with bStats also Minimum, Maximum, Average and the deviations and variances
  // the server offers) and one value of each carried-along column. OrderBy ("" or "None": the
  // keys) is written as given; Limit > 0 keeps the first groups only; Where restricts the rows.
  bool Summarize(const QString& newName, const QString& OrderBy = QString(), bool bAscending = true,
                 int32_t Limit = 0, const QString& Where = QString(), bool bStats = false);

  // ---- Fuzzy matching (FuzzyMatch.h) ---------------------------------------------------------

  // Pairs of rows whose key texts (NormalizeKey of the key values joined by ",") lie within
  // SensyLow..SensyHigh edits of each other, at most MaxMatches per row, among the rows meeting
  // Where (the program's SQL without the word WHERE; empty for all rows). colNames is not read:
  // the keys set on the object are used. An in-memory recordset (MatchRank, Group1, Row1, Group2,
  // Row2) read in ascending MatchRank order, owned by the caller; both orders of a pair appear.
  // Null when the source cannot be opened (the last error of svOpenRs tells why) or a work file
  // cannot be written (message shown; the status window is left for the caller to hide).
  // Shows its progress, and stops at a cancel with the pairs found so far and LastErrorNumber
  // ado::err::kCancelled (0 otherwise).
  std::shared_ptr<ado::Recordset> FuzzyColumnMatchEX(const Variant& colNames, const Variant& SensyLow,
                                                     const Variant& SensyHigh, const Variant& MaxMatches,
                                                     const Variant& Where);
  // Every ordered pair of rows whose key texts of the column colName differ by 1..Sensy edits:
  // MatchRank, the key text of the first row and that of the second, in ascending MatchRank
  // order. Rows whose value is Null take no part. With bTestSet the progress goes to the test-set
  // displays. Compares all pairs: meant for small tables. Null when the column cannot be read.
  std::shared_ptr<ado::Recordset> FuzzyColumnMatch(const QString& colName, const Variant& Sensy, bool bTestSet);

 private:
  void BuildColumnNamesCollection();
  void SetKeyOrders(const Variant& o1, const Variant& o2, const Variant& o3, const Variant& o4, const Variant& o5,
                    const Variant& o6);
  // Reads the catalogue's tables and procedures from oConn; false with the failure when the
  // connection is missing or closed or its tables cannot be listed.
  bool AttachCatalog(ado::AdoError& failure);
  // Table / ColumnsX, respectively proc, of the catalogue object of that name.
  bool LookUpCatalogObject(const QString& name);
  bool LookUpProcedure(const QString& name);
  void MakeTagArrays();
  // "[name]" with any "]" inside doubled, as the dialect reads bracketed names.
  static QString Bracketed(const QString& name);
  // The statements Sort and Summarize run, with target as the new table's name.
  // False with the last error set when the statement cannot be built.
  bool SortStatement(const QString& target, QString& sql);
  bool SummarizeStatement(const QString& target, const QString& OrderBy, bool bAscending, int32_t Limit,
                          const QString& Where, bool bStats, QString& sql);
  // Runs a SELECT ... INTO statement builder into newName so that an existing table of that name
  // survives a failing statement. dropName is what the old table is dropped as.
  template <typename Build>
  bool WriteResultTable(const QString& caller, const QString& newName, const QString& dropName, Build build);

  std::shared_ptr<ado::Recordset> oRsSchema;  // a procedure's result, open for the object's life
};

}  // namespace tl
