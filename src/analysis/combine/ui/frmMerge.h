#pragma once
// The Merge Tables dialog: joins the current table (table 1) with a picked table (table 2) on up
// to three key pairs, keeping the rows of table 1 that match, those that do not, and optionally
// the rows of table 2 that match nothing; or pairs rows whose single keys lie within a band of
// edit distances (fuzzy matching). The result is written, copied, kept and recorded through
// RunMerge (CombineCommands.h); while macro recording is on the run is recorded as tlm.Merge.
// A refused check leaves the dialog open with the user's entries.

#include "analysis/combine/ui/frmCombine.h"

class QLineEdit;

namespace tl {

class frmMerge : public frmCombine {
  Q_OBJECT

 public:
  frmMerge();
  bool Initialize(const std::vector<Variant>& args) override;

  std::array<QCheckBox*, 3> chkOptions{};
  QCheckBox* chkFuzzy = nullptr;
  QComboBox* cmbSensyLower = nullptr;
  QComboBox* cmbSensyUpper = nullptr;
  QLineEdit* txtMaxMatches = nullptr;
  QCheckBox* chkSaveAsQuery = nullptr;

  int SensyLower = 0;
  int SensyUpper = 3;
  int MaxMatches = 10;

 public slots:
  void cmdDone_Click() override;

 private:
  // "Save As Query" only where the join is one statement over both kinds of rows of table 1.
  void UpdateSaveAsQueryOption();
};

}  // namespace tl
