/*
 * Builds a dialog with three tabs over one bound table, checks what was typed on the active tab
 * and passes it to the matching sampling or evaluation function. Initialize binds the table and
 * fills the lists; until it has succeeded, the buttons that need a table return at once. Finished
 * goes through cmdDone_Click to RunActiveTab, which runs the engine and then records script lines
 * if a macro is being recorded. The planners write back through two setters while their modal
 * loops run. Accepting, cancelling, closing and destruction lead to Closing, which saves the
 * settings once and releases table and connection.
 */
#include "analysis/sample/ui/frmRandomSample.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/sample/clsMUS.h"
#include "analysis/sample/modSample.h"
#include "analysis/sample/ui/SampleForms.h"
#include "analysis/sample/ui/frmMUSPlan.h"
#include "analysis/sample/ui/frmRSPlan.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kMusSettingsSection = QStringLiteral("MUS");
// Inclusive upper limit for a record sample: RunActiveTab accepts 50000 and refuses 50001, quoting
// this constant in its message.
constexpr double kMaxItems = 50000;
// Percentages in list order. The saved "Risk" setting is a position in this array, not a
// percentage, so inserting or reordering entries changes what saved settings mean. The bound 5 in
// cmbRisks_Click must follow the array's length.
const double kSampleRiskPercents[] = {1, 5, 10, 15, 20};

// A label whose access key moves to its field (a row of the form that holds a layout has no
// field for QFormLayout to take as the buddy).
QLabel* Label(const QString& text, QWidget* buddy) {
  // Created without a parent; adding it to a form layout installed on a tab makes it a child of
  // that tab, which then owns it.
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

QComboBox* MakeList(QWidget* parent, const char* name) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  return list;
}

// Seconds since midnight, as the seed fields start.
QString SecondsSinceMidnight() { return PersonNumber(QTime(0, 0).secsTo(QTime::currentTime()), 0, false); }

// These captions serve as row labels and as the text RunActiveTab gives to BoxCaption when it
// reads the fields, so a change here reaches both.
const QString kItemsLabel = QStringLiteral("# of Sample &Items:");
const QString kSeedLabel = QStringLiteral("Random # Seed:");
const QString kIntervalLabel = QStringLiteral("Sampling Interval:");

}  // namespace

