// The updater's window driven offscreen: start-up, Install, Close, Cancel and the close box, with
// a stand-in program that records that it was started.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QThread>
#include <QLabel>

#include "UpdaterTestSupport.h"
#include "shared/Log.h"
#include "shared/Settings.h"
#include "updater/UpdaterUtils.h"
#include "updater/ui/frmUpdater.h"

using namespace tl::updater;

namespace {

class UpdaterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is shared by the whole process, so the earlier one is kept for TearDown.
    previous_ = tl::SetMessageSink(&sink_);
    program_ = tltest::FreshDir(QStringLiteral("prog"));
    record_ = program_ + QStringLiteral("/started.txt");
    // Each run appends one line, so a second start cannot hide behind the first. The single quotes
    // keep a path with blanks in one piece.
    standIn_ = tltest::WriteFile(program_ + QStringLiteral("/brivex"),
                                 "#!/bin/sh\necho started >> '" + QFile::encodeName(record_) + "'\n");
    QFile::setPermissions(standIn_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(program_ + QStringLiteral("/a.txt"), "old");
  }
  // Must put the earlier sink back, because sink_ is destroyed with the fixture and the process
  // would be left with a dangling pointer.
  void TearDown() override { tl::SetMessageSink(previous_); }

  // Builds the start-up data for a window whose updater lives in the program folder, unless
  // another folder is given.
  UpdaterStart Start(const QString& tail, const QString& updaterFolder = {}) {
    UpdaterStart s;
    s.commandTail = tail;
    s.updaterFolder = updaterFolder.isEmpty() ? program_ : updaterFolder;
    s.startProgram = [this](const QString& program) {
      ++starts_;
      // A detached start returns without waiting for the program, so the record may be written a
      // little later; StandInRuns allows for that.
      return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
    };
    // Without a hold the buttons can be clicked as soon as ShowAndHold returns. The test of the
    // hold sets its own time.
    s.holdMs = 0;
    return s;
  }

  // How many times the stand-in ran (waits for a detached start to write: as long as a loaded
  // machine may take to start it, and no longer than it takes).
  int StandInRuns(int expected) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      const int runs = static_cast<int>(tltest::ReadFile(record_).count("started"));
      if (runs >= expected) {
        // Waits a little longer and counts again, so that one start too many is seen. With
        // expected = 0 the condition is true at the first look, so this pause is the whole chance
        // for an unwanted start to show; it is therefore longer.
        QThread::msleep(expected == 0 ? 300 : 100);
        return static_cast<int>(tltest::ReadFile(record_).count("started"));
      }
      QThread::msleep(50);
    }
    return static_cast<int>(tltest::ReadFile(record_).count("started"));
  }

  // The script travels inside the cabinet with the files it copies. By default it adds new.txt and
  // replaces a.txt.
  QString Cabinet(const QByteArray& script = "copy,new.txt,$app$\r\ncopy,a.txt,$app$\r\n") {
    return updtest::MakeCab({{QStringLiteral("update.scp"), script}, {QStringLiteral("new.txt"), "new"}, {QStringLiteral("a.txt"), "new a"}});
  }

  // Three fields parted by commas: the cabinet, the program to start afterwards and the target
  // folder with a slash at its end.
  QString Tail(const QString& cab) { return cab + QLatin1Char(',') + standIn_ + QLatin1Char(',') + program_ + QLatin1Char('/'); }

  tl::RecordingMessageSink sink_;
  tl::MessageSink* previous_ = nullptr;
  QString program_, record_, standIn_;
  int starts_ = 0;
};

