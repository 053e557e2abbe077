#pragma once
// The window system a run uses, chosen before the application object is made, and the window
// system's own notices on the error stream.
//
// - An unattended run (--quit-after-start or CI=true) shows nothing to anybody, so it needs no
//   display: with neither DISPLAY nor WAYLAND_DISPLAY set, and no platform given in
//   QT_QPA_PLATFORM, it takes the offscreen platform (a scheduler's environment needs nothing).
// - A run with a window and no display to show it on is refused with its reason in words
//   (NoDisplayMessage) instead of the window system's abort; so is one whose display cannot be
//   reached while the application object is made (the message handler ends it with status 1).
// - The offscreen platform says of every window it shows that it does not do what a desktop does
//   ("This plugin does not support raise()", "... propagateSizeHints()"); those notices are
//   dropped, so that the error stream of an unattended run holds the run's own lines. Every other
//   message passes on to the handler that was there before.
//
// Main thread; the message filter itself takes messages from any thread.

#include <QString>

namespace tl {

// Sets QT_QPA_PLATFORM to "offscreen" for an unattended run without a display and without a
// platform given. False for a run with a window that has no display to show it on (nothing given
// in QT_QPA_PLATFORM either): the program cannot start.
bool ChooseDisplayPlatform(bool unattended);

// What a run with a window and no display is told on the error stream.
QString NoDisplayMessage();

// Installs the message filter: call before the application object is made, then
// ApplicationMade() once it is (the platform it took is known from then on).
void InstallPlatformMessageFilter();
void ApplicationMade();

// Whether the message is one of the offscreen platform's notices of what it does not do.
bool IsOffscreenPlatformNotice(const QString& message);

}  // namespace tl
