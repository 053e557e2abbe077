/*
 * Fills a list with the macro or SQL script files of one folder and runs, edits, creates, deletes
 * and renames them from buttons beside it. Initialize fixes the mode first, because the folder,
 * the extension and the enabled buttons follow from it. The handlers then turn the current item's
 * text into a path through ItemPath, and the list is read again from disk after files change,
 * which drops check marks and the current row. The Edit button's enabled state doubles as the sign
 * that no recording is going on. Running or recording may destroy the window, so those handlers
 * watch themselves through a QPointer.
 */
#include "automation/ui/frmMacros.h"

#include "automation/ScriptHost.h"
#include "automation/ui/frmMacroEdit.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/Settings.h"
#include "shared/TextChecks.h"
#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/help/modHelp.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/database/WorkspaceServices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

const QString kNotSelected = QStringLiteral("You have not selected an item.");
const QString kExists = QStringLiteral("That item already exists");

// Null when there is no main form or it is not a frmMain; callers test for that before they run a
// command.
frmMain* RootWindow() { return qobject_cast<frmMain*>(oMainForm.data()); }

// Runs a command of the main window by its menu item's name, as its menu does.
void RunMainCommand(frmMain& root, const QString& item) {
  // The handlers are looked up by item name, so they have to be registered before the call below.
  EnsureMenuHandlersRegistered();
  RunMenuHandler(root, item);
}

}  // namespace

frmMacros::frmMacros(QWidget* parent) : DialogForm(parent) {
  // Closing destroys the window, so a handler that may cause a close must not touch members
  // afterwards without checking.
  setAttribute(Qt::WA_DeleteOnClose);
  // 628 by 331 pixels: the sizes are written in units of which 15 make a pixel.
  setFixedSize(9420 / 15, 4965 / 15);

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  lstMacros = new QListWidget(frame1);
  lstMacros->setObjectName(QStringLiteral("lstMacros"));
  cmdCheckAll = MakeFormButton(frame1, "cmdCheckAll", QStringLiteral("Check All"));
  cmdClear = MakeFormButton(frame1, "cmdClear", QStringLiteral("Clear"));
  chkCloseOnRun = MakeFormCheck(frame1, "chkCloseOnRun", QStringLiteral("Close th&is dialog when an item is run"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(chkCloseOnRun, 1);
  bottom->addWidget(cmdCheckAll);
  bottom->addWidget(cmdClear);
  auto* left = new QVBoxLayout(frame1);
  left->addWidget(lstMacros, 1);
  left->addLayout(bottom);

  auto* frameBtn = new QGroupBox(this);
  frameBtn->setObjectName(QStringLiteral("FrameBtn"));
  auto* column = new QVBoxLayout(frameBtn);
  // Buttons stack in the order of these calls. The stretch added before Help pushes that one to
  // the bottom of the column.
  auto add = [&](const char* name, const QString& caption) {
    QPushButton* b = MakeFormButton(frameBtn, name, caption);
    column->addWidget(b);
    return b;
  };
  cmdRun = add("cmdRun", QStringLiteral("&Run"));
  cmdEdit = add("cmdEdit", QStringLiteral("Edi&t"));
  cmdNew = add("cmdNew", QStringLiteral("&New"));
  cmdDelete = add("cmdDelete", QStringLiteral("&Delete"));
  cmdRename = add("cmdRename", QStringLiteral("Rena&me"));
  cmdRecord = add("cmdRecord", QStringLiteral("R&ecord"));
  cmdStopRecording = add("cmdStopRecording", QStringLiteral("&Stop"));
  cmdCancel = add("cmdCancel", QStringLiteral("&Close"));
  column->addStretch(1);
  cmdHelp = add("cmdHelp", QStringLiteral("&Help"));

  auto* outer = new QHBoxLayout(this);
  outer->addWidget(frame1, 1);
  outer->addWidget(frameBtn);

  connect(cmdRun, &QPushButton::clicked, this, &frmMacros::cmdRun_Click);
  connect(cmdEdit, &QPushButton::clicked, this, &frmMacros::cmdEdit_Click);
  connect(cmdNew, &QPushButton::clicked, this, &frmMacros::cmdNew_Click);
  connect(cmdDelete, &QPushButton::clicked, this, &frmMacros::cmdDelete_Click);
  connect(cmdRename, &QPushButton::clicked, this, &frmMacros::cmdRename_Click);
  connect(cmdRecord, &QPushButton::clicked, this, &frmMacros::cmdRecord_Click);
  connect(cmdStopRecording, &QPushButton::clicked, this, &frmMacros::cmdStopRecording_Click);
  connect(cmdCheckAll, &QPushButton::clicked, this, &frmMacros::cmdCheckAll_Click);
  connect(cmdClear, &QPushButton::clicked, this, &frmMacros::cmdClear_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(Variant(QString())); });
  // A double-click still arrives while the buttons are disabled, which is why cmdEdit_Click tests
  // the button's state itself.
  connect(lstMacros, &QListWidget::itemDoubleClicked, this, &frmMacros::cmdEdit_Click);

  // Prefers the main window's own question box and falls back to Qt's. Qt's box returns an empty
  // text on Cancel, so callers treat Cancel and an empty answer alike.
  askText = [this](const QString& prompt, const QString& title, const QString& preset) {
    frmMain* root = RootWindow();
    const WorkspaceHooks& hooks = GetWorkspaceHooks();
    if (root && hooks.askText) return hooks.askText(*root, prompt, title, preset);
    return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, preset);
  };
}

