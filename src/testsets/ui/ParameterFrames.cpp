/*
 * Lets the user pick a parameter of a test set and edit its values on a stacked page made for its
 * kind. ShowTestSet fills the list and opens the first parameter through ShowParameter, which a
 * newly selected row also leads to. Edits travel through Changed straight into the parameter,
 * while StoreParameterFrame reads the whole page again and refuses number boxes that hold no
 * number. bLoading keeps filling by code from counting as editing; bDirty concerns the shown frame
 * and is separate from the test set's own flag. Parameter indexes start at 1, list rows and frame
 * indexes at 0.
 */
#include "testsets/ui/ParameterFrames.h"

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/ui/DateBox.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/TestSetObject.h"
#include "testsets/TestSetParameter.h"
#include "testsets/ui/BrowseForFolder.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>
#include <tuple>

namespace tl {

namespace {

// FrameCaptions and the FrameParameter and lblDescription arrays share this order, so a kind added
// or moved here must move there too. The page in the stack is one higher, because page 0 is the
// one for no parameters: kDate is 2 and shows page 3.
enum Frame { kNumber, kText, kDate, kRange, kPeriod, kYesNo, kCheckList, kList, kFile, kFolder };

QDateEdit* MakeDate(QWidget* parent, const char* name) {
  auto* d = new DateBox(parent);
  d->setObjectName(QString::fromLatin1(name));
  return d;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// Values count from 1. A k at or past the size gives the shared empty Variant, and so does a
// negative k, which the cast turns into a huge number. With two entries in values, k = 1 is read
// and k = 2 comes back empty.
const Variant& ValueOf(const clsTestSetParameter& p, int k) {
  static const Variant empty;
  return static_cast<size_t>(k) < p.values.size() ? p.values[static_cast<size_t>(k)] : empty;
}

// Anything that is no valid date shows as today. Filling a date box this way writes nothing to the
// parameter, because ShowParameter does it under bLoading.
QDate DateOf(const Variant& v) {
  const QDate d = v.IsDate() ? v.ToDateTime().date() : QDate();
  return d.isValid() ? d : QDate::currentDate();
}

Variant DateValue(const QDate& d) { return Variant::Date(Variant(QDateTime(d, QTime(0, 0))).OleValue()); }

QString NumberText(const Variant& v) { return clsTestSetParameter::TypedNumberText(v); }

}  // namespace

// The texts serve both as group box titles and as the keys ShowParameter looks up for ParamType,
// so rewording one would send parameters of that kind to page 0.
const QStringList& ParameterFrames::FrameCaptions() {
  static const QStringList captions{QStringLiteral("Number"),    QStringLiteral("Text"),  QStringLiteral("Date"),
                                    QStringLiteral("Range"),     QStringLiteral("Period"), QStringLiteral("YesNo"),
                                    QStringLiteral("CheckList"), QStringLiteral("List"),  QStringLiteral("File"),
                                    QStringLiteral("Folder")};
  return captions;
}

ParameterFrames::ParameterFrames(QWidget* parent) : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  frameParamaters = new QGroupBox(QStringLiteral("Configurable Parameters For This Test Set"), this);
  auto* left = new QVBoxLayout(frameParamaters);
  lstParams = new QListWidget(frameParamaters);
  lstParams->setObjectName(QStringLiteral("lstParams"));
  chkEnabled = new QCheckBox(QStringLiteral("Enable this test set"), frameParamaters);
  chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
  left->addWidget(lstParams, 1);
  left->addWidget(chkEnabled);
  outer->addWidget(frameParamaters, 2);

