#pragma once
// The Split By Group and Split By Date dialogs: the user picks up to three group columns, or a
// date column and the date part, and the output options; the split itself is the engine's
// (SplitTable.h), run on the dialog's own connection. A split that answers false (nothing to
// split, the count not confirmed) hands the dialog back with its choices; a split that ran closes
// it and, while a macro is recorded, records the call. Opened modally by name ("frmSplitByGroup",
// "frmSplitByDate") with the window's connection, the current table and the main window.

#include "shared/ui/FormRegistry.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

// The set-up arguments of the split dialogs (connection, table name[, parameter], main window):
// table bound to the named table on that connection, conn the connection it uses (the default
// connection when none was given), parent the main window. False when the table cannot be bound.
bool BindDialogTable(const std::vector<Variant>& args, std::shared_ptr<ado::Connection>& conn,
                     std::unique_ptr<clsADOTable>& table, QWidget*& parent);

// What both dialogs share: the bound table, the output options and the buttons.
class frmSplitBase : public DialogForm {
  Q_OBJECT

 public:
  ~frmSplitBase() override;

  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;
  QWidget* parentForm = nullptr;

 protected:
  explicit frmSplitBase(QWidget* parent);
  // Output options, connection, table object, main window; false when the table cannot be bound.
  bool Bind(const std::vector<Variant>& args);
  // The run once the choices are valid: the dialog is out of reach while split runs; true closes
  // it with the lines recorded.
  void RunAndClose(const std::function<bool()>& split, const std::function<QStringList()>& lines);

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
};

class frmSplitByGroup : public frmSplitBase {
  Q_OBJECT

 public:
  explicit frmSplitByGroup(QWidget* parent = nullptr);

  // (connection, table name[, parameter], main window)
  bool Initialize(const std::vector<Variant>& args) override;

  QComboBox* cmbPSortCol = nullptr;
  QComboBox* cmbSSortCol = nullptr;
  QComboBox* cmbTSortCol = nullptr;
  // Row k (1..3): element 2k-2 "Ascending", 2k-1 "Descending".
  std::array<QRadioButton*, 6> optPrimarySort{};

 public slots:
  void cmdDone_Click();
};

class frmSplitByDate : public frmSplitBase {
  Q_OBJECT

 public:
  explicit frmSplitByDate(QWidget* parent = nullptr);

  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstPColumns = nullptr;
  // "By Year", "By Month", "By Day", "Day of Week".
  std::array<QRadioButton*, 4> optSplitByDate{};

 public slots:
  void cmdDone_Click();
};

void RegisterSplitTableForms();

}  // namespace tl