frmMacros::~frmMacros() = default;

bool frmMacros::Initialize(const std::vector<Variant>& args) {
  // (connection, table key, [mode], window)
  if (!args.empty()) conn_ = VariantObject<ado::Connection>(args[0]);
  // The mode is present only in the form with four arguments; with three, the third is the window
  // and the mode stays 0. Values other than 1 also mean macros.
  if (args.size() >= 4) MacroTypes = args[2].ToLong() == 1 ? 1 : 0;
  if (!args.empty()) parentForm = VariantWidget(args.back());
  LocalizeShellForm(this);
  // Needs MacroTypes to be set already. A manager opened while a recording runs starts with Stop
  // as its one usable command button.
  SetRecordingState(bMacroRecording);
  chkCloseOnRun->setChecked(ReadSetting(QStringLiteral("Macros"), QStringLiteral("CloseOnRun"), Variant(0), true).ToLong() == 1);
  LoadMacroList();
  setWindowTitle(QStringLiteral("Tallomir") + (MacroTypes == 1 ? QStringLiteral(" SQL Scripts") : QStringLiteral(" Macros")));
  if (MacroTypes == 1) {
    cmdRecord->setEnabled(false);
    cmdStopRecording->setEnabled(false);
  }
  // Selects the last item. With an empty list this is row -1, which means no current item.
  lstMacros->setCurrentRow(lstMacros->count() - 1);
  return true;
}

// Close is disabled too while recording, so Stop is the way on. SQL scripts cannot be recorded, so
// mode 1 turns both recording buttons off whatever the flag says.
void frmMacros::SetRecordingState(bool recording) {
  for (QPushButton* b : {cmdRun, cmdEdit, cmdNew, cmdCancel, cmdDelete, cmdRename, cmdRecord}) b->setEnabled(!recording);
  cmdStopRecording->setEnabled(recording);
  if (MacroTypes == 1) {
    cmdRecord->setEnabled(false);
    cmdStopRecording->setEnabled(false);
  }
}

QString frmMacros::Folder() const { return MacroTypes == 1 ? UserDataFolder() : MacroFolder(); }
QString frmMacros::Extension() const { return MacroTypes == 1 ? QStringLiteral(".tlSQL") : QStringLiteral(".tl"); }
QString frmMacros::ItemPath(const QString& name) const { return JoinPath(Folder(), name + Extension()); }

