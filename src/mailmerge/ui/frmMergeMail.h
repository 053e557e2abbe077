#pragma once
// src/mailmerge/ui (tl_mailmerge_ui): the mail merge's windows, opened by name: the template
// manager (frmMergeTemplates.h), the new-document dialog (frmMergeNew.h) and this window, which
// the workspace shows beside the word processor when a mail-merge document is opened; and the
// window capture behind the automation object's Snag (clsSnagIt.h).
//
// "Mail Merge": the window of one mail-merge document. The recipient table and the merge
// (line-item) table with their ID fields, each letter placeholder mapped to a column with an
// optional format, fixed values for other placeholders, the joined data, and Save, Preview (the
// first two recipients) and Merge (every recipient, with status and Cancel) over the engine
// `wMM`. The letters are written as a new .odt beside the document and opened in the desktop's
// word processor.

#include "mailmerge/clsTLMailMerge.h"
#include "shared/ui/FormRegistry.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTableWidget;

namespace tl::mm {

class frmMergeMail : public DialogForm {
  Q_OBJECT

 public:
  explicit frmMergeMail(QWidget* parent = nullptr);
  ~frmMergeMail() override;

  // (connection, the document's tab key, the document, the main window). False, after the
  // engine's message, when the document holds no configuration block.
  bool Initialize(const std::shared_ptr<ado::Connection>& objConn, const QString& tblName,
                  const std::shared_ptr<DocumentHost>& ooWordDoc, QWidget* pForm);
  // Opened by name for a document: (connection, the document's path as its key, main window).
  // Reads the document, then LoadMM and SetDirty(False) as the main window does.
  bool Initialize(const std::vector<Variant>& args) override;
  void LoadMM();
  void SetDirty(bool bD);

  std::shared_ptr<ado::Connection> oConn;
  std::shared_ptr<DocumentHost> oWordDoc;
  std::unique_ptr<clsTLMailMerge> wMM;
  QString wordDoc;
  QString wordDocName;
  QString BrowserKey;
  QWidget* parentForm = nullptr;
  bool bDirty = false;
  bool bLoading = false;

  QComboBox* cmbRecipientTable = nullptr;
  QComboBox* cmbMergeTable = nullptr;
  QComboBox* cmbRecipientID = nullptr;
  QComboBox* cmbMergeID = nullptr;
  QTableWidget* rGrid = nullptr;
  QTableWidget* mGrid = nullptr;
  QTableWidget* oGrid = nullptr;
  QTableWidget* pGrid = nullptr;
  QGroupBox* framePreview = nullptr;
  QPushButton* cmdPreview = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdTemplates = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdRefreshPreviewGrid = nullptr;
  QPushButton* cmdReset = nullptr;
  QPushButton* cmdResetOther = nullptr;

  // Opening a finished document in the word processor, and the template manager; tests replace
  // both.
  std::function<void(const QString&)> openFile;
  std::function<void()> showTemplates;
  // The last merged or previewed document.
  QString lastOutput;

  bool StoreMappings(bool bValidate);
  bool FillPreview();
  void cmdRefreshPreviewGrid_Click();
  void cmdPreview_Click();
  void cmdDone_Click();
  void cmdSave_Click();
  void cmdReset_Click();
  void cmdResetOther_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void TableChosen(bool recipient);
  bool ClosedCheck();
  // Before a merge: true when every merge field is mapped, else after the user, told which
  // fields would print "n/a", chose to merge anyway.
  bool UnmappedFieldsAccepted();
  bool RunMerge(const QString& output, long long maxPages, bool withStatus);
  std::shared_ptr<ado::Recordset> rs_;
};

// The loaded mail-merge window of the document key, or null.
frmMergeMail* FindMergeMail(const QString& key);

}  // namespace tl::mm
