/*
 * Shows the dialog that adds a calculated column to a table, and carries its input from the boxes
 * to AddCalculatedColumnCommand. Initialize binds the table and must succeed before the rest is
 * useful; SetUpKind then shapes the boxes for the chosen kind. Add checks the input, runs the
 * command and remembers the formula. Recent entries and formula files both travel as a
 * CalculatedColumnDefinition, built by Current and put back by ApplyRecent or LoadFromFile. The
 * flags loading_ and changed_ decide whether Close asks first, and Closing saves the recent list
 * once.
 */
#include "columns/ui/frmAddCalculatedColumns.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "sqltools/ui/frmQuery.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tl {

namespace {

// Initialize restores the recent list from this section and Closing saves it there, so both must
// use the same name.
const QString kRecentSection = QStringLiteral("AddCalculatedColumnsMRU");
const QString kSettingsSection = QStringLiteral("Settings");

// The heading and the reset entry share the combo with the formulas. ApplyRecent tells them apart
// by position, not by text.
QString RecentFirstText() { return GetMessageText(-1, QStringLiteral("Recent Formulas...")); }
QString RecentResetText() { return GetMessageText(-1, QStringLiteral("Reset Recent Formula List")); }

QString FileFilter() {
  return GetMessageText(1264, QStringLiteral("Calculated Column Save Files")) + QStringLiteral(" (*.txt)|*.txt");
}

// A choice of file through the workspace's hook when there is one, else the desktop's dialog.
QString ChooseFile(QWidget* owner, const QString& title, bool save) {
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  if (hooks.chooseFiles) {
    // The hook needs a main window. With any other owner, such as this dialog itself, the choice
    // falls through to the desktop's dialog.
    if (auto* main = qobject_cast<frmMain*>(owner)) {
      const QStringList files =
          hooks.chooseFiles(*main, title, FileFilter(), QString(), save ? WorkspaceHooks::kSave : WorkspaceHooks::kOpenOne);
      // An empty path means that nothing was chosen; the callers stop on it without a message.
      return files.isEmpty() ? QString() : files.first();
    }
  }
  QString filter = FileFilter();
  filter.replace(QLatin1Char('|'), QStringLiteral(";;"));
  filter = GetMessageText(1264, QStringLiteral("Calculated Column Save Files")) + QStringLiteral(" (*.txt)");
  return save ? QFileDialog::getSaveFileName(owner, title, QString(), filter)
              : QFileDialog::getOpenFileName(owner, title, QString(), filter);
}

}  // namespace

