/*
 * Builds a dialog that derives new columns from one text or date column of a table and runs the
 * chosen splits. Initialize binds the table and fills the lists, and Done does nothing until a
 * table is bound. Picking a column switches between the text options and the date options. Done
 * lets CheckOptions validate the ticked options and store the word delimiters, then RunSplits
 * reads the same boxes again and makes the columns one after another. While a macro is recorded,
 * each split that succeeds also adds its script lines.
 */
#include "analysis/reshape/ui/frmSplitColumn.h"

#include "analysis/reshape/SplitColumn.h"
#include "analysis/reshape/ui/frmSplitTable.h"
#include "data/table/clsADOTable.h"
#include "excel/XLUtils.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/NumberBoxes.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// The first entry is a word, not a character: CheckOptions turns "Space" into a blank and uses the
// other entries as they stand. Both delimiter lists are filled from here in this order, so it also
// decides which entry index 0 preselects.
const char* const kDelimiters[] = {"Space", ",", ".", "/", "\\", "|", "?", "@", "!", "~", "'", "`", "#",
                                   "$",     "%", "^", "&", "*",  ":", ";", ">", "<", "=", "-", "_"};

// Used both to fill the alternate list and to recognise the entry in CheckOptions. The two must
// share this text, or the entry would be taken for a delimiter.
QString NoneText() { return GetMessageText(464, QStringLiteral("None")); }

// The value of a number box the options' check has read: the number typed, in the session's form.
double BoxValue(const QLineEdit* box) { return ReadPersonNumber(box->text()).value_or(0); }

// A number box of a split named by its split and its label: "Split From Middle (leftmost = 1), Start
// At Character #".
QString SplitBoxCaption(const QCheckBox* split, const char* label) {
  return split->text() + QStringLiteral(", ") + QString::fromLatin1(label);
}

}  // namespace

