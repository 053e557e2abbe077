/*
 * Drives a modeless dialog that sorts a table's rows into bands of one column and totals another.
 * Initialize binds the table and fills the column lists; the band limits are then typed or
 * generated in Grid, checked by ValidateBands and passed to the clsStratify engine, which writes
 * its report back into the same grid. The grid therefore holds input before a run and results
 * after it, and flags such as bResultsShown, groupedRun_, bCanSave and bSaved tell which commands
 * fit. Save and Sample work on the last successful run, so they need one first. QueryUnload ends
 * every path: it stores the settings, decides what becomes of the result table and releases
 * engine, table and connection.
 */
#include "analysis/stratify/ui/frmStratify.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/digital/clsStats.h"
#include "analysis/stratify/StratifyCommands.h"
#include "analysis/stratify/clsStratify.h"
#include "analysis/stratify/ui/BandGrid.h"
#include "analysis/stratify/ui/StratifyForms.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "excel/clsExcel.h"
#include "excel/WorksheetOutput.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/VbFormat.h"
#include "shared/VbRandom.h"
#include "shared/ui/NumberBoxes.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

const QString kSettings = QStringLiteral("Settings");
constexpr int kTwips = 15;  // per pixel
// The grid gets this many band rows under its heading row, and both fill commands and
// ValidateBands stop at the same number. The limit arrays are sized from it too, so a change here
// carries through, except for the 64 written in the text of message 752.
constexpr int kBandRows = 64;

// The width the view's cells need to draw a column's texts whole.
int ColumnNeed(const QAbstractItemView* view, int column) { return view->sizeHintForColumn(column); }

// This text is entry 0 of both column lists, which is why an index of 0 or less is treated as "no
// column chosen" throughout the form.
QString None739() { return GetMessageText(739, QStringLiteral("-- None --")); }

// A count or size as the grid shows it (in the session's form, "1.234" in German), read back as a
// whole number: halves to even; anything that is no number reads 0.
long long GridWholeNumber(const QString& text) {
  // cmdSample_Click reads both the sample size and the count through this, so an empty size cell
  // means 0, that is, no sample from that band. With halves going to the even neighbour, 2.5 reads
  // as 2 and 3.5 as 4.
  const std::optional<double> x = ReadPersonNumber(text);
  if (!x) return 0;
  return static_cast<long long>(RoundHalfEven(*x));
}

}  // namespace

namespace {

// The width a dialog needs for the window manager to draw its whole title: the title in a bold face
// of the dialog's font, beside the title bar's icon and buttons. A box as narrow as its prompt
// had "Auto-Fill Bands" drawn "Auto-... Bands".
int WholeTitleWidth(const QWidget& dialog) {
  constexpr int kTitleBarButtons = 160;  // an icon and three buttons with their spacing
  QFont bold = dialog.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + kTitleBarButtons;
}

}  // namespace

