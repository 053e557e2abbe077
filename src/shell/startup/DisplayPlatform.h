#pragma once
// The window system a run uses, chosen before the application object is made, and the window
// system's own notices on the error stream.
//
// - An unattended run (--quit-after-start or CI=true) shows nothing to anybody, so it needs no
//   display: with neither DISPLAY nor WAYLAND_DISPLAY set, and no platform given in
//   QT_QPA_PLATFORM, it takes the offscreen platform (a scheduler's environment needs nothing).
//   One whose display cannot be opened (a desktop session's DISPLAY left to a job after the
//   session ended, a server nobody runs, QT_QPA_PLATFORM=xcb without a display) takes it too, and
//   says so in one line of its own; it never fails for it.
// - A run with a window and no display to show it on is refused with its reason in words
//   (NoDisplayMessage, or the line ChooseDisplayPlatform gives) instead of the window system's
//   abort; so is one whose display cannot be reached while the application object is made (the
//   message handler ends it with status 1, the window system's own lines held back).
// - Whether a display can be opened is asked of the display's own client library, loaded by hand
//   for the question (libxcb for X, libwayland-client for Wayland): the platform must be chosen
//   before the application object exists, and the program links neither.
// - The offscreen platform says of every window it shows that it does not do what a desktop does
//   ("This plugin does not support raise()", "... propagateSizeHints()"); those notices are
//   dropped, so that the error stream of an unattended run holds the run's own lines. So is the
//   web engine's notice that it found no graphics to draw with ("No suitable graphics backend
//   found"), which it gives on that platform without a display whatever it is told, and then draws
//   in software. Every other message passes on to the handler that was there before.
//
// Main thread; the message filter itself takes messages from any thread.

#include <QString>

namespace tl {

// Sets QT_QPA_PLATFORM to "offscreen" for an unattended run without a display and without a
// platform given, or whose display cannot be opened. False for a run with a window that has no
// display it can open: the program cannot start. *said (when given) receives the line the run
// writes first on the error stream, empty when it has none: the display an unattended run goes on
// without, or why a run with a window cannot start.
bool ChooseDisplayPlatform(bool unattended, QString* said = nullptr);

// For a run on the offscreen platform with no X display to draw with (the platform takes its
// OpenGL from one when there is one): tells Qt and the web engine to draw in software, which they
// would come to anyway after a notice on the error stream ("WebEngineContext used before
// QtWebEngineCore::initialize() or OpenGL context creation failed."). Call after
// ChooseDisplayPlatform, before the application object is made.
void DrawInSoftwareWithoutDisplay();

// What a run with a window and no display is told on the error stream.
QString NoDisplayMessage();

// Whether the display the environment names for the window system `platform` ("xcb" or
// "wayland"; DISPLAY or WAYLAND_DISPLAY, the library's default when unset) answers a connection.
// Any other platform answers true: it needs no display server.
bool DisplayOpens(const QString& platform);

// Installs the message filter: call before the application object is made, then
// ApplicationMade() once it is (the platform it took is known from then on).
void InstallPlatformMessageFilter();
void ApplicationMade();

// Whether the message is one of the offscreen platform's notices of what it does not do.
bool IsOffscreenPlatformNotice(const QString& message);

// Whether the message is one of the web engine's notices that it has no graphics to draw with.
bool IsWebEngineGraphicsNotice(const QString& message);

}  // namespace tl
