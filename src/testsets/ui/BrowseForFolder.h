#pragma once
// The folder dialog with a folder chosen beforehand (the test-set manager, the archive dialog and
// the import and export dialogs use it).

#include <QString>

class QWidget;

namespace tl {

// The chosen folder's path, or an empty text when the user cancels. bNewStyle: the resizable
// dialog that can also make new folders; otherwise the plain one.
QString BrowseForFolder(const QString& title, const QString& initialFolder, QWidget* owner = nullptr, bool bNewStyle = true);

}  // namespace tl