frmAddCalculatedColumns::frmAddCalculatedColumns(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Add Calculated Column"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* group = new QGroupBox(QStringLiteral("New Column Properties"), this);
  txtColumnName = MakeFormLineEdit(group, "txtColumnName");
  txtColumnName->setToolTip(QStringLiteral("Name of new column"));
  cmbTypes = MakeFormCombo(group, "cmbTypes", QStringLiteral("Type of new column"));
  lblWidthDecs = new QLabel(QStringLiteral("# Decs:"), group);
  lblWidthDecs->setObjectName(QStringLiteral("lblWidthDecs"));
  txtWidthDecs = MakeFormLineEdit(group, "txtWidthDecs", QStringLiteral("2"));
  txtWidthDecs->setToolTip(QStringLiteral("Width/ # decimals of new column"));
  cmbColumns = MakeFormCombo(group, "cmbColumns", QStringLiteral("Select column"));
  cmbColumns1 = MakeFormCombo(group, "cmbColumns1", QStringLiteral("Select first column"));
  // Named here: both would otherwise read as the group around them.
  cmbColumns->setAccessibleName(QStringLiteral("Source Column"));
  cmbColumns1->setAccessibleName(QStringLiteral("Second Source Column"));
  // The source column lists stay hidden and disabled until SetUpKind reaches a kind that reads
  // from existing columns.
  for (QComboBox* c : {cmbColumns, cmbColumns1}) {
    c->setVisible(false);
    c->setEnabled(false);
  }
  txtCriteria = new QPlainTextEdit(group);
  txtCriteria->setObjectName(QStringLiteral("txtCriteria"));
  txtCriteria->setToolTip(QStringLiteral("Enter your formula here. Double-click for the Formula builder."));
  // A text edit gets its mouse events on its viewport, so the filter goes there; on txtCriteria
  // itself eventFilter would not see the double-click.
  txtCriteria->viewport()->installEventFilter(this);
  cmdCriteria = MakeFormButton(group, "cmdCriteria", QStringLiteral("Fo&rmula"), QStringLiteral("Formula Builder"));
  cmdLoad = MakeFormButton(group, "cmdLoad", QStringLiteral("&Load"), QStringLiteral("Load Formula from disk"));
  cmdSave = MakeFormButton(group, "cmdSave", QStringLiteral("&Save"), QStringLiteral("Save Formula to disk"));
  cmbRecent = MakeFormCombo(group, "cmbRecent", QStringLiteral("Recent formulas"));

  // The width box and both column lists share one row, since SetUpKind shows only those that the
  // kind needs.
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(lblWidthDecs);
  widthRow->addWidget(txtWidthDecs);
  widthRow->addWidget(cmbColumns1);
  widthRow->addWidget(cmbColumns, 1);
  auto* formulaButtons = new QHBoxLayout;
  formulaButtons->addWidget(cmdCriteria);
  formulaButtons->addWidget(cmdLoad);
  formulaButtons->addWidget(cmdSave);
  formulaButtons->addStretch();
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Column &Name:"), txtColumnName);
  form->addRow(QStringLiteral("Column &Type:"), cmbTypes);
  form->addRow(widthRow);
  form->addRow(QStringLiteral("Column Form&ula:"), txtCriteria);
  form->addRow(formulaButtons);
  form->addRow(QStringLiteral("Recent Formulas:"), cmbRecent);

  cmdAdd = MakeFormButton(this, "cmdAdd", QStringLiteral("&Add"), QStringLiteral("Add calculated column"));
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("&Close"), QStringLiteral("Finished adding calculated columns"));
  cmdClear = MakeFormButton(this, "cmdClear", QStringLiteral("C&lear"), QStringLiteral("Clear formula"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  LayOutBesideButtons(this, group, {cmdAdd, cmdClose, cmdClear, cmdHelp});
  setMinimumWidth(560);

  // The activated signal comes only from a choice by the user. Code that calls setCurrentIndex
  // must therefore call SetUpKind itself, as Initialize, ApplyRecent and LoadFromFile do.
  connect(cmbTypes, &QComboBox::activated, this, [this] { SetUpKind(); });
  connect(cmbRecent, &QComboBox::activated, this, [this](int i) { ApplyRecent(i); });
  connect(cmdAdd, &QPushButton::clicked, this, [this] { (void)Add(); });
  connect(cmdCriteria, &QPushButton::clicked, this, &frmAddCalculatedColumns::OpenFormulaBuilder);
  connect(cmdLoad, &QPushButton::clicked, this, &frmAddCalculatedColumns::cmdLoad_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmAddCalculatedColumns::cmdSave_Click);
  connect(cmdClear, &QPushButton::clicked, this, &frmAddCalculatedColumns::cmdClear_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frmAddCalculatedColumns::cmdClose_Click);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  // The line edits report only typing through textEdited, but textChanged of the formula box also
  // fires when code sets the text. Without the loading_ test, filling the form would count as an
  // edit.
  auto edited = [this] {
    if (!loading_) changed_ = true;
  };
  connect(txtColumnName, &QLineEdit::textEdited, this, edited);
  connect(txtWidthDecs, &QLineEdit::textEdited, this, edited);
  connect(txtCriteria, &QPlainTextEdit::textChanged, this, edited);
}

// Covers a form destroyed without passing through done; after done, closed_ makes this call do
// nothing.
frmAddCalculatedColumns::~frmAddCalculatedColumns() { Closing(); }

// Fills the form for the table named in args and returns false when there is none. loading_ stays
// set during the filling so that changed_ starts out false and Close does not ask about an
// untouched form.
bool frmAddCalculatedColumns::Initialize(const std::vector<Variant>& args) {
  loading_ = true;
  LocalizeShellForm(this);
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  parentForm_ = ArgsOwnerWindow(args);
  recent_.Init(30);
  recent_.Restore(kRecentSection);
  FillRecentList();
  cmbColumns->clear();
  cmbColumns1->clear();
  cmbTypes->clear();
  cmbTypes->addItems(CalculatedColumnKinds());
  cmbTypes->setCurrentIndex(0);
  SetUpKind();
  loading_ = false;
  changed_ = false;
  return true;
}

void frmAddCalculatedColumns::FillRecentList() {
  cmbRecent->clear();
  cmbRecent->addItem(RecentFirstText());
  // recent_ counts from 1, so entry i lands at combo index i, below the heading at 0. With two
  // formulas they sit at 1 and 2, and the reset entry at 3.
  for (int i = 1; i <= recent_.Count(); ++i) cmbRecent->addItem(recent_.Item(i));
  cmbRecent->addItem(RecentResetText());
  cmbRecent->setCurrentIndex(0);
}

// Lists the names of the table's columns whose type code equals type, in table order.
void frmAddCalculatedColumns::FillColumnCombo(QComboBox* list, const QString& type) {
  list->clear();
  if (!table_) return;
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    if (table_->ColumnType(Variant(static_cast<int32_t>(i))) != type) continue;
    if (const std::optional<ado::FieldInfo> col = table_->Columns(Variant(static_cast<int32_t>(i)))) list->addItem(col->name);
  }
  // Adding to an empty combo selects its first item. Clearing the selection makes the user pick a
  // column, and Add refuses the kinds that need one while the index is below 0.
  list->setCurrentIndex(-1);
}

