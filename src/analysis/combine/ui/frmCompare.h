#pragma once
// The Compare dialog ("Compare Sheets"): lines up the current table (table 1) and a picked table
// (table 2) group by group on up to three key pairs, with the row counts of each side and the
// totals of the ticked number columns, through RunCompare (CombineCommands.h); while macro
// recording is on the run is recorded as tlm.Compare. A refused check or a comparison without
// rows leaves the dialog open with the user's entries.

#include "analysis/combine/ui/frmCombine.h"

namespace tl {

class frmCompare : public frmCombine {
  Q_OBJECT

 public:
  frmCompare();

 public slots:
  void cmdDone_Click() override;
};

}  // namespace tl
