#pragma once
class QWidget;
namespace tl {

class clsBrowseTable;
namespace print {
class frmPrintPreview;
}

// Joins the print preview to the windows that print: the main window's print commands (Print,
// Print Preview, Page Setup) on the current table tab, and the Print buttons of the quick
// statistics window and the archive contents list. Run once at start-up.
void WirePrinting();

// The main window's print commands.
void RegisterPrintMenuHandlers();

// Opens a new preview window over owner and lays out tab (its grid, then its lineage) in it; the
// window. Nothing (null) for a tab that shows no table.
print::frmPrintPreview* PrintPreviewTab(QWidget* owner, clsBrowseTable* tab);

}  // namespace tl
