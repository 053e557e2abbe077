#pragma once
// The criteria and query builder. Opened by the main window's Query Table command it builds a
// condition (and optionally the output columns, their order and a row limit) over the current
// table and runs the query command on Finished. In criteria-only mode (the property
// bCriteriaOnly set before Initialize, as PickCriteria does) it edits a WHERE condition (QueryMode
// 0) or a calculated-column formula (QueryMode 1) and hands it back in CriteriaText, with
// bCriteriaCancelled after Cancel; nothing is run.
//
// Settings (section "Settings"): "WriteXLS", "WriteTBL" and "WriteQRY", read on opening and
// written by Finished.

#include "shared/ui/FormRegistry.h"
#include "sqltools/CriteriaEditing.h"
#include "sqltools/FunctionSections.h"

#include <QPointer>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmQuery : public DialogForm {
  Q_OBJECT
  Q_PROPERTY(bool bCriteriaOnly MEMBER bCriteriaOnly)

 public:
  explicit frmQuery(QWidget* parent = nullptr);
  ~frmQuery() override;

  // (connection, table name, [parameter,] calling window). False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  bool bCriteriaOnly = false;

  // The editing actions, as the clicks run them.
  void InsertExprText(const QString& text, int mode);
  void OperatorClick(int index);
  void ColumnDoubleClick(int row);
  void FunctionDoubleClick(int row);
  void SelectParamAtCaret();
  // The caret and selection of the editor, and its text.
  ExprEdit EditorState() const;
  void SetEditorState(const ExprEdit& e);
  // Status panels; m2 "n/a" leaves the second one alone.
  void UpdateStatus(const QString& m1, const QString& m2);

  // The output list and order list Finished passes to the query command.
  QString OutputFieldList() const;
  QString OrderByList() const;
  // The category k (0-based) chosen: fills the function list.
  void ChooseCategory(int k);

  QListWidget* lstColumns = nullptr;
  QComboBox* cmbFunctionTypes = nullptr;
  QListWidget* lstFunctions = nullptr;
  std::vector<QPushButton*> cmdOperators;
  QGroupBox* Frame8 = nullptr;
  QGroupBox* FrameCriterion = nullptr;
  QGroupBox* frameFormula = nullptr;
  QPlainTextEdit* txtExpr = nullptr;
  QGroupBox* frameOptions = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QCheckBox* chkLimitRows = nullptr;
  QLineEdit* txtLimit = nullptr;
  QCheckBox* chkSaveAsQuery = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdFields = nullptr;
  QPushButton* cmdOrder = nullptr;
  QPushButton* cmdHelp = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdClear = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QListWidget* lstSelectedColumns = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cmdDone_Click();
  void cmdCancel_Click();
  void cmdClear_Click();
  void cmdFields_Click();
  void cmdOrder_Click();
  void chk2TBL_Click();
  void chkSaveAsQuery_Click();

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QPointer<QWidget> parentForm_;
  int mode_ = 0;
  bool bBusy = false;
  bool bFillingCategories = false;
  std::vector<FunctionCategory> categories_;
  std::vector<QString> funcDescriptions_;
};

// Files the builder under its name "frmQuery" (the Query Table command and PickCriteria).
void RegisterQueryForm();

}  // namespace tl
