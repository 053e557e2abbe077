// Save As and Compact on a copy of the sample database, also with a failure injected at each step:
// the database is never lost and a failure is reported as one.

#include <QDir>
#include <QFile>

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "shared/Paths.h"
#include "shell/startup/ShellGlobals.h"
#include <QKeyEvent>

#include "workspace/database/ConnectingGuard.h"
#include "workspace/database/DatabaseFileCommands.h"
#include "workspace/database/DatabaseFiles.h"
#include "workspace/database/DatabaseTestSupport.h"

namespace {

using dbtest::Q;

// Runs compaction and Save As on a copy of the sample database and compares the files on disk byte
// for byte afterwards. SetUp makes the copy, grows it with a table that it drops again, and keeps
// the resulting bytes in original as the reference. FailAt builds a hook that refuses one chosen
// file step, and TearDown clears it because the hook is held outside the fixture. The later tests
// go through a window, to see which database is open after a command and what the window refuses
// while it is connecting.
class DatabaseFiles : public dbtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    sample = dir + Q("/Sample.db");
    const QString source = tl::JoinPath(savedProgramFolder, tl::SampleDBName);
    ASSERT_TRUE(QFile::copy(source, sample)) << source.toStdString();
    // Some free pages for the compaction to remove.
    auto conn = tl::svOpenDB(sample);
    ASSERT_NE(conn, nullptr);
    ASSERT_TRUE(tl::svExecSQL(conn, Q("Create Table [Scratch] ([x] Text)")));
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(tl::svExecSQL(conn, Q("Insert Into [Scratch] ([x]) Values ('") + QString(2000, QLatin1Char('z')) + Q("')")));
    // The 50 rows of 2000 characters, about 100,000 in all, leave their pages unused in the file.
    // The size comparison after compacting relies on them.
    ASSERT_TRUE(tl::svExecSQL(conn, Q("Drop Table [Scratch]")));
    tl::svCloseDB(conn);
    // Read only after the connection is closed, and so with the scratch changes included: original
    // is this file, not the sample it was copied from.
    original = tltest::ReadFile(sample);
    ASSERT_FALSE(original.isEmpty());
  }
  void TearDown() override {
    tl::SetFileStepHook({});
    WindowTest::TearDown();
  }
  // Hidden files are listed too, so a temporary file left behind by a failed step breaks the
  // comparison.
  QStringList Files() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  // A hook that fails the n-th step it is asked about.
  static tl::FileStepHook FailAt(int n) {
    // The count is shared because copies of the hook must go on counting together. With n = 4 the
    // calls 1 to 3 return true, the fourth false, and later ones true again.
    auto count = std::make_shared<int>(0);
    return [count, n](const QString&, const QString&) { return ++*count != n; };
  }

  QString sample;
  QByteArray original;
};

TEST_F(DatabaseFiles, CompactKeepsTheOldFileAsBackupAndShrinks) {
  const QString backup = tl::CompactBackupPath(sample);
  EXPECT_EQ(backup, dir + Q("/Sample-backup.db"));
  tltest::WriteFile(backup, "older backup");
  ASSERT_TRUE(tl::CompactDatabaseInPlace(sample, backup)) << tl::LastErrorText.toStdString();
  EXPECT_EQ(tltest::ReadFile(backup), original);
  EXPECT_LT(QFileInfo(sample).size(), original.size());
  EXPECT_EQ(Files(), QStringList({Q("Audit.db"), Q("Sample-backup.db"), Q("Sample.db")}));
  auto conn = tl::svOpenDB(sample);
  ASSERT_NE(conn, nullptr);
  EXPECT_GT(tl::svRecordCount(conn, Q("Customers")), 0);
  tl::svCloseDB(conn);
}

TEST_F(DatabaseFiles, AFailureAtAnyStepOfCompactLeavesEveryFileAsItWas) {
  const QString backup = tl::CompactBackupPath(sample);
  tltest::WriteFile(backup, "older backup");
  // Steps: copy, check, older backup aside, database to backup, copy to database.
  for (int step = 1; step <= 5; ++step) {
    // Each pass installs a new hook that counts from zero. Nothing is restored between passes, so
    // each one also depends on the previous failure having left the files intact.
    tl::SetFileStepHook(FailAt(step));
    EXPECT_FALSE(tl::CompactDatabaseInPlace(sample, backup)) << step;
    EXPECT_FALSE(tl::LastErrorText.isEmpty()) << step;
    EXPECT_EQ(tltest::ReadFile(sample), original) << step;
    EXPECT_EQ(tltest::ReadFile(backup), QByteArray("older backup")) << step;
    EXPECT_EQ(Files(), QStringList({Q("Audit.db"), Q("Sample-backup.db"), Q("Sample.db")})) << step;
  }
}

