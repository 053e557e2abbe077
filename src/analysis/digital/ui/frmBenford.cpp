/*
 * Lets the user choose a numeric column, tests and group columns, then runs the digit report into
 * Excel. Initialize must succeed first: it binds table_, which the click handlers test before
 * doing anything. Group columns travel from the picker through three hidden combo boxes to
 * cmdDone_Click, which turns them into the table's keys. That handler checks the entries, starts
 * Excel, runs the report and undoes its temporary states whatever the result. The dialog closes as
 * accepted after a successful report and otherwise stays open.
 */
#include "analysis/digital/ui/frmBenford.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/digital/BenfordRun.h"
#include "data/table/clsADOTable.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace tl {

frmBenford::frmBenford(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Digital Analysis"));

  auto* columnFrame = new QGroupBox(QStringLiteral("Column To Analyze"), this);
  lstColumns = new QListWidget(columnFrame);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  lstColumns->setAccessibleName(columnFrame->title());
  lstColumns->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* columnLayout = new QVBoxLayout(columnFrame);
  columnLayout->addWidget(lstColumns);

  auto* digitalFrame = new QGroupBox(QStringLiteral("Digital Tests"), this);
  const char* digitalNames[6] = {"First Digit Test",    "Second Digit Test",  "First 2 Digits Test",
                                 "First 3 Digits Test", "Last 2 Digits Test", "Number Duplication Test"};
  auto* digitalLayout = new QGridLayout(digitalFrame);
  for (int i = 0; i < 6; ++i) {
    chkTests[static_cast<size_t>(i)] = MakeFormCheck(digitalFrame, "chkTests", QString::fromUtf8(digitalNames[i]));
    // The boxes are created under one shared name; the index makes it unique, from chkTests(0) to
    // chkTests(5).
    chkTests[static_cast<size_t>(i)]->setObjectName(QStringLiteral("chkTests(%1)").arg(i));
    digitalLayout->addWidget(chkTests[static_cast<size_t>(i)], i, 0, 1, 2);
  }
  cmdChkAllDigital = MakeFormButton(digitalFrame, "cmdChkAllDigital", QStringLiteral("Check All"));
  cmdChkNoneDigital = MakeFormButton(digitalFrame, "cmdChkNoneDigital", QStringLiteral("Clear"));
  // The digital and the subset tests have buttons and a test of the same captions: their names
  // say which group they belong to.
  chkTests[5]->setAccessibleName(QStringLiteral("Number Duplication Test (digital test)"));
  cmdChkAllDigital->setAccessibleName(QStringLiteral("Check All digital tests"));
  cmdChkNoneDigital->setAccessibleName(QStringLiteral("Clear the digital tests"));
  digitalLayout->addWidget(cmdChkAllDigital, 6, 0);
  digitalLayout->addWidget(cmdChkNoneDigital, 6, 1);

  auto* subsetFrame = new QGroupBox(QStringLiteral("Group (Subset) Tests"), this);
  const char* subsetNames[6] = {"Number Frequency Factor (NFF) Test", "Number Duplication Test", "Round Numbers Test",
                                "Relative Size Factor (RSF) Test",    "Same, Same, Same Test",   "Same, Same, Different Test"};
  auto* subsetLayout = new QGridLayout(subsetFrame);
  for (int i = 0; i < 6; ++i) {
    chkSubsetTests[static_cast<size_t>(i)] = MakeFormCheck(subsetFrame, "chkSubsetTests", QString::fromUtf8(subsetNames[i]));
    chkSubsetTests[static_cast<size_t>(i)]->setObjectName(QStringLiteral("chkSubsetTests(%1)").arg(i));
    // Boxes 4 and 5 exist so that the arrays keep six entries, but they get no layout cell; the
    // two buttons use grid row 4 instead.
    if (i < 4)
      subsetLayout->addWidget(chkSubsetTests[static_cast<size_t>(i)], i, 0, 1, 2);
    else
      chkSubsetTests[static_cast<size_t>(i)]->hide();
  }
  chkProfile = MakeFormCheck(subsetFrame, "chkProfile", QStringLiteral("Include Stratified Analysis"));
  chkProfile->setChecked(true);
  chkProfile->hide();
  cmdChkAllSubset = MakeFormButton(subsetFrame, "cmdChkAllSubset", QStringLiteral("Check &All"));
  cmdChkNoneSubset = MakeFormButton(subsetFrame, "cmdChkNoneSubset", QStringLiteral("C&lear"));
  chkSubsetTests[1]->setAccessibleName(QStringLiteral("Number Duplication Test (subset test)"));
  cmdChkAllSubset->setAccessibleName(QStringLiteral("Check All subset tests"));
  cmdChkNoneSubset->setAccessibleName(QStringLiteral("Clear the subset tests"));
  subsetLayout->addWidget(cmdChkAllSubset, 4, 0);
  subsetLayout->addWidget(cmdChkNoneSubset, 4, 1);

  auto* groupFrame = new QGroupBox(QStringLiteral("Grouping"), this);
  chkGroup = MakeFormCheck(groupFrame, "chkGroup", QStringLiteral("Subset Testing"));
  chkGroup->setToolTip(QStringLiteral("Create a separate report for each specified group"));
  lblGroupColumns = new QLabel(groupFrame);
  lblGroupColumns->setObjectName(QStringLiteral("lblGroupColumns"));
  lblGroupColumns->setWordWrap(true);
  txtSubsetRows = MakeFormLineEdit(groupFrame, "txtSubsetRows", QStringLiteral("1000"));
  txtSubsetRows->setToolTip(QStringLiteral("Do not produce a report for subsets/groups with less than this number of rows"));
  lblSubsetRows = new QLabel(QStringLiteral("Minimum # of subset rows:"), groupFrame);
  lblSubsetRows->setObjectName(QStringLiteral("lblSubsetRows"));
  lblSubsetRows->setBuddy(txtSubsetRows);
  auto* groupLayout = new QGridLayout(groupFrame);
  groupLayout->addWidget(chkGroup, 0, 0, 1, 2);
  groupLayout->addWidget(lblGroupColumns, 1, 0, 1, 2);
  groupLayout->addWidget(lblSubsetRows, 2, 0);
  groupLayout->addWidget(txtSubsetRows, 2, 1);
  // The loop goes through pointers to the members, so each assignment sets the dialog's own field.
  // The lists are never laid out or shown; they carry the column names and the chosen group
  // columns.
  for (auto [list, name] : {std::pair{&cmbPSortCol, "cmbPSortCol"}, std::pair{&cmbSSortCol, "cmbSSortCol"},
                            std::pair{&cmbTSortCol, "cmbTSortCol"}}) {
    *list = new QComboBox(this);
    (*list)->setObjectName(QString::fromLatin1(name));
    (*list)->hide();
  }

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform selected tests"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));

  auto* tests = new QHBoxLayout;
  tests->addWidget(digitalFrame);
  tests->addWidget(subsetFrame);
  auto* left = new QVBoxLayout;
  left->addWidget(columnFrame, 1);
  left->addLayout(tests);
  left->addWidget(groupFrame);
  LayOutBesideButtons(this, left, {cmdDone, cmdCancel, cmdHelp});

  auto setDigital = [this](bool on) {
    for (QCheckBox* c : chkTests) c->setChecked(on);
  };
  connect(cmdChkAllDigital, &QPushButton::clicked, this, [setDigital] { setDigital(true); });
  connect(cmdChkNoneDigital, &QPushButton::clicked, this, [setDigital] { setDigital(false); });
  // Check All stops at index 3, so it can't tick a box the user does not see; Clear goes over all
  // six.
  connect(cmdChkAllSubset, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < 4; ++i) chkSubsetTests[static_cast<size_t>(i)]->setChecked(true);
    chkProfile->setChecked(true);
  });
  connect(cmdChkNoneSubset, &QPushButton::clicked, this, [this] {
    for (QCheckBox* c : chkSubsetTests) c->setChecked(false);
    chkProfile->setChecked(false);
  });
  // The signal is clicked, not toggled: setChecked does not emit it, so chkGroup_Click can untick
  // its own box without being called again.
  connect(chkGroup, &QCheckBox::clicked, this, &frmBenford::chkGroup_Click);
  connect(cmdDone, &QPushButton::clicked, this, &frmBenford::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  // Matches the unticked chkGroup; from here on chkGroup_Click keeps the entries and the box in
  // step.
  EnableGroupEntries(false);
}

