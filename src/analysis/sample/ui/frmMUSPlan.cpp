#include "analysis/sample/ui/frmMUSPlan.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/sample/clsMUS.h"
#include "analysis/sample/modSample.h"
#include "analysis/sample/ui/SamplePlanOwner.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/clsADOTable.h"
#include "excel/XLUtils.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"
#include "shared/VbFormat.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shell/windows/DocumentPrinter.h"
#include "workspace/database/WorkspaceServices.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tl {

namespace {
const QString kMUS = QStringLiteral("MUS");
const double kRisks[] = {1, 5, 10, 15, 20};

QLineEdit* Box(QWidget* parent, const char* name, bool readOnly = false) {
  QLineEdit* box = MakeFormLineEdit(parent, name);
  box->setReadOnly(readOnly);
  return box;
}

const QString kPopulationLabel = QStringLiteral("Population Value:");
const QString kMaterialityLabel = QStringLiteral("Tolerable Misstatement (Materiality):");
const QString kExpectedLabel = QStringLiteral("Expected Misstatement:");

void Critical(int id, const char* text) { ShowMessage(GetMessageText(id, QString::fromUtf8(text)), vbCritical); }
}  // namespace

std::function<std::unique_ptr<QPrinter>()>& frmMUSPlan::PrinterHook() {
  static std::function<std::unique_ptr<QPrinter>()> hook;
  return hook;
}

frmMUSPlan::frmMUSPlan(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMUSPlan"));
  setWindowTitle(QStringLiteral("Calculate Sampling Interval"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* values = new QGroupBox(this);
  txtPopulation = Box(values, "txtPopulation");
  txtPopulation->setToolTip(QStringLiteral("Total amount (usually a monetary amount)"));
  cmdCalculatePopulation = MakeFormButton(values, "cmdCalculatePopulation", QStringLiteral("..."),
                                          QStringLiteral("Calculate population value"));
  txtMateriality = Box(values, "txtMateriality");
  txtExpected = Box(values, "txtExpected");
  cmbRisks = MakeFormCombo(values, "cmbRisks");
  txtExpansion = Box(values, "txtExpansion", true);
  txtReliability = Box(values, "txtReliability", true);
  txtSamplingInterval = Box(values, "txtSamplingInterval", true);
  txtSampleSize = Box(values, "txtSampleSize", true);
  txtBP = Box(values, "txtBP", true);
  auto* population = new QHBoxLayout;
  population->addWidget(txtPopulation, 1);
  population->addWidget(cmdCalculatePopulation);
  auto* form = new QFormLayout(values);
  form->addRow(kPopulationLabel, population);
  form->addRow(kMaterialityLabel, txtMateriality);
  form->addRow(kExpectedLabel, txtExpected);
  form->addRow(QStringLiteral("Risk Of Incorrect Acceptance (Beta Risk):"), cmbRisks);
  form->addRow(QStringLiteral("Expansion Factor:"), txtExpansion);
  form->addRow(QStringLiteral("Reliability Factor:"), txtReliability);
  form->addRow(QStringLiteral("Resulting Sampling Interval:"), txtSamplingInterval);
  form->addRow(QStringLiteral("Approximate Sample Size:"), txtSampleSize);
  form->addRow(QStringLiteral("Basic Precision:"), txtBP);

  auto* buttonsBox = new QGroupBox(this);
  cmdCalc = MakeFormButton(buttonsBox, "cmdCalc", QStringLiteral("&Calculate"), QStringLiteral("Calculate sampling interval"));
  cmdPrint = MakeFormButton(buttonsBox, "cmdPrint", QStringLiteral("&Print"), QStringLiteral("Print the contents of this dialog"));
  cmdExcel = MakeFormButton(buttonsBox, "cmdExcel", QStringLiteral("&Excel"),
                            QStringLiteral("Send the contents of this dialog to a spreadsheet"));
  cmdDone = MakeFormButton(buttonsBox, "cmdDone", QStringLiteral("&Done"));
  buttonsBox->setLayout(ButtonColumn({cmdCalc, cmdPrint, cmdExcel, cmdDone}));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(values, 1);
  layout->addWidget(buttonsBox);

  connect(cmdCalc, &QPushButton::clicked, this, &frmMUSPlan::cmdCalc_Click);
  connect(cmdCalculatePopulation, &QPushButton::clicked, this, &frmMUSPlan::cmdCalculatePopulation_Click);
  connect(cmdExcel, &QPushButton::clicked, this, &frmMUSPlan::cmdExcel_Click);
  connect(cmdPrint, &QPushButton::clicked, this, &frmMUSPlan::cmdPrint_Click);
  connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmbRisks, &QComboBox::currentIndexChanged, this, &frmMUSPlan::cmbRisks_Click);
  for (QLineEdit* input : {txtPopulation, txtMateriality, txtExpected})
    connect(input, &QLineEdit::textChanged, this, &frmMUSPlan::ClearResults);
}

frmMUSPlan::~frmMUSPlan() = default;

bool frmMUSPlan::Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& table, const QString& AmtField,
                            SamplePlanOwner* pForm) {
  conn_ = objConn;
  amtField_ = AmtField;
  table_ = BindNamedTable(conn_, table);
  if (!table_) return false;
  if (!conn_) conn_ = table_->oConn;
  owner_ = pForm;
  mus_ = std::make_unique<clsMUS>();
  mus_->oConn = table_->oConn;
  for (double r : kRisks) cmbRisks->addItem(PersonNumber(r) + QLatin1Char('%'));
  const int risk = static_cast<int>(ReadSetting(kMUS, QStringLiteral("Risk"), Variant(1), true).ToDouble());
  cmbRisks->setCurrentIndex(risk >= 0 && risk < cmbRisks->count() ? risk : -1);
  cmbRisks_Click();
  txtMateriality->setText(
      NumberBoxFromSetting(ReadSetting(kMUS, QStringLiteral("Materiality"), Variant(QString()), false).ToString()));
  txtExpected->setText(
      NumberBoxFromSetting(ReadSetting(kMUS, QStringLiteral("ExpectedMisstatement"), Variant(QString()), false).ToString()));
  txtPopulation->clear();
  ClearResults();
  return true;
}

