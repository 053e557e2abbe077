#pragma once
// src/analysis/stratify/ui (tl_analysis_stratify_ui): this dialog, opened by name from the Strata
// command, and its band grid (BandGrid.h: the engine's result grid, with the in-cell band editor).
//
// The Stratified Analysis dialog, modeless: on the current table, a column to stratify and a
// number column to total, up to 64 bands typed into the band grid (or filled from the column's
// range), a run alone or per group of up to three key columns whose report replaces the bands in
// the grid, Save (the Strata table to a worksheet with column charts) and a stratified random
// sample drawn with the sizes typed into the grid's sample column.
//
// The result table: each run drops the one before it unless Save kept it; a run that fails, is
// cancelled or does not fit the grid leaves none. Save with "Write Results To Table" ticked keeps
// the table there and then (filed, recorded in the audit trail): no later run and no Close drops
// it, and the next run writes a table of its own under the next free name. When the dialog closes
// the last result is kept (filed, recorded, opened in the main window) when Save kept it or
// "Write Results To Table" is ticked; a Close answered Yes to "You have not saved the results..."
// drops only the unsaved result.
//
// Settings (section "Settings"): "StratifyAutoFillBands", "StratifyAutoFillBandWidth" and
// "StratifyAutoIncrement", read on opening and written on closing; the output options through
// the shared output-option settings.
//
// The range the band commands work in (auto-fill, completing open limits, the date editor's
// starting date) comes only from a profile of the column to stratify, made on demand when none
// exists; profiles of the total column or of a band only show in the side grid.

#include "shared/Variant.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableWidget;

namespace tl {

namespace ado {
class Connection;
}
class BandCellDelegate;
class BandGrid;
class clsADOTable;
class clsStats;
class clsStratify;
class frmMain;

class frmStratify : public DialogForm {
  Q_OBJECT

 public:
  explicit frmStratify(QWidget* parent = nullptr);
  ~frmStratify() override;

  // (connection, table name, main window). False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  // The input box of the two fill commands: the typed text, or empty when cancelled. Tests put
  // a scripted answer in its place.
  using InputBoxFn = std::function<QString(QWidget* owner, const QString& prompt, const QString& title, const QString& def)>;
  static InputBoxFn& InputBox();

  // ---- Controls ----
  QComboBox* lstTotals = nullptr;
  QPushButton* cmdStats = nullptr;
  QComboBox* lstTotals1 = nullptr;
  QPushButton* cmdStats1 = nullptr;
  QTableWidget* sGrid = nullptr;
  BandGrid* Grid = nullptr;
  QPushButton* cmdInsert = nullptr;
  QPushButton* cmdDelete = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdReset = nullptr;
  QRadioButton* optAutoFill[2] = {nullptr, nullptr};
  QPushButton* cmdAutoFill = nullptr;
  QPushButton* cmdFixedBands = nullptr;
  QLineEdit* txtAutoIncr = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chkChart = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QCheckBox* chkGroup = nullptr;
  QCheckBox* chkSample = nullptr;
  QLabel* lblGroupColumns = nullptr;
  QLabel* lblSeed = nullptr;
  QLineEdit* txtSeed = nullptr;
  QPushButton* cmdSample = nullptr;
  QPushButton* cmdProfile = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  // Out of sight: the group columns the picker reads and writes, and their orders (2k ascending,
  // 2k + 1 descending for list k).
  QComboBox* cmbPSortCol = nullptr;
  QComboBox* cmbSSortCol = nullptr;
  QComboBox* cmbTSortCol = nullptr;
  QRadioButton* optPrimarySort[6] = {};

