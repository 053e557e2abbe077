#pragma once
// Program variables: named values from the "variables" section of the program data file
// ("brivex" + language code + ".dat" in the program folder, see ProgramDataFileName in
// clsLanguage.h), referred to in texts as %name%. Every web address the program opens is one
// (updateurl, produrl, contacturl, mdacurl), so addresses are data, not code.
//
// Four built-in references describe the running program and are replaced first, letter case
// ignored: %app.path% (ProgramFolder, ending in "/"), %app.major%, %app.minor% and %app.revision%
// (AppRevision below).
//
// Filled once by start-up, read-only afterwards. User-interface thread only.

#include <QHash>
#include <QString>

#include <memory>

namespace tl {

// The program's version. Major and minor are fixed per release and kept equal to the project
// version in the top-level CMakeLists.txt; the revision counts builds of a release.
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionRevision = 0;

// The revision "%app.revision%" stands for: kVersionRevision at start; the About box may lower it
// by one.
extern int AppRevision;

class clsResourceVariables {
 public:
  // The values keyed by name. Names compare without regard to letter case but exactly otherwise
  // (blanks are part of a name), so the keys are the names case-folded (ItemKey).
  QHash<QString, QString> Items;
  static QString ItemKey(const QString& name) { return name.toCaseFolded(); }

  // Adds one variable per line of Text: lines end with CR LF, and a last line without one is not
  // read (the tagged-section reader ends every line with CR LF). Blank lines and lines whose first
  // non-blank character is ";" are skipped. "name=value" splits at the first "=", blanks kept on
  // both sides; a line without "=", or starting with it, is a name with the empty value. A name
  // already present ends the load there: the lines before it stay loaded, the rest is not read.
  void Load(const QString& Text);

  // The value of the variable Item, else dflt.
  QString GetItem(const QString& Item, const QString& dflt = QString()) const;

  // srcString with its references replaced. "%" signs pair from the left, so in "%a%b%c%" only a
  // and c are looked up; a name that is no variable stays with its "%" signs. Passes repeat while
  // the text changes and still holds two "%", so a value referring to another variable is
  // resolved too; a cycle of references stops after a bounded number of passes.
  QString SubstituteVariables(const QString& srcString) const;

 private:
  // One pass; stops replacing once the text is longer than maxLength.
  QString SubstituteOnce(const QString& text, qsizetype maxLength) const;
};

// The program's variables; created and loaded by start-up, null before.
extern std::unique_ptr<clsResourceVariables> oResourceVariables;

}  // namespace tl
