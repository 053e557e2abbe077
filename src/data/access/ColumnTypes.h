#pragma once
// Translation between the two type vocabularies of the program: ADO type numbers (AdoTypes.h),
// as the database side reports them, and the class letters its own logic works with: "N" number,
// "D" date, "C" everything else, treated as character data. Literal quoting, statistics, picker
// filters and number formats all follow the class letter, so this is its one definition.
// Also: classifying SQL type names typed by the user, the column clause of CREATE TABLE
// scripts, the type of a copied column and the displayed type names.
//
// All are pure functions on Variants, as their callers (grids, scripts, macros) hold type numbers
// in Variants. A type number that is Null, a text that is no number or not a whole number
// matches no listed type.

#include "shared/Variant.h"

namespace tl {

// "N", "D" or "C". Booleans, GUIDs, byte strings and adVarNumeric are "C"; every date and time
// type, time of day included, is "D". Callers compare the letter exactly.
Variant svColumnClass(const Variant& ADOType);

// True when the SQL type name contains "integer", "unsigned", "smallint" or "bigint" (letter
// case ignored, anywhere in the name: plain "int" and "tinyint" are not integer names here).
Variant svIsIntegerTypeName(const Variant& TypeName);

// Class letter of an SQL type name by the words it contains (anywhere, letter case ignored):
// number words first, so a name with both kinds of word is "N"; then "date"/"timestamp" for "D";
// else "C". "smallmoney" is "N", "datetime2" is "D", "int", "real", "bit", "time" are "C".
Variant svTypeNameClass(const Variant& TypeName);

// Type clause of one column in a CREATE TABLE script: Dialect 0 for MySQL, any other value for
// SQL Server. Precision is the width of text types. Empty text for types with no clause
// (adGUID and every unlisted number).
Variant svScriptColumnType(const Variant& ADOType, const Variant& Precision, const Variant& Scale,
                           const Variant& Dialect);

// Type number for a new table's column when a recordset is copied into a table: fixed-width and
// narrow text become adVarWChar, 8-bit and 64-bit signed integers adInteger, adDBDate and
// adDBTimeStamp adDate, adVarNumeric adDecimal. A listed type comes back as a 32-bit integer; any
// other value comes back exactly as given.
Variant svNewTableType(const Variant& ADOType);

// Displayed name of a type number: the ADO constant name for the common types, otherwise
// "Type_" followed by the number (also for some types that have a constant, such as adBigInt).
Variant svADOTypeConstName(const Variant& ADOType);

// The same as svADOTypeConstName; both names are called.
Variant svADOTypeName(const Variant& ADOType);

}  // namespace tl
