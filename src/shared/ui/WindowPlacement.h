#pragma once
// Where the program's windows open: every dialog and tool window remembers its position, window
// state and size in the settings store (section "WindowPos"), opens centred or cascaded over its
// owner without leaving the screen, and can be made an owned window of the main window or of
// another window (it then stays in front of that window) and released again.
//
// Units: stored positions and sizes are twips, 15 per logical pixel (96 dpi), so values written
// by earlier versions and the defaults stated in twips keep their meaning. The widgets work in
// pixels; the conversion happens only here.
//
// Geometry of a form as these routines see it:
//  - Top and Left are the outer (frame) corner, what QWidget::pos() and move() use.
//  - The remembered Width and Height are the client size (QWidget::size() and resize()). The frame
//    is unknown until a window is first shown, and forms restore their size before that; storing
//    the outer size would make a window grow by its frame on every run.
//  - Centring and keeping on the screen use the outer size, which is what must fit.
//  - "The screen" is the whole screen (not the work area) that the owner, or else the form, is on;
//    its origin stands for the 0 of the rules, so a secondary screen behaves like the primary one.
//
// Ownership is the platform's owner link of a top-level window (the transient parent of its
// native window); the Qt object tree is left alone, so no window is deleted with its owner.
// A form takes part by declaring a property `parentWindow` (for SetMainWindowOwner) or
// `parentWindowL` (for SetWindowOwner) of type QObject*, as Q_PROPERTY(QObject* parentWindow
// MEMBER parentWindow) or as a dynamic property set in its constructor. The routines keep the
// previous owner there: a widget, the application object for "had no owner", or nullptr for
// "nothing kept". A form without the property keeps its owner.
//
// User-interface thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace tl {

inline constexpr int kTwipsPerPixel = 15;

// The settings section of remembered window positions, states and sizes (also the main window's
// splitter positions).
inline constexpr char kWindowPosSection[] = "WindowPos";

// The first main window: set by start-up when it creates it; the default owner of dialogs.
// Null before that and after the window is gone.
extern QPointer<QWidget> oMainForm;

// Twips to the nearest pixel, and pixels to twips.
int TwipsToPixels(double twips);
int PixelsToTwips(int pixels);

// Moves the form to its remembered Top and Left ("<form name>Top", "...Left"), or centres it on
// the screen when both are missing or 0; maximizes it when the remembered state is 2. A
// remembered minimized state is not restored.
void RestoreFormPosition(QWidget* form);

// Stores the window state (0 normal, 1 minimized, 2 maximized) and, for a normal window only, Top
// and Left: a maximized window keeps the position of its last normal use.
void SaveFormPosition(QWidget* form);

// Resizes the form to its remembered Width and Height (its current size where nothing is
// remembered); does nothing while it is minimized.
void RestoreFormSize(QWidget* form);

// Stores Width and Height of a normal window; a minimized or maximized one stores nothing.
void SaveFormSize(QWidget* form);

// Brings a restored window back onto the screen it is nearest to: a window larger than that
// screen's available area is made to fit it, and one lying partly or wholly outside it (a place
// remembered from another screen) is moved inside. A window on the screen is left as it is.
void KeepFormOnScreen(QWidget* form);

// Moves the form over owner (the whole screen when owner is null): mode 0 centred, mode 1 30
// pixels below and right of the owner's corner, any other mode at the screen's corner. Then a
// negative Left or Top becomes 0, and a form reaching past the right or bottom edge is pulled back
// to end at it (a form larger than the screen thus starts at a negative position). The form is
// not shown.
void PositionForm(QWidget* form, int16_t mode, const QWidget* owner = nullptr);

// Forgets every remembered position, state and size (the whole section). Failures are ignored.
void ResetWindowPositions();

// The top-level widget that the window-system window object windowObject (a QWindow) shows, or
// null: input from the window system reaches that object before any widget. Windows whose input a
// running statement lets through install it with ado::SetWindowObjectResolver.
QObject* TopLevelWidgetOfWindowObject(QObject* windowObject);

// bSet: oMainForm becomes the owner of form and the previous owner goes into its `parentWindow`;
// otherwise the owner kept in `parentWindow` is given back. Nothing without a main window.
// Every failure is ignored.
void SetMainWindowOwner(QWidget* form, bool bSet);

// The same with the window hwndOwner in place of the main window and `parentWindowL` in place of
// `parentWindow`. A null hwndOwner changes nothing, in either direction.
void SetWindowOwner(QWidget* form, QWidget* hwndOwner, bool bSet);

}  // namespace tl
