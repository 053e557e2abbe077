/*
 * Dialog that edits one column of a table definition: its name, type, description and an ordered
 * list of source entries. Init hands over the owner, the row and the connection, which SaveColumn
 * and the pickers later use. Each source entry lives as text in lstColSource; ShowSourceEntry
 * splits the current one into txtFrom, txtTo and the link labels, XMLControlLinkUpdated puts a
 * link's new text into those fields, and their change makes StoreSourceEntry join the entry again.
 * bUpdating mutes the list and parameter handlers while code changes those controls. Edits stay in
 * the dialog until SaveColumn passes its checks and calls the owner's UpdateColumnRow.
 */
#include "designer/ui/frmCreateTablesColumn.h"

#include "designer/ui/frmCreateTables.h"

#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tl {

using namespace designer;

// Builds the widgets first and connects them last, so setting them up triggers no handler. The
// function list and the column types stay empty until Init fills them.
frmCreateTablesColumn::frmCreateTablesColumn(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Column Properties"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  outer->addLayout(top);
  auto* grpColName = new QGroupBox(QStringLiteral("Column Name"), this);
  auto* nl = new QVBoxLayout(grpColName);
  txtColName = MakeFormLineEdit(grpColName, "txtColName");
  nl->addWidget(txtColName);
  top->addWidget(grpColName, 1);
  auto* grpColType = new QGroupBox(QStringLiteral("Column Type"), this);
  auto* tl = new QHBoxLayout(grpColType);
  cmbColType = MakeFormCombo(grpColType, "cmbColType");
  // Editable, so a type outside the three that Init offers can be typed; ComposeColumnType judges
  // the text when the column is saved.
  cmbColType->setEditable(true);
  txtColWidth = MakeFormLineEdit(grpColType, "txtColWidth");
  txtColDecimals = MakeFormLineEdit(grpColType, "txtColDecimals");
  tl->addWidget(cmbColType, 2);
  tl->addWidget(new QLabel(QStringLiteral("Width:"), grpColType));
  tl->addWidget(txtColWidth, 1);
  tl->addWidget(new QLabel(QStringLiteral("Decimals:"), grpColType));
  tl->addWidget(txtColDecimals, 1);
  top->addWidget(grpColType, 2);
  auto* grpColDesc = new QGroupBox(QStringLiteral("Column Description / Notes"), this);
  auto* dl = new QVBoxLayout(grpColDesc);
  txtColDesc = MakeFormLineEdit(grpColDesc, "txtColDesc");
  dl->addWidget(txtColDesc);
  outer->addWidget(grpColDesc);

  auto* middle = new QHBoxLayout;
  outer->addLayout(middle, 1);
  auto* GroupBox1 = new QGroupBox(QStringLiteral("Column Sources"), this);
  auto* sl = new QHBoxLayout(GroupBox1);
  lstColSource = new QListWidget(GroupBox1);
  lstColSource->setObjectName(QStringLiteral("lstColSource"));
  sl->addWidget(lstColSource, 1);
  auto* moves = new QVBoxLayout;
  cmdUp = new QPushButton(QStringLiteral("\u2191"), GroupBox1);
  cmdUp->setObjectName(QStringLiteral("cmdUp"));
  cmdUp->setToolTip(QStringLiteral("Move Row Up"));
  cmdDown = new QPushButton(QStringLiteral("\u2193"), GroupBox1);
  cmdDown->setObjectName(QStringLiteral("cmdDown"));
  cmdDown->setToolTip(QStringLiteral("Move Row Down"));
  cmdRemove = new QPushButton(QStringLiteral("&Remove..."), GroupBox1);
  cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
  moves->addWidget(cmdUp);
  moves->addWidget(cmdDown);
  moves->addStretch(1);
  moves->addWidget(cmdRemove);
  sl->addLayout(moves);
  middle->addWidget(GroupBox1, 2);
  auto* frameSourceList = new QGroupBox(QStringLiteral("Add Source"), this);
  auto* al = new QVBoxLayout(frameSourceList);
  lstFunctionTypes = new QListWidget(frameSourceList);
  lstFunctionTypes->setObjectName(QStringLiteral("lstFunctionTypes"));
  // Lets eventFilter see the list's key presses before the list handles them.
  lstFunctionTypes->installEventFilter(this);
  cmdAdd = new QPushButton(QStringLiteral("&Add Source"), frameSourceList);
  cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
  al->addWidget(lstFunctionTypes, 1);
  al->addWidget(cmdAdd);
  middle->addWidget(frameSourceList, 1);

  grpProperties = new QGroupBox(QStringLiteral("Source Properties"), this);
  grpProperties->setObjectName(QStringLiteral("grpProperties"));
  auto* pl = new QGridLayout(grpProperties);
  lbl1 = new QLabel(grpProperties);
  lbl2 = new QLabel(grpProperties);
  lbl1->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lbl2->setAlignment(Qt::AlignRight | Qt::AlignTop);
  MarkupFrom = new QLabel(grpProperties);
  MarkupFrom->setObjectName(QStringLiteral("MarkupFrom"));
  MarkupTo = new QLabel(grpProperties);
  MarkupTo->setObjectName(QStringLiteral("MarkupTo"));
  for (QLabel* l : {MarkupFrom, MarkupTo}) {
    // Set explicitly, as a label's default format guesses from the content whether the text is
    // markup.
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // The two line edits stay hidden and out of the layout. They hold the raw parameter texts of the
  // current entry, while the user sees and clicks the MarkupFrom and MarkupTo labels; their
  // textChanged signals are what store a changed parameter.
  txtFrom = MakeFormLineEdit(grpProperties, "txtFrom");
  txtFrom->hide();
  txtTo = MakeFormLineEdit(grpProperties, "txtTo");
  txtTo->hide();
  pl->addWidget(lbl1, 0, 0);
  pl->addWidget(MarkupFrom, 0, 1);
  pl->addWidget(lbl2, 1, 0);
  pl->addWidget(MarkupTo, 1, 1);
  pl->setColumnStretch(1, 1);
  outer->addWidget(grpProperties);

  auto* buttons = new QHBoxLayout;
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  buttons->addWidget(StatusBar1, 1);
  cmdDone = new QPushButton(QStringLiteral("&Save"), this);
  cmdDone->setObjectName(QStringLiteral("cmdDone"));
  cmdCancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  buttons->addWidget(cmdDone);
  buttons->addWidget(cmdCancel);
  outer->addLayout(buttons);
  resize(640, 480);

  connect(txtColName, &QLineEdit::textChanged, this, [this] {
    bDirty = true;
    RefreshCaption();
  });
  // These handlers do not test bUpdating, so text set from code marks the dialog as changed just
  // as typing does.
  for (QLineEdit* e : {txtColWidth, txtColDecimals, txtColDesc}) connect(e, &QLineEdit::textChanged, this, [this] { bDirty = true; });
  connect(cmbColType, &QComboBox::currentTextChanged, this, [this] { bDirty = true; });
  // Muted while rows are inserted, moved or removed, when the current row may pass through a
  // neighbour. With no current item the status bar is emptied.
  connect(lstColSource, &QListWidget::currentRowChanged, this, [this] {
    if (bUpdating) return;
    ShowSourceEntry();
    StatusBar1->showMessage(lstColSource->currentItem() ? lstColSource->currentItem()->text() : QString());
  });
  connect(lstFunctionTypes, &QListWidget::itemDoubleClicked, this, [this] { cmdAdd_Click(); });
  // Without the bUpdating test, loading an entry into the fields would at once write it back to
  // the list and to the settings.
  connect(txtFrom, &QLineEdit::textChanged, this, [this] {
    if (!bUpdating) StoreSourceEntry();
  });
  connect(txtTo, &QLineEdit::textChanged, this, [this] {
    if (!bUpdating) StoreSourceEntry();
  });
  // The link target is percent-decoded before it goes to ClickLink as the tag; the flag selects
  // HLFrom (true) or HLTo (false).
  connect(MarkupFrom, &QLabel::linkActivated, this, [this](const QString& link) { ClickLink(true, QUrl::fromPercentEncoding(link.toUtf8())); });
  connect(MarkupTo, &QLabel::linkActivated, this, [this](const QString& link) { ClickLink(false, QUrl::fromPercentEncoding(link.toUtf8())); });
  connect(cmdAdd, &QPushButton::clicked, this, &frmCreateTablesColumn::cmdAdd_Click);
  connect(cmdRemove, &QPushButton::clicked, this, &frmCreateTablesColumn::cmdRemove_Click);
  connect(cmdUp, &QPushButton::clicked, this, &frmCreateTablesColumn::cmdUp_Click);
  connect(cmdDown, &QPushButton::clicked, this, &frmCreateTablesColumn::cmdDown_Click);
  // closing_ is set before accept() so that done() skips its question. When SaveColumn refuses the
  // input, the dialog stays open with the user's text intact.
  connect(cmdDone, &QPushButton::clicked, this, [this] {
    if (SaveColumn()) {
      closing_ = true;
      accept();
    }
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

  // The prompts and pickers of the parameter links.
  actions.inputBox = [this](const QString& prompt, const QString& current) {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, prompt, prompt, QLineEdit::Normal, current, &ok);
    return ok ? answer : QString();
  };
  actions.pickTable = [this](const QString& current) {
    const QString t = PickTable(ObjectVariant(conn_), this, GetMessageText(-1, QStringLiteral("Select a Table")), current, QString(), false);
    // "@@none" is the picker's answer for no choice; it is turned into an empty string so that it
    // cannot end up as a table name in an entry.
    return t == QLatin1String("@@none") ? QString() : t;
  };
  actions.pickColumn = [this](const QString& table, const QString& current) {
    const QString f = PickField(ObjectVariant(conn_), Variant(table), this, GetMessageText(-1, QStringLiteral("Select a Column")), QStringLiteral("*"),
                                current, QString(), false);
    return f == QLatin1String("@@none") ? QString() : f;
  };
  actions.pickCriteria = [this](const QString& table, const QString& current) {
    return PickCriteria(ObjectVariant(conn_), Variant(table), current, this);
  };
  // The picker starts on the current text if that reads as a date, otherwise on an empty Variant.
  // The answer is an ISO date such as 2024-01-01.
  actions.pickDate = [this](const QString& current) {
    const Variant d = PickDate(Variant(current).IsDateLike() ? Variant(current) : Variant(), this);
    if (!d.IsDate() && !d.IsDateLike()) return QString();
    // The date value counts days from 1899-12-30, and the cast drops the time of day: 45292.75
    // becomes 45292 and gives 2024-01-01.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(CDate(d).value)).toString(Qt::ISODate);
  };
  // Lets the user mark several columns of the table and answers their names joined by commas, in
  // table order. A table that cannot be opened, a cancelled picker and an empty selection all
  // answer an empty string.
  actions.pickColumns = [this](const QString& table, const QString& current) {
    auto t = std::make_shared<clsADOTable>();
    if (!t->Init(conn_, nullptr, table)) return QString();
    // PickFields gets the dialog and the table, not this list; the result is read from the list's
    // selection afterwards. The hidden list is created once and found again by its object name, so
    // that name must stay as it is.
    auto* lstSelectedColumns = findChild<QListWidget*>(QStringLiteral("lstSelectedColumns"));
    if (!lstSelectedColumns) {
      lstSelectedColumns = new QListWidget(this);
      lstSelectedColumns->setObjectName(QStringLiteral("lstSelectedColumns"));
      // Multiple selection is needed for the loop below: in single selection mode, selecting one
      // item would deselect the one before.
      lstSelectedColumns->setSelectionMode(QAbstractItemView::MultiSelection);
      lstSelectedColumns->hide();
    }
    lstSelectedColumns->clear();
    // Names are compared exactly, without trimming: "A,B" preselects A and B, but "A, B"
    // preselects only A.
    const QStringList chosen = current.split(QLatin1Char(','));
    for (int i = 1; i <= t->ColumnsCount(); ++i) {
      const QString name = t->Columns(Variant(i - 1))->name;
      auto* item = new QListWidgetItem(name, lstSelectedColumns);
      item->setSelected(chosen.contains(name));
    }
    if (!PickFields(this, ObjectVariant(t), GetMessageText(-1, QStringLiteral("Select Columns From ")) + table)) return QString();
    QStringList names;
    for (int i = 0; i < lstSelectedColumns->count(); ++i)
      if (lstSelectedColumns->item(i)->isSelected()) names << lstSelectedColumns->item(i)->text();
    return names.join(QLatin1Char(','));
  };
}

frmCreateTablesColumn::~frmCreateTablesColumn() = default;

// Call before the dialog is used: it fills the lists and keeps what the pickers and SaveColumn
// need. row is the definition row that SaveColumn hands back to the owner.
bool frmCreateTablesColumn::Init(frmCreateTables* owner, int row, std::shared_ptr<ado::Connection> conn, QWidget* mainWindow) {
  bUpdating = true;
  lstFunctionTypes->clear();
  lstFunctionTypes->addItems(OfferedFunctions());
  // Preselects the first function so that Add Source has something to add straight away.
  lstFunctionTypes->setCurrentRow(0);
  owner_ = owner;
  row_ = row;
  conn_ = std::move(conn);
  mainWindow_ = mainWindow;
  cmbColType->clear();
  cmbColType->addItems({QStringLiteral("Numeric"), QStringLiteral("Character"), QStringLiteral("Date")});
  RestoreFormPosition(this);
  RefreshCaption();
  bUpdating = false;
  // Runs after bUpdating is cleared and brings the properties panel in line with the current
  // entry, or empties its fields if there is none.
  ShowSourceEntry();
  return true;
}

// Replaces all source entries and makes the first one current. The final call is what clears the
// parameter fields when entries is empty, as no row is selected then.
void frmCreateTablesColumn::SetEntries(const QStringList& entries) {
  lstColSource->clear();
  lstColSource->addItems(entries);
  if (lstColSource->count() > 0) lstColSource->setCurrentRow(0);
  ShowSourceEntry();
}

// Returns the texts in list order, which is the order SaveColumn writes them in.
QStringList frmCreateTablesColumn::Entries() const {
  QStringList out;
  for (int i = 0; i < lstColSource->count(); ++i) out << lstColSource->item(i)->text();
  return out;
}

void frmCreateTablesColumn::RefreshCaption() {
  setWindowTitle(GetMessageText(-1, QStringLiteral("Column Properties: ")) + txtColName->text());
}

void frmCreateTablesColumn::ShowMarkup() {
  MarkupFrom->setText(HLFrom.Html());
  MarkupTo->setText(HLTo.Html());
}

// Loads the current entry into the parameter fields, the link labels and the captions. With no
// current item all three parts stay empty, so the fields are cleared.
void frmCreateTablesColumn::ShowSourceEntry() {
  const bool was = bUpdating;
  // Keeps the setText calls below from reaching StoreSourceEntry. When moving from an entry with
  // parameters a, b to one with c, d, setting txtFrom to c would otherwise store c, b in the newly
  // selected entry before d is loaded.
  bUpdating = true;
  QString name, first, second;
  if (QListWidgetItem* item = lstColSource->currentItem()) SplitSourceEntry(item->text(), name, first, second);
  txtFrom->setText(first);
  HLFrom.Clear();
  HLFrom.Init(first, this, QStringLiteral("From"));
  txtTo->setText(second);
  HLTo.Clear();
  HLTo.Init(second, this, QStringLiteral("To"));
  grpProperties->setTitle(name);
  QString c1, c2;
  bool tall = false;
  // A function without captions has no parameters to show and hides the whole row pair; an empty
  // second caption hides only the second pair.
  const bool shown = PanelCaptions(name, c1, c2, tall);
  lbl1->setText(c1);
  lbl2->setText(c2);
  lbl1->setVisible(shown);
  MarkupFrom->setVisible(shown);
  lbl2->setVisible(shown && !c2.isEmpty());
  MarkupTo->setVisible(shown && !c2.isEmpty());
  ShowMarkup();
  // Restores the earlier value instead of clearing it, so a caller that has muted the handlers
  // keeps them muted.
  bUpdating = was;
}

// Writes the parameter fields back into the current entry. The function name is taken from the
// entry itself, only the two texts come from the fields. Runs on each unmuted change of txtFrom or
// txtTo.
void frmCreateTablesColumn::StoreSourceEntry() {
  bUpdating = true;
  // Gives the text an entry to go to when none is current. bUpdating must already be set here, or
  // the row change would reload the fields and overwrite the text about to be stored.
  if (!lstColSource->currentItem() && lstColSource->count() > 0) lstColSource->setCurrentRow(0);
  if (QListWidgetItem* item = lstColSource->currentItem()) {
    QString name, first, second;
    SplitSourceEntry(item->text(), name, first, second);
    QString c1, c2;
    bool tall = false;
    if (PanelCaptions(name, c1, c2, tall)) {
      item->setText(JoinSourceEntry(name, txtFrom->text(), txtTo->text()));
      // Keeps the parameter under the function's name plus "From" or "To" in the CreateTable
      // settings; the second is written only for functions that take two texts.
      WriteSetting(QStringLiteral("CreateTable"), name + QStringLiteral("From"), Variant(txtFrom->text()));
      if (IsTwoTextFunction(name)) WriteSetting(QStringLiteral("CreateTable"), name + QStringLiteral("To"), Variant(txtTo->text()));
    }
    StatusBar1->showMessage(item->text());
  }
  bDirty = true;
  bUpdating = false;
}

// Takes over the text of a changed link: the tag "From", given in ShowSourceEntry, leads to
// txtFrom, any other tag to txtTo. Setting the field fires textChanged, which stores the entry; an
// unchanged text fires nothing. The labels are then drawn again from HLFrom and HLTo.
bool frmCreateTablesColumn::XMLControlLinkUpdated(clsXMLControlLink* oLink) {
  if (oLink && oLink->oParent && oLink->oParent->Tag == QLatin1String("From"))
    txtFrom->setText(oLink->oParent->InitString);
  else if (oLink && oLink->oParent)
    txtTo->setText(oLink->oParent->InitString);
  ShowMarkup();
  return true;
}

void frmCreateTablesColumn::ClickLink(bool first, const QString& tag) { (first ? HLFrom : HLTo).Handler(tag); }

// Inserts a new entry for the selected function, built from a template that also depends on the
// column type now chosen.
void frmCreateTablesColumn::cmdAdd_Click() {
  QListWidgetItem* fn = lstFunctionTypes->currentItem();
  if (!fn) return;
  const QString entry = SourceTemplate(fn->text(), cmbColType->currentText());
  // The entry goes directly below the current one, or to the end if none is current: with row 1 of
  // three current it becomes row 2.
  const int at = lstColSource->currentRow() >= 0 ? lstColSource->currentRow() + 1 : lstColSource->count();
  bUpdating = true;
  lstColSource->insertItem(at, entry);
  lstColSource->setCurrentRow(at);
  bUpdating = false;
  // The row change above was muted, so the panel has to be loaded by hand.
  ShowSourceEntry();
  StatusBar1->showMessage(entry);
  bDirty = true;
}

void frmCreateTablesColumn::cmdRemove_Click() {
  const int at = lstColSource->currentRow();
  if (at < 0) return;
  QString name, first, second;
  SplitSourceEntry(lstColSource->item(at)->text(), name, first, second);
  const QString prompt = GetMessageText(-1, QStringLiteral("Are you sure that you would like to remove the selected ")) + name + QLatin1Char(' ') +
                         GetMessageText(-1, QStringLiteral("item")) + QLatin1Char('?');
  if (CurrentMessageSink().Show(prompt, vbYesNo, GetMessageText(-1, QStringLiteral("Confirm"))) != vbYes) return;
  bUpdating = true;
  // takeItem hands ownership to the caller, so the item must be deleted here.
  delete lstColSource->takeItem(at);
  // The entry that moves up into the gap becomes current, or the new last one: removing row 2 of
  // three leaves two rows, and min(2, 1) selects row 1.
  if (lstColSource->count() > 0) lstColSource->setCurrentRow(std::min(at, lstColSource->count() - 1));
  bUpdating = false;
  ShowSourceEntry();
}

void frmCreateTablesColumn::cmdUp_Click() {
  const int at = lstColSource->currentRow();
  // Covers both the top row and no current row, which is -1.
  if (at < 1) return;
  // Muted because taking the item out makes a neighbour current for a moment. The same entry is
  // current again at the end, so the panel still matches and needs no reload.
  bUpdating = true;
  QListWidgetItem* item = lstColSource->takeItem(at);
  lstColSource->insertItem(at - 1, item);
  lstColSource->setCurrentRow(at - 1);
  bUpdating = false;
}

void frmCreateTablesColumn::cmdDown_Click() {
  const int at = lstColSource->currentRow();
  if (at < 0 || at >= lstColSource->count() - 1) return;
  bUpdating = true;
  QListWidgetItem* item = lstColSource->takeItem(at);
  // Taking the item out shifts the rows below it up by one, so at + 1 lies behind the former
  // neighbour: A, B, C with A taken is B, C, and inserting at 1 gives B, A, C.
  lstColSource->insertItem(at + 1, item);
  lstColSource->setCurrentRow(at + 1);
  bUpdating = false;
}

// Checks the input in order and stops at the first problem with a message, returning false with
// nothing passed on. Only when all checks pass does the owner get the row, and bDirty is cleared.
bool frmCreateTablesColumn::SaveColumn() {
  if (txtColName->text().trimmed().isEmpty()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Column name may not be blank")), vbCritical);
    return false;
  }
  if (!IsValidName(txtColName->text())) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Invalid character")) + QStringLiteral(": ") + txtColName->text(), vbCritical);
    return false;
  }
  QString composed, message;
  if (!ComposeColumnType(cmbColType->currentText(), txtColWidth->text(), txtColDecimals->text(), composed, message)) {
    ShowMessage(message, vbCritical);
    return false;
  }
  // The definition file has no escape for "|": it is kept out of every cell.
  if (composed.contains(QLatin1Char('|')) || txtColDesc->text().contains(QLatin1Char('|')) || Entries().join(QString()).contains(QLatin1Char('|'))) {
    ShowMessage(GetMessageText(-1, QStringLiteral("The character | may not be used in a column's type, description or sources.")), vbCritical);
    return false;
  }
  QString source;
  // Each entry ends with a line break, the last one too: entries x and y give "x\r\ny\r\n", and an
  // empty list gives an empty string.
  for (const QString& e : Entries()) source += e + QStringLiteral("\r\n");
  if (owner_) owner_->UpdateColumnRow(row_, txtColName->text(), composed, txtColDesc->text(), source);
  bDirty = false;
  return true;
}

// Answers vbCancel if the dialog must stay open. Without changes it answers vbYes and asks
// nothing; vbNo lets the caller go on and drop the edits.
int frmCreateTablesColumn::AskSaveChanges() {
  if (!bDirty) return vbYes;
  int answer = CurrentMessageSink().Show(GetMessageText(-1, QStringLiteral("Save changes?")), vbYesNoCancel | vbQuestion,
                                         GetMessageText(-1, QStringLiteral("Confirm")));
  // A save refused by the checks counts as Cancel, so the user can correct the input instead of
  // losing it.
  if (answer == vbYes && !SaveColumn()) answer = vbCancel;
  return answer;
}

// Accept, reject, Escape and the window's close button all end here, so this one place guards
// unsaved edits. Answering Yes after Cancel saves the column, but the dialog still ends with the
// rejected result.
void frmCreateTablesColumn::done(int result) {
  if (!closing_) {
    if (AskSaveChanges() == vbCancel) return;
    closing_ = true;
  }
  SaveFormPosition(this);
  QDialog::done(result);
}

// Space in the function list adds the selected function, like a double click. Returning true
// consumes the key, so the list does not act on it as well.
bool frmCreateTablesColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstFunctionTypes && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    cmdAdd_Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tl
