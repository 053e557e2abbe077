/*
 * Builds the widgets that two-table dialogs have in common, fills them from two opened tables and
 * carries the user's choices back into those tables. The constructor comes first, then Initialize,
 * then the subclass's cmdDone_Click, which uses TakeKeys and TakeColumns and passes the work to
 * RunAndClose. The shared state is tables_: both slots are filled when Initialize succeeds and
 * both are empty when it fails, so a subclass tests them before it runs.
 */
#include "analysis/combine/ui/frmCombine.h"

#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/FormControls.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shared/ui/Pickers.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QString& tip = QString()) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  // Qt makes push buttons in a dialog auto-default, so without this Enter could press Check All or
  // Clear while the user is in a list.
  b->setAutoDefault(false);
  return b;
}

void CheckAll(QListWidget* list, bool checked) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  if (list->count() > 0) list->setCurrentRow(0);
}

}  // namespace

frmCombine::frmCombine(const QString& title, const QString& tablesCaption, const QString& keysCaption,
                       const QString& columns1Caption, const QString& columns2Caption, bool numericOnly)
    : numericOnly_(numericOnly) {
  setWindowTitle(title);
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* tables = new QGroupBox(tablesCaption, this);
  lblPSheet = new QLabel(tables);
  lblPSheet->setObjectName(QStringLiteral("lblPSheet"));
  lblSSheet = new QLabel(tables);
  lblSSheet->setObjectName(QStringLiteral("lblSSheet"));
  auto* tablesLayout = new QHBoxLayout(tables);
  tablesLayout->addWidget(lblPSheet);
  tablesLayout->addWidget(lblSSheet);

  auto* keys = new QGroupBox(keysCaption, this);
  auto* keysLayout = new QGridLayout(keys);
  // These three arrays run in parallel, so their order must stay the same: r = 1, i = 0 creates
  // "cmbSSortCol_0", stores it in cmbSSortCol[0] and puts it in row 1, column 1, beside "Then by".
  const char* rows[] = {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol"};
  const QString captions[] = {QStringLiteral("Group by"), QStringLiteral("Then by"), QStringLiteral("Then by")};
  std::array<QComboBox*, 2>* lists[] = {&cmbPSortCol, &cmbSSortCol, &cmbTSortCol};
  for (int r = 0; r < 3; ++r) {
    keysLayout->addWidget(new QLabel(captions[r], keys), r, 0);
    for (int i = 0; i < 2; ++i) {
      auto* combo = new QComboBox(keys);
      combo->setObjectName(QString::fromLatin1(rows[r]) + QStringLiteral("_%1").arg(i));
      (*lists[r])[static_cast<size_t>(i)] = combo;
      keysLayout->addWidget(combo, r, i + 1);
    }
  }

  auto makeColumns = [this](const QString& caption, const char* list, const char* all, const char* none,
                            QListWidget*& lst, QPushButton*& cmdAll, QPushButton*& cmdNone) {
    auto* frame = new QGroupBox(caption, this);
    lst = new QListWidget(frame);
    lst->setObjectName(QString::fromLatin1(list));
    cmdAll = MakeButton(frame, QString::fromLatin1(all), QStringLiteral("Check All"));
    cmdNone = MakeButton(frame, QString::fromLatin1(none), QStringLiteral("Clear"));
    auto* layout = new QGridLayout(frame);
    layout->addWidget(lst, 0, 0, 1, 2);
    layout->addWidget(cmdAll, 1, 0);
    layout->addWidget(cmdNone, 1, 1);
    // The click handlers run long after makeColumns has returned, so they keep a copy of the list
    // pointer and not the reference parameter.
    QListWidget* target = lst;
    connect(cmdAll, &QPushButton::clicked, this, [target] { CheckAll(target, true); });
    connect(cmdNone, &QPushButton::clicked, this, [target] { CheckAll(target, false); });
    return frame;
  };
  QGroupBox* columns1 = makeColumns(columns1Caption, "lstPColumns", "cmdPCheckAll", "cmdPCheckNone", lstPColumns,
                                    cmdPCheckAll, cmdPCheckNone);
  QGroupBox* columns2 = makeColumns(columns2Caption, "lstSColumns", "cmdSCheckAll", "cmdSCheckNone", lstSColumns,
                                    cmdSCheckAll, cmdSCheckNone);

  // The two output boxes are created here but not laid out; the subclass adds them to its own
  // options box, whose layout then becomes responsible for placing them.
  chk2XLS = new QCheckBox(QStringLiteral("Write Results To Worksheet"), this);
  chk2XLS->setObjectName(QStringLiteral("chk2XLS"));
  chk2TBL = new QCheckBox(QStringLiteral("Write Results To Table"), this);
  chk2TBL->setObjectName(QStringLiteral("chk2TBL"));
  cmdDone = MakeButton(this, QStringLiteral("cmdDone"), QStringLiteral("&Finished"));
  cmdCancel = MakeButton(this, QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"));
  cmdHelp = MakeButton(this, QStringLiteral("cmdHelp"), QStringLiteral("&Help"));

  auto* columnsRow = new QHBoxLayout;
  columnsRow->addWidget(columns1);
  columnsRow->addWidget(columns2);
  optionsLayout = new QVBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(tables);
  left->addWidget(keys);
  left->addLayout(columnsRow, 1);
  left->addLayout(optionsLayout);
  LayOutBesideButtons(this, left, {cmdDone, cmdCancel, cmdHelp});

  // Connecting to a pure virtual from the constructor works because the call is made at click
  // time, when the subclass is complete.
  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

// Defined here because tables_ owns clsADOTable objects, a type the header only declares;
// unique_ptr needs the full type to delete them.
frmCombine::~frmCombine() = default;

// Missing arguments become a null connection or empty table names and are passed to Init, whose
// refusal of either table makes the whole call fail.
bool frmCombine::Initialize(const std::vector<Variant>& args) {
  LoadOutputOptions(this);
  conn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  const QString names[] = {args.size() > 1 ? args[1].ToString() : QString(), args.size() > 2 ? args[2].ToString() : QString()};
  for (int i = 0; i < 2; ++i) {
    auto table = std::make_unique<clsADOTable>();
    if (!table->Init(conn_, nullptr, names[i])) {
      // Drops table 1 too when only table 2 failed, so no half-filled pair remains.
      tables_ = {};
      return false;
    }
    tables_[static_cast<size_t>(i)] = std::move(table);
  }
  // Without a connection argument, conn_ follows the one table 1 holds, so later readers of conn_
  // look at the same database as that table.
  if (!conn_) conn_ = tables_[0]->oConn;
  // The main window is taken from the last argument, whatever its position, and the cast gives
  // null for a widget of another class.
  if (args.size() > 3) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args.back()));
  lblPSheet->setText(GetMessageText(540, QStringLiteral("Table1: ")) + names[0]);
  lblSSheet->setText(GetMessageText(541, QStringLiteral("Table2: ")) + names[1]);
  ResultTableName.clear();

  const QString none = GetMessageText(464, QStringLiteral("None"));
  QListWidget* lists[] = {lstPColumns, lstSColumns};
  for (int i = 0; i < 2; ++i) {
    const clsADOTable& t = *tables_[static_cast<size_t>(i)];
    const auto at = static_cast<size_t>(i);
    for (QComboBox* combo : {cmbPSortCol[at], cmbSSortCol[at], cmbTSortCol[at]}) {
      combo->clear();
      combo->addItem(none);
    }
    lists[i]->clear();
    for (int c = 0; c < t.ColumnsCount(); ++c) {
      const std::optional<ado::FieldInfo> col = t.Columns(Variant(c));
      // A column without information is skipped, so a list row need not equal the column number;
      // choices are therefore read back by name.
      if (!col) continue;
      for (QComboBox* combo : {cmbPSortCol[at], cmbSSortCol[at], cmbTSortCol[at]}) combo->addItem(col->name);
      // This test comes after the key lists are filled, so a column of another type can still be a
      // key. With numericOnly_ on, a text column Region and a number column Amount both appear as
      // keys, but only Amount gets a check box.
      if (numericOnly_ && t.ColumnType(Variant(c)) != QStringLiteral("N")) continue;
      auto* item = new QListWidgetItem(col->name, lists[i]);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // An item shows a check box only once it has a check state, so the unchecked state must be
      // set explicitly.
      item->setCheckState(Qt::Unchecked);
    }
    cmbPSortCol[at]->setCurrentIndex(0);
    // Index -1 selects nothing and reads as empty text, so an untouched dialog hands over "None"
    // and two empty keys.
    cmbSSortCol[at]->setCurrentIndex(-1);
    cmbTSortCol[at]->setCurrentIndex(-1);
  }
  return true;
}

// The slot for i must be filled; callers check both tables first.
void frmCombine::TakeKeys(int i) {
  const auto at = static_cast<size_t>(i);
  tables_[at]->SetKeys(cmbPSortCol[at]->currentText(), cmbSSortCol[at]->currentText(), cmbTSortCol[at]->currentText());
}

void frmCombine::TakeColumns(int i) {
  // The array starts with an empty element, so the names begin at index 1: ticking A and B gives
  // (empty, A, B).
  std::vector<Variant> tags{Variant()};
  for (const QString& name : Ticked(i == 0 ? lstPColumns : lstSColumns)) tags.emplace_back(name);
  (void)tables_[static_cast<size_t>(i)]->SetTagsFromArray(tags);
}

void frmCombine::RunAndClose(const std::function<CombineOutcome()>& run, const std::function<QStringList()>& lines) {
  // Disabled during the run so that a click handled meanwhile can't start a second run or change
  // the choices.
  setEnabled(false);
  const CombineOutcome outcome = run();
  setEnabled(true);
  if (outcome == CombineOutcome::NoResult) return;
  // The lines are built after the run and only if they are to be recorded; an outcome other than
  // Done or NoResult closes the dialog without recording.
  if (outcome == CombineOutcome::Done && bMacroRecording) RecordScriptLines(lines());
  accept();
}

// Names come back in list order, which is the table's column order, not the order of ticking.
QStringList frmCombine::Ticked(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) names << list->item(i)->text();
  return names;
}

}  // namespace tl
