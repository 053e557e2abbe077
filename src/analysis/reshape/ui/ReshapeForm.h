#pragma once
// The frame the reshaping dialogs share: bound by name through the form factory with (connection,
// table, main window), a table object on the current table, rows of key columns each with an
// Ascending / Descending pair, a criteria field that opens the criteria builder when clicked, the
// two output boxes, and the run: the dialog is out of reach while its command runs, closes after
// a success and is handed back with every choice after a failure (the command has said why).

#include "shared/ui/FormRegistry.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmMain;

class ReshapeForm : public DialogForm {
  Q_OBJECT

 public:
  explicit ReshapeForm(QWidget* parent = nullptr);
  ~ReshapeForm() override;

  // (connection, table name[, parameter], main window): false when the table cannot be bound.
  bool Initialize(const std::vector<Variant>& args) override;

  // One key row: the column list (message 464 "None" first) and its order pair.
  struct KeyRow {
    QComboBox* column = nullptr;
    QRadioButton* ascending = nullptr;
    QRadioButton* descending = nullptr;
  };
  std::vector<KeyRow> keyRows;
  // optPrimarySort(0..): for key row k, element 2k-2 ascending and 2k-1 descending.
  std::vector<QRadioButton*> optPrimarySort;
  QLineEdit* txtCriteria = nullptr;
  QPushButton* cmdCriteria = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

  // The names of the checked items of a check list, in list order.
  static QStringList Checked(const QListWidget* list);

 public slots:
  void cmdCriteria_Click();
  virtual void cmdDone_Click() = 0;

 public:
  // A table object on args' connection (null: the main window's, then given back in conn) and
  // table name; null when the table cannot be bound.
  static std::unique_ptr<clsADOTable> BindTable(const std::vector<Variant>& args, std::shared_ptr<ado::Connection>& conn);

 protected:
  // Lists the table's columns in the dialog's controls; called once the table is bound.
  virtual void Fill() = 0;

  // A group of key rows captioned labels[i], the lists named names[i].
  QGroupBox* MakeKeyRows(const QString& caption, const QStringList& labels, const QStringList& names);
  // The criteria field and its button in a group "Where Criteria".
  QGroupBox* MakeCriteria(const QString& tip);
  // The buttons' column: Finished (tip doneTip), Cancel, Help, then extra, then a stretch.
  QLayout* MakeButtons(const QString& doneTip, const std::vector<QPushButton*>& extra = {});

  // The key rows' choices up to the first "None" or empty one; with withOrder a descending key is
  // its name followed by " DESC".
  QStringList Keys(bool withOrder) const;
  // The keys as the commands read them: element 0 empty.
  std::vector<Variant> KeyList() const;
  // Adds a checkable item.
  static void AddCheckItem(QListWidget* list, const QString& text, bool checked);

  // Runs the command with the dialog out of reach; a success closes it (accepted), a failure
  // hands it back with its choices.
  bool RunHidden(const std::function<bool()>& command);

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  frmMain* parentForm_ = nullptr;
};

}  // namespace tl
