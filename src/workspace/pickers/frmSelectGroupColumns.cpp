// The group-column picker: three slotBoxes of a column and its order, kept by the calling dialog.

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/pickers/PickerForms.h"

namespace tl {

namespace {

// The items and the selected index of one list into another.
void CopyList(const QComboBox* from, QComboBox* to) {
  // The old entries go first, so a second copy into the same list never doubles them.
  to->clear();
  for (int i = 0; i < from->count(); ++i) to->addItem(from->itemText(i));
  // A combo box that gets its first item selects it by itself. Setting the index afterwards also
  // brings back a source index of -1, where nothing was chosen.
  to->setCurrentIndex(from->currentIndex());
}

}  // namespace

frmSelectGroupColumns::frmSelectGroupColumns(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Select Group Columns"));
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  auto* slotBoxes = new QVBoxLayout;
  const char* lists[] = {"cmbPSortCol", "cmbSSortCol", "cmbTSortCol"};
  // This array runs parallel to lists: entry k names the box and the member that receives it.
  // Initialize and cmdDone_Click find the caller's list by that same object name.
  QComboBox** targets[] = {&cmbPSortCol, &cmbSSortCol, &cmbTSortCol};
  for (int k = 0; k < 3; ++k) {
    auto* box = new QGroupBox(this);
    auto* label = new QLabel(k == 0 ? QStringLiteral("Group by") : QStringLiteral("Then by"), box);
    label->setObjectName(k == 0 ? QString::fromLatin1(kFirstGroupLabel) : QStringLiteral("Label1_%1").arg(k));
    auto* list = new QComboBox(box);
    list->setObjectName(QString::fromLatin1(lists[k]));
    list->setEditable(false);
    *targets[k] = list;
    auto* up = new QRadioButton(QStringLiteral("Ascending"), box);
    auto* down = new QRadioButton(QStringLiteral("Descending"), box);
    // Slot k owns options 2k and 2k+1, so the second slot (k = 1) has optPrimarySort_2 for
    // ascending and optPrimarySort_3 for descending. The two push_back calls keep the vector in
    // the same order.
    up->setObjectName(QStringLiteral("optPrimarySort_%1").arg(2 * k));
    down->setObjectName(QStringLiteral("optPrimarySort_%1").arg(2 * k + 1));
    // Radio buttons exclude one another within one parent. With the slot's own group box as
    // parent, a choice here leaves the other slots alone.
    up->setChecked(true);
    optPrimarySort.push_back(up);
    optPrimarySort.push_back(down);
    auto* grid = new QGridLayout(box);
    grid->addWidget(label, 0, 0);
    grid->addWidget(list, 0, 1);
    grid->addWidget(up, 1, 0);
    grid->addWidget(down, 1, 1);
    slotBoxes->addWidget(box);
  }
  cmdDone = MakePickerButton(this, "cmdDone", QStringLiteral("&Finished"));
  cmdDone->setDefault(true);
  cmdCancel = MakePickerButton(this, "cmdCancel", QStringLiteral("&Cancel"));
  LayOutBesideButtons(this, slotBoxes, {cmdDone, cmdCancel});
  connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

frmSelectGroupColumns::~frmSelectGroupColumns() = default;

// args[0] is the table that receives the keys, args[1] the calling dialog. If either is missing,
// the form reports failure before any list is filled.
bool frmSelectGroupColumns::Initialize(const std::vector<Variant>& args) {
  LocalizeShellForm(this);
  table_ = args.empty() ? nullptr : VariantObject<clsADOTable>(args[0]);
  owner_ = args.size() > 1 ? VariantWidget(args[1]) : nullptr;
  if (!table_ || !owner_) return false;
  bDialogCancelled = false;
  for (QComboBox* list : {cmbPSortCol, cmbSSortCol, cmbTSortCol})
    if (auto* stored = owner_->findChild<QComboBox*>(list->objectName())) CopyList(stored, list);
  return true;
}

void frmSelectGroupColumns::cmdDone_Click() {
  // The choice goes to the table before it is checked, because the number of keys is then read
  // back from the table.
  table_->SetKeys(cmbPSortCol->currentText(), cmbSSortCol->currentText(), cmbTSortCol->currentText());
  std::vector<bool> orders;
  // Two flags per slot, ascending before descending: with the second slot descending, positions 2
  // and 3 are false and true.
  for (QRadioButton* o : optPrimarySort) orders.push_back(o->isChecked());
  table_->SetKeyOrdersFromOptionArray(orders);
  if (table_->nKeys == 0) {
    ShowMessage(GetMessageText(710, QStringLiteral("You must select from 1 to 3 group columns")));
    return;
  }
  // The caller's lists change only after a valid choice; Cancel leaves them as they were.
  if (owner_) {
    for (QComboBox* list : {cmbPSortCol, cmbSSortCol, cmbTSortCol})
      if (auto* stored = owner_->findChild<QComboBox*>(list->objectName())) CopyList(list, stored);
  }
  // The done() override only ever sets this flag, so acceptance has to clear it here.
  bDialogCancelled = false;
  QDialog::done(Accepted);
}

void frmSelectGroupColumns::cmdCancel_Click() { done(Rejected); }

// Escape and the window's close box reach this through reject(), so they count as cancelled just
// like the Cancel button.
void frmSelectGroupColumns::done(int result) {
  if (result != Accepted) bDialogCancelled = true;
  QDialog::done(result);
}

}  // namespace tl
