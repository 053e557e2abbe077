#include "data/ado/OdbcProvider.h"

#include "data/ado/StatementRecordset.h"

#include "data/ado/OdbcLogin.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "shared/AbandonableCall.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionPairs.h"
#include "shared/DateOrder.h"
#include "shared/Log.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace tl::ado {

namespace {
ServerCancelWatch& CurrentServerCancelWatch() {
  static ServerCancelWatch watch;
  return watch;
}

void NoteServerCancel(ServerCancelStep step) {
  if (const ServerCancelWatch& watch = CurrentServerCancelWatch()) watch(step);
}
}  // namespace

ServerCancelWatch SetServerCancelWatch(ServerCancelWatch watch) {
  return std::exchange(CurrentServerCancelWatch(), std::move(watch));
}

namespace {

// unixODBC's wide functions take UTF-16 code units, exactly what QString holds; a driver
// manager built with 4-byte SQLWCHAR would need conversions everywhere.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 code unit");

SQLWCHAR* W(const QString& s) { return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16())); }

QString FromW(const SQLWCHAR* p, qsizetype n) {
  if (n < 0) n = 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n);
}

const QString kNotFound = QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");

AdoError ClosedError() {
  return AdoError::Make(err::kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

AdoError BackwardError() {
  return AdoError::Make(-2147217884, QStringLiteral("Rowset does not support fetching backward."));
}

AdoError CancelledError() { return AdoError::Make(err::kCancelled, QStringLiteral("Operation Cancelled")); }

AdoError ReadOnlyError(const QString& sql = QString()) {
  return AdoError::Make(err::kReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), sql);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

// The diagnostic records of a handle as one AdoError. The first record that is not a warning
// (SQLSTATE class 01) decides the number and the description; every record is kept, with its
// SQLSTATE and the driver's native error number, in nativeMessage.
AdoError DiagError(SQLSMALLINT handleType, SQLHANDLE handle, const QString& sql, const QString& fallback) {
  AdoError e;
  e.sql = sql;
  QStringList lines;
  QString firstState, firstMessage;
  bool chosen = false, interrupted = false;
  for (SQLSMALLINT i = 1; handle && i <= 20; ++i) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    std::vector<SQLWCHAR> msg(1024);
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
    if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
    if (len >= static_cast<SQLSMALLINT>(msg.size())) {
      msg.resize(static_cast<size_t>(len) + 1);
      rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
      if (!SQL_SUCCEEDED(rc)) break;
    }
    const QString s = FromW(state, 5);
    const QString m = FromW(msg.data(), std::min<qsizetype>(len, static_cast<qsizetype>(msg.size()) - 1));
    lines << QStringLiteral("%1 (%2): %3").arg(s).arg(native).arg(m);
    if (i == 1) {
      firstState = s;
      firstMessage = m;
    }
    if (!chosen && !s.startsWith(QLatin1String("01"))) {
      e.sqlState = s;
      e.description = m;
      chosen = true;
      // MySQL and MariaDB say a statement stopped by a cancel (their KILL QUERY) was interrupted,
      // under the general state HY000.
      interrupted = native == 1317;
    }
  }
  if (!chosen) {
    e.sqlState = firstState;
    e.description = firstMessage;
  }
  if (e.description.isEmpty()) e.description = fallback;
  e.nativeMessage = lines.join(QLatin1Char('\n'));
  e.number = interrupted ? err::kCancelled : AdoErrorNumberForSqlState(e.sqlState);
  return e;
}

AdoError StmtError(SQLHSTMT st, const QString& sql, const QString& fallback = QStringLiteral("The ODBC driver reported a failure.")) {
  return DiagError(SQL_HANDLE_STMT, st, sql, fallback);
}

// RAII for a statement handle of one call.
class StmtHandle {
 public:
  explicit StmtHandle(SQLHDBC dbc) {
    if (!dbc || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) h_ = nullptr;
  }
  ~StmtHandle() {
    if (h_) SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  StmtHandle(const StmtHandle&) = delete;
  StmtHandle& operator=(const StmtHandle&) = delete;
  SQLHSTMT get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // The handle is no longer this object's to free (a connection given up on takes it along).
  void Release() { h_ = nullptr; }

 private:
  SQLHSTMT h_ = nullptr;
};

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
Variant TextVariant(int type, QString text, bool serverDoubles = false) {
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

// How the values of a date column of an SQLite source are taken.
struct StoredDates {
  bool asText = false;  // the column does not read whole as dates: its values are given as text
  DateOrder order = DateOrder::YearFirst;  // else the order its date texts are read in
};

// Reads one column of the current row as the field's type asks: integers as VB's integer kinds,
// money as Currency, decimals as Double, dates as OLE dates, text as text, bytes as Latin-1 text
// (one character per byte, as the SQLite provider gives them).
//
// storedDates: the source is an SQLite file read through the SQLite driver, whose date columns
// may hold OLE day numbers (a working database stores its dates so) or any text. The driver
// cannot give such a number as a date, so the value is read as text, whole: a date when
// ReadStoredDateValue reads it in the order given, else Null; or the text itself when the column
// is read as text.
SQLRETURN ReadCell(SQLHSTMT st, SQLUSMALLINT col, const FieldInfo& f, Variant& out, const StoredDates* storedDates = nullptr,
                   bool serverDoubles = false) {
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

struct Param {
  SQLSMALLINT cType = SQL_C_WCHAR;
  SQLSMALLINT sqlType = SQL_WVARCHAR;
  SQLULEN size = 1;
  SQLSMALLINT digits = 0;
  QByteArray data;
  SQLLEN ind = 0;
};

template <typename T>
QByteArray Raw(const T& v) {
  return QByteArray(reinterpret_cast<const char*>(&v), sizeof(T));
}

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

// ---------------------------------------------------------------------------------------------
// Drivers

QStringList RegisteredDrivers() {
  QStringList names;
  SQLHENV env = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLWCHAR desc[512];
  SQLWCHAR attrs[4096];
  SQLSMALLINT descLen = 0, attrsLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDriversW(env, direction, desc, 512, &descLen, attrs, 4096, &attrsLen))) {
    names << FromW(desc, std::min<SQLSMALLINT>(descLen, 511));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

QString FindDriverLibrary(const QStringList& files) {
  QStringList dirs;
  const QStringList multiarch = QDir(QStringLiteral("/usr/lib")).entryList(QStringList{QStringLiteral("*-linux-*")}, QDir::Dirs);
  for (const QString& m : multiarch) dirs << QStringLiteral("/usr/lib/%1/odbc").arg(m) << QStringLiteral("/usr/lib/%1").arg(m);
  dirs << QStringLiteral("/usr/lib/odbc") << QStringLiteral("/usr/lib64/odbc") << QStringLiteral("/usr/lib64")
       << QStringLiteral("/usr/local/lib/odbc") << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/lib");
  for (const QString& f : files)
    for (const QString& d : dirs)
      if (QFileInfo::exists(d + QLatin1Char('/') + f)) return d + QLatin1Char('/') + f;
  return QString();
}

// A connection-string value as the one reader reads it back; always: in braces even when plain.
QString OdbcValue(const QString& value, bool always = false) {
  if (!always) return BracedConnectionValue(value);
  QString v = value;
  v.replace(QLatin1Char('}'), QStringLiteral("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

void AddPair(QString& s, const QString& key, const QString& value, bool always = false) {
  if (value.isEmpty()) return;
  if (!s.isEmpty() && !s.endsWith(QLatin1Char(';'))) s += QLatin1Char(';');
  s += key + QLatin1Char('=') + OdbcValue(value, always);
}

bool IsTrue(const QString& v) {
  return v.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
         v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

// The first statement word, upper-cased, skipping blanks and opening parentheses.
QString FirstWord(const QString& sql) {
  int i = 0;
  while (i < sql.size() && (sql[i].isSpace() || sql[i] == QLatin1Char('('))) ++i;
  int j = i;
  while (j < sql.size() && (sql[j].isLetter() || sql[j] == QLatin1Char('_'))) ++j;
  return sql.mid(i, j - i).toUpper();
}

// A statement that reads and writes nothing: what a read-only source may run.
bool IsPlainQuery(const QString& sql) {
  static const QRegularExpression into(QStringLiteral("\\bINTO\\b"), QRegularExpression::CaseInsensitiveOption);
  const QString w = FirstWord(sql);
  return (w == QLatin1String("SELECT") && !sql.contains(into)) || w == QLatin1String("SHOW") ||
         w == QLatin1String("DESCRIBE");
}

QString StripTrailingSemicolons(QString sql) {
  sql = sql.trimmed();
  while (sql.endsWith(QLatin1Char(';'))) sql = sql.left(sql.size() - 1).trimmed();
  return sql;
}

class OdbcRecordset;

// The program's own line to a MariaDB/MySQL server for cancels: a connection of its own, made at
// the first cancel and kept for the next ones, on which "KILL QUERY <id>" stops the statement of
// the connection whose id that is. (The driver's own cancel makes a new connection for every
// cancel, and on a statement that runs nothing closes its result instead.) Used by one cancel at
// a time; whoever lets go of it last (the connection, or a cancel's thread still inside the
// driver) disconnects it.
struct CancelLine {
  std::mutex mutex;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  bool connected = false;
  QString text;        // the connection's ODBC string
  long seconds = 0;    // its log-in time-out
  ~CancelLine() {
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

// A call on a server (a statement's execution, a prepare, a catalogue read) on a thread of its
// own, and the cancel sent to it from another one, with what they share. The waiter takes the
// call's answer once it has returned; when the waiter stops waiting first, the call stays the
// connection's pending call (its statement handle with it) until it returns. When the connection
// is given up on, its handles come here (env, dbc) and go with the last of the threads that holds
// this: no handle of the connection is used or freed while the driver may still be inside a call
// on it.
struct PendingCall {
  using Clock = std::chrono::steady_clock;
  enum class Cancel { None, Sending, Confirmed, Failed };
  std::mutex mutex;
  std::condition_variable changed;
  std::function<SQLRETURN()> call;
  SQLHSTMT st = nullptr;
  bool write = false;       // the statement may change data (a read that goes on harms nothing)
  bool done = false;        // the call returned
  SQLRETURN rc = SQL_ERROR;
  Cancel cancel = Cancel::None;
  bool inCancel = false;    // the cancel's thread is inside the driver with a cancel of this call
  Clock::time_point cancelAsked;
  bool givenUp = false;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ~PendingCall() {
    if (!givenUp || !dbc) return;
    SQLDisconnect(dbc);  // frees the connection's statements besides
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};


// ---------------------------------------------------------------------------------------------

class OdbcConnection final : public ProviderConnection {
 public:
  ~OdbcConnection() override { (void)Close(); }

  AdoError Open(const QString& connectionString, const QString& user, const QString& password) override;
  AdoError Close() override;
  // A connection given up on (lost_) still counts as open, so that its next use reaches it and
  // is told why it cannot be served.
  bool IsOpen() const override { return dbc_ != nullptr || lost_; }
  bool IsReadOnly() const override { return readOnly_; }
  QString ProviderName() const override { return QString::fromLatin1(kOdbcProviderName); }
  Variant Property(const QString& name) const override;
  AdoError SetProperty(const QString& name, const Variant& value) override;
  AdoError Execute(const QString& sql, long long* recordsAffected) override;
  AdoError OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                         LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) override;
  AdoError BeginTrans() override;
  AdoError CommitTrans() override;
  AdoError RollbackTrans() override;
  int TransactionLevel() const override { return txLevel_; }
  AdoError Tables(std::vector<CatalogTable>& out) override;
  AdoError Procedures(std::vector<CatalogTable>& out) override;
  AdoError Columns(const QString& table, std::vector<FieldInfo>& out) override;
  AdoError Indexes(const QString& table, std::vector<CatalogIndex>& out) override;
  AdoError RenameTable(const QString& oldName, const QString& newName) override;
  void Interrupt() override {
    if (SQLHSTMT st = running_.load()) SQLCancel(st);
  }

  // Runs call, a call on st that may wait on the server, so that Cancel reaches it (see the
  // definition). ended: the call did not return; st is no longer the caller's (never to be used
  // or freed), and EndedCallError says why. write: the statement may change data.
  SQLRETURN CancellableCall(SQLHSTMT st, std::function<SQLRETURN()> call, bool& ended, bool write = false);
  // SQLExecDirectW of sql on st through CancellableCall.
  SQLRETURN CancellableExecDirect(SQLHSTMT st, const QString& sql, bool& ended);
  AdoError EndedCallError() const { return endedError_; }
  // Before every use: waits for a call the last wait stopped waiting for (see the definition).
  AdoError Settle();
  // Given up on because its server stopped answering: every use is refused with LostError().
  bool Lost() const { return lost_; }
  AdoError LostError() const;
  // How many times the statements of this object's connection were taken from their recordsets
  // and readers (the connection given up on, or a call left inside the driver by a wait that
  // ended): a handle made before the last time is no longer its maker's.
  int GivenUpCount() const { return givenUpCount_; }
  // Why a handle made before the last time its statements were taken (GivenUpCount) serves no more.
  AdoError HandlesGoneError() const { return lost_ ? LostError() : CancelledError(); }

  // For the recordsets of this connection.
  SQLHDBC Dbc() const { return dbc_; }
  QString QuoteName(const QString& name) const;
  bool IsMySql() const { return dbmsName_.contains(QLatin1String("MySQL"), Qt::CaseInsensitive); }
  bool IsSqlite() const { return dbmsName_.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive); }
  // Rows a statement gives, counted on the server where it can be and by reading otherwise.
  AdoError CountRows(const QString& sql, long long& count);
  AdoError PrimaryKey(const QString& schema, const QString& table, QStringList& columns);
  // A transaction of the caller's own around a write, unless one is open already (own false).
  AdoError BeginOwn(bool& own);
  AdoError EndOwn(bool own, bool commit);
  void Attach(OdbcRecordset* rs) { live_.push_back(rs); }
  void Detach(OdbcRecordset* rs) { live_.erase(std::remove(live_.begin(), live_.end(), rs), live_.end()); }
  // Marks the statement that Interrupt cancels while a call runs.
  struct Running {
    Running(OdbcConnection* c, SQLHSTMT st) : c_(c) { c_->running_.store(st); }
    ~Running() { c_->running_.store(nullptr); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    OdbcConnection* c_;
  };

 private:
  QString InfoText(SQLUSMALLINT what) const;
  AdoError SetAutoCommit(bool on);
  AdoError EndTran(bool commit);
  AdoError RunText(const QString& sql);
  AdoError ColumnsOf(const QString& schema, const QString& table, std::vector<FieldInfo>& out);
  void SplitName(const QString& name, QString& schema, QString& table) const;
  QString Pattern(const QString& name) const;

  void GiveUp(PendingCall& pending);
  std::shared_ptr<PendingCall> StartCancel(const std::shared_ptr<PendingCall>& pending);
  std::chrono::milliseconds CancelBound() const;
  AdoError UnconfirmedError() const;

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool lost_ = false;
  int givenUpCount_ = 0;
  QString serverAddress_;  // host:port, for the message of a lost connection
  bool readOnly_ = false;
  bool access_ = false;
  QString accessFile_;
  QString dbmsName_;
  QString dbmsVersion_;
  QString driverName_;
  QString dataSource_;
  QString quoteOpen_ = QStringLiteral("\"");
  QString quoteClose_ = QStringLiteral("\"");
  QString escape_;
  bool txCapable_ = true;
  int txLevel_ = 0;
  std::map<QString, Variant> props_;
  std::vector<OdbcRecordset*> live_;
  std::atomic<SQLHSTMT> running_{nullptr};
  QString odbcString_;          // as connected, for the cancel's own connection
  long loginTimeout_ = kDefaultLoginTimeout;
  long long connectionId_ = 0;  // a MariaDB/MySQL server's id of the connection (KILL QUERY)
  std::shared_ptr<CancelLine> cancelLine_;
  std::shared_ptr<PendingCall> pending_;  // a call the last wait stopped waiting for
  AdoError endedError_;
};

// ---------------------------------------------------------------------------------------------
// Recordset over one statement handle. Rows are fetched in order; a short window of recent rows
// serves MovePrevious, and any other backward move runs the statement again and fetches up to
// the row, so memory stays flat whatever the size of the set (what the driver itself buffers
// is the driver's business). Writes go through parameterised INSERT, UPDATE and DELETE on the
// one table the columns come from, rows found by the primary key or, without one, by every
// comparable column (and then refused unless exactly one row matches).

class OdbcRecordset final : public StatementRecordset {
 public:
  OdbcRecordset(std::shared_ptr<Connection> owner, OdbcConnection* conn, QString sql, CursorTypeEnum cursor,
                LockTypeEnum lock, CursorLocationEnum location)
      : StatementRecordset(std::move(owner), sql, StripTrailingSemicolons(sql), cursor, lock, location), conn_(conn) {
    conn_->Attach(this);
  }
  ~OdbcRecordset() override {
    if (conn_) {
      FreeHandles();
      conn_->Detach(this);
    }
  }

  AdoError Open();
  // The connection is closing: its handles go with it.
  void Orphan() {
    FreeHandles();
    Abandon();
    owner_.reset();
  }
  // The connection was given up on: its handles went with it, to be freed by a thread of its own
  // once the driver is back (never here, where the driver may still use them). The recordset
  // keeps its owner: the connection object may be inside a call of this recordset's.
  void Abandon() {
    stmt_ = nullptr;
    writeCache_.clear();
    open_ = false;
    conn_ = nullptr;
    abandoned_ = true;
  }

  AdoError MoveNext() override;
  AdoError MovePrevious() override;
  AdoError MoveFirst() override;
  AdoError MoveLast() override;
  AdoError Move(long long rows) override;
  long long RecordCount() override;
  long long CheapRecordCount() override { return open_ && count_ >= 0 ? count_ + added_ - addedAtCount_ : -1; }
  AdoError GetValue(int index, Variant& out) const override;

  AdoError AddNew() override;
  AdoError SetValue(int index, const Variant& value) override;
  AdoError Update() override;
  AdoError CancelUpdate() override;
  AdoError UpdateBatch() override;
  AdoError Delete() override;
  AdoError Close() override;

 private:
  enum class EditMode { None, Add, Edit, Delete };
  struct Pending {
    EditMode mode = EditMode::None;
    std::vector<Variant> original;  // the row as read (edits and deletes find it by these)
    std::vector<Variant> values;
    std::vector<bool> set;
  };

  AdoError Closed() const { return Fail(ClosedError()); }
  AdoError NoCurrent() const {
    return Fail(AdoError::Make(err::kNoCurrentRecord,
                               QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.")));
  }
  bool Writable() const { return lock_ != adLockReadOnly && lock_ != adLockUnspecified; }
  void FreeHandles();
  AdoError Execute();
  AdoError Rerun();
  AdoError FetchOne(bool& gotRow);
  AdoError CaptureRow();
  AdoError GoTo(long long target);
  void FindWriteTarget();
  AdoError WritePending(const Pending& p);
  AdoError RunWrite(const QString& sql, std::vector<Param>& params, long long* affected);
  QString Criteria(const Pending& p, std::vector<int>& bound) const;

  OdbcConnection* conn_;
  SQLHSTMT stmt_ = nullptr;
  bool abandoned_ = false;  // Abandon closed it and no close has come since
  bool prepared_ = false;   // false: the driver could not prepare it; each run is a direct execution
  long long stmtPos_ = -1;  // index of the row the statement last fetched
  bool stmtDone_ = false;
  long long count_ = -1;
  long long addedAtCount_ = 0;
  std::vector<Variant> row_;
  std::vector<char> serverDoubles_;  // per column: a computed text column of a MySQL or MariaDB result
  std::deque<std::pair<long long, std::vector<Variant>>> window_;

  // Writes
  QString baseSchema_;           // the base table's schema, where the driver names one
  QString table_;                // the base table, quoted (and schema-qualified where known)
  std::vector<int> criteria_;    // fields that find a row
  bool keyed_ = false;           // criteria_ is the primary key
  EditMode edit_ = EditMode::None;
  Pending editing_;
  std::vector<Pending> batch_;
  long long added_ = 0;
  std::map<QString, SQLHSTMT> writeCache_;
};

// ---------------------------------------------------------------------------------------------
// OdbcConnection

namespace {

QString InfoTextOf(SQLHDBC dbc, SQLUSMALLINT what) {
  if (!dbc) return QString();
  SQLWCHAR buf[512] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, buf, sizeof(buf), &len))) return QString();
  // The length is in bytes; some drivers leave it unset, so the terminator decides as well.
  const qsizetype chars = len > 0 ? std::min<qsizetype>(len / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), 511) : 511;
  qsizetype n = 0;
  while (n < chars && buf[n]) ++n;
  return FromW(buf, n);
}

}  // namespace

QString OdbcConnection::InfoText(SQLUSMALLINT what) const { return InfoTextOf(dbc_, what); }

AdoError OdbcConnection::Open(const QString& connectionString, const QString& user, const QString& password) {
  if (IsOpen()) return AdoError::Make(err::kUnspecified, QStringLiteral("Operation is not allowed when the object is open."));
  const OdbcTarget target = OdbcTargetFor(connectionString, user, password);
  if (!target.claimed)
    return AdoError::Make(err::kUnspecified, QStringLiteral("Provider cannot be found. It may not be properly installed."));
  if (!target.error.isEmpty()) return AdoError::Make(err::kUnspecified, target.error);

  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    return AdoError::Make(err::kUnspecified, QStringLiteral("The ODBC driver manager cannot be initialised."));
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
    return AdoError::Make(err::kUnspecified, QStringLiteral("The ODBC driver manager cannot make a connection."));
  }
  // ADO's default log-in time-out is 15 seconds; "Connect Timeout" (or a key like it) in the
  // string changes it. The driver is told, and the program keeps the bound itself (OdbcLogin.h).
  const long timeout = LoginTimeoutOf(connectionString);
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
  if (target.readOnly)
    SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)), 0);

  // No buffer for the completed string: mdbtools never fills it, and the driver manager then
  // reads past the end of it converting it to UTF-16. An Access file waits for no server.
  QString in = target.odbcString;
  SQLRETURN rc = SQL_ERROR;
  if (target.accessFile.isEmpty()) {
    // The driver manager reads the data source's password from the user's file now.
    SayOpenPasswordFileOf(in);
    const LoginResult login = ConnectWithinBound(env_, dbc, in, timeout);
    if (login.end == LoginEnd::TimedOut)
      return AdoError::Make(err::kTimeoutExpired, QStringLiteral("The server at %1 did not answer within %2 s.")
                                                      .arg(ServerAddressOf(in))
                                                      .arg(timeout));
    if (login.end == LoginEnd::Stopped) {
      // A signal (not the status window's Cancel) ended the wait: said, since the run ends here.
      if (StopRequested())
        ShowMessage(QStringLiteral("The program was stopped while it waited for the server at %1 to answer: the database "
                                   "was not opened.")
                        .arg(ServerAddressOf(in)),
                    vbExclamation);
      return AdoError::Make(err::kCancelled, QStringLiteral("Operation Cancelled"));
    }
    rc = login.rc;
  } else {
    rc = SQLDriverConnectW(dbc, nullptr, W(in), static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(rc)) {
    AdoError e = DiagError(SQL_HANDLE_DBC, dbc, QString(), QStringLiteral("The ODBC driver could not connect."));
    if (!target.accessFile.isEmpty()) {
      // mdbtools rejects some broken files here and others only at the catalogue (below): one
      // message for both, the driver's own words kept beside it.
      e.number = err::kCantOpen;
      e.description = QStringLiteral("Unrecognized database format '%1'.").arg(target.accessFile);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
    return e;
  }
  dbc_ = dbc;
  serverAddress_ = ServerAddressOf(in);
  access_ = !target.accessFile.isEmpty();
  accessFile_ = target.accessFile;
  readOnly_ = target.readOnly || InfoText(SQL_DATA_SOURCE_READ_ONLY) == QLatin1String("Y");

  if (access_) {
    // mdbtools "opens" any file with the right header and only fails on reading its catalogue;
    // a real Access file always lists its system tables, so an empty catalogue means a file
    // that is not a valid database.
    std::vector<CatalogTable> tables;
    const AdoError e = Tables(tables);
    if (e || tables.empty()) {
      (void)Close();
      return AdoError::Make(err::kCantOpen, QStringLiteral("Unrecognized database format '%1'.").arg(target.accessFile));
    }
    dbmsName_ = QStringLiteral("MS Jet");
    dbmsVersion_ = QStringLiteral("04.00.0000");
    quoteOpen_ = QStringLiteral("[");
    quoteClose_ = QStringLiteral("]");
    dataSource_ = accessFile_;
    txCapable_ = false;
  } else {
    dbmsName_ = OdbcDbmsName(InfoText(SQL_DBMS_NAME));
    dbmsVersion_ = InfoText(SQL_DBMS_VER);
    const QString q = InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
    if (q == QLatin1String("`") || q == QLatin1String("\"")) quoteOpen_ = quoteClose_ = q;
    else if (q == QLatin1String("[")) { quoteOpen_ = q; quoteClose_ = QStringLiteral("]"); }
    const QString esc = InfoText(SQL_SEARCH_PATTERN_ESCAPE);
    if (esc.size() == 1) escape_ = esc;
    dataSource_ = InfoText(SQL_SERVER_NAME);
    SQLUSMALLINT txn = SQL_TC_ALL;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &txn, sizeof(txn), nullptr))) txCapable_ = txn != SQL_TC_NONE;
  }
  driverName_ = InfoText(SQL_DRIVER_NAME);
  txLevel_ = 0;
  odbcString_ = in;
  loginTimeout_ = timeout;
  connectionId_ = 0;
  if (IsMySql() && !access_) {
    // The id a cancel names in its KILL QUERY: read once here, never per statement.
    StmtHandle st(dbc_);
    char sql[] = "SELECT CONNECTION_ID()";
    SQLBIGINT id = 0;
    SQLLEN ind = 0;
    if (st && SQL_SUCCEEDED(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(sql), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st.get())) &&
        SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_SBIGINT, &id, sizeof(id), &ind)) && ind != SQL_NULL_DATA)
      connectionId_ = id;
  }
  return {};
}

