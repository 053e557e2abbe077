#pragma once
// The workbook, Access and dBASE import dialog "Import": one kind per opening ("Excel", "MDB"
// or "dBASE"), a path (a workbook, an Access or working database file, a folder of .dbf files),
// its tables ticked and, per table, its columns; each ticked table imported into a new table of
// the open database and recorded. Workbooks go through the workbook provider, real Access files
// through the mdbtools driver (read-only), dBASE folders through the dBASE provider.
//
// Settings (section "Settings"): LastExcelImportPath, LastMDBImportPath, LastdBASEImportPath.

#include "shared/ui/FormRegistry.h"

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}

class frmImportISAM : public DialogForm {
  Q_OBJECT

 public:
  explicit frmImportISAM(QWidget* parent = nullptr);
  ~frmImportISAM() override;

  // args: connection, table key (not used), kind, main window.
  bool Initialize(const std::vector<Variant>& args) override;

  QGroupBox* FramePath = nullptr;
  QLineEdit* txtPath = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QListWidget* lstTables = nullptr;
  QListWidget* lstColumns = nullptr;
  QPushButton* cmdSelectAllTables = nullptr;
  QPushButton* cmdClearAllTables = nullptr;
  QPushButton* cmdSelectAllColumns = nullptr;
  QPushButton* cmdClearAllColumns = nullptr;
  QPushButton* cmdImport = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

  QString kind() const { return kind_; }
  // The kind when Initialize is given none ("frmImportdBASE" opens that way).
  QString defaultKind;
  QString BuildConnectionString() const;
  // "*" for every column, else the chosen ones as "[a],[b]"; empty when none is chosen.
  QString ColumnList(const QString& tableName) const;

  // The file or folder question of Browse; tests replace it (empty is Cancel).
  using PathChooser = std::function<QString(QWidget* owner, const QString& kind, const QString& start)>;
  static PathChooser SetPathChooser(PathChooser chooser);

 public slots:
  void LoadTableList();
  void cmdImport_Click();
  void cmdBrowse_Click();

 protected:
  void done(int result) override;

 private:
  void LoadColumnList(const QString& tableName);
  void CloseSource();
  struct TableColumns {
    QString name;
    QStringList columns;   // in catalogue order
    std::vector<int> state;  // 1 chosen, 0 not
  };
  TableColumns* Find(const QString& tableName);
  const TableColumns* Find(const QString& tableName) const;

  std::shared_ptr<ado::Connection> conn_;
  std::shared_ptr<ado::Connection> source_;
  QString kind_;
  bool loading_ = false;
  std::vector<TableColumns> tables_;
};

}  // namespace tl
