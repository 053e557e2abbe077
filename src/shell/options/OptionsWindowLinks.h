#pragma once
// What the Options dialog needs of the main window and of the themes object, in one place: the
// skin lists and the current choice, applying a theme through the command bars, the grid lines,
// the ribbon dump, and the refreshes the Options command runs after the dialog. Each one is a
// quiet no-op (or an empty answer) while the window or the themes object is not there (a window
// being built, a test without command bars).
//
// User-interface thread only.

#include <QString>
#include <QStringList>

namespace tl {

class frmMain;

// The skins found (the themes object's SkinArray without its count); empty without themes.
// Whether the skin lists are offered: the skins are the toolkit's styles here and are drawn on
// every version of the platform, so whenever the themes object has any.
bool ThemeSkinsOffered();
QStringList ThemeSkinNames();
// The chosen skin and variation (settings Style and StyleINI as the themes object holds them).
QString ThemeCurrentSkin();
QString ThemeCurrentSkinINI();
// The variations of the skin that was current when the themes object started (SkinINIArray).
QStringList ThemeStartupVariations();
// The variations of skin (GetSkinIniArray); empty for a name without any or not found.
QStringList ThemeVariationsOf(const QString& skin);

// The window's command bars apply skin and variation (and store them as Style and StyleINI);
// nothing without command bars.
void ApplyWindowThemes(frmMain* window, const QString& skin, const QString& skinINI);

// The window applies the stored GridLines setting to its grids and lists.
void ShowWindowGridLines(frmMain* window);

// The window's ribbon as a help map (one line per tab, group and control); empty without one.
QString WindowMenuDump(frmMain* window);

// Sets the state of every command on every loaded main window (EnableMenuItems by name).
void EnableMenuItemsOnAllMainWindows();

// The window's explorer loaded again from its open database, for the current folder.
void ReloadWindowTableList(frmMain* window);

// The window's document attachments made again (with a database open and documents allowed) or
// dropped, their list emptied.
void RefreshWindowAttachments(frmMain* window);

}  // namespace tl
