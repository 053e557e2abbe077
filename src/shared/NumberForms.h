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

#include "shared/PersonText.h"

#include <optional>
#include <string_view>
#include <vector>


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
// file, when given, is what the whole file's texts decide (every value of every column, also of
// columns that end as text); else the columns' tallies together.
std::vector<ColumnNumberChoice> FileNumberForms(const std::vector<NumberFormTally>& columns, bool commaOnTie,
                                                const NumberFormTally* file = nullptr);

// Whether the session's decimal separator is no point (the session reads "1.250" as 1250).
bool CommaSession();

// A text as a file holds it (UTF-8) in the two forms of a file's numbers, read in one pass over
// its bytes, never through a QString. A number is written plainly apart from the forms accounting
// programs write: digits with the form's decimal separator (a digit on each side of it) and its
// groups of thousands ("." in the comma's form, "," in the point's, and in both a blank, U+00A0,
// U+202F or an apostrophe: one kind of group in a text; a group follows one to three digits not led
// by a zero, then exactly three), a sign ("-" or "+" before, "-" after, or the whole in
// parentheses for a negative), and a currency sign ("$", "€", any of Unicode's currency signs) or a
// three-letter code ("EUR") before or after, blanks around them allowed. No exponent, no leading
// zero before a whole part other than a lone 0 ("007" is no number), at most 15 significant digits
// (a double holds it as written). "1,234." and "1.234," are no number in either form.
struct FileNumberText {
  bool comma = false;    // the decimal comma's form reads it
  bool point = false;    // the decimal point's form reads it
  bool twoWays = false;  // both read it, to different numbers ("1.250": 1250 or 1.25)
  // The currency sign or code it carries (a view into the text; empty: none).
  std::string_view currency;
};
FileNumberText ClassifyFileNumber(const char* utf8, int size);
// The text read in one form; nullopt where that form does not read it.
std::optional<double> ReadFileNumber(FileNumberForm form, const char* utf8, int size);

// The words a file writes for a missing number among numbers: "NULL", "null", "N/A", "n/a",
// "#N/A" (exactly). A column of numbers holds Null for them.
inline bool IsNullWord(std::string_view t) {
  if (t.size() < 3 || t.size() > 4 || (t[0] != 'N' && t[0] != 'n' && t[0] != '#')) return false;
  return t == "NULL" || t == "null" || t == "N/A" || t == "n/a" || t == "#N/A";
}

// The readings above as an object (kept for the readers that hold one).
class FileNumberReader {
 public:
  std::optional<double> Read(FileNumberForm form, const char* utf8, int size) const {
    return ReadFileNumber(form, utf8, size);
  }
  // Which forms read the text, and whether they read it to different numbers.
  struct Forms {
    bool comma = false;
    bool point = false;
    bool twoWays = false;
  };
  Forms FormsOf(const char* utf8, int size) const {
    const FileNumberText t = ClassifyFileNumber(utf8, size);
    return {t.comma, t.point, t.twoWays};
  }
};

}  // namespace tl
