#pragma once
// Names a screen reader (and any tool driving the desktop's accessibility interface) reads for
// the controls of a window, so that every control has a name of its own.
//
// A control (button, check box, option button, text field, combo box, spin box, list, tree,
// grid, slider) that has no accessible name set by its window is named, in this order, by:
//  - the label whose buddy it is; a label standing beside it in its layout (to its left in a
//    row, or in the cell above in a grid, or just before it in a column) becomes its buddy when
//    the label has no buddy yet and shows no mnemonic (so nothing drawn changes);
//  - the title of the group box it sits in;
//  - its own text (buttons; a text of punctuation only, such as "...", gives way to the tooltip);
//  - its tooltip, then its placeholder text; the one list, grid or text box of a window that
//    nothing names is named as the window is; then its object name in words ("lstColumns" is
//    "Columns").
// Where several controls of one window end up with one name, each is told apart by the title of
// its group box ("Stats (Column To Total)"), else by its tab page, else by the label before it,
// else by the field or check box of another kind before it in its box ("Ascending (Then by)"),
// else by its kind ("Recipient Table (grid)" beside the "Recipient Table" combo box), else by a
// number. Names the window set itself are kept as they are.
//
// Combo boxes read the name so given (Qt alone reads a combo box's current text as its name on
// Linux), and their current text as their value.
//
// Grids name their columns by their model's horizontal header, which is what the grid shows
// as its headings; a grid that draws its headings in its first row keeps them in its header too.

class QWidget;

namespace tl {

// Names the controls of window (its own pages and tab pages; the controls inside other windows
// it owns are theirs). Run again after controls changed: the names it gave before are worked
// out afresh, those set by the window stay.
void NameControlsForScreenReaders(QWidget* window);

// Runs NameControlsForScreenReaders on window each time it is shown, after its own show handling.
void NameControlsWhenShown(QWidget* window);

// From now on, every dialog of the program (a plain QDialog or one of its own classes) that does
// not name its controls when shown already is named so each time it is shown, as a DialogForm is.
// Needs the application object; the program calls it once at start.
void NameEveryDialogsControlsWhenShown();

// Whether w is a control that a person operates (and so needs a name): a button, check box,
// option button, text field, combo box, spin box, list, tree, grid or slider, that is not a part
// of another control (the text field of a combo box, a grid's header or cell editor).
bool IsNamedControl(const QWidget* w);

}  // namespace tl