  frames = new QStackedWidget(this);
  auto* frameNone = new QGroupBox(frames);
  auto* nv = new QVBoxLayout(frameNone);
  Label5 = new QLabel(QStringLiteral("There are no configurable parameters for this test set."), frameNone);
  Label5->setWordWrap(true);
  nv->addWidget(Label5);
  nv->addStretch(1);
  frames->addWidget(frameNone);
  for (int i = 0; i < 10; ++i) {
    FrameParameter[i] = new QGroupBox(FrameCaptions()[i], frames);
    FrameParameter[i]->setObjectName(QStringLiteral("FrameParameter%1").arg(i));
    lblDescription[i] = new QLabel(FrameParameter[i]);
    lblDescription[i]->setWordWrap(true);
    frames->addWidget(FrameParameter[i]);
  }
  outer->addWidget(frames, 3);

  // Must run once per frame: it creates the frame's layout, and Qt refuses a second layout on the
  // same widget.
  const auto column = [this](int i) {
    auto* v = new QVBoxLayout(FrameParameter[i]);
    v->addWidget(lblDescription[i]);
    return v;
  };
  txtNumber = MakeEdit(FrameParameter[kNumber], "txtNumber");
  column(kNumber)->addWidget(txtNumber);
  txtTxt = MakeEdit(FrameParameter[kText], "txtTxt");
  column(kText)->addWidget(txtTxt);
  dt = MakeDate(FrameParameter[kDate], "dt");
  column(kDate)->addWidget(dt);
  txtNumber1 = MakeEdit(FrameParameter[kRange], "txtNumber1");
  txtNumber2 = MakeEdit(FrameParameter[kRange], "txtNumber2");
  {
    QVBoxLayout* v = column(kRange);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("From"), FrameParameter[kRange]), 0, 0);
    g->addWidget(txtNumber1, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("To"), FrameParameter[kRange]), 1, 0);
    g->addWidget(txtNumber2, 1, 1);
    v->addLayout(g);
  }
  dt1 = MakeDate(FrameParameter[kPeriod], "dt1");
  dt2 = MakeDate(FrameParameter[kPeriod], "dt2");
  {
    QVBoxLayout* v = column(kPeriod);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("From"), FrameParameter[kPeriod]), 0, 0);
    g->addWidget(dt1, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("To"), FrameParameter[kPeriod]), 1, 0);
    g->addWidget(dt2, 1, 1);
    v->addLayout(g);
  }
  chkYesNo = new QCheckBox(QStringLiteral("Checked for YES, Cleared for NO"), FrameParameter[kYesNo]);
  chkYesNo->setObjectName(QStringLiteral("chkYesNo"));
  column(kYesNo)->addWidget(chkYesNo);
  lstCheck = new QListWidget(FrameParameter[kCheckList]);
  lstCheck->setObjectName(QStringLiteral("lstCheck"));
  column(kCheckList)->addWidget(lstCheck, 1);
  gridList = new QTableWidget(kListRows, 1, FrameParameter[kList]);
  gridList->setObjectName(QStringLiteral("gridList"));
  gridList->horizontalHeader()->hide();
  gridList->verticalHeader()->hide();
  gridList->horizontalHeader()->setStretchLastSection(true);
  gridList->setEditTriggers(QAbstractItemView::AllEditTriggers);
  column(kList)->addWidget(gridList, 1);
  // LoadListGrid calls setText on the items without a null check, so the cells need items from the
  // start.
  for (int r = 0; r < kListRows; ++r) gridList->setItem(r, 0, new QTableWidgetItem);
  txtFile = MakeEdit(FrameParameter[kFile], "txtFile");
  cmdBrowseFile = new QPushButton(QStringLiteral("..."), FrameParameter[kFile]);
  cmdBrowseFile->setObjectName(QStringLiteral("cmdBrowseFile"));
  txtFolder = MakeEdit(FrameParameter[kFolder], "txtFolder");
  cmdBrowseFolder = new QPushButton(QStringLiteral("..."), FrameParameter[kFolder]);
  cmdBrowseFolder->setObjectName(QStringLiteral("cmdBrowseFolder"));
  for (auto [i, edit, button] : {std::tuple{kFile, txtFile, cmdBrowseFile}, std::tuple{kFolder, txtFolder, cmdBrowseFolder}}) {
    auto* h = new QHBoxLayout;
    h->addWidget(edit, 1);
    h->addWidget(button);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    column(i)->addLayout(h);
  }
  for (int i : {kNumber, kText, kDate, kRange, kPeriod, kYesNo, kFile, kFolder})
    static_cast<QVBoxLayout*>(FrameParameter[i]->layout())->addStretch(1);

  auto* buttons = new QVBoxLayout;
  cmdSave = new QPushButton(QStringLiteral("&Save"), this);
  cmdSave->setObjectName(QStringLiteral("cmdSave"));
  cmdRun = new QPushButton(QStringLiteral("&Run"), this);
  cmdRun->setObjectName(QStringLiteral("cmdRun"));
  cmdEdit = new QPushButton(QStringLiteral("&Edit"), this);
  cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
  cmdEdit->setVisible(bInIDE);  // a developer's command
  buttons->addWidget(cmdSave);
  buttons->addWidget(cmdRun);
  buttons->addWidget(cmdEdit);
  buttons->addStretch(1);
  outer->addLayout(buttons);
  cmdSave->setEnabled(false);

  // The three clicks are only passed on. StoreParameterFrame is not called here, so a receiver
  // that saves has to call it first if a text that is no number is to be refused.
  connect(cmdSave, &QPushButton::clicked, this, &ParameterFrames::SaveRequested);
  connect(cmdRun, &QPushButton::clicked, this, &ParameterFrames::RunRequested);
  connect(cmdEdit, &QPushButton::clicked, this, &ParameterFrames::EditRequested);

  // Row -1 comes from clearing the list, and the row already shown needs no work. Otherwise
  // pending changes are stored first, while CurrentParamIndex still names the parameter they
  // belong to; ShowParameter then replaces it.
  connect(lstParams, &QListWidget::currentRowChanged, this, [this](int row) {
    if (bLoading || row < 0 || row + 1 == CurrentParamIndex) return;
    // A frame that cannot be stored keeps its parameter in view, so the user can put it right.
    if (bDirty && !StoreParameterFrame()) {
      const QSignalBlocker block(lstParams);
      lstParams->setCurrentRow(CurrentParamIndex - 1);
      return;
    }
    ShowParameter(row + 1);
  });
  // The switch belongs to the set, not to a parameter, so it bypasses Changed, which would ignore
  // it for a set without parameters.
  connect(chkEnabled, &QCheckBox::toggled, this, [this](bool on) {
    if (bLoading || !testSet) return;
    testSet->SetEnabled = on;
    testSet->bDirty = true;
    MarkParameterChanged(true);
  });
  // Even text that is no number marks the frame as changed, so selecting another parameter goes
  // through StoreParameterFrame, which refuses it. Until then the parameter keeps the last number
  // that could be read.
  const auto number = [this](int index) {
    return [this, index](const QString& text) {
      // A text that is no number (yet) stores nothing; the frame refuses it when it is stored.
      Changed([&](clsTestSetParameter& p) {
        if (const auto d = ReadPersonNumber(text)) p.SetValue(*d, index);
      });
    };
  };
  connect(txtNumber, &QLineEdit::textChanged, this, number(0));
  connect(txtNumber1, &QLineEdit::textChanged, this, number(1));
  connect(txtNumber2, &QLineEdit::textChanged, this, number(2));
  for (QLineEdit* e : {txtTxt, txtFile, txtFolder})
    connect(e, &QLineEdit::textChanged, this, [this](const QString& text) { Changed([&](clsTestSetParameter& p) { p.SetValue(text); }); });
  for (const auto& entry : {std::pair{dt, 0}, std::pair{dt1, 1}, std::pair{dt2, 2}}) {
    const int index = entry.second;
    connect(entry.first, &QDateEdit::dateChanged, this,
            [this, index](const QDate& d) { Changed([&](clsTestSetParameter& p) { p.SetValue(DateValue(d), index); }); });
  }
  connect(chkYesNo, &QCheckBox::toggled, this,
          [this](bool on) { Changed([&](clsTestSetParameter& p) { p.SetValue(static_cast<int16_t>(on ? 1 : 0)); }); });
  connect(lstCheck, &QListWidget::itemChanged, this,
          [this](QListWidgetItem*) { Changed([&](clsTestSetParameter& p) { StoreCheckListValues(p); }); });
  connect(gridList, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem*) { Changed([&](clsTestSetParameter& p) { StoreListValues(p); }); });
  connect(cmdBrowseFile, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select File"), txtFile->text(),
                                                      QStringLiteral("All Files (*);;Database (*.db *.sqlite *.mdb *.accdb)"));
    if (!path.isEmpty() && path != txtFile->text()) txtFile->setText(path);
  });
  connect(cmdBrowseFolder, &QPushButton::clicked, this, [this] {
    const QString folder = BrowseForFolder(QStringLiteral("Select Folder"), txtFolder->text(), this, true);
    if (!folder.isEmpty()) txtFolder->setText(folder);
  });
  ShowTestSet(nullptr);
}

