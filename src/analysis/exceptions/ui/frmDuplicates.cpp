/*
 * Builds the duplicate search dialog and turns its choices into one engine call. Initialize must
 * bind a table first; until then the Finished and criteria handlers return at once. The click
 * handlers keep fuzzy matching and the hidden Same, Same, Different box from being ticked
 * together, and ticking either one selects Extract Duplicates. Finished checks the choices,
 * disables the dialog, runs the exact or the fuzzy analysis and accepts the dialog only when that
 * succeeds.
 */
#include "analysis/exceptions/ui/frmDuplicates.h"

#include "analysis/exceptions/DupsGaps.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "data/access/DataAccess.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// Initialize fills the rule lists with this text and cmdDone_Click compares against it. Both pass
// it through GetMessageText, so the comparison still holds when the shown text is a translation.
const QString kSame = QStringLiteral("Same");

}  // namespace

// The widgets are created under the dialog or one of its group boxes, so Qt deletes them with it
// and the raw member pointers own nothing.
frmDuplicates::frmDuplicates(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Duplicate Item Analysis"));

  auto* columns = new QGroupBox(QStringLiteral("Columns To Analyze"), this);
  auto* columnsGrid = new QGridLayout(columns);
  const char* names[] = {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol", "cmb4SortCol", "cmb5SortCol", "cmb6SortCol"};
  for (int i = 0; i < 6; ++i) {
    auto* column = new QComboBox(columns);
    column->setObjectName(QString::fromLatin1(names[i]));
    auto* rule = new QComboBox(columns);
    rule->setObjectName(QStringLiteral("cmbSSD_%1").arg(i));
    cmbSortCol.push_back(column);
    cmbSSD.push_back(rule);
    columnsGrid->addWidget(column, i, 0);
    columnsGrid->addWidget(rule, i, 1);
  }

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionsGrid = new QGridLayout(options);
  // A null placeholder makes the button index equal the option number, 1 to 4. Loops over Option1
  // must therefore start at 1.
  Option1.push_back(nullptr);
  const char* captions[] = {"Extract Duplicates", "Remove Duplicates - Keep last", "Remove Duplicates - Keep first",
                            "Extract Non Duplicates"};
  for (int i = 1; i <= 4; ++i) {
    auto* o = new QRadioButton(QString::fromLatin1(captions[i - 1]), options);
    o->setObjectName(QStringLiteral("Option1_%1").arg(i));
    Option1.push_back(o);
    optionsGrid->addWidget(o, i - 1, 0, 1, 2);
    // Qt emits clicked for a user's click but not for setChecked, so code that changes a button or
    // box itself has to call the handler when it needs the side effects.
    connect(o, &QRadioButton::clicked, this, &frmDuplicates::Option1_Click);
  }
  chkFuzzy = MakeFormCheck(options, "chkFuzzy", QStringLiteral("Levenshtein Distance Fuzzy Matching"));
  chkFuzzy->setToolTip(QStringLiteral("Identify duplicates based on similarity"));
  cmbSensyLower = MakeFormCombo(options, "cmbSensyLower", QStringLiteral("Duplicates must have a minimum difference of this many characters"));
  cmbSensyUpper = MakeFormCombo(options, "cmbSensyUpper", QStringLiteral("Duplicates must have a maximum difference of this many characters"));
  txtMaxMatches = MakeFormLineEdit(options, "txtMaxMatches", QStringLiteral("10"));
  txtMaxMatches->setToolTip(QStringLiteral("Generate a maximum of this many matches"));
  optionsGrid->addWidget(chkFuzzy, 4, 0, 1, 2);
  optionsGrid->addWidget(new QLabel(QStringLiteral("Minimum Difference:"), options), 5, 0);
  optionsGrid->addWidget(cmbSensyLower, 5, 1);
  optionsGrid->addWidget(new QLabel(QStringLiteral("Maximum Difference:"), options), 6, 0);
  optionsGrid->addWidget(cmbSensyUpper, 6, 1);
  optionsGrid->addWidget(new QLabel(QStringLiteral("Maximum Matches:"), options), 7, 0);
  optionsGrid->addWidget(txtMaxMatches, 7, 1);
  // Out of sight: it takes part in the checks only.
  chkSSD = MakeFormCheck(this, "chkSSD", QStringLiteral("Same, Same, Different Test"));
  chkSSD->hide();

  chk2XLS = MakeFormCheck(this, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(this, "chk2TBL", QStringLiteral("Write Results To Table"));

  auto* criteriaFrame = new QGroupBox(QStringLiteral("Where Criteria"), this);
  txtCriteria = MakeCriteriaField(criteriaFrame, [this] { cmdCriteria_Click(); });
  txtCriteria->setToolTip(QStringLiteral("Only consider rows that meet this criteria for matching"));
  cmdCriteria = MakeFormButton(criteriaFrame, "cmdCriteria", QStringLiteral("C&riteria..."), QStringLiteral("Criteria builder"));
  auto* criteriaLayout = new QHBoxLayout(criteriaFrame);
  criteriaLayout->addWidget(txtCriteria, 1);
  criteriaLayout->addWidget(cmdCriteria);

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform analysis"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));

  auto* left = new QVBoxLayout;
  left->addWidget(columns);
  left->addWidget(options);
  left->addWidget(chk2XLS);
  left->addWidget(chk2TBL);
  left->addWidget(criteriaFrame);
  LayOutBesideButtons(this, left, {cmdDone, cmdCancel, cmdHelp});

  connect(chkFuzzy, &QCheckBox::clicked, this, &frmDuplicates::chkFuzzy_Click);
  connect(chkSSD, &QCheckBox::clicked, this, &frmDuplicates::chkSSD_Click);
  connect(cmdCriteria, &QPushButton::clicked, this, &frmDuplicates::cmdCriteria_Click);
  connect(cmdDone, &QPushButton::clicked, this, &frmDuplicates::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

frmDuplicates::~frmDuplicates() = default;

// Sets the starting state: every rule on Same, Extract Duplicates chosen, fuzzy matching off. The
// output options are loaded before the table is bound, so they are filled in even when this
// returns false.
bool frmDuplicates::Initialize(const std::vector<Variant>& args) {
  WriteTraceLog(QStringLiteral("frmDuplicates: Initialize"));
  LoadOutputOptions(this);
  WriteTraceLog(QStringLiteral("frmDuplicates: TableInit"));
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  // Cleared so that a result name left by an earlier analysis is not taken for this one's.
  ResultTableName.clear();
  for (QComboBox* rule : cmbSSD) {
    rule->clear();
    rule->addItems({GetMessageText(-1, kSame), GetMessageText(-1, QStringLiteral("Different"))});
    rule->setCurrentIndex(0);
  }
  FillColumnLists(*table_, cmbSortCol);
  FillDifferenceLists(cmbSensyLower, cmbSensyUpper);
  Option1[1]->setChecked(true);
  chkFuzzy->setChecked(false);
  // Called by hand because setChecked does not emit clicked; it enables the rule lists and
  // disables the three fuzzy boxes.
  chkFuzzy_Click();
  WriteTraceLog(QStringLiteral("frmDuplicates: Init returns True"));
  return true;
}

// Fuzzy matching does not use the Same or Different rules, so the rule lists and the fuzzy boxes
// are enabled in turn, one group at a time.
void frmDuplicates::chkFuzzy_Click() {
  const bool on = chkFuzzy->isChecked();
  if (on) {
    chkSSD->setChecked(false);
    Option1[1]->setChecked(true);
  }
  for (QComboBox* rule : cmbSSD) rule->setEnabled(!on);
  for (QWidget* w : std::initializer_list<QWidget*>{cmbSensyLower, cmbSensyUpper, txtMaxMatches}) w->setEnabled(on);
}

// Unticking needs no work. Ticking turns fuzzy matching off first, so the chkFuzzy_Click call at
// the end takes its "off" path and leaves this box ticked.
void frmDuplicates::chkSSD_Click() {
  if (!chkSSD->isChecked()) return;
  chkFuzzy->setChecked(false);
  Option1[1]->setChecked(true);
  chkFuzzy_Click();
}

// The Same, Same, Different test works only with Extract Duplicates, so choosing another option
// drops it.
void frmDuplicates::Option1_Click() {
  if (!Option1[1]->isChecked()) chkSSD->setChecked(false);
}

void frmDuplicates::cmdCriteria_Click() {
  if (!table_) return;
  PickCriteriaInto(txtCriteria, conn_, table_->TableName, this);
}

// All checks that can return early come before the dialog is disabled, so a rejected choice leaves
// it usable.
void frmDuplicates::cmdDone_Click() {
  if (!table_) return;
  // The same rules are kept in two shapes: aSSD counts from 0 for the macro recorder, ssd has a
  // leading 0 so the engine's rules count from 1. With only the third rule on Different, aSSD is
  // 0,0,1,0,0,0 and ssd is 0,0,0,1,0,0,0.
  std::vector<int> aSSD(6, 0);
  std::vector<Variant> ssd{Variant(0)};
  for (size_t i = 0; i < 6; ++i) {
    aSSD[i] = cmbSSD[i]->currentText() == GetMessageText(-1, kSame) ? 0 : 1;
    ssd.emplace_back(aSSD[i]);
  }
  if (!SaveOutputOptions(this)) return;
  const QStringList keys = ChosenKeys(cmbSortCol);
  if (keys.isEmpty()) {
    ShowMessage(GetMessageText(547, QStringLiteral("You must select at least one column to analyze")), vbCritical);
    return;
  }
  // Option 4 is the fallback if no button is checked. The buttons share one parent, which makes
  // them exclusive, so at most one replaces it.
  int selected = 4;
  for (int i = 1; i <= 4; ++i)
    if (Option1[static_cast<size_t>(i)]->isChecked()) selected = i;
  // Indexed by option number, hence the empty first entry. The names say which rows go, the
  // captions which stay: option 2, "Keep last", is RemoveLeading and option 3, "Keep first", is
  // RemoveTrailing.
  const QString options[] = {QString(), QStringLiteral("Extract"), QStringLiteral("RemoveLeading"),
                             QStringLiteral("RemoveTrailing"), QStringLiteral("Remove")};
  const QString dupOption = options[selected];
  if (chkSSD->isChecked()) {
    if (keys.size() != 3) {
      ShowMessage(GetMessageText(548, QStringLiteral("You must select 3 columns in order to use the Same, Same, Different test")));
      return;
    }
    if (selected != 1) {
      ShowMessage(GetMessageText(549, QStringLiteral("You must select the Extract Duplicates option in order to use the Same, Same, Different test")));
      return;
    }
  }
  // The maximum is read only for a fuzzy run, so an unreadable entry in the disabled box cannot
  // block an exact one.
  double most = 0;
  if (chkFuzzy->isChecked()) {
    const std::optional<double> typed = ReadCountBox(txtMaxMatches, QStringLiteral("Maximum Matches"));
    if (!typed) return;
    most = *typed;
  }
  // A leading empty entry makes the columns count from 1, as in ssd. Two chosen columns give a
  // list of three.
  std::vector<Variant> keyList{Variant(QString())};
  for (const QString& k : keys) keyList.emplace_back(k);
  const QString criteria = txtCriteria->text();
  const bool bXLS = chk2XLS->isChecked();
  const bool bTable = chk2TBL->isChecked();

  // The dialog stays on screen, out of reach, while the engine runs (hiding a modal dialog would
  // end its modal loop): a failure hands it back with the choices as they were.
  setEnabled(false);
  if (chkFuzzy->isChecked()) {
    // The user may have picked another option after ticking the fuzzy box, so the button is set
    // back to Extract Duplicates, and dupOption is not passed on.
    Option1[1]->setChecked(true);
    // Text that cannot be read as a number counts as 0.
    const double lower = ReadPersonNumber(cmbSensyLower->currentText()).value_or(0);
    const double upper = ReadPersonNumber(cmbSensyUpper->currentText()).value_or(0);
    LastErrorNumber = 0;
    if (FuzzyDuplicateAnalysis(table_->TableName, keyList, Variant(lower), Variant(upper), Variant(most), criteria,
                               bXLS, bTable, conn_)) {
      // Only a successful run is recorded. The recorder gets the plain key list, without the
      // engine's leading empty entry.
      if (bMacroRecording)
        RecordScriptLines(FuzzyDuplicatesScriptLines(table_->TableName, keys, lower, upper, most, criteria, bXLS, bTable));
      setEnabled(true);
      accept();
      return;
    }
  } else if (DuplicateAnalysis(table_->TableName, keyList, dupOption, ssd, criteria, bXLS, bTable, conn_)) {
    if (bMacroRecording)
      RecordScriptLines(DuplicatesScriptLines(table_->TableName, keys, dupOption, aSSD, criteria, bXLS, bTable));
    setEnabled(true);
    accept();
    return;
  }
  // Reached when either analysis reports failure; the dialog becomes usable again and stays open.
  setEnabled(true);
}

// The factory makes a new dialog on each call and hands ownership to the caller.
void RegisterDuplicatesForm() {
  RegisterFormFactory(QStringLiteral("frmDuplicates"), [] { return std::make_unique<frmDuplicates>(); });
}

}  // namespace tl