// Resets the form to the chosen kind: hides the column lists, empties the formula, then shows what
// the kind takes. Since it discards the formula and refills the lists, callers that restore a
// saved definition must run it before they set those values.
void frmAddCalculatedColumns::SetUpKind() {
  for (QComboBox* c : {cmbColumns, cmbColumns1}) {
    c->setVisible(false);
    c->setEnabled(false);
  }
  txtWidthDecs->setVisible(false);
  txtCriteria->clear();
  const QString kind = cmbTypes->currentText();
  const QStringList kinds = CalculatedColumnKinds();
  // The cases below are positions in CalculatedColumnKinds, so reordering that list means
  // renumbering them. A text not in the list gives -1 and reaches the default.
  const int k = static_cast<int>(kinds.indexOf(kind));
  auto width = [this](const QString& label, bool shown) {
    lblWidthDecs->setText(label);
    txtWidthDecs->setVisible(shown);
    txtWidthDecs->setEnabled(shown);
  };
  // These kinds take no typed formula, so the kind's name stands in as both column name and
  // formula. That also keeps the formula box filled, which cmdSave_Click and LoadFromFile insist
  // on.
  auto named = [this, &kind] {
    txtColumnName->setText(kind);
    txtCriteria->setPlainText(kind);
  };
  switch (k) {
    case 0: width(QStringLiteral("# Decs:"), true); break;
    case 1: width(QStringLiteral("Width:"), true); break;
    case 2: width(QString(), false); break;
    case 3: width(QString(), false); named(); break;
    case 4: width(QStringLiteral("# Decs:"), true); named(); break;
    case 5:
      width(QStringLiteral("# Decs:"), true);
      named();
      FillColumnCombo(cmbColumns, QStringLiteral("N"));
      cmbColumns->setVisible(true);
      cmbColumns->setEnabled(true);
      break;
    case 6:
      width(QString(), false);
      named();
      FillColumnCombo(cmbColumns, QStringLiteral("D"));
      FillColumnCombo(cmbColumns1, QStringLiteral("D"));
      for (QComboBox* c : {cmbColumns, cmbColumns1}) {
        c->setVisible(true);
        c->setEnabled(true);
      }
      break;
    case 7:
      width(QStringLiteral("Mask:"), true);
      txtWidthDecs->setText(QStringLiteral("MDY"));
      txtCriteria->setPlainText(kind);  // the name box stays as typed
      FillColumnCombo(cmbColumns, QStringLiteral("N"));
      cmbColumns->setVisible(true);
      cmbColumns->setEnabled(true);
      break;
    default: break;
  }
  // Comes after the switch because named may just have written the kind's name, which the table
  // can already hold as a column.
  if (table_) txtColumnName->setText(svUniqueColumnName(conn_, table_->TableName, txtColumnName->text()));
  if (!loading_) changed_ = true;
}

