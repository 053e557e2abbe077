// A server's password in a run from the command line: it shows nowhere the run leaves text but in
// the one file that keeps it, and the password typed at the prompt is kept only when asked to.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "apps/runs/CommandLineRun.h"
#include "apps/runs/RunDisplay.h"
#include "apps/runs/RunSandbox.h"
#include "support/ServerUser.h"
#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace {

using namespace cmdruns;

// ---- A server's password ----

// The macro both runs play: a table of payables made on the server, shown, a digital analysis of
// it (a workbook in the data folder), and the table dropped again.
QString PayablesMacro(ProgramRun& run, const QString& table, bool drop) {
  QStringList lines{QStringLiteral("tlm.ExecSQL \"CREATE TABLE %1 (vendor VARCHAR(20), amount DECIMAL(10,2))\"").arg(table)};
  for (int i = 1; i <= 30; ++i)
    lines << QStringLiteral("tlm.ExecSQL \"INSERT INTO %1 VALUES ('V%2', %3.25)\"").arg(table).arg(i).arg(i * 37 + 100);
  lines << QStringLiteral("tlm.ShowTable \"%1\"").arg(table)
        << QStringLiteral("If Not tlm.DigitalAnalysis(\"%1\", \"amount\", Array(\"\"), Array(1,0,0,0,0,0), Array(0,0,0,0,0,0), 1) Then Err.Raise 5")
               .arg(table);
  if (drop) lines << QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table);
  return WriteMacro(run.work + Q("/payables.tl"), lines);
}

// What both runs leave: the password in no output, name or file another user may read (the trace
// log and SQL.log included); the settings file, which keeps the string to reopen the database,
// is its owner's alone and shows the recent entry masked.
void ExpectThePasswordNowhereButTheOwnersFile(const ProgramRun& run, const PasswordedServer& server) {
  EXPECT_FALSE(run.output.contains(server.password)) << run.output.toStdString();
  EXPECT_TRUE(run.TraceLog().contains(Q("PWD=***"))) << "the trace log names the server";
  QStringList ownerOnly;
  const QStringList shows = WhereTheSecretShows(run.work, server.password, &ownerOnly);
  EXPECT_TRUE(shows.isEmpty()) << shows.join(Q("\n")).toStdString();
  const QString settings = run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini");
  EXPECT_EQ(ownerOnly, QStringList{settings});
  const QByteArray stored = tltest::ReadFile(settings);
  EXPECT_TRUE(stored.contains("lastdb=")) << stored.constData();
  const QString masked = QString(server.ConnStr()).replace(server.password, Q("***"));
  EXPECT_TRUE(QString::fromUtf8(stored).contains(Q("caption1=\"") + masked) ||
              QString::fromUtf8(stored).contains(Q("caption1=") + masked))
      << stored.constData();
}

// A server's password, named on the command line of an unattended run, shows nowhere the run
// leaves text but in the one file that keeps it to reopen the database, its owner's alone.
TEST(ServerPassword, AnUnattendedRunShowsItNowhere) {
  PasswordedServer server;
  SKIP_WITHOUT_SERVER(server);
  ProgramRun run(Q("pwquiet"));
  const QString table = QStringLiteral("tl_payables_%1").arg(QCoreApplication::applicationPid());
  run.Start({Q("--quit-after-start"), server.ConnStr(), PayablesMacro(run, table, true)});
  ASSERT_EQ(run.Finish(150000), 0) << run.output.toStdString();
  ExpectThePasswordNowhereButTheOwnersFile(run, server);
}

// The same in a window run on a display with a window manager: no window's title shows it while
// the table and the analysis's result are open, and closing the main window leaves it nowhere
// but in the owner's file.
TEST(ServerPassword, AWindowRunShowsItNowhere) {
  PasswordedServer server;
  SKIP_WITHOUT_SERVER(server);
  XServer display;
  if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
  ProgramRun run(Q("pwwindow"));
  ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
  display.Use(run.env);
  const QString table = QStringLiteral("tl_payables_w%1").arg(QCoreApplication::applicationPid());
  run.Start({server.ConnStr(), PayablesMacro(run, table, false)});
  const qint64 pid = run.program.processId();
  ASSERT_TRUE(run.WaitFor([&run] { return run.TraceLines(Q("Showing frmMain")) >= 2; }, 150000)) << run.TraceLog().toStdString();
  ASSERT_TRUE(run.WaitFor([&] { return display.Windows(pid).filter(Q("SQL Edition")).size() > 0; }, 60000));
  const QStringList titles = display.Windows(pid);
  EXPECT_TRUE(titles.filter(server.password).isEmpty()) << titles.join(Q(" | ")).toStdString();
  ProgramClock clock(pid);
  ASSERT_TRUE(PressTheMainWindowsCloseBox(display, run, clock)) << display.WindowIds(pid).join(Q(" | ")).toStdString();
  EXPECT_EQ(run.Finish(60000), 0) << run.output.toStdString();
  ExpectThePasswordNowhereButTheOwnersFile(run, server);
  // The table goes with a run of its own.
  ProgramRun drop(Q("pwdrop"));
  drop.Start({Q("--quit-after-start"), server.ConnStr(), WriteMacro(drop.work + Q("/drop.tl"), {QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table)})});
  EXPECT_EQ(drop.Finish(150000), 0) << drop.output.toStdString();
}

