#pragma once
// The Adjust Columns dialog: a column and one of the thirteen adjustments (AdjustColumnCommand),
// checked before the call, run on the dialog's own connection between releasing and reloading
// the table's tab, recorded as six macro lines. The same dialog duplicates, deletes and renames
// the chosen column and opens the regular expression tester on up to 50 of its values from the
// tab's grid. The last choices are kept in the settings section "Settings". A conversion to
// Number of a column whose texts read two ways, none deciding, asks which form they have first
// and sends the answer as the parameter's form word.

#include "columns/ColumnCommands.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmRegExpTest;

class frmAdjustColumns : public DialogForm {
  Q_OBJECT

 public:
  explicit frmAdjustColumns(QWidget* parent = nullptr);
  ~frmAdjustColumns() override;

  // (connection, table name, [parameter,] main window). False when the table cannot be bound or
  // has no columns.
  bool Initialize(const std::vector<Variant>& args) override;

  int GetAdjustOption() const;
  // The parameter the chosen adjustment sends.
  QString AdjustmentParameter() const;
  bool Adjust();
  bool Duplicate();
  bool DeleteColumn();
  bool RenameColumn();
  // A tester filled as the "..." button opens it (not shown).
  std::unique_ptr<frmRegExpTest> MakeTester();
  void SetUpColumnType();
  bool adjusted() const { return bAdjusted_; }

  // The input box of Rename (prompt, title, proposed answer); nullopt for Cancel.
  std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askName;

  QListWidget* lstColumns = nullptr;
  std::array<QRadioButton*, 13> optSpaces{};
  QLineEdit* txtFind = nullptr;
  QLineEdit* txtReplace = nullptr;
  QCheckBox* chkUseRegExp = nullptr;
  QPushButton* cmdRegExpTest = nullptr;
  QComboBox* cmbColTypes = nullptr;
  QLabel* lblWidth = nullptr;
  QLineEdit* txtWidth = nullptr;
  QLabel* lblDecs = nullptr;
  QLineEdit* txtDecs = nullptr;
  QPushButton* cmdDuplicate = nullptr;
  QPushButton* cmdDeleteColumn = nullptr;
  QPushButton* cmdRenameColumn = nullptr;
  QPushButton* cmdAdjust = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

 protected:
  void done(int result) override;

 private:
  void OptionChosen();
  void SetOption(int code);
  void FillColumns(const QString& select, bool lastWhenMissing);
  bool Rebind();
  // The form of an undecided column's texts as the person answers it; nothing on Cancel.
  std::optional<NumberTextForm> AskNumberForm(const QString& column, const UndecidedNumbers& undecided);
  QString SelectedColumn() const;
  void Closing();

  QButtonGroup* options_ = nullptr;
  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QPointer<QWidget> parentForm_;
  bool bAdjusted_ = false;
  bool closed_ = false;
};

void RegisterAdjustColumnsForm();

}  // namespace tl
