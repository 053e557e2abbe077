#pragma once
// Icons looked up once per process. A theme icon is found by searching the theme's folders, and a
// standard icon of the style is made from its image files, each time it is asked for; a main
// window asks for the same few dozen on every build (its ribbon, its lists and tabs). The icons
// are kept until the icon theme (its name, fallback or search folders) or the style changes, so
// that a changed theme or style is asked again.

#include <QIcon>
#include <QStringList>
#include <QStyle>

namespace tl {

// The icon of the first of the names the icon theme knows; a null icon when it knows none.
QIcon ThemeIcon(const QStringList& names);

// The application style's standard icon.
QIcon StandardIcon(QStyle::StandardPixmap pixmap);

}  // namespace tl
