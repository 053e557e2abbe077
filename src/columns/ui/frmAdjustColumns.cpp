/*
 * Runs a dialog that changes the columns of one table and keeps the table's open tab in step.
 * Initialize binds the table and fills the list and the remembered choices; until it succeeds the
 * actions return false, because table_ is null. Each action takes the selected name from the list,
 * releases the tab, runs a column command on conn_ and reloads the tab whether or not the command
 * worked. Actions that add, remove or rename a column bind the table again before the list is
 * refilled. Closing saves the choices and drops the table and the connection, once.
 */
#include "columns/ui/frmAdjustColumns.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "columns/ColumnCommands.h"
#include "columns/ui/ColumnTabs.h"
#include "columns/ui/frmRegExpTest.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kSection = QStringLiteral("Settings");

// These four texts are looked up at each call, and both the filling of cmbColTypes and the later
// comparisons go through them. That keeps the comparisons right in a translated session, where a
// test against a literal such as "Number" would fail. The English words in AdjustmentParameter are
// separate and stay untranslated.
QString TypeSelect() { return GetMessageText(451, QStringLiteral("Select")); }
QString TypeNumber() { return GetMessageText(444, QStringLiteral("Number")); }
QString TypeText() { return GetMessageText(445, QStringLiteral("Text")); }
QString TypeDate() { return GetMessageText(446, QStringLiteral("Date")); }

// A width or decimals box's number in machine form, typed in the session's form (a German "2,5"
// is 2.5); a text that does not read is 0 (Adjust refuses it before it gets here).
QString BoxNumberText(const QString& text) {
  return MachineSignificant(ReadPersonNumber(text).value_or(0), 15);
}

}  // namespace

