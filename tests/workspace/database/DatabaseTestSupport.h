/*
 * Gives the database window tests a common starting point and a way to read the window back. Each
 * test gets a fresh folder with one SQLite file, and the test itself opens it in a window. The
 * free functions turn the table list and the tab strip into plain key vectors, so that a test can
 * compare a whole state in one expectation. Process-wide hooks and globals are saved during set-up
 * and put back during teardown.
 */
#pragma once
// A main window on sandboxed SQLite files: the fixture loads the root window with recording
// message and status sinks, clean settings and no workspace hooks, and tears every window down
// again afterwards.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTreeWidget>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/WorkspaceWindow.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/database/WorkspaceServices.h"

namespace dbtest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

using tltest::DeliverDeletions;

inline QString MakeDatabase(const QString& path, const char* sql) { return tltest::MakeSqliteDatabase(path, sql); }

// The keys of the table list's items, in list order.
inline std::vector<QString> ListKeys(const tl::frmMain& w) {
  std::vector<QString> keys;
  for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i)
    keys.push_back(w.ListView1->topLevelItem(i)->data(0, tl::kItemKeyRole).toString());
  return keys;
}

// Works on its own copy, so the caller's vector keeps its order; sorting both sides makes a
// comparison ignore list order.
inline std::vector<QString> Sorted(std::vector<QString> v) {
  std::sort(v.begin(), v.end());
  return v;
}

inline std::vector<QString> TabKeys(const tl::frmMain& w) {
  std::vector<QString> keys;
  for (int i = 0; i < w.TabStrip1->count(); ++i) keys.push_back(w.TabKey(i));
  return keys;
}

// Matches the caption in column 0 exactly, case included, and returns the first hit or nullptr.
inline QTreeWidgetItem* ItemNamed(const tl::frmMain& w, const QString& name) {
  for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i) {
    if (w.ListView1->topLevelItem(i)->text(0) == name) return w.ListView1->topLevelItem(i);
  }
  return nullptr;
}

// Makes name the one selected and current item of the table list.
inline void SelectOnly(tl::frmMain& w, const QString& name) {
  w.ListView1->clearSelection();
  QTreeWidgetItem* item = ItemNamed(w, name);
  // A fatal assertion returns from this helper only: the calling test runs on, with the selection
  // already cleared.
  ASSERT_NE(item, nullptr) << name.toStdString();
  w.ListView1->setCurrentItem(item);
  item->setSelected(true);
}

class WindowTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    // Help and web tabs may start the web engine, which needs these flags as ctest sets them.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    MainWindowFixture::SetUp();
    previousHooks = tl::SetWorkspaceHooks({});
    dir = tltest::FreshDir(Q("db"));
    // The names with a space, a quote or brackets exercise quoting. AUTOINCREMENT makes SQLite add
    // its own sqlite_sequence table, giving the list an engine table to leave out.
    db = MakeDatabase(dir + Q("/Audit.db"),
                      "CREATE TABLE Sales (Region TEXT, Amount REAL);"
                      "CREATE TABLE \"My Table\" (\"Col One\" TEXT);"
                      "CREATE TABLE \"O'Brien's\" (x INTEGER);"
                      "CREATE TABLE \"Br[ack]et\" (x INTEGER);"
                      "CREATE TABLE Seq (id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO Seq DEFAULT VALUES;"
                      "CREATE TABLE TallomirViews (x TEXT); CREATE TABLE TallomirFolders (x TEXT);"
                      "CREATE TABLE TallomirAuditTrail (TableName TEXT);"
                      "CREATE VIEW BigSales AS SELECT * FROM Sales WHERE Amount > 100;");
    savedProgramFolder = tl::ProgramFolder;
    savedDocuments = tl::bDocuments;
    tl::bDocuments = false;
  }
  void TearDown() override {
    tl::bMacroRecording = false;
    tl::SetScriptLineRecorder({});
    // Runs before the hooks and globals go back, so the base teardown still works under the values
    // the test ran with.
    MainWindowFixture::TearDown();
    tl::oMainForm = nullptr;
    tl::SetWorkspaceHooks(previousHooks);
    tl::ProgramFolder = savedProgramFolder;
    tl::bDocuments = savedDocuments;
  }

  // The suffix follows the full file name, so Audit.db gets Audit.db.Properties.txt beside it.
  void WriteProperties(const QString& database, const char* lines) {
    tltest::WriteFile(database + Q(".Properties.txt"), QByteArray(lines));
  }

  std::vector<QString> Prompts() const {
    std::vector<QString> out;
    for (const auto& c : messages.calls) out.push_back(c.prompt);
    return out;
  }

  tl::WorkspaceHooks previousHooks;
  QString dir;
  QString db;
  QString savedProgramFolder;
  bool savedDocuments = false;
};

}  // namespace dbtest