TEST_F(UpdaterWindow, InstallThenCloseInstallsAndStartsTheProgramOnce) {
  frmMain w(Start(Tail(Cabinet())));
  ASSERT_TRUE(w.Load());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Quenterra Software Updates"));
  EXPECT_EQ(w.cmdInstall->text(), QStringLiteral("&Install"));
  EXPECT_EQ(w.cmdCancel->text(), QStringLiteral("&Cancel"));
  // Load already takes the script out of the cabinet into the program folder, before anything is
  // installed.
  EXPECT_TRUE(QFile::exists(program_ + QStringLiteral("/update.scp")));
  w.ShowAndHold();
  EXPECT_TRUE(w.cmdInstall->isEnabled());
  w.cmdInstall->click();
  EXPECT_TRUE(w.lastRun.installed);
  EXPECT_EQ(tltest::ReadFile(program_ + QStringLiteral("/a.txt")), QByteArray("new a"));
  EXPECT_EQ(tltest::ReadFile(program_ + QStringLiteral("/new.txt")), QByteArray("new"));
  // The same button now has a second role: the first click installs, the next one closes the
  // window and starts the program.
  EXPECT_EQ(w.cmdInstall->text(), QStringLiteral("&Close"));
  EXPECT_FALSE(w.cmdCancel->isEnabled());
  EXPECT_EQ(w.StatusBar->currentMessage(), QStringLiteral("Update Complete"));
  EXPECT_EQ(w.Label1->text(), QStringLiteral("Updates have been installed."));
  // Installing alone starts nothing; the request comes with the click on Close.
  EXPECT_EQ(starts_, 0);
  w.cmdInstall->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(StandInRuns(1), 1);
  EXPECT_TRUE(sink_.calls.empty());
}

TEST_F(UpdaterWindow, ButtonsWaitBeforeTheyCanBePressed) {
  UpdaterStart s = Start(Tail(Cabinet()));
  s.holdMs = 600;
  frmMain w(s);
  ASSERT_TRUE(w.Load());
  // Every look the hold lets through finds both buttons disabled: one as the window shows, then
  // one every 20 ms (a machine that holds this thread up looks less often, never at a wrong time).
  bool holding = false;
  int looks = 0;
  bool enabledDuringHold = false;
  const auto lookAtTheButtons = [&] {
    if (!holding) return;
    ++looks;
    // Once true it stays true, so a button enabled for a single look is not forgotten.
    enabledDuringHold = enabledDuringHold || w.cmdInstall->isEnabled() || w.cmdCancel->isEnabled();
  };
  // Fires on the first turn of the event loop, which comes while ShowAndHold is waiting.
  QTimer::singleShot(0, lookAtTheButtons);
  QTimer looking;
  QObject::connect(&looking, &QTimer::timeout, lookAtTheButtons);
  looking.start(20);
  QElapsedTimer t;
  t.start();
  // Looks count only between these two assignments, so a timer event outside the hold cannot spoil
  // the result.
  holding = true;
  w.ShowAndHold();
  holding = false;
  looking.stop();
  // The hold is the program's own wait: it never ends early.
  EXPECT_GE(t.elapsed(), 550);
  // If the hold did not let events through there would be no looks at all, and the next check
  // would pass without having tested anything.
  EXPECT_GT(looks, 0);
  EXPECT_FALSE(enabledDuringHold);
  EXPECT_TRUE(w.cmdInstall->isEnabled() && w.cmdCancel->isEnabled());
}

TEST_F(UpdaterWindow, CancelStartsTheProgramAndChangesNothingButTheScript) {
  // Taken before Load, so the script that Load extracts is not part of it.
  const QByteArray before = updtest::TreeHash(program_);
  frmMain w(Start(Tail(Cabinet())));
  ASSERT_TRUE(w.Load());
  w.ShowAndHold();
  w.cmdCancel->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(StandInRuns(1), 1);
  QFile::remove(program_ + QStringLiteral("/update.scp"));
  QFile::remove(record_);
  EXPECT_EQ(updtest::TreeHash(program_), before);
}

