#pragma once
// Generated test values. A column's source is literal text with calls of eight generator
// functions in it; each call becomes one clsDGColumnFunction and its text a placeholder "%k".
// For every row the column asks each function for its value and puts the values into the text.
//
// Parameter texts carry "[key=value]" placeholders, which resolve to their values. Random draws
// come from one generator per table run, restarted from a fixed seed, so a definition produces
// the same values every time it is run.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <random>
#include <vector>

namespace tl::designer {

class clsDGColumn;

// The draws of one run: uniform in [0, 1), restarted from a fixed seed.
class DGRandom {
 public:
  static constexpr std::uint64_t kSeed = 20240501;
  DGRandom() { Restart(); }
  void Restart() { gen_.seed(kSeed); }
  double Next() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }
  // lo + floor(r * (hi - lo + 1)): for whole lo <= hi each of lo..hi equally likely; clamped to
  // the 32-bit range.
  std::int32_t RandomWhole(double lo, double hi);

 private:
  std::mt19937_64 gen_;
};

// "[key=value]" parts replaced by their values (a part without "=" by nothing), left to right,
// again from the start after each replacement. "\[" and "\]" stand for brackets inside values:
// they are not placeholders and come back as plain brackets. Before a bracket each pair of
// backslashes stands for one backslash ("\\]" is a backslash and a closing bracket); backslashes
// anywhere else are themselves.
QString ResolveParms(const QString& text);
// A value put inside "[key=value]": brackets escaped, and backslashes doubled where a bracket or
// the value's end follows them, so that it resolves back to itself ("C:\" ends its placeholder).
QString EscapeParmValue(const QString& value);

// The escape at text[i] by the rule above: its length (0: text[i] is no backslash), the text it
// stands for, and whether it took the bracket after its backslashes (an escaped bracket) or left it
// to be read as a bracket.
struct ParmEscape {
  qsizetype length = 0;
  QString literal;
  bool bracketTaken = false;
};
ParmEscape ReadParmEscape(const QString& text, qsizetype i);

// The placeholder whose "[" stands at open: its text, escapes read (inner), and the position of
// the first "]" after it that is not escaped (close). False when there is none.
bool ReadPlaceholder(const QString& text, qsizetype open, QString& inner, qsizetype& close);

class clsDGColumnFunction {
 public:
  enum Kind { Items = 0, RandomItems = 1, ItemFrom = 2, RandomItem = 3, RandomDate = 4, RandomNumber = 5,
              NumberSequence = 6, FixedValue = 7 };

  // parms: the call's arguments as written (quotes kept); resolved and converted here.
  bool Init(clsDGColumn* owner, int kind, const QStringList& parms);
  // Prepares a run of rows: item functions read their query's records over conn, ItemFrom finds
  // its column.
  bool ExecInit(const std::shared_ptr<ado::Connection>& conn, DGRandom* random);
  // The next row's value; false when it cannot be produced (past the query's last record, no
  // records, nothing linked); *why says which.
  bool Exec(QString& value, QString* why = nullptr);

  int fType = FixedValue;
  QStringList fParms;  // the resolved parameters, 0-based
  QString fnValue;

  // Records of an item function's query, as texts (null fields empty); the record the function
  // produced last (ItemFrom reads it).
  QStringList itemFields;
  std::vector<QStringList> itemRows;
  bool itemsOpen = false;
  long long currentItem = 0;

  static double ParmToDate(const QString& text);    // today's date when it is no date
  static double ParmToNumber(const QString& text);  // 0 when it is no number
  static QString NumberText(double v);

 private:
  clsDGColumn* oColumn = nullptr;
  clsDGColumnFunction* oItemsFunction = nullptr;
  DGRandom* random_ = nullptr;
  long long position_ = 0;  // Items: the next record
  double a_ = 0, b_ = 0;    // the two converted parameters
};

class clsDGColumn {
 public:
  // columns: the table's columns (this one is added by the caller after Init); type: the type
  // text, of which the class letter decides quoting ("N" unquoted, else quoted).
  bool Init(std::vector<clsDGColumn*>* columns, const QString& name, const QString& type, const QString& source);
  bool ExecInit(const std::shared_ptr<ado::Connection>& conn, DGRandom* random);
  // The row's value before quoting; false when a function could not produce its value.
  bool Exec(QString& value, QString* why = nullptr);
  // The value as an SQL literal: numbers as they are (an empty number as NULL), other classes
  // in single quotes with quotes inside doubled.
  QString Literal(const QString& value) const;

  QString colName, colType, colTypeNCD, colTypeParms, colSource, colSourceParms;
  double colTypeDecimals = 0;
  std::vector<clsDGColumn*>* oParent = nullptr;
  std::vector<std::unique_ptr<clsDGColumnFunction>> colFunctions;

 private:
  QString ParseSourceCalls(const QString& text);
  // The expression as literal pieces and placeholders: piece i, then function slots_[i] (0-based;
  // -1 none).
  QStringList pieces_;
  std::vector<int> slots_;
};

}  // namespace tl::designer
