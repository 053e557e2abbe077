/*
 * Shows Qt's folder chooser; the plain style uses Qt's own dialog, where the read-only option
 * keeps new folders from being made.
 */
#include "testsets/ui/BrowseForFolder.h"

#include <QFileDialog>

namespace tl {

QString BrowseForFolder(const QString& title, const QString& initialFolder, QWidget* owner, bool bNewStyle) {
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  if (!bNewStyle) options |= QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly;
  return QFileDialog::getExistingDirectory(owner, title, initialFolder, options);
}

}  // namespace tl
