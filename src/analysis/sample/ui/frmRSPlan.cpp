#include "analysis/sample/ui/frmRSPlan.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/sample/AttributeSample.h"
#include "analysis/sample/modSample.h"
#include "analysis/sample/ui/SamplePlanOwner.h"
#include "data/access/DataAccess.h"
#include "data/table/clsADOTable.h"
#include "excel/XLUtils.h"
#include "excel/clsExcel.h"
#include "print/ui/frmPrintPreview.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"
#include "shared/VbFormat.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/database/WorkspaceServices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tl {

namespace {
const QString kRS = QStringLiteral("RS");

QString Percent(double fraction) { return PersonNumber(fraction * 100.0, 4) + QLatin1Char('%'); }
const QString kEERLabel = QStringLiteral("Expected Error Rate (%):");
const QString kTDRLabel = QStringLiteral("Tolerable Error Rate (%):");

QString Title() { return GetMessageText(1281, QStringLiteral("Random Sample Size Evaluation Table")); }
}  // namespace

frmRSPlan::frmRSPlan(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRSPlan"));
  setWindowTitle(QStringLiteral("Calculate Sample Size"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* inputs = new QGroupBox(this);
  inputs->setObjectName(QStringLiteral("tabFrame0"));
  txtEER = MakeFormLineEdit(inputs, "txtEER");
  txtTDR = MakeFormLineEdit(inputs, "txtTDR");
  cmbRisks = MakeFormCombo(inputs, "cmbRisks");
  auto* inputForm = new QFormLayout(inputs);
  inputForm->addRow(kEERLabel, txtEER);
  inputForm->addRow(kTDRLabel, txtTDR);
  inputForm->addRow(QStringLiteral("Risk Of Incorrect Acceptance (Beta) (%):"), cmbRisks);

  auto* results = new QGroupBox(this);
  results->setObjectName(QStringLiteral("Frame1"));
  txtSampleSize = MakeFormLineEdit(results, "txtSampleSize");
  txtMaxDeviations = MakeFormLineEdit(results, "txtMaxDeviations");
  txtMaxDeviations->setReadOnly(true);
  Grid = new QTableWidget(1, 3, results);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A third of the grid each, whatever the dialog's width.
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Grid->setHorizontalHeaderLabels({GetMessageText(1276, QStringLiteral("# of Errors")),
                                   GetMessageText(1277, QStringLiteral("Beta Risk")),
                                   GetMessageText(1278, QStringLiteral("Upper Error Limit"))});
  auto* resultForm = new QFormLayout;
  resultForm->addRow(QStringLiteral("Resulting Sample Size:"), txtSampleSize);
  resultForm->addRow(QStringLiteral("Expected # of Errors:"), txtMaxDeviations);
  auto* resultLayout = new QVBoxLayout(results);
  resultLayout->addLayout(resultForm);
  resultLayout->addWidget(Grid, 1);

  auto* buttonsBox = new QGroupBox(this);
  buttonsBox->setObjectName(QStringLiteral("FrameButtons"));
  cmdCalc = MakeFormButton(buttonsBox, "cmdCalc", QStringLiteral("&Calculate"), QStringLiteral("Calculate sample size"));
  cmdPrint = MakeFormButton(buttonsBox, "cmdPrint", QStringLiteral("&Print"), QStringLiteral("Print this dialog"));
  cmdExcel = MakeFormButton(buttonsBox, "cmdExcel", QStringLiteral("&Excel"),
                            QStringLiteral("Copy the contents of this dialog to a spreadsheet"));
  cmdDone = MakeFormButton(buttonsBox, "cmdDone", QStringLiteral("&Done"));
  buttonsBox->setLayout(ButtonColumn({cmdCalc, cmdPrint, cmdExcel, cmdDone}));

  auto* left = new QVBoxLayout;
  left->addWidget(inputs);
  left->addWidget(results, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addWidget(buttonsBox);
  resize(600, 520);

  connect(cmdCalc, &QPushButton::clicked, this, &frmRSPlan::cmdCalc_Click);
  connect(cmdPrint, &QPushButton::clicked, this, &frmRSPlan::cmdPrint_Click);
  connect(cmdExcel, &QPushButton::clicked, this, &frmRSPlan::cmdExcel_Click);
  connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmbRisks, &QComboBox::currentIndexChanged, this, &frmRSPlan::cmbRisks_Click);
  connect(txtEER, &QLineEdit::textChanged, this, [this] { ClearResults(false); });
  connect(txtTDR, &QLineEdit::textChanged, this, [this] { ClearResults(false); });
  connect(txtSampleSize, &QLineEdit::textChanged, this, &frmRSPlan::txtSampleSize_Change);
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { Grid_CurrentChanged(row); });
}

frmRSPlan::~frmRSPlan() = default;

bool frmRSPlan::Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& table, SamplePlanOwner* pForm) {
  conn_ = objConn;
  table_ = BindNamedTable(conn_, table);
  if (!table_) return false;
  owner_ = pForm;
  for (int i = 1; i <= 20; ++i) cmbRisks->addItem(PersonNumber(i) + QLatin1Char('%'));
  const int risk = static_cast<int>(ReadSetting(kRS, QStringLiteral("Risk"), Variant(4), true).ToDouble());
  cmbRisks->setCurrentIndex(risk >= 0 && risk < cmbRisks->count() ? risk : -1);
  cmbRisks_Click();
  txtEER->setText(NumberBoxFromSetting(ReadSetting(kRS, QStringLiteral("EER"), Variant(QString()), false).ToString()));
  txtTDR->setText(NumberBoxFromSetting(ReadSetting(kRS, QStringLiteral("TDR"), Variant(QString()), false).ToString()));
  ClearResults(false);
  return true;
}

