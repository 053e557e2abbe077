#pragma once
// The column links window: the current table's columns to link from, and (empty) target lists.
// Modeless; the main window keeps one.

#include "shared/ui/FormRegistry.h"

#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;

namespace tl {

class clsADOTable;

class frmColLinks : public DialogForm {
  Q_OBJECT

 public:
  explicit frmColLinks(QWidget* parent = nullptr);
  ~frmColLinks() override;
  // (connection, table). False when the table cannot be opened.
  bool Initialize(const std::vector<Variant>& args) override;

  QComboBox* cmbLinkFromColumn = nullptr;
  QComboBox* cmbLinkToTable = nullptr;
  QComboBox* cmbLinkToColumn = nullptr;
  QListWidget* lstLinks = nullptr;
  QPushButton *cmdAdd = nullptr, *cmdClose = nullptr, *cmdRemove = nullptr;

 private:
  std::unique_ptr<clsADOTable> table_;
};

void RegisterColLinksForm();

}  // namespace tl
