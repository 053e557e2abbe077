#pragma once
// The sample-size planner ("Calculate Sample Size") of an attribute sample: the expected and
// tolerable error rates in percent and the beta risk give the sample size, handed to the dialog
// that opened it, and an evaluation table by number of errors found (beta risk at the tolerable
// rate and the upper error limit). A size typed over the result is evaluated at once. The table
// can be shown in the print preview or copied to a worksheet "SampleSize" once an evaluation
// succeeded.
//
// Settings (section "RS"): "EER", "TDR" (as typed) and "Risk" (list index, 4 = 5 %), read on
// opening and written by each successful calculation.

#include <QDialog>
#include <QPointer>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tl {

namespace ado {
class Connection;
}
namespace print {
class frmPrintPreview;
}
class clsADOTable;
class SamplePlanOwner;

class frmRSPlan : public QDialog {
  Q_OBJECT

 public:
  explicit frmRSPlan(QWidget* parent = nullptr);
  ~frmRSPlan() override;

  // False when the table cannot be bound (the owner then drops the planner unseen).
  bool Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& table, SamplePlanOwner* pForm);

  QLineEdit* txtEER = nullptr;
  QLineEdit* txtTDR = nullptr;
  QComboBox* cmbRisks = nullptr;
  QLineEdit* txtSampleSize = nullptr;
  QLineEdit* txtMaxDeviations = nullptr;
  QTableWidget* Grid = nullptr;
  QPushButton* cmdCalc = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdExcel = nullptr;
  QPushButton* cmdDone = nullptr;

  // The beta risk in whole percent (list index + 1); 0 while no entry is chosen.
  int RiskPercent = 0;
  // The preview the last Print opened (tests read its document).
  QPointer<print::frmPrintPreview> LastPreview;

  // Typed sizes above this are not evaluated (the table would run to a quarter of them in rows).
  static constexpr int kMaxTypedSize = 100000;

 public slots:
  void cmdCalc_Click();
  void cmdPrint_Click();
  void cmdExcel_Click();

 private:
  // EER and TDR in percent from the fields; false (with a message when bShow) when out of range.
  bool ValidateRates(double& EER, double& TDR, bool bShow);
  void ClearResults(bool bKeepSampleSize);
  void ClearGrid();
  void FillEvaluationTable(int n, double EER, double TDR);
  void txtSampleSize_Change();
  void cmbRisks_Click();
  void Grid_CurrentChanged(int row);

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  SamplePlanOwner* owner_ = nullptr;
  bool bSettingSampleSize = false;
};

}  // namespace tl
