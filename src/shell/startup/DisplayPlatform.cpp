#include "shell/startup/DisplayPlatform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace tl {

namespace {

// Set while the application object is made: a fatal message then means the window system did
// not start. Cleared by ApplicationMade.
std::atomic<bool> g_makingApplication{false};
// Whether the run took the offscreen platform (known once the application object is made).
std::atomic<bool> g_offscreen{false};

QtMessageHandler g_previousHandler = nullptr;

// The messages said while the application object is made, held until it is there: when the
// window system does not start, its own lines ("could not connect to display", "Reinstalling the
// application may fix this problem") give way to the program's one line.
struct HeldMessage {
  QtMsgType type;
  QByteArray category, file, function;
  int line;
  QString text;
};
QMutex g_heldLock;
std::vector<HeldMessage> g_held;

bool Set(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previousHandler) g_previousHandler(type, context, message);
}

QString WindowNotShownMessage(const QString& why) {
  return QStringLiteral("The program's window cannot be shown: the window system did not start.") +
         (why.isEmpty() ? QString() : QLatin1Char(' ') + why) +
         QStringLiteral(" A run that shows no window (--quit-after-start, or CI=true) needs no display.");
}

// The window system's messages: the offscreen platform's notices dropped, the rest passed on. A
// fatal message while the application object is made ends the program with a word on what to
// do, not with the abort that would follow it.
void FilterPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && g_offscreen.load(std::memory_order_relaxed) &&
      (IsOffscreenPlatformNotice(message) || IsWebEngineGraphicsNotice(message)))
    return;
  if (type != QtFatalMsg) {
    if (g_makingApplication.load()) {
      QMutexLocker lock(&g_heldLock);
      // Checked again under the lock: ApplicationMade may have passed the held ones on meanwhile.
      if (g_makingApplication.load()) {
        g_held.push_back(HeldMessage{type, QByteArray(context.category), QByteArray(context.file),
                                     QByteArray(context.function), context.line, message});
        return;
      }
    }
    PassOn(type, context, message);
    return;
  }
  if (!g_makingApplication.load()) {
    PassOn(type, context, message);
    return;
  }
  std::fprintf(stderr, "%s\n", WindowNotShownMessage(QString()).toLocal8Bit().constData());
  std::fflush(nullptr);
  std::_Exit(1);
}

// ---- Whether a display opens ----

// The window systems Qt tries, in its order, when the application object is made: those
// QT_QPA_PLATFORM names ("wayland;xcb", "xcb:option"), else the one the session's kind asks
// for, else X.
QStringList CandidatePlatforms() {
  QByteArray names = qgetenv("QT_QPA_PLATFORM");
  if (names.isEmpty()) {
    names = "xcb";
    if (qgetenv("XDG_SESSION_TYPE") == "wayland") {
      // Qt leaves a Wayland session of GNOME to X.
      const bool gnome = qgetenv("XDG_CURRENT_DESKTOP").toLower().contains("gnome") ||
                         qgetenv("XDG_SESSION_DESKTOP").toLower().contains("gnome");
      if (!gnome) names = "wayland";
    }
  }
  QStringList platforms;
  for (const QByteArray& entry : names.split(';')) {
    const QString name = QString::fromLocal8Bit(entry.split(':').first()).trimmed().toLower();
    if (!name.isEmpty()) platforms << name;
  }
  return platforms;
}

bool IsX(const QString& platform) { return platform.startsWith(QLatin1String("xcb")); }
bool IsWayland(const QString& platform) { return platform.startsWith(QLatin1String("wayland")); }

// A function of a library opened for one question, or null.
template <class F>
F Function(void* library, const char* name) {
  return library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}

// Whether the X display DISPLAY names takes a connection (the server runs and lets this user in).
bool XDisplayOpens() {
  if (!Set("DISPLAY")) return false;
  void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = Function<Connect>(library, "xcb_connect");
  const auto hasError = Function<HasError>(library, "xcb_connection_has_error");
  const auto disconnect = Function<Disconnect>(library, "xcb_disconnect");
  bool opens = false;
  if (connect && hasError && disconnect) {
    void* connection = connect(nullptr, nullptr);
    opens = connection && hasError(connection) == 0;
    // Also an error's connection goes back this way.
    if (connection) disconnect(connection);
  }
  if (library) ::dlclose(library);
  return opens;
}