void frmMUSPlan::cmbRisks_Click() {
  const int i = cmbRisks->currentIndex();
  if (i >= 0 && i < 5 && mus_) {
    Risk = kRisks[i];
    txtExpansion->setText(PersonNumber(mus_->ExpansionFactor(Risk)));
    txtReliability->setText(PersonNumber(mus_->ReliabilityFactor(0, Risk)));
  }
  ClearResults();
}

void frmMUSPlan::ClearResults() {
  txtSamplingInterval->clear();
  txtSampleSize->clear();
  txtBP->clear();
}

void frmMUSPlan::cmdCalculatePopulation_Click() {
  if (!table_) return;
  const Variant total = svExecSQLValue(conn_, QStringLiteral("Select Sum(") + SqlName(amtField_) + QStringLiteral(") From ") +
                                                  SqlName(table_->TableName));
  // A statement that fails shows why instead of a population of -1; an empty column sums to
  // nothing, shown as an empty population.
  if (LastErrorNumber != 0 && total.ToDouble() == -1) {
    ShowMessage(LastErrorText, vbCritical);
    return;
  }
  if (total.IsNull() || total.IsEmpty()) txtPopulation->clear();
  else txtPopulation->setText(PersonNumber(total.ToDouble(), 2));
}

void frmMUSPlan::cmdCalc_Click() {
  if (!mus_) return;
  const std::optional<double> population = ReadNumberBox(txtPopulation, BoxCaption(kPopulationLabel));
  if (!population) return;
  const double P = *population;
  if (P < 0) return Critical(655, "Invalid population value (must be > 0)");
  const std::optional<double> materiality = ReadNumberBox(txtMateriality, BoxCaption(kMaterialityLabel));
  if (!materiality) return;
  const double M = *materiality;
  if (P > 0 && !(M > 0 && M < P / 2))
    return Critical(656, "Invalid materiality value (must be > 0 and less than half the population value)");
  if (P == 0 && !(M > 0)) return Critical(657, "Invalid materiality value (must be > 0)");
  const std::optional<double> expected = ReadNumberBox(txtExpected, BoxCaption(kExpectedLabel));
  if (!expected) return;
  const double E = *expected;
  if (!(E >= 0 && E < M / 2))
    return Critical(658, "Invalid expected misstatement value (must be >= 0 and less than half the materiality value)");
  const double SI = mus_->CalculateSamplingInterval(Risk, M, E);
  // A materiality too small for the risk's factor gives no usable interval.
  if (SI < 1) {
    ShowMessage(QStringLiteral("The materiality is too small for this risk: the sampling interval would be below 1."),
                vbCritical);
    return;
  }
  txtSamplingInterval->setText(PersonNumber(SI, 0));
  txtBP->setText(PersonNumber(mus_->BasicPrecision().ToDouble(), 2));
  const double size = RoundHalfEven(P / SI, 0);
  if (P > 0 && size <= 2147483647.0) txtSampleSize->setText(PersonNumber(size, 0));
  else txtSampleSize->setText(QStringLiteral("n/a"));
  if (owner_) owner_->SetPlannedInterval(txtSamplingInterval->text());
  WriteSetting(kMUS, QStringLiteral("Materiality"), Variant(NumberBoxSetting(txtMateriality->text())));
  WriteSetting(kMUS, QStringLiteral("ExpectedMisstatement"), Variant(NumberBoxSetting(txtExpected->text())));
  WriteSetting(kMUS, QStringLiteral("Risk"), Variant(cmbRisks->currentIndex()));
  if (bMacroRecording) RecordScriptLines(MUSamplingIntervalScriptLines(Risk, M, E));
}

