#pragma once

namespace tl {

// Installs the workbook output in the windows (Convert Table To Worksheet, the result grids' copy
// to a worksheet) and joins the analyses' copy of a result table to it.
void WireWorkbookOutput();

}  // namespace tl