TEST_F(UpdaterWindow, TheCloseBoxStartsNothing) {
  frmMain w(Start(Tail(Cabinet())));
  ASSERT_TRUE(w.Load());
  w.ShowAndHold();
  w.close();
  EXPECT_EQ(starts_, 0);
  // Cancel starts the program, the close box must not. The extra wait would catch a start that did
  // not go through the counter.
  EXPECT_EQ(StandInRuns(0), 0);
  EXPECT_EQ(tltest::ReadFile(program_ + QStringLiteral("/a.txt")), QByteArray("old"));
}

TEST_F(UpdaterWindow, AMissingCabinetOrScriptEndsWithItsMessageAndStartsNothing) {
  // A sound cabinet that merely lacks update.scp, so the failure comes from the script and not
  // from the cabinet.
  const QString noScript = updtest::MakeCab({{QStringLiteral("other.txt"), "x"}});
  const QString missing = program_ + QStringLiteral("/none.cab");
  struct Case {
    QString cab;
    QString message;
  } cases[] = {
      {missing, QStringLiteral("Unable to find ") + missing},
      {noScript, QStringLiteral("Unable to open update information file")},
  };
  for (const Case& c : cases) {
    // Leaves only this row's message to be counted below.
    sink_.calls.clear();
    frmMain w(Start(Tail(c.cab)));
    EXPECT_FALSE(w.Load());
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].prompt, c.message);
    EXPECT_EQ(sink_.calls[0].buttons, tl::vbOKOnly);
    EXPECT_EQ(sink_.calls[0].title, QStringLiteral("Quenterra Software Updates"));
  }
  EXPECT_EQ(starts_, 0);
}

TEST_F(UpdaterWindow, AScriptThatCannotBeOpenedKeepsTheWindowReady) {
  frmMain w(Start(Tail(Cabinet())));
  ASSERT_TRUE(w.Load());
  w.ShowAndHold();
  // Load succeeded, so the script is missing only when the click tries to open it.
  QFile::remove(w.scriptPath);
  w.cmdInstall->click();
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Unable to open ") + w.scriptPath);
  // Nothing was run, so the button keeps its first role and the user can try again. A script that
  // ran with errors turns it into Close instead, as the next test shows.
  EXPECT_EQ(w.cmdInstall->text(), QStringLiteral("&Install"));
  EXPECT_TRUE(w.cmdCancel->isEnabled());
  EXPECT_EQ(tltest::ReadFile(program_ + QStringLiteral("/a.txt")), QByteArray("old"));
}

TEST_F(UpdaterWindow, AFailedLineEndsWithErrorsAndLeavesTheProgramAsItWas) {
  const QByteArray before = updtest::TreeHash(program_);
  frmMain w(Start(Tail(Cabinet("copy,a.txt,$app$\r\ncopy,missing.txt,$app$\r\n"))));
  ASSERT_TRUE(w.Load());
  w.ShowAndHold();
  w.cmdInstall->click();
  EXPECT_FALSE(w.lastRun.installed);
  EXPECT_EQ(w.StatusBar->currentMessage(), QStringLiteral("Update completed with errors"));
  EXPECT_EQ(w.cmdInstall->text(), QStringLiteral("&Close"));
  // The extracted script is the one file the run may leave behind; without it the folder must
  // equal the hash taken at the start.
  QFile::remove(program_ + QStringLiteral("/update.scp"));
  EXPECT_EQ(updtest::TreeHash(program_), before);
}

TEST_F(UpdaterWindow, WithoutArgumentsItUsesItsOwnFolderAndRestartsNothing) {
  const QString cab = Cabinet();
  // With no arguments the updater looks for update.cab in its own folder and takes that folder as
  // the target.
  QFile::copy(cab, program_ + QStringLiteral("/update.cab"));
  frmMain w(Start(QString()));
  ASSERT_TRUE(w.Load());
  EXPECT_EQ(w.cab.CabName, program_ + QStringLiteral("/update.cab"));
  EXPECT_EQ(w.targetFolder, program_);
  w.ShowAndHold();
  w.cmdInstall->click();
  EXPECT_EQ(tltest::ReadFile(program_ + QStringLiteral("/new.txt")), QByteArray("new"));
  w.cmdInstall->click();
  // The second click is Close, but no argument named a program, so there is none to start.
  EXPECT_EQ(starts_, 0);
}

