#pragma once
// Column types of working databases kept in SQLite files.
//
// SQLite stores whatever type text a column is declared with and derives from it only an affinity
// (how values are coerced on the way in). The type text the program writes therefore does two jobs
// at once: it names the ADO type the column stands for, read back by AdoTypeOfDeclared, and it gives
// SQLite the affinity under which values are stored as Jet would store them. A long text column
// declared "MEMO" would get NUMERIC affinity and turn the text '123' into the number 123; declared
// "LONGTEXT" it gets TEXT affinity. Single-precision columns are declared "FLOAT4" rather than
// "REAL", because "REAL" columns written by other SQLite tools hold 64-bit values and must read
// back as adDouble, not be narrowed to adSingle.
//
// Reading the types of foreign SQLite tables ("int", "text", "numeric", no type at all) goes through
// the same function; whatever it cannot place falls back on SQLite's own affinity rules.

#include "data/ado/AdoTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace tl {

// A column type in the vocabulary of the rest of the program (Field.Type, DefinedSize, Precision,
// NumericScale). Sizes follow what the OLE DB providers report: DefinedSize is the width in
// characters for text, in bytes for binary and the storage size for numbers; Precision and
// NumericScale are 255 for types that have none.
struct AdoColumnType {
  int type = adVariant;
  long definedSize = 0;
  int precision = 255;
  int numericScale = 255;
};

// How SQLite coerces values stored into a column, by its declared type text.
enum class SqliteAffinity { Integer, Text, Blob, Real, Numeric };

// A Jet column type (as written in CREATE TABLE / ALTER TABLE) translated for SQLite.
struct SqliteColumnDecl {
  QString declared;      // the type text to write: "VARCHAR(50)", "LONGTEXT", "INTEGER" ...
  bool counter = false;  // COUNTER / AUTOINCREMENT: becomes INTEGER PRIMARY KEY AUTOINCREMENT
  bool text = false;     // a text column: the program gives it COLLATE NOCASE
  AdoColumnType ado;
};

// The SQLite declaration of a Jet type name. typeName is the name's words upper- or mixed-case
// ("Text", "DOUBLE PRECISION", "VarChar"); args are the numbers in parentheses after it (size, or
// precision and scale). nullopt for a name that is no Jet type. TEXT without a size is TEXT(255).
std::optional<SqliteColumnDecl> SqliteDeclFromJetType(const QString& typeName, const std::vector<int>& args);

// The declared type text the program writes for an ADO type. Empty text (no type, no affinity)
// for adVariant, adEmpty and types without a column form.
QString SqliteDeclaredType(int adoType, long definedSize = 0, int precision = 0, int numericScale = 0);

// The ADO type of any declared type text, canonical or foreign. No type at all gives adVariant.
AdoColumnType AdoTypeOfDeclared(const QString& declaredType);

// SQLite's affinity rules (contains INT -> Integer; CHAR, CLOB, TEXT -> Text; BLOB or nothing ->
// Blob; REAL, FLOA, DOUB -> Real; anything else -> Numeric).
SqliteAffinity AffinityOfDeclared(const QString& declaredType);

// Text types (char, varchar, long varchar, their wide forms, BSTR): the ones compared ignoring case.
bool IsTextAdoType(int adoType);
// Long text (memo) types.
bool IsLongTextAdoType(int adoType);
// Number types, Currency and Decimal included; not Boolean, not dates.
bool IsNumberAdoType(int adoType);
// Date and time types.
bool IsDateAdoType(int adoType);

}  // namespace tl
