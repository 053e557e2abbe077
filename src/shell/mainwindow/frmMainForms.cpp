// The main window's side of the dialog protocol. Dialogs are created by name: the window knows
// the names it opens (FactoryForms, DispatchTable.h) and each dialog subsystem registers its form
// under the form's name (FormRegistry.h), so the window depends on none of them. A name the
// factory does not know is an error of the caller and gets the "Unable to load form" box; a known
// dialog whose subsystem is not part of this build is only said in the status bar.
//
// The protocol: at most one open dialog per name; a dialog gets the window's connection, the key
// of the current tab, an optional second argument and the window through its Initialize, in that
// order; False from Initialize means the dialog has said what is wrong and is dropped unshown.
// Results come back through globals (DispatchGlobals.h), never as return values.
//
// A dialog shown modally is owned by the window and deleted as it closes; a modeless one has no
// owner and deletes itself when closed (the window's unload closes it at the latest).

#include <QApplication>
#include <QMetaObject>
#include <QTabBar>
#include <QTreeWidget>

#include "data/access/DataAccess.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/FormStart.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

QString ResultTableName;
QString CurrentFolderName;
QString CurrentColumnName;
std::shared_ptr<ado::Connection> ExportConnection;

namespace {

// Members that the database workspace adds to the window arrive at their own time; these call
// them once the window has them (decided at compile time) and report whether they did.
template <class Window>
bool ReloadTableList(Window& window, const QString& folder) {
  if constexpr (requires { window.LoadListView(folder); }) {
    window.LoadListView(folder);
    return true;
  } else {
    return false;
  }
}

// The list's double-click handler opens the selected item in a tab; a window without one gets the
// table opened directly, as the double-click would.
bool HasListDoubleClick(const QObject* window) {
  return window->metaObject()->indexOfMethod("ListView1_DblClick()") >= 0;
}

QString UnableToLoad(const QString& formType) {
  return GetMessageText(1208, QStringLiteral("Unable to load form: ")) + formType;
}

int modalFormLoops = 0;
FormStart lastFormStart = FormStart::Started;

// While it lives, a main window's call that shows a dialog modally has not returned.
class ModalFormLoop {
 public:
  ModalFormLoop() { ++modalFormLoops; }
  ~ModalFormLoop() { --modalFormLoops; }
  ModalFormLoop(const ModalFormLoop&) = delete;
  ModalFormLoop& operator=(const ModalFormLoop&) = delete;
};

// Hands a dialog over to Qt's ownership: deleted when it closes.
DialogForm* Release(std::unique_ptr<DialogForm> dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog.release();
}

}  // namespace

int ModalFormLoops() { return modalFormLoops; }

FormStart LastFormStart() { return lastFormStart; }
void NoteFormStart(FormStart start) { lastFormStart = start; }

std::unique_ptr<DialogForm> frmMain::NewFormByName(const QString& formType) {
  const FactoryForm* entry = FindFactoryForm(formType);
  if (!entry) return nullptr;
  return tl::NewFormByName(QString::fromLatin1(entry->form));
}

void frmMain::FormNotAvailable(const QString& formType) {
  const FactoryForm* entry = FindFactoryForm(formType);
  const CommandEntry* command = entry && entry->openedBy ? FindCommand(entry->openedBy) : nullptr;
  CommandNotAvailable(command ? QString::fromLatin1(command->caption) : QString(), formType);
}

void frmMain::TakeCurrentTabKey() {
  const int current = TabStrip1->currentIndex();
  if (current >= 0) CurrentTabKey = TabKey(current);
}

bool frmMain::ShowExistingDialog(const QString& formType) {
  QWidget* form = FindLoadedForm(formType);
  if (!form) return false;
  form->show();
  form->raise();
  form->activateWindow();
  CurrentForm = form;
  WriteTraceLog(QStringLiteral("frmMain: ShowExistingForm: True"));
  return true;
}

std::unique_ptr<DialogForm> frmMain::MakeFactoryForm(const QString& formType) {
  std::unique_ptr<DialogForm> made = NewFormByName(formType);
  if (!made) {
    if (FindFactoryForm(formType))
      FormNotAvailable(formType);
    else
      ShowMessage(UnableToLoad(formType));
  }
  return made;
}

