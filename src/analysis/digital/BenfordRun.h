#pragma once
// The digital analysis run: one numeric column of a table tested against Benford's law, with
// number duplication, number frequency factor, round numbers and relative size factor, all
// written into one worksheet named after the table and "DigitalAnalysis". The engine of the
// Digital Analysis dialog and of the automation member DigitalAnalysis.
//
// How the table is read: the database groups the column's values once, "Select k..., [amount],
// Count(*) ... Group By k..., [amount]", and the run reads each distinct amount with its number
// of rows. Every test of a set is worked out from that one pass (a digit of an amount counts as
// many times as the amount occurs), so the column is read once per run, whole or split into
// groups, no work table is made, and memory does not grow with the row count. With group columns
// the groups arrive one after the other in key order; a group ends where the key values change
// (Null equal to Null, texts without regard to letter case, as the database groups them), and a
// group with fewer rows than the minimum is passed over.
//
// The row count N of a set, the divisor of every proportion, is the number of rows read: a real
// count, Null and non-number amounts included. An empty column runs no test and the sheet says
// so. Cancel (the status window's, or the test-set manager's) stops the reading within 1000 rows;
// the sections of that set are written from the rows read, divided by the rows read, and the
// sheet says the run was cancelled; the result is still True. A failure (a statement the
// database refuses, a column that is not there) is written on the sheet where it happened and
// the run answers False, with the reason in LastErrorText and shown to the user.
//
// User-interface thread only.

#include "analysis/digital/BenfordState.h"
#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

class clsADOTable;
class clsExcel;

// One run from a macro or a test set: binds the table (conn, or the main window's connection when
// null), sets the keys from KeyFieldList (elements 1 to the end; empty ones skipped), starts the
// workbook, shows the status, runs BenfordReport and shows the workbook (outside a test set).
// The selections are script arrays whose elements 0 to 5 are read.
bool RunDigitalAnalysis(const QString& TableName, const QString& ColumnName, const std::vector<Variant>& KeyFieldList,
                        const std::vector<Variant>& DigitalTestArray, const std::vector<Variant>& SubsetTestArray,
                        const Variant& MinimumSubsetCount, const std::shared_ptr<ado::Connection>& conn = nullptr);

// The report into a new sheet of the started workbook `excel`: the whole column when the table
// object has no keys, else one report per group of at least minimumSubsetCount rows (at most
// three group columns). The caller has started the workbook and shown the status. state, when
// given, receives the run's state at its end (for tests).
bool BenfordReport(clsADOTable& table, clsExcel& excel, const QString& column, const std::array<Variant, 6>& digitalTests,
                   const std::array<Variant, 6>& subsetTests, double minimumSubsetCount, bool bTestSet,
                   DigitalRunState* state = nullptr);

// The status of the run: to the test-set display in a test-set run, else the status window
// (shown first when it is not up).
void ShowBenfordStatus(const DigitalRunState& st, const QString& message, int progress);

// The macro lines of a run from the dialog. keys: the group columns (none for the whole column);
// minimumText: the minimum as the user typed it.
QStringList DigitalAnalysisScriptLines(const QString& table, const QString& column, const QStringList& keys,
                                       const std::array<int, 6>& digitalTests, const std::array<int, 6>& subsetTests,
                                       const QString& minimumText);

}  // namespace tl
