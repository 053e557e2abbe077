#pragma once
// The Split Column dialog: new columns derived in place from one text or date column of the
// current table (SplitColumn.h): its leftmost, rightmost or middle characters or its words, or
// the year, month, day or weekday of a date. The choices are checked before anything changes;
// the run detaches the current tab's grid, adds the columns in a fixed order up to the first
// failure, reloads the grid and closes. Opened modally by name ("frmSplitColumn") with the
// window's connection, the current table and the main window; the grid column selected when the
// command was launched (CurrentColumnName) is preselected.

#include "shared/ui/FormRegistry.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmSplitColumn : public DialogForm {
  Q_OBJECT

 public:
  explicit frmSplitColumn(QWidget* parent = nullptr);
  ~frmSplitColumn() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QGroupBox* Frame1 = nullptr;
  QListWidget* lstColumns = nullptr;
  QGroupBox* frameText = nullptr;
  QCheckBox* chkLeft = nullptr;
  QLineEdit* txtLeft = nullptr;
  QLineEdit* txtLeftN = nullptr;
  QCheckBox* chkRight = nullptr;
  QLineEdit* txtRight = nullptr;
  QLineEdit* txtRightN = nullptr;
  QCheckBox* chkMid = nullptr;
  QLineEdit* txtMid = nullptr;
  QLineEdit* txtMidStart = nullptr;
  QLineEdit* txtMidN = nullptr;
  QCheckBox* chkWords = nullptr;
  QLineEdit* txtWord = nullptr;
  QComboBox* cmbWordDelim = nullptr;
  QComboBox* cmbWordDelimAlt = nullptr;
  QLineEdit* txtWordMax = nullptr;
  QGroupBox* frameDate = nullptr;
  QCheckBox* chkYear = nullptr;
  QLineEdit* txtYear = nullptr;
  QCheckBox* chkMonth = nullptr;
  QLineEdit* txtMonth = nullptr;
  QCheckBox* chkDay = nullptr;
  QLineEdit* txtDay = nullptr;
  QCheckBox* chkDow = nullptr;
  QLineEdit* txtDow = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdDone_Click();
  void lstColumns_Click();

 private:
  // The checks of Done in their order; false after the first failing one (message shown, focus
  // moved). nChecked counts the ticked options.
  bool CheckOptions(int& nChecked);
  void RunSplits(const QString& column);

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QWidget* parentForm_ = nullptr;
  QString wordDelimiter_;
  QString wordDelimiterAlt_;
};

void RegisterSplitColumnForm();

}  // namespace tl