// Only builds and wires the controls. No table is known yet, so the column list and the type combo
// stay empty until Initialize.
frmAdjustColumns::frmAdjustColumns(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Adjust Columns"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* columnGroup = new QGroupBox(QStringLiteral("Select Column To Adjust"), this);
  lstColumns = new QListWidget(columnGroup);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  cmdDuplicate = MakeFormButton(columnGroup, "cmdDuplicate", QStringLiteral("Du&plicate Column"),
                                QStringLiteral("Duplicate the selected column"));
  cmdDeleteColumn = MakeFormButton(columnGroup, "cmdDeleteColumn", QStringLiteral("&Delete Column"),
                                   QStringLiteral("Delete selected column"));
  cmdRenameColumn = MakeFormButton(columnGroup, "cmdRenameColumn", QStringLiteral("&Rename Column"),
                                   QStringLiteral("Rename the selected column"));
  auto* columnLayout = new QVBoxLayout(columnGroup);
  for (QWidget* w : {static_cast<QWidget*>(lstColumns), static_cast<QWidget*>(cmdDuplicate),
                     static_cast<QWidget*>(cmdDeleteColumn), static_cast<QWidget*>(cmdRenameColumn)})
    columnLayout->addWidget(w);

  auto* adjustGroup = new QGroupBox(QStringLiteral("Adjustment"), this);
  // A caption's position is the adjustment's code: it names the button, indexes optSpaces, is
  // passed to AdjustColumnCommand and is saved as AdjustOption. Inserting or reordering captions
  // would change what a saved option means; the order on screen is set separately below. The
  // doubled ampersand shows as one, where a single one would mark a shortcut key.
  static const char* const kCaptions[13] = {
      "Remove Trailing Spaces", "Remove Leading Spaces", "Remove Leading && Trailing Spaces", "Remove All Spaces",
      "Replace Multiple Spaces With A Single Space", "Convert to UPPER CASE", "Convert to lower case",
      "Convert to Proper Case", "Remove Non-Alphanumeric Characters", "Remove Non-Printing Characters",
      "Remove Non-Numeric Characters", "Replace", "Convert Column Type"};
  options_ = new QButtonGroup(this);
  for (int i = 0; i < 13; ++i) {
    auto* b = new QRadioButton(QString::fromLatin1(kCaptions[i]), adjustGroup);
    b->setObjectName(QStringLiteral("optSpaces%1").arg(i));
    optSpaces[static_cast<size_t>(i)] = b;
    // The explicit id makes checkedId return the code itself; without it QButtonGroup would hand
    // out negative ids of its own.
    options_->addButton(b, i);
  }
  txtFind = MakeFormLineEdit(adjustGroup, "txtFind");
  txtReplace = MakeFormLineEdit(adjustGroup, "txtReplace");
  chkUseRegExp = MakeFormCheck(adjustGroup, "chkUseRegExp", QStringLiteral("Use Regular Expressions"));
  cmdRegExpTest = MakeFormButton(adjustGroup, "cmdRegExpTest", QStringLiteral("..."), QStringLiteral("Test Regular Expressions"));
  cmdRegExpTest->setMaximumWidth(40);
  cmbColTypes = MakeFormCombo(adjustGroup, "cmbColTypes");
  lblWidth = new QLabel(QStringLiteral("Width:"), adjustGroup);
  txtWidth = MakeFormLineEdit(adjustGroup, "txtWidth");
  lblDecs = new QLabel(QStringLiteral("Decimals:"), adjustGroup);
  txtDecs = MakeFormLineEdit(adjustGroup, "txtDecs");

  auto* grid = new QGridLayout(adjustGroup);
  int row = 0;
  // Screen order: 0 to 8, then 10 above 9, then 11 with its boxes, then 12 with its type.
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11}) grid->addWidget(optSpaces[static_cast<size_t>(code)], row++, 0, 1, 3);
  // The row counter moves on only with the last widget of a line: the label and txtFind share a
  // row, and the tester button, third on it, ends it.
  grid->addWidget(new QLabel(QStringLiteral("Find:"), adjustGroup), row, 0);
  grid->addWidget(txtFind, row, 1);
  grid->addWidget(cmdRegExpTest, row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("Replace With:"), adjustGroup), row, 0);
  grid->addWidget(txtReplace, row++, 1);
  grid->addWidget(chkUseRegExp, row++, 1);
  grid->addWidget(optSpaces[12], row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Convert To:"), adjustGroup), row, 0);
  grid->addWidget(cmbColTypes, row++, 1);
  grid->addWidget(lblWidth, row, 0);
  grid->addWidget(txtWidth, row++, 1);
  grid->addWidget(lblDecs, row, 0);
  grid->addWidget(txtDecs, row++, 1);

  cmdAdjust = MakeFormButton(this, "cmdAdjust", QStringLiteral("&Adjust"), QStringLiteral("Perform the adjustment"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Close"), QStringLiteral("Finished adjusting columns"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = ButtonColumn({cmdAdjust, cmdClose}, {cmdHelp});
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(columnGroup, 1);
  layout->addWidget(adjustGroup, 1);
  layout->addLayout(buttons);

  // A change of choice is reported twice, for the button going off and for the one going on. Only
  // the second leads to OptionChosen.
  connect(options_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) OptionChosen();
  });
  // activated comes from the user's choice and not from setCurrentIndex, so code that sets the
  // combo has to call SetUpColumnType itself, as Initialize does.
  connect(cmbColTypes, &QComboBox::activated, this, [this] { SetUpColumnType(); });
  connect(cmdAdjust, &QPushButton::clicked, this, [this] { (void)Adjust(); });
  connect(cmdDuplicate, &QPushButton::clicked, this, [this] { (void)Duplicate(); });
  connect(cmdDeleteColumn, &QPushButton::clicked, this, [this] { (void)DeleteColumn(); });
  connect(cmdRenameColumn, &QPushButton::clicked, this, [this] { (void)RenameColumn(); });
  connect(cmdRegExpTest, &QPushButton::clicked, this, [this] {
    // The tester has this dialog as its Qt parent but belongs to the unique_ptr. It is destroyed
    // when the lambda ends, and a deleted child takes itself off its parent's list, so it is not
    // deleted twice.
    std::unique_ptr<frmRegExpTest> tester = MakeTester();
    PositionForm(tester.get(), 0, this);
    tester->exec();
  });
  // accept ends in done, where Closing runs; Escape gets there too, through reject.
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  // RenameColumn asks through this replaceable function, so a caller can supply answers without a
  // box opening. Cancel gives nullopt, which is distinct from an empty text confirmed with OK.
  askName = [this](const QString& prompt, const QString& title, const QString& proposed) -> std::optional<QString> {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, proposed, &ok);
    if (!ok) return std::nullopt;
    return answer;
  };
  // No button is checked yet, so the code is -1 and this disables the find boxes and the type
  // combo.
  OptionChosen();
}

