#pragma once
// src/analysis/stratify (tl_analysis_stratify, engine, no widgets): stratification into bands
// and its macro lines (here), the Stratify and StratifiedSample commands with the strata
// worksheet and its charts (StratifyCommands.h), and the result-grid interface the dialog
// implements (StrataGrid.h). The dialog is in ui/ (frmStratify.h).
//
// Stratification: the rows of one table divided into bands by the value of one column (a number,
// a date or a text), with per band the row count, its share, the total of a second, numeric
// column, its share and that column's statistics; alone or per group of up to three key columns,
// into the table "<source>Strata"; and a stratified random sample into "<source>Sample".
//
// Slots: with n user bands (1 to 64) slot 0 holds the values below the first lower limit, slots 1
// to n the bands (lower limit included, upper excluded), slot n + 1 the values at or above the
// last upper limit, Nulls and values that cannot be compared with the limits, and slot n + 2 all
// rows. A value goes to the first band whose upper limit lies above it; the lower limits of bands
// 2 to n are not consulted, so a value in a gap between two bands goes to the band above it.
// Texts compare by character codes (every capital before every small letter).
//
// Amounts: a Null (or unusable) amount is counted in its slot but stays out of the totals and the
// statistics. Shares of counts divide by the rows read; shares of totals are shares of absolute
// amounts (a band of credits has a positive share), in the whole-table pass and per group alike.
// Group keys compare as the database's ORDER BY sorts them: Nulls form their own group and letter
// case never splits one.
//
// Failure is never success: a report whose pass fails, whose table cannot be made, written or
// posted, or that is cancelled (or whose grid is full) drops the partial table and answers false.
//
// User-interface thread only; one run per engine at a time.

#include "analysis/digital/clsStats.h"
#include "analysis/stratify/StrataGrid.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

class clsADOTable;
class ResultTableBuild;
class WriteTransaction;

class clsStratifyBand {
 public:
  Variant vLow;    // lower limit; for slots 0, n + 1 and n + 2 the smallest amount seen by the last pass
  Variant vHigh;   // upper limit; for those slots the largest amount seen
  double vTotal = 0;          // sum of the slot's amounts (Nulls left out)
  long long vCount = 0;       // rows in the slot
  long long vSampleSize = 0;  // rows to draw from the slot (0: none)
  long long vSampleCount = 0; // running ordinal of the slot's rows while a sample is read
  clsStats Stats;             // statistics of the slot's amounts

  // The drawn ordinals, 1-based (element 0 unused), in the order drawn.
  std::vector<long long> vSampleRecs;
  long long SampleRec(int i) const { return i >= 1 && static_cast<size_t>(i) < vSampleRecs.size() ? vSampleRecs[static_cast<size_t>(i)] : 0; }

  // Draws vSampleSize different ordinals in 1..vCount: r = Int(1 + u * vCount) with u from draw,
  // drawn again while r was drawn before. False (nothing drawn) when the size is negative or
  // above the count, or the generator cannot reach enough ordinals.
  bool GenerateSampleRecordNos(const std::function<float()>& draw);
};

class clsStratify {
 public:
  static constexpr int kMaxBands = 66;  // highest slot index: 64 bands fit
  static constexpr int kMaxUserBands = 64;
  static constexpr int kGridColumns = 15;

  clsStratify();
  ~clsStratify();
  clsStratify(const clsStratify&) = delete;
  clsStratify& operator=(const clsStratify&) = delete;

  int nBands = 0;
  std::vector<Variant> BandLowArray;   // 1..nBands, as given to Init
  std::vector<Variant> BandHighArray;
  int Column = 0;              // zero-based column of the stratified column
  QString ColumnName;
  QString ColumnType;          // "N", "D" or "C" as given to Init
  int TotalsColumn = 0;
  QString TotalsColumnName;
  clsADOTable* Table1 = nullptr;  // the caller's table object (not owned)
  bool bGroup = false;
  bool bCancel = false;
  QString newName;             // the Strata table of the last report
  long nUniqueKeys = 0;        // groups of the last grouped report
  long long RowsRead = 0;      // rows the last pass read (the divisor of the count shares)
  // The key values of each group of the last grouped report, in report order (1-based inside).
  std::vector<std::vector<Variant>> GroupKeys;

