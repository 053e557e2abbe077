/*
 * Gathers the settings of one aging run in a dialog and hands them to AgeAnalysis. Initialize has
 * to succeed first: it binds table_ and conn_, which the statistics buttons, the column picker,
 * the criteria builder and the run share. The finish button checks the entries, runs the engine
 * with the dialog disabled, records the macro lines and accepts. Accepting, cancelling, closing
 * and destruction all lead to Closing, which lets go of the table and connection once and then has
 * the main window show the result table.
 */
#include "analysis/exceptions/ui/frmAging.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/digital/clsStats.h"
#include "analysis/exceptions/Aging.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/VbFormat.h"
#include "shared/ui/DateBox.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// The starting texts of the six interval boxes. cmdClear_Click computes the same values instead of
// reading them here, so a change must be made in both places.
const char* const kDefaultIntervals[] = {"30", "60", "90", "120", "150", "180"};

}  // namespace

// Builds and wires the controls without touching any data; the column lists stay empty until
// Initialize fills them.
frmAging::frmAging(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Age Analysis"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  const QString statsTip = QStringLiteral("Calculate statistics for the selected column");

  auto* dates = new QGroupBox(QStringLiteral("Date Column to Analyze"), this);
  lstDates = MakeFormCombo(dates, "lstDates");
  cmdDateStats = MakeFormButton(dates, "cmdDateStats", QStringLiteral("&Stats"), statsTip);
  lblDateStats = new QLabel(dates);
  lblDateStats->setObjectName(QStringLiteral("lblDateStats"));
  auto* datesLayout = new QGridLayout(dates);
  datesLayout->addWidget(lstDates, 0, 0);
  datesLayout->addWidget(cmdDateStats, 0, 1);
  datesLayout->addWidget(lblDateStats, 1, 0, 1, 2);

  auto* totals = new QGroupBox(QStringLiteral("Optional Amount Column to Total"), this);
  lstTotals = MakeFormCombo(totals, "lstTotals");
  cmdAmountStats = MakeFormButton(totals, "cmdAmountStats", QStringLiteral("&Stats"), statsTip);
  lblNumberStats = new QLabel(totals);
  lblNumberStats->setObjectName(QStringLiteral("lblNumberStats"));
  auto* totalsLayout = new QGridLayout(totals);
  totalsLayout->addWidget(lstTotals, 0, 0);
  totalsLayout->addWidget(cmdAmountStats, 0, 1);
  totalsLayout->addWidget(lblNumberStats, 1, 0, 1, 2);

  auto* asOf = new QGroupBox(QStringLiteral("Analyze As Of "), this);
  dtAgeDate = new DateBox(asOf);
  dtAgeDate->setObjectName(QStringLiteral("dtAgeDate"));
  dtAgeDate->setToolTip(QStringLiteral("Select the aging date"));
  (new QVBoxLayout(asOf))->addWidget(dtAgeDate);

  auto* intervals = new QGroupBox(QStringLiteral("Aging Intervals (Days)"), this);
  auto* intervalsLayout = new QHBoxLayout(intervals);
  // The boxes are stored in screen order, so element i is interval i + 1; cmdDone_Click and
  // cmdClear_Click rely on that order and on there being six.
  for (int i = 0; i < 6; ++i) {
    auto* field = new QLineEdit(QString::fromLatin1(kDefaultIntervals[i]), intervals);
    field->setObjectName(QStringLiteral("txtIntervals_%1").arg(i));
    txtIntervals.push_back(field);
    intervalsLayout->addWidget(field);
  }

  auto* grouping = new QGroupBox(QStringLiteral("Grouping"), this);
  chkGroup = MakeFormCheck(grouping, "chkGroup", QStringLiteral("Age &by Group"));
  chkGroup->setToolTip(QStringLiteral("Create a separate report for each specified group"));
  auto* label = new ClickableLabel(grouping);
  label->clicked = [this] { lblGroupColumns_Click(); };
  lblGroupColumns = label;
  lblGroupColumns->setObjectName(QStringLiteral("lblGroupColumns"));
  lblGroupColumns->setFrameShape(QFrame::Box);
  auto* groupingLayout = new QVBoxLayout(grouping);
  groupingLayout->addWidget(chkGroup);
  groupingLayout->addWidget(lblGroupColumns);
  // These three lists are never shown. They carry the group columns as state of the dialog, and
  // cmdDone_Click reads the keys from them through ChosenKeys.
  for (auto [list, name] : {std::pair{&cmbPSortCol, "cmbPSortCol"}, std::pair{&cmbSSortCol, "cmbSSortCol"},
                            std::pair{&cmbTSortCol, "cmbTSortCol"}}) {
    *list = new QComboBox(this);
    (*list)->setObjectName(QString::fromLatin1(name));
    (*list)->hide();
  }

  auto* criteriaFrame = new QGroupBox(QStringLiteral("Where Criteria"), this);
  criteriaFrame->setToolTip(QStringLiteral("Only age rows that meet the specified criteria"));
  txtCriteria = MakeCriteriaField(criteriaFrame, [this] { cmdCriteria_Click(); });
  txtCriteria->setToolTip(QStringLiteral("Click to enter your criteria"));
  cmdCriteria = MakeFormButton(criteriaFrame, "cmdCriteria", QStringLiteral("C&riteria..."), QStringLiteral("Criteria builder"));
  auto* criteriaLayout = new QHBoxLayout(criteriaFrame);
  criteriaLayout->addWidget(txtCriteria, 1);
  criteriaLayout->addWidget(cmdCriteria);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  chk2XLS = MakeFormCheck(options, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chkChart = MakeFormCheck(options, "chkChart", QStringLiteral("Chart Results"));
  chk2TBL = MakeFormCheck(options, "chk2TBL", QStringLiteral("Write Results To Table"));
  // The chart is drawn on the worksheet: without it there is none, which the note beside it says.
  auto* chartNote = new QLabel(QStringLiteral("(drawn on the worksheet only)"), options);
  chartNote->setObjectName(QStringLiteral("lblChartNote"));
  chartNote->setEnabled(false);
  chkChart->setToolTip(QStringLiteral("A chart of the row counts per interval, drawn on the results worksheet: "
                                      "only when Write Results To Worksheet is ticked"));
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(chk2XLS);
  auto* chartRow = new QHBoxLayout;
  chartRow->addSpacing(20);
  chartRow->addWidget(chkChart);
  chartRow->addWidget(chartNote);
  chartRow->addStretch();
  optionsLayout->addLayout(chartRow);
  optionsLayout->addWidget(chk2TBL);

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform Age Analysis"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdClear = MakeFormButton(this, "cmdClear", QStringLiteral("&Reset"), QStringLiteral("Reset aging intervals back to 30, 60, 90 ..."));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));

  auto* left = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{dates, totals, asOf, intervals, grouping, criteriaFrame, options})
    left->addWidget(w);
  LayOutBesideButtons(this, left, {cmdDone, cmdCancel, cmdClear, cmdHelp});

  connect(cmdDone, &QPushButton::clicked, this, &frmAging::cmdDone_Click);
  // QDialog::reject ends in done(), so cancelling passes through Closing as finishing does.
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdClear, &QPushButton::clicked, this, &frmAging::cmdClear_Click);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  connect(cmdDateStats, &QPushButton::clicked, this, &frmAging::cmdDateStats_Click);
  connect(cmdAmountStats, &QPushButton::clicked, this, &frmAging::cmdAmountStats_Click);
  // The clicked signal, unlike toggled, is not sent by setChecked, so the handlers can tick or
  // untick the box themselves without starting chkGroup_Click again.
  connect(chkGroup, &QCheckBox::clicked, this, &frmAging::chkGroup_Click);
  connect(cmdCriteria, &QPushButton::clicked, this, &frmAging::cmdCriteria_Click);
  // Figures on show belong to the column they were read from, so another choice wipes them.
  connect(lstDates, &QComboBox::currentIndexChanged, lblDateStats, &QLabel::clear);
  connect(dtAgeDate, &QDateEdit::dateChanged, lblDateStats, &QLabel::clear);
  connect(lstTotals, &QComboBox::currentIndexChanged, lblNumberStats, &QLabel::clear);
}

