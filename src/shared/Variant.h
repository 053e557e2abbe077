#pragma once
// The program's one value type: a tagged value with the conversion and comparison rules of
// VB's Variant. Strings are UTF-16 (QString), so positions and lengths count as VB counts them.
//
// Kinds carry VB's VarType numbers so that scripts and stored files see the same codes.
// Dates are OLE dates: days since 1899-12-30 with the time of day as the fraction; before that
// day the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
// Currency is a 64-bit integer in units of 1/10000.
//
// Two families of conversions, both reading a number text in machine form only (a point, no grouping,
// in every session: data, SQL functions, stored values, settings, members' arguments):
//  - the lenient readers (ToDouble, ToString, ToBool, ToLong ...) never fail: Empty and Null
//    read as 0, "" or False, a text that is no number reads as 0. Data code uses them.
//  - the VB conversions (CDbl, CLng, CStr, CBool, CDate, CCur, CInt, CByte) follow VB and throw
//    VbError (13, 6, 94). A person's text: ParseUserNumber (the script's conversions), ReadPersonNumber.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tl {

enum class VarType : int {
  Empty = 0,
  Null = 1,
  Integer = 2,   // 16-bit
  Long = 3,      // 32-bit
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Object = 9,
  Error = 10,
  Boolean = 11,
  Decimal = 14,  // not produced here; reserved for drivers that report it
  Byte = 17,
  LongLong = 20,
  Array = 8192,
};

// A VB runtime error: number as VB numbers it (13 type mismatch, 6 overflow, 94 invalid use of
// Null, 9 subscript out of range, 5 invalid procedure call) and its description.
class VbError : public std::runtime_error {
 public:
  VbError(int number, const QString& description);
  int Number() const { return number_; }
  QString Description() const { return description_; }

 private:
  int number_;
  QString description_;
};

// Currency: the value times 10000, exactly.
struct Currency {
  int64_t scaled = 0;
  static Currency FromDouble(double v);  // rounds half to even at the 4th decimal
  double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

// An OLE date number.
struct OleDate {
  double value = 0.0;
  friend bool operator==(OleDate a, OleDate b) { return a.value == b.value; }
};

// Host objects (automation object, script objects) derive from this; the interpreter's
// dispatch interface extends it. Here it only needs to exist and be comparable by identity.
class DispatchObject {
 public:
  virtual ~DispatchObject() = default;
  virtual QString TypeName() const { return QStringLiteral("Object"); }
};

class Variant;

// A VB array: one or more dimensions, each with its lower and upper bound, stored row-major
// in one vector. Copying a Variant that holds an array copies the array (VB semantics); the
// storage is shared until one side writes.
struct VArray {
  std::vector<std::pair<int, int>> bounds;  // (lower, upper) per dimension; upper < lower means empty
  std::vector<Variant> items;
};

class Variant {
 public:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  struct ErrorTag {
    int32_t code = 0;
    friend bool operator==(ErrorTag a, ErrorTag b) { return a.code == b.code; }
  };

  Variant() = default;  // Empty
  Variant(bool b) : v_(b) {}
  Variant(int16_t i) : v_(i) {}
  Variant(int i) : v_(static_cast<int32_t>(i)) {}
  Variant(uint8_t b) : v_(b) {}
  Variant(long long i) : v_(static_cast<int64_t>(i)) {}
  Variant(long i) : v_(static_cast<int64_t>(i)) {}
  Variant(float f) : v_(f) {}
  Variant(double d) : v_(d) {}
  Variant(Currency c) : v_(c) {}
  Variant(OleDate d) : v_(d) {}
  Variant(const QString& s) : v_(s) {}
  Variant(QString&& s) : v_(std::move(s)) {}
  Variant(const char* s) : v_(QString::fromUtf8(s)) {}
  Variant(const QDateTime& dt);
  Variant(std::shared_ptr<DispatchObject> o) : v_(std::move(o)) {}

  static Variant Null() { Variant v; v.v_ = NullTag{}; return v; }
  static Variant Empty() { return Variant(); }
  static Variant Error(int32_t code) { Variant v; v.v_ = ErrorTag{code}; return v; }
  static Variant Date(double ole) { return Variant(OleDate{ole}); }
  // A one-dimensional array with bounds lower..upper, every element Empty.
  static Variant MakeArray(int lower, int upper);
  // A one-dimensional array 0..n-1 holding the given values.
  static Variant FromList(const std::vector<Variant>& values);
  static Variant FromStringList(const QStringList& values);

  VarType Type() const;
  // VB's TypeName: "Empty", "Null", "Integer", "Long", "Double", "String", "Variant()" ...
  QString TypeName() const;

  bool IsEmpty() const { return v_.index() == 0; }
  bool IsNull() const { return std::holds_alternative<NullTag>(v_); }
  bool IsString() const { return std::holds_alternative<QString>(v_); }
  bool IsBool() const { return std::holds_alternative<bool>(v_); }
  bool IsDate() const { return std::holds_alternative<OleDate>(v_); }
  bool IsArray() const { return std::holds_alternative<std::shared_ptr<VArray>>(v_); }
  bool IsObject() const { return std::holds_alternative<std::shared_ptr<DispatchObject>>(v_); }
  bool IsError() const { return std::holds_alternative<ErrorTag>(v_); }
  // A number kind: Integer, Long, LongLong, Byte, Single, Double, Currency (not Boolean, not Date).
  bool IsNumber() const;
  // VB's IsNumeric: numbers, Booleans, Empty, and texts that read as a number in machine form.
  bool IsNumeric() const;
  // VB's IsDate: dates, and texts that read as a date.
  bool IsDateLike() const;

