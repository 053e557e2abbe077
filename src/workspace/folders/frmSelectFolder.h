#pragma once
// The folder picker: a fixed dialog with the database's folder tree and the buttons Select and
// Cancel. clsFolders::SelectFolder shows it; the chosen node's key comes back in PickedFolderKey
// and a cancel in bDialogCancelled. Closing the window by its frame or Esc counts as Cancel.
//
// User-interface thread only.

#include <memory>

#include "shared/ui/FormRegistry.h"

class QCloseEvent;
class QPushButton;
class QTreeWidget;

namespace tl {

class clsFolders;

inline constexpr char kFormSelectFolder[] = "frmSelectFolder";

class frmSelectFolder : public DialogForm {
  Q_OBJECT

 public:
  explicit frmSelectFolder(QWidget* parent = nullptr);

  // args: the database name. Draws the folders of the folder object set in `folders` below the
  // root node "DB=" + name. Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  void cmdSelect_Click();
  void cmdCancel_Click();

  clsFolders* folders = nullptr;
  QTreeWidget* TreeView1 = nullptr;
  QPushButton* cmdSelect = nullptr;
  QPushButton* cmdCancel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  bool answered_ = false;
};

// Files the folder picker in the form registry.
void RegisterFolderForms();

}  // namespace tl