  // ---- State the commands share ----
  std::shared_ptr<ado::Connection> objConn;
  std::shared_ptr<clsADOTable> oTable;
  std::unique_ptr<clsStratify> oStratify;
  bool bIgnoreEvents = false;
  int StrataColumnIndex = 0;
  QString StrataColumnType;
  // The range of the column to stratify from its last profile.
  Variant ProfileMin, ProfileMax;
  double ProfileMinDate = 0, ProfileMaxDate = 0;
  int ProfileDays = 0;
  double ProfileMinValue = 0, ProfileMaxValue = 0, ProfileRange = 0;
  double AutoFillBands = 10;
  double AutoFillBandWidth = 1000;
  std::vector<Variant> LowerLimits, UpperLimits;  // 0..64, slot 0 unused
  int BandCount = 0;
  bool bSaved = true;
  bool bCanSave = false;
  bool bResultsShown = false;
  bool bOverflow = false;
  QString StrataTableName;
  uint32_t FixedRowColor = 0xC0C0C0;
  uint32_t HighlightColor = 0xFFFF99;

  // ---- Members of the dialog ----
  void EnableKeys(bool bFlag);
  bool ChooseGroupColumns(bool bUncheckOnCancel);
  void SetStrataCell(int row, int col, const QString& value, bool bold);
  void WriteStrataHeadings(int row);
  void ResetBandGrid();
  void ShadeRows();
  void AutoSizeColumns();
  int FindTotalsItem(const QString& name) const;
  // column >= 0: a column of the table; < 0: the band -column of the last run.
  void ProfileColumn(int column);
  void ClearStatsGrid();
  void SizeStatsGrid();
  void DeleteBandRow(int row);
  bool ValidateBands();
  QString GetCellText(int row, int col) const;
  Variant GetCellValue(int row, int col) const;
  // key: a character code (0 for a click, 8 Backspace or F2, 32 space), a character the editor
  // opens on alone (it replaces the cell's text); the others open the cell's text. starter: text
  // typed ahead of the cell's text (the increment box's starter value).
  void OpenCellEditor(int key, bool bAsNumber, const QString& starter = QString());
  void AdvanceCell();
  Variant AddIncrement(const QString& value, const QString& increment) const;
  double MakeDate(const Variant& value) const;
  // The date the date editor and an empty date limit start from.
  double FallbackDate() const;
  // Whether the range of the column to stratify is known (a profile of it was made).
  bool HasStrataProfile() const { return profiledColumn_ == StrataColumnIndex && !StrataColumnType.isEmpty(); }

 public slots:
  void lstTotals_Click();
  void lstTotals1_Click();
  void optAutoFill_Click();
  void cmdStats_Click();
  void cmdStats1_Click();
  void chkGroup_Click();
  void chkSample_Click();
  void lblGroupColumns_Click();
  void cmdAutoFill_Click();
  void cmdFixedBands_Click();
  void cmdInsert_Click();
  void cmdDelete_Click();
  void cmdClear_Click();
  void cmdReset_Click();
  void cmdProfile_Click();
  void cmdSave_Click();
  void cmdSample_Click();
  void cmdClose_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void RunStratify(bool byGroups);
  void Grid_Click(int row, int col);
  bool Grid_KeyPress(QKeyEvent* e);
  void EditorKey(int key);
  void txtAutoIncr_Enter();
  // Profiles the column to stratify when its range is not known yet; false when it cannot be.
  bool EnsureStrataProfile();
  void WriteStats(const clsStats& s, const QString& kind, const QString& name);
  void SetStatsCell(int row, int col, const QString& text);
  QString LimitText(const Variant& v) const;
  // A number asked for in the input box, shown first as `shown`; nothing when the box is cancelled.
  std::optional<double> AskNumber(const QString& prompt, const QString& title, double shown);
  void SetBusy(bool busy, const QString& text = QString());
  void CommitOpenEditor();
  // Writes the settings back and keeps or drops the result table; once.
  void QueryUnload(bool showResult = true);

  std::unique_ptr<BandCellDelegate> delegate_;
  QPointer<frmMain> parentForm_;
  bool opened_ = false;
  bool unloaded_ = false;
  bool groupedRun_ = false;  // the results in the grid come from a grouped run
  int profiledColumn_ = -1;  // the column whose range the Profile* members hold
  QString savedTable_;       // the result table the last Save kept
};

void RegisterStratifyForm();

}  // namespace tl
