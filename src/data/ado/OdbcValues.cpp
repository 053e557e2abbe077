#include "data/ado/OdbcValues.h"

#include "data/ado/OdbcCommon.h"
#include "data/ado/OdbcProvider.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tl::ado::odbc {

// ---------------------------------------------------------------------------------------------
// Reading result columns

// A text column in full, in chunks: long text has no upper size a buffer could be made for.
SQLRETURN ReadText(SQLHSTMT st, SQLUSMALLINT col, QString& out, bool& isNull) {
  out.clear();
  isNull = false;
  constexpr SQLLEN kChars = 4096;
  SQLWCHAR buf[kChars];
  constexpr SQLLEN kBytes = sizeof(buf);
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, buf, kBytes, &ind);
    if (rc == SQL_NO_DATA) return SQL_SUCCESS;  // the previous chunk was the last
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (ind == SQL_NULL_DATA) {
      isNull = true;
      return SQL_SUCCESS;
    }
    // A chunk that did not fit holds as much as the buffer takes, less the terminator.
    const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > kBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR)));
    const qsizetype chars = truncated ? kChars - 1 : static_cast<qsizetype>(ind / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
    out.append(FromW(buf, chars));
    if (!truncated) return SQL_SUCCESS;
  }
}

SQLRETURN ReadBytes(SQLHSTMT st, SQLUSMALLINT col, QByteArray& out, bool& isNull) {
  out.clear();
  isNull = false;
  char buf[8192];
  constexpr SQLLEN kBytes = sizeof(buf);
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(st, col, SQL_C_BINARY, buf, kBytes, &ind);
    if (rc == SQL_NO_DATA) return SQL_SUCCESS;
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (ind == SQL_NULL_DATA) {
      isNull = true;
      return SQL_SUCCESS;
    }
    const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > kBytes);
    out.append(buf, truncated ? kBytes : static_cast<qsizetype>(ind));
    if (!truncated) return SQL_SUCCESS;
  }
}

// A decimal text as Currency, exactly (no detour through a double): digits past the fourth
// decimal are rounded half to even.
std::optional<Currency> CurrencyFromText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  bool negative = false;
  if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
    negative = t[0] == QLatin1Char('-');
    ++i;
  }
  // The magnitude in units of 1/10000; one more than INT64_MAX is allowed for the minimum.
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX) + 1;
  uint64_t scaled = 0;
  int decimals = 0;
  bool dot = false, digits = false, overflow = false;
  int roundDigit = -1;
  bool stickyAfter = false;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char('.') && !dot) {
      dot = true;
      continue;
    }
    if (!c.isDigit()) return std::nullopt;
    digits = true;
    const int d = c.digitValue();
    if (dot && decimals >= 4) {
      if (roundDigit < 0) roundDigit = d;
      else if (d != 0) stickyAfter = true;
      continue;
    }
    if (scaled > (kLimit - static_cast<uint64_t>(d)) / 10) overflow = true;
    else scaled = scaled * 10 + static_cast<uint64_t>(d);
    if (dot) ++decimals;
  }
  if (!digits) return std::nullopt;
  for (; decimals < 4 && !overflow; ++decimals) {
    if (scaled > kLimit / 10) overflow = true;
    else scaled *= 10;
  }
  if (roundDigit > 5 || (roundDigit == 5 && (stickyAfter || (scaled % 2) != 0))) ++scaled;
  if (overflow || scaled > kLimit || (!negative && scaled == kLimit)) return std::nullopt;
  if (negative) return Currency{scaled == kLimit ? INT64_MIN : -static_cast<int64_t>(scaled)};
  return Currency{static_cast<int64_t>(scaled)};
}

QString CurrencyText(Currency c) {
  const bool negative = c.scaled < 0;
  // Work in unsigned so that the most negative value has a magnitude.
  const uint64_t mag = negative ? static_cast<uint64_t>(-(c.scaled + 1)) + 1 : static_cast<uint64_t>(c.scaled);
  return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(mag / 10000).arg(mag % 10000, 4, 10, QLatin1Char('0'));
}

double OleFromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  return OleDateFromParts(ts.year, ts.month, ts.day, ts.hour, ts.minute,
                          ts.second + static_cast<double>(ts.fraction) / 1e9);
}

// An OLE date as a timestamp, to the millisecond. The time of day counts forward from the
// date's midnight even before 1899-12-30, so the whole days are the integer part toward zero.
SQL_TIMESTAMP_STRUCT TimestampFromOle(double ole) {
  double day = std::trunc(ole);
  long long ms = std::llround(std::fabs(ole - day) * 86400000.0);
  QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
  if (ms >= 86400000) {
    date = date.addDays(1);
    ms -= 86400000;
  }
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(date.year());
  ts.month = static_cast<SQLUSMALLINT>(date.month());
  ts.day = static_cast<SQLUSMALLINT>(date.day());
  ts.hour = static_cast<SQLUSMALLINT>(ms / 3600000);
  ts.minute = static_cast<SQLUSMALLINT>(ms / 60000 % 60);
  ts.second = static_cast<SQLUSMALLINT>(ms / 1000 % 60);
  ts.fraction = static_cast<SQLUINTEGER>(ms % 1000) * 1000000u;
  return ts;
}

bool IsOdbcTextType(int t) {
  return t == adVarWChar || t == adWChar || t == adLongVarWChar || t == adVarChar || t == adChar || t == adLongVarChar;
}
bool IsDateType(int t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }
// The date types whose values an SQLite file may fill with anything (times of day apart).
bool IsStoredDateType(int t) { return t == adDate || t == adDBDate || t == adDBTimeStamp; }
bool IsBinaryType(int t) { return t == adBinary || t == adVarBinary || t == adLongVarBinary; }
bool IsOdbcIntegerType(int t) {
  return t == adTinyInt || t == adUnsignedTinyInt || t == adSmallInt || t == adUnsignedSmallInt || t == adInteger ||
         t == adUnsignedInt || t == adBigInt || t == adUnsignedBigInt;
}

// An integer column's value as VB's integer kind for the field's type.
Variant IntegerVariant(int type, long long v) {
  switch (type) {
    case adUnsignedTinyInt:
      return (v >= 0 && v <= 255) ? Variant(static_cast<uint8_t>(v)) : Variant(static_cast<int>(v));
    case adTinyInt:
    case adSmallInt:
      return (v >= INT16_MIN && v <= INT16_MAX) ? Variant(static_cast<int16_t>(v)) : Variant(static_cast<int>(v));
    case adInteger:
    case adUnsignedSmallInt:
      return (v >= INT32_MIN && v <= INT32_MAX) ? Variant(static_cast<int>(v)) : Variant(static_cast<long long>(v));
    default:
      return Variant(v);
  }
}

// A column read as text, as the field's type asks: money as Currency, decimals as Double (both
// kept as text when they do not parse), anything else as the text. serverDoubles: the column is a
// computed text column of a MySQL or MariaDB result, whose doubles come as their shortest exact
// text (DoubleFromServerText): they are read as the doubles they are.
Variant TextVariant(int type, QString text, bool serverDoubles) {
  if (serverDoubles) {
    if (const std::optional<double> d = DoubleFromServerText(text)) return Variant(*d);
  }
  if (type == adCurrency) {
    if (auto c = CurrencyFromText(text)) return Variant(*c);
    return Variant(std::move(text));
  }
  if (type == adNumeric || type == adDecimal || type == adVarNumeric) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? Variant(d) : Variant(std::move(text));
  }
  return Variant(std::move(text));
}