  int MaxBands() const { return kMaxBands; }
  // The band object of slot i (0 .. nBands + 2); a slot outside answers a blank band.
  clsStratifyBand& Bands(int i);
  const clsStratifyBand& Bands(int i) const;
  void SetBands(int i, std::unique_ptr<clsStratifyBand> band);

  // StratifiedCells(field 1..6, row 1..nBands + 4): row 1 the headings, rows 2 .. nBands + 3 the
  // slots 0 .. nBands + 1, row nBands + 4 the totals; Empty outside.
  const Variant& StratifiedCells(int field, int row) const;

  // Sets the engine up for one table. False (nothing set) when n lies outside 0..64 or the
  // arrays hold fewer than n limits.
  bool Init(int n, const std::vector<Variant>& BandsLo, const std::vector<Variant>& BandsHi, int colNo,
            const QString& colType, int totColNo, clsADOTable& tbl, bool bByGroup);

  // The slot of a value: 0 .. nBands + 1.
  int FindStratum(const Variant& v) const;
  // The slot of a number (or a date's day number) when the limits are numbers or dates.
  int FindNumberStratum(double x) const;

  // The pass over the whole table. False when the rows cannot be read (message shown); true
  // otherwise, also after a cancel (bCancel set).
  bool Stratify(bool bUI = true);
  // The same pass reading the stratified column alone: the slots' row counts, no totals or
  // statistics (what a sample needs). On a working database it also keeps each row's slot, in
  // read order, for the Sample that follows (a byte a row, for tables up to kMaxKeptSlots rows).
  bool CountRows();

  // One group of the caller's row set (key fields first, then the stratified value, then the
  // amount), from its current row to the first row of the next group. Answers whether the set
  // is at its end; a read failure ends the call with *failure set.
  bool StratifyKey(ado::Recordset& oRs, std::vector<Variant>& LastKey, std::vector<Variant>& CurrKey,
                   ado::AdoError* failure = nullptr);

  // The reports of the whole table and per group, into a new Strata table (and Grd when given).
  // The table is made and filled under a work name and renamed once whole: a run cut short (a
  // failure, a Cancel, a kill) leaves nothing under newName.
  bool StratifyEX(StrataGrid* Grd);
  bool StratifyKeyEX(StrataGrid* Grd);

  // The stratified sample after a Stratify pass: the new table's name, or empty (message shown)
  // when none was made. draw gives uniform numbers in [0, 1) in the order the slots take them.
  // After a CountRows pass on a working database it finds the drawn rows without reading the
  // table again when it can (see SampleRoute).
  QString Sample(const std::function<float()>& draw);
  // How the last sample found its rows: every row read here; a test inside one statement that
  // copies the drawn rows (a working database); or, after a counting pass that kept every row's
  // slot, the drawn rows copied by their addresses (a table without an index whose addresses run
  // without a gap in read order).
  enum class SampleRoute { RowByRow, InStatement, ByAddress };
  // How a whole Strata table or sample goes under its own name: empty, by a plain rename; a
  // command that keeps the table sets it to put the table in place with its audit row in one
  // step (PutResultInPlace), before any workbook is written. The argument is the table's name.
  std::function<bool(ResultTableBuild& build, const QString& finalName)> PutInPlace;
  SampleRoute LastSampleRoute = SampleRoute::RowByRow;

 private:
  bool Pass(bool withAmounts);
  // Installs into pick the row test of a pass on a working database: each row's slot handed to
  // onSlot, whose answer lets the row through or not. Numbers stored as numbers find their slot
  // without a Variant when the limits are numbers or dates.
  // (Defined and used in the engine's source only.)
  template <class OnSlot>
  void InstallRowPick(std::optional<ado::ScopedRowPick>& pick, int adoType, OnSlot& onSlot);
  bool CreateStrataTable(const QString& NewTableName);
  void WriteStrataHeadings(int Row);
  void SetStrataCell(int Row, int Col, const QString& Value, bool bBold);
  void ClearStrataRow(int Row);
  // One report row: into the grid at gridRow (unless gridRow < 0) and as a new table row.
  void WriteReportRow(int gridRow, int stratum, const QString& label, int cellRow, const clsStratifyBand& band,
                      const std::vector<Variant>& keys, bool bandRow);
  // Sends the rows added so far; remembers the first failure.
  void SendPending();
  void ResetSlots();
  void BuildCells(double absTotal, long long rows);
  // Drops a half-made Strata table and releases the output.
  void AbandonOutput();
  // Closes the output and renames the whole Strata table to newName; false (message shown, the
  // work table gone) when the rename fails.
  bool CompleteOutput(const QString& caller);
  void NoteFailure(const ado::AdoError& e);