AdoError OdbcConnection::Close() {
  // A connection given up on has nothing left to close: its handles are its call's threads'.
  lost_ = false;
  cancelLine_.reset();
  if (pending_) {
    // A call the last wait stopped waiting for: still inside the driver, the connection goes
    // with it (GiveUp); back, its statement goes here.
    const std::shared_ptr<PendingCall> pending = pending_;
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->done && !pending->inCancel) {
      if (pending->st) SQLFreeHandle(SQL_HANDLE_STMT, pending->st);
      pending->st = nullptr;
      pending_.reset();
    } else {
      GiveUp(*pending);
      lost_ = false;
      return {};
    }
  }
  if (!dbc_) return {};
  // Open recordsets lose their statements first: a handle freed by the disconnect must not be
  // freed again by its recordset.
  const std::vector<OdbcRecordset*> live = live_;
  for (OdbcRecordset* rs : live) rs->Orphan();
  live_.clear();
  if (txLevel_ > 0 && txCapable_) {
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0);
  }
  txLevel_ = 0;
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = nullptr;
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  env_ = nullptr;
  return {};
}

Variant OdbcConnection::Property(const QString& name) const {
  const QString n = name.toLower();
  if (n == QLatin1String("dbms name")) return Variant(dbmsName_);
  if (n == QLatin1String("dbms version")) return Variant(dbmsVersion_);
  if (n == QLatin1String("data source")) return Variant(dataSource_);
  if (n == QLatin1String("data source name")) return Variant(access_ ? accessFile_ : InfoText(SQL_DATA_SOURCE_NAME));
  if (n == QLatin1String("current catalog")) return Variant(access_ ? QString() : InfoText(SQL_DATABASE_NAME));
  if (n == QLatin1String("provider name")) return Variant(ProviderName());
  if (n == QLatin1String("driver name")) return Variant(driverName_);
  if (n == QLatin1String("read-only data source")) return Variant(readOnly_);
  auto it = props_.find(n);
  return it == props_.end() ? Variant() : it->second;
}