frmBenford::~frmBenford() = default;

// Returns false when no table can be bound or the table has no numeric column. The combo boxes are
// filled with the table's columns, while the visible list takes those of kind "N".
bool frmBenford::Initialize(const std::vector<Variant>& args) {
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  // The optional parameter sits before the main window, so the window is taken from the end:
  // args[2] of three arguments, args[3] of four. With two arguments parentForm_ is left as it was.
  if (args.size() > 2) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  FillColumnLists(*table_, {cmbPSortCol, cmbSSortCol, cmbTSortCol});
  lstColumns->clear();
  for (int i = 0; i < table_->ColumnsCount(); ++i)
    if (table_->ColumnType(Variant(i)) == QLatin1String("N")) lstColumns->addItem(table_->Columns(Variant(i))->name);
  if (lstColumns->count() == 0) {
    ShowMessage(table_->TableName + GetMessageText(517, QStringLiteral(" does not contain any numeric fields")));
    // Without a table both click handlers return at once, so a dialog that failed to initialize
    // can do nothing.
    table_.reset();
    return false;
  }
  // Preselects the first numeric column, so Finished has a column even if the user never touches
  // the list.
  lstColumns->setCurrentRow(0);
  return true;
}

void frmBenford::EnableGroupEntries(bool enabled) {
  lblGroupColumns->setEnabled(enabled);
  txtSubsetRows->setEnabled(enabled);
  lblSubsetRows->setEnabled(enabled);
}

