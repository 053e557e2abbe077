/*
 * Collects ticked columns, a criteria text and output options in a form and hands them to the
 * statistics and outlier engines. Initialize has to succeed first, because it binds the table that
 * the handlers and Run work on. cmdDone_Click checks the entries, stores the settings and calls
 * Run, which goes through up to three engine calls in a fixed order and stops at the first that
 * fails. RegisterStatsForm makes the form known under its name.
 */
#include "analysis/digital/ui/frmStats.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/digital/ColumnStatistics.h"
#include "analysis/digital/Outliers.h"
#include "analysis/digital/StatsScript.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// Initialize reads and cmdDone_Click writes under this one section name, so a change here loses
// the choices stored earlier.
const QString kSection = QStringLiteral("Stats");

}  // namespace

frmStats::frmStats(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Column Statistics"));

  auto* columnsFrame = new QGroupBox(QStringLiteral("Column(s) To Analyze"), this);
  lstColumns = new QListWidget(columnsFrame);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  cmdCheckAll = MakeFormButton(columnsFrame, "cmdCheckAll", QStringLiteral("Check All"));
  cmdCheckNone = MakeFormButton(columnsFrame, "cmdCheckNone", QStringLiteral("Clear"));
  auto* columnsLayout = new QGridLayout(columnsFrame);
  columnsLayout->addWidget(lstColumns, 0, 0, 1, 2);
  columnsLayout->addWidget(cmdCheckAll, 1, 0);
  columnsLayout->addWidget(cmdCheckNone, 1, 1);

  auto* criteriaFrame = new QGroupBox(QStringLiteral("Where Criteria"), this);
  txtCriteria = MakeCriteriaField(criteriaFrame, [this] { cmdCriteria_Click(); });
  txtCriteria->setToolTip(QStringLiteral("Click to enter your criteria"));
  cmdCriteria = MakeFormButton(criteriaFrame, "cmdCriteria", QStringLiteral("C&riteria..."));
  auto* criteriaLayout = new QHBoxLayout(criteriaFrame);
  criteriaLayout->addWidget(txtCriteria, 1);
  criteriaLayout->addWidget(cmdCriteria);

  chkOutliers = MakeFormCheck(this, "chkOutliers", QStringLiteral("Extract Outliers"));
  txtOutliers = MakeFormLineEdit(this, "txtOutliers");
  auto* outliersLabel = new QLabel(QStringLiteral("# of standard deviations from mean"), this);
  outliersLabel->setObjectName(QStringLiteral("Label1"));
  chkAddOutliers = MakeFormCheck(this, "chkAddOutliers", QStringLiteral("Add Outlier Column (# std devs from mean)"));
  chk2XLS = MakeFormCheck(this, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(this, "chk2TBL", QStringLiteral("Write Results To Table"));

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform analysis"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));

  auto* options = new QGridLayout;
  options->addWidget(chkOutliers, 0, 0, 1, 2);
  options->addWidget(txtOutliers, 1, 0);
  options->addWidget(outliersLabel, 1, 1);
  options->addWidget(chkAddOutliers, 2, 0, 1, 2);
  options->addWidget(chk2XLS, 3, 0, 1, 2);
  options->addWidget(chk2TBL, 4, 0, 1, 2);
  auto* left = new QVBoxLayout;
  left->addWidget(columnsFrame, 1);
  left->addWidget(criteriaFrame);
  left->addLayout(options);
  LayOutBesideButtons(this, left, {cmdDone, cmdCancel, cmdHelp});

  connect(cmdCheckAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(cmdCheckNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(cmdCriteria, &QPushButton::clicked, this, &frmStats::cmdCriteria_Click);
  connect(chkOutliers, &QCheckBox::toggled, txtOutliers, &QWidget::setEnabled);
  connect(cmdDone, &QPushButton::clicked, this, &frmStats::cmdDone_Click);
  // Cancel stores nothing, since the settings are written in cmdDone_Click.
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

// Defined here because table_ is a unique_ptr to a class the header only declares; deleting it
// needs the full type.
frmStats::~frmStats() = default;

bool frmStats::Initialize(const std::vector<Variant>& args) {
  LoadOutputOptions(this);
  ResultTableName.clear();
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  // The main window is taken from the end of the list, so an optional parameter before it does no
  // harm. With two arguments there is no window, and a last argument of another kind gives null.
  if (args.size() > 2) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  lstColumns->clear();
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i))) {
      auto* item = new QListWidgetItem(col->name, lstColumns);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // Qt draws the check box only once an item has a check state, so each item gets one here and
      // starts unticked.
      item->setCheckState(Qt::Unchecked);
    }
  }
  // The flags are stored as the numbers 1 and 0 by cmdDone_Click; a number other than 0 reads as
  // ticked.
  chkAddOutliers->setChecked(ReadSetting(kSection, QStringLiteral("bAddOutliers"), Variant(0), true).ToDouble() != 0);
  chkOutliers->setChecked(ReadSetting(kSection, QStringLiteral("bOutliers"), Variant(0), true).ToDouble() != 0);
  txtOutliers->setText(NumberBoxFromSetting(ReadSetting(kSection, QStringLiteral("Outliers"), Variant(1), true).ToString()));
  // The toggled signal fires only when the tick changes. If the stored flag equals the state the
  // box already has, no signal comes, so the enabled state is set here directly.
  txtOutliers->setEnabled(chkOutliers->isChecked());
  return true;
}

