#pragma once
// What the database workspace needs of subsystems that arrive after it: macro recording, the
// automation object and the audit trail (which follow the window that opened a database last),
// the table folders and attached documents of an open database, the folder tree and documents
// list of the explorer, the open-database manager and the file dialog.
//
// The program installs the hooks at start-up (WireProgram in apps/brivex), each filled by the
// subsystem that implements it; a subsystem never includes the workspace's siblings for this.
// A hook that is not installed is skipped, and the workspace behaves as a program without that subsystem: no
// folders (every object is listed at the database root), no attached documents, no recorded
// macro lines. Tests install hooks to watch what the workspace hands over.
//
// User-interface thread only.

#include "data/ado/AdoFwd.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tl {

class frmMain;
class clsFolders;
class clsDocumentAttachments;

// The data source chosen last in an open dialog (a file path or a connection reference).
extern QString ChosenDataSource;

// True while a macro is being recorded. Every workspace command that changes the database or the
// workspace then records the automation call that repeats it.
extern bool bMacroRecording;

// Appends one line to the macro being recorded; callers call it only while bMacroRecording.
// Without a recorder installed the line is dropped.
void RecordScriptLine(const QString& text);

// Appends text to the line being recorded without ending it: the next RecordScriptLine puts it in
// front of its own text. Callers call it only while bMacroRecording.
void RecordScriptText(const QString& text);
// Forgets a line begun with RecordScriptText and never ended (a new recording starts clean).
void DiscardScriptText();

// Installs the recorder of macro lines and returns the previous one; an empty function removes it.
using ScriptLineRecorder = std::function<void(const QString& line)>;
ScriptLineRecorder SetScriptLineRecorder(ScriptLineRecorder recorder);

// The four lines of a recordable command that can fail: the call is tested, and the macro shows
// failMessage and ends when it answers false. call is the automation call, e.g.
// tlm.OpenDB ("x.db").
QStringList FailableScriptLines(const QString& call, const QString& failMessage);

// Records lines, one by one, when a macro is being recorded; nothing otherwise.
void RecordScriptLines(const QStringList& lines);

struct WorkspaceHooks {
  // The folder object of the database just opened in window (its Initialize already run), or
  // null. Released by the window when the database closes.
  std::function<std::shared_ptr<clsFolders>(frmMain& window)> makeFolders;
  // Writes the window's folder tree back into its database; runs before the connection closes.
  std::function<void(frmMain& window)> saveFolders;
  // The folder a table, view or procedure is filed in ("" for none), or nothing when that cannot
  // be told. Asked only while the folder tree is shown.
  std::function<std::optional<QString>(frmMain& window, const QString& name)> findItemFolder;
  // The attached documents of the database just opened; folder is the database's folder.
  std::function<std::shared_ptr<clsDocumentAttachments>(frmMain& window, const QString& folder)> makeAttachments;

  // The automation object and the audit trail take the connection of the window that opened a
  // database last (called with the window and its database reference) ...
  std::function<void(frmMain& window, const QString& reference)> connectShared;
  // ... and lose it when a database closes in any window.
  std::function<void(frmMain& window)> disconnectShared;

  // The folder tree and the documents list of the explorer, rebuilt for the open database.
  std::function<void(frmMain& window)> loadTreeView;
  std::function<void(frmMain& window)> loadAListView;

  // Shows the open-database manager over window, which opens the source chosen there itself
  // (through OpenDBForm). False when it cannot be shown.
  std::function<bool(frmMain& window)> showDataSourceManager;

  // The file dialog of Open Database: title and filter in; the chosen file, empty for a cancel or
  // any failure. Without one the desktop's file dialog is used.
  std::function<QString(frmMain& window, const QString& title, const QString& filter)> askOpenFile;
  // The save dialog of New Database, the same way.
  std::function<QString(frmMain& window, const QString& title, const QString& filter)> askSaveFile;
  // The password prompt shown when a database refuses the log-in: the password typed, or
  // "@cancel"; it leaves the user ID typed in PasswordUserID. Without one the program's
  // password window (AskDatabasePassword) is used.
  std::function<QString(frmMain& window, const QString& database)> askPassword;
  // The file dialogs of the document and archive commands: title, filter ("Name (*.a *.b)|*.a;*.b|..."),
  // the proposed file and the kind of choice in; the files chosen (one for kOpenOne and kSave),
  // none for a cancel or any failure. Without one the desktop's file dialogs are used.
  enum FileChoice { kOpenOne, kOpenMany, kSave };
  std::function<QStringList(frmMain& window, const QString& title, const QString& filter, const QString& preset,
                            FileChoice choice)>
      chooseFiles;
  // A one-line input box: prompt, title and default in; the text typed, empty for Cancel.
  // Without one the desktop's input dialog is used.
  std::function<QString(frmMain& window, const QString& prompt, const QString& title, const QString& preset)> askText;
  // Copies the rows of rs (from its first row) into a new worksheet sheetName headed by
  // description, then shows the workbook. False after a failure, which the hook reports. Without
  // one, no worksheet can be made.
  std::function<bool(const std::shared_ptr<ado::Connection>& conn, ado::Recordset& rs, const QString& sheetName,
                     const QString& description)>
      recordsetToSheet;
};

// The installed hooks (one set for the program).
WorkspaceHooks& GetWorkspaceHooks();

// Replaces every hook at once and returns the previous set (tests restore it).
WorkspaceHooks SetWorkspaceHooks(WorkspaceHooks hooks);

}  // namespace tl
