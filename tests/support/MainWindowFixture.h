#pragma once
// What the tests of a main window share: a clean start for the window's settings, a small SQLite
// database, the root window the program would make, and everything put back afterwards. Fixtures
// derive from MainWindowFixture; a fixture with a base of its own calls the helpers.
//
// For test binaries built with tl_add_test(... PROGRAM ...), whose main wires the program.

#include <QString>

#include <gtest/gtest.h>

#include "shared/Log.h"
#include "workspace/WorkspaceWindow.h"

namespace tltest {

// Runs sql on the SQLite file at path (made, with its folders, when missing); path back. A
// statement that fails is a test failure.
QString MakeSqliteDatabase(const QString& path, const char* sql);

// Deletes the windows that were closed (their deletion waits for the event loop).
void DeliverDeletions();

// Clears what a main window reads at load (the sections Settings, MRU, MRUMDB, MRUDOCS, MRUWEB
// and WindowPos) and sets FirstRun to 0, so that no sample database opens.
void ResetWindowSettings();

// Unloads every window (main windows too), deletes them and releases the four recent-item lists.
void UnloadAllWindows();

// A new main window of the kind the program makes, as root window (oMainForm) unless asked
// otherwise, loaded, sized and shown.
tl::WorkspaceWindow* LoadMainWindow(bool root = true, int width = 900, int height = 600);

class MainWindowFixture : public ::testing::Test {
 protected:
  // Message boxes recorded, not shown; ResetWindowSettings.
  void SetUp() override;
  // UnloadAllWindows; the message boxes go back to where they went.
  void TearDown() override;

  // The root window, loaded and shown at 900 by 600 pixels.
  tl::WorkspaceWindow* NewRoot() { return LoadMainWindow(); }

  static QString MakeDatabase(const QString& path, const char* sql) { return MakeSqliteDatabase(path, sql); }

  tl::RecordingMessageSink messages;
  tl::MessageSink* previousMessages = nullptr;
};

}  // namespace tltest