// Null without a set or with CurrentParamIndex outside 1 to the number of parameters; 0 means none
// is shown. The set keeps ownership, so the pointer must not be held beyond it.
clsTestSetParameter* ParameterFrames::Current() const {
  if (!testSet || CurrentParamIndex < 1 || CurrentParamIndex > static_cast<int>(testSet->Parameters.size())) return nullptr;
  return testSet->Parameters[static_cast<size_t>(CurrentParamIndex - 1)].get();
}

// Common gate for edits made in the frame; it does nothing while a frame is being filled or no
// parameter is current. store runs before Changed returns, so the connections can pass lambdas
// that capture their signal's argument by reference.
void ParameterFrames::Changed(const std::function<void(clsTestSetParameter&)>& store) {
  if (bLoading) return;
  clsTestSetParameter* p = Current();
  if (!p) return;
  MarkParameterChanged(true);
  store(*p);
  testSet->bDirty = true;
}

void ParameterFrames::MarkParameterChanged(bool flag) {
  if (bLoading) return;
  bDirty = flag;
  cmdSave->setEnabled(flag);
}

// Accepts null, which empties the list, disables the whole widget and leaves page 0 showing.
// bLoading covers the steps that emit signals: setting chkEnabled would otherwise run its slot and
// mark the newly shown set as changed.
void ParameterFrames::ShowTestSet(const std::shared_ptr<ts::clsTestSet>& set) {
  // Whatever was pending in the frame belonged to the set shown before: it is dropped here.
  bLoading = true;
  testSet = set;
  CurrentParamIndex = 0;
  CurrentFrameIndex = -1;
  lstParams->clear();
  if (set)
    for (const auto& p : set->Parameters) lstParams->addItem(p->ParamName);
  chkEnabled->setChecked(set && set->SetEnabled);
  setEnabled(set != nullptr);
  frames->setCurrentIndex(0);
  bLoading = false;
  bDirty = false;
  cmdSave->setEnabled(false);
  if (set && !set->Parameters.empty()) {
    {
      // Blocked because the row change would make the list's slot call ShowParameter too; this way
      // the call below is the only one.
      const QSignalBlocker block(lstParams);
      lstParams->setCurrentRow(0);
    }
    ShowParameter(1);
  }
}

