// Never a half-installed program: after each failure point the target folder is byte for byte
// the old one, after a success the new one (trees hashed by python, permissions included).
#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "UpdaterTestSupport.h"
#include "updater/UpdateScript.h"
#include "support/TestEnv.h"

using namespace tl::updater;

namespace {

// Installs a small update over a small program folder and compares a hash of the whole tree before
// and after. The fixture keeps the cabinet and the script; its helpers build the old folder, run
// the script on it and work out the hash a success must give. Faults are hooked in by the number
// of the rename, so a failure or a kill can be put at each step of the switch from old files to
// new. After a kill, RecoverInterruptedUpdate must run on the folder before its content is
// compared again.
QString TestLib(const char* kind) {
  return tltest::BuildPath(QStringLiteral("tests/updater/libs/tlupdtest_")) + QLatin1String(kind) + QStringLiteral(".so");
}

class UpdaterSafety : public ::testing::Test {
 protected:
  // The umask is fixed because TreeHash prints permission bits: what the updater creates and what
  // NewTreeHash creates must not depend on the shell that started the tests.
  void SetUp() override {
    ::umask(022);
    // The new files: one replaces an old file, one is new in an old folder, two are new in a
    // new folder, one is a library the script checks.
    cab_ = updtest::MakeCab({{QStringLiteral("a.txt"), "new a"},
                             {QStringLiteral("lib/added.txt"), "added"},
                             {QStringLiteral("fresh/deep/one.txt"), "one"},
                             {QStringLiteral("fresh/two.txt"), "two"},
                             {QStringLiteral("lib/plugin.so"), tltest::ReadFile(TestLib("loads"))}});
    // The empty name in the copy line takes every file of the cabinet. The old lib/plugin.so is
    // plain text that cannot load, so the reg line passes only if it checks the new library, not
    // the one still installed.
    script_ = "; the update\r\ncopy,,$app$\r\nreg,$app$/lib/plugin.so\r\n";
  }

