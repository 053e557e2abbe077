#pragma once
// The Column Statistics dialog: the user ticks columns of the current table, may give where
// criteria and the output options, and runs in one go the column statistics and, when asked, the
// outlier extraction and the outlier columns of the same columns (ColumnStatistics.h,
// Outliers.h). Opened modally by name ("frmStats") with the window's connection, the current
// table and the main window. While macro recording is on each run is recorded as a macro call.
// After a failure the dialog stays with the user's entries so the run can be tried again.

#include "shared/ui/FormRegistry.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmMain;

class frmStats : public DialogForm {
  Q_OBJECT

 public:
  explicit frmStats(QWidget* parent = nullptr);
  ~frmStats() override;

  // (connection, table name[, parameter], main window)
  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstColumns = nullptr;
  QPushButton* cmdCheckAll = nullptr;
  QPushButton* cmdCheckNone = nullptr;
  QLineEdit* txtCriteria = nullptr;
  QPushButton* cmdCriteria = nullptr;
  QCheckBox* chkOutliers = nullptr;
  QLineEdit* txtOutliers = nullptr;
  QCheckBox* chkAddOutliers = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  void cmdDone_Click();
  void cmdCriteria_Click();
  void CheckAll(bool checked);

 private:
  // The run of Done once the entries are valid; false when an engine failed.
  bool Run(const QString& table, const QStringList& columns);

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  frmMain* parentForm_ = nullptr;
};

void RegisterStatsForm();

}  // namespace tl
