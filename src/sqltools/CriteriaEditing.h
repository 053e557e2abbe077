#pragma once
// The editing rules of the criteria and formula builder, on a plain text with its caret and
// selection, so that the dialog and the tests apply the same rules: where a pressed operator, a
// double-clicked column or function goes, what blank surrounds it, and which function parameter
// is selected next. Positions given as "position" are 1-based character positions; selStart is
// the number of characters before the caret or the selection.

#include <QString>

namespace tl {

struct ExprEdit {
  QString text;
  int selStart = 0;
  int selLength = 0;
};

// Mode 0 inserts a word (operator, value, column, date, or the pair of double quotes of the
// quote button); mode 1 a function entry "Name(param1,param2)" whose first parameter is selected.
void InsertExprText(ExprEdit& e, const QString& text, int mode);

// The length of the function parameter that starts at position nStart: characters up to a ","
// or ")" outside nested parentheses, or to the end.
int FindNextFuncParm(const QString& sExpr, int nStart);

// The greatest position from p down to 1 whose character is in set; 0 when p <= 0, when the
// character at p is ")" or when there is none.
int FindCharBackward(const QString& text, int p, const QString& set);
// The first position from p (1 when p is 0) whose character is in set outside nested
// parentheses; 0 when the end comes first.
int FindCharForward(const QString& text, int p, const QString& set);

// A double click: selects the whole function parameter around the caret. False (nothing
// changed) when the caret is not inside a function's parentheses.
bool SelectParamAtCaret(ExprEdit& e);

// The text Finished hands back: in condition mode (0), on a back-end whose Like takes "%" and "_"
// (the servers), the "*" and "?" of quoted Like operands become "%" and "_". A formula (mode 1)
// is handed back unchanged, because its quoted texts are values, not patterns; so is a condition
// for the working database, whose Like takes "*" and "?" itself.
QString FinishedCriteriaText(const QString& text, int queryMode, bool ansiWildcards = true);

// Whether the Like of a back-end (by its dbType) takes "%" and "_": every server; not the working
// database ("JET") or a workbook ("EXCEL"), which read Like as the desktop engine does.
bool UsesAnsiWildcards(const QString& dbType);

}  // namespace tl