// Hands out a reference to one static function shared by all instances of the form, so assigning
// to it replaces the prompt for each later question asked through AskNumber.
frmStratify::InputBoxFn& frmStratify::InputBox() {
  static InputBoxFn box = [](QWidget* owner, const QString& prompt, const QString& title, const QString& def) {
    QInputDialog dialog(owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(def);
    // The dialog's layout sets its minimum size from its children's, so the width goes to the box:
    // the whole title's width less the dialog's margins.
    if (auto* box = dialog.findChild<QLineEdit*>()) {
      const QMargins m = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
      box->setMinimumWidth(WholeTitleWidth(dialog) - m.left() - m.right());
    }
    // A cancelled dialog gives an empty text, the same as an accepted empty box. AskNumber relies
    // on that and takes either as giving up.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
  };
  return box;
}

// Only builds the controls and wires them up; no table is known yet. The column lists stay empty
// and the form is not usable until Initialize has returned true.
frmStratify::frmStratify(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Stratified Analysis"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  setModal(false);
  // One slot more than there are band rows: band k is kept at index k, and slot 0 stays unused so
  // that array index and grid row are the same number.
  LowerLimits.assign(kBandRows + 1, Variant());
  UpperLimits.assign(kBandRows + 1, Variant());

  const QString statsTip = QStringLiteral("Show the statistics of the selected column");
  auto* frameStrat = new QGroupBox(QStringLiteral("Column To Stratify"), this);
  lstTotals = MakeFormCombo(frameStrat, "lstTotals");
  lstTotals->setAccessibleName(frameStrat->title());
  cmdStats = MakeFormButton(frameStrat, "cmdStats", QStringLiteral("Stats"), statsTip);
  cmdStats->setAccessibleName(QStringLiteral("Stats of the column to stratify"));
  auto* stratLayout = new QHBoxLayout(frameStrat);
  stratLayout->addWidget(lstTotals, 1);
  stratLayout->addWidget(cmdStats);

  auto* frameTotal = new QGroupBox(QStringLiteral("Column To Total"), this);
  lstTotals1 = MakeFormCombo(frameTotal, "lstTotals1");
  lstTotals1->setAccessibleName(frameTotal->title());
  cmdStats1 = MakeFormButton(frameTotal, "cmdStats1", QStringLiteral("Stats"), statsTip);
  cmdStats1->setAccessibleName(QStringLiteral("Stats of the column to total"));
  auto* totalLayout = new QHBoxLayout(frameTotal);
  totalLayout->addWidget(lstTotals1, 1);
  totalLayout->addWidget(cmdStats1);

  auto* frameStats = new QGroupBox(QStringLiteral("Column Stats"), this);
  sGrid = new QTableWidget(19, 3, frameStats);
  sGrid->setObjectName(QStringLiteral("sGrid"));
  sGrid->setAccessibleName(frameStats->title());
  sGrid->horizontalHeader()->hide();
  sGrid->verticalHeader()->hide();
  sGrid->verticalHeader()->setDefaultSectionSize(sGrid->fontMetrics().height() + 4);
  sGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A display: no cell of it is ever chosen.
  sGrid->setSelectionMode(QAbstractItemView::NoSelection);
  sGrid->setFocusPolicy(Qt::NoFocus);
  // Only columns 0 (label) and 1 (value) are ever written by WriteStats; the third stays hidden,
  // and SizeStatsGrid hides it again after each profile.
  sGrid->setColumnHidden(2, true);
  sGrid->horizontalHeader()->setStretchLastSection(false);
  (new QVBoxLayout(frameStats))->addWidget(sGrid);

  auto* frameBands = new QGroupBox(QStringLiteral("Bands (Strata)"), this);
  Grid = new BandGrid(frameBands);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setAccessibleName(frameBands->title());
  // Qt's setItemDelegate does not take ownership, so the form keeps the delegate itself. That is
  // why the destructor has to delete the grid first: a member is destroyed before the base class
  // would get round to deleting child widgets.
  delegate_ = std::make_unique<BandCellDelegate>();
  Grid->setItemDelegate(delegate_.get());
  delegate_->afterKey = [this](int key) { EditorKey(key); };
  delegate_->dateText = [this](double d) { return LimitText(Variant::Date(d)); };
  // The hook answers true when the form has dealt with the key and false when the grid should
  // handle it in its own way. Both this and the delegate's callbacks hold a plain pointer to the
  // form, so grid and delegate must not outlive it.
  Grid->keyHook = [this](QKeyEvent* e) { return Grid_KeyPress(e); };
  // The sample size is typed looking at the count it may not exceed: on screen it stands right
  // after the count (it stays column 7 of the grid).
  Grid->horizontalHeader()->moveSection(7, 4);
  connect(Grid, &QTableWidget::cellClicked, this, &frmStratify::Grid_Click);
  cmdInsert = MakeFormButton(frameBands, "cmdInsert", QStringLiteral("&Insert Row"));
  cmdDelete = MakeFormButton(frameBands, "cmdDelete", QStringLiteral("&Delete Row"));
  cmdClear = MakeFormButton(frameBands, "cmdClear", QStringLiteral("C&lear Selected"));
  cmdReset = MakeFormButton(frameBands, "cmdReset", QStringLiteral("&Reset"));
  auto* rowButtons = new QHBoxLayout;
  for (QPushButton* b : {cmdInsert, cmdDelete, cmdClear, cmdReset}) rowButtons->addWidget(b);
  rowButtons->addStretch();
  auto* bandsLayout = new QVBoxLayout(frameBands);
  bandsLayout->addWidget(Grid, 1);
  bandsLayout->addLayout(rowButtons);

  auto* frameEntry = new QGroupBox(QStringLiteral("Data Entry Options"), this);
  optAutoFill[0] = new QRadioButton(QStringLiteral("Create N equal sized bands based on actual data range"), frameEntry);
  optAutoFill[0]->setObjectName(QStringLiteral("optAutoFill0"));
  optAutoFill[1] = new QRadioButton(QStringLiteral("Use a fixed band size and create the necessary # of strata"), frameEntry);
  optAutoFill[1]->setObjectName(QStringLiteral("optAutoFill1"));
  optAutoFill[1]->setChecked(true);
  cmdAutoFill = MakeFormButton(frameEntry, "cmdAutoFill", QStringLiteral("Create N Bands"));
  cmdFixedBands = MakeFormButton(frameEntry, "cmdFixedBands", QStringLiteral("Create Bands"));
  txtAutoIncr = MakeFormLineEdit(frameEntry, "txtAutoIncr", QStringLiteral("50"));
  // Whole units or days, negative with a leading "-" (pasted text too).
  txtAutoIncr->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9]*")), txtAutoIncr));
  txtAutoIncr->setMaximumWidth(90);
  auto* incrLabel = new QLabel(QStringLiteral("Auto Increment when entering band data via the keyboard:"), frameEntry);
  incrLabel->setBuddy(txtAutoIncr);
  auto* entryLayout = new QGridLayout(frameEntry);
  entryLayout->addWidget(optAutoFill[0], 0, 0);
  entryLayout->addWidget(cmdAutoFill, 0, 1);
  entryLayout->addWidget(optAutoFill[1], 1, 0);
  entryLayout->addWidget(cmdFixedBands, 1, 1);
  auto* incrRow = new QHBoxLayout;
  incrRow->addWidget(incrLabel);
  incrRow->addWidget(txtAutoIncr);
  incrRow->addStretch();
  entryLayout->addLayout(incrRow, 2, 0, 1, 2);

  auto* frameOptions = new QGroupBox(QStringLiteral("Options"), this);
  chk2XLS = MakeFormCheck(frameOptions, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chkChart = MakeFormCheck(frameOptions, "chkChart", QStringLiteral("Chart Results"));
  chk2TBL = MakeFormCheck(frameOptions, "chk2TBL", QStringLiteral("Write Results To Table"));
  chkGroup = MakeFormCheck(frameOptions, "chkGroup", QStringLiteral("Stratify &by Group"));
  chkGroup->setToolTip(QStringLiteral("Create a separate report for each of the specified groups"));
  chkSample = MakeFormCheck(frameOptions, "chkSample", QStringLiteral("Show Sample Column"));
  chkSample->setToolTip(QStringLiteral("Show the sample size column for stratified random sampling"));
  // Stays off until a run without groups has succeeded, because the sample sizes are typed beside
  // that run's counts. RunStratify turns it on.
  chkSample->setEnabled(false);
  auto* groupLabel = new ClickableLabel(frameOptions);
  groupLabel->clicked = [this] { lblGroupColumns_Click(); };
  lblGroupColumns = groupLabel;
  lblGroupColumns->setObjectName(QStringLiteral("lblGroupColumns"));
  lblGroupColumns->setFrameShape(QFrame::Box);
  lblGroupColumns->setEnabled(false);
  lblGroupColumns->setMinimumWidth(200);
  txtSeed = MakeFormLineEdit(frameOptions, "txtSeed");
  txtSeed->setEnabled(false);
  txtSeed->setMaximumWidth(90);
  lblSeed = new QLabel(QStringLiteral("&Random # Seed:"), frameOptions);
  lblSeed->setObjectName(QStringLiteral("lblSeed"));
  lblSeed->setBuddy(txtSeed);
  lblSeed->setEnabled(false);
  cmdSample = MakeFormButton(frameOptions, "cmdSample", QStringLiteral("Sa&mple"), QStringLiteral("Perform stratified random sample"));
  cmdSample->setEnabled(false);
  auto* optionsLayout = new QGridLayout(frameOptions);
  optionsLayout->addWidget(chk2XLS, 0, 0);
  auto* chartRow = new QHBoxLayout;
  chartRow->addSpacing(20);
  chartRow->addWidget(chkChart);
  optionsLayout->addLayout(chartRow, 1, 0);
  optionsLayout->addWidget(chk2TBL, 2, 0);
  optionsLayout->addWidget(chkGroup, 0, 1);
  optionsLayout->addWidget(lblGroupColumns, 1, 1);
  optionsLayout->addWidget(chkSample, 0, 2);
  auto* seedRow = new QHBoxLayout;
  seedRow->addWidget(lblSeed);
  seedRow->addWidget(txtSeed);
  optionsLayout->addLayout(seedRow, 1, 2);
  optionsLayout->addWidget(cmdSample, 2, 2, Qt::AlignLeft);
  optionsLayout->setColumnStretch(1, 1);

  cmdProfile = MakeFormButton(this, "cmdProfile", QStringLiteral("&Stratify"), QStringLiteral("Perform stratified analysis"));
  cmdSave = MakeFormButton(this, "cmdSave", QStringLiteral("S&ave"), QStringLiteral("Save stratification results"));
  cmdSave->setEnabled(false);
  cmdClose = MakeFormButton(this, "cmdClose", QStringLiteral("Close"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = ButtonColumn({cmdProfile, cmdSave, cmdClose}, {cmdHelp});

  // Out of sight: the group lists the picker reads and writes, and their orders.
  auto* frameKeys = new QGroupBox(this);
  frameKeys->setObjectName(QStringLiteral("Frame1_4"));
  frameKeys->hide();
  auto* keysLayout = new QGridLayout(frameKeys);
  // Pointers to the three member pointers, so that one loop can create the lists and store each in
  // its own member.
  QComboBox** lists[3] = {&cmbPSortCol, &cmbSSortCol, &cmbTSortCol};
  const char* names[3] = {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol"};
  for (int k = 0; k < 3; ++k) {
    *lists[k] = new QComboBox(frameKeys);
    (*lists[k])->setObjectName(QString::fromLatin1(names[k]));
    keysLayout->addWidget(*lists[k], k, 0);
    // Radio buttons with the same parent exclude one another by default. Without a group for each
    // key, all six would form one set and choosing an order for the second key would clear the
    // first key's order.
    auto* group = new QButtonGroup(frameKeys);
    for (int j = 0; j < 2; ++j) {
      // Key k, counted from 0, has its ascending button at 2k and its descending one at 2k + 1;
      // the third key's descending button is number 5. ChooseGroupColumns and cmdProfile_Click
      // depend on this layout.
      QRadioButton*& b = optPrimarySort[2 * k + j];
      b = new QRadioButton(j == 0 ? QStringLiteral("Ascending") : QStringLiteral("Descending"), frameKeys);
      b->setObjectName(QStringLiteral("optPrimarySort%1").arg(2 * k + j));
      group->addButton(b);
      keysLayout->addWidget(b, k, j + 1);
    }
    optPrimarySort[2 * k]->setChecked(true);
  }

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);

  auto* left = new QVBoxLayout;
  left->addWidget(frameStrat);
  left->addWidget(frameTotal);
  left->addWidget(frameStats, 1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(frameBands, 1);
  middle->addWidget(frameEntry);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 2);
  top->addLayout(middle, 5);
  auto* body = new QVBoxLayout;
  body->addLayout(top, 1);
  body->addWidget(frameOptions);
  auto* main = new QHBoxLayout;
  main->addLayout(body, 1);
  main->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 0);
  outer->addLayout(main, 1);
  outer->addWidget(StatusBar1);
  // Wider and taller than the form's 11880 by 7575 twips, which showed only six band rows.
  resize(std::max(11880 / kTwips, 1000), std::max(7575 / kTwips, 680));

  // currentIndexChanged also fires when the code changes the selection, not just the user. Code
  // that fills or sets the lists therefore raises bIgnoreEvents first, and the handlers return at
  // once while it is set.
  connect(lstTotals, &QComboBox::currentIndexChanged, this, &frmStratify::lstTotals_Click);
  connect(lstTotals1, &QComboBox::currentIndexChanged, this, &frmStratify::lstTotals1_Click);
  for (QRadioButton* o : optAutoFill) connect(o, &QRadioButton::clicked, this, &frmStratify::optAutoFill_Click);
  connect(cmdStats, &QPushButton::clicked, this, &frmStratify::cmdStats_Click);
  connect(cmdStats1, &QPushButton::clicked, this, &frmStratify::cmdStats1_Click);
  // The two check boxes are wired differently on purpose of effect: clicked fires for the user
  // alone, so ChooseGroupColumns can untick chkGroup without running this handler again, while
  // toggled on chkSample also fires when code unticks it, which hides the sample column and
  // disables its controls.
  connect(chkGroup, &QCheckBox::clicked, this, &frmStratify::chkGroup_Click);
  connect(chkSample, &QCheckBox::toggled, this, &frmStratify::chkSample_Click);
  connect(cmdAutoFill, &QPushButton::clicked, this, &frmStratify::cmdAutoFill_Click);
  connect(cmdFixedBands, &QPushButton::clicked, this, &frmStratify::cmdFixedBands_Click);
  connect(cmdInsert, &QPushButton::clicked, this, &frmStratify::cmdInsert_Click);
  connect(cmdDelete, &QPushButton::clicked, this, &frmStratify::cmdDelete_Click);
  connect(cmdClear, &QPushButton::clicked, this, &frmStratify::cmdClear_Click);
  connect(cmdReset, &QPushButton::clicked, this, &frmStratify::cmdReset_Click);
  connect(cmdProfile, &QPushButton::clicked, this, &frmStratify::cmdProfile_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmStratify::cmdSave_Click);
  connect(cmdSample, &QPushButton::clicked, this, &frmStratify::cmdSample_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frmStratify::cmdClose_Click);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  connect(txtAutoIncr, &QLineEdit::returnPressed, this, &frmStratify::txtAutoIncr_Enter);
}

// After an ordinary close QueryUnload has already run and returns at once here.
frmStratify::~frmStratify() {
  // Deleted without closing (the main window going away): the table is kept or dropped as on
  // closing, but no window is asked to show it.
  QueryUnload(false);
  // The grid goes before the delegate it holds.
  delete Grid;
  Grid = nullptr;
}

// Expects the table arguments that BindArgsTable understands, and with more than two arguments the
// main window as the last. If no table can be bound it returns false before opened_ is set, so a
// later QueryUnload writes no settings. Events are ignored until the end because filling the lists
// would otherwise start the column handlers.
bool frmStratify::Initialize(const std::vector<Variant>& args) {
  bIgnoreEvents = true;
  LoadOutputOptions(this);
  oTable = BindArgsTable(args, objConn);
  if (!oTable) return false;
  // Stays null when the last argument is no frmMain; QueryUnload then finishes the result table
  // but asks nobody to show it.
  if (args.size() > 2) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  oStratify = std::make_unique<clsStratify>();
  bSaved = true;
  // The mask drops the alpha byte that QColor::rgb() sets, leaving a plain 24-bit colour of the
  // same form as the 0xFFFFFF used in ShadeRows.
  FixedRowColor = palette().color(QPalette::Button).rgb() & 0xFFFFFFu;

  Grid->setRowCount(1);
  ResetBandGrid();
  // Width 0 is how this form hides a grid column. AutoSizeColumns tests for it and leaves such a
  // column hidden; only chkSample_Click gives column 7 a width.
  Grid->SetColWidth(7, 0);

  AutoFillBands = ReadSetting(kSettings, QStringLiteral("StratifyAutoFillBands"), Variant(10), true).ToDouble();
  AutoFillBandWidth = ReadSetting(kSettings, QStringLiteral("StratifyAutoFillBandWidth"), Variant(1000), true).ToDouble();
  // As text: a box the user emptied (no automatic upper limits) opens empty again, not as 0.
  QString increment = ReadSetting(kSettings, QStringLiteral("StratifyAutoIncrement"), Variant(100), false).ToString().trimmed();
  // The box accepts digits and minus signs only, but a validator does not check text set by code,
  // so a stored value must be put right here. Anything that does not match is reduced to the whole
  // part of the number LeadingNumber reads from it.
  if (!QRegularExpression(QStringLiteral("^-?[0-9]*$")).match(increment).hasMatch())
    increment = FormatVbDouble(std::trunc(LeadingNumber(increment)));
  txtAutoIncr->setText(increment);

  lstTotals->clear();
  lstTotals1->clear();
  lstTotals->addItem(None739());
  lstTotals1->addItem(None739());
  FillColumnLists(*oTable, {cmbPSortCol, cmbSSortCol, cmbTSortCol});
  for (int i = 0; i < oTable->ColumnsCount(); ++i) {
    const std::optional<ado::FieldInfo> col = oTable->Columns(Variant(static_cast<int32_t>(i)));
    if (!col) continue;
    lstTotals->addItem(col->name);
    // Only numeric columns can be totalled, so positions in this list do not match the table's
    // column numbers. Lookups therefore go by name through ColumnIndex.
    if (oTable->ColumnType(Variant(static_cast<int32_t>(i))) == QLatin1String("N")) lstTotals1->addItem(col->name);
  }
  lstTotals->setCurrentIndex(0);
  lstTotals1->setCurrentIndex(0);
  EnableKeys(chkGroup->isChecked());
  // The seed offered is the number of seconds since midnight, so opening the form at 01:00:05
  // suggests 3605. The user may type another, and the same seed repeats the same draw.
  txtSeed->setText(PersonNumber(QTime(0, 0).secsTo(QTime::currentTime()), 0, false));
  WriteStrataHeadings(0);
  ShadeRows();
  AutoSizeColumns();
  Grid->SetCurrentCell(1, 1);
  bIgnoreEvents = false;
  // From here on QueryUnload may write the settings back, as the boxes now hold values read from
  // them.
  opened_ = true;
  return true;
}

// ---- Grid writers ---------------------------------------------------------------------------

QString frmStratify::LimitText(const Variant& v) const { return StrataLimitPersonText(v); }

// Writes one cell and makes the grid longer when the row does not exist yet. Once the grid refuses
// a row, bOverflow is set and each later call returns at once, so the message appears a single
// time and a long report ends quietly. The flag has to be cleared before cells can be written
// again.
void frmStratify::SetStrataCell(int row, int col, const QString& value, bool bold) {
  if (bOverflow) return;
  // Rows are added until the index is valid: a grid of 65 rows asked for row 70 grows to 71.
  while (row >= Grid->Rows()) {
    if (!Grid->AddItem(QString())) {
      bOverflow = true;
      ShowMessage(GetMessageText(798, QStringLiteral("Error: There are too many different groups to process.")));
      return;
    }
  }
  Grid->SetTextMatrix(row, col, value);
  if (bold) Grid->SetCellFontBold(row, col, true);
}

// The headings are built from the name of the column to total, so they must be written again
// whenever that selection is changed by code, as lstTotals_Click does.
void frmStratify::WriteStrataHeadings(int row) {
  const QStringList headings = StrataGridHeadings(lstTotals1->currentText());
  for (int c = 0; c < BandGrid::kColumns; ++c) SetStrataCell(row, c, headings[c], true);
}

// Brings the grid back to one heading row and 64 empty band rows, whatever a report had made of
// it. An edit in progress is thrown away, not committed, so a command that needs the typed text
// must call CommitOpenEditor before this.
void frmStratify::ResetBandGrid() {
  // An open editor would write into a row that is about to go.
  if (QWidget* editor = delegate_->OpenEditor()) emit delegate_->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  // Painting is switched on again at the end without regard to its state on entry. A caller that
  // wants it off for longer has to switch it off once more after this call, as cmdProfile_Click
  // does.
  Grid->setUpdatesEnabled(false);
  Grid->clearSelection();
  // Cutting the grid to its heading row discards texts, fonts and colours of the band rows
  // together; the rows added below start out blank.
  Grid->setRowCount(1);
  for (int c = 0; c < BandGrid::kColumns; ++c) Grid->SetTextMatrix(0, c, QString());
  // SetStrataCell drops writes while the flag is up, so it is lowered for the headings and then
  // restored, and a caller can still see that the run overflowed.
  const bool overflow = bOverflow;
  bOverflow = false;
  // The headings of a grouped report's first block, or those of an earlier total column, go.
  WriteStrataHeadings(0);
  bOverflow = overflow;
  Grid->setRowCount(1 + kBandRows);
  for (int c = 0; c < BandGrid::kColumns; ++c) Grid->SetCellBackColor(0, c, FixedRowColor);
  for (int r = 1; r <= kBandRows; ++r) Grid->SetCellBackColor(r, 0, FixedRowColor);
  Grid->SetCurrentCell(1, 1);
  Grid->horizontalScrollBar()->setValue(0);
  Grid->setUpdatesEnabled(true);
}

// Colours the rows by their label in column 0: the heading row and rows whose label contains "="
// are shaded right across, a numbered row gets its result columns 3 to 6 highlighted, and a row
// without a label is white from column 1 to 6. It must run after the report is written, since it
// reads the labels.
void frmStratify::ShadeRows() {
  for (int r = 0; r < Grid->Rows(); ++r) {
    const QString label = Grid->TextMatrix(r, 0);
    if (r == 0 || label.contains(QLatin1Char('='))) {
      for (int c = 0; c < BandGrid::kColumns; ++c) Grid->SetCellBackColor(r, c, FixedRowColor);
      continue;
    }
    Grid->SetCellBackColor(r, 0, FixedRowColor);
    if (!label.isEmpty()) {
      for (int c = 3; c <= 6; ++c) Grid->SetCellBackColor(r, c, HighlightColor);
    } else {
      for (int c = 1; c <= 6; ++c) Grid->SetCellBackColor(r, c, 0xFFFFFF);
    }
  }
}

// Fits the columns to their longest text. Grid widths are in twips, 15 to a pixel, so every pixel
// measure is multiplied by kTwips before it is set.
void frmStratify::AutoSizeColumns() {
  const QFontMetrics fm(Grid->font());
  QFont bold = Grid->font();
  bold.setBold(true);
  const QFontMetrics fmBold(bold);
  const int limitWidth = QDateEdit().sizeHint().width() * kTwips;
  // The limit columns take the width of a date editor instead of their texts' width, so that the
  // editor opened inside the cell fits.
  Grid->SetColWidth(1, limitWidth);
  Grid->SetColWidth(2, limitWidth);
  for (int c = 0; c < BandGrid::kColumns; ++c) {
    if (c == 1 || c == 2) continue;
    if (c == 5 && Grid->ColWidth(5) == 0) continue;
    // Column 6 goes by the width of column 5, not its own: when column 5 is hidden, both are left
    // as they are.
    if (c == 6 && Grid->ColWidth(5) == 0) continue;
    if (c == 7 && Grid->ColWidth(7) == 0) continue;
    int widest = 0;
    for (int r = 0; r < Grid->Rows(); ++r) {
      const QString text = Grid->TextMatrix(r, c);
      widest = std::max(widest, (r == 0 ? fmBold : fm).horizontalAdvance(text + QStringLiteral("W___")));
    }
    // The larger of two measures wins: the text with its padding, or what the view asks for plus
    // two pixels. With a text of 80 pixels and a view need of 90, the column becomes 92 pixels, or
    // 1380 twips.
    Grid->SetColWidth(c, std::max(widest, ColumnNeed(Grid, c) + 2) * kTwips);
  }
}

// ---- Options ----------------------------------------------------------------------------------

void frmStratify::EnableKeys(bool bFlag) {
  for (QComboBox* list : {cmbPSortCol, cmbSSortCol, cmbTSortCol}) list->setEnabled(bFlag);
  for (QRadioButton* b : optPrimarySort) b->setEnabled(bFlag);
}

// Lets the user pick one to three group columns and copies the picked orders to the hidden option
// buttons. bUncheckOnCancel is true when the box has just been ticked, so cancelling takes the
// tick back; from the label it is false, and cancelling leaves the earlier choice in force.
bool frmStratify::ChooseGroupColumns(bool bUncheckOnCancel) {
  if (PickGroupColumns(this, ObjectVariant(oTable), false, QString())) {
    // The orders chosen in the picker are what a grouped run sorts by.
    for (int k = 1; k <= 3; ++k) {
      // KeyOrders is read from index 1, and a value of 1 means descending. Keys beyond nKeys fall
      // back to ascending, so a choice left from an earlier pick does not survive. A descending
      // second key checks button 2 * 1 + 1 = 3.
      const bool descending = k <= oTable->nKeys && static_cast<size_t>(k) < oTable->KeyOrders.size() &&
                              oTable->KeyOrders[static_cast<size_t>(k)].ToLong() == 1;
      optPrimarySort[2 * (k - 1) + (descending ? 1 : 0)]->setChecked(true);
    }
    lblGroupColumns->setText(GetMessageText(473, QStringLiteral("Group By ")) + oTable->KeyFieldList(false, false));
    lblGroupColumns->setEnabled(true);
    return true;
  }
  if (bUncheckOnCancel) {
    // This does not run chkGroup_Click, which listens to clicked only, so the controls that depend
    // on the box are reset here by hand.
    chkGroup->setChecked(false);
    lblGroupColumns->clear();
    lblGroupColumns->setEnabled(false);
    EnableKeys(false);
    // Back to what an unticked box means: the sample follows the results on show.
    chkSample->setEnabled(bResultsShown && !groupedRun_);
  }
  return false;
}

// Switching grouping on or off means the report on show no longer matches the options, so Save is
// closed until the next run.
void frmStratify::chkGroup_Click() {
  bCanSave = false;
  cmdSave->setEnabled(false);
  if (chkGroup->isChecked()) {
    // Unticking runs chkSample_Click through toggled, which hides the sample column and disables
    // the Sample button and the seed.
    if (chkSample->isChecked()) chkSample->setChecked(false);
    chkSample->setEnabled(false);
    EnableKeys(true);
    ChooseGroupColumns(true);
    return;
  }
  // A sample is drawn from the results of a run without groups only.
  chkSample->setEnabled(bResultsShown && !groupedRun_);
  lblGroupColumns->setEnabled(false);
  EnableKeys(false);
}

// Opens the picker again to change the group columns. Cancelling keeps the columns already chosen
// and leaves the box ticked.
void frmStratify::lblGroupColumns_Click() {
  if (lblGroupColumns->isEnabled()) ChooseGroupColumns(false);
}

// Runs on every change of the tick, by the user or by code, so it is the single place that ties
// the seed, the Sample button and the width of column 7 to the box.
void frmStratify::chkSample_Click() {
  const bool on = chkSample->isChecked();
  cmdSample->setEnabled(on);
  txtSeed->setEnabled(on);
  lblSeed->setEnabled(on);
  if (on) {
    Grid->SetColWidth(7, fontMetrics().horizontalAdvance(GetMessageText(795, QStringLiteral("Sample Size")) +
                                                          QStringLiteral("___")) *
                             kTwips);
    // The sample column shows beside the counts (see the constructor): the grid's left edge
    // brings both into view with the band numbers.
    Grid->horizontalScrollBar()->setValue(0);
  } else {
    Grid->SetColWidth(7, 0);
  }
}

// ---- Column choice ------------------------------------------------------------------------------

int frmStratify::FindTotalsItem(const QString& name) const {
  for (int i = 0; i < lstTotals1->count(); ++i)
    if (lstTotals1->itemText(i) == name) return i;
  // A column that is not in the list, because it is not numeric for instance, gives entry 0, which
  // stands for no choice.
  return 0;
}

// Enables the one band command that belongs to the chosen option. For a text column neither is
// available, as no interval can be worked out between texts; those limits have to be typed.
// lstTotals_Click calls this too, since the column's type counts as much as the option.
void frmStratify::optAutoFill_Click() {
  const bool text = StrataColumnType == QLatin1String("C");
  cmdAutoFill->setEnabled(!text && optAutoFill[0]->isChecked());
  cmdFixedBands->setEnabled(!text && !optAutoFill[0]->isChecked());
}

// Takes over a new column to stratify: its index and type are stored, its range is marked unknown
// and the grid is emptied. Picking the "None" entry returns early, so index and type still
// describe the last real column; cmdProfile_Click and EnsureStrataProfile therefore test the
// list's selection themselves.
void frmStratify::lstTotals_Click() {
  if (bIgnoreEvents || lstTotals->currentIndex() <= 0) return;
  const QString name = lstTotals->currentText();
  StrataColumnIndex = oTable->ColumnIndex(name);
  StrataColumnType = oTable->ColumnType(Variant(static_cast<int32_t>(StrataColumnIndex)));
  // The range of the column stratified before is no range of this one.
  profiledColumn_ = -1;
  ResetBandGrid();
  txtAutoIncr->setEnabled(StrataColumnType != QLatin1String("C"));
  optAutoFill_Click();
  lstTotals1->setEnabled(true);
  if (StrataColumnType == QLatin1String("N")) {
    // A numeric column is proposed as its own column to total. With events ignored
    // lstTotals1_Click does not run, so the headings, which name the total column, are written
    // right after.
    bIgnoreEvents = true;
    lstTotals1->setCurrentIndex(FindTotalsItem(name));
    bIgnoreEvents = false;
    WriteStrataHeadings(0);
  }
  chkSample->setChecked(false);
  cmdSample->setEnabled(false);
  Grid->SetColWidth(7, 0);
  bResultsShown = false;
  bCanSave = false;
  cmdSave->setEnabled(false);
}

// Another column to total leaves the band limits standing, but the totals on show belong to the
// old one, so sampling and saving are closed until a new run.
void frmStratify::lstTotals1_Click() {
  if (bIgnoreEvents || lstTotals1->currentIndex() <= 0) return;
  chkSample->setChecked(false);
  chkSample->setEnabled(false);
  bResultsShown = false;
  bCanSave = false;
  cmdSave->setEnabled(false);
}

// ---- Profiles -----------------------------------------------------------------------------------

void frmStratify::SetStatsCell(int row, int col, const QString& text) {
  QTableWidgetItem* it = sGrid->item(row, col);
  // Items are created on first use and kept; later calls only change their text.
  if (!it) {
    it = new QTableWidgetItem;
    it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sGrid->setItem(row, col, it);
  }
  it->setText(text);
}

void frmStratify::ClearStatsGrid() {
  // Starts below row 0, which holds the column's name and is overwritten by the next WriteStats.
  // The other rows must be emptied because text and date columns fill fewer of them than numbers
  // do, and old figures would remain underneath.
  for (int r = 1; r < sGrid->rowCount(); ++r)
    for (int c = 0; c < 2; ++c) SetStatsCell(r, c, QString());
  sGrid->setCurrentCell(1, 1);
}

void frmStratify::SizeStatsGrid() {
  sGrid->setColumnHidden(2, true);
  const QFontMetrics fm(sGrid->font());
  for (int c = 0; c < 2; ++c) {
    int widest = 0;
    for (int r = 0; r < sGrid->rowCount(); ++r) {
      const QTableWidgetItem* it = sGrid->item(r, c);
      widest = std::max(widest, fm.horizontalAdvance(QStringLiteral("_") + (it ? it->text() : QString())));
    }
    // At least what the cells' own drawing needs (margins and bold included): a value never elides.
    sGrid->setColumnWidth(c, std::max(widest + 6, ColumnNeed(sGrid, c) + 2));
  }
}

// The kind picks the layout: text fills rows 0 to 5, dates rows 0 to 6, and anything else is shown
// as numbers in rows 0 to 18. For a band the caller passes the band's label as the name and "N" as
// the kind.
void frmStratify::WriteStats(const clsStats& s, const QString& kind, const QString& name) {
  SetStatsCell(0, 0, GetMessageText(764, QStringLiteral("Column")));
  SetStatsCell(0, 1, name);
  SetStatsCell(1, 0, GetMessageText(706, QStringLiteral("Type")));
  if (kind == QLatin1String("C")) {
    SetStatsCell(1, 1, GetMessageText(445, QStringLiteral("Text")));
    SetStatsCell(2, 0, GetMessageText(765, QStringLiteral("Low")));
    SetStatsCell(2, 1, s.min.ToString());
    SetStatsCell(3, 0, GetMessageText(766, QStringLiteral("High")));
    SetStatsCell(3, 1, s.max.ToString());
    SetStatsCell(4, 0, GetMessageText(767, QStringLiteral("# Empty")));
    SetStatsCell(4, 1, PersonNumber(s.nEmpty, 0));
    SetStatsCell(5, 0, GetMessageText(768, QStringLiteral("# Errors")));
    SetStatsCell(5, 1, PersonNumber(s.nErrs, 0));
    return;
  }
  if (kind == QLatin1String("D")) {
    SetStatsCell(1, 1, GetMessageText(446, QStringLiteral("Date")));
    SetStatsCell(2, 0, GetMessageText(765, QStringLiteral("Low")));
    // A column without a single date has no lowest or highest value, so these cells and the
    // difference stay blank instead of showing a date made from nothing.
    SetStatsCell(2, 1, s.HasValues() ? LimitText(Variant::Date(s.min.OleValue())) : QString());
    SetStatsCell(3, 0, GetMessageText(766, QStringLiteral("High")));
    SetStatsCell(3, 1, s.HasValues() ? LimitText(Variant::Date(s.max.OleValue())) : QString());
    SetStatsCell(4, 0, GetMessageText(769, QStringLiteral("DaysDiff")));
    // Dates are held as day numbers, so subtracting them gives days: from 1 March to 31 March
    // shows 30.
    SetStatsCell(4, 1, s.HasValues() ? PersonNumber(s.max.OleValue() - s.min.OleValue()) : QString());
    SetStatsCell(5, 0, GetMessageText(767, QStringLiteral("# Empty")));
    SetStatsCell(5, 1, PersonNumber(s.nEmpty, 0));
    SetStatsCell(6, 0, GetMessageText(768, QStringLiteral("# Errors")));
    SetStatsCell(6, 1, PersonNumber(s.nErrs, 0));
    return;
  }
  SetStatsCell(1, 1, GetMessageText(444, QStringLiteral("Number")));
  struct Line {
    int id;
    const char* label;
    double value;
    bool whole;
  };
  // Each entry has a message number, an English text to fall back on, the value, and whether it is
  // a count (no decimals) or an amount (two). The 17 entries start at row 2 and end at row 18, the
  // last of the 19 rows the constructor made, so one more entry needs a larger grid.
  const Line lines[] = {
      {771, "Net Value", s.tNet, false},
      {772, "Abs Value", s.tAbs, false},
      {773, "Min Value", s.min.ToDouble(), false},
      {774, "Max Value", s.max.ToDouble(), false},
      {775, "Avg Value", s.Avg, false},
      {776, "# Rows", static_cast<double>(s.n), true},
      {777, "# 0 Items", static_cast<double>(s.nZeroItems), true},
      {778, "# +ve", static_cast<double>(s.nPosItems), true},
      {779, "Total +ve", s.tPosItems, false},
      {780, "# -ve", static_cast<double>(s.nNegItems), true},
      {781, "Total -ve", s.tNegItems, false},
      {782, "Sample Var", s.VarS, false},
      {783, "Sample StdDev", s.StdS, false},
      {784, "Pop Var", s.VarP, false},
      {785, "Pop StdDev", s.StdP, false},
      {768, "# Errors", static_cast<double>(s.nErrs), true},
      {767, "# Empty", static_cast<double>(s.nEmpty), true},
  };
  int row = 2;
  for (const Line& l : lines) {
    SetStatsCell(row, 0, GetMessageText(l.id, QString::fromLatin1(l.label)));
    SetStatsCell(row, 1, PersonNumber(l.value, l.whole ? 0 : 2));
    ++row;
  }
}

// Shows the statistics of a table column or of a band. Zero and above is a column number, and the
// column is read from the database; below zero is a band number with its sign turned, so -3 takes
// the figures the engine collected for band 3 in the last run, without reading anything.
void frmStratify::ProfileColumn(int column) {
  ClearStatsGrid();
  QString kind, name;
  int index = column;
  if (column < 0) {
    // Bands have statistics to show only when the stratified column is numeric. The old figures
    // are already cleared at this point, so the grid stays blank for other types.
    if (StrataColumnType != QLatin1String("N")) return;
    kind = QStringLiteral("N");
    index = StrataColumnIndex;
  } else {
    kind = oTable->ColumnType(Variant(static_cast<int32_t>(column)));
  }
  const std::optional<ado::FieldInfo> info = oTable->Columns(Variant(static_cast<int32_t>(index)));
  if (!info) return;
  name = info->name;
  const QString title = GetMessageText(567, QStringLiteral("Analyzing ")) + name;
  SetBusy(true, title);
  ShowStatus(title);
  // Lets the status text be painted before the read blocks the thread. SetBusy has to come first:
  // with the dialog disabled, a click handled here cannot start a second command.
  QCoreApplication::processEvents();

  clsStats stats;
  if (column >= 0) {
    std::shared_ptr<ado::Recordset> rs =
        svOpenRs(objConn, QStringLiteral("Select ") + SqlName(name) + QStringLiteral(" From ") + SqlName(oTable->TableName),
                 QStringLiteral("ReadOnly"));
    // On a failed read nothing is stored as the range and profiledColumn_ is left alone. The busy
    // state must be undone here as well, or the dialog would stay disabled.
    if (!svCheckRecordset(rs, true)) {
      HideStatus(QString(), false);
      SetBusy(false);
      return;
    }
    if (kind == QLatin1String("C")) stats.TextColumnStats(rs, 0);
    else if (kind == QLatin1String("D")) stats.DateColumnStats(rs, 0);
    else if (kind == QLatin1String("N")) stats.NumberColumnStats(rs, 0);
    svCloseRS(rs);
  } else {
    stats = oStratify->Bands(-column).Stats;
  }
  if (kind == QLatin1String("C") || kind == QLatin1String("D") || kind == QLatin1String("N"))
    WriteStats(stats, kind,
               column < 0 ? GetMessageText(770, QStringLiteral("Strata # ")) + QString::number(-column) : name);

  // Only a profile of the column to stratify gives the range the band commands work in; a band's
  // or the total column's range would fill and complete bands that miss part of the data.
  if (column >= 0 && column == StrataColumnIndex && kind == StrataColumnType && lstTotals->currentIndex() > 0) {
    ProfileMin = stats.min;
    ProfileMax = stats.max;
    if (kind == QLatin1String("D") && stats.HasValues()) {
      ProfileMinDate = stats.min.OleValue();
      ProfileMaxDate = stats.max.OleValue();
      // The span is rounded to whole days because the dates may carry a time of day. From 1
      // January to 31 December of an ordinary year it is 364, one less than the number of days
      // covered.
      ProfileDays = static_cast<int>(RoundHalfEven(ProfileMaxDate - ProfileMinDate));
    } else if (kind == QLatin1String("N")) {
      ProfileMinValue = stats.min.ToDouble();
      ProfileMaxValue = stats.max.ToDouble();
      ProfileRange = ProfileMaxValue - ProfileMinValue;
    }
    // Marks the stored range as belonging to this column. lstTotals_Click sets it back to -1 when
    // another column is chosen.
    profiledColumn_ = column;
  }
  SizeStatsGrid();
  sGrid->scrollToTop();
  HideStatus(QString(), false);
  SetBusy(false);
}

// Reads the column only if its range is not known yet, so the band commands and ValidateBands can
// call it freely. It returns false when no column is chosen or the read gave no range, and callers
// must not use the Profile values then.
bool frmStratify::EnsureStrataProfile() {
  if (HasStrataProfile()) return true;
  if (lstTotals->currentIndex() <= 0) return false;
  ProfileColumn(StrataColumnIndex);
  return HasStrataProfile();
}

void frmStratify::cmdStats_Click() {
  if (lstTotals->currentIndex() <= 0) return;
  // The bands typed so far stay: a profile reads the column, it changes no band.
  ProfileColumn(oTable->ColumnIndex(lstTotals->currentText()));
}

void frmStratify::cmdStats1_Click() {
  if (lstTotals1->currentIndex() <= 0 || bIgnoreEvents) return;
  const int index = oTable->ColumnIndex(lstTotals1->currentText());
  // A negative index must not reach ProfileColumn, which would take it for a band number. The
  // columns that depend on the total are hidden instead.
  if (index < 0) {
    for (int c : {5, 6, 8, 9, 10, 11, 12, 13, 14}) Grid->SetColWidth(c, 0);
    return;
  }
  ProfileColumn(index);
  QFont bold = Grid->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // As wide as the heading, or the values already shown under it (a count or total never cut).
  for (int c : {5, 6, 8, 9, 10, 11, 12, 13, 14}) {
    Grid->SetColWidth(c, 1);
    // Giving columns 5 and 6 a width also brings them back into AutoSizeColumns, which passes over
    // them while column 5 is at 0.
    Grid->SetColWidth(c, std::max(fm.horizontalAdvance(QStringLiteral("___") + Grid->TextMatrix(0, c)),
                                  ColumnNeed(Grid, c) + 2) * kTwips);
  }
}

// Calls do not nest: the first SetBusy(false) enables the dialog again however often it was made
// busy. A helper that sets and clears it, such as ProfileColumn, must therefore have finished
// before the caller starts its own busy stretch.
void frmStratify::SetBusy(bool busy, const QString& text) {
  // The status window keeps events flowing while a pass runs: the dialog takes no second
  // command meanwhile.
  setEnabled(!busy);
  if (busy) {
    StatusBar1->showMessage(text);
    setCursor(Qt::WaitCursor);
  } else {
    StatusBar1->clearMessage();
    unsetCursor();
  }
}

void frmStratify::CommitOpenEditor() {
  // A command started by its access key leaves the focus in the editor: what was typed counts.
  if (QWidget* editor = delegate_->OpenEditor()) {
    // The order matters: commitData copies the editor's text into the grid, and after closeEditor
    // there may be no editor left to copy from.
    emit delegate_->commitData(editor);
    emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// ---- Band commands ------------------------------------------------------------------------------

std::optional<double> frmStratify::AskNumber(const QString& prompt, const QString& title, double shown) {
  // A text that does not read is refused and asked for again, as typed.
  QString text = PersonNumber(shown);
  // Two ways lead out: an empty answer, meaning the user gave up, or a text that reads as a
  // number. Range checks are left to the callers.
  for (;;) {
    text = InputBox()(this, prompt, title, text);
    if (text.isEmpty()) return std::nullopt;
    if (const std::optional<double> d = ReadNumberText(text, prompt)) return d;
  }
}

// Divides the column's range into the number of bands asked for. All questions and checks come
// before ResetBandGrid, so a cancelled prompt or a failed read leaves the bands typed so far in
// place.
void frmStratify::cmdAutoFill_Click() {
  const std::optional<double> typed =
      AskNumber(GetMessageText(750, QStringLiteral("How Many Bands (Strata) Do You Want?")),
                GetMessageText(751, QStringLiteral("Auto-Fill Bands")), AutoFillBands);
  if (!typed) return;
  const double n = *typed;
  // Written as a negated range so that a value which compares with nothing (NaN) is refused as
  // well.
  if (!(n > 1 && n <= kBandRows)) {
    ShowMessage(GetMessageText(752, QStringLiteral("You must enter a number between 2 and 64")));
    return;
  }
  const bool number = StrataColumnType == QLatin1String("N"), date = StrataColumnType == QLatin1String("D");
  if ((number || date) && !EnsureStrataProfile()) return;
  ResetBandGrid();
  AutoFillBands = n;
  double s = 0, w = 0;
  if (date) {
    s = ProfileMinDate;
    // Rounding down and adding 1 makes the bands reach past the last date. With 364 days and 12
    // bands the width is floor(30.33) + 1 = 31, and 12 bands cover 372 days.
    w = std::floor(ProfileDays / n) + 1;
  } else if (number) {
    // With only positive values the first band starts at 0, and the width is worked out from 0 to
    // the maximum. For a minimum of 20, a maximum of 1000 and 10 bands it is 101: the first band
    // is 0 to 101, the last 909 to 1010.
    if (ProfileMinValue > 0) {
      s = 0;
      w = std::floor((ProfileMinValue + ProfileRange) / n) + 1;
    } else {
      // With a zero or negative minimum the bands start at that value. From -50 to 450 in 5 bands
      // the width is 101, so the last upper limit is 455, beyond the maximum.
      s = ProfileMinValue;
      w = std::floor(ProfileRange / n) + 1;
    }
  } else {
    // With no numeric or date column there is no range to divide; the bands run from 0 in steps of
    // the auto increment, and an unreadable increment counts as 0.
    w = ReadPersonNumber(txtAutoIncr->text()).value_or(0);
  }
  double current = s;
  auto limit = [&](double x) { return LimitText(date ? Variant::Date(x) : Variant(x)); };
  // Each upper limit is computed as the next band's lower limit, which is the join ValidateBands
  // insists on.
  for (int i = 1; i <= n; ++i) {
    SetStrataCell(i, 0, PersonNumber(i, 0), false);
    SetStrataCell(i, 1, limit(current), false);
    SetStrataCell(i, 2, limit(current + w), false);
    current += w;
  }
  Grid->SetCurrentCell(1, 1);
  // New limits are no results, so Close has nothing to ask about until the next run clears the
  // flag.
  bSaved = true;
}

// Lays bands of one fixed width over the column's range until the maximum is covered or the 64
// rows are used up. As in cmdAutoFill_Click, the grid is emptied only after the last check that
// can fail.
void frmStratify::cmdFixedBands_Click() {
  const std::optional<double> typed =
      AskNumber(GetMessageText(754, QStringLiteral("Enter Desired Band Interval")), QStringLiteral("Auto-Fill Bands"),
                AutoFillBandWidth);
  if (!typed) return;
  const double w = *typed;
  if (!(w > 1)) {
    ShowMessage(GetMessageText(755, QStringLiteral("You must enter a value > 1")));
    return;
  }
  if (lstTotals->currentIndex() <= 0) {
    ShowMessage(GetMessageText(786, QStringLiteral("You have not selected a column to stratify")));
    return;
  }
  if (!EnsureStrataProfile()) return;
  ResetBandGrid();
  AutoFillBandWidth = w;
  const bool number = StrataColumnType == QLatin1String("N");
  // Starts at 0 if the smallest number is positive, otherwise at the smallest number; dates start
  // at the first date.
  double current = number ? (ProfileMinValue > 0 ? 0 : ProfileMinValue) : ProfileMinDate;
  const double last = number ? ProfileMaxValue : ProfileMaxDate;
  auto limit = [&](double x) { return LimitText(number ? Variant(x) : Variant::Date(x)); };
  int k = 1;
  // The loop ends once the next lower limit lies beyond the maximum. With a maximum of 2500 and a
  // width of 1000 it stops after 2000 to 3000. A maximum of exactly 2000 also gets that band, so
  // it lies below an upper limit and not on the last one.
  for (; k <= kBandRows; ++k) {
    SetStrataCell(k, 0, PersonNumber(k, 0), false);
    SetStrataCell(k, 1, limit(current), false);
    SetStrataCell(k, 2, limit(current + w), false);
    current += w;
    if (current > last) break;
  }
  // k passes kBandRows only if the loop ran out without the break; a range that just fits into 64
  // bands leaves k at 64 and gives no warning.
  if (k > kBandRows)
    ShowMessage(GetMessageText(756, QStringLiteral("Warning: The band interval specified resulted in more than ")) +
                PersonNumber(kBandRows, 0) + GetMessageText(757, QStringLiteral(" bands. Only the first ")) +
                PersonNumber(kBandRows, 0) + GetMessageText(758, QStringLiteral(" will be used.")));
  Grid->SetCurrentCell(1, 1);
  bSaved = true;
}

// Inserts an empty row above the selection. The typed text is committed first, because the open
// editor belongs to a cell that is about to move.
void frmStratify::cmdInsert_Click() {
  CommitOpenEditor();
  // Never above the headings.
  const int at = std::max(1, std::min(Grid->Row(), Grid->RowSel()));
  Grid->InsertRow(at);
  // Every row is renumbered, not just those below, so rows that had no number yet receive one too.
  for (int r = 1; r < Grid->Rows(); ++r) SetStrataCell(r, 0, PersonNumber(r, 0), false);
  Grid->SetCellBackColor(at, 0, FixedRowColor);
  Grid->SetCurrentCell(at, 1);
}

// Moves the texts below up by one row and blanks the last, so the grid keeps its number of rows.
// Only texts move; colours and fonts stay with their position. Column 0 moves along with the rest
// and is then numbered afresh.
void frmStratify::DeleteBandRow(int row) {
  if (row < 1 || row >= Grid->Rows()) return;
  const int last = Grid->Rows() - 1;
  for (int i = row; i < last; ++i)
    for (int c = 0; c < BandGrid::kColumns; ++c) Grid->SetTextMatrix(i, c, Grid->TextMatrix(i + 1, c));
  for (int c = 0; c < BandGrid::kColumns; ++c) Grid->SetTextMatrix(last, c, QString());
  for (int r = 1; r <= last; ++r) Grid->SetTextMatrix(r, 0, PersonNumber(r, 0));
}

void frmStratify::cmdDelete_Click() {
  CommitOpenEditor();
  int r1 = std::min(Grid->Row(), Grid->RowSel()), r2 = std::max(Grid->Row(), Grid->RowSel());
  const int c1 = std::min(Grid->Col(), Grid->ColSel()), c2 = std::max(Grid->Col(), Grid->ColSel());
  // Only whole rows are deleted: the selection must begin at column 0 or 1 and reach the last
  // column. A single cell or a block of limits gets the message, so a stray selection does not
  // remove a band.
  if (!(c1 <= 1 && c2 == BandGrid::kColumns - 1)) {
    ShowMessage(GetMessageText(753, QStringLiteral("Select row(s) to delete by clicking on the appropriate strata #'s at left")));
    return;
  }
  r1 = std::max(r1, 1);  // the headings stay
  if (r2 < r1) return;
  // The same row is deleted each time because the next one moves up into its place: for rows 3 to
  // 5, row 3 is deleted three times.
  for (int i = r1; i <= r2; ++i) DeleteBandRow(r1);
  Grid->SetCurrentCell(r1, 1);
}

// Empties the selected cells, which may lie in several separate blocks, and skips the headings.
// The Delete key comes here too, through Grid_KeyPress.
void frmStratify::cmdClear_Click() {
  CommitOpenEditor();
  for (const QTableWidgetSelectionRange& range : Grid->selectedRanges())
    for (int r = std::max(1, range.topRow()); r <= range.bottomRow(); ++r)
      for (int c = range.leftColumn(); c <= range.rightColumn(); ++c) SetStrataCell(r, c, QString(), false);
}

// Clears bands and results from view. The last run's table is not dropped here: StrataTableName
// still names it, and the next run or QueryUnload deals with it.
void frmStratify::cmdReset_Click() {
  ResetBandGrid();
  bCanSave = false;
  cmdSave->setEnabled(false);
  chkSample->setChecked(false);
  cmdSample->setEnabled(false);
  Grid->SetColWidth(7, 0);
  bResultsShown = false;
  Grid->scrollToTop();
}

// ---- Band check ---------------------------------------------------------------------------------

QString frmStratify::GetCellText(int row, int col) const { return Grid->TextMatrix(row, col); }

// Turns a cell into a value of the stratified column's type, so that limits compare as numbers or
// dates and not as texts: as text, "100" would come before "20". Empty means that a number or date
// could not be read; a text column's limit is returned as it stands.
Variant frmStratify::GetCellValue(int row, int col) const {
  const QString text = GetCellText(row, col);
  if (StrataColumnType == QLatin1String("N")) {
    // A limit is read as the person typed it; one that does not read is no limit (Empty).
    const std::optional<double> d = ReadPersonNumber(text);
    return d ? Variant(*d) : Variant();
  }
  if (StrataColumnType == QLatin1String("D")) {
    if (text.trimmed().isEmpty()) return Variant();
    const std::optional<double> d = Variant(text).TryOleDate();
    return d ? Variant::Date(*d) : Variant();
  }
  return Variant(text);
}

// Completes and checks the bands from the top, and stops at the first row left without both
// limits. On success bands 1 to BandCount are in LowerLimits and UpperLimits; on failure the user
// is told, and the cursor is put on the band at fault where there is one. It is more than a check:
// missing limits are written into the grid, and the column may be read to find them.
bool frmStratify::ValidateBands() {
  const QString type = StrataColumnType;
  const bool ranged = type == QLatin1String("N") || type == QLatin1String("D");
  std::optional<Variant> previous;
  auto fail = [&](int k, const QString& why) {
    ShowMessage(GetMessageText(759, QStringLiteral("For strata #")) + QString::number(k) + QStringLiteral(", ") + why);
    Grid->SetCurrentCell(k, 1);
    Grid->setFocus();
    return false;
  };
  int k = 1;
  for (; k <= kBandRows && k < Grid->Rows(); ++k) {
    if (GetCellText(k, 1).isEmpty() && !GetCellText(k, 2).isEmpty()) {
      // A later band starts where the one above it ends; the first at the column's minimum.
      if (k > 1) SetStrataCell(k, 1, GetCellText(k - 1, 2), false);
      else if (EnsureStrataProfile())
        SetStrataCell(k, 1, type == QLatin1String("D") ? LimitText(Variant::Date(ProfileMinDate)) : LimitText(ProfileMin), false);
    }
    // An open upper end becomes the maximum plus 1, so the largest value lies below it: a maximum
    // of 980 gives 981, a last date gives the following day. Text columns have no such step, so
    // their upper limit must be typed.
    if (GetCellText(k, 2).isEmpty() && !GetCellText(k, 1).isEmpty() && ranged && EnsureStrataProfile())
      SetStrataCell(k, 2,
                    type == QLatin1String("D") ? LimitText(Variant::Date(ProfileMaxDate + 1))
                                               : LimitText(Variant(ProfileMaxValue + 1)),
                    false);
    // A row that still lacks a limit ends the list. Its remaining cells are blanked, and rows
    // below it are not part of the run.
    if (GetCellText(k, 1).isEmpty() || GetCellText(k, 2).isEmpty()) {
      for (int c = 1; c < BandGrid::kColumns; ++c) SetStrataCell(k, c, QString(), false);
      break;
    }
    const Variant lower = GetCellValue(k, 1), upper = GetCellValue(k, 2);
    if (type == QLatin1String("N") && (lower.IsEmpty() || upper.IsEmpty())) {
      const int c = lower.IsEmpty() ? 1 : 2;
      ShowMessage(PersonNumberRefusal(GetMessageText(770, QStringLiteral("Strata # ")) + PersonNumber(k, 0) +
                                          QLatin1Char(' ') + GetCellText(0, c),
                                      GetCellText(k, c)),
                  vbExclamation);
      Grid->SetCurrentCell(k, c);
      Grid->setFocus();
      return false;
    }
    if (type == QLatin1String("D") && (lower.IsEmpty() || upper.IsEmpty()))
      return fail(k, QStringLiteral("the limit cannot be read as a date: ") +
                         GetCellText(k, lower.IsEmpty() ? 1 : 2));
    // Compare gives no result for values it cannot order, and that counts as a failure just like
    // equal or reversed limits. A band from 5 to 5 is refused.
    const std::optional<int> order = Compare(lower, upper);
    if (!order || *order >= 0)
      return fail(k, GetMessageText(760, QStringLiteral("the lower limit must be less than the upper limit")));
    if (previous) {
      // Bands have to join without gap or overlap: after 0 to 100 the next must begin at 100, and
      // one starting at 101 is refused.
      const std::optional<int> joined = Compare(lower, *previous);
      if (!joined || *joined != 0)
        return fail(k, GetMessageText(761, QStringLiteral("the lower limit must be = to the upper limit of the previous strata")));
    }
    LowerLimits[static_cast<size_t>(k)] = lower;
    UpperLimits[static_cast<size_t>(k)] = upper;
    previous = upper;
  }
  if (k == 1) {
    ShowMessage(GetMessageText(762, QStringLiteral("You have not entered any bands")));
    return false;
  }
  // k stands on the row after the last accepted band: three bands leave it at 4.
  BandCount = k - 1;
  return true;
}

// ---- Run, save, sample --------------------------------------------------------------------------

void frmStratify::cmdProfile_Click() {
  CommitOpenEditor();
  if (!SaveOutputOptions(this)) return;
  // The hidden lists, which the picker filled, are the source of the group keys. They are handed
  // over before the nKeys test below, which would otherwise judge an earlier choice.
  oTable->SetKeys(cmbPSortCol->currentText(), cmbSSortCol->currentText(), cmbTSortCol->currentText());
  std::vector<bool> orders;
  // The six flags go over in button order, ascending then descending for each key, so a first key
  // in descending order begins with false, true.
  for (QRadioButton* b : optPrimarySort) orders.push_back(b->isChecked());
  oTable->SetKeyOrdersFromOptionArray(orders);
  if (lstTotals->currentIndex() <= 0) {
    ShowMessage(GetMessageText(786, QStringLiteral("You have not selected a column to stratify")));
    return;
  }
  if (lstTotals1->currentIndex() <= 0) {
    ShowMessage(GetMessageText(787, QStringLiteral("You have not selected a column to total")));
    return;
  }
  const bool byGroups = chkGroup->isChecked();
  if (byGroups && oTable->nKeys == 0) {
    ShowMessage(GetMessageText(710, QStringLiteral("You must select from 1 to 3 group columns")));
    return;
  }
  if (!ValidateBands()) return;
  // From here Close asks before it discards anything. The flag goes back to true on Save, on a
  // failed run or when bands are generated anew.
  bSaved = false;
  // Copies slots 0 to BandCount, so that band k is still at index k in the vectors the engine
  // receives.
  std::vector<Variant> lows(LowerLimits.begin(), LowerLimits.begin() + BandCount + 1);
  std::vector<Variant> highs(UpperLimits.begin(), UpperLimits.begin() + BandCount + 1);
  (void)oStratify->Init(BandCount, lows, highs, oTable->ColumnIndex(lstTotals->currentText()), StrataColumnType,
                        oTable->ColumnIndex(lstTotals1->currentText()), *oTable, byGroups);
  // Emptying the grid is possible only because the limits now live in the arrays: the engine
  // writes its report into these rows, and the failure branch below restores the bands from the
  // arrays.
  ResetBandGrid();
  // ResetBandGrid has just switched painting on again, so it goes off here and stays off until the
  // end of the method.
  Grid->setUpdatesEnabled(false);
  RunStratify(byGroups);
  // RunStratify sets this flag for a cancelled or failed run, so it covers more than a grid that
  // grew too long.
  if (bOverflow) {
    // Stopped or failed: no results, the bands back for another run.
    bCanSave = false;
    cmdSave->setEnabled(false);
    bOverflow = false;
    bSaved = true;
    bResultsShown = false;
    chkSample->setChecked(false);
    chkSample->setEnabled(false);
    ResetBandGrid();
    Grid->setUpdatesEnabled(false);
    WriteStrataHeadings(0);
    // The limits are formatted again from their values, so one typed in another form may come back
    // looking different but means the same.
    for (int i = 1; i <= BandCount; ++i) {
      SetStrataCell(i, 1, LimitText(LowerLimits[static_cast<size_t>(i)]), false);
      SetStrataCell(i, 2, LimitText(UpperLimits[static_cast<size_t>(i)]), false);
    }
  } else {
    bCanSave = true;
    cmdSave->setEnabled(true);
    ShadeRows();
    AutoSizeColumns();
  }
  Grid->SetCurrentCell(1, 1);
  Grid->setUpdatesEnabled(true);
}

// Runs the engine and leaves the outcome in members: bOverflow false means the report stands in
// the grid and StrataTableName names its table. cmdProfile_Click has to call Init on the engine
// first.
void frmStratify::RunStratify(bool byGroups) {
  // A new run replaces the result of the one before, unless Save kept it: the new run's table
  // then takes the next free name.
  if (!StrataTableName.isEmpty()) {
    if (StrataTableName != savedTable_) (void)svDropTable(objConn, StrataTableName, true);
    StrataTableName.clear();
  }
  const QString text = GetMessageText(788, QStringLiteral("Stratifying ")) + lstTotals->currentText() +
                       GetMessageText(789, QStringLiteral(" items in ")) + oTable->TableName;
  ShowStatus(text);
  SetBusy(true, byGroups ? GetMessageText(790, QStringLiteral("Analyzing strata from ")) + oTable->TableName : text);
  QCoreApplication::processEvents();
  const bool ok = byGroups ? oStratify->StratifyKeyEX(Grid) : oStratify->StratifyEX(Grid);
  if (ok) {
    bResultsShown = true;
    // Recorded apart from the check box, which the user can change afterwards; sampling and clicks
    // on a band number depend on how the report on show was made.
    groupedRun_ = byGroups;
    // A sample reads one block of bands: it follows a run without groups only.
    chkSample->setEnabled(!byGroups);
    StrataTableName = oStratify->newName;
  }
  // A run that failed left no table either (the engine dropped what it had made).
  bOverflow = oStratify->bCancel || !ok;
  // A Cancel keeps no result, and the user is told so.
  if (oStratify->bCancel || (!ok && LastErrorNumber == ado::err::kCancelled))
    HideStatus(GetMessageText(544, QStringLiteral("Operation Cancelled")), true);
  else
    HideStatus(QString(), false);
  SetBusy(false);
}

void frmStratify::cmdSave_Click() {
  if (!bCanSave) {
    ShowMessage(GetMessageText(791, QStringLiteral("You have not completed the stratification.")));
    return;
  }
  if (!SaveOutputOptions(this)) return;
  // Set even when no output is ticked: the user has answered the question Close would ask. A table
  // not filed here is still handled by QueryUnload according to chk2TBL.
  bSaved = true;
  const bool bXLS = chk2XLS->isChecked(), bChart = chkChart->isChecked(), bTable = chk2TBL->isChecked();
  // Saved with "Write Results To Table": the table is the user's now, filed and recorded at once,
  // and neither a later run nor Close drops it.
  if (bTable && StrataTableName != savedTable_ && svTableExists(objConn, StrataTableName)) {
    FinishResultTable(objConn, StrataTableName, oTable->TableName,
                      GetMessageText(749, QStringLiteral("Strata Analysis Of %1")), false, true);
    // Remembering the name protects the table from the drops in RunStratify, cmdClose_Click and
    // QueryUnload, and keeps a second Save from filing it twice.
    savedTable_ = StrataTableName;
  }
  if (bXLS) {
    SetBusy(true, GetMessageText(746, QStringLiteral("Saving worksheet...")));
    if (StrataToWorksheet(objConn, StrataTableName, QString(), *oTable, *oStratify, bChart)) SharedExcel().Disconnect(true);
  }
  if (bMacroRecording)
    RecordStratifyMacro(*oStratify, *oTable, bXLS, bChart, bTable, [](const QStringList& lines) { RecordScriptLines(lines); });
  SetBusy(false);
}

// Draws a random sample from the bands of the report on show, using the sizes typed in column 7.
// All input is checked before the dialog goes busy, so the early returns have nothing to undo. The
// sizes are passed in the engine's own bands, not as arguments.
void frmStratify::cmdSample_Click() {
  CommitOpenEditor();
  if (!bResultsShown || groupedRun_) {
    ShowMessage(GetMessageText(740, QStringLiteral("You have not performed a stratification yet")));
    return;
  }
  const std::optional<double> typedSeed = ReadNumberBox(txtSeed, BoxCaption(lblSeed->text()));
  if (!typedSeed) return;
  const double seed = *typedSeed;
  if (seed <= 0) {
    ShowMessage(GetMessageText(685, QStringLiteral("Seed must be positive")), vbCritical);
    return;
  }
  clsStratify& engine = *oStratify;
  const int n = engine.nBands;
  // Every slot starts without a size: a band set to 0 since the last sample is not drawn again.
  for (int s = 0; s <= n + 1; ++s) engine.Bands(s).vSampleSize = 0;
  // The report has two rows after the n bands, and their order differs from the engine's slots:
  // row n + 1 is slot 0 and row n + 2 is slot n + 1. With 5 bands, row 6 reads slot 0 and row 7
  // slot 6.
  auto slotOf = [n](int r) { return r <= n ? r : r == n + 1 ? 0 : n + 1; };
  bool any = false;
  for (int r = 1; r <= n + 2; ++r) {
    const long long size = GridWholeNumber(GetCellText(r, 7));
    const long long count = GridWholeNumber(GetCellText(r, 3));
    // A size may equal the count, which takes the whole band, but not exceed it. Returning here
    // can leave sizes from earlier rows in the engine; the next attempt sets them all to 0 first.
    if (size < 0 || size > count) {
      ShowMessage(GetMessageText(741, QStringLiteral("For strata # ")) + QString::number(r) + QStringLiteral(", ") +
                  GetMessageText(742, QStringLiteral("the sample size may not exceed the population count.")));
      return;
    }
    if (size != 0) {
      any = true;
      engine.Bands(slotOf(r)).vSampleSize = size;
    }
  }
  if (!any) {
    ShowMessage(GetMessageText(743, QStringLiteral("You have not specified any sample sizes")));
    Grid->SetCurrentCell(1, 7);
    Grid->setFocus();
    return;
  }
  QString summary;
  const QString rowsFrom = GetMessageText(744, QStringLiteral(" rows from Stratum "));
  for (int r = 1; r <= n + 2; ++r) {
    const clsStratifyBand& b = engine.Bands(slotOf(r));
    // One entry for each band, ended by "%cr", goes into the description stored with the sample. A
    // band without a sample shows no figure in front of its text.
    summary += (b.vSampleSize ? QString::number(b.vSampleSize) : QString()) + RowsAfterCount(b.vSampleSize, rowsFrom) + StrataLimitText(b.vLow) +
               QStringLiteral(" - ") + StrataLimitText(b.vHigh) + QStringLiteral("%cr");
  }
  SetBusy(true, GetMessageText(745, QStringLiteral("Sampling...")));
  // The generator's repeatable start, then the seed, as the StratifiedSample command does.
  VbRandom generator;
  // Both calls are needed, in this order: in VB's generator a negative argument to Rnd resets the
  // sequence, and Randomize on its own does not make a seed repeatable.
  generator.Rnd(-1);
  generator.Randomize(seed);
  const bool bXLS = chk2XLS->isChecked(), bTable = chk2TBL->isChecked();
  // A sample kept goes in place with its audit row in one step, before the workbook is written.
  const QString description = GetMessageText(748, QStringLiteral("Strata Sample From %1%cr")) + summary;
  const QString parent = oTable->TableName;
  // Set only when the sample is to be kept as a table. The function holds references to two local
  // variables, so it may be called no later than the end of this method.
  if (bTable)
    engine.PutInPlace = [&parent, &description](ResultTableBuild& build, const QString&) {
      return PutResultInPlace(build, true, parent, QString(), description);
    };
  const QString name = engine.Sample([&generator] { return generator.Rnd(); });
  // The engine lives on after this method, while the variables the function refers to do not, so
  // it is taken away straight after the draw.
  engine.PutInPlace = nullptr;
  // The draw showed the status window: it goes before anything else is said.
  HideStatus(QString(), false);
  if (!name.isEmpty()) {
    if (bXLS) {
      StatusBar1->showMessage(GetMessageText(746, QStringLiteral("Saving worksheet...")));
      svTableToExcel(objConn, name, QString(), QString(), false);
      SharedExcel().Disconnect(true);
    }
    // Without a table to keep, PutInPlace was not set, so the finishing step is done here, after
    // the worksheet has been written from the sample's table.
    if (!bTable) FinishResultTable(objConn, name, parent, description, false, false);
    if (bTable) {
      // Both tables are kept now (the report's table goes with the dialog's unload): Close has
      // nothing left to ask about.
      bSaved = true;
      ShowMessage(GetMessageText(747, QStringLiteral("Sampled rows saved to database table: ")) + name, vbOKOnly | vbInformation);
    }
    if (bMacroRecording)
      RecordStratifiedSampleMacro(engine, *oTable, MachineSignificant(seed, 15), bXLS, bTable,
                                  [](const QStringList& lines) { RecordScriptLines(lines); });
  }
  HideStatus(QString(), false);
  SetBusy(false);
}

// ---- Closing ------------------------------------------------------------------------------------

void frmStratify::cmdClose_Click() {
  CommitOpenEditor();
  // bSaved is false only after a run whose report has not been saved. Any answer but Yes leaves
  // the dialog open and the results untouched.
  if (!bSaved) {
    const int answer = CurrentMessageSink().Show(
        GetMessageText(763, QStringLiteral("You have not saved the results. Are you sure that you are finished?")),
        vbYesNo | vbQuestion, windowTitle());
    if (answer != vbYes) return;
    // Only the unsaved result goes; one a Save kept stays.
    if (!StrataTableName.isEmpty() && StrataTableName != savedTable_) (void)svDropTable(objConn, StrataTableName, true);
    // Cleared in either case, so QueryUnload, which close() leads to, finds no name and neither
    // drops nor shows a table.
    StrataTableName.clear();
  }
  close();
}

void frmStratify::reject() {
  // Escape asks as Close does.
  cmdClose_Click();
}

void frmStratify::closeEvent(QCloseEvent* event) {
  // The close box closes without the question, as the unload does; QDialog's own handler would
  // go through reject, which asks.
  QueryUnload();
  event->accept();
}

// Runs once: closeEvent and the destructor both call it, and unloaded_ turns the second call away.
// showResult is false when the main window may be going away. It releases the table and the
// connection at the end, so methods that use them must not run afterwards.
void frmStratify::QueryUnload(bool showResult) {
  if (unloaded_) return;
  unloaded_ = true;
  // A dialog that never opened has no settings of its own to write back.
  if (!opened_) return;
  WriteSetting(kSettings, QStringLiteral("StratifyAutoIncrement"), Variant(txtAutoIncr->text()));
  WriteSetting(kSettings, QStringLiteral("StratifyAutoFillBands"), Variant(AutoFillBands));
  WriteSetting(kSettings, QStringLiteral("StratifyAutoFillBandWidth"), Variant(AutoFillBandWidth));
  if (!StrataTableName.isEmpty()) {
    // Three cases follow: a table filed by Save is left as it is, one not filed is dropped while
    // "Write Results To Table" is unticked, and one not filed with the box ticked is filed now.
    // The last two differ only by the state of the box at this moment.
    const bool kept = StrataTableName == savedTable_;  // filed and recorded by Save
    if (!kept && !chk2TBL->isChecked()) {
      (void)svDropTable(objConn, StrataTableName, true);
    } else if (svTableExists(objConn, StrataTableName)) {
      ResultTableName = StrataTableName;
      if (!kept)
        FinishResultTable(objConn, StrataTableName, oTable->TableName,
                          GetMessageText(749, QStringLiteral("Strata Analysis Of %1")), false, true);
      if (showResult && parentForm_ && !ResultTableName.isEmpty()) parentForm_->ShowResultTable(ResultTableName, true);
    }
  }
  // Released in the reverse of the order in which Initialize set them up: the engine was given the
  // table, and the table was bound together with the connection.
  oStratify.reset();
  oTable.reset();
  objConn.reset();
}

// ---- The in-cell editor -------------------------------------------------------------------------

double frmStratify::FallbackDate() const {
  // A minimum of 0 counts as unknown, since day 0 of this numbering is 30 December 1899 and is
  // also what an unset value looks like.
  if (StrataColumnType == QLatin1String("D") && HasStrataProfile() && ProfileMinDate != 0) return ProfileMinDate;
  // Before the column's range is known: today, not the first day of the date numbering.
  const QDate today = QDate::currentDate();
  return OleDateFromParts(today.year(), today.month(), today.day());
}

// Gives a usable day number whatever the cell holds: a date value is taken as it is, a text is
// read as a date, and a blank or unreadable one becomes the fallback date, so the date editor has
// something to open on.
double frmStratify::MakeDate(const Variant& value) const {
  if (value.IsDate()) return value.OleValue();
  const QString text = value.ToString();
  if (text.trimmed().isEmpty()) return FallbackDate();
  const std::optional<double> d = Variant(text).TryOleDate();
  return d ? *d : FallbackDate();
}

// Works out the upper limit proposed for a lower one. Numbers add the step, so 250 and 50 give
// 300, and a blank lower limit counts as 0; dates add it as days. Text columns give Empty, as
// there is nothing to add to.
Variant frmStratify::AddIncrement(const QString& value, const QString& increment) const {
  const double step = ReadPersonNumber(increment).value_or(0);
  if (StrataColumnType == QLatin1String("N")) {
    // A lower limit that does not read gets no upper limit: the band check names it.
    const std::optional<double> lower = value.trimmed().isEmpty() ? 0.0 : ReadPersonNumber(value);
    // Reading and adding happen on the number, not the displayed text, so grouping marks in the
    // user's number form do not disturb the sum.
    return lower ? Variant(*lower + step) : Variant();
  }
  if (StrataColumnType == QLatin1String("D"))
    return Variant::Date((value.isEmpty() ? FallbackDate() : MakeDate(Variant(value))) + step);
  return Variant();
}

// Opens the editor on the current cell. key is a character code and decides the starting text and
// caret: 0 comes from a click, 8 puts the caret at the end, 32 at the start, and a printable
// character replaces the text. starter, if given, goes in front of the cell's text instead.
void frmStratify::OpenCellEditor(int key, bool bAsNumber, const QString& starter) {
  const int row = Grid->Row(), col = Grid->Col();
  // The headings are no band.
  if (row < 1 || (col != 1 && col != 2 && col != 7)) return;
  // The sample size is a number whatever the type of the stratified column, so column 7 gets a
  // text editor even when the limits are dates.
  const QString type = bAsNumber ? QStringLiteral("N") : StrataColumnType;
  const QString cell = GetCellText(row, col);
  if (type == QLatin1String("D")) {
    // The date editor opens on the cell's date, or the fallback, and the key that opened it plays
    // no part.
    delegate_->PrepareDate(MakeDate(Variant(cell)));
  } else if (type == QLatin1String("N") || type == QLatin1String("C")) {
    // A character typed on the cell starts a new text, as in every grid and sheet: typing a limit
    // after an auto-filled one gives the limit typed. Backspace (and F2), Space and a click open
    // the cell's text to edit.
    if (!starter.isEmpty()) delegate_->PrepareText(starter + cell, static_cast<int>(starter.size()));
    else if (key == 8) delegate_->PrepareText(cell, 1000);
    else if (key == 32) delegate_->PrepareText(cell, 0);
    else if (key < 32) delegate_->PrepareText(cell, 1);
    else delegate_->PrepareText(QString(QChar(key)), 1);
  } else {
    // The type is empty until a column has been chosen, and then there is nothing to edit.
    return;
  }
  // The Prepare call must come before this, because the view asks the delegate for its editor
  // while edit() runs.
  Grid->edit(Grid->model()->index(row, col));
  if (QWidget* editor = delegate_->OpenEditor()) {
    // The view selects a line edit's whole text as it opens it; the caret goes where the key put it.
    delegate_->setEditorData(editor, Grid->model()->index(row, col));
    editor->setFocus();
  }
}

// Returns true for a key that has been used up here and false to leave it to the grid. Typing on a
// limit or size opens the editor with that character; on other columns it does nothing.
bool frmStratify::Grid_KeyPress(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    AdvanceCell();
    return true;
  }
  if (key == Qt::Key_Delete) {
    // As Clear Selected: what a spreadsheet user presses to empty cells.
    cmdClear_Click();
    return true;
  }
  // Stays at -1 when the key carries no text for the cell, such as an arrow key or a Ctrl
  // combination.
  int code = -1;
  // F2 edits the cell's text, the caret at its end, as Backspace opens it.
  if (key == Qt::Key_Backspace || (key == Qt::Key_F2 && e->modifiers() == Qt::NoModifier)) code = 8;
  else if (!e->text().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) code = e->text().at(0).unicode();
  // Navigation, Tab and shortcuts stay the grid's own.
  if (code < 0 || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) return false;
  // Other control characters are swallowed so that they neither reach the cell as text nor trigger
  // the grid's own editing.
  if (code < 32 && code != 8) return true;
  if (code == 127) return true;
  const int col = Grid->Col();
  if (col == 1 || col == 2) OpenCellEditor(code, false);
  else if (col == 7) OpenCellEditor(code, true);
  return true;
}

// Opens the editor on a clicked limit or size. For dates an empty cell is filled beforehand, so
// that the editor opens on a sensible day and not on the fallback.
void frmStratify::Grid_Click(int row, int col) {
  const bool limitOrSize = col == 1 || col == 2 || col == 7;
  if (StrataColumnType == QLatin1String("D") && row > 0 && limitOrSize) {
    // An empty upper date becomes the lower date plus the auto increment; in the line below, an
    // empty lower date takes the upper limit of the band above.
    if (col == 2 && GetCellText(row, 2).isEmpty())
      SetStrataCell(row, 2, LimitText(AddIncrement(GetCellText(row, 1), txtAutoIncr->text())), false);
    if (col == 1 && row > 1 && GetCellText(row, 1).isEmpty()) SetStrataCell(row, 1, GetCellText(row - 1, 2), false);
    OpenCellEditor(0, col == 7);
    return;
  }
  if (row > 0 && limitOrSize) OpenCellEditor(0, col == 7);
  // A band's number after a run without groups shows what the run found in that band.
  if (bResultsShown && !groupedRun_ && col == 0 && row >= 1 && row <= oStratify->nBands) ProfileColumn(-row);
}

// Receives the keys that end an edit and moves the cursor. The focus goes back to the grid first,
// so that the next key typed arrives at Grid_KeyPress and not at a closing editor.
void frmStratify::EditorKey(int key) {
  Grid->setFocus();
  const int row = Grid->Row(), col = Grid->Col();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Once the editor has gone.
      QTimer::singleShot(0, this, &frmStratify::AdvanceCell);
      return;
    case Qt::Key_Down:
      // Movement stops at the last row here and at row 1 below, so the cursor does not wander into
      // the headings.
      if (row < Grid->Rows() - 1) Grid->SetCurrentCell(row + 1, col);
      Grid->scrollToItem(Grid->item(Grid->Row(), col));
      return;
    case Qt::Key_Up:
      if (row > 1) Grid->SetCurrentCell(row - 1, col);
      Grid->scrollToItem(Grid->item(Grid->Row(), col));
      return;
    default:
      return;
  }
}

// Leads the keyboard through the bands: from the lower limit to the upper in the same row, then to
// the lower limit of the next row, carrying the value along. In the sample column it goes straight
// down. Typing 0, 100 and so on is thus enough to enter joined bands.
void frmStratify::AdvanceCell() {
  if (bIgnoreEvents) return;
  const int row = Grid->Row(), col = Grid->Col();
  if (row < 1) return;
  if (col < 2) {
    const QString lower = GetCellText(row, col);
    Grid->SetCurrentCell(row, 2);
    // Fills the upper limit only if it is empty and an increment is given: a lower limit of 100
    // with 50 proposes 150. The box is disabled for text columns, which therefore get no proposal.
    if (!txtAutoIncr->text().isEmpty() && GetCellText(row, 2).isEmpty() && txtAutoIncr->isEnabled())
      SetStrataCell(row, 2, LimitText(AddIncrement(lower, txtAutoIncr->text())), false);
    if (StrataColumnType == QLatin1String("D")) OpenCellEditor(32, false);
    return;
  }
  // On the last row the cursor stays put; this path adds no rows.
  if (row >= Grid->Rows() - 1) return;
  const QString carried = col == 2 ? GetCellText(row, 2) : QString();
  const int next = col == 7 ? 7 : 1;
  Grid->SetCurrentCell(row + 1, next);
  Grid->scrollToItem(Grid->item(row + 1, next));
  // The upper limit just left becomes the next lower one, as ValidateBands requires, but a limit
  // already typed there is kept.
  if (GetCellText(row + 1, next).isEmpty() && !carried.isEmpty()) SetStrataCell(row + 1, next, carried, false);
}

void frmStratify::txtAutoIncr_Enter() {
  Grid->setFocus();
  // Enter in the increment box starts band entry only when the cursor is on an empty first lower
  // limit, so changing the increment halfway does not disturb bands already entered.
  if (Grid->Row() != 1 || Grid->Col() != 1 || !GetCellText(1, 1).isEmpty()) return;
  if (StrataColumnType == QLatin1String("D")) OpenCellEditor(0, false);
  else if (StrataColumnType == QLatin1String("C")) OpenCellEditor(0, false, QStringLiteral("A"));
  else if (!StrataColumnType.isEmpty()) OpenCellEditor(0, false, QStringLiteral("0"));
}

// Registers a factory under the form's name, so opening it by that name builds a fresh form each
// time the factory is called; the caller owns the form it gets.
void RegisterStratifyForm() {
  RegisterFormFactory(QStringLiteral("frmStratify"), [] { return std::make_unique<frmStratify>(); });
}

void InstallStratifyForms() { RegisterStratifyForm(); }

}  // namespace tl
