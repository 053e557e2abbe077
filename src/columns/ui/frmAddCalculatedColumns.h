#pragma once
// The calculated columns dialog: a name, a kind, a width (decimals, date mask) and a formula (or
// the source columns of the column-based kinds) per column, added to the current table with Add,
// as often as the user likes before Close. The formula builder is frmQuery in formula mode; the
// recent list keeps 30 definitions (settings section "AddCalculatedColumnsMRU"); formula files
// save and load one definition.

#include "columns/CalculatedColumn.h"
#include "shared/clsMRUTL.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmAddCalculatedColumns : public DialogForm {
  Q_OBJECT

 public:
  explicit frmAddCalculatedColumns(QWidget* parent = nullptr);
  ~frmAddCalculatedColumns() override;

  // (connection, table name, [parameter,] main window). False when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  // The actions of the buttons and lists, for the clicks and for tests.
  void SetUpKind();
  bool Add();
  void ApplyRecent(int index);
  void OpenFormulaBuilder();
  bool LoadFromFile(const QString& path);
  bool SaveToFile(const QString& path);
  bool changed() const { return changed_; }
  const clsMRUTL& Recent() const { return recent_; }

  QLineEdit* txtColumnName = nullptr;
  QComboBox* cmbTypes = nullptr;
  QLabel* lblWidthDecs = nullptr;
  QLineEdit* txtWidthDecs = nullptr;
  QComboBox* cmbColumns = nullptr;
  QComboBox* cmbColumns1 = nullptr;
  QPlainTextEdit* txtCriteria = nullptr;
  QPushButton* cmdCriteria = nullptr;
  QPushButton* cmdLoad = nullptr;
  QPushButton* cmdSave = nullptr;
  QComboBox* cmbRecent = nullptr;
  QPushButton* cmdAdd = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdHelp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void FillColumnCombo(QComboBox* list, const QString& type);
  void FillRecentList();
  void cmdLoad_Click();
  void cmdSave_Click();
  void cmdClear_Click();
  void cmdClose_Click();
  void Closing();
  CalculatedColumnDefinition Current() const;

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QPointer<QWidget> parentForm_;
  clsMRUTL recent_;
  bool loading_ = true;
  bool changed_ = false;
  bool closed_ = false;
};

// Files the dialog under its name "frmAddCalculatedColumns" (the Add Calculated Columns command).
void RegisterAddCalculatedColumnsForm();

}  // namespace tl
