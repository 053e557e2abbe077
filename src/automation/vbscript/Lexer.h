#pragma once
// The tokenizer of the script language: identifiers (keywords are identifiers the parser knows),
// numbers, texts, #date# literals, operators, and the ends of statements. Comments are dropped;
// a " _" at the end of a line joins it to the next. Every token keeps its line and column
// (1-based) and its place in the text, so that errors point at it and the prefix rewrite can
// edit the text around it.

#include "automation/vbscript/ScriptError.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tl::vbs {

enum class Tok {
  End,      // end of the text
  Newline,  // end of a line (also the end of a comment)
  Colon,    // statement separator
  Ident,    // identifier or keyword; `key` holds it in lower case
  Number,   // value holds Integer, Long or Double
  String,   // value holds the text
  Date,     // value holds the date
  Op,       // operator or punctuation; `key` holds it: + - * / \ ^ & = <> < > <= >= ( ) ,
  Dot,      // "." right after a name or ")" (member access)
  WithDot,  // "." starting a member of the With object
};

struct Token {
  Tok kind = Tok::End;
  QString text;  // as written (identifiers without brackets)
  QString key;   // identifiers: lower case; operators: the operator
  Variant value;
  int line = 1;
  int col = 1;
  int offset = 0;  // position in the source text
  int length = 0;
};

// Splits text into tokens, ending with one Tok::End. Throws ScriptError for an unterminated
// text or date literal or a character the language has no use for.
std::vector<Token> Tokenize(const QString& text);

// Rewrites the identifiers `from` (matched exactly, letter case included) that stand right before
// a member dot into `to`: "sv.ExecSQL" becomes "tlm.ExecSQL", while "mysv.x", "sv" alone, "SV.x"
// and text inside string literals and comments stay as they are. A text that does not tokenize
// is returned unchanged (the engine reports its error when it runs).
QString RewriteObjectPrefix(const QString& text, const QString& from, const QString& to);
// The same for several names at once, in one pass over the text (time linear in its length).
QString RewriteObjectPrefixes(const QString& text, const QStringList& from, const QString& to);

}  // namespace tl::vbs
