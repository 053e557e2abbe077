#pragma once
// Installs the import dialogs on the program, opened by name by the main window's File > Import
// commands: "frmImportCSV" (20250) and "frmImportFileFolderListings" (20270).

#include <functional>

class QWidget;

namespace tl {

void InstallImportForms();

// How the delimited text dialog shows its preview window: modally, owned by the dialog, until it
// is closed. Tests replace it so that nothing waits on a window; the previous one comes back.
using PreviewShower = std::function<void(QWidget* window, QWidget* owner)>;
PreviewShower SetPreviewShower(PreviewShower shower);

}  // namespace tl