// Takes the boxes as they stand, unchecked, with the width as typed. The width label goes along
// because ApplyRecent puts it back.
CalculatedColumnDefinition frmAddCalculatedColumns::Current() const {
  CalculatedColumnDefinition d;
  d.name = txtColumnName->text();
  d.kind = cmbTypes->currentText();
  d.widthLabel = lblWidthDecs->text();
  d.width = txtWidthDecs->text();
  d.formula = txtCriteria->toPlainText();
  d.column1 = cmbColumns->currentText();
  d.column2 = cmbColumns1->currentText();
  return d;
}

// Every refusal returns before the wait cursor is set and the tab is detached, so a failed check
// has nothing to undo. Keep new checks above that point.
bool frmAddCalculatedColumns::Add() {
  if (!table_) return false;
  const QString formula = TrimTrailingControls(txtCriteria->toPlainText());
  // The trimmed text goes back into the box because the settings and the recent entry are later
  // read from there. The comparison avoids a needless textChanged.
  if (formula != txtCriteria->toPlainText()) txtCriteria->setPlainText(formula);
  const QString kind = cmbTypes->currentText();
  // The prefix "@cumulative(" is 12 characters long, hence left(12); upper and lower case count
  // alike. Such a formula is accepted only for the Number kind, which is compared by its localized
  // text, unlike the fixed names below.
  const bool cumulative = formula.left(12).toLower() == QLatin1String("@cumulative(");
  if (cumulative && kind != GetMessageText(444, QStringLiteral("Number"))) {
    QApplication::beep();
    return false;
  }
  // The command takes one argument, whose meaning depends on the kind: the formula by default, or
  // the chosen source column or columns.
  QString argument = formula;
  if (kind == QLatin1String("AccumulatedValue") || kind == QLatin1String("NumberToDate")) {
    if (cmbColumns->currentIndex() < 0 || cmbColumns->currentText().isEmpty()) {
      QApplication::beep();
      return false;
    }
    argument = cmbColumns->currentText();
  } else if (kind == QLatin1String("DaysDifference")) {
    if (cmbColumns->currentIndex() < 0 || cmbColumns1->currentIndex() < 0 || cmbColumns->currentText().isEmpty() ||
        cmbColumns1->currentText().isEmpty()) {
      QApplication::beep();
      return false;
    }
    // Both columns travel in one string, cmbColumns first: Start and End become Start|End.
    argument = cmbColumns->currentText() + QLatin1Char('|') + cmbColumns1->currentText();
  }
  // Decimals and widths are counts typed in the session's form; the command and the recorded line
  // take them in machine form. The date mask is a text.
  QString width = txtWidthDecs->text();
  // isVisibleTo asks whether the box would show within this dialog, so the test also holds while
  // the dialog itself is not on screen. A hidden box is not checked, and its text is passed on as
  // it is.
  if (txtWidthDecs->isVisibleTo(this) && kind != QLatin1String("NumberToDate")) {
    const std::optional<double> typed = ReadCountBox(txtWidthDecs, BoxCaption(lblWidthDecs->text()));
    if (!typed) return false;
    width = MachineSignificant(*typed, 15);
  }
  setCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  // The tab lets go of its rows while the table's columns change, and shows them again after.
  WorkspaceWindow* workspace = WorkspaceOf(qobject_cast<frmMain*>(parentForm_.data()));
  clsBrowseTable* tab = workspace ? workspace->CurrentBrowserTable() : nullptr;
  if (tab) tab->Detach();
  const QString name = txtColumnName->text();
  const bool ok = AddCalculatedColumnCommand(table_->TableName, name, kind, width, argument, conn_);
  // Runs whether or not the command succeeded, since the tab was detached in either case.
  if (tab) tab->Refresh(true);
  if (ok) {
    if (bMacroRecording) RecordScriptLines(AddCalculatedColumnScriptLines(table_->TableName, name, kind, width, argument));
    ShowMessage(name + GetMessageText(448, QStringLiteral(" added")), vbInformation);
    WriteSetting(kSettingsSection, QStringLiteral("CalculatedColumnName"), Variant(name));
    WriteSetting(kSettingsSection, QStringLiteral("CalculatedColumnType"), Variant(kind));
    WriteSetting(kSettingsSection, QStringLiteral("CalculatedColumnWidthDecs"), Variant(width));
    WriteSetting(kSettingsSection, QStringLiteral("CalculatedColumnCriteria"), Variant(txtCriteria->toPlainText()));
    // Holds the width as typed, because Current reads the box, while the setting above holds the
    // machine form.
    const QString entry = RecentFormulaEntry(Current());
    changed_ = false;
    recent_.Add(entry);
    FillRecentList();
    (void)table_->Refresh();  // the new column joins the lists of later kinds
  } else if (LastErrorCancelled()) {
    (void)table_->Refresh();  // a Cancel may have kept the column
  }
  unsetCursor();
  QCoreApplication::processEvents();
  return ok;
}

