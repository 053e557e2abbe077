#pragma once
// The view of a folder tab: the files and folders of one folder of the file system, as the
// desktop's file manager lists them (name, size, kind, date). Double-clicking a folder goes into
// it; double-clicking a file asks the owner to open it (FileActivated), as the window opens any
// other document. Backspace goes up one folder.
//
// User-interface thread only.

#include <QString>
#include <QTreeView>

class QFileSystemModel;

namespace tl {

class FolderView : public QTreeView {
  Q_OBJECT

 public:
  explicit FolderView(QWidget* parent = nullptr);

  // Shows folder (an existing folder; "/" for the whole computer). False, showing nothing new,
  // when it is no folder.
  bool SetFolder(const QString& folder);
  // The folder shown; empty before the first SetFolder.
  QString Folder() const { return folder_; }

 signals:
  void FileActivated(const QString& path);
  void FolderChanged(const QString& folder);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QFileSystemModel* model_;
  QString folder_;
};

}  // namespace tl