void frmMUSPlan::cmdExcel_Click() {
  clsExcel& excel = SharedExcel();
  if (!excel.Start(true, false)) return Critical(659, "Can't start Excel");
  std::shared_ptr<XLWorksheet> sheet = excel.AddSheet(QStringLiteral("SamplingInterval"));
  if (!sheet) {
    ShowMessage(LastErrorText, vbCritical);
    return;
  }
  auto row = [&](int r, int id, const char* label, QLineEdit* box) {
    sheet->SetValue(r, 1, Variant(GetMessageText(id, QString::fromUtf8(label))));
    // "n/a" and empty boxes stay empty cells rather than turning into -1 or 0.
    const QString text = box->text().trimmed();
    if (const std::optional<double> d = ReadPersonNumber(text)) sheet->SetValue(r, 2, Variant(*d));
  };
  sheet->SetValue(1, 1, Variant(GetMessageText(660, QStringLiteral("MUS/PPS Sampling Interval Calculation"))));
  row(3, 661, "Population Value", txtPopulation);
  row(4, 662, "Tolerable Misstatement (Materiality)", txtMateriality);
  row(5, 663, "Expected Misstatement", txtExpected);
  sheet->SetValue(6, 1, Variant(GetMessageText(664, QStringLiteral("Risk"))));
  sheet->SetValue(6, 2, Variant(Risk / 100.0));
  row(7, 665, "Expansion Factor", txtExpansion);
  row(8, 666, "Reliability Factor", txtReliability);
  row(9, 667, "Sampling Interval", txtSamplingInterval);
  row(11, 668, "Approximate Sample Size", txtSampleSize);
  row(12, 669, "Basic Precision", txtBP);
  if (txtSampleSize->text() == QLatin1String("n/a")) sheet->SetValue(11, 2, Variant(QStringLiteral("n/a")));
  ExcelBottomBorder(sheet, QStringLiteral("B8"));
  XLStyle bold;
  bold.bold = true;
  sheet->ApplyStyle(XLRect{1, 1, 1, 1}, bold);
  sheet->ApplyStyle(XLRect{3, 2, 12, 2}, bold);
  XLStyle figures;
  figures.numberFormat = QStringLiteral("#,###.00");
  sheet->ApplyStyle(XLRect{3, 2, 12, 2}, figures);
  XLStyle percent;
  percent.numberFormat = QStringLiteral("0.00%");
  sheet->ApplyStyle(XLRect{6, 2, 6, 2}, percent);
  XLRange{sheet, XLRect{3, 1, 12, 1}}.AutoFit();
  XLRange{sheet, XLRect{3, 2, 12, 2}}.AutoFit();
  excel.Disconnect(true);
}

void frmMUSPlan::cmdPrint_Click() {
  // The dialog as it shows on screen, on one page; a failure to print is passed over.
  std::unique_ptr<QPrinter> printer;
  if (PrinterHook()) printer = PrinterHook()();
  if (!printer) {
    printer = NewDocumentPrinter();
    if (QPrinterInfo::defaultPrinter().isNull()) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(UserDataFolder() + QStringLiteral("/SamplingInterval.pdf"));
    }
  }
  const QPixmap image = grab();
  QPainter painter;
  if (!painter.begin(printer.get())) return;
  const QRect page = painter.viewport();
  QSize size = image.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  if (size.width() > image.width() * 4) size = image.size() * 4;
  painter.drawPixmap(QRect(QPoint(0, 0), size), image);
  painter.end();
}

}  // namespace tl
