/*
 * Asks for what a new mail-merge document needs: a template, a recipient table, a merge table and
 * the ID column of each. Initialize takes the connection and fills the lists, and choosing a table
 * refills the ID list beside it. The three buttons close the dialog and leave the outcome in
 * MergeTemplateResult, PickedTables and PickedTableCount for the caller to read. Row 0 of every
 * list is a prompt, so an index of 0 or less means nothing was chosen.
 */
#include "mailmerge/ui/frmMergeNew.h"

#include "data/table/TableOps.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/Pickers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::mm {

namespace {

const QString kPickTemplate = QStringLiteral("Select Mail Merge Template");
const QString kPickRecipient = QStringLiteral("Select Recipient Table");
const QString kPickMerge = QStringLiteral("Select Merge Table");
const QString kPickId = QStringLiteral("Select Recipient ID Field");

// The width follows the fixed length of 24 characters, not the longest entry. Long table or
// template names therefore cannot stretch the window, which sizes itself to its contents.
QComboBox* List(QWidget* owner, const char* name) {
  auto* c = new QComboBox(owner);
  c->setObjectName(QString::fromLatin1(name));
  c->setEditable(false);
  c->setMinimumContentsLength(24);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return c;
}

// A captioned box around one list.
QGroupBox* Boxed(QWidget* owner, const QString& caption, QComboBox* list) {
  auto* box = new QGroupBox(caption, owner);
  auto* l = new QVBoxLayout(box);
  l->addWidget(list);
  return box;
}

// Lays an explanation above a row of captioned lists. The label wraps, so a long text adds height
// instead of width.
QGroupBox* Group(QWidget* owner, const QString& caption, const QString& text, std::initializer_list<QGroupBox*> boxes) {
  auto* group = new QGroupBox(caption, owner);
  auto* l = new QVBoxLayout(group);
  auto* label = new QLabel(text, group);
  label->setWordWrap(true);
  l->addWidget(label);
  auto* row = new QHBoxLayout;
  for (QGroupBox* b : boxes) row->addWidget(b);
  l->addLayout(row);
  return group;
}

}  // namespace

