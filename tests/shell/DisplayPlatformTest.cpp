// The window system a run takes: an unattended run without a display, or with one that cannot be
// opened, takes the offscreen one (saying so for a display that was named), a run with a window
// and no display it can open is refused with the program's own words, and what is given from
// outside and works is kept; the offscreen platform's notices are known from the program's other
// messages. The runtime folder a scheduler's environment lacks is made the user's alone.

#include "shell/startup/DisplayPlatform.h"
#include "shell/startup/RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace {

// The variables a case sets ("" unset), put back as they were afterwards.
class EnvironmentVariables {
 public:
  explicit EnvironmentVariables(std::vector<const char*> names) : names_(std::move(names)) {
    for (const char* name : names_) kept_.push_back({qgetenv(name), qEnvironmentVariableIsSet(name)});
  }
  ~EnvironmentVariables() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (kept_[i].second) qputenv(names_[i], kept_[i].first);
      else qunsetenv(names_[i]);
    }
  }
  void Set(const std::vector<QByteArray>& values) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i < values.size() && !values[i].isEmpty()) qputenv(names_[i], values[i]);
      else qunsetenv(names_[i]);
    }
  }

 private:
  std::vector<const char*> names_;
  std::vector<std::pair<QByteArray, bool>> kept_;
};

// An X display number nobody serves on this machine (neither its socket file nor the abstract
// socket an X server also listens on).
QByteArray DeadXDisplay() {
  QFile unixSockets(QStringLiteral("/proc/net/unix"));
  const QByteArray listening = unixSockets.open(QIODevice::ReadOnly) ? unixSockets.readAll() : QByteArray();
  for (int n = 4701; n < 5700; ++n) {
    const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
    if (!QFileInfo::exists(QString::fromLatin1(socket)) && !listening.contains(socket + "\n")) return ":" + QByteArray::number(n);
  }
  return ":4700";
}

}  // namespace