// Builds the widgets and their connections only. The column and delimiter lists stay empty until
// Initialize has a table to read from.
frmSplitColumn::frmSplitColumn(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Split Column"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  Frame1 = new QGroupBox(QStringLiteral("Column To Split"), this);
  lstColumns = new QListWidget(Frame1);
  lstColumns->setObjectName(QStringLiteral("lstColumns"));
  (new QVBoxLayout(Frame1))->addWidget(lstColumns);

  frameText = new QGroupBox(QStringLiteral("Text Columns"), this);
  frameText->setObjectName(QStringLiteral("frameText"));
  auto* t = new QGridLayout(frameText);
  // Next free grid row, carried on through all the text options. A check box takes a whole row,
  // then each label shares a row with its box, and the increment sits on the box. Left uses rows 0
  // to 2, Right 3 to 5, Middle 6 to 9 and Words 10 to 14.
  int row = 0;
  auto label = [](QWidget* p, const char* text) { return new QLabel(QString::fromLatin1(text), p); };
  chkLeft = MakeFormCheck(frameText, "chkLeft", QStringLiteral("Split From Left Hand Side"));
  txtLeft = MakeFormLineEdit(frameText, "txtLeft", QStringLiteral("Left"));
  txtLeftN = MakeFormLineEdit(frameText, "txtLeftN", QString());
  chkRight = MakeFormCheck(frameText, "chkRight", QStringLiteral("Split From Right Hand Side"));
  txtRight = MakeFormLineEdit(frameText, "txtRight", QStringLiteral("Right"));
  txtRightN = MakeFormLineEdit(frameText, "txtRightN", QString());
  for (auto [check, name, count] : {std::tuple{chkLeft, txtLeft, txtLeftN}, std::tuple{chkRight, txtRight, txtRightN}}) {
    t->addWidget(check, row++, 0, 1, 2);
    t->addWidget(label(frameText, "New Column Name:"), row, 0);
    t->addWidget(name, row++, 1);
    t->addWidget(label(frameText, "Number Of Characters:"), row, 0);
    t->addWidget(count, row++, 1);
  }
  chkMid = MakeFormCheck(frameText, "chkMid", QStringLiteral("Split From Middle (leftmost = 1)"));
  txtMid = MakeFormLineEdit(frameText, "txtMid", QStringLiteral("Middle"));
  txtMidStart = MakeFormLineEdit(frameText, "txtMidStart", QString());
  txtMidN = MakeFormLineEdit(frameText, "txtMidN", QString());
  t->addWidget(chkMid, row++, 0, 1, 2);
  t->addWidget(label(frameText, "New Column Name:"), row, 0);
  t->addWidget(txtMid, row++, 1);
  t->addWidget(label(frameText, "Start At Character #:"), row, 0);
  t->addWidget(txtMidStart, row++, 1);
  t->addWidget(label(frameText, "Number Of Characters:"), row, 0);
  t->addWidget(txtMidN, row++, 1);
  chkWords = MakeFormCheck(frameText, "chkWords", QStringLiteral("Split Column Into Words"));
  txtWord = MakeFormLineEdit(frameText, "txtWord", QStringLiteral("Word"));
  cmbWordDelim = MakeFormCombo(frameText, "cmbWordDelim");
  // Editable, so a delimiter outside the list can be typed. That is why CheckOptions reads the
  // text of the box and not the index of an entry.
  cmbWordDelim->setEditable(true);
  cmbWordDelimAlt = MakeFormCombo(frameText, "cmbWordDelimAlt");
  cmbWordDelimAlt->setEditable(true);
  txtWordMax = MakeFormLineEdit(frameText, "txtWordMax", QStringLiteral("2"));
  t->addWidget(chkWords, row++, 0, 1, 2);
  t->addWidget(label(frameText, "New Column Name:"), row, 0);
  t->addWidget(txtWord, row++, 1);
  t->addWidget(label(frameText, "Delimiter Character:"), row, 0);
  t->addWidget(cmbWordDelim, row++, 1);
  t->addWidget(label(frameText, "Alternate Delimiter:"), row, 0);
  t->addWidget(cmbWordDelimAlt, row++, 1);
  t->addWidget(label(frameText, "# of Words:"), row, 0);
  t->addWidget(txtWordMax, row++, 1);

  frameDate = new QGroupBox(QStringLiteral("Date Columns"), this);
  frameDate->setObjectName(QStringLiteral("frameDate"));
  auto* d = new QGridLayout(frameDate);
  chkYear = MakeFormCheck(frameDate, "chkYear", QStringLiteral("Split Year Into New Column"));
  txtYear = MakeFormLineEdit(frameDate, "txtYear", QStringLiteral("Year"));
  chkMonth = MakeFormCheck(frameDate, "chkMonth", QStringLiteral("Split Month Into New Column"));
  txtMonth = MakeFormLineEdit(frameDate, "txtMonth", QStringLiteral("Month"));
  chkDay = MakeFormCheck(frameDate, "chkDay", QStringLiteral("Split Day Into New Column"));
  txtDay = MakeFormLineEdit(frameDate, "txtDay", QStringLiteral("Day"));
  chkDow = MakeFormCheck(frameDate, "chkDow", QStringLiteral("Split Day Of Week  Into New Column"));
  txtDow = MakeFormLineEdit(frameDate, "txtDow", QStringLiteral("DOW"));
  // The date frame has its own grid, so the row count starts again.
  row = 0;
  for (auto [check, name] : {std::pair{chkYear, txtYear}, std::pair{chkMonth, txtMonth}, std::pair{chkDay, txtDay},
                             std::pair{chkDow, txtDow}}) {
    d->addWidget(check, row++, 0, 1, 2);
    d->addWidget(label(frameDate, "New Column Name: "), row, 0);
    d->addWidget(name, row++, 1);
  }
  // Until a column is picked the text options are the ones on show. From then on lstColumns_Click
  // decides which frame is visible.
  frameDate->hide();

  cmdDone = MakeFormButton(this, "cmdDone", QStringLiteral("&Finished"), QStringLiteral("Split column"));
  cmdCancel = MakeFormButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  cmdHelp = MakeFormButton(this, "cmdHelp", QStringLiteral("&Help"));
  auto* buttons = ButtonColumn({cmdDone, cmdCancel}, {cmdHelp});
  auto* frames = new QVBoxLayout;
  frames->addWidget(frameText);
  frames->addWidget(frameDate);
  frames->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Frame1, 1);
  layout->addLayout(frames);
  layout->addLayout(buttons);

  // Each option's boxes follow its check box.
  const std::pair<QCheckBox*, std::vector<QWidget*>> boxes[] = {
      {chkLeft, {txtLeft, txtLeftN}},
      {chkRight, {txtRight, txtRightN}},
      {chkMid, {txtMid, txtMidStart, txtMidN}},
      {chkWords, {cmbWordDelim, cmbWordDelimAlt, txtWordMax, txtWord}},
      {chkYear, {txtYear}},
      {chkMonth, {txtMonth}},
      {chkDay, {txtDay}},
      {chkDow, {txtDow}}};
  for (const auto& [check, widgets] : boxes)
    for (QWidget* w : widgets) {
      // toggled is emitted only when the state changes, so the starting state has to be set by
      // hand to match an unticked check box.
      w->setEnabled(false);
      connect(check, &QCheckBox::toggled, w, &QWidget::setEnabled);
    }
  connect(lstColumns, &QListWidget::currentRowChanged, this, &frmSplitColumn::lstColumns_Click);
  connect(cmdDone, &QPushButton::clicked, this, &frmSplitColumn::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
}

