#pragma once
// The Sampling dialog: on the current table, a random record sample (tab 0), a monetary-unit
// sample (tab 1) or the evaluation of an audited monetary-unit sample (tab 2). Finished checks
// the active tab's entries, hides the dialog and runs the tab's engine; the dialog closes after a
// run that succeeded (recording its macro lines) and comes back unchanged after one that did not.
// The Calculate buttons open the sample-size and interval planners modally over it, which fill
// the number of items and the interval through SamplePlanOwner.
//
// Settings (section "MUS"): the tab shown, the two intervals and the risk, read on opening and
// written on every close; the output options through the shared output-option settings.

#include "analysis/sample/ui/SamplePlanOwner.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmRandomSample : public DialogForm, public SamplePlanOwner {
  Q_OBJECT

 public:
  explicit frmRandomSample(QWidget* parent = nullptr);
  ~frmRandomSample() override;

  // (connection, table name, main window). False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  void SetPlannedInterval(const QString& text) override;
  void SetPlannedSampleSize(const QString& text) override;

  QTabWidget* tbsOptions = nullptr;
  QLineEdit* txtNoItems = nullptr;
  QPushButton* cmdCalculateRS = nullptr;
  QLineEdit* txtSeed = nullptr;
  QLineEdit* txtCriteria[2] = {nullptr, nullptr};
  QPushButton* cmdCriteria[2] = {nullptr, nullptr};
  QComboBox* cmbColumns = nullptr;
  QLineEdit* txtSI = nullptr;
  QPushButton* cmdCalculate = nullptr;
  QLineEdit* txtMUSSeed = nullptr;
  QRadioButton* optMUSTy[2] = {nullptr, nullptr};
  QComboBox* cmbBVCol = nullptr;
  QComboBox* cmbAVCol = nullptr;
  QLineEdit* txtEvalSI = nullptr;
  QComboBox* cmbRisks = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

  // The risk in percent of the evaluation tab: 1, 5, 10, 15 or 20; 0 until a list entry is
  // chosen (the evaluation then reads the 1 % column).
  double RiskValue() const { return risk_; }

 public slots:
  void cmdDone_Click();
  void cmdCalculateRS_Click();
  void cmdCalculate_Click();
  void cmdCriteria_Click(int i);

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void cmbRisks_Click();
  bool RunActiveTab();
  void Closing();

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  double risk_ = 0;
  bool closed_ = false;
};

void RegisterRandomSampleForm();

}  // namespace tl
