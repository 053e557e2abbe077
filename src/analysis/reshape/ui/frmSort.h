#pragma once
// "Sort To New Table": the current table's ticked columns, ordered by up to six keys, into
// "<table>Sorted" (SortCommand). Opened modally by name ("frmSort"). While macro recording is on
// a successful run records the automation object's Sort call.

#include "analysis/reshape/ui/ReshapeForm.h"

namespace tl {

class frmSort : public ReshapeForm {
  Q_OBJECT

 public:
  explicit frmSort(QWidget* parent = nullptr);

  QListWidget* lstPColumns = nullptr;
  QPushButton* cmdPCheckAll = nullptr;
  QPushButton* cmdPCheckNone = nullptr;

 public slots:
  void cmdDone_Click() override;
  void CheckAll(bool checked);

 protected:
  void Fill() override;
};

}  // namespace tl