AdoError OdbcConnection::SetProperty(const QString& name, const Variant& value) {
  props_[name.toLower()] = value;
  return {};
}

QString OdbcConnection::QuoteName(const QString& name) const {
  QString n = name;
  n.replace(quoteClose_, quoteClose_ + quoteClose_);
  return quoteOpen_ + n + quoteClose_;
}

namespace {

void RunPendingCall(const std::shared_ptr<PendingCall>& pending) {
  const SQLRETURN rc = pending->call();
  {
    const std::lock_guard<std::mutex> lock(pending->mutex);
    pending->rc = rc;
    pending->done = true;
  }
  pending->changed.notify_all();
}

// Sets the cancel's state (the lock not held) and wakes the waiter.
void NoteCancel(PendingCall& pending, PendingCall::Cancel state) {
  {
    const std::lock_guard<std::mutex> lock(pending.mutex);
    pending.cancel = state;
    pending.inCancel = false;
  }
  pending.changed.notify_all();
}

// Sends the cancel, only while the call is inside the driver, and again every half second while
// it stays there: a cancel that comes before the statement has reached the server finds nothing
// to stop. On a MariaDB/MySQL server (line set) the cancel is "KILL QUERY <id>" on the program's
// own line; on other drivers the driver's cancel of the statement handle.
void RunPendingCancel(const std::shared_ptr<PendingCall>& pending, const std::shared_ptr<CancelLine>& line, long long id) {
  std::unique_lock<std::mutex> lineLock;
  if (line) {
    lineLock = std::unique_lock<std::mutex>(line->mutex);
    if (!line->connected) {
      if (!line->env && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &line->env)))
        SQLSetEnvAttr(line->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
      if (line->env && !line->dbc && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, line->env, &line->dbc))) line->dbc = nullptr;
      if (line->dbc) {
        SQLSetConnectAttr(line->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(line->seconds)), 0);
        const SQLRETURN rc = SQLDriverConnectW(line->dbc, nullptr, W(line->text), static_cast<SQLSMALLINT>(line->text.size()),
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        line->connected = SQL_SUCCEEDED(rc);
      }
      if (!line->connected) {
        NoteCancel(*pending, PendingCall::Cancel::Failed);
        return;
      }
    }
  }
  const QString kill = QStringLiteral("KILL QUERY %1").arg(id);
  for (;;) {
    // The statement handle is read under the lock: a connection given up on meanwhile (GiveUp)
    // takes it back under that lock, and frees it only after this thread has let go.
    SQLHSTMT st = nullptr;
    {
      const std::lock_guard<std::mutex> lock(pending->mutex);
      if (pending->done) break;
      pending->inCancel = true;
      st = pending->st;
    }
    bool sent = false;
    if (line) {
      SQLHSTMT killSt = nullptr;
      if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, line->dbc, &killSt))) {
        sent = SQL_SUCCEEDED(SQLExecDirectW(killSt, W(kill), static_cast<SQLINTEGER>(kill.size())));
        SQLFreeHandle(SQL_HANDLE_STMT, killSt);
      }
      if (!sent) {
        // The line is no use any more: the next cancel makes it again.
        SQLDisconnect(line->dbc);
        line->connected = false;
      }
    } else {
      sent = st && SQL_SUCCEEDED(SQLCancel(st));
    }
    NoteCancel(*pending, sent ? PendingCall::Cancel::Confirmed : PendingCall::Cancel::Failed);
    if (!sent) break;
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return pending->done; })) break;
  }
}

}  // namespace

std::shared_ptr<PendingCall> OdbcConnection::StartCancel(const std::shared_ptr<PendingCall>& pending) {
  {
    const std::lock_guard<std::mutex> lock(pending->mutex);
    pending->cancel = PendingCall::Cancel::Sending;
    pending->cancelAsked = PendingCall::Clock::now();
  }
  std::shared_ptr<CancelLine> line;
  if (IsMySql() && connectionId_ > 0) {
    if (!cancelLine_) {
      cancelLine_ = std::make_shared<CancelLine>();
      cancelLine_->text = odbcString_;
      cancelLine_->seconds = loginTimeout_;
    }
    line = cancelLine_;
  }
  const long long id = connectionId_;
  if (!AbandonableCall::Start([pending, line, id] { RunPendingCancel(pending, line, id); })) {
    // No thread to be had: the driver's cancel, from here.
    const bool sent = pending->st && SQL_SUCCEEDED(SQLCancel(pending->st));
    NoteCancel(*pending, sent ? PendingCall::Cancel::Confirmed : PendingCall::Cancel::Failed);
  }
  return pending;
}

// The bound of a cancel that has not come back: the connection's log-in time-out, as its own
// connect would have it (the driver's default where the connection has none).
std::chrono::milliseconds OdbcConnection::CancelBound() const {
  return std::chrono::seconds(loginTimeout_ > 0 ? loginTimeout_ : kDefaultLoginTimeout);
}

// Not a cancel's number: a cancel (kCancelled) means that the statement's changes are undone,
// which nobody knows here; callers show these words as a failure's.
AdoError OdbcConnection::UnconfirmedError() const {
  return AdoError::Make(err::kUnspecified, QStringLiteral("The server at %1 has not confirmed the cancel: the statement may still "
                                                        "complete on the server.")
                                             .arg(serverAddress_));
}

// Runs an ODBC call that may wait long on the server (an execution, a prepare, a catalogue read)
// so that Cancel reaches it: where the statement poll could stop it, the call runs on a thread of
// its own while this thread asks the poll every 100 ms (the first time 100 ms after the start, so
// short calls are never asked about), and a poll that says stop sends the cancel from a third
// thread (RunPendingCancel), so that a cancel the server does not answer never holds up this one.
//
// What the caller is told is what the server did. A call that returns is its own answer, a
// committed write a success, whatever the cancel. After the cancel the wait goes on for at most a
// second (half a second on a signal's stop, which the stop watchdog gives a second in all); a call
// still inside the driver then fails as cancelled when the server has confirmed the cancel, and
// otherwise, for a statement that may change data, with the words that it may still complete on
// the server. Either way it stays the connection's pending call, which the next use waits for
// (Settle). The connection is given up on (GiveUp) only on evidence about it: the cancel's own
// connection failed, or the cancel has not come back within the connection's log-in time-out.
//
// ended: the call did not return; st, like every handle of a connection given up on, is no longer
// the caller's (never to be used or freed), and EndedCallError says why.
SQLRETURN OdbcConnection::CancellableExecDirect(SQLHSTMT st, const QString& sql, bool& ended) {
  return CancellableCall(st, [st, sql] { return SQLExecDirectW(st, W(sql), static_cast<SQLINTEGER>(sql.size())); }, ended);
}

SQLRETURN OdbcConnection::CancellableCall(SQLHSTMT st, std::function<SQLRETURN()> call, bool& ended, bool write) {
  ended = false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread() || !StatementPollMayStop()) return call();
  StatementStarting();
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  pending->st = st;
  pending->write = write;
  if (!AbandonableCall::Start([pending] { RunPendingCall(pending); })) {
    // No thread to be had: the call runs here, and nothing can stop it.
    return pending->call();
  }
  using Clock = PendingCall::Clock;
  bool asked = false;
  for (;;) {
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (pending->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return pending->done && !pending->inCancel; })) break;
    if (!asked) {
      lock.unlock();
      if (!PollRunningStatement()) continue;
      asked = true;
      NoteServerCancel(ServerCancelStep::Asking);
      StartCancel(pending);
      continue;
    }
    const Clock::duration since = Clock::now() - pending->cancelAsked;
    const auto bound = std::chrono::milliseconds(StopRequested() ? 500 : 1000);
    // A cancel in the driver when the call has returned is waited for (a KILL QUERY that came
    // later could meet the next statement), within the same bound.
    if (pending->done) {
      if (since >= bound) break;
      continue;
    }
    if (pending->cancel == PendingCall::Cancel::Failed) {
      // The cancel's own connection failed: the server is not to be reached.
      GiveUp(*pending);
      ended = true;
      endedError_ = pending->write ? UnconfirmedError() : CancelledError();
      if (pending->write) NoteCancelUnconfirmed(endedError_.description);
      return SQL_ERROR;
    }
    if (since >= bound) {
      ended = true;
      endedError_ = pending->cancel == PendingCall::Cancel::Confirmed || !pending->write ? CancelledError() : UnconfirmedError();
      if (endedError_.number != err::kCancelled) NoteCancelUnconfirmed(endedError_.description);
      lock.unlock();
      pending_ = pending;
      // The driver may hold the connection while the call is inside it: nothing else of the
      // connection's is touched until it is back (Settle), and its open recordsets and readers
      // let go of their statements (freed with the connection).
      const std::vector<OdbcRecordset*> live = std::exchange(live_, {});
      for (OdbcRecordset* rs : live) rs->Abandon();
      ++givenUpCount_;
      return SQL_ERROR;
    }
    lock.unlock();
    // The window stays alive while the server is waited for.
    RunEventsWhileWaiting();
  }
  if (asked) NoteServerCancel(ServerCancelStep::Ended);
  return pending->rc;
}

// The connection's pending call (a call the last wait stopped waiting for) is over: its statement
// handle is freed and the connection serves again. While it is inside the driver, the status
// window says that the server is waited for, and Cancel or a signal's stop ends the wait (the use
// fails as cancelled; the call stays pending). Given up on when the cancel's evidence says the
// server is not to be reached (CancellableCall).
AdoError OdbcConnection::Settle() {
  if (lost_) return LostError();
  if (!pending_) return {};
  const std::shared_ptr<PendingCall> pending = pending_;
  QCoreApplication* app = QCoreApplication::instance();
  const bool uiThread = app && QThread::currentThread() == app->thread();
  bool said = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(pending->mutex);
      if (pending->changed.wait_for(lock, std::chrono::milliseconds(said ? 100 : 0), [&] { return pending->done && !pending->inCancel; })) {
        if (pending->st) SQLFreeHandle(SQL_HANDLE_STMT, pending->st);
        pending->st = nullptr;
        lock.unlock();
        pending_.reset();
        return {};
      }
      const bool overBound = pending->cancel != PendingCall::Cancel::Confirmed &&
                             PendingCall::Clock::now() - pending->cancelAsked >= CancelBound();
      if (pending->cancel == PendingCall::Cancel::Failed || overBound) {
        GiveUp(*pending);
        return LostError();
      }
    }
    if (!said) {
      said = true;
      if (uiThread) {
        SetStatus(std::nullopt, QStringLiteral("Waiting for the server at %1 to end the cancelled statement...").arg(serverAddress_));
        StatementStarting();
      }
    }
    if (uiThread ? (StatementPollMayStop() && PollRunningStatement()) : StopRequested()) return CancelledError();
  }
}

// The server is not to be reached: the connection is lost. Its handles go to the threads of the
// call (pending, whose lock the caller holds), which free them once the driver is back; its
// recordsets let go of theirs; every later use says why it cannot be served (a transaction left
// open is the server's to roll back when the connection goes).
void OdbcConnection::GiveUp(PendingCall& pending) {
  pending.givenUp = true;
  pending.env = std::exchange(env_, nullptr);
  pending.dbc = std::exchange(dbc_, nullptr);
  pending.st = nullptr;  // goes with the connection
  pending.changed.notify_all();
  const std::vector<OdbcRecordset*> live = std::exchange(live_, {});
  for (OdbcRecordset* rs : live) rs->Abandon();
  pending_.reset();
  txLevel_ = 0;
  lost_ = true;
  ++givenUpCount_;
}

AdoError OdbcConnection::LostError() const {
  return AdoError::Make(err::kUnspecified,
                        QStringLiteral("The server at %1 stopped answering: the database must be opened again.").arg(serverAddress_));
}

AdoError OdbcConnection::Execute(const QString& sql, long long* recordsAffected) {
  if (recordsAffected) *recordsAffected = 0;
  if (AdoError e = Settle()) return e;
  if (readOnly_ && !IsPlainQuery(sql)) return ReadOnlyError(sql);
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, sql, QStringLiteral("No statement handle."));
  SQLRETURN rc;
  bool ended = false;
  {
    Running running(this, st.get());
    rc = CancellableCall(
        st.get(), [h = st.get(), text = sql] { return SQLExecDirectW(h, W(text), static_cast<SQLINTEGER>(text.size())); }, ended,
        !IsPlainQuery(sql));
  }
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (rc == SQL_NO_DATA) return {};  // an UPDATE or DELETE that touched no row
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), sql);
  long long total = 0;
  for (;;) {
    SQLLEN n = -1;
    if (SQL_SUCCEEDED(SQLRowCount(st.get(), &n)) && n > 0) total += n;
    const SQLRETURN more = SQLMoreResults(st.get());
    if (more == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(more)) return StmtError(st.get(), sql);
  }
  if (recordsAffected) *recordsAffected = total;
  return {};
}

AdoError OdbcConnection::OpenRecordset(const std::shared_ptr<Connection>& owner, const QString& sql, CursorTypeEnum cursor,
                                       LockTypeEnum lock, CursorLocationEnum location, std::shared_ptr<Recordset>& out) {
  out.reset();
  if (AdoError e = Settle()) return e;
  // A client cursor is always static, as ADO makes it; an unspecified one is forward-only.
  if (location == adUseClient) cursor = adOpenStatic;
  else if (cursor == adOpenUnspecified) cursor = adOpenForwardOnly;
  if (lock == adLockUnspecified || readOnly_) lock = adLockReadOnly;
  if (readOnly_ && !IsPlainQuery(sql)) return ReadOnlyError(sql);
  auto rs = std::make_shared<OdbcRecordset>(owner, this, sql, cursor, lock, location);
  if (AdoError e = rs->Open()) return e;
  out = rs;
  return {};
}

AdoError OdbcConnection::SetAutoCommit(bool on) {
  const SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
  if (!SQL_SUCCEEDED(rc)) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("Cannot change the commit mode."));
  return {};
}

AdoError OdbcConnection::EndTran(bool commit) {
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
  if (!SQL_SUCCEEDED(rc))
    return DiagError(SQL_HANDLE_DBC, dbc_, QString(),
                     commit ? QStringLiteral("The transaction could not be committed.") : QStringLiteral("The transaction could not be rolled back."));
  return {};
}

