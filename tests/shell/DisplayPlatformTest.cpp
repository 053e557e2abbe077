// The window system a run takes: an unattended run without a display takes the offscreen one, a
// run with a window and no display is refused, and what is given from outside is kept; the
// offscreen platform's notices are known from the program's other messages.

#include "shell/startup/DisplayPlatform.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// The three variables as a case sets them ("" unset), put back as they were afterwards.
class DisplayVariables {
 public:
  DisplayVariables() {
    for (int i = 0; i < 3; ++i) {
      kept_[i] = qgetenv(kNames[i]);
      set_[i] = qEnvironmentVariableIsSet(kNames[i]);
    }
  }
  ~DisplayVariables() {
    for (int i = 0; i < 3; ++i) {
      if (set_[i]) qputenv(kNames[i], kept_[i]);
      else qunsetenv(kNames[i]);
    }
  }
  void Set(const char* display, const char* wayland, const char* platform) {
    const char* values[] = {display, wayland, platform};
    for (int i = 0; i < 3; ++i) {
      if (*values[i]) qputenv(kNames[i], values[i]);
      else qunsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[3] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

 private:
  QByteArray kept_[3];
  bool set_[3] = {};
};

}  // namespace

TEST(DisplayPlatform, AnUnattendedRunWithoutADisplayTakesTheOffscreenOne) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    bool unattended;
    bool starts;
    const char* platformAfter;
  };
  const Case cases[] = {
      {"", "", "", true, true, "offscreen"},
      {"", "", "", false, false, ""},
      {":7", "", "", true, true, ""},
      {"", "wayland-0", "", true, true, ""},
      {":7", "", "", false, true, ""},
      {"", "", "xcb", true, true, "xcb"},
      {"", "", "offscreen", false, true, "offscreen"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string("DISPLAY=") + c.display + " WAYLAND_DISPLAY=" + c.wayland +
                              " QT_QPA_PLATFORM=" + c.platform + (c.unattended ? " unattended" : " with a window");
    DisplayVariables variables;
    variables.Set(c.display, c.wayland, c.platform);
    EXPECT_EQ(tl::ChooseDisplayPlatform(c.unattended), c.starts) << label;
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.platformAfter)) << label;
  }
  EXPECT_TRUE(tl::NoDisplayMessage().contains(QStringLiteral("--quit-after-start")));
}

TEST(DisplayPlatform, TheOffscreenPlatformsNoticesAreKnownFromOtherMessages) {
  for (const char* notice : {"This plugin does not support raise()", "This plugin does not support propagateSizeHints()",
                             "This plugin does not support lower()", "This plugin does not support setParent!"})
    EXPECT_TRUE(tl::IsOffscreenPlatformNotice(QString::fromUtf8(notice))) << notice;
  for (const char* other : {"QSqlDatabase: QODBC driver not loaded", "Could not open the database /x.db",
                            "plugin does not support raise()", ""})
    EXPECT_FALSE(tl::IsOffscreenPlatformNotice(QString::fromUtf8(other))) << other;
}
