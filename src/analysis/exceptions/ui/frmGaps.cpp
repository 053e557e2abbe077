/*
 * Lets the user pick a column, shows its lowest and highest value, and lists the gaps the engine
 * finds in it. Choosing a column queries its range once and keeps it in ranges_. Preview and
 * Finished share one path: GapAnalysis writes the gaps to a table, result_ holds that table's
 * name, and previewed_ says that it matches the chosen column. Finished reuses a current preview
 * or makes one first. Closing then drops the table or passes it to the main window, depending on
 * the table output box.
 */
#include "analysis/exceptions/ui/frmGaps.h"

#include "analysis/common/AnalysisOutput.h"
#include "analysis/common/ui/AnalysisDialogParts.h"
#include "analysis/exceptions/DupsGaps.h"
#include "data/access/DataAccess.h"
#include "data/table/TableOps.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/DateBox.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl {

frmGaps::frmGaps(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Gap Analysis"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* columnFrame = new QGroupBox(QStringLiteral("Select Column To Analyze"), this);
  lstColumns = MakeFormCombo(columnFrame, "lstColumns");
  auto* columnLayout = new QVBoxLayout(columnFrame);
  columnLayout->addWidget(lstColumns);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  chk2XLS = MakeFormCheck(options, "chk2XLS", QStringLiteral("Write Results To Worksheet"));
  chk2TBL = MakeFormCheck(options, "chk2TBL", QStringLiteral("Write Results To Table"));
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(chk2XLS);
  optionsLayout->addWidget(chk2TBL);

  lblStart = new QLabel(QStringLiteral("Start Value:"), this);
  lblEnd = new QLabel(QStringLiteral("End Value:"), this);
  // The column's first and last value, for information: the whole column is checked, so the four
  // boxes take nothing typed (a value typed there would look like a range the run never keeps to).
  txtStart = MakeFormLineEdit(this, "txtStart");
  // Letters, digits, signs and blanks only.
  txtStart->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9+\\- ]*")), txtStart));
  txtEnd = MakeFormLineEdit(this, "txtEnd");
  DTPStart = new DateBox(this);
  DTPStart->setObjectName(QStringLiteral("DTPStart"));
  DTPEnd = new DateBox(this);
  DTPEnd->setObjectName(QStringLiteral("DTPEnd"));
  txtStart->setReadOnly(true);
  txtEnd->setReadOnly(true);
  DTPStart->setReadOnly(true);
  DTPEnd->setReadOnly(true);
  // The date boxes share the grid rows with the text boxes; lstColumns_Click shows one pair or the
  // other, by the column's type.
  DTPStart->hide();
  DTPEnd->hide();
  auto* range = new QGridLayout;
  range->addWidget(lblStart, 0, 0);
  range->addWidget(txtStart, 0, 1);
  range->addWidget(DTPStart, 0, 2);
  range->addWidget(lblEnd, 1, 0);
  range->addWidget(txtEnd, 1, 1);
  range->addWidget(DTPEnd, 1, 2);

  auto* preview = new QGroupBox(QStringLiteral("Preview"), this);
  Grid = new QTableWidget(0, 4, preview);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->addWidget(Grid);
  ClearPreview();  // the headings, before a column is chosen

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Perform analysis"));
  cmdPreview = MakeFormButton(this, "cmdPreview", QStringLiteral("&Preview"),
                                QStringLiteral("Preview analysis results in the grid below"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

  auto* top = new QVBoxLayout;
  top->addWidget(columnFrame);
  top->addWidget(options);
  top->addLayout(range);
  auto* buttons = ButtonColumn({cmdDone, cmdPreview, cmdCancel, cmdHelp});
  auto* upper = new QHBoxLayout;
  upper->addLayout(top, 1);
  upper->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(upper);
  layout->addWidget(preview, 1);
  layout->addWidget(StatusBar1);

  connect(lstColumns, &QComboBox::currentIndexChanged, this, &frmGaps::lstColumns_Click);
  connect(cmdPreview, &QPushButton::clicked, this, &frmGaps::cmdPreview_Click);
  connect(cmdDone, &QPushButton::clicked, this, &frmGaps::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

// Covers a dialog destroyed without having been closed. The child widgets still exist here,
// because Qt deletes them in the base destructor, so Closing can read the table output box.
frmGaps::~frmGaps() { Closing(); }

bool frmGaps::Initialize(const std::vector<Variant>& args) {
  // Filling the list changes its current index and so fires lstColumns_Click; the flag holds that
  // handler back until ranges_ has its entries.
  initializing_ = true;
  LoadOutputOptions(this);
  table_ = BindArgsTable(args, conn_);
  if (!table_) return false;
  if (args.size() > 2) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  ResultTableName.clear();
  FillColumnLists(*table_, {lstColumns});
  // One entry for each list position, including position 0, which stands for no column. List index
  // and ranges_ index are therefore the same.
  ranges_.assign(static_cast<size_t>(lstColumns->count()), Range{});
  ClearPreview();
  initializing_ = false;
  lstColumns->setCurrentIndex(0);
  return true;
}

// Empties the grid and marks the preview as out of date. It does not touch the table behind it;
// that is DropPreview's job, and callers replacing a preview call both.
void frmGaps::ClearPreview() {
  Grid->clearContents();
  Grid->setRowCount(0);
  // This also creates the header items, so it has to come before horizontalHeaderItem(0) is used.
  Grid->setHorizontalHeaderLabels({QString(), GetMessageText(562, QStringLiteral("MissingCount")),
                                   GetMessageText(563, QStringLiteral("MissingFrom")),
                                   GetMessageText(564, QStringLiteral("MissingTo"))});
  // The first column numbers the gaps under an empty heading; a screen reader names it.
  Grid->horizontalHeaderItem(0)->setData(Qt::AccessibleTextRole, QStringLiteral("Gap"));
  // Makes cmdDone_Click run the analysis again instead of finishing with an earlier result.
  previewed_ = false;
}

void frmGaps::lstColumns_Click() {
  if (initializing_ || !table_) return;
  // The preview belongs to the column it was made for: its table goes, so Finished analyses
  // the column the list names.
  DropPreview();
  ClearPreview();
  const int position = lstColumns->currentIndex();
  // The index is -1 when nothing is selected and 0 for the blank choice; neither has a range to
  // show.
  if (position <= 0 || static_cast<size_t>(position) >= ranges_.size()) return;
  const QString column = lstColumns->currentText();
  if (table_->ColumnIndex(column) < 0) return;
  const QString kind = table_->ColumnType(Variant(column));
  Range& range = ranges_[static_cast<size_t>(position)];
  // The probe reads the whole column, so its result is kept and coming back to a column costs no
  // query.
  if (!range.probed) {
    ShowStatus(GetMessageText(565, QStringLiteral("Determining column value range for ")) + column,
               QStringLiteral("Please wait..."));
    Probe(column, kind, range);
    HideStatus(QString(), false);
    // Set even if no values were found, so an all-null column is not queried again at each visit.
    range.probed = true;
    ++probes_;
  }
  const bool date = kind == QLatin1String("D");
  txtStart->setVisible(!date);
  txtEnd->setVisible(!date);
  DTPStart->setVisible(date);
  DTPEnd->setVisible(date);
  if (date) {
    DTPStart->setDate(DateTimeFromOleDate(range.first.OleValue()).date());
    DTPEnd->setDate(DateTimeFromOleDate(range.last.OleValue()).date());
    return;
  }
  // Text is probed through Val, which gives 0 for text that does not start with a number. "A12"
  // and "B7" both give 0, so a minimum and maximum of 0 is read as not numeric; a column holding
  // only "0" gets the same message.
  if (kind == QLatin1String("C") && range.first.ToDouble() == 0 && range.last.ToDouble() == 0) {
    ShowMessage(column + GetMessageText(566, QStringLiteral(" does not appear to have numeric values")));
    txtStart->clear();
    txtEnd->clear();
    return;
  }
  txtStart->setText(range.first.ToString());
  txtEnd->setText(range.last.ToString());
}

// Fetches both ends of the range in one query. Text goes through Val so that it compares as
// numbers: as text "10" sorts before "9", but as values 9 is the minimum and 10 the maximum.
void frmGaps::Probe(const QString& column, const QString& kind, Range& range) {
  StatusBar1->setText(GetMessageText(567, QStringLiteral("Analyzing ")) + column + QStringLiteral("..."));
  const QString name = SqlName(column);
  const QString value = kind == QLatin1String("C") ? QStringLiteral("Val(") + name + QLatin1Char(')') : name;
  // Nulls take no part in the analysis and are not shown as its range either.
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_,
               QStringLiteral("Select Min(") + value + QStringLiteral("), Max(") + value + QStringLiteral(") From ") +
                   SqlName(table_->TableName) + QStringLiteral(" Where ") + name + QStringLiteral(" Is Not Null"),
               QStringLiteral("ReadOnly"));
  if (svCheckRecordset(rs, true)) {
    (void)rs->GetValue(0, range.first);
    (void)rs->GetValue(1, range.last);
    // Min and Max over no rows still return one row, holding Nulls. These become empty Variants,
    // so later code does not meet a Null.
    if (range.first.IsNull()) range.first = Variant();
    if (range.last.IsNull()) range.last = Variant();
    svCloseRS(rs);
  }
  StatusBar1->clear();
}

// Returns true only when a new gap table exists and previewed_ is set; cmdDone_Click relies on
// this to decide whether it may go on.
bool frmGaps::cmdPreview_Click() {
  if (initializing_ || !table_) return false;
  if (lstColumns->currentIndex() <= 0) {
    ShowMessage(GetMessageText(561, QStringLiteral("You didn't select a column to analyze")));
    return false;
  }
  if (!SaveOutputOptions(this)) return false;
  // One preview table at a time: the earlier one goes before the new one is made.
  DropPreview();
  ClearPreview();
  QString made;
  if (!GapAnalysis(table_->TableName, lstColumns->currentText(), &made, conn_)) return false;
  // Set only after the engine succeeds. After a failed run result_ stays empty, so nothing is left
  // to drop or show.
  result_ = made;
  FillGrid();
  // Has to follow ClearPreview, which resets the flag.
  previewed_ = true;
  return true;
}

// Copies up to three fields of each result row into grid columns 1 to 3; column 0 holds the
// running number, starting at 1.
void frmGaps::FillGrid() {
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn_, QStringLiteral("Select * From ") + SqlName(result_), QStringLiteral("ReadOnly"));
  if (!svCheckRecordset(rs, false)) return;
  // Repainting is off while rows are added one by one. Any exit added before it is turned on again
  // would leave the grid frozen.
  Grid->setUpdatesEnabled(false);
  Variant v;
  for (int row = 0; !rs->IsEOF(); ++row) {
    Grid->insertRow(row);
    Grid->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    for (int f = 0; f < 3 && f < rs->FieldCount(); ++f) {
      (void)rs->GetValue(f, v);
      Grid->setItem(row, f + 1, new QTableWidgetItem(v.ToString()));
    }
    // A nonzero return from MoveNext ends the loop as well, without waiting for the end of the
    // records.
    if (rs->MoveNext()) break;
  }
  Grid->setUpdatesEnabled(true);
  svCloseRS(rs);
  if (Grid->rowCount() > 0) Grid->setCurrentCell(0, 1);
}

void frmGaps::cmdDone_Click() {
  if (!table_) return;
  if (lstColumns->currentIndex() <= 0) {
    ShowMessage(GetMessageText(561, QStringLiteral("You didn't select a column to analyze")));
    return;
  }
  if (!SaveOutputOptions(this)) return;
  // A preview that is still current is used as it is; otherwise one is made now, and a failure
  // there keeps the dialog open.
  if (!previewed_ && !cmdPreview_Click()) return;
  const bool bXLS = chk2XLS->isChecked();
  const bool bTable = chk2TBL->isChecked();
  FinishGapsTable(conn_, result_, bXLS, bTable);
  // Without the table output the name is let go here, so Closing has nothing to drop or show. With
  // it, result_ stays set and Closing passes the table to the main window.
  if (!bTable) ForgetPreview();
  // Must come before accept, which leads through done to Closing, where table_ is released.
  if (bMacroRecording) RecordScriptLines(GapsScriptLines(table_->TableName, lstColumns->currentText(), bXLS, bTable));
  accept();
}

// Does nothing without a preview. The name is forgotten whatever the drop returns, so the same
// table is not dropped twice.
void frmGaps::DropPreview() {
  if (result_.isEmpty()) return;
  (void)svDropTable(conn_, result_, true);
  ForgetPreview();
}

void frmGaps::ForgetPreview() {
  // The engine named the table as the command's result; a table that is gone is no result.
  if (ResultTableName == result_) ResultTableName.clear();
  result_.clear();
}

// Reached from done, closeEvent and the destructor, possibly more than once for one dialog;
// closed_ lets only the first call act.
void frmGaps::Closing() {
  if (closed_) return;
  closed_ = true;
  // Needs conn_, so it comes before the resets. The box decides even after Cancel: with it ticked,
  // a previewed table is kept and shown.
  if (!chk2TBL->isChecked()) DropPreview();
  table_.reset();
  conn_.reset();
  if (!result_.isEmpty()) ResultTableName = result_;
  if (!ResultTableName.isEmpty() && parentForm_) parentForm_->ShowResultTable(ResultTableName, true);
}

// Both accept and reject end here, so Finished and Cancel share the same cleanup, done before the
// base class closes the dialog.
void frmGaps::done(int result) {
  Closing();
  DialogForm::done(result);
}

void frmGaps::closeEvent(QCloseEvent* event) {
  Closing();
  DialogForm::closeEvent(event);
}

// Each call of the factory gives a new dialog, so closed_ and the stored ranges start fresh.
void RegisterGapsForm() {
  RegisterFormFactory(QStringLiteral("frmGaps"), [] { return std::make_unique<frmGaps>(); });
}

}  // namespace tl
