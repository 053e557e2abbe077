#pragma once
// "Group Summary": the current table summarised by up to three group columns into
// "<table>Summary" (GroupSummary): the groups' row counts, totals of the ticked numeric columns
// (with their statistics when "Include Statistics" is ticked), extra columns carried along, an
// optional where criterion and an order by a total or the count. Opened modally by name
// ("frmSummarize"). While macro recording is on a successful run records the automation object's
// Summarize call (which carries neither statistics, extra columns nor orders).

#include "analysis/reshape/ui/ReshapeForm.h"

namespace tl {

class frmSummarize : public ReshapeForm {
  Q_OBJECT

 public:
  explicit frmSummarize(QWidget* parent = nullptr);

  QListWidget* lstPColumns = nullptr;  // numeric columns to total
  QComboBox* cmbOrderBy = nullptr;
  QRadioButton* optAscending = nullptr;   // optOrderBy(0)
  QRadioButton* optDescending = nullptr;  // optOrderBy(1)
  QCheckBox* chkStats = nullptr;
  QPushButton* cmdFields = nullptr;
  // The extra columns, never shown: the field picker reads and rewrites it by name.
  QListWidget* lstSelectedColumns = nullptr;

  // Every way the dialog closes stores "Include Statistics".
  void done(int result) override;

 public slots:
  void cmdDone_Click() override;
  void cmdFields_Click();

 protected:
  void Fill() override;
};

}  // namespace tl