void frmStats::CheckAll(bool checked) {
  for (int i = 0; i < lstColumns->count(); ++i) lstColumns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(0);
}

// Reached from the button and also from a click into the criteria field, through the callback
// given in the constructor.
void frmStats::cmdCriteria_Click() {
  if (!table_) return;
  PickCriteriaInto(txtCriteria, conn_, table_->TableName, this);
}

void frmStats::cmdDone_Click() {
  if (!table_) return;
  QStringList columns;
  for (int i = 0; i < lstColumns->count(); ++i)
    if (lstColumns->item(i)->checkState() == Qt::Checked) columns << lstColumns->item(i)->text();
  if (columns.isEmpty()) {
    ShowMessage(GetMessageText(738, QStringLiteral("You have not selected any columns to analyze.")));
    return;
  }
  // The output options are saved before the outlier number is checked, so they stay saved even
  // when that number is then refused.
  if (!SaveOutputOptions(this)) return;
  // The number matters only for the extraction, so it is checked only when that is ticked: 2.5
  // passes, 0 and -1 bring the message.
  if (chkOutliers->isChecked()) {
    const std::optional<double> typed = ReadNumberBox(txtOutliers, QStringLiteral("# of standard deviations from mean"));
    if (!typed) return;
    if (*typed <= 0) {
      ShowMessage(QStringLiteral("Invalid outlier value."));
      return;
    }
  }
  // Written before the run starts, so the choices are remembered even if an engine fails
  // afterwards.
  WriteSetting(kSection, QStringLiteral("Outliers"), Variant(NumberBoxSetting(txtOutliers->text())));
  WriteSetting(kSection, QStringLiteral("bOutliers"), Variant(chkOutliers->isChecked() ? 1 : 0));
  WriteSetting(kSection, QStringLiteral("bAddOutliers"), Variant(chkAddOutliers->isChecked() ? 1 : 0));

  // The dialog stays on screen, out of reach, while the engines run: a failure hands it back.
  setEnabled(false);
  const bool ok = Run(table_->TableName, columns);
  setEnabled(true);
  if (ok) accept();
}

bool frmStats::Run(const QString& table, const QStringList& columns) {
  // The engines take the names with their count in front: columns A and B become {2, "A", "B"}.
  // The script writers get the plain list instead.
  std::vector<Variant> list{Variant(static_cast<int>(columns.size()))};
  for (const QString& c : columns) list.emplace_back(c);
  const QString criteria = txtCriteria->text();
  const bool bXLS = chk2XLS->isChecked();
  const bool bTable = chk2TBL->isChecked();

  // Each macro line is recorded right after its engine succeeds, so a failed step leaves no line.
  // A new try starts again from this first step.
  if (!ColumnStatistics(table, list, criteria, bXLS, bTable, conn_)) return false;
  if (bMacroRecording) RecordScriptLines(StatisticsScriptLines(table, columns, criteria, bXLS, bTable));

  if (chkOutliers->isChecked()) {
    // cmdDone_Click has already refused an unreadable or non-positive number, and the form is
    // disabled during the run, so the fallback of 0 is not expected to come into play.
    const double nOutliers = ReadPersonNumber(txtOutliers->text()).value_or(0);
    if (!ExtractOutliersToTable(table, list, criteria, nOutliers, bXLS, bTable, conn_)) return false;
    if (bMacroRecording) RecordScriptLines(ExtractOutliersScriptLines(table, columns, criteria, nOutliers, bXLS, bTable));
  }
  // Adding columns changes the analyzed table itself, so it comes last, after the two steps above
  // have read the table.
  if (!chkAddOutliers->isChecked()) return true;

  // The open tab lets go of its recordset so that the table's columns can change, and reloads
  // afterwards whatever the outcome.
  WorkspaceWindow* workspace = WorkspaceOf(parentForm_);
  // Without a workspace or an open table tab, the detach and the reload are skipped and the
  // columns are still added.
  clsBrowseTable* tab = workspace ? workspace->CurrentBrowserTable() : nullptr;
  if (tab) tab->Detach();
  const bool added = AddOutlierColumnsToTable(table, list, criteria, conn_);
  if (added && bMacroRecording) RecordScriptLines(AddOutlierColumnsScriptLines(table, columns, criteria));
  if (tab) tab->Refresh(true);
  return added;
}

void RegisterStatsForm() {
  // Has to run before the form is asked for by name; each call of the factory builds a new form.
  RegisterFormFactory(QStringLiteral("frmStats"), [] { return std::make_unique<frmStats>(); });
}

}  // namespace tl
