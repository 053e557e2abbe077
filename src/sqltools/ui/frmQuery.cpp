/*
 * Builds a dialog in which the user composes an SQL condition on one table by double-clicking
 * columns and functions, pressing operator keys or typing. Initialize has to run before the form
 * is used: it binds the table and fills the lists that the click handlers read. Insertions from
 * the lists and keys go through one path, which takes the editor's text and selection as a value,
 * changes it and writes it back. Finishing either just leaves the condition in CriteriaText, when
 * only criteria are wanted, or packs the options into a QueryRequest, runs it and closes on
 * success.
 */
#include "sqltools/ui/frmQuery.h"

#include "analysis/common/ui/AnalysisDialogParts.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/startup/ShellGlobals.h"
#include "sqltools/QueryCommand.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tl {

namespace {

// The caption is what the key shows, the tag what it inserts, and they can differ: "And" inserts
// AND, and "&&" shows as a single & because Qt reads one & in a caption as a shortcut mark.
struct OperatorButton {
  const char* caption;
  const char* tag;
  const char* tip;
};

// The 33 buttons by index: caption, inserted text, tool tip.
constexpr OperatorButton kOperators[33] = {
    {"=", "=", ""},
    {">=", ">=", ""},
    {">", ">", ""},
    {"<=", "<=", ""},
    {"<", "<", ""},
    {"<>", "<>", ""},
    {"And", "AND", "Logical AND - All conditions must be true"},
    {"Or", "OR", "Logical OR - One or more of the conditions must be true"},
    {"Not", "NOT", "Logical NOT - Reverse the result of a condition"},
    {"+", "+", "Add"},
    {"-", "-", "Subtract"},
    {"*", "*", "Multiply"},
    {"/", "/", "Divide"},
    {"^", "^", "Exponent"},
    {"\"", "\"\"", "Insert text between double quotes"},
    {"(", "(", "Open parenthesis"},
    {")", ")", "Close parenthesis"},
    {"7", "7", ""},
    {"8", "8", ""},
    {"9", "9", ""},
    {"4", "4", ""},
    {"5", "5", ""},
    {"6", "6", ""},
    {"1", "1", ""},
    {"2", "2", ""},
    {"3", "3", ""},
    {"0", "0", ""},
    {".", ".", "Decimal point"},
    {"Is Null", "IS NULL", "ex: Name IS NULL"},
    {"Between", "BETWEEN", "ex: Amount Between 100 And 200"},
    {"&&", "&", "Used to concatenate text fields"},
    {"Like", "LIKE", "ex: Name Like 'JOHN%'"},
    {"Date", "", "Insert a date"},
};

// Positions in kOperators, to be changed along with that table. The Date entry has an empty tag,
// since its text is only known once a date has been picked.
constexpr int kDateButton = 32;
constexpr int kQuoteButton = 14;

// The pad, four rows of six places (-1 empty), and the criterion rows.
constexpr int kPad[4][6] = {{12, 13, -1, 17, 18, 19}, {11, 15, -1, 20, 21, 22}, {10, 16, -1, 23, 24, 25}, {9, 14, 32, 26, 27, 30}};
// Values here are indexes into kOperators. Together with kPad these rows place each of the 33
// buttons exactly once; an index left out would give a button that is in no grid.
constexpr int kCriterionNarrow[6] = {0, 1, 2, 3, 4, 5};
constexpr int kCriterionWide[2][3] = {{6, 7, 8}, {29, 31, 28}};

// The settings section that Initialize reads WriteQRY from and cmdDone_Click writes the three
// output choices to.
const QString kSettings = QStringLiteral("Settings");

}  // namespace