TEST_F(DatabaseFiles, SaveAsReplacesItsTargetOnlyWithACompleteCopy) {
  const QString target = dir + Q("/Copy.db");
  tltest::WriteFile(target, "keep me");
  for (int step = 1; step <= 4; ++step) {  // copy, check, target aside, copy to target
    tl::SetFileStepHook(FailAt(step));
    EXPECT_FALSE(tl::CompactDatabaseFile(sample, target)) << step;
    EXPECT_EQ(tltest::ReadFile(target), QByteArray("keep me")) << step;
    EXPECT_EQ(tltest::ReadFile(sample), original) << step;
    EXPECT_EQ(Files(), QStringList({Q("Audit.db"), Q("Copy.db"), Q("Sample.db")})) << step;
  }
  // With the hook cleared, the two refusals at the end come from the arguments: a file as its own
  // target, and a source that does not exist.
  tl::SetFileStepHook({});
  ASSERT_TRUE(tl::CompactDatabaseFile(sample, target));
  EXPECT_EQ(tltest::ReadFile(sample), original);
  EXPECT_FALSE(tl::CompactDatabaseFile(sample, sample));
  EXPECT_FALSE(tl::CompactDatabaseFile(dir + Q("/Audit.db.missing"), dir + Q("/x.db")));
}

TEST_F(DatabaseFiles, TheCommandsReopenADatabaseAndReportFailures) {
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
  tl::WorkspaceHooks hooks;
  QString answer = dir + Q("/Saved As.db");
  hooks.askSaveFile = [&](tl::frmMain&, const QString&, const QString&) { return answer; };
  tl::SetWorkspaceHooks(hooks);
  tl::WorkspaceWindow* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(sample));

  ASSERT_TRUE(tl::SaveDatabaseAs(*w));
  EXPECT_EQ(w->dbFullName, answer);
  EXPECT_TRUE(messages.calls.empty());

  ASSERT_TRUE(w->OpenDB(sample));
  tl::SetFileStepHook(FailAt(4));
  EXPECT_FALSE(tl::CompactOpenDatabase(*w));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("The database could not be compacted")));
  EXPECT_NE(messages.calls[0].title, Q("Database Compact Complete"));
  // A failed compaction must still end with the same database open in the window.
  EXPECT_TRUE(w->bDBOpen);
  EXPECT_EQ(w->dbFullName, sample);

  tl::SetFileStepHook({});
  messages.calls.clear();
  ASSERT_TRUE(tl::CompactOpenDatabase(*w));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].title, Q("Database Compact Complete"));
  EXPECT_TRUE(QFile::exists(dir + Q("/Sample-backup.db")));
  EXPECT_TRUE(w->bDBOpen);
}

}  // namespace

namespace {

TEST_F(DatabaseFiles, WhileConnectingTheWindowTakesNoInputAndNoSecondOpen) {
  tl::WorkspaceWindow* w = NewRoot();
  ASSERT_TRUE(w->OpenDB(sample));
  ASSERT_GT(w->ListView1->topLevelItemCount(), 1);
  // Clears the selection before it sends Ctrl+A, so the result counts only what this key press
  // selected.
  const auto selectAll = [&] {
    w->ListView1->clearSelection();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(w->ListView1, &press);
    return w->ListView1->selectedItems().size();
  };
  {
    // The guard lives until the end of this block; its destruction gives the window its input back
    // for the checks below.
    const tl::ConnectingGuard connecting(w);
    EXPECT_EQ(selectAll(), 0);
    EXPECT_FALSE(w->OpenDB(dir + Q("/Audit.db")));
    EXPECT_EQ(w->dbFullName, sample);
  }
  EXPECT_EQ(selectAll(), w->ListView1->topLevelItemCount());
  // The same file opens now, so the refusal above was due to the guard and not to the file.
  EXPECT_TRUE(w->OpenDB(dir + Q("/Audit.db")));
}

}  // namespace