// Acts on a pick from the recent list: index 0 is the heading and does nothing, the last index
// offers to reset the list, and the ones between restore a formula.
void frmAddCalculatedColumns::ApplyRecent(int index) {
  if (loading_ || index <= 0) return;
  if (index == cmbRecent->count() - 1) {
    const int answer = CurrentMessageSink().Show(
        GetMessageText(-1, QStringLiteral("Are you sure that you would like to remove all recent items from the list?")),
        vbYesNo | vbQuestion, GetMessageText(-1, QStringLiteral("Confirm")));
    if (answer == vbYes) recent_.Reset();
    // Refilled after a No as well, which moves the selection from the reset entry back to the
    // heading.
    FillRecentList();
    return;
  }
  const CalculatedColumnDefinition d = ParseRecentFormulaEntry(cmbRecent->itemText(index));
  cmbRecent->setCurrentIndex(0);
  txtColumnName->setText(d.name);
  const int k = cmbTypes->findText(d.kind, Qt::MatchExactly);
  if (k >= 0) {
    cmbTypes->setCurrentIndex(k);
    SetUpKind();
  }
  // Starts again from d.name, because SetUpKind may have replaced the name with the kind's. The
  // formula, columns and width follow for the same reason: set any earlier, they could be lost.
  txtColumnName->setText(table_ ? svUniqueColumnName(conn_, table_->TableName, d.name) : d.name);
  txtCriteria->setPlainText(d.formula);
  if (!d.column1.isEmpty()) SelectComboItem(cmbColumns, d.column1);
  if (!d.column2.isEmpty()) SelectComboItem(cmbColumns1, d.column2);
  lblWidthDecs->setText(d.widthLabel);
  txtWidthDecs->setText(d.width);
}

// Runs the formula builder on the current formula. Text goes in and comes back through the global
// CriteriaText, and bCriteriaCancelled tells whether to take it, so both must be set before exec.
void frmAddCalculatedColumns::OpenFormulaBuilder() {
  if (!table_) return;
  QueryMode = 1;
  frmQuery builder;
  builder.bCriteriaOnly = true;
  CriteriaText = txtCriteria->toPlainText();
  if (!builder.Initialize({ObjectVariant(conn_), Variant(table_->TableName), WidgetVariant(this)})) return;
  // setParent without flags would make the builder a child widget inside this dialog; passing
  // Qt::Dialog keeps it a window of its own.
  builder.setParent(this, builder.windowFlags() | Qt::Dialog);
  builder.adjustSize();
  PositionForm(&builder, 0, this);
  QCoreApplication::processEvents();
  const QTextCursor c = txtCriteria->textCursor();
  // The selection is handed over as start and length: characters 3 up to 8 give start 3 and length
  // 5.
  builder.SetEditorState({builder.txtExpr->toPlainText(), c.selectionStart(), c.selectionEnd() - c.selectionStart()});
  bCriteriaCancelled = true;  // a builder closed any other way than Finished gives nothing
  builder.exec();
  builder.setParent(nullptr);
  if (!bCriteriaCancelled) txtCriteria->setPlainText(CriteriaText);
}

