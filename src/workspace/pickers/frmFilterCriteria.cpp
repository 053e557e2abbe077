// The filter dialog of a table tab: the table's columns, an operator pad and the expression box.

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "data/ado/Ado.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/pickers/PickerForms.h"
#include "workspace/tabs/EditCommands.h"

namespace tl {

namespace {

// Two quote characters, the same text as the tag of pad button 14. InsertFilterText compares
// against it to treat that button apart from the others, so the two must stay equal.
const QString kQuotes = QStringLiteral("\"\"");

// One button of the pads. The caption is what the user sees and the tag is what goes into the
// expression: "And" inserts "AND". The index is the button's slot in cmdOperators, so it must be
// unique; 8 to 11 and 28 to 30 are not used.
struct PadButton {
  int index;
  const char* caption;
  const char* tag;
  int row, col, span;  // place in its pad
  bool digitPad;
};

// Both pads: digits and wildcards, then comparisons and logic.
constexpr PadButton kPad[] = {
    {17, "7", "7", 0, 0, 1, true},  {18, "8", "8", 0, 1, 1, true},   {19, "9", "9", 0, 2, 1, true},
    {12, "%", "%", 0, 3, 1, true},  {20, "4", "4", 1, 0, 1, true},   {21, "5", "5", 1, 1, 1, true},
    {22, "6", "6", 1, 2, 1, true},  {13, "*", "*", 1, 3, 1, true},   {23, "1", "1", 2, 0, 1, true},
    {24, "2", "2", 2, 1, 1, true},  {25, "3", "3", 2, 2, 1, true},   {14, "\"", "\"\"", 2, 3, 1, true},
    {26, "0", "0", 3, 0, 1, true},  {27, ".", ".", 3, 1, 1, true},   {15, "(", "(", 3, 2, 1, true},
    {16, ")", ")", 3, 3, 1, true},  {0, "=", "=", 0, 0, 1, false},   {1, ">=", ">=", 0, 1, 1, false},
    {2, ">", ">", 0, 2, 1, false},  {5, "<>", "<>", 0, 3, 1, false}, {3, "<=", "<=", 1, 0, 1, false},
    {4, "<", "<", 1, 1, 1, false},  {31, "Like", "LIKE", 1, 2, 2, false}, {6, "And", "AND", 2, 0, 2, false},
    {7, "Or", "OR", 2, 2, 2, false},
};

}  // namespace

// "Unit Price" becomes "[Unit Price]", while "Price" stays as it is. A blank is the one character
// that brings the brackets.
QString QuoteColumnName(const QString& name) {
  return name.contains(QLatin1Char(' ')) ? QLatin1Char('[') + name + QLatin1Char(']') : name;
}

frmFilterCriteria::frmFilterCriteria(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Filter Criteria"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  lstColumns = new QListWidget(this);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  txtExpr = new QPlainTextEdit(this);
  txtExpr->setObjectName(QStringLiteral("txtExpr"));
  txtExpr->setMinimumHeight(80);
  cmdDone = MakePickerButton(this, "cmdDone", QStringLiteral("&Finished"));
  cmdClear = MakePickerButton(this, "cmdClear", QStringLiteral("C&lear"));
  cmdCancel = MakePickerButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakePickerButton(this, "cmdHelp", QStringLiteral("&Help"));

  auto* digits = new QGridLayout;
  auto* logic = new QGridLayout;
  // The highest index in kPad is 31, hence 32 slots. A button with a higher index needs a larger
  // vector, because the loop below stores by index without a range check. Slots without a button
  // stay null, which cmdOperators_Click tests for.
  cmdOperators.assign(32, nullptr);
  for (const PadButton& p : kPad) {
    auto* b = new QPushButton(QString::fromLatin1(p.caption), this);
    b->setObjectName(QStringLiteral("cmdOperators_%1").arg(p.index));
    b->setProperty("Tag", QString::fromLatin1(p.tag));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // a pad button.
    b->setAutoDefault(false);
    (p.digitPad ? digits : logic)->addWidget(b, p.row, p.col, 1, p.span);
    cmdOperators[static_cast<size_t>(p.index)] = b;
    const int index = p.index;
    connect(b, &QPushButton::clicked, this, [this, index] { cmdOperators_Click(index); });
  }

  auto* columnsBox = new QGroupBox(QStringLiteral("Columns"), this);
  (new QVBoxLayout(columnsBox))->addWidget(lstColumns);
  auto* pads = new QVBoxLayout;
  pads->addLayout(digits);
  pads->addLayout(logic);
  pads->addStretch();
  auto* buttons = ButtonColumn({cmdDone, cmdClear, cmdCancel}, {cmdHelp});
  auto* upper = new QHBoxLayout;
  upper->addWidget(columnsBox, 1);
  upper->addLayout(pads);
  upper->addLayout(buttons);
  auto* formulaBox = new QGroupBox(QStringLiteral("Formula"), this);
  (new QVBoxLayout(formulaBox))->addWidget(txtExpr);
  auto* all = new QVBoxLayout(this);
  all->addLayout(upper, 1);
  all->addWidget(formulaBox);

  connect(lstColumns, &QListWidget::itemDoubleClicked, this, [this] { lstColumns_DblClick(); });
  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

frmFilterCriteria::~frmFilterCriteria() = default;

// Binds a table object of its own to the named table, then fills the box from the global
// FilterCriteria and the list from the table's columns. Missing arguments read as empty Variants,
// and without a connection the root main window's is used. When the table cannot be bound it
// returns before the box and the list are touched.
bool frmFilterCriteria::Initialize(const std::vector<Variant>& args) {
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : Variant(); };
  // While this is set, lstColumns_DblClick ignores double-clicks. It is lowered once the list is
  // complete.
  bInitializing_ = true;
  LocalizeShellForm(this);
  bFilterCancelled = false;
  std::shared_ptr<ado::Connection> conn = VariantObject<ado::Connection>(arg(0));
  if (!conn) {
    if (frmMain* root = RootMainForm()) conn = root->oConn;
  }
  auto table = std::make_shared<clsADOTable>();
  if (!table->Init(conn, nullptr, arg(1).ToString())) return false;
  table_ = table;

  txtExpr->setPlainText(FilterCriteria);
  // setPlainText leaves the caret at the start. Moving it to the end makes the pad extend the
  // existing filter.
  if (!FilterCriteria.isEmpty()) txtExpr->moveCursor(QTextCursor::End);
  lstColumns->clear();
  const int n = table_->ColumnsCount();
  for (int i = 0; i < n; ++i) {
    // Columns are asked for by position, counted from 0; one without field information is left out
    // of the list.
    if (const std::optional<ado::FieldInfo> c = table_->Columns(Variant(static_cast<int32_t>(i)))) lstColumns->addItem(c->name);
  }
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(0);
  bInitializing_ = false;
  return true;
}

// Puts text at the caret, or over the selection, and moves the caret to where the next piece
// belongs. The pad and the column list both come through here, so the spacing rules live in this
// one place.
void frmFilterCriteria::InsertFilterText(const QString& text) {
  // Digits and the point go in without blanks, so clicks on 1, 2, . and 5 build "12.5". Operators
  // get a blank on each side that needs one.
  const QString sep = text == QLatin1String(".") || (text >= QLatin1String("0") && text <= QLatin1String("9"))
                          ? QString()
                          : QStringLiteral(" ");
  // textCursor gives a copy. Edits through it change the text at once, but the caret the user sees
  // moves only when setTextCursor hands the copy back.
  QTextCursor cursor = txtExpr->textCursor();
  const QString all = txtExpr->toPlainText();

  if (text == kQuotes) {
    // A selection of two or more characters is wrapped where it stands: Smith becomes "Smith" with
    // its quotes. With a shorter selection or none, an empty pair is added instead.
    if (cursor.selectedText().size() >= 2) {
      cursor.insertText(QLatin1Char('"') + cursor.selectedText() + QLatin1Char('"'));
    } else {
      // The pair goes at the very end, wherever the caret is, and the caret between the quotes.
      cursor.clearSelection();
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(kQuotes + QLatin1Char(' '));
      // all still holds the text from before the insertion, so its length is where the first quote
      // now stands. For "City =" that is 6, and the caret at 7 falls between the quotes.
      cursor.setPosition(static_cast<int>(all.size()) + 1);
    }
    txtExpr->setTextCursor(cursor);
    txtExpr->setFocus();
    return;
  }

  // A selection is replaced by the bare text, because the blanks around it are already as the user
  // left them.
  if (cursor.hasSelection()) {
    cursor.insertText(text);
  } else {
    const int at = cursor.position();
    // No second blank is put in front when one is there or the box starts here. With the caret
    // after "Price", "=" gives "Price = " and a following 5 gives "Price = 5".
    if (at == 0 || all.at(at - 1) == QLatin1Char(' '))
      cursor.insertText(text + sep);
    else
      cursor.insertText(sep + text + sep);
  }
  // Steps over closing brackets, commas and blanks behind the inserted text. Inserting Price
  // between the brackets of "()" gives "( Price )" with the caret at 8; it moves on to 9, so the
  // next operator lands after the bracket. Digits skip this, since more of the number may follow.
  if (!sep.isEmpty()) {
    const QString now = txtExpr->toPlainText();
    int at = cursor.position();
    while (at < now.size() && (now.at(at) == QLatin1Char(')') || now.at(at) == QLatin1Char(',') || now.at(at) == QLatin1Char(' ')))
      ++at;
    cursor.setPosition(at);
  }
  txtExpr->setTextCursor(cursor);
  txtExpr->setFocus();
}

void frmFilterCriteria::lstColumns_DblClick() {
  if (bInitializing_ || !lstColumns->currentItem()) return;
  InsertFilterText(QuoteColumnName(lstColumns->currentItem()->text()));
}

void frmFilterCriteria::cmdOperators_Click(int index) {
  // Covers indexes out of range as well as the empty slots of the pad.
  if (index < 0 || index >= static_cast<int>(cmdOperators.size()) || !cmdOperators[static_cast<size_t>(index)]) return;
  InsertFilterText(cmdOperators[static_cast<size_t>(index)]->property("Tag").toString());
}

void frmFilterCriteria::cmdDone_Click() {
  // The converted text is both what the database tries and what is stored, so the filter that
  // passed the test is the one used. The box itself keeps the user's wildcards.
  const QString criteria = svLikeWildcards(txtExpr->toPlainText());
  // A formula the database refuses is said in words and stays here, as typed, to be mended.
  if (table_) {
    const QString refusal = TableFilterError(table_->oConn, table_->TableName, criteria);
    // An empty refusal means the database accepted the filter. Otherwise FilterCriteria keeps its
    // former value and the dialog stays open.
    if (!refusal.isEmpty()) {
      ShowMessage(refusal, vbCritical, windowTitle());
      txtExpr->setFocus();
      return;
    }
  }
  FilterCriteria = criteria;
  accept();
}

void frmFilterCriteria::cmdCancel_Click() {
  bFilterCancelled = true;
  reject();
}

// Empties the box only; FilterCriteria changes when the user confirms with Finished.
void frmFilterCriteria::cmdClear_Click() {
  if (!txtExpr->toPlainText().isEmpty()) {
    const int answer = CurrentMessageSink().Show(GetMessageText(555, QStringLiteral("Are you sure?")), vbYesNo | vbQuestion,
                                                 GetMessageText(450, QStringLiteral("Confirm")));
    if (answer == vbYes) txtExpr->clear();
  }
  txtExpr->setFocus();
}

// The names are the keys by which the dialogs are created, so a change here must be made at the
// callers too. A factory builds a new form without a parent at each request, so no state carries
// over in the form's members from one opening to the next.
void RegisterPickerForms() {
  RegisterFormFactory(QStringLiteral("frmSelectTable"), [] { return std::make_unique<frmSelectTable>(); });
  RegisterFormFactory(QStringLiteral("frmSelectField"), [] { return std::make_unique<frmSelectField>(); });
  RegisterFormFactory(QStringLiteral("frmSelectFields"), [] { return std::make_unique<frmSelectFields>(); });
  RegisterFormFactory(QStringLiteral("frmSelectGroupColumns"), [] { return std::make_unique<frmSelectGroupColumns>(); });
  RegisterFormFactory(QStringLiteral("frmPassword"), [] { return std::make_unique<frmPassword>(); });
  RegisterFormFactory(QStringLiteral("frmFilterCriteria"), [] { return std::make_unique<frmFilterCriteria>(); });
}

}  // namespace tl