// Runs after the box has changed, so isChecked gives the new state. Unticking disables the entries
// but leaves the picked columns in the combo boxes; ticking again opens the picker anew.
void frmBenford::chkGroup_Click() {
  if (!table_) return;
  if (!chkGroup->isChecked()) {
    EnableGroupEntries(false);
    return;
  }
  // When the picker returns false, the box goes back to unticked, so a ticked box goes with a
  // completed choice.
  if (!PickGroupColumns(this, ObjectVariant(table_), false,
                        QString())) {
    chkGroup->setChecked(false);
    lblGroupColumns->clear();
    EnableGroupEntries(false);
    return;
  }
  // The text comes from the table's key list as it stands after the picker, not from the combo
  // boxes.
  lblGroupColumns->setText(GetMessageText(473, QStringLiteral("Group By ")) + table_->KeyFieldList(false, false));
  EnableGroupEntries(true);
}

// Refused entries return before Excel is started, so those paths have nothing to undo. From the
// disabling of the dialog to its enabling there is no early return.
void frmBenford::cmdDone_Click() {
  if (!table_) return;
  QListWidgetItem* item = lstColumns->currentItem();
  // The current item can be deselected with Ctrl+click and still be current, so both conditions
  // are needed.
  if (!item || !item->isSelected()) {
    ShowMessage(GetMessageText(518, QStringLiteral("You have not selected a column to analyze")), vbCritical);
    return;
  }
  const QString column = item->text();
  // The combo boxes may still hold columns from an earlier choice; they count only while the box
  // is ticked.
  const QStringList keys = chkGroup->isChecked() ? ChosenKeys({cmbPSortCol, cmbSSortCol, cmbTSortCol}) : QStringList();
  // The keys live on the table object, so a run without groups must clear those left by the picker
  // or an earlier run. With fewer than three keys, value() gives an empty text for the absent
  // ones.
  if (keys.isEmpty()) {
    table_->ResetKeys();
  } else {
    table_->SetKeys(keys.value(0), keys.value(1), keys.value(2));
  }
  // The same choices are kept in two forms: Variants for the report and ints for the recorded
  // script lines.
  std::array<int, 6> digital{}, subset{};
  std::array<Variant, 6> digitalFlags, subsetFlags;
  int chosen = 0;
  for (size_t i = 0; i < 6; ++i) {
    digital[i] = chkTests[i]->isChecked() ? 1 : 0;
    subset[i] = chkSubsetTests[i]->isChecked() ? 1 : 0;
    digitalFlags[i] = Variant(digital[i]);
    subsetFlags[i] = Variant(subset[i]);
    // Counts visible boxes: first digit test plus round numbers test gives 2, while a tick at
    // subset index 4 or 5 alone gives 0 and is refused below.
    chosen += digital[i] + (i < 4 ? subset[i] : 0);
  }
  if (chosen == 0) {
    ShowMessage(GetMessageText(519, QStringLiteral("You have not selected any tests to perform.")), vbCritical);
    return;
  }
  const std::optional<double> typed = ReadCountBox(txtSubsetRows, BoxCaption(lblSubsetRows->text()));
  // Without a readable number the handler ends here and the dialog keeps its entries.
  if (!typed) return;
  const double minimum = *typed;
  if (minimum < 1) {
    ShowMessage(GetMessageText(520, QStringLiteral("Minimum # of subset rows should be > 1")));
    return;
  }
  clsExcel& excel = SharedExcel();
  if (!excel.Start(false, false)) {
    ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")), vbCritical);
    return;
  }
  // Turned on again below, before Disconnect, whether or not the report succeeded.
  excel.ScreenUpdating(false);
  // The dialog stays up but out of reach while the report runs: a failure hands it back as it was.
  setEnabled(false);
  ShowStatus(GetMessageText(522, QStringLiteral("Digital analysis in progress. Analyzing ")) + table_->TableName +
             QLatin1Char('.') + column);
  // The result is kept instead of returned on, so that the status, Excel and the dialog are
  // restored first. A call is recorded only for a successful run.
  const bool ok = BenfordReport(*table_, excel, column, digitalFlags, subsetFlags, minimum, false);
  // The minimum as a number in invariant form, so the recorded call reads back the same.
  if (ok && bMacroRecording)
    RecordScriptLines(DigitalAnalysisScriptLines(table_->TableName, column, keys, digital, subset,
                                                 QString::number(minimum, 'g', 15)));
  HideStatus(QString(), false);
  excel.ScreenUpdating(true);
  excel.Disconnect(true);
  setEnabled(true);
  // Comes last, when Excel has been disconnected and the dialog is enabled again.
  if (ok) accept();
}

// The factory builds a new dialog at each call, so choices made in one are not carried to the
// next.
void RegisterBenfordForm() {
  RegisterFormFactory(QStringLiteral("frmBenford"), [] { return std::make_unique<frmBenford>(); });
}

}  // namespace tl
