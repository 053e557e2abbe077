#pragma once
// Recursive-descent parser of the program's Access-flavoured SQL, with Jet's operator precedence:
// ^, unary -, * /, \, Mod, + -, &, comparisons (= <> < > <= >= Like Between In Is Null), Not,
// And, Or, Xor, Eqv, Imp. One statement per call; a trailing ";" is allowed. Parameters and the
// statements the program never sends (TRANSFORM, PARAMETERS, procedures) are refused with a
// message and the position where reading stopped.

#include "data/dialect/JetAst.h"
#include "data/dialect/JetLexer.h"

#include <QString>

namespace tl::jet {

struct ParseResult {
  bool ok = false;
  QString error;
  int errorPos = -1;  // index into the statement text
  Statement statement;
};

ParseResult ParseJetSql(const QString& sql);

// A word that is a name only when bracketed or backquoted (SELECT, VALUES, NULL ...).
bool IsReservedName(const Token& tok);

}  // namespace tl::jet
