#include "shell/startup/DisplayPlatform.h"

#include <QByteArray>
#include <QGuiApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tl {

namespace {

// Set while the application object is made: a fatal message then means the window system did
// not start. Cleared by ApplicationMade.
std::atomic<bool> g_makingApplication{false};
// Whether the run took the offscreen platform (known once the application object is made).
std::atomic<bool> g_offscreen{false};

QtMessageHandler g_previousHandler = nullptr;

bool Set(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

// The window system's messages: the offscreen platform's notices dropped, the rest passed on. A
// fatal message while the application object is made ends the program with a word on what to
// do, not with the abort that would follow it.
void FilterPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && g_offscreen.load(std::memory_order_relaxed) && IsOffscreenPlatformNotice(message)) return;
  if (g_previousHandler) g_previousHandler(type, context, message);
  if (type != QtFatalMsg || !g_makingApplication.load()) return;
  std::fprintf(stderr, "%s\n",
               QStringLiteral("The program's window cannot be shown: the window system did not start. A run that shows "
                              "no window (--quit-after-start, or CI=true) needs no display: leave DISPLAY and "
                              "WAYLAND_DISPLAY unset for it.")
                   .toLocal8Bit()
                   .constData());
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

bool ChooseDisplayPlatform(bool unattended) {
  if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
  if (!unattended) return false;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return true;
}

QString NoDisplayMessage() {
  return QStringLiteral("There is no display to show the program's window on: DISPLAY and WAYLAND_DISPLAY are not set. "
                        "A run that shows no window (--quit-after-start, or CI=true) needs none.");
}

void InstallPlatformMessageFilter() {
  g_makingApplication = true;
  QtMessageHandler previous = qInstallMessageHandler(FilterPlatformMessages);
  // Installed twice: the first handler stays the one passed on to.
  if (previous != FilterPlatformMessages) g_previousHandler = previous;
}

void ApplicationMade() {
  g_offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  g_makingApplication = false;
}

bool IsOffscreenPlatformNotice(const QString& message) {
  // Qt's platform windows say so for each thing a plugin leaves out (qplatformwindow.cpp and
  // its neighbours): raise(), lower(), propagateSizeHints(), setParent, grabbing, opacity ...
  return message.startsWith(QLatin1String("This plugin does not support"));
}

}  // namespace tl