  // Lenient readers: never throw.
  double ToDouble() const;         // Empty/Null/non-numeric text -> 0; True -> -1; date -> OLE number
  int64_t ToLongLong() const;      // ToDouble rounded half to even, clamped
  int32_t ToLong() const;          // as ToLongLong, clamped to 32 bits
  bool ToBool() const;             // Empty/Null -> false; numbers != 0; "True"/"False"; numeric text != 0
  QString ToString() const;        // VB's CStr text; Empty/Null -> ""
  std::optional<double> TryDouble() const;   // nullopt where CDbl would fail
  std::optional<double> TryOleDate() const;  // nullopt where CDate would fail
  QDateTime ToDateTime() const;    // invalid when no date

  // Raw access (undefined kind -> default value).
  const QString* StringPtr() const { return std::get_if<QString>(&v_); }
  // The held value when it is of kind T (bool, uint8_t, int16_t, int32_t, float, double, Currency,
  // OleDate, QString ...), else nullptr: for code that works on values in place, such as the
  // script interpreter's arithmetic and its appending to a text.
  template <class T>
  const T* GetIf() const { return std::get_if<T>(&v_); }
  template <class T>
  T* GetIf() { return std::get_if<T>(&v_); }
  std::shared_ptr<DispatchObject> Object() const;
  double OleValue() const;  // for dates: the OLE number; otherwise ToDouble()

  // Arrays.
  const VArray* Array() const;
  VArray* MutableArray();  // detaches shared storage first
  int LBound(int dim = 1) const;  // throws VbError(9) for non-arrays or bad dimension
  int UBound(int dim = 1) const;
  // Element of a one-dimensional array by VB index; throws VbError(9) when out of range.
  const Variant& At(int index) const;
  Variant& At(int index);
  // ReDim (Preserve keeps what fits in a one-dimensional array).
  void ReDim(int lower, int upper, bool preserve);

  bool operator==(const Variant& o) const;  // exact identity of kind and value (for tests/containers)
  bool operator!=(const Variant& o) const { return !(*this == o); }

 private:
  using Storage = std::variant<std::monostate, NullTag, bool, uint8_t, int16_t, int32_t, int64_t, float,
                               double, Currency, OleDate, QString, std::shared_ptr<VArray>,
                               std::shared_ptr<DispatchObject>, ErrorTag>;
  Storage v_;
  friend class VariantAccess;
};

// A count-first array: element 0 holds the number n of items, elements 1 to n the items;
// elements past n may hold filler values, as the producing routine says.
using CountFirstArray = std::vector<Variant>;

// VB conversions; throw VbError as VB raises.
double CDbl(const Variant& v);
int32_t CLng(const Variant& v);      // rounds half to even; overflow error outside 32 bits
int16_t CInt(const Variant& v);      // rounds half to even; overflow error outside 16 bits
uint8_t CByte(const Variant& v);
Currency CCur(const Variant& v);
bool CBool(const Variant& v);
QString CStr(const Variant& v);      // Null -> error 94
OleDate CDate(const Variant& v);

// Comparison as VB's comparison operators do it. Returns nullopt when either side is Null
// (every comparison with Null is Null, which tests as false). Numbers compare numerically;
// Empty counts as 0 against a number and as "" against a text; a number is less than a text
// that holds no number; two texts compare binary, or ignoring letter case when textCompare.
std::optional<int> Compare(const Variant& a, const Variant& b, bool textCompare = false);

// Rounding half to even, as VB's CLng, CInt and Round do.
double RoundHalfEven(double v, int decimals = 0);

// VB's text form of a double (15 significant digits, "1E+15", "1.5E-07") and of a single
// (7 significant digits).
QString FormatVbDouble(double d);
QString FormatVbSingle(float f);

// Reads a number the way VB reads a numeric text: blanks around it, optional sign, digits with
// "." as decimal point, optional exponent, "&H"/"&O" radix prefixes. The whole text must be a
// number. nullopt when it is not.
std::optional<double> ParseVbNumber(const QString& text);
// Reads a number text as the script language's conversions do (CDbl, CCur, CInt, CLng, CSng,
// CBool, IsNumeric, a text in arithmetic or compared with a number): a radix text ("&H10", "&O17")
// as ParseVbNumber reads it, any other text as a person's (ReadPersonNumber: the session's form
// first, so German "1.465" is 1465). nullopt when it is no number.
std::optional<double> ParseUserNumber(const QString& text);

// OLE date conversions.
double OleDateFromDateTime(const QDateTime& dt);
QDateTime DateTimeFromOleDate(double ole);
double OleDateFromParts(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
// Reads a date text: ISO "yyyy-mm-dd[ hh:mm[:ss]]", "m/d/yyyy[ h:mm[:ss] [AM|PM]]", "#...#" is not
// accepted here (that is the SQL dialect's). nullopt when the text is no date.
std::optional<double> ParseDateText(const QString& text);
// The common case of ParseDateText read straight from UTF-8 bytes: "yyyy-mm-dd" with an optional
// " hh:mm[:ss]" or "Thh:mm[:ss]", blanks around it allowed. The same date ParseDateText gives;
// nullopt for every other text, which ParseDateText then reads (or refuses).
std::optional<double> ParseIsoDateBytes(const char* text, size_t size);
// The program's general date form: "yyyy-mm-dd hh:mm:ss"; date only when the time is 0,
// time only ("hh:mm:ss") when the day is 0 (1899-12-30), as VB omits the part that is zero.
QString FormatGeneralDate(double ole);

}  // namespace tl