// Covers a dialog destroyed without done having run. The controls that Closing reads still exist
// here, since Qt deletes child widgets in the base destructor, and closed_ turns a second call
// into nothing.
frmAdjustColumns::~frmAdjustColumns() { Closing(); }

bool frmAdjustColumns::Initialize(const std::vector<Variant>& args) {
  bAdjusted_ = false;
  LocalizeShellForm(this);
  // This call supplies conn_ as well as the table. The commands run on conn_, and Rebind uses it
  // to bind the table again.
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  parentForm_ = ArgsOwnerWindow(args);
  cmbColTypes->clear();
  cmbColTypes->addItems({TypeSelect(), TypeNumber(), TypeText(), TypeDate()});
  cmbColTypes->setCurrentIndex(0);
  SetUpColumnType();
  // The column named by CurrentColumnName is preselected when the table has it, otherwise the
  // first one.
  FillColumns(CurrentColumnName, false);
  if (lstColumns->count() == 0) {
    ShowMessage(GetMessageText(452, QStringLiteral("The selected table does not contain any text fields")));
    table_.reset();
    return false;
  }
  txtFind->setText(ReadSetting(kSection, QStringLiteral("AdjustColumnFind"), Variant(QString()), false).ToString());
  txtReplace->setText(ReadSetting(kSection, QStringLiteral("AdjustColumnReplace"), Variant(QString()), false).ToString());
  chkUseRegExp->setChecked(ReadSetting(kSection, QStringLiteral("AdjustColumnUseRegExp"), Variant(0), true).ToDouble() == 1);
  // With no saved option the default 0 picks "Remove Trailing Spaces". A saved number outside 0 to
  // 12 leaves no button checked, and Adjust then asks for a type of adjustment.
  SetOption(static_cast<int>(ReadSetting(kSection, QStringLiteral("AdjustOption"), Variant(0), true).ToDouble()));
  return true;
}

// List rows follow the table's column indexes; a column without field information still adds a
// blank row, so the two stay aligned and chosen can be used as a row number. The first exact match
// wins. Without a match, a table of 6 columns gets row 5 selected when lastWhenMissing is set and
// row 0 otherwise.
void frmAdjustColumns::FillColumns(const QString& select, bool lastWhenMissing) {
  lstColumns->clear();
  if (!table_) return;
  int chosen = -1;
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> c = table_->Columns(Variant(static_cast<int32_t>(i)));
    lstColumns->addItem(c ? c->name : QString());
    if (c && chosen < 0 && c->name == select) chosen = i;
  }
  if (chosen < 0) chosen = lastWhenMissing ? lstColumns->count() - 1 : 0;
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(chosen);
}

// A list's current item need not be selected, so both are asked for. An empty result is how the
// actions learn that no column is chosen.
QString frmAdjustColumns::SelectedColumn() const {
  const QListWidgetItem* item = lstColumns->currentItem();
  return item && item->isSelected() ? item->text() : QString();
}

int frmAdjustColumns::GetAdjustOption() const { return options_->checkedId(); }

void frmAdjustColumns::SetOption(int code) {
  if (code >= 0 && code <= 12) {
    optSpaces[static_cast<size_t>(code)]->setChecked(true);
  } else if (QAbstractButton* on = options_->checkedButton()) {
    // An exclusive group does not let its checked button be switched off, so the rule is lifted
    // just for this change.
    options_->setExclusive(false);
    on->setChecked(false);
    options_->setExclusive(true);
  }
  // Needed besides the signal: checking a button that is already checked emits nothing, and the
  // handler ignores a button going off.
  OptionChosen();
}

void frmAdjustColumns::OptionChosen() {
  const int code = GetAdjustOption();
  for (QWidget* w : {static_cast<QWidget*>(txtFind), static_cast<QWidget*>(txtReplace), static_cast<QWidget*>(chkUseRegExp),
                     static_cast<QWidget*>(cmdRegExpTest)})
    w->setEnabled(code == 11);
  cmbColTypes->setEnabled(code == 12);
}

// Number shows both boxes, Text only the width, and the other entries neither. Hidden boxes keep
// their texts, so a width typed for Number is offered again for Text.
void frmAdjustColumns::SetUpColumnType() {
  const QString type = cmbColTypes->currentText();
  const bool number = type == TypeNumber();
  const bool text = type == TypeText();
  lblWidth->setVisible(number || text);
  txtWidth->setVisible(number || text);
  lblDecs->setVisible(number);
  txtDecs->setVisible(number);
  // The defaults go in only while the width is empty, and they then replace the decimals too. A
  // width typed earlier survives switching between types.
  if (number && txtWidth->text().isEmpty()) {
    txtWidth->setText(QStringLiteral("18"));
    txtDecs->setText(QStringLiteral("2"));
  }
}

