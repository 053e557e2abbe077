#pragma once
// Tokens of the program's Access-flavoured SQL. The lexer only cuts the text; what a word means
// (keyword, function, name) is the parser's business, so a bracketed name never becomes a keyword
// and nothing inside a literal is ever looked at again.

#include <QString>

#include <vector>

namespace tl::jet {

enum class TokenKind {
  End,
  Name,      // a word, or a name in [brackets] or `backquotes` (quoted = true)
  Number,    // digits with optional fraction and exponent, as written
  String,    // '...' or "..." with the doubled quote undone
  Date,      // the text between # and #
  Symbol,    // ( ) , . ; * / \ ^ & + - = <> < > <= >= ! ?
};

struct Token {
  TokenKind kind = TokenKind::End;
  QString text;   // the name, number text, string value, date text or symbol
  bool quoted = false;
  int pos = 0;    // index of the token's first character in the statement
};

struct LexResult {
  std::vector<Token> tokens;  // ends with an End token when ok
  bool ok = true;
  QString error;
  int errorPos = -1;
};

LexResult LexJetSql(const QString& sql);

}  // namespace tl::jet