frmRandomSample::frmRandomSample(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Sampling"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  tbsOptions = new QTabWidget(this);
  tbsOptions->setObjectName(QStringLiteral("tbsOptions"));

  // Tab 0: record sample.
  auto* tab0 = new QWidget(tbsOptions);
  txtNoItems = MakeFormLineEdit(tab0, "txtNoItems");
  cmdCalculateRS = MakeFormButton(tab0, "cmdCalculateRS", QStringLiteral("&Calculate..."), QStringLiteral("Calculate sample size"));
  txtSeed = MakeFormLineEdit(tab0, "txtSeed");
  // Both criteria fields start as children of the dialog because tab 1 does not exist yet; adding
  // their rows to form0 and form1 moves them onto the tabs. The lambda copies i, since the loop
  // variable is gone by the time of a click.
  for (int i = 0; i < 2; ++i) {
    txtCriteria[i] = MakeCriteriaField(this, [this, i] { cmdCriteria_Click(i); });
    txtCriteria[i]->setObjectName(QStringLiteral("txtCriteria%1").arg(i));
    txtCriteria[i]->setToolTip(QStringLiteral("Click to enter your criteria"));
    cmdCriteria[i] = MakeFormButton(this, i == 0 ? "cmdCriteria0" : "cmdCriteria1", QStringLiteral("C&riteria"));
  }
  auto* items = new QHBoxLayout;
  items->addWidget(txtNoItems, 1);
  items->addWidget(cmdCalculateRS);
  auto* criteria0 = new QHBoxLayout;
  criteria0->addWidget(txtCriteria[0], 1);
  criteria0->addWidget(cmdCriteria[0]);
  auto* form0 = new QFormLayout(tab0);
  form0->addRow(Label(kItemsLabel, txtNoItems), items);
  form0->addRow(kSeedLabel, txtSeed);
  form0->addRow(Label(QStringLiteral("Sample &Criteria:"), txtCriteria[0]), criteria0);
  // The order of the addTab calls matters: RunActiveTab picks the engine by tab index, and the
  // same index is stored as "SamplingIndex".
  tbsOptions->addTab(tab0, GetMessageText(1227, QStringLiteral("Random Sample")));

  // Tab 1: monetary-unit sample.
  auto* tab1 = new QWidget(tbsOptions);
  cmbColumns = MakeList(tab1, "cmbColumns");
  txtSI = MakeFormLineEdit(tab1, "txtSI");
  cmdCalculate = MakeFormButton(tab1, "cmdCalculate", QStringLiteral("&Calculate..."), QStringLiteral("Calculate sampling interval"));
  txtMUSSeed = MakeFormLineEdit(tab1, "txtMUSSeed");
  optMUSTy[0] = new QRadioButton(QStringLiteral("Fixed Interval"), tab1);
  optMUSTy[0]->setObjectName(QStringLiteral("optMUSTy0"));
  optMUSTy[1] = new QRadioButton(QStringLiteral("Cell Selection"), tab1);
  optMUSTy[1]->setObjectName(QStringLiteral("optMUSTy1"));
  // Radio buttons with the same parent exclude each other, so one of the two is checked from here
  // on and RunActiveTab needs to ask optMUSTy[0] alone.
  optMUSTy[0]->setChecked(true);
  auto* interval = new QHBoxLayout;
  interval->addWidget(txtSI, 1);
  interval->addWidget(cmdCalculate);
  auto* method = new QHBoxLayout;
  method->addWidget(optMUSTy[0]);
  method->addWidget(optMUSTy[1]);
  method->addStretch();
  auto* criteria1 = new QHBoxLayout;
  criteria1->addWidget(txtCriteria[1], 1);
  criteria1->addWidget(cmdCriteria[1]);
  auto* form1 = new QFormLayout(tab1);
  form1->addRow(QStringLiteral("Column To Sample:"), cmbColumns);
  form1->addRow(Label(kIntervalLabel, txtSI), interval);
  form1->addRow(QStringLiteral("&Random # Seed:"), txtMUSSeed);
  form1->addRow(QStringLiteral("Selection Method:"), method);
  form1->addRow(Label(QStringLiteral("Sample &Criteria:"), txtCriteria[1]), criteria1);
  tbsOptions->addTab(tab1, GetMessageText(1228, QStringLiteral("Monetary Unit (PPS) Sample")));

  // Tab 2: evaluation.
  auto* tab2 = new QWidget(tbsOptions);
  cmbBVCol = MakeList(tab2, "cmbBVCol");
  cmbAVCol = MakeList(tab2, "cmbAVCol");
  txtEvalSI = MakeFormLineEdit(tab2, "txtEvalSI");
  cmbRisks = MakeList(tab2, "cmbRisks");
  cmbRisks->setToolTip(QStringLiteral("Risk Of Incorrect Acceptance (Beta Risk)"));
  auto* form2 = new QFormLayout(tab2);
  form2->addRow(QStringLiteral("Book Value Column:"), cmbBVCol);
  form2->addRow(QStringLiteral("Audited Value Column:"), cmbAVCol);
  form2->addRow(kIntervalLabel, txtEvalSI);
  form2->addRow(QStringLiteral("Risk:"), cmbRisks);
  tbsOptions->addTab(tab2, GetMessageText(1229, QStringLiteral("Monetary Unit Sample Evaluation")));

  // Placed outside the tab widget, so the two output choices apply to whichever tab is run.
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  chk2XLS = MakeFormCheck(options, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(options, "chk2TBL", QStringLiteral("Write Results To Table"));
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(chk2XLS);
  optionsLayout->addWidget(chk2TBL);

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform sample"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* left = new QVBoxLayout;
  left->addWidget(tbsOptions, 1);
  left->addWidget(options);
  LayOutBesideButtons(this, left, {cmdDone, cmdCancel, cmdHelp});
  // Never narrower than the three tab captions, each shown whole (no elision, no scroll arrows),
  // whatever the font.
  tbsOptions->tabBar()->setElideMode(Qt::ElideNone);
  tbsOptions->tabBar()->setUsesScrollButtons(false);
  // The tab widget lays its bar out inside its frame, with a little room on either side.
  tbsOptions->setMinimumWidth(tbsOptions->tabBar()->sizeHint().width() + 24);
  setMinimumWidth(640);

  connect(cmdDone, &QPushButton::clicked, this, &frmRandomSample::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  connect(cmdCalculateRS, &QPushButton::clicked, this, &frmRandomSample::cmdCalculateRS_Click);
  connect(cmdCalculate, &QPushButton::clicked, this, &frmRandomSample::cmdCalculate_Click);
  for (int i = 0; i < 2; ++i) connect(cmdCriteria[i], &QPushButton::clicked, this, [this, i] { cmdCriteria_Click(i); });
  connect(cmbRisks, &QComboBox::currentIndexChanged, this, &frmRandomSample::cmbRisks_Click);
}

// Covers a dialog destroyed without having been closed. The child widgets that Closing reads still
// exist here, as the QWidget base destructor deletes them later.
frmRandomSample::~frmRandomSample() { Closing(); }

// Call once per instance: the lists are appended to without being cleared, and closed_ is not
// reset.
bool frmRandomSample::Initialize(const std::vector<Variant>& args) {
  LoadOutputOptions(this);
  ResultTableName.clear();
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  txtSeed->setText(SecondsSinceMidnight());
  txtMUSSeed->setText(SecondsSinceMidnight());

  // Only number columns are offered; names that say book or audited value are chosen for the
  // evaluation (a later match wins).
  bool bookValue = false, auditedValue = false;
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    if (table_->ColumnType(Variant(i)) != QLatin1String("N")) continue;
    const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i));
    if (!col) continue;
    cmbColumns->addItem(col->name);
    cmbBVCol->addItem(col->name);
    cmbAVCol->addItem(col->name);
    const QString lower = col->name.toLower();
    // The match ignores case but not spaces: "BookValue2023" is taken, "Book Value" is not. The
    // item just added is the last one, hence count() - 1.
    if (lower.contains(QLatin1String("bookvalue"))) {
      cmbBVCol->setCurrentIndex(cmbBVCol->count() - 1);
      bookValue = true;
    }
    if (lower.contains(QLatin1String("auditedvalue")) || lower.contains(QLatin1String("auditvalue"))) {
      cmbAVCol->setCurrentIndex(cmbAVCol->count() - 1);
      auditedValue = true;
    }
  }
  // Adding the first item to an empty combo box selects it, so without a name match the selection
  // has to be removed again, or an arbitrary column would appear chosen.
  if (!bookValue) cmbBVCol->setCurrentIndex(-1);
  if (!auditedValue) cmbAVCol->setCurrentIndex(-1);
  cmbColumns->setCurrentIndex(cmbColumns->count() > 0 ? 0 : -1);

  txtEvalSI->setText(NumberBoxFromSetting(
      ReadSetting(kMusSettingsSection, QStringLiteral("EvalSamplingInterval"), Variant(QString()), false).ToString()));
  txtSI->setText(
      NumberBoxFromSetting(ReadSetting(kMusSettingsSection, QStringLiteral("SamplingInterval"), Variant(QString()), false).ToString()));
  int tab = static_cast<int>(ReadSetting(kMusSettingsSection, QStringLiteral("SamplingIndex"), Variant(0), true).ToDouble());
  // Finding both evaluation columns outranks the saved tab: with 0 saved, such a table still opens
  // on tab 2. Otherwise an index outside the tabs, such as 7, falls back to 0.
  if (bookValue && auditedValue) tab = 2;
  else if (tab < 0 || tab >= tbsOptions->count()) tab = 0;
  tbsOptions->setCurrentIndex(tab);

  for (double r : kSampleRiskPercents) cmbRisks->addItem(PersonNumber(r) + QLatin1Char('%'));
  // The default is list position 1, which is 5 %. A saved -1, written when nothing was selected,
  // leaves the list without a selection.
  const int risk = static_cast<int>(ReadSetting(kMusSettingsSection, QStringLiteral("Risk"), Variant(1), true).ToDouble());
  cmbRisks->setCurrentIndex(risk >= 0 && risk < cmbRisks->count() ? risk : -1);
  // Setting an index that is already current emits no signal, so risk_ is brought into line by a
  // direct call.
  cmbRisks_Click();
  return true;
}

