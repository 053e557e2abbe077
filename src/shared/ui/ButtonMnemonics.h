#pragma once
// A button's mnemonic (Alt+V of "Sa&ve Password") clicks the button at once, program-wide. The
// toolkit on its own shows the press for a tenth of a second and clicks only then, so a key typed
// right after the mnemonic (Return, which accepts the dialog) would act before the click and find
// the box not yet ticked. A mnemonic that more than one control of the window shares still only
// moves the focus among them, as the toolkit does.

namespace tl {

// From now on every check box, option button and push button clicks the moment its mnemonic is
// typed, taking the focus where the toolkit would give it (a check box or option button that
// takes focus on a click). Needs the application object; calling it again does nothing. The
// program calls it as the application object is made.
void ClickButtonsAtOnceOnTheirMnemonics();

// Whether ClickButtonsAtOnceOnTheirMnemonics is in force.
bool ButtonsClickAtOnceOnTheirMnemonics();

}  // namespace tl