AdoError OdbcConnection::RunText(const QString& sql) { return Execute(sql, nullptr); }

// Nesting: ODBC knows one transaction per connection. Inner levels become savepoints where the
// server has them in a form we know (MySQL/MariaDB, SQL Server); elsewhere a nested BeginTrans
// is refused rather than silently folded into the outer transaction.
AdoError OdbcConnection::BeginTrans() {
  if (AdoError e = Settle()) return e;
  if (!txCapable_) {
    ++txLevel_;  // a read-only source: nothing to keep apart
    return {};
  }
  if (txLevel_ == 0) {
    if (AdoError e = SetAutoCommit(false)) return e;
    txLevel_ = 1;
    return {};
  }
  const QString sp = QStringLiteral("tl_trans_%1").arg(txLevel_ + 1);
  AdoError e;
  if (IsMySql()) e = RunText(QStringLiteral("SAVEPOINT ") + sp);
  else if (dbmsName_.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)) e = RunText(QStringLiteral("SAVE TRANSACTION ") + sp);
  else e = AdoError::Make(err::kTransactionExists, QStringLiteral("Only one transaction can be active on this session."));
  if (e) return e;
  ++txLevel_;
  return {};
}

AdoError OdbcConnection::CommitTrans() {
  if (AdoError e = Settle()) return e;
  if (txLevel_ == 0) return AdoError::Make(err::kUnspecified, QStringLiteral("No transaction is active."));
  if (!txCapable_) {
    --txLevel_;
    return {};
  }
  if (txLevel_ > 1) {
    // SQL Server has no release: the savepoint simply stays part of the outer transaction.
    if (IsMySql())
      if (AdoError e = RunText(QStringLiteral("RELEASE SAVEPOINT tl_trans_%1").arg(txLevel_))) return e;
    --txLevel_;
    return {};
  }
  AdoError e = EndTran(true);
  if (e) return e;  // the transaction stays open: the caller may still roll it back
  txLevel_ = 0;
  return SetAutoCommit(true);
}

AdoError OdbcConnection::RollbackTrans() {
  if (AdoError e = Settle()) return e;
  if (txLevel_ == 0) return AdoError::Make(err::kUnspecified, QStringLiteral("No transaction is active."));
  if (!txCapable_) {
    --txLevel_;
    return {};
  }
  if (txLevel_ > 1) {
    AdoError e = IsMySql() ? RunText(QStringLiteral("ROLLBACK TO SAVEPOINT tl_trans_%1").arg(txLevel_))
                           : RunText(QStringLiteral("ROLLBACK TRANSACTION tl_trans_%1").arg(txLevel_));
    if (e) return e;
    --txLevel_;
    return {};
  }
  AdoError e = EndTran(false);
  txLevel_ = 0;
  AdoError e2 = SetAutoCommit(true);
  return e ? e : e2;
}

AdoError OdbcConnection::BeginOwn(bool& own) {
  own = false;
  if (txLevel_ > 0 || !txCapable_) return {};
  if (AdoError e = SetAutoCommit(false)) return e;
  own = true;
  return {};
}

AdoError OdbcConnection::EndOwn(bool own, bool commit) {
  if (!own) return {};
  AdoError e = EndTran(commit);
  if (e && commit) EndTran(false);
  AdoError e2 = SetAutoCommit(true);
  return e ? e : e2;
}

AdoError OdbcConnection::CountRows(const QString& sql, long long& count) {
  count = -1;
  if (AdoError e = Settle()) return e;
  bool ended = false;
  // On the server first; ORDER BY inside a derived table, procedure calls and the like make
  // servers refuse that, and then the rows are counted by reading them.
  {
    StmtHandle st(dbc_);
    QString q = QStringLiteral("SELECT COUNT(*) FROM (%1) tl_count").arg(sql);
    const SQLRETURN rc =
        st ? CancellableExecDirect(st.get(), q, ended)
           : SQL_ERROR;
    if (ended) {
      st.Release();
      return EndedCallError();
    }
    if (st && SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(st.get()))) {
      SQLBIGINT n = 0;
      SQLLEN ind = 0;
      if (SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_SBIGINT, &n, sizeof(n), &ind)) && ind != SQL_NULL_DATA) {
        count = n;
        return {};
      }
    }
  }
  StmtHandle st(dbc_);
  QString q = sql;
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, sql, QStringLiteral("No statement handle."));
  const SQLRETURN ran = CancellableExecDirect(st.get(), q, ended);
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (!SQL_SUCCEEDED(ran)) return StmtError(st.get(), sql);
  long long n = 0;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) ++n;
  if (rc != SQL_NO_DATA) return StmtError(st.get(), sql);
  count = n;
  return {};
}

QString OdbcConnection::Pattern(const QString& name) const {
  // Catalogue functions read "_" and "%" as wildcards: "svTempT_1" would also find "svTempTx1".
  if (escape_.isEmpty()) return name;
  QString p = name;
  p.replace(escape_, escape_ + escape_);
  p.replace(QLatin1String("_"), escape_ + QLatin1String("_"));
  p.replace(QLatin1String("%"), escape_ + QLatin1String("%"));
  return p;
}

void OdbcConnection::SplitName(const QString& name, QString& schema, QString& table) const {
  schema.clear();
  table = name;
  const int dot = name.indexOf(QLatin1Char('.'));
  if (dot > 0 && dot < name.size() - 1) {
    schema = name.left(dot);
    table = name.mid(dot + 1);
  }
}

AdoError OdbcConnection::Tables(std::vector<CatalogTable>& out) {
  if (AdoError e = Settle()) return e;
  out.clear();
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  // The tables of the connection's own database: without a catalog named, a MariaDB/MySQL
  // driver lists every database the server holds, its system schemas among them.
  // (The MariaDB driver asks the server for the database's name: on the cancellable path too.)
  // (The call may outlive this object: it holds what it uses.)
  bool ended = false;
  SQLRETURN rc = CancellableCall(
      st.get(),
      [h = st.get(), dbc = dbc_, named = IsMySql() && !access_] {
        const QString catalog = named ? InfoTextOf(dbc, SQL_DATABASE_NAME) : QString();
        return catalog.isEmpty() ? SQLTablesW(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)
                                 : SQLTablesW(h, W(catalog), static_cast<SQLSMALLINT>(catalog.size()), nullptr, 0, nullptr, 0, nullptr, 0);
      },
      ended);
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    CatalogTable t;
    bool isNull = false;
    ReadText(st.get(), 3, t.name, isNull);
    ReadText(st.get(), 4, t.type, isNull);
    t.type = t.type.toUpper();
    if (t.type == QLatin1String("BASE TABLE")) t.type = QStringLiteral("TABLE");
    if (!t.name.isEmpty()) out.push_back(std::move(t));
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  std::sort(out.begin(), out.end(), [](const CatalogTable& a, const CatalogTable& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return {};
}

AdoError OdbcConnection::Procedures(std::vector<CatalogTable>& out) {
  if (AdoError e = Settle()) return e;
  out.clear();
  if (access_) return {};
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  bool ended = false;
  SQLRETURN rc = CancellableCall(st.get(), [h = st.get()] { return SQLProceduresW(h, nullptr, 0, nullptr, 0, nullptr, 0); }, ended);
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    CatalogTable t;
    bool isNull = false;
    ReadText(st.get(), 3, t.name, isNull);
    // SQL Server numbers procedure groups: "name;1".
    const int semi = t.name.lastIndexOf(QLatin1Char(';'));
    if (semi > 0) t.name = t.name.left(semi);
    t.type = QStringLiteral("PROCEDURE");
    if (!t.name.isEmpty()) out.push_back(std::move(t));
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  return {};
}

AdoError OdbcConnection::ColumnsOf(const QString& schema, const QString& table, std::vector<FieldInfo>& out) {
  out.clear();
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  QString sch = Pattern(schema), tab = Pattern(table);
  bool ended = false;
  SQLRETURN rc = CancellableCall(
      st.get(),
      [h = st.get(), sch, tab, named = !schema.isEmpty()] {
        return SQLColumnsW(h, nullptr, 0, named ? W(sch) : nullptr, named ? static_cast<SQLSMALLINT>(sch.size()) : 0, W(tab),
                           static_cast<SQLSMALLINT>(tab.size()), nullptr, 0);
      },
      ended);
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    // SQLGetData must go left to right on most drivers.
    QString tableName, columnName, typeName, def;
    SQLSMALLINT dataType = 0, digits = 0, nullable = SQL_NULLABLE;
    SQLINTEGER size = 0;
    SQLLEN ind = 0, sizeInd = 0, digitsInd = 0;
    bool isNull = false, defNull = true;
    ReadText(st.get(), 3, tableName, isNull);
    ReadText(st.get(), 4, columnName, isNull);
    SQLGetData(st.get(), 5, SQL_C_SSHORT, &dataType, sizeof(dataType), &ind);
    ReadText(st.get(), 6, typeName, isNull);
    SQLGetData(st.get(), 7, SQL_C_SLONG, &size, sizeof(size), &sizeInd);
    SQLGetData(st.get(), 9, SQL_C_SSHORT, &digits, sizeof(digits), &digitsInd);
    SQLGetData(st.get(), 11, SQL_C_SSHORT, &nullable, sizeof(nullable), &ind);
    ReadText(st.get(), 13, def, defNull);
    if (tableName.compare(table, Qt::CaseInsensitive) != 0) continue;
    FieldInfo f = OdbcFieldInfo(dataType, sizeInd == SQL_NULL_DATA ? 0 : size, digitsInd == SQL_NULL_DATA ? 0 : digits,
                                typeName.contains(QLatin1String("unsigned"), Qt::CaseInsensitive), typeName);
    f.name = columnName;
    f.attributes = nullable == SQL_NO_NULLS ? 0 : adColNullable;
    // A nullable column without a default reports the text NULL on some servers.
    if (!defNull && def.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0) f.defaultValue = Variant(def);
    f.autoIncrement = typeName.contains(QLatin1String("identity"), Qt::CaseInsensitive) ||
                      typeName.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
    f.baseTable = tableName;
    f.baseColumn = columnName;
    out.push_back(std::move(f));
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  if (out.empty()) return {};
  // Signedness and auto-numbering are not in SQLColumns' result: a query that returns no row
  // gives them for every column at once.
  StmtHandle probe(dbc_);
  QString q = QStringLiteral("SELECT * FROM %1 WHERE 1=0")
                  .arg(schema.isEmpty() ? QuoteName(table) : QuoteName(schema) + QLatin1Char('.') + QuoteName(table));
  const SQLRETURN probed =
      probe ? CancellableExecDirect(probe.get(), q, ended)
            : SQL_ERROR;
  if (ended) {
    probe.Release();
    return EndedCallError();
  }
  if (probe && SQL_SUCCEEDED(probed)) {
    SQLSMALLINT n = 0;
    SQLNumResultCols(probe.get(), &n);
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLWCHAR name[256] = {0};
      SQLSMALLINT len = 0;
      SQLLEN isUnsigned = SQL_FALSE, autoUnique = SQL_FALSE;
      SQLColAttributeW(probe.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name, sizeof(name), &len, nullptr);
      SQLColAttributeW(probe.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
      SQLColAttributeW(probe.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
      const QString colName = FromW(name, std::clamp<qsizetype>(len / 2, 0, 255));
      for (FieldInfo& f : out) {
        if (f.name.compare(colName, Qt::CaseInsensitive) != 0) continue;
        if (autoUnique == SQL_TRUE) f.autoIncrement = true;
        if (isUnsigned == SQL_TRUE && IsOdbcIntegerType(f.type)) {
          switch (f.type) {
            case adTinyInt: f.type = adUnsignedTinyInt; break;
            case adSmallInt: f.type = adUnsignedSmallInt; break;
            case adInteger: f.type = adUnsignedInt; break;
            case adBigInt: f.type = adUnsignedBigInt; break;
            default: break;
          }
        }
      }
    }
  }
  return {};
}

AdoError OdbcConnection::Columns(const QString& table, std::vector<FieldInfo>& out) {
  if (AdoError e = Settle()) return e;
  if (AdoError e = ColumnsOf(QString(), table, out)) return e;
  if (out.empty()) {
    QString schema, name;
    SplitName(table, schema, name);
    if (!schema.isEmpty())
      if (AdoError e = ColumnsOf(schema, name, out)) return e;
  }
  if (out.empty()) return AdoError::Make(err::kNoSuchTable, QStringLiteral("no such table: %1").arg(table));
  return {};
}

AdoError OdbcConnection::PrimaryKey(const QString& schema, const QString& table, QStringList& columns) {
  columns.clear();
  if (access_) return {};
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  QString sch = schema, tab = table;
  bool ended = false;
  SQLRETURN rc = CancellableCall(
      st.get(),
      [h = st.get(), sch, tab] {
        return SQLPrimaryKeysW(h, nullptr, 0, sch.isEmpty() ? nullptr : W(sch), static_cast<SQLSMALLINT>(sch.size()), W(tab),
                               static_cast<SQLSMALLINT>(tab.size()));
      },
      ended);
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  std::vector<std::pair<int, QString>> keys;
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    QString name;
    bool isNull = false;
    SQLSMALLINT seq = 0;
    SQLLEN ind = 0;
    ReadText(st.get(), 4, name, isNull);
    SQLGetData(st.get(), 5, SQL_C_SSHORT, &seq, sizeof(seq), &ind);
    keys.emplace_back(seq, name);
  }
  std::sort(keys.begin(), keys.end());
  for (const auto& k : keys) columns << k.second;
  return {};
}

AdoError OdbcConnection::Indexes(const QString& table, std::vector<CatalogIndex>& out) {
  if (AdoError e = Settle()) return e;
  out.clear();
  // "schema.table" is split only when no table has the whole name.
  QString schema, name = table;
  std::vector<FieldInfo> cols;
  if (!ColumnsOf(QString(), table, cols).ok() || cols.empty()) {
    SplitName(table, schema, name);
    if (schema.isEmpty() || !ColumnsOf(schema, name, cols).ok() || cols.empty())
      return AdoError::Make(err::kNoSuchTable, QStringLiteral("no such table: %1").arg(table));
  }
  QStringList pk;
  // A read the wait stopped waiting for ends this one too.
  if (const AdoError e = PrimaryKey(schema, name, pk); e && (lost_ || pending_)) return e;
  StmtHandle st(dbc_);
  if (!st) return DiagError(SQL_HANDLE_DBC, dbc_, QString(), QStringLiteral("No statement handle."));
  QString sch = schema, tab = name;
  bool ended = false;
  SQLRETURN rc = CancellableCall(
      st.get(),
      [h = st.get(), sch, tab] {
        return SQLStatisticsW(h, nullptr, 0, sch.isEmpty() ? nullptr : W(sch), static_cast<SQLSMALLINT>(sch.size()), W(tab),
                              static_cast<SQLSMALLINT>(tab.size()), SQL_INDEX_ALL, SQL_QUICK);
      },
      ended);
  if (ended) {
    st.Release();
    return EndedCallError();
  }
  if (!SQL_SUCCEEDED(rc)) return StmtError(st.get(), QString());
  while (SQL_SUCCEEDED(rc = SQLFetch(st.get()))) {
    SQLSMALLINT nonUnique = 0, type = 0, ordinal = 0;
    SQLLEN nonUniqueInd = 0, ind = 0;
    QString indexName, column;
    bool isNull = false;
    SQLGetData(st.get(), 4, SQL_C_SSHORT, &nonUnique, sizeof(nonUnique), &nonUniqueInd);
    ReadText(st.get(), 6, indexName, isNull);
    SQLGetData(st.get(), 7, SQL_C_SSHORT, &type, sizeof(type), &ind);
    SQLGetData(st.get(), 8, SQL_C_SSHORT, &ordinal, sizeof(ordinal), &ind);
    ReadText(st.get(), 9, column, isNull);
    if (type == SQL_TABLE_STAT || indexName.isEmpty()) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const CatalogIndex& ix) { return ix.name == indexName; });
    if (it == out.end()) {
      CatalogIndex ix;
      ix.name = indexName;
      ix.table = table;
      ix.unique = nonUniqueInd != SQL_NULL_DATA && nonUnique == SQL_FALSE;
      out.push_back(std::move(ix));
      it = out.end() - 1;
    }
    it->columns << column;
  }
  if (rc != SQL_NO_DATA) return StmtError(st.get(), QString());
  for (CatalogIndex& ix : out) {
    bool same = ix.unique && !pk.isEmpty() && ix.columns.size() == pk.size();
    for (qsizetype i = 0; same && i < pk.size(); ++i) same = ix.columns[i].compare(pk[i], Qt::CaseInsensitive) == 0;
    ix.primaryKey = same || (ix.unique && ix.name == QLatin1String("PRIMARY"));
  }
  return {};
}

