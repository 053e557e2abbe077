#pragma once
// A loaded root main window with a small database in the sandbox, and message boxes recorded
// instead of shown. Every test leaves no window behind.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/TestEnv.h"

namespace dispatchtest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

inline void DeliverDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMessages = tl::SetMessageSink(&messages);
    for (const char* section : {"Settings", "MRU", "MRUMDB", "MRUDOCS", "MRUWEB", "WindowPos"})
      tl::DeleteSettingSection(Q(section));
    tl::WriteSetting(Q("Settings"), Q("FirstRun"), 0);
    // Every area's handlers first, so that the handlers a test registers replace them.
    tl::EnsureMenuHandlersRegistered();
    dir = tltest::FreshDir(Q("dispatch"));
    db = MakeDatabase(dir + Q("/Audit.db"), "CREATE TABLE Sales (Region TEXT, Amount DOUBLE);"
                                            "INSERT INTO Sales VALUES ('North', 10), ('South', 20);");
  }

  void TearDown() override {
    tl::UnloadForms(true);
    DeliverDeletions();
    tl::oMRU.reset();
    tl::oMRUMDB.reset();
    tl::oMRUDOCS.reset();
    tl::oMRUWEB.reset();
    tl::SetMessageSink(previousMessages);
  }

  static QString MakeDatabase(const QString& path, const char* sql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    return path;
  }

  // The root window, loaded and shown.
  tl::frmMain* NewRoot() {
    auto* w = tl::NewMainWindow();
    tl::oMainForm = w;
    w->Form_Load();
    w->resize(900, 600);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }

  // The key of the window's selected tab; empty when none is selected.
  static QString SelectedTabKey(const tl::frmMain* w) {
    const int current = w->TabStrip1->currentIndex();
    return current < 0 ? QString() : w->TabKey(current);
  }

  static bool HasTab(const tl::frmMain* w, const QString& key) {
    for (int i = 0; i < w->TabStrip1->count(); ++i) {
      if (w->TabKey(i) == key) return true;
    }
    return false;
  }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = nullptr;
  QString dir;
  QString db;
};

}  // namespace dispatchtest