// A user's file hides a program file of the same name: once the macro folder holds the name, the
// item counts as the user's and may be changed.
bool frmMacros::IsBuiltInMacro(const QString& name, const QString& ext) {
  return !FileExists(JoinPath(MacroFolder(), name + ext)) && FileExists(JoinPath(ProgramFolder, name + ext));
}

void frmMacros::LoadMacroList() {
  lstMacros->clear();
  const QString ext = Extension();
  // Only names ending in the extension exactly (letter case counts), so that folder + item + the
  // extension is always the file listed.
  QDir dir(Folder());
  // The pattern has to match the whole name, so "*.tl" does not pick up "x.tlSQL".
  const QStringList files = dir.entryList({QLatin1Char('*') + ext}, QDir::Files | QDir::CaseSensitive, QDir::Name);
  for (const QString& file : files) {
    // Skips a file named just ".tl", which would give an item without a name. "Daily.tl" has 8
    // characters, loses 3 and is listed as "Daily".
    if (!file.endsWith(ext, Qt::CaseSensitive) || file.size() == ext.size()) continue;
    // Giving the list as parent appends the item and hands it over to the list, which deletes it
    // on clear.
    auto* item = new QListWidgetItem(file.left(file.size() - ext.size()), lstMacros);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only once a check state is set; the flag alone is not enough.
    item->setCheckState(Qt::Unchecked);
  }
}

QString frmMacros::CurrentName(bool quiet) const {
  QListWidgetItem* item = lstMacros->currentItem();
  if (!item || lstMacros->currentRow() < 0) {
    if (!quiet) ShowMessage(kNotSelected, vbOKOnly);
    return QString();
  }
  return item->text();
}

// Compares the whole text with letter case. When no item matches, the current row stays as it was.
void frmMacros::SelectMacroListItem(const QString& name) {
  for (int i = 0; i < lstMacros->count(); ++i)
    if (lstMacros->item(i)->text() == name) {
      lstMacros->setCurrentRow(i);
      return;
    }
}

void frmMacros::cmdRun_Click() {
  if (!cmdEdit->isEnabled()) return;
  const QString name = CurrentName();
  if (name.isEmpty()) return;
  // Reaches the program folder when the listed file has gone from the macro folder since the list
  // was filled and a built-in one of that name exists.
  const QString path = IsBuiltInMacro(name, Extension()) ? JoinPath(ProgramFolder, name + Extension()) : ItemPath(name);
  // The script may close this window, which deletes it; the pointer turns null then.
  const QPointer<frmMacros> self(this);
  // Opened modally (a dialog named on the command line), hiding would end the manager's own
  // loop and with it the manager; it stays in view then.
  if (!isModal()) hide();
  if (MacroTypes == 1)
    RunSqlScriptFile(conn_, name, path);
  else
    RunMacroFile(name, path);
  if (!self) return;
  // Copied before the main window's command below, after which the check box may no longer exist.
  const bool closeOnRun = chkCloseOnRun->isChecked();
  if (!closeOnRun) {
    show();
    raise();
    activateWindow();
  }
  if (bQuitAfterScript)
    if (frmMain* root = RootWindow()) RunMainCommand(*root, QStringLiteral("mnuFileClose"));
  // Checked again because closing the main window's file may have taken the manager with it.
  // close() also ends a hidden window, through closeEvent.
  if (self && closeOnRun) close();
}

