#pragma once
// The Edit commands of a main window on its current table tab (copy, paste, filter, go to row),
// the enabling of Paste as the Edit menu opens, and what a table grid does with keys, the right
// mouse button, the pointer over its headings and an edited cell.
//
// Every way to paste (the keys, the menu, the grid's popup) passes one gate, PasteAllowed: the
// database allows pasting (property AllowPaste, else the setting of that name, 1) and the tab is
// a table tab open for writing. Copy and paste use one clipboard form: cells separated by tabs,
// rows by line feeds (FlexGrid::Clip).
//
// User-interface thread only.

#include <QString>

#include <memory>

namespace tl {

namespace ado {
class Connection;
struct FieldInfo;
}
class Variant;
class WorkspaceWindow;
class clsBrowseTable;
class frmMain;

// The most rows Copy takes when the selection covers every row.
inline constexpr int kMaxCopyRows = 2500;

// Whether the database of window allows pasting into grids (AllowPaste is 1).
bool AllowPasteSetting(const frmMain& window);

// The one paste gate: AllowPaste and a table tab open for writing.
bool PasteAllowed(const frmMain& window, const clsBrowseTable* tab);

// Copy: the selected block of the current tab's grid to the clipboard. A selection of every row
// that holds more than kMaxCopyRows rows is refused with a message. False when nothing was copied.
bool CopyGridSelection(WorkspaceWindow& window);

// Paste: the clipboard text into the current tab's grid, from the selection's top left cell;
// nothing unless PasteAllowed. The number of cells written.
int PasteIntoGrid(WorkspaceWindow& window);

// Applies criteria as the filter of tab (the empty text shows every row) and sets the data
// control's caption, the table list's tooltip and the tab's remembered filter. A filter that
// runs and finds no row shows "No rows found"; one the database refuses shows its refusal in
// words (LastErrorInWords). Either leaves the tab unfiltered, its caption, tooltip and remembered
// filter cleared with it. The rows shown.
int ApplyTableFilter(WorkspaceWindow& window, clsBrowseTable& tab, const QString& criteria);

// Whether criteria, the filter dialog's answer, runs as a filter of table on conn: empty when
// it does (whether or not a row meets it), else the database's refusal in words. The filter
// dialog asks before it closes, so that a refused formula stays in it to be mended.
QString TableFilterError(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& criteria);

// Filter Table: the filter dialog on the current tab's table, then ApplyTableFilter with its
// answer (nothing when it was cancelled).
void FilterTable(WorkspaceWindow& window);

// The row a Goto Row answer names: the number at its start in the session's form (0 without one),
// rounded to the nearest whole number with halves to the even neighbour.
int GotoRowNumber(const QString& answer);

// Goto Row with the answer given: that data row becomes current (and scrolled to when hidden).
// False, with a beep, when the grid has no such row; nothing for an empty answer.
bool GotoRow(clsBrowseTable& tab, const QString& answer);

// The script line that repeats an edit of a grid cell (grid row, column on screen).
QString GridEditScriptLine(int row, int col, const QString& value);

// The tooltip of a heading: the column's type name, its size or precision, and its display
// format. Empty when the tab is still counting rows or the column is not the table's.
QString ColumnHeadingTooltip(const clsBrowseTable& tab, int col);
// The same text for a column of ADO type `type` described by column, shown in format: the type
// name, then "(precision.Auto) " for currency, "(precision.scale) " for other numbers,
// "(size) " for text and " " for anything else, then format.
QString HeadingTypeTooltip(const Variant& type, const ado::FieldInfo& column, const QString& format);

// Connects the grid of control index of window to the handlers above (keys, right button,
// heading tooltips, recording of edits). Run once per grid as its tab opens.
void WireGridEvents(WorkspaceWindow& window, int index);

// Registers the Edit commands' menu handlers.
void RegisterEditMenuHandlers();

}  // namespace tl
