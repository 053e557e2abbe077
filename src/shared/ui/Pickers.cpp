#include "shared/ui/Pickers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>

#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/WindowPlacement.h"

#include <algorithm>

namespace tl {

QString PickedTable;
int PickedTableCount = 0;
std::vector<QString> PickedTables;
int32_t PickedTableCheck = 0;
QString PickedField;
Variant PickedDate;
QString CriteriaText;
bool bCriteriaCancelled = false;
bool bDialogCancelled = false;
int QueryMode = 0;
QString FilterCriteria;
bool bFilterCancelled = false;

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kCancelMarker = QStringLiteral("@cancel");

// One picker dialog for the length of a call. Once shown the dialog is a child of its owner
// window, which deletes it if it goes first; the guard then reads null instead of dangling.
class PickerDialog {
 public:
  explicit PickerDialog(const char* name) : form_(NewFormByName(QString::fromLatin1(name)).release()) {}
  ~PickerDialog() { delete form_.data(); }
  PickerDialog(const PickerDialog&) = delete;
  PickerDialog& operator=(const PickerDialog&) = delete;

  explicit operator bool() const { return !form_.isNull(); }
  DialogForm* operator->() const { return form_.data(); }
  DialogForm* get() const { return form_.data(); }

 private:
  QPointer<DialogForm> form_;
};

// The dialog's caption when one is given, and its None button when asked for.
void ApplyOptions(DialogForm* form, const QString& caption, bool bShowNone) {
  if (bShowNone) {
    if (QWidget* none = form->findChild<QWidget*>(QString::fromLatin1(kNoneButton))) none->setVisible(true);
  }
  if (!caption.isEmpty()) form->setWindowTitle(caption);
}

// Centres the dialog with mode 0 over owner (over the screen when bOverScreen or without owner),
// makes it an owned window of owner and shows it modally; returns when it has closed.
void ShowModal(DialogForm* form, QWidget* owner, bool bOverScreen) {
  QWidget* ownerWindow = owner ? owner->window() : nullptr;
  if (ownerWindow) form->setParent(ownerWindow, form->windowFlags() | Qt::Dialog);
  // A dialog built with layouts has its real size only once the layout ran; centring the default
  // size would put it off-centre. A size the dialog chose itself (restored size) is kept.
  if (!form->testAttribute(Qt::WA_Resized)) form->adjustSize();
  PositionForm(form, 0, bOverScreen ? nullptr : ownerWindow);
  form->exec();
}

// The value of a check box as the settings store it: 0 clear, 1 ticked, 2 greyed.
int BoxValue(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

// Sets a box from a stored value; a value that is no box state leaves it as it is.
void SetBoxValue(QCheckBox* box, double stored) {
  const double v = RoundHalfEven(stored);
  if (v == 0)
    box->setCheckState(Qt::Unchecked);
  else if (v == 1)
    box->setCheckState(Qt::Checked);
  else if (v == 2)
    box->setCheckState(Qt::PartiallyChecked);
}

QCheckBox* FindBox(QWidget* form, const char* name) {
  return form ? form->findChild<QCheckBox*>(QString::fromLatin1(name)) : nullptr;
}

// What the word processor's automation set-up does here: there is no such automation on this
// platform, so it always fails the way a missing installation fails.
bool WordAutomationSetUp(bool bVisible, bool bEmbedded, bool bNewInstance) {
  ShowMessage(GetMessageText(1064, QStringLiteral("Unable to load MS Word")));
  return false;
}

}  // namespace

Variant PickDate(const Variant& initialDate, QWidget* owner) {
  PickerDialog dlg(kFormSelectDate);
  if (!dlg || !dlg->Initialize({initialDate})) return Variant(QString());
  ShowModal(dlg.get(), owner, owner == nullptr);
  return PickedDate;
}

QString PickTable(const Variant& conn, QWidget* ownerForm, const QString& caption, const QString& initialTable,
                  const QString& excludeList, bool bShowNone) {
  PickedTable.clear();
  PickerDialog dlg(kFormSelectTable);
  if (!dlg || !dlg->Initialize({conn, WidgetVariant(ownerForm), initialTable, excludeList, false})) return QString();
  ApplyOptions(dlg.get(), caption, bShowNone);
  ShowModal(dlg.get(), ownerForm, false);
  return PickedTable;
}

CountFirstArray PickTables(const Variant& conn, QWidget* ownerForm, const QString& caption,
                           const QString& excludeList, bool bShowNone, const QString& optionCaption) {
  PickedTableCount = 0;
  PickerDialog dlg(kFormSelectTable);
  if (!dlg || !dlg->Initialize({conn, WidgetVariant(ownerForm), QString(), excludeList, true})) return {};
  ApplyOptions(dlg.get(), caption, bShowNone);

  QWidget* check = dlg->findChild<QWidget*>(QString::fromLatin1(kTableCheckBox));
  if (check) {
    if (optionCaption.isEmpty()) {
      check->setVisible(false);
      // In a layout the hidden box's room goes to the list by itself; a list placed by hand is
      // stretched up over the box it stood below.
      QWidget* list = dlg->findChild<QWidget*>(QString::fromLatin1(kTableList));
      if (list && list->parentWidget() && !list->parentWidget()->layout()) {
        const QRect g = list->geometry();
        list->setGeometry(g.x(), g.y() - check->height(), g.width(), g.height() + check->height());
      }
    } else {
      if (auto* box = qobject_cast<QCheckBox*>(check)) box->setText(optionCaption);
      check->setVisible(true);
    }
  }

  ShowModal(dlg.get(), ownerForm, false);

  // The count never claims more names than the picker left behind.
  const int available = PickedTables.empty() ? 0 : static_cast<int>(PickedTables.size()) - 1;
  const int count = std::clamp(PickedTableCount, 0, available);
  CountFirstArray result;
  result.reserve(static_cast<size_t>(count) + 1);
  result.emplace_back(count);
  for (int i = 1; i <= count; ++i) result.emplace_back(PickedTables[static_cast<size_t>(i)]);
  return result;
}

QString PickField(const Variant& conn, const Variant& table, QWidget* ownerForm, const QString& caption,
                  const QString& fieldType, const QString& initialField, const QString& excludeList,
                  bool bShowNone) {
  // The picker's Cancel leaves the global alone; without this a cancel would answer the field
  // chosen in an earlier call.
  PickedField.clear();
  PickerDialog dlg(kFormSelectField);
  if (!dlg) return QString();
  // Before the set-up, so that the picker lays out its buttons with the None button in place.
  ApplyOptions(dlg.get(), QString(), bShowNone);
  if (!dlg->Initialize({conn, table, WidgetVariant(ownerForm), fieldType, initialField, excludeList})) return QString();
  ApplyOptions(dlg.get(), caption, false);
  ShowModal(dlg.get(), ownerForm, false);
  return PickedField;
}

QString PickCriteria(const Variant& conn, const Variant& table, const QString& initialCriteria, QWidget* ownerForm) {
  PickerDialog dlg(kFormQuery);
  if (!dlg) return QString();
  QueryMode = 0;
  dlg->setProperty(kCriteriaOnlySwitch, true);
  // An empty text keeps the previous criteria as the starting text, so reopening the dialog
  // shows what the user wrote last.
  if (!initialCriteria.isEmpty()) CriteriaText = initialCriteria;
  // Done clears this; a dialog closed any other way has given no criteria.
  bCriteriaCancelled = true;
  if (!dlg->Initialize({conn, table, WidgetVariant(ownerForm)})) return QString();
  QCoreApplication::processEvents();
  ShowModal(dlg.get(), ownerForm, false);
  return bCriteriaCancelled ? QString() : CriteriaText;
}

bool PickGroupColumns(QWidget* ownerForm, const Variant& table, bool bOrderBy, const QString& caption) {
  PickerDialog dlg(kFormSelectGroupColumns);
  if (!dlg || !dlg->Initialize({table, WidgetVariant(ownerForm)})) return false;
  ApplyOptions(dlg.get(), caption, false);
  if (bOrderBy) {
    if (auto* label = dlg->findChild<QLabel*>(QString::fromLatin1(kFirstGroupLabel)))
      label->setText(GetMessageText(982, QStringLiteral("Order By")));
  }
  ShowModal(dlg.get(), ownerForm, true);
  return !bDialogCancelled;
}

bool PickFields(QWidget* ownerForm, const Variant& table, const QString& caption) {
  PickerDialog dlg(kFormSelectFields);
  if (!dlg || !dlg->Initialize({table, WidgetVariant(ownerForm)})) return false;
  ApplyOptions(dlg.get(), caption, false);
  ShowModal(dlg.get(), ownerForm, true);
  return !bDialogCancelled;
}

QString AskDatabasePassword(const QString& database, const QString& userID, const QString& password) {
  // A connection string is shown whole, its password masked; a file by its name.
  const QString shown = svIsConnectionString(database, false) ? ShownReference(database) : ShownDatabaseName(database);
  const QString question = QStringLiteral("A password is required for ") + shown;
  WriteTraceLog(QStringLiteral("Password prompt: ") + question);
  // Nobody is there to answer: the question is the error.
  if (UnattendedRun()) {
    ShowMessage(question, vbCritical, QStringLiteral("Password Required"));
    return kCancelMarker;
  }
  PickerDialog dlg(kFormPassword);
  if (!dlg || !dlg->Initialize({database})) return QString();
  if (auto* label = dlg->findChild<QLabel*>(QString::fromLatin1(kPasswordDescription))) label->setText(question);
  // Done overwrites this. A prompt that closes without an answer must not hand back the password
  // typed for another database.
  PasswordText = kCancelMarker;
  PasswordSaved = false;
  ShowModal(dlg.get(), oMainForm.data(), true);
  return PasswordText;
}

bool PasswordSaved = false;

QString PasswordBlanksNote(const QString& typed) {
  if (typed.isEmpty() || typed.trimmed().size() == typed.size()) return QString();
  return GetMessageText(-1, QStringLiteral("The driver trims the blanks at the ends of a password."));
}

void LoadOutputOptions(QWidget* form) {
  struct Option {
    const char* box;
    const char* key;
    int defaultValue;
  };
  static const Option kOptions[] = {
      {kWriteSheetBox, "WriteXLS", 1},
      {kChartBox, "ChartXLS", 1},
      {kWriteTableBox, "WriteTBL", 0},
  };
  for (const Option& o : kOptions) {
    QCheckBox* box = FindBox(form, o.box);
    if (!box) continue;
    SetBoxValue(box, ReadSetting(kSettingsSection, QString::fromLatin1(o.key), o.defaultValue, true).ToDouble());
  }
}

bool SaveOutputOptions(QWidget* form) {
  QCheckBox* table = FindBox(form, kWriteTableBox);
  QCheckBox* sheet = FindBox(form, kWriteSheetBox);
  // Without both of these there is no choice to check or save; storing a default for a box the
  // form does not have would change what every other dialog starts with.
  if (!table || !sheet) return false;

  if (BoxValue(sheet) == 0 && BoxValue(table) == 0) {
    ShowMessage(GetMessageText(983, QStringLiteral("You must select at least one of the output results options.")));
    return false;
  }
  WriteSetting(kSettingsSection, QStringLiteral("WriteTBL"), BoxValue(table));
  WriteSetting(kSettingsSection, QStringLiteral("WriteXLS"), BoxValue(sheet));

  if (QCheckBox* chart = FindBox(form, kChartBox)) {
    // A chart is drawn on the sheet: without the sheet there is no chart.
    if (BoxValue(chart) == 1 && BoxValue(sheet) == 0) chart->setCheckState(Qt::Unchecked);
    WriteSetting(kSettingsSection, QStringLiteral("ChartXLS"), BoxValue(chart));
  }
  return true;
}

bool StartWord() {
  // Visible, not embedded, no new instance: attach to a running one when there is one.
  if (!WordAutomationSetUp(true, false, false)) {
    ShowMessage(GetMessageText(984, QStringLiteral("Unable to start Word")), vbCritical);
    return false;
  }
  return true;
}

}  // namespace tl
