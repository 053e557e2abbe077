/*
 * Gives each main-window test cleared settings and recorded message boxes, lets it load a window,
 * then tears windows down before the lists and the message sink they may use.
 */
#include "MainWindowFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"

namespace tltest {

QString MakeSqliteDatabase(const QString& path, const char* sql) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
  return path;
}

// A null receiver means every object; processEvents alone leaves deferred deletions pending when
// no event loop runs.
void DeliverDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void ResetWindowSettings() {
  const tl::SettingsWriteBatch batch;
  for (const char* section : {"Settings", "MRU", "MRUMDB", "MRUDOCS", "MRUWEB", "WindowPos"})
    tl::DeleteSettingSection(QString::fromLatin1(section));
  // Must follow the loop, which deletes the Settings section and FirstRun with it.
  tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("FirstRun"), 0);
}

void UnloadAllWindows() {
  tl::UnloadForms(true);
  // Pending window destructors run here, while the four lists still exist.
  DeliverDeletions();
  tl::oMRU.reset();
  tl::oMRUMDB.reset();
  tl::oMRUDOCS.reset();
  tl::oMRUWEB.reset();
}

tl::WorkspaceWindow* LoadMainWindow(bool root, int width, int height) {
  tl::WorkspaceWindow* w = tl::WorkspaceOf(tl::NewMainWindow());
  EXPECT_NE(w, nullptr) << "the test main did not wire the program";
  if (!w) return nullptr;
  // Set before Form_Load, so code run during the load already finds the root window.
  if (root) tl::oMainForm = w;
  w->Form_Load();
  w->resize(width, height);
  w->show();
  QCoreApplication::processEvents();
  return w;
}

void MainWindowFixture::SetUp() {
  previousMessages = tl::SetMessageSink(&messages);
  ResetWindowSettings();
}

void MainWindowFixture::TearDown() {
  UnloadAllWindows();
  // Restored last: boxes raised while unloading are still recorded, and no pointer to the dying
  // fixture's sink remains.
  tl::SetMessageSink(previousMessages);
}

}  // namespace tltest