// With no selection risk_ keeps its previous value. Filling the empty list in Initialize selects
// the first entry, so that value is already 1 if the selection is then removed.
void frmRandomSample::cmbRisks_Click() {
  const int i = cmbRisks->currentIndex();
  if (i >= 0 && i < 5) risk_ = kSampleRiskPercents[i];
}

// Fills the sampling tab's interval; the evaluation tab's txtEvalSI stays as it was.
void frmRandomSample::SetPlannedInterval(const QString& text) { txtSI->setText(text); }
void frmRandomSample::SetPlannedSampleSize(const QString& text) { txtNoItems->setText(text); }

void frmRandomSample::cmdCalculateRS_Click() {
  if (!table_) return;
  // The planner lives on the stack and exec() blocks, so this dialog, passed as its owner,
  // outlives it.
  frmRSPlan plan(this);
  if (!plan.Initialize(conn_, table_->TableName, this)) return;
  PositionForm(&plan, 0, this);
  plan.exec();
}

void frmRandomSample::cmdCalculate_Click() {
  if (!table_) return;
  frmMUSPlan plan(this);
  if (!plan.Initialize(conn_, table_->TableName, cmbColumns->currentText(), this)) return;
  PositionForm(&plan, 0, this);
  plan.exec();
}

void frmRandomSample::cmdCriteria_Click(int i) {
  if (!table_) return;
  PickCriteriaInto(txtCriteria[i], conn_, table_->TableName, this);
}