  std::vector<std::unique_ptr<clsStratifyBand>> bands_;  // kMaxBands + 1 slots
  std::vector<std::array<Variant, 7>> cells_;             // [row][field]
  StrataGrid* grid_ = nullptr;
  std::shared_ptr<ado::Recordset> output_;
  std::unique_ptr<ResultTableBuild> build_;  // the Strata table under its work name
  // On a working database the work table and all its rows are one transaction: a failure (a full
  // disk) or a kill leaves no part of it, and no clean-up that could fail as well is needed.
  std::unique_ptr<WriteTransaction> group_;
  ado::AdoError writeError_;
  long pending_ = 0;
  int keyFields_ = 0;        // key columns at the front of the Strata table
  // Limits as numbers, when every limit and the value are numbers or dates (the fast path).
  bool numericLimits_ = false;
  bool sortedHighs_ = false;
  std::vector<double> lowNum_, highNum_;
  // The slot of each row of the last counting pass in read order, when it read the table with the
  // in-statement test and kept them all (slotsKept_).
  static constexpr size_t kMaxKeptSlots = size_t{1} << 25;  // 32 MiB at most
  std::vector<uint8_t> slotOfRow_;
  bool slotsKept_ = false;
  long long firstRowId_ = 0;
  // Whether the kept slots name the table's rows: true, with the name of the row address and
  // firstRowId_ set, when the rows were read in the order of their addresses and those run
  // without a gap from firstRowId_.
  bool KeptSlotsAddressRows(QString& address);
};

// ---- Macro lines --------------------------------------------------------------------------

// The lines of a recorded Stratify call: texts with their double quotes doubled, number limits
// with a point, date limits as "yyyy-mm-dd" (with the time when there is one), so the macro
// replays under any locale. keys: the key names with " DESC" for descending keys.
QStringList StratifyMacroLines(const QString& table, const QString& column, const QString& totals,
                               const QString& columnType, const QStringList& keys, const std::vector<Variant>& lows,
                               const std::vector<Variant>& highs, bool bXLS, bool bChart, bool bTable);
// The lines of a recorded StratifiedSample call; sizes: bands 1 to n, then below, then above.
QStringList StratifiedSampleMacroLines(const QString& table, const QString& column, const QString& totals,
                                       const QString& columnType, const std::vector<Variant>& lows,
                                       const std::vector<Variant>& highs, const std::vector<long long>& sizes,
                                       const QString& seed, bool bXLS, bool bTable);

// What the dialog records after its Save and its sample: the lines above from the engine's last
// run and its table object, handed to record (the recorder's RecordScriptLines).
using ScriptLinesSink = std::function<void(const QStringList& lines)>;
void RecordStratifyMacro(const clsStratify& engine, const clsADOTable& table, bool bXLS, bool bChart, bool bTable,
                         const ScriptLinesSink& record);
void RecordStratifiedSampleMacro(const clsStratify& engine, const clsADOTable& table, const QString& seed, bool bXLS,
                                 bool bTable, const ScriptLinesSink& record);

// A limit's text as the Strata table keeps it: the value's default text form.
QString StrataLimitText(const Variant& v);
// A limit's text as the dialog's grid shows it: a number in the session's form (not grouped), which
// the grid reads back as the same number; a date or a text as StrataLimitText.
QString StrataLimitPersonText(const Variant& v);
// The headings of the strata grid's columns (clsStratify::kGridColumns of them), the totals
// column's name in the sixth.
QStringList StrataGridHeadings(const QString& totalsColumn);

}  // namespace tl