  // The installed program before the update.
  QString MakeOldTree() {
    const QString t = tltest::FreshDir(QStringLiteral("prog"));
    tltest::WriteFile(t + QStringLiteral("/a.txt"), "old a");
    // Mode 0640 differs from the 0644 that a plain new file gets under umask 022, so a rollback
    // that restores the content but not the permissions still changes the hash.
    QFile::setPermissions(t + QStringLiteral("/a.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    tltest::WriteFile(t + QStringLiteral("/lib/keep.txt"), "kept");
    tltest::WriteFile(t + QStringLiteral("/lib/plugin.so"), "old plugin");
    tltest::WriteFile(t + QStringLiteral("/brivex"), "#!/bin/sh\n");
    // The cabinet holds no file of this name, so its content and its owner-only execute bit must
    // come through every update untouched.
    QFile::setPermissions(t + QStringLiteral("/brivex"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return t;
  }

  // What the program folder must be after the update.
  QByteArray NewTreeHash() {
    // Starts from the old tree, so files the cabinet does not mention, such as lib/keep.txt, are
    // expected to survive. TreeHash uses paths relative to its root, which makes this folder
    // comparable with the one really updated.
    const QString t = MakeOldTree();
    tltest::WriteFile(t + QStringLiteral("/a.txt"), "new a");
    tltest::WriteFile(t + QStringLiteral("/lib/added.txt"), "added");
    tltest::WriteFile(t + QStringLiteral("/fresh/deep/one.txt"), "one");
    tltest::WriteFile(t + QStringLiteral("/fresh/two.txt"), "two");
    QFile::remove(t + QStringLiteral("/lib/plugin.so"));
    tltest::WriteFile(t + QStringLiteral("/lib/plugin.so"), tltest::ReadFile(TestLib("loads")));
    return updtest::TreeHash(t);
  }

  // Writes the script into a folder of its own, so it never shows in the hash of the target, and
  // sets the faults before Run starts. A caller that wants the texts of the run passes its own
  // view; otherwise they go to a local one.
  RunOutcome Install(const QString& target, const QByteArray& script, const SwitchFaults& faults = {},
                     updtest::RecordingView* seen = nullptr) {
    const QString scriptPath = tltest::WriteFile(tltest::FreshDir(QStringLiteral("s")) + QStringLiteral("/update.scp"), script);
    CabFile cab;
    cab.CabName = cab_;
    clsUpdateLanguage texts;
    updtest::RecordingView view;
    UpdateScript run(cab, target, texts, seen ? *seen : view);
    run.faults = faults;
    return run.Run(scriptPath);
  }

  QString cab_;
  QByteArray script_;
};

TEST_F(UpdaterSafety, ASuccessLeavesExactlyTheNewProgram) {
  const QString t = MakeOldTree();
  const RunOutcome outcome = Install(t, script_);
  EXPECT_TRUE(outcome.installed);
  EXPECT_EQ(updtest::TreeHash(t), NewTreeHash());
  // An empty answer means there was nothing to recover: a finished update leaves no half-done
  // switch behind.
  EXPECT_EQ(RecoverInterruptedUpdate(t), QString());
}

TEST_F(UpdaterSafety, AFailedLineLeavesTheOldProgram) {
  // lib/added.txt comes from the same cabinet and holds only text, so the check reaches a staged
  // file and fails because it is no library.
  const QByteArray notLibrary = "copy,,$app$\r\nreg,$app$/lib/added.txt\r\n";
  struct Case {
    const char* what;
    QByteArray script;
  } cases[] = {
      {"a copy fails at the end", script_ + "copy,missing.dll,$app$\r\n"},
      {"a reg check of a staged file fails", notLibrary},
      {"a reg check of a library that does not load", "copy,,$app$\r\nreg," + QFile::encodeName(TestLib("noload")) + "\r\n"},
      {"a reg check whose entry point fails", "copy,,$app$\r\nreg," + QFile::encodeName(TestLib("fails")) + "\r\n"},
  };
  for (const Case& c : cases) {
    const QString t = MakeOldTree();
    const QByteArray before = updtest::TreeHash(t);
    updtest::RecordingView view;
    EXPECT_FALSE(Install(t, c.script, {}, &view).installed) << c.what;
    EXPECT_EQ(updtest::TreeHash(t), before) << c.what;
    EXPECT_EQ(view.statuses.back(), QStringLiteral("Update completed with errors")) << c.what;
  }
}

TEST_F(UpdaterSafety, AFailedRenameOfTheSwitchPutsEveryOldFileBack) {
  // Count the renames of a whole switch first.
  int total = 0;
  {
    SwitchFaults counting;
    // The hook gets the number of the rename just done, so the last value kept is the count for
    // the whole switch.
    counting.afterRename = [&](int n) { total = n; };
    const QString t = MakeOldTree();
    ASSERT_TRUE(Install(t, script_, counting).installed);
  }
  // The old files are a.txt and lib/plugin.so; the new ones are these two, lib/added.txt and both
  // files below fresh. Another file in the cabinet changes this number and the limit of the loop
  // in the kill test.
  ASSERT_EQ(total, 7);  // two old files moved aside, five new ones moved in
  // With failing = 1 nothing has moved yet; with failing = 3 the first two renames really happened
  // and have to be undone.
  for (int failing = 1; failing <= total; ++failing) {
    const QString t = MakeOldTree();
    const QByteArray before = updtest::TreeHash(t);
    SwitchFaults faults;
    faults.rename = [failing](int n, const char* from, const char* to) {
      if (n == failing) {
        // The hook stands in for ::rename, so it reports failure the same way: -1, with the reason
        // in errno.
        errno = EIO;
        return -1;
      }
      return ::rename(from, to);
    };
    updtest::RecordingView view;
    EXPECT_FALSE(Install(t, script_, faults, &view).installed) << "rename " << failing;
    EXPECT_EQ(updtest::TreeHash(t), before) << "rename " << failing;
    ASSERT_FALSE(view.messages.isEmpty());
    EXPECT_TRUE(view.messages.back().startsWith(QStringLiteral("Unable to install ") + t)) << view.messages.back().toStdString();
  }
}

TEST_F(UpdaterSafety, ASwitchKilledHalfWayIsRolledBackAtTheNextStart) {
  for (int killedAfter = 1; killedAfter <= 7; ++killedAfter) {
    const QString t = MakeOldTree();
    const QByteArray before = updtest::TreeHash(t);
    // Empties the stdio buffers before the fork; otherwise the child would hold a copy of
    // unwritten output that could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SwitchFaults faults;
      faults.afterRename = [killedAfter](int n) {
        // SIGKILL cannot be caught, so no destructor or error path of the switch gets to tidy up:
        // recovery has only what is on disk.
        if (n == killedAfter) ::kill(::getpid(), SIGKILL);
      };
      // Coming back from here means that the kill never happened. The child then leaves with a
      // normal exit, which the parent's WIFSIGNALED check reports, and _exit keeps it from running
      // on into the remaining tests.
      Install(t, script_, faults);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed after rename " << killedAfter;
    EXPECT_NE(updtest::TreeHash(t), before) << "the kill came half-way, after rename " << killedAfter;
    // This holds for killedAfter = 7 too: all files are in place by then, but the update does not
    // count as finished and is undone.
    EXPECT_EQ(RecoverInterruptedUpdate(t), QStringLiteral("rolled back an update that was cut off"));
    EXPECT_EQ(updtest::TreeHash(t), before) << "killed after rename " << killedAfter;
    // And the next run installs as if nothing had happened.
    EXPECT_TRUE(Install(t, script_).installed);
    EXPECT_EQ(updtest::TreeHash(t), NewTreeHash());
  }
}

TEST_F(UpdaterSafety, AJournalNamingPlacesOutsideTheFolderIsNotFollowed) {
  const QString t = MakeOldTree();
  // Lies beside the program folder, exactly where ../victim.txt leads from inside it.
  const QString victim = tltest::WriteFile(QFileInfo(t).path() + QStringLiteral("/victim.txt"), "keep me");
  // %2F stands for a slash, so the entries read ../victim.txt and an absolute path. Recovery must
  // leave both places alone and still remove the journal.
  tltest::WriteFile(t + QStringLiteral("/.tlupdate-journal"),
                    "switching\nstage .tlupdate-stage-x\nbackup .tlupdate-old-x\nfile 0 ..%2Fvictim.txt\n"
                    "file 0 %2Fetc%2Fhostname\nend\n");
  RecoverInterruptedUpdate(t);
  EXPECT_EQ(tltest::ReadFile(victim), QByteArray("keep me"));
  EXPECT_FALSE(QFile::exists(t + QStringLiteral("/.tlupdate-journal")));
}

TEST_F(UpdaterSafety, LinksInTheProgramFolderLeadNowhereElse) {
  const QString outside = tltest::FreshDir(QStringLiteral("outside"));
  tltest::WriteFile(outside + QStringLiteral("/a.txt"), "outside file");
  const QByteArray outsideBefore = updtest::TreeHash(outside);

  // A folder of the program that is a link: a copy into it fails, nothing changes.
  const QString t = MakeOldTree();
  // The cabinet brings fresh/two.txt and fresh/deep/one.txt, so a copy that followed this link
  // would write into the outside folder.
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(t + "/fresh").constData()), 0);
  const QByteArray before = updtest::TreeHash(t);
  EXPECT_FALSE(Install(t, script_).installed);
  // TreeHash records a link by the path it points to and does not walk into it, so this also
  // proves that the link itself is still there.
  EXPECT_EQ(updtest::TreeHash(t), before);
  EXPECT_EQ(updtest::TreeHash(outside), outsideBefore);

  // A file of the program that is a link: the link is replaced, its target left alone.
  const QString t2 = MakeOldTree();
  // The regular file has to go first, because symlink fails when the name already exists.
  QFile::remove(t2 + "/a.txt");
  ASSERT_EQ(::symlink(QFile::encodeName(outside + "/a.txt").constData(), QFile::encodeName(t2 + "/a.txt").constData()), 0);
  EXPECT_TRUE(Install(t2, script_).installed);
  EXPECT_EQ(tltest::ReadFile(t2 + "/a.txt"), QByteArray("new a"));
  EXPECT_FALSE(QFileInfo(t2 + "/a.txt").isSymLink());
  EXPECT_EQ(updtest::TreeHash(outside), outsideBefore);
}

TEST_F(UpdaterSafety, TheWriteCheckRefusesAFolderTheUserCannotChange) {
  const QString t = MakeOldTree();
  EXPECT_TRUE(CanWriteFolder(t));
  EXPECT_EQ(updtest::TreeHash(t), updtest::TreeHash(t));
  // Root may write whatever the permission bits say, so the refusal can be seen only as another
  // user.
  if (::geteuid() != 0) {
    QFile::setPermissions(t, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(CanWriteFolder(t));
    // Gives write permission back; without it the entries of the folder could not be removed
    // later.
    QFile::setPermissions(t, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  EXPECT_FALSE(CanWriteFolder(t + QStringLiteral("/missing")));
}

}  // namespace