void frmMacros::cmdEdit_Click() {
  if (!cmdEdit->isEnabled()) return;
  const QString name = CurrentName();
  if (name.isEmpty()) return;
  if (IsBuiltInMacro(name, Extension())) {
    ShowMessage(GetMessageText(639, QStringLiteral("You may not edit a built-in macro.")), vbOKOnly);
    return;
  }
  if (MacroTypes == 0) {
    auto* editor = new frmMacroEdit(this);
    // Without the Window flag a widget with a parent would be drawn inside the manager rather than
    // as its own window.
    editor->setWindowFlags(editor->windowFlags() | Qt::Window);
    PositionForm(editor, 0, nullptr);
    // The name and file must be set before Initialize, which loads the file.
    editor->MacroName = name;
    editor->MacroFile = ItemPath(name);
    editor->parentForm = this;
    if (editor->Initialize({}))
      editor->show();
    else
      delete editor;
    return;
  }
  std::unique_ptr<DialogForm> editor = NewFormByName(QStringLiteral("frmSQLScript"));
  if (!editor) {
    ShowMessage(QStringLiteral("The SQL script editor is not available in this version."), vbOKOnly);
    return;
  }
  // Until this succeeds the unique_ptr owns the editor, so a refusal frees it on return.
  if (!editor->Initialize({ObjectVariant(conn_), Variant(ItemPath(name)), WidgetVariant(this)})) return;
  DialogForm* shown = editor.release();
  // From here the manager is the Qt parent, which lets closeEvent find the editor among its direct
  // children. setParent hides a window, so show() has to come after it.
  shown->setParent(this, shown->windowFlags() | Qt::Window);
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->show();
}

void frmMacros::cmdNew_Click() {
  if (!cmdEdit->isEnabled()) return;
  const QString stem = MacroTypes == 1 ? QStringLiteral("Script") : QStringLiteral("Macro");
  // Proposes the first free number: with Macro1 and Macro2 present, Macro3. The search stops at
  // 10000, and that name is tested like a typed one.
  int n = 1;
  while (n <= 9999 && FileExists(ItemPath(stem + QString::number(n)))) ++n;
  QString answer = stem + QString::number(n);
  for (;;) {
    // The last answer is the next preset, so a refused name can be corrected instead of typed
    // again.
    answer = askText(QStringLiteral("Enter a name for the new item"), QStringLiteral("New Item"), answer);
    if (answer.isEmpty()) return;
    if (!IsLegalFileName(answer)) {
      ShowMessage(GetMessageText(641, QStringLiteral("The name may not contain special characters like . / ? *")), vbOKOnly);
      continue;
    }
    const QString path = ItemPath(answer);
    if (FileExists(path)) {
      ShowMessage(kExists, vbOKOnly);
      continue;
    }
    if (!CanCreateFile(path)) {
      ShowMessage(GetMessageText(643, QStringLiteral("Unable to create ")) + path +
                      QStringLiteral(". Please make sure the name specified is correct and you have the appropriate security permissions"),
                  vbOKOnly);
      continue;
    }
    break;
  }
  // cmdEdit_Click works on the current item, so the new file must first be listed and selected. It
  // is found by name because sorting decides its row.
  LoadMacroList();
  SelectMacroListItem(answer);
  cmdEdit_Click();
}

void frmMacros::cmdDelete_Click() {
  if (!cmdEdit->isEnabled()) return;
  const int remembered = lstMacros->currentRow();
  // Checked items take precedence; the current item is used when none is checked.
  std::vector<int> checked;
  for (int i = 0; i < lstMacros->count(); ++i)
    if (lstMacros->item(i)->checkState() == Qt::Checked) checked.push_back(i);
  if (checked.empty() && CurrentName(true).isEmpty()) {
    ShowMessage(kNotSelected, vbOKOnly);
    return;
  }
  const int answer = CurrentMessageSink().Show(GetMessageText(555, QStringLiteral("Are you sure?")), vbYesNo | vbQuestion, AppTitle);
  if (answer == vbYes) {
    if (checked.empty()) checked.push_back(remembered);
    // Several built-in items in one deletion give a single message.
    bool told = false;
    for (int i : checked) {
      QListWidgetItem* item = lstMacros->item(i);
      if (IsBuiltInMacro(item->text(), Extension())) {
        item->setCheckState(Qt::Unchecked);
        if (!told) ShowMessage(GetMessageText(638, QStringLiteral("You may not delete a built-in macro.")), vbOKOnly);
        told = true;
        continue;
      }
      // Rows are not removed here, so the collected indexes stay valid through the loop. The
      // reload below then shows what is left in the folder.
      QFile::remove(ItemPath(item->text()));
    }
  }
  LoadMacroList();
  // The item that moved up becomes current: after deleting row 2 of 5, the old row 3. After
  // deleting the last row no item is current.
  if (remembered >= 0 && remembered < lstMacros->count()) lstMacros->setCurrentRow(remembered);
}