// Codes 0 to 10 send no parameter. Finding "a" and replacing with "b" gives "a{repl}b", or
// "a{regexp}b" with the box ticked; Number with 18 and 2 gives "Number|18|2", and Text with 50
// gives "Text|50|0". The ranges are not checked here but in Adjust, which may also append a fourth
// part for Number.
QString frmAdjustColumns::AdjustmentParameter() const {
  const int code = GetAdjustOption();
  if (code == 11)
    return txtFind->text() + (chkUseRegExp->isChecked() ? QStringLiteral("{regexp}") : QStringLiteral("{repl}")) + txtReplace->text();
  if (code != 12) return QString();
  const QString type = cmbColTypes->currentText();
  if (type == TypeNumber())
    return QStringLiteral("Number|") + BoxNumberText(txtWidth->text()) + QLatin1Char('|') + BoxNumberText(txtDecs->text());
  if (type == TypeText()) return QStringLiteral("Text|") + BoxNumberText(txtWidth->text()) + QStringLiteral("|0");
  if (type == TypeDate()) return QStringLiteral("Date");
  return QString();
}

// All checks and questions come before the tab is released, so a refusal or a Cancel returns false
// with the tab untouched. From the release on, the code runs through to the reload without an
// early return; keep it so when adding steps.
bool frmAdjustColumns::Adjust() {
  if (!table_) return false;
  const QString column = SelectedColumn();
  if (column.isEmpty()) {
    ShowMessage(GetMessageText(456, QStringLiteral("Please select a column to adjust")), vbCritical);
    return false;
  }
  const int code = GetAdjustOption();
  if (code < 0) {
    ShowMessage(GetMessageText(457, QStringLiteral("Please select a type of adjustment")), vbCritical);
    return false;
  }
  // Codes 0 to 11 edit characters in place and need a column of type "C". Code 12 skips this test,
  // so columns of other types can be converted.
  if (code < 12 && table_->ColumnType(Variant(column)) != QLatin1String("C")) {
    ShowMessage(GetMessageText(458, QStringLiteral("The selected adjustment only works with  text/character columns")));
    return false;
  }
  if (code == 12) {
    const QString type = cmbColTypes->currentText();
    double width = 0, decs = 0;
    // Only the boxes the chosen type uses are read. For Text the decimals box is hidden and decs
    // stays 0, so leftover text in it cannot stop the conversion.
    if (type == TypeNumber() || type == TypeText()) {
      const std::optional<double> typed = ReadCountBox(txtWidth, BoxCaption(lblWidth->text()));
      if (!typed) return false;
      width = *typed;
    }
    if (type == TypeNumber()) {
      const std::optional<double> typed = ReadCountBox(txtDecs, BoxCaption(lblDecs->text()));
      if (!typed) return false;
      decs = *typed;
    }
    if (type == TypeNumber()) {
      if (width < 5 || width > 20) {
        ShowMessage(GetMessageText(459, QStringLiteral("Width should be between 5 and 20 inclusive")), vbCritical);
        return false;
      }
      if (decs < 0 || decs > 4) {
        ShowMessage(GetMessageText(460, QStringLiteral("Decimals should be between 0 and 4 inclusive")), vbCritical);
        return false;
      }
    } else if (type == TypeText()) {
      if (width < 1 || width > 255) {
        ShowMessage(GetMessageText(461, QStringLiteral("Width should be between 1 and 255 inclusive")), vbCritical);
        return false;
      }
    } else if (type != TypeDate()) {
      // What is left here is the first entry, "Select", which stands for no choice made.
      ShowMessage(GetMessageText(462, QStringLiteral("Please select a column type")), vbCritical);
      return false;
    }
  }
  if (code == 11 && (txtFind->text().isEmpty() || txtReplace->text().isEmpty())) {
    ShowMessage(GetMessageText(-1, QStringLiteral("A parameter is missing")), vbCritical);
    return false;
  }
  QString parm = AdjustmentParameter();
  const QString table = table_->TableName;
  if (code == 12 && cmbColTypes->currentText() == TypeNumber()) {
    // A column whose texts read two ways and none decides: the person says which form they have,
    // and the answer goes into the parameter (and the recorded line).
    bool cancelled = false;
    // An empty result has two meanings, told apart by cancelled: the check was broken off, which
    // ends the call, or the texts need no decision and the conversion goes on without a question.
    const std::optional<UndecidedNumbers> undecided = UndecidedNumberTexts(table, column, conn_, &cancelled);
    if (cancelled) {
      SayConversionCancelled();
      return false;
    }
    if (undecided) {
      const std::optional<NumberTextForm> form = AskNumberForm(column, *undecided);
      if (!form) return false;
      parm += QLatin1Char('|') + NumberFormWord(*form);
    }
  }
  setCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  bool ok = false;
  {
    // Out of sight while the command runs, its modal loop kept: shown again when it returns.
    const OutOfSight hidden(this);
    // The tab is let go before the command changes the table. The matching reload below runs after
    // a failure too, or the tab would stay released.
    ReleaseTableTab(parentForm_, table);
    AdjustResult result;
    // The cast gives null when the owner window is not a StatusForm or has been destroyed, since
    // parentForm_ is a QPointer.
    ok = AdjustColumnCommand(table, column, code, parm, conn_, dynamic_cast<StatusForm*>(parentForm_.data()), &result);
    if (ok) {
      // Closing reads this flag to decide whether to reload the tab once more.
      bAdjusted_ = true;
      if (bMacroRecording) RecordScriptLines(AdjustColumnScriptLines(table, column, code, parm));
    }
    ReloadTableTab(parentForm_, table);
    // A cancelled adjustment has told how far it got; the column was not adjusted whole.
    // A conversion to Number says how it read the column's texts.
    if (ok && !result.cancelled)
      ShowMessage(column + GetMessageText(463, QStringLiteral(" adjusted")) +
                      (result.readAs.isEmpty() ? QString() : QStringLiteral(" (") + result.readAs + QLatin1Char(')')),
                  vbInformation);
  }
  unsetCursor();
  QCoreApplication::processEvents();
  return ok;
}