// Covers a dialog destroyed without having been finished or closed; after either of those the call
// does nothing.
frmAging::~frmAging() { Closing(); }

// Answers false when no table can be bound or the table has no date column, since there is then
// nothing to age.
bool frmAging::Initialize(const std::vector<Variant>& args) {
  LoadOutputOptions(this);
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  // The main window is looked for in the last argument, and only when there are more than two. A
  // widget of another class casts to null, and Closing then shows no result table.
  if (args.size() > 2) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  FillColumnLists(*table_, {cmbPSortCol, cmbSSortCol, cmbTSortCol});
  // The second and third group columns start without a choice; the first is left as
  // FillColumnLists set it.
  cmbSSortCol->setCurrentIndex(-1);
  cmbTSortCol->setCurrentIndex(-1);
  lstDates->clear();
  lstTotals->clear();
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> col = table_->Columns(Variant(static_cast<int32_t>(i)));
    if (!col) continue;
    // The type code sorts the columns: "N" goes to the amounts and "D" to the dates, and a column
    // of another type appears in neither list.
    const QString kind = table_->ColumnType(Variant(static_cast<int32_t>(i)));
    if (kind == QLatin1String("N")) lstTotals->addItem(col->name);
    if (kind == QLatin1String("D")) lstDates->addItem(col->name);
  }
  if (lstDates->count() == 0) {
    ShowMessage(table_->TableName + GetMessageText(465, QStringLiteral(" does not contain any date fields")));
    return false;
  }
  lstDates->setCurrentIndex(0);
  // A combo box selects its first item when one is added to an empty list, so the choice is taken
  // back here. Otherwise an amount column would be totalled without the user having asked for it.
  lstTotals->setCurrentIndex(-1);
  dtAgeDate->setDate(QDate::currentDate());
  EnableKeys(chkGroup->isChecked());
  return true;
}

