#pragma once
// The sampling-interval planner ("Calculate Sampling Interval"): from the population value, the
// tolerable and expected misstatement and the risk it computes the interval, the basic precision
// and the approximate sample size, and hands the interval to the dialog that opened it. It can
// sum the amount column for the population, copy itself to a worksheet "SamplingInterval" and
// print its own image.
//
// Settings (section "MUS"): "Risk" (list index), "Materiality" and "ExpectedMisstatement" (as
// typed), read on opening and written after each successful calculation.

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class clsMUS;
class SamplePlanOwner;

class frmMUSPlan : public QDialog {
  Q_OBJECT

 public:
  explicit frmMUSPlan(QWidget* parent = nullptr);
  ~frmMUSPlan() override;

  // False when the table cannot be bound (the owner then drops the planner unseen).
  bool Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& table, const QString& AmtField,
                  SamplePlanOwner* pForm);

  // Where Print sends the dialog's image: a printer set up by the hook (tests write a PDF file),
  // else the default printer, else a PDF file "SamplingInterval.pdf" in the user's data folder.
  static std::function<std::unique_ptr<QPrinter>()>& PrinterHook();

  QLineEdit* txtPopulation = nullptr;
  QPushButton* cmdCalculatePopulation = nullptr;
  QLineEdit* txtMateriality = nullptr;
  QLineEdit* txtExpected = nullptr;
  QComboBox* cmbRisks = nullptr;
  QLineEdit* txtExpansion = nullptr;
  QLineEdit* txtReliability = nullptr;
  QLineEdit* txtSamplingInterval = nullptr;
  QLineEdit* txtSampleSize = nullptr;
  QLineEdit* txtBP = nullptr;
  QPushButton* cmdCalc = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdExcel = nullptr;
  QPushButton* cmdDone = nullptr;

  // The risk in percent (0 while no list entry is chosen: the 1 % column).
  double Risk = 0;

 public slots:
  void cmdCalc_Click();
  void cmdCalculatePopulation_Click();
  void cmdExcel_Click();
  void cmdPrint_Click();

 private:
  void cmbRisks_Click();
  void ClearResults();

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  std::unique_ptr<clsMUS> mus_;
  QString amtField_;
  SamplePlanOwner* owner_ = nullptr;
};

}  // namespace tl
