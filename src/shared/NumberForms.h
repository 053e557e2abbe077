#pragma once
// Which of two forms a set of number texts is written in: the one rule Convert to Number reads a
// column by and the import of a delimited file reads the file by.
//
// Each text counts once: read by the first form only, by the second only, by both (to the same
// number, or to different ones: a text that reads two ways) or by neither. A text one form alone
// reads decides: the form that reads more of those texts is chosen, the first on a tie. Where no
// text decides and some read two ways to different numbers ("1.250": 1250 or 1.25), nothing is
// chosen: the texts are undecided, and a reader asks or keeps them as they are, never guesses.
//
// A delimited file is read as a whole (FileNumberForms). Its two forms are the decimal comma
// after "." groups ("32.620,19", "7,25"; "1.250" is 1250) and the decimal point after "," groups
// ("1,234.50", "7919.37"; "1.250" is 1.25). Where the texts of its number columns decide one form
// only, every column is read in it; where they show both, each column by its own texts.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "shared/PersonText.h"

namespace tl {

// The texts of one column (or file) counted by how two forms read them.
struct NumberFormTally {
  long long texts = 0;       // every text counted
  long long both = 0;        // read by both forms (to the same number or not)
  long long firstOnly = 0;   // read by the first form alone
  long long secondOnly = 0;  // read by the second form alone
  long long twoWays = 0;     // read by both to different numbers

  void Count(bool first, bool second, bool differ) {
    ++texts;
    if (first && second) {
      ++both;
      if (differ) ++twoWays;
    } else if (first) {
      ++firstOnly;
    } else if (second) {
      ++secondOnly;
    }
  }
  void Merge(const NumberFormTally& o) {
    texts += o.texts;
    both += o.both;
    firstOnly += o.firstOnly;
    secondOnly += o.secondOnly;
    twoWays += o.twoWays;
  }
  // Some text reads in one form only.
  bool Decides() const { return firstOnly > 0 || secondOnly > 0; }
  // The form that reads more of the deciding texts; the first on a tie.
  bool FirstChosen() const { return firstOnly >= secondOnly; }
  // No text decides, and some read two ways to different numbers.
  bool Undecided() const { return !Decides() && twoWays > 0; }
};

// The two forms of a file's numbers, and their words in a recorded line ("Comma", "Point": the
// same in every session, the words Convert to Number records).
enum class FileNumberForm { Comma, Point };
QString FileNumberFormWord(FileNumberForm form);
// The form a word names (letter case and blanks around it ignored); nullopt for another word.
std::optional<FileNumberForm> FileNumberFormOfWord(const QString& word);

// How one column of a file is read.
enum class ColumnNumberChoice {
  Either,     // no text of it reads two ways to different numbers: as its texts are written
  Comma,      // in the decimal comma's form
  Point,      // in the decimal point's form
  Undecided,  // nothing decides, and texts read two ways
};

// The choice for each column of a file from the columns' tallies (the comma form first, the point
// form second; a column whose texts are no numbers counts nothing): where the whole file decides
// one form only, every column takes it; else each column its own (commaOnTie: the comma form on
// a tie, as in a session whose decimal separator is a comma).
std::vector<ColumnNumberChoice> FileNumberForms(const std::vector<NumberFormTally>& columns, bool commaOnTie);

// Whether the session's decimal separator is no point (the session reads "1.250" as 1250).
bool CommaSession();

// Reads a text as a file holds it (UTF-8) in the two forms of a file's numbers, as a person's
// number is read in that form (PersonNumberReader: its grouping rule, the session's currency
// sign) and written plainly: no sign but a leading "-", no "+", no exponent, no leading zero
// before a whole part other than a lone 0, at most 15 significant digits (a double holds it as
// written). Texts of digits with one separator are read without making a string of them.
class FileNumberReader {
 public:
  FileNumberReader();
  std::optional<double> Read(FileNumberForm form, const char* utf8, int size) const;
  // Which forms read the text, and whether they read it to different numbers (Read's answers,
  // without making the numbers of a plain text).
  struct Forms {
    bool comma = false;
    bool point = false;
    bool twoWays = false;
  };
  Forms FormsOf(const char* utf8, int size) const;

 private:
  PersonNumberReader comma_;
  PersonNumberReader point_;
};

}  // namespace tl
