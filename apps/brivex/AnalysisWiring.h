#pragma once

namespace tl {

// Installs the analyses and joins their output to the audit trail and the workbook output.
void WireAnalyses();

}  // namespace tl
