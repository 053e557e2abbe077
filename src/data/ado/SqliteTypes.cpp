/*
 * Translates column types between Jet type names, the type text declared in an SQLite table, and
 * ADO type codes with their sizes. On the way in, SqliteDeclFromJetType maps a Jet name to an ADO
 * type and has SqliteDeclaredType spell it for the table; on the way out, AdoTypeOfDeclared reads
 * such text back, along with names used by other products. The two directions must stay in step: a
 * spelling changed in one needs its match in the other, or a column changes type once stored. The
 * functions keep no state beyond constant name tables.
 */
#include "data/ado/SqliteTypes.h"

#include <QRegularExpression>
#include <QStringList>

namespace tl {

namespace {

// Upper-cased words of a type name with single blanks, and the numbers in its parentheses.
struct TypeText {
  QString base;
  std::vector<int> args;
  // Set by an opening parenthesis alone, even when nothing usable follows it.
  bool hasArgs = false;
  // False once any part is not a whole number, as in "VARCHAR(MAX)" or empty parentheses.
  bool argsOk = true;
};

// Splits a declared type into its name and numbers: " decimal( 10, 2 ) unsigned" gives base
// "DECIMAL UNSIGNED" and args 10 and 2.
TypeText SplitTypeText(const QString& declared) {
  TypeText t;
  QString s = declared.trimmed().toUpper();
  const qsizetype open = s.indexOf(QLatin1Char('('));
  if (open >= 0) {
    t.hasArgs = true;
    const qsizetype close = s.indexOf(QLatin1Char(')'), open);
    // Without a closing parenthesis the rest of the text is taken, so "CHAR(12" still yields 12.
    const QString inner = s.mid(open + 1, close < 0 ? -1 : close - open - 1);
    for (const QString& part : inner.split(QLatin1Char(','))) {
      bool ok = false;
      const int v = part.trimmed().toInt(&ok);
      // A part that fails is not stored, so later ones move up: "DECIMAL(X,2)" leaves args holding
      // just 2. Positions in args therefore mean something only while argsOk is true.
      if (ok) t.args.push_back(v);
      else t.argsOk = false;
    }
    // Anything after the parentheses ("VARCHAR(10) UNSIGNED" style) still names the type.
    s = s.left(open) + QLatin1Char(' ') + (close < 0 ? QString() : s.mid(close + 1));
  }
  t.base = s.simplified();
  return t;
}

// The fallback covers a missing argument only; a zero or negative one is returned as given.
int ArgOr(const std::vector<int>& args, size_t i, int fallback) {
  return i < args.size() ? args[i] : fallback;
}

// Storage size, precision and scale of the fixed-size types, as the OLE DB providers report them.
AdoColumnType Fixed(int type) {
  // Fields a case does not set keep AdoColumnType's defaults, so dates, Booleans and GUIDs carry a
  // size but no precision or scale of their own.
  AdoColumnType a;
  a.type = type;
  switch (type) {
    case adSmallInt: a.definedSize = 2; a.precision = 5; a.numericScale = 0; break;
    case adInteger: a.definedSize = 4; a.precision = 10; a.numericScale = 0; break;
    case adSingle: a.definedSize = 4; a.precision = 7; a.numericScale = 0; break;
    case adDouble: a.definedSize = 8; a.precision = 15; a.numericScale = 0; break;
    case adCurrency: a.definedSize = 8; a.precision = 19; a.numericScale = 4; break;
    case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: a.definedSize = 8; break;
    case adBoolean: a.definedSize = 2; break;
    case adTinyInt: case adUnsignedTinyInt: a.definedSize = 1; a.precision = 3; a.numericScale = 0; break;
    case adUnsignedSmallInt: a.definedSize = 2; a.precision = 5; a.numericScale = 0; break;
    case adUnsignedInt: a.definedSize = 4; a.precision = 10; a.numericScale = 0; break;
    case adBigInt: case adUnsignedBigInt: a.definedSize = 8; a.precision = 19; a.numericScale = 0; break;
    case adGUID: a.definedSize = 16; break;
    default: break;
  }
  return a;
}

// Sizes of long text and long binary columns as Jet reports them (no real limit here).
constexpr long kLongTextSize = 536870910;
constexpr long kLongBinarySize = 1073741823;
// Also the length of BINARY and VARBINARY columns declared without one, and of a non-positive size
// in SqliteDeclaredType.
constexpr int kDefaultTextSize = 255;

AdoColumnType Sized(int type, long size) {
  AdoColumnType a;
  a.type = type;
  a.definedSize = size;
  return a;
}

AdoColumnType Numeric(int precision, int scale) {
  AdoColumnType a;
  a.type = adNumeric;
  a.definedSize = 19;
  a.precision = precision;
  a.numericScale = scale;
  return a;
}

// Jet type names by kind. Two-word names are matched with a single blank between the words.
enum class JetKind { Text, FixedText, Memo, Long, Short, Byte, Big, Single, Double, Currency, Date, Day, Bool,
                     Counter, Decimal, Guid, Binary, VarBinary, LongBinary };

// Expects the name upper-cased, with single blanks and without parentheses; arguments travel
// separately. Returns nothing for a name outside the table, which SqliteDeclFromJetType passes on
// to its caller.
std::optional<JetKind> JetKindOf(const QString& upper) {
  static const std::vector<std::pair<QStringList, JetKind>> kinds = {
      {{"TEXT", "VARCHAR", "CHARACTER VARYING", "NVARCHAR", "NATIONAL VARCHAR", "NATIONAL CHARACTER VARYING",
        "NATIONAL CHAR VARYING", "NCHAR VARYING", "NATIONAL TEXT", "ALPHANUMERIC", "STRING"},
       JetKind::Text},
      {{"CHAR", "CHARACTER", "NCHAR", "NATIONAL CHAR", "NATIONAL CHARACTER"}, JetKind::FixedText},
      {{"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT", "LONG VARCHAR", "CLOB"}, JetKind::Memo},
      {{"LONG", "INT", "INTEGER", "INTEGER4", "INT4"}, JetKind::Long},
      {{"SHORT", "SMALLINT", "INTEGER2", "INT2"}, JetKind::Short},
      {{"BYTE", "TINYINT", "INTEGER1"}, JetKind::Byte},
      {{"BIGINT"}, JetKind::Big},
      {{"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"}, JetKind::Single},
      {{"DOUBLE", "DOUBLE PRECISION", "FLOAT", "FLOAT8", "IEEEDOUBLE", "NUMBER"}, JetKind::Double},
      {{"CURRENCY", "MONEY"}, JetKind::Currency},
      {{"DATETIME", "DATE", "TIME", "TIMESTAMP"}, JetKind::Date},
      // Jet's DATE holds a time of day as DATETIME does; the program's copy of a column declared
      // DATE elsewhere (days only) names ADO's type for that and stays a DATE.
      {{"DBDATE"}, JetKind::Day},
      {{"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN"}, JetKind::Bool},
      {{"COUNTER", "AUTOINCREMENT", "IDENTITY"}, JetKind::Counter},
      {{"DECIMAL", "NUMERIC", "DEC"}, JetKind::Decimal},
      {{"GUID", "UNIQUEIDENTIFIER"}, JetKind::Guid},
      {{"BINARY"}, JetKind::Binary},
      {{"VARBINARY", "BINARY VARYING", "BIT VARYING"}, JetKind::VarBinary},
      {{"LONGBINARY", "OLEOBJECT", "GENERAL", "IMAGE", "BLOB", "LONGBLOB"}, JetKind::LongBinary},
  };
  for (const auto& [names, kind] : kinds) {
    // Whole names are compared, not beginnings: "BIT" is a Boolean while "BIT VARYING" is binary,
    // and "LONG" is a number while "LONG VARCHAR" is a memo. The first group that matches wins, so
    // a name belongs in one group only.
    if (names.contains(upper)) return kind;
  }
  return std::nullopt;
}

}  // namespace

// Includes the two long text types, so code that treats memos differently has to ask
// IsLongTextAdoType as well.
bool IsTextAdoType(int t) {
  return t == adBSTR || t == adChar || t == adWChar || t == adVarChar || t == adLongVarChar || t == adVarWChar ||
         t == adLongVarWChar;
}

bool IsLongTextAdoType(int t) { return t == adLongVarChar || t == adLongVarWChar; }

// Booleans and dates are not numbers here, although they may be stored as numbers.
bool IsNumberAdoType(int t) {
  switch (t) {
    case adSmallInt: case adInteger: case adSingle: case adDouble: case adCurrency: case adDecimal:
    case adTinyInt: case adUnsignedTinyInt: case adUnsignedSmallInt: case adUnsignedInt: case adBigInt:
    case adUnsignedBigInt: case adNumeric: case adVarNumeric:
      return true;
    default:
      return false;
  }
}

bool IsDateAdoType(int t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }

// For example "text" with argument 50 becomes a column declared VARCHAR(50), reported as
// adVarWChar of size 50 with the text flag set. Cases that leave the declaration empty have it
// derived from the ADO type at the end.
std::optional<SqliteColumnDecl> SqliteDeclFromJetType(const QString& typeName, const std::vector<int>& args) {
  const auto kind = JetKindOf(typeName.simplified().toUpper());
  if (!kind) return std::nullopt;
  SqliteColumnDecl d;
  switch (*kind) {
    case JetKind::Text: {
      const int n = ArgOr(args, 0, kDefaultTextSize);
      d.declared = SqliteDeclaredType(adVarWChar, n);
      d.ado = Sized(adVarWChar, n);
      d.text = true;
      break;
    }
    case JetKind::FixedText: {
      const int n = ArgOr(args, 0, kDefaultTextSize);
      d.declared = SqliteDeclaredType(adWChar, n);
      d.ado = Sized(adWChar, n);
      d.text = true;
      break;
    }
    case JetKind::Memo:
      d.ado = Sized(adLongVarWChar, kLongTextSize);
      d.declared = SqliteDeclaredType(adLongVarWChar);
      d.text = true;
      break;
    case JetKind::Long: d.ado = Fixed(adInteger); break;
    case JetKind::Short: d.ado = Fixed(adSmallInt); break;
    case JetKind::Byte: d.ado = Fixed(adUnsignedTinyInt); break;
    case JetKind::Big: d.ado = Fixed(adBigInt); break;
    case JetKind::Single: d.ado = Fixed(adSingle); break;
    case JetKind::Double: d.ado = Fixed(adDouble); break;
    case JetKind::Currency: d.ado = Fixed(adCurrency); break;
    case JetKind::Date: d.ado = Fixed(adDate); break;
    // The declaration is set by hand because SqliteDeclaredType would spell adDate as DATETIME.
    // Both read back as adDate, so only the declared text keeps the days-only distinction.
    case JetKind::Day:
      d.ado = Fixed(adDate);
      d.declared = QStringLiteral("DATE");
      break;
    case JetKind::Bool: d.ado = Fixed(adBoolean); break;
    // Ends up declared INTEGER like a Long, the one type name with which SQLite makes a primary
    // key the rowid itself; the counter flag is what tells the two apart.
    case JetKind::Counter:
      d.ado = Fixed(adInteger);
      d.counter = true;
      break;
    // A bare DECIMAL becomes DECIMAL(18,0) in the table. Writing the numbers out matters, since
    // AdoTypeOfDeclared reads a DECIMAL without them as a Double.
    case JetKind::Decimal: d.ado = Numeric(ArgOr(args, 0, 18), ArgOr(args, 1, 0)); break;
    case JetKind::Guid: d.ado = Fixed(adGUID); break;
    case JetKind::Binary: d.ado = Sized(adBinary, ArgOr(args, 0, kDefaultTextSize)); break;
    case JetKind::VarBinary: d.ado = Sized(adVarBinary, ArgOr(args, 0, kDefaultTextSize)); break;
    case JetKind::LongBinary: d.ado = Sized(adLongVarBinary, kLongBinarySize); break;
  }
  // Reached with an empty declaration by the kinds that only set the ADO type: Byte, for instance,
  // arrives as adUnsignedTinyInt and is spelled TINYINT.
  if (d.declared.isEmpty()) {
    d.declared = SqliteDeclaredType(d.ado.type, d.ado.definedSize, d.ado.precision, d.ado.numericScale);
  }
  return d;
}

// Spells an ADO type as the text of a column definition. Several types share a spelling, so
// reading it back can give a close relative instead of the same code: adVarChar returns as
// adVarWChar, and adDBDate as adDate.
QString SqliteDeclaredType(int adoType, long definedSize, int precision, int numericScale) {
  const long size = definedSize > 0 ? definedSize : kDefaultTextSize;
  switch (adoType) {
    // The signed byte is widened to SMALLINT because TINYINT reads back as the unsigned byte,
    // which has no negative values.
    case adSmallInt: case adTinyInt: return QStringLiteral("SMALLINT");
    case adInteger: return QStringLiteral("INTEGER");
    // Not REAL, which AdoTypeOfDeclared reads as a Double. FLOAT4 keeps the column a Single and,
    // containing "FLOA", still gets SQLite's REAL affinity.
    case adSingle: return QStringLiteral("FLOAT4");
    case adDouble: return QStringLiteral("DOUBLE");
    case adCurrency: return QStringLiteral("CURRENCY");
    case adDate: case adDBDate: case adDBTimeStamp: return QStringLiteral("DATETIME");
    case adDBTime: return QStringLiteral("TIME");
    case adBoolean: return QStringLiteral("BIT");
    case adDecimal: case adNumeric: case adVarNumeric: {
      // A precision of 255 counts as unset, like zero or less. Precision 255 with scale 4 gives
      // DECIMAL(18,4); precision 10 with scale 12 gives DECIMAL(10,0), as the scale may not exceed
      // the precision.
      const int p = precision > 0 && precision != 255 ? precision : 18;
      const int s = numericScale >= 0 && numericScale <= p ? numericScale : 0;
      return QStringLiteral("DECIMAL(%1,%2)").arg(p).arg(s);
    }
    case adUnsignedTinyInt: return QStringLiteral("TINYINT");
    case adUnsignedSmallInt: return QStringLiteral("UNSIGNED SMALLINT");
    case adUnsignedInt: return QStringLiteral("UNSIGNED INTEGER");
    case adBigInt: return QStringLiteral("BIGINT");
    case adUnsignedBigInt: return QStringLiteral("UNSIGNED BIGINT");
    case adGUID: return QStringLiteral("GUID");
    case adBinary: return QStringLiteral("BINARY(%1)").arg(size);
    case adChar: case adWChar: return QStringLiteral("CHAR(%1)").arg(size);
    case adBSTR: case adVarChar: case adVarWChar: return QStringLiteral("VARCHAR(%1)").arg(size);
    case adLongVarChar: case adLongVarWChar: return QStringLiteral("LONGTEXT");
    case adVarBinary: return QStringLiteral("VARBINARY(%1)").arg(size);
    case adLongVarBinary: return QStringLiteral("LONGBLOB");
    // An empty result means the type has no spelling here; callers have to test for it before
    // building a definition.
    default: return QString();
  }
}

// Follows SQLite's own rules, whose order decides when a name fits several: "FLOATING POINT" is
// Integer, because "POINT" contains "INT" and that test comes first. Moving a test would make the
// answer differ from what SQLite does with the stored values.
SqliteAffinity AffinityOfDeclared(const QString& declaredType) {
  const QString u = declaredType.toUpper();
  if (u.contains(QLatin1String("INT"))) return SqliteAffinity::Integer;
  if (u.contains(QLatin1String("CHAR")) || u.contains(QLatin1String("CLOB")) || u.contains(QLatin1String("TEXT")))
    return SqliteAffinity::Text;
  // A column declared without any type has no conversion applied to its values, the same as BLOB.
  if (u.contains(QLatin1String("BLOB")) || u.trimmed().isEmpty()) return SqliteAffinity::Blob;
  if (u.contains(QLatin1String("REAL")) || u.contains(QLatin1String("FLOA")) || u.contains(QLatin1String("DOUB")))
    return SqliteAffinity::Real;
  // The rest lands here, including CURRENCY, DATETIME, BIT, DECIMAL and, perhaps unexpectedly,
  // STRING.
  return SqliteAffinity::Numeric;
}

// Exact names are tried first and affinity last, because affinity is too coarse: SMALLINT, BIGINT
// and TINYINT are all Integer to it, and DATETIME and CURRENCY both Numeric. A column without a
// type gets a default AdoColumnType.
AdoColumnType AdoTypeOfDeclared(const QString& declaredType) {
  const TypeText t = SplitTypeText(declaredType);
  const QString& b = t.base;
  if (b.isEmpty()) return AdoColumnType{};
  // One unreadable argument discards them all, so "VARCHAR(MAX)" is read with length 255.
  const int n = t.argsOk ? ArgOr(t.args, 0, kDefaultTextSize) : kDefaultTextSize;

  static const QStringList varText = {"VARCHAR", "NVARCHAR", "CHARACTER VARYING", "VARYING CHARACTER",
                                      "NATIONAL VARYING CHARACTER", "NATIONAL CHARACTER VARYING", "NCHAR VARYING",
                                      "NATIONAL VARCHAR", "VARCHAR2", "NVARCHAR2", "ALPHANUMERIC", "STRING"};
  static const QStringList fixedText = {"CHAR", "NCHAR", "CHARACTER", "NATIVE CHARACTER", "NATIONAL CHAR",
                                        "NATIONAL CHARACTER"};
  static const QStringList longText = {"LONGTEXT", "MEDIUMTEXT", "TINYTEXT", "MEMO", "NTEXT", "CLOB", "LONGCHAR",
                                       "NOTE", "LONG VARCHAR"};
  if (varText.contains(b)) return Sized(adVarWChar, n);
  if (fixedText.contains(b)) return Sized(adWChar, n);
  if (longText.contains(b)) return Sized(adLongVarWChar, kLongTextSize);
  // SQLite's own "TEXT" has no length limit; with a size it is the Jet TEXT(n).
  if (b == QLatin1String("TEXT")) return t.hasArgs ? Sized(adVarWChar, n) : Sized(adLongVarWChar, kLongTextSize);

  // REAL is a Double here though JetKindOf takes it as Single, since SQLite's REAL is an
  // eight-byte number. The unsigned names are listed in both word orders: "INT(10) UNSIGNED"
  // arrives from SplitTypeText as "INT UNSIGNED".
  static const std::vector<std::pair<QStringList, int>> fixed = {
      {{"INTEGER", "INT", "LONG", "INT4", "INTEGER4", "MEDIUMINT"}, adInteger},
      {{"SMALLINT", "SHORT", "INT2", "INTEGER2"}, adSmallInt},
      {{"TINYINT", "BYTE", "INTEGER1"}, adUnsignedTinyInt},
      {{"BIGINT", "INT8", "LONGLONG"}, adBigInt},
      {{"UNSIGNED SMALLINT", "SMALLINT UNSIGNED"}, adUnsignedSmallInt},
      {{"UNSIGNED INTEGER", "UNSIGNED INT", "INTEGER UNSIGNED", "INT UNSIGNED"}, adUnsignedInt},
      {{"UNSIGNED BIGINT", "BIGINT UNSIGNED"}, adUnsignedBigInt},
      {{"FLOAT4", "SINGLE", "IEEESINGLE"}, adSingle},
      {{"REAL", "DOUBLE", "DOUBLE PRECISION", "FLOAT", "FLOAT8", "IEEEDOUBLE", "NUMBER"}, adDouble},
      {{"CURRENCY", "MONEY", "SMALLMONEY"}, adCurrency},
      {{"DATETIME", "DATE", "TIMESTAMP", "SMALLDATETIME", "DATETIME2"}, adDate},
      {{"TIME"}, adDBTime},
      {{"BIT", "BOOLEAN", "BOOL", "YESNO", "LOGICAL", "LOGICAL1"}, adBoolean},
      {{"GUID", "UNIQUEIDENTIFIER", "UUID"}, adGUID},
  };
  for (const auto& [names, type] : fixed) {
    if (names.contains(b)) return Fixed(type);
  }
  if (b == QLatin1String("DECIMAL") || b == QLatin1String("NUMERIC") || b == QLatin1String("DEC")) {
    // Without precision the column is SQLite's plain NUMERIC, which holds fractions as REAL.
    if (!t.hasArgs || !t.argsOk || t.args.empty()) return Fixed(adDouble);
    // The scale may be left out: DECIMAL(12) has precision 12 and scale 0.
    return Numeric(t.args[0], ArgOr(t.args, 1, 0));
  }
  // BINARY and VARBINARY contain none of the words SQLite looks for, so their affinity is Numeric.
  // Left to the fallback below they would come back without a type.
  if (b == QLatin1String("BINARY")) return Sized(adBinary, n);
  if (b == QLatin1String("VARBINARY") || b == QLatin1String("BINARY VARYING")) return Sized(adVarBinary, n);
  static const QStringList longBinary = {"LONGBLOB", "BLOB", "MEDIUMBLOB", "LONGBINARY", "OLEOBJECT", "IMAGE",
                                         "GENERAL"};
  if (longBinary.contains(b)) return Sized(adLongVarBinary, kLongBinarySize);

  // A name of another product: SQLite's affinity rules decide what the values can be.
  switch (AffinityOfDeclared(b)) {
    case SqliteAffinity::Integer:
      // "BIGINT IDENTITY" matches no listed name but contains both "INT" and "BIG", so it is read
      // as adBigInt; "INTEGER IDENTITY" becomes adInteger.
      return Fixed(b.contains(QLatin1String("BIG")) ? adBigInt : adInteger);
    case SqliteAffinity::Text:
      // A readable length makes the column limited text: BPCHAR(8) is adVarWChar of size 8, while
      // CITEXT, with no length, is long text.
      return t.hasArgs && t.argsOk && !t.args.empty() ? Sized(adVarWChar, n) : Sized(adLongVarWChar, kLongTextSize);
    // Reached only by names containing "BLOB", such as TINYBLOB, because an empty type has already
    // returned above.
    case SqliteAffinity::Blob: return Sized(adLongVarBinary, kLongBinarySize);
    case SqliteAffinity::Real: return Fixed(adDouble);
    case SqliteAffinity::Numeric: break;
  }
  // NUMERIC affinity under an unknown name may hold anything, text included.
  return AdoColumnType{};
}

}  // namespace tl