// Whether the Wayland display WAYLAND_DISPLAY names (wayland-0 when unset) takes a connection.
bool WaylandDisplayOpens() {
  // A socket handed over by the compositor is taken as it is: a test connection would use it up.
  if (Set("WAYLAND_SOCKET")) return true;
  // The library would say on the error stream that it cannot find a relative name's socket.
  if (!Set("XDG_RUNTIME_DIR") && !qgetenv("WAYLAND_DISPLAY").startsWith('/')) return false;
  void* library = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  using Connect = void* (*)(const char*);
  using Disconnect = void (*)(void*);
  const auto connect = Function<Connect>(library, "wl_display_connect");
  const auto disconnect = Function<Disconnect>(library, "wl_display_disconnect");
  bool opens = false;
  if (connect && disconnect) {
    if (void* display = connect(nullptr)) {
      opens = true;
      disconnect(display);
    }
  }
  if (library) ::dlclose(library);
  return opens;
}

// The display the first window system names, as a person set it ("" when it names none).
QString NamedDisplay(const QString& platform) {
  if (IsWayland(platform)) return Set("WAYLAND_DISPLAY") ? qEnvironmentVariable("WAYLAND_DISPLAY") : QStringLiteral("wayland-0");
  if (Set("DISPLAY")) return qEnvironmentVariable("DISPLAY");
  // X taken by default while only a Wayland display is named: that one is what the run was given.
  if (!Set("QT_QPA_PLATFORM") && Set("WAYLAND_DISPLAY")) return qEnvironmentVariable("WAYLAND_DISPLAY");
  return QString();
}

}  // namespace

bool DisplayOpens(const QString& platform) {
  if (IsX(platform)) return XDisplayOpens();
  if (IsWayland(platform)) return WaylandDisplayOpens();
  return true;
}

bool ChooseDisplayPlatform(bool unattended, QString* said) {
  if (said) said->clear();
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    if (!unattended) {
      if (said) *said = NoDisplayMessage();
      return false;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }
  const QStringList platforms = CandidatePlatforms();
  for (const QString& platform : platforms) {
    if (DisplayOpens(platform)) return true;
  }
  const QString first = platforms.isEmpty() ? QStringLiteral("xcb") : platforms.first();
  const QString display = NamedDisplay(first);
  QString why = display.isEmpty()
                    ? QStringLiteral("QT_QPA_PLATFORM=%1 asks for a display, and DISPLAY is not set.").arg(qEnvironmentVariable("QT_QPA_PLATFORM"))
                    : QStringLiteral("The display %1 cannot be opened.").arg(display);
  if (!unattended) {
    if (said) *said = WindowNotShownMessage(why);
    return false;
  }
  why.chop(1);
  if (said) *said = why + QStringLiteral(": the run goes on without one.");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return true;
}

void DrawInSoftwareWithoutDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM").split(';').first().split(':').first().trimmed();
  if (platform == "offscreen" && !XDisplayOpens()) QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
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
  std::vector<HeldMessage> held;
  {
    QMutexLocker lock(&g_heldLock);
    g_makingApplication = false;
    held = std::exchange(g_held, {});
  }
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                     m.function.isEmpty() ? nullptr : m.function.constData(),
                                     m.category.isEmpty() ? nullptr : m.category.constData());
    FilterPlatformMessages(m.type, context, m.text);
  }
}

bool IsOffscreenPlatformNotice(const QString& message) {
  // Qt's platform windows say so for each thing a plugin leaves out (qplatformwindow.cpp and
  // its neighbours): raise(), lower(), propagateSizeHints(), setParent, grabbing, opacity ...
  return message.startsWith(QLatin1String("This plugin does not support"));
}

bool IsWebEngineGraphicsNotice(const QString& message) {
  // The web engine's surface factory, when the platform gives it neither GLX nor EGL.
  return message.trimmed() == QLatin1String("No suitable graphics backend found");
}

}  // namespace tl
