#include "data/access/ColumnTypes.h"

#include <QStringList>

#include <cmath>
#include <optional>

#include "data/ado/AdoTypes.h"
#include "shared/TextParse.h"

namespace tl {

namespace {

struct TypeInfo {
  int number;
  char16_t columnClass;
  int newTableType;
  const char* displayName;  // nullptr: shown as "Type_" + number
};

// Several assignments look inconsistent but are relied on by stored files and by callers:
// Boolean and adVarNumeric are character data, adDBTime keeps its own number while the other
// date types become adDate, and only some constants have a displayed name.
constexpr TypeInfo kTypes[] = {
    {adSmallInt, u'N', adSmallInt, "adSmallInt"},
    {adInteger, u'N', adInteger, "adInteger"},
    {adSingle, u'N', adSingle, "adSingle"},
    {adDouble, u'N', adDouble, "adDouble"},
    {adCurrency, u'N', adCurrency, "adCurrency"},
    {adDate, u'D', adDate, "adDate"},
    {adBoolean, u'C', adBoolean, "adBoolean"},
    {adDecimal, u'N', adDecimal, "adDecimal"},
    {adTinyInt, u'N', adInteger, "adTinyInt"},
    {adUnsignedTinyInt, u'N', adUnsignedTinyInt, "adUnsignedTinyInt"},
    {adUnsignedSmallInt, u'N', adUnsignedSmallInt, nullptr},
    {adUnsignedInt, u'N', adUnsignedInt, nullptr},
    {adBigInt, u'N', adInteger, nullptr},
    {adUnsignedBigInt, u'N', adUnsignedBigInt, nullptr},
    {adGUID, u'C', adGUID, "adGUID"},
    {adBinary, u'C', adBinary, "adBinary"},
    {adChar, u'C', adVarWChar, "adChar"},
    {adWChar, u'C', adVarWChar, "adWChar"},
    {adNumeric, u'N', adNumeric, "adNumeric"},
    {adDBDate, u'D', adDate, nullptr},
    {adDBTime, u'D', adDBTime, nullptr},
    {adDBTimeStamp, u'D', adDate, "adDBTimeStamp"},
    {adVarNumeric, u'C', adDecimal, "adVarNumeric"},
    {adVarChar, u'C', adVarWChar, "adVarChar"},
    {adLongVarChar, u'C', adLongVarWChar, "adLongVarChar"},
    {adVarWChar, u'C', adVarWChar, "adVarWChar"},
    {adLongVarWChar, u'C', adLongVarWChar, "adLongVarWChar"},
    {adVarBinary, u'C', adVarBinary, "adVarBinary"},
    {adLongVarBinary, u'C', adLongVarBinary, "adLongVarBinary"},
};

// The type number a Variant holds, when it holds a whole number at all.
std::optional<int> TypeNumber(const Variant& v) {
  if (v.IsNull() || v.IsArray() || v.IsObject() || v.IsError()) return std::nullopt;
  const std::optional<double> d = v.TryDouble();
  if (!d || !std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
  if (*d < -2147483648.0 || *d > 2147483647.0) return std::nullopt;
  return static_cast<int>(*d);
}

const TypeInfo* FindType(const Variant& v) {
  const std::optional<int> n = TypeNumber(v);
  if (!n) return nullptr;
  for (const TypeInfo& t : kTypes) {
    if (t.number == *n) return &t;
  }
  return nullptr;
}

bool NameContainsAny(const Variant& typeName, const QStringList& words) {
  return FindAnyTerm(1, typeName.ToString(), words) > 0;
}

}  // namespace

Variant svColumnClass(const Variant& ADOType) {
  const TypeInfo* t = FindType(ADOType);
  return QString(QChar(t ? t->columnClass : u'C'));
}

Variant svIsIntegerTypeName(const Variant& TypeName) {
  static const QStringList kIntegerWords = {QStringLiteral("integer"), QStringLiteral("unsigned"),
                                            QStringLiteral("smallint"), QStringLiteral("bigint")};
  return NameContainsAny(TypeName, kIntegerWords);
}

Variant svTypeNameClass(const Variant& TypeName) {
  static const QStringList kNumberWords = {
      QStringLiteral("numeric"), QStringLiteral("decimal"),  QStringLiteral("integer"),
      QStringLiteral("single"),  QStringLiteral("double"),   QStringLiteral("float"),
      QStringLiteral("unsigned"), QStringLiteral("smallint"), QStringLiteral("bigint"),
      QStringLiteral("money"),   QStringLiteral("currency")};
  static const QStringList kDateWords = {QStringLiteral("date"), QStringLiteral("timestamp")};
  if (NameContainsAny(TypeName, kNumberWords)) return QStringLiteral("N");
  if (NameContainsAny(TypeName, kDateWords)) return QStringLiteral("D");
  return QStringLiteral("C");
}

Variant svScriptColumnType(const Variant& ADOType, const Variant& Precision, const Variant& Scale,
                           const Variant& Dialect) {
  const std::optional<int> n = TypeNumber(ADOType);
  if (!n) return QString();
  // A Null dialect compares unequal to everything, so it gets the SQL Server form.
  const std::optional<int> cmp = Compare(Dialect, Variant(0));
  const bool mySql = cmp && *cmp == 0;
  const QString p = Precision.ToString();
  const QString s = Scale.ToString();
  switch (*n) {
    case adInteger:
    case adBoolean:
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
      return mySql ? QStringLiteral("int(11) NOT NULL default '0'") : QStringLiteral("int NOT NULL default 0");
    case adSmallInt:
      return mySql ? QStringLiteral("int(11) NOT NULL default '0'")
                   : QStringLiteral("smallint NOT NULL default '0'");
    case adUnsignedTinyInt:
      return mySql ? QStringLiteral("tinyint(4) NOT NULL default '0'")
                   : QStringLiteral("tinyint NOT NULL default '0'");
    case adChar:
    case adWChar:
      return QStringLiteral("char(") + p + QStringLiteral(") default NULL");
    case adVarChar:
    case adVarWChar:
      return QStringLiteral("varchar(") + p + QStringLiteral(") default NULL");
    case adLongVarChar:
    case adLongVarWChar:
      return mySql ? QStringLiteral("text") : QStringLiteral("text default NULL");
    case adDate:
    case adDBTimeStamp:
      return QStringLiteral("date default NULL");
    case adCurrency:
    case adDecimal:
    case adNumeric:
      return QStringLiteral("decimal(") + p + QStringLiteral(",") + s + QStringLiteral(") default NULL");
    case adSingle:
    case adDouble:
      return QStringLiteral("double(") + p + QStringLiteral(",") + s + QStringLiteral(") default NULL");
    default:
      return QString();
  }
}

Variant svNewTableType(const Variant& ADOType) {
  const TypeInfo* t = FindType(ADOType);
  if (t) return Variant(static_cast<int>(t->newTableType));
  return ADOType;
}

Variant svADOTypeConstName(const Variant& ADOType) {
  const TypeInfo* t = FindType(ADOType);
  if (t && t->displayName) return QString::fromLatin1(t->displayName);
  return QStringLiteral("Type_") + ADOType.ToString();
}

Variant svADOTypeName(const Variant& ADOType) { return svADOTypeConstName(ADOType); }

}  // namespace tl
