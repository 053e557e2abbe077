#pragma once
// What the Merge Tables and Compare dialogs share: the two tables' names, three key rows pairing
// a column of table 1 with one of table 2 ("Group by", "Then by", "Then by"), a check-list of
// columns for each table with Check All and Clear, and the output options. Opened by name with
// (connection, table 1, table 2, main window).

#include "analysis/combine/CombineCommands.h"
#include "shared/ui/FormRegistry.h"

#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;
class frmMain;

class frmCombine : public DialogForm {
  Q_OBJECT

 public:
  ~frmCombine() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QLabel* lblPSheet = nullptr;
  QLabel* lblSSheet = nullptr;
  // Index 0 table 1, index 1 table 2.
  std::array<QComboBox*, 2> cmbPSortCol{};
  std::array<QComboBox*, 2> cmbSSortCol{};
  std::array<QComboBox*, 2> cmbTSortCol{};
  QListWidget* lstPColumns = nullptr;
  QListWidget* lstSColumns = nullptr;
  QPushButton* cmdPCheckAll = nullptr;
  QPushButton* cmdPCheckNone = nullptr;
  QPushButton* cmdSCheckAll = nullptr;
  QPushButton* cmdSCheckNone = nullptr;
  QCheckBox* chk2XLS = nullptr;
  QCheckBox* chk2TBL = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdHelp = nullptr;

 public slots:
  virtual void cmdDone_Click() = 0;

 protected:
  // keysCaption / columnsCaption: the captions of the key group and of the two column groups;
  // numericOnly: the check-lists offer number columns only.
  frmCombine(const QString& title, const QString& tablesCaption, const QString& keysCaption,
             const QString& columns1Caption, const QString& columns2Caption, bool numericOnly);

  // Keys of table i (0 or 1) from its three key lists, up to the first "None" or empty choice,
  // and its selected columns from its check-list.
  void TakeKeys(int i);
  void TakeColumns(int i);
  static QStringList Ticked(const QListWidget* list);
  // Runs the engine with the dialog out of reach. Without a result (nothing to save) the dialog
  // comes back with the user's choices; otherwise, after a successful run, the macro lines are
  // recorded while recording is on, and the dialog closes.
  void RunAndClose(const std::function<CombineOutcome()>& run, const std::function<QStringList()>& lines);

  // The box the subclass fills with its own options, below the column lists.
  QVBoxLayout* optionsLayout = nullptr;
  std::shared_ptr<ado::Connection> conn_;
  std::array<std::unique_ptr<clsADOTable>, 2> tables_;
  frmMain* parentForm_ = nullptr;

 private:
  bool numericOnly_ = false;
};

}  // namespace tl
