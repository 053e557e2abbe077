#pragma once
// A sandboxed root main window with a working database of known tables, for the tab tests.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "workspace/WorkspaceWindow.h"
#include "shell/options/clsMRU.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tabstest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

// Runs sql on the SQLite file at path (created when missing).
inline void Exec(const QString& path, const char* sql) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

using tltest::DeliverDeletions;

class TabsTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    previousStatus = tl::SetStatusSink(&status);
    // Tables open editable unless a test asks for the read-only mode.
    tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
    savedLimit = tl::BrowseRowLimit;
    savedAuditTrail = tl::bAuditTrail;
    tl::BrowseRowLimit = 100000;
    tl::bAuditTrail = false;
    dir = tltest::FreshDir(Q("tabs"));
    db = dir + Q("/Work.db");
    Exec(db,
         "CREATE TABLE Sales (Region VARCHAR(50) COLLATE NOCASE, Amount DOUBLE, Units INTEGER);"
         "INSERT INTO Sales VALUES ('North', 1234.5, 10), ('South', 99.25, 3), ('East', 5000, 7);"
         "CREATE TABLE Items (Code VARCHAR(10) COLLATE NOCASE, Qty INTEGER);"
         "INSERT INTO Items VALUES ('A', 1), ('B', 2);");
  }
  void TearDown() override {
    tltest::UnloadAllWindows();
    tl::BrowseRowLimit = savedLimit;
    tl::bAuditTrail = savedAuditTrail;
    tl::SetStatusSink(previousStatus);
    MainWindowFixture::TearDown();
  }

  // A root window, loaded, shown at a known size, with the test database open.
  tl::WorkspaceWindow* NewWindow(bool root = true) {
    tl::WorkspaceWindow* w = tltest::LoadMainWindow(root);
    EXPECT_TRUE(w->OpenDB(db));
    return w;
  }

  static tl::clsBrowseTable* Tab(tl::WorkspaceWindow* w, const QString& key) {
    return w->BrowserTables ? w->BrowserTables->GetBrowserByKey(key) : nullptr;
  }

  // Opens table in a tab of w and selects rows row1 to row2 of grid column col, the first of
  // them current; the tab, or null when any step failed.
  static tl::clsBrowseTable* SelectColumnCells(tl::WorkspaceWindow* w, const QString& table, int row1, int row2, int col) {
    w->ShowTable(table, QString(), false, QString());
    tl::clsBrowseTable* tab = Tab(w, table);
    if (!tab || !tab->Grid->SetRow(row1) || !tab->Grid->SetCol(col) || !tab->Grid->SetSelection(row1, col, row2, col))
      return nullptr;
    return tab;
  }

  tl::RecordingStatusSink status;
  tl::StatusSink* previousStatus = nullptr;
  int32_t savedLimit = 0;
  bool savedAuditTrail = false;
  QString dir;
  QString db;
};

}  // namespace tabstest