// An index out of range leaves everything as it is. Changes pending in the old frame are not
// checked here, so a caller that needs that runs StoreParameterFrame first, as the list's slot
// does.
void ParameterFrames::ShowParameter(int index) {
  if (!testSet || index < 1 || index > static_cast<int>(testSet->Parameters.size())) return;
  const clsTestSetParameter& p = *testSet->Parameters[static_cast<size_t>(index - 1)];
  CurrentFrameIndex = static_cast<int>(FrameCaptions().indexOf(p.ParamType));  // exact: kinds compare with case
  frames->setCurrentIndex(CurrentFrameIndex + 1);  // a kind outside the ten shows FrameNone
  CurrentParamIndex = index;
  if (lstParams->currentRow() != index - 1) {
    const QSignalBlocker block(lstParams);
    lstParams->setCurrentRow(index - 1);
  }
  // The setters below emit change signals. Without bLoading these would reach Changed with the new
  // parameter already current, mark it as changed, and could store today's date where the value is
  // missing.
  bLoading = true;
  if (CurrentFrameIndex >= 0) lblDescription[CurrentFrameIndex]->setText(p.ParamDescription);
  switch (CurrentFrameIndex) {
    case kNumber: txtNumber->setText(NumberText(ValueOf(p, 1))); break;
    case kText: txtTxt->setText(ValueOf(p, 1).ToString()); break;
    case kFile: txtFile->setText(ValueOf(p, 1).ToString()); break;
    case kFolder: txtFolder->setText(ValueOf(p, 1).ToString()); break;
    case kDate: dt->setDate(DateOf(ValueOf(p, 1))); break;
    case kYesNo: chkYesNo->setChecked(ValueOf(p, 1).ToDouble() != 0); break;
    case kRange:
      txtNumber1->setText(NumberText(ValueOf(p, 1)));
      txtNumber2->setText(NumberText(ValueOf(p, 2)));
      break;
    case kPeriod:
      dt1->setDate(DateOf(ValueOf(p, 1)));
      dt2->setDate(DateOf(ValueOf(p, 2)));
      break;
    case kList: LoadListGrid(p); break;
    case kCheckList: LoadCheckList(p); break;
    default: break;
  }
  bLoading = false;
  // The Save button is left alone, since values stored from an earlier parameter may still have to
  // be saved.
  bDirty = false;
}