void frmMacros::cmdRename_Click() {
  if (!cmdEdit->isEnabled()) return;
  const QString name = CurrentName();
  if (name.isEmpty()) return;
  if (IsBuiltInMacro(name, Extension())) {
    ShowMessage(GetMessageText(644, QStringLiteral("You may not rename a built-in macro.")), vbOKOnly);
    return;
  }
  const QString oldPath = ItemPath(name);
  QString answer = name;
  QString newPath;
  for (;;) {
    answer = askText(QStringLiteral("Enter a new name for the item"), QStringLiteral("Rename Item"), answer);
    if (answer.isEmpty()) return;
    if (!IsLegalFileName(answer)) {
      ShowMessage(GetMessageText(641, QStringLiteral("The name may not contain special characters like . / ? *")), vbOKOnly);
      continue;
    }
    newPath = ItemPath(answer);
    if (newPath == oldPath) {
      ShowMessage(GetMessageText(646, QStringLiteral("You have not changed the name")), vbOKOnly);
      continue;
    }
    if (QFile::exists(newPath)) {
      ShowMessage(kExists, vbOKOnly);
      continue;
    }
    break;
  }
  if (QFile::rename(oldPath, newPath)) {
    // Only the text changes, so the item keeps its check mark and its row; it moves to its sorted
    // place at the next load.
    lstMacros->currentItem()->setText(answer);
    return;
  }
  // The file kept its name: the list shows what the folder holds.
  const int row = lstMacros->currentRow();
  LoadMacroList();
  if (row < lstMacros->count()) lstMacros->setCurrentRow(row);
}

void frmMacros::cmdRecord_Click() {
  if (MacroTypes != 0) return;
  frmMain* root = RootWindow();
  if (!root) return;
  const QPointer<frmMacros> self(this);
  RunMainCommand(*root, QStringLiteral("mnuToolsMacroRecord"));
  // Closes only if recording really started; when the command left the flag off, the manager stays
  // open.
  if (self && bMacroRecording) close();
}

void frmMacros::cmdStopRecording_Click() {
  if (MacroTypes != 0) return;
  frmMain* root = RootWindow();
  if (!root) return;
  const QPointer<frmMacros> self(this);
  // The same menu item starts and stops a recording. The buttons are then set from the global
  // flag, not from an assumption that the stop worked.
  RunMainCommand(*root, QStringLiteral("mnuToolsMacroRecord"));
  if (self) SetRecordingState(bMacroRecording);
}

void frmMacros::cmdCheckAll_Click() {
  for (int i = 0; i < lstMacros->count(); ++i) lstMacros->item(i)->setCheckState(Qt::Checked);
}

// Removes check marks only; items and files stay.
void frmMacros::cmdClear_Click() {
  for (int i = 0; i < lstMacros->count(); ++i) lstMacros->item(i)->setCheckState(Qt::Unchecked);
}

void frmMacros::closeEvent(QCloseEvent* event) {
  // The editors opened from here outlive the manager: a closing owner would delete them with
  // their unsaved text.
  for (DialogForm* editor : findChildren<DialogForm*>(Qt::FindDirectChildrenOnly)) {
    // Read before setParent, which hides the editor and may move it; both are restored afterwards.
    const bool shown = editor->isVisible();
    const QRect place = editor->geometry();
    editor->setParent(nullptr, editor->windowFlags() | Qt::Window);
    editor->setGeometry(place);
    if (shown) editor->show();
  }
  // Stored as 1 or 0, the form Initialize compares with 1.
  WriteSetting(QStringLiteral("Macros"), QStringLiteral("CloseOnRun"), Variant(static_cast<int32_t>(chkCloseOnRun->isChecked() ? 1 : 0)));
  // Gives up the manager's share of the connection at the close, without waiting for the deletion.
  conn_.reset();
  DialogForm::closeEvent(event);
}

}  // namespace tl
