#pragma once
// "New Mail Merge Document": the user picks a template, the recipient table, the merge
// (line-item) table and the Recipient ID field of each. The dialog only collects and checks the
// choices; the main window makes the document from them. It leaves MergeTemplateResult (the
// template's path, or "@templates" for the template manager), PickedTables (elements 1 to 4:
// recipient table, its ID field, merge table, its ID field; PickedTableCount 4) and
// bDialogCancelled (Cancel).

#include "data/ado/Ado.h"
#include "mailmerge/ui/MergeTemplates.h"
#include "shared/ui/FormRegistry.h"

#include <memory>

class QComboBox;
class QPushButton;

namespace tl::mm {

class frmMergeNew : public DialogForm {
  Q_OBJECT

 public:
  explicit frmMergeNew(QWidget* parent = nullptr);

  // (connection, table (not used), main window). Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  void ListTemplates();
  void ListTables();

  QComboBox* lstTemplates = nullptr;
  QComboBox* cmbRecipientTable = nullptr;
  QComboBox* cmbMergeTable = nullptr;
  QComboBox* cmbRecipientID = nullptr;
  QComboBox* cmbMergeID = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdTemplates = nullptr;
  QPushButton* cmdCancel = nullptr;

  void cmdDone_Click();
  void cmdTemplates_Click();
  void cmdCancel_Click();

 protected:
  void done(int r) override;

 private:
  void TableChosen(QComboBox* tables, QComboBox* ids);

  std::shared_ptr<ado::Connection> objConn_;
  QWidget* parentForm_ = nullptr;
  std::vector<MergeTemplate> templates_;
};

}  // namespace tl::mm