// Reads one column of the current row as the field's type asks: integers as VB's integer kinds,
// money as Currency, decimals as Double, dates as OLE dates, text as text, bytes as Latin-1 text
// (one character per byte, as the SQLite provider gives them).
//
// storedDates: the source is an SQLite file read through the SQLite driver, whose date columns
// may hold OLE day numbers (a working database stores its dates so) or any text. The driver
// cannot give such a number as a date, so the value is read as text, whole: a date when
// ReadStoredDateValue reads it in the order given, else Null; or the text itself when the column
// is read as text.
SQLRETURN ReadCell(SQLHSTMT st, SQLUSMALLINT col, const FieldInfo& f, Variant& out, const StoredDates* storedDates,
                   bool serverDoubles) {
  out = Variant::Null();
  SQLLEN ind = 0;
  SQLRETURN rc = SQL_SUCCESS;
  if (storedDates && (IsStoredDateType(f.type) || storedDates->asText)) {
    QString text;
    bool isNull = false;
    rc = ReadText(st, col, text, isNull);
    if (!SQL_SUCCEEDED(rc) || isNull) return rc;
    if (storedDates->asText) {
      out = Variant(std::move(text));
      return SQL_SUCCESS;
    }
    const QByteArray utf8 = text.toUtf8();
    double ole = 0;
    if (ReadStoredDateValue(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), storedDates->order, ole))
      out = Variant(OleDate{ole});
    return SQL_SUCCESS;
  }
  if (storedDates && IsDateType(f.type)) {
    char text[80] = {0};
    rc = SQLGetData(st, col, SQL_C_CHAR, text, sizeof(text), &ind);
    if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) return rc;
    const QString value = QString::fromUtf8(text).trimmed();
    bool number = false;
    const double day = value.toDouble(&number);
    if (number && std::isfinite(day)) out = Variant(OleDate{day});
    else if (const std::optional<double> ole = ParseDateText(value)) out = Variant(OleDate{*ole});
    return SQL_SUCCESS;
  }
  if (f.type == adBoolean) {
    unsigned char b = 0;
    rc = SQLGetData(st, col, SQL_C_BIT, &b, sizeof(b), &ind);
    if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) out = Variant(b != 0);
    return rc;
  }
  if (f.type == adUnsignedBigInt) {
    SQLUBIGINT v = 0;
    rc = SQLGetData(st, col, SQL_C_UBIGINT, &v, sizeof(v), &ind);
    if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA)
      out = v <= static_cast<SQLUBIGINT>(INT64_MAX) ? Variant(static_cast<long long>(v)) : Variant(static_cast<double>(v));
    return rc;
  }
  if (IsOdbcIntegerType(f.type)) {
    SQLBIGINT v = 0;
    rc = SQLGetData(st, col, SQL_C_SBIGINT, &v, sizeof(v), &ind);
    if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) return rc;
    out = IntegerVariant(f.type, v);
    return rc;
  }
  if (f.type == adSingle) {
    float v = 0;
    rc = SQLGetData(st, col, SQL_C_FLOAT, &v, sizeof(v), &ind);
    if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) out = Variant(v);
    return rc;
  }
  if (f.type == adDouble) {
    double v = 0;
    rc = SQLGetData(st, col, SQL_C_DOUBLE, &v, sizeof(v), &ind);
    if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) out = Variant(v);
    return rc;
  }
  if (f.type == adDBTime) {
    SQL_TIME_STRUCT t{};
    rc = SQLGetData(st, col, SQL_C_TYPE_TIME, &t, sizeof(t), &ind);
    if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA) out = Variant(OleDate{(t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0});
    return rc;
  }
  if (IsDateType(f.type)) {
    SQL_TIMESTAMP_STRUCT ts{};
    rc = SQLGetData(st, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &ind);
    if (SQL_SUCCEEDED(rc) && ind != SQL_NULL_DATA && ts.year > 0 && ts.month > 0 && ts.day > 0)
      out = Variant(OleDate{OleFromTimestamp(ts)});
    // A value the driver cannot give as a date (MySQL's zero date) has no date to show: Null.
    if (!SQL_SUCCEEDED(rc)) {
      SQLWCHAR state[6] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT len = 0;
      SQLWCHAR msg[8];
      if (SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, st, 1, state, &native, msg, 8, &len)) && state[0] == u'2' && state[1] == u'2')
        return SQL_SUCCESS;
    }
    return rc;
  }
  if (IsBinaryType(f.type)) {
    QByteArray b;
    bool isNull = false;
    rc = ReadBytes(st, col, b, isNull);
    if (SQL_SUCCEEDED(rc) && !isNull) out = Variant(QString::fromLatin1(b));
    return rc;
  }
  QString text;
  bool isNull = false;
  rc = ReadText(st, col, text, isNull);
  if (!SQL_SUCCEEDED(rc) || isNull) return rc;
  out = TextVariant(f.type, std::move(text), serverDoubles);
  return rc;
}