TEST(DisplayPlatform, AnUnattendedRunWithoutADisplayItCanOpenTakesTheOffscreenOne) {
  const QByteArray dead = DeadXDisplay();
  const QByteArray live = qgetenv("DISPLAY");
  struct Case {
    QByteArray display, wayland, platform, session;
    bool unattended;
    bool starts;
    QByteArray platformAfter;
    QString said;  // the line the run writes first; "" none
  };
  const QString deadWords = QString::fromLatin1(dead);
  std::vector<Case> cases = {
      {"", "", "", "", true, true, "offscreen", ""},
      {"", "", "", "", false, false, "", tl::NoDisplayMessage()},
      {dead, "", "", "", true, true, "offscreen", QStringLiteral("The display %1 cannot be opened: the run goes on without one.").arg(deadWords)},
      {"", "wayland-4709", "", "", true, true, "offscreen", QStringLiteral("The display wayland-4709 cannot be opened: the run goes on without one.")},
      {"", "wayland-4709", "", "wayland", true, true, "offscreen",
       QStringLiteral("The display wayland-4709 cannot be opened: the run goes on without one.")},
      {"", "", "xcb", "", true, true, "offscreen",
       QStringLiteral("QT_QPA_PLATFORM=xcb asks for a display, and DISPLAY is not set: the run goes on without one.")},
      {dead, "", "xcb", "", true, true, "offscreen", QStringLiteral("The display %1 cannot be opened: the run goes on without one.").arg(deadWords)},
      {dead, "", "", "", false, false, "",
       QStringLiteral("The program's window cannot be shown: the window system did not start. The display %1 cannot be opened. "
                      "A run that shows no window (--quit-after-start, or CI=true) needs no display.")
           .arg(deadWords)},
      {"", "wayland-4709", "", "", false, false, "",
       QStringLiteral("The program's window cannot be shown: the window system did not start. The display wayland-4709 cannot be "
                      "opened. A run that shows no window (--quit-after-start, or CI=true) needs no display.")},
      {"", "", "offscreen", "", false, true, "offscreen", ""},
      {dead, "", "offscreen", "", true, true, "offscreen", ""},
      {"", "", "minimal", "", true, true, "minimal", ""},
  };
  // The display this test runs on, when it has one (under xvfb-run): kept by both kinds of run.
  {
    EnvironmentVariables probe({"DISPLAY"});
    probe.Set({live});
    if (!live.isEmpty() && tl::DisplayOpens(QStringLiteral("xcb"))) {
      cases.push_back({live, "", "", "", true, true, "", ""});
      cases.push_back({live, "", "", "", false, true, "", ""});
      cases.push_back({live, "", "xcb", "", true, true, "xcb", ""});
    }
  }
  for (const Case& c : cases) {
    const std::string label = "DISPLAY=" + c.display.toStdString() + " WAYLAND_DISPLAY=" + c.wayland.toStdString() +
                              " QT_QPA_PLATFORM=" + c.platform.toStdString() + " XDG_SESSION_TYPE=" + c.session.toStdString() +
                              (c.unattended ? " unattended" : " with a window");
    EnvironmentVariables variables({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_SOCKET"});
    variables.Set({c.display, c.wayland, c.platform, c.session});
    QString said = QStringLiteral("(not written)");
    EXPECT_EQ(tl::ChooseDisplayPlatform(c.unattended, &said), c.starts) << label;
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.platformAfter) << label;
    EXPECT_EQ(said, c.said) << label;
  }
  EXPECT_TRUE(tl::NoDisplayMessage().contains(QStringLiteral("--quit-after-start")));
}

TEST(DisplayPlatform, TheNoticesOfWhatThePlatformCannotDoAreKnownFromOtherMessages) {
  for (const char* notice : {"This plugin does not support raise()", "This plugin does not support propagateSizeHints()",
                             "This plugin does not support lower()", "This plugin does not support setParent!"})
    EXPECT_TRUE(tl::IsOffscreenPlatformNotice(QString::fromUtf8(notice))) << notice;
  for (const char* other : {"QSqlDatabase: QODBC driver not loaded", "Could not open the database /x.db",
                            "plugin does not support raise()", ""})
    EXPECT_FALSE(tl::IsOffscreenPlatformNotice(QString::fromUtf8(other))) << other;
  // The web engine's notice that it draws without graphics, as it comes (with its own line end).
  for (const char* notice : {"No suitable graphics backend found\n", "No suitable graphics backend found"})
    EXPECT_TRUE(tl::IsWebEngineGraphicsNotice(QString::fromUtf8(notice))) << notice;
  for (const char* other : {"No suitable graphics backend found for the printer", "Could not open the database /x.db", ""})
    EXPECT_FALSE(tl::IsWebEngineGraphicsNotice(QString::fromUtf8(other))) << other;
}

// A run without XDG_RUNTIME_DIR takes <temporary folder>/runtime-<user>, the user's alone: made
// when missing, narrowed to 0700 when wider; a link or another's folder there is not taken (a
// fresh private one is made instead). One given is kept as it is.
TEST(RuntimeFolder, ARunWithoutOneTakesAFolderOfTheUsersAlone) {
  struct Case {
    const char* label;
    const char* before;  // what stands at <tmp>/runtime-<user>: "", "folder 0755", "link"
    bool sameName;       // the folder taken is <tmp>/runtime-<user>
  };
  const Case cases[] = {
      {"nothing there", "", true},
      {"a folder of the user's open to others", "folder 0755", true},
      {"a link to another folder", "link", false},
  };
  for (const Case& c : cases) {
    EnvironmentVariables variables({"XDG_RUNTIME_DIR", "TMPDIR"});
    const QString temp = tltest::FreshDir(QStringLiteral("runtimefolder"));
    variables.Set({QByteArray(), QFile::encodeName(temp)});
    const QString expected = QDir::tempPath() + QStringLiteral("/runtime-");
    ASSERT_TRUE(expected.startsWith(temp)) << c.label;
    QString named;
    {
      // The name Qt gives its own fallback folder: runtime-<user>.
      const QString probe = tl::EnsureRuntimeFolder();
      named = probe;
      ASSERT_FALSE(named.isEmpty()) << c.label;
      QDir(named).removeRecursively();
      qunsetenv("XDG_RUNTIME_DIR");
    }
    const QString other = temp + QStringLiteral("/elsewhere");
    if (QByteArray(c.before) == "folder 0755") {
      ASSERT_TRUE(QDir().mkpath(named));
      ASSERT_EQ(::chmod(QFile::encodeName(named).constData(), 0755), 0);
    } else if (QByteArray(c.before) == "link") {
      ASSERT_TRUE(QDir().mkpath(other));
      ASSERT_TRUE(QFile::link(other, named));
    }
    const QString folder = tl::EnsureRuntimeFolder();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), folder) << c.label;
    EXPECT_EQ(folder == named, c.sameName) << c.label << ": " << folder.toStdString();
    EXPECT_TRUE(folder.startsWith(expected)) << c.label << ": " << folder.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << c.label;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.label;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.label;
    EXPECT_EQ(st.st_uid, ::geteuid()) << c.label;
    // Given, it is kept.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other));
    EXPECT_EQ(tl::EnsureRuntimeFolder(), other) << c.label;
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), other) << c.label;
  }
}
