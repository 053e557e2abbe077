#pragma once
// The data source of a test-set database: which data database its sets run against, and a macro
// and a system command meant to run before them (stored, not run). Everything is checked before
// anything is stored; Cancel stores nothing.

#include "shared/ui/FormRegistry.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}

class frmTestSetDataSource : public DialogForm {
  Q_OBJECT

 public:
  explicit frmTestSetDataSource(QWidget* parent = nullptr);
  ~frmTestSetDataSource() override;

  // args: the data connection, the test-set connection whose values are edited, the caller, and
  // optionally the folder of the test-set database (the user's test-set folder when left out),
  // where a database stored by its bare name lies.
  bool Initialize(const std::vector<Variant>& args) override;
  // Finished: the refusal (already shown), or empty when the values were stored and the dialog
  // closed.
  QString Done();

  QLineEdit *txtMDBPath, *txtMacro, *txtCommand;
  QCheckBox *chkMacro, *chkCommand;
  QPushButton *cmdBrowsePath, *cmdBrowseMacros, *cmdDone, *cmdCancel;

 private:
  std::shared_ptr<ado::Connection> oConn_, tConn_;
  QString folder_;
  bool bareName_ = false;
};

}  // namespace tl
