#pragma once
// The stratification commands that macros, test-set scripts and the command line reach through
// the automation object's members Stratify and StratifiedSample, their status reports, and the
// worksheet of a Strata table with a column chart of the counts below each block.
//
// Both commands refuse, with a message and before anything is made: an unknown table column, a
// band list that is not 1 to 64 pairs of limits, a limit of a date column that reads as no date, a
// band whose lower limit is not below its upper one, an unknown group column or more than three;
// the sample command also a seed that is no number and a sample size below 0 or above the rows of
// its band. Whatever fails after that drops what was made and answers false.
//
// While a test set runs (worked out at the start of every call) the status goes to the test-set
// displays, the worksheet is named after the test set's category and headed with its
// description, and the workbook stays attached for the test set's later steps.
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "excel/XLModel.h"
#include "shared/Variant.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

class clsADOTable;
class clsStratify;

// Set by each command at its start: a test set is running.
bool StrataTestSetMode();

// One status report of the commands: to the test-set displays in test-set mode, else to the
// status window (shown by the first report, updated by later ones).
void ShowTaskStatus(const QString& m1, const std::optional<QString>& m2 = std::nullopt,
                    std::optional<int> pc = std::nullopt);

// The Stratify command. KeyFieldList and Strata as scripts pass them (element 0 unused):
// group columns (" DESC" for descending), then low 1, high 1, low 2, high 2 ... Limits of a date
// column may be dates or date texts ("2020-01-31", "2020-Jan-31"). conn: null takes the main
// window's connection.
bool RunStratifyCommand(const QString& TableName, const QString& StratifyField, const QString& TotalField,
                        const std::vector<Variant>& KeyFieldList, const std::vector<Variant>& Strata, bool bXLS,
                        bool bChartXLS, bool bTable, const std::shared_ptr<ado::Connection>& conn = nullptr);

// The StratifiedSample command. SampleSizes: element j for band j (1 to n), element n + 1 for the
// rows below the first band, any later one for the rows at or above the last. draw: a source of
// uniform numbers in [0, 1) that takes the place of the seeded generator (tests); empty: the
// script language's generator, reset and seeded with Seed.
bool RunStratifiedSampleCommand(const QString& TableName, const QString& StratifyField, const QString& TotalField,
                                const std::vector<Variant>& Strata, const std::vector<Variant>& SampleSizes,
                                const Variant& Seed, bool bXLS, bool bTable,
                                const std::shared_ptr<ado::Connection>& conn = nullptr,
                                const std::function<float()>& draw = {});

// The Strata table newName on a new sheet of the shared workbook (sheetName, or the table's name
// when empty). With bChart each block gets a row of its own below its totals row, laid out with
// the sheet, and ChartStrata draws the charts into them. The sheet, or null (message shown).
// readFrom, when given, is the table the rows are read from (the report's work table when only
// the workbook keeps it); the sheet is named as for newName all the same.
std::shared_ptr<XLWorksheet> StrataToWorksheet(const std::shared_ptr<ado::Connection>& conn, const QString& newName,
                                               const QString& sheetName, const clsADOTable& table,
                                               const clsStratify& engine, bool bChart, const QString& readFrom = QString());

// A column chart of the counts per band below each block of the sheet StrataToWorksheet wrote.
void ChartStrata(const clsADOTable& table, const clsStratify& engine, XLWorksheet& sheet);

// One chart over column ChartCol of row ChartRow, which is made as high as the chart.
void AddStrataChart(XLWorksheet& Sheet, const QString& Title, const XLRect& SourceRange, const QString& SeriesName,
                    const XLRect& XValues, int ChartRow, int ChartCol);

}  // namespace tl