// The password prompt of a run with a window opens the database with what a person types there,
// though the connection string names a wrong password of its own: the prompt starts with the
// string's user and the password typed replaces the string's. What reopens the database keeps the
// password typed only when "Save Password" is ticked: then in the files only their owner may read
// (the settings' last database among them), and the next run opens without asking; unticked, no
// file the program wrote and no folder's name holds it, the last database keeps the string with
// the user and without a password, and the next run asks again. The wrong password shows nowhere.
TEST(ProgramWindows, ThePasswordTypedAtThePromptIsKeptOnlyWhenSavePasswordIsTicked) {
  struct Case {
    const char* label;
    bool save;
  } const cases[] = {{"Save Password unticked", false}, {"Save Password ticked", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PasswordedServer server;
    SKIP_WITHOUT_SERVER(server);
    XServer display;
    if (!display.Start()) GTEST_SKIP() << "Xvfb is not installed or gave no display";
    ProgramRun run(Q("prompt"));
    ASSERT_TRUE(display.StartWindowManager(run.work)) << "openbox is needed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(display.Xdo({Q("version")}), 0) << "xdotool is needed (scripts/install-deps.sh installs it)";
    display.Use(run.env);
    const QString password = server.password;
    const QString wrongPassword = QStringLiteral("wrong%1").arg(QCoreApplication::applicationPid());
    const QString table = QStringLiteral("tl_prompt_%1").arg(QCoreApplication::applicationPid());
    const QString macro = WriteMacro(
        run.work + Q("/m.tl"),
        {QStringLiteral("tlm.ExecSQL \"CREATE TABLE %1 (n INT)\"").arg(table), QStringLiteral("found = tlm.TableExists(\"%1\")").arg(table),
         QStringLiteral("tlm.ExecSQL \"DROP TABLE %1\"").arg(table), Q("If found Then tlm.Quit")});
    // The person types only the password (the user's box already holds the string's user), ticks
    // the box or leaves it, and presses Return.
    const auto answerThePrompt = [&](bool save) {
      const qint64 pid = run.program.processId();
      QString prompt;
      ASSERT_TRUE(run.WaitFor([&] { return !(prompt = display.VisibleWindow(pid, Q("^Password Required$"))).isEmpty(); }, 120000))
          << run.output.toStdString() << "\n" << run.TraceLog().right(3000).toStdString();
      // The keys go to the prompt, all of them, only while it is the active window (a window that
      // comes up and takes the focus meanwhile, the main window's made anew, is waited out).
      QStringList keys;
      for (const QChar ch : password) keys << (ch.isUpper() ? Q("shift+") + ch.toLower() : QString(ch));
      ASSERT_TRUE(display.PressOn(prompt, keys.join(QLatin1Char(' ')))) << "typing the password";
      // The box is ticked from the keyboard where the password was typed: Tab to it, Space. (Its
      // Alt+V clicks it only a tenth of a second later, as the toolkit shows a button's press, and
      // a Return that comes sooner ends the prompt with the box as it was.)
      if (save) ASSERT_TRUE(display.PressOn(prompt, Q("Tab space")));
      ASSERT_TRUE(display.PressOn(prompt, Q("Return")));
    };
    run.Start({WithField(server.ConnStr(), Q("PWD"), wrongPassword), macro});
    answerThePrompt(c.save);
    ASSERT_EQ(run.Finish(150000), 0) << run.output.toStdString() << "\n" << run.TraceLog().right(4000).toStdString();
    EXPECT_GT(run.TraceLines(Q("OpenDB: return True")), 0) << run.TraceLog().right(4000).toStdString();
    const QString settingsFile = run.work + Q("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini");
    const QString settings = QString::fromUtf8(tltest::ReadFile(settingsFile));
    const QString lastDb = settings.section(Q("lastdb="), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(lastDb.contains(Q("PWD=") + password), c.save) << lastDb.toStdString();
    EXPECT_TRUE(lastDb.contains(Q("UID=") + server.ConnStr().section(Q("UID="), 1).section(QLatin1Char(';'), 0, 0))) << lastDb.toStdString();
    EXPECT_EQ(lastDb.count(Q("PWD=")), c.save ? 1 : 0) << lastDb.toStdString();
    QStringList ownerOnly;
    EXPECT_EQ(WhereTheSecretShows(run.work, password, &ownerOnly), QStringList());
    EXPECT_EQ(ownerOnly.contains(settingsFile), c.save) << ownerOnly.join(Q("\n")).toStdString();
    if (!c.save) EXPECT_EQ(ownerOnly, QStringList());
    QStringList ownerOnlyWrong;
    EXPECT_EQ(WhereTheSecretShows(run.work, wrongPassword, &ownerOnlyWrong), QStringList());
    EXPECT_EQ(ownerOnlyWrong, QStringList());
    EXPECT_FALSE(run.output.contains(password)) << run.output.toStdString();

    // The next run opens the last database: unticked, it asks again.
    const int asked = run.TraceLines(Q("Password prompt: "));
    run.output.clear();
    run.Start({macro});
    if (!c.save) answerThePrompt(false);
    ASSERT_EQ(run.Finish(150000), 0) << run.output.toStdString() << "\n" << run.TraceLog().right(4000).toStdString();
    EXPECT_EQ(run.TraceLines(Q("Password prompt: ")), asked + (c.save ? 0 : 1)) << run.TraceLog().right(4000).toStdString();
    EXPECT_EQ(WhereTheSecretShows(run.work, password, &ownerOnly), QStringList());
  }
}

}  // namespace