// Returns false only when a number box is refused; with no current parameter there is nothing to
// store and it returns true. It does not look at bDirty: a call on an untouched frame also writes
// and marks the set as changed, and a date shown as today for want of a value is then stored.
bool ParameterFrames::StoreParameterFrame() {
  clsTestSetParameter* p = Current();
  if (!p) return true;
  const QString& param = p->ParamName;
  const QString notNumeric = GetMessageText(1022, QStringLiteral(" must be numeric"));
  const auto refuse = [](const QString& text, QLineEdit* box) {
    ShowMessage(text, vbCritical);
    box->setFocus();
    return false;
  };
  // Numbers are checked before anything is stored, so a refused frame stores nothing.
  std::optional<double> a, b;
  if (CurrentFrameIndex == kNumber) {
    a = ReadPersonNumber(txtNumber->text());
    if (!a) return refuse(QStringLiteral("Parameter data for ") + param + QStringLiteral(" must be numeric"), txtNumber);
  } else if (CurrentFrameIndex == kRange) {
    a = ReadPersonNumber(txtNumber1->text());
    if (!a) return refuse(GetMessageText(1021, QStringLiteral("Parameter data for the first item of ")) + param + notNumeric, txtNumber1);
    b = ReadPersonNumber(txtNumber2->text());
    if (!b) return refuse(GetMessageText(1023, QStringLiteral("Parameter data for the second item of ")) + param + notNumeric, txtNumber2);
  }
  // Reached only after the checks have passed. The set's flag and the Save button stay on when
  // bDirty is cleared below, because the values are then in the parameter but not yet saved.
  testSet->bDirty = true;
  cmdSave->setEnabled(true);
  switch (CurrentFrameIndex) {
    case kNumber: p->SetValue(*a); break;
    case kText: p->SetValue(txtTxt->text()); break;
    case kFile: p->SetValue(txtFile->text()); break;
    case kFolder: p->SetValue(txtFolder->text()); break;
    case kDate: p->SetValue(DateValue(dt->date())); break;
    case kYesNo: p->SetValue(static_cast<int16_t>(chkYesNo->isChecked() ? 1 : 0)); break;
    case kRange:
      p->SetValue(*a, 1);
      p->SetValue(*b, 2);
      break;
    case kPeriod:
      p->SetValue(DateValue(dt1->date()), 1);
      p->SetValue(DateValue(dt2->date()), 2);
      break;
    case kList: StoreListValues(*p); break;
    case kCheckList: StoreCheckListValues(*p); break;
    default: break;
  }
  bDirty = false;
  return true;
}