// The point answer maps to Machine, the form with a decimal point. Cancel falls out of the switch
// to nullopt, on which Adjust stops before it releases the tab.
std::optional<NumberTextForm> frmAdjustColumns::AskNumberForm(const QString& column, const UndecidedNumbers& undecided) {
  switch (AskNumberFormBox(this, QStringLiteral("Adjust Columns"), UndecidedNumbersQuestion(column, undecided),
                           QStringLiteral("1234.5"))) {
    case AskedNumberForm::Comma: return NumberTextForm::Comma;
    case AskedNumberForm::Point: return NumberTextForm::Machine;
    case AskedNumberForm::Cancelled: break;
  }
  return std::nullopt;
}

// The name is copied first because the assignment destroys the object that holds it. If the
// binding fails table_ is null, and each later action returns at its first check.
bool frmAdjustColumns::Rebind() {
  const QString table = table_ ? table_->TableName : QString();
  table_ = BindNamedTable(conn_, table);
  return table_ != nullptr;
}

bool frmAdjustColumns::Duplicate() {
  const QString column = SelectedColumn();
  if (!table_ || column.isEmpty()) return false;
  // A copy, not a reference: Rebind replaces table_ while the name is still needed for the reload.
  const QString table = table_->TableName;
  setCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  ReleaseTableTab(parentForm_, table);
  QString copy;
  const bool ok = DuplicateColumnCommand(table, column, conn_, &copy);
  // The command hands back the new column's name in copy, and that column becomes the selected
  // one.
  if (ok && Rebind()) FillColumns(copy, true);
  ReloadTableTab(parentForm_, table);
  lstColumns->setFocus();
  unsetCursor();
  return ok;
}

bool frmAdjustColumns::DeleteColumn() {
  const QString column = SelectedColumn();
  if (!table_ || column.isEmpty()) return false;
  if (CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("Are you sure you'd like to delete ")) + column + QLatin1Char('?'),
                                vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) != vbYes)
    return false;
  const QString table = table_->TableName;
  setCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  ReleaseTableTab(parentForm_, table);
  const bool ok = RemoveColumnCommand(table, column, conn_, dynamic_cast<StatusForm*>(parentForm_.data()));
  if (ok && bMacroRecording) RecordScriptLine(RemoveColumnScriptLine(table, column));
  // Unlike in Duplicate and RenameColumn, this runs after a failure too, so the list is filled
  // from the table as it now stands. No name is asked for, so the last column is selected.
  if (Rebind()) FillColumns(QString(), true);
  ReloadTableTab(parentForm_, table);
  lstColumns->setFocus();
  unsetCursor();
  return ok;
}

