#pragma once
// "Merge Document Templates": lists the mail-merge templates; in selection mode ("Select") one is
// chosen and its path left in MergeTemplateResult; otherwise templates are made as copies of
// another (in the user's data folder), renamed, removed and opened in the word processor.

#include "mailmerge/ui/MergeTemplates.h"
#include "shared/ui/FormRegistry.h"

#include <functional>

class QListWidget;
class QPushButton;

namespace tl::mm {

class frmMergeTemplates : public DialogForm {
  Q_OBJECT

 public:
  explicit frmMergeTemplates(QWidget* parent = nullptr);

  // (connection, table or "Select", main window). Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  void ListTemplates();

  QListWidget* lstTemplates = nullptr;
  QPushButton* cmdSelect = nullptr;
  QPushButton* cmdNew = nullptr;
  QPushButton* cmdRename = nullptr;
  QPushButton* cmdRemove = nullptr;
  QPushButton* cmdEdit = nullptr;
  QPushButton* cmdCancel = nullptr;

  // The input box (prompt, title, default) -> the answer, empty for Cancel; and the desktop's
  // open. Tests replace both.
  std::function<QString(const QString&, const QString&, const QString&)> askText;
  std::function<void(const QString&)> openFile;

  void cmdSelect_Click();
  void cmdNew_Click();
  void cmdRename_Click();
  void cmdRemove_Click();
  void cmdEdit_Click();
  void cmdCancel_Click();

 private:
  const MergeTemplate* Selected() const;
  QString AskName(const QString& prompt, const QString& title, QString preset);

  std::vector<MergeTemplate> templates_;
  QString lastAnswer_;
};

// Registers the template manager, the new-document dialog and the mail-merge window by name.
void InstallMergeTemplateForms();

}  // namespace tl::mm
