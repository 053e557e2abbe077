#pragma once
// The key pairs of two tables and the operations that combine them: the merge (a join on the key
// pairs into a new table or view), the comparison of grouped counts and totals, and the fuzzy
// match of one key pair by edit distance.
//
// Both table objects belong to the caller, who binds them to one connection and sets their keys
// (key i of table 1 pairs with key i of table 2) and selected columns first; this object reads
// them and never changes them. One object per operation: Init, then Join, CompareRS or
// FuzzyMatch.
//
// User-interface thread only.

#include "data/ado/Ado.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

class clsADOTable;

class clsJoinKeys {
 public:
  int nKeys = 0;
  // Positions 1..6 (element 0 unused): the key names of table 1 and of table 2, in pair order.
  std::vector<QString> KeyNamesP = std::vector<QString>(7);
  std::vector<QString> KeyNamesS = std::vector<QString>(7);
  // The work tables of the last comparison: work names (svWorkTableName) of "tempCompare1" and
  // "tempCompare2" followed by the result's name, so that a comparison cut short leaves nothing
  // the next opening of the database does not clear away.
  QString WorkTable1;
  QString WorkTable2;
  // Why the last Init failed; empty after a successful one.
  QString errMessage;
  // The last operation stopped because the user cancelled it (its closing box said so).
  bool bCancelled = false;

  // Pairs the keys of t1 with those of t2 (table 1's key count decides; keys of table 2 beyond
  // it are not used). False with errMessage when table 1 has no key, a key of table 1 has no
  // partner in table 2, or the two keys of a pair are of different classes (number, date,
  // text). Shows nothing itself.
  bool Init(clsADOTable* t1, clsADOTable* t2);

  // Joins the tables on the key pairs into newName (a name not yet used): the selected columns of
  // table 1, then those of table 2. bMatches: the rows of table 1 with a partner in table 2, once
  // per partner; bUnmatched: those without one (table 2's columns Null; neither flag counts as
  // this one); bFullOuter: also the rows of table 2 without a partner (table 1's columns Null).
  // Every row the join gives is kept, duplicates too. bSaveAsQuery: a view instead of a table.
  // A column name both selections hold comes as table name + "_" + column in each table's copy.
  // Runs as one statement, so no work table is left behind; a failure is shown and answers false.
  bool Join(bool bMatches, bool bUnmatched, const QString& newName, bool bFullOuter, bool bSaveAsQuery);
  // The statement Join runs (for the trace log and tests).
  QString JoinStatement(bool bMatches, bool bUnmatched, const QString& newName, bool bFullOuter,
                        bool bSaveAsQuery) const;

  // Summarises each table by its keys into the work tables WorkTable1 and WorkTable2 and answers the
  // groups of either table side by side, read-only: key columns k + "1" and s + "2",
  // RecordCount1, RecordCount2, CountDifference, "Total" + c + "1" / "2" of the selected columns,
  // and svTotDifference of the first selected columns when both tables have some. A group only one
  // table has comes once, with Nulls on the other side. Drops a table newName first. Null when
  // the key counts differ or table 1 has none (no message), when the statement fails (the last
  // error tells why), and after a cancel: then both work tables are dropped too and bCancelled is
  // set. Otherwise the caller drops the work tables once it has copied the rows (DropCompareWork).
  std::shared_ptr<ado::Recordset> CompareRS(const QString& newName);
  // The same comparison written straight into the table newName by the database (no rows pass
  // through the program); the work tables are dropped in every case. False when the key counts
  // do not fit or a statement failed (the last error tells why; a partial table is dropped), and
  // after a cancel, which drops the result too and sets bCancelled.
  bool Compare(const QString& newName) { return Compare(newName, newName); }
  // The same, the work tables named after newName, the rows written into the table into (a work
  // name the caller renames to newName once it is whole).
  bool Compare(const QString& newName, const QString& into);
  // Drops the two work tables.
  void DropCompareWork();

  // The pairs of rows whose key texts lie within SensyLower..SensyUpper edits (case-sensitive,
  // Null keys take no part), for each row of table 1 the first MaxMatches rows of table 2 in
  // table order. An in-memory recordset read in MatchRank order: MatchRank, the two key columns,
  // the selected columns of table 1 and of table 2 (Null as the empty text), names made unique.
  // Null when the tables have not exactly one key each or a table cannot be read. A cancel keeps
  // the pairs found so far (bCancelled set). bTestSet: progress goes to the test-set displays.
  std::shared_ptr<ado::Recordset> FuzzyMatch(int SensyLower, int SensyUpper, int MaxMatches, bool bTestSet);

  // The selected columns of a table object in column order.
  static QStringList SelectedColumns(const clsADOTable& t);

 private:
  // The two summaries; false when the key counts do not fit.
  bool Summarize(const QString& newName);
  // The comparison statement, writing into the table into unless it is empty.
  QString CompareStatement(const QString& into) const;

  clsADOTable* t1_ = nullptr;
  clsADOTable* t2_ = nullptr;
};

}  // namespace tl
