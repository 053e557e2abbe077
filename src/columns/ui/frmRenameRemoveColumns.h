#pragma once
// Rename Columns (one column at a time, through an input box) and Remove Columns (every selected
// column, in list order, stopping at the first that cannot be dropped). Both work on the
// dialog's own connection, release and reload the table's tab around each change and record
// their macro lines.

#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QListWidget;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmColumnListDialog : public DialogForm {
  Q_OBJECT

 public:
  frmColumnListDialog(const QString& caption, bool several, QWidget* parent = nullptr);
  ~frmColumnListDialog() override;
  bool Initialize(const std::vector<Variant>& args) override;

  QListWidget* lstColumns = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

 protected:
  void FillColumns();
  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QPointer<QWidget> parentForm_;
};

class frmRenameColumns : public frmColumnListDialog {
  Q_OBJECT

 public:
  explicit frmRenameColumns(QWidget* parent = nullptr);
  bool Rename();
  // The input box (prompt, title, proposed answer); nullopt for Cancel.
  std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askName;
  QPushButton* cmdRename = nullptr;
};

class frmRemoveColumns : public frmColumnListDialog {
  Q_OBJECT

 public:
  explicit frmRemoveColumns(QWidget* parent = nullptr);
  ~frmRemoveColumns() override;
  // The number of columns removed; stops at the first failure.
  int Remove();
  QPushButton* cmdRemove = nullptr;

 protected:
  void done(int result) override;

 private:
  bool reloaded_ = false;
};

void RegisterRenameRemoveColumnsForms();

}  // namespace tl