TEST_F(UpdaterWindow, TheUsersLanguageChoosesTextsAndScript) {
  const QString store = tl::SettingsFile(QString::fromLatin1(tl::kUpdaterProduct));
  QDir().mkpath(QFileInfo(store).path());
  struct Case {
    const char* language;
    const char* title;
    const char* install;
    QByteArray installed;  // which script ran: its file lands in the program folder
  } cases[] = {
      {"ES", "Actualizaciones de Software Quenterra", "&Instalar", "es"},
      {"EN", "Quenterra Software Updates", "&Install", "plain"},
      {"en", "Quenterra Software Updates", "&Install", "en"},
  };
  // A script named after the language wins when the cabinet has one, and case counts: "en" finds
  // updateen.scp, while "EN" has no script of its own and falls back to update.scp. The texts of
  // the window are English for both.
  const QString cab = updtest::MakeCab({{QStringLiteral("update.scp"), "copy,plain.txt,$app$\r\n"},
                                        {QStringLiteral("updateES.scp"), "copy,es.txt,$app$\r\n"},
                                        {QStringLiteral("updateen.scp"), "copy,en.txt,$app$\r\n"},
                                        {QStringLiteral("plain.txt"), "plain"},
                                        {QStringLiteral("es.txt"), "es"},
                                        {QStringLiteral("en.txt"), "en"}});
  for (const Case& c : cases) {
    // The setting has to be on disk before the window of this row is made and loaded.
    tltest::WriteFile(store, QByteArray("[settings]\nlanguage=") + c.language + "\n");
    // Files of earlier rows are removed, so the file found below was installed by this row.
    QFile::remove(program_ + QStringLiteral("/plain.txt"));
    QFile::remove(program_ + QStringLiteral("/es.txt"));
    QFile::remove(program_ + QStringLiteral("/en.txt"));
    frmMain w(Start(Tail(cab)));
    ASSERT_TRUE(w.Load()) << c.language;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title)) << c.language;
    EXPECT_EQ(w.cmdInstall->text(), QString::fromUtf8(c.install)) << c.language;
    w.ShowAndHold();
    w.cmdInstall->click();
    // Each file holds its own name without the ending, so c.installed serves as both the name and
    // the expected content.
    EXPECT_EQ(tltest::ReadFile(program_ + QLatin1Char('/') + QString::fromLatin1(c.installed) + QStringLiteral(".txt")),
              c.installed)
        << c.language;
  }
  // Takes the language away again, so that later tests do not inherit it.
  QFile::remove(store);
}

TEST(UpdaterCommandLine, PathsWithBlanksArriveWhole) {
  struct Case {
    QStringList args;
    const char* tail;
  } cases[] = {
      {{"/opt/A B/update.cab,/opt/A", "B/brivex,/opt/A", "B/"}, "/opt/A B/update.cab,/opt/A B/brivex,/opt/A B/"},
      {{"/opt/t/update.cab,/opt/t/brivex,/opt/t/"}, "/opt/t/update.cab,/opt/t/brivex,/opt/t/"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Arguments are joined with one blank between them, which mends a path that was split at its
    // blank: "/opt/A" and "B/brivex,/opt/A" become one path again.
    QString tail = CommandTail(c.args);
    EXPECT_EQ(tail, QString::fromUtf8(c.tail));
    FieldTable fields;
    int largest = 8;
    SplitFields(tail, fields, largest);
    // An empty tail still counts as one field, so a count of 1 does not mean that a cabinet was
    // named.
    EXPECT_EQ(fields[0], c.args.isEmpty() ? QStringLiteral("1") : QStringLiteral("3"));
  }
}

}  // namespace