AdoError OdbcConnection::RenameTable(const QString& oldName, const QString& newName) {
  if (readOnly_) return ReadOnlyError();
  QString sql;
  if (IsMySql() || dbmsName_.contains(QLatin1String("DB2"), Qt::CaseInsensitive)) {
    sql = QStringLiteral("RENAME TABLE %1 TO %2").arg(QuoteName(oldName), QuoteName(newName));
  } else if (dbmsName_.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)) {
    QString o = oldName, n = newName;
    o.replace(QLatin1Char('\''), QStringLiteral("''"));
    n.replace(QLatin1Char('\''), QStringLiteral("''"));
    sql = QStringLiteral("EXEC sp_rename N'%1', N'%2'").arg(o, n);
  } else {
    sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteName(oldName), QuoteName(newName));
  }
  return Execute(sql, nullptr);
}

// ---------------------------------------------------------------------------------------------
// OdbcRecordset

void OdbcRecordset::FreeHandles() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  stmt_ = nullptr;
  for (auto& [sql, st] : writeCache_) SQLFreeHandle(SQL_HANDLE_STMT, st);
  writeCache_.clear();
}

AdoError OdbcRecordset::Execute() {
  SQLRETURN rc;
  bool ended = false;
  OdbcConnection* conn = conn_;
  if (AdoError e = conn->Settle()) return Fail(e);
  if (!conn_) return Fail(conn->LostError());
  {
    OdbcConnection::Running running(conn, stmt_);
    // The call may outlive this recordset (a connection given up on): it holds what it needs.
    const bool write = !IsPlainQuery(sql_);
    if (prepared_) {
      rc = conn->CancellableCall(stmt_, [st = stmt_] { return SQLExecute(st); }, ended, write);
    } else {
      rc = conn->CancellableCall(
          stmt_, [st = stmt_, q = sql_] { return SQLExecDirectW(st, W(q), static_cast<SQLINTEGER>(q.size())); }, ended, write);
    }
  }
  // The statement went with its call (the connection's pending call, or a connection given up on).
  if (ended) {
    if (conn_) {
      // The connection's pending call holds the statement now.
      conn_->Detach(this);
      Abandon();
    }
    return Fail(conn->EndedCallError());
  }
  stmtPos_ = -1;
  stmtDone_ = false;
  if (rc == SQL_NO_DATA) {
    stmtDone_ = true;
    return Ok();
  }
  if (!SQL_SUCCEEDED(rc)) return Fail(StmtError(stmt_, source_));
  return Ok();
}

AdoError OdbcRecordset::Rerun() {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  return Execute();
}

AdoError OdbcRecordset::Open() {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_->Dbc(), &stmt_))) {
    stmt_ = nullptr;
    return DiagError(SQL_HANDLE_DBC, conn_->Dbc(), source_, QStringLiteral("No statement handle."));
  }
  // Prepared once, so that moving back (which runs the statement again) costs no new parse.
  // Statements a driver cannot prepare run directly each time instead.
  // A server's driver may prepare on the server, which waits for it as an execution does.
  bool ended = false;
  SQLRETURN rc;
  OdbcConnection* conn = conn_;
  {
    OdbcConnection::Running running(conn, stmt_);
    rc = conn->CancellableCall(
        stmt_, [st = stmt_, q = sql_] { return SQLPrepareW(st, W(q), static_cast<SQLINTEGER>(q.size())); }, ended);
  }
  if (ended) {
    if (conn_) {
      // The connection's pending call holds the statement now.
      conn_->Detach(this);
      Abandon();
    }
    return Fail(conn->EndedCallError());
  }
  prepared_ = SQL_SUCCEEDED(rc);
  if (!prepared_) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_->Dbc(), &stmt_))) {
      stmt_ = nullptr;
      return DiagError(SQL_HANDLE_DBC, conn_->Dbc(), source_, QStringLiteral("No statement handle."));
    }
  }
  if (AdoError e = Execute()) return e;
  SQLSMALLINT n = 0;
  SQLNumResultCols(stmt_, &n);
  if (n <= 0) {
    // A statement without rows (an INSERT opened as a recordset) ran; like ADO, the recordset
    // it gives is closed.
    while (SQLMoreResults(stmt_) == SQL_SUCCESS) {
    }
    FreeHandles();
    open_ = false;
    return Ok();
  }
  for (SQLSMALLINT c = 1; c <= n; ++c) {
    FieldInfo f = DescribeColumn(stmt_, static_cast<SQLUSMALLINT>(c));
    auto attrText = [&](SQLUSMALLINT what) { return ColumnAttrText(stmt_, static_cast<SQLUSMALLINT>(c), what); };
    if (Writable()) {
      f.baseTable = attrText(SQL_DESC_BASE_TABLE_NAME);
      if (f.baseTable.isEmpty()) f.baseTable = attrText(SQL_DESC_TABLE_NAME);
      f.baseColumn = f.baseTable.isEmpty() ? QString() : attrText(SQL_DESC_BASE_COLUMN_NAME);
      if (!f.baseTable.isEmpty() && f.baseColumn.isEmpty()) f.baseColumn = f.name;
      if (!f.baseTable.isEmpty() && baseSchema_.isEmpty()) baseSchema_ = attrText(SQL_DESC_SCHEMA_NAME);
    }
    serverDoubles_.push_back(conn_ && conn_->IsMySql() && IsComputedTextColumn(stmt_, static_cast<SQLUSMALLINT>(c), f));
    fields_.push_back(std::move(f));
  }
  if (Writable()) FindWriteTarget();
  open_ = true;
  pos_ = -1;
  return GoTo(0);
}

// Finds the one table the columns come from and what identifies its rows. Drivers that do not
// name the base table of a column (FreeTDS without browse information) leave it to the
// statement itself: a plain "SELECT ... FROM table [WHERE ...] [ORDER BY ...]".
void OdbcRecordset::FindWriteTarget() {
  QStringList tables;
  for (const FieldInfo& f : fields_)
    if (!f.baseTable.isEmpty() && !tables.contains(f.baseTable, Qt::CaseInsensitive)) tables << f.baseTable;
  QString schema = baseSchema_;
  QString table;
  if (tables.size() == 1) {
    table = tables.front();
  } else if (tables.isEmpty()) {
    static const QRegularExpression simple(
        QStringLiteral("^SELECT\\s+(?:TOP\\s+\\d+\\s+)?.+?\\s+FROM\\s+([^\\s,()]+)\\s*(?:(?:WHERE|ORDER\\s+BY)\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression complex(QStringLiteral("\\b(JOIN|UNION|GROUP\\s+BY|DISTINCT|HAVING)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = simple.match(sql_);
    if (!m.hasMatch() || sql_.contains(complex)) return;
    auto unquote = [](QString n) {
      if (n.size() > 1 && (n.startsWith(QLatin1Char('[')) || n.startsWith(QLatin1Char('"')) || n.startsWith(QLatin1Char('`'))))
        n = n.mid(1, n.size() - 2);
      return n;
    };
    const QStringList parts = m.captured(1).split(QLatin1Char('.'));
    if (parts.size() > 2) return;
    table = unquote(parts.back());
    schema = parts.size() == 2 ? unquote(parts.front()) : QString();
    std::vector<FieldInfo> cols;
    if (!conn_->Columns(schema.isEmpty() ? table : schema + QLatin1Char('.') + table, cols).ok()) return;
    for (FieldInfo& f : fields_)
      for (const FieldInfo& c : cols)
        if (c.name.compare(f.name, Qt::CaseInsensitive) == 0) {
          f.baseTable = table;
          f.baseColumn = c.name;
        }
  }
  if (table.isEmpty()) return;
  table_ = schema.isEmpty() ? conn_->QuoteName(table) : conn_->QuoteName(schema) + QLatin1Char('.') + conn_->QuoteName(table);
  QStringList pk;
  (void)conn_->PrimaryKey(schema, table, pk);
  std::vector<int> keyFields;
  for (const QString& k : pk) {
    int found = -1;
    for (int i = 0; i < FieldCount(); ++i)
      if (fields_[static_cast<size_t>(i)].baseColumn.compare(k, Qt::CaseInsensitive) == 0) found = i;
    if (found < 0) {
      keyFields.clear();
      break;
    }
    keyFields.push_back(found);
  }
  if (!keyFields.empty()) {
    criteria_ = keyFields;
    keyed_ = true;
    return;
  }
  // No usable key: every column that compares exactly. Long values cannot be compared on most
  // servers and single-precision floats do not come back equal to what is stored.
  for (int i = 0; i < FieldCount(); ++i) {
    const FieldInfo& f = fields_[static_cast<size_t>(i)];
    if (f.baseColumn.isEmpty() || f.type == adLongVarWChar || f.type == adLongVarChar || f.type == adLongVarBinary ||
        f.type == adSingle || IsBinaryType(f.type))
      continue;
    criteria_.push_back(i);
  }
}

AdoError OdbcRecordset::FetchOne(bool& gotRow) {
  gotRow = false;
  if (stmtDone_) return Ok();
  SQLRETURN rc;
  {
    OdbcConnection::Running running(conn_, stmt_);
    rc = SQLFetch(stmt_);
  }
  if (SQL_SUCCEEDED(rc)) {
    ++stmtPos_;
    gotRow = true;
    return Ok();
  }
  stmtDone_ = true;
  if (rc == SQL_NO_DATA) {
    count_ = stmtPos_ + 1;
    addedAtCount_ = added_;
    return Ok();
  }
  return Fail(StmtError(stmt_, source_));
}

AdoError OdbcRecordset::CaptureRow() {
  row_.assign(fields_.size(), Variant());
  // Each value of an SQLite source's date column by itself, in the user's order.
  const StoredDates dates{false, UserDateOrder()};
  for (size_t i = 0; i < fields_.size(); ++i) {
    const SQLRETURN rc = ReadCell(stmt_, static_cast<SQLUSMALLINT>(i + 1), fields_[i], row_[i],
                                  conn_ && conn_->IsSqlite() ? &dates : nullptr, i < serverDoubles_.size() && serverDoubles_[i]);
    if (!SQL_SUCCEEDED(rc)) return Fail(StmtError(stmt_, source_));
  }
  // A short window of recent rows makes stepping back one row free; forward-only sets never
  // step back, so they skip the copy.
  if (cursor_ != adOpenForwardOnly) {
    constexpr size_t kWindow = 64;
    window_.emplace_back(stmtPos_, row_);
    if (window_.size() > kWindow) window_.pop_front();
  }
  return Ok();
}

AdoError OdbcRecordset::GoTo(long long target) {
  if (!open_) return Closed();
  if (target < 0) {
    pos_ = -1;
    atEnd_ = false;
    return Ok();
  }
  for (const auto& w : window_) {
    if (w.first == target) {
      row_ = w.second;
      pos_ = target;
      atEnd_ = false;
      return Ok();
    }
  }
  if (count_ >= 0 && target >= count_) {
    pos_ = count_;
    atEnd_ = true;
    return Ok();
  }
  if (target <= stmtPos_ || stmtDone_) {
    if (cursor_ == adOpenForwardOnly && target != 0) return Fail(BackwardError());
    if (AdoError e = Rerun()) return e;
  }
  while (stmtPos_ < target) {
    bool got = false;
    if (AdoError e = FetchOne(got)) return e;
    if (!got) {
      pos_ = count_ >= 0 ? count_ : stmtPos_ + 1;
      atEnd_ = true;
      return Ok();
    }
    // Rows skipped on the way are only read when they might be revisited.
    if (stmtPos_ == target || (cursor_ != adOpenForwardOnly && stmtPos_ >= target - 64))
      if (AdoError e = CaptureRow()) return e;
  }
  pos_ = target;
  atEnd_ = false;
  return Ok();
}

AdoError OdbcRecordset::MoveNext() {
  if (!open_) return Closed();
  if (atEnd_) return NoCurrent();
  return GoTo(pos_ + 1);
}

AdoError OdbcRecordset::MovePrevious() {
  if (!open_) return Closed();
  if (pos_ < 0) return NoCurrent();
  if (cursor_ == adOpenForwardOnly) return Fail(BackwardError());
  return GoTo(pos_ - 1);
}

AdoError OdbcRecordset::MoveFirst() {
  if (!open_) return Closed();
  return GoTo(0);
}

AdoError OdbcRecordset::MoveLast() {
  if (!open_) return Closed();
  if (cursor_ == adOpenForwardOnly) return Fail(BackwardError());
  if (RecordCount() < 0)
    return Fail(lastError_.ok() ? AdoError::Make(err::kUnspecified, QStringLiteral("The rows cannot be counted.")) : lastError_);
  // The statement's own rows: rows this recordset added are not among them.
  return GoTo(count_ > 0 ? count_ - 1 : 0);
}

AdoError OdbcRecordset::Move(long long rows) {
  if (!open_) return Closed();
  if (rows < 0 && cursor_ == adOpenForwardOnly) return Fail(BackwardError());
  const long long target = (pos_ < 0 ? -1 : pos_) + rows;
  return GoTo(target < -1 ? -1 : target);
}

long long OdbcRecordset::RecordCount() {
  if (!open_) return -1;
  if (cursor_ == adOpenForwardOnly && !stmtDone_) return -1;
  if (count_ < 0) {
    long long n = -1;
    if (AdoError e = conn_->CountRows(sql_, n)) {
      Fail(e);
      return -1;
    }
    count_ = n;
    // Rows this recordset added before the count are in it already.
    addedAtCount_ = added_;
  }
  return count_ + added_ - addedAtCount_;
}

AdoError OdbcRecordset::GetValue(int index, Variant& out) const {
  out = Variant();
  if (!open_) return Closed();
  if (index < 0 || index >= FieldCount()) return Fail(AdoError::Make(err::kItemNotFound, kNotFound));
  const auto i = static_cast<size_t>(index);
  if ((edit_ == EditMode::Add || edit_ == EditMode::Edit) && editing_.set[i]) {
    out = editing_.values[i];
    return Ok();
  }
  if (edit_ == EditMode::Add) {
    out = Variant::Null();
    return Ok();
  }
  if (pos_ < 0 || atEnd_) return NoCurrent();
  out = row_[i];
  return Ok();
}

AdoError OdbcRecordset::AddNew() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::AddNew();
  if (table_.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Current Recordset does not support updating: its rows do not come from one table.")));
  if (edit_ != EditMode::None)
    if (AdoError e = Update()) return e;
  edit_ = EditMode::Add;
  editing_ = Pending{EditMode::Add, {}, std::vector<Variant>(fields_.size()), std::vector<bool>(fields_.size(), false)};
  return Ok();
}

AdoError OdbcRecordset::SetValue(int index, const Variant& value) {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::SetValue(index, value);
  if (index < 0 || index >= FieldCount()) return Fail(AdoError::Make(err::kItemNotFound, kNotFound));
  const auto i = static_cast<size_t>(index);
  if (fields_[i].baseColumn.isEmpty() || table_.isEmpty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable,
                               QStringLiteral("Field '%1' cannot be updated: it is not a column of a table.").arg(fields_[i].name)));
  if (edit_ == EditMode::None) {
    // Assigning to a field of the current row starts editing it.
    if (pos_ < 0 || atEnd_) return NoCurrent();
    if (criteria_.empty())
      return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support updating existing rows.")));
    edit_ = EditMode::Edit;
    editing_ = Pending{EditMode::Edit, row_, std::vector<Variant>(fields_.size()), std::vector<bool>(fields_.size(), false)};
  }
  editing_.values[i] = value;
  editing_.set[i] = true;
  return Ok();
}

QString OdbcRecordset::Criteria(const Pending& p, std::vector<int>& bound) const {
  QStringList parts;
  for (int c : criteria_) {
    const QString col = conn_->QuoteName(fields_[static_cast<size_t>(c)].baseColumn);
    const Variant& v = p.original[static_cast<size_t>(c)];
    if (v.IsNull() || v.IsEmpty()) {
      parts << col + QStringLiteral(" IS NULL");
    } else {
      parts << col + QStringLiteral(" = ?");
      bound.push_back(c);
    }
  }
  return parts.join(QStringLiteral(" AND "));
}

AdoError OdbcRecordset::RunWrite(const QString& sql, std::vector<Param>& params, long long* affected) {
  if (affected) *affected = 0;
  // The same statement repeats row after row: prepared once for the recordset's lifetime.
  SQLHSTMT& st = writeCache_[sql];
  if (!st) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_->Dbc(), &st))) {
      st = nullptr;
      writeCache_.erase(sql);
      return DiagError(SQL_HANDLE_DBC, conn_->Dbc(), sql, QStringLiteral("No statement handle."));
    }
    QString q = sql;
    if (!SQL_SUCCEEDED(SQLPrepareW(st, W(q), static_cast<SQLINTEGER>(q.size())))) {
      AdoError e = StmtError(st, sql);
      SQLFreeHandle(SQL_HANDLE_STMT, st);
      writeCache_.erase(sql);
      return e;
    }
  }
  if (!SQL_SUCCEEDED(BindParams(st, params))) return StmtError(st, sql);
  SQLRETURN rc;
  {
    OdbcConnection::Running running(conn_, st);
    rc = SQLExecute(st);
  }
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) {
    AdoError e = StmtError(st, sql);
    SQLFreeStmt(st, SQL_CLOSE);
    return e;
  }
  SQLLEN n = 0;
  if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(SQLRowCount(st, &n)) || n < 0) n = 0;
  if (affected) *affected = n;
  SQLFreeStmt(st, SQL_CLOSE);
  return {};
}