// Defined here because the header only forward-declares clsADOTable, and the unique_ptr needs the
// complete type to delete the table.
frmSplitColumn::~frmSplitColumn() = default;

// Returns false when the table cannot be bound or has no column to offer. On success a column is
// selected and both delimiter lists show their first entry.
bool frmSplitColumn::Initialize(const std::vector<Variant>& args) {
  if (!BindDialogTable(args, conn_, table_, parentForm_)) return false;
  lstColumns->clear();
  int remembered = -1;
  for (int i = 0; i < table_->ColumnsCount(); ++i) {
    // Numeric columns are left out, so the rows of the list do not line up with the table's column
    // indexes. Later code therefore looks a column up by the item's text.
    if (table_->ColumnType(Variant(i)) == QLatin1String("N")) continue;
    const std::optional<ado::FieldInfo> col = table_->Columns(Variant(i));
    if (!col) continue;
    // The count before the item is added is the row it will get. With columns ID (numeric), Name
    // and Born, Name has table index 1 but row 0, and Born has index 2 but row 1.
    if (col->name == CurrentColumnName) remembered = lstColumns->count();
    lstColumns->addItem(col->name);
  }
  if (lstColumns->count() == 0) {
    ShowMessage(table_->TableName + GetMessageText(722, QStringLiteral(" does not contain any character or date fields")));
    return false;
  }
  // Falls back to the first row when the remembered column belongs to no listed item, for instance
  // because it is numeric.
  lstColumns->setCurrentRow(remembered >= 0 ? remembered : 0);
  // The list's signal fires only when the current row changes. The direct call sets the frames in
  // either case.
  lstColumns_Click();
  cmbWordDelim->clear();
  cmbWordDelimAlt->clear();
  // Added ahead of the delimiters so that index 0, selected below, means no alternate. In the main
  // list index 0 is "Space".
  cmbWordDelimAlt->addItem(NoneText());
  for (const char* entry : kDelimiters) {
    cmbWordDelim->addItem(QString::fromLatin1(entry));
    cmbWordDelimAlt->addItem(QString::fromLatin1(entry));
  }
  cmbWordDelim->setCurrentIndex(0);
  cmbWordDelimAlt->setCurrentIndex(0);
  return true;
}

// Shows exactly one of the two option frames. Type "D" brings up the date options; any other type,
// or no current item, brings up the text options.
void frmSplitColumn::lstColumns_Click() {
  QListWidgetItem* item = lstColumns->currentItem();
  const bool date = item && table_ && table_->ColumnType(Variant(item->text())) == QLatin1String("D");
  frameText->setVisible(!date);
  frameDate->setVisible(date);
}