void frmRandomSample::cmdDone_Click() {
  if (!table_) return;
  // The output options are saved before the run, so they stay saved even when the run then fails.
  if (!SaveOutputOptions(this)) return;
  if (!RunActiveTab()) return;
  accept();
}

// Reads and checks the entries, runs the engine, then records the macro. A false return leaves the
// dialog open, because cmdDone_Click then skips accept().
bool frmRandomSample::RunActiveTab() {
  const int tab = tbsOptions->currentIndex();
  // The seed starts at 1 because the evaluation tab has no seed field and must still pass the
  // common check below.
  double n = 0, seed = 1, interval = 0;
  if (tab == 0) {
    const std::optional<double> items = ReadCountBox(txtNoItems, BoxCaption(kItemsLabel));
    if (!items) return false;
    n = *items;
    if (n < 1 || n > kMaxItems) {
      ShowMessage(GetMessageText(684, QStringLiteral("# of sample items must be from 1 to ")) + PersonNumber(kMaxItems, 0, false));
      return false;
    }
    const std::optional<double> typedSeed = ReadNumberBox(txtSeed, BoxCaption(kSeedLabel));
    if (!typedSeed) return false;
    seed = *typedSeed;
  } else {
    // Tabs 1 and 2 both need an interval, each from its own field; a seed is read for tab 1 alone.
    const std::optional<double> typed = ReadNumberBox(tab == 1 ? txtSI : txtEvalSI, BoxCaption(kIntervalLabel));
    if (!typed) return false;
    interval = *typed;
    if (tab == 1) {
      const std::optional<double> typedSeed = ReadNumberBox(txtMUSSeed, BoxCaption(kSeedLabel));
      if (!typedSeed) return false;
      seed = *typedSeed;
    }
  }
  if (seed < 1) {
    ShowMessage(GetMessageText(685, QStringLiteral("Seed must be positive")));
    return false;
  }
  // An interval below one unit cannot be sampled or evaluated (the engines refuse it too).
  if (tab != 0 && interval < 1) {
    ShowIntervalRefusal();
    return false;
  }
  const bool bXLS = chk2XLS->isChecked(), bTable = chk2TBL->isChecked();
  const QString table = table_->TableName;
  // Out of sight while the engine runs (its status window shows the progress), its modal loop
  // kept; shown again when the run fails, closed from out of sight when it succeeds.
  OutOfSight hidden(this);
  // Each branch gives the engine and the script-line builder the same values. Change both calls
  // together, or a recorded macro will repeat a different run.
  bool ok = false;
  QStringList lines;
  if (tab == 0) {
    ok = SampleRecords(table, n, txtCriteria[0]->text(), seed, bXLS, bTable, conn_);
    lines = SampleScriptLines(table, n, txtCriteria[0]->text(), seed, bXLS, bTable);
  } else if (tab == 1) {
    const bool fixed = optMUSTy[0]->isChecked();
    ok = MonetaryUnitSample(table, cmbColumns->currentText(), interval, seed, fixed, txtCriteria[1]->text(), bXLS, bTable, conn_);
    lines = MUSampleScriptLines(table, cmbColumns->currentText(), interval, seed, fixed, txtCriteria[1]->text(), bXLS, bTable);
  } else {
    ok = EvaluateMonetarySample(table, cmbBVCol->currentText(), cmbAVCol->currentText(), interval, risk_, bXLS, bTable, conn_);
    lines = MUSampleEvaluateScriptLines(table, cmbBVCol->currentText(), cmbAVCol->currentText(), interval, risk_, bXLS, bTable);
  }
  // This return must come before Keep(): leaving without it is what brings the dialog back after a
  // failed run.
  if (!ok) return false;
  hidden.Keep();
  if (bMacroRecording) RecordScriptLines(lines);
  return true;
}

