#pragma once
// "Top/Bottom Items": the n rows with the largest or smallest values of one column of the current
// table, over the whole table or per group of up to three key columns, into
// "<table>TopItems" / "<table>BottomItems" (TopBottomItemsCommand). Opened modally by name
// ("frmTopN"). While macro recording is on a successful run records the automation object's
// TopBottomItems call, with the number of items as typed.

#include "analysis/reshape/ui/ReshapeForm.h"

namespace tl {

class frmTopN : public ReshapeForm {
  Q_OBJECT

 public:
  explicit frmTopN(QWidget* parent = nullptr);

  QListWidget* lstPColumns = nullptr;
  QRadioButton* optTop = nullptr;     // optOrderBy(1)
  QRadioButton* optBottom = nullptr;  // optOrderBy(0)
  QLineEdit* txtTop10 = nullptr;

 public slots:
  void cmdDone_Click() override;
  // The status protocol's member for routines that report to this dialog.
  void UpdateStatus(const QString& m1, const QString& m2);

 protected:
  void Fill() override;
};

}  // namespace tl