// Changes only the enabled state of the hidden lists. Whether a run is grouped depends on the tick
// of chkGroup, which cmdDone_Click tests for itself.
void frmAging::EnableKeys(bool bFlag) {
  for (QComboBox* list : {cmbPSortCol, cmbSSortCol, cmbTSortCol}) list->setEnabled(bFlag);
}

void frmAging::cmdClear_Click() {
  // i runs from 0 to 5, so the boxes get 30 * 1 = 30 up to 30 * 6 = 180.
  for (int i = 0; i < 6; ++i) txtIntervals[static_cast<size_t>(i)]->setText(PersonNumber(30 * (i + 1)));
}

// Shows the range of the chosen date column and moves the aging date to its latest day. Every exit
// after ShowStatus has to hide the status again.
void frmAging::cmdDateStats_Click() {
  const QString column = lstDates->currentText();
  if (column.isEmpty() || column == GetMessageText(464, QStringLiteral("None"))) {
    ShowMessage(GetMessageText(471, QStringLiteral("You have not selected a date column to analyze")));
    return;
  }
  const QString title = GetMessageText(467, QStringLiteral("Calculating range for ")) + column;
  ShowStatus(title);
  lblDateStats->setText(title);
  // The query has no Where clause, so the figures cover the whole table even when criteria are
  // entered.
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn_,
                                                QStringLiteral("Select ") + SqlName(column) + QStringLiteral(" from ") +
                                                    SqlName(table_->TableName),
                                                QStringLiteral("ReadOnly"));
  if (!svCheckRecordset(rs, true)) {
    lblDateStats->clear();
    HideStatus(QString(), false);
    return;
  }
  clsStats stats;
  // Field 0 is the single column the query selects.
  stats.DateColumnStats(rs, 0);
  svCloseRS(rs);
  HideStatus(QString(), false);
  // A column without values, such as one holding only Nulls, gives no range; the aging date then
  // stays as it was.
  if (!stats.HasValues()) {
    lblDateStats->clear();
    return;
  }
  // OLE dates count days, so their difference is the range in days: 1 January to 31 January gives
  // 30. Times of day would add a fraction.
  const double first = stats.min.OleValue(), last = stats.max.OleValue();
  const QString text = QStringLiteral("Min: ") + Variant::Date(first).ToString() + QStringLiteral(", Max: ") +
                       Variant::Date(last).ToString() + QStringLiteral(", Range: ") +
                       LocalText(Variant(last - first)) + QStringLiteral(" days");
  // The aging date moves to the latest date; the statistics stay on show.
  dtAgeDate->setDate(DateTimeFromOleDate(last).date());
  // Written after the date is set, because a changed date clears this label; in the reverse order
  // the text would be lost at once.
  lblDateStats->setText(text);
}