// Changes nothing in the table, but does leave the word delimiters in the members for RunSplits.
// The checks run in a fixed order and stop at the first failure, so one message at most comes from
// here per click.
bool frmSplitColumn::CheckOptions(int& nChecked) {
  nChecked = 0;
  const QString nameMessage = GetMessageText(728, QStringLiteral("Column names should start with a letter and contain no spaces"));
  const QString countMessage = GetMessageText(729, QStringLiteral("The number of characters should be between 1 and 250"));
  auto fail = [](const QString& message, QWidget* box) {
    ShowMessage(message);
    box->setFocus();
    return false;
  };
  // A valid name skips fail altogether; otherwise fail shows the message, moves the focus and
  // supplies the false result.
  auto name = [&](QLineEdit* box) { return IsValidIdentifier(box->text()) || fail(nameMessage, box); };
  auto range = [&](QLineEdit* box, const QString& caption, double low, double high, const QString& message) {
    // When ReadCountBox gives no value the check ends without the range message. With a value both
    // limits are allowed: for 1 to 250, 250 passes and 251 is refused.
    const std::optional<double> v = ReadCountBox(box, caption);
    if (!v) return false;
    return (*v >= low && *v <= high) || fail(message, box);
  };
  const char* const characters = "Number Of Characters";
  if (chkLeft->isChecked()) {
    ++nChecked;
    if (!name(txtLeft) || !range(txtLeftN, SplitBoxCaption(chkLeft, characters), 1, 250, countMessage)) return false;
  }
  if (chkRight->isChecked()) {
    ++nChecked;
    if (!name(txtRight) || !range(txtRightN, SplitBoxCaption(chkRight, characters), 1, 250, countMessage)) return false;
  }
  if (chkMid->isChecked()) {
    ++nChecked;
    if (!name(txtMid) ||
        !range(txtMidStart, SplitBoxCaption(chkMid, "Start At Character #"), 1, 250,
               GetMessageText(730, QStringLiteral("The start position should be between 1 and 250"))) ||
        !range(txtMidN, SplitBoxCaption(chkMid, characters), 1, 250, countMessage))
      return false;
  }
  for (auto [check, box] : {std::pair{chkYear, txtYear}, std::pair{chkMonth, txtMonth}, std::pair{chkDay, txtDay},
                            std::pair{chkDow, txtDow}}) {
    if (!check->isChecked()) continue;
    ++nChecked;
    if (!name(box)) return false;
  }
  if (chkWords->isChecked()) {
    ++nChecked;
    if (!name(txtWord) ||
        !range(txtWordMax, SplitBoxCaption(chkWords, "# of Words"), 2, 20,
               GetMessageText(731, QStringLiteral("The number of words should be between 2 and 20"))))
      return false;
    // Turns the list entries into what the split takes: "Space" becomes a blank, the alternate's
    // None entry becomes an empty string, and anything else is used as typed. The members are set
    // only when the word split is ticked, which is also the only case in which RunSplits reads
    // them.
    const QString space = QStringLiteral("Space");
    wordDelimiter_ = cmbWordDelim->currentText() == space ? QStringLiteral(" ") : cmbWordDelim->currentText();
    const QString alt = cmbWordDelimAlt->currentText();
    wordDelimiterAlt_ = alt == NoneText() ? QString() : (alt == space ? QStringLiteral(" ") : alt);
  }
  return true;
}

