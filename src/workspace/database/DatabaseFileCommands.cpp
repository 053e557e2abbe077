/*
 * Saves the open database under another name or compacts it in place, as two menu commands. Both
 * follow the same path: refuse what cannot be done on a file, remember the path, close the
 * database, run the compaction on the closed file, then open a database again whether or not that
 * worked. The outcome of the compaction travels in the shared LastErrorText and LastErrorNumber,
 * so the order of reopening and reporting matters.
 */
#include "workspace/database/DatabaseFileCommands.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "shared/PersonText.h"
#include "data/access/DataAccess.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/Log.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/DatabaseFiles.h"
#include "workspace/database/WorkspaceServices.h"

namespace tl {

namespace {

const QChar LF(QLatin1Char('\n'));

// Divides by 1048576, so 5242880 bytes come out as 5 megabytes, with 2 passed as the number of
// decimals.
QString MB(double bytes) { return PersonNumber(bytes / 1048576.0, 2); }

void ShowFailure(const QString& what) {
  ShowLastErrorMessage(what);
}

QString AskSaveFile(WorkspaceWindow& w, const QString& title, const QString& preset) {
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  const QString filter = QStringLiteral("Database (*.db *.sqlite *.sqlite3 *.md? *.accd?);;All Files (*)");
  // A set hook replaces the dialog altogether and is not given the preset path.
  if (hooks.askSaveFile) return hooks.askSaveFile(w, title, filter);
  return QFileDialog::getSaveFileName(&w, title, preset, filter);
}

}  // namespace

bool SaveDatabaseAs(WorkspaceWindow& w) {
  if (!w.bDBOpen || svIsConnectionString(w.dbFullName, false)) return false;
  QString target;
  for (;;) {
    target = AskSaveFile(w, GetMessageText(1166, QStringLiteral("Save Database File As")), w.dbFullName);
    if (target.isEmpty()) return false;
    // Letter case is ignored and relative paths are made absolute first, so "Data.db" and
    // "data.DB" in one folder count as the same file. The question is then asked again until
    // another file is chosen or the dialog is cancelled.
    if (QFileInfo(target).absoluteFilePath().compare(QFileInfo(w.dbFullName).absoluteFilePath(), Qt::CaseInsensitive) == 0) {
      ShowMessage(GetMessageText(1262, QStringLiteral("You may not overwrite the currently open database file.")));
      continue;
    }
    break;
  }
  // Copied before CloseDB, so that the compaction and the return to the old file do not depend on
  // what the close leaves in dbFullName.
  const QString old = w.dbFullName;
  w.CloseDB();
  ShowStatus(GetMessageText(1167, QStringLiteral("Compacting ")), GetMessageText(531, QStringLiteral("Please Wait...")));
  QCoreApplication::processEvents();
  // The target is replaced only by a complete, checked copy; the old file is never touched.
  const bool ok = CompactDatabaseFile(old, target);
  HideStatus(QString(), false);
  if (!ok) {
    ShowFailure(GetMessageText(-1, QStringLiteral("The database could not be saved: ")));
    // The result stays false even when the old database opens again, because it reports the save
    // and not the state of the window.
    w.OpenDBForm(old);
    return false;
  }
  return w.OpenDBForm(target);
}

bool CompactOpenDatabase(WorkspaceWindow& w) {
  if (!w.bDBOpen) return false;
  if (svIsConnectionString(w.dbName, false) || svIsConnectionString(w.dbFullName, false)) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Operation not allowed on external databases.")), vbCritical);
    return false;
  }
  if (svIsReadOnlyTable(w.oConn, QString())) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Operation not allowed. Database is open in read-only mode.") + LF +
                                       QStringLiteral("See Tools -> Options -> Current Database for more information.")),
                vbCritical);
    return false;
  }
  // Asked only when a password is set. An answer other than Yes returns here, before anything is
  // closed, so the database stays open as it was.
  if (!w.dbPW.isEmpty()) {
    const QString question = GetMessageText(1186, QStringLiteral("Warning: This database is password protected. ")) +
                             GetMessageText(1187, QStringLiteral("Compacting will result in the password being reset. ")) +
                             GetMessageText(1188, QStringLiteral("Use Access to compact the database while preserving the password. ")) +
                             GetMessageText(1189, QStringLiteral("Would you like to continue?"));
    if (CurrentMessageSink().Show(question, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) != vbYes)
      return false;
  }
  const QString orig = w.dbFullName;
  const QString backup = CompactBackupPath(orig);
  // Measured now because the compaction changes the file under this same path, and the closing
  // message needs the earlier size.
  const double before = static_cast<double>(QFileInfo(orig).size());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  w.CloseDB();
  ShowStatus(GetMessageText(1167, QStringLiteral("Compacting ")) + orig, GetMessageText(531, QStringLiteral("Please Wait...")));
  QCoreApplication::processEvents();
  const bool ok = CompactDatabaseInPlace(orig, backup);
  // Both globals are kept aside because reopening the database below can overwrite them; they are
  // put back before the failure is shown, so the message gives the compaction's reason and not
  // that of a later step.
  const QString error = LastErrorText;
  const long number = LastErrorNumber;
  HideStatus(QString(), false);
  // Runs after success and failure alike. This window's database is closed by now, so OpenDBForm
  // opens the file here even when the setting asks for new windows.
  w.OpenDBForm(orig);
  QApplication::restoreOverrideCursor();
  if (!ok) {
    LastErrorText = error;
    LastErrorNumber = number;
    ShowFailure(GetMessageText(-1, QStringLiteral("The database could not be compacted and was left as it was: ")));
    return false;
  }
  const double after = static_cast<double>(QFileInfo(orig).size());
  // With 10485760 bytes before and 7340032 after, the message tells of 10 MB shrunk to 7 MB and
  // savings of 3 MB. A file that grew would show negative savings.
  ShowMessage(GetMessageText(1190, QStringLiteral("Database:")) + LF + LF + QStringLiteral("   ") + ShownReference(w.dbFullName) + LF + LF +
                  GetMessageText(1191, QStringLiteral("Backup: ")) + LF + LF + QStringLiteral("   ") + backup + LF + LF +
                  GetMessageText(1192, QStringLiteral("Shrunk from ")) + MB(before) + GetMessageText(1193, QStringLiteral("MB to ")) +
                  MB(after) + QStringLiteral("MB") + LF + LF + GetMessageText(1194, QStringLiteral("Savings: ")) + MB(before - after) +
                  QStringLiteral("MB") + LF + LF,
              vbInformation, GetMessageText(1195, QStringLiteral("Database Compact Complete")));
  return true;
}

void RegisterDatabaseFileCommands() {
  RegisterMenuHandler(QStringLiteral("mnuFileSaveAs"), [](frmMain& window, int) {
    // WorkspaceOf gives null for a main window of another kind, and the command then does nothing.
    if (WorkspaceWindow* w = WorkspaceOf(&window)) SaveDatabaseAs(*w);
  });
  RegisterMenuHandler(QStringLiteral("mnuToolsCompact"), [](frmMain& window, int) {
    if (WorkspaceWindow* w = WorkspaceOf(&window)) CompactOpenDatabase(*w);
  });
}

}  // namespace tl