void frmRSPlan::cmbRisks_Click() {
  const int i = cmbRisks->currentIndex();
  if (i >= 0) RiskPercent = i + 1;
  ClearResults(false);
}

bool frmRSPlan::ValidateRates(double& EER, double& TDR, bool bShow) {
  // Shown: a text that does not read is refused by name; silent (the sample size typed): no table.
  auto read = [bShow](QLineEdit* box, const QString& label) {
    return bShow ? ReadNumberBox(box, BoxCaption(label)) : box->text().trimmed().isEmpty() ? 0.0 : ReadPersonNumber(box->text());
  };
  const std::optional<double> eer = read(txtEER, kEERLabel);
  if (!eer) return false;
  EER = *eer;
  if (EER < 0 || EER > 25) {
    if (bShow)
      ShowMessage(GetMessageText(1279, QStringLiteral("Invalid expected error rate (must be >= 0 and <= 25%)")), vbCritical);
    return false;
  }
  const std::optional<double> tdr = read(txtTDR, kTDRLabel);
  if (!tdr) return false;
  TDR = *tdr;
  // A rate above 100 % is no probability.
  if (TDR < 0 || TDR > 100) {
    if (bShow) ShowMessage(QStringLiteral("Invalid tolerable deviation rate (must be >= 0% and <= 100%)"), vbCritical);
    return false;
  }
  EER /= 100.0;
  TDR /= 100.0;
  return true;
}

void frmRSPlan::ClearGrid() {
  Grid->clearContents();
  Grid->setRowCount(1);
}

void frmRSPlan::ClearResults(bool bKeepSampleSize) {
  if (!bKeepSampleSize) {
    bSettingSampleSize = true;
    txtSampleSize->clear();
    bSettingSampleSize = false;
    txtMaxDeviations->clear();
  }
  ClearGrid();
  cmdPrint->setEnabled(false);
  cmdExcel->setEnabled(false);
}

void frmRSPlan::FillEvaluationTable(int n, double EER, double TDR) {
  const int k = ExpectedErrors(n, EER);
  txtMaxDeviations->setText(PersonNumber(k, 0));
  const std::vector<ErrorRateRow> rows = EvaluateSampleSize(n, EER, TDR, RiskPercent);
  Grid->setUpdatesEnabled(false);
  Grid->setRowCount(static_cast<int>(rows.size()) + 5);
  auto set = [this](int r, int c, const QString& text) { Grid->setItem(r, c, new QTableWidgetItem(text)); };
  int r = 0;
  for (const ErrorRateRow& row : rows) {
    set(r, 0, PersonNumber(row.errors, 0));
    set(r, 1, Percent(row.betaRisk));
    set(r, 2, Percent(row.upperErrorLimit));
    ++r;
  }
  ++r;  // an empty row before the summary
  set(r, 0, GetMessageText(1285, QStringLiteral("Sample Size:")));
  set(r++, 1, PersonNumber(n, 0));
  set(r, 0, GetMessageText(1286, QStringLiteral("Expected Error Rate (%):")));
  set(r++, 1, PersonNumber(EER * 100.0) + QLatin1Char('%'));
  set(r, 0, GetMessageText(1287, QStringLiteral("Tolerable Error Rate (%):")));
  set(r++, 1, PersonNumber(TDR * 100.0) + QLatin1Char('%'));
  set(r, 0, GetMessageText(1288, QStringLiteral("Beta Risk (%):")));
  set(r++, 1, cmbRisks->currentText());
  Grid->setUpdatesEnabled(true);
  Grid->setCurrentCell(0, 0);
  Grid->scrollToTop();
}