// Runs its body once, however many of done, closeEvent and the destructor call it. Without the
// flag, a later call would write the settings again.
void frmRandomSample::Closing() {
  if (closed_) return;
  closed_ = true;
  WriteSetting(kMusSettingsSection, QStringLiteral("SamplingIndex"), Variant(tbsOptions->currentIndex()));
  WriteSetting(kMusSettingsSection, QStringLiteral("SamplingInterval"), Variant(NumberBoxSetting(txtSI->text())));
  WriteSetting(kMusSettingsSection, QStringLiteral("EvalSamplingInterval"), Variant(NumberBoxSetting(txtEvalSI->text())));
  WriteSetting(kMusSettingsSection, QStringLiteral("Risk"), Variant(cmbRisks->currentIndex()));
  // The table goes before the connection it was bound with. From here on the click handlers that
  // test table_ do nothing.
  table_.reset();
  conn_.reset();
}

// QDialog's accept() and reject() both end here, so Cancel saves the tab, intervals and risk just
// as a successful run does.
void frmRandomSample::done(int result) {
  Closing();
  DialogForm::done(result);
}

void frmRandomSample::closeEvent(QCloseEvent* event) {
  Closing();
  DialogForm::closeEvent(event);
}

void RegisterRandomSampleForm() {
  // The factory hands out an unbound dialog; its creator must call Initialize and heed a false
  // result before showing it.
  RegisterFormFactory(QStringLiteral("frmRandomSample"), [] { return std::make_unique<frmRandomSample>(); });
}

void InstallSampleForms() { RegisterRandomSampleForm(); }

}  // namespace tl
