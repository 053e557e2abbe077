#pragma once
// The Duplicate Item Analysis dialog: up to six key columns of the current table, each with a
// Same or Different rule, one of four duplicate options or fuzzy matching, the output and a
// criteria; Finished runs DuplicateAnalysis or FuzzyDuplicateAnalysis (DupsGaps.h). Opened
// modally by name ("frmDuplicates") with the window's connection, the current table and the main
// window; the main window shows the result afterwards. After a failed run the dialog comes back
// with the user's choices; a successful run is recorded as a macro call while recording.

#include "shared/ui/FormRegistry.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmDuplicates : public DialogForm {
  Q_OBJECT

 public:
  explicit frmDuplicates(QWidget* parent = nullptr);
  ~frmDuplicates() override;

  // (connection, table name, main window). False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  // Key columns 1 to 6 (cmbPSortCol, cmbSSortCol, cmbTSortCol, cmb4SortCol ...) and their rules.
  std::vector<QComboBox*> cmbSortCol;
  std::vector<QComboBox*> cmbSSD;
  // The options "Extract", "RemoveLeading", "RemoveTrailing", "Remove" (elements 1 to 4; 0 unused).
  std::vector<QRadioButton*> Option1;
  QCheckBox* chkFuzzy = nullptr;
  QComboBox* cmbSensyLower = nullptr;
  QComboBox* cmbSensyUpper = nullptr;
  QLineEdit* txtMaxMatches = nullptr;
  QCheckBox* chkSSD = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QLineEdit* txtCriteria = nullptr;
  QPushButton* cmdCriteria = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdDone_Click();
  void cmdCriteria_Click();
  void chkFuzzy_Click();
  void chkSSD_Click();
  void Option1_Click();

 private:
  std::shared_ptr<ado::Connection> conn_;
  std::shared_ptr<clsADOTable> table_;
};

void RegisterDuplicatesForm();

}  // namespace tl
