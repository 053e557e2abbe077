#pragma once
// src/designer/ui (tl_designer_ui): this designer window (command 20555), the column properties
// dialog (frmCreateTablesColumn.h) and the column links dialog (frmColLinks.h, command 1077),
// opened by name (DesignerForms.h: InstallDesignerForms).
//
// The table designer's window: the definition as an outline (tables under the definition file,
// columns under their tables), the commands that edit it, the .TableDef file commands, and
// Create Table(s), which creates and fills the tables on the main window's connection.

#include "designer/TableDefGrid.h"

#include "shared/ui/FormRegistry.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeView;

namespace tl {

namespace ado {
class Connection;
}

class frmCreateTablesColumn;

// The definition rows as an outline: the root row on top, table rows under it and column rows
// under their tables, by the rows' outline levels. Row r of the definition is the item whose
// internal id is r. The table-name cell of a table row can be edited in place.
class DefinitionOutlineModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit DefinitionOutlineModel(designer::TableDefGrid* grid, QObject* parent = nullptr);
  void Reload();  // after the rows changed
  QModelIndex IndexOfRow(int row, int column = 0) const;
  static int RowOf(const QModelIndex& index) { return index.isValid() ? static_cast<int>(index.internalId()) : -1; }

  // Asked before an edited table name is kept: false keeps the old name.
  std::function<bool(int row, const QString& name)> acceptName;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  designer::TableDefGrid* grid_;
  std::vector<int> parentOf_;               // by grid row; 0 for top-level rows
  std::vector<std::vector<int>> children_;  // by grid row; [0] the top level
};

class frmCreateTables : public DialogForm {
  Q_OBJECT

 public:
  explicit frmCreateTables(QWidget* parent = nullptr);
  ~frmCreateTables() override;

  // (connection, current table (not used), main window). True.
  bool Initialize(const std::vector<Variant>& args) override;

  // Called back by the column dialog when it saves.
  void UpdateColumnRow(int r, const QString& colName, const QString& colType, const QString& colDesc, const QString& colSource);
  void UpdateTableRow(int r, const QString& tableName, int nRows);
  void UpdateCommandStates();
  void UpdateCaption();
  int ConfirmSaveChanges(bool bAllowCancel);
  bool saveFile();

  // The commands (the buttons and menu entries run them).
  void cmdNewTable_Click();
  void cmdNewColumn_Click();
  void cmdDuplicate_Click();
  void cmdEdit_Click();
  void cmdDeleteColumn_Click();
  void cmdDeleteTable_Click();
  void cmdRenameTable_Click();
  void cmdUp_Click();
  void cmdDown_Click();
  void cmdNewTableDef_Click();
  void cmdOpen_Click();
  void cmdSave_Click();
  void cmdSaveAs_Click();
  void cmdGenerate_Click();

  // The current row and the selected block (rows of the definition).
  int CurrentRow() const;
  void SetCurrentRow(int r, int column = 1);
  void GetSelection(int& row, int& blockTop, int& blockRows) const;
  void SelectRows(int top, int count);

  designer::TableDefGrid& Grid() { return grid_; }
  const QString& TableDefFileName() const { return tableDefFileName_; }
  void SetTableDefFileName(const QString& path) { tableDefFileName_ = path; }
  bool Changed() const { return grid_.changed; }

  // Tests and the program: the file dialog (save: Save As; answers "" for Cancel) and the modal
  // display of the column dialog.
  static std::function<QString(QWidget* owner, bool save, const QString& title, const QString& start)> fileDialog;
  static std::function<void(frmCreateTablesColumn& dialog)> showColumnDialog;

  QTreeView* G = nullptr;
  QPushButton *cmdUp = nullptr, *cmdDown = nullptr, *cmdGenerate = nullptr, *cmdClose = nullptr, *cmdNewColumn = nullptr,
              *cmdEdit = nullptr, *cmdDuplicate = nullptr, *cmdDeleteColumn = nullptr, *cmdNewTable = nullptr,
              *cmdRenameTable = nullptr, *cmdDeleteTable = nullptr, *cmdNewTableDef = nullptr, *cmdOpen = nullptr,
              *cmdSave = nullptr, *cmdSaveAs = nullptr, *cmdTables = nullptr, *cmdColumns = nullptr;
  QLabel* lblGenerateRows = nullptr;
  QLineEdit* txtRows = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QMenu* mnuTablePopup = nullptr;
  QMenu* mnuColPopup = nullptr;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rebuild(int currentRow, int column = 1);
  void CurrentChanged();
  void LoadTableDefFile();
  void HideSourceColumn();
  void AutosizeGridWidths();
  QString AskFile(bool save);

  designer::TableDefGrid grid_;
  DefinitionOutlineModel* model_ = nullptr;
  std::shared_ptr<ado::Connection> conn_;
  QPointer<QWidget> parentForm_;
  QString tableDefFileName_;
  QString previousName_;
  bool bBusy = true;
  bool bFromKeyboard = false;
  bool closing_ = false;
};

void RegisterCreateTablesForm();

}  // namespace tl