void ParameterFrames::LoadListGrid(const clsTestSetParameter& p) {
  // Setting a text emits itemChanged, whose slot leads to StoreListValues, and that resizes the
  // very parameter being read here. bLoading holds it off as well when ShowParameter is the
  // caller.
  const QSignalBlocker block(gridList);
  for (int r = 0; r < kListRows; ++r) gridList->item(r, 0)->setText(QString());
  // The grid has a fixed number of rows; a longer list grows it so no item is hidden or lost.
  if (p.nParamValues > gridList->rowCount()) {
    // setRowCount adds rows without items, so the new rows get theirs before the texts go in.
    const int from = gridList->rowCount();
    gridList->setRowCount(p.nParamValues);
    for (int r = from; r < p.nParamValues; ++r) gridList->setItem(r, 0, new QTableWidgetItem);
  }
  for (int i = 1; i <= p.nParamValues; ++i) gridList->item(i - 1, 0)->setText(ValueOf(p, i).ToString());
  gridList->setCurrentCell(0, 0);
}

// Rows A, blank, B store A as value 1 and B as value 2, while the grid keeps its gap. A row of
// blanks counts as empty, but other texts are stored as typed, with their outer blanks. The
// parameter is resized before the values are set, so a shorter list leaves no old values at its
// end.
void ParameterFrames::StoreListValues(clsTestSetParameter& p) {
  // Blank rows between values are closed up.
  QStringList items;
  for (int r = 0; r < gridList->rowCount(); ++r) {
    const QString text = gridList->item(r, 0) ? gridList->item(r, 0)->text() : QString();
    if (!text.trimmed().isEmpty()) items << text;
  }
  p.Redimension(static_cast<int>(items.size()));
  for (int i = 0; i < items.size(); ++i) p.SetValue(items[i], i + 1);
}

// A value is a flag, "=" and the item's text: "1=Blue" gives a ticked Blue, "0=Red" an unticked
// Red. The first two characters are cut off whatever they are, so values must carry the prefix;
// any start other than "1=" counts as unticked.
void ParameterFrames::LoadCheckList(const clsTestSetParameter& p) {
  const QSignalBlocker block(lstCheck);
  lstCheck->clear();
  for (int i = 1; i <= p.nParamValues; ++i) {
    const QString value = ValueOf(p, i).ToString();
    auto* item = new QListWidgetItem(value.mid(2), lstCheck);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(value.startsWith(QLatin1String("1=")) ? Qt::Checked : Qt::Unchecked);
  }
  if (lstCheck->count() > 0) lstCheck->setCurrentRow(0);
}

// Reverses LoadCheckList: Blue, once unticked, goes back as "0=Blue". Row i belongs to value i +
// 1, so the items must stay in the order they were loaded. The loop ends at the smaller of the two
// counts and, unlike StoreListValues, never resizes the parameter.
void ParameterFrames::StoreCheckListValues(clsTestSetParameter& p) {
  for (int i = 0; i < lstCheck->count() && i < p.nParamValues; ++i) {
    const QListWidgetItem* item = lstCheck->item(i);
    p.SetValue((item->checkState() == Qt::Checked ? QStringLiteral("1=") : QStringLiteral("0=")) + item->text(), i + 1);
  }
}

}  // namespace tl