QString ColumnAttrText(SQLHSTMT st, SQLUSMALLINT col, SQLUSMALLINT what) {
  SQLWCHAR buf[512] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLColAttributeW(st, col, what, buf, sizeof(buf), &len, nullptr))) return QString();
  qsizetype k = 0;
  while (k < 511 && k < len / 2 && buf[k]) ++k;
  return FromW(buf, k);
}

// Whether column col of the result is a text the server computed rather than a column of a table
// (the driver names no table for it; a UNION's column has none either): where a MySQL or MariaDB
// server puts a double into such a column it writes the double's shortest exact text.
bool IsComputedTextColumn(SQLHSTMT st, SQLUSMALLINT col, const FieldInfo& f) {
  const int t = f.type;
  if (t != adChar && t != adVarChar && t != adLongVarChar && t != adWChar && t != adVarWChar && t != adLongVarWChar)
    return false;
  return ColumnAttrText(st, col, SQL_DESC_BASE_TABLE_NAME).isEmpty() && ColumnAttrText(st, col, SQL_DESC_TABLE_NAME).isEmpty();
}

// A result column as the driver describes it (name, type, size, nullability, auto numbering).
FieldInfo DescribeColumn(SQLHSTMT st, SQLUSMALLINT col) {
  SQLWCHAR name[512] = {0};
  SQLSMALLINT nameLen = 0, dataType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
  SQLULEN size = 0;
  SQLDescribeColW(st, col, name, 512, &nameLen, &dataType, &size, &digits, &nullable);
  SQLLEN isUnsigned = SQL_FALSE, autoUnique = SQL_FALSE;
  SQLColAttributeW(st, col, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
  SQLColAttributeW(st, col, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
  FieldInfo f = OdbcFieldInfo(dataType, static_cast<long long>(size), digits, isUnsigned == SQL_TRUE,
                              ColumnAttrText(st, col, SQL_DESC_TYPE_NAME));
  f.name = FromW(name, std::clamp<qsizetype>(nameLen, 0, 511));
  f.attributes = nullable == SQL_NO_NULLS ? 0 : adColNullable;
  f.autoIncrement = autoUnique == SQL_TRUE;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Parameters of the writes

namespace {

template <typename T>
QByteArray Raw(const T& v) {
  return QByteArray(reinterpret_cast<const char*>(&v), sizeof(T));
}

}  // namespace

// The parameter for a value written to a column of the given field type. A text that does not
// fit a numeric or date column is refused here, as the SQLite provider refuses it, instead of
// leaving the server to guess.
bool MakeParam(const Variant& v, const FieldInfo& f, Param& p, QString* why) {
  auto mismatch = [&]() {
    if (why) *why = QStringLiteral("Data type mismatch: '%1' does not fit the column's type.").arg(v.ToString());
    return false;
  };
  if (v.IsNull() || v.IsEmpty()) {
    p.cType = SQL_C_WCHAR;
    p.sqlType = IsOdbcTextType(f.type) || f.type == adGUID ? SQL_WVARCHAR
                : IsOdbcIntegerType(f.type)                ? SQL_INTEGER
                : IsDateType(f.type)                   ? SQL_TYPE_TIMESTAMP
                : IsBinaryType(f.type)                 ? SQL_VARBINARY
                : f.type == adBoolean                  ? SQL_BIT
                                                       : SQL_DOUBLE;
    if (IsDateType(f.type)) p.size = 23;
    p.ind = SQL_NULL_DATA;
    return true;
  }
  if (f.type == adBoolean) {
    p.cType = SQL_C_BIT;
    p.sqlType = SQL_BIT;
    const unsigned char b = v.ToBool() ? 1 : 0;
    p.data = Raw(b);
    p.ind = 1;
    return true;
  }
  if (IsOdbcIntegerType(f.type)) {
    const auto d = v.TryDouble();
    if (!d || !std::isfinite(*d)) return mismatch();
    const double r = RoundHalfEven(*d);
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return mismatch();
    p.cType = SQL_C_SBIGINT;
    p.sqlType = SQL_BIGINT;
    p.size = 19;
    p.data = Raw(static_cast<SQLBIGINT>(r));
    p.ind = sizeof(SQLBIGINT);
    return true;
  }
  if (f.type == adSingle || f.type == adDouble) {
    const auto d = v.TryDouble();
    if (!d) return mismatch();
    p.cType = SQL_C_DOUBLE;
    p.sqlType = SQL_DOUBLE;
    p.size = 15;
    p.data = Raw(*d);
    p.ind = sizeof(double);
    return true;
  }
  if (f.type == adCurrency || f.type == adNumeric || f.type == adDecimal || f.type == adVarNumeric) {
    // Exact decimal text: Currency keeps all four decimals, a double its shortest exact form.
    QString text;
    if (v.Type() == VarType::Currency) {
      text = CurrencyText(CCur(v));
    } else {
      const auto d = v.TryDouble();
      if (!d || !std::isfinite(*d)) return mismatch();
      if (f.type == adCurrency) text = CurrencyText(Currency::FromDouble(*d));
      else text = QString::number(*d, 'f', std::clamp(f.numericScale, 0, 30));
    }
    p.cType = SQL_C_WCHAR;
    p.sqlType = SQL_DECIMAL;
    p.size = static_cast<SQLULEN>(f.precision > 0 ? f.precision : 38);
    p.digits = static_cast<SQLSMALLINT>(f.type == adCurrency ? 4 : std::max(f.numericScale, 0));
    p.data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    p.ind = p.data.size();
    return true;
  }
  if (f.type == adDBTime) {
    const auto d = v.TryOleDate();
    if (!d) return mismatch();
    const SQL_TIMESTAMP_STRUCT ts = TimestampFromOle(*d);
    SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
    p.cType = SQL_C_TYPE_TIME;
    p.sqlType = SQL_TYPE_TIME;
    p.size = 8;
    p.data = Raw(t);
    p.ind = sizeof(t);
    return true;
  }
  if (IsDateType(f.type)) {
    const auto d = v.TryOleDate();
    if (!d) return mismatch();
    const SQL_TIMESTAMP_STRUCT ts = TimestampFromOle(*d);
    p.cType = SQL_C_TYPE_TIMESTAMP;
    p.sqlType = SQL_TYPE_TIMESTAMP;
    p.size = ts.fraction ? 23 : 19;
    p.digits = ts.fraction ? 3 : 0;
    p.data = Raw(ts);
    p.ind = sizeof(ts);
    return true;
  }
  if (IsBinaryType(f.type)) {
    p.cType = SQL_C_BINARY;
    p.data = v.ToString().toLatin1();
    p.sqlType = p.data.size() > 8000 || f.type == adLongVarBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
    p.size = static_cast<SQLULEN>(std::max<qsizetype>(p.data.size(), 1));
    p.ind = p.data.size();
    return true;
  }
  const QString text = v.ToString();
  p.cType = SQL_C_WCHAR;
  p.sqlType = text.size() > 4000 || f.type == adLongVarWChar || f.type == adLongVarChar ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
  p.size = static_cast<SQLULEN>(std::max<qsizetype>(text.size(), 1));
  p.data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  p.ind = p.data.size();
  return true;
}

SQLRETURN BindParams(SQLHSTMT st, std::vector<Param>& params) {
  SQLFreeStmt(st, SQL_RESET_PARAMS);
  for (size_t i = 0; i < params.size(); ++i) {
    Param& p = params[i];
    // A null still needs a buffer address some drivers read from.
    if (p.data.isEmpty()) p.data = QByteArray(2, '\0');
    const SQLRETURN rc = SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size,
                                          p.digits, p.data.data(), p.data.size(), &p.ind);
    if (!SQL_SUCCEEDED(rc)) return rc;
  }
  return SQL_SUCCESS;
}

}  // namespace tl::ado::odbc

namespace tl::ado {

FieldInfo OdbcFieldInfo(int sqlType, long long columnSize, int decimalDigits, bool isUnsigned, const QString& typeName) {
  FieldInfo f;
  f.declaredType = typeName;
  auto number = [&](int type, long size, int precision) {
    f.type = type;
    f.definedSize = size;
    f.precision = precision;
  };
  switch (sqlType) {
    case SQL_BIT: number(adBoolean, 2, 1); break;
    // TINYINT is unsigned on SQL Server (a Jet Byte) but signed on MySQL: the sign decides, so
    // that -5 never turns into a byte.
    case SQL_TINYINT: number(isUnsigned ? adUnsignedTinyInt : adTinyInt, 1, 3); break;
    case SQL_SMALLINT: number(isUnsigned ? adUnsignedSmallInt : adSmallInt, 2, 5); break;
    case SQL_INTEGER: number(isUnsigned ? adUnsignedInt : adInteger, 4, 10); break;
    case SQL_BIGINT: number(isUnsigned ? adUnsignedBigInt : adBigInt, 8, isUnsigned ? 20 : 19); break;
    case SQL_REAL: number(adSingle, 4, 7); break;
    case SQL_FLOAT:
    case SQL_DOUBLE: number(adDouble, 8, 15); break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // SQL Server reports money as DECIMAL(19,4) (smallmoney as (10,4)); a MySQL DECIMAL(19,4)
      // is the program's own Currency column created there.
      if ((columnSize == 19 && decimalDigits == 4) || typeName.contains(QLatin1String("money"), Qt::CaseInsensitive)) {
        number(adCurrency, 8, 19);
        f.numericScale = 4;
      } else {
        number(adNumeric, 19, static_cast<int>(columnSize));
        f.numericScale = decimalDigits;
      }
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      number(adDate, 8, 10);
      // A driver that names no type still tells a day from a time stamp by the SQL type.
      if (typeName.trimmed().isEmpty()) f.declaredType = QStringLiteral("DATE");
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case -154:  // SQL Server time(n)
      number(adDBTime, 6, 8);
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      number(adDBTimeStamp, 16, 19);
      f.numericScale = decimalDigits;
      break;
    case SQL_CHAR:
    case SQL_WCHAR:
      f.type = adWChar;
      f.definedSize = static_cast<long>(columnSize);
      break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      // varchar(max) reports no size.
      f.type = columnSize > 0 ? adVarWChar : adLongVarWChar;
      f.definedSize = static_cast<long>(std::min<long long>(columnSize > 0 ? columnSize : 1073741823, 1073741823));
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      f.type = adLongVarWChar;
      f.definedSize = static_cast<long>(std::min<long long>(columnSize > 0 ? columnSize : 1073741823, 1073741823));
      break;
    case SQL_BINARY:
      f.type = adBinary;
      f.definedSize = static_cast<long>(columnSize);
      break;
    case SQL_VARBINARY:
      f.type = columnSize > 0 ? adVarBinary : adLongVarBinary;
      f.definedSize = static_cast<long>(std::min<long long>(columnSize > 0 ? columnSize : 2147483647, 2147483647));
      break;
    case SQL_LONGVARBINARY:
      f.type = adLongVarBinary;
      f.definedSize = static_cast<long>(std::min<long long>(columnSize > 0 ? columnSize : 2147483647, 2147483647));
      break;
    case SQL_GUID:
      f.type = adGUID;
      f.definedSize = 16;
      break;
    default:
      // Anything else (intervals, XML, server-specific types) is read as text.
      f.type = adVarWChar;
      f.definedSize = static_cast<long>(std::clamp<long long>(columnSize, 0, 1073741823));
      if (f.definedSize == 0) f.definedSize = 255;
      break;
  }
  return f;
}

std::optional<double> DoubleFromServerText(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^-?(?:0|[1-9][0-9]*)(?:\\.[0-9]*[1-9])?(?:[eE][+-]?[0-9]+)?$"));
  if (text.size() > 40 || !(text.contains(u'.') || text.contains(u'e') || text.contains(u'E'))) return std::nullopt;
  if (!shape.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const double d = text.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace tl::ado