AdoError OdbcRecordset::WritePending(const Pending& p) {
  std::vector<int> setCols;
  for (size_t i = 0; i < p.set.size(); ++i)
    if (p.set[i]) setCols.push_back(static_cast<int>(i));
  QString sql;
  std::vector<int> bound;   // fields whose new value is a parameter, in order
  std::vector<int> where;   // fields whose original value is a parameter, in order
  if (p.mode == EditMode::Add) {
    if (setCols.empty()) {
      sql = conn_->IsMySql() ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(table_)
                             : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_);
    } else {
      QStringList names, marks;
      for (int c : setCols) {
        names << conn_->QuoteName(fields_[static_cast<size_t>(c)].baseColumn);
        marks << QStringLiteral("?");
        bound.push_back(c);
      }
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
  } else {
    if (p.mode == EditMode::Edit && setCols.empty()) return Ok();
    if (criteria_.empty())
      return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support updating existing rows.")));
    const QString criteria = Criteria(p, where);
    if (p.mode == EditMode::Edit) {
      QStringList sets;
      for (int c : setCols) {
        sets << conn_->QuoteName(fields_[static_cast<size_t>(c)].baseColumn) + QStringLiteral(" = ?");
        bound.push_back(c);
      }
      sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table_, sets.join(QStringLiteral(", ")), criteria);
    } else {
      sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, criteria);
    }
  }

  auto params = [&](bool withValues, bool withWhere, std::vector<Param>& out) -> AdoError {
    out.clear();
    QString why;
    if (withValues)
      for (int c : bound) {
        Param prm;
        if (!MakeParam(p.values[static_cast<size_t>(c)], fields_[static_cast<size_t>(c)], prm, &why))
          return AdoError::Make(err::kErrorsInCommand, why, sql);
        out.push_back(std::move(prm));
      }
    if (withWhere)
      for (int c : where) {
        Param prm;
        if (!MakeParam(p.original[static_cast<size_t>(c)], fields_[static_cast<size_t>(c)], prm, &why))
          return AdoError::Make(err::kErrorsInCommand, why, sql);
        out.push_back(std::move(prm));
      }
    return {};
  };

  std::vector<Param> prm;
  if (AdoError e = params(true, true, prm)) return Fail(e);
  if (p.mode == EditMode::Add) {
    if (AdoError e = RunWrite(sql, prm, nullptr)) return Fail(e);
    return Ok();
  }

  const AdoError notFound = AdoError::Make(err::kRowNotFound,
                                           QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read."), sql);
  if (keyed_) {
    long long affected = 0;
    if (AdoError e = RunWrite(sql, prm, &affected)) return Fail(e);
    // MySQL counts changed rows, not matched ones: an UPDATE to the same values reports 0.
    if (p.mode == EditMode::Delete && affected == 0) return Fail(notFound);
    return Ok();
  }
  // Without a key the row is found by its values: exactly one row must match, checked inside
  // the same transaction as the write so that no other row is ever changed.
  bool own = false;
  if (AdoError e = conn_->BeginOwn(own)) return Fail(e);
  std::vector<Param> wherePrm;
  AdoError e = params(false, true, wherePrm);
  long long matches = 0;
  if (!e) {
    std::vector<int> unused;
    const QString count = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table_, Criteria(p, unused));
    StmtHandle st(conn_->Dbc());
    QString q = count;
    if (!st) e = DiagError(SQL_HANDLE_DBC, conn_->Dbc(), count, QStringLiteral("No statement handle."));
    else if (!SQL_SUCCEEDED(SQLPrepareW(st.get(), W(q), static_cast<SQLINTEGER>(q.size()))) ||
             !SQL_SUCCEEDED(BindParams(st.get(), wherePrm)) || !SQL_SUCCEEDED(SQLExecute(st.get())) ||
             !SQL_SUCCEEDED(SQLFetch(st.get())))
      e = StmtError(st.get(), count);
    else {
      SQLBIGINT n = 0;
      SQLLEN ind = 0;
      SQLGetData(st.get(), 1, SQL_C_SBIGINT, &n, sizeof(n), &ind);
      matches = n;
    }
  }
  if (!e && matches == 0) e = notFound;
  if (!e && matches > 1)
    e = AdoError::Make(err::kUnspecified,
                       QStringLiteral("Key column information is insufficient or incorrect. Too many rows were affected by update."), sql);
  if (!e) e = RunWrite(sql, prm, nullptr);
  AdoError end = conn_->EndOwn(own, !e);
  if (e) return Fail(e);
  if (end) return Fail(end);
  return Ok();
}

AdoError OdbcRecordset::Update() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::Update();
  if (edit_ == EditMode::None) return Ok();
  Pending p = std::move(editing_);
  edit_ = EditMode::None;
  editing_ = Pending{};
  if (lock_ == adLockBatchOptimistic) {
    if (p.mode == EditMode::Edit)
      for (size_t i = 0; i < p.set.size(); ++i)
        if (p.set[i] && i < row_.size()) row_[i] = p.values[i];
    if (p.mode == EditMode::Add) ++added_;
    batch_.push_back(std::move(p));
    return Ok();
  }
  if (AdoError e = WritePending(p)) return e;
  // The current row shows the new values once they are stored.
  if (p.mode == EditMode::Edit) {
    for (size_t i = 0; i < p.set.size(); ++i)
      if (p.set[i] && i < row_.size()) row_[i] = p.values[i];
    for (auto& w : window_)
      if (w.first == pos_) w.second = row_;
  }
  if (p.mode == EditMode::Add) ++added_;
  return Ok();
}

AdoError OdbcRecordset::CancelUpdate() {
  edit_ = EditMode::None;
  editing_ = Pending{};
  return Ok();
}

AdoError OdbcRecordset::UpdateBatch() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::UpdateBatch();
  if (edit_ != EditMode::None)
    if (AdoError e = Update()) return e;
  if (batch_.empty()) return Ok();
  // One transaction for the batch. A row that fails is reported (the first failure) and the
  // others are kept, as a batch update keeps the rows that did not conflict.
  bool own = false;
  if (AdoError e = conn_->BeginOwn(own)) return Fail(e);
  std::vector<Pending> batch;
  batch.swap(batch_);
  AdoError first;
  for (const Pending& p : batch) {
    AdoError e = WritePending(p);
    if (e && first.ok()) first = e;
  }
  if (AdoError e = conn_->EndOwn(own, true)) return Fail(e);
  return first ? Fail(first) : Ok();
}

AdoError OdbcRecordset::Delete() {
  if (!open_) return Closed();
  if (!Writable()) return Recordset::Delete();
  if (pos_ < 0 || atEnd_) return NoCurrent();
  if (table_.isEmpty() || criteria_.empty())
    return Fail(AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("Current Recordset does not support deleting rows.")));
  Pending p{EditMode::Delete, row_, {}, std::vector<bool>(fields_.size(), false)};
  if (lock_ == adLockBatchOptimistic) {
    batch_.push_back(std::move(p));
    return Ok();
  }
  return WritePending(p);
}

AdoError OdbcRecordset::Close() {
  // The first close of a recordset the connection let go of (given up on) is its owner's
  // ordinary close after the failure, which was said already: it is quiet.
  if (!open_) return std::exchange(abandoned_, false) ? Ok() : Closed();
  // Batch rows never sent are dropped, as closing a batch recordset without UpdateBatch drops them.
  batch_.clear();
  FreeHandles();
  window_.clear();
  row_.clear();
  open_ = false;
  if (conn_) conn_->Detach(this);
  conn_ = nullptr;
  owner_.reset();
  return Ok();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

long AdoErrorNumberForSqlState(const QString& sqlState) {
  const QString s = sqlState.toUpper();
  if (s == QLatin1String("28000")) return err::kAuthFailed;
  if (s == QLatin1String("42S02")) return err::kNoSuchTable;
  if (s.startsWith(QLatin1String("42")) || s == QLatin1String("37000")) return err::kErrorsInCommand;
  if (s.startsWith(QLatin1String("23"))) return err::kIntegrity;
  if (s == QLatin1String("HYT00") || s == QLatin1String("HYT01")) return err::kTimeoutExpired;
  if (s == QLatin1String("HY008") || s == QLatin1String("70100")) return err::kCancelled;
  return err::kUnspecified;
}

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

// ---------------------------------------------------------------------------------------------
// OdbcRowReader

namespace {

// One fetch fills at most this many rows, and about this many bytes of buffers in all.
constexpr SQLULEN kReaderRows = 1000;
constexpr size_t kReaderBytes = size_t{4} << 20;
// Text columns up to this width (in characters) are bound; wider ones are read value by value.
constexpr long long kBoundTextChars = 4000;

bool IsDecimalTextType(int t) { return t == adNumeric || t == adDecimal || t == adVarNumeric; }

// Whether a MySQL/MariaDB connection hands narrow text over as UTF-8: the server converts
// results to the connection's character set, which the driver leaves to the client library.
bool ResultsAreUtf8(SQLHDBC dbc) {
  StmtHandle st(dbc);
  if (!st) return false;
  char sql[] = "SELECT @@character_set_results";
  if (!SQL_SUCCEEDED(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(sql), SQL_NTS))) return false;
  if (!SQL_SUCCEEDED(SQLFetch(st.get()))) return false;
  char buf[64] = {0};
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_CHAR, buf, sizeof(buf), &ind)) || ind == SQL_NULL_DATA) return false;
  return std::string_view(buf).substr(0, 4) == "utf8";
}

}  // namespace

