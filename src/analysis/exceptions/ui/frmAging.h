#pragma once
// The Age Analysis dialog: the date column to age, an optional amount column, the aging date,
// up to six interval limits, optional group columns (chosen through the group-column picker),
// criteria and the outputs; Finished runs AgeAnalysis (Aging.h). Opened without a modal loop by
// name ("frmAging"); it shows its result in the main window when it closes. The group columns
// reach the engine only while "Age by Group" is ticked.

#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <memory>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmMain;

class frmAging : public DialogForm {
  Q_OBJECT

 public:
  explicit frmAging(QWidget* parent = nullptr);
  ~frmAging() override;

  // (connection, table name, main window). False when the table cannot be bound or has no date
  // column.
  bool Initialize(const std::vector<Variant>& args) override;
  // Enables or disables the three stored group lists together.
  void EnableKeys(bool bFlag);

  QComboBox* lstDates = nullptr;
  QPushButton* cmdDateStats = nullptr;
  QLabel* lblDateStats = nullptr;
  QComboBox* lstTotals = nullptr;
  QPushButton* cmdAmountStats = nullptr;
  QLabel* lblNumberStats = nullptr;
  QDateEdit* dtAgeDate = nullptr;
  std::vector<QLineEdit*> txtIntervals;
  QCheckBox* chkGroup = nullptr;
  QLabel* lblGroupColumns = nullptr;
  // The stored group lists the picker reads and writes (out of sight).
  QComboBox* cmbPSortCol = nullptr;
  QComboBox* cmbSSortCol = nullptr;
  QComboBox* cmbTSortCol = nullptr;
  QLineEdit* txtCriteria = nullptr;
  QPushButton* cmdCriteria = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chkChart = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdDone_Click();
  void cmdClear_Click();
  void cmdDateStats_Click();
  void cmdAmountStats_Click();
  void chkGroup_Click();
  void lblGroupColumns_Click();
  void cmdCriteria_Click();

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Opens the picker; true when confirmed (the label then names the columns).
  bool ChooseGroupColumns();
  void Closing();

  std::shared_ptr<ado::Connection> conn_;
  std::shared_ptr<clsADOTable> table_;
  QPointer<frmMain> parentForm_;
  bool closed_ = false;
};

void RegisterAgingForm();

}  // namespace tl
