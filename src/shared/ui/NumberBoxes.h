#pragma once
// Dialog boxes that take a number: what a person typed, read in the session's form
// (ReadPersonNumber), and refused with a message naming the box when it does not read; the number
// a setting keeps for a box, in machine form, and the box's text made from it again.

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace tl {

// The caption a form label gives its box: without the access key's "&" and the closing colon
// ("# of Sample &Items:" names the box "# of Sample Items").
QString BoxCaption(const QString& label);

// The number typed in a box. An empty box reads as `empty` (nothing given: refused as any other
// text). A text that does not read shows PersonNumberRefusal naming the box by `caption`, gives
// the focus back to the box (its text as typed) and answers nothing.
std::optional<double> ReadNumberBox(QLineEdit* box, const QString& caption, std::optional<double> empty = 0.0);
// The same for a text typed elsewhere (an editable list, an input box, a grid cell); focus, when
// given, takes the focus back.
std::optional<double> ReadNumberText(const QString& text, const QString& caption, QWidget* focus = nullptr,
                                     std::optional<double> empty = 0.0);

// A count typed in a box (rows, items, matches, widths, decimals): as ReadNumberBox, and a fraction
// is refused too (PersonCountRefusal naming the box), never cut to the whole number below it.
std::optional<double> ReadCountBox(QLineEdit* box, const QString& caption, std::optional<double> empty = 0.0);

// Which form numbers that read two ways are written in, asked with `question`: the buttons
// "1.234,5" (cmdCommaForm), pointCaption (cmdPointForm) and Cancel, the default.
enum class AskedNumberForm { Cancelled, Comma, Point };
AskedNumberForm AskNumberFormBox(QWidget* parent, const QString& title, const QString& question, const QString& pointCaption);
std::optional<double> ReadCountText(const QString& text, const QString& caption, QWidget* focus = nullptr,
                                    std::optional<double> empty = 0.0);

// What a setting keeps of a box's text: the number in machine form, or the text as typed when it
// does not read (an empty box stays empty).
QString NumberBoxSetting(const QString& typed);
// A box's text from such a setting: a machine number in the session's form, anything else as kept.
QString NumberBoxFromSetting(const QString& stored);

}  // namespace tl