void frmAging::cmdAmountStats_Click() {
  const QString column = lstTotals->currentText();
  // No message here, unlike for the dates: the amount column is optional.
  if (column.isEmpty() || column == GetMessageText(464, QStringLiteral("None"))) return;
  const QString title = GetMessageText(467, QStringLiteral("Calculating range for ")) + column;
  ShowStatus(title);
  lblNumberStats->setText(title);
  std::shared_ptr<ado::Recordset> rs = svOpenRs(conn_,
                                                QStringLiteral("Select ") + SqlName(column) + QStringLiteral(" from ") +
                                                    SqlName(table_->TableName),
                                                QStringLiteral("ReadOnly"));
  if (!svCheckRecordset(rs, true)) {
    lblNumberStats->clear();
    HideStatus(QString(), false);
    return;
  }
  clsStats stats;
  stats.NumberColumnStats(rs, 0);
  svCloseRS(rs);
  // A minimum or maximum that is not a number leaves an empty place after its caption.
  auto number = [](const Variant& v) { return v.IsNumber() ? PersonNumber(v.ToDouble(), 2) : QString(); };
  lblNumberStats->setText(GetMessageText(468, QStringLiteral("Min: ")) + number(stats.min) +
                          GetMessageText(469, QStringLiteral(", Max: ")) + number(stats.max) +
                          GetMessageText(470, QStringLiteral(", Avg: ")) + number(Variant(stats.Avg)));
  HideStatus(QString(), false);
}

// Lets the user pick the group columns and shows them in the label. The picker is given the same
// table_ object whose KeyFieldList is read afterwards. On false the label keeps its text and
// state, and the caller decides what to undo.
bool frmAging::ChooseGroupColumns() {
  if (!PickGroupColumns(this, ObjectVariant(table_), false, QString())) return false;
  lblGroupColumns->setText(GetMessageText(473, QStringLiteral("Group By ")) + table_->KeyFieldList(false, false));
  lblGroupColumns->setEnabled(true);
  return true;
}

// Runs after the box has changed, so isChecked() is already the new state. Ticking asks for the
// columns at once.
void frmAging::chkGroup_Click() {
  if (chkGroup->isChecked()) {
    EnableKeys(true);
    if (!ChooseGroupColumns()) {
      // Without columns there is nothing to group by, so the tick, the label and the lists all go
      // back to the ungrouped state.
      chkGroup->setChecked(false);
      lblGroupColumns->clear();
      lblGroupColumns->setEnabled(false);
      EnableKeys(false);
    }
    return;
  }
  // Unticking keeps the label's text but disables it, so that it reads as inactive and its clicks
  // are ignored. Ticking again opens the picker anew.
  EnableKeys(false);
  lblGroupColumns->setEnabled(false);
}

void frmAging::lblGroupColumns_Click() {
  // The constructor leaves the label enabled, so columns can be picked from it before the box was
  // ever ticked.
  if (!lblGroupColumns->isEnabled()) return;
  // Columns picked from the label group the run: the box is ticked, so that what the dialog
  // shows ("Group By ..." with the box clear) is never a grouping that Finished leaves out.
  if (ChooseGroupColumns() && !chkGroup->isChecked()) {
    chkGroup->setChecked(true);
    EnableKeys(true);
  }
}

void frmAging::cmdCriteria_Click() {
  // table_ is null before Initialize has bound it and after Closing has let it go.
  if (!table_) return;
  PickCriteriaInto(txtCriteria, conn_, table_->TableName, this);
}