void frmSplitColumn::cmdDone_Click() {
  if (!table_) return;
  QListWidgetItem* item = lstColumns->currentItem();
  if (!item) {
    ShowMessage(GetMessageText(723, QStringLiteral("You have not selected a column.")));
    return;
  }
  int nChecked = 0;
  // Has to come before RunSplits, which converts the boxes without checking them again and relies
  // on the delimiters stored here.
  if (!CheckOptions(nChecked)) return;
  if (nChecked == 0) {
    ShowMessage(GetMessageText(724, QStringLiteral("You have not checked any split options.")));
    return;
  }
  const QString column = item->text();
  // Keeps the dialog from taking clicks while the columns are being added, so Done cannot be
  // pressed twice.
  setEnabled(false);
  ShowStatus(GetMessageText(725, QStringLiteral("Splitting ")) + column);
  // The tab lets go of its rows while the table's columns change, and shows them again after.
  WorkspaceWindow* workspace = WorkspaceOf(qobject_cast<frmMain*>(parentForm_));
  clsBrowseTable* tab = workspace ? workspace->CurrentBrowserTable() : nullptr;
  // Detach and Refresh form a pair around the run. RunSplits returns nothing, so the refresh also
  // happens after a failure and shows whatever columns were added before it. Without a current
  // browse tab both steps are skipped.
  if (tab) tab->Detach();
  RunSplits(column);
  if (tab) tab->Refresh(true);
  HideStatus(QString(), false);
  setEnabled(true);
  accept();
}

// Adds the ticked columns in a fixed order, not in the order they were ticked. A failure ends the
// run, and nothing here takes back the columns already added.
void frmSplitColumn::RunSplits(const QString& column) {
  const QString table = table_->TableName;
  auto add = [&](QCheckBox* check, ColumnPart part, QLineEdit* name, QLineEdit* count, QLineEdit* start) {
    // An option that is not ticked counts as success so that the chains below go on to the next
    // one. If Year succeeds and Month fails, Day and the weekday are not tried.
    if (!check->isChecked()) return true;
    SplitColumnStatements made;
    // A part without a count or start box passes a null pointer and gets 0. The conversion to int
    // drops any fraction.
    const int n = count ? static_cast<int>(BoxValue(count)) : 0;
    const int s = start ? static_cast<int>(BoxValue(start)) : 0;
    if (!AddSplitColumn(conn_, table, column, part, name->text(), n, s, &made)) return false;
    if (bMacroRecording) RecordScriptLines(AddSplitColumnScriptLines(table, made));
    return true;
  };
  // A date column takes only the date parts and returns here, so the text options are not reached
  // for it.
  if (table_->ColumnType(Variant(column)) == QLatin1String("D")) {
    (void)(add(chkYear, ColumnPart::Year, txtYear, nullptr, nullptr) &&
           add(chkMonth, ColumnPart::Month, txtMonth, nullptr, nullptr) &&
           add(chkDay, ColumnPart::Day, txtDay, nullptr, nullptr) &&
           add(chkDow, ColumnPart::WeekDay, txtDow, nullptr, nullptr));
    return;
  }
  if (!add(chkLeft, ColumnPart::Left, txtLeft, txtLeftN, nullptr) ||
      !add(chkRight, ColumnPart::Right, txtRight, txtRightN, nullptr) ||
      !add(chkMid, ColumnPart::Mid, txtMid, txtMidN, txtMidStart) || !chkWords->isChecked())
    return;
  // Looked up for its width: a defined size of 50 gives 50, while 0, 4000 or a column that is not
  // found gives 255.
  const std::optional<ado::FieldInfo> field = table_->Columns(Variant(column));
  // A long-text column has no width a text column can take: its words get the widest.
  const int width = field && field->definedSize >= 1 && field->definedSize <= 255 ? static_cast<int>(field->definedSize) : 255;
  // Kept unrounded for the recorded script line; the split itself gets the rounded whole number.
  const double words = BoxValue(txtWordMax);
  if (SplitColumnWords(conn_, table, column, width, static_cast<int>(RoundHalfEven(words)), txtWord->text(),
                       wordDelimiter_, wordDelimiterAlt_) &&
      bMacroRecording)
    RecordScriptLine(SplitColumnWordsScriptLine(table, column, width, words, txtWord->text(), wordDelimiter_,
                                                wordDelimiterAlt_));
}

// The name given here is the one callers open the dialog by. Each request for it builds a new
// dialog.
void RegisterSplitColumnForm() {
  RegisterFormFactory(QStringLiteral("frmSplitColumn"), [] { return std::make_unique<frmSplitColumn>(); });
}

}  // namespace tl