// Creates the widgets and connections only; whatever depends on the table or the connection waits
// for Initialize. Object names matter here, because some widgets are later found by name.
frmQuery::frmQuery(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Query"));
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* Frame1 = new QGroupBox(QStringLiteral("Columns"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  lstColumns = new QListWidget(Frame1);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  (new QVBoxLayout(Frame1))->addWidget(lstColumns);

  auto* Frame2 = new QGroupBox(QStringLiteral("Functions"), this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  cmbFunctionTypes = MakeFormCombo(Frame2, "cmbFunctionTypes");
  lstFunctions = new QListWidget(Frame2);
  lstFunctions->setObjectName(QStringLiteral("lstFunctions"));
  // Without mouse tracking the list would emit itemEntered only while a mouse button is held, and
  // the tips would not follow the pointer.
  lstFunctions->setMouseTracking(true);
  auto* f2 = new QVBoxLayout(Frame2);
  f2->addWidget(cmbFunctionTypes);
  f2->addWidget(lstFunctions);

  Frame8 = new QGroupBox(this);
  Frame8->setObjectName(QStringLiteral("Frame8"));
  FrameCriterion = new QGroupBox(this);
  FrameCriterion->setObjectName(QStringLiteral("FrameCriterion"));
  cmdOperators.resize(33);
  for (int i = 0; i < 33; ++i) {
    // These are the indexes that occur in kPad, so a button's parent is the group box whose grid
    // receives it below. Moving a button between the tables means changing this test too.
    const bool pad = (i >= 9 && i <= 27) || i == 30 || i == 32;
    auto* b = new QPushButton(QString::fromUtf8(kOperators[i].caption), pad ? Frame8 : FrameCriterion);
    b->setObjectName(QStringLiteral("cmdOperators_%1").arg(i));
    b->setToolTip(QString::fromUtf8(kOperators[i].tip));
    // OperatorClick reads this property back to learn what to insert.
    b->setProperty("Tag", QString::fromUtf8(kOperators[i].tag));
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter could press an
    // operator key.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);  // the editor keeps its caret
    // Narrow keys, as on a calculator; the wide criterion words span two places.
    const bool wide = (i >= 6 && i <= 8) || i == 28 || i == 29 || i == 31;
    if (!wide) b->setMaximumWidth(i == 32 ? 56 : 44);
    cmdOperators[static_cast<size_t>(i)] = b;
    connect(b, &QPushButton::clicked, this, [this, i] { OperatorClick(i); });
  }
  auto* padGrid = new QGridLayout(Frame8);
  // A -1 leaves its cell empty: row 0 has "/" and "^" in columns 0 and 1, nothing in column 2,
  // then 7, 8 and 9 in columns 3 to 5.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c)
      if (kPad[r][c] >= 0) padGrid->addWidget(cmdOperators[static_cast<size_t>(kPad[r][c])], r, c);
  auto* critGrid = new QGridLayout(FrameCriterion);
  for (int c = 0; c < 6; ++c) critGrid->addWidget(cmdOperators[static_cast<size_t>(kCriterionNarrow[c])], 0, c);
  // Each wide button covers two of the six columns below the narrow row: r = 1, c = 2 puts "Is
  // Null" in grid row 2, columns 4 and 5.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) critGrid->addWidget(cmdOperators[static_cast<size_t>(kCriterionWide[r][c])], r + 1, 2 * c, 1, 2);

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform query"));
  cmdFields = MakeFormButton(this, "cmdFields", QStringLiteral("F&ields..."), QStringLiteral("Select columns to include"));
  cmdOrder = MakeFormButton(this, "cmdOrder", QStringLiteral("&Order..."), QStringLiteral("Select output order"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdClear = MakeFormButton(this, "cmdClear", QStringLiteral("C&lear"), QStringLiteral("Clear query criteria"));
  auto* FrameBtn = ButtonColumn({cmdDone, cmdFields, cmdOrder, cmdHelp, cmdCancel, cmdClear});

  frameFormula = new QGroupBox(QStringLiteral("Formula"), this);
  frameFormula->setObjectName(QStringLiteral("frameFormula"));
  txtExpr = new QPlainTextEdit(frameFormula);
  txtExpr->setObjectName(QStringLiteral("txtExpr"));
  txtExpr->setMinimumHeight(60);
  // A text edit gets its mouse events through its viewport, so a filter on txtExpr itself would
  // miss the double clicks that eventFilter handles.
  txtExpr->viewport()->installEventFilter(this);
  (new QVBoxLayout(frameFormula))->addWidget(txtExpr);

  frameOptions = new QGroupBox(QStringLiteral("Options"), this);
  frameOptions->setObjectName(QStringLiteral("frameOptions"));
  chk2XLS = MakeFormCheck(frameOptions, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(frameOptions, "chk2TBL", QStringLiteral("Write Results To Table"));
  chkLimitRows = MakeFormCheck(frameOptions, "chkLimitRows", QStringLiteral("Limit # Rows To"));
  txtLimit = MakeFormLineEdit(frameOptions, "txtLimit");
  // Matches the unchecked box at the start; the toggled connection below keeps the two in step
  // afterwards.
  txtLimit->setEnabled(false);
  chkSaveAsQuery = MakeFormCheck(frameOptions, "chkSaveAsQuery", QStringLiteral("Save As Query"));
  auto* opts = new QGridLayout(frameOptions);
  opts->addWidget(chk2XLS, 0, 0);
  opts->addWidget(chk2TBL, 1, 0);
  opts->addWidget(chkLimitRows, 0, 1);
  opts->addWidget(txtLimit, 0, 2);
  opts->addWidget(chkSaveAsQuery, 1, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // The names come out as Panel1 and Panel2, which UpdateStatus looks up. The first pane takes the
  // spare width.
  for (int i = 0; i < 2; ++i) {
    auto* pane = new QLabel(StatusBar1);
    pane->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
    StatusBar1->addWidget(pane, i == 0 ? 1 : 0);
  }

  // Never shown by this form: its check marks are the store for the output columns, which
  // OutputFieldList turns into the field list.
  lstSelectedColumns = new QListWidget(this);
  lstSelectedColumns->setObjectName(QStringLiteral("lstSelectedColumns"));
  lstSelectedColumns->hide();
  // The order the group-column picker reads and writes back.
  for (const char* name : {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol"}) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString::fromLatin1(name));
    list->hide();
  }

  auto* lists = new QHBoxLayout;
  lists->addWidget(Frame1, 1);
  lists->addWidget(Frame2, 1);
  lists->addLayout(FrameBtn);
  auto* operators = new QHBoxLayout;
  operators->addWidget(Frame8);
  operators->addWidget(FrameCriterion);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(operators);
  layout->addWidget(frameFormula);
  layout->addWidget(frameOptions);
  layout->addWidget(StatusBar1);

  connect(lstColumns, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ColumnDoubleClick(lstColumns->row(item)); });
  connect(lstFunctions, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { FunctionDoubleClick(lstFunctions->row(item)); });
  // The row can be -1 when nothing is current, hence the range test. ChooseCategory stores the
  // descriptions before it selects a row, so the tip belongs to the new category.
  connect(lstFunctions, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < static_cast<int>(funcDescriptions_.size())) lstFunctions->setToolTip(funcDescriptions_[static_cast<size_t>(row)]);
  });
  // While the pointer moves, the tip follows the hovered entry rather than the selected one, and
  // is emptied where there is no description.
  connect(lstFunctions, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    const int row = lstFunctions->row(item);
    lstFunctions->setToolTip(row >= 0 && row < static_cast<int>(funcDescriptions_.size()) ? funcDescriptions_[static_cast<size_t>(row)] : QString());
  });
  // Adding the first item to an empty combo box makes it current and emits this signal, so the
  // flag keeps Initialize's filling loop from choosing a category half way.
  connect(cmbFunctionTypes, &QComboBox::currentIndexChanged, this, [this](int k) {
    if (!bFillingCategories) ChooseCategory(k);
  });
  connect(cmdDone, &QPushButton::clicked, this, &frmQuery::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmQuery::cmdCancel_Click);
  connect(cmdClear, &QPushButton::clicked, this, &frmQuery::cmdClear_Click);
  connect(cmdFields, &QPushButton::clicked, this, &frmQuery::cmdFields_Click);
  connect(cmdOrder, &QPushButton::clicked, this, &frmQuery::cmdOrder_Click);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  // clicked fires for the user's clicks but not for setChecked, so the two handlers can uncheck
  // each other's box without calling each other. The limit box uses toggled, which also reports
  // changes made by code.
  connect(chk2TBL, &QCheckBox::clicked, this, &frmQuery::chk2TBL_Click);
  connect(chkSaveAsQuery, &QCheckBox::clicked, this, &frmQuery::chkSaveAsQuery_Click);
  connect(chkLimitRows, &QCheckBox::toggled, txtLimit, &QWidget::setEnabled);
}

frmQuery::~frmQuery() = default;

// Prepares the form for one table and returns false when none can be bound. CriteriaText supplies
// the starting text and bCriteriaOnly decides between a full query and a plain condition, so both
// must be set before the call.
bool frmQuery::Initialize(const std::vector<Variant>& args) {
  bBusy = true;
  LocalizeShellForm(this);
  bCriteriaCancelled = false;
  LoadOutputOptions(this);
  // Comes after LoadOutputOptions so that the rule below has the last word on chk2TBL. A missing
  // setting counts as 0, unchecked.
  chkSaveAsQuery->setChecked(ReadSetting(kSettings, QStringLiteral("WriteQRY"), Variant(0), true).ToDouble() != 0);
  // A view is saved without order and is never also a table.
  if (chkSaveAsQuery->isChecked()) {
    chk2TBL->setChecked(false);
    cmdOrder->setEnabled(false);
  }
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  parentForm_ = ArgsOwnerWindow(args);
  txtExpr->setPlainText(CriteriaText);
  if (!bCriteriaOnly) {
    setWindowTitle(GetMessageText(676, QStringLiteral("Query From ")) + table_->TableName);
  } else {
    // Only a condition is wanted, so output options have no meaning; the editor's minimum height
    // grows by the height the hidden group would have asked for.
    frameOptions->hide();
    txtExpr->setMinimumHeight(txtExpr->minimumHeight() + frameOptions->sizeHint().height());
    setWindowTitle(GetMessageText(675, QStringLiteral("Where Criteria For ")) + table_->TableName);
  }
  // Drops a table name left by an earlier result, so that it cannot be taken for the outcome of
  // this query.
  ResultTableName.clear();
  mode_ = QueryMode;

  lstColumns->clear();
  lstSelectedColumns->clear();
  // Both lists skip the same missing columns and so keep matching rows. Every column starts
  // checked, which OutputFieldList reports as "*".
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> col = table_->Columns(Variant(static_cast<int32_t>(i)));
    if (!col) continue;
    lstColumns->addItem(col->name);
    auto* item = new QListWidgetItem(col->name, lstSelectedColumns);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  if (lstColumns->count() > 0) lstColumns->setCurrentRow(0);
  if (lstSelectedColumns->count() > 0) lstSelectedColumns->setCurrentRow(0);
  FillColumnLists(*table_, {findChild<QComboBox*>(QStringLiteral("cmbPSortCol")), findChild<QComboBox*>(QStringLiteral("cmbSSortCol")),
                            findChild<QComboBox*>(QStringLiteral("cmbTSortCol"))});

  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn_);
  // The function list depends on the database type; with no interface for the connection an empty
  // type is passed.
  categories_ = ReadFunctionSection(AppDataFile, dbi ? dbi->dbType : QString());
  cmbFunctionTypes->clear();
  lstFunctions->clear();
  bFillingCategories = true;
  for (const FunctionCategory& c : categories_) cmbFunctionTypes->addItem(c.name);
  bFillingCategories = false;

  // Disabling the frame also covers "=" (index 0), which the list of single buttons leaves out.
  if (mode_ == 1) {
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 28, 29, 31}) cmdOperators[static_cast<size_t>(i)]->setEnabled(false);
    FrameCriterion->setEnabled(false);
    chkLimitRows->setEnabled(false);
  }
  // Filling the combo box has already made item 0 current, so setCurrentIndex(0) emits no change;
  // the functions appear only because ChooseCategory is called directly.
  if (cmbFunctionTypes->count() > 0) {
    cmbFunctionTypes->setCurrentIndex(0);
    ChooseCategory(0);
  }
  bBusy = false;
  return true;
}

// Shows the functions of category k and ignores an index out of range. Entry and description are
// added in pairs, so a list row is also the index into funcDescriptions_. bBusy makes the
// double-click handlers do nothing meanwhile.
void frmQuery::ChooseCategory(int k) {
  if (k < 0 || k >= static_cast<int>(categories_.size())) return;
  bBusy = true;
  lstFunctions->clear();
  funcDescriptions_.clear();
  for (const FunctionEntry& f : categories_[static_cast<size_t>(k)].functions) {
    lstFunctions->addItem(f.entry);
    funcDescriptions_.push_back(f.description);
  }
  if (lstFunctions->count() > 0) lstFunctions->setCurrentRow(0);
  bBusy = false;
}

// The start is the lower end of the selection whichever way it was dragged, so the length is never
// negative; a bare caret gives length 0.
ExprEdit frmQuery::EditorState() const {
  const QTextCursor c = txtExpr->textCursor();
  return {txtExpr->toPlainText(), c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

// Rewrites the text only when it differs, because setPlainText resets the caret and the undo
// history. Positions are clamped to the text: with 5 characters, start 3 and length 4 select from
// 3 to 5, and start 7 leaves a caret at the end.
void frmQuery::SetEditorState(const ExprEdit& e) {
  if (txtExpr->toPlainText() != e.text) txtExpr->setPlainText(e.text);
  QTextCursor c = txtExpr->textCursor();
  const int size = static_cast<int>(e.text.size());
  const int start = std::clamp(e.selStart, 0, size);
  c.setPosition(start);
  c.setPosition(std::clamp(start + e.selLength, 0, size), QTextCursor::KeepAnchor);
  txtExpr->setTextCursor(c);
}

// Works on a copy of the editor's state, written back in one go. The tl:: prefix is needed: inside
// the class the bare name finds this method instead of the free function. Focus returns to the
// editor so that typing can go on.
void frmQuery::InsertExprText(const QString& text, int mode) {
  ExprEdit e = EditorState();
  tl::InsertExprText(e, text, mode);
  SetEditorState(e);
  txtExpr->setFocus();
}

// Inserts the button's tag at the selection; the date button asks for a date first.
void frmQuery::OperatorClick(int index) {
  if (index < 0 || index >= 33) return;
  if (index == kDateButton) {
    const Variant picked = PickDate(Variant::Date(OleDateFromDateTime(QDateTime::currentDateTime())), parentForm_ ? parentForm_.data() : this);
    // An empty result, as a Variant or as text, means no date was chosen, and the editor stays
    // untouched.
    if (picked.IsEmpty() || (picked.IsString() && picked.ToString().isEmpty())) return;
    // The delimiter is looked up for the connection, as databases differ in how they mark date
    // literals, and goes on both sides of the ISO date.
    const QString delimiter = svFieldSeparator(conn_, 7);
    InsertExprText(delimiter + FormatIsoDate(picked).ToString() + delimiter, 0);
    return;
  }
  InsertExprText(index == kQuoteButton ? QStringLiteral("\"\"") : cmdOperators[static_cast<size_t>(index)]->property("Tag").toString(), 0);
}

// A name with a blank needs brackets to be read as one identifier: Order Date is inserted as
// [Order Date], Amount as it stands.
void frmQuery::ColumnDoubleClick(int row) {
  if (bBusy || row < 0 || row >= lstColumns->count()) return;
  const QString name = lstColumns->item(row)->text();
  InsertExprText(name.contains(QLatin1Char(' ')) ? QLatin1Char('[') + name + QLatin1Char(']') : name, 0);
}

// Passes mode 1 where columns and operators pass 0, so the shared insert routine can tell a
// function entry from plain text.
void frmQuery::FunctionDoubleClick(int row) {
  if (bBusy || row < 0 || row >= lstFunctions->count()) return;
  InsertExprText(lstFunctions->item(row)->text(), 1);
}

// Drops the selection length first, so the search starts from a single position. When no parameter
// is found there, the editor keeps its old selection.
void frmQuery::SelectParamAtCaret() {
  ExprEdit e = EditorState();
  e.selLength = 0;
  if (tl::SelectParamAtCaret(e)) SetEditorState(e);
}

// Makes a double click in the formula select a whole parameter. The caret is moved to the clicked
// spot first, since the search starts from the caret. Returning true stops the editor from
// replacing the selection with its usual word selection; with no parameter there, the event passes
// on and the word is selected as normal.
bool frmQuery::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtExpr->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    txtExpr->setTextCursor(txtExpr->cursorForPosition(mouse->position().toPoint()));
    ExprEdit e = EditorState();
    if (tl::SelectParamAtCaret(e)) {
      SetEditorState(e);
      return true;
    }
  }
  return DialogForm::eventFilter(watched, event);
}

// Passing "n/a" as m2 leaves the second pane as it is, while an empty string clears it. The event
// loop runs once so that the text shows during long work, which also means that user input can be
// handled before this returns.
void frmQuery::UpdateStatus(const QString& m1, const QString& m2) {
  if (auto* p1 = StatusBar1->findChild<QLabel*>(QStringLiteral("Panel1"))) p1->setText(m1);
  if (m2 != QLatin1String("n/a"))
    if (auto* p2 = StatusBar1->findChild<QLabel*>(QStringLiteral("Panel2"))) p2->setText(m2);
  QCoreApplication::processEvents();
}

// Gives "*" when nothing is unchecked, which includes an empty list. With A, B and C and only B
// unchecked the result is "[A],[C]"; with all of them unchecked it is an empty string.
QString frmQuery::OutputFieldList() const {
  QStringList chosen;
  bool all = true;
  for (int i = 0; i < lstSelectedColumns->count(); ++i) {
    if (lstSelectedColumns->item(i)->checkState() == Qt::Checked)
      chosen << QLatin1Char('[') + lstSelectedColumns->item(i)->text() + QLatin1Char(']');
    else
      all = false;
  }
  return all ? QStringLiteral("*") : chosen.join(QLatin1Char(','));
}

// Empty for a query to be saved, in step with the disabled Order button, even if an order was
// picked earlier.
QString frmQuery::OrderByList() const {
  if (chkSaveAsQuery->isChecked() || !table_) return QString();
  return table_->KeyFieldList(true, true, QString());
}

// Choosing a table rules out saving as a query, and with that an output order becomes possible
// again. Unchecking the box changes nothing else.
void frmQuery::chk2TBL_Click() {
  if (chk2TBL->isChecked()) {
    chkSaveAsQuery->setChecked(false);
    cmdOrder->setEnabled(true);
  }
}

void frmQuery::chkSaveAsQuery_Click() {
  if (chkSaveAsQuery->isChecked()) chk2TBL->setChecked(false);
  cmdOrder->setEnabled(!chkSaveAsQuery->isChecked());
}

// In criteria-only use this stores the condition and closes, even when it is empty, without
// touching the settings. Otherwise the output choices are saved before the checks, so they are
// remembered even if the query is then refused. Each early return leaves the dialog open for
// another try.
void frmQuery::cmdDone_Click() {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn_);
  CriteriaText = FinishedCriteriaText(txtExpr->toPlainText(), mode_, UsesAnsiWildcards(dbi ? dbi->dbType : QString()));
  bCriteriaCancelled = false;
  if (bCriteriaOnly) {
    accept();
    return;
  }
  WriteSetting(kSettings, QStringLiteral("WriteTBL"), Variant(chk2TBL->isChecked() ? 1 : 0));
  WriteSetting(kSettings, QStringLiteral("WriteXLS"), Variant(chk2XLS->isChecked() ? 1 : 0));
  WriteSetting(kSettings, QStringLiteral("WriteQRY"), Variant(chkSaveAsQuery->isChecked() ? 1 : 0));
  // Tests the text as typed, not the CriteriaText made from it.
  if (txtExpr->toPlainText().isEmpty()) {
    ShowMessage(GetMessageText(679, QStringLiteral("Query not specified")));
    return;
  }
  QueryRequest r;
  if (chkLimitRows->isChecked()) {
    // No value means the box could not be read as a count, and the query is not started. A limit
    // of 0 is read but refused below; 1 is the smallest accepted.
    const std::optional<double> typed = ReadCountBox(txtLimit, QStringLiteral("Limit # Rows To"));
    if (!typed) return;
    r.limit = *typed;
    if (r.limit < 1) {
      ShowMessage(GetMessageText(680, QStringLiteral("Row Limit must be >= 1")));
      return;
    }
  }
  if (!table_) return;
  r.table = table_->TableName;
  r.criteria = CriteriaText;
  r.outputFieldList = OutputFieldList();
  r.orderByList = OrderByList();
  r.bQuery = chkSaveAsQuery->isChecked();
  r.bXLS = chk2XLS->isChecked();
  r.bTable = chk2TBL->isChecked();
  // Out of sight while the command runs, its modal loop kept; shown again when the command fails,
  // closed from out of sight when it succeeds.
  OutOfSight hidden(this);
  if (!QueryCommand(r, conn_)) return;
  // Recorded only after the command succeeded, so a macro does not pick up queries that failed.
  if (bMacroRecording) RecordScriptLines(QueryScriptLines(r));
  hidden.Keep();
  accept();
}