void frmMain::DoForm(const QString& formType, const std::optional<Variant>& t2, bool bModal) {
  WriteTraceLog(QStringLiteral("frmMain: DoForm: ") + formType);
  NoteFormStart(FormStart::Started);
  if (ShowExistingDialog(formType)) return;
  TakeCurrentTabKey();
  CurrentForm = nullptr;

  std::unique_ptr<DialogForm> made = MakeFactoryForm(formType);
  if (!made) {
    NoteFormStart(FormStart::Unavailable);
    return;
  }

  ResultTableName.clear();
  // To its end: an exit asked for meanwhile waits until this window has done with the dialog.
  const std::optional<ModalFormLoop> loop = bModal ? std::optional<ModalFormLoop>(std::in_place) : std::nullopt;
  setCursor(Qt::WaitCursor);
  PositionForm(made.get(), 0, this);
  QCoreApplication::processEvents();
  WriteTraceLog(QStringLiteral("frmMain: Initializing Form: ") + formType);

  // The connection travels as a shared object: the dialog works on the window's own connection
  // and cannot swap it for another.
  std::vector<Variant> args{ObjectVariant(oConn), Variant(CurrentTabKey)};
  if (t2) args.push_back(*t2);
  args.push_back(WidgetVariant(this));

  // Events run while a dialog sets itself up; the window may be closed meanwhile.
  const QPointer<frmMain> self(this);
  if (!made->Initialize(args)) {
    WriteTraceLog(QStringLiteral("frmMain: Initializing Form: Failed"));
    if (!self) return;
    NoteFormStart(FormStart::Refused);
    unsetCursor();
    return;  // the dialog goes with `made`
  }
  if (!self) return;

  QPointer<DialogForm> dialog = Release(std::move(made));
  CurrentForm = dialog.data();
  UpdateMDBFileSize();
  QCoreApplication::processEvents();
  if (!self) return;

  if (bModal) {
    WriteTraceLog(QStringLiteral("frmMain: Showing Form Modaly"));
    if (dialog) {
      // Owned by the window and deleted by exec as it returns.
      dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
      dialog->exec();
    }
    WaitForFormClose(formType);
    if (!self) return;
    WriteTraceLog(QStringLiteral("frmMain: Showing results table: ") + ResultTableName);
    ShowResultTable(ResultTableName, true);
    CurrentForm = nullptr;
  } else {
    WriteTraceLog(QStringLiteral("frmMain: Showing Form NonModaly"));
    if (dialog) {
      dialog->show();
      if (formType == QLatin1String("frmTestSets")) QMetaObject::invokeMethod(dialog.data(), "AutoRun");
    }
  }

  HideStatus(QString(), false);
  EnableMenuItems();
  unsetCursor();
  QCoreApplication::processEvents();
}

void frmMain::ShowFormByName(const QString& formType, const std::optional<Variant>& param) {
  if (ShowExistingDialog(formType)) return;
  std::unique_ptr<DialogForm> made = MakeFactoryForm(formType);
  if (!made) return;
  std::vector<Variant> args;
  if (param) args.push_back(*param);
  // The answer is not looked at: the box is shown whatever its set-up said.
  made->Initialize(args);
  PositionForm(made.get(), 0, this);
  QCoreApplication::processEvents();
  QPointer<DialogForm> dialog = Release(std::move(made));
  if (!dialog) return;
  dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
  const ModalFormLoop loop;
  dialog->exec();
}

void frmMain::ShowResultTable(const QString& tableName, bool bReload) {
  if (tableName.isEmpty()) return;
  if (bReload) ReloadTableList(*this, CurrentFolderName);
  DeselectAllItems(ListView1);
  bShowResultPending = true;
  if (HasListDoubleClick(this))
    SelectItemByKey(this, ListView1, tableName, true);
  else {
    SelectItemByKey(this, ListView1, tableName, false);
    ShowTable(tableName, QString(), false, QString());
  }
  SetStatusBarPanes(GetMessageText(1209, QStringLiteral("Resulting rows saved to ")) + tableName, std::nullopt);
  TakeCurrentTabKey();
}

void frmMain::ExportToDataSource() {
  // The data-source dialog is no dialog of the factory: it is made directly.
  std::unique_ptr<DialogForm> made = tl::NewFormByName(QStringLiteral("frmOpenDataSource"));
  if (!made) {
    CommandNotAvailable(MenuItemCaption(QStringLiteral("mnuFileExportODBC")), QStringLiteral("frmOpenDataSource"));
    return;
  }
  const QPointer<frmMain> self(this);
  if (!made->Initialize({WidgetVariant(this), Variant(true)})) return;
  if (!self) return;
  QPointer<DialogForm> dialog = Release(std::move(made));
  dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
  const ModalFormLoop loop;
  dialog->exec();
  if (!self || !ExportConnection) return;

  DoForm(QStringLiteral("frmExportTablesNew"), std::nullopt, true);
  // The export dialog may have closed the destination itself.
  if (ExportConnection) svCloseDB(ExportConnection);
  ExportConnection.reset();
}

void frmMain::ShowSubtotals() { ShowTableWindow(QStringLiteral("frmSubtotals"), QStringLiteral("Subtotals")); }

void frmMain::ShowColumnLinks() { ShowTableWindow(QStringLiteral("frmColLinks"), QStringLiteral("Column Links")); }

void frmMain::ShowTableWindow(const QString& formType, const QString& caption) {
  TakeCurrentTabKey();
  if (QWidget* open = FindLoadedForm(formType)) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  std::unique_ptr<DialogForm> made = tl::NewFormByName(formType);
  if (!made) {
    CommandNotAvailable(caption, formType);
    return;
  }
  const QPointer<frmMain> self(this);
  if (!made->Initialize({ObjectVariant(oConn), Variant(CurrentTabKey)})) return;
  if (!self) return;
  // Modeless and without an owner: it stays up beside the window.
  Release(std::move(made))->show();
}

}  // namespace tl
