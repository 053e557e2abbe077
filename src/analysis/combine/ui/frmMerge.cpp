/*
 * Adds match types, fuzzy matching and query output to the shared two-table dialog, then checks
 * the choices and starts the merge. The click handlers keep the options consistent while the user
 * edits, with UpdateSaveAsQueryOption deciding when a query may be chosen. cmdDone_Click works in
 * a fixed order: store the output choices, check the ticks, fill the tables, check the join, check
 * the fuzzy limits, and finally pack everything into MergeOptions for RunAndClose.
 */
#include "analysis/combine/ui/frmMerge.h"

#include "analysis/combine/CombineCommands.h"
#include "analysis/combine/clsJoinKeys.h"
#include "analysis/combine/ui/CombineForms.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tl {

namespace {

const QString kSettings = QStringLiteral("Settings");

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}

// Only shows the message; the caller must return by itself to leave the dialog open.
void Refuse(int id, const QString& text) { ShowMessage(GetMessageText(id, text), vbCritical); }

}  // namespace

frmMerge::frmMerge()
    : frmCombine(QStringLiteral("Merge Tables"), QStringLiteral("Tables To Merge"),
                 QStringLiteral("Merge Rows Based On These Groups"), QStringLiteral("Merge These Columns"),
                 QStringLiteral("With These From Table2"), false) {
  auto* box = new QGroupBox(QStringLiteral("Merge Options: Output Rows With The Following Type(s) Of Matches"), this);
  auto* grid = new QGridLayout(box);
  const QString captions[] = {QStringLiteral("Rows in Table1 that match a row in Table2"),
                              QStringLiteral("Rows in Table1 that don't match a row in Table2"),
                              QStringLiteral("Rows in Table2 that don't match a row in Table1")};
  // The matches on the left, the fuzzy matching on the right, the outputs in one row below: the
  // dialog stays short enough for a 1280x800 screen with its frame.
  int row = 0;
  // Rows are counted as they are used: the first box takes row 0, the second rows 1 and 2 with its
  // note, the third rows 3 and 4, so outputsRow becomes 5.
  for (int i = 0; i < 3; ++i) {
    chkOptions[static_cast<size_t>(i)] = MakeCheck(box, QStringLiteral("chkOptions_%1").arg(i), captions[i]);
    grid->addWidget(chkOptions[static_cast<size_t>(i)], row++, 0, 1, 2);
    if (i == 1) grid->addWidget(new QLabel(QStringLiteral("(Columns combined from Table2 will be blank)"), box), row++, 0, 1, 2);
    if (i == 2) grid->addWidget(new QLabel(QStringLiteral("(Columns combined from Table1 will be blank)"), box), row++, 0, 1, 2);
  }
  const int outputsRow = row;
  // Counting starts again at the top for the right-hand half, columns 2 and 3.
  row = 0;
  chkFuzzy = MakeCheck(box, QStringLiteral("chkFuzzy"), QStringLiteral("Use Levenshtein Distance Fuzzy Matching."));
  chkFuzzy->setToolTip(QStringLiteral("Identify matches based on similarity"));
  grid->addWidget(chkFuzzy, row++, 2, 1, 2);
  cmbSensyLower = MakeFormCombo(box, "cmbSensyLower", QStringLiteral("Matches must have a minimum difference of this many characters"));
  cmbSensyUpper = MakeFormCombo(box, "cmbSensyUpper", QStringLiteral("Matches must have a maximum difference of this many characters"));
  txtMaxMatches = MakeFormLineEdit(box, "txtMaxMatches", QStringLiteral("10"));
  auto* maxLabel = new QLabel(QStringLiteral("Maximum Matches:"), box);
  maxLabel->setToolTip(QStringLiteral("Generate a maximum of this many matches"));
  maxLabel->setBuddy(txtMaxMatches);
  auto* lowerLabel = new QLabel(QStringLiteral("Minimum Difference:"), box);
  lowerLabel->setBuddy(cmbSensyLower);
  auto* upperLabel = new QLabel(QStringLiteral("Maximum Difference:"), box);
  upperLabel->setBuddy(cmbSensyUpper);
  // The label leaves row unchanged and the field after it advances it, which keeps each pair on
  // one line.
  grid->addWidget(lowerLabel, row, 2);
  grid->addWidget(cmbSensyLower, row++, 3);
  grid->addWidget(upperLabel, row, 2);
  grid->addWidget(cmbSensyUpper, row++, 3);
  grid->addWidget(maxLabel, row, 2);
  grid->addWidget(txtMaxMatches, row++, 3);
  grid->setColumnMinimumWidth(1, 12);
  // The outputs go below the longer half: the right side ends at 4 and the left at 5, so they land
  // in row 5 across all four columns.
  row = std::max(row, outputsRow);
  auto* outputs = new QHBoxLayout;
  outputs->addWidget(chk2XLS);
  outputs->addWidget(chk2TBL);
  chkSaveAsQuery = MakeCheck(box, QStringLiteral("chkSaveAsQuery"), QStringLiteral("Save As Query"));
  outputs->addWidget(chkSaveAsQuery);
  outputs->addStretch();
  grid->addLayout(outputs, row++, 0, 1, 4);
  optionsLayout->addWidget(box);
  cmdDone->setToolTip(QStringLiteral("Perform analysis"));

  // Starts with every row of table 1 kept, matched or not, which is also the combination that
  // permits "Save As Query".
  chkOptions[0]->setChecked(true);
  chkOptions[1]->setChecked(true);
  cmbSensyLower->setEnabled(false);
  cmbSensyUpper->setEnabled(false);
  txtMaxMatches->setEnabled(false);
  // The clicked signal comes from the user and not from setChecked, so code that changes these
  // boxes must call UpdateSaveAsQueryOption itself, as Initialize does.
  for (QCheckBox* box2 : chkOptions) connect(box2, &QCheckBox::clicked, this, [this] { UpdateSaveAsQueryOption(); });
  connect(chkFuzzy, &QCheckBox::clicked, this, [this] {
    UpdateSaveAsQueryOption();
    const bool on = chkFuzzy->isChecked();
    cmbSensyLower->setEnabled(on);
    cmbSensyUpper->setEnabled(on);
    txtMaxMatches->setEnabled(on);
  });
  // Table and query output exclude each other: ticking one clears the other, though both may be
  // off.
  connect(chk2TBL, &QCheckBox::clicked, this, [this] {
    if (chk2TBL->isChecked()) chkSaveAsQuery->setChecked(false);
  });
  connect(chkSaveAsQuery, &QCheckBox::clicked, this, [this] {
    if (chkSaveAsQuery->isChecked()) chk2TBL->setChecked(false);
  });
}

