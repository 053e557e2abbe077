#pragma once
// A loaded root main window with a small database in the sandbox, and message boxes recorded
// instead of shown. Every test leaves no window behind.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"

namespace dispatchtest {

inline QString Q(const char* s) { return QString::fromUtf8(s); }

using tltest::DeliverDeletions;

class WindowFixture : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Every area's handlers first, so that the handlers a test registers replace them.
    tl::EnsureMenuHandlersRegistered();
    dir = tltest::FreshDir(Q("dispatch"));
    db = MakeDatabase(dir + Q("/Audit.db"), "CREATE TABLE Sales (Region TEXT, Amount DOUBLE);"
                                            "INSERT INTO Sales VALUES ('North', 10), ('South', 20);");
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

  QString dir;
  QString db;
};

}  // namespace dispatchtest
