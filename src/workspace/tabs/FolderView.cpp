/*
 * Lists one folder through a read-only file system model. Activating a folder and pressing
 * Backspace both lead to SetFolder, which moves the model's and the view's root together, then
 * emits FolderChanged.
 */
#include "workspace/tabs/FolderView.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>

namespace tl {

FolderView::FolderView(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
  model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
  model_->setReadOnly(true);
  setModel(model_);
  setRootIsDecorated(false);
  // Folders are entered by activation, not unfolded in place, so the list stays flat.
  setItemsExpandable(false);
  setSortingEnabled(true);
  sortByColumn(0, Qt::AscendingOrder);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformRowHeights(true);
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  header()->resizeSection(0, 280);
  connect(this, &QTreeView::activated, this, [this](const QModelIndex& index) {
    const QString path = model_->filePath(index);
    if (QFileInfo(path).isDir())
      SetFolder(path);
    else
      emit FileActivated(path);
  });
}

bool FolderView::SetFolder(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) return false;
  // Absolute and cleaned, so that keyPressEvent can recognise the root by comparing with "/".
  folder_ = QDir::cleanPath(info.absoluteFilePath());
  model_->setRootPath(folder_);
  setRootIndex(model_->index(folder_));
  emit FolderChanged(folder_);
  return true;
}

void FolderView::keyPressEvent(QKeyEvent* event) {
  // At the root or before the first SetFolder, the base view gets the key; otherwise it ends here,
  // even if cdUp fails.
  if (event->key() == Qt::Key_Backspace && !folder_.isEmpty() && folder_ != QLatin1String("/")) {
    QDir up(folder_);
    if (up.cdUp()) SetFolder(up.absolutePath());
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace tl
