#pragma once
// The Access functions and aggregates of the program's SQL dialect, registered on an SQLite
// connection so that statements the dialect translator passes through compute what they compute on
// the desktop database engine.
//
// Values: SQLite INTEGER, REAL, TEXT and NULL stand for Long/LongLong, Double, String and Null.
// Dates are OLE date numbers (REAL); a function taking a date also accepts a date text, and a
// function giving a date gives the OLE number. Booleans come back as -1 and 0.
//
// Nulls: a Null argument gives a Null result (except in Nz, IsNull, IIF, Switch, Choose, the
// aggregates and JetConcat, whose rules say otherwise). The engine shows an error in the one cell
// where a conversion meets a Null; SQLite cannot fail one cell, and failing the whole statement for
// one missing value would stop an analysis the engine completes, so the cell is Null here.
//
// Errors: what VB raises (CLng('abc'), Mid(s, 0), 1 / 0) fails the statement with VB's message:
// "Type mismatch", "Overflow", "Division by zero", "Invalid procedure call or argument",
// "Invalid pattern string".
//
// Text comparison inside InStr, InStrRev, Replace and StrComp ignores letter case unless the
// compare argument is 0 (binary), as in the engine, whose queries compare text that way.
//
// JetFixedSum(x, scale) and JetFixedAvg(x, scale) are the dialect's own aggregates for Sum and Avg
// of a DECIMAL column with decimals: the values added as whole units of the scale, so a total is the
// decimal sum and an average's half goes to the even digit by its decimal value (JetDialect.h).
//
// Built-ins of the same name and argument count are replaced: round, abs, trim, ltrim, rtrim,
// replace, instr, hex, exp, log (natural), date(), time(), iif, format. Function names need no
// particular case; SQLite 3.40 parses Left, Right and IsNull only as quoted names ("Left"(x, 2)),
// because LEFT, RIGHT and ISNULL are keywords there.

struct sqlite3;

namespace tl {

// Registers every function on the connection. False when SQLite refused one (the connection is then
// unusable for the dialect and the caller should report it).
bool RegisterJetFunctions(sqlite3* db);

}  // namespace tl