void frmRSPlan::cmdCalc_Click() {
  double EER = 0, TDR = 0;
  if (!ValidateRates(EER, TDR, true)) return;
  const double beta = RiskPercent / 100.0;
  const int n = AttributeSampleSize(beta, EER, TDR);
  bSettingSampleSize = true;
  txtSampleSize->setText(PersonNumber(n, 0));
  bSettingSampleSize = false;
  ClearGrid();
  FillEvaluationTable(n, EER, TDR);
  // Print and Excel only once there is a table to print or copy.
  cmdPrint->setEnabled(true);
  cmdExcel->setEnabled(true);
  if (owner_) owner_->SetPlannedSampleSize(txtSampleSize->text());
  WriteSetting(kRS, QStringLiteral("EER"), Variant(NumberBoxSetting(txtEER->text())));
  WriteSetting(kRS, QStringLiteral("TDR"), Variant(NumberBoxSetting(txtTDR->text())));
  WriteSetting(kRS, QStringLiteral("RISK"), Variant(cmbRisks->currentIndex()));
  if (bMacroRecording) RecordScriptLines(SampleSizeScriptLines(beta, EER, TDR));
}

void frmRSPlan::txtSampleSize_Change() {
  if (bSettingSampleSize) return;
  double EER = 0, TDR = 0;
  if (!ValidateRates(EER, TDR, false)) return;
  const QString text = txtSampleSize->text().trimmed();
  if (text.isEmpty()) return;
  // A text that is not a number evaluates nothing, as the sizes below one item.
  const std::optional<double> typed = ReadPersonNumber(text);
  if (!typed) return;
  const double n = RoundHalfEven(*typed, 0);
  // Sizes below one item evaluate nothing; very large ones would take minutes.
  if (n < 1 || n > kMaxTypedSize) return;
  ClearResults(true);
  FillEvaluationTable(static_cast<int>(n), EER, TDR);
}

void frmRSPlan::Grid_CurrentChanged(int row) {
  if (row < 0) return;
  QTableWidgetItem* limit = Grid->item(row, 2);
  QTableWidgetItem* errors = Grid->item(row, 0);
  if (!limit || limit->text().isEmpty() || !errors) return;
  Grid->setToolTip(GetMessageText(1282, QStringLiteral("If ")) + errors->text() +
                   GetMessageText(1283, QStringLiteral(" errors are found then there is a ")) +
                   PersonNumber(100 - RiskPercent) +
                   GetMessageText(1284, QStringLiteral("% certainty that the population rate does not exceed ")) +
                   limit->text());
}

void frmRSPlan::cmdPrint_Click() {
  auto* preview = new print::frmPrintPreview(nullptr);
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->setWindowModality(Qt::ApplicationModal);
  PositionForm(preview, 0, this);
  preview->RenderGrid(Grid, Title());
  LastPreview = preview;
  QCoreApplication::processEvents();
}

void frmRSPlan::cmdExcel_Click() {
  clsExcel& excel = SharedExcel();
  if (!excel.Start(true, false)) {
    ShowMessage(GetMessageText(659, QStringLiteral("Can't start Excel")), vbCritical);
    return;
  }
  std::shared_ptr<XLWorksheet> sheet = excel.AddSheet(GetMessageText(1289, QStringLiteral("SampleSize")));
  if (!sheet) {
    ShowMessage(LastErrorText, vbCritical);
    return;
  }
  for (int c = 0; c < 3; ++c) {
    QTableWidgetItem* header = Grid->horizontalHeaderItem(c);
    sheet->SetValue(1, c + 1, Variant(header ? header->text() : QString()));
  }
  XLStyle bold;
  bold.bold = true;
  sheet->ApplyStyle(XLRect{1, 1, 1, 3}, bold);
  const int rows = Grid->rowCount();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = Grid->item(r, c);
      if (item && !item->text().isEmpty()) sheet->SetValue(r + 2, c + 1, Variant(item->text()));
    }
  XLRange{sheet, XLRect{1, 1, rows + 1, 3}}.AutoFit();
  excel.AddComment(sheet, QStringLiteral("A1"), QStringLiteral("Tallomir ") + Title() + QStringLiteral("\n//\n"));
  excel.Disconnect(true);
}

}  // namespace tl