// Fills the form from a saved formula file. False means that nothing was taken over and the boxes
// are unchanged; cmdLoad_Click then asks for another file.
bool frmAddCalculatedColumns::LoadFromFile(const QString& path) {
  CalculatedColumnDefinition d;
  if (!ReadFormulaFile(path, d)) return false;
  if (d.name.isEmpty() || d.kind.isEmpty() || d.formula.isEmpty()) {
    ShowMessage(GetMessageText(1265, QStringLiteral("The selected file is not a calculated column save file")), vbCritical);
    return false;
  }
  txtColumnName->setText(d.name);
  const int k = cmbTypes->findText(d.kind, Qt::MatchExactly);
  if (k >= 0) {
    cmbTypes->setCurrentIndex(k);
    // Must precede the lines below, as it clears the formula and fills the lists from which
    // SelectComboItem picks. It also sets the width label, which is not taken from the file here.
    SetUpKind();
  }
  txtColumnName->setText(table_ ? svUniqueColumnName(conn_, table_->TableName, d.name) : d.name);
  txtWidthDecs->setText(d.width);
  txtCriteria->setPlainText(d.formula);
  if (!d.column1.isEmpty()) SelectComboItem(cmbColumns, d.column1);
  if (!d.column2.isEmpty()) SelectComboItem(cmbColumns1, d.column2);
  return true;
}

bool frmAddCalculatedColumns::SaveToFile(const QString& path) {
  if (WriteFormulaFile(path, Current())) return true;
  ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + path, vbCritical);
  return false;
}

void frmAddCalculatedColumns::cmdLoad_Click() {
  // Repeats the choice until a file loads or the user chooses none.
  for (;;) {
    const QString path = ChooseFile(parentForm_ ? parentForm_.data() : this,
                                    GetMessageText(1263, QStringLiteral("Select Calculated Column Save File")), false);
    if (path.isEmpty() || LoadFromFile(path)) return;
  }
}

void frmAddCalculatedColumns::cmdSave_Click() {
  // LoadFromFile rejects a file without a name or formula, so one is not written either.
  if (txtColumnName->text().isEmpty() || txtCriteria->toPlainText().isEmpty()) {
    QApplication::beep();
    return;
  }
  const QString path =
      ChooseFile(parentForm_ ? parentForm_.data() : this, GetMessageText(1266, QStringLiteral("Save Calculated Column")), true);
  if (!path.isEmpty()) (void)SaveToFile(path);
}

void frmAddCalculatedColumns::cmdClear_Click() {
  // An empty formula needs no question; the focus returns to the box whatever the answer.
  if (!txtCriteria->toPlainText().isEmpty() &&
      CurrentMessageSink().Show(GetMessageText(555, QStringLiteral("Are you sure?")), vbYesNo | vbQuestion, QStringLiteral("Confirm")) == vbYes)
    txtCriteria->clear();
  txtCriteria->setFocus();
}

void frmAddCalculatedColumns::cmdClose_Click() {
  // changed_ is cleared only by Initialize and by a successful Add, so the question also comes
  // after an Add that failed.
  if (changed_ &&
      CurrentMessageSink().Show(GetMessageText(449, QStringLiteral("You have not clicked the Add button yet. Are you sure that you "
                                                                   "would like to close this dialog?")),
                                vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) != vbYes)
    return;
  accept();
}

bool frmAddCalculatedColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtCriteria->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    OpenFormulaBuilder();
    // Consumes the double-click, so the text box does not also select the word under the mouse.
    return true;
  }
  return DialogForm::eventFilter(watched, event);
}

// Saves the recent list and releases the table and connection, once, whether done or the
// destructor comes first. Without a table Initialize never restored the list, so returning here
// keeps an unfilled list from being saved over the stored one.
void frmAddCalculatedColumns::Closing() {
  if (closed_ || !table_) return;
  closed_ = true;
  recent_.Save(kRecentSection);
  table_.reset();
  conn_.reset();
}

void frmAddCalculatedColumns::done(int result) {
  // Ends the work on the table before the base class closes the dialog.
  Closing();
  DialogForm::done(result);
}

void RegisterAddCalculatedColumnsForm() {
  // The factory builds a new form at each call, so no state carries over from an earlier dialog
  // except through settings and the recent list.
  RegisterFormFactory(QStringLiteral("frmAddCalculatedColumns"), [] { return std::make_unique<frmAddCalculatedColumns>(); });
}

}  // namespace tl