bool frmMerge::Initialize(const std::vector<Variant>& args) {
  chkSaveAsQuery->setChecked(ReadSetting(kSettings, QStringLiteral("WriteMQRY"), Variant(0), true).ToDouble() != 0);
  // Must follow the line that restores the saved tick, because it clears that tick when the
  // current match options don't permit a query.
  UpdateSaveAsQueryOption();
  // The base call sets conn_, which the back-end lookup below needs.
  if (!frmCombine::Initialize(args)) return false;
  FillDifferenceLists(cmbSensyLower, cmbSensyUpper);
  std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn_);
  // Offered on the JET back-end alone; without a back-end object the box is hidden too.
  chkSaveAsQuery->setVisible(dbi && dbi->dbType == QStringLiteral("JET"));
  return true;
}

// Ticking the third match type or fuzzy matching clears and greys the box. Undoing that enables it
// again but doesn't bring the tick back.
void frmMerge::UpdateSaveAsQueryOption() {
  const bool allowed =
      !chkFuzzy->isChecked() && !chkOptions[2]->isChecked() && chkOptions[0]->isChecked() && chkOptions[1]->isChecked();
  if (!allowed) chkSaveAsQuery->setChecked(false);
  chkSaveAsQuery->setEnabled(allowed);
}

void frmMerge::cmdDone_Click() {
  if (!tables_[0] || !tables_[1]) return;
  // Written before the checks, so the output choices are remembered even when the merge is
  // refused. They are stored as 1 or 0, matching the nonzero test in Initialize.
  WriteSetting(kSettings, QStringLiteral("WriteTBL"), Variant(chk2TBL->isChecked() ? 1 : 0));
  WriteSetting(kSettings, QStringLiteral("WriteXLS"), Variant(chk2XLS->isChecked() ? 1 : 0));
  WriteSetting(kSettings, QStringLiteral("WriteMQRY"), Variant(chkSaveAsQuery->isChecked() ? 1 : 0));
  // The third box alone is not enough: at least one kind of table 1 row must be wanted.
  if (!chkOptions[0]->isChecked() && !chkOptions[1]->isChecked()) {
    Refuse(647, QStringLiteral("You must select at least one of the merge option checkboxes"));
    return;
  }
  if (Ticked(lstPColumns).isEmpty()) {
    Refuse(648, QStringLiteral("You must select at least one column from the first table"));
    return;
  }
  // Table 1 is filled before table 2's ticks are checked. A refusal in between leaves its new keys
  // and columns in place, and the next click takes them afresh.
  TakeKeys(0);
  TakeColumns(0);
  if (Ticked(lstSColumns).isEmpty()) {
    Refuse(649, QStringLiteral("You must select at least one column from the second table"));
    return;
  }
  TakeKeys(1);
  TakeColumns(1);
  clsADOTable& t1 = *tables_[0];
  clsADOTable& t2 = *tables_[1];
  clsJoinKeys join;
  // Has to wait until both tables hold their keys and columns, since it checks them as a pair.
  if (!join.Init(&t1, &t2)) {
    ShowMessage(join.errMessage, vbCritical);
    return;
  }
  const bool fuzzy = chkFuzzy->isChecked();
  if (fuzzy) {
    // Text that can't be read as a number counts as 0 here, whereas a missing maximum count below
    // stops the run.
    SensyLower = static_cast<int>(ReadPersonNumber(cmbSensyLower->currentText()).value_or(0));
    SensyUpper = static_cast<int>(ReadPersonNumber(cmbSensyUpper->currentText()).value_or(0));
    const std::optional<double> most = ReadCountBox(txtMaxMatches, QStringLiteral("Maximum Matches"));
    if (!most) return;
    MaxMatches = static_cast<int>(*most);
    // Equal limits pass, so 2 and 2 asks for exactly two differences, while 4 and 3 is refused. A
    // negative maximum is caught as well, because the minimum is at least 0 and so exceeds it.
    if (SensyLower < 0 || SensyLower > SensyUpper) {
      Refuse(650, QStringLiteral("Minimum difference for a fuzzy match must be between 0 and the maximum specified difference"));
      return;
    }
    if (MaxMatches < 0) {
      Refuse(651, QStringLiteral("Maximum number of matches must be set to a value greater than or equal to 0."));
      return;
    }
    // Fuzzy matching needs exactly one key pair, so none is refused as well as two or three.
    if (t1.nKeys != 1) {
      Refuse(652, QStringLiteral("You may only match on one set of group fields when fuzzy matching is selected"));
      return;
    }
  }

  MergeOptions o;
  o.bTable1Matches = chkOptions[0]->isChecked();
  o.bTable1NonMatched = chkOptions[1]->isChecked();
  o.bFullOuter = chkOptions[2]->isChecked();
  // With fuzzy matching off all three are -1, a value the checks above keep out when it is on, so
  // the two cases can't be confused.
  o.SensyLower = fuzzy ? SensyLower : -1;
  o.SensyUpper = fuzzy ? SensyUpper : -1;
  o.MaxMatches = fuzzy ? MaxMatches : -1;
  o.bXLS = chk2XLS->isChecked();
  o.bTable = chk2TBL->isChecked();
  o.bQuery = chkSaveAsQuery->isChecked();
  o.bDescribeRows = true;

  // The run and the recorded lines use the same tables and the same o, so the macro repeats the
  // choices that were actually run.
  RunAndClose([&] { return RunMerge(join, t1, t2, o); },
              [&] {
                return MergeScriptLines(t1.TableName, KeyNameList(t1), clsJoinKeys::SelectedColumns(t1), t2.TableName,
                                        KeyNameList(t2), clsJoinKeys::SelectedColumns(t2), o, fuzzy);
              });
}

// The factory only constructs the dialog; its tables stay empty until Initialize is called, and
// until then Finished does nothing.
void RegisterMergeForm() {
  RegisterFormFactory(QStringLiteral("frmMerge"), [] { return std::make_unique<frmMerge>(); });
}

}  // namespace tl
