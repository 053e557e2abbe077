#pragma once
// The three dialogs that change only how the columns of a table's tab grid are shown, at once
// while they are open: Hide/UnHide Columns, Format Columns (display format, alignment, width in
// twips, automatic width) and Arrange Columns (order). Item i of each list is grid column i (by
// place on screen). The tab keeps the resulting layout as it keeps any other.

#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"

#include <QPointer>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tl {


class frmGridColumnsBase : public DialogForm {
  Q_OBJECT

 public:
  frmGridColumnsBase(const QString& caption, QWidget* parent);
  // (connection, table key, [parameter,] main window). False when the key names no table.
  bool Initialize(const std::vector<Variant>& args) override;
  FlexGrid* grid() const { return grid_; }

  QListWidget* lstColumns = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdHelp = nullptr;

 protected:
  // Called per grid column while the list is filled.
  virtual void ItemAdded(QListWidgetItem* item, int col) { (void)item; (void)col; }
  virtual void Filled(int preselected) = 0;
  QPointer<FlexGrid> grid_;
  bool busy_ = false;
};

class frmHideColumns : public frmGridColumnsBase {
  Q_OBJECT

 public:
  explicit frmHideColumns(QWidget* parent = nullptr);
  void ShowAll(bool shown);
  QPushButton* cmdAll = nullptr;
  QPushButton* cmdNone = nullptr;

 protected:
  void ItemAdded(QListWidgetItem* item, int col) override;
  void Filled(int preselected) override;
};

class frmFormatColumns : public frmGridColumnsBase {
  Q_OBJECT

 public:
  explicit frmFormatColumns(QWidget* parent = nullptr);
  void ApplyFormat(const QString& text);
  void ApplyAlignment(const QString& text);
  void ApplyWidth(const QString& text);
  void AutoSize();
  void ColumnClicked(int row);

  QComboBox* cmbFormats = nullptr;
  QComboBox* cmbAlign = nullptr;
  QLineEdit* txtWidth = nullptr;
  QPushButton* cmdAutoSize = nullptr;

 protected:
  void Filled(int preselected) override;

 private:
  QList<int> SelectedColumns() const;
  void ShowWidth(int col);
};

class frmArrangeColumns : public frmGridColumnsBase {
  Q_OBJECT

 public:
  explicit frmArrangeColumns(QWidget* parent = nullptr);
  // to: -2 top, -1 up, 1 down, 2 bottom.
  bool Move(int to);
  QPushButton* cmdUp = nullptr;
  QPushButton* cmdDown = nullptr;
  QPushButton* cmdTop = nullptr;
  QPushButton* cmdBottom = nullptr;

 protected:
  void Filled(int preselected) override;

 private:
  void BringIntoView(int col);
};

void RegisterGridColumnForms();

}  // namespace tl
