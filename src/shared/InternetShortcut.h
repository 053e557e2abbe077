#pragma once
// Internet shortcut files (".url") and desktop links (".desktop"): the web address they hold.

#include <QString>

namespace tl {

// The web address the file holds on its "URL=" line (any letter case; the first one counts);
// empty when it cannot be read or holds none.
QString InternetShortcutAddress(const QString& path);

}  // namespace tl