bool frmAdjustColumns::RenameColumn() {
  const QString column = SelectedColumn();
  if (!table_ || column.isEmpty()) return false;
  const std::optional<QString> answer = askName(GetMessageText(702, QStringLiteral("Please enter a new name for ")) + column,
                                                GetMessageText(703, QStringLiteral("Rename Column")), column);
  // Cancel, an empty answer and the old name all mean no change. The comparison is case-sensitive,
  // so turning "Name" into "NAME" does go on to the command.
  if (!answer || answer->isEmpty() || *answer == column) return false;
  const QString table = table_->TableName;
  ReleaseTableTab(parentForm_, table);
  const bool ok = RenameColumnCommand(table, column, *answer, conn_);
  if (ok && bMacroRecording) RecordScriptLines(RenameColumnScriptLines(table, column, *answer));
  if (ok && Rebind()) FillColumns(*answer, true);
  ReloadTableTab(parentForm_, table);
  lstColumns->setFocus();
  return ok;
}

std::unique_ptr<frmRegExpTest> frmAdjustColumns::MakeTester() {
  auto tester = std::make_unique<frmRegExpTest>(this);
  tester->txtPattern->setText(txtFind->text());
  tester->txtReplace->setText(txtReplace->text());
  // The tester gets pointers to this dialog's own boxes, so the dialog must outlive it.
  tester->findBox = txtFind;
  tester->replaceBox = txtReplace;
  // Samples: the column's first 50 cells as the tab's grid shows them.
  const QString column = SelectedColumn();
  clsBrowseTable* tab = table_ ? TableTab(parentForm_, table_->TableName) : nullptr;
  if (tab && tab->Grid && !column.isEmpty()) {
    FlexGrid* grid = tab->Grid;
    int col = -1;
    // The column is found by its heading in row 0 and not by its place in the list, since the
    // grid's columns can stand in another order than the table's. The loop ends at the first
    // match.
    for (int c = 0; c < grid->Cols() && col < 0; ++c)
      if (grid->TextMatrix(0, c) == column) col = c;
    if (col >= 0) {
      // Row 0 holds the headings, so a grid of 21 rows gives 20 samples, one of 200 rows gives 50,
      // and one with headings alone gives none.
      const int n = std::min(50, grid->Rows() - 1);
      for (int r = 1; r <= n; ++r) tester->cmbSearch->addItem(grid->TextMatrix(r, col));
      if (tester->cmbSearch->count() > 0) tester->cmbSearch->setCurrentIndex(0);
    }
  }
  return tester;
}

// Reached from done and from the destructor; closed_ lets the first call do the work.
void frmAdjustColumns::Closing() {
  if (closed_ || !conn_) return;  // never initialised: nothing to keep
  closed_ = true;
  if (bAdjusted_ && table_) ReloadTableTab(parentForm_, table_->TableName);
  const int code = GetAdjustOption();
  // With no adjustment chosen, the option saved earlier is kept.
  if (code >= 0) WriteSetting(kSection, QStringLiteral("AdjustOption"), Variant(code));
  WriteSetting(kSection, QStringLiteral("AdjustColumnFind"), Variant(txtFind->text()));
  WriteSetting(kSection, QStringLiteral("AdjustColumnReplace"), Variant(txtReplace->text()));
  WriteSetting(kSection, QStringLiteral("AdjustColumnUseRegExp"), Variant(chkUseRegExp->isChecked() ? 1 : 0));
  WriteSetting(kSection, QStringLiteral("AdjustColumn"), Variant(SelectedColumn()));
  // Dropped last, because the reload above still needs the table's name.
  table_.reset();
  conn_.reset();
}

void frmAdjustColumns::done(int result) {
  Closing();
  DialogForm::done(result);
}

// The form is made without a parent; its owner window arrives later in the arguments of
// Initialize.
void RegisterAdjustColumnsForm() {
  RegisterFormFactory(QStringLiteral("frmAdjustColumns"), [] { return std::make_unique<frmAdjustColumns>(); });
}

}  // namespace tl
