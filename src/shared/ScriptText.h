#pragma once
// Script text made from the program's own names and values. Every line the macro recorder,
// the test-set converter or any other writer of script text builds from a table name, a column
// name or a typed value goes through ScriptLiteral, so that no name can end a string early,
// break a line or slip code of its own into the script.

#include <QString>

namespace tl {

// A valid VBScript expression that evaluates to text: the text between double quotes with every
// inner double quote doubled. Line breaks, tabs and other control characters cannot stand inside
// a string literal; they are joined in as Chr(n) (for example "a" & Chr(13) & Chr(10) & "b").
// More than 64 pieces go in parenthesised groups, so that the expression stays shallow enough
// for the interpreter however many line breaks the text holds. The empty text gives "".
QString ScriptStringLiteral(const QString& text);

// A literal for a value typed by the user: bare when the text is a number that reads back as the
// same text (12, -3, 0.5; not 007, 1.50, +2, 1e3 or a blank-padded number, which a script would
// turn into another text), else ScriptStringLiteral(text).
QString ScriptLiteral(const QString& text);

}  // namespace tl
