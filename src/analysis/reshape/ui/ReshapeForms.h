#pragma once

namespace tl {

// Files the reshaping dialogs and the subtotals window with the form factory by name: "frmSort",
// "frmSummarize", "frmTopN" and "frmSubtotals".
void InstallReshapeForms();

}  // namespace tl
