#pragma once
// src/analysis/combine (tl_analysis_combine, engine): join keys, merge, group comparison and fuzzy
// key matching of two tables (clsJoinKeys.h, modMatch.h) and the compare and merge commands
// (here). ui/ (tl_analysis_combine_ui) holds the Merge Tables and Compare dialogs.
//
// The compare and merge commands. The automation members Compare and Merge call CompareCommand
// and MergeCommand with table names and lists; the Compare and Merge dialogs prepare the two
// table objects themselves and call RunCompare and RunMerge, which the commands run too, so every
// caller writes, copies, keeps, files and records its result the same way.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tl {

class clsADOTable;
class clsJoinKeys;

struct MergeOptions {
  bool bTable1Matches = true;
  bool bTable1NonMatched = true;
  bool bFullOuter = false;
  // SensyLower -1: the exact merge; any other value the fuzzy merge with these three.
  int SensyLower = -1;
  int SensyUpper = -1;
  int MaxMatches = -1;
  bool bXLS = true;
  bool bTable = true;
  bool bQuery = false;
  // The audit description lists the kinds of rows asked for (the dialog's wording).
  bool bDescribeRows = false;
  // A fuzzy merge without pairs is still saved (as an empty table) rather than refused with
  // "No Records Returned".
  bool bKeepEmpty = false;
  bool bTestSet = false;
};

enum class CombineOutcome {
  Done,       // the result exists (kept or dropped as asked)
  NoResult,   // nothing to save: the engine answered no rows or no result (already reported)
  Failed,     // a statement or the copy failed (already reported)
  Cancelled,  // the user cancelled; nothing of the run is left in the database
};

// The merge of two prepared tables whose clsJoinKeys.Init succeeded. resultName (optional)
// receives the name of the table or view made.
CombineOutcome RunMerge(clsJoinKeys& join, clsADOTable& t1, clsADOTable& t2, const MergeOptions& options,
                        QString* resultName = nullptr);

// The comparison of two prepared tables whose clsJoinKeys.Init succeeded: the groups side by
// side saved as table 1 + "ComparedTo" + table 2, copied, kept or dropped; the work tables are
// dropped in every case.
CombineOutcome RunCompare(clsJoinKeys& join, clsADOTable& t1, clsADOTable& t2, bool bXLS, bool bTable,
                          QString* resultName = nullptr);

// The commands of the automation object. Lists are arrays whose element 0 is not used. A table
// that cannot be opened answers false without a message; key pairs that do not fit show why.
bool CompareCommand(const std::shared_ptr<ado::Connection>& conn, const QString& TableName1,
                    const CountFirstArray& KeyFieldList1, const CountFirstArray& TotalFieldList1,
                    const QString& TableName2, const CountFirstArray& KeyFieldList2,
                    const CountFirstArray& TotalFieldList2, bool bXLS, bool bTable);
// Both answer true only when the result was made (and kept, copied or dropped as asked): false
// when the join, the comparison, the match or the copy failed (the failure was shown), when
// there is no result, and after a cancel.
bool MergeCommand(const std::shared_ptr<ado::Connection>& conn, const QString& TableName1,
                  const CountFirstArray& KeyFieldList1, const CountFirstArray& FieldList1, const QString& TableName2,
                  const CountFirstArray& KeyFieldList2, const CountFirstArray& FieldList2, MergeOptions options);

// The macro lines that repeat a run through tlm.Merge and tlm.Compare: keys and columns of each
// table as Array("","a","b") (Array("") when empty); the macro ends when the call answers False.
QStringList MergeScriptLines(const QString& table1, const QStringList& keys1, const QStringList& columns1,
                             const QString& table2, const QStringList& keys2, const QStringList& columns2,
                             const MergeOptions& options, bool bFuzzy);
QStringList CompareScriptLines(const QString& table1, const QStringList& keys1, const QStringList& totals1,
                               const QString& table2, const QStringList& keys2, const QStringList& totals2, bool bXLS,
                               bool bTable);

// The key names 1..nKeys of a table object.
QStringList KeyNameList(const clsADOTable& t);

}  // namespace tl
