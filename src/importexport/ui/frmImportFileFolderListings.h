#pragma once
// The file and folder listing dialog "Import File And Folder Listings": a base folder (typed,
// picked, or one of the special folders, which map to the desktop's XDG folders and are empty
// where this system has none), a mask, the two listing options and the two output options.
// Hidden while the listing runs; closed after a run that succeeded (recording its macro lines),
// shown again after one that did not.
//
// Settings (section "Settings"): LastFolderListPath, LastFolderListMask,
// LastFolderListFoldersOnly, LastFolderListIncludeSubFolders; the output options through the
// shared output-option settings.

#include "shared/ui/FormRegistry.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}

class frmImportFileFolderListings : public DialogForm {
  Q_OBJECT

 public:
  explicit frmImportFileFolderListings(QWidget* parent = nullptr);
  ~frmImportFileFolderListings() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QLineEdit* txtPath = nullptr;
  QComboBox* cmbSpecial = nullptr;
  QPushButton* cmdBrowseForFolder = nullptr;
  QLineEdit* txtMask = nullptr;
  QCheckBox* chkFoldersOnly = nullptr;
  QCheckBox* chkIncludeSubFolders = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdImport = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

  // The eight recorded lines of a listing.
  static QStringList MacroLines(const QString& path, const QString& mask, bool foldersOnly, bool sub, bool xls, bool table);

 public slots:
  void cmbSpecial_Click(int index);
  void cmdBrowseForFolder_Click();
  void cmdImport_Click();

 protected:
  void done(int result) override;

 private:
  std::shared_ptr<ado::Connection> conn_;
  std::vector<int> specialFolderIds_;
};

}  // namespace tl