// Builds the three steps from top to bottom and connects the buttons. The lists stay empty until
// Initialize fills them.
frmMergeNew::frmMergeNew(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("New Mail Merge Document"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  lstTemplates = List(this, "lstTemplates");
  cmbRecipientTable = List(this, "cmbRecipientTable");
  cmbMergeTable = List(this, "cmbMergeTable");
  cmbRecipientID = List(this, "cmbRecipientID");
  cmbMergeID = List(this, "cmbMergeID");
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  cmdDone = button("cmdDone", "&Next...");
  cmdTemplates = button("cmdTemplates", "&Templates...");
  cmdCancel = button("cmdCancel", "&Cancel");
  cmdDone->setDefault(true);

  auto* left = new QVBoxLayout;
  left->addWidget(Group(this, QStringLiteral("Select Mail Merge Template"),
                        QStringLiteral("The mail merge template controls the apperance and contents of the final output. You can "
                                       "customize templates by clicking on the Templates button."),
                        {Boxed(this, QStringLiteral("Mail Merge Template"), lstTemplates)}));
  left->addWidget(Group(this, QStringLiteral("Select Tables"),
                        QStringLiteral("The recipient table contains the names and addresses of the recipients. The merge table "
                                       "contains the information  you want to send to the recipients."),
                        {Boxed(this, QStringLiteral("Recipient Table"), cmbRecipientTable),
                         Boxed(this, QStringLiteral("Merge Table"), cmbMergeTable)}));
  left->addWidget(Group(this, QStringLiteral("Select Common Recipient ID Field"),
                        QStringLiteral("The tables must be linked by a common field called the Recipient ID field. This is "
                                       "typically an account number and it must exist in both tables."),
                        {Boxed(this, QStringLiteral("Recipient ID Field"), cmbRecipientID),
                         Boxed(this, QStringLiteral("Merge Recipient ID Field"), cmbMergeID)}));
  auto* layout = LayOutBesideButtons(this, left, {cmdDone, cmdTemplates, cmdCancel});
  // Ties the window to its layout's size hint, so the user cannot resize it and it adapts by
  // itself if the contents change.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(cmbRecipientTable, &QComboBox::currentIndexChanged, this, [this] { TableChosen(cmbRecipientTable, cmbRecipientID); });
  connect(cmbMergeTable, &QComboBox::currentIndexChanged, this, [this] { TableChosen(cmbMergeTable, cmbMergeID); });
  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdTemplates, &QPushButton::clicked, this, [this] { cmdTemplates_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Takes the connection from the first argument and the owner from the third; the second is not
// read. It succeeds even without a connection, in which case the table lists hold only their
// prompts.
bool frmMergeNew::Initialize(const std::vector<Variant>& args) {
  objConn_ = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  parentForm_ = args.size() > 2 ? VariantWidget(args[2]) : nullptr;
  ListTemplates();
  ListTables();
  return true;
}

// Keeps templates_ and the list in step: the template at index i is on row i + 1, after the
// prompt. cmdDone_Click depends on that offset, so neither may be sorted or filtered alone.
void frmMergeNew::ListTemplates() {
  templates_ = ListMergeTemplates();
  lstTemplates->clear();
  lstTemplates->addItem(kPickTemplate);
  for (const MergeTemplate& t : templates_) {
    lstTemplates->addItem(t.name);
    lstTemplates->setItemData(lstTemplates->count() - 1, t.path, Qt::ToolTipRole);
  }
  // The first template is chosen; without one the prompt row stays.
  lstTemplates->setCurrentIndex(templates_.empty() ? 0 : 1);
}

void frmMergeNew::ListTables() {
  cmbRecipientTable->clear();
  cmbMergeTable->clear();
  cmbRecipientTable->addItem(kPickRecipient);
  cmbMergeTable->addItem(kPickMerge);
  std::vector<ado::CatalogTable> tables;
  // If the catalog cannot be read, the loop is skipped and no message is shown. Only tables and
  // views that are not system tables are offered, the same set in both lists.
  if (objConn_ && objConn_->Tables(tables).ok())
    for (const ado::CatalogTable& t : tables) {
      if (t.type != QLatin1String("TABLE") && t.type != QLatin1String("VIEW")) continue;
      if (svIsSystemTable(t.name)) continue;
      cmbRecipientTable->addItem(t.name);
      cmbMergeTable->addItem(t.name);
    }
  // Nothing is chosen for the user: each list starts on its prompt row.
  cmbRecipientTable->setCurrentIndex(0);
  cmbMergeTable->setCurrentIndex(0);
  // Called directly because setting row 0 emits no signal when it is already current; the ID lists
  // must still be reset to match.
  TableChosen(cmbRecipientTable, cmbRecipientID);
  TableChosen(cmbMergeTable, cmbMergeID);
}

// Refills ids with the columns of the table chosen in tables. On the prompt row, without a
// connection or when the columns cannot be read, only the prompt is left, so cmdDone_Click cannot
// accept an ID from a table chosen earlier.
void frmMergeNew::TableChosen(QComboBox* tables, QComboBox* ids) {
  ids->clear();
  ids->addItem(kPickId);
  std::vector<ado::FieldInfo> columns;
  if (tables->currentIndex() > 0 && objConn_ && objConn_->Columns(tables->currentText(), columns).ok())
    for (const ado::FieldInfo& f : columns) ids->addItem(f.name);
  ids->setCurrentIndex(0);
}

// Checks the lists in the order they appear in the window. The first one still on its prompt gives
// its message and the dialog stays open, with no result written yet.
void frmMergeNew::cmdDone_Click() {
  const struct {
    QComboBox* list;
    const char* message;
  } checks[] = {
      {lstTemplates, "You did not select a mail merge template"},
      {cmbRecipientTable, "You did not select a recipient table"},
      {cmbMergeTable, "You did not select a merge table"},
      {cmbRecipientID, "You did not select a recipient id field from the recipients table"},
      {cmbMergeID, "You did not select a recipient id field from the merge table"},
  };
  for (const auto& c : checks)
    if (c.list->currentIndex() <= 0) {
      ShowMessage(QString::fromUtf8(c.message), vbCritical);
      return;
    }
  // Takes off the prompt row: row 1 is templates_[0]. The check above guarantees a row of at least
  // 1, so the index cannot go below zero.
  MergeTemplateResult = templates_[static_cast<size_t>(lstTemplates->currentIndex() - 1)].path;
  // One name per element: a table or column name holding "," comes back whole.
  PickedTables = {QString(), cmbRecipientTable->currentText(), cmbRecipientID->currentText(), cmbMergeTable->currentText(),
                  cmbMergeID->currentText()};
  // Counts the picks, not the elements: PickedTables has five, as its first is left empty so that
  // the picks run from 1 to 4 in the order recipient table, recipient ID, merge table, merge ID.
  PickedTableCount = 4;
  bDialogCancelled = false;
  accept();
}

// Closes the dialog as accepted, with a marker in place of a template path and no tables. The
// caller has to test for "@templates" before using the result as a path.
void frmMergeNew::cmdTemplates_Click() {
  MergeTemplateResult = QStringLiteral("@templates");
  PickedTables.clear();
  PickedTableCount = 0;
  accept();
}

// Clears the results before closing, so that picks from an earlier use of the dialog are not taken
// for new ones.
void frmMergeNew::cmdCancel_Click() {
  MergeTemplateResult.clear();
  PickedTables.clear();
  PickedTableCount = 0;
  bDialogCancelled = true;
  reject();
}

// accept(), reject() and the title bar's close button all end in done(), so this one override
// covers them. Showing the dialog again needs a new Initialize, since without the connection
// TableChosen can list no columns.
void frmMergeNew::done(int r) {
  // However the dialog closes, the connection goes back to its owner.
  objConn_.reset();
  DialogForm::done(r);
}

}  // namespace tl::mm