struct OdbcRowReader::Impl {
  struct Column {
    Kind kind = Kind::Other;
    SQLSMALLINT cType = 0;
    SQLLEN width = 0;     // bytes of the value
    size_t offset = 0;    // of the value in a row's record; its length indicator comes first
  };

  OdbcConnection* conn = nullptr;
  QString sql;
  SQLHSTMT st = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<char> serverDoubles;  // per column: a computed text column of a MySQL or MariaDB result
  std::vector<Column> cols;
  // Bound row-wise: one record per row, each column's indicator and value in it. (Column-wise,
  // drivers disagree on how far apart values of fixed-size types lie.)
  std::unique_ptr<char[]> records;
  size_t recordSize = 0;
  bool utf8 = false;
  bool rowByRow = false;  // nothing bound: each value read by itself, as the recordset reads it
  bool done = false;
  SQLULEN fetched = 0;  // rows in the buffers
  SQLULEN arrayRows = 1;  // rows one fetch may bring
  SQLULEN at = 0;       // the current one among them
  std::vector<SQLUSMALLINT> status;
  std::vector<Variant> row;  // row by row: the current row
  std::vector<StoredDates> storedDates;  // an SQLite source's: per column, how its dates are read
  long long knownRows = -1;               // KnownRowCount

  int givenUpCount = 0;  // the connection's when the handle was made

  ~Impl() {
    if (st && conn && !Gone()) SQLFreeHandle(SQL_HANDLE_STMT, st);
  }

  // The connection was given up on since the handle was made: the handle went with it.
  bool Gone() const { return conn->GivenUpCount() != givenUpCount; }

  AdoError Run() {
    if (Gone()) return conn->HandlesGoneError();
    if (AdoError e = conn->Settle()) return e;
    if (Gone()) return conn->HandlesGoneError();
    SQLRETURN rc;
    bool ended = false;
    {
      OdbcConnection::Running running(conn, st);
      rc = conn->CancellableCall(
          st, [h = st, q = sql] { return SQLExecDirectW(h, W(q), static_cast<SQLINTEGER>(q.size())); }, ended, !IsPlainQuery(sql));
    }
    if (ended) {
      st = nullptr;
      return conn->EndedCallError();
    }
    fetched = at = 0;
    if (rc == SQL_NO_DATA) {
      done = true;
      return {};
    }
    if (!SQL_SUCCEEDED(rc)) return StmtError(st, sql);
    return {};
  }

  // Plans a C type and a buffer for each column and binds them for fetches of many rows; false
  // (nothing bound) when a column cannot be bound, and the rows are read one by one.
  bool Bind() {
    cols.clear();
    cols.resize(fields.size());
    size_t rowBytes = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldInfo& f = fields[i];
      Column& c = cols[i];
      if (f.type == adBoolean) {
        c.cType = SQL_C_BIT;
        c.width = 1;
      } else if (f.type == adUnsignedBigInt) {
        c.cType = SQL_C_UBIGINT;
        c.width = sizeof(SQLUBIGINT);
      } else if (IsOdbcIntegerType(f.type)) {
        c.cType = SQL_C_SBIGINT;
        c.width = sizeof(SQLBIGINT);
      } else if (f.type == adSingle) {
        c.cType = SQL_C_FLOAT;
        c.width = sizeof(float);
      } else if (f.type == adDouble) {
        c.cType = SQL_C_DOUBLE;
        c.width = sizeof(double);
      } else if (f.type == adDBTime) {
        c.cType = SQL_C_TYPE_TIME;
        c.width = sizeof(SQL_TIME_STRUCT);
      } else if (IsDateType(f.type)) {
        // The SQLite driver's dates may be day numbers, read one by one as text (ReadCell).
        if (conn->IsSqlite()) return false;
        c.cType = SQL_C_TYPE_TIMESTAMP;
        c.width = sizeof(SQL_TIMESTAMP_STRUCT);
      } else if (IsBinaryType(f.type)) {
        return false;
      } else if (f.type == adCurrency || IsDecimalTextType(f.type)) {
        // Up to 65 digits, a sign, a point and the terminator; a longer text is caught as cut.
        c.cType = SQL_C_CHAR;
        c.width = 80;
        c.kind = f.type == adCurrency ? Kind::Other : Kind::Number;
      } else {
        if (f.type == adLongVarWChar || f.type == adLongVarChar || f.definedSize <= 0 || f.definedSize > kBoundTextChars)
          return false;
        // A character may take four bytes of UTF-8, or two UTF-16 code units.
        c.cType = utf8 ? SQL_C_CHAR : SQL_C_WCHAR;
        c.width = utf8 ? f.definedSize * 4 + 1 : (f.definedSize * 2 + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
        c.kind = Kind::Text;
      }
      c.offset = rowBytes + sizeof(SQLLEN);
      rowBytes = c.offset + (static_cast<size_t>(c.width) + 7) / 8 * 8;
    }
    recordSize = rowBytes;
    SQLULEN rows = std::clamp<SQLULEN>(kReaderBytes / std::max<size_t>(rowBytes, 1), 1, kReaderRows);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(recordSize)), 0))) {
      cols.clear();
      return false;
    }
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) rows = 1;
    // A driver may take a smaller array than asked for (01S02): the buffers follow what it took.
    SQLULEN taken = 0;
    if (SQL_SUCCEEDED(SQLGetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) && taken >= 1 && taken <= rows) rows = taken;
    status.assign(rows, SQL_ROW_SUCCESS);
    arrayRows = rows;
    // Without the count of rows fetched the buffers cannot be read: a driver that does not keep
    // it gets the rows one by one.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0))) {
      Unbind();
      return false;
    }
    // Zeroed and 8-byte aligned (new[] of a multiple of 8 bytes; every offset a multiple of 8).
    records.reset(new char[recordSize * rows]());
    for (size_t i = 0; i < cols.size(); ++i) {
      Column& c = cols[i];
      char* value = records.get() + c.offset;
      auto* ind = reinterpret_cast<SQLLEN*>(value - sizeof(SQLLEN));
      if (!SQL_SUCCEEDED(SQLBindCol(st, static_cast<SQLUSMALLINT>(i + 1), c.cType, value, c.width, ind))) {
        Unbind();
        return false;
      }
    }
    return true;
  }

  void Unbind() {
    SQLFreeStmt(st, SQL_UNBIND);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0);
    cols.clear();
    records.reset();
    rowByRow = true;
    row.assign(fields.size(), Variant());
  }

  // Whether every row of the fetch came whole: no value cut, none the driver could not convert.
  bool Whole() const {
    for (SQLULEN r = 0; r < fetched; ++r)
      if (status[r] != SQL_ROW_SUCCESS && status[r] != SQL_ROW_SUCCESS_WITH_INFO) return false;
    for (const Column& c : cols) {
      if (c.cType != SQL_C_CHAR && c.cType != SQL_C_WCHAR) continue;
      const SQLLEN room = c.width - (c.cType == SQL_C_CHAR ? 1 : static_cast<SQLLEN>(sizeof(SQLWCHAR)));
      for (SQLULEN r = 0; r < fetched; ++r) {
        const SQLLEN n = *reinterpret_cast<const SQLLEN*>(records.get() + r * recordSize + c.offset - sizeof(SQLLEN));
        if (n != SQL_NULL_DATA && (n < 0 || n > room)) return false;
      }
    }
    return true;
  }

  const char* Cell(int col) const { return records.get() + at * recordSize + cols[static_cast<size_t>(col)].offset; }
  SQLLEN Ind(int col) const { return *reinterpret_cast<const SQLLEN*>(Cell(col) - sizeof(SQLLEN)); }
};

OdbcRowReader::OdbcRowReader() : d_(std::make_unique<Impl>()) {}
OdbcRowReader::~OdbcRowReader() = default;

bool OdbcRowReader::Serves(const Connection& source) {
  auto* conn = dynamic_cast<OdbcConnection*>(source.Impl());
  return conn && conn->IsOpen();
}

AdoError OdbcRowReader::Open(const Connection& source, const QString& sql, std::unique_ptr<OdbcRowReader>& out) {
  out.reset();
  auto* conn = dynamic_cast<OdbcConnection*>(source.Impl());
  if (!conn || !conn->IsOpen())
    return AdoError::Make(err::kFeatureNotAvailable, QStringLiteral("The connection is no open ODBC connection."));
  if (AdoError e = conn->Settle()) return e;
  const QString q = StripTrailingSemicolons(sql);
  if (conn->IsReadOnly() && !IsPlainQuery(q)) return ReadOnlyError(q);
  std::unique_ptr<OdbcRowReader> r(new OdbcRowReader());
  Impl& d = *r->d_;
  d.conn = conn;
  d.givenUpCount = conn->GivenUpCount();
  d.sql = q;
  // Asked before the statement runs: some drivers take no second statement while rows wait.
  d.utf8 = conn->IsSqlite() || (conn->IsMySql() && ResultsAreUtf8(conn->Dbc()));
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn->Dbc(), &d.st))) {
    d.st = nullptr;
    return DiagError(SQL_HANDLE_DBC, conn->Dbc(), q, QStringLiteral("No statement handle."));
  }
  SQLSetStmtAttr(d.st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY)), 0);
  SQLSetStmtAttr(d.st, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY)), 0);
  if (AdoError e = d.Run()) return e;
  SQLSMALLINT n = 0;
  if (!d.done) SQLNumResultCols(d.st, &n);
  if (!d.done && conn->IsMySql()) {
    // The driver holds the whole result once the statement has run, and tells its rows.
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(d.st, &rows)) && rows > 0) d.knownRows = rows;
  }
  if (n <= 0) return AdoError::Make(err::kUnspecified, QStringLiteral("The statement gives no rows: ") + q);
  for (SQLSMALLINT c = 1; c <= n; ++c) {
    d.fields.push_back(DescribeColumn(d.st, static_cast<SQLUSMALLINT>(c)));
    d.serverDoubles.push_back(d.conn->IsMySql() && IsComputedTextColumn(d.st, static_cast<SQLUSMALLINT>(c), d.fields.back()));
  }
  if (d.conn->IsSqlite()) d.storedDates.assign(d.fields.size(), StoredDates{false, UserDateOrder()});
  if (!d.Bind()) d.Unbind();
  out = std::move(r);
  return {};
}