// Sets the flag as well as clearing the text, because an empty CriteriaText can also come from
// Finished in criteria-only use.
void frmQuery::cmdCancel_Click() {
  bCriteriaCancelled = true;
  CriteriaText.clear();
  reject();
}

// Asks only when there is text to lose; any answer but Yes keeps it. The focus goes back to the
// editor in each case.
void frmQuery::cmdClear_Click() {
  if (!txtExpr->toPlainText().isEmpty() &&
      CurrentMessageSink().Show(GetMessageText(555, QStringLiteral("Are you sure?")), vbYesNo | vbQuestion, QStringLiteral("Confirm")) == vbYes)
    txtExpr->clear();
  txtExpr->setFocus();
}

// The picker takes a shared pointer, but table_ stays the owner: the empty deleter keeps the
// temporary pointer from destroying the table. It does not keep the table alive either, so it must
// not be used once table_ is gone.
void frmQuery::cmdFields_Click() {
  if (!table_) return;
  (void)PickFields(this, ObjectVariant(std::shared_ptr<clsADOTable>(table_.get(), [](clsADOTable*) {})),
                   GetMessageText(677, QStringLiteral("Select Output Columns")));
}

// Hands over the table with the same non-owning pointer as cmdFields_Click. The order is read
// later, when OrderByList asks the table for its key fields.
void frmQuery::cmdOrder_Click() {
  if (!table_) return;
  (void)PickGroupColumns(this, ObjectVariant(std::shared_ptr<clsADOTable>(table_.get(), [](clsADOTable*) {})), true,
                         GetMessageText(678, QStringLiteral("Select Output Row Order")));
}

// The factory makes a new form for each request, so widget state does not carry over from one
// opening to the next. It has to be registered before the form is first asked for by name.
void RegisterQueryForm() {
  RegisterFormFactory(QString::fromLatin1(kFormQuery), [] { return std::make_unique<frmQuery>(); });
}

}  // namespace tl
