#pragma once
// "Subtotals": subtotal rows on the grid of the table tab that was current when the window opened
// (the root main window's), for display only: the user picks a group column and a numeric total
// column, and Total shows, after each run of equal group values, a grey bold row with the sum
// (SubtotalsModel over the grid's rows); a later Total replaces the earlier rows. The window stays
// open for further groupings. It holds the grid weakly: once the tab has closed, Total is
// disabled. Opened without modality by name ("frmSubtotals") with (connection, tab key).

#include "shared/ui/FormRegistry.h"

#include <QPointer>

#include "shared/ui/FlexGrid.h"

#include <memory>

class QComboBox;
class QPushButton;

namespace tl {

namespace ado {
class Connection;
}
class clsADOTable;

class frmSubtotals : public DialogForm {
  Q_OBJECT

 public:
  explicit frmSubtotals(QWidget* parent = nullptr);
  ~frmSubtotals() override;

  bool Initialize(const std::vector<Variant>& args) override;

  QComboBox* cmbGroupBy = nullptr;
  QComboBox* cmbTotalOn = nullptr;
  QPushButton* cmdTotal = nullptr;
  QPushButton* cmdClose = nullptr;

  // The grid the subtotals go to; null once its tab has closed.
  FlexGrid* Grid() const { return grid_; }

 public slots:
  void cmdTotal_Click();
  void cmdClose_Click();

 private:
  // The grid's own rows again, without subtotal rows.
  void RemoveSubtotals();

  std::shared_ptr<ado::Connection> conn_;
  std::unique_ptr<clsADOTable> table_;
  QPointer<FlexGrid> grid_;
};

}  // namespace tl