AdoError OdbcRowReader::SurveyDates(const std::function<bool(long long)>& tick, QStringList* keptAsText) {
  Impl& d = *d_;
  if (d.Gone()) return d.conn->HandlesGoneError();
  std::vector<size_t> columns;
  for (size_t i = 0; i < d.storedDates.size(); ++i)
    if (IsStoredDateType(d.fields[i].type)) columns.push_back(i);
  // Such a column is never bound: the rows are read one by one, and none has been read yet.
  if (columns.empty() || !d.rowByRow) return {};
  const DateOrder userOrder = UserDateOrder();
  std::vector<ColumnDateReader> readers(columns.size(), ColumnDateReader(userOrder, true));
  std::vector<qsizetype> widths(columns.size(), 0);
  long long rows = 0;
  QString text;
  while (!d.done) {
    SQLRETURN rc;
    {
      OdbcConnection::Running running(d.conn, d.st);
      rc = SQLFetch(d.st);
    }
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return StmtError(d.st, d.sql);
    for (size_t k = 0; k < columns.size(); ++k) {
      bool isNull = false;
      rc = ReadText(d.st, static_cast<SQLUSMALLINT>(columns[k] + 1), text, isNull);
      if (!SQL_SUCCEEDED(rc)) return StmtError(d.st, d.sql);
      if (isNull) continue;
      widths[k] = std::max(widths[k], text.size());
      if (readers[k].StillPossible()) {
        const QByteArray utf8 = text.toUtf8();
        readers[k].Add(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
      }
    }
    if (++rows % 1000 == 0 && tick && !tick(rows)) return AdoError::Make(err::kCancelled, QStringLiteral("Cancelled by user"));
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    StoredDates& s = d.storedDates[columns[k]];
    if (readers[k].StillPossible()) {
      s.order = readers[k].Order();
      continue;
    }
    s.asText = true;
    FieldInfo& f = d.fields[columns[k]];
    f.type = widths[k] > 255 ? adLongVarWChar : adVarWChar;
    f.definedSize = widths[k] > 255 ? static_cast<long>(widths[k]) : 255;
    f.precision = 0;
    f.numericScale = 0;
    if (keptAsText) *keptAsText << f.name;
  }
  // The rows are read again from the first; now their number is known.
  SQLFreeStmt(d.st, SQL_CLOSE);
  d.done = false;
  d.knownRows = rows;
  return d.Run();
}

long long OdbcRowReader::KnownRowCount() const { return d_->knownRows; }

const std::vector<FieldInfo>& OdbcRowReader::Fields() const { return d_->fields; }

AdoError OdbcRowReader::Next(bool& got, bool& restarted) {
  got = false;
  restarted = false;
  Impl& d = *d_;
  if (d.done) return {};
  if (d.Gone()) return d.conn->HandlesGoneError();
  if (d.rowByRow) {
    SQLRETURN rc;
    {
      OdbcConnection::Running running(d.conn, d.st);
      rc = SQLFetch(d.st);
    }
    if (rc == SQL_NO_DATA) {
      d.done = true;
      return {};
    }
    if (!SQL_SUCCEEDED(rc)) return StmtError(d.st, d.sql);
    for (size_t i = 0; i < d.fields.size(); ++i) {
      rc = ReadCell(d.st, static_cast<SQLUSMALLINT>(i + 1), d.fields[i], d.row[i],
                    d.storedDates.empty() ? nullptr : &d.storedDates[i], d.serverDoubles[i]);
      if (!SQL_SUCCEEDED(rc)) return StmtError(d.st, d.sql);
    }
    got = true;
    return {};
  }
  if (d.at + 1 < d.fetched) {
    ++d.at;
    got = true;
    return {};
  }
  SQLRETURN rc;
  // A driver that takes the count's address but never writes it leaves this mark.
  constexpr SQLULEN kUnset = ~SQLULEN{0};
  d.fetched = kUnset;
  {
    OdbcConnection::Running running(d.conn, d.st);
    rc = SQLFetch(d.st);
  }
  if (rc == SQL_NO_DATA) {
    d.done = true;
    return {};
  }
  if (d.fetched == kUnset && d.arrayRows == 1) d.fetched = 1;
  if (SQL_SUCCEEDED(rc) && d.fetched != kUnset && d.fetched <= d.arrayRows && d.Whole()) {
    d.at = 0;
    if (d.fetched == 0) {
      d.done = true;
      return {};
    }
    got = true;
    return {};
  }
  // A value cut short or refused: the query runs again and every value is read by itself.
  SQLFreeStmt(d.st, SQL_CLOSE);
  d.Unbind();
  if (AdoError e = d.Run()) return e;
  if (AdoError e = Next(got, restarted)) return e;
  restarted = true;
  return {};
}

OdbcRowReader::Kind OdbcRowReader::ColumnKind(int col) const {
  return d_->rowByRow ? Kind::Other : d_->cols[static_cast<size_t>(col)].kind;
}

bool OdbcRowReader::IsNull(int col) const {
  if (d_->rowByRow) return d_->row[static_cast<size_t>(col)].IsNull();
  if (d_->Ind(col) == SQL_NULL_DATA) return true;
  if (d_->cols[static_cast<size_t>(col)].cType == SQL_C_TYPE_TIMESTAMP) {
    // A date the driver gives without its parts (MySQL's zero date) has no date to show.
    const auto* ts = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(d_->Cell(col));
    return ts->year <= 0 || ts->month == 0 || ts->day == 0;
  }
  return false;
}

bool OdbcRowReader::TextIsUtf8() const { return d_->utf8; }

std::string_view OdbcRowReader::Utf8(int col) const { return {d_->Cell(col), static_cast<size_t>(d_->Ind(col))}; }

std::u16string_view OdbcRowReader::Utf16(int col) const {
  return {reinterpret_cast<const char16_t*>(d_->Cell(col)), static_cast<size_t>(d_->Ind(col)) / sizeof(SQLWCHAR)};
}

bool OdbcRowReader::Number(int col, double& out) const {
  std::string_view t(d_->Cell(col), static_cast<size_t>(d_->Ind(col)));
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return false;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
}

Variant OdbcRowReader::Value(int col) const {
  const Impl& d = *d_;
  if (d.rowByRow) return d.row[static_cast<size_t>(col)];
  if (IsNull(col)) return Variant::Null();
  const FieldInfo& f = d.fields[static_cast<size_t>(col)];
  const char* p = d.Cell(col);
  switch (d.cols[static_cast<size_t>(col)].cType) {
    case SQL_C_BIT:
      return Variant(*reinterpret_cast<const unsigned char*>(p) != 0);
    case SQL_C_UBIGINT: {
      const SQLUBIGINT v = *reinterpret_cast<const SQLUBIGINT*>(p);
      return v <= static_cast<SQLUBIGINT>(INT64_MAX) ? Variant(static_cast<long long>(v)) : Variant(static_cast<double>(v));
    }
    case SQL_C_SBIGINT:
      return IntegerVariant(f.type, *reinterpret_cast<const SQLBIGINT*>(p));
    case SQL_C_FLOAT:
      return Variant(*reinterpret_cast<const float*>(p));
    case SQL_C_DOUBLE:
      return Variant(*reinterpret_cast<const double*>(p));
    case SQL_C_TYPE_TIME: {
      const auto* t = reinterpret_cast<const SQL_TIME_STRUCT*>(p);
      return Variant(OleDate{(t->hour * 3600.0 + t->minute * 60.0 + t->second) / 86400.0});
    }
    case SQL_C_TYPE_TIMESTAMP:
      return Variant(OleDate{OleFromTimestamp(*reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(p))});
    case SQL_C_CHAR:
      return TextVariant(f.type, QString::fromUtf8(p, static_cast<qsizetype>(d.Ind(col))), d.serverDoubles[static_cast<size_t>(col)]);
    default:
      return TextVariant(f.type, FromW(reinterpret_cast<const SQLWCHAR*>(p), static_cast<qsizetype>(d.Ind(col)) / 2),
                         d.serverDoubles[static_cast<size_t>(col)]);
  }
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

QString OdbcDbmsName(const QString& reportedName) {
  if (reportedName.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) &&
      !reportedName.contains(QLatin1String("MySQL"), Qt::CaseInsensitive))
    return reportedName + QStringLiteral(" (MySQL)");
  return reportedName;
}

QString OdbcDriverFor(OdbcDriverKind kind) {
  static std::mutex mutex;
  static std::map<int, QString> cache;
  std::lock_guard<std::mutex> lock(mutex);
  const int key = static_cast<int>(kind);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  QStringList exact, contains, libraries;
  switch (kind) {
    case OdbcDriverKind::MariaDB:
      exact = {QStringLiteral("MariaDB Unicode"), QStringLiteral("MariaDB ODBC 3.2 Driver"), QStringLiteral("MariaDB ODBC 3.1 Driver"),
               QStringLiteral("MariaDB ODBC 3.0 Driver"), QStringLiteral("MariaDB")};
      contains = {QStringLiteral("MariaDB"), QStringLiteral("MySQL")};
      libraries = {QStringLiteral("libmaodbc.so")};
      break;
    case OdbcDriverKind::FreeTDS:
      exact = {QStringLiteral("FreeTDS")};
      contains = {QStringLiteral("FreeTDS")};
      libraries = {QStringLiteral("libtdsodbc.so")};
      break;
    case OdbcDriverKind::MDBTools:
      exact = {QStringLiteral("MDBTools")};
      contains = {QStringLiteral("MDBTools"), QStringLiteral("MDB Tools")};
      libraries = {QStringLiteral("libmdbodbcW.so"), QStringLiteral("libmdbodbc.so")};
      break;
  }
  const QStringList registered = RegisteredDrivers();
  QString found;
  for (const QString& e : exact) {
    for (const QString& r : registered)
      if (r.compare(e, Qt::CaseInsensitive) == 0) {
        found = r;
        break;
      }
    if (!found.isEmpty()) break;
  }
  for (const QString& c : contains) {
    if (!found.isEmpty()) break;
    // Among several matches the Unicode one reads non-Latin text without loss.
    for (const QString& r : registered)
      if (r.contains(c, Qt::CaseInsensitive) && r.contains(QLatin1String("Unicode"), Qt::CaseInsensitive)) {
        found = r;
        break;
      }
    if (found.isEmpty())
      for (const QString& r : registered)
        if (r.contains(c, Qt::CaseInsensitive)) {
          found = r;
          break;
        }
  }
  if (found.isEmpty()) found = FindDriverLibrary(libraries);
  cache[key] = found;
  return found;
}

OdbcTarget OdbcTargetFor(const QString& connectionString, const QString& user, const QString& password) {
  OdbcTarget t;
  const auto pairs = ParseConnectionString(connectionString);
  auto has = [&](const char* key) {
    for (const auto& [k, v] : pairs)
      if (k == QLatin1String(key)) return true;
    return false;
  };
  auto get = [&](std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      for (const auto& [k, v] : pairs)
        if (k == QLatin1String(key) && !v.isEmpty()) return v;
    return QString();
  };
  // Connection::Open's user and password count only where the string has none of its own.
  auto addCredentials = [&](QString& s, const QString& uid, const QString& pwd) {
    AddPair(s, QStringLiteral("UID"), uid.isEmpty() ? user : uid);
    AddPair(s, QStringLiteral("PWD"), pwd.isEmpty() ? password : pwd);
  };
  const QString provider = get({"PROVIDER"});

  if (provider.isEmpty() || provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)) {
    QString odbc;
    if (provider.isEmpty()) {
      if (!has("DSN") && !has("FILEDSN") && !has("DRIVER")) return t;
      odbc = connectionString.trimmed();
    } else {
      // ADO's own ODBC provider: everything but the provider goes to the driver manager; the
      // "Extended Properties" hold an ODBC string of their own.
      for (const auto& [k, v] : pairs) {
        if (k == QLatin1String("PROVIDER")) continue;
        if (k == QLatin1String("EXTENDED PROPERTIES")) {
          if (!odbc.isEmpty() && !odbc.endsWith(QLatin1Char(';'))) odbc += QLatin1Char(';');
          odbc += v;
          continue;
        }
        AddPair(odbc, k, v, k == QLatin1String("DRIVER"));
      }
    }
    t.claimed = true;
    const bool hasUser = has("UID") || has("USER ID") || has("USER");
    const bool hasPassword = has("PWD") || has("PASSWORD");
    if (!hasUser) AddPair(odbc, QStringLiteral("UID"), user);
    if (!hasPassword) AddPair(odbc, QStringLiteral("PWD"), password);
    t.odbcString = odbc;
    return t;
  }

  const bool sqlServer = provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive) ||
                         provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive) ||
                         provider.startsWith(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive);
  if (sqlServer) {
    t.claimed = true;
    const QString driver = OdbcDriverFor(OdbcDriverKind::FreeTDS);
    if (driver.isEmpty()) {
      t.error = QStringLiteral("The FreeTDS ODBC driver is not installed: SQL Server databases cannot be opened.");
      return t;
    }
    QString server = get({"DATA SOURCE", "SERVER", "ADDRESS", "ADDR", "NETWORK ADDRESS"});
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) server = server.mid(4);
    QString port;
    const int comma = server.lastIndexOf(QLatin1Char(','));
    if (comma > 0) {
      port = server.mid(comma + 1).trimmed();
      server = server.left(comma).trimmed();
    }
    // The local-server shorthands of SQL Server clients mean this machine.
    if (server == QLatin1String(".") || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0) server = QStringLiteral("localhost");
    else if (server.startsWith(QLatin1String(".\\")) || server.startsWith(QLatin1String("(local)\\"), Qt::CaseInsensitive))
      server = QStringLiteral("localhost") + server.mid(server.indexOf(QLatin1Char('\\')));
    QString odbc;
    AddPair(odbc, QStringLiteral("DRIVER"), driver, true);
    AddPair(odbc, QStringLiteral("SERVER"), server);
    AddPair(odbc, QStringLiteral("PORT"), port);
    AddPair(odbc, QStringLiteral("DATABASE"), get({"INITIAL CATALOG", "DATABASE"}));
    const bool integrated = IsTrue(get({"INTEGRATED SECURITY"})) || IsTrue(get({"TRUSTED_CONNECTION"}));
    if (integrated) AddPair(odbc, QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    else addCredentials(odbc, get({"USER ID", "UID", "USER"}), get({"PASSWORD", "PWD"}));
    t.odbcString = odbc;
    return t;
  }

  if (provider.contains(QLatin1String("MySQL"), Qt::CaseInsensitive) || provider.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) {
    t.claimed = true;
    const QString driver = OdbcDriverFor(OdbcDriverKind::MariaDB);
    if (driver.isEmpty()) {
      t.error = QStringLiteral("The MariaDB ODBC driver is not installed: MySQL databases cannot be opened.");
      return t;
    }
    // The MySQL OLE DB provider names the server "Location" and the database "Data Source".
    const QString location = get({"LOCATION"});
    QString server = location.isEmpty() ? get({"SERVER", "HOST", "DATA SOURCE", "ADDRESS"}) : location;
    const QString database = location.isEmpty() ? get({"DATABASE", "INITIAL CATALOG", "DB"})
                                                 : get({"DATA SOURCE", "DATABASE", "INITIAL CATALOG", "DB"});
    QString port = get({"PORT"});
    if (port.isEmpty() && server.count(QLatin1Char(':')) == 1) {
      port = server.section(QLatin1Char(':'), 1);
      server = server.section(QLatin1Char(':'), 0, 0);
    }
    QString odbc;
    AddPair(odbc, QStringLiteral("DRIVER"), driver, true);
    AddPair(odbc, QStringLiteral("SERVER"), server);
    AddPair(odbc, QStringLiteral("PORT"), port);
    AddPair(odbc, QStringLiteral("DATABASE"), database);
    addCredentials(odbc, get({"USER ID", "UID", "USER", "USERNAME"}), get({"PASSWORD", "PWD"}));
    t.odbcString = odbc;
    return t;
  }

  const bool jet = provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
                   provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive);
  if (jet) {
    const QString source = get({"DATA SOURCE"});
    if (!IsAccessFile(source)) return t;  // a working database: the SQLite provider's
    t.claimed = true;
    t.readOnly = true;
    t.accessFile = QFileInfo(source).absoluteFilePath();
    const QString driver = OdbcDriverFor(OdbcDriverKind::MDBTools);
    if (driver.isEmpty()) {
      t.error = QStringLiteral("The mdbtools ODBC driver is not installed: the Access database '%1' cannot be opened.").arg(t.accessFile);
      return t;
    }
    QString odbc;
    AddPair(odbc, QStringLiteral("DRIVER"), driver, true);
    AddPair(odbc, QStringLiteral("DBQ"), t.accessFile);
    t.odbcString = odbc;
    return t;
  }
  return t;
}

std::unique_ptr<ProviderConnection> OdbcProviderFor(const QString& connectionString) {
  if (!OdbcTargetFor(connectionString).claimed) return nullptr;
  return std::make_unique<OdbcConnection>();
}

}  // namespace tl::ado
