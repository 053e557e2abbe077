#pragma once
// The Digital Analysis dialog: one numeric column of the current table, the digit tests and the
// group (subset) tests to run, and optionally up to three group columns with the least number of
// rows a group needs; Finished writes the report into a worksheet (BenfordRun.h) and shows it.
// Opened modally by name ("frmBenford") with the window's connection, the current table and the
// main window; it keeps no settings. While macro recording is on a run is recorded as a call of
// tlm.DigitalAnalysis. After a failed run the dialog stays with the user's entries.
//
// Only the boxes the user sees count as chosen tests: the hidden "Same, Same" boxes and the
// hidden stratified-analysis box are kept for the subset flags' positions 4 and 5 and for the
// Check All / Clear buttons, but pressing Finished with no visible box ticked is refused.

#include "shared/ui/FormRegistry.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmMain;

class frmBenford : public DialogForm {
  Q_OBJECT

 public:
  explicit frmBenford(QWidget* parent = nullptr);
  ~frmBenford() override;

  // (connection, table name[, parameter], main window)
  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstColumns = nullptr;
  std::array<QCheckBox*, 6> chkTests{};
  QPushButton* cmdChkAllDigital = nullptr;
  QPushButton* cmdChkNoneDigital = nullptr;
  std::array<QCheckBox*, 6> chkSubsetTests{};  // 4 and 5 are never shown
  QPushButton* cmdChkAllSubset = nullptr;
  QPushButton* cmdChkNoneSubset = nullptr;
  QCheckBox* chkProfile = nullptr;  // never shown
  QCheckBox* chkGroup = nullptr;
  QLabel* lblGroupColumns = nullptr;
  QLineEdit* txtSubsetRows = nullptr;
  QLabel* lblSubsetRows = nullptr;
  QComboBox* cmbPSortCol = nullptr;  // hidden: the group columns the picker chose
  QComboBox* cmbSSortCol = nullptr;
  QComboBox* cmbTSortCol = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdDone_Click();
  void chkGroup_Click();

 private:
  void EnableGroupEntries(bool enabled);

  std::shared_ptr<ado::Connection> conn_;
  std::shared_ptr<clsADOTable> table_;
  frmMain* parentForm_ = nullptr;
};

void RegisterBenfordForm();

}  // namespace tl