// Checks the entries, runs the analysis and closes the dialog on success. Each early return leaves
// the dialog open with what the user typed.
void frmAging::cmdDone_Click() {
  if (!table_) return;
  // A false answer ends the click before any entry is read.
  if (!SaveOutputOptions(this)) return;
  if (lstDates->currentIndex() < 0) {
    ShowMessage(GetMessageText(471, QStringLiteral("You have not selected a date column to analyze")));
    return;
  }
  const QString dateColumn = lstDates->currentText();
  // No selection goes to the engine as an empty name, meaning no amount column.
  const QString amountColumn = lstTotals->currentIndex() >= 0 ? lstTotals->currentText() : QString();
  // Two forms of the same limits. The engine's list has an unused element 0 and a closing 0, so
  // the default boxes give 0, 30, 60, 90, 120, 150, 180, 0; the macro lines take the six plain
  // numbers.
  std::vector<Variant> intervals{Variant(0)};
  std::vector<double> limits;
  for (size_t i = 0; i < txtIntervals.size(); ++i) {
    // An empty box ends the intervals, as 0 does.
    const std::optional<double> limit =
        ReadNumberBox(txtIntervals[i], QStringLiteral("Aging Interval %1").arg(static_cast<int>(i) + 1));
    // No value means the box could not be read as a number; the run is given up rather than
    // started with a guessed limit.
    if (!limit) return;
    limits.push_back(*limit);
    intervals.emplace_back(limits.back());
  }
  intervals.emplace_back(0);
  // An empty first box reads as 0 and would end the intervals before they began.
  if (limits[0] <= 0) {
    ShowMessage(GetMessageText(472, QStringLiteral("The first interval must be > 0")));
    return;
  }
  // The group columns count only while the user asks for grouping.
  QStringList keys;
  if (chkGroup->isChecked()) keys = ChosenKeys({cmbPSortCol, cmbSSortCol, cmbTSortCol});
  // Keys count from 1, so element 0 is a filler: Region and City become "", Region, City. Without
  // grouping the filler stands alone.
  std::vector<Variant> keyList{Variant(QString())};
  for (const QString& k : keys) keyList.emplace_back(k);
  // Built from year, month and day alone, so the aging date carries no time of day.
  const double ageDate = OleDateFromParts(dtAgeDate->date().year(), dtAgeDate->date().month(), dtAgeDate->date().day());
  bool bXLS = chk2XLS->isChecked();
  bool bChart = chkChart->isChecked();
  const bool bTable = chk2TBL->isChecked();
  const QString criteria = txtCriteria->text();

  // Out of reach while the engine runs; a failure hands the dialog back with the entries.
  setEnabled(false);
  const bool ok = AgeAnalysis(table_->TableName, Variant::Date(ageDate), dateColumn, amountColumn, intervals, keyList,
                              criteria, bXLS, bChart, bTable, conn_);
  // Enabled again before the result is tested, so that a failed run does not leave a dead dialog
  // behind.
  setEnabled(true);
  if (!ok) return;
  // Recorded only after a successful run, so a macro does not repeat one that failed. The two
  // output boxes are read afresh, which records the user's ticks whatever became of bXLS and
  // bChart.
  if (bMacroRecording)
    RecordScriptLines(AgeScriptLines(table_->TableName, ageDate, dateColumn, amountColumn, limits, keys, criteria,
                                     chk2XLS->isChecked(), chkChart->isChecked(), bTable));
  accept();
}

// Reached from done, closeEvent and the destructor, often more than once for one dialog; closed_
// lets the work happen the first time only.
void frmAging::Closing() {
  if (closed_) return;
  closed_ = true;
  // The dialog's hold on the table and connection ends before the main window is asked to show the
  // result.
  table_.reset();
  conn_.reset();
  if (!ResultTableName.isEmpty() && parentForm_) parentForm_->ShowResultTable(ResultTableName, true);
}

// Accept and reject both arrive here. Closing comes first, so the result is handed over before the
// base class ends the dialog.
void frmAging::done(int result) {
  Closing();
  DialogForm::done(result);
}

// The base class may turn a close into a reject and so reach done as well; the second Closing then
// returns at once.
void frmAging::closeEvent(QCloseEvent* event) {
  Closing();
  DialogForm::closeEvent(event);
}

// The factory builds a new dialog each time it is called, so no entries or bound table carry over
// from an earlier one.
void RegisterAgingForm() {
  RegisterFormFactory(QStringLiteral("frmAging"), [] { return std::make_unique<frmAging>(); });
}

}  // namespace tl
